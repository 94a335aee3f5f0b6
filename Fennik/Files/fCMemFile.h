#pragma once

#include <cstdint>
#include <cstring>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/fCStream.h"

// The stream on a block of memory: records are built here before they reach a file
// or the clipboard, and images and records already in memory are read from here.
// Writing past the end grows the block; the stream owns its block or borrows one.
// The block grows to the size needed plus 2048 bytes, and at least by half its
// capacity, so a long run of small writes costs few reallocations.
//
// The block's capacity is at most 4 GiB - 1 (a CMemBlock counts in 32 bits); a growth
// beyond that fails with kErrOutOfMemory. Bytes that a stream adds without writing them
// (AddSize, a position set past the end, a write that starts past the end) read 0.
//
// The typed values read and write the block in place through the stream's window
// (fCStream), which holds the block's address. A block resized from outside is
// therefore seen at the stream's next call other than a typed value: resize it
// through GetBlock, which closes the window. The owner of a borrowed block (or
// another stream that grows it) that resizes it directly must call any other
// operation of this stream (GetFilePos, say) before its next typed value.
class fCMemFile : public fCStream
{
public:
    // Owns a new block of 2048 bytes; size and position 0.
    fCMemFile();
    // Works on the given block without owning it; the size is the block's capacity.
    // The block must outlive the stream.
    explicit fCMemFile(CMemBlock* block);
    ~fCMemFile() override;

    // The bytes in use, from the start of the block.
    virtual int64_t GetSize();
    // Grows the size by n bytes (cleared): 0; kErrOutOfMemory when the block cannot
    // grow (nothing changes); kErrBadParam without a block or for a negative n.
    virtual error AddSize(int64_t n);

    // The block itself, for owners that fill, read or resize it directly.
    CMemBlock* GetBlock()
    {
        CloseWindow();
        return mBlock;
    }
    uint8_t* GetData() const { return mBlock ? mBlock->data : nullptr; }
    // Cuts the block back to 2048 bytes and sets size and position to 0.
    error Empty();

    using fCStream::GetFilePos;
    using fCStream::ReadBytes;

    // Text up to its NUL (8-bit) or 0 unit (UTF-16), which is consumed; no line-end
    // or byte-order processing. Without a terminator within the size the text up to
    // the end is delivered, the position goes to one byte before the end and the
    // result is kErrStreamReadWrite.
    error ReadAsciiString(fCString& text) override;
    error ReadString(fCString& text) override;
    error ReadBytes(void* buffer, int64_t count) override;
    error ReadBytes(void* buffer, int64_t count, int64_t& read) override;

    error WriteBytes(const void* buffer, int64_t count) override;

    error Rewind() override;
    error FastForward() override;
    error GetFilePos(int64_t& position) override;
    int64_t GetFilePos() override;
    // A position past the size grows the size to it; kErrBadParam for a negative
    // position.
    error SetFilePos(int64_t position) override;
    bool FileEnd() override;
    int64_t Length() override { return GetSize(); }
    bool IsOpen() override { return mBlock && mBlock->data; }

protected:
    // The block's capacity in bytes, and the size cut back to it (a block may have
    // been shrunk from outside).
    int64_t Capacity() const { return mBlock && mBlock->data ? int64_t(mBlock->count) : 0; }
    void ClampSize()
    {
        if (mSize > Capacity())
            mSize = Capacity();
    }
    // Makes the capacity larger than end; kErrOutOfMemory when the block cannot grow.
    error Reserve(int64_t end);

    int64_t mSize = 0;
    int64_t mPosition = 0;
    int32_t mOwnsBlock = 0;
    CMemBlock* mBlock = nullptr;

private:
    // The block's data when the window was opened.
    uint8_t* mWindowData = nullptr;

    void CloseWindow() final;
    void OpenWindow() final;

    // Text up to a terminator of unitBytes bytes, shared by the two text readers.
    error ReadTerminated(fCString& text, int32_t unitBytes);
};
