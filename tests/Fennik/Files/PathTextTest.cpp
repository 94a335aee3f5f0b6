/*
 * Checks the functions that take path texts apart and join them, then the file manager calls that
 * act on the disk. Platform paths are split at '/' alone, while texts from the program first pass
 * through MakeProgramPath, which turns ':' and '\' into '/'. Both kinds then go through the same
 * table check, so the same input can be compared in its two readings, such as "a:b:c" as one name
 * or as three components. The last test runs in a temporary folder, and its steps depend on the
 * files left by the earlier ones.
 */
#include "Fennik/Files/fFileManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/TempFolder.h"
#include "tests/support/TestText.h"

namespace fs = std::filesystem;

namespace {

// One path with the answers expected from the six functions. With two or more components, the text
// without the last is the first followed by the folder part: "a" and "/" give "a/" for
// "a/b.tar.gz". A single component has neither.
struct PartsCase
{
    const char16_t* path;
    const char16_t* first;
    const char16_t* last;
    const char16_t* withoutLast;
    const char16_t* folderPart;
    // Includes its dot, so title and extension together give the last component. A dot that starts
    // or ends the name makes no extension: ".hidden" and "dot." are titles as a whole.
    const char16_t* extension;
    const char16_t* title;
};

void ExpectParts(const fCString& path, const PartsCase& c)
{
    EXPECT_EQ(Text(GetFirstPathComponent(path)), c.first);
    EXPECT_EQ(Text(GetLastPathComponent(path)), c.last);
    EXPECT_EQ(Text(RemoveLastPathComponent(path)), c.withoutLast);
    EXPECT_EQ(Text(GetPathFolderPart(path)), c.folderPart);
    EXPECT_EQ(Text(GetExtensionFromPath(path)), c.extension);
    EXPECT_EQ(Text(GetTitleFromPath(path)), c.title);
}

} // namespace

TEST(PathText, ComponentsOfPlatformPaths)
{
    const PartsCase cases[] = {
        // path, first, last, without the last, folder part, extension, title
        {u"/Users/ann/pictures/photo.png", u"/", u"photo.png", u"/Users/ann/pictures/",
         u"Users/ann/pictures/", u".png", u"photo"},
        {u"/Users/joe/cat", u"/", u"cat", u"/Users/joe/", u"Users/joe/", u"", u"cat"},
        {u"/Users/joe/", u"/", u"joe", u"/Users/", u"Users/", u"", u"joe"},
        {u"joe///", u"joe", u"joe", u"", u"", u"", u"joe"},
        {u"cat.png", u"cat.png", u"cat.png", u"", u"", u".png", u"cat"},
        {u"/", u"/", u"/", u"", u"", u"", u"/"},
        {u"", u"", u"", u"", u"", u"", u""},
        {u"a/b.tar.gz", u"a", u"b.tar.gz", u"a/", u"/", u".gz", u"b.tar"},
        {u"/home/ann/.hidden", u"/", u".hidden", u"/home/ann/", u"home/ann/", u"", u".hidden"},
        {u"/home/ann/dot.", u"/", u"dot.", u"/home/ann/", u"home/ann/", u"", u"dot."},
        {u"/home/ann/my.folder/", u"/", u"my.folder", u"/home/ann/", u"home/ann/", u".folder", u"my"},
        // ':' and '\' are characters of Linux file names, not separators.
        {u"/home/ann/shot 12:30.png", u"/", u"shot 12:30.png", u"/home/ann/", u"home/ann/", u".png",
         u"shot 12:30"},
        {u"C:\\pics\\photo.PNG", u"C:\\pics\\photo.PNG", u"C:\\pics\\photo.PNG", u"", u"", u".PNG",
         u"C:\\pics\\photo"},
        {u"a:b:c", u"a:b:c", u"a:b:c", u"", u"", u"", u"a:b:c"},
    };
    for (const PartsCase& c : cases) {
        // Goes through a filesystem path to turn the UTF-16 text into the narrow string that the
        // trace needs.
        SCOPED_TRACE(std::string(fs::path(std::u16string(c.path)).string()));
        fCString path(c.path);
        ExpectParts(path, c);
        EXPECT_EQ(Text(path), c.path); // the caller's string is never changed
    }
}

TEST(PathText, ProgramTextsTurnOldAndWindowsSeparatorsIntoSlashes)
{
    const PartsCase cases[] = {
        {u"Resources:Languages:English.txt", u"Resources", u"English.txt", u"Resources/Languages/",
         u"/Languages/", u".txt", u"English"},
        {u"C:\\pics\\photo.PNG", u"C", u"photo.PNG", u"C//pics/", u"//pics/", u".PNG", u"photo"},
        {u"a:b:c", u"a", u"c", u"a/b/", u"/b/", u"", u"c"},
        {u":Resources:", u"/", u"Resources", u"/", u"", u"", u"Resources"},
    };
    for (const PartsCase& c : cases) {
        SCOPED_TRACE(std::string(fs::path(std::u16string(c.path)).string()));
        // Separators are replaced one for one, so "C:\pics" becomes "C//pics", and the doubled
        // slash stays in the folder part. A leading ':' becomes a '/', which then counts as the
        // root component.
        fCString path = MakeProgramPath(F(c.path));
        ExpectParts(path, c);
    }
    EXPECT_EQ(Text(MakeProgramPath(F(u"Resources:Languages:"))), u"Resources/Languages/");
}

TEST(PathText, SplitGivesTheRootAsItsOwnComponent)
{
    struct Case
    {
        const char16_t* path;
        std::vector<std::u16string> components;
    } cases[] = {
        {u"/Users//ann/photo.png", {u"/", u"Users", u"ann", u"photo.png"}},
        {u"a/b/", {u"a", u"b"}},
        {u"/", {u"/"}},
        {u"", {}},
        {u"shot 12:30.png", {u"shot 12:30.png"}},
    };
    for (const Case& c : cases) {
        fCArray<fCString> out;
        // The entry already in the array must survive, since the split appends to the caller's
        // array. The loop below therefore starts at index 1.
        out.Add(F(u"kept"));
        ASSERT_EQ(SplitPathComponents(F(c.path), &out), kNoErr);
        std::vector<std::u16string> got;
        for (int32_t i = 1; i < out.GetCount(); ++i)
            got.push_back(Text(out[i]));
        EXPECT_EQ(got, c.components);
        EXPECT_EQ(Text(out[0]), u"kept");
    }
    EXPECT_EQ(SplitPathComponents(F(u"/a"), nullptr), kErrBadParam);
}

TEST(PathText, JoinNeverDoublesASlashOrTheDot)
{
    struct Case
    {
        const char16_t* volume;
        const char16_t* folders;
        const char16_t* title;
        const char16_t* extension;
        const char16_t* joined;
    } cases[] = {
        {u"/", u"Users/ann/", u"photo", u".png", u"/Users/ann/photo.png"},
        {u"/", u"/Users/ann", u"photo", u"png", u"/Users/ann/photo.png"},
        {u"", u"", u"notes", u"", u"/notes"},
        {u"Resources", u"/Languages/", u"English", u".txt", u"Resources/Languages/English.txt"},
        {u"/", u"a/", u"/title.", u"png", u"/a/title.png"},
        {u"/", u"a/", u"title", u".", u"/a/title."},
        {u"", u"", u"", u"", u"/"},
    };
    // Missing slashes and the dot are added, and surplus ones dropped: "/title." with "png" gives
    // "title.png". An empty volume is joined as the root, so four empty parts give "/".
    for (const Case& c : cases)
        EXPECT_EQ(Text(JoinPathParts(F(c.volume), F(c.folders), F(c.title), F(c.extension))), c.joined);
}

TEST(PathText, FileManagerFunctionsUseThePathAsGiven)
{
    TempFolder temp;
    ASSERT_TRUE(temp.IsMade());
    const fs::path& dir = temp.Path();
    fCString base(dir.u16string().c_str());
    // Builds a path in the temporary folder with the name taken literally, so a ':' in it reaches
    // the file manager unchanged.
    auto at = [&](const char16_t* name) {
        fCString p(base);
        p += u'/';
        p.AppendText(name);
        return p;
    };

    std::ofstream(dir / "shot 12:30.png") << "x";
    EXPECT_EQ(FileManagerPathExists(at(u"shot 12:30.png")), 1);
    // The '/' would make this a file "30.png" in a folder "shot 12", which doesn't exist. A match
    // would mean that ':' had been translated on the way.
    EXPECT_EQ(FileManagerPathExists(at(u"shot 12/30.png")), 0);
    EXPECT_EQ(FileManagerCreateFolder(at(u"sub")), 1);
    EXPECT_EQ(FileManagerCopyPath(at(u"shot 12:30.png"), at(u"sub/copy"), true), 1);
    // The first copy is now in the way, so the same call fails.
    EXPECT_EQ(FileManagerCopyPath(at(u"shot 12:30.png"), at(u"sub/copy"), true), 0);
    EXPECT_EQ(FileManagerMovePath(at(u"sub/copy"), at(u"moved")), 1);
    // The move took the source away, so there is nothing left to move.
    EXPECT_EQ(FileManagerMovePath(at(u"sub/copy"), at(u"moved2")), 0);

    char16_t** names = nullptr;
    uint8_t* flags = nullptr;
    int32_t count = -1;
    ASSERT_EQ(FileManagerListFolder(base.data, base.length, &names, &flags, &count), 1);
    // The folder now holds the moved copy, the original and the emptied "sub". The listing comes
    // in name order, which the fixed indexes below rely on.
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::u16string(names[0]), u"moved");
    EXPECT_EQ(std::u16string(names[1]), u"shot 12:30.png");
    EXPECT_EQ(std::u16string(names[2]), u"sub");
    // Weights the flags 1, 2 and 4, so with flags of 0 or 1 a sum of 4 means that just the third
    // entry, the folder "sub", is marked.
    EXPECT_EQ(flags[0] + flags[1] * 2 + flags[2] * 4, 4);
    // The listing must be released with its own count before the next call overwrites the three
    // variables.
    FileManagerFreeListing(names, flags, count);

    fCString sub = at(u"sub");
    ASSERT_EQ(FileManagerListFolder(sub.data, sub.length, &names, &flags, &count), 1);
    // An empty folder is a success with null arrays, unlike the plain file below, which can't be
    // listed and gives 0.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(flags, nullptr);
    fCString file = at(u"moved");
    EXPECT_EQ(FileManagerListFolder(file.data, file.length, &names, &flags, &count), 0);

    // Removes the folder with its contents. The second call finds nothing there and still reports
    // success, so a missing path isn't an error.
    EXPECT_EQ(FileManagerRemovePath(base), 1);
    EXPECT_EQ(FileManagerRemovePath(base), 1);
    EXPECT_FALSE(fs::exists(dir));
}
