/*
 * Keeps one private folder for this run, clears out those of dead processes, and works out why a
 * folder refuses writes. A request goes to the single RunFolder object, which picks a base, sweeps
 * stale folders from it and then calls mkdtemp; the process id in the name is what a later sweep
 * tests. The object's lock guards the path and its maker's id, and its destructor removes the
 * tree. The write checks share none of this state: they map an errno value, or write a probe file
 * to get one.
 */
#include "platform/RunFolder.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/FileManager.h"

namespace platform {

namespace {

constexpr std::string_view kRunFolderPrefix = "velmora-run-";

std::string WithoutTrailingSeparators(std::string path)
{
    // "/run/x//" becomes "/run/x", while "/" is kept, so the root does not turn into an empty
    // path.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// A folder of ours that no one else may enter: the runtime folder must be private.
bool IsPrivateFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string RunFolderBase()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && IsPrivateFolder(runtime))
        return WithoutTrailingSeparators(runtime);
    const char* temporary = std::getenv("TMPDIR");
    if (temporary && temporary[0] == '/' && IsFolder(temporary))
        return WithoutTrailingSeparators(temporary);
    return "/tmp";
}

// The process id in a run folder's name "velmora-run-<pid>-XXXXXX"; 0 for any other name.
pid_t ProcessOfName(std::string_view name)
{
    if (name.substr(0, kRunFolderPrefix.size()) != kRunFolderPrefix)
        return 0;
    name.remove_prefix(kRunFolderPrefix.size());
    int64_t pid = 0;
    size_t at = 0;
    // Stopping at INT32_MAX keeps the product well inside int64_t. "4242-Ab12Cd" gives 4242; for
    // "99999999999-x" the loop stops after ten digits at 9999999999, the next character is a digit
    // and not '-', and the name is refused.
    while (at < name.size() && name[at] >= '0' && name[at] <= '9' && pid < INT32_MAX)
        pid = pid * 10 + (name[at++] - '0');
    if (at == 0 || at >= name.size() || name[at] != '-' || pid <= 0 || pid > INT32_MAX)
        return 0;
    return pid_t(pid);
}

bool ProcessIsGone(pid_t pid)
{
    // Signal 0 delivers nothing and only tests for the process. EPERM means it exists but belongs
    // to someone else, so ESRCH alone counts as gone.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// The folder of this run, removed when the program ends by the process that made it.
class RunFolder
{
public:
    ~RunFolder() { Remove(); }

    std::string Get()
    {
        std::lock_guard<std::mutex> lock(mLock);
        // A folder deleted or opened to others during the run fails this test, and a new one is
        // made.
        if (!mPath.empty() && IsPrivateFolder(mPath))
            return mPath;
        mPath.clear();
        const std::string base = RunFolderBase();
        RemoveStaleRunFolders(PathFromBytes(base));
        std::string pattern = (base == "/" ? std::string() : base) + "/" + std::string(kRunFolderPrefix) +
                              std::to_string(::getpid()) + "-XXXXXX";
        // mkdtemp makes the folder 0700, exclusively.
        if (::mkdtemp(pattern.data())) {
            // Set only on success: after a failed mkdtemp the path stays empty, which
            // FindRunFolder takes as failure, and the next request tries again.
            mPath = pattern;
            mOwner = ::getpid();
        }
        return mPath;
    }

    void Remove()
    {
        std::lock_guard<std::mutex> lock(mLock);
        // A forked child inherits mPath, but mOwner is still the parent's id, so the child forgets
        // the path and leaves the folder alone.
        if (!mPath.empty() && mOwner == ::getpid())
            RemoveFolderTree(PathFromBytes(mPath));
        mPath.clear();
    }

private:
    std::mutex mLock;
    std::string mPath;
    pid_t mOwner = 0;
};

RunFolder& TheRunFolder()
{
    static RunFolder folder;
    return folder;
}

} // namespace

bool FindRunFolder(std::u16string& path)
{
    const std::string found = TheRunFolder().Get();
    if (found.empty())
        return false;
    path = PathFromBytes(found);
    return true;
}

int32_t RemoveStaleRunFolders(std::u16string_view base)
{
    std::string bytes;
    if (!PathToBytes(base, bytes) || bytes.empty())
        return 0;
    int fd = ::open(bytes.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return 0;
    }
    int32_t removed = 0;
    const std::string prefix = bytes == "/" ? std::string() : bytes;
    while (struct dirent* entry = ::readdir(folder)) {
        const pid_t pid = ProcessOfName(entry->d_name);
        // An id that a new process has taken over reads as alive, so that stale folder stays for a
        // later sweep.
        if (pid == 0 || pid == ::getpid() || !ProcessIsGone(pid))
            continue;
        // Only our own folders, never a link or someone else's entry.
        struct stat st;
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::getuid())
            continue;
        if (RemoveFolderTree(PathFromBytes(prefix + "/" + entry->d_name)))
            ++removed;
    }
    ::closedir(folder);
    return removed;
}

bool CreatePrivateFile(std::u16string_view path)
{
    std::string bytes;
    if (!PathToBytes(path, bytes) || bytes.empty())
        return false;
    int fd = ::open(bytes.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The umask may only take bits away; make sure nothing was added either.
    ::fchmod(fd, 0600);
    ::close(fd);
    return true;
}

namespace {

WriteProblem ProblemOfError(int code, const std::string& folder)
{
    switch (code) {
    case ENOSPC:
    case EDQUOT:
        return WriteProblem::kDiskFull;
    case EROFS:
        return WriteProblem::kDiskReadOnly;
    case EACCES:
    case EPERM: {
        struct stat st;
        // The owner's write bit separates the two answers: our own folder with mode 0555 gives
        // kFolderReadOnly, while root's folder with mode 0755, or one that stat cannot read, gives
        // kNoPermission.
        const bool ours = ::stat(folder.c_str(), &st) == 0 && st.st_uid == ::geteuid();
        return ours && !(st.st_mode & S_IWUSR) ? WriteProblem::kFolderReadOnly : WriteProblem::kNoPermission;
    }
    default:
        return WriteProblem::kUnknown;
    }
}

} // namespace

WriteProblem WriteProblemOf(int code, std::u16string_view folder)
{
    std::string base;
    if (!PathToBytes(folder, base))
        base.clear();
    return ProblemOfError(code, WithoutTrailingSeparators(base));
}

WriteProblem FindWriteProblem(std::u16string_view folder, int64_t bytes)
{
    std::string base;
    if (!PathToBytes(folder, base) || base.empty())
        return WriteProblem::kUnknown;
    base = WithoutTrailingSeparators(base);
    struct statvfs volume;
    if (::statvfs(base.c_str(), &volume) == 0) {
        if (volume.f_flag & ST_RDONLY)
            return WriteProblem::kDiskReadOnly;
        // f_bavail counts the blocks open to ordinary users: 100 blocks of 4096 bytes leave
        // 409600, so a request for 500000 is a full disk. If statvfs fails, the probe below
        // decides alone.
        if (bytes > 0 && volume.f_bavail * uint64_t(volume.f_frsize) < uint64_t(bytes))
            return WriteProblem::kDiskFull;
    }
    auto byError = [&base](int code) { return ProblemOfError(code, base); };
    // The process id keeps probe names apart between processes, the counter between threads and
    // calls. A name that is already taken moves on to the next number, at most 16 times.
    static std::atomic<uint32_t> counter{0};
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string probe = base + "/.velmora-probe-" + std::to_string(::getpid()) + "-" +
                                  std::to_string(counter.fetch_add(1));
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return byError(errno);
        }
        // Real data is written because an empty file can often still be created on a full disk.
        static const char block[4096] = {};
        ssize_t written = 0;
        do
            written = ::write(fd, block, sizeof(block));
        while (written < 0 && errno == EINTR);
        // A short write, say 1000 of the 4096 bytes, sets no errno and is taken as lack of room.
        // An error that shows up only at close counts too, unless the write already gave one.
        int code = written == ssize_t(sizeof(block)) ? 0 : (written < 0 ? errno : ENOSPC);
        if (::close(fd) != 0 && code == 0)
            code = errno;
        ::unlink(probe.c_str());
        // A probe that succeeded found no obstacle, so the reason stays unknown.
        return code ? byError(code) : WriteProblem::kUnknown;
    }
    return WriteProblem::kUnknown;
}

bool IsMemoryFolder(std::u16string_view folder)
{
    // The magic numbers of <linux/magic.h>.
    constexpr uint64_t kTmpfs = 0x01021994, kRamfs = 0x858458f6;
    std::string bytes;
    struct statfs volume;
    if (!PathToBytes(folder, bytes) || bytes.empty() || ::statfs(bytes.c_str(), &volume) != 0)
        return false;
    const uint64_t type = uint64_t(volume.f_type);
    return type == kTmpfs || type == kRamfs;
}

void ResetRunFolder()
{
    TheRunFolder().Remove();
}

} // namespace platform
