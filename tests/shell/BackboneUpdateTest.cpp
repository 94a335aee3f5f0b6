// The controller's update transfer, end to end: the update messages, the heartbeat's
// poll, a local scripted server and a fake clock.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Fennik/Core/fCAppServices.h"
#include "shell/CQLRApp.h"
#include "shell/CQLRBackbone.h"
#include "shell/ShellMessages.h"
#include "tests/Fennik/Network/NetTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TempFolder.h"
#include "tests/update/ScriptServer.h"
#include "update/CVLUHTTPSession.h"

namespace {

std::string Narrow(const fCString& text)
{
    std::string out;
    for (int32_t i = 0; i < text.GetLength(); ++i)
        out += char(text[i]);
    return out;
}

fCString Wide(const std::string& text)
{
    fCString out;
    for (char c : text)
        out += char16_t(uint8_t(c));
    return out;
}

// The interface root's place: what the controller passes on, with the result lists
// and status lines read out.
class InterfaceRecorder : public fCCmdTarget
{
public:
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t) override
    {
        ids.push_back(id);
        if (id == kMsgUpdateResults)
            for (int32_t i = 0; i < MessageArgPointer<fCArray<fCString>>(arg)->GetCount(); ++i)
                results.push_back(Narrow((*MessageArgPointer<fCArray<fCString>>(arg))[i]));
        if (id == kMsgUpdateStatusLine)
            lines.push_back(Narrow(*static_cast<fCString*>(sender)));
        return kNoErr;
    }
    int Count(MessageID id) const { return int(std::count(ids.begin(), ids.end(), id)); }

    std::vector<MessageID> ids;
    std::vector<std::string> results;
    std::vector<std::string> lines;
};

struct BackboneUpdate : NetworkTest
{
    void SetUp() override
    {
        ASSERT_FALSE(gQLRApp.IsClosing()) << "run these before ProgramRun";
        fCCmdTarget::SetDocumentTarget(&backbone);
        fCCmdTarget::SetInterfaceTarget(&interface);
    }
    void TearDown() override
    {
        fCCmdTarget::SetDocumentTarget(nullptr);
        fCCmdTarget::SetInterfaceTarget(nullptr);
    }
    error Send(MessageID id, int64_t arg = 0) { return backbone.HandleMessage(id, nullptr, arg, 1); }
    // The event loop and the application's heartbeat step, until done or 10 s.
    bool Beat(const std::function<bool()>& done)
    {
        return PumpUntil(
            done, [&] { backbone.PollUpdate(); }, 10);
    }

    InterfaceRecorder interface;
    CQLRBackbone backbone;
};

} // namespace

TEST_F(BackboneUpdate, ACheckIsPolledOnTheHeartbeatAndItsResultsReachTheInterface)
{
    TempFolder folder;
    ScriptServer server(
        folder,
        {{{"HTTP/1.0 200 OK\r\n\r\nResults:[uptodate:NO,LatestVer:2.5%%]News:[hello%%]"}}, {{}, 0, true}});
    FakeClock clock;
    backbone.SetUpdateServer(Wide(" " + server.Address() + "|/check.php?\n"));
    ASSERT_EQ(Send(kMsgUpdateCheck), kNoErr);
    EXPECT_EQ(backbone.IsUpdatePolling(), 1);
    EXPECT_EQ(backbone.GetTransferManager().mState, 1);
    ASSERT_TRUE(Beat([&] { return interface.Count(kMsgUpdateResults) == 1; }));
    EXPECT_EQ(interface.results, (std::vector<std::string>{"2.5, NO", "", "hello"}));
    EXPECT_EQ(backbone.IsUpdatePolling(), 0);
    EXPECT_EQ(backbone.GetTransferManager().mState, 5);
    const std::string request = server.Request(0);
    EXPECT_EQ(request.rfind("GET /check.php?lang=", 0), 0u) << request;
    EXPECT_NE(request.find("&buildtype=Linux&buildstring="), std::string::npos);

    // A second check against a server that never answers: the heartbeat times it
    // out after more than 20000 ms, and the failure reaches the interface.
    ASSERT_EQ(Send(kMsgUpdateCheck), kNoErr);
    ASSERT_EQ(backbone.GetTransferManager().mState, 1);
    // While it runs, another check changes nothing.
    CVLUHTTPSession* running = backbone.GetTransferManager().mSession;
    ASSERT_EQ(Send(kMsgUpdateCheck), kNoErr);
    EXPECT_EQ(backbone.GetTransferManager().mSession, running);
    PumpFor(0.2, [&] { backbone.PollUpdate(); });
    clock.AdvanceMs(20000);
    backbone.PollUpdate();
    EXPECT_EQ(interface.Count(kMsgUpdateFailed), 0);
    clock.AdvanceMs(1);
    backbone.PollUpdate();
    EXPECT_EQ(interface.Count(kMsgUpdateFailed), 1);
    EXPECT_EQ(backbone.GetTransferManager().mState, 4);
    EXPECT_EQ(backbone.IsUpdatePolling(), 0);
}

TEST_F(BackboneUpdate, WithoutAServerNothingIsContacted)
{
    // The program's own setting names no server; a check fails at once.
    EXPECT_TRUE(backbone.GetUpdateServer().IsEmpty());
    ASSERT_EQ(Send(kMsgUpdateCheck), kNoErr);
    EXPECT_EQ(interface.Count(kMsgUpdateFailed), 1);
    EXPECT_EQ(backbone.GetTransferManager().mSession, nullptr);
    EXPECT_EQ(backbone.GetTransferManager().mState, 4);
    EXPECT_EQ(backbone.IsUpdatePolling(), 0);
    // Nor does a download start.
    EXPECT_NE(Send(kMsgUpdateRequest), kNoErr);
    EXPECT_EQ(backbone.GetTransferManager().mSession, nullptr);

    // The environment names one for a controller made afterwards.
    setenv("VELMORA_UPDATE_SERVER", "127.0.0.1:9|/c?", 1);
    CQLRBackbone configured;
    unsetenv("VELMORA_UPDATE_SERVER");
    EXPECT_EQ(Narrow(configured.GetUpdateServer()), "127.0.0.1:9|/c?");
}

TEST_F(BackboneUpdate, StopAndCancelEndARunningCheck)
{
    TempFolder folder;
    ScriptServer server(folder, {{{}, 0, true}, {{}, 0, true}});
    backbone.SetUpdateServer(Wide(server.Address() + "|/slow?"));
    ASSERT_EQ(Send(kMsgUpdateCheck), kNoErr);
    PumpFor(0.2, [&] { backbone.PollUpdate(); });
    CVLUHTTPSession* stopped = backbone.GetTransferManager().mSession;
    ASSERT_EQ(Send(kMsgStopUpdate), kNoErr);
    EXPECT_EQ(backbone.IsUpdatePolling(), 0);

    // A stopped check does not block the next one.
    ASSERT_EQ(Send(kMsgUpdateCheck), kNoErr);
    EXPECT_EQ(backbone.GetTransferManager().mState, 1);
    ASSERT_NE(backbone.GetTransferManager().mSession, stopped);
    ASSERT_EQ(Send(kMsgUpdateCancel), kNoErr);
    // The session goes at the next heartbeat, not at once.
    EXPECT_NE(backbone.GetTransferManager().mSession, nullptr);
    backbone.PollUpdate();
    EXPECT_EQ(backbone.GetTransferManager().mSession, nullptr);
    // Both commands went on to the interface.
    EXPECT_EQ(interface.Count(kMsgStopUpdate), 1);
    EXPECT_EQ(interface.Count(kMsgUpdateCancel), 1);
}

TEST_F(BackboneUpdate, TheCommandMessageRunsNothingAndNamesTheProgramsFolders)
{
    TempFolder data;
    CVLUTransferManager& transfer = backbone.GetTransferManager();
    transfer.SetDataFolder(Wide(data.Path().string()));
    // Without a session there is nothing to list.
    ASSERT_EQ(Send(kMsgUpdateCommand, 1), kNoErr);
    EXPECT_TRUE(interface.lines.empty());

    // A finished download's template, as the session keeps it.
    transfer.mSession = new CVLUHTTPSession;
    transfer.mSession->mOwner = &transfer;
    transfer.mSession->mDownloadPath = Wide((data.Path() / "update.bin").string());
    transfer.mSession->mReplyCommand =
        u"@@workingdir/x@@newline@@supportdir/y@@newline@@osexecute @@downloadpath";
    ASSERT_EQ(Send(kMsgUpdateCommand, 1), kNoErr);
    std::string program = Narrow(GetAppContentsPath());
    ASSERT_FALSE(program.empty());
    program.pop_back();
    // The download was never verified, so it is not opened either.
    EXPECT_EQ(interface.lines, (std::vector<std::string>{
                                   "Not run: " + program + "/x", "Not run: " + data.Path().string() + "/y",
                                   "Not run: " + (data.Path() / "update.bin").string()}));
}
