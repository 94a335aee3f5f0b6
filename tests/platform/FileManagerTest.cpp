/*
 * Checks the platform's file functions on real files: text conversion of names, existence,
 * copying, moving, removing, listing and resolving. A test builds a small tree with
 * std::filesystem, makes a platform call with the UTF-16 form of a path, and then reads the disk
 * back through std::filesystem, so a refused call can also be checked for what it left behind.
 * Tests on the fixture work in a temporary folder of their own and do not depend on each other.
 * Two rules run through them: a symbolic link is handled as an item of its own by copy, move and
 * remove, and a move never replaces an existing target. Moves between file systems use /dev/shm as
 * the second one and are skipped without it.
 */
#include "platform/FileManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Widens each char to one unit without decoding, which is right for ASCII alone.
std::u16string PathFromAscii(const char* text)
{
    return std::u16string(text, text + std::strlen(text));
}

class FileManager : public ::testing::Test
{
protected:
    TempFolder mTemp;
    // Members are initialised in the order they are declared, so mTemp has to stay above this
    // line.
    fs::path mDir = mTemp.Path();
    // A fatal failure here keeps the test body from running, so no test works on a path without
    // its folder.
    void SetUp() override { ASSERT_TRUE(mTemp.IsMade()); }
};

} // namespace

// A name on disk is any run of bytes, not necessarily UTF-8, and must survive the way to text and
// back unchanged, or a listed file could not be opened again.
TEST(FileManagerText, BytesAndTextRoundTripEveryName)
{
    // The overlong form C0 AF must not be decoded to a slash: that would change the name into a
    // path and come back as one byte instead of two.
    const std::string names[] = {
        "plain.png", "caf\xC3\xA9", "\xF0\x9F\x8E\xA8 art", "shot 12:30.png", "back\\slash",
        // not UTF-8: a stray byte, an overlong slash, an encoded surrogate, a cut sequence
        "latin\xE9", "\xC0\xAF", "\xED\xA0\x80", "\xE2\x82"};
    for (const std::string& name : names) {
        std::u16string text = platform::PathFromBytes(name);
        std::string back;
        ASSERT_TRUE(platform::PathToBytes(text, back)) << name;
        EXPECT_EQ(back, name);
    }
    EXPECT_EQ(platform::PathFromBytes("caf\xC3\xA9"), u"caf\u00E9");
    // A byte that is not valid UTF-8 becomes a lone low surrogate, 0xDC00 plus the byte: 0xFF
    // gives 0xDCFF. Well-formed UTF-8 never decodes to one, so the way back is unambiguous.
    EXPECT_EQ(platform::PathFromBytes("a\xFF"), std::u16string(u"a\xDCFF"));
    // Decomposed text stays decomposed: names keep their code points.
    EXPECT_EQ(platform::PathFromBytes("e\xCC\x81"), u"e\u0301");
}

TEST(FileManagerText, TextThatNamesNoFileIsRefused)
{
    std::string bytes;
    // System calls end a path at the first zero, so this text would name the file "a". The
    // explicit length 3 keeps the zero in the string.
    EXPECT_FALSE(platform::PathToBytes(std::u16string(u"a\0b", 3), bytes));
    // A high surrogate without its partner stands for no character and for no escaped byte.
    EXPECT_FALSE(platform::PathToBytes(std::u16string(1, char16_t(0xD800)), bytes));
    // As an escape this would mean byte 0x10, but bytes below 0x80 are valid UTF-8 and are never
    // escaped. Accepting it would give one name two spellings.
    EXPECT_FALSE(platform::PathToBytes(std::u16string(1, char16_t(0xDC10)), bytes));
}

TEST_F(FileManager, ExistenceFollowsLinksAndRefusesEmbeddedZero)
{
    WriteFileText(mDir / "file", "x");
    fs::create_directory(mDir / "folder");
    // The link is there but its target is never made; existence is asked of the target, so the
    // answer below is false.
    fs::create_symlink(mDir / "gone", mDir / "dangling");
    EXPECT_TRUE(platform::PathExists(PathUnits(mDir / "file")));
    EXPECT_TRUE(platform::PathExists(PathUnits(mDir / "folder")));
    EXPECT_FALSE(platform::PathExists(PathUnits(mDir / "missing")));
    EXPECT_FALSE(platform::PathExists(PathUnits(mDir / "dangling")));
    EXPECT_FALSE(platform::PathExists(u""));
    // The text after a 0 unit must not be cut off into another, existing path.
    std::u16string hidden = PathUnits(mDir / "file") + std::u16string(u"\0/x", 3);
    // Cut at the zero unit, this path would be that of the existing "file" and the answer would be
    // true.
    EXPECT_FALSE(platform::PathExists(hidden));
}

TEST_F(FileManager, CopyOfAFileKeepsBytesAndModeAndHonoursTheFlag)
{
    WriteFileText(mDir / "a.txt", "alpha");
    // The execute bit is not set on a newly written file by default, so a copy that lost the mode
    // would show.
    fs::permissions(mDir / "a.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
    ASSERT_TRUE(platform::CopyPath(PathUnits(mDir / "a.txt"), PathUnits(mDir / "b.txt"), true));
    EXPECT_EQ(ReadFileText(mDir / "b.txt"), "alpha");
    EXPECT_EQ(fs::status(mDir / "b.txt").permissions(), fs::status(mDir / "a.txt").permissions());

    WriteFileText(mDir / "c.txt", "old");
    // The last argument is the fail-if-exists flag: with true the old c.txt survives, with false
    // the same copy replaces it.
    EXPECT_FALSE(platform::CopyPath(PathUnits(mDir / "a.txt"), PathUnits(mDir / "c.txt"), true));
    EXPECT_EQ(ReadFileText(mDir / "c.txt"), "old");
    EXPECT_TRUE(platform::CopyPath(PathUnits(mDir / "a.txt"), PathUnits(mDir / "c.txt"), false));
    EXPECT_EQ(ReadFileText(mDir / "c.txt"), "alpha");

    // A missing source must fail before anything is created at the target.
    EXPECT_FALSE(platform::CopyPath(PathUnits(mDir / "missing"), PathUnits(mDir / "d.txt"), false));
    EXPECT_FALSE(fs::exists(mDir / "d.txt"));
    // A dangling link at the target is an existing target: nothing is written through it.
    fs::create_symlink(mDir / "elsewhere", mDir / "link");
    EXPECT_FALSE(platform::CopyPath(PathUnits(mDir / "a.txt"), PathUnits(mDir / "link"), true));
    EXPECT_FALSE(fs::exists(mDir / "elsewhere"));
    // A file never replaces a folder, and a failed copy leaves no temporary file.
    fs::create_directory(mDir / "folder");
    // The flag permits replacing here, and the copy is still refused because the target is a
    // folder.
    EXPECT_FALSE(platform::CopyPath(PathUnits(mDir / "a.txt"), PathUnits(mDir / "folder"), false));
    // Comparing the whole listing catches a leftover temporary under whatever name.
    EXPECT_EQ(NamesIn(mDir), (std::set<std::string>{"a.txt", "b.txt", "c.txt", "folder", "link"}));
}

TEST_F(FileManager, CopyOfAFolderCopiesTheTreeWithLinksAsLinks)
{
    fs::create_directories(mDir / "src" / "sub");
    WriteFileText(mDir / "src" / "sub" / "deep.txt", "deep");
    fs::create_directory_symlink("..", mDir / "src" / "sub" / "up"); // a loop if followed
    // The target does not exist yet; the copy makes dst itself and fills it with what src
    // contains.
    ASSERT_TRUE(platform::CopyPath(PathUnits(mDir / "src"), PathUnits(mDir / "dst"), true));
    EXPECT_EQ(ReadFileText(mDir / "dst" / "sub" / "deep.txt"), "deep");
    EXPECT_TRUE(fs::is_symlink(mDir / "dst" / "sub" / "up"));
    // The link's text is copied as written, not resolved, so ".." in the copy leads to dst and no
    // longer to src.
    EXPECT_EQ(fs::read_symlink(mDir / "dst" / "sub" / "up"), "..");

    // Never onto an existing item, never into itself.
    EXPECT_FALSE(platform::CopyPath(PathUnits(mDir / "src"), PathUnits(mDir / "dst"), false));
    // A copy placed inside its own source would add to the tree while it is being walked. The next
    // check does the same one level deeper, where the target's direct parent is not the source
    // itself.
    EXPECT_FALSE(platform::CopyPath(PathUnits(mDir / "src"), PathUnits(mDir / "src" / "inner"), false));
    EXPECT_FALSE(
        platform::CopyPath(PathUnits(mDir / "src"), PathUnits(mDir / "src" / "sub" / "inner"), false));
    EXPECT_FALSE(fs::exists(mDir / "src" / "inner"));
}

TEST_F(FileManager, MoveNeverReplacesAndNeedsASource)
{
    WriteFileText(mDir / "a", "a");
    WriteFileText(mDir / "b", "b");
    // A plain POSIX rename would replace b without a word, so both contents are checked after the
    // refusal.
    EXPECT_FALSE(platform::MovePath(PathUnits(mDir / "a"), PathUnits(mDir / "b")));
    EXPECT_EQ(ReadFileText(mDir / "a"), "a");
    EXPECT_EQ(ReadFileText(mDir / "b"), "b");
    EXPECT_FALSE(platform::MovePath(PathUnits(mDir / "missing"), PathUnits(mDir / "c")));
    EXPECT_FALSE(fs::exists(mDir / "c"));
    // A colon and a space are ordinary characters in a name and must reach the disk unchanged.
    ASSERT_TRUE(platform::MovePath(PathUnits(mDir / "a"), PathUnits(mDir / "shot 12:30.png")));
    EXPECT_FALSE(fs::exists(mDir / "a"));
    EXPECT_EQ(ReadFileText(mDir / "shot 12:30.png"), "a");
}

// A rename cannot cross file systems, so the result has to come from a copy followed by removal of
// the source. What a rename would have kept, such as times and link texts, must therefore be
// carried over explicitly.
TEST_F(FileManager, MoveAcrossFileSystemsCopiesAndRemoves)
{
    TempFolder shm("/dev/shm");
    if (shm.Path().empty() || fs::status(shm.Path()).type() != fs::file_type::directory)
        GTEST_SKIP() << "no /dev/shm";
    // Both ways: disk to memory and back.
    const fs::path roots[2][2] = {{mDir, shm.Path()}, {shm.Path(), mDir}};
    // The second round uses the same names with the roles swapped, which is why the end of the
    // loop body clears both sides.
    for (const auto& [from, to] : roots) {
        fs::create_directories(from / "tree" / "sub");
        WriteFileText(from / "tree" / "sub" / "f.txt", "payload");
        fs::create_symlink("sub/f.txt", from / "tree" / "link");
        WriteFileText(from / "single", "one");
        // A fixed time far from the present, in whole seconds: a copy stamped with the time of the
        // move could not match it by chance.
        auto stamp = fs::file_time_type(std::chrono::seconds(1000000000));
        fs::last_write_time(from / "single", stamp);

        ASSERT_TRUE(platform::MovePath(PathUnits(from / "single"), PathUnits(to / "single")));
        EXPECT_FALSE(fs::exists(from / "single"));
        EXPECT_EQ(ReadFileText(to / "single"), "one");
        EXPECT_EQ(fs::last_write_time(to / "single"), stamp);

        ASSERT_TRUE(platform::MovePath(PathUnits(from / "tree"), PathUnits(to / "tree")));
        EXPECT_FALSE(fs::exists(from / "tree"));
        EXPECT_EQ(ReadFileText(to / "tree" / "sub" / "f.txt"), "payload");
        // A relative link keeps its text, so it now points to the file inside the moved tree.
        EXPECT_EQ(fs::read_symlink(to / "tree" / "link"), "sub/f.txt");

        // An existing target on the other side stays as it was.
        WriteFileText(from / "again", "new");
        // A refused move must leave the source too, as deleting it would lose the only copy of
        // "new".
        EXPECT_FALSE(platform::MovePath(PathUnits(from / "again"), PathUnits(to / "single")));
        EXPECT_EQ(ReadFileText(to / "single"), "one");
        EXPECT_EQ(ReadFileText(from / "again"), "new");

        fs::remove_all(to / "tree");
        fs::remove(to / "single");
        fs::remove(from / "again");
    }
    // After the clean-up in both rounds, anything still here would be a temporary left by a move.
    EXPECT_TRUE(NamesIn(shm.Path()).empty());
}

TEST_F(FileManager, RemoveTakesTreesAndLinksButNotWhatLinksPointTo)
{
    fs::create_directories(mDir / "tree" / "a" / "b");
    WriteFileText(mDir / "tree" / "a" / "b" / "f", "f");
    fs::create_directory(mDir / "kept");
    WriteFileText(mDir / "kept" / "inside", "x");
    // This link lies inside the tree to be removed and leads out of it; a removal that followed it
    // would empty "kept".
    fs::create_directory_symlink(mDir / "kept", mDir / "tree" / "to-kept");
    fs::create_directory_symlink(mDir / "kept", mDir / "link");
    fs::create_symlink(mDir / "gone", mDir / "dangling");

    EXPECT_TRUE(platform::RemovePath(PathUnits(mDir / "tree")));
    EXPECT_TRUE(platform::RemovePath(PathUnits(mDir / "link")));
    // A dangling link does not exist for PathExists, yet it is an entry in the folder and has to
    // go. The listing below proves that it did.
    EXPECT_TRUE(platform::RemovePath(PathUnits(mDir / "dangling")));
    // Removing what is not there counts as success, so the call can be repeated.
    EXPECT_TRUE(platform::RemovePath(PathUnits(mDir / "missing")));
    EXPECT_EQ(NamesIn(mDir), std::set<std::string>{"kept"});
    EXPECT_EQ(ReadFileText(mDir / "kept" / "inside"), "x");
}

TEST_F(FileManager, CreateFolderMakesExactlyOne)
{
    EXPECT_TRUE(platform::CreateFolder(PathUnits(mDir / "new")));
    EXPECT_TRUE(fs::is_directory(mDir / "new"));
    // Success when the name is already taken, whether by a folder or, as below, by a file that
    // stays a file. True alone does not tell the caller that a folder is there.
    EXPECT_TRUE(platform::CreateFolder(PathUnits(mDir / "new")));
    WriteFileText(mDir / "file", "x");
    EXPECT_TRUE(platform::CreateFolder(PathUnits(mDir / "file")));
    EXPECT_TRUE(fs::is_regular_file(mDir / "file"));
    // Missing parents are not created along the way; only the last part of the path would be.
    EXPECT_FALSE(platform::CreateFolder(PathUnits(mDir / "no" / "parent")));
    EXPECT_FALSE(fs::exists(mDir / "no"));
}

TEST_F(FileManager, ListingIsSortedWithFolderFlagsAndHiddenEntries)
{
    // The set mixes upper and lower case, a hidden name and one that is not UTF-8, to fix how each
    // is ordered and spelled.
    for (const char* name : {"b.png", "A.png", ".hidden", "a.png", "shot 12:30.png", "latin\xE9"})
        WriteFileText(mDir / name, "x");
    fs::create_directory(mDir / "Folder");
    fs::create_directory_symlink(mDir / "Folder", mDir / "link-to-folder");

    std::vector<platform::FolderEntry> entries;
    ASSERT_TRUE(platform::ListFolder(PathUnits(mDir), entries));
    std::vector<std::u16string> names;
    std::vector<bool> flags;
    for (const auto& e : entries) {
        names.push_back(e.name);
        flags.push_back(e.isFolder);
    }
    // Case is ignored in the order, so Folder comes after b.png; names that differ only in case
    // still have a fixed order, A.png before a.png. Hidden entries are listed like the others.
    EXPECT_EQ(names, (std::vector<std::u16string>{u".hidden", u"A.png", u"a.png", u"b.png", u"Folder",
                                                  std::u16string(u"latin\xDCE9"), u"link-to-folder",
                                                  u"shot 12:30.png"}));
    // Only the fifth entry, Folder, is flagged. The link to it, seventh, is not, which is what
    // keeps a recursive caller out of links.
    EXPECT_EQ(flags, (std::vector<bool>{false, false, false, false, true, false, false, false}));

    // A name that is not UTF-8 comes back in a form that still names the file.
    EXPECT_TRUE(platform::RemovePath(PathUnits(mDir) + u"/" + names[5]));
    EXPECT_FALSE(fs::exists(mDir / "latin\xE9"));
}

TEST_F(FileManager, ListingOfEmptyFoldersFilesAndMissingPaths)
{
    // The list starts with an entry in it to show that listing an empty folder clears what the
    // caller passed.
    std::vector<platform::FolderEntry> entries{{u"stale", true}};
    fs::create_directory(mDir / "empty");
    EXPECT_TRUE(platform::ListFolder(PathUnits(mDir / "empty"), entries));
    EXPECT_TRUE(entries.empty());
    WriteFileText(mDir / "file", "x");
    // A file is no folder to list, so this fails rather than answering an empty list.
    EXPECT_FALSE(platform::ListFolder(PathUnits(mDir / "file"), entries));
    EXPECT_FALSE(platform::ListFolder(PathUnits(mDir / "missing"), entries));
}

TEST_F(FileManager, AWalkOverListingsNeverEntersALinkLoop)
{
    fs::create_directories(mDir / "top" / "mid");
    WriteFileText(mDir / "top" / "mid" / "leaf", "x");
    fs::create_directory_symlink(mDir / "top", mDir / "top" / "mid" / "loop");
    // A link to a link: loop2 leads to loop, which leads back to top.
    fs::create_directory_symlink("loop", mDir / "top" / "mid" / "loop2");

    int visited = 0;
    // Recurses the way a caller would, entering whatever is flagged as a folder. The real tree
    // reaches depth 1, with top at 0 and mid at 1, so depth 8 can only come from following a link.
    // The ASSERT then returns from that call, which ends the descent.
    std::function<void(const std::u16string&, int)> walk = [&](const std::u16string& folder, int depth) {
        ASSERT_LT(depth, 8) << "the walk followed a link";
        std::vector<platform::FolderEntry> entries;
        ASSERT_TRUE(platform::ListFolder(folder, entries));
        for (const auto& e : entries) {
            ++visited;
            if (e.isFolder)
                walk(folder + u"/" + e.name, depth + 1);
        }
    };
    walk(PathUnits(mDir / "top"), 0);
    EXPECT_EQ(visited, 4); // mid, leaf, loop, loop2
}

TEST_F(FileManager, ResolvingGivesTheRealPathAndStatus)
{
    fs::create_directory(mDir / "real");
    WriteFileText(mDir / "real" / "f", "12345");
    fs::create_directory_symlink(mDir / "real", mDir / "alias");
    platform::FileStatus status;
    ASSERT_TRUE(platform::ResolvePath(PathUnits(mDir / "alias" / "f"), status));
    // The temporary folder's own path may pass through a link, so it is made canonical before
    // comparing.
    EXPECT_EQ(status.path, PathUnits(fs::canonical(mDir) / "real" / "f"));
    EXPECT_EQ(status.size, 5);
    EXPECT_FALSE(status.isFolder);
    // The same status object is used again, so isFolder has to be written anew: it was false for
    // the file.
    ASSERT_TRUE(platform::ResolvePath(PathUnits(mDir / "alias"), status));
    EXPECT_TRUE(status.isFolder);
    EXPECT_FALSE(platform::ResolvePath(PathUnits(mDir / "missing"), status));
}

// Folder paths end in '/', and the system follows a final link when a separator comes
// after it: removing or moving such a path must still take the link, never what is in
// the folder it points to.
TEST_F(FileManager, ALinkToAFolderIsRemovedAndMovedAsALinkWhateverItsSeparators)
{
    fs::create_directory(mDir / "kept");
    WriteFileText(mDir / "kept" / "inside", "x");
    // Runs with no, one and two separators, since stripping a single one would still leave "//"
    // following the link.
    for (const char* suffix : {"", "/", "//"}) {
        SCOPED_TRACE(suffix);
        // Each call under test consumes the link, so it is made again before the next.
        fs::create_directory_symlink(mDir / "kept", mDir / "link");
        EXPECT_TRUE(platform::RemovePath(PathUnits(mDir / "link") + PathFromAscii(suffix)));
        EXPECT_FALSE(fs::is_symlink(mDir / "link"));
        fs::create_directory_symlink(mDir / "kept", mDir / "link");
        EXPECT_TRUE(platform::RemoveFile(PathUnits(mDir / "link") + PathFromAscii(suffix)));
        EXPECT_FALSE(fs::is_symlink(mDir / "link"));
        fs::create_directory_symlink(mDir / "kept", mDir / "link");
        // The target carries the suffix as well, although nothing exists there yet.
        EXPECT_TRUE(platform::MovePath(PathUnits(mDir / "link") + PathFromAscii(suffix),
                                       PathUnits(mDir / "moved") + PathFromAscii(suffix)));
        EXPECT_TRUE(fs::is_symlink(mDir / "moved"));
        fs::remove(mDir / "moved");
        EXPECT_EQ(NamesIn(mDir), std::set<std::string>{"kept"});
        EXPECT_EQ(ReadFileText(mDir / "kept" / "inside"), "x");
    }
    // A file path with a separator at its end names nothing.
    WriteFileText(mDir / "file", "f");
    // With the separator the path names no item, so removal succeeds as it does for a missing
    // path, and the file itself stays. The move fails instead, because it needs a source.
    EXPECT_TRUE(platform::RemovePath(PathUnits(mDir / "file") + u"/"));
    EXPECT_FALSE(platform::MovePath(PathUnits(mDir / "file") + u"/", PathUnits(mDir / "other")));
    EXPECT_EQ(ReadFileText(mDir / "file"), "f");

    TempFolder shm("/dev/shm");
    if (shm.Path().empty())
        GTEST_SKIP() << "no /dev/shm";
    fs::create_directory_symlink(mDir / "kept", mDir / "link");
    // Here a rename is not possible, so the link has to be recreated on the other side; following
    // it would turn it into a copy of the folder.
    ASSERT_TRUE(platform::MovePath(PathUnits(mDir / "link") + u"/", PathUnits(shm.Path() / "link") + u"/"));
    // The link made there still holds the full path of "kept", whose contents are untouched.
    EXPECT_EQ(fs::read_symlink(shm.Path() / "link"), mDir / "kept");
    EXPECT_FALSE(fs::is_symlink(mDir / "link"));
    EXPECT_EQ(ReadFileText(mDir / "kept" / "inside"), "x");
}
