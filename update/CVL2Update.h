#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCString.h"
#include "panes/CVL2Pane.h"

class CTxWidget;
class CVL2Button;
class CVL2Checkbox;
class CVL2Download;
class CWidget;
class CWidgetEffectBase;

enum : int32_t
{
    kUpdatePaneID = 107000,
    kUpdatePanelID = 107001,
    kUpdateStatusID = 107010,
    kUpdateDetailID = 107012, // also the layout of each news line, and a text id
    kUpdateCloseID = 107020,
    kUpdateCaptionID = 107021,
    kUpdateMarkerID1 = 107030,
    kUpdateMarkerID2 = 107031,
    kUpdateDownloadPageID = 107040,
    kUpdateCheckboxID = 50401,
    kUpdateWebLinkID = 61020,
};

// The update results pane: shown without results it asks the controller for a check
// (kMsgUpdateCheck) and says so; the results (kMsgUpdateResults) or the failure
// (kMsgUpdateFailed) that come back through the interface root are shown after a
// one-second wait that keeps the application ticking. It shows whether the program
// is current, the latest version, a download-page button and the server's news,
// whose "{address}" links open in the browser. Results arriving while the pane is
// hidden open it without a new check; hiding stops a running check.
//
// Only http and https addresses from the server are opened; the download-page button
// opens the download list pane (CVL2Download, owned here, which also gets the update
// messages this pane does not take) when the server offered a file
// (kMsgUpdateResultsWithFile), else the update address.
class CVL2Update : public CVL2Pane
{
public:
    CVL2Update();
    ~CVL2Update() override;

    // The keys and the buttons' procs: 22 without the close button, 24 when its fade
    // cannot be made.
    error Setup() override;
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;
    // arg: null, or a pointer to the results list (fCArray<fCString>).
    error OnShowing(int32_t reserved, int32_t redraw, int64_t arg) override;
    error OnHiding(int32_t animate, int32_t redraw, int64_t arg) override;
    error OnHideResult(int64_t arg) override;
    error OnShowComplete() override;

    // What ShowResults shows without a list: the check running, its failure, or that
    // no update server is set up (then nothing is offered, no download page either).
    enum : int32_t
    {
        kShownChecking = 0,
        kShownFailed = 1,
        kShownNoServer = 2,
    };
    // Shows a results list (null: none yet, or the failure when failed is set) and
    // lays the pane out around it: 24 without the main panel or its background.
    error ShowResults(const fCArray<fCString>* list, int32_t redraw, int32_t failed);

    static error KeyDownProc(void* user, CWidget* widget, CWidget*& out, int32_t key);
    static error PressProc(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error CloseHeartbeat(void* user, CWidget* widget);

    // What tests and the download-page opener look at.
    const fCString& GetUpdateAddress() const { return mUpdateAddress; }
    int32_t IsUpdateAvailable() const { return mUpdateAvailable; }
    int32_t GetNewsLineCount() const { return mNewsLines.GetCount(); }
    CTxWidget* GetNewsLine(int32_t index) const;
    // The link of a news line; empty for a line without one.
    fCString GetNewsLink(int32_t index) const;
    int32_t IsDownloadOffered() const { return mDownloadOffered; }
    CVL2Download* GetDownloadPane() const { return mDownload; }

private:
    // Runs application ticks until a second has passed.
    void WaitOneSecond();
    // The close button's or the download-page button's action, or a news line's.
    error PressAction(CWidget* widget);
    // Opens the download list pane over the window, made on first use.
    error OpenDownloadPane();
    CWidget* Panel() const;
    CWidgetEffectBase* StatusGlow() const;
    CWidgetEffectBase* CloseGlow() const;
    void ClearNews();

    fCString mUpdateAddress;
    int32_t mHasResults = 0;
    int32_t mClosing = 0;
    int32_t mUpdateAvailable = 0;
    int32_t mResultsArrived = 0;
    int32_t mDownloadOffered = 0;
    int32_t mLaidOut = 0;
    fCArray<CTxWidget*> mNewsLines;
    fCArray<fCString> mNewsLinks;
    CVL2Checkbox* mCheckbox = nullptr;
    CVL2Button* mWebLink = nullptr;
    CVL2Download* mDownload = nullptr;
};
