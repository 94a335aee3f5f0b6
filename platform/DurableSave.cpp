#include "platform/DurableSave.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileIO.h"
#include "platform/FileManager.h"
#include "platform/PathBytes.h"

namespace platform {

namespace {

// Hidden names of new files: the prefix, the host and the process that writes them,
// then a random part: .velmora-save-<host>-<pid>-<random>.
constexpr std::string_view kTempPrefix = ".velmora-save-";

// The host as eight hex digits, so that a folder shared over the network never sees
// the files of another machine's processes as left over.
const std::string& HostTag()
{
    static const std::string tag = [] {
        char name[256] = {};
        ::gethostname(name, sizeof name - 1);
        uint32_t hash = 2166136261u;
        for (const char* c = name; *c; ++c)
            hash = (hash ^ uint8_t(*c)) * 16777619u;
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08x", hash);
        return std::string(digits);
    }();
    return tag;
}

std::string OwnTempPrefix()
{
    return std::string(kTempPrefix) + HostTag() + "-" + std::to_string(::getpid()) + "-";
}

// The process that wrote a hidden name of ours on this host, or 0.
pid_t WriterOf(std::string_view name)
{
    const std::string& host = HostTag();
    if (name.substr(0, kTempPrefix.size()) != kTempPrefix)
        return 0;
    name.remove_prefix(kTempPrefix.size());
    if (name.substr(0, host.size()) != host || name.size() <= host.size() || name[host.size()] != '-')
        return 0;
    name.remove_prefix(host.size() + 1);
    pid_t pid = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (ec != std::errc() || pid <= 0 || end == name.data() + name.size() || *end != '-')
        return 0;
    return pid;
}

// Removes the new files that saves of processes no longer running left in the folder.
void RemoveLeftovers(int folder)
{
    int copy = ::dup(folder);
    if (copy < 0)
        return;
    DIR* listing = ::fdopendir(copy);
    if (!listing) {
        ::close(copy);
        return;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> closer(listing, ::closedir);
    ::rewinddir(listing);
    std::vector<std::string> stale;
    while (dirent* entry = ::readdir(listing)) {
        pid_t pid = WriterOf(entry->d_name);
        if (pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH)
            stale.emplace_back(entry->d_name);
    }
    for (const std::string& name : stale)
        ::unlinkat(folder, name.c_str(), 0);
}

std::string RandomPart()
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    std::string part;
    for (int i = 0; i < 10; ++i)
        part += kLetters[generator() % (sizeof kLetters - 1)];
    return part;
}

std::string ProcPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// EINVAL: a file system that has nothing to sync.
bool SyncFile(int fd)
{
    int result;
    do
        result = ::fsync(fd);
    while (result != 0 && errno == EINTR);
    return result == 0 || errno == EINVAL;
}

uint32_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

DurableSave::~DurableSave()
{
    Abandon();
}

bool DurableSave::Begin(std::u16string_view path)
{
    return Begin(path, Options());
}

bool DurableSave::Begin(std::u16string_view path, const Options& options)
{
    Abandon();
    std::string bytes;
    if (!PathToBytes(path, bytes) || bytes.empty())
        return false;
    const std::string target = options.followLink ? detail::LinkTarget(bytes) : bytes;
    std::string folderPath = detail::ParentOf(target);
    std::string name = target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
    if (name.empty() || name == "." || name == "..")
        return false;

    struct stat st;
    uint32_t mode = NewFileMode();
    if (::lstat(target.c_str(), &st) == 0) {
        // A file keeps its bits; a link still there (a dangling one, or the link itself
        // for a copy) is replaced; nothing else ever is.
        if (S_ISREG(st.st_mode))
            mode = st.st_mode & 0777;
        else if (!S_ISLNK(st.st_mode))
            return false;
    }
    if (options.permissions >= 0)
        mode = uint32_t(options.permissions) & 07777;

    mFolder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (mFolder < 0) {
        NoteWriteFailure(errno);
        return false;
    }
    if (options.removeLeftovers)
        RemoveLeftovers(mFolder);
    mTargetName = name;
    mReplace = options.replace;

    // Unnamed where the file system allows it and /proc can name it for the link.
    mFile = options.unnamed ? ::openat(mFolder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600) : -1;
    if (mFile >= 0) {
        struct stat own, named;
        if (::fstat(mFile, &own) == 0 && ::stat(ProcPath(mFile).c_str(), &named) == 0 &&
            own.st_ino == named.st_ino && own.st_dev == named.st_dev && ::fchmod(mFile, mode) == 0) {
            mUnnamed = true;
            mPath = PathFromBytes(ProcPath(mFile));
            return true;
        }
        ::close(mFile);
        mFile = -1;
    }
    if (MakeNamedFile(mode)) {
        mPath = PathFromBytes(folderPath + "/" + mTempName);
        return true;
    }
    NoteWriteFailure(errno);
    Close();
    return false;
}

bool DurableSave::MakeNamedFile(uint32_t mode)
{
    const std::string prefix = OwnTempPrefix();
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string name = prefix + RandomPart();
        mFile = ::openat(mFolder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (mFile >= 0) {
            mTempName = name;
            if (::fchmod(mFile, mode) == 0)
                return true;
            return false; // Close removes it
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool DurableSave::Commit()
{
    if (mFile < 0)
        return false;
    bool ok = SyncFile(mFile);
    if (!ok)
        NoteWriteFailure(errno);
    if (ok && mUnnamed) {
        if (!mReplace) {
            // A link never replaces what is there: the no-replace step itself.
            ok = ::linkat(AT_FDCWD, ProcPath(mFile).c_str(), mFolder, mTargetName.c_str(),
                          AT_SYMLINK_FOLLOW) == 0;
            if (!ok)
                NoteWriteFailure(errno);
            if (ok) {
                mUnnamed = false; // in place: nothing left to remove
                mTempName.clear();
            }
        } else {
            // Named for the moment between the link and the rename; a save killed just
            // then leaves a name that a later save removes.
            const std::string prefix = OwnTempPrefix();
            ok = false;
            for (int attempt = 0; attempt < 64 && !ok; ++attempt) {
                std::string name = prefix + RandomPart();
                if (::linkat(AT_FDCWD, ProcPath(mFile).c_str(), mFolder, name.c_str(), AT_SYMLINK_FOLLOW) ==
                    0) {
                    mTempName = name;
                    ok = true;
                } else if (errno != EEXIST) {
                    NoteWriteFailure(errno);
                    break;
                }
            }
        }
    }
    if (ok && !mTempName.empty()) {
        if (mReplace)
            ok = ::renameat(mFolder, mTempName.c_str(), mFolder, mTargetName.c_str()) == 0;
        else
            ok = detail::RenameNoReplaceAt(mFolder, mTempName, mFolder, mTargetName);
        if (ok)
            mTempName.clear();
        else
            NoteWriteFailure(errno);
    }
    // The rename is durable only once the folder is.
    if (ok && !(ok = SyncFile(mFolder)))
        NoteWriteFailure(errno);
    Close();
    return ok;
}

void DurableSave::StartWriteback(int32_t handle, int64_t offset, int64_t count)
{
    if (handle >= 0 && offset >= 0 && count > 0)
        ::sync_file_range(handle, offset, count, SYNC_FILE_RANGE_WRITE);
}

void DurableSave::Abandon()
{
    Close();
}

void DurableSave::Close()
{
    if (mFolder >= 0 && !mTempName.empty())
        ::unlinkat(mFolder, mTempName.c_str(), 0);
    if (mFile >= 0)
        ::close(mFile);
    if (mFolder >= 0)
        ::close(mFolder);
    mFile = mFolder = -1;
    mUnnamed = false;
    mTempName.clear();
    mTargetName.clear();
    mPath.clear();
}

} // namespace platform
