#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fCString.h"
#include "panes/CVL2Pane.h"

class CMLTableWidget;
class CWidget;
class CWidgetEffectBase;

enum : int32_t
{
    kDownloadPaneID = 60000,
    kDownloadListAreaID = 60001,
    kDownloadFrameID = 60200,
    kDownloadFrameInnerID = 60201,
    kDownloadTrackID = 60202,
    kDownloadThumbID = 60204,
    kDownloadButtonID = 60300,
    kDownloadActionPartID = 60310,
    kDownloadLabelID = 60311,
    kDownloadCloseTextID = 60313,
    kDownloadWebTextID = 60400,
    kDownloadWebLinkID = 60401,
    kDownloadWebUnderlineID = 60402,
    kDownloadProgressID = 60500,
    kDownloadProgressTextID = 60502,
    kDownloadPercentID = 60503,
    kDownloadBarID = 60504,
    // Where the button's action part ends and its close part begins.
    kDownloadButtonSplit = 199,
};

// The download list: a modal pane over a blurred picture of the whole window that
// lists the update transfer's status lines (a line "text|address" opens its address
// when clicked, only when that is an http or https address), shows the download's
// progress, and has one two-part button: the left part starts the download (mode 0),
// opens the verified download (1), or opens the download page (2); the right part
// closes the pane. Hiding cancels the transfer (kMsgUpdateCancel).
//
// The program does not install itself: the install action opens the verified file
// with the desktop's opener, after the save prompt when the painting has changes,
// and says so in the list.
class CVL2Download : public CVL2Pane
{
public:
    enum eMode : int32_t
    {
        kModeStart = 0,
        kModeInstall = 1,
        kModeLink = 2,
        kModeNothing = 3,
    };

    CVL2Download();
    ~CVL2Download() override;

    // Builds the list and readies the widgets; 22 without the bar's or the button's
    // effects, 24 when a fade cannot be made.
    error Setup() override;
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;
    // Fills the window with a blurred picture of it and shows the pane; 2.
    error OnShowing(int32_t reserved, int32_t redraw, int64_t arg) override;
    // Cancels the transfer and hides the pane; 2.
    error OnHiding(int32_t animate, int32_t redraw, int64_t arg) override;
    error OnHideResult(int64_t arg) override;
    error OnShowComplete() override { return kNoErr; }

    error AddLine(const fCString& text, uint32_t colour, int32_t update);
    error ClearList(int32_t update);
    error SetProgress(double fraction, int32_t update);
    void SetActionEnabled(int32_t enabled);
    void SetLinkMode(const fCString& label, const fCString& address);
    error ShowDownloadLink();
    error OnDownloaded();
    error StartAction();
    error InstallAction();
    // Opens the address (null: the link) when it is a web address.
    error OpenLink(const fCString* address);
    // The list's click: 2 for every row but the one just past the last (0).
    error OnListClick(int32_t row);
    void UpdateScrollThumb(int32_t update);
    void PlaceScrollThumb(int32_t update);
    void ResetHover(int32_t update);
    void SetFinishedMode();
    void SetButtonText(const fCString& text);
    // Follows the pointer with the thumb while the button is down.
    error DragScrollThumb();

    static error KeyDownHandler(void* user, CWidget* widget, CWidget*& out, int32_t key);
    static error ButtonDown(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error ButtonHeartbeat(void* user, CWidget* widget);
    static error ScrollThumbDown(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error WebLinkDown(void* user, CWidget* widget, CWidget*& out, fCPoint& point);

    // What tests look at.
    CMLTableWidget* GetList() const { return mList; }
    // The address kept with a row; empty for none.
    fCString GetRowAddress(int32_t row) const;
    int32_t GetMode() const { return mMode; }
    int32_t IsActionEnabled() const { return mActionEnabled; }
    CWidget* GetPercentText() const { return mPercentText; }
    CWidget* GetScrollThumb() const { return mScrollThumb; }
    int32_t IsInstallPending() const { return mInstallPending; }

private:
    // The two glows of the button: 0 over the close part, 1 over the action part.
    CWidgetEffectBase* ButtonGlow(int32_t part) const;
    int32_t TrackLength() const;
    void UpdateWindow(int32_t update);

    CMLTableWidget* mList = nullptr;
    CWidget* mButton = nullptr;
    CWidget* mScrollThumb = nullptr;
    CWidget* mLabel = nullptr;
    CWidget* mPercentText = nullptr;
    CWidget* mProgressGroup = nullptr;
    CWidget* mProgressBar = nullptr;
    fCRect mWindowFrame;
    int32_t mActionEnabled = 1;
    int32_t mMode = kModeStart;
    fCString mLink;
    fCString mTitle;
    int32_t mNoStart = 0;
    int32_t mHiding = 0;
    int32_t mInstallPending = 0;
    fCArray<fCString> mRowAddresses;
};
