// The controller's side of the update transfer: the server setting, the heartbeat's
// poll and the update messages. The transfer itself lives in update/.
#include <cstdlib>

#include "Fennik/App/CAppMac.h"
#include "Fennik/Core/CTickDue.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Files/fCStringTable.h"
#include "shell/CQLRApp.h"
#include "shell/CQLRBackbone.h"
#include "shell/ShellMessages.h"

namespace {

// The packager's update server, in the setting's form; empty: none.
constexpr uint32_t kStrUpdateServer = 3000000066;

// What the check says of the running program.
constexpr char16_t kProgramVersion[] = u"2.5.0";
constexpr char16_t kBuildString[] = u"" __DATE__;

// The language this run shows: always the name of an existing language folder.
fCString InterfaceLanguage()
{
    auto* app = dynamic_cast<CQLRApp*>(GetAppBase());
    return app && !app->GetRunLanguage().IsEmpty() ? app->GetRunLanguage() : fCString(u"EN");
}

} // namespace

void CQLRBackbone::InitialiseUpdate()
{
    mTransfer.InitNetwork();
    if (const char* setting = std::getenv("VELMORA_UPDATE_SERVER")) {
        SetUpdateServer(fCString(setting));
        return;
    }
    fCStringTable* table = gResources ? gResources->GetStringTable() : nullptr;
    fCString text = table ? table->GetText(kStrUpdateServer) : fCString();
    // A missing entry answers the table's error text, which names no server.
    if (text.Left(2) == u"%%")
        text.Empty();
    SetUpdateServer(text);
}

void CQLRBackbone::SetUpdateServer(const fCString& setting)
{
    mUpdateServer = setting;
    mUpdateServer.Trim(fCString::kWhitespace);
}

bool CQLRBackbone::ApplyUpdateServer()
{
    // "address|path" then, optionally, "|" and the download server.
    fCString address, rest, path, download;
    fCString setting(mUpdateServer);
    if (setting.SplitAt(address, rest, u"|") != 0 || address.IsEmpty()) {
        mTransfer.SetServer(fCString(), fCString());
        return false;
    }
    if (rest.SplitAt(path, download, u"|") != 0)
        path = rest;
    if (download.IsEmpty())
        download = u"http://" + address;
    mTransfer.SetServer(address + u"|" + path, download);
    return true;
}

void CQLRBackbone::PollUpdate()
{
    if (!mUpdatePolling) {
        CTickDue::Idle();
        return;
    }
    mTransfer.Poll();
    CTickDue::Now();
}

error CQLRBackbone::RequestUpdateCheck()
{
    if (mTransfer.mState == 1)
        return kNoErr;
    mUpdatePolling = 1;
    // Without a server StartCheck reports the failure at once (kMsgUpdateFailed,
    // which ends the polling again) and nothing is contacted: that message is the
    // answer, so the sender gets no error of its own.
    const bool configured = ApplyUpdateServer();
    error result =
        mTransfer.StartCheck(InterfaceLanguage(), fCString(kProgramVersion), fCString(kBuildString));
    if (result != kNoErr)
        mUpdatePolling = 0;
    return configured ? result : kNoErr;
}

error CQLRBackbone::RequestDownload()
{
    if (!ApplyUpdateServer())
        return kErrResourceNotFound;
    mUpdatePolling = 1;
    // No per-install key exists: the request carries an empty one.
    error result = mTransfer.BuildRequestURL(fCString(), InterfaceLanguage(), fCString(kProgramVersion),
                                             fCString(kBuildString));
    if (result != kNoErr || mTransfer.mState != 2)
        mUpdatePolling = 0;
    return result;
}

error CQLRBackbone::UpdateMessage(MessageID id, int64_t arg, int32_t perform, bool& handled)
{
    if (!perform)
        return kNoErr;
    error result = kNoErr;
    switch (id) {
    case kMsgUpdateCheck:
        result = RequestUpdateCheck();
        break;
    case kMsgStopUpdate:
        if (mTransfer.mState == 1) {
            mUpdatePolling = 0;
            result = mTransfer.Stop();
        }
        break;
    case kMsgUpdateRequest:
        result = RequestDownload();
        break;
    case kMsgUpdateCommand:
        // The argument only says whether the user confirmed opening the verified
        // download; no command or path comes from the message or the server.
        result = mTransfer.RunCommand(int32_t(uint32_t(arg)) != 0 ? 1 : 0);
        break;
    case kMsgUpdateCancel:
        result = mTransfer.Cancel();
        break;
    default:
        // The transfer ended: finished, failed, refused or cut short.
        mUpdatePolling = 0;
        break;
    }
    if (result != kNoErr)
        handled = true;
    return result;
}
