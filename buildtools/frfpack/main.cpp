// frfpack: builds the program's resource files (".frf") and string tables (".fsf")
// from their readable sources at build time.
//
//   frfpack frf <manifest> <output.frf> [--depfile <file>]
//   frfpack fsf <source> <output.fsf>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Fennik/Files/fCMemFile.h"
#include "buildtools/frfpack/ResourcePacker.h"

namespace {

// Turns one source into one binary output: main checks the arguments, reads the source whole,
// packs it into a memory file with the packer the mode selects, and only then touches the disk. A
// packing error therefore leaves an earlier output as it was. In frf mode the packer also gets a
// list for dependencies, which becomes a Make rule once the output is in place. The exit status is
// 2 for wrong usage, 1 for a failed read, pack or write, and 0 otherwise.
int Usage()
{
    std::fprintf(stderr, "usage: frfpack frf <manifest> <output.frf> [--depfile <file>]\n"
                         "       frfpack fsf <source> <output.fsf>\n");
    return 2;
}

bool ReadWhole(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Writes beside the target and renames into place, so a failed build never leaves
// a half-written file that a later build would take as current.
bool WriteWhole(const std::string& path, const uint8_t* data, size_t size)
{
    std::filesystem::path target(path);
    // An error here is not checked at once: if the folder is still absent, opening the temporary
    // file below fails and reports it.
    std::error_code ec;
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), ec);
    std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        // Closing flushes the buffered bytes, so a full disk may show only now; the stream has to
        // be tested after this, not just after the write.
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, ec);
            return false;
        }
    }
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

// Make's dependency syntax: spaces in names are escaped.
std::string DepfileName(const std::string& path)
{
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#' || c == '\\')
            out += '\\';
        if (c == '$')
            out += '$';
        out += c;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() != 3 && args.size() != 5)
        return Usage();
    const std::string& mode = args[0];
    const std::string& source = args[1];
    const std::string& output = args[2];
    std::string depfile;
    if (args.size() == 5) {
        // Only the frf branch hands out the dependency list, so a depfile for a string table is
        // refused.
        if (mode != "frf" || args[3] != "--depfile")
            return Usage();
        depfile = args[4];
    }
    if (mode != "frf" && mode != "fsf")
        return Usage();

    std::string text;
    if (!ReadWhole(source, text)) {
        std::fprintf(stderr, "frfpack: cannot read %s\n", source.c_str());
        return 1;
    }

    fCMemFile out;
    std::string message;
    std::vector<std::string> dependencies;
    bool packed = false;
    if (mode == "frf") {
        sEncodeContext context;
        // The manifest's own folder, "a/b" for "a/b/m.txt" and empty for a bare file name.
        context.baseFolder = std::filesystem::path(source).parent_path().string();
        context.dependencies = &dependencies;
        packed = PackResourceFile(text, context, out, message);
    } else {
        packed = PackStringTable(text, out, message);
    }
    if (!packed) {
        std::fprintf(stderr, "%s: %s\n", source.c_str(), message.c_str());
        return 1;
    }
    if (!WriteWhole(output, out.GetData(), size_t(out.GetSize()))) {
        std::fprintf(stderr, "frfpack: cannot write %s\n", output.c_str());
        return 1;
    }
    // An empty name after --depfile counts as none given. If this write fails, the status is 1
    // although the new output is already in place.
    if (!depfile.empty()) {
        std::string rule = DepfileName(output) + ":";
        for (const std::string& d : dependencies) {
            rule += ' ';
            rule += DepfileName(d);
        }
        rule += "\n";
        if (!WriteWhole(depfile, reinterpret_cast<const uint8_t*>(rule.data()), rule.size())) {
            std::fprintf(stderr, "frfpack: cannot write %s\n", depfile.c_str());
            return 1;
        }
    }
    return 0;
}
