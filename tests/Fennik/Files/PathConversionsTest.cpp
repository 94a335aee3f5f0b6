/*
 * Checks the conversions between path texts, file URLs, file references and the colon-separated
 * volume, folder and name parts. The URL tests work on text alone, while the fixture tests make
 * real files in a temporary folder, because a reference is filled only from an item that exists.
 * The tests of parts replace the list of mounted volumes with a fake one, so their results don't
 * depend on the machine's mounts.
 */
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fPathConversions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/FakeApp.h"
#include "tests/support/FakeVolumes.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestText.h"

namespace fs = std::filesystem;

namespace {

// Gives a test its own folder on disk, both as a filesystem path and as the UTF-16 text that the
// expected paths are built from.
class PathConversions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mTemp.IsMade());
        // References hold paths with symbolic links resolved. Without the canonical form, a
        // temporary folder that is itself reached through a link would make the expected texts
        // differ.
        mDir = fs::canonical(mTemp.Path());
        mBase = mDir.u16string();
    }
    TempFolder mTemp;
    fs::path mDir;
    std::u16string mBase;
};

} // namespace

TEST(PathURL, PathsBecomeFileURLsAndBack)
{
    struct Case
    {
        std::u16string path;
        std::u16string url;
    } cases[] = {
        {u"/Users/me/My Picture.png", u"file:///Users/me/My%20Picture.png"},
        {u"/home/ann/caf\u00E9/", u"file:///home/ann/caf%C3%A9/"},
        {u"/home/ann/shot 12:30.png", u"file:///home/ann/shot%2012:30.png"},
        {u"/100%/a#b?c", u"file:///100%25/a%23b%3Fc"},
        {u"/back\\slash", u"file:///back%5Cslash"},
        {u"relative/x", u"file:///relative/x"},
        {u"e\u0301", u"file:///e%CC%81"}, // decomposed stays decomposed
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(PathToFileURL(F(c.path))), c.url);
        fCString back;
        ASSERT_EQ(FileURLToPath(fCFileURL(F(c.url)), back), kNoErr);
        // A file URL has no relative form, so a relative path comes back from the root:
        // "relative/x" returns as "/relative/x".
        EXPECT_EQ(Text(back), c.path[0] == u'/' ? c.path : u"/" + c.path);
    }
    EXPECT_EQ(Text(PathToFileURL(fCString())), u"");
}

TEST(PathURL, FileURLsInTheFormsTheyArriveIn)
{
    struct Case
    {
        std::u16string url;
        std::u16string path;
    } cases[] = {
        {u"file:///Users/me/My%20Picture.png", u"/Users/me/My Picture.png"},
        {u"file:///caf%C3%A9.png", u"/caf\u00E9.png"},
        {u"file:///caf%c3%a9.png", u"/caf\u00E9.png"},
        {u"FILE://localhost/tmp/x", u"/tmp/x"},
        {u"file:/tmp/x", u"/tmp/x"},
        {u"file:///tmp/x?query#frag", u"/tmp/x"},
        {u"file:///tmp/\u00E9t\u00E9", u"/tmp/\u00E9t\u00E9"}, // characters written as they are
        {u"file:///tmp/50%", u"/tmp/50%"},                     // a '%' without two digits stays
        {u"file:///tmp/bad%FF",
         u"/tmp/bad" + std::u16string(1, char16_t(0xDCFF))}, // not UTF-8, kept as its byte
    };
    for (const Case& c : cases) {
        fCString path;
        // The message narrows the URL unit by unit, which is enough to recognise the case in a
        // failure report.
        ASSERT_EQ(FileURLToPath(fCFileURL(F(c.url)), path), kNoErr)
            << std::string(c.url.begin(), c.url.end());
        EXPECT_EQ(Text(path), c.path);
    }
    // Refused are another scheme, a host other than localhost, a URL without a path or with a
    // relative one, an encoded zero byte, a plain path and an empty text. A refused URL must leave
    // the caller's string as it was.
    for (const char16_t* bad : {u"http://example.com/a", u"file://server/share/a", u"file://",
                                u"file:relative", u"file:///a%00b", u"/tmp/plain", u""}) {
        fCString path(u"unchanged");
        EXPECT_EQ(FileURLToPath(fCFileURL(F(bad)), path), kErrBadParam);
        EXPECT_EQ(Text(path), u"unchanged");
    }
}

TEST_F(PathConversions, ReferencesNameExistingItemsOnly)
{
    fs::create_directory(mDir / "sub dir");
    std::ofstream(mDir / "sub dir" / "cat.png") << "12345678";
    // The link gives the file a second path, to show that the reference stores the resolved one.
    fs::create_directory_symlink(mDir / "sub dir", mDir / "alias");

    FSRef ref;
    ASSERT_EQ(PathToFSRef(F(mBase + u"/alias/cat.png"), ref), kNoErr);
    EXPECT_EQ(Text(ref.path), mBase + u"/sub dir/cat.png");
    EXPECT_EQ(ref.size, 8);
    EXPECT_FALSE(ref.isFolder);
    EXPECT_EQ(PathToFSRef(F(mBase + u"/missing.png"), ref), kErrGeneric);
    // The reference was filled by the call before, so this shows that a failed conversion clears
    // it and doesn't leave the old file in place.
    EXPECT_FALSE(ref.IsSet());
    // ':' is a character of the name, not a separator.
    EXPECT_EQ(PathToFSRef(F(mBase + u"/sub dir:cat.png"), ref), kErrGeneric);
    EXPECT_EQ(PathToFSRef(fCString(), ref), kErrGeneric);
    // A path without its leading '/' is taken from the root.
    ASSERT_EQ(PathToFSRef(F(mBase.substr(1) + u"/sub dir"), ref), kNoErr);
    EXPECT_TRUE(ref.isFolder);
}

TEST_F(PathConversions, CachedReferenceFallsBackToTheFolder)
{
    std::ofstream(mDir / "a.png") << "abc";
    fCFRef file(F(mBase + u"/a.png"));
    EXPECT_EQ(Text(file.GetFSRef()->path), mBase + u"/a.png");
    EXPECT_EQ(file.GetFileSize(), 3);

    // The file doesn't exist but its folder does, so the reference names the folder. The size
    // stays -1, which keeps the folder from being taken for the file.
    fCFRef missing(F(mBase + u"/new.png"));
    const FSRef* ref = missing.GetFSRef();
    EXPECT_EQ(Text(ref->path), mBase);
    EXPECT_TRUE(ref->isFolder);
    EXPECT_EQ(missing.GetFileSize(), -1);

    // Here the parent folder is missing too, so there is nothing to fall back to and the reference
    // stays unset.
    fCFRef nowhere(F(mBase + u"/no/such/file.png"));
    EXPECT_FALSE(nowhere.GetFSRef()->IsSet());
    EXPECT_EQ(nowhere.GetFileSize(), -1);
}

TEST(PathParts, TheVolumeIsTheMountThatHoldsThePath)
{
    // Data holds the mount Art, and the root holds them all, so a path can lie under several
    // mounts and the deepest one must win.
    FakeVolumes volumes({{u"/", u"/", false},
                         {u"Data", u"/media/ann/Data", false},
                         {u"Art", u"/media/ann/Data/Art", true},
                         {u"home", u"/home", false}});
    struct Case
    {
        const char16_t* path;
        const char16_t* volume;
        const char16_t* folder;
        const char16_t* name;
    } cases[] = {
        {u"/cat.png", u"", u"", u"cat.png"},
        {u"/usr/share/pics/cat.png", u"", u"usr:share:pics:", u"cat.png"},
        {u"/media/ann/Data/cat.png", u"media:ann:Data:", u"", u"cat.png"},
        {u"/media/ann/Data/Sketches/2024/cat.png", u"media:ann:Data:", u"Sketches:2024:", u"cat.png"},
        {u"/media/ann/Data/Art/cat.png", u"media:ann:Data:Art:", u"", u"cat.png"},         // the closer mount
        {u"/media/ann/Data/Artwork/cat.png", u"media:ann:Data:", u"Artwork:", u"cat.png"}, // not inside Art
        {u"/home/ann/shot 12:30.png", u"home:", u"ann:", u"shot 12:30.png"}, // names as they are
        {u"/home/ann/Pictures", u"home:", u"ann:", u"Pictures"},             // a folder
        {u"/media/ann/Data", u"Data:", u"", u""},                            // a volume's root
        {u"/media/ann/Data/", u"Data:", u"", u""},
        {u"/", u"/:", u"", u""},
    };
    // For an item inside a volume, the volume part is the mount's path with a ':' after each
    // component, as in "media:ann:Data:". For the mount point itself it is the volume's name,
    // "Data:", and folder and name are empty. Items on the root volume get an empty volume part.
    for (const Case& c : cases) {
        FSRef ref;
        ref.path = c.path;
        // Old text in the outputs shows that an empty part is really written and not just left
        // alone.
        fCString volume(u"old"), folder(u"old"), name(u"old");
        ASSERT_EQ(FSRefToPathParts(ref, volume, folder, name), kNoErr) << Text(ref.path).size();
        EXPECT_EQ(Text(volume), c.volume) << Text(volume).size();
        EXPECT_EQ(Text(folder), c.folder) << Text(folder).size();
        EXPECT_EQ(Text(name), c.name) << Text(name).size();
    }
}

TEST(PathParts, AnUnsetReferenceDescribesNothing)
{
    fCString volume(u"v:"), folder(u"f:"), name(u"n");
    // On failure the volume and folder are emptied, but the name keeps what the caller had in it.
    EXPECT_EQ(FSRefToPathParts(FSRef(), volume, folder, name), kErrBadParam);
    EXPECT_EQ(Text(volume), u"");
    EXPECT_EQ(Text(folder), u"");
    EXPECT_EQ(Text(name), u"n");
}

TEST_F(PathConversions, PartsOfAnExistingFileOnAMountedFolder)
{
    fs::create_directories(mDir / "Art");
    std::ofstream(mDir / "Art" / "cat.png") << "x";
    FakeVolumes volumes({{u"/", u"/", false}, {u"Disk", mBase, false}});
    FSRef ref;
    ASSERT_EQ(PathToFSRef(F(mBase + u"/Art/cat.png"), ref), kNoErr);
    fCString volume, folder, name;
    ASSERT_EQ(FSRefToPathParts(ref, volume, folder, name), kNoErr);
    std::u16string expectedVolume;
    // The relative path drops the leading '/', so a folder /tmp/x would give "tmp:x:".
    for (const fs::path& part : mDir.relative_path())
        expectedVolume += part.u16string() + u':';
    EXPECT_EQ(Text(volume), expectedVolume);
    EXPECT_EQ(Text(folder), u"Art:");
    EXPECT_EQ(Text(name), u"cat.png");
}
