#pragma once

#include <bit>
#include <cstddef>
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
// kErrStreamReadWrite; one cut short by the end succeeds and keeps the missing bytes
// of the value as they were. Writes never test the end.
//
// Counts, positions and lengths are 64-bit. A derived class that overrides one of
// the overloaded names (ReadBytes, GetFilePos) overrides all of them or brings the
// others in with a using-declaration.
//
// The typed values are not virtual: each is an inline copy to or from a window on
// the derived stream's own buffer (the memory stream's block, the file stream's
// buffer), and only when the window runs out does it go through the virtual
// ReadBytes or WriteBytes, where the derived stream refills, flushes or grows and
// moves the window on. A value that goes that way is answered exactly as ReadBytes
// or WriteBytes answer its bytes.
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
    error ReadLong(int32_t& value) { return ReadValue(value); }
    error ReadChar(char& value) { return ReadValue(value); }
    error ReadShort(int16_t& value) { return ReadValue(value); }
    error ReadLongLong(int64_t& value) { return ReadValue(value); }
    error ReadUChar(uint8_t& value) { return ReadValue(value); }
    error ReadUShort(uint16_t& value) { return ReadValue(value); }
    error ReadULong(uint32_t& value) { return ReadValue(value); }
    error ReadULongLong(uint64_t& value) { return ReadValue(value); }
    error ReadFloat(float& value) { return ReadValue(value); }
    error ReadDouble(double& value) { return ReadValue(value); }
    error ReadBool(int32_t& flag) { return ReadValue(flag); }
    // One line of 8-bit text by the line rules below (a memory stream: up to its NUL).
    virtual error ReadAsciiString(fCString& text);
    // One line of UTF-16 text (a memory stream: up to its 0 unit); in text-as-ASCII
    // mode, ReadAsciiString.
    virtual error ReadString(fCString& text);
    // UTF-16 text up to a CR or 0 unit, which is consumed and dropped; a LF, FEFF or
    // FFFE first unit is skipped. In text-as-ASCII mode, ReadAsciiString.
    virtual error ReadLineToCR(fCString& text);
    // Exactly count bytes, or fewer when the data ends first (still 0);
    // kErrStreamReadWrite at the end.
    virtual error ReadBytes(void* buffer, int64_t count) = 0;
    // Up to count bytes without the end test; read tells how far the position moved.
    virtual error ReadBytes(void* buffer, int64_t count, int64_t& read) = 0;

    // ---- typed writes -------------------------------------------------------------
    error WriteLong(int32_t value) { return WriteValue(value); }
    error WriteChar(char value) { return WriteValue(value); }
    error WriteShort(int16_t value) { return WriteValue(value); }
    error WriteLongLong(int64_t value) { return WriteValue(value); }
    error WriteUChar(uint8_t value) { return WriteValue(value); }
    error WriteUShort(uint16_t value) { return WriteValue(value); }
    error WriteULong(uint32_t value) { return WriteValue(value); }
    error WriteULongLong(uint64_t value) { return WriteValue(value); }
    error WriteFloat(float value) { return WriteValue(value); }
    error WriteDouble(double value) { return WriteValue(value); }
    error WriteBool(int32_t flag) { return WriteValue(flag); }
    // The text as Mac OS Roman, followed by 0A 0D when addLineEnd is non-zero; the
    // caller's string is never changed. The whole text is written however long it is:
    // it is converted in pieces, never through a fixed buffer that would cut it.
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
    // Sets the byte order of the UTF-16 text read next (a reader of one resource puts
    // back what it found, so a mark inside it never changes how others read).
    void SetBigEndianText(int32_t flag) { mBigEndianText = flag ? 1 : 0; }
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

    // The window: bytes of the derived stream's buffer starting at the position's
    // byte mNext. Typed reads may take bytes up to mReadEnd and typed writes may put
    // bytes up to mWriteEnd; an end at or before mNext (or a window of three null
    // pointers) sends every value of that direction to ReadBytes or WriteBytes.
    uint8_t* mNext = nullptr;
    const uint8_t* mReadEnd = nullptr;
    uint8_t* mWriteEnd = nullptr;

    // A derived stream with a window keeps its position and size in its own fields
    // while the window is closed. CloseWindow takes what the typed values did in the
    // window (the position moved, bytes written) into those fields and empties the
    // window; OpenWindow opens it again at the position where the buffer allows.
    virtual void CloseWindow() {}
    virtual void OpenWindow() {}
    void SetWindow(uint8_t* next, const uint8_t* readEnd, uint8_t* writeEnd)
    {
        mNext = next;
        mReadEnd = readEnd;
        mWriteEnd = writeEnd;
    }

    // Keeps the window closed while a call works on the derived stream's fields; a
    // hold inside another opens it only when the outermost one ends.
    class WindowHold
    {
    public:
        explicit WindowHold(fCStream& stream) : mStream(stream)
        {
            if (mStream.mWindowHolds++ == 0)
                mStream.CloseWindow();
        }
        ~WindowHold()
        {
            if (--mStream.mWindowHolds == 0)
                mStream.OpenWindow();
        }
        WindowHold(const WindowHold&) = delete;
        WindowHold& operator=(const WindowHold&) = delete;

    private:
        fCStream& mStream;
    };

    // A typed value through the window, or through ReadBytes and WriteBytes when
    // the window cannot take it whole. On this little-endian host the stream
    // encoding of a number is its own byte order, so the bytes go to and from the
    // value directly; a read cut short keeps the value's other bytes.
    template <typename T>
    error ReadValue(T& value)
    {
        if (mReadEnd - mNext >= std::ptrdiff_t(sizeof(T))) {
            std::memcpy(&value, mNext, sizeof(T));
            mNext += sizeof(T);
            return kNoErr;
        }
        // Through a copy of its bytes, so that the caller's value need not live in
        // memory on the fast path; the bytes a short read leaves are the value's own.
        uint8_t bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        error err = ReadBytes(bytes, int64_t(sizeof(T)));
        std::memcpy(&value, bytes, sizeof(T));
        return err;
    }
    template <typename T>
    error WriteValue(T value)
    {
        if (mWriteEnd - mNext >= std::ptrdiff_t(sizeof(T))) {
            std::memcpy(mNext, &value, sizeof(T));
            mNext += sizeof(T);
            return kNoErr;
        }
        uint8_t bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        return WriteBytes(bytes, int64_t(sizeof(T)));
    }

private:
    int32_t mWindowHolds = 0;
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
