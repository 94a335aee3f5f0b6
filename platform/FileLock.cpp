/*
 * Holds an exclusive flock through a descriptor kept open as long as the lock lasts, polling
 * instead of blocking so that the wait can end.
 */
#include "platform/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include "platform/FileManager.h"

namespace platform {

bool FileLock::Lock(std::u16string_view path, int32_t milliseconds)
{
    Unlock();
    std::string bytes;
    if (!PathToBytes(path, bytes))
        return false;
    int fd;
    do {
        fd = open(bytes.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    // With 25 milliseconds, tries come at 0, 10, 20 and 30; zero or less still gives one try.
    for (int32_t waited = 0;; waited += 10) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            mFd = fd;
            return true;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= milliseconds)
            break;
        const timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    close(fd);
    return false;
}

void FileLock::Unlock()
{
    if (mFd < 0)
        return;
    flock(mFd, LOCK_UN);
    close(mFd);
    mFd = -1;
}

} // namespace platform
