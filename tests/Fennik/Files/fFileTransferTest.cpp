/*
 * Checks copying between streams, loading and saving memory files, opening files through dialogs,
 * and copying folders. Streams that record block sizes show how CopyStream cuts up its work, and a
 * record of sync, writeback and rename steps shows in which order a save reaches the disk. Dialogs
 * are answered by CountingDialogs, which installs itself as the driver for as long as it lives.
 * The folder tests share one small tree, built anew for each test and holding a link that points
 * back to its own top.
 */
#include "Fennik/Files/fFileTransfer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Fennik/Files/fCMemFile.h"
#include "tests/platform/SaveSteps.h"

namespace {

// A memory stream that records the size of every block read from it and written to
// it, and can refuse a write.
class RecordingStream : public fCMemFile
{
public:
    std::vector<int64_t> reads;
    std::vector<int64_t> writes;
    int32_t failWrite = -1; // the index of the write that fails with kErrStreamReadWrite

    using fCMemFile::ReadBytes;
    error ReadBytes(void* buffer, int64_t count) override
    {
        reads.push_back(count);
        return fCMemFile::ReadBytes(buffer, count);
    }
    error WriteBytes(const void* buffer, int64_t count) override
    {
        // The index is the number of writes recorded so far, and -1 matches none. A refused write
        // is not recorded, so the index stays put and later writes would fail too.
        if (int32_t(writes.size()) == failWrite)
            return kErrStreamReadWrite;
        writes.push_back(count);
        return fCMemFile::WriteBytes(buffer, count);
    }
};

std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> bytes(n);
    // The i / 251 term keeps blocks from looking alike. i * 7 alone repeats after 256 bytes, so
    // bytes 262144 apart would be equal and a swapped chunk would go unseen; with the term they
    // differ by 20 or 21 modulo 256.
    for (size_t i = 0; i < n; ++i)
        bytes[i] = uint8_t(i * 7 + i / 251);
    return bytes;
}

TEST(CopyStream, MovesTheWholeSourceInChunksOf256K)
{
    std::vector<uint8_t> bytes = Pattern(600000);
    RecordingStream source, target;
    // The qualified call goes past the recording override, so filling the streams leaves reads and
    // writes empty and failWrite unused.
    ASSERT_EQ(source.fCMemFile::WriteBytes(bytes.data(), int64_t(bytes.size())), kNoErr);
    ASSERT_EQ(target.fCMemFile::WriteBytes("head", 4), kNoErr);
    // The source is read from its start wherever it stands; the target is written
    // at its position, after what it holds.
    ASSERT_EQ(CopyStream(source, target), kNoErr);
    // 600000 bytes are two full blocks of 262144, together 524288, and a rest of 75712.
    EXPECT_EQ(source.reads, (std::vector<int64_t>{262144, 262144, 75712}));
    EXPECT_EQ(target.writes, (std::vector<int64_t>{262144, 262144, 75712}));
    ASSERT_EQ(target.GetSize(), 600004);
    EXPECT_EQ(std::memcmp(target.GetData(), "head", 4), 0);
    EXPECT_EQ(std::memcmp(target.GetData() + 4, bytes.data(), bytes.size()), 0);
}

TEST(CopyStream, EmptySourceWritesNothing)
{
    RecordingStream source, target;
    EXPECT_EQ(CopyStream(source, target), kNoErr);
    EXPECT_TRUE(target.writes.empty());
}

TEST(CopyStream, FailedWriteStopsAndKeepsWhatWasWritten)
{
    std::vector<uint8_t> bytes = Pattern(600000);
    RecordingStream source, target;
    ASSERT_EQ(source.fCMemFile::WriteBytes(bytes.data(), int64_t(bytes.size())), kNoErr);
    // The write with index 1 is the second one: the first block is in the target, the second was
    // read but refused, and the third is not read, hence 262144 bytes and two reads.
    target.failWrite = 1;
    EXPECT_EQ(CopyStream(source, target), kErrStreamReadWrite);
    EXPECT_EQ(target.GetSize(), 262144);
    EXPECT_EQ(source.reads.size(), 2u);
}

} // namespace

// ---- files, memory streams and folders ------------------------------------------------

#include <filesystem>
#include <string_view>

#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFRelative.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fCFolderRef.h"
#include "platform/FileDialog.h"
#include "tests/support/CapturedAlerts.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestText.h"

namespace {

namespace fs = std::filesystem;

// Counts the dialogs shown and answers them with a fixed file, or cancels.
struct CountingDialogs : platform::FileDialogDriver
{
    int shown = 0;
    platform::DialogResult result = platform::DialogResult::kChosen;
    std::u16string answer;

    CountingDialogs() { platform::SetFileDialogDriver(this); }
    ~CountingDialogs() override { platform::SetFileDialogDriver(nullptr); }
    platform::DialogResult Save(const platform::SaveDialogSetup&, platform::SaveDialogEvents&,
                                std::u16string& folder, std::u16string& name) override
    {
        ++shown;
        // The answer is split after its last '/', so /tmp/new.txt gives /tmp/ and new.txt. Without
        // a '/' rfind answers npos, npos + 1 wraps to 0, and the whole answer becomes the name.
        size_t slash = answer.rfind(u'/');
        folder = answer.substr(0, slash + 1);
        name = answer.substr(slash + 1);
        // The folder and name are filled in even for a cancelled dialog, so the caller must go by
        // the result and not by the text.
        return result;
    }
    platform::DialogResult Open(const std::u16string&, platform::OpenDialogFilter*,
                                std::u16string& chosen) override
    {
        ++shown;
        chosen = answer;
        return result;
    }
    platform::DialogResult ChooseFolder(const std::u16string&, std::u16string& folder) override
    {
        ++shown;
        folder = answer;
        return result;
    }
};

std::string MemText(fCMemFile& memory)
{
    return std::string(reinterpret_cast<const char*>(memory.GetData()), size_t(memory.GetSize()));
}

TEST(FileTransfer, LoadMemFileAppendsAfterTheDataAndKeepsThePosition)
{
    TempFolder folder;
    ASSERT_TRUE(folder.IsMade());
    WriteFileText(folder / "digits", "0123456789");
    fCMemFile memory;
    ASSERT_EQ(memory.WriteBytes("head", 4), kNoErr);
    // The position stands inside the old data, so bytes loaded at the position instead of the end
    // would overwrite "ad".
    ASSERT_EQ(memory.SetFilePos(2), kNoErr);
    fCFRef path(PathText(folder / "digits"));
    ASSERT_EQ(LoadMemFile(memory, &path), kNoErr);
    EXPECT_EQ(MemText(memory), "head0123456789");
    EXPECT_EQ(memory.GetFilePos(), 2);
}

TEST(FileTransfer, LoadMemFileRefusals)
{
    TempFolder folder;
    ASSERT_TRUE(folder.IsMade());
    WriteFileText(folder / "empty", "");
    fCMemFile memory;
    fCFile file;
    EXPECT_EQ(LoadMemFile(memory, &file), kErrBadParam); // closed
    EXPECT_EQ(LoadMemFile(memory, static_cast<fCFile*>(nullptr)), kErrBadParam);
    fCFRef empty(PathText(folder / "empty"));
    EXPECT_EQ(LoadMemFile(memory, &empty), kNoErr);
    EXPECT_EQ(memory.GetSize(), 0);
    fCFRef missing(PathText(folder / "missing"));
    EXPECT_EQ(LoadMemFile(memory, &missing), kErrInvalidFile);
    EXPECT_EQ(LoadMemFileAtPath(memory, fCString(u"")), kErrObjectCreation);
}

TEST(FileTransfer, SaveMemFileWritesExactlyTheData)
{
    TempFolder folder;
    ASSERT_TRUE(folder.IsMade());
    fCMemFile memory; // a block of 2048 bytes
    ASSERT_EQ(memory.WriteBytes("0123456789", 10), kNoErr);
    fCFRelative path(PathText(folder / "saved"), 0);
    ASSERT_EQ(SaveMemFile(memory, path), kNoErr);
    EXPECT_EQ(ReadFileText(folder / "saved"), "0123456789");

    // A save over an old file reaches the disk before it replaces it, the folder after.
    savesteps::Steps().clear();
    ASSERT_EQ(memory.WriteBytes("ab", 2), kNoErr);
    ASSERT_EQ(SaveMemFile(memory, path), kNoErr);
    EXPECT_EQ(ReadFileText(folder / "saved"), "0123456789ab");
    struct stat file, parent;
    // Taken after the save, because the rename put a new file under the name; these two entries
    // are what the recorded steps are matched with.
    ASSERT_EQ(::stat((folder / "saved").c_str(), &file), 0);
    ASSERT_EQ(::stat(folder.Path().c_str(), &parent), 0);
    EXPECT_TRUE(savesteps::SyncedRenamedSynced(file, parent));
    EXPECT_EQ(SaveMemFile(memory, fCFRelative(PathText(folder / "none" / "saved"), 0)), kErrInvalidFile);

    CapturedAlerts alerts;
    fCFile closed;
    EXPECT_EQ(SaveMemFile(memory, closed), kErrBadParam);
    EXPECT_TRUE(alerts.Saw(u"Invalid file passed to SaveMemFile."));
}

// A long save hands its file to the disk stretch after stretch as it writes, and is
// still synced whole before it replaces the old file; a save that fails on the way
// leaves the old file.
TEST(FileTransfer, ALongSaveIsWrittenBehindAndStillSyncedBeforeTheRename)
{
    TempFolder folder;
    ASSERT_TRUE(folder.IsMade());
    const fCString path = PathText(folder / "long");
    const std::vector<uint8_t> bytes = Pattern(20'000'000);
    // Small values and runs longer than the stream's buffer, as a document writes them.
    const auto write = [&](fCStream& out, size_t upTo) -> error {
        size_t at = 0;
        for (int32_t i = 0; at < upTo; ++i) {
            // The sizes run 3000001, 17, 17 and over again, and min cuts the last one so that
            // exactly upTo bytes are written.
            const size_t n = std::min(upTo - at, size_t(i % 3 == 0 ? 3'000'001 : 17));
            if (error err = out.WriteBytes(bytes.data() + at, int64_t(n)))
                return err;
            at += n;
        }
        return kNoErr;
    };
    WriteFileText(folder / "long", "old");
    // The callback writes 12000000 bytes, more than one stretch of 8 MiB, and then reports
    // kErrCancelled, so the save is given up with data already written. The old text and the lone
    // name in the folder show that no temporary file stays behind.
    EXPECT_EQ(SaveFileDurably(path, false,
                              [&](fCStream& out) {
                                  const error err = write(out, 12'000'000);
                                  return err ? err : kErrCancelled;
                              }),
              kErrCancelled);
    EXPECT_EQ(ReadFileText(folder / "long"), "old");
    EXPECT_EQ(NamesIn(folder.Path()), (std::set<std::string>{"long"}));

    savesteps::Steps().clear();
    ASSERT_EQ(SaveFileDurably(path, false, [&](fCStream& out) { return write(out, bytes.size()); }), kNoErr);
    const std::string saved = ReadFileText(folder / "long");
    // One truth value is asserted instead of the two contents, which would fill the output with 20
    // MB on a failure.
    ASSERT_TRUE(saved.size() == bytes.size() && std::memcmp(saved.data(), bytes.data(), bytes.size()) == 0);
    struct stat file, parent;
    ASSERT_EQ(::stat((folder / "long").c_str(), &file), 0);
    ASSERT_EQ(::stat(folder.Path().c_str(), &parent), 0);
    EXPECT_TRUE(savesteps::SyncedRenamedSynced(file, parent));
    // Whole pages in stretches of 8 MiB, one after another from the start, all before
    // the file's sync.
    int64_t end = 0;
    int32_t stretches = 0;
    for (const savesteps::Step& step : savesteps::Steps()) {
        if (step.kind == savesteps::Step::kSync)
            break;
        if (step.kind != savesteps::Step::kWriteback)
            continue;
        // The inode stays the same through the rename, so the stretches can be matched with the
        // file now under the final name.
        EXPECT_EQ(step.node, uint64_t(file.st_ino));
        EXPECT_EQ(step.offset, end);
        EXPECT_GE(step.count, int64_t(8) << 20);
        EXPECT_EQ((step.offset + step.count) % 4096, 0);
        end = step.offset + step.count;
        ++stretches;
    }
    // 20000000 bytes hold two stretches of 8388608, together 16777216; the rest of 3222784 is less
    // than a stretch and is left to the sync.
    EXPECT_EQ(stretches, 2);
}

TEST(FileTransfer, OpeningAsksOnlyWhenThePathIsEmpty)
{
    TempFolder folder;
    ASSERT_TRUE(folder.IsMade());
    WriteFileText(folder / "known.txt", "known");
    CountingDialogs dialogs;
    fCFile file;
    EXPECT_EQ(OpenFileAtPath(file, fCString(u""), fCFile::kRead, 0), kErrBadParam);

    fCFRef known(PathText(folder / "known.txt"));
    EXPECT_EQ(ChooseAndOpenFile(file, known, nullptr, fCFile::kRead), kNoErr);
    EXPECT_EQ(OpenFileForSave(file, known, nullptr, fCFile::kWrite), kNoErr);
    EXPECT_EQ(dialogs.shown, 0);

    file.Close();
    dialogs.result = platform::DialogResult::kCancelled;
    fCFRef unknown;
    EXPECT_EQ(ChooseAndOpenFile(file, unknown, nullptr, fCFile::kRead), kErrHandled);
    EXPECT_FALSE(file.IsOpen());

    dialogs.result = platform::DialogResult::kChosen;
    dialogs.answer = Text(PathText(folder / "new.txt"));
    EXPECT_EQ(OpenFileForSave(file, unknown, nullptr, fCFile::kWriteEmptied), kNoErr);
    // The cancelled open and the chosen save make two; calls with a known path, and OpenFileAtPath
    // with an empty one, showed none.
    EXPECT_EQ(dialogs.shown, 2);
    EXPECT_TRUE(file.IsOpen());
    file.Close();
    EXPECT_TRUE(fs::exists(folder / "new.txt"));
}

TEST(FileTransfer, ChooseFolderTakesTheChosenFolder)
{
    CountingDialogs dialogs;
    dialogs.answer = u"/home/ann/Pictures/";
    fCFolderRef folder;
    ASSERT_EQ(ChooseFolder(folder), kNoErr);
    EXPECT_EQ(Text(folder.GetPath()), u"/home/ann/Pictures/");
    dialogs.result = platform::DialogResult::kCancelled;
    // Cancelling is reported as kErrHandled and a dialog that failed as kErrObjectCreation, so a
    // caller can tell a user's choice from a failure.
    EXPECT_EQ(ChooseFolder(folder), kErrHandled);
    dialogs.result = platform::DialogResult::kFailed;
    EXPECT_EQ(ChooseFolder(folder), kErrObjectCreation);
}

// source/ a.txt, b.bin, up -> source (a link loop), sub/ c.txt
class CopyFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mFolder.IsMade());
        fs::create_directories(mFolder / "source" / "sub");
        fs::create_directories(mFolder / "target");
        WriteFileText(mFolder / "source" / "a.txt", "alpha");
        // 300000 bytes are more than the 262144 of one CopyStream block, so a copy that stopped
        // after the first would come out short.
        WriteFileText(mFolder / "source" / "b.bin", std::string(300000, 'b'));
        WriteFileText(mFolder / "source" / "sub" / "c.txt", "gamma");
        fs::create_directory_symlink(mFolder / "source", mFolder / "source" / "sub" / "up");
    }
    fCFolderRef Folder(const char* name) { return fCFolderRef(PathText(mFolder / name, true)); }

    TempFolder mFolder;
};

TEST_F(CopyFolder, CopiesFilesAndSubFoldersButNotLinksToFolders)
{
    ASSERT_EQ(CopyFolderContents(Folder("source"), Folder("target"), 1), kNoErr);
    EXPECT_EQ(ReadFileText(mFolder / "target" / "a.txt"), "alpha");
    EXPECT_EQ(ReadFileText(mFolder / "target" / "b.bin").size(), 300000u);
    EXPECT_EQ(ReadFileText(mFolder / "target" / "sub" / "c.txt"), "gamma");
    // symlink_status looks at the link itself, so a link that was copied would be noticed even if
    // it pointed nowhere.
    EXPECT_FALSE(fs::exists(fs::symlink_status(mFolder / "target" / "sub" / "up")));
}

TEST_F(CopyFolder, WithoutTheFlagSubFoldersStay)
{
    // The old text is longer than "alpha", so a copy written over it without emptying the file
    // would leave a tail.
    WriteFileText(mFolder / "target" / "a.txt", "old text that is longer");
    ASSERT_EQ(CopyFolderContents(Folder("source"), Folder("target"), 0), kNoErr);
    EXPECT_EQ(ReadFileText(mFolder / "target" / "a.txt"), "alpha"); // replaced
    EXPECT_FALSE(fs::exists(mFolder / "target" / "sub"));
}

TEST_F(CopyFolder, ALinkInTheTargetIsReplacedNeverWrittenThrough)
{
    WriteFileText(mFolder / "outside.txt", "outside");
    // Opening the target by name would go through this link and overwrite outside.txt; the copy
    // has to put a file of its own in the link's place.
    fs::create_symlink(mFolder / "outside.txt", mFolder / "target" / "a.txt");
    ASSERT_EQ(CopyFolderContents(Folder("source"), Folder("target"), 0), kNoErr);
    EXPECT_EQ(ReadFileText(mFolder / "outside.txt"), "outside");
    EXPECT_FALSE(fs::is_symlink(mFolder / "target" / "a.txt"));
    EXPECT_EQ(ReadFileText(mFolder / "target" / "a.txt"), "alpha");
}

TEST_F(CopyFolder, MissingOrInvalidSource)
{
    // A source that is not there counts as nothing to copy, while an empty reference is an error.
    EXPECT_EQ(CopyFolderContents(Folder("nothing"), Folder("target"), 1), kNoErr);
    EXPECT_EQ(CopyFolderContents(fCFolderRef(), Folder("target"), 1), kErrGeneric);
}

TEST_F(CopyFolder, TargetInsideTheSourceIsNotCopiedIntoItself)
{
    fs::create_directories(mFolder / "source" / "backup");
    // backup is one of the source's sub-folders and the target as well. Copying it too would make
    // backup/backup and could go on without end, so it has to be skipped while a.txt and sub still
    // arrive.
    ASSERT_EQ(
        CopyFolderContents(Folder("source"), fCFolderRef(PathText(mFolder / "source" / "backup", true)), 1),
        kNoErr);
    EXPECT_EQ(ReadFileText(mFolder / "source" / "backup" / "a.txt"), "alpha");
    EXPECT_TRUE(fs::exists(mFolder / "source" / "backup" / "sub" / "c.txt"));
    EXPECT_FALSE(fs::exists(mFolder / "source" / "backup" / "backup"));
}

} // namespace
