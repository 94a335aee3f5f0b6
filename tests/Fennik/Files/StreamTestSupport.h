#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "Fennik/Files/fCMemFile.h"

using Bytes = std::vector<uint8_t>;

// A memory stream that handles text as the file stream does: lines by the line
// rules, no terminator after a written text, and the file stream's kind.
class FileLikeStream : public fCMemFile
{
public:
    FileLikeStream() { mKind = kFileStream; }
    error ReadString(fCString& text) override
    {
        return mTextAsAscii ? ReadAsciiString(text) : ReadUnicodeLine(text);
    }
    error ReadAsciiString(fCString& text) override { return ReadByteLine(text); }
};

// Everything the stream holds.
inline Bytes BytesOf(fCMemFile& stream)
{
    const uint8_t* data = stream.GetData();
    return Bytes(data, data + stream.GetSize());
}

// Fills the stream with the bytes and rewinds it.
inline void Load(fCMemFile& stream, const Bytes& bytes)
{
    stream.WriteBytes(bytes.data(), int64_t(bytes.size()));
    stream.Rewind();
}

// Bytes of UTF-16 little-endian units.
inline Bytes Units(std::initializer_list<char16_t> units)
{
    Bytes bytes;
    for (char16_t u : units) {
        bytes.push_back(uint8_t(u));
        bytes.push_back(uint8_t(u >> 8));
    }
    return bytes;
}

inline std::u16string TextOf(const fCString& s)
{
    return std::u16string(s.GetText(), size_t(s.GetLength()));
}
