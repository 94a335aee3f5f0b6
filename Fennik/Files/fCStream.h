#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fErrors.h"

// The abstract byte stream behind every file of the program's own. One encoding
// for both directions and both kinds of stream:
//  - integers little-endian, 64-bit values over all eight bytes;
//  - float and double as their IEEE bit patterns, little-endian;
//  - a flag as a 32-bit word, stored unchanged;
//  - text as UTF-16 little-endian units without a length; a line end is LF then CR;
//    a memory stream writes a 0 unit after a text, a file stream nothing;
//  - in text-as-ASCII mode, text is Mac OS Roman, one byte a character, the line end
//    the bytes 0A 0D, and a memory stream ends it with a NUL byte.
// The byte-order mark (FF FE) is written only on request.
//
// Reads deliver their value through a reference. A typed read at the end fails with
// 16; one cut short by the end succeeds and keeps the missing bytes of the value as
// they were. Writes never test the end.
//
// Counts, positions and lengths are 64-bit. A derived class that overrides one of
// the overloaded names (ReadBytes, GetFilePos) overrides all of them or brings the
// others in with a using-declaration.
class fCStream : public fCBaseObject
{
public:
    // The kind of a stream, which the tagged string writer reads.
    enum : int32_t
    {
        kFileStream = 1,
        kMemoryStream = 2
    };

    fCStream(const fCStream&) = delete;
    fCStream& operator=(const fCStream&) = delete;
    virtual ~fCStream() = default;

    // ---- typed reads --------------------------------------------------------------
    virtual error ReadLong(int32_t& value);
    virtual error ReadChar(char& value);
    virtual error ReadShort(int16_t& value);
    virtual error ReadLongLong(int64_t& value);
    virtual error ReadUChar(uint8_t& value);
    virtual error ReadUShort(uint16_t& value);
    virtual error ReadULong(uint32_t& value);
    virtual error ReadULongLong(uint64_t& value);
    virtual error ReadFloat(float& value);
    virtual error ReadDouble(double& value);
    virtual error ReadBool(int32_t& flag);
    // One line of 8-bit text by the line rules below (a memory stream: up to its NUL).
    virtual error ReadAsciiString(fCString& text);
    // One line of UTF-16 text (a memory stream: up to its 0 unit); in text-as-ASCII
    // mode, ReadAsciiString.
    virtual error ReadString(fCString& text);
    // UTF-16 text up to a CR or 0 unit, which is consumed and dropped; a LF, FEFF or
    // FFFE first unit is skipped. In text-as-ASCII mode, ReadAsciiString.
    virtual error ReadLineToCR(fCString& text);
    // Exactly count bytes, or fewer when the data ends first (still 0); 16 at the end.
    virtual error ReadBytes(void* buffer, int64_t count) = 0;
    // Up to count bytes without the end test; read tells how far the position moved.
    virtual error ReadBytes(void* buffer, int64_t count, int64_t& read) = 0;

    // ---- typed writes -------------------------------------------------------------
    virtual error WriteLong(int32_t value);
    virtual error WriteChar(char value);
    virtual error WriteShort(int16_t value);
    virtual error WriteLongLong(int64_t value);
    virtual error WriteUChar(uint8_t value);
    virtual error WriteUShort(uint16_t value);
    virtual error WriteULong(uint32_t value);
    virtual error WriteULongLong(uint64_t value);
    virtual error WriteFloat(float value);
    virtual error WriteDouble(double value);
    virtual error WriteBool(int32_t flag);
    // The text as Mac OS Roman, followed by 0A 0D when addLineEnd is non-zero; the
    // caller's string is never changed.
    virtual error WriteAsciiString(const fCString& text, int32_t addLineEnd);
    // The text as UTF-16, followed by LF CR when addLineEnd is non-zero; in
    // text-as-ASCII mode, WriteAsciiString.
    virtual error WriteString(const fCString& text, int32_t addLineEnd);
    virtual error WriteBytes(const void* buffer, int64_t count) = 0;
    // The byte-order mark: the unit FEFF, written as the bytes FF FE.
    error WriteUnicodeEndianID() { return WriteUShort(0xFEFF); }

    // ---- positions ----------------------------------------------------------------
    virtual error Rewind() = 0;
    virtual error FastForward() = 0;
    // The low 32 bits of the position.
    virtual error GetFilePos(int32_t& position);
    virtual error GetFilePos(int64_t& position) = 0;
    virtual int64_t GetFilePos() = 0;
    virtual error SetFilePos(int64_t position) = 0;
    // True at or past the end, and when there is nothing to read from.
    virtual bool FileEnd() = 0;
    virtual int64_t Length() = 0;
    // True when something is behind the stream: an open file, a block with data.
    virtual bool IsOpen() = 0;

    // ---- modes --------------------------------------------------------------------
    int32_t GetKind() const { return mKind; }
    void SetReadWriteTextAsAscii(int32_t flag) { mTextAsAscii = flag; }
    int32_t GetReadWriteTextAsAscii() const { return mTextAsAscii; }
    // Set by a big-endian byte-order mark met while reading text, cleared by a
    // little-endian one.
    int32_t GetBigEndianText() const { return mBigEndianText; }
    // Whether a text written to this stream ends with a 0 unit (or NUL byte).
    bool TerminatesText() const { return mKind == kMemoryStream; }
    // Whether ReadString reads text by lines, which the resource readers need: the
    // file stream does; a memory stream reads up to its 0 unit unless a subclass
    // reads lines and says so here.
    virtual bool ReadsLines() const { return mKind == kFileStream; }

protected:
    explicit fCStream(int32_t kind) : mKind(kind) {}

    // The line readers of a stream that reads text by lines (the file stream).
    // UTF-16: a byte-order mark sets or clears the big-endian flag and is dropped;
    // the line ends at LF, CR, LF CR, CR LF (the result then ends with one LF) or at
    // a 0 unit or the end of the data (no line-end unit in the result). 8-bit: the
    // same on bytes without marks, and a CR stays a CR.
    error ReadUnicodeLine(fCString& text);
    error ReadByteLine(fCString& text);

    int32_t mKind;
    int32_t mBigEndianText = 0;
    int32_t mTextAsAscii = 0;

    // A typed value through ReadBytes and WriteBytes. On this little-endian host
    // the stream encoding of a number is its own byte order, so the bytes go to and
    // from the value directly; a read cut short keeps the value's other bytes.
    template <typename T>
    error ReadValue(T& value)
    {
        return ReadBytes(&value, int64_t(sizeof(T)));
    }
    template <typename T>
    error WriteValue(T value)
    {
        return WriteBytes(&value, int64_t(sizeof(T)));
    }
};

static_assert(std::endian::native == std::endian::little, "the stream encoding is the host's byte order");

// One UTF-16 unit of text from its two bytes in stream order, by the byte-order rule:
// little-endian while the big-endian flag is clear; with it set big-endian, except
// that a big-endian value above FEFE is taken as little-endian, so both marks read
// as marks whatever the flag.
inline char16_t DecodeTextUnit(uint8_t b0, uint8_t b1, int32_t bigEndian)
{
    char16_t le = char16_t(b0 | (b1 << 8));
    if (!bigEndian)
        return le;
    char16_t be = char16_t((b0 << 8) | b1);
    return be > 0xFEFE ? le : be;
}
