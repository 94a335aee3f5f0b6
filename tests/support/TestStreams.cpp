/*
 * Implements the line-reading and piecewise test streams, with helpers that move bytes in and out
 * of memory streams. PieceStream clips each read to its stated length, copies what is really held
 * and makes up the rest with zeros, keeping tallies of the reads as it goes.
 */
#include "tests/support/TestStreams.h"

#include <algorithm>
#include <cstring>

error LineMemStream::ReadString(fCString& text)
{
    return mTextAsAscii ? ReadAsciiString(text) : ReadUnicodeLine(text);
}

error LineMemStream::ReadAsciiString(fCString& text)
{
    return ReadByteLine(text);
}

error PieceStream::ReadBytes(void* buffer, int64_t count)
{
    // This overload does not tell the caller about a short read; it fails only when already at the
    // end.
    if (FileEnd())
        return kErrStreamReadWrite;
    int64_t read = 0;
    return ReadBytes(buffer, count, read);
}

error PieceStream::ReadBytes(void* buffer, int64_t count, int64_t& read)
{
    read = 0;
    if (count < 0 || (!buffer && count > 0))
        return kErrBadParam;
    // With 6 bytes held, a length of 10 and position 4, a request for 8 reads 6: 2 copied and 4
    // zeros. The clamps to zero cover a position past either end.
    read = std::max<int64_t>(0, std::min(count, mSize - mPosition));
    const int64_t held = std::max<int64_t>(0, std::min(read, mHeld - mPosition));
    if (held > 0)
        std::memcpy(buffer, mData + mPosition, size_t(held));
    if (read > held)
        std::memset(static_cast<uint8_t*>(buffer) + held, 0, size_t(read - held));
    mPosition += read;
    mRead += read;
    // Records the size asked for, even when fewer bytes were left.
    mLargest = std::max(mLargest, count);
    return kNoErr;
}

error PieceStream::SetFilePos(int64_t position)
{
    if (position < 0)
        return kErrStreamReadWrite;
    // A position past the end is accepted; FileEnd is then true.
    mPosition = position;
    return kNoErr;
}

Bytes BytesOf(fCMemFile& stream)
{
    const uint8_t* data = stream.GetData();
    return Bytes(data, data + stream.GetSize());
}

void Load(fCMemFile& stream, const Bytes& bytes)
{
    stream.WriteBytes(bytes.data(), int64_t(bytes.size()));
    stream.Rewind();
}

Bytes Units(std::initializer_list<char16_t> units)
{
    Bytes bytes;
    for (char16_t u : units) {
        bytes.push_back(uint8_t(u));
        bytes.push_back(uint8_t(u >> 8));
    }
    return bytes;
}
