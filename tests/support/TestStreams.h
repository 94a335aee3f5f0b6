#pragma once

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

// Everything the stream holds.
Bytes BytesOf(fCMemFile& stream);

// Fills the stream with the bytes and rewinds it.
void Load(fCMemFile& stream, const Bytes& bytes);

// Bytes of UTF-16 little-endian units.
Bytes Units(std::initializer_list<char16_t> units);
