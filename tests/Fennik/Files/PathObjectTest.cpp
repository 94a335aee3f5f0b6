/*
 * Pins down path objects that keep their path as text: reading its parts, replacing one part,
 * comparing two paths and clearing the object. A setter reads the current path, swaps one part and
 * stores the rebuilt text, so the steps inside a test build on each other and their order matters.
 * The paths are made up and need not exist on disk.
 */
#include "Fennik/Files/fCFPath.h"
#include "Fennik/Files/fCFRef.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestText.h"

namespace {

// A path object whose stored text differs from what GetPath answers, to show that
// every operation reads the path through the virtual GetPath.
class PrefixedPath : public fCFPath
{
public:
    explicit PrefixedPath(const char16_t* path) : fCFPath(F(path), kFilePath, kUnsetFourCC, kUnsetFourCC) {}
    fCString GetPath() const override
    {
        fCString p(u"/base");
        p.Append(mPath);
        return p;
    }
};

} // namespace

TEST(PathObject, PartsOfAPath)
{
    struct Case
    {
        const char16_t* path;
        const char16_t* folderPath;
        const char16_t* volume;
        const char16_t* fileName;
        const char16_t* title;
        const char16_t* extension;
    } cases[] = {
        {u"/Users/joe/Pictures/cat.final.png", u"/Users/joe/Pictures/", u"/", u"cat.final.png", u"cat.final",
         u".png"},
        {u"/Users/joe/", u"/Users/joe/", u"/", u"joe", u"joe", u""},
        {u"/Users/joe/Documents/", u"/Users/joe/Documents/", u"/", u"Documents", u"Documents", u""},
        {u"cat.png", u"", u"cat.png", u"cat.png", u"cat", u".png"},
        {u"/", u"/", u"/", u"/", u"/", u""},
        {u"a/b.tar.gz", u"a/", u"a", u"b.tar.gz", u"b.tar", u".gz"},
        {u"a/b", u"a/", u"a", u"b", u"b", u""},
        // Names from the platform keep ':' and '\'.
        {u"/home/ann/shot 12:30.png", u"/home/ann/", u"/", u"shot 12:30.png", u"shot 12:30", u".png"},
        {u"Users:joe:cat.png", u"", u"Users:joe:cat.png", u"Users:joe:cat.png", u"Users:joe:cat", u".png"},
        {u"", u"", u"", u"", u"", u""},
    };
    // A trailing '/' makes the whole path the folder path, while the file name is still the last
    // component: "/Users/joe/" gives itself and "joe". The volume is simply the first component,
    // so "a/b" gives "a" and a bare "cat.png" gives itself.
    for (const auto& c : cases) {
        fCFRef ref{F(c.path)};
        SCOPED_TRACE(testing::Message() << "path #" << (&c - cases));
        EXPECT_EQ(Text(ref.GetFolderPath()), c.folderPath);
        EXPECT_EQ(Text(ref.GetVolumeName()), c.volume);
        EXPECT_EQ(Text(ref.GetFileName()), c.fileName);
        EXPECT_EQ(Text(ref.GetFileTitle()), c.title);
        EXPECT_EQ(Text(ref.GetExtension()), c.extension);
        // The free function must agree with the method on the extension, dot included.
        EXPECT_EQ(Text(GetPathExtension(ref)), c.extension);
        EXPECT_EQ(Text(ref.GetPath()), c.path);
    }
}

TEST(PathObject, RebuildsReplaceOnePart)
{
    fCFRef ref(F(u"/Users/joe/cat.png"));
    ASSERT_EQ(ref.SetFileTitle(F(u"new")), kNoErr);
    EXPECT_EQ(Text(ref.GetPath()), u"/Users/joe/new.png");
    // The new folders come without a final '/', which the rebuild adds before "new.png".
    ASSERT_EQ(ref.SetFolders(F(u"/home/ann")), kNoErr);
    EXPECT_EQ(Text(ref.GetPath()), u"/home/ann/new.png");
    // Only the leading "/" counts as the old volume, so the folders stay and follow the new one:
    // "/mnt/" and "home/ann/".
    ASSERT_EQ(ref.SetVolumeName(F(u"/mnt/")), kNoErr);
    EXPECT_EQ(Text(ref.GetPath()), u"/mnt/home/ann/new.png");
    ASSERT_EQ(ref.SetFileTitle(F(u"shot 12:30")), kNoErr);
    EXPECT_EQ(Text(ref.GetPath()), u"/mnt/home/ann/shot 12:30.png");
    EXPECT_EQ(Text(ref.GetFileName()), u"shot 12:30.png");

    // Empty arguments and invalid paths change nothing.
    EXPECT_EQ(ref.SetFileTitle(F(u"")), kErrBadParam);
    EXPECT_EQ(ref.SetFolders(fCString()), kErrBadParam);
    EXPECT_EQ(ref.SetVolumeName(F(u"")), kErrBadParam);
    EXPECT_EQ(Text(ref.GetPath()), u"/mnt/home/ann/shot 12:30.png");
    fCFRef empty;
    // A type set on the empty object shows below that a failing SetExtension leaves the type alone
    // as well as the path.
    empty.SetFileTypeCode(FourCC("PNGf"));
    EXPECT_EQ(empty.SetFileTitle(F(u"x")), kErrInvalidObject);
    EXPECT_EQ(empty.SetExtension(F(u"png"), true, FourCC("TEXT")), kErrInvalidObject);
    EXPECT_EQ(empty.GetFileTypeCode(), FourCC("PNGf"));
    EXPECT_EQ(Text(empty.GetPath()), u"");
}

TEST(PathObject, SetExtensionSetsTheTypeAndAddsOnlyWhenAsked)
{
    fCFRef ref(F(u"a/pic"));
    // There is no extension to replace and adding isn't allowed, yet this counts as success with
    // the path unchanged.
    ASSERT_EQ(ref.SetExtension(F(u"tif"), false, kUnsetFourCC), kNoErr);
    EXPECT_EQ(Text(ref.GetPath()), u"a/pic");
    EXPECT_EQ(ref.GetFileTypeCode(), kUnsetFourCC);
    ASSERT_EQ(ref.SetExtension(F(u"tif"), true, FourCC("TIFF")), kNoErr);
    EXPECT_EQ(Text(ref.GetPath()), u"a/pic.tif");
    EXPECT_EQ(ref.GetFileTypeCode(), FourCC("TIFF"));
    // An existing extension is replaced even when adding is off, and the dot may be given or left
    // out.
    ASSERT_EQ(ref.SetExtension(F(u".png"), false, FourCC("PNGf")), kNoErr);
    EXPECT_EQ(Text(ref.GetPath()), u"a/pic.png");
    // The empty extension is refused before the type is stored, so the type stays PNGf and not
    // JPEG.
    EXPECT_EQ(ref.SetExtension(F(u""), true, FourCC("JPEG")), kErrBadParam);
    EXPECT_EQ(Text(ref.GetPath()), u"a/pic.png");
    EXPECT_EQ(ref.GetFileTypeCode(), FourCC("PNGf"));
}

TEST(PathObject, InsideAndRelativeCompareTheTextsExactly)
{
    fCFRef file(F(u"/Users/joe/Pictures/x.png"));
    EXPECT_TRUE(file.IsInside(fCFRef(F(u"/Users/joe/"))));
    EXPECT_FALSE(file.IsInside(fCFRef(F(u"/users/joe/")))); // another folder on Linux
    EXPECT_FALSE(file.IsInside(file));
    // The comparison is of text and not of components: "/Users/joe2/x" begins with "/Users/joe".
    // Ending the folder in '/', as above, limits the match to its contents.
    EXPECT_TRUE(fCFRef(F(u"/Users/joe2/x")).IsInside(fCFRef(F(u"/Users/joe"))));
    EXPECT_EQ(Text(file.GetRelativePath(fCFRef(F(u"/Users/joe/")))), u"Pictures/x.png");
    // An empty result stands both for the same path and for a path that isn't inside the other.
    EXPECT_EQ(Text(file.GetRelativePath(file)), u"");
    EXPECT_EQ(Text(file.GetRelativePath(fCFRef(F(u"/Users/joe/Pictures/x.png.bak")))), u"");
}

TEST(PathObject, InvalidateAndTheEmptyPath)
{
    fCFRef ref(F(u"/a/b.png"));
    ref.SetFileTypeCode(FourCC("PNGf"));
    ref.SetCreatorCode(FourCC("VELM"));
    // Clears the path and both codes but keeps the kind, so the object can still be told apart as
    // a file reference.
    ASSERT_EQ(ref.Invalidate(), kNoErr);
    EXPECT_FALSE(ref.IsValid());
    EXPECT_EQ(ref.GetKind(), fCBasePath::kFileReference);
    EXPECT_EQ(ref.GetFileTypeCode(), kUnsetFourCC);
    EXPECT_EQ(ref.GetCreatorCode(), kUnsetFourCC);
    // The path is now an empty string that has a buffer, which differs from a string without one.
    EXPECT_TRUE(ref.GetPath().HasBuffer());
    EXPECT_EQ(ref.Create(), kErrNotImplemented);
}

TEST(PathObject, EveryOperationReadsThePathThroughGetPath)
{
    PrefixedPath path(u"/pics/cat.png");
    EXPECT_EQ(Text(path.GetFolderPath()), u"/base/pics/");
    EXPECT_EQ(Text(path.FileReference()), u"/base/pics/cat.png");
    EXPECT_EQ(Text(path.GetVolumeName()), u"/");
    // The title is replaced in the text that GetPath answers, so "/base/pics/dog.png" is stored.
    // Reading it back adds the prefix again, hence the doubled "/base".
    ASSERT_EQ(path.SetFileTitle(F(u"dog")), kNoErr);
    EXPECT_EQ(Text(path.GetPath()), u"/base/base/pics/dog.png");
    // The plain file path has no platform references of its own.
    EXPECT_EQ(path.SetFileReference(FSRef()), kErrNotImplemented);
    EXPECT_EQ(path.SetReference(fCFileURL(F(u"file:///a"))), kErrNotImplemented);
}
