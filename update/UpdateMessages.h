#pragma once

#include "Fennik/Core/fCCmdTarget.h"
#include "panes/PaneMessages.h"

// The update transfer's messages (the family 0xFF0F00nn). A status line's sender
// word points to its fCString and the argument's low 32 bits hold its colour.
enum : MessageID
{
    kMsgUpdateResults = 0xFF0F0000,         // to the controller: → fCArray<fCString> result list
    kMsgUpdateFailed = 0xFF0F0001,          // to the controller: the manager's state
    kMsgUpdateStatusLine = 0xFF0F0004,      // to the interface: colour
    kMsgUpdateProgress = 0xFF0F0005,        // to the interface: percent
    kMsgUpdateStatusNote = 0xFF0F0006,      // to the interface: colour
    kMsgUpdateDownloaded = 0xFF0F0007,      // to the controller: → fCString verified download path
    kMsgUpdateDownloadedLater = 0xFF0F0008, // the same while the delivery flag is set
    kMsgUpdateClosePane = 0xFF0F0009,       // to the interface root
    kMsgUpdateFailType = 0xFF0F000A,        // to the controller: the refusal's type
    kMsgUpdateInterrupted = 0xFF0F000B,     // to the controller
    kMsgUpdateDeliveryFlag = 0xFF0F000D,    // to the controller
    kMsgUpdateQuerySession = 0xFF0F000E,    // query to the controller: → CVLUHTTPSession*
    kMsgUpdateBodyComplete = 0xFF0F000F,    // to the controller
    kMsgUpdateBodyNotUsable = 0xFF0F0010,   // to the controller
    kMsgUpdateShowLink = 0xFF0F0011,        // to the interface
    kMsgUpdateLinkShown = 0xFF0F0012,       // to the controller
    kMsgUpdateInformational = 0xFF0F0013,   // to the interface
    kMsgUpdateCancel = 0xFF0F0014,          // to the controller
    kMsgUpdateResultsWithFile = 0xFF0F0015, // to the controller: → fCArray<fCString> result list
    kMsgUpdatePromptAccepted = 0xFF0F0016,  // to the interface root: the update prompt was accepted
    // The update panes' requests to the controller, and the root's word to them.
    kMsgUpdateCheck = 0xFF00106A,   // perform: ask the update server
    kMsgStopUpdate = 0xFF00106E,    // perform: stop a running check
    kMsgUpdateRequest = 0xFF001070, // perform: download the offered update
    kMsgUpdateCommand = 0xFF001071, // perform, value: non-zero when the user confirmed
    kMsgUpdateInstall = 0xFF001072, // to the interface, 0: the save prompt was answered for it
    // The root's save prompt, which the download list asks (after kMsgModified,
    // panes/PaneMessages.h) before it opens a download.
    kMsgAskToSave = 0xFF00001C, // to the interface, value: the save-prompt reason (eSaveReason)
};

// kMsgUpdateFailed's argument when no update server is set up: nothing was contacted.
constexpr int64_t kUpdateFailedNoServer = -2;

// Status line colours (CPixel words).
enum : uint32_t
{
    kUpdateColourProgress = 0xFF000000,
    kUpdateColourFailure = 0xFFFF0000,
    kUpdateColourQuoted = 0xFFFF4040,
    kUpdateColourInformation = 0xFF008000,
};
