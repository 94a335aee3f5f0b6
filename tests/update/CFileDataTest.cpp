/*
 * Tests how the update manager reads file lists, marks what has to be fetched, and writes and
 * installs received files, with temporary folders as the data folder. The local list is loaded
 * first, a received list is parsed from a memory file and compared with it, and the result lines
 * arrive at a recorder by message. Received bytes are then written for one current entry at a time
 * before all are installed together. The tests set and read the manager's public fields directly
 * to follow these steps.
 */
#include "update/CFileData.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Fennik/Files/fCMemFile.h"
#include "tests/support/TempFolder.h"
#include "update/CVLUTransferManager.h"
#include "update/UpdateMessages.h"

namespace {

// Casts each character to char, which is enough for the ASCII texts used here.
std::string Narrow(const fCString& text)
{
    std::string out;
    for (int32_t i = 0; i < text.GetLength(); ++i)
        out += char(text[i]);
    return out;
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keeps the result lists sent to the controller.
class ListRecorder : public fCCmdTarget
{
public:
    ListRecorder() { SetDocumentTarget(this); }
    ~ListRecorder() override { SetDocumentTarget(nullptr); }
    error HandleMessage(MessageID id, void*, int64_t arg, int32_t) override
    {
        if (id == kMsgUpdateResults) {
            lists.emplace_back();
            // The argument carries a pointer to the sender's array. Its strings are copied out
            // during the call, so the array need not live any longer.
            auto* list = MessageArgPointer<fCArray<fCString>>(arg);
            for (int32_t i = 0; i < list->GetCount(); ++i)
                lists.back().push_back(Narrow((*list)[i]));
        }
        return kNoErr;
    }
    std::vector<std::vector<std::string>> lists;
};

TEST(FileDataLists, LinesGiveEntriesThatStayInTheDataFolder)
{
    struct Case
    {
        const char16_t* line;
        error result;
        const char* folder;
        const char* name;
        int32_t identifier, version;
    };
    // The folder stands before the bar, then come two digits of identifier, two of version, and
    // the name after the percent sign: 0512 gives 5 and 12. Spaces around the parts are dropped,
    // those inside a name stay. A refused line still fills the entry with what was read, which is
    // why the fields are compared for the error cases too.
    const Case cases[] = {
        {u"|0512%x", kNoErr, "", "x", 5, 12},
        {u"Brushes:Oils | 0203 % oil dat.txt", kNoErr, "Brushes:Oils", "oil dat.txt", 2, 3},
        {u"..|0101%x", kErrBadParam, "..", "x", 1, 1},
        {u"|0101%../x", kErrBadParam, "", "../x", 1, 1},
        {u"/etc|0101%passwd", kErrBadParam, "/etc", "passwd", 1, 1},
        {u"a::b|0101%x", kErrBadParam, "a::b", "x", 1, 1},
        {u"|0101%", kErrBadParam, "", "", 1, 1},
        {u"|0101%a\\b", kErrBadParam, "", "a\\b", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.line));
        CVLUTransferManager manager;
        CFileData entry;
        EXPECT_EQ(manager.ParseFileDataLine(c.line, entry), c.result);
        EXPECT_EQ(Narrow(entry.mFolder), c.folder);
        EXPECT_EQ(Narrow(entry.mName), c.name);
        EXPECT_EQ(entry.mIdentifier, c.identifier);
        EXPECT_EQ(entry.mVersion, c.version);
    }
}

TEST(FileDataLists, AReceivedListIsMarkedAgainstTheFirstLocalEntry)
{
    TempFolder data;
    std::ofstream(data / "vlufiledata.txt") << "*Velmora 2.0\r\n|0101%a.dat\n|0109%a-old.dat\n|0205%b.dat\n";
    // The text mixes all three line ends: LF, CR LF and a lone CR. The updater's line is expected
    // in mUpdaterEntry instead of the list, and the line that points above the data folder is left
    // out without failing the rest.
    const std::string received = "*Velmora 2.5\n+Note one\r\n|0101%a.dat\r|0203%b.dat\n"
                                 "Brushes:Oils|0305%c.dat\n|0901%VelmoraUpdater.EXE\n..|0101%evil\n";
    std::u16string wide(received.begin(), received.end());
    for (bool sixteenBit : {false, true}) {
        SCOPED_TRACE(sixteenBit);
        ListRecorder recorder;
        CVLUTransferManager manager;
        manager.SetDataFolder(data.Path().u16string().c_str());
        // The local list is loaded before the received one is parsed, since the marks come from
        // comparing the two. Its heading line is no entry, so three remain of four lines.
        ASSERT_EQ(manager.LoadLocalFileData(), kNoErr);
        EXPECT_EQ(manager.mLocalList.GetCount(), 3);
        fCMemFile body;
        if (sixteenBit) {
            // FE FF is the byte order mark of big-endian UTF-16, so each character follows with
            // its high byte first: 'V' is written as 00 56.
            body.WriteBytes("\xFE\xFF", 2);
            for (char16_t c : wide) {
                uint8_t pair[2] = {uint8_t(c >> 8), uint8_t(c)};
                body.WriteBytes(pair, 2);
            }
        } else {
            body.WriteBytes(received.data(), int64_t(received.size()));
        }
        ASSERT_EQ(manager.ParseFileList(body), kNoErr);
        EXPECT_EQ(manager.mState, 5);
        ASSERT_EQ(recorder.lists.size(), 1u);
        EXPECT_EQ(recorder.lists[0], (std::vector<std::string>{"Velmora 2.5", "Note one"}));
        std::vector<std::string> names;
        std::vector<int32_t> marked;
        for (int32_t i = 0; i < manager.mReceivedList.GetCount(); ++i) {
            names.push_back(Narrow(manager.mReceivedList[i].GetTargetPath()));
            marked.push_back(manager.mReceivedList[i].mNeedsUpdate);
        }
        EXPECT_EQ(names, (std::vector<std::string>{"a.dat", "b.dat", "Brushes:Oils:c.dat"}));
        // a.dat has version 1 like the first local entry with identifier 1, and the later one with
        // version 9 does not matter. b.dat is marked because 3 differs from the local 5, although
        // it is lower, and c.dat because identifier 3 is not in the local list.
        EXPECT_EQ(marked, (std::vector<int32_t>{0, 1, 1}));
        EXPECT_EQ(Narrow(manager.mUpdaterEntry.mName), "VelmoraUpdater.EXE");
        EXPECT_EQ(manager.mUpdaterEntry.mIdentifier, 9);
    }

    // A missing local list is an error and is not made.
    TempFolder empty;
    CVLUTransferManager manager;
    manager.SetDataFolder(empty.Path().u16string().c_str());
    EXPECT_NE(manager.LoadLocalFileData(), kNoErr);
    EXPECT_FALSE(std::filesystem::exists(empty / "vlufiledata.txt"));
}

TEST(FileDataLists, ListsAboveTheirCapsAreRefusedWhole)
{
    // Gives n lines including the heading, as the loop starts at 1: entries(cap) holds cap - 1
    // file entries, the number expected as kept below.
    auto entries = [](int32_t n) {
        std::string text = "*Velmora 2.5\n";
        for (int32_t i = 1; i < n; ++i)
            text += "|0101%a.dat\r\n";
        return text;
    };
    const int32_t cap = CVLUTransferManager::kFileListEntryLimit;
    std::string longList = entries(2);
    // Pads a short valid list with spaces to one byte more than the limit, so that its size is the
    // only thing wrong with it.
    longList += std::string(size_t(CVLUTransferManager::kFileListLimit) + 1 - longList.size(), ' ');
    struct Case
    {
        const char* what;
        std::string list;
        error result;
    };
    // The blank lines added to the first list show that only lines with content count towards the
    // cap.
    const Case cases[] = {
        {"lines at the cap", entries(cap) + "\n \t\n", kNoErr},
        {"one line over the cap", entries(cap + 1), kErrOutOfRange},
        {"one byte over the cap", longList, kErrStreamReadWrite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder data;
        // Binary mode keeps the line ends as they are, so the file has exactly as many bytes as
        // the string.
        std::ofstream(data / "vlufiledata.txt", std::ios::binary) << c.list;
        ListRecorder recorder;
        CVLUTransferManager manager;
        manager.SetDataFolder(data.Path().u16string().c_str());
        EXPECT_EQ(manager.LoadLocalFileData(), c.result);
        fCMemFile body;
        body.WriteBytes(c.list.data(), int64_t(c.list.size()));
        EXPECT_EQ(manager.ParseFileList(body), c.result);
        // A refused list leaves no part of itself behind: no entries in either list, no message to
        // the recorder, and mState at -1.
        const int32_t kept = c.result == kNoErr ? cap - 1 : 0;
        EXPECT_EQ(manager.mLocalList.GetCount(), kept);
        EXPECT_EQ(manager.mReceivedList.GetCount(), kept);
        EXPECT_EQ(recorder.lists.size(), c.result == kNoErr ? 1u : 0u);
        EXPECT_EQ(manager.mState, c.result == kNoErr ? 5 : -1);
    }
}

TEST(FileDataLists, ReceivedFilesAreInstalledBelowTheDataFolderOnly)
{
    TempFolder data;
    std::filesystem::create_directories(data / "Brushes");
    // This file is already there, so installing c.dat has to replace it, while b.dat is new.
    std::ofstream(data / "Brushes" / "c.dat") << "old c";
    ListRecorder recorder;
    CVLUTransferManager manager;
    manager.SetDataFolder(data.Path().u16string().c_str());
    const std::string list = "|0203%b.dat\nBrushes|0305%c.dat\n";
    fCMemFile body;
    body.WriteBytes(list.data(), int64_t(list.size()));
    ASSERT_EQ(manager.ParseFileList(body), kNoErr);

    fCMemFile content;
    // No entry has been chosen through mCurrentEntry yet, so the write is expected to fail.
    EXPECT_EQ(manager.WriteReceivedFile(content), kErrBadParam);
    for (int32_t i = 0; i < 2; ++i) {
        // The pointer goes into mReceivedList itself, so the path stored in mReceivedFile can be
        // read back from the list below.
        manager.mCurrentEntry = &manager.mReceivedList[i];
        std::string bytes = i == 0 ? "new b" : "new c";
        fCMemFile piece;
        piece.WriteBytes(bytes.data(), int64_t(bytes.size()));
        ASSERT_EQ(manager.WriteReceivedFile(piece), kNoErr);
    }
    std::filesystem::path first(Narrow(manager.mReceivedList[0].mReceivedFile));
    EXPECT_EQ(first, data / "VelmoraUpdater1.exe");
    EXPECT_EQ(std::filesystem::path(Narrow(manager.mReceivedList[1].mReceivedFile)),
              data / "VelmoraUpdater2.exe");
    // The received file has a name ending in .exe, but none of the three execute bits may be set
    // on it.
    auto perms = std::filesystem::status(first).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                       std::filesystem::perms::others_exec),
              std::filesystem::perms::none);

    // Installing moves the received files to their targets, so the numbered file is gone
    // afterwards, and the received list is saved beside them byte for byte.
    ASSERT_EQ(manager.InstallReplacements(), kNoErr);
    EXPECT_EQ(ReadFile(data / "b.dat"), "new b");
    EXPECT_EQ(ReadFile(data / "Brushes" / "c.dat"), "new c");
    EXPECT_EQ(ReadFile(data / "vlufiledatareplacement.txt"), list);
    EXPECT_FALSE(std::filesystem::exists(first));

    // An entry that was made to point outside is refused before anything moves.
    CFileData outside;
    outside.mFolder = u"..";
    outside.mName = u"x";
    // b.dat was installed above, so the source exists and a missing file cannot be the reason for
    // the refusal.
    outside.mReceivedFile = (data / "b.dat").u16string().c_str();
    EXPECT_EQ(manager.InstallFile(outside), kErrBadParam);
    EXPECT_TRUE(std::filesystem::exists(data / "b.dat"));
}

} // namespace
