/*
 * Looks up document texts with built-in fallbacks, and writes and reads the header lines of a
 * document. The painting's name and the memory message use the same lookup, so both still have
 * wording without a table entry. The two header functions share one length limit and convert
 * between UTF-16 and Mac Roman.
 */
#include "painting/document/DocumentText.h"

#include <algorithm>

#include "Fennik/Core/fMacRoman.h"
#include "Fennik/Files/TableText.h"
#include "Fennik/Files/fCStream.h"
#include "painting/canvas/CProjectInfo.h"

namespace {

constexpr int32_t kMaxHeaderLine = 255;

} // namespace

fCString DocumentText(uint32_t id, const char16_t* fallback)
{
    const fCString text = TableText(id);
    if (text.IsEmpty() || (text.GetLength() >= 2 && text[0] == u'%' && text[1] == u'%'))
        return fCString(fallback);
    return text;
}

fCString PaintingName(const CProjectInfo& project)
{
    return project.HasName() ? project.name : DocumentText(kStrUntitled, u"Untitled");
}

fCString PictureNeedsMemoryText(int32_t width, int32_t height, int64_t needBytes, int64_t freeBytes)
{
    constexpr int64_t kMegabyte = int64_t(1) << 20;
    auto megabytes = [](int64_t bytes, int64_t round) {
        // Rounding up the need keeps it above the free figure: 1.5 MB needed with 1.2 MB free
        // reads as 2 and 1, not 1 and 1.
        return int32_t(
            std::clamp<int64_t>(bytes / kMegabyte + (bytes % kMegabyte ? round : 0), 0, INT32_MAX));
    };
    fCString text;
    text.Format(DocumentText(kStrPictureNeedsMemory,
                             u"The picture is %1$d × %2$d pixels and needs %3$d MB of "
                             u"memory, but only %4$d MB are free."),
                width, height, megabytes(needBytes, 1), megabytes(freeBytes, 0));
    return text;
}

error WriteHeaderLine(fCStream& stream, const fCString& text)
{
    // The limit counts text bytes only; the two extra hold the line end.
    uint8_t bytes[kMaxHeaderLine + 2];
    const size_t n = Utf16ToMacRoman(text.GetText(), size_t(text.GetLength()), bytes, kMaxHeaderLine);
    bytes[n] = 0x0A;
    bytes[n + 1] = 0x0D;
    return stream.WriteBytes(bytes, int64_t(n + 2));
}

error ReadHeaderLine(fCStream& stream, fCString& text)
{
    uint8_t bytes[kMaxHeaderLine];
    int32_t n = 0;
    uint8_t byte = 0;
    for (;;) {
        if (error err = stream.ReadUChar(byte))
            return err;
        if (byte == 0x0A || byte == 0x0D || byte == 0)
            break;
        // Tested after the line end, so exactly 255 bytes followed by LF still pass.
        if (n == kMaxHeaderLine)
            return kErrInvalidFile;
        bytes[n++] = byte;
    }
    // The second byte of a LF CR or CR LF pair belongs to this line end.
    if (byte != 0 && !stream.FileEnd()) {
        // A byte that is not the other half of the pair is put back: after LF LF, the second LF
        // reads as an empty line.
        const int64_t at = stream.GetFilePos();
        uint8_t next = 0;
        if (stream.ReadUChar(next) || next != (byte == 0x0A ? 0x0D : 0x0A))
            stream.SetFilePos(at);
    }
    char16_t units[kMaxHeaderLine];
    MacRomanToUtf16(bytes, size_t(n), units);
    return text.Assign(units, n);
}
