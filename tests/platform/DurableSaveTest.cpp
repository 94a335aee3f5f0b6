#include "platform/DurableSave.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>

#include "platform/FileIO.h"
#include "platform/FileManager.h"
#include "tests/platform/SaveSteps.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

struct stat StatusOf(const fs::path& p)
{
    struct stat st = {};
    ::stat(p.c_str(), &st);
    return st;
}

bool Save(const fs::path& target, const std::string& text, const platform::DurableSave::Options& options = {})
{
    platform::DurableSave save;
    return save.Begin(PathUnits(target), options) &&
           platform::WriteFileAt(save.Handle(), text.data(), int64_t(text.size()), 0) && save.Commit();
}

class DurableSave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mTemp.IsMade());
        savesteps::Steps().clear();
    }

    // Runs the save in a child process that dies at the given step; true when it died
    // there.
    template <typename F>
    bool KilledAt(savesteps::DieAt step, F save)
    {
        pid_t child = ::fork();
        if (child == 0) {
            savesteps::gDieAt = step;
            save();
            ::_exit(0);
        }
        int status = 0;
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == savesteps::kKilled;
    }

    TempFolder mTemp;
    fs::path mDir = mTemp.Path();
};

} // namespace

TEST_F(DurableSave, SavesAndCopiesAreOnDiskBeforeAndAfterTheRename)
{
    WriteFileText(mDir / "old", "old");
    ASSERT_TRUE(Save(mDir / "old", "new"));
    EXPECT_EQ(ReadFileText(mDir / "old"), "new");
    EXPECT_TRUE(savesteps::SyncedRenamedSynced(StatusOf(mDir / "old"), StatusOf(mDir)));

    for (bool failIfExists : {false, true}) {
        savesteps::Steps().clear();
        const fs::path target = mDir / (failIfExists ? "fresh" : "old");
        ASSERT_TRUE(platform::CopyPath(PathUnits(mDir / "old"), PathUnits(target), failIfExists));
        EXPECT_TRUE(failIfExists || savesteps::SyncedRenamedSynced(StatusOf(target), StatusOf(mDir)));
        EXPECT_EQ(ReadFileText(target), "new");
    }
    EXPECT_EQ(NamesIn(mDir), (std::set<std::string>{"old", "fresh"}));
}

TEST_F(DurableSave, ASaveReplacesTheFileALinkPointsToAndKeepsItsMode)
{
    WriteFileText(mDir / "file", "old");
    fs::permissions(mDir / "file", fs::perms(0640));
    fs::create_symlink("file", mDir / "link");
    ASSERT_TRUE(Save(mDir / "link", "new"));
    EXPECT_TRUE(fs::is_symlink(mDir / "link"));
    EXPECT_EQ(ReadFileText(mDir / "file"), "new");
    EXPECT_EQ(StatusOf(mDir / "file").st_mode & 0777, 0640u);

    // Nothing is written over a folder, and an abandoned save leaves the old file.
    fs::create_directory(mDir / "folder");
    platform::DurableSave save;
    EXPECT_FALSE(save.Begin(PathUnits(mDir / "folder")));
    EXPECT_FALSE(save.Begin(PathUnits(mDir / "missing" / "file")));
    ASSERT_TRUE(save.Begin(PathUnits(mDir / "file")));
    ASSERT_TRUE(platform::WriteFileAt(save.Handle(), "x", 1, 0));
    save.Abandon();
    EXPECT_EQ(ReadFileText(mDir / "file"), "new");
    EXPECT_EQ(NamesIn(mDir), (std::set<std::string>{"file", "link", "folder"}));

    // Without replacing, an existing target stays.
    platform::DurableSave::Options keep;
    keep.replace = false;
    EXPECT_FALSE(Save(mDir / "file", "other", keep));
    EXPECT_TRUE(Save(mDir / "another", "other", keep));
    EXPECT_EQ(ReadFileText(mDir / "file"), "new");
    EXPECT_EQ(ReadFileText(mDir / "another"), "other");
}

// A save killed at any step leaves the old file whole, and no hidden file for ever:
// an unnamed one goes with the process, a named one goes with the next save into the
// folder.
TEST_F(DurableSave, AKilledSaveLeavesTheOldFileAndNoTemporaryForEver)
{
    WriteFileText(mDir / "source", "new");
    for (savesteps::DieAt step : {savesteps::DieAt::kFileSync, savesteps::DieAt::kRename}) {
        for (bool unnamed : {true, false}) {
            SCOPED_TRACE(testing::Message() << int(step) << unnamed);
            WriteFileText(mDir / "target", "old");
            platform::DurableSave::Options options;
            options.unnamed = unnamed;
            EXPECT_TRUE(KilledAt(step, [&] { Save(mDir / "target", "new", options); }));
            EXPECT_EQ(ReadFileText(mDir / "target"), "old");
            EXPECT_TRUE(KilledAt(step, [&] {
                platform::CopyPath(PathUnits(mDir / "source"), PathUnits(mDir / "target"), false);
            }));
            EXPECT_EQ(ReadFileText(mDir / "target"), "old");

            ASSERT_TRUE(Save(mDir / "target", "next"));
            EXPECT_EQ(NamesIn(mDir), (std::set<std::string>{"source", "target"}));
        }
    }
}

TEST_F(DurableSave, TheTemporaryOfALiveProcessIsKept)
{
    platform::DurableSave::Options named;
    named.unnamed = false;
    platform::DurableSave save;
    ASSERT_TRUE(save.Begin(PathUnits(mDir / "target"), named));
    // The same name written by a process that runs (the first one, always there).
    std::string name = fs::path(std::string(save.Path().begin(), save.Path().end())).filename().native();
    const size_t pidStart = name.find('-', std::string(".velmora-save-").size()) + 1;
    const size_t pidEnd = name.find('-', pidStart);
    ASSERT_NE(pidEnd, std::string::npos);
    const std::string live = name.substr(0, pidStart) + "1" + name.substr(pidEnd);
    WriteFileText(mDir / live, "busy");
    save.Abandon();
    ASSERT_TRUE(Save(mDir / "target", "saved"));
    EXPECT_EQ(NamesIn(mDir), (std::set<std::string>{"target", live}));
}

// A save that fails keeps the system's reason: the first failure since the reset, a
// folder that is not there (ENOENT) at the start of the save, a file grown past what
// the system allows (EFBIG) at its write; a later failure does not replace it.
TEST_F(DurableSave, AFailedSaveKeepsTheSystemsReason)
{
    platform::ResetWriteFailure();
    EXPECT_EQ(platform::FirstWriteFailure(), 0);
    EXPECT_FALSE(Save(mDir / "gone" / "a.txt", "text"));
    EXPECT_EQ(platform::FirstWriteFailure(), ENOENT);

    platform::ResetWriteFailure();
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = Save(mDir / "big.txt", std::string(64, 'x'));
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(saved);
    EXPECT_EQ(platform::FirstWriteFailure(), EFBIG);
    EXPECT_FALSE(Save(mDir / "gone" / "a.txt", "text"));
    EXPECT_EQ(platform::FirstWriteFailure(), EFBIG);
    platform::ResetWriteFailure();
}
