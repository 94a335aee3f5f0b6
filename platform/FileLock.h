#pragma once

#include <cstdint>
#include <string_view>

// An advisory lock between processes (flock) on an existing file or folder: copies of
// the program that rewrite a shared file take the lock of its folder around their read
// and write (the file itself is replaced by each save, so its own lock would not
// hold). The lock goes with the object, and with the process should it end.
namespace platform {

class FileLock
{
public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { Unlock(); }

    // Takes the lock of the file or folder at path, waiting up to the milliseconds
    // given for another holder to let go. False when nothing can be opened there, or
    // the time has passed.
    bool Lock(std::u16string_view path, int32_t milliseconds);
    void Unlock();
    bool IsLocked() const { return mFd >= 0; }

private:
    int mFd = -1;
};

} // namespace platform
