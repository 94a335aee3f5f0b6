#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Fennik/Core/fCString.h"
#include "platform/FileManager.h"

// A fresh folder under the system's temporary folder, removed with everything in it
// afterwards (read-only folders inside it made writable first).
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").native();
        if (mkdtemp(pattern.data()))
            mPath = pattern;
    }
    ~TempFolder()
    {
        if (mPath.empty())
            return;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(mPath, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        }
        std::filesystem::remove_all(mPath, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool IsMade() const { return !mPath.empty(); }
    const std::filesystem::path& Path() const { return mPath; }
    std::filesystem::path operator/(const std::string& name) const { return mPath / name; }

private:
    std::filesystem::path mPath;
};

// A path as the framework holds it; a folder ends with '/'.
inline fCString PathText(const std::filesystem::path& path, bool folder = false)
{
    std::u16string text = platform::PathFromBytes(path.native());
    if (folder && (text.empty() || text.back() != u'/'))
        text += u'/';
    return fCString(text.c_str());
}

inline std::u16string Str(const fCString& s)
{
    return std::u16string(s.GetText() ? s.GetText() : u"", size_t(s.length));
}

inline void WriteFileText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string ReadFileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
