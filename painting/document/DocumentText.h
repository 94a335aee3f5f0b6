#pragma once

#include <cstdint>

#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fErrors.h"

class fCStream;
struct CProjectInfo;

// String ids of the document texts.
enum : uint32_t
{
    // The name of a new painting, and of one that has none yet.
    kStrUntitled = 3000000006,
    kStrSavingTitle = 3000000268,
    kStrLoadingTitle = 3000000267,
    // Told after a painting larger than the page was printed smaller to fit it.
    kStrPrintFittedTitle = 3000001350,
    kStrPrintFitted = 3000001351,
    // Why a picture was refused for the memory its opening needs.
    kStrPictureNeedsMemory = 3000002402,
};

// The product line that current documents carry: the format's own, whatever the
// interface's language, so that a painting saved in one language opens in another.
inline constexpr const char16_t* kDocumentProductLine = u"Velmora 2";

// The texts of painting documents. A text missing from the string table (no table
// loaded, or its "%%" marker) reads as the fallback.
fCString DocumentText(uint32_t id, const char16_t* fallback);
// The painting's name as the user sees it: its own, or "Untitled" (the text of
// kStrUntitled) while it has none.
fCString PaintingName(const CProjectInfo& project);
// Why a picture of width x height was refused: its opening needs needBytes of memory,
// more than the freeBytes free. Megabytes of 2^20 bytes, the need rounded up.
fCString PictureNeedsMemoryText(int32_t width, int32_t height, int64_t needBytes, int64_t freeBytes);

// The header lines of a document: 8-bit text (Mac OS Roman) ending LF CR, written
// as these bytes on every kind of stream. Reading takes bytes up to LF, CR or a 0
// byte and one paired CR or LF after it; the stream's error when the data ends
// before a line end or a read fails, kErrInvalidFile when the line passes 255 bytes.
error WriteHeaderLine(fCStream& stream, const fCString& text);
error ReadHeaderLine(fCStream& stream, fCString& text);
