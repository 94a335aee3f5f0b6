/*
 * Checks that a file reference stores path text untouched, carries its type and creator codes
 * through copies, takes paths from FSRef values and file URLs, and turns itself into a
 * base-relative path. Setters are asserted to succeed before the stored text is read, while
 * refused input is followed by a check that the earlier state is still there. MakeRelative depends
 * on the application folders that a FakeApp supplies while it is in scope, so the last test, which
 * has none, gets the whole path.
 */
#include "Fennik/Files/fCFRef.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Fennik/Files/fCFRelative.h"
#include "tests/support/FakeApp.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestText.h"

namespace fs = std::filesystem;

TEST(fCFRef, StoresPathsExactlyAsGiven)
{
    fCFRef ref;
    EXPECT_EQ(ref.GetKind(), fCBasePath::kFileReference);
    EXPECT_EQ(ref.GetFileTypeCode(), kUnsetFourCC);
    EXPECT_FALSE(ref.IsValid());
    // The colons stay as they are, unlike in fCFRelative, whose SetPath turns them into '/'.
    ASSERT_EQ(ref.SetPath(F(u"Resources:Images:a.png")), kNoErr);
    EXPECT_EQ(Text(ref.GetPath()), u"Resources:Images:a.png");
    EXPECT_EQ(Text(ref.GetFileName()), u"Resources:Images:a.png"); // one name on Linux
    ASSERT_EQ(ref.SetFileReference(F(u"/home/ann/folder/")), kNoErr);
    EXPECT_EQ(Text(ref.GetPath()), u"/home/ann/folder/");
}

TEST(fCFRef, CopiesCarryKindPathTypeAndCreator)
{
    fCFRef source(F(u"/a/b.png"));
    source.SetFileTypeCode(FourCC("PNGf"));
    source.SetCreatorCode(FourCC("VELM"));
    fCFRef copy(source);
    EXPECT_EQ(copy.GetKind(), fCBasePath::kFileReference);
    EXPECT_EQ(Text(copy.GetPath()), u"/a/b.png");
    EXPECT_EQ(copy.GetFileTypeCode(), FourCC("PNGf"));
    EXPECT_EQ(copy.GetCreatorCode(), FourCC("VELM"));

    // Assigning from a reference with an empty path must still overwrite everything: the old path
    // and the creator VELM are cleared, not left over from the first copy.
    fCFRef empty;
    empty.SetFileTypeCode(FourCC("TEXT"));
    copy = empty;
    EXPECT_EQ(Text(copy.GetPath()), u"");
    EXPECT_EQ(copy.GetFileTypeCode(), FourCC("TEXT"));
    EXPECT_EQ(copy.GetCreatorCode(), kUnsetFourCC);
    // Self-assignment must keep the codes; clearing the target before reading the source would
    // lose them.
    copy = copy;
    EXPECT_EQ(copy.GetFileTypeCode(), FourCC("TEXT"));
}

TEST(fCFRef, ReferencesAndURLsGivePlainPaths)
{
    TempFolder temp;
    ASSERT_TRUE(temp.IsMade());
    // canonical() resolves symbolic links and throws if the folder is missing, hence the IsMade
    // check before it. The expected texts are built from the resolved form.
    fs::path dir = fs::canonical(temp.Path());
    std::u16string base = dir.u16string();
    std::ofstream(dir / "My Picture.png") << "x";

    fCFRef ref;
    FSRef fsref;
    ASSERT_EQ(PathToFSRef(F(base + u"/My Picture.png"), fsref), kNoErr);
    ASSERT_EQ(ref.SetFileReference(fsref), kNoErr);
    EXPECT_EQ(Text(ref.GetPath()), base + u"/My Picture.png");
    EXPECT_TRUE(ref.Exists());
    ASSERT_EQ(PathToFSRef(F(base), fsref), kNoErr);
    ASSERT_EQ(ref.SetReference(fsref), kNoErr);
    EXPECT_EQ(Text(ref.GetPath()), base + u"/"); // a folder keeps its trailing '/'
    EXPECT_TRUE(ref.Exists());
    // An empty FSRef is refused, and the folder path set before it stays.
    EXPECT_EQ(ref.SetReference(FSRef()), kErrBadParam);
    EXPECT_EQ(Text(ref.GetPath()), base + u"/");

    ASSERT_EQ(ref.SetFileReference(fCFileURL(F(u"file:///Users/me/My%20Picture.png"))), kNoErr);
    EXPECT_EQ(Text(ref.GetPath()), u"/Users/me/My Picture.png");
    EXPECT_FALSE(ref.Exists());
    // Escapes are decoded as UTF-8, so the two bytes %C3%A9 become the single character U+00E9.
    ASSERT_EQ(ref.SetReference(fCFileURL(F(u"file:///Users/me/caf%C3%A9/"))), kNoErr);
    EXPECT_EQ(Text(ref.GetPath()), u"/Users/me/caf\u00E9/");
    EXPECT_EQ(ref.SetReference(fCFileURL(F(u"https://example.com/"))), kErrBadParam);
    EXPECT_EQ(Text(ref.GetPath()), u"/Users/me/caf\u00E9/");
}

TEST(fCFRef, MakeRelativeRoundTrips)
{
    // The first text serves as the folder for base 0 and the second as the folder for base 1.
    FakeApp folders(u"/opt/velmora/share/velmora/", u"/opt/velmora/share/");
    // The relative text is what follows the base folder: under base 1,
    // /opt/velmora/share/other/b.txt leaves other/b.txt. The colon in "shot 12:30.png" belongs to
    // the name and must not become a '/'.
    struct Case
    {
        std::u16string file;
        int32_t base;
        std::u16string relative;
    } cases[] = {
        {u"/opt/velmora/share/velmora/Resources/a.png", 0, u"Resources/a.png"},
        {u"/opt/velmora/share/velmora/system.frf", 0, u"system.frf"},
        {u"/opt/velmora/share/velmora/Resources/shot 12:30.png", 0, u"Resources/shot 12:30.png"},
        {u"/opt/velmora/share/other/b.txt", 1, u"other/b.txt"},
    };
    for (const Case& c : cases) {
        fCFRef file(F(c.file));
        file.SetFileTypeCode(FourCC("PNGf"));
        fCFRelative rel;
        // The creator set on the target beforehand must survive, whereas the type code is taken
        // over from the file.
        rel.SetCreatorCode(FourCC("crea"));
        ASSERT_EQ(file.MakeRelative(rel, c.base), kNoErr);
        EXPECT_EQ(Text(rel.GetRelativeText()), c.relative);
        EXPECT_EQ(rel.GetBase(), c.base);
        EXPECT_EQ(rel.GetFileTypeCode(), FourCC("PNGf"));
        EXPECT_EQ(rel.GetCreatorCode(), FourCC("crea"));
        EXPECT_EQ(Text(rel.GetPath()), c.file);
    }

    // Outside the base folder, or differing in letter case (another folder on Linux).
    for (const char16_t* outside :
         {u"/Users/me/a.png", u"/opt/Velmora/share/velmora/Resources/a.png", u"a.png"}) {
        // The target starts with a text and a base that a successful call would replace, so a
        // write made before the failure would show.
        fCFRelative rel(F(u"kept"), 1);
        EXPECT_EQ(fCFRef(F(outside)).MakeRelative(rel, 0), kErrGeneric);
        EXPECT_EQ(Text(rel.GetRelativeText()), u"kept");
        EXPECT_EQ(rel.GetBase(), 1);
    }
}

TEST(fCFRef, MakeRelativeWithoutAppFoldersKeepsTheWholePath)
{
    // With no FakeApp there is no folder to strip, so the call succeeds with the full path instead
    // of failing as it does for a path outside the base.
    fCFRelative rel;
    ASSERT_EQ(fCFRef(F(u"/home/ann/a.png")).MakeRelative(rel, 0), kNoErr);
    EXPECT_EQ(Text(rel.GetPath()), u"/home/ann/a.png");
}
