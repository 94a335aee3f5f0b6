#pragma once

// Watches the steps of a save: this header replaces the C library's fsync, rename,
// renameat and sync_file_range for the whole test program, records each call in order, and can end the
// process at a chosen step as a kill or a power cut would. Include it in exactly one
// source file of a test program.

#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace savesteps {

struct Step
{
    enum Kind
    {
        kSync,
        kRename,
        kWriteback // a stretch handed to the disk early, [offset, offset + count)
    } kind;
    uint64_t device = 0;
    uint64_t node = 0; // what was synced
    bool folder = false;
    int64_t offset = 0;
    int64_t count = 0;
};

inline std::vector<Step>& Steps()
{
    static std::vector<Step> steps;
    return steps;
}

// The step at which the process ends with code kKilled: none, at the first flush of a
// regular file, or at the first rename.
enum class DieAt
{
    kNever,
    kFileSync,
    kRename
};
inline DieAt gDieAt = DieAt::kNever;
constexpr int kKilled = 77;

// True when a regular file of this device and node was synced, later a rename was
// made, and after it the folder of the given device and node was synced.
inline bool SyncedRenamedSynced(const struct stat& file, const struct stat& folder)
{
    int stage = 0;
    for (const Step& step : Steps()) {
        if (stage == 0 && step.kind == Step::kSync && !step.folder && step.device == file.st_dev &&
            step.node == file.st_ino)
            stage = 1;
        else if (stage == 1 && step.kind == Step::kRename)
            stage = 2;
        else if (stage == 2 && step.kind == Step::kSync && step.folder && step.device == folder.st_dev &&
                 step.node == folder.st_ino)
            return true;
    }
    return false;
}

} // namespace savesteps

extern "C" int fsync(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) == 0) {
        if (S_ISREG(st.st_mode) && savesteps::gDieAt == savesteps::DieAt::kFileSync)
            ::_exit(savesteps::kKilled);
        savesteps::Steps().push_back(
            {savesteps::Step::kSync, uint64_t(st.st_dev), uint64_t(st.st_ino), S_ISDIR(st.st_mode)});
    }
    return int(::syscall(SYS_fsync, fd));
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    if (savesteps::gDieAt == savesteps::DieAt::kRename)
        ::_exit(savesteps::kKilled);
    savesteps::Steps().push_back({savesteps::Step::kRename});
    return int(::syscall(SYS_renameat, fromFolder, from, toFolder, to));
}

extern "C" int sync_file_range(int fd, off64_t offset, off64_t count, unsigned int flags)
{
    struct stat st;
    if (::fstat(fd, &st) == 0)
        savesteps::Steps().push_back({savesteps::Step::kWriteback, uint64_t(st.st_dev), uint64_t(st.st_ino),
                                      false, int64_t(offset), int64_t(count)});
    return int(::syscall(SYS_sync_file_range, fd, offset, count, flags));
}

extern "C" int rename(const char* from, const char* to)
{
    return renameat(AT_FDCWD, from, AT_FDCWD, to);
}
