#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The image formats that the platform's codecs read and write, as the file-type
// lists take them in at start-up. A missing text is the empty text.

struct ImageImportEntry
{
    std::u16string description; // "PNG", "JPEG 2000"
    std::u16string mimeType;    // "image/png"
    std::u16string extensions;  // "jpg,jpeg,jpe", without dots
};

// One reader: a four-character code that names it, and its entries (usually one).
struct ImageImporter
{
    uint32_t subtype = 0;
    std::vector<ImageImportEntry> entries;
};

struct ImageExportEntry
{
    std::u16string description;
    std::u16string mimeType;
};

// One writer: its code (the same as its reader's), its entries and the extension it
// gives new files ("jpg").
struct ImageExporter
{
    uint32_t subtype = 0;
    std::vector<ImageExportEntry> entries;
    std::u16string defaultExtension;
};

struct ImageFormatList
{
    std::vector<ImageImporter> importers;
    std::vector<ImageExporter> exporters;
};

// The formats of Qt's image readers and writers, JPEG 2000 through OpenJPEG and TGA
// through our own reader.
// PNG, JPEG, JPEG 2000 and TIFF come first, then the others in the order of their
// MIME types. Needs no application object.
ImageFormatList ListImageFormats();

} // namespace platform
