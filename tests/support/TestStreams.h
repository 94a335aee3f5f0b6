#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/fCMemFile.h"

using Bytes = std::vector<uint8_t>;

// A memory stream that reads text by lines, as the file stream does (ReadsLines), so
// the resource readers take it. Written text still ends with a 0 unit.
class LineMemStream : public fCMemFile
{
public:
    LineMemStream() = default;
    // Reads the block, which must outlive the stream.
    explicit LineMemStream(CMemBlock* block) : fCMemFile(block) {}

    error ReadString(fCString& text) override;
    error ReadAsciiString(fCString& text) override;
    bool ReadsLines() const override { return true; }
};

// A stand-in for a file stream in memory: reads lines and writes text without a
// terminator, as the file stream does, and has the file stream's kind.
class FileLikeStream : public LineMemStream
{
public:
    FileLikeStream() { mKind = kFileStream; }
};

// A stream over bytes held elsewhere (not owned) that is no memory stream: the
// readers that read a memory stream's block in place read this one piece by piece,
// as they read a file. Given a length beyond the bytes, it reads as zeros up to it
// (a large file whose first bytes alone are held).
class PieceStream : public fCStream
{
public:
    PieceStream(const uint8_t* data, size_t size) : PieceStream(data, size, int64_t(size)) {}
    PieceStream(const uint8_t* data, size_t size, int64_t length)
        : fCStream(kFileStream), mData(data), mHeld(int64_t(size)), mSize(std::max(length, int64_t(size)))
    {
    }
    error ReadBytes(void* buffer, int64_t count) override;
    error ReadBytes(void* buffer, int64_t count, int64_t& read) override;
    error WriteBytes(const void*, int64_t) override { return kErrStreamReadWrite; }
    error Rewind() override { return SetFilePos(0); }
    error FastForward() override { return SetFilePos(mSize); }
    error GetFilePos(int64_t& position) override
    {
        position = mPosition;
        return kNoErr;
    }
    int64_t GetFilePos() override { return mPosition; }
    error SetFilePos(int64_t position) override;
    bool FileEnd() override { return mPosition >= mSize; }
    int64_t Length() override { return mSize; }
    bool IsOpen() override { return true; }
    using fCStream::GetFilePos;
    using fCStream::ReadBytes;

    // The bytes read so far, and the most asked for by one read.
    int64_t BytesRead() const { return mRead; }
    int64_t LargestRead() const { return mLargest; }

private:
    const uint8_t* mData;
    int64_t mHeld;
    int64_t mSize;
    int64_t mPosition = 0;
    int64_t mRead = 0;
    int64_t mLargest = 0;
};

// Everything the stream holds.
Bytes BytesOf(fCMemFile& stream);

// Fills the stream with the bytes and rewinds it.
void Load(fCMemFile& stream, const Bytes& bytes);

// Bytes of UTF-16 little-endian units.
Bytes Units(std::initializer_list<char16_t> units);
