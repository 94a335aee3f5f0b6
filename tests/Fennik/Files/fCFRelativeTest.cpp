/*
 * Checks paths held as a base number plus relative text, which are joined to an application folder
 * when the absolute path is asked for. FakeApp supplies the two folders and has to be in scope
 * whenever a joined path is expected. Text given to the constructor or to SetPath has its
 * separators turned into '/', while text given to SetFileReference is stored as it is.
 */
#include "Fennik/Files/fCFRelative.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/FakeApp.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestText.h"

namespace fs = std::filesystem;

TEST(fCFRelative, JoinsTheBaseFolderAndTheProgramsRelativeText)
{
    FakeApp folders(u"/opt/app/share/velmora/", u"/opt/app/share/");
    // Base 0 picks the first folder, and 7 picks the second. Colons and backslashes become '/' in
    // the stored text. A leading '/' is stored but not doubled when joined, and empty text gives
    // an empty path, not the bare folder.
    struct Case
    {
        std::u16string text;
        int32_t base;
        std::u16string stored;
        std::u16string path;
    } cases[] = {
        {u"Resources:Languages:", 0, u"Resources/Languages/", u"/opt/app/share/velmora/Resources/Languages/"},
        {u"Resources\\system.frf", 0, u"Resources/system.frf",
         u"/opt/app/share/velmora/Resources/system.frf"},
        {u"/Resources/a.png", 0, u"/Resources/a.png", u"/opt/app/share/velmora/Resources/a.png"},
        {u"velmora:Canvases:", 7, u"velmora/Canvases/", u"/opt/app/share/velmora/Canvases/"},
        {u"", 0, u"", u""},
    };
    for (const Case& c : cases) {
        fCFRelative rel(F(c.text), c.base);
        EXPECT_EQ(rel.GetKind(), fCBasePath::kRelativePath);
        EXPECT_EQ(Text(rel.GetRelativeText()), c.stored);
        EXPECT_EQ(Text(rel.GetPath()), c.path);
        EXPECT_EQ(Text(rel.FileReference()), c.path);
    }
    // The parts of a relative path are those of its absolute form.
    fCFRelative rel(F(u"Resources:Languages:English.txt"), 0);
    EXPECT_EQ(Text(rel.GetFolderPath()), u"/opt/app/share/velmora/Resources/Languages/");
    EXPECT_EQ(Text(rel.GetFileTitle()), u"English");
}

TEST(fCFRelative, RebuildsKeepThePathRelative)
{
    FakeApp folders(u"/opt/app/share/velmora/", u"/opt/app/share/");
    fCFRelative rel(F(u"Resources:Images:a.png"), 0);
    // Both edits must change the stored relative text. If the absolute form were written back,
    // GetRelativeText would begin with the base folder.
    ASSERT_EQ(rel.SetFileTitle(F(u"b")), kNoErr);
    // The false does not stop an existing extension from being replaced: b.png becomes b.tif.
    ASSERT_EQ(rel.SetExtension(F(u"tif"), false, FourCC("TIFF")), kNoErr);
    EXPECT_EQ(Text(rel.GetRelativeText()), u"Resources/Images/b.tif");
    EXPECT_EQ(Text(rel.GetPath()), u"/opt/app/share/velmora/Resources/Images/b.tif");
    EXPECT_EQ(rel.GetFileTypeCode(), FourCC("TIFF"));
}

TEST(fCFRelative, WithoutABaseFolderTheStoredPathStandsAlone)
{
    // No FakeApp is in scope, so the separators are still converted but nothing is put in front.
    fCFRelative rel(F(u"Resources:a.png"), 0);
    EXPECT_EQ(Text(rel.GetPath()), u"Resources/a.png");
}

TEST(fCFRelative, SetPathKeepsTheBaseAndInvalidateResetsIt)
{
    FakeApp folders(u"/c/", u"/h/");
    fCFRelative rel(F(u"a"), 3);
    rel.SetFileTypeCode(FourCC("TEXT"));
    // x:y is stored as x/y, and base 3 still joins it to the second folder, /h/.
    ASSERT_EQ(rel.SetPath(F(u"x:y")), kNoErr);
    EXPECT_EQ(rel.GetBase(), 3);
    EXPECT_EQ(Text(rel.GetPath()), u"/h/x/y");
    // Texts stored by SetFileReference keep their characters.
    ASSERT_EQ(rel.SetFileReference(F(u"12:30.png")), kNoErr);
    EXPECT_EQ(Text(rel.GetPath()), u"/h/12:30.png");
    // Text, base and type code are reset while the kind stays. The path is then empty even though
    // the folders are still supplied.
    ASSERT_EQ(rel.Invalidate(), kNoErr);
    EXPECT_EQ(rel.GetBase(), 0);
    EXPECT_EQ(rel.GetFileTypeCode(), kUnsetFourCC);
    EXPECT_EQ(rel.GetKind(), fCBasePath::kRelativePath);
    EXPECT_EQ(Text(rel.GetPath()), u"");
    EXPECT_FALSE(rel.Exists());
}

TEST(fCFRelative, ExistsLooksAtTheAbsolutePath)
{
    TempFolder temp;
    ASSERT_TRUE(temp.IsMade());
    const fs::path& dir = temp.Path();
    fs::create_directories(dir / "Resources");
    std::ofstream(dir / "Resources" / "system.frf") << "x";
    // The folder text needs its trailing '/', like the ones in the other tests. The second folder
    // plays no part because the paths below use base 0.
    FakeApp folders(dir.u16string() + u"/", u"/");

    EXPECT_TRUE(fCFRelative(F(u"Resources:system.frf"), 0).Exists());
    // An existing folder counts as well as a file.
    EXPECT_TRUE(fCFRelative(F(u"Resources:"), 0).Exists());
    EXPECT_FALSE(fCFRelative(F(u"Resources:missing.frf"), 0).Exists());
}
