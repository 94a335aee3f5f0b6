#pragma once

#include <cstdint>

#include "Fennik/Files/fCFTypeList.h"

// The most bytes that exporting a width x height 32-bit picture in the record's
// format takes at its peak beside the picture itself: the coder's working memory and
// the coded file it holds before the file is written. Each format states its bytes a
// pixel and a fixed part; the measured peaks stay below (ImageExportMemoryTest). A
// format with no statement of its own gets the largest. No size overflows: INT64_MAX
// at the most.
int64_t ExportWorkingBytes(const fCFTypeList::sCustomFileType& record, int32_t width, int32_t height);

// The statement for the coder of a name as the platform calls it ("png", "jpeg",
// "jp2", "bmp"...; "psd" for Photoshop documents): bytes a pixel in sixteenths, and
// the bytes of each column (row buffers) and the fixed bytes.
struct sExportCoderMemory
{
    int64_t sixteenthsPerPixel = 0;
    int64_t bytesPerColumn = 0;
    int64_t fixedBytes = 0;
};
sExportCoderMemory ExportCoderMemory(const char* coder);
// The coder's name for the record: "psd" for Photoshop documents, the platform's
// writer of its MIME type otherwise (empty when none).
const char* ExportCoderName(const fCFTypeList::sCustomFileType& record);
