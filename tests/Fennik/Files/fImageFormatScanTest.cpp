#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Fennik/Files/fCFTypeList.h"
#include "platform/ImageFormats.h"
#include "tests/support/FileTypeRecords.h"
#include "tests/support/TestText.h"

namespace {

using Record = fCFTypeList::sCustomFileType;

class ImageFormatScan : public ::testing::Test
{
protected:
    CustomFileTypes mCustomTypes;
};

platform::ImageImporter Importer(const char (&subtype)[5], std::vector<platform::ImageImportEntry> entries)
{
    return {FourCC(subtype), std::move(entries)};
}

platform::ImageExporter Exporter(const char (&subtype)[5], std::vector<platform::ImageExportEntry> entries,
                                 std::u16string extension)
{
    return {FourCC(subtype), std::move(entries), std::move(extension)};
}

// A platform as the scan may meet it: a reader with two entries under one code (the
// first without an extension), a second reader under that code, a Photoshop reader
// and writer, a writer whose MIME type differs from its reader's only in case, and a
// reader and writer pair under different codes.
platform::ImageFormatList FakePlatform()
{
    platform::ImageFormatList formats;
    formats.importers = {
        Importer("PNGf", {{u"PNG", u"image/x-png", u""}, {u"PNG", u"image/png", u"png"}}),
        Importer("PNGf", {{u"Other PNG", u"image/png", u"png"}}),
        Importer("8BPS", {{u"Photoshop", u"image/vnd.adobe.photoshop", u"psd"}}),
        Importer("JPEG", {{u"JPEG image", u"image/jpeg", u".jpg,jpeg,jpe"}}),
        Importer("TIFF", {{u"TIFF", u"image/TIFF", u"tif,tiff"}}),
        Importer("BMPf", {{u"Windows BMP", u"image/bmp", u"bmp"}}),
    };
    formats.exporters = {
        Exporter("PNGf", {{u"PNG", u"image/png"}}, u"png"),
        Exporter("8BPS", {{u"Photoshop", u"image/vnd.adobe.photoshop"}}, u"psd "),
        Exporter("JPEG", {{u"JPEG Image", u"image/jpeg"}, {u"JFIF Image", u"image/jpeg"}}, u"jpg "),
        Exporter("TIFF", {{u"TIFF", u"image/tiff"}}, u"tif"),
        Exporter("BMPw", {{u"BMP (writer)", u"image/bmp"}}, u"\tbmp"),
        Exporter("NONE", {{u"Nameless", u"image/x-none"}}, u""),
    };
    return formats;
}

TEST_F(ImageFormatScan, ImportersGiveOneRecordPerCodeFromTheFirstUsableEntry)
{
    ASSERT_EQ(EnumerateImageImportersAndExporters(FakePlatform()), kNoErr);
    const fCArray<Record>& imports = fCFTypeList::ImportTypes;
    ASSERT_EQ(imports.GetCount(), 4); // PNG, JPEG, TIFF, BMP: no second PNG, no Photoshop
    EXPECT_EQ(imports[0].mType, 0x10000);
    EXPECT_EQ(Text(imports[0].mName), u"PNG Image");
    EXPECT_EQ(Text(imports[0].mMimeType), u"image/png");
    EXPECT_EQ(Text(imports[0].mExtensions), u".png");
    EXPECT_EQ(imports[0].mMacType, FourCC("PNGf"));
    EXPECT_EQ(imports[0].mFlags, 0);
    EXPECT_EQ(Text(imports[1].mName), u"JPEG image");          // has the word in another case
    EXPECT_EQ(Text(imports[1].mExtensions), u".jpg,jpeg,jpe"); // its own '.' not doubled
    EXPECT_EQ(imports[3].mType, 0x10003);
    EXPECT_EQ(Text(imports[3].mName), u"Windows BMP Image");
}

TEST_F(ImageFormatScan, ExportersTakeTheirDefaultExtensionAndSkipPhotoshop)
{
    ASSERT_EQ(EnumerateImageImportersAndExporters(FakePlatform()), kNoErr);
    const fCArray<Record>& exports = fCFTypeList::ExportTypes;
    ASSERT_EQ(exports.GetCount(), 4); // PNG, JPEG (first entry only), TIFF, BMP
    EXPECT_EQ(Text(exports[0].mName), u"PNG Image");
    EXPECT_EQ(exports[0].mFlags, 1);
    EXPECT_EQ(Text(exports[1].mName), u"JPEG Image");
    EXPECT_EQ(Text(exports[1].mExtensions), u".jpg");
    EXPECT_EQ(exports[1].mType, 0x20001);
    EXPECT_EQ(Text(exports[3].mExtensions), u".bmp");
}

TEST_F(ImageFormatScan, ReadWriteRecordsPairByExactMimeType)
{
    ASSERT_EQ(EnumerateImageImportersAndExporters(FakePlatform()), kNoErr);
    const fCArray<Record>& both = fCFTypeList::ReadWriteTypes;
    // PNG and JPEG: one codec, the exporter's record. BMP: reader and writer differ,
    // the reader's record. TIFF: the MIME types differ in case, no pair.
    ASSERT_EQ(both.GetCount(), 3);
    EXPECT_EQ(both[0].mType, 0x30000);
    EXPECT_EQ(Text(both[0].mName), u"PNG Image");
    EXPECT_EQ(both[0].mFlags, 1);
    EXPECT_EQ(Text(both[1].mExtensions), u".jpg");
    EXPECT_EQ(both[1].mFlags, 1);
    EXPECT_EQ(both[2].mType, 0x30002);
    EXPECT_EQ(Text(both[2].mName), u"Windows BMP Image");
    EXPECT_EQ(both[2].mMacType, FourCC("BMPf"));
    EXPECT_EQ(both[2].mFlags, 0);
}

TEST_F(ImageFormatScan, SecondScanAddsNothing)
{
    ASSERT_EQ(EnumerateImageImportersAndExporters(FakePlatform()), kNoErr);
    ASSERT_EQ(EnumerateImageImportersAndExporters(FakePlatform()), kNoErr);
    EXPECT_EQ(fCFTypeList::ImportTypes.GetCount(), 4);
    EXPECT_EQ(fCFTypeList::ExportTypes.GetCount(), 4);
    EXPECT_EQ(fCFTypeList::ReadWriteTypes.GetCount(), 3);
}

TEST_F(ImageFormatScan, MissingMimeTypesPairWithNothing)
{
    platform::ImageFormatList formats;
    formats.importers = {Importer("AAAA", {{u"A", u"", u"a"}})};
    formats.exporters = {Exporter("BBBB", {{u"B", u""}}, u"b")};
    ASSERT_EQ(EnumerateImageImportersAndExporters(formats), kNoErr);
    EXPECT_EQ(fCFTypeList::ImportTypes.GetCount(), 1);
    EXPECT_EQ(fCFTypeList::ExportTypes.GetCount(), 1);
    EXPECT_EQ(fCFTypeList::ReadWriteTypes.GetCount(), 0);
}

// The formats of this platform: the four that a painter needs are read and written.
TEST_F(ImageFormatScan, PlatformReadsAndWritesPngJpegTiffAndJpeg2000)
{
    ASSERT_EQ(EnumerateImageImportersAndExporters(), kNoErr);
    struct Expected
    {
        const char16_t* shortName;
        const char16_t* mime;
        const char16_t* extension;
    } expected[] = {
        {u"PNG", u"image/png", u".png"},
        {u"JPEG", u"image/jpeg", u".jpg"},
        {u"JPEG 2000", u"image/jp2", u".jp2"},
        {u"TIFF", u"image/tiff", u".tif"},
    };
    fCFTypeList list;
    list.AddType(kFileTypeReadWriteGroup);
    for (const Expected& e : expected) {
        list.SetSelectedType(0);
        list.SelectTypeByName(fCString(e.shortName));
        Record record;
        ASSERT_EQ(fCFTypeList::GetTypeInfo(list.mSelectedType, record), kNoErr)
            << Text(fCString(e.mime)).size();
        EXPECT_GE(record.mType, kFileTypeReadWriteGroup);
        EXPECT_EQ(Text(record.mMimeType), e.mime);
        EXPECT_EQ(Text(record.mExtensions), e.extension);
        EXPECT_EQ(record.mFlags, 1);
    }
    // The reader lists every extension of a format.
    EXPECT_GE(fCFTypeList::FindImportTypeByExtension(fCString(u"jpeg")), kFileTypeImportGroup);
    EXPECT_GE(fCFTypeList::FindImportTypeByExtension(fCString(u".TIFF")), kFileTypeImportGroup);
    // The Photoshop type stays the program's own.
    EXPECT_EQ(fCFTypeList::FindImportTypeByExtension(fCString(u"psd")), kFileTypePhotoshop);
    EXPECT_EQ(list.GetType(list.mTypes.GetCount() - 1), kFileTypePhotoshop);
}

} // namespace
