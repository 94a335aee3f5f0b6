/*
 * Keeps a stream of bytes in a growing memory block. While a window is open, typed values move a
 * pointer inside the block, and mSize and mPosition can lag behind; CloseWindow brings them up to
 * date. Operations therefore take a WindowHold before they use the two counters, and call
 * ClampSize where the block may have been shrunk from outside. WriteBytes and AddSize get their
 * room from Reserve, which keeps the capacity above the end asked for.
 */
#include "Fennik/Files/fCMemFile.h"

#include <utility>

#include "Fennik/Core/fMacRoman.h"

namespace {

constexpr int64_t kGrowthStep = 2048;
// A CMemBlock counts its bytes in 32 bits.
constexpr int64_t kMaxCapacity = int64_t(UINT32_MAX);

} // namespace

fCMemFile::fCMemFile() : fCStream(kMemoryStream), mOwnsBlock(1), mBlock(new CMemBlock(uint32_t(kGrowthStep)))
{
    OpenWindow();
}

fCMemFile::fCMemFile(CMemBlock* block) : fCStream(kMemoryStream), mOwnsBlock(0), mBlock(block)
{
    mSize = Capacity();
    OpenWindow();
}

fCMemFile::~fCMemFile()
{
    if (mOwnsBlock)
        delete mBlock;
}

int64_t fCMemFile::GetSize()
{
    WindowHold hold(*this);
    return mSize;
}

// ---- the window ---------------------------------------------------------------------

void fCMemFile::CloseWindow()
{
    // A closed window has nothing to report, and a second close must not overwrite mPosition.
    if (!mNext)
        return;
    // Only writes take the window's position past the size.
    mPosition = mNext - mWindowData;
    // When the window was opened at position 10 with size 10 and 4 bytes were written, mNext
    // stands at 14, and both counters become 14.
    if (mPosition > mSize)
        mSize = mPosition;
    SetWindow(nullptr, nullptr, nullptr);
}

void fCMemFile::OpenWindow()
{
    SetWindow(nullptr, nullptr, nullptr);
    // A position past the size (a block shrunk from outside) needs the gap cleared
    // before a write, which WriteBytes does.
    if (!IsOpen() || mPosition > mSize || mSize > Capacity())
        return;
    // Remembered because a resize from outside may move the block: mNext is turned back into a
    // position from the address it was set with.
    mWindowData = mBlock->data;
    // Writes keep the capacity above the size, as Reserve does.
    SetWindow(mWindowData + mPosition, mWindowData + mSize, mWindowData + Capacity() - 1);
}

error fCMemFile::Reserve(int64_t end)
{
    int64_t capacity = Capacity();
    if (end < capacity)
        return kNoErr;
    // Room for 2048 bytes more than asked, and at least half as much again as now,
    // so that a long run of small writes costs few reallocations.
    int64_t wanted = end + kGrowthStep;
    // With a capacity of 8192 and end 8192, wanted goes from 10240 to 12288; with 2048 and 2048 it
    // stays at 4096.
    if (wanted < capacity + capacity / 2)
        wanted = capacity + capacity / 2;
    if (wanted > kMaxCapacity)
        wanted = kMaxCapacity;
    // Can happen only after the cut to kMaxCapacity. Equal is refused too, as the capacity must
    // stay above end.
    if (end >= wanted)
        return kErrOutOfMemory;
    if (!mBlock->Resize(uint32_t(wanted), 0))
        return kErrOutOfMemory;
    mBlock->data[wanted - 1] = 0;
    return kNoErr;
}

error fCMemFile::AddSize(int64_t n)
{
    WindowHold hold(*this);
    if (!IsOpen() || n < 0)
        return kErrBadParam;
    ClampSize();
    // Subtracting keeps a huge n from overflowing the sum; ClampSize has already brought mSize
    // within the limit.
    if (n > kMaxCapacity - mSize)
        return kErrOutOfMemory;
    error err = Reserve(mSize + n);
    if (err)
        return err;
    // The spare room may hold bytes from earlier use, since Empty resets the counters without
    // clearing the block.
    std::memset(mBlock->data + mSize, 0, size_t(n));
    mSize += n;
    return kNoErr;
}

error fCMemFile::Empty()
{
    WindowHold hold(*this);
    if (!mBlock)
        return kErrBadParam;
    if (!mBlock->Resize(uint32_t(kGrowthStep), 0))
        return kErrOutOfMemory;
    mSize = mPosition = 0;
    return kNoErr;
}

error fCMemFile::ReadBytes(void* buffer, int64_t count)
{
    WindowHold hold(*this);
    if (!IsOpen())
        return kErrInvalidFile;
    if (FileEnd())
        return kErrStreamReadWrite;
    int64_t read = 0;
    return ReadBytes(buffer, count, read);
}

error fCMemFile::ReadBytes(void* buffer, int64_t count, int64_t& read)
{
    WindowHold hold(*this);
    read = 0;
    if (!IsOpen())
        return kErrInvalidFile;
    if (count < 0 || (!buffer && count > 0))
        return kErrBadParam;
    ClampSize();
    // Negative when a shrunk block left the position past the size, hence the test for <= 0.
    int64_t left = mSize - mPosition;
    if (left <= 0)
        return kNoErr;
    if (count > left)
        count = left;
    std::memcpy(buffer, mBlock->data + mPosition, size_t(count));
    mPosition += count;
    read = count;
    return kNoErr;
}

error fCMemFile::WriteBytes(const void* buffer, int64_t count)
{
    WindowHold hold(*this);
    if (!IsOpen())
        return kErrInvalidFile;
    if (count < 0 || (!buffer && count > 0))
        return kErrBadParam;
    ClampSize();
    if (count > kMaxCapacity - mPosition)
        return kErrOutOfMemory;
    int64_t end = mPosition + count;
    if (end > mSize) {
        error err = Reserve(end);
        if (err)
            return err;
        // A write that starts past the end leaves no leftover bytes in the gap.
        if (mPosition > mSize)
            std::memset(mBlock->data + mSize, 0, size_t(mPosition - mSize));
        mSize = end;
    }
    if (count > 0)
        std::memcpy(mBlock->data + mPosition, buffer, size_t(count));
    mPosition = end;
    return kNoErr;
}

error fCMemFile::ReadTerminated(fCString& text, int32_t unitBytes)
{
    WindowHold hold(*this);
    if (!IsOpen())
        return kErrInvalidFile;
    if (FileEnd())
        return kErrStreamReadWrite;
    const uint8_t* start = mBlock->data + mPosition;
    // A lone last byte of UTF-16 text is not counted: 5 bytes left give 2 units.
    int64_t units = (mSize - mPosition) / unitBytes;
    int64_t n = 0;
    if (unitBytes == 1) {
        const void* nul = std::memchr(start, 0, size_t(units));
        n = nul ? static_cast<const uint8_t*>(nul) - start : units;
    } else {
        while (n < units && (start[2 * n] | start[2 * n + 1]))
            ++n;
    }
    bool terminated = n < units;
    if (n > INT32_MAX - 16)
        return kErrOutOfMemory;

    // Built apart, so that text keeps its old value when the buffer cannot be made.
    fCString result;
    error err = result.SetBufferSize(int32_t(n) + 1);
    if (err)
        return err;
    if (unitBytes == 1) {
        MacRomanToUtf16(start, size_t(n), result.data);
    } else {
        // Low byte first, put together byte by byte because the text may start at an odd position.
        for (int64_t i = 0; i < n; ++i)
            result.data[i] = char16_t(start[2 * i] | (start[2 * i + 1] << 8));
    }
    result.data[n] = 0;
    text = std::move(result);
    if (!terminated) {
        // mSize is at least 1 here, as FileEnd was false. With 6 bytes left from position 4 of
        // size 10 and no NUL, the position becomes 9.
        mPosition = mSize - 1;
        return kErrStreamReadWrite;
    }
    // The terminator is skipped too: a text of two UTF-16 units moves the position by 6.
    mPosition += (n + 1) * unitBytes;
    return kNoErr;
}

error fCMemFile::ReadAsciiString(fCString& text)
{
    return ReadTerminated(text, 1);
}

error fCMemFile::ReadString(fCString& text)
{
    return mTextAsAscii ? ReadAsciiString(text) : ReadTerminated(text, 2);
}

error fCMemFile::Rewind()
{
    WindowHold hold(*this);
    if (!IsOpen())
        return kErrInvalidFile;
    mPosition = 0;
    return kNoErr;
}

error fCMemFile::FastForward()
{
    WindowHold hold(*this);
    ClampSize();
    mPosition = mSize;
    return kNoErr;
}

error fCMemFile::GetFilePos(int64_t& position)
{
    WindowHold hold(*this);
    if (!IsOpen())
        return kErrInvalidFile;
    position = mPosition;
    return kNoErr;
}

int64_t fCMemFile::GetFilePos()
{
    // An open window holds the position: read it there rather than closing and
    // opening the window (a parser asks after every field).
    if (mNext && mWindowData)
        return mNext - mWindowData;
    WindowHold hold(*this);
    return mPosition;
}

error fCMemFile::SetFilePos(int64_t position)
{
    WindowHold hold(*this);
    if (!IsOpen() || position < 0)
        return kErrBadParam;
    ClampSize();
    // With size 100, position 150 adds 50 zero bytes; if that fails, the position stays where it
    // was.
    if (position > mSize) {
        error err = AddSize(position - mSize);
        if (err)
            return err;
    }
    mPosition = position;
    return kNoErr;
}

bool fCMemFile::FileEnd()
{
    WindowHold hold(*this);
    if (!IsOpen())
        return true;
    ClampSize();
    // Not a test for equality, as clamping the size can leave the position past it.
    return mPosition >= mSize;
}
