/*
 * Supplies the tree checks with the repository's sources as path and text, and turns the problems
 * they find into printable lines. Paths are relative to the root with forward slashes, the form
 * the checks compare with folder prefixes and table headers.
 */
#include "tests/tree/SourceTree.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

std::string SourceRoot()
{
    return VELMORA_SOURCE_DIR;
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<sSourceFile> ReadSourceFiles(const std::string& root)
{
    static const char* const kSkipped[] = {"tests", "bench", "fuzz",      "buildtools", "build",
                                           "cmake", "docs",  "resources", "scripts"};
    std::vector<sSourceFile> files;
    const fs::path base(root);
    for (auto it = fs::recursive_directory_iterator(base); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path relative = fs::relative(it->path(), base);
        const std::string first = relative.begin()->string();
        if (it->is_directory()) {
            // Folders are skipped at the top level only; a nested folder named docs is still
            // walked.
            if (it.depth() == 0 &&
                (first.starts_with(".") || first.starts_with("build") ||
                 std::find(std::begin(kSkipped), std::end(kSkipped), first) != std::end(kSkipped)))
                it.disable_recursion_pending();
            continue;
        }
        const std::string extension = it->path().extension().string();
        // Files directly in the root are at depth 0 and are left out.
        if (it.depth() == 0 || (extension != ".h" && extension != ".cpp"))
            continue;
        files.push_back({relative.generic_string(), ReadTextFile(it->path().string())});
    }
    // The directory walk has no specified order, so sorting keeps reports the same from run to
    // run.
    std::sort(files.begin(), files.end(),
              [](const sSourceFile& a, const sSourceFile& b) { return a.path < b.path; });
    return files;
}

std::string DescribeProblems(const std::vector<sTreeProblem>& problems)
{
    std::string text;
    for (const sTreeProblem& problem : problems)
        text += problem.where + ": " + problem.what + "\n";
    return text;
}
