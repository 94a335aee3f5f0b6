/*
 * Builds resource data in memory from small pieces. Numbers go through AppendLong and text through
 * AppendLine, the chunk and record builders combine the two, and Join strings finished pieces
 * together in the order given.
 */
#include "tests/support/ResourceBytes.h"

void AppendLong(Bytes& bytes, uint32_t value)
{
    // Low byte first: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

void AppendLine(Bytes& bytes, std::u16string_view text)
{
    for (char16_t u : text) {
        bytes.push_back(uint8_t(u));
        bytes.push_back(uint8_t(u >> 8));
    }
    bytes.insert(bytes.end(), {0x0A, 0, 0x0D, 0});
}

Bytes VersionChunk(int32_t version)
{
    Bytes bytes;
    AppendLong(bytes, FourCC("vers"));
    AppendLong(bytes, 4);
    AppendLong(bytes, uint32_t(version));
    return bytes;
}

Bytes Chunk(uint32_t type, int32_t id, std::u16string_view name, const Bytes& payload)
{
    Bytes bytes;
    AppendLong(bytes, type);
    // The length leaves out the type and itself but counts the id, the name with its two line-end
    // units, and the payload. A name of 2 units and a payload of 10 bytes give 4 + 8 + 10 = 22.
    AppendLong(bytes, uint32_t(4 + 2 * (name.size() + 2) + payload.size()));
    AppendLong(bytes, uint32_t(id));
    AppendLine(bytes, name);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

Bytes StringRecord(uint32_t id, std::u16string_view name, std::u16string_view text)
{
    Bytes bytes;
    AppendLong(bytes, id);
    AppendLong(bytes, 0);
    AppendLine(bytes, name);
    AppendLine(bytes, text);
    return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes bytes;
    for (const Bytes& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}
