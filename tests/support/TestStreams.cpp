#include "tests/support/TestStreams.h"

error LineMemStream::ReadString(fCString& text)
{
    return mTextAsAscii ? ReadAsciiString(text) : ReadUnicodeLine(text);
}

error LineMemStream::ReadAsciiString(fCString& text)
{
    return ReadByteLine(text);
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
