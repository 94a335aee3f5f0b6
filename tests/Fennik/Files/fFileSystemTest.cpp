/*
 * Checks the calls that find special folders and that test, delete, copy, move, create, list and
 * launch files, against real files on the disk. The fixture gives each test its own temporary
 * folder, from which Ref and Folder build the references to pass in; the outcome is then looked up
 * with std::filesystem. Environment variables and the opening hook belong to the whole process, so
 * ScopedEnv and CapturedOpens set them for one scope and undo that in their destructors. A FakeApp
 * supplies the base where a path is given as text.
 */
#include "Fennik/Files/fFileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "Fennik/Files/fFileManager.h"
#include "platform/Desktop.h"
#include "platform/FileManager.h"
#include "tests/support/FakeApp.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestText.h"

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the scope, then puts the old value back.
class ScopedEnv
{
public:
    // The old value is copied before setenv runs, because the pointer from getenv may not survive
    // a change of the environment. The name is kept as a bare pointer and must outlive the object,
    // which a literal does.
    ScopedEnv(const char* name, const std::string& value) : mName(name)
    {
        if (const char* old = std::getenv(name))
            mOld = old;
        setenv(name, value.c_str(), 1);
    }
    // An empty optional means the variable was not set, which differs from set but empty, so it is
    // removed again. Scopes for the same variable may nest: destructors run in reverse order, and
    // the inner one puts back the outer one's value.
    ~ScopedEnv()
    {
        if (mOld)
            setenv(mName, mOld->c_str(), 1);
        else
            unsetenv(mName);
    }

private:
    const char* mName;
    std::optional<std::string> mOld;
};

// Captures what would be opened with the system.
class CapturedOpens
{
public:
    // The hook receives this object's address as its user pointer, so the object must stay where
    // it is until the destructor takes the hook away. That resets the hook to none rather than to
    // an earlier one, so two captures must not overlap.
    CapturedOpens()
    {
        platform::SetOpenHook(
            [](std::u16string_view url, void* user) {
                // The view is copied into a string of our own, since the text behind it may be
                // gone after the call. Answering true reports the address as opened.
                static_cast<CapturedOpens*>(user)->urls.emplace_back(url);
                return true;
            },
            this);
    }
    ~CapturedOpens() { platform::SetOpenHook(nullptr, nullptr); }
    std::vector<std::u16string> urls;
};

class FileSystem : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(mTemp.IsMade()); }
    fCFRef Ref(const std::string& name) const { return fCFRef(PathText(mTemp / name)); }
    fCFolderRef Folder(const std::string& name) const { return fCFolderRef(PathText(mTemp / name, true)); }

    TempFolder mTemp;
};

template <typename T>
void DeleteAll(fCArray<T*>& items)
{
    for (T* item : items)
        delete item;
    items.RemoveAll();
}

} // namespace

TEST_F(FileSystem, SpecialFoldersFollowTheXdgRules)
{
    fs::create_directories(mTemp / "home/Docs Here");
    fs::create_directories(mTemp / "config");
    // HOME will point into the temporary folder, so $HOME/Docs Here must come out as home/Docs
    // Here, space included. There is no music line here, and the test expects no home/Music to
    // appear.
    WriteFileText(mTemp / "config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs Here\"\n");
    ScopedEnv home("HOME", (mTemp / "home").native());
    ScopedEnv config("XDG_CONFIG_HOME", (mTemp / "config").native());
    ScopedEnv data("XDG_DATA_HOME", (mTemp / "data/share").native());

    fCFolderRef folder;
    ASSERT_EQ(GetPreferencesFolder(folder), kNoErr);
    EXPECT_EQ(Text(folder.GetPath()), Text(PathText(mTemp / "config", true)));
    ASSERT_EQ(GetApplicationSupportFolder(folder), kNoErr); // made when missing
    EXPECT_EQ(Text(folder.GetPath()), Text(PathText(mTemp / "data/share", true)));
    EXPECT_TRUE(fs::is_directory(mTemp / "data/share"));
    ASSERT_EQ(GetDocumentsFolder(folder), kNoErr);
    EXPECT_EQ(Text(folder.GetPath()), Text(PathText(mTemp / "home/Docs Here", true)));

    // A missing music folder is not made; the folder reference keeps its path.
    EXPECT_EQ(GetMusicFolder(folder), kErrObjectCreation);
    EXPECT_EQ(Text(folder.GetPath()), Text(PathText(mTemp / "home/Docs Here", true)));
    EXPECT_FALSE(fs::exists(mTemp / "home/Music"));

    // A relative XDG value is ignored.
    ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");
    // With the relative value set aside, the folder falls back to .config under HOME, not to the
    // absolute value that the outer scope had set.
    ASSERT_EQ(GetPreferencesFolder(folder), kNoErr);
    EXPECT_EQ(Text(folder.GetPath()), Text(PathText(mTemp / "home/.config", true)));
}

TEST_F(FileSystem, TemporaryFolderIsPrivateToTheRun)
{
    fCFolderRef first, second;
    ASSERT_EQ(GetTemporaryFolder(first), kNoErr);
    ASSERT_EQ(GetTemporaryFolder(second), kNoErr);
    EXPECT_EQ(Text(first.GetPath()), Text(second.GetPath()));
    std::string bytes;
    ASSERT_TRUE(platform::PathToBytes(Text(first.GetPath()), bytes));
    struct stat st;
    // lstat does not follow a link, so a link to a folder would fail the S_ISDIR test. The mask
    // 0777 drops the file type and leaves the permissions: 0700 gives the owner full access and
    // others none.
    ASSERT_EQ(lstat(bytes.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(first.IsWritable(), 1);
}

TEST_F(FileSystem, ExistenceTests)
{
    fs::create_directory(mTemp / "folder");
    WriteFileText(mTemp / "file", "x");
    EXPECT_TRUE(FileExists(Ref("folder"))); // a file reference naming a folder
    EXPECT_TRUE(FileExists(Ref("file")));
    EXPECT_FALSE(FileExists(Ref("missing")));
    EXPECT_TRUE(FolderExists(Folder("folder")));
    EXPECT_TRUE(FileExistsRelative(fCFRelative(PathText(mTemp / "file"), 0)));

    FakeApp app;
    // The calls that take text instead of a reference start from this base; a ':' in the text
    // counts as a folder separator like '/'.
    app.contents = PathText(mTemp.Path(), true);
    EXPECT_TRUE(FileExistsAtPath(F(u"file"), 0));
    EXPECT_TRUE(AppFolderExists(F(u"/folder"), 0)); // one '/' between base and text
    EXPECT_TRUE(AppFolderExists(F(u"folder:"), 0));
    EXPECT_FALSE(AppFolderExists(F(u"missing"), 0));
}

TEST_F(FileSystem, DeletingRemovesOneFileAndNeverAFolderOrALinksTarget)
{
    fs::create_directories(mTemp / "folder/inner");
    WriteFileText(mTemp / "folder/inner/kept", "x");
    WriteFileText(mTemp / "file", "x");
    WriteFileText(mTemp / "target", "keep me");
    fs::create_symlink(mTemp / "target", mTemp / "link");
    fs::create_symlink(mTemp / "folder", mTemp / "folderlink");

    // A missing file is a success, since nothing is left to delete.
    EXPECT_EQ(DeleteFile(Ref("missing")), kNoErr);
    EXPECT_EQ(DeleteFile(Ref("file")), kNoErr);
    EXPECT_FALSE(fs::exists(mTemp / "file"));
    EXPECT_EQ(DeleteFile(Ref("link")), kNoErr);
    EXPECT_FALSE(fs::is_symlink(mTemp / "link"));
    EXPECT_EQ(ReadFileText(mTemp / "target"), "keep me");
    EXPECT_EQ(DeletePath(PathText(mTemp / "folderlink")), kNoErr);
    EXPECT_FALSE(fs::is_symlink(mTemp / "folderlink"));

    // A folder is never removed as a file, whichever way it is named.
    EXPECT_EQ(DeleteFile(Ref("folder")), kErrStreamReadWrite);
    EXPECT_EQ(DeletePath(PathText(mTemp / "folder", true)), kErrStreamReadWrite);
    EXPECT_EQ(DeleteFileRelative(fCFRelative(PathText(mTemp / "folder"), 0)), kErrStreamReadWrite);
    EXPECT_EQ(DeleteFileInFolder(Folder("folder"), F(u"inner")), kErrStreamReadWrite);
    EXPECT_TRUE(fs::exists(mTemp / "folder/inner/kept"));

    // A name that would leave the folder deletes nothing.
    fs::create_directory(mTemp / "box");
    // The path box/../target leads to a real file one level up, so the error alone is not enough
    // and its text is read back. The plain name below succeeds in the same folder.
    EXPECT_EQ(DeleteFileInFolder(Folder("box"), F(u"../target")), kErrStreamReadWrite);
    EXPECT_EQ(ReadFileText(mTemp / "target"), "keep me");
    WriteFileText(mTemp / "box/step.tmp", "x");
    EXPECT_EQ(DeleteFileInFolder(Folder("box"), F(u"step.tmp")), kNoErr);
    EXPECT_FALSE(fs::exists(mTemp / "box/step.tmp"));
}

TEST_F(FileSystem, FolderTreeRemovalNeverFollowsLinks)
{
    fs::create_directories(mTemp / "own/a/b");
    fs::create_directories(mTemp / "outside");
    WriteFileText(mTemp / "own/a/b/f", "x");
    WriteFileText(mTemp / "outside/precious", "keep me");
    // The tree holds a link to a folder and a link to a file, at different depths. Removal has to
    // drop the links themselves; going through the first would empty outside.
    fs::create_symlink(mTemp / "outside", mTemp / "own/a/folderlink");
    fs::create_symlink(mTemp / "outside/precious", mTemp / "own/filelink");
    fs::create_symlink(mTemp / "outside", mTemp / "ownlink");

    EXPECT_EQ(DeleteFolderTree(Folder("ownlink")), kErrStreamReadWrite); // a link is no folder of ours
    EXPECT_EQ(DeleteFolderTree(Folder("own")), kNoErr);
    EXPECT_FALSE(fs::exists(mTemp / "own"));
    EXPECT_EQ(ReadFileText(mTemp / "outside/precious"), "keep me");
    EXPECT_EQ(DeleteFolderTree(Folder("own")), kNoErr); // nothing there
    EXPECT_EQ(DeleteFolderTree(fCFolderRef(F(u"/"))), kErrStreamReadWrite);
}

// Folder paths end in '/': removing one that is a link takes the link, answers
// success and leaves the folder it points to whole.
TEST_F(FileSystem, RemovingAFolderPathThatIsALinkRemovesOnlyTheLink)
{
    fs::create_directories(mTemp / "outside/sub");
    WriteFileText(mTemp / "outside/sub/precious", "keep me");
    fs::create_directory_symlink(mTemp / "outside", mTemp / "link");
    // With the closing '/' the system looks a path up through the link to the folder behind it, so
    // this case differs from deleting the bare link path. The call answers 1 for success, not
    // kNoErr.
    EXPECT_EQ(FileManagerRemovePath(PathText(mTemp / "link", true)), 1);
    EXPECT_FALSE(fs::is_symlink(mTemp / "link"));
    EXPECT_EQ(ReadFileText(mTemp / "outside/sub/precious"), "keep me");
}

TEST_F(FileSystem, CopyAndMoveIntoFolders)
{
    fs::create_directory(mTemp / "dest");
    WriteFileText(mTemp / "photo.png", "png");
    WriteFileText(mTemp / "notes", "text");
    WriteFileText(mTemp / "dest/existing", "old");

    // With the flag an existing target is never touched.
    EXPECT_EQ(CopyFile(Ref("photo.png"), Ref("dest/existing"), 1), kErrBadParam);
    EXPECT_EQ(ReadFileText(mTemp / "dest/existing"), "old");
    EXPECT_EQ(ReadFileText(mTemp / "photo.png"), "png");
    EXPECT_EQ(CopyFile(Ref("photo.png"), Ref("dest/existing"), 0), kNoErr);
    EXPECT_EQ(ReadFileText(mTemp / "dest/existing"), "png");

    EXPECT_EQ(CopyFileToFolder(Ref("notes"), Folder("dest"), 1), kNoErr); // no extension: its title
    EXPECT_EQ(ReadFileText(mTemp / "dest/notes"), "text");

    // The name must be a bare file name: both the climb with .. and the sub-folder are refused,
    // and the source stays. An empty name keeps the source's own, so photo.png arrives as
    // photo.png.
    EXPECT_EQ(MoveFileToFolder(Ref("photo.png"), Folder("dest"), F(u"../escaped.png")), kErrBadParam);
    EXPECT_EQ(MoveFileToFolder(Ref("photo.png"), Folder("dest"), F(u"sub/x.png")), kErrBadParam);
    EXPECT_TRUE(fs::exists(mTemp / "photo.png"));
    EXPECT_EQ(MoveFileToFolder(Ref("photo.png"), Folder("dest"), fCString()), kNoErr);
    EXPECT_EQ(ReadFileText(mTemp / "dest/photo.png"), "png");
    EXPECT_EQ(MoveFileToFolder(Ref("dest/photo.png"), Folder(""), F(u"renamed")), kNoErr);
    EXPECT_EQ(ReadFileText(mTemp / "renamed"), "png");
    // A move never replaces its target.
    EXPECT_EQ(MoveFile(Ref("renamed"), Ref("notes")), kErrBadParam);
    EXPECT_EQ(ReadFileText(mTemp / "notes"), "text");
    EXPECT_EQ(MoveFile(Ref("missing"), Ref("elsewhere")), kErrBadParam);
}

TEST_F(FileSystem, CreateFolderMakesExactlyOne)
{
    fs::create_directory(mTemp / "x");
    WriteFileText(mTemp / "file", "x");
    EXPECT_EQ(CreateFolder(Folder("x")), kNoErr);
    EXPECT_EQ(CreateFolder(Folder("x/My.Folder")), kNoErr);
    EXPECT_TRUE(fs::is_directory(mTemp / "x/My.Folder"));
    // One call makes one level: missing is not there, so child cannot be made, and missing is not
    // made on the way. A file that holds the name also fails, whereas an existing folder counts as
    // success.
    EXPECT_EQ(CreateFolder(Folder("missing/child")), kErrObjectCreation);
    EXPECT_FALSE(fs::exists(mTemp / "missing"));
    EXPECT_EQ(CreateFolder(Folder("file")), kErrObjectCreation);

    FakeApp app;
    app.contents = PathText(mTemp.Path(), true);
    EXPECT_EQ(CreateFolderAtPath(F(u"x:Made"), 0), kNoErr);
    EXPECT_TRUE(fs::is_directory(mTemp / "x/Made"));
}

TEST_F(FileSystem, FolderContentsGoToTheArraysGiven)
{
    fs::create_directories(mTemp / "list/Sub");
    fs::create_directory(mTemp / "list/.hidden");
    WriteFileText(mTemp / "list/b.png", "x");
    WriteFileText(mTemp / "list/A 12:30.png", "x");
    fs::create_symlink(mTemp / "list/Sub", mTemp / "list/link");

    fCArray<fCFRef*> files;
    fCArray<fCFolderRef*> folders;
    ASSERT_EQ(GetFolderContents(Folder("list"), &files, &folders), kNoErr);
    std::vector<std::u16string> fileNames, folderPaths;
    for (fCFRef* file : files)
        fileNames.push_back(Text(file->GetFileName()));
    for (fCFolderRef* folder : folders)
        folderPaths.push_back(Text(folder->GetPath()));
    // A link to a folder is listed as a file, so a walk over the listed folders does not run into
    // a loop through it. Both lists are expected in sorted order, and the hidden folder is
    // included.
    EXPECT_EQ(fileNames, (std::vector<std::u16string>{u"A 12:30.png", u"b.png", u"link"}));
    EXPECT_EQ(folderPaths, (std::vector<std::u16string>{Text(PathText(mTemp / "list/.hidden", true)),
                                                        Text(PathText(mTemp / "list/Sub", true))}));
    DeleteAll(files);
    DeleteAll(folders);

    // Without a folder array the sub-folders arrive as files; without a file array
    // only folders arrive; a second listing appends.
    ASSERT_EQ(GetFolderContents(Folder("list"), &files, nullptr), kNoErr);
    // Three files and two sub-folders make 5. The next listing names the folder without the
    // closing '/' and adds the same 5 to reach 10; a missing folder adds nothing and is no error.
    EXPECT_EQ(files.GetCount(), 5);
    ASSERT_EQ(GetFolderContents(fCFolderRef(PathText(mTemp / "list")), &files, nullptr), kNoErr);
    EXPECT_EQ(files.GetCount(), 10);
    ASSERT_EQ(GetFolderContents(Folder("list"), nullptr, &folders), kNoErr);
    EXPECT_EQ(folders.GetCount(), 2);
    EXPECT_EQ(GetFolderContents(Folder("missing"), &files, &folders), kNoErr);
    EXPECT_EQ(files.GetCount(), 10);
    DeleteAll(files);
    DeleteAll(folders);
}

TEST_F(FileSystem, LaunchingHandsExistingItemsToTheDesktop)
{
    WriteFileText(mTemp / "a b.png", "x");
    CapturedOpens opens;
    EXPECT_EQ(LaunchDocument(Ref("a b.png"), fCString()), kNoErr);
    EXPECT_EQ(LaunchFile(Ref("a b.png"), fCString()), kNoErr);
    EXPECT_EQ(LaunchPath(Ref("a b.png")), kNoErr);
    EXPECT_EQ(LaunchDocumentPath(PathText(mTemp / "a b.png"), fCString()), kNoErr);
    EXPECT_EQ(LaunchDocument(Ref("missing"), fCString()), kErrFileNotFound);
    EXPECT_EQ(LaunchDocumentPath(fCString(), fCString()), kErrFileNotFound);
    ASSERT_EQ(opens.urls.size(), 4u);
    for (const std::u16string& url : opens.urls)
        EXPECT_EQ(url, Text(PathToFileURL(PathText(fs::canonical(mTemp / "a b.png")))));
}

TEST(FileSystemURL, OnlyWebAndFileAddressesAreOpened)
{
    struct Case
    {
        std::u16string url;
        bool opened;
    };
    // Web addresses need a host, and their scheme may be written in capitals; a file address may
    // have an empty host or localhost, so one that names a server is refused. Other schemes, bare
    // paths, an empty text and a space in the host are refused too.
    const Case cases[] = {
        {u"https://example.com/velmora?x=1", true},
        {u"HTTP://example.com", true},
        {u"file:///home/ann/a.png", true},
        {u"file://localhost/home/ann/a.png", true},
        {u"javascript:alert(1)", false},
        {u"ftp://example.com/file", false},
        {u"mailto:ann@example.com", false},
        {u"smb://server/share", false},
        {u"file://server/share/a.png", false},
        {u"http://", false},
        {u"https:///path", false},
        {u"not a url", false},
        {u"", false},
        {u"/home/ann/a.png", false},
        {u"http://exa mple.com", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url.begin(), c.url.end()));
        CapturedOpens opens;
        EXPECT_EQ(OpenURL(F(c.url)), c.opened ? kNoErr : kErrFileNotFound);
        EXPECT_EQ(opens.urls.size(), c.opened ? 1u : 0u);
    }
}
