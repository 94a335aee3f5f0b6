#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A private folder for the files that live only as long as one run of the program
// (the undo step files). Paths are UTF-16 texts as for the file manager
// (platform/FileManager.h).
namespace platform {

// The run folder: "<base>/velmora-run-<pid>-XXXXXX", mode 0700, made on the first
// request, where base is $XDG_RUNTIME_DIR when it names a folder of ours that only we
// may enter, else $TMPDIR (an absolute folder), else /tmp. Before it is made, the run
// folders that processes no longer running left in that base (owned by us, named for
// a process id that does not exist) are removed with their contents. The folder is
// removed with its contents when the program ends, by the process that made it (not
// by a forked child). False when no folder can be made.
bool FindRunFolder(std::u16string& path);

// Removes the stale run folders of dead processes from the folder base: the number
// removed. FindRunFolder does this for its own base before it makes the folder.
int32_t RemoveStaleRunFolders(std::u16string_view base);

// Creates a new empty file at path, exclusively (never over an existing file) and
// without following a link at the path, with mode 0600. False when the path exists
// or the file cannot be made.
bool CreatePrivateFile(std::u16string_view path);

// Why files cannot be written in a folder, as far as the system tells.
enum class WriteProblem
{
    kUnknown,
    kDiskFull,       // no room left for the bytes (or the user's quota is used up)
    kDiskReadOnly,   // the file system is mounted read-only
    kFolderReadOnly, // the folder is ours but without write permission
    kNoPermission    // the folder is not ours to write in
};

// The problem an error number of a failed write in the folder tells
// (FirstWriteFailure): ENOSPC and EDQUOT a full disk, EROFS a read-only one, EACCES
// and EPERM a folder read-only (ours) or not ours to write in; kUnknown otherwise.
WriteProblem WriteProblemOf(int code, std::u16string_view folder);

// Finds out why bytes more bytes could not be written in the folder: from its file
// system, then by making a file of a unique name there (exclusively, never through a
// link), writing to it and removing it again.
WriteProblem FindWriteProblem(std::u16string_view folder, int64_t bytes);

// Whether the folder's file system keeps its files in memory (tmpfs, ramfs): what is
// written there takes memory, as the runtime folder of a desktop session does.
bool IsMemoryFolder(std::u16string_view folder);

// Forgets the run folder of this process after removing it with its contents; the
// next FindRunFolder makes a new one. For tests, which change the environment.
void ResetRunFolder();

} // namespace platform
