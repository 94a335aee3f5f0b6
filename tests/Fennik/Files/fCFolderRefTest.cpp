/*
 * Checks the path rules of folder references and what they do on a real disk. The first tests work
 * on path texts: setting, appending, splitting and comparing them, with a trailing '/' marking a
 * folder. The later ones build a TempFolder and check creation, the write test and opening in the
 * desktop against it. Many cases give an output object an old value first, because whether a
 * failed call clears it, keeps it or returns null differs from method to method.
 */
#include "Fennik/Files/fCFolderRef.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "Fennik/Files/fCFRef.h"
#include "platform/Desktop.h"
#include "tests/support/FakeApp.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestText.h"

namespace fs = std::filesystem;

TEST(fCFolderRef, PathsEndWithOneSeparatorAndKeepTheirCharacters)
{
    struct Case
    {
        std::u16string in, out;
    };
    const Case cases[] = {
        {u"", u""},           {u"/a/b", u"/a/b/"},
        {u"/a/b/", u"/a/b/"}, {u"/shots/12:30", u"/shots/12:30/"}, // ':' and '\' are parts of Linux names
        {u"a\\b", u"a\\b/"},
    };
    // SetPath adds a '/' only where one is missing: "/a/b" and "/a/b/" both end as "/a/b/". Empty
    // text stays empty, since a lone '/' would turn it into the root folder.
    for (const Case& c : cases) {
        fCFolderRef folder;
        EXPECT_EQ(folder.SetPath(F(c.in)), kNoErr);
        EXPECT_EQ(Text(folder.GetPath()), c.out) << std::string(c.in.begin(), c.in.end());
        EXPECT_EQ(folder.GetKind(), fCBasePath::kFolderReference);
    }
    EXPECT_EQ(Text(fCFolderRef(F(u"/a/b")).GetPath()), u"/a/b"); // the text constructor stores as given
}

TEST(fCFolderRef, ProgramTextsNameFoldersInsideTheApplication)
{
    FakeApp app;
    // This is the base that SetFolderReference puts before its text, and it already ends in '/'.
    app.contents = u"/opt/velmora/share/velmora/";
    fCFolderRef folder;
    // In a program text ':' separates levels, unlike in SetPath, where it is part of a name. The
    // closing ':' adds no empty level.
    ASSERT_EQ(folder.SetFolderReference(F(u"Resources:Languages:"), 0), kNoErr);
    EXPECT_EQ(Text(folder.GetPath()), u"/opt/velmora/share/velmora/Resources/Languages/");
    // A leading '/' does not make a program text absolute: the result still lies below the
    // contents folder, not at the root of the disk.
    ASSERT_EQ(folder.SetFolderReference(F(u"/Stencils"), 0), kNoErr);
    EXPECT_EQ(Text(folder.GetPath()), u"/opt/velmora/share/velmora/Stencils/");
    ASSERT_EQ(folder.SetFolderReference(fCString(), 0), kNoErr);
    EXPECT_EQ(Text(folder.GetPath()), u"/opt/velmora/share/velmora/");

    // AppendFolder goes down the levels of a program text.
    ASSERT_EQ(folder.AppendFolder(F(u"Resources:Tracing Images:")), kNoErr);
    EXPECT_EQ(Text(folder.GetPath()), u"/opt/velmora/share/velmora/Resources/Tracing Images/");
    // Empty text and a text made only of separators hold no level, so both succeed and leave the
    // path as it was.
    ASSERT_EQ(folder.AppendFolder(fCString()), kNoErr);
    ASSERT_EQ(folder.AppendFolder(F(u":::")), kNoErr);
    EXPECT_EQ(Text(folder.GetPath()), u"/opt/velmora/share/velmora/Resources/Tracing Images/");
    // Appending to an empty reference gives the relative "sub/"; neither the root nor the
    // application folder is put before it.
    fCFolderRef empty;
    ASSERT_EQ(empty.AppendFolder(F(u":sub:")), kNoErr);
    EXPECT_EQ(Text(empty.GetPath()), u"sub/");
}

TEST(fCFolderRef, NamesAppendedToAFolderAreOneItemOfIt)
{
    const fCFolderRef folder(F(u"/home/ann/Pictures/"));
    // Good names, ':' and '\' included, name the item inside the folder.
    for (const std::u16string name : {u"cat.png", u"shot 12:30.png", u"back\\slash", u"..hidden", u".x"}) {
        fCFRef file;
        EXPECT_EQ(folder.GetFileRef(F(name), file), kNoErr);
        EXPECT_EQ(Text(file.GetPath()), u"/home/ann/Pictures/" + name);
        // The New... methods hand over an object that the caller must delete, hence the
        // unique_ptr.
        std::unique_ptr<fCFRef> made(folder.NewFileRef(F(name)));
        ASSERT_TRUE(made);
        EXPECT_EQ(Text(made->GetPath()), u"/home/ann/Pictures/" + name);
        fCFolderRef sub;
        EXPECT_EQ(folder.GetSubFolder(F(name), sub), kNoErr);
        EXPECT_EQ(Text(sub.GetPath()), u"/home/ann/Pictures/" + name + u"/");
    }
    // Names that would leave the folder, reach into another, or name nothing.
    const std::u16string bad[] = {
        u"", u".", u"..", u"../secret", u"a/b", u"/etc/passwd", std::u16string(u"a\0b", 3)};
    for (const std::u16string& name : bad) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        fCString text;
        // The length goes along so that the zero inside "a\0b" is not taken for the end. Cut
        // there, the name would be "a", which is a good one.
        text.Assign(name.data(), int32_t(name.size()));
        // The output starts with a usable path, so the checks below show that a refused name also
        // clears it. A caller that overlooks the error is then not left working on the old item.
        fCFRef file(F(u"/old"));
        EXPECT_EQ(folder.GetFileRef(text, file), kErrBadParam);
        EXPECT_FALSE(file.IsValid());
        EXPECT_EQ(folder.NewFileRef(text), nullptr);
        fCFolderRef sub(F(u"/old/"));
        EXPECT_EQ(folder.GetSubFolder(text, sub), kErrBadParam);
        EXPECT_FALSE(sub.IsValid());
        EXPECT_EQ(folder.NewSubFolder(text), nullptr);
        fCFolderRef appended(folder);
        // AppendFolder takes empty text as nothing to append and succeeds, while GetSubFolder
        // refuses it, so the empty name is left out here.
        if (!name.empty()) {
            EXPECT_EQ(appended.AppendFolder(text), kErrBadParam);
            // AppendFolder changes the folder itself, so on failure it keeps the path instead of
            // clearing it.
            EXPECT_EQ(Text(appended.GetPath()), u"/home/ann/Pictures/");
        }
    }
    fCFolderRef appended(folder);
    // An empty level is accepted at the ends of a program text, as in ":sub:", but not between two
    // names. The good level "a" before the bad one is not kept either: the text is appended whole
    // or not at all.
    EXPECT_EQ(appended.AppendFolder(F(u"a::b")), kErrBadParam);
    EXPECT_EQ(appended.AppendFolder(F(u"a:..:b")), kErrBadParam);
    EXPECT_EQ(Text(appended.GetPath()), u"/home/ann/Pictures/");
}

TEST(fCFolderRef, NamesParentsAndParts)
{
    fCFolderRef folder(F(u"/x/My.Folder/"));
    // GetName leaves out the extension, so "My.Folder" gives "My"; a caller that needs the whole
    // last level must take it from the path.
    EXPECT_EQ(Text(folder.GetName()), u"My");
    EXPECT_EQ(Text(fCFolderRef(F(u"/x/Stencils/")).GetName()), u"Stencils");
    EXPECT_EQ(Text(fCFolderRef().GetName()), u"");
    EXPECT_EQ(Text(folder.GetVolumeName()), u"/");
    EXPECT_EQ(Text(folder.GetParentPath()), u"/x/");

    struct Case
    {
        std::u16string path;
        error result;
        std::u16string parent;
    };
    // A parent exists only for a path that starts at '/' and has at least one level: "/a/" gives
    // "/", but the root, the empty path and a relative path give kErrHandled.
    const Case cases[] = {
        {u"/Users/me/Docs/", kNoErr, u"/Users/me/"}, {u"/a/", kNoErr, u"/"},
        {u"/", kErrHandled, u"unchanged/"},          {u"", kErrHandled, u"unchanged/"},
        {u"relative/", kErrHandled, u"unchanged/"},
    };
    for (const Case& c : cases) {
        fCFolderRef parent(F(u"unchanged/"));
        EXPECT_EQ(fCFolderRef(F(c.path)).GetParentFolder(parent), c.result);
        EXPECT_EQ(Text(parent.GetPath()), c.parent);
        std::unique_ptr<fCFolderRef> made(fCFolderRef(F(c.path)).NewParentFolder());
        EXPECT_EQ(made != nullptr, c.result == kNoErr);
        // The three parent calls fail in different ways: GetParentFolder leaves its argument
        // alone, NewParentFolder returns null, and GetParent, which is given a valid path here,
        // makes it invalid.
        fCFolderRef out(F(u"/old/"));
        fCFolderRef(F(c.path)).GetParent(out);
        EXPECT_EQ(out.IsValid(), c.result == kNoErr);
    }

    fCFolderRef rebuilt(F(u"/Volumes/Disk/Archive.old/"));
    EXPECT_EQ(rebuilt.SetName(fCString()), kErrBadParam);
    EXPECT_EQ(fCFolderRef().SetName(F(u"x")), kErrInvalidObject);
    // Setting one part rebuilds the path from volume, folders and name. The volume was "/"
    // already, yet ".old" is lost, because the name is taken without its extension.
    ASSERT_EQ(rebuilt.SetVolumeName(F(u"/")), kNoErr);
    EXPECT_EQ(Text(rebuilt.GetPath()), u"/Volumes/Disk/Archive/"); // the name's extension is not kept
    ASSERT_EQ(rebuilt.SetName(F(u"New")), kNoErr);
    EXPECT_EQ(Text(rebuilt.GetPath()), u"/Volumes/Disk/New/");
    // The folders are everything between volume and name, so "Volumes/Disk/" is replaced as a
    // whole and "New" stays. The text has no leading '/', as the volume supplies it.
    ASSERT_EQ(rebuilt.SetFolders(F(u"home/ann/")), kNoErr);
    EXPECT_EQ(Text(rebuilt.GetPath()), u"/home/ann/New/");

    fCFRef file(F(u"/home/ann/cat.png"));
    fCFolderRef holder;
    ASSERT_EQ(file.GetFolderRef(holder), kNoErr);
    EXPECT_EQ(Text(holder.GetPath()), u"/home/ann/");
}

TEST(fCFolderRef, InsideComparesTheTextsExactly)
{
    fCFolderRef inner(F(u"/a/bc/"));
    // A folder counts as inside itself.
    EXPECT_EQ(inner.IsInside(fCFolderRef(F(u"/a/bc/"))), 1);
    EXPECT_EQ(inner.IsInside(fCFolderRef(F(u"/a/"))), 1);
    // The closing '/' is what keeps "/a/b/" from matching the start of "/a/bc/".
    EXPECT_EQ(inner.IsInside(fCFolderRef(F(u"/a/b/"))), 0);
    EXPECT_EQ(inner.IsInside(fCFolderRef(F(u"/a/b"))), 1); // a text without its '/' is a prefix
    EXPECT_EQ(inner.IsInside(fCFolderRef(F(u"/A/"))), 0);  // Linux names differ by case
    EXPECT_EQ(fCFolderRef(F(u"/a/")).IsInside(inner), 0);
    // The empty text is a prefix of any text, so an empty reference contains every folder; callers
    // that mean "no folder" must test for it first.
    EXPECT_EQ(inner.IsInside(fCFolderRef()), 1);
}

TEST(fCFolderRef, CreateMakesEveryMissingParent)
{
    TempFolder temp;
    ASSERT_TRUE(temp.IsMade());
    fCFolderRef deep(PathText(temp / "a/b/My.Folder", true));
    EXPECT_FALSE(deep.Exists());
    ASSERT_EQ(deep.Create(), kNoErr);
    EXPECT_TRUE(fs::is_directory(temp / "a/b/My.Folder"));
    EXPECT_TRUE(deep.GetFSRef()->isFolder);
    // Creating a folder that is already there succeeds, so callers need not ask Exists first.
    EXPECT_EQ(deep.Create(), kNoErr);

    // A plain file in the way makes Create fail both as the last level and as a parent further up.
    WriteFileText(temp / "file", "x");
    EXPECT_EQ(fCFolderRef(PathText(temp / "file", true)).Create(), kErrObjectCreation);
    EXPECT_EQ(fCFolderRef(PathText(temp / "file/below", true)).Create(), kErrObjectCreation);
    // Relative and empty paths get kErrHandled, which tells them apart from a failure on the disk
    // itself.
    EXPECT_EQ(fCFolderRef(F(u"relative/missing/")).Create(), kErrHandled);
    EXPECT_EQ(fCFolderRef().Create(), kErrHandled);
}

TEST(fCFolderRef, WritableTestLeavesTheUsersFilesAndLinksAlone)
{
    TempFolder temp;
    ASSERT_TRUE(temp.IsMade());
    fs::create_directory(temp / "folder");
    fs::create_directory(temp / "outside");
    WriteFileText(temp / "folder/test.tst", "the user's own file");
    WriteFileText(temp / "outside/precious", "keep me");
    // Both links lead out of the folder. A write test that opened one of them for writing would
    // change "precious", so the test must not follow a link that happens to bear its file's name.
    fs::create_symlink(temp / "outside/precious", temp / "folder/test.tst.link");
    fs::create_symlink(temp / "outside/precious", temp / "folder/.velmora-write-test-link");
    const std::set<std::string> before = NamesIn(temp / "folder");

    fCFolderRef folder(PathText(temp / "folder", true));
    EXPECT_EQ(folder.IsWritable(), 1);
    // Equal name sets show two things at once: no test file is left behind, and none of the user's
    // entries was removed. The contents need their own checks, since overwriting keeps the names.
    EXPECT_EQ(NamesIn(temp / "folder"), before);
    EXPECT_EQ(ReadFileText(temp / "folder/test.tst"), "the user's own file");
    EXPECT_EQ(ReadFileText(temp / "outside/precious"), "keep me");

    EXPECT_EQ(fCFolderRef(PathText(temp / "missing", true)).IsWritable(), 0);
    EXPECT_EQ(fCFolderRef().IsWritable(), 0);
}

TEST(fCFolderRef, WritableTestAnswersFalseInAReadOnlyFolder)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser may write into any folder";
    TempFolder temp;
    ASSERT_TRUE(temp.IsMade());
    fs::create_directory(temp / "locked");
    // Mode 0555 takes away writing but leaves reading and searching, so NamesIn can still list the
    // folder below.
    ASSERT_EQ(chmod((temp / "locked").c_str(), 0555), 0);
    EXPECT_EQ(fCFolderRef(PathText(temp / "locked", true)).IsWritable(), 0);
    EXPECT_TRUE(NamesIn(temp / "locked").empty());
}

TEST(fCFolderRef, OpenWithSystemHandsTheFolderToTheDesktop)
{
    TempFolder temp;
    ASSERT_TRUE(temp.IsMade());
    fs::create_directory(temp / "My Folder");
    std::vector<std::u16string> opened;
    // The hook stands in for the real desktop. A lambda without captures can be passed as a plain
    // function pointer, so the vector travels through the user argument.
    platform::SetOpenHook(
        [](std::u16string_view url, void* user) {
            static_cast<std::vector<std::u16string>*>(user)->emplace_back(url);
            return true;
        },
        &opened);
    error shown = fCFolderRef(PathText(temp / "My Folder", true)).OpenWithSystem();
    error missing = fCFolderRef(PathText(temp / "missing", true)).OpenWithSystem();
    // The hook goes before the first check, because a failing ASSERT returns from the test and
    // would leave a pointer to the dead vector installed.
    platform::SetOpenHook(nullptr, nullptr);
    EXPECT_EQ(shown, kNoErr);
    EXPECT_EQ(missing, kErrFileNotFound);
    // One entry for two calls shows that the missing folder was refused before it reached the
    // desktop.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].substr(0, 8), u"file:///");
    EXPECT_NE(opened[0].find(u"My%20Folder"), std::u16string::npos);
}
