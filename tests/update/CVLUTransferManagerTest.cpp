/*
 * Exercises the update check and the update download of CVLUTransferManager, first on replies
 * parsed straight from memory and then over loopback against scripted replies. A Recorder takes
 * the place of both message targets, so a test judges the outcome by the messages logged there
 * together with the manager's own fields and the files left on disk. The transfers are driven by
 * polling: RunUntil calls Poll() until a condition holds, and tests of time limits move a
 * FakeClock between polls. Each Recorder has to be built before the manager it listens to, so that
 * it outlives that manager and still takes what is sent during teardown.
 */
#include "update/CVLUTransferManager.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "Fennik/Files/fCMemFile.h"
#include "platform/Digest.h"
#include "tests/Fennik/Network/NetTestSupport.h"
#include "tests/support/CapturedAlerts.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TempFolder.h"
#include "tests/update/ScriptServer.h"
#include "update/CVLUHTTPSession.h"
#include "update/UpdateMessages.h"

namespace {

// Keeps only the low byte of each 16-bit unit, so text survives a round trip through Wide() only
// while its units stay at or below 0xFF. That is enough for ASCII, and for UTF-8 paths that Wide()
// stored one byte per unit.
std::string Narrow(const fCString& text)
{
    std::string out;
    for (int32_t i = 0; i < text.GetLength(); ++i)
        out += char(text[i]);
    return out;
}

// Makes one unit of each byte and decodes nothing. The step through uint8_t matters where char is
// signed: byte 0xE9 becomes 0x00E9, while a direct cast would extend the sign to 0xFFE9.
fCString Wide(const std::string& text)
{
    fCString out;
    for (char c : text)
        out += char16_t(uint8_t(c));
    return out;
}

// Every message the manager and its sessions send, to either target.
class Recorder : public fCCmdTarget
{
public:
    // Holds copies rather than the pointers a message carries, so a test can read the text and
    // list long after the call that delivered them.
    struct Message
    {
        MessageID id;
        int64_t arg;
        std::string text;
        std::vector<std::string> list;
    };

    // Registration is global and the newest Recorder wins. A second one built while the first is
    // alive takes over all further messages, and the destructor of either sets both targets to
    // null instead of putting the earlier one back.
    Recorder()
    {
        SetDocumentTarget(this);
        SetInterfaceTarget(this);
    }
    ~Recorder() override
    {
        SetDocumentTarget(nullptr);
        SetInterfaceTarget(nullptr);
    }

    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override
    {
        // The meaning of `sender` and `arg` depends on the id, so text is filled in only for the
        // ids handled below; for others just the id and the raw argument are kept.
        Message m{id, arg, {}, {}};
        // Status messages carry their text in `sender`, which leaves `arg` free for the colour
        // that RefusalsAreReportedByType compares.
        if (id == kMsgUpdateStatusLine || id == kMsgUpdateStatusNote)
            m.text = Narrow(*static_cast<fCString*>(sender));
        if (id == kMsgUpdateResults || id == kMsgUpdateResultsWithFile) {
            auto* list = MessageArgPointer<fCArray<fCString>>(arg);
            for (int32_t i = 0; i < list->GetCount(); ++i)
                m.list.push_back(Narrow((*list)[i]));
        }
        if (id == kMsgUpdateDownloaded || id == kMsgUpdateDownloadedLater)
            m.text = Narrow(*MessageArgPointer<fCString>(arg));
        // Here `arg` points to a slot for a session pointer. Filling it lets a test hand the
        // manager a session with its own hooks; without `supply` the slot is left untouched.
        if (id == kMsgUpdateQuerySession && !perform && supply)
            *MessageArgPointer<CVLUHTTPSession*>(arg) = supply();
        // Logging does not look at `perform`, so counts taken from Of() include messages sent with
        // either value.
        messages.push_back(m);
        return kNoErr;
    }

    // Returns the matches in order of arrival, by value. Indexing the result directly, as in
    // Of(id)[0].arg, is fine within one expression, but needs a size check first because an unseen
    // id gives an empty vector.
    std::vector<Message> Of(MessageID id) const
    {
        std::vector<Message> found;
        for (const Message& m : messages)
            if (m.id == id)
                found.push_back(m);
        return found;
    }

    std::vector<Message> messages;
    std::function<CVLUHTTPSession*()> supply;
};

// The request-text hook is a lambda without captures and receives no user value, so it reaches the
// current vector through this pointer. It has to be aimed at a live vector before any request that
// uses the hook is started.
std::vector<std::string>* sTexts = nullptr;

// Passes the length explicitly, since the 16-bit cases contain zero bytes that would end a C
// string early. The body is not rewound here after the write.
void Fill(fCMemFile& body, const std::string& bytes)
{
    body.WriteBytes(bytes.data(), int64_t(bytes.size()));
}

std::string Sha256Of(const std::string& bytes)
{
    platform::Sha256 digest;
    digest.Add(bytes.data(), bytes.size());
    return digest.HexDigest();
}

// ---- the check's reply ------------------------------------------------------------------

TEST(UpdateResults, BodiesGiveTheResultListOrAreRefused)
{
    // Items in a section end with "%%" and the section itself with "]". The verdict and version
    // come back joined as "2.5, NO", followed by the update address, which is empty when none was
    // sent, and then one entry for each news item.
    const std::string results = "Results:[uptodate:NO,LatestVer:2.5%%]";
    // The explicit lengths keep the zero bytes inside the literals. The closing "%%" is two plain
    // bytes, which read as the single 16-bit unit 0x2525 in either byte order, so the same
    // terminator serves both encodings.
    const std::string le = std::string("\xFF\xFE", 2) + std::string("h\0i\0", 4) + "%%";
    const std::string be = std::string("\xFE\xFF", 2) + std::string("\0h\0i", 4) + "%%";
    struct Case
    {
        const char* what;
        std::string body;
        error result;
        std::vector<std::string> list;
    };
    // The list shows that section order and the case of keys do not matter, while a blank before a
    // key does: " uptodate" is not found, so the verdict is missing. A reply without a version
    // still gets its separator, hence ", YES". Width is decided for each item, as the 16-bit item
    // followed by "x%%" shows. The odd case keeps five bytes of the big-endian item: the two-byte
    // mark, one whole unit and half of the next.
    const Case cases[] = {
        {"one 8-bit item", results + "News:[hello%%]\r\n", kNoErr, {"2.5, NO", "", "hello"}},
        {"two items", results + "News:[one%%two%%]\r\n", kNoErr, {"2.5, NO", "", "one", "two"}},
        {"little-endian", results + "News:[" + le + "]\n", kNoErr, {"2.5, NO", "", "hi"}},
        {"big-endian", results + "News:[" + be + "]\n", kNoErr, {"2.5, NO", "", "hi"}},
        {"16-bit then 8-bit", results + "News:[" + be + "x%%]\n", kNoErr, {"2.5, NO", "", "hi", "x"}},
        {"no news", results + "News:[]\r\n", kNoErr, {"2.5, NO", ""}},
        {"news before results",
         "News:[n%%]\nResults:[UPTODATE:YES,UpdateURL:http://u/%%]",
         kNoErr,
         {", YES", "http://u/", "n"}},
        {"a spaced key is another key", "Results:[ uptodate:NO%%]News:[]", kErrStreamReadWrite, {}},
        {"no verdict", "Results:[LatestVer:2.5%%]News:[]", kErrStreamReadWrite, {}},
        {"no results", "News:[a%%]", kErrStreamReadWrite, {}},
        {"no news section", results, kErrStreamReadWrite, {}},
        {"item without end", results + "News:[abc", kErrStreamReadWrite, {}},
        {"ends after a terminator", results + "News:[abc%%", kErrStreamReadWrite, {}},
        {"odd 16-bit item", results + "News:[" + be.substr(0, 5), kErrStreamReadWrite, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder recorder;
        CVLUTransferManager manager;
        // Puts the manager in the state of a running check, so that the two outcomes can be told
        // apart: success moves it to 5, while a refusal by ParseResults leaves 1 for the caller to
        // change.
        manager.mState = 1;
        fCMemFile body;
        Fill(body, c.body);
        EXPECT_EQ(manager.ParseResults(body), c.result);
        auto sent = recorder.Of(kMsgUpdateResults);
        if (c.result != kNoErr) {
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(manager.mState, 1);
            continue;
        }
        // Must stop the test on a wrong count, because the next line indexes the first entry.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].list, c.list);
        EXPECT_EQ(manager.mState, 5);
    }
}

TEST(UpdateResults, TheBodyLimitIsExact)
{
    // A complete reply of 34 bytes. The padding goes after the last "]", where it adds nothing to
    // the content, so the only thing that differs between the two runs is the size.
    const std::string head = "Results:[uptodate:YES%%]News:[n%%]";
    for (size_t size :
         {size_t(CVLUTransferManager::kResultsLimit), size_t(CVLUTransferManager::kResultsLimit) + 1}) {
        Recorder recorder;
        CVLUTransferManager manager;
        fCMemFile body;
        // The subtraction is unsigned, so kResultsLimit has to stay above the 34 bytes of `head`,
        // or the padding length would wrap to a huge value.
        Fill(body, head + std::string(size - head.size(), ' '));
        bool fits = size == size_t(CVLUTransferManager::kResultsLimit);
        EXPECT_EQ(manager.ParseResults(body), fits ? kNoErr : kErrStreamReadWrite);
        EXPECT_EQ(recorder.Of(kMsgUpdateResults).size(), fits ? 1u : 0u);
    }
}

// ---- commands -----------------------------------------------------------------------------

TEST(UpdateCommands, TemplatesExpandButNothingRuns)
{
    CVLUHTTPSession session;
    // The blanks in the folder and file names show that expansion puts in paths as they are;
    // quotes appear only where the template has @@quote.
    session.mDownloadPath = u"/home/a user/Downloads/Velmora Update.bin";
    struct Case
    {
        const char* command;
        std::vector<std::string> lines;
        std::vector<int32_t> marked;
    };
    // In the second template the blanks around a line are trimmed and the two trailing @@newline
    // marks add no empty lines, so two lines come back. In the third, @@osexecute vanishes from
    // the text and shows up only as a 1 in `marked`.
    const Case cases[] = {
        {"@@quote@@downloadpath@@quote", {"\"/home/a user/Downloads/Velmora Update.bin\""}, {0}},
        {"echo @@filename@@newline  ls @@downloaddir @@newline@@newline",
         {"echo Velmora Update.bin", "ls /home/a user/Downloads"},
         {0, 0}},
        {"@@osexecute @@downloadpath", {"/home/a user/Downloads/Velmora Update.bin"}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        session.mReplyCommand = Wide(c.command);
        fCArray<fCString> lines;
        fCArray<int32_t> marked;
        ASSERT_EQ(session.ExpandCommand(u"", u"", lines, marked), kNoErr);
        std::vector<std::string> got;
        std::vector<int32_t> gotMarked;
        // `marked` runs parallel to `lines`: entry i tells whether line i held the open request,
        // so one index serves both arrays.
        for (int32_t i = 0; i < lines.GetCount(); ++i) {
            got.push_back(Narrow(lines[i]));
            gotMarked.push_back(marked[i]);
        }
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(gotMarked, c.marked);
    }
}

// A session that takes its refusal texts from the localised numbers.
class LocalisedSession : public CVLUHTTPSession
{
public:
    // This one answer switches GetHeader() to the localised path. The base class returns 0 and
    // hands out the server's own text.
    int32_t UsesLocalisedFailReasons() const override { return 1; }
};

TEST(UpdateHeaders, RefusalReasonsComeFromTheTypeOnlyWhenLocalised)
{
    const CVLUHTTPSession plain;
    EXPECT_EQ(plain.UsesLocalisedFailReasons(), 0);
    EXPECT_EQ(Narrow(plain.GetLocalisedFailReason(2)), "Ja Err Not Found");
    // The number -1 gives the same text as 2.
    EXPECT_EQ(Narrow(plain.GetLocalisedFailReason(-1)), "Ja Err Not Found");

    // Each row asks both kinds of session for the same header and lists result and value for each.
    // The value is preset to "before", so seeing it again means a failed lookup left the caller's
    // string alone.
    struct Case
    {
        const char* type; // null: no "VLU-FailType"
        const char* asked;
        error plainResult;
        const char* plainValue;
        error localisedResult;
        const char* localisedValue;
    };
    const char* unknown = "Unknown Japanese localised error number encountered: ";
    // The types 1, 2 and 7 are accepted, 7 even with a leading blank, while 0, 8 and a missing
    // type fail for the localised session. A single digit as the expected value is shorthand for
    // the unknown-number sentence followed by that digit, put together at the end of the loop.
    const Case cases[] = {
        {"2", "VLU-FailReason", kNoErr, "server text", kNoErr, "Ja Err Not Found"},
        {"1", "VLU-FailReason", kNoErr, "server text", kNoErr, "1"},
        {" 7", "VLU-FailReason", kNoErr, "server text", kNoErr, "7"},
        {"0", "VLU-FailReason", kNoErr, "server text", kErrGeneric, "before"},
        {"8", "VLU-FailReason", kNoErr, "server text", kErrGeneric, "before"},
        {nullptr, "VLU-FailReason", kNoErr, "server text", kErrGeneric, "before"},
        // Only the exact name takes the localised path.
        {"2", "vlu-failreason", kNoErr, "server text", kNoErr, "server text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type ? c.type : "none") + " " + c.asked);
        CVLUHTTPSession session;
        LocalisedSession localised;
        for (CVLUHTTPSession* each :
             {static_cast<CVLUHTTPSession*>(&session), static_cast<CVLUHTTPSession*>(&localised)}) {
            // Stored in capitals on purpose: the plain lookup finds it under any case, yet the
            // localised path depends on how the caller spells the name, as the last row shows.
            each->mHeaderNames.Add(u"VLU-FAILREASON");
            each->mHeaderValues.Add(u"server text");
            if (c.type) {
                each->mHeaderNames.Add(u"VLU-FailType");
                each->mHeaderValues.Add(Wide(c.type));
            }
        }
        fCString value(u"before");
        EXPECT_EQ(session.GetHeader(Wide(c.asked), value), c.plainResult);
        EXPECT_EQ(Narrow(value), c.plainValue);
        value = u"before";
        EXPECT_EQ(localised.GetHeader(Wide(c.asked), value), c.localisedResult);
        const std::string expected = c.localisedValue;
        // Tells the digit shorthand from a full text. "7" becomes the unknown-number sentence plus
        // 7, while "Ja Err Not Found" is compared as it stands.
        const bool numbered = expected.size() == 1 && expected[0] >= '0' && expected[0] <= '9';
        EXPECT_EQ(Narrow(value), numbered ? unknown + expected : expected);
    }
}

TEST(UpdateRequests, QueryValuesAreEncoded)
{
    // A blank becomes %20, not a plus sign, and the characters that structure a query are escaped
    // too, so a value cannot start a new parameter.
    EXPECT_EQ(CVLUTransferManager::EncodeQueryValue(u"en GB&x=1/2"), fCString(u"en%20GB%26x%3D1%2F2"));
    EXPECT_EQ(CVLUTransferManager::EncodeQueryValue(u"A-z_0.9~"), fCString(u"A-z_0.9~"));
    // Text is encoded through UTF-8. The last character is a surrogate pair in the source string
    // and has to be joined first, giving the four bytes F0 9F 98 80 instead of two separate
    // three-byte sequences.
    EXPECT_EQ(CVLUTransferManager::EncodeQueryValue(u"\u00e9\U0001F600"), fCString(u"%C3%A9%F0%9F%98%80"));
}

TEST(UpdateFolders, FilesLiveInTheProgramsOwnUserDataFolder)
{
    TempFolder home;
    const char* previous = std::getenv("XDG_DATA_HOME");
    // Copied before setenv(), which may invalidate the pointer that getenv() returned.
    const std::string saved = previous ? previous : "";
    setenv("XDG_DATA_HOME", home.Path().c_str(), 1);
    const fCString folder = CVLUTransferManager::DefaultDataFolder();
    // Both folders have to be asked for while the variable still points at the temporary home; the
    // comparisons can wait until the environment is restored.
    const fCString used = CVLUTransferManager().GetDataFolder();
    if (previous)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(Narrow(folder), (home.Path() / "Velmora 2").string());
    // Nothing in the test makes this folder, so asking for it must have created it.
    EXPECT_TRUE(std::filesystem::is_directory(home.Path() / "Velmora 2"));
    // GetDataFolder() ends in a slash and DefaultDataFolder() does not, so a file name can be
    // appended directly only to the first.
    EXPECT_EQ(Narrow(used), (home.Path() / "Velmora 2").string() + "/");
}

// ---- over loopback ------------------------------------------------------------------------

using UpdateTransfer = NetworkTest;

// Returns whether `done` came true in time. With a condition that is never true it simply keeps
// polling for the given span, which the tests use to let late events arrive and show that nothing
// more is reported.
bool RunUntil(CVLUTransferManager& manager, const std::function<bool()>& done, double seconds = 10)
{
    return NetworkTest::PumpUntil(
        done, [&] { manager.Poll(); }, seconds);
}

TEST_F(UpdateTransfer, ACheckSendsAnEncodedRequestAndDeliversTheResults)
{
    TempFolder folder;
    ScriptServer server(folder, {{{"HTTP/1.0 200 OK\r\nVLU-file: Velmora-2.5.bin\r\n\r\n"
                                   "Results:[uptodate:NO,LatestVer:2.5,SHA256:abc%%]News:[hello%%]"}}});
    Recorder recorder;
    CVLUTransferManager manager;
    // The part before "|" is the host and port to connect to, the part after it the start of the
    // request path. The path ends in "?" because the encoded parameters are appended directly.
    manager.SetServer(Wide(server.Address() + "|/check.php?"), u"");
    ASSERT_EQ(manager.StartCheck(u"en GB", u"2.0", u"a&b"), kNoErr);
    // The state values seen in these tests are 1 while a check runs, 5 once its results are
    // delivered, 4 after a failure and -1 after a cancelled download.
    EXPECT_EQ(manager.mState, 1);
    ASSERT_TRUE(RunUntil(manager, [&] { return manager.mState == 5; }));
    EXPECT_EQ(
        server.Request().substr(0, server.Request().find("\r\n")),
        "GET /check.php?lang=en%20GB&version=2.0&buildtype=Linux&buildstring=a%26b&platform=Linux HTTP/1.0");
    ASSERT_EQ(recorder.Of(kMsgUpdateResults).size(), 1u);
    EXPECT_EQ(recorder.Of(kMsgUpdateResults)[0].list, (std::vector<std::string>{"2.5, NO", "", "hello"}));
    // The VLU-file header adds this message to the plain results message, and its value is kept
    // for naming a later download.
    EXPECT_EQ(recorder.Of(kMsgUpdateResultsWithFile).size(), 1u);
    EXPECT_EQ(manager.mDownloadFileName, fCString(u"Velmora-2.5.bin"));
    // The digest arrives with the check's results and is what the later download is compared with,
    // so it has to outlast the check.
    EXPECT_EQ(manager.mExpectedSha256, fCString(u"abc"));

    // No server configured: the check fails at once, without the network.
    Recorder quiet;
    // Reports to `quiet`, which took over both targets from `recorder` on the line above.
    CVLUTransferManager unset;
    EXPECT_NE(unset.StartCheck(u"en", u"2.0", u"b"), kNoErr);
    EXPECT_EQ(unset.mSession, nullptr);
    EXPECT_EQ(unset.mState, 4);
    ASSERT_EQ(quiet.Of(kMsgUpdateFailed).size(), 1u);
    // A value that would break the request line is refused.
    unset.SetServer(Wide(server.Address() + "|/c?"), u"");
    // The line break is turned away outright instead of being sent as %0D%0A.
    EXPECT_EQ(unset.StartCheck(u"en\r\nX: 1", u"2.0", u"b"), kErrBadParam);
}

TEST_F(UpdateTransfer, AQuietCheckTimesOutAfter20000MsAndCancelWaitsForPoll)
{
    TempFolder folder;
    // Two silent replies, one for each StartRequest() below that reaches the server.
    ScriptServer server(folder, {{{}, 0, true}, {{}, 0, true}});
    FakeClock clock;
    Recorder recorder;
    CVLUTransferManager manager;
    ASSERT_EQ(manager.StartRequest(Wide(server.Address() + "|/slow")), kNoErr);
    // Gives the connection a moment to come up before the clock is moved, so that what follows
    // measures the quiet time of a running request.
    RunUntil(
        manager, [] { return false; }, 0.3);
    // Exactly 20000 ms is still allowed; the check fails only with the extra millisecond added
    // below.
    clock.AdvanceMs(20000);
    manager.Poll();
    EXPECT_EQ(manager.mState, 1);
    EXPECT_TRUE(recorder.Of(kMsgUpdateFailed).empty());
    clock.AdvanceMs(1);
    manager.Poll();
    EXPECT_EQ(manager.mState, 4);
    ASSERT_EQ(recorder.Of(kMsgUpdateFailed).size(), 1u);
    // The argument of the failure message tells the cause: 0 for a check that timed out, 1 for a
    // check reply that was refused, 2 for a download that stalled.
    EXPECT_EQ(recorder.Of(kMsgUpdateFailed)[0].arg, 0);

    EXPECT_EQ(manager.Cancel(), kNoErr);
    ASSERT_TRUE(RunUntil(manager, [&] { return manager.mSession == nullptr; }));

    // A new check retires nothing it cannot; a cancelled one is gone after the poll.
    ASSERT_EQ(manager.StartRequest(Wide(server.Address() + "|/slow")), kNoErr);
    manager.Cancel();
    // Cancel() only asks for the end. The session object remains until the next Poll(), so code
    // that holds the pointer must not expect it to be gone at once, nor use it after that poll.
    EXPECT_NE(manager.mSession, nullptr);
    manager.Poll();
    EXPECT_EQ(manager.mSession, nullptr);
    CVLUTransferManager idle;
    EXPECT_EQ(idle.Cancel(), kNoErr);
}

TEST_F(UpdateTransfer, ARefusedCheckReplyIsReportedAtOnce)
{
    TempFolder folder;
    // The limit counts the body alone, so `head` is added only after the padding length has been
    // worked out.
    const std::string head = "HTTP/1.0 200 OK\r\n\r\n", results = "Results:[uptodate:NO%%]News:[]";
    // A well-formed reply padded to one byte over the cap, and one without its news.
    const std::string over =
        results + std::string(size_t(CVLUTransferManager::kResultsLimit) + 1 - results.size(), ' ');
    ScriptServer server(folder, {{{head + over}}, {{head + "Results:[uptodate:NO%%]"}}});
    // The order has to match that of the server's replies; the string itself is used only for the
    // trace.
    for (const char* what : {"one byte over the cap", "no news"}) {
        SCOPED_TRACE(what);
        CapturedAlerts alerts;
        Recorder recorder;
        CVLUTransferManager manager;
        ASSERT_EQ(manager.StartRequest(Wide(server.Address() + "|/c")), kNoErr);
        // Long before the 20 s time-out.
        ASSERT_TRUE(RunUntil(
            manager, [&] { return !recorder.Of(kMsgUpdateFailed).empty(); }, 8));
        // Keeps polling after the failure to show that it is reported once and not repeated.
        RunUntil(
            manager, [] { return false; }, 0.2);
        ASSERT_EQ(recorder.Of(kMsgUpdateFailed).size(), 1u);
        EXPECT_EQ(recorder.Of(kMsgUpdateFailed)[0].arg, 1);
        EXPECT_EQ(manager.mState, 4);
        EXPECT_TRUE(recorder.Of(kMsgUpdateResults).empty());
        EXPECT_TRUE(alerts.texts.empty());
    }
}

TEST_F(UpdateTransfer, ADownloadCancelledOrCutShortLeavesNothing)
{
    TempFolder folder;
    // Half of the 10000 bytes announced by the first and third replies, so those two can never
    // count as complete.
    const std::string file = std::string(5000, 'u');
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: ";
    // A download that stalls half-way, one that arrives whole, one cut short.
    ScriptServer server(folder, {{{head + "10000\r\n\r\n" + file}, 0, true},
                                 {{head + std::to_string(file.size()) + "\r\n\r\n" + file}},
                                 {{head + "10000\r\n\r\n" + file}}});
    // Where a download is stored in the data folder when no file chooser is set.
    const std::filesystem::path body = folder / "vlu.tmp";

    Recorder recorder;
    CVLUTransferManager manager;
    manager.SetDataFolder(Wide(folder.Path().string()));
    manager.SetServer(u"", Wide("http://" + server.Address()));
    manager.mExpectedSha256 = Wide(Sha256Of(file));
    // Despite its name this also starts the download: the session is in use right after it
    // returns.
    ASSERT_EQ(manager.BuildRequestURL(u"k", u"en", u"2.0", u"b"), kNoErr);
    // Waiting for all 5000 bytes makes sure that there is a partial file on disk to be removed.
    ASSERT_TRUE(RunUntil(manager, [&] { return manager.mSession->mBodyBytes == file.size(); }));
    ASSERT_TRUE(std::filesystem::exists(body));
    EXPECT_EQ(manager.Cancel(), kNoErr);
    manager.Poll();
    EXPECT_EQ(manager.mSession, nullptr);
    EXPECT_EQ(manager.mState, -1);
    EXPECT_FALSE(std::filesystem::exists(body));
    RunUntil(
        manager, [] { return false; }, 0.2);
    EXPECT_EQ(recorder.Of(kMsgUpdateBodyNotUsable).size(), 1u);
    // Cancelling is not a failure: it is reported only through the unusable body.
    EXPECT_TRUE(recorder.Of(kMsgUpdateFailed).empty());

    // A download that arrived and was verified stays when its pane is closed.
    ASSERT_EQ(manager.BuildRequestURL(u"k", u"en", u"2.0", u"b"), kNoErr);
    ASSERT_TRUE(RunUntil(manager, [&] { return !recorder.Of(kMsgUpdateDownloaded).empty(); }));
    manager.Cancel();
    manager.Poll();
    EXPECT_EQ(manager.mSession, nullptr);
    EXPECT_EQ(ReadWholeFile(body), file);
    // Still the one from the first, cancelled download. Here Cancel() drops the session but keeps
    // the verified file.
    EXPECT_EQ(recorder.Of(kMsgUpdateBodyNotUsable).size(), 1u);

    // What arrived of a download the server cut short goes too.
    ASSERT_EQ(manager.BuildRequestURL(u"k", u"en", u"2.0", u"b"), kNoErr);
    // The count runs on from the earlier downloads in this test, so 2 means one more for this one.
    ASSERT_TRUE(RunUntil(manager, [&] { return recorder.Of(kMsgUpdateBodyNotUsable).size() == 2; }));
    EXPECT_FALSE(std::filesystem::exists(body));
}

TEST_F(UpdateTransfer, AChunkedCheckReplyEndsWithItsLastChunk)
{
    TempFolder folder;
    const std::string body = "Results:[uptodate:NO,LatestVer:2.5%%]News:[hello%%]";
    char size[16];
    // Chunk sizes are hexadecimal. The body has 51 bytes, so the line reads "33".
    std::snprintf(size, sizeof size, "%zx\r\n", body.size());
    // The server keeps the connection for 10 s after the reply.
    ScriptServer server(folder, {{{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                   std::string(size) + body + "\r\n0\r\nX-Trailer: 1\r\n\r\n"},
                                  0,
                                  true}});
    Recorder recorder;
    CVLUTransferManager manager;
    ASSERT_EQ(manager.StartRequest(Wide(server.Address() + "|/c")), kNoErr);
    // Shorter than the 10 s for which the server holds the connection, so the test passes only if
    // the zero-size chunk and its trailer end the reply, not the close.
    ASSERT_TRUE(RunUntil(
        manager, [&] { return manager.mState == 5; }, 8));
    ASSERT_EQ(recorder.Of(kMsgUpdateResults).size(), 1u);
    EXPECT_EQ(recorder.Of(kMsgUpdateResults)[0].list, (std::vector<std::string>{"2.5, NO", "", "hello"}));
    EXPECT_TRUE(recorder.Of(kMsgUpdateFailed).empty());
}

TEST_F(UpdateTransfer, ADownloadFailsAfterAMinuteWithoutAByte)
{
    TempFolder folder;
    const std::string file = std::string(3000, 'u');
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: ";
    // Wait until the connection is up and so many body bytes came, move the clock on,
    // poll: has the download failed by then?
    struct Step
    {
        uint64_t bodyBytes;
        uint64_t advanceMs;
        bool failed;
    };
    struct Case
    {
        const char* what;
        ScriptServer::Reply reply;
        std::vector<Step> steps;
    };
    // A download fails once 60000 ms pass without a byte: 59999 is allowed and one more ends it,
    // whereas a check may reach its limit exactly. In the second row "b" arrives after the first
    // 59000 ms and restarts the count, so the next 59000 pass and the 1000 after them fail. A
    // finished download is no longer timed, hence 61000 does no harm in the third.
    const Case cases[] = {
        {"accepts and never speaks", {{}, 0, true}, {{0, 59999, false}, {0, 1, true}}},
        {"a byte now and then",
         {{head + "10000\r\n\r\na", "b"}, 0.5, true},
         {{1, 59000, false}, {2, 59000, false}, {2, 1000, true}}},
        {"arrives whole", {{head + std::to_string(file.size()) + "\r\n\r\n" + file}}, {{3000, 61000, false}}},
    };
    std::vector<ScriptServer::Reply> replies;
    for (const Case& c : cases)
        replies.push_back(c.reply);
    // One server answers all the cases, so the replies have to be queued in the same order as the
    // cases run.
    ScriptServer server(folder, replies);
    const std::filesystem::path body = folder / "vlu.tmp";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock;
        Recorder recorder;
        CVLUTransferManager manager;
        manager.SetDataFolder(Wide(folder.Path().string()));
        manager.SetServer(u"", Wide("http://" + server.Address()));
        manager.mExpectedSha256 = Wide(Sha256Of(file));
        ASSERT_EQ(manager.BuildRequestURL(u"k", u"en", u"2.0", u"b"), kNoErr);
        for (const Step& step : c.steps) {
            // The clock must not move before the connection is up and the expected bytes were
            // counted, or the quiet time would be measured from the wrong moment. With zero bytes
            // expected, the connection alone decides.
            ASSERT_TRUE(RunUntil(manager, [&] {
                return manager.mSession && manager.mSession->GetState() >= kTCPConnected &&
                       manager.mSession->mBodyBytes >= step.bodyBytes;
            }));
            clock.AdvanceMs(step.advanceMs);
            manager.Poll();
            EXPECT_EQ(recorder.Of(kMsgUpdateFailed).size(), step.failed ? 1u : 0u);
        }
        if (c.steps.back().failed) {
            ASSERT_EQ(recorder.Of(kMsgUpdateFailed).size(), 1u);
            EXPECT_EQ(recorder.Of(kMsgUpdateFailed)[0].arg, 2);
            EXPECT_EQ(manager.mState, 4);
            // Unlike a cancelled transfer, a stalled download lets go of its session without a
            // call to Cancel().
            EXPECT_EQ(manager.mSession, nullptr);
            EXPECT_FALSE(std::filesystem::exists(body));
            EXPECT_EQ(recorder.Of(kMsgUpdateBodyNotUsable).size(), 1u);
            EXPECT_EQ(recorder.Of(kMsgUpdateInterrupted).size(), 1u);
        } else {
            EXPECT_EQ(recorder.Of(kMsgUpdateDownloaded).size(), 1u);
            EXPECT_EQ(ReadWholeFile(body), file);
        }
        // Nothing more is said later.
        clock.AdvanceMs(120000);
        RunUntil(
            manager, [] { return false; }, 0.2);
        EXPECT_LE(recorder.Of(kMsgUpdateFailed).size(), 1u);
        manager.Cancel();
        manager.Poll();
    }
}

TEST_F(UpdateTransfer, ARepliesFinishingWhileClosingIsIgnored)
{
    TempFolder folder;
    ScriptServer server(folder, {{{"HTTP/1.0 200 OK\r\n\r\nResults:[uptodate:NO%%]News:[]"}, 0.2}});
    Recorder recorder;
    CVLUTransferManager manager;
    ASSERT_EQ(manager.StartRequest(Wide(server.Address() + "|/c")), kNoErr);
    // Set only after the request has started, so the reply finishes while the manager is closing.
    // The results are then dropped and the state stays at 1.
    manager.mClosing = 1;
    // Watches the session itself, since no message announces a reply that is ignored.
    RunUntil(manager, [&] { return manager.mSession->mFinished != 0; });
    EXPECT_TRUE(recorder.Of(kMsgUpdateResults).empty());
    EXPECT_EQ(manager.mState, 1);
}

TEST_F(UpdateTransfer, RefusalsAreReportedByType)
{
    TempFolder folder;
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nVLU-FailReason: Not for you\r\n";
    // The second reply writes the header name in lower case, which must be recognised just the
    // same.
    ScriptServer server(folder,
                        {{{head + "VLU-FailType: 2\r\n\r\nbody"}}, {{head + "vlu-failtype: 5\r\n\r\n"}}});
    for (int32_t type : {2, 5}) {
        SCOPED_TRACE(type);
        Recorder recorder;
        CVLUTransferManager manager;
        manager.SetDataFolder(Wide(folder.Path().string()));
        manager.SetServer(u"", Wide("http://" + server.Address()));
        ASSERT_EQ(manager.BuildRequestURL(u"k", u"en", u"2.0", u"b"), kNoErr);
        ASSERT_TRUE(RunUntil(manager, [&] { return !recorder.Of(kMsgUpdateFailType).empty(); }));
        std::vector<std::string> lines;
        // Joins each text with its colour, so that one comparison covers both.
        for (auto& m : recorder.Of(kMsgUpdateStatusLine))
            lines.push_back(m.text + "/" + std::to_string(uint32_t(m.arg)));
        // Type 2 counts as information, with its own message and colour. Type 5 is shown as a
        // failure, with a further note in the failure colour.
        if (type == 2) {
            EXPECT_EQ(recorder.Of(kMsgUpdateInformational).size(), 1u);
            EXPECT_EQ(lines.back(), "Not for you/" + std::to_string(kUpdateColourInformation));
        } else {
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(lines.back(), "Not for you/" + std::to_string(kUpdateColourFailure));
            ASSERT_EQ(recorder.Of(kMsgUpdateStatusNote).size(), 1u);
            EXPECT_EQ(uint32_t(recorder.Of(kMsgUpdateStatusNote)[0].arg), kUpdateColourFailure);
        }
        EXPECT_EQ(recorder.Of(kMsgUpdateFailType)[0].arg, type);
    }
}

TEST_F(UpdateTransfer, DownloadsAreUsedOnlyWithTheRightDigest)
{
    TempFolder folder, downloads;
    // 300 bytes in all, so that one percent is exactly three bytes.
    const std::string file = std::string(293, 'u') + "payload";
    const std::string owned = (folder / "owned").string();
    // The file name tries to climb out of the folder, and the first command line would create the
    // file `owned` if a shell ever ran it.
    const std::string reply =
        "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nVLU-type: update\r\n"
        "VLU-file: ../../Velmora Update.bin\r\nContent-Length: " +
        std::to_string(file.size()) + "\r\nVLU-command: touch " + owned +
        "; @@osexecute @@downloadpath@@newline@@osexecute @@downloadpath\r\n\r\n";
    // Progress pieces: 1 % at a time up to 5 %, then the rest.
    std::vector<std::string> pieces = {reply};
    // Five pieces of three bytes give 1 to 5 percent, and the remaining 285 bytes follow in one
    // piece. The pause between pieces lets each be counted on its own.
    for (int i = 0; i < 5; ++i)
        pieces.push_back(file.substr(size_t(i) * 3, 3));
    pieces.push_back(file.substr(15));
    ScriptServer server(folder, {{pieces, 0.05}, {{reply + file}}});

    for (bool rightDigest : {true, false}) {
        SCOPED_TRACE(rightDigest);
        CapturedAlerts alerts;
        Recorder recorder;
        CVLUTransferManager manager;
        manager.SetDataFolder(Wide(folder.Path().string()));
        manager.SetServer(u"", Wide("http://" + server.Address()));
        manager.mExpectedSha256 = Wide(rightDigest ? Sha256Of(file) : Sha256Of("other"));
        manager.mDownloadFileName = u"../../Velmora Update.bin";
        struct Chosen
        {
            std::string proposed, path;
        } chosen{"", (downloads / "update.bin").string()};
        manager.mChooseFileUser = MessageArg(&chosen);
        // Called from within BuildRequestURL(), as the check of `proposed` right after that call
        // shows. The path set here replaces vlu.tmp in the data folder as the place of the
        // download.
        manager.mChooseFileProc = [](const fCString& proposed, fCString& path, int64_t user) -> error {
            auto* c = MessageArgPointer<Chosen>(user);
            c->proposed = Narrow(proposed);
            path = Wide(c->path);
            return kNoErr;
        };
        std::vector<std::string> opened;
        manager.mOpenDocumentUser = MessageArg(&opened);
        manager.mOpenDocumentProc = [](const fCString& path, int64_t user) -> error {
            MessageArgPointer<std::vector<std::string>>(user)->push_back(Narrow(path));
            return kNoErr;
        };
        // The key is trimmed and put in capitals before it is sent, so the server sees SECRET-KEY.
        ASSERT_EQ(manager.BuildRequestURL(u" secret-key ", u"en", u"2.0", u"b"), kNoErr);
        // Only the last component of the name is offered, so "../../" cannot steer the proposed
        // path.
        EXPECT_EQ(chosen.proposed, "Velmora Update.bin");
        // This message comes with the right and the wrong digest alike, which makes it the one to
        // wait for in both passes.
        ASSERT_TRUE(RunUntil(manager, [&] { return !recorder.Of(kMsgUpdateBodyComplete).empty(); }));
        RunUntil(
            manager, [] { return false; }, 0.1);

        if (rightDigest) {
            std::vector<int64_t> progress;
            for (auto& m : recorder.Of(kMsgUpdateProgress))
                progress.push_back(m.arg);
            // After 15 of 300 bytes the rest arrives at once, so progress jumps from 5 to 100 with
            // nothing in between.
            EXPECT_EQ(progress, (std::vector<int64_t>{1, 2, 3, 4, 5, 100}));
            // The final 100 is reported without being stored here.
            EXPECT_EQ(manager.mSession->mLastPercent, 5);
            ASSERT_EQ(recorder.Of(kMsgUpdateDownloaded).size(), 1u);
            EXPECT_EQ(recorder.Of(kMsgUpdateDownloaded)[0].text, chosen.path);
            EXPECT_TRUE(ReadWholeFile(chosen.path) == file);
            EXPECT_NE(server.Request(0).find("key=SECRET-KEY&"), std::string::npos);
        } else {
            EXPECT_TRUE(recorder.Of(kMsgUpdateDownloaded).empty());
            EXPECT_FALSE(recorder.Of(kMsgUpdateBodyNotUsable).empty());
            // Both passes use the same path, so the rejected download must not leave the first
            // pass's file there either.
            EXPECT_FALSE(std::filesystem::exists(chosen.path));
        }
        EXPECT_TRUE(alerts.texts.empty());

        // The template's lines are listed, never run; only a confirmed request to open
        // exactly the verified download opens it.
        EXPECT_EQ(manager.RunCommand(0), kNoErr);
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(manager.RunCommand(1), kNoErr);
        EXPECT_FALSE(std::filesystem::exists(owned));
        if (rightDigest)
            EXPECT_EQ(opened, std::vector<std::string>{chosen.path});
        else
            EXPECT_TRUE(opened.empty());
    }
}

TEST_F(UpdateTransfer, TheKeyTravelsOnlyToLoopbackOrOverTLSAndIsMaskedForHooks)
{
    TempFolder folder;
    ScriptServer server(folder, {{{"HTTP/1.0 404 Not Found\r\n\r\n"}}});
    struct Case
    {
        std::string server;
        bool keySent;
    };
    // The second host is a name reserved never to resolve, reached by plain HTTP, so the key must
    // be left out of the request text before any connection exists.
    for (const Case& c : {Case{"http://" + server.Address(), true}, Case{"http://updates.invalid", false}}) {
        SCOPED_TRACE(c.server);
        Recorder recorder;
        std::vector<std::string> texts;
        // The manager works with the session created here, and nothing in the test deletes it.
        recorder.supply = [&] {
            auto* session = new CVLUHTTPSession;
            session->mRequestTextProc = [](CHTTPSession* s, const fCString& text) -> error {
                (void)s;
                sTexts->push_back(Narrow(text));
                return kNoErr;
            };
            return session;
        };
        sTexts = &texts;
        CVLUTransferManager manager;
        manager.SetDataFolder(Wide(folder.Path().string()));
        manager.SetServer(u"", Wide(c.server));
        // The result is ignored because the second address cannot be reached; what counts is the
        // request text seen by the hook.
        manager.BuildRequestURL(u"topsecret", u"en", u"2.0", u"b");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].find("TOPSECRET"), std::string::npos);
        // Nine stars for the nine letters of the key: the hook sees its length but not its
        // characters. Where the key is withheld, the parameter stays in place with an empty value.
        EXPECT_EQ(texts[0].find("key=*********&") != std::string::npos, c.keySent);
        EXPECT_EQ(texts[0].find("key=&") != std::string::npos, !c.keySent);
        RunUntil(
            manager, [] { return false; }, 0.3);
    }
    // Masking touches only the text shown to the hook; the request on the wire to loopback carries
    // the key itself.
    EXPECT_NE(server.Request().find("key=TOPSECRET&"), std::string::npos);
}

} // namespace

namespace {

// A check answered by the framework's own responder, from memory.
TEST_F(UpdateTransfer, ACheckAgainstTheFrameworksOwnResponder)
{
    // Accepted sessions are owned here. They are declared after the listener and so are destroyed
    // before it.
    struct Server
    {
        CHTTPSession listener;
        std::vector<std::unique_ptr<CHTTPSession>> sessions;
        std::vector<std::string> names;
    } server;
    server.listener.mResourceUser = server.listener.mMemoryBodyUser = MessageArg(&server);
    // This hook gets no user value, so it finds the struct through the listening session's own
    // field.
    server.listener.mIncomingProc = [](CHTTPSession* listening, CHTTPSession* accepted) -> error {
        MessageArgPointer<Server>(listening->mResourceUser)->sessions.emplace_back(accepted);
        return kNoErr;
    };
    // Returns kNoErr without supplying a stream; the body comes from the memory hook below.
    server.listener.mResourceProc = [](const fCString& name, int64_t user, CHTTPSession*, fCStream**,
                                       int32_t*, int32_t*, fCString&) -> error {
        MessageArgPointer<Server>(user)->names.push_back(Narrow(name));
        return kNoErr;
    };
    server.listener.mMemoryBodyProc = [](fCMemFile& body, int32_t*, int64_t) -> error {
        const std::string text = "Results:[UpToDate:YES,LatestVer:2.5%%]News:[All well.%%]";
        return body.WriteBytes(text.data(), int64_t(text.size()));
    };
    ASSERT_EQ(server.listener.Open(0), kNoErr);
    // Port 0 lets the system pick a free port, so the address for the manager can be put together
    // only after this call.
    ASSERT_EQ(server.listener.Bind(0, kLoopback), 0);
    server.listener.SetListening();

    Recorder recorder;
    CVLUTransferManager manager;
    manager.SetServer(Wide("127.0.0.1:" + std::to_string(server.listener.GetLocalPort()) + "|/check?"), u"");
    ASSERT_EQ(manager.StartCheck(u"en", u"2.0", u"b"), kNoErr);
    // Client and server share one thread, so each round has to poll both ends or the exchange
    // would stall; RunUntil() would poll only the manager. The listener goes before the loop
    // because its incoming hook adds to the vector that the loop walks.
    ASSERT_TRUE(NetworkTest::PumpUntil([&] { return manager.mState == 5; },
                                       [&] {
                                           manager.Poll();
                                           server.listener.Poll();
                                           for (auto& session : server.sessions)
                                               session->Poll();
                                       }));
    // The resource name arrives without its leading slash but with the whole query, still encoded.
    EXPECT_EQ(server.names, std::vector<std::string>{
                                "check?lang=en&version=2.0&buildtype=Linux&buildstring=b&platform=Linux"});
    ASSERT_EQ(recorder.Of(kMsgUpdateResults).size(), 1u);
    EXPECT_EQ(recorder.Of(kMsgUpdateResults)[0].list,
              (std::vector<std::string>{"2.5, YES", "", "All well."}));
}

} // namespace
