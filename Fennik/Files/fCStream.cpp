#include "Fennik/Files/fCStream.h"

#include <utility>

#include "Fennik/Core/fMacRoman.h"

namespace {

constexpr char16_t kLF = 0x000A;
constexpr char16_t kCR = 0x000D;
constexpr char16_t kMarkLittle = 0xFEFF;
constexpr char16_t kMarkBig = 0xFFFE;

// A text being read: units are appended with geometric growth of the buffer.
class TextBuilder
{
public:
    TextBuilder() { mText.Assign(u""); }

    // Room for n more units; kErrOutOfMemory when the text cannot grow.
    error Reserve(int64_t n)
    {
        if (!mText.HasBuffer())
            return kErrOutOfMemory;
        int64_t needed = int64_t(mText.length) + n + 1;
        if (needed <= mText.capacity)
            return kNoErr;
        int64_t doubled = int64_t(mText.capacity) * 2;
        if (doubled > needed && doubled <= INT32_MAX - 16)
            needed = doubled;
        if (needed > INT32_MAX - 16)
            return kErrOutOfMemory;
        return mText.Reserve(int32_t(needed));
    }
    // The caller reserved the room.
    void Add(char16_t unit) { mText.data[mText.length++] = unit; }
    void ReplaceLast(char16_t unit) { mText.data[mText.length - 1] = unit; }

    void MoveTo(fCString& text)
    {
        mText.data[mText.length] = 0;
        text = std::move(mText);
    }

private:
    fCString mText;
};

// Collects bytes and hands them to the stream in blocks.
class ByteWriter
{
public:
    explicit ByteWriter(fCStream& stream) : mStream(stream) {}

    error Put(uint8_t byte)
    {
        mBuffer[mFill++] = byte;
        return mFill == sizeof mBuffer ? Flush() : kNoErr;
    }
    error PutUnit(char16_t unit)
    {
        error err = Put(uint8_t(unit));
        return err ? err : Put(uint8_t(unit >> 8));
    }
    error Flush()
    {
        if (mFill == 0)
            return kNoErr;
        error err = mStream.WriteBytes(mBuffer, mFill);
        mFill = 0;
        return err;
    }

private:
    fCStream& mStream;
    uint8_t mBuffer[2048];
    int32_t mFill = 0;
};

// What a line reader has taken so far: the text, how many bytes from the line's
// start it used, and whether the line has ended.
struct LineRead
{
    TextBuilder line;
    int64_t consumed = 0;
    bool ended = false;
};

// The frame of the line readers: reads blocks of kBlockSize bytes from the current
// position and hands each to scan(block, got, last, read), last telling that the
// data ends in this block, until the line ends or the data runs out; then leaves the
// stream just after the bytes the scan consumed.
template <size_t kBlockSize, typename Scan>
error ReadLineInBlocks(fCStream& stream, fCString& text, Scan scan)
{
    if (!stream.IsOpen())
        return kErrInvalidFile;
    if (stream.FileEnd())
        return kErrStreamReadWrite;
    int64_t start = 0;
    error err = stream.GetFilePos(start);
    if (err)
        return err;

    LineRead read;
    uint8_t block[kBlockSize];
    while (!read.ended) {
        int64_t got = 0;
        err = stream.ReadBytes(block, sizeof block, got);
        if (err)
            return err;
        const bool last = got < int64_t(sizeof block);
        err = scan(block, got, last, read);
        if (err)
            return err;
        if (last)
            break;
    }
    err = stream.SetFilePos(start + read.consumed);
    if (err)
        return err;
    read.line.MoveTo(text);
    return kNoErr;
}

} // namespace

// ---- positions ----------------------------------------------------------------------

error fCStream::GetFilePos(int32_t& position)
{
    int64_t full = 0;
    error err = GetFilePos(full);
    if (!err)
        position = int32_t(uint32_t(uint64_t(full)));
    return err;
}

// ---- text writing -------------------------------------------------------------------

error fCStream::WriteString(const fCString& text, int32_t addLineEnd)
{
    if (mTextAsAscii)
        return WriteAsciiString(text, addLineEnd);
    if (!IsOpen())
        return kErrInvalidFile;
    ByteWriter out(*this);
    error err = kNoErr;
    for (int32_t i = 0; i < text.length && !err; ++i)
        err = out.PutUnit(text.data[i]);
    if (addLineEnd && !err)
        err = out.PutUnit(kLF);
    if (addLineEnd && !err)
        err = out.PutUnit(kCR);
    if (TerminatesText() && !err)
        err = out.PutUnit(0);
    return err ? err : out.Flush();
}

error fCStream::WriteAsciiString(const fCString& text, int32_t addLineEnd)
{
    if (!IsOpen())
        return kErrInvalidFile;
    // Converted in pieces, never cutting a surrogate pair (one character, one byte).
    constexpr int32_t kPiece = 1024;
    uint8_t bytes[kPiece];
    for (int32_t at = 0; at < text.length;) {
        int32_t n = text.length - at < kPiece ? text.length - at : kPiece;
        if (at + n < text.length && n > 1 && text.data[at + n - 1] >= 0xD800 &&
            text.data[at + n - 1] <= 0xDBFF)
            --n;
        size_t written = Utf16ToMacRoman(text.data + at, size_t(n), bytes, sizeof bytes);
        error err = WriteBytes(bytes, int64_t(written));
        if (err)
            return err;
        at += n;
    }
    uint8_t tail[3];
    int32_t tailBytes = 0;
    if (addLineEnd) {
        tail[tailBytes++] = 0x0A;
        tail[tailBytes++] = 0x0D;
    }
    if (TerminatesText())
        tail[tailBytes++] = 0;
    return tailBytes ? WriteBytes(tail, tailBytes) : kNoErr;
}

// ---- text reading -------------------------------------------------------------------

error fCStream::ReadString(fCString& text)
{
    return mTextAsAscii ? ReadAsciiString(text) : ReadUnicodeLine(text);
}

error fCStream::ReadAsciiString(fCString& text)
{
    return ReadByteLine(text);
}

error fCStream::ReadUnicodeLine(fCString& text)
{
    char16_t previous = 0;
    auto scan = [&](const uint8_t* block, int64_t got, bool last, LineRead& read) -> error {
        const int64_t units = got / 2;
        error err = read.line.Reserve(units);
        if (err)
            return err;
        for (int64_t i = 0; i < units && !read.ended; ++i) {
            char16_t unit = DecodeTextUnit(block[2 * i], block[2 * i + 1], mBigEndianText);
            // A line end is one unit, or a LF CR or CR LF pair; a CR becomes LF.
            if (previous == kLF) {
                read.consumed += unit == kCR ? 2 : 0;
                read.ended = true;
                break;
            }
            if (previous == kCR) {
                read.line.ReplaceLast(kLF);
                read.consumed += unit == kLF ? 2 : 0;
                read.ended = true;
                break;
            }
            read.consumed += 2;
            previous = unit;
            if (unit == kMarkBig)
                mBigEndianText = 1;
            else if (unit == kMarkLittle)
                mBigEndianText = 0;
            else if (unit == 0)
                read.ended = true;
            else
                read.line.Add(unit);
        }
        if (last && !read.ended) {
            // The data ran out: a final CR still reads as the line's LF, and a lone
            // last byte is consumed so that a read loop always advances.
            if (previous == kCR)
                read.line.ReplaceLast(kLF);
            read.consumed += got & 1;
        }
        return kNoErr;
    };
    return ReadLineInBlocks<2048>(*this, text, scan);
}

error fCStream::ReadByteLine(fCString& text)
{
    uint8_t previous = 0;
    auto scan = [&](const uint8_t* block, int64_t got, bool, LineRead& read) -> error {
        error err = read.line.Reserve(got);
        if (err)
            return err;
        for (int64_t i = 0; i < got && !read.ended; ++i) {
            uint8_t byte = block[i];
            if (previous == 0x0A || previous == 0x0D) {
                // The line end's first byte is in the line; a matching second is eaten.
                uint8_t pair = previous == 0x0A ? 0x0D : 0x0A;
                read.consumed += byte == pair ? 1 : 0;
                read.ended = true;
                break;
            }
            ++read.consumed;
            previous = byte;
            if (byte == 0)
                read.ended = true;
            else
                read.line.Add(MacRomanToUnicode(byte));
        }
        return kNoErr;
    };
    return ReadLineInBlocks<1024>(*this, text, scan);
}

error fCStream::ReadLineToCR(fCString& text)
{
    if (mTextAsAscii)
        return ReadAsciiString(text);
    bool first = true;
    auto scan = [&](const uint8_t* block, int64_t got, bool last, LineRead& read) -> error {
        const int64_t units = got / 2;
        error err = read.line.Reserve(units);
        if (err)
            return err;
        for (int64_t i = 0; i < units && !read.ended; ++i) {
            char16_t unit = DecodeTextUnit(block[2 * i], block[2 * i + 1], mBigEndianText);
            read.consumed += 2;
            if (first) {
                // The rest of a CR LF line end, or a byte-order mark, before the line.
                first = false;
                if (unit == kLF)
                    continue;
                if (unit == kMarkLittle || unit == kMarkBig) {
                    mBigEndianText = unit == kMarkBig;
                    continue;
                }
            }
            if (unit == kCR || unit == 0)
                read.ended = true;
            else
                read.line.Add(unit);
        }
        if (last && !read.ended)
            read.consumed += got & 1;
        return kNoErr;
    };
    return ReadLineInBlocks<4096>(*this, text, scan);
}
