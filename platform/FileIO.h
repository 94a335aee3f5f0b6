#pragma once

#include <cstdint>
#include <string_view>

// Reading and writing the bytes of one file through a handle, for the file stream.
// Paths are UTF-16 texts as for the file manager (platform/FileManager.h). Offsets
// and counts are 64-bit.
namespace platform {

enum class FileAccess
{
    kRead,
    kWrite,
    kReadWrite
};

enum class FileOpenResult
{
    kOpened,
    kNotFound,     // no file, no such folder, or a path that names nothing
    kNotAFile,     // a folder, a device, a pipe or a socket is at the path
    kCreateFailed, // the file was missing and could not be made
    kFailed        // the file is there but could not be opened (permissions, limits)
};

// Opens a regular file; a missing one is created (empty, mode 0666 less the umask)
// when createMissing is set. A link at the path is followed to an existing file, but
// a new file is never created through a link. Never blocks on a pipe. The handle is
// -1 unless the result is kOpened.
FileOpenResult OpenFile(std::u16string_view path, FileAccess access, bool createMissing, int32_t& handle);
// Releases the handle whatever the answer; false when the system reported a failure.
bool CloseFile(int32_t handle);
// Reads up to count bytes at the offset: the number read, fewer only at the end of the
// file; -1 on failure.
int64_t ReadFileAt(int32_t handle, void* buffer, int64_t count, int64_t offset);
// Writes all count bytes at the offset; a write past the end leaves a hole that reads 0.
bool WriteFileAt(int32_t handle, const void* buffer, int64_t count, int64_t offset);
bool GetFileLength(int32_t handle, int64_t& length);
bool SetFileLength(int32_t handle, int64_t length);

// Why a file was not written, as the system told it: the error number (errno) of the
// first write, flush, new file of a save or rename over a file that failed since
// ResetWriteFailure (0: none since). A save reports only a result code; this keeps
// the reason (a full disk, no permission) to tell the user. Process-wide.
int FirstWriteFailure();
void ResetWriteFailure();
// Notes a failure's error number; the first since the reset is kept. Errors 0 and
// EINTR are not failures.
void NoteWriteFailure(int code);

// Whether files can be made in the folder: a new file of a unique name is created
// exclusively (never through a link, never over an existing file), written, closed and
// removed again.
bool CanCreateFilesIn(std::u16string_view folder);

} // namespace platform
