#include "Fennik/Images/ImageExportMemory.h"

#include <cstring>
#include <string>

#include "platform/ImageCodecs.h"

namespace {

struct sCoderRow
{
    const char* coder;
    sExportCoderMemory memory;
};

constexpr int64_t kMegabyte = int64_t(1) << 20;

// Each coder's peak beside the picture, for 32-bit pixels: measured by
// ImageExportMemoryTest over noise (the least compressible picture; peaks a pixel
// in brackets), with room to spare. PNG and Photoshop documents are coded row by
// row straight to the file; the others build the whole file in memory first, some
// of them in text (XPM) or in planes of whole numbers (JPEG 2000).
const sCoderRow kCoders[] = {
    {"png", {0, 64, 2 * kMegabyte}},        // bounded
    {"psd", {0, 64, kMegabyte}},            // bounded
    {"jpeg", {16 * 6, 64, 4 * kMegabyte}},  // 1.6
    {"tiff", {16 * 20, 64, 4 * kMegabyte}}, // 14.1
    {"jp2", {16 * 64, 64, 8 * kMegabyte}},  // 43.9
    {"bmp", {16 * 10, 64, 4 * kMegabyte}},  // 6.2
    {"ppm", {16 * 10, 64, 4 * kMegabyte}},  // 6.2
    {"pgm", {16 * 6, 64, 4 * kMegabyte}},   // 3.5
    {"pbm", {16 * 2, 64, 4 * kMegabyte}},   // 0.5
    {"wbmp", {16 * 2, 64, 4 * kMegabyte}},  // 0.5
    {"xbm", {16 * 4, 64, 4 * kMegabyte}},   // 1.5
    {"ico", {16 * 8, 64, 4 * kMegabyte}},   // 4.4
    {"icns", {16 * 8, 64, 4 * kMegabyte}},  // 5.0
    {"webp", {16 * 32, 64, 8 * kMegabyte}}, // 23.6
    {"xpm", {16 * 128, 64, 8 * kMegabyte}}, // 94
};
// A format without a row of its own: the most any row states.
constexpr sExportCoderMemory kUnknownCoder{16 * 128, 64, 8 * kMegabyte};

} // namespace

sExportCoderMemory ExportCoderMemory(const char* coder)
{
    for (const sCoderRow& row : kCoders)
        if (coder && std::strcmp(coder, row.coder) == 0)
            return row.memory;
    return kUnknownCoder;
}

const char* ExportCoderName(const fCFTypeList::sCustomFileType& record)
{
    if (record.mType == kFileTypePhotoshop)
        return "psd";
    static thread_local std::string name;
    name = platform::ImageWriterForMimeType(
        std::u16string_view(record.mMimeType.GetText(), size_t(record.mMimeType.GetLength())));
    return name.c_str();
}

int64_t ExportWorkingBytes(const fCFTypeList::sCustomFileType& record, int32_t width, int32_t height)
{
    if (width < 1 || height < 1)
        return 0;
    const sExportCoderMemory memory = ExportCoderMemory(ExportCoderName(record));
    // Sides up to 2^31 and at most 16 x 64 sixteenths a pixel stay far below 2^63.
    const __int128 pixels = __int128(width) * height;
    const __int128 total =
        pixels * memory.sixteenthsPerPixel / 16 + __int128(width) * memory.bytesPerColumn + memory.fixedBytes;
    return total > INT64_MAX ? INT64_MAX : int64_t(total);
}
