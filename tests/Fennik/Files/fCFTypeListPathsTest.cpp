// Paths matched against file-type lists, and the file-type members of path objects.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFTypeList.h"
#include "tests/support/FileTypeRecords.h"
#include "tests/support/TestText.h"

namespace {

using Record = fCFTypeList::sCustomFileType;

// Sets the type code after construction, so a path made without macType carries kUnsetFourCC and
// can match by its extension only.
fCFRef Path(const char16_t* text, uint32_t macType = kUnsetFourCC)
{
    fCFRef path{fCString(text)};
    path.SetFileTypeCode(macType);
    return path;
}

// Adds one PNG record to the class-wide ReadWriteTypes before each test. Its value is the group
// code 0x30000, which is also the value belonging to index 0 of that list.
class PathMatching : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fCFTypeList::ReadWriteTypes.Add(
            FileTypeRecord(kFileTypeReadWriteGroup, u"PNG Image", u".png", u"image/png", FourCC("PNG "), 1));
    }
    // Built before SetUp runs and destroyed after the test body, so its handling of the class-wide
    // lists surrounds the record added above.
    CustomFileTypes mCustomTypes;
};

TEST_F(PathMatching, AcceptsByExtensionWithoutCaseOrByMacType)
{
    fCFTypeList psd;
    psd.AddTypes(kFileTypePhotoshop, kFileTypeLast);
    // Either route is enough: x.PSD matches by extension in any case, and x.tif matches only once
    // its Mac type is 8BPS. The last row has no dot, so its name "psd" does not count as an
    // extension.
    struct Case
    {
        const char16_t* path;
        uint32_t macType;
        int32_t accepted;
    } cases[] = {
        {u"/art/x.PSD", kUnsetFourCC, 1},   {u"/art/x.psd", kUnsetFourCC, 1},
        {u"/art/x.tif", FourCC("8BPS"), 1}, // any extension with the Mac type
        {u"/art/x.tif", kUnsetFourCC, 0},   {u"/art/notes.txt", FourCC("TEXT"), 0},
        {u"/art/psd", kUnsetFourCC, 0},
    };
    for (const Case& c : cases) {
        fCFRef path = Path(c.path, c.macType);
        // -1 is neither answer, so a call that leaves the output unwritten fails the check.
        int32_t accepted = -1;
        EXPECT_EQ(psd.AcceptsPath(path, accepted), kNoErr);
        EXPECT_EQ(accepted, c.accepted) << Text(fCString(c.path)).size();
    }
    // A list without entries refuses nothing. FindPathEntry treats the same list differently and
    // answers -1, as there is no entry to name.
    fCFTypeList empty;
    int32_t accepted = 0;
    fCFRef anything = Path(u"/art/anything.xyz");
    EXPECT_EQ(empty.AcceptsPath(anything, accepted), kNoErr);
    EXPECT_EQ(accepted, 1);
}

TEST_F(PathMatching, FindPathEntryPrefersExtensionThenMacType)
{
    fCFTypeList list;
    list.AddTypes(kFileTypeText, kFileTypeWav, kFileTypeLast);
    EXPECT_EQ(list.FindPathEntry(Path(u"/snd/a.wav")), 1);
    // No entry lists .md, so the Mac type TEXT decides and gives entry 0.
    EXPECT_EQ(list.FindPathEntry(Path(u"/doc/readme.md", FourCC("TEXT"))), 0);
    EXPECT_EQ(list.FindPathEntry(Path(u"/doc/a.WAV", FourCC("TEXT"))), 1); // the extension comes first
    EXPECT_EQ(list.FindPathEntry(Path(u"/doc/a.md")), -1);
    fCFTypeList empty;
    EXPECT_EQ(empty.FindPathEntry(Path(u"/doc/a.txt")), -1);
}

TEST_F(PathMatching, CustomValuesMatchThroughTheirRecords)
{
    fCFTypeList list;
    list.AddType(kFileTypeReadWriteGroup); // 0x30000, then 8
    // 24 and 0x8000 match no path here but still take up entries 2 and 3, so the own record added
    // next is entry 4. FindPathEntry numbers own records after the type values, whereas GetTypeAt
    // puts them first.
    list.AddTypes(24, 0x8000, kFileTypeLast);
    list.AddCustomType(0, u"Stills", u".jpg;.jpeg", FourCC("JPEG"));
    EXPECT_EQ(list.FindPathEntry(Path(u"/a/b.png")), 0);
    EXPECT_EQ(list.FindPathEntry(Path(u"/a/b.psd")), 1);
    // An own record listing several extensions matches by its Mac type only.
    EXPECT_EQ(list.FindPathEntry(Path(u"/a/b.jpg")), -1);
    EXPECT_EQ(list.FindPathEntry(Path(u"/a/b.jpg", FourCC("JPEG"))), 4);
}

TEST_F(PathMatching, TypesWithoutExtensionDoNotTakeFilesWithoutExtension)
{
    fCFTypeList images;
    images.AddTypes(kFileTypeAllImages, kFileTypeLast); // "All Image Files.": no extension
    // Starts at 1 so that the refusal has to be written. The type and the file both have an empty
    // extension, and comparing the two as equal would let Makefile pass as an image.
    int32_t accepted = 1;
    fCFRef makefile = Path(u"/src/Makefile");
    EXPECT_EQ(images.AcceptsPath(makefile, accepted), kNoErr);
    EXPECT_EQ(accepted, 0);
}

TEST_F(PathMatching, FilterPathsKeepsMatchesAndDeletesTheRest)
{
    fCFTypeList list;
    list.AddTypes(kFileTypePhotoshop, kFileTypeText, kFileTypeLast);
    fCArray<fCFPath*> in, out;
    const char16_t* names[] = {u"/a/one.psd", u"/a/two.png", u"/a/three.TXT", u"/a/four.txt"};
    for (const char16_t* name : names)
        in.Add(new fCFRef(fCString(name)));
    // This path lives on the stack and is already in the output, so filtering must neither delete
    // nor replace it.
    fCFRef previous{fCString(u"/kept.psd")};
    out.Add(&previous);

    ASSERT_EQ(list.FilterPaths(in, out, 1), kNoErr);
    ASSERT_EQ(out.GetCount(), 4); // appended after what it held
    EXPECT_EQ(out[0], &previous);
    EXPECT_EQ(Text(out[1]->GetPath()), u"/a/one.psd");
    EXPECT_EQ(Text(out[2]->GetPath()), u"/a/three.TXT");
    EXPECT_EQ(Text(out[3]->GetPath()), u"/a/four.txt");
    EXPECT_EQ(in[1], nullptr); // two.png was deleted
    // Starts at 1 because slot 0 points to the stack object. The three appended paths are heap
    // objects the test has to free; two.png was already deleted by FilterPaths.
    for (int32_t i = 1; i < 4; ++i)
        delete out[i];
}

TEST_F(PathMatching, EmptyListCopiesTheInputArray)
{
    fCFTypeList empty;
    fCFRef a{fCString(u"/a")}, b{fCString(u"/b")};
    fCArray<fCFPath*> in, out;
    in.Add(&a);
    in.Add(&b);
    out.Add(&b);
    // Unlike the filtering case, the output is replaced and not appended to: the &b it held gives
    // way to the two inputs. These are stack objects, so this route must delete none of them
    // although the last argument is 1.
    ASSERT_EQ(empty.FilterPaths(in, out, 1), kNoErr);
    ASSERT_EQ(out.GetCount(), 2);
    EXPECT_EQ(out[0], &a);
    EXPECT_EQ(out[1], &b);
}

// ---- path objects ---------------------------------------------------------------------

TEST_F(PathMatching, PathFileTypeFromExtensionOrMacType)
{
    EXPECT_EQ(Path(u"/a/pic.png").GetExportFileType(), 0); // no exporters yet
    fCFTypeList::ExportTypes.Add(fCFTypeList::ReadWriteTypes[0]);
    // The copied record still says 0x30000; 0x20000 is the value that belongs to index 0 of
    // ExportTypes.
    fCFTypeList::ExportTypes[0].mType = 0x20000;
    EXPECT_EQ(Path(u"/a/pic.PNG").GetExportFileType(), 0x20000);
    // ImportTypes is empty here, so .png gives 0 although the other two lists know it. The 11 for
    // .txt below comes from the built-in table.
    EXPECT_EQ(Path(u"/a/pic.png").GetImportFileType(), 0);
    EXPECT_EQ(Path(u"/a/notes.txt").GetImportFileType(), 11);
    EXPECT_EQ(Path(u"/a/layers", FourCC("8BPS")).GetImportFileType(), 8);
    // With no extension the Mac type decides. Table row 5 carries JPEG too, yet the answer is 3.
    EXPECT_EQ(Path(u"/a/layers", FourCC("JPEG")).GetExportFileType(), 3);
    EXPECT_EQ(Path(u"").GetImportFileType(), 0);
}

TEST_F(PathMatching, SetFileTypeSetsExtensionAndMacType)
{
    struct Case
    {
        const char16_t* path;
        eFileType type;
        bool addIfMissing;
        const char16_t* extension;
        uint32_t macType;
        const char16_t* expectedPath;
        uint32_t expectedMacType;
    } cases[] = {
        {u"/a/pic.png", 8, false, u"", 0, u"/a/pic.psd", FourCC("8BPS")},
        {u"/a/pic", 8, false, u"", 0, u"/a/pic", FourCC("8BPS")},
        {u"/a/pic", 8, true, u"", 0, u"/a/pic.psd", FourCC("8BPS")},
        {u"/a/pic.png", 0x20001, true, u".jpg", FourCC("JPEG"), u"/a/pic.jpg", FourCC("JPEG")},
        {u"/a/pic.png", 25, true, u"", 0, u"/a/pic", FourCC("????")}, // 25 counts as 0
    };
    for (const Case& c : cases) {
        fCFRef path = Path(c.path, 0);
        EXPECT_EQ(path.SetFileType(c.type, c.addIfMissing, fCString(c.extension), c.macType), kNoErr);
        EXPECT_EQ(Text(path.GetPath()), c.expectedPath);
        EXPECT_EQ(path.GetFileTypeCode(), c.expectedMacType);
    }
    fCFRef empty = Path(u"", FourCC("TEXT"));
    // An empty path has no name to put an extension on, so the call fails and must leave the type
    // code alone.
    EXPECT_EQ(empty.SetFileType(8, true, fCString(), 0), kErrInvalidObject);
    EXPECT_EQ(empty.GetFileTypeCode(), FourCC("TEXT"));
}

TEST_F(PathMatching, SetExtensionWithoutATypeTakesTheTablesType)
{
    fCFRef path = Path(u"/a/pic.png");
    // An unset code makes the call look one up from the extension, so psd yields 8BPS. A code that
    // is given, such as TIFF in the fCFRelative tests, is stored instead.
    ASSERT_EQ(path.SetExtension(fCString(u"psd"), true, kUnsetFourCC), kNoErr);
    EXPECT_EQ(Text(path.GetPath()), u"/a/pic.psd");
    EXPECT_EQ(path.GetFileTypeCode(), FourCC("8BPS"));
}

} // namespace
