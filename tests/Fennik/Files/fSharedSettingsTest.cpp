// Settings files that two running copies of the program rewrite: each writes back only
// what it changed, over what the file holds then, under the folder's lock.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Fennik/Files/fSharedSettings.h"
#include "tests/support/TempFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Items built by hand, little-endian, as the file holds them.
struct Items
{
    Bytes bytes;
    Items& Long(uint32_t tag, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(tag >> (8 * i)));
        bytes.push_back(4);
        bytes.insert(bytes.end(), 7, 0);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
};

constexpr uint32_t kSounds = 0xFF003013, kUnit = 0xFF003403, kRecent = 0xFF003901, kNewer = 0xFF00F000;

// Two settings, a list of two, as both copies read them at their start.
Bytes Start()
{
    return Items().Long(kSounds, 0).Long(kUnit, 1).Long(kRecent, 10).Long(kRecent, 11).bytes;
}

Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

fCString Path(const std::filesystem::path& path)
{
    const std::string text = path.string();
    return fCString(std::u16string(text.begin(), text.end()).c_str());
}

} // namespace

TEST(SharedSettings, TwoCopiesEachKeepWhatTheyChanged)
{
    TempFolder folder;
    const auto file = folder / "Velmora.prs";
    WriteFile(file, Start());
    fCSharedSettings first, second;
    first.SetBase(Path(file), Start());
    second.SetBase(Path(file), Start());

    // Each changes another setting; the one that saves last keeps the other's.
    ASSERT_EQ(first.Save(Path(file),
                         Items().Long(kSounds, 1).Long(kUnit, 1).Long(kRecent, 10).Long(kRecent, 11).bytes),
              kNoErr);
    ASSERT_EQ(second.Save(Path(file),
                          Items().Long(kSounds, 0).Long(kUnit, 3).Long(kRecent, 10).Long(kRecent, 11).bytes),
              kNoErr);
    EXPECT_EQ(ReadFile(file),
              Items().Long(kSounds, 1).Long(kUnit, 3).Long(kRecent, 10).Long(kRecent, 11).bytes);

    // A list is one setting: the first copy's shorter list replaces it whole, and its
    // unchanged size unit (1, as it started) does not undo the second copy's 3.
    ASSERT_EQ(first.Save(Path(file), Items().Long(kSounds, 1).Long(kUnit, 1).Long(kRecent, 11).bytes),
              kNoErr);
    EXPECT_EQ(ReadFile(file), Items().Long(kSounds, 1).Long(kUnit, 3).Long(kRecent, 11).bytes);
    // A copy that changed nothing since its last save writes nothing back.
    ASSERT_EQ(second.Save(Path(file),
                          Items().Long(kSounds, 0).Long(kUnit, 3).Long(kRecent, 10).Long(kRecent, 11).bytes),
              kNoErr);
    EXPECT_EQ(ReadFile(file), Items().Long(kSounds, 1).Long(kUnit, 3).Long(kRecent, 11).bytes);
}

TEST(SharedSettings, ItemsOfANewerVersionStayAndDroppedOnesGo)
{
    TempFolder folder;
    const auto file = folder / "Velmora.prs";
    fCSharedSettings copy;
    copy.SetBase(Path(file), Start());
    // On disk meanwhile: a newer version's item, and a damaged tail.
    Bytes disk =
        Items().Long(kSounds, 0).Long(kNewer, 7).Long(kUnit, 1).Long(kRecent, 10).Long(kRecent, 11).bytes;
    disk.insert(disk.end(), {0x01, 0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 9});
    WriteFile(file, disk);
    // This copy emptied the recent list: its items go; the newer item stays, after ours.
    ASSERT_EQ(copy.Save(Path(file), Items().Long(kSounds, 1).Long(kUnit, 1).bytes), kNoErr);
    EXPECT_EQ(ReadFile(file), Items().Long(kSounds, 1).Long(kUnit, 1).Long(kNewer, 7).bytes);

    // Without a base of that file, ours are written as they are.
    const auto other = folder / "Other.prs";
    WriteFile(other, Items().Long(kNewer, 7).bytes);
    ASSERT_EQ(copy.Save(Path(other), Items().Long(kSounds, 1).bytes), kNoErr);
    EXPECT_EQ(ReadFile(other), Items().Long(kSounds, 1).bytes);
}

TEST(SharedSettings, AFailedSaveKeepsTheFileAndTheBase)
{
    TempFolder folder;
    const auto file = folder / "Velmora.prs";
    WriteFile(file, Start());
    fCSharedSettings copy;
    copy.SetBase(Path(file), Start());
    EXPECT_NE(copy.Save(Path(folder / "none" / "Velmora.prs"), Items().Long(kSounds, 1).bytes), kNoErr);
    EXPECT_NE(copy.Save(fCString(), Items().Long(kSounds, 1).bytes), kNoErr);
    std::filesystem::create_directory(folder / "taken.prs");
    EXPECT_NE(copy.Save(Path(folder / "taken.prs"), Items().Long(kSounds, 1).bytes), kNoErr);
    EXPECT_EQ(ReadFile(file), Start());
    EXPECT_EQ(copy.GetBase(), Start());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);
}

// Two processes saving at once, each its own setting, again and again: under the
// folder's lock no read-merge-write of one falls between the other's read and write,
// so neither ever puts back an older value of the other's setting.
TEST(SharedSettings, TwoProcessesSavingAtOnceLoseNothing)
{
    TempFolder folder;
    const auto file = folder / "Velmora.prs";
    const Bytes start = Items().Long(kSounds, 0).Long(kUnit, 0).bytes;
    WriteFile(file, start);
    constexpr uint32_t kRounds = 300;
    // The value of the first (sounds) or second item of the file.
    auto onDisk = [&](bool sounds) {
        const Bytes bytes = ReadFile(file);
        const size_t at = sounds ? 12 : 28;
        return bytes.size() < 32
                   ? ~0u
                   : uint32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    auto run = [&](bool sounds) {
        fCSharedSettings copy;
        copy.SetBase(Path(file), start);
        for (uint32_t n = 1; n <= kRounds; ++n) {
            if (onDisk(sounds) != n - 1)
                return false;
            if (copy.Save(Path(file), sounds ? Items().Long(kSounds, n).Long(kUnit, 0).bytes
                                             : Items().Long(kSounds, 0).Long(kUnit, n).bytes))
                return false;
        }
        return true;
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(run(false) ? 0 : 1);
    EXPECT_TRUE(run(true));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFile(file), Items().Long(kSounds, kRounds).Long(kUnit, kRounds).bytes);
}
