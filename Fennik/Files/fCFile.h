#pragma once

#include <cstdint>
#include <cstring>

#include "Fennik/Files/fCStream.h"

class fCFPath;
class fCFRelative;

// The stream on a file. Opened from a path object with one of four access modes:
//
//   mode  permission    file missing     after opening
//   0     read, write   created          position 0
//   1     read          17               position 0
//   2     write         created          emptied
//   3     write         17               position 0, contents kept
//
// Any other mode given to Open counts as 0. A path that names a folder, a device or a
// pipe gives kErrInvalidFile, and a new file is never created through a link left at
// the path. Nothing but the bytes is written: a file's type lives in its extension.
//
// Positions and lengths are 64-bit. A position may be set past the end; a write there
// leaves a gap that reads as 0 bytes.
//
// Reads and writes go through one buffer, so long runs of small values cost a
// handful of system calls; typed values read and write it in place through the
// stream's window (fCStream). The buffer is invisible: every position, length and
// end answer is that of the bytes written so far. Data still in the buffer reaches
// the file on a move elsewhere, on Close and on destruction. A failed write is
// answered by the call that wrote, or, for buffered bytes, by the call that flushed,
// and again by Close, so a full disk is never taken for a saved file.
//
// The access modes keep their permissions: a read-only stream refuses every write at
// once (kErrStreamReadWrite), and a write-only one refuses reads, even of bytes still
// in the buffer.
class fCFile : public fCStream
{
public:
    enum : int32_t
    {
        kReadWrite = 0,
        kRead = 1,
        kWriteEmptied = 2,
        kWrite = 3
    };

    fCFile();
    ~fCFile() override;

    // Opens the file the path names: 0; kErrBadParam for a null or empty path (an open
    // file then stays open); kErrInvalidFile for a missing file in modes 1 and 3, a
    // file that cannot be created, a path whose folder is missing or that names no
    // regular file, or a failed emptying in mode 2 (the file then stays open);
    // kErrStreamReadWrite for other failures. An open file is closed first.
    error Open(const fCFPath& path, int32_t access);
    error Open(const fCFPath* path, int32_t access);
    // The same for a relative path, with two differences: a mode outside 0 to 3 is
    // reported to the user and answers kErrBadParam without opening anything, and after
    // any failure the stream is closed.
    error OpenRelative(const fCFRelative& path, int32_t access);
    error OpenRelative(const fCFRelative* path, int32_t access);

    // Writes what is buffered and closes: 0 (also when nothing is open);
    // kErrStreamReadWrite when buffered data could not be written, also when any
    // earlier write had failed since the file was opened (a refused write on a
    // read-only stream is no failure); kErrStreamClose when closing failed. The stream
    // is closed after every answer: the descriptor is released even when closing
    // fails, as Linux has then freed it, and closing it again could close another file.
    error Close();

    // count bytes without the end test: a read at or past the end delivers nothing and
    // answers 0. kErrBadParam when nothing is open or for a negative count;
    // kErrStreamReadWrite on failure.
    error Read(void* buffer, int64_t count);
    // kErrBadParam when nothing is open or for a negative count; kErrStreamReadWrite on
    // failure.
    error Write(const void* buffer, int64_t count);
    // The file's length; 1 when nothing is open.
    int64_t GetEOF();

    using fCStream::GetFilePos;

    // kErrInvalidFile when nothing is open, kErrStreamReadWrite at the end; a read cut
    // short by the end delivers what was there and answers 0.
    error ReadBytes(void* buffer, int64_t count) override;
    // Up to count bytes without the end test; read tells how far the position moved.
    // kErrBadParam (nothing read) when nothing is open or for a negative count.
    error ReadBytes(void* buffer, int64_t count, int64_t& read) override;

    // kErrInvalidFile when nothing is open, kErrStreamReadWrite on failure.
    error WriteBytes(const void* buffer, int64_t count) override;

    // kErrInvalidFile when nothing is open.
    error Rewind() override;
    // To the end; 0 once a file is open.
    error FastForward() override;
    error GetFilePos(int64_t& position) override;
    // The position; kErrInvalidFile when nothing is open.
    int64_t GetFilePos() override;
    // kErrInvalidFile when nothing is open, kErrStreamReadWrite for a negative
    // position.
    error SetFilePos(int64_t position) override;
    // True at or past the end, and when nothing is open.
    bool FileEnd() override;
    // The length; 1 when nothing is open.
    int64_t Length() override;
    bool IsOpen() override { return mHandle >= 0; }

    // A read-only file that nothing changes while it is open (the program's resource
    // files) can take its length once, now: later length and end answers ask the
    // file system nothing. Closing forgets it. Ignored for a writable stream.
    void HoldLength();

    // Hands each stretch of this many bytes written to the disk as soon as it reaches
    // the file (platform::DurableSave::StartWriteback), so that a closing flush has
    // little left: for a file that is written once and then flushed. 0, the default,
    // leaves writing to the system. Kept until the file is closed.
    void WriteBehind(int64_t stretch) { mBehindStretch = stretch > 0 ? stretch : 0; }

private:
    static constexpr int64_t kBufferSize = 64 * 1024;

    void CloseWindow() final;
    void OpenWindow() final;

    error OpenFile(const fCString& path, int32_t access);
    void Release();

    // The buffer holds the file's bytes [mBufferStart, mBufferStart + mFill): read from
    // the file or written by us. Bytes [mDirtyBegin, mDirtyEnd) of it are still to be
    // written. mLength counts the buffered bytes.
    error Flush();
    // Notes a failed write for Close and takes the length from the file again.
    error WriteFailed();
    void DropBuffer();
    error ReadAt(void* buffer, int64_t count, int64_t& read);
    error WriteAt(const void* buffer, int64_t count);
    // Notes bytes written up to end for the write-behind.
    void Wrote(int64_t end);
    int64_t CurrentLength();
    void MarkDirty(int64_t begin, int64_t end)
    {
        if (mDirtyBegin == mDirtyEnd) {
            mDirtyBegin = begin;
            mDirtyEnd = end;
            return;
        }
        if (begin < mDirtyBegin)
            mDirtyBegin = begin;
        if (end > mDirtyEnd)
            mDirtyEnd = end;
    }

    int32_t mHandle = -1;
    int64_t mPosition = 0;
    int64_t mLength = 0;
    uint8_t* mBuffer = nullptr;
    int64_t mBufferStart = 0;
    int64_t mFill = 0;
    int64_t mDirtyBegin = 0;
    int64_t mDirtyEnd = 0;
    bool mReadable = false;
    bool mWritable = false;
    bool mWriteFailed = false;
    bool mLengthHeld = false;
    // The window serves writes (else reads): the direction of the last byte move.
    // Written bytes are marked from mWindowStart, the buffer offset it opened at.
    bool mWindowWrites = false;
    int64_t mWindowStart = 0;
    // The write-behind's stretch (0: none) and the end of what it has handed on.
    int64_t mBehindStretch = 0;
    int64_t mBehindEnd = 0;
};
