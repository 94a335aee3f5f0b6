/*
 * Exercises file-type lists: building them from type values and group codes, indexing and copying
 * them, and looking types up by name, extension, MIME text and Mac type. Small values resolve
 * through a built-in table. Values from 0x10000, 0x20000 and 0x30000 resolve through the
 * class-wide ImportTypes, ExportTypes and ReadWriteTypes, with the low part as the index. A list
 * can also hold records of its own in mCustomTypes, whose values may be 0 or coincide with a table
 * row. Because the class-wide lists are shared state, tests fill them through AddPlatformFormats
 * only when they need platform records.
 */
#include "Fennik/Files/fCFTypeList.h"

#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Fennik/Core/fMemory.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fFileTypeTable.h"
#include "tests/support/FailingAllocations.h"
#include "tests/support/FileTypeRecords.h"
#include "tests/support/TestText.h"

namespace {

using Record = fCFTypeList::sCustomFileType;

// Copies the type values out so that a whole list can be compared in one check. Own records in
// mCustomTypes are not part of the result.
std::vector<eFileType> Types(const fCFTypeList& list)
{
    return std::vector<eFileType>(list.mTypes.begin(), list.mTypes.end());
}

// Every test starts and ends with empty class-wide lists.
class FileTypeList : public ::testing::Test
{
protected:
    // Tests leave the records they add in the class-wide lists, so the lifetime of this member,
    // which surrounds the test body, is what keeps one test's records from the next.
    CustomFileTypes mCustomTypes;

    // The platform formats most tests need: PNG and JPEG readers and writers, a TIFF
    // reader and a GIF reader that lists several extensions.
    static void AddPlatformFormats()
    {
        // A record's value is its list's group code plus its index, so the order of these calls
        // must follow the numbers: 0x10001 has to be the second importer.
        fCFTypeList::ImportTypes.Add(
            FileTypeRecord(0x10000, u"PNG Image", u".png", u"image/png", FourCC("PNGf"), 0));
        // The extension text mixes a comma, a semicolon, a space and a piece without a dot. Import
        // lookup must still find jpeg and jpe in it.
        fCFTypeList::ImportTypes.Add(
            FileTypeRecord(0x10001, u"JPEG Image", u".jpg,jpeg; .jpe", u"image/jpeg", FourCC("JPEG"), 0));
        fCFTypeList::ImportTypes.Add(
            FileTypeRecord(0x10002, u"TIFF Image", u".tif,.tiff", u"image/tiff", FourCC("TIFF"), 0));
        // The last argument becomes mFlags. Exporters and read-write records have 1 and importers
        // 0, a difference SelectTypeByName depends on.
        fCFTypeList::ExportTypes.Add(
            FileTypeRecord(0x20000, u"PNG Image", u".png", u"image/png", FourCC("PNGf"), 1));
        fCFTypeList::ExportTypes.Add(
            FileTypeRecord(0x20001, u"JPEG Image", u".jpg", u"image/jpeg", FourCC("JPEG"), 1));
        fCFTypeList::ReadWriteTypes.Add(
            FileTypeRecord(0x30000, u"PNG Image", u".png", u"image/png", FourCC("PNGf"), 1));
        fCFTypeList::ReadWriteTypes.Add(
            FileTypeRecord(0x30001, u"JPEG Image", u".jpg", u"image/jpeg", FourCC("JPEG"), 1));
    }
};

// ---- building lists -------------------------------------------------------------------

TEST_F(FileTypeList, NewListOffersOnlyAllFilesAndAcceptsEveryPath)
{
    fCFTypeList list;
    EXPECT_EQ(list.GetType(0), 0);
    EXPECT_EQ(list.GetCustomType(0), 0);
    // The all-files entry follows the real entries, so in an empty list it sits at index 0.
    // GetType looks at mTypes alone and answers 0 for the same index.
    EXPECT_EQ(list.GetTypeAt(0), kFileTypeAll);
    EXPECT_EQ(list.IndexOfType(kFileTypePhotoshop), -1);
    int32_t accepted = 0;
    EXPECT_EQ(list.AcceptsPath(fCFRef(F(u"/art/anything.xyz")), accepted), kNoErr);
    EXPECT_EQ(accepted, 1);
}

TEST_F(FileTypeList, AddTypesExpandsGroupsAndStopsAtTheTerminator)
{
    // 22 is the terminator. Group codes are replaced by their members: 7 gives 8, 10 gives 11 and
    // 12, and 18 gives 19. The value 5 is no group and is stored as it is.
    struct Case
    {
        std::vector<eFileType> arguments;
        std::vector<eFileType> expected;
    } cases[] = {
        {{22}, {}},           {{7, 22}, {8}}, {{5, 22}, {5}}, {{10, 18, 22}, {11, 12, 19}},
        {{8, 8, 22}, {8, 8}}, // no duplicate check
        {{11, 22, 19}, {11}}, // nothing after the terminator
        {{0x20000, 22}, {8}}, // an empty custom group gives only the Photoshop type
    };
    for (const Case& c : cases) {
        fCFTypeList list;
        // The count covers the whole row, so in {11, 22, 19} it is the 22 that ends the adding,
        // not the length.
        list.AddTypeList(c.arguments.data(), int32_t(c.arguments.size()));
        EXPECT_EQ(Types(list), c.expected) << "first argument " << c.arguments[0];
    }
    fCFTypeList variadic;
    variadic.AddTypes(kFileTypeTextGroup, kFileTypeAllImages, kFileTypeLast);
    EXPECT_EQ(Types(variadic), (std::vector<eFileType>{11, 12, 5}));
}

TEST_F(FileTypeList, AddTypeTakesOnlyGroupCodes)
{
    fCFTypeList list;
    // AddTypes accepts this value, but AddType refuses anything that is not a group code and must
    // leave the list empty.
    EXPECT_EQ(list.AddType(kFileTypeAllImages), kErrBadParam);
    EXPECT_EQ(list.mTypes.GetCount(), 0);
    EXPECT_EQ(list.AddType(kFileTypeFennikGroup), kNoErr);
    EXPECT_EQ(Types(list), (std::vector<eFileType>{15, 16}));
}

TEST_F(FileTypeList, CustomGroupAddsItsRecordsThenThePhotoshopType)
{
    AddPlatformFormats();
    fCFTypeList list;
    // 0x30000 is both the group code and the value of the first record. AddType reads it as the
    // group, so the JPEG record and the type 8 are added too.
    EXPECT_EQ(list.AddType(kFileTypeReadWriteGroup), kNoErr);
    EXPECT_EQ(Types(list), (std::vector<eFileType>{0x30000, 0x30001, 8}));
}

TEST_F(FileTypeList, InsertTypePlacesValuesOrGroupMembers)
{
    // The list starts as {8, 19}. Group 10 at position 1 puts 11 and 12 between them in order, and
    // position 7, past the end, appends instead of failing.
    struct Case
    {
        eFileType value;
        int32_t position;
        std::vector<eFileType> expected;
    } cases[] = {
        {11, 0, {11, 8, 19}},
        {10, 1, {8, 11, 12, 19}},
        {11, 2, {8, 19, 11}},
        {11, 7, {8, 19, 11}},
    };
    for (const Case& c : cases) {
        fCFTypeList list;
        list.AddTypes(kFileTypePhotoshop, kFileTypeWav, kFileTypeLast);
        EXPECT_EQ(list.InsertType(c.value, c.position), kNoErr);
        EXPECT_EQ(Types(list), c.expected) << c.value << " at " << c.position;
    }
}

TEST_F(FileTypeList, InsertTypeOutOfMemoryLeavesTheListWhole)
{
    fCFTypeList list;
    list.AddTypes(kFileTypePhotoshop, kFileTypeWav, kFileTypeLast);
    {
        // The inner scope limits the failure to the insert. The check after it shows that 8 and 19
        // were not shifted before the allocation failed.
        FailingAllocations failing;
        EXPECT_EQ(list.InsertType(11, 0), kErrOutOfMemory);
    }
    EXPECT_EQ(Types(list), (std::vector<eFileType>{8, 19}));
}

TEST_F(FileTypeList, CombinedIndexPutsOwnRecordsFirstThenTypesThenAllFiles)
{
    fCFTypeList list;
    list.mCustomTypes.Add(FileTypeRecord(23, u"Velmora Painting", u".vlm", nullptr, FourCC("VLMD"), 1));
    list.AddTypes(kFileTypeAllImages, kFileTypePhotoshop, kFileTypeLast);
    // One own record and two type values occupy indexes 0 to 2, which puts the all-files entry at
    // 3. An index of -1 also answers all files.
    EXPECT_EQ(list.GetTypeAt(0), 23);
    EXPECT_EQ(list.GetTypeAt(1), 5);
    EXPECT_EQ(list.GetTypeAt(2), 8);
    EXPECT_EQ(list.GetTypeAt(3), 1);
    EXPECT_EQ(list.GetTypeAt(-1), 1);
    EXPECT_EQ(list.IndexOfType(23), 0);
    EXPECT_EQ(list.IndexOfType(8), 2);
    EXPECT_EQ(list.IndexOfType(1), 3);
    // 0 and -1 are not stored in the list, yet they lead to the all-files entry just as 1 does. A
    // real type that is absent, such as 19, gives -1.
    EXPECT_EQ(list.IndexOfType(0), 3);
    EXPECT_EQ(list.IndexOfType(-1), 3);
    EXPECT_EQ(list.IndexOfType(19), -1);
}

TEST_F(FileTypeList, IndexAccessorsAnswerZeroPastTheEnd)
{
    fCFTypeList list;
    list.AddTypes(kFileTypePhotoshop, kFileTypeLast);
    list.AddCustomType(0, u"Preset", u".vsp", FourCC("????"));
    EXPECT_EQ(list.GetType(0), 8);
    EXPECT_EQ(list.GetType(1), 0);
    // This 0 is the value stored in the record, whereas the 0 from GetType(1) means the index is
    // past the end.
    EXPECT_EQ(list.GetCustomType(0), 0);
    EXPECT_EQ(list.GetCustomMacType(0), FourCC("????"));
    EXPECT_EQ(list.GetCustomMacType(1), 0u);
    EXPECT_EQ(Text(list.GetCustomTypeName(0)), u"Preset");
    EXPECT_EQ(Text(list.GetCustomTypeExtensions(0)), u".vsp");
    EXPECT_EQ(Text(list.GetCustomTypeName(1)), u"");
}

TEST_F(FileTypeList, CopyIsDeepAndKeepsSelectionAndAllFilesFlag)
{
    fCFTypeList source;
    source.AddTypes(kFileTypePhotoshop, kFileTypeText, kFileTypeLast);
    source.AddCustomType(23, u"Painting", u".vlm", FourCC("VLMD"));
    source.SetSelectedType(kFileTypeText);
    source.mAllFiles = 0;
    fCFTypeList copy;
    // The target already holds an entry, so the assignment has to replace its contents, not add to
    // them.
    copy.AddTypes(kFileTypeWav, kFileTypeLast);
    copy = source;
    // Changing the source after the assignment would show in the copy if the two shared storage.
    source.mCustomTypes[0].mName = u"Changed";
    source.mTypes[0] = 19;
    EXPECT_EQ(Types(copy), (std::vector<eFileType>{8, 11}));
    ASSERT_EQ(copy.mCustomTypes.GetCount(), 1);
    EXPECT_EQ(Text(copy.mCustomTypes[0].mName), u"Painting");
    EXPECT_EQ(copy.mSelectedType, 11);
    EXPECT_EQ(copy.mAllFiles, 0);
}

TEST_F(FileTypeList, AddingRecordOutOfMemoryLeavesTheArrayUnchanged)
{
    fCFTypeList list;
    // Built before allocations start to fail, so that Add is the call that runs out of memory.
    Record record = FileTypeRecord(0, u"Preset", u".vsp", nullptr, FourCC("????"), 1);
    {
        FailingAllocations failing;
        EXPECT_EQ(list.mCustomTypes.Add(record), kErrOutOfMemory);
    }
    EXPECT_EQ(list.mCustomTypes.GetCount(), 0);
}

TEST_F(FileTypeList, FreeCustomTypesEmptiesTheClassLists)
{
    AddPlatformFormats();
    fCFTypeList::FreeCustomTypes();
    EXPECT_EQ(fCFTypeList::ImportTypes.GetCount(), 0);
    EXPECT_EQ(fCFTypeList::ExportTypes.GetCount(), 0);
    EXPECT_EQ(fCFTypeList::ReadWriteTypes.GetCount(), 0);
    fCFTypeList list;
    // With the class-wide list empty, the group code adds no records, but the Photoshop type still
    // follows.
    list.AddType(kFileTypeExportGroup);
    EXPECT_EQ(Types(list), (std::vector<eFileType>{8}));
}

// ---- names, extensions and MIME types -------------------------------------------------

TEST_F(FileTypeList, TableRowsStandAsWritten)
{
    // Group codes and end markers have rows with names of their own, which keeps row numbers equal
    // to type values.
    EXPECT_EQ(std::u16string(FileTypeTableName(10)), u"Text Files Flag");
    EXPECT_EQ(std::u16string(FileTypeTableName(18)), u"Audio Files Flag");
    EXPECT_EQ(std::u16string(FileTypeTableName(21)), u"Unknown File Type.");
    EXPECT_EQ(std::u16string(FileTypeTableName(23)), u"Num Types Index.");
    EXPECT_EQ(FileTypeTableMacType(19), FourCC(".WAV"));
    EXPECT_EQ(FileTypeTableMacType(5), FourCC("JPEG"));
    // Outside the table: nothing, never a read past it.
    EXPECT_EQ(std::u16string(FileTypeTableExtension(24)), u"");
    EXPECT_EQ(std::u16string(FileTypeTableName(-3)), u"");
    EXPECT_EQ(FileTypeTableMacType(0xFFFF), 0u);
}

TEST_F(FileTypeList, ShortTypeNames)
{
    // Names are lowered and a final "Image" is dropped, so "PNG Image" gives png while "JPEG 2000
    // Image" keeps its 2000. JPG becomes jpeg, and "Photoshop PSD (*.psd)" becomes psd. "All Image
    // Files." gives all, but "Image Files Flag." gives nothing.
    struct Case
    {
        const char16_t* name;
        const char16_t* expected;
    } cases[] = {
        {u"PNG Image", u"png"},
        {u"JPG", u"jpeg"},
        {u"Photoshop PSD (*.psd)", u"psd"},
        {u"All Image Files.", u"all"},
        {u"Image Files Flag.", u""},
        {u"tiff", u"tiff"},
        {u"Photoshop Image", u"photoshop"},
        {u"JPEG 2000 Image", u"jpeg 2000"},
    };
    for (const Case& c : cases) {
        fCString name(c.name);
        // The name is changed in place, so the failure message takes its length from c.name.
        fCFTypeList::MakeShortTypeName(name);
        EXPECT_EQ(Text(name), c.expected) << Text(fCString(c.name)).size();
    }
}

TEST_F(FileTypeList, TypeInfoOfBuiltInAndCustomValues)
{
    AddPlatformFormats();
    Record record;
    ASSERT_EQ(fCFTypeList::GetTypeInfo(8, record), kNoErr);
    EXPECT_EQ(record.mType, 8);
    EXPECT_EQ(Text(record.mName), u"Photoshop PSD (*.psd)");
    EXPECT_EQ(Text(record.mExtensions), u".psd");
    EXPECT_EQ(record.mMacType, FourCC("8BPS"));
    EXPECT_EQ(record.mFlags, 1);
    ASSERT_EQ(fCFTypeList::GetTypeInfo(0x20001, record), kNoErr);
    EXPECT_EQ(Text(record.mMimeType), u"image/jpeg");

    // Rows 21 and 23 have table names but are refused like the values outside the table. The last
    // three are each one past their list: ExportTypes holds two records, so 0x20001 is its last
    // valid value and 0x20002 fails.
    for (eFileType type : {0, 21, 22, 23, 24, 0xFFFF, -1, 0x20002, 0x10003, 0x30002}) {
        // A fresh marked record for each value shows whether a refused lookup writes to its
        // output.
        Record untouched = FileTypeRecord(99, u"keep", u".k", u"k/k", 1, 7);
        EXPECT_EQ(fCFTypeList::GetTypeInfo(type, untouched), kErrBadParam) << type;
        EXPECT_EQ(untouched.mType, 99);
        EXPECT_EQ(Text(untouched.mName), u"keep");
    }
}

TEST_F(FileTypeList, ExportTypeByFormatName)
{
    Record record;
    // Without a platform exporter of that name, the Photoshop type answers.
    for (const char16_t* name : {u"PSD", u"Photoshop"}) {
        ASSERT_EQ(fCFTypeList::GetExportType(fCString(name), record), kNoErr);
        EXPECT_EQ(record.mType, 8);
        EXPECT_EQ(Text(record.mExtensions), u".psd");
        EXPECT_EQ(record.mMacType, FourCC("8BPS"));
        EXPECT_EQ(record.mFlags, 1);
    }
    // The Photoshop answer is no general fallback: PNG has no exporter yet, so the call fails
    // until the platform formats are added.
    EXPECT_EQ(fCFTypeList::GetExportType(fCString(u"PNG"), record), kErrBadParam);

    AddPlatformFormats();
    ASSERT_EQ(fCFTypeList::GetExportType(fCString(u"PNG"), record), kNoErr);
    EXPECT_EQ(record.mType, 0x20000);
    EXPECT_EQ(Text(record.mName), u"PNG Image");
    // "jpg" and "JPEG Image" share the short form jpeg, so the search finds 0x20001. An unknown
    // name such as BMP gives 0.
    EXPECT_EQ(fCFTypeList::FindTypeByName(fCString(u"jpg")), 0x20001);
    EXPECT_EQ(fCFTypeList::FindTypeByName(fCString(u"Photoshop")), 8);
    EXPECT_EQ(fCFTypeList::FindTypeByName(fCString(u"BMP")), 0);
}

TEST_F(FileTypeList, ImportTypeByNameAndByMime)
{
    AddPlatformFormats();
    Record record;
    ASSERT_EQ(fCFTypeList::GetImportType(fCString(u"jpeg image"), record),
              kErrBadParam); // "Image" is case-exact
    ASSERT_EQ(fCFTypeList::GetImportType(fCString(u"JPEG Image"), record), kNoErr);
    EXPECT_EQ(record.mType, 0x10001);
    // The short name is enough to find the record whose full name is "TIFF Image".
    ASSERT_EQ(fCFTypeList::GetImportType(fCString(u"tiff"), record), kNoErr);
    EXPECT_EQ(record.mType, 0x10002);

    // Case is ignored, but the whole text has to match: the parameter in "image/png; q=1" is not
    // cut off, so that lookup fails.
    ASSERT_EQ(fCFTypeList::FindTypeByMIME(fCString(u"IMAGE/PNG"), record), kNoErr);
    EXPECT_EQ(record.mType, 0x10000);
    EXPECT_EQ(fCFTypeList::FindTypeByMIME(fCString(u"image/png; q=1"), record), kErrBadParam);
}

TEST_F(FileTypeList, ImporterWithoutMimeTypeMatchesNoMimeText)
{
    // This record comes first and has no MIME type. A search that took the missing text for a
    // match would answer 0x10000 for image/png.
    fCFTypeList::ImportTypes.Add(FileTypeRecord(0x10000, u"Raw Image", u".raw", nullptr, FourCC("RAW "), 0));
    fCFTypeList::ImportTypes.Add(
        FileTypeRecord(0x10001, u"PNG Image", u".png", u"image/png", FourCC("PNGf"), 0));
    Record record;
    ASSERT_EQ(fCFTypeList::FindTypeByMIME(fCString(u"image/png"), record), kNoErr);
    EXPECT_EQ(record.mType, 0x10001);
    EXPECT_EQ(fCFTypeList::FindTypeByMIME(fCString(u"image/gif"), record), kErrBadParam);
}

TEST_F(FileTypeList, TypeOfAnExtension)
{
    // The dot and the letter case do not matter, and a whole name such as photo.png is reduced to
    // its extension. "*" stands for all files, 1, and an unknown extension gives 0.
    struct Case
    {
        const char16_t* extension;
        eFileType expected;
    } cases[] = {
        {u".txt", 11},      {u"TXT", 11},      {u".wav", 19},       {u".frf", 15},
        {u"psd", 8},        {u"*", 1},         {u".xyz", 0},        {u".jpg", 0x10001},
        {u"jpeg", 0x10001}, {u"JPE", 0x10001}, {u".tiff", 0x10002}, {u"photo.png", 0x10000},
    };
    AddPlatformFormats();
    for (const Case& c : cases)
        EXPECT_EQ(fCFTypeList::FindImportTypeByExtension(fCString(c.extension)), c.expected)
            << Text(fCString(c.extension)).size();
    // The JPEG exporter lists .jpg alone, so jpeg gives 0 here although the importer, which lists
    // more, accepts it.
    EXPECT_EQ(fCFTypeList::FindExportTypeByExtension(fCString(u"jpeg")), 0);
    EXPECT_EQ(fCFTypeList::FindExportTypeByExtension(fCString(u".JPG")), 0x20001);

    // A platform format that lists an extension of the table wins.
    fCFTypeList::ImportTypes.Add(
        FileTypeRecord(0x10003, u"Plain Text", u".txt", u"text/plain", FourCC("TEXT"), 0));
    EXPECT_EQ(fCFTypeList::FindImportTypeByExtension(fCString(u"txt")), 0x10003);
}

TEST_F(FileTypeList, MacTypeOfAnExtension)
{
    EXPECT_EQ(TypeFromExtension(fCString(u".psd")), FourCC("8BPS"));
    EXPECT_EQ(TypeFromExtension(fCString(u"PSD")), FourCC("8BPS"));
    EXPECT_EQ(TypeFromExtension(fCString(u"psd")), FourCC("8BPS"));
    EXPECT_EQ(TypeFromExtension(fCString(u"txt")), FourCC("TEXT"));
    EXPECT_EQ(TypeFromExtension(fCString(u".wav")), FourCC(".WAV"));
    // No platform formats are added in this test, so .jpg is unknown and gets the same answer as
    // empty text.
    EXPECT_EQ(TypeFromExtension(fCString(u".jpg")), FourCC("????"));
    EXPECT_EQ(TypeFromExtension(fCString(u"")), FourCC("????"));
    EXPECT_EQ(TypeFromExtension(fCString()), FourCC("????"));
}

TEST_F(FileTypeList, ExtensionAtCombinedIndex)
{
    AddPlatformFormats();
    fCFTypeList list;
    list.mCustomTypes.Add(FileTypeRecord(0, u"Stills", u".JPG;.JPEG", nullptr, 0, 1));
    list.mCustomTypes.Add(FileTypeRecord(0, u"Tiffs", u".tif,.tiff", nullptr, 0, 1));
    // The two own records take indexes 0 and 1, so these seven values start at 2: 24 is at 3,
    // 0x20001 at 6, and the all-files entry comes last at 9.
    list.AddTypes(kFileTypePhotoshop, 24, 0x8000, 0xFFFF, 0x20001, 0x20005, kFileTypeUnknown, kFileTypeLast);
    // A second argument of 1 returns the first extension, lowered and without its dot; 0 returns
    // the stored text unchanged.
    EXPECT_EQ(Text(list.GetExtension(0, 1)), u"jpg");
    EXPECT_EQ(Text(list.GetExtension(0, 0)), u".JPG;.JPEG");
    EXPECT_EQ(Text(list.GetExtension(1, 1)), u"tif,.tiff"); // a comma does not end the first extension
    EXPECT_EQ(Text(list.GetExtension(2, 1)), u"psd");
    // Values between the table and the custom values have no extension.
    EXPECT_EQ(Text(list.GetExtension(3, 0)), u"");
    EXPECT_EQ(Text(list.GetExtension(4, 0)), u"");
    EXPECT_EQ(Text(list.GetExtension(5, 0)), u"");
    EXPECT_EQ(Text(list.GetExtension(6, 1)), u"jpg");
    EXPECT_EQ(Text(list.GetExtension(7, 0)), u""); // past the end of ExportTypes
    EXPECT_EQ(Text(list.GetExtension(8, 0)), u"");
    EXPECT_EQ(Text(list.GetExtension(9, 0)), u""); // the all-files entry
    EXPECT_EQ(Text(list.GetExtension(-1, 0)), u"");
}

TEST_F(FileTypeList, ShortNameOfTypeValues)
{
    AddPlatformFormats();
    fCFTypeList list;
    list.AddCustomType(23, u"Velmora Painting", u".vlm", FourCC("VLMD"));
    EXPECT_EQ(Text(list.GetShortTypeName(8)), u"psd");
    // Table row 23 has a name too, but the own record with that value answers first.
    EXPECT_EQ(Text(list.GetShortTypeName(23)), u"velmora painting");
    EXPECT_EQ(Text(list.GetShortTypeName(24)), u"");
    EXPECT_EQ(Text(list.GetShortTypeName(0x30001)), u"jpeg");
    // ReadWriteTypes holds two records, so index 2 is past its end and the name is empty.
    EXPECT_EQ(Text(list.GetShortTypeName(0x30002)), u"");
    EXPECT_EQ(Text(list.GetShortTypeName(0)), u"");
}

// ---- descriptors and custom types -----------------------------------------------------

TEST_F(FileTypeList, ExtensionTestReducesTheCandidate)
{
    fCFTypeList list;
    list.AddCustomType(23, u"JPEG", u".jpeg,jpg,jpe", FourCC("????"));
    list.AddCustomType(24, u"Spaced", u".jpeg, jpg", FourCC("????"));
    // The candidate is trimmed and cut down to its extension, so "photo.JPG" is tested as jpg. A
    // piece has to match in full, which is why jpgx fails. Record 24 stores its second piece with
    // a leading space, so jpg does not match it, while its first piece still matches JPEG.
    struct Case
    {
        eFileType type;
        const char16_t* candidate;
        bool expected;
    } cases[] = {
        {23, u"  photo.JPG \t", true}, {23, u".Jpe", true}, {23, u"jpgx", false}, {23, u"", false},
        {24, u"jpg", false}, // pieces are not trimmed
        {24, u"JPEG", true},           {8, u"x.PSD", true}, {8, u"tiff", false},  {21, u"psd", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.TypeHasExtension(c.type, fCString(c.candidate)), c.expected)
            << c.type << " " << Text(fCString(c.candidate)).size();
}

TEST_F(FileTypeList, DescriptorsFallBackToTheTableAndOwnRecords)
{
    fCFTypeList list;
    list.AddCustomType(23, u"Velmora Painting", u".vlm", FourCC("VLMD"));
    Record record;
    EXPECT_EQ(list.LookupType(8, record), kNoErr);
    // The lookup reports kErrHandled for 21, yet the single getters below still read its name and
    // Mac type from the table row.
    EXPECT_EQ(list.LookupType(21, record), kErrHandled);
    EXPECT_EQ(Text(list.GetTypeName(21)), u"Unknown File Type.");
    EXPECT_EQ(list.GetMacType(21), FourCC("????"));
    EXPECT_EQ(Text(list.GetTypeExtension(23)), u".vlm");
    EXPECT_EQ(list.GetMacType(23), FourCC("VLMD"));
    EXPECT_EQ(Text(list.GetTypeName(23)), u""); // names come from records and the table only
    // ExportTypes is empty in this test, so the value names no record and the code is 0.
    EXPECT_EQ(list.GetMacType(0x20004), 0u);
}

TEST_F(FileTypeList, RecordAtDialogPosition)
{
    AddPlatformFormats();
    fCFTypeList list;
    list.AddTypes(kFileTypeExportGroup, kFileTypeUnknown, 0x20009,
                  kFileTypeLast); // 0x20000 is the group: PNG, JPEG, then 8
    list.AddCustomType(0, u"Preset", u".vsp", FourCC("????"));
    ASSERT_EQ(Types(list), (std::vector<eFileType>{0x20000, 0x20001, 8, 21, 0x20009}));
    Record record;
    // Positions count the type values first, 0 to 4 here, and then the own record at 5, the
    // reverse of GetTypeAt. Position 3 holds 21, which LookupType does not resolve; here the table
    // row fills the record and the call succeeds.
    ASSERT_EQ(list.GetTypeInfoAt(3, record), kNoErr);
    EXPECT_EQ(Text(record.mName), u"Unknown File Type.");
    EXPECT_EQ(record.mMacType, FourCC("????"));
    EXPECT_EQ(list.GetTypeInfoAt(4, record), kErrHandled); // past the end of ExportTypes
    EXPECT_EQ(Text(list.GetTypeNameAt(5)), u"Preset");
    EXPECT_EQ(Text(list.GetTypeExtensionAt(1)), u".jpg");
    EXPECT_EQ(list.GetMacTypeAt(0), FourCC("PNGf"));
    // There is no all-files position in this numbering: 6, one past the own record, and -1 both
    // fail, whereas GetTypeAt(-1) answers all files.
    EXPECT_EQ(list.GetTypeInfoAt(6, record), kErrHandled);
    EXPECT_EQ(list.GetTypeInfoAt(-1, record), kErrHandled);
    EXPECT_TRUE(list.TypeAtHasExtension(1, fCString(u"a.jpg")));
    EXPECT_TRUE(list.IsFormatInExtensionSetAt(0));  // PNG
    EXPECT_FALSE(list.IsFormatInExtensionSetAt(1)); // JPEG
    EXPECT_TRUE(list.IsFormatInExtensionSetAt(2));  // PSD
    EXPECT_FALSE(list.IsFormatInExtensionSetAt(5)); // an own record's position tests the value 0
}

TEST_F(FileTypeList, SelectTypeByNameTakesOnlyFlaggedRecords)
{
    AddPlatformFormats();
    fCFTypeList list;
    list.AddType(kFileTypeReadWriteGroup);
    list.SetSelectedType(kFileTypePhotoshop);
    // "JPEG" is the short form of "JPEG Image", the record at 0x30001, and its flag of 1 lets it
    // be chosen.
    EXPECT_EQ(list.SelectTypeByName(fCString(u"JPEG")), kNoErr);
    EXPECT_EQ(list.mSelectedType, 0x30001);

    // An importer record (flag 0) is never selected by name.
    fCFTypeList imports;
    imports.AddType(kFileTypeImportGroup);
    // Preset to 8 so that a selection left alone can be told from one that was changed.
    imports.SetSelectedType(kFileTypePhotoshop);
    imports.SelectTypeByName(fCString(u"JPEG"));
    EXPECT_EQ(imports.mSelectedType, 8);

    // Own records are searched after the type values.
    imports.AddCustomType(0, u"JPEG Stills", u".jpg", FourCC("????"));
    imports.SelectTypeByName(fCString(u"jpeg stills"));
    // The own record was added with the value 0, so the change from 8 to 0 shows that it was
    // found, ignoring case.
    EXPECT_EQ(imports.mSelectedType, 0);
}

TEST_F(FileTypeList, AddCustomTypeMakesAFlaggedRecordWithoutMime)
{
    fCFTypeList list;
    list.AddCustomType(0, u"Size Preset", u".vsp", FourCC("????"));
    ASSERT_EQ(list.mCustomTypes.GetCount(), 1);
    const Record& record = list.mCustomTypes[0];
    // The flag is set without being asked for; without it SelectTypeByName would pass over the
    // record.
    EXPECT_EQ(record.mFlags, 1);
    EXPECT_EQ(record.mMacType, FourCC("????"));
    EXPECT_TRUE(record.mMimeType.IsEmpty());
}

TEST_F(FileTypeList, RemoveCustomTypeRenumbersTheRecordsThatMove)
{
    AddPlatformFormats();
    // The short name PNG matches "PNG Image" in the export and read-write lists. ImportTypes also
    // holds such a record, but it is left alone and keeps its three entries.
    fCFTypeList::RemoveCustomType(fCString(u"PNG"));
    EXPECT_EQ(fCFTypeList::ImportTypes.GetCount(), 3);
    ASSERT_EQ(fCFTypeList::ExportTypes.GetCount(), 1);
    ASSERT_EQ(fCFTypeList::ReadWriteTypes.GetCount(), 1);
    // JPEG moved to index 0: its value is now the group code, and a list built
    // afterwards names it by that value.
    EXPECT_EQ(fCFTypeList::ExportTypes[0].mType, 0x20000);
    EXPECT_EQ(fCFTypeList::ReadWriteTypes[0].mType, 0x30000);
    fCFTypeList list;
    // The list has to be built after the removal. One built earlier would still hold 0x30001,
    // which is now past the end of ReadWriteTypes.
    list.AddType(kFileTypeReadWriteGroup);
    Record record;
    ASSERT_EQ(fCFTypeList::GetTypeInfo(list.GetType(0), record), kNoErr);
    EXPECT_EQ(Text(record.mName), u"JPEG Image");
    // List, record and index must agree on 0x30000. Without the renumbering, the record at index 0
    // would still say 0x30001 and the lookup by its value would miss.
    EXPECT_EQ(record.mType, list.GetType(0));
    EXPECT_EQ(list.IndexOfType(record.mType), 0);
}

} // namespace
