/*
 * Gives tests a scratch folder, whole-file reading and writing, path conversion and measurements
 * of resident memory. The folder object makes its directory on construction and clears it away on
 * destruction. For memory, the peak is reset before the measured work and the status fields are
 * read around it.
 */
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <malloc.h>

#include "platform/FileManager.h"

TempFolder::TempFolder(const std::filesystem::path& root)
{
    std::string pattern = (root / "velmora-test-XXXXXX").native();
    // mkdtemp fills in the X's within pattern itself. On failure mPath stays empty, which IsMade
    // reports and the destructor takes as nothing to remove.
    if (mkdtemp(pattern.data()))
        mPath = pattern;
}

TempFolder::~TempFolder()
{
    if (mPath.empty())
        return;
    // The error_code overloads report failures here instead of throwing out of the destructor.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(mPath, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // The iterator yields a folder before it descends into it, so the owner's rights are added
        // in time to list and empty it. Links are left out because permissions would follow them
        // and change a target that may lie outside this tree.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(mPath, ec);
}

std::u16string PathUnits(const std::filesystem::path& path)
{
    return platform::PathFromBytes(path.native());
}

std::set<std::string> NamesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().native());
    return names;
}

fCString PathText(const std::filesystem::path& path, bool folder)
{
    std::u16string text = PathUnits(path);
    // An empty path asked for as a folder becomes "/".
    if (folder && (text.empty() || text.back() != u'/'))
        text += u'/';
    return fCString(text.c_str());
}

void WriteFileText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string ReadFileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The sanitizer's allocator interface, in sanitized builds only.
extern "C" void __sanitizer_purge_allocator() __attribute__((weak));

void ResetResidentPeak()
{
    // Freed memory the allocator still holds goes back to the system first, so that
    // what is touched again counts as growth.
    if (__sanitizer_purge_allocator)
        __sanitizer_purge_allocator();
    malloc_trim(0);
    // Writing 5 resets the peak on Linux. The temporary stream closes at the end of the statement,
    // so the write is done before the function returns.
    std::ofstream("/proc/self/clear_refs") << "5";
}

int64_t ResidentAllowance(int64_t stated)
{
#if defined(__SANITIZE_ADDRESS__)
    // A stated 80 MB allows 80 + 10 + 16 = 106 MB here, and 88 MB in the other branch.
    return stated + stated / 8 + (int64_t(16) << 20);
#else
    return stated + (int64_t(8) << 20);
#endif
}

int64_t StatusKB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stoll(line.substr(field.size() + 1));
    return -1;
}
