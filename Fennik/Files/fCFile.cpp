/*
 * Gives buffered byte access to one platform file handle. Reads and writes share one buffer, one
 * position and one known length; written bytes wait in a dirty range until Flush puts them in the
 * file. A window lets bytes be taken from or put into the buffer directly, and CloseWindow folds
 * that progress back into the position, fill and dirty range. The reading and writing calls check
 * their arguments, then ReadAt or WriteAt does the work. Opening closes the previous file first,
 * and Close reports a write that failed at some point since opening.
 */
#include "Fennik/Files/fCFile.h"

#include <string_view>

#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Core/fMemory.h"
#include "Fennik/Files/fCFRelative.h"
#include "platform/DurableSave.h"
#include "platform/FileIO.h"

fCFile::fCFile() : fCStream(kFileStream) {}

fCFile::~fCFile()
{
    // The result is dropped here, so a caller that must know whether its last bytes reached the
    // file calls Close itself.
    Close();
}

// ---- opening and closing ------------------------------------------------------------

error fCFile::Open(const fCFPath* path, int32_t access)
{
    return path ? Open(*path, access) : kErrBadParam;
}

error fCFile::Open(const fCFPath& path, int32_t access)
{
    // Tested before Close, so an invalid path leaves the file that is open now untouched.
    if (!path.IsValid())
        return kErrBadParam;
    Close();
    // An access value out of range becomes kReadWrite here, while OpenRelative refuses it.
    if (access < kReadWrite || access > kWrite)
        access = kReadWrite;
    return OpenFile(path.FileReference(), access);
}

error fCFile::OpenRelative(const fCFRelative* path, int32_t access)
{
    return path ? OpenRelative(*path, access) : kErrBadParam;
}

error fCFile::OpenRelative(const fCFRelative& path, int32_t access)
{
    if (!path.IsValid())
        return kErrBadParam;
    Close();
    // The previous file is already closed at this point, so a refused access value leaves the
    // stream closed.
    if (access < kReadWrite || access > kWrite) {
        ReportError(kErrBadParam, "Unknown Access state passed to fCFile.");
        return kErrBadParam;
    }
    error err = OpenFile(path.FileReference(), access);
    // OpenFile can fail with mHandle already set, when the file cannot be emptied; Close then
    // gives back the handle and the buffer.
    if (err)
        Close();
    return err;
}

// Needs a closed stream: it overwrites mHandle and mBuffer without releasing them, which is why
// Open and OpenRelative run Close first.
error fCFile::OpenFile(const fCString& path, int32_t access)
{
    WindowHold hold(*this);
    platform::FileAccess permission = access == kRead        ? platform::FileAccess::kRead
                                      : access == kReadWrite ? platform::FileAccess::kReadWrite
                                                             : platform::FileAccess::kWrite;
    // kWriteEmptied gets the same write permission as kWrite but may create the file, and is cut
    // to length 0 further down.
    bool create = access == kReadWrite || access == kWriteEmptied;
    int32_t handle = -1;
    std::u16string_view text(path.data ? path.data : u"", size_t(path.length));
    switch (platform::OpenFile(text, permission, create, handle)) {
    case platform::FileOpenResult::kOpened:
        break;
    case platform::FileOpenResult::kFailed:
        return kErrStreamReadWrite;
    case platform::FileOpenResult::kNotFound:
    case platform::FileOpenResult::kNotAFile:
    case platform::FileOpenResult::kCreateFailed:
        return kErrInvalidFile;
    }
    int64_t length = 0;
    if (!platform::GetFileLength(handle, length)) {
        // mHandle is not set yet, so Close would not find this handle.
        platform::CloseFile(handle);
        return kErrStreamReadWrite;
    }
    mHandle = handle;
    mReadable = access == kRead || access == kReadWrite;
    mWritable = access != kRead;
    mPosition = 0;
    mLength = length;
    mWriteFailed = false;
    mWindowWrites = !mReadable;
    DropBuffer();
    // Without memory for the buffer the stream still works, one system call a value.
    mBuffer = static_cast<uint8_t*>(fAllocate(size_t(kBufferSize)));
    if (access == kWriteEmptied) {
        if (!platform::SetFileLength(mHandle, 0))
            return kErrInvalidFile;
        mLength = 0;
    }
    return kNoErr;
}

// The handle and buffer are released whatever fails on the way, so a second call finds nothing to
// do and answers kNoErr. A lost write outranks a failed close in the answer.
error fCFile::Close()
{
    if (mHandle < 0)
        return kNoErr;
    WindowHold hold(*this);
    error flushed = Flush();
    bool failedBefore = mWriteFailed;
    bool closed = platform::CloseFile(mHandle);
    Release();
    if (flushed || failedBefore)
        return kErrStreamReadWrite;
    return closed ? kNoErr : kErrStreamClose;
}

// mBehindStretch returns to 0 too, so early writeback is off for the next file until it is set
// again. mWriteFailed is left alone; OpenFile clears it.
void fCFile::Release()
{
    fFree(mBuffer);
    mBuffer = nullptr;
    mHandle = -1;
    mReadable = false;
    mWritable = false;
    mLengthHeld = false;
    mPosition = 0;
    mLength = 0;
    mBehindStretch = 0;
    mBehindEnd = 0;
    DropBuffer();
}

// ---- the window ---------------------------------------------------------------------

void fCFile::CloseWindow()
{
    if (!mNext)
        return;
    // With mBufferStart 1000, a writing window opened at offset 10 and four bytes put in, offset
    // is 14: the position becomes 1014, mFill at least 14, and MarkDirty gets 10 and 14.
    int64_t offset = mNext - mBuffer;
    mPosition = mBufferStart + offset;
    if (mWindowWrites && offset > mWindowStart) {
        if (offset > mFill)
            mFill = offset;
        MarkDirty(mWindowStart, offset);
        if (mPosition > mLength)
            mLength = mPosition;
    }
    SetWindow(nullptr, nullptr, nullptr);
}

void fCFile::OpenWindow()
{
    SetWindow(nullptr, nullptr, nullptr);
    // The window serves one direction, so that the bytes it wrote are one run from
    // where it opened, and reading never marks bytes to be written. Writes may not
    // leave a gap in the buffer.
    int64_t offset = mPosition - mBufferStart;
    bool allowed = mWindowWrites ? mWritable : mReadable;
    if (mHandle < 0 || !mBuffer || !allowed || offset < 0 || offset > mFill)
        return;
    mWindowStart = offset;
    // The direction not served gets the start of the buffer as its limit, which is never past the
    // next byte.
    if (mWindowWrites)
        SetWindow(mBuffer + offset, mBuffer, mBuffer + kBufferSize);
    else
        SetWindow(mBuffer + offset, mBuffer + mFill, mBuffer);
}

// ---- the buffer ---------------------------------------------------------------------

void fCFile::DropBuffer()
{
    mBufferStart = 0;
    mFill = 0;
    mDirtyBegin = 0;
    mDirtyEnd = 0;
}

// After a successful write the buffer keeps its contents, so ReadAt can go on using them.
error fCFile::Flush()
{
    if (mDirtyBegin == mDirtyEnd)
        return kNoErr;
    bool ok = platform::WriteFileAt(mHandle, mBuffer + mDirtyBegin, mDirtyEnd - mDirtyBegin,
                                    mBufferStart + mDirtyBegin);
    const int64_t end = mBufferStart + mDirtyEnd;
    mDirtyBegin = mDirtyEnd = 0;
    if (ok) {
        Wrote(end);
        return kNoErr;
    }
    // The buffered bytes are lost.
    DropBuffer();
    return WriteFailed();
}

// Starts writeback once mBehindStretch bytes have gathered. With a stretch of 8192 and mBehindEnd
// 0, a write ending at 10000 is rounded down to 8192 and starts bytes 0 to 8191; the next start
// waits for an end of 16384. A write further back in the file starts nothing.
void fCFile::Wrote(int64_t end)
{
    // Whole pages only: the page being filled is written once, when it is full.
    end -= end % 4096;
    if (mBehindStretch == 0 || end - mBehindEnd < mBehindStretch)
        return;
    platform::DurableSave::StartWriteback(mHandle, mBehindEnd, end - mBehindEnd);
    mBehindEnd = end;
}

error fCFile::WriteFailed()
{
    // Said now and again by Close, so that a lost write is never taken for a saved
    // file; the length is what the file holds after the part that was written.
    mWriteFailed = true;
    int64_t length = 0;
    if (platform::GetFileLength(mHandle, length))
        mLength = length;
    return kErrStreamReadWrite;
}

// Reaching the end of the file is no error: kNoErr with a smaller read tells it. If the buffer
// holds file bytes 0 to 99, the position is 90 and count is 30, the first pass copies 10 bytes and
// the next ones fetch the rest from 100 on.
error fCFile::ReadAt(void* buffer, int64_t count, int64_t& read)
{
    read = 0;
    if (!mReadable)
        return kErrStreamReadWrite;
    mWindowWrites = false;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        int64_t offset = mPosition - mBufferStart;
        if (offset >= 0 && offset < mFill) {
            int64_t n = mFill - offset < count ? mFill - offset : count;
            std::memcpy(out, mBuffer + offset, size_t(n));
            out += n;
            count -= n;
            read += n;
            mPosition += n;
            continue;
        }
        // Outside the buffer: what is pending goes to the file first, so the file
        // holds every byte written.
        error err = Flush();
        if (err)
            return err;
        // A request at least as large as the buffer goes straight into the caller's memory, in a
        // single call that may come up short.
        if (!mBuffer || count >= kBufferSize) {
            int64_t got = platform::ReadFileAt(mHandle, out, count, mPosition);
            if (got < 0)
                return kErrStreamReadWrite;
            read += got;
            mPosition += got;
            break;
        }
        int64_t got = platform::ReadFileAt(mHandle, mBuffer, kBufferSize, mPosition);
        if (got < 0) {
            DropBuffer();
            return kErrStreamReadWrite;
        }
        // A refill of 0 bytes still leaves an empty buffer at the position, so a following write
        // can start there at offset 0.
        mBufferStart = mPosition;
        mFill = got;
        if (got == 0)
            break;
    }
    return kNoErr;
}

error fCFile::WriteAt(const void* buffer, int64_t count)
{
    if (!mWritable)
        return kErrStreamReadWrite;
    if (count == 0)
        return kNoErr;
    // Set after the test for an empty write, which therefore does not change the window's
    // direction.
    mWindowWrites = true;
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    // An offset below mFill overwrites and one equal to it appends. With mFill 100, an offset of
    // 120 would leave 20 bytes that nobody wrote, so the buffer is restarted instead.
    int64_t offset = mPosition - mBufferStart;
    if (!mBuffer || offset < 0 || offset > mFill || offset + count > kBufferSize) {
        // The buffer cannot take these bytes where they belong: empty it and go on
        // from the position.
        error err = Flush();
        if (err)
            return err;
        DropBuffer();
        // Has to follow DropBuffer, which sets the start to 0.
        mBufferStart = mPosition;
        offset = 0;
        if (!mBuffer || count >= kBufferSize) {
            if (!platform::WriteFileAt(mHandle, in, count, mPosition))
                return WriteFailed();
            mPosition += count;
            Wrote(mPosition);
            if (mPosition > mLength)
                mLength = mPosition;
            return kNoErr;
        }
    }
    std::memcpy(mBuffer + offset, in, size_t(count));
    if (offset + count > mFill)
        mFill = offset + count;
    MarkDirty(offset, offset + count);
    mPosition += count;
    if (mPosition > mLength)
        mLength = mPosition;
    return kNoErr;
}

// Fixes the length of a file open only for reading, until Release. The flag is cleared first, or
// CurrentLength would just return the value held before.
void fCFile::HoldLength()
{
    if (mHandle < 0 || mWritable)
        return;
    mLengthHeld = false;
    CurrentLength();
    mLengthHeld = true;
}

int64_t fCFile::CurrentLength()
{
    if (mLengthHeld)
        return mLength;
    // Another program may have changed the file; buffered bytes count as written.
    int64_t length = 0;
    if (platform::GetFileLength(mHandle, length)) {
        // If the file has 1000 bytes and the pending ones end at 1200, the length is 1200. When
        // the query fails, the last known length stands.
        if (mDirtyBegin != mDirtyEnd && mBufferStart + mDirtyEnd > length)
            length = mBufferStart + mDirtyEnd;
        mLength = length;
    }
    return mLength;
}

// ---- reading and writing bytes --------------------------------------------------------

error fCFile::ReadBytes(void* buffer, int64_t count)
{
    WindowHold hold(*this);
    if (mHandle < 0)
        return kErrInvalidFile;
    if (count < 0 || (!buffer && count > 0))
        return kErrBadParam;
    // At the end this fails even for a count of 0, but a read that starts before the end and comes
    // up short answers kNoErr.
    if (FileEnd())
        return kErrStreamReadWrite;
    int64_t read = 0;
    return ReadAt(buffer, count, read);
}

error fCFile::ReadBytes(void* buffer, int64_t count, int64_t& read)
{
    read = 0;
    WindowHold hold(*this);
    if (mHandle < 0 || count < 0 || (!buffer && count > 0))
        return kErrBadParam;
    return ReadAt(buffer, count, read);
}

// Answers kNoErr at the end of the file too, and does not tell how much was read.
error fCFile::Read(void* buffer, int64_t count)
{
    int64_t read = 0;
    return ReadBytes(buffer, count, read);
}

error fCFile::WriteBytes(const void* buffer, int64_t count)
{
    WindowHold hold(*this);
    if (mHandle < 0)
        return kErrInvalidFile;
    if (count < 0 || (!buffer && count > 0))
        return kErrBadParam;
    return WriteAt(buffer, count);
}

error fCFile::Write(const void* buffer, int64_t count)
{
    WindowHold hold(*this);
    // A closed stream gives kErrBadParam here, but kErrInvalidFile in WriteBytes.
    if (mHandle < 0 || count < 0 || (!buffer && count > 0))
        return kErrBadParam;
    return WriteAt(buffer, count);
}

// ---- positions ----------------------------------------------------------------------

error fCFile::Rewind()
{
    return SetFilePos(0);
}

error fCFile::FastForward()
{
    WindowHold hold(*this);
    if (mHandle < 0)
        return kErrInvalidFile;
    mPosition = CurrentLength();
    return kNoErr;
}

error fCFile::GetFilePos(int64_t& position)
{
    WindowHold hold(*this);
    if (mHandle < 0)
        return kErrInvalidFile;
    position = mPosition;
    return kNoErr;
}

int64_t fCFile::GetFilePos()
{
    WindowHold hold(*this);
    // Without a file the error code itself comes back in place of a position.
    return mHandle < 0 ? int64_t(kErrInvalidFile) : mPosition;
}

error fCFile::SetFilePos(int64_t position)
{
    WindowHold hold(*this);
    if (mHandle < 0)
        return kErrInvalidFile;
    if (position < 0)
        return kErrStreamReadWrite;
    // A position past the end is accepted and does not change the length; only a write there does.
    mPosition = position;
    return kNoErr;
}

bool fCFile::FileEnd()
{
    WindowHold hold(*this);
    if (mHandle < 0)
        return true;
    // The file is asked only when the position has reached the known length, since it may have
    // grown meanwhile.
    return mPosition >= mLength && mPosition >= CurrentLength();
}

int64_t fCFile::Length()
{
    WindowHold hold(*this);
    // Without a file the answer is 1, not 0.
    return mHandle < 0 ? 1 : CurrentLength();
}

int64_t fCFile::GetEOF()
{
    return Length();
}
