/*
 * Turns a folder kind into an absolute path, taking documents and music from Qt and the
 * configuration and data folders from the environment or the home folder. FindSpecialFolder works
 * in bytes and converts to UTF-16 only at the end, so a failure leaves the caller's path
 * untouched. An empty string from a helper means that nothing usable was found. Only the temporary
 * folder is remembered between calls, in one locked object whose destructor removes it.
 */
#include "platform/SpecialFolders.h"

#include <QStandardPaths>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileManager.h"

namespace platform {

namespace {

bool IsAbsolute(const char* text)
{
    return text && text[0] == '/';
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (IsAbsolute(home))
        return home;
    std::vector<char> scratch(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    // getpwuid_r can return 0 and still leave found null when the user has no entry. The entry's
    // strings lie in scratch, so the path is copied into the result before scratch goes.
    if (::getpwuid_r(::getuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found &&
        IsAbsolute(found->pw_dir))
        return found->pw_dir;
    return {};
}

std::string WithoutTrailingSeparators(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the folder and its missing parents, each private to the user.
bool MakeFolders(const std::string& path)
{
    if (IsFolder(path))
        return true;
    // Cuts the path at each '/' and at its end: "/home/u/.config" tries "/home", "/home/u" and
    // then the whole. EEXIST is passed over, so the last IsFolder catches a plain file standing in
    // the way.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return IsFolder(path);
}

// An XDG base folder: the variable's value when it is an absolute path (a relative one
// is ignored, as the rules ask), else the fallback inside the home folder.
std::string BaseFolder(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    if (IsAbsolute(value))
        return WithoutTrailingSeparators(value);
    std::string home = HomeFolder();
    if (home.empty())
        return {};
    return WithoutTrailingSeparators(home) + fallback;
}

std::string UserFolder(QStandardPaths::StandardLocation location)
{
    QByteArray bytes = QStandardPaths::writableLocation(location).toUtf8();
    std::string path(bytes.constData(), size_t(bytes.size()));
    // A relative or empty answer becomes an empty path, which fails the caller's IsFolder test.
    if (path.empty() || path[0] != '/')
        return {};
    return WithoutTrailingSeparators(path);
}

// The private folder of this run: made on the first request, removed with everything
// in it when the program ends (by the process that made it, not by a forked child).
class TemporaryFolder
{
public:
    ~TemporaryFolder()
    {
        // The owner test keeps a forked child, which has a copy of this object, from deleting the
        // parent's folder.
        if (!mPath.empty() && mOwner == ::getpid())
            RemoveFolderTree(PathFromBytes(mPath));
    }

    std::string Get()
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (mPath.empty() || !IsFolder(mPath)) {
            // Cleared before the new attempt, so a failed mkdtemp returns an empty path and not
            // that of a vanished folder.
            mPath.clear();
            const char* variable = std::getenv("TMPDIR");
            std::string base = IsAbsolute(variable) ? WithoutTrailingSeparators(variable) : "/tmp";
            // A TMPDIR that names no existing folder falls back to /tmp; it is not created.
            if (!IsFolder(base))
                base = "/tmp";
            std::string pattern = (base == "/" ? std::string() : base) + "/velmora-XXXXXX";
            if (::mkdtemp(pattern.data())) {
                mPath = pattern;
                mOwner = ::getpid();
            }
        }
        return mPath;
    }

private:
    std::mutex mLock;
    std::string mPath;
    pid_t mOwner = 0;
};

TemporaryFolder& TheTemporaryFolder()
{
    static TemporaryFolder folder;
    return folder;
}

} // namespace

bool FindSpecialFolder(SpecialFolder which, std::u16string& path)
{
    std::string found;
    switch (which) {
    case SpecialFolder::kDocuments:
        found = UserFolder(QStandardPaths::DocumentsLocation);
        if (!IsFolder(found))
            return false;
        break;
    case SpecialFolder::kMusic:
        found = UserFolder(QStandardPaths::MusicLocation);
        if (!IsFolder(found))
            return false;
        break;
    case SpecialFolder::kPreferences:
        found = BaseFolder("XDG_CONFIG_HOME", "/.config");
        if (found.empty() || !MakeFolders(found))
            return false;
        break;
    case SpecialFolder::kApplicationSupport:
        found = BaseFolder("XDG_DATA_HOME", "/.local/share");
        if (found.empty() || !MakeFolders(found))
            return false;
        break;
    case SpecialFolder::kTemporary:
        found = TheTemporaryFolder().Get();
        if (found.empty())
            return false;
        break;
    }
    path = PathFromBytes(found);
    return true;
}

} // namespace platform
