/*
 * Checks the list of image formats the platform reports. Two helpers look a MIME type up among the
 * readers and the writers, and the first test compares what they find: four common formats must
 * have the same code in both directions and come first. The second test asks only that readers and
 * writers carry usable names.
 */
#include "platform/ImageFormats.h"

#include <gtest/gtest.h>

namespace {

// The code and MIME type under which a format is read and written, or 0.
uint32_t ReaderCode(const platform::ImageFormatList& list, const std::u16string& mime)
{
    for (const platform::ImageImporter& importer : list.importers) {
        for (const platform::ImageImportEntry& entry : importer.entries) {
            if (entry.mimeType == mime)
                return importer.subtype;
        }
    }
    return 0;
}

// The result points into the list, so it is valid only while the list lives and is not changed; it
// is null when no exporter has the type.
const platform::ImageExporter* Writer(const platform::ImageFormatList& list, const std::u16string& mime)
{
    for (const platform::ImageExporter& exporter : list.exporters) {
        for (const platform::ImageExportEntry& entry : exporter.entries) {
            if (entry.mimeType == mime)
                return &exporter;
        }
    }
    return nullptr;
}

TEST(ImageFormats, PainterFormatsAreReadAndWrittenByOneCodec)
{
    platform::ImageFormatList list = platform::ListImageFormats();
    struct Case
    {
        std::u16string mime;
        std::u16string extension;
    } cases[] = {
        {u"image/png", u"png"}, {u"image/jpeg", u"jpg"}, {u"image/jp2", u"jp2"}, {u"image/tiff", u"tif"}};
    for (const Case& c : cases) {
        uint32_t code = ReaderCode(list, c.mime);
        const platform::ImageExporter* writer = Writer(list, c.mime);
        ASSERT_NE(code, 0u) << std::string(c.mime.begin(), c.mime.end());
        ASSERT_NE(writer, nullptr) << std::string(c.mime.begin(), c.mime.end());
        EXPECT_EQ(writer->subtype, code);
        EXPECT_EQ(writer->defaultExtension, c.extension);
    }
    // They lead the list, in the order of the cases.
    ASSERT_GE(list.importers.size(), 4u);
    // The size check above makes the indexing valid. Position i is compared with case i, so
    // reordering the cases breaks this.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(list.importers[i].entries[0].mimeType, cases[i].mime);
}

TEST(ImageFormats, EveryReaderNamesItsExtensionsAndEveryWriterItsDefault)
{
    platform::ImageFormatList list = platform::ListImageFormats();
    for (const platform::ImageImporter& importer : list.importers) {
        // entries[0] is read next, so an empty list has to end the test here.
        ASSERT_FALSE(importer.entries.empty());
        EXPECT_FALSE(importer.entries[0].extensions.empty());
        EXPECT_FALSE(importer.entries[0].description.empty());
    }
    for (const platform::ImageExporter& exporter : list.exporters)
        EXPECT_FALSE(exporter.defaultExtension.empty());
}

} // namespace
