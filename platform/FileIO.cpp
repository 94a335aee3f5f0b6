#include "platform/FileIO.h"

#include <atomic>
#include <cerrno>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileManager.h"

namespace platform {

namespace {

std::atomic<int> gFirstWriteFailure{0};

int Flags(FileAccess access)
{
    switch (access) {
    case FileAccess::kRead:
        return O_RDONLY;
    case FileAccess::kWrite:
        return O_WRONLY;
    case FileAccess::kReadWrite:
        break;
    }
    return O_RDWR;
}

// Opened without blocking, so that a pipe at the path cannot stall the program; only a
// regular file is kept, and it is switched back to blocking I/O.
FileOpenResult KeepRegularFile(int fd, int32_t& handle)
{
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return FileOpenResult::kFailed;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return FileOpenResult::kNotAFile;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return FileOpenResult::kFailed;
    }
    handle = fd;
    return FileOpenResult::kOpened;
}

FileOpenResult FailureOfOpen(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return FileOpenResult::kNotFound;
    case EISDIR:
    case ENXIO:
        return FileOpenResult::kNotAFile;
    default:
        return FileOpenResult::kFailed;
    }
}

} // namespace

FileOpenResult OpenFile(std::u16string_view path, FileAccess access, bool createMissing, int32_t& handle)
{
    handle = -1;
    std::string bytes;
    if (!PathToBytes(path, bytes) || bytes.empty())
        return FileOpenResult::kNotFound;
    const int flags = Flags(access) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    // Two rounds: a file that appears between the failed open and the exclusive
    // creation is then opened as an existing one.
    for (int round = 0; round < 2; ++round) {
        int fd = ::open(bytes.c_str(), flags);
        if (fd >= 0)
            return KeepRegularFile(fd, handle);
        if (errno != ENOENT || !createMissing)
            return FailureOfOpen(errno);
        // Exclusive creation never follows a link left at the path (a dangling one
        // would otherwise make us create its target somewhere else).
        fd = ::open(bytes.c_str(), flags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0)
            return KeepRegularFile(fd, handle);
        if (errno != EEXIST)
            return FileOpenResult::kCreateFailed;
    }
    return FileOpenResult::kCreateFailed;
}

bool CloseFile(int32_t handle)
{
    if (handle < 0)
        return true;
    // Linux releases the descriptor even when close reports an error, so it is never
    // closed twice.
    return ::close(handle) == 0;
}

int64_t ReadFileAt(int32_t handle, void* buffer, int64_t count, int64_t offset)
{
    if (count < 0 || offset < 0)
        return -1;
    char* at = static_cast<char*>(buffer);
    int64_t total = 0;
    while (total < count) {
        ssize_t got = ::pread(handle, at + total, size_t(count - total), off_t(offset + total));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

bool WriteFileAt(int32_t handle, const void* buffer, int64_t count, int64_t offset)
{
    if (count < 0 || offset < 0)
        return false;
    const char* at = static_cast<const char*>(buffer);
    int64_t total = 0;
    while (total < count) {
        ssize_t put = ::pwrite(handle, at + total, size_t(count - total), off_t(offset + total));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            NoteWriteFailure(errno);
            return false;
        }
        if (put == 0) {
            // Nothing taken and no error: no room left.
            NoteWriteFailure(ENOSPC);
            return false;
        }
        total += put;
    }
    return true;
}

int FirstWriteFailure()
{
    return gFirstWriteFailure.load();
}

void ResetWriteFailure()
{
    gFirstWriteFailure.store(0);
}

void NoteWriteFailure(int code)
{
    if (code == 0 || code == EINTR)
        return;
    int none = 0;
    gFirstWriteFailure.compare_exchange_strong(none, code);
}

bool GetFileLength(int32_t handle, int64_t& length)
{
    struct stat st;
    if (::fstat(handle, &st) != 0)
        return false;
    length = int64_t(st.st_size);
    return true;
}

bool SetFileLength(int32_t handle, int64_t length)
{
    if (length < 0)
        return false;
    int result;
    do
        result = ::ftruncate(handle, off_t(length));
    while (result != 0 && errno == EINTR);
    return result == 0;
}

bool CanCreateFilesIn(std::u16string_view folder)
{
    std::string bytes;
    if (!PathToBytes(folder, bytes) || bytes.empty())
        return false;
    int dir = ::open(bytes.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;

    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    bool writable = false;
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string name = ".velmora-write-test-";
        for (int i = 0; i < 12; ++i)
            name += kLetters[random() % (sizeof kLetters - 1)];
        int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        // The text "X" and a line end as UTF-16, as any file of ours would hold.
        static const char kProbe[] = {'X', 0, 0x0A, 0, 0x0D, 0};
        bool ok = WriteFileAt(fd, kProbe, sizeof kProbe, 0);
        ok = ::close(fd) == 0 && ok;
        ok = ::unlinkat(dir, name.c_str(), 0) == 0 && ok;
        writable = ok;
        break;
    }
    ::close(dir);
    return writable;
}

} // namespace platform
