/*
 * Runs a modal pane that lists update messages, shows progress and offers a two-part button. Setup
 * finds the widgets and hooks their handlers; after that, work arrives as messages in
 * HandleMessage, as key and pointer events, or from the button's heartbeat. mMode decides what the
 * left part of the button does (request, open the download, or open a link) and mActionEnabled
 * whether it does anything. The list's rows and mRowAddresses are kept index for index, so a line
 * can carry an address. Requests go out to the document and interface targets; the download itself
 * is not done here.
 */
#include "update/CVL2Download.h"

#include <cmath>

#include "Fennik/App/CAppBase.h"
#include "Fennik/Compositing/CGradient.h"
#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Core/fCAppGuards.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageUtilities.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CMLTableWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "Fennik/Widgets/CWidgetEffectGradient.h"
#include "painting/view/CViewInputState.h"
#include "panes/BlurredBackdrop.h"
#include "panes/CPaneHost.h"
#include "panes/CVL2Control.h"
#include "update/UpdateMessages.h"
#include "update/UpdatePaneText.h"

namespace {

constexpr uint32_t kStrListReady = 3000000458;
constexpr uint32_t kStrStarting = 3000000459;
constexpr uint32_t kStrDownloaded = 3000000461;
constexpr uint32_t kStrOpenLabel = 3000000455;
constexpr uint32_t kStrDeliveryLater = 3000000492;
constexpr uint32_t kStrDownloadLink = 3000000499;
constexpr uint32_t kStrLinkLabel = 3000000511;
constexpr uint32_t kStrWebAddress = 3000000448;
constexpr uint32_t kStrWebFailed = 3000000450;
constexpr uint32_t kStrSaveFailed = 3000000303;
constexpr uint32_t kStrProgressText = 60502;
// Said when the verified download was handed to the desktop's opener.
constexpr uint32_t kStrOpenedWithDesktop = 3000001950;

constexpr int32_t kLanguageGerman = int32_t(3000000040);
constexpr int32_t kImageFrame = 4151;
constexpr int32_t kImageFrameInner = 60106;
constexpr int32_t kImageTrack = 60203;
constexpr int32_t kImageThumb = 9043;
constexpr int32_t kSaveReasonUpdate = 4;

constexpr uint32_t kColourBlack = 0xFF000000;
constexpr uint32_t kColourDeliveryLater = 0xFF800000;
constexpr uint32_t kColourLink = 0xFFFF0000;
constexpr float kHoverOpacity = 80.0f;

int32_t RoundHalfAway(double value)
{
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
    return int32_t(value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5));
}

// Stretches an image resource into an image widget's image: false without either.
bool StretchInto(CWidget* widget, int32_t imageID, int32_t slices)
{
    // A widget that is missing or is no image widget gives false as well, so callers may pass a
    // lookup's result unchecked.
    auto* target = dynamic_cast<CImWidget*>(widget);
    if (!target || !target->Image())
        return false;
    CImage* art = CImage::CreateFromRes(imageID);
    if (!art)
        return false;
    target->Decompress();
    const error err = slices == 9 ? StretchImage9Slice(target->Image(), art, 0)
                                  : StretchImage3Slice(target->Image(), art, 0, 0);
    target->RefreshEffects(0);
    return err == kNoErr;
}

void SetWidgetText(CWidget* widget, const fCString& text)
{
    if (auto* label = dynamic_cast<CTxWidget*>(widget))
        label->SetString(text, 0, 1);
}

} // namespace

CVL2Download::CVL2Download()
{
    mResourceID = kDownloadPaneID;
    mRootKind = FourCC("imwg");
    mModal = 1;
}

CVL2Download::~CVL2Download() = default;

fCString CVL2Download::GetRowAddress(int32_t row) const
{
    return row >= 0 && row < mRowAddresses.GetCount() ? mRowAddresses[row] : fCString();
}

CWidgetEffectBase* CVL2Download::ButtonGlow(int32_t part) const
{
    // Part 0 is the close side and part 1 the action side; their effects sit at indexes 1 and 2.
    return mButton ? mButton->GetEffectLayer1(uint32_t(part + 1)) : nullptr;
}

// Wires the pane to its layout. Missing widgets are passed over, except that a button without its
// glows, a bar without its fill or a layout without the list area ends Setup with an error.
error CVL2Download::Setup()
{
    mRootWidget->SetKeyDownProc(KeyDownHandler, this);
    CWidget* root = mRootWidget;

    // The list's background.
    if (CWidget* area = root->FindWidgetByID(kDownloadListAreaID)) {
        if (CGradient* gradient = CGradient::NewFromRes(fCString(u"VLU_BackGrad"))) {
            auto* fill = new CWidgetEffectGradient;
            // The effect holds its own copy of the gradient, so the loaded one can be deleted at
            // once.
            fill->mGradient.Copy(*gradient);
            fill->mAngle = 0.25f;
            delete gradient;
            if (area->AttachEffectLayer1(fill, 0, 0) == kNoErr)
                area->UpdateEffect(fill, 0);
        }
    }
    // The frame, its inner edge, the track and the thumb.
    if (CWidget* frame = root->FindWidgetByID(kDownloadFrameID)) {
        // Without its art the frame is hidden, while the inner edge only turns transparent.
        if (!StretchInto(frame, kImageFrame, 9))
            frame->SetVisible(0, 0);
        if (CWidget* inner = frame->FindWidgetByID(kDownloadFrameInnerID))
            if (!StretchInto(inner, kImageFrameInner, 9))
                inner->SetOpacity(0, 0);
        if (CWidget* track = frame->FindWidgetByID(kDownloadTrackID)) {
            StretchInto(track, kImageTrack, 3);
            // The thumb is looked up inside the track, whose height TrackLength later reads
            // through the thumb's parent.
            mScrollThumb = track->FindWidgetByID(kDownloadThumbID);
            if (mScrollThumb)
                mScrollThumb->SetLButtonDownProc(ScrollThumbDown, this);
        }
    }

    // The two-part button.
    mButton = root->FindWidgetByID(kDownloadButtonID);
    if (mButton) {
        mButton->SetLButtonDownProc(ButtonDown, this);
        mButton->SetHeartbeatProc(ButtonHeartbeat, this);
        // Fade 0 drives the close glow and fade 1 the action glow; ResetHover and ButtonHeartbeat
        // fetch them by the same numbers.
        for (uint32_t i = 0; i < 2; ++i) {
            auto* fade = new CTimeStep(0.0f, 0.0f, 2.0f, 1.0f, 0);
            if (!fade)
                return kErrObjectCreation;
            fade->mMode = kEaseLinear;
            mButton->SetUserObject(i, fade);
        }
        StretchInto(mButton, kImageFrame, 9);
        CWidgetEffectBase* closeGlow = ButtonGlow(0);
        CWidgetEffectBase* actionGlow = ButtonGlow(1);
        if (!closeGlow || !actionGlow)
            return kErrResourceNotFound;
        const int32_t w = mButton->Width(), h = mButton->Height();
        mButton->UpdateEffect(closeGlow, 0);
        mButton->UpdateEffect(actionGlow, 0);
        // Each glow shows over its own part only.
        closeGlow->InvalidateRect(fCRect(0, 0, kDownloadButtonSplit, h), 0);
        actionGlow->InvalidateRect(fCRect(kDownloadButtonSplit, 0, w, h), 0);
        mLabel = mButton->FindWidgetByID(kDownloadLabelID);
        CWidget* other = mButton->FindWidgetByID(kDownloadCloseTextID);
        if (!mTitle.IsEmpty()) {
            SetWidgetText(mLabel, mTitle);
            SetWidgetText(other, mTitle);
        }
        const int32_t language = PaneHost::LanguageResourceID();
        if (language == kLanguageGerman) {
            if (auto* text = dynamic_cast<CTxWidget*>(other))
                text->SetFontPointHeight(18.0f, 0, 0);
        } else if (language == kLanguageJapanese) {
            for (CWidget* widget : {mLabel, other}) {
                if (auto* text = dynamic_cast<CTxWidget*>(widget)) {
                    text->SetFontPointHeight(14.0f, 0, 0);
                    text->SetYPosition(10, 0);
                }
            }
        }
    }

    // The web link, centred under the button, and its underline.
    CWidget* webText = root->FindWidgetByID(kDownloadWebTextID);
    CWidget* webLink = root->FindWidgetByID(kDownloadWebLinkID);
    // Both are centred on x = 165: a width of 101 gives 165 - 50 = 115.
    for (CWidget* widget : {webText, webLink})
        if (widget)
            widget->SetXPosition(165 - widget->Width() / 2, 0);
    if (webLink) {
        webLink->SetLButtonDownProc(WebLinkDown, this);
        // The underline copies the link's place and width, so the link must have been centred
        // first.
        if (CWidget* underline = root->FindWidgetByID(kDownloadWebUnderlineID)) {
            underline->SetWidth(webLink->Width(), 0);
            underline->SetPosition(webLink->GetRect().left, webLink->GetRect().bottom - 2, 0);
        }
    }

    // The progress.
    mProgressGroup = root->FindWidgetByID(kDownloadProgressID);
    if (mProgressGroup) {
        SetWidgetText(mProgressGroup->FindWidgetByID(kDownloadProgressTextID),
                      UpdatePaneText(kStrProgressText));
        mPercentText = mProgressGroup->FindWidgetByID(kDownloadPercentID);
        mProgressBar = mProgressGroup->FindWidgetByID(kDownloadBarID);
    }
    if (mProgressBar) {
        CWidgetEffectBase* fill = mProgressBar->GetEffect(0);
        if (!fill)
            return kErrResourceNotFound;
        fill->Refresh(0);
    }

    // The list.
    mList = new CMLTableWidget;
    if (!mList)
        return kErrObjectCreation;
    WidgetLayoutInfo& layout = mList->GetLayoutInfo();
    layout.x = 10.0f;
    layout.y = 0.0f;
    layout.width = 20.0f;
    layout.widthInset = 1;
    layout.height = 1.0f;
    layout.heightRelative = 1;
    mList->SetVisible(1, 0);
    mList->SetColour(CPixel(0x00FFFFFF), 0);
    mList->SetAltRowColour(CPixel(0x00FFFFFF), 0);
    mList->mMessageTarget = this;
    mList->mCommandMessages = 1;
    CWidget* area = root->FindWidgetByID(kDownloadListAreaID);
    // Until AddChild succeeds the list belongs to no parent, so it is deleted here; mList goes
    // back to null because the other methods test it.
    if (!area || area->AddChild(mList, 0) != kNoErr) {
        delete mList;
        mList = nullptr;
        return kErrResourceNotFound;
    }
    mList->SetEventMask(kWidgetEventLButton, 1);
    mList->RecalcLayout(0);
    // The table sizes its buffer when its size is set.
    mList->SetSize(area->Width() - 20, area->Height(), 0);
    // Ten pixels stay free on both sides: an area 300 wide gives a list of 280 at x = 10.
    mList->SetPosition(10, 0, 0);
    // Set after SetSize, since the column takes the list's full width.
    mList->SetColumnWidth(0, mList->Width(), 0);
    CTextRenderer renderer;
    mList->GetTextAttributes(renderer);
    renderer.mFontPointHeight = 12.0f;
    mList->SetTextAttributes(renderer, 0);

    if (CBackdrop* window = PaneHost::Backdrop())
        mWindowFrame = window->GetRect();
    return kNoErr;
}

void CVL2Download::UpdateWindow(int32_t update)
{
    if (!update)
        return;
    if (CBackdrop* window = PaneHost::Backdrop())
        window->Update();
}

error CVL2Download::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t)
{
    // The sender is read as a string before the message is known; just the status line and status
    // note cases may use it, as other messages may pass an object here.
    const auto* text = static_cast<const fCString*>(sender);
    switch (id) {
    case kMsgTableRowsChanged:
        UpdateScrollThumb(int32_t(uint32_t(arg)));
        return kNoErr;
    case kMsgTableScrolled:
        PlaceScrollThumb(int32_t(uint32_t(arg)));
        return kNoErr;
    case kMsgTableClickBefore: {
        const auto* cell = MessageArgPointer<const CTableCell>(arg);
        return cell ? OnListClick(cell->row) : kNoErr;
    }
    case kMsgUpdateInstall:
        // Counts only after InstallAction has asked about saving. The flag is cleared before
        // sending, so a repeated message does not open the download twice.
        if (mInstallPending) {
            // The painter answered the save prompt after choosing to open the download.
            mInstallPending = 0;
            SendToDocumentTarget(kMsgUpdateCommand, this, 1);
            AddLine(UpdatePaneText(kStrOpenedWithDesktop), kColourBlack, 1);
        }
        return kNoErr;
    case kMsgUpdateStatusLine:
        // Dropped while the pane is hidden, unlike the status note below.
        if (IsVisible() && text)
            AddLine(*text, uint32_t(arg), 1);
        return kNoErr;
    case kMsgUpdateProgress:
        // The argument is in whole percent: 37 gives the fraction 0.37.
        return SetProgress(double(arg) / 100.0, 1);
    case kMsgUpdateStatusNote:
        if (text)
            AddLine(*text, uint32_t(arg), 1);
        return kNoErr;
    case kMsgUpdateDownloaded:
        return OnDownloaded();
    case kMsgUpdateClosePane:
        Hide(0, 1, 0);
        return kNoErr;
    case kMsgUpdateFailType:
    case kMsgUpdateInterrupted:
        // An argument of 2 leaves the action as it is; other values let it be pressed again.
        if (arg != 2)
            SetActionEnabled(1);
        return kNoErr;
    case kMsgUpdateDeliveryFlag:
        if (IsVisible())
            AddLine(UpdatePaneText(kStrDeliveryLater), kColourDeliveryLater, 1);
        return kNoErr;
    case kMsgUpdateShowLink:
        return ShowDownloadLink();
    case kMsgUpdateInformational:
        SetActionEnabled(int32_t(uint32_t(arg)));
        return kNoErr;
    default:
        return kNoErr;
    }
}

// Prepares the pane for a new showing and makes it modal. The hover, list, action and bar are
// reset before the root becomes visible, and a failure in ClearList returns before that point.
error CVL2Download::OnShowing(int32_t, int32_t redraw, int64_t arg)
{
    ResetHover(0);
    CBackdrop* window = PaneHost::Backdrop();
    // OnHiding leaves the root at 1 × 1, so it takes the window's size again before the blurred
    // picture is drawn into its image.
    if (window)
        mRootWidget->SetSize(window->Width(), window->Height(), 0);
    auto* root = dynamic_cast<CImWidget*>(mRootWidget);
    if (window && root && root->Image() && window->GetBackingImage())
        if (DrawBlurredBackdrop(root->Image(), window->GetBackingImage()) == kNoErr)
            root->RefreshEffects(0);
    // With a non-zero argument StartAction still lists its line but sends no request.
    mNoStart = arg != 0 ? 1 : 0;
    if (error err = ClearList(0))
        return err;
    SetActionEnabled(1);
    if (mProgressBar)
        if (CWidgetEffectBase* fill = mProgressBar->GetEffect(0))
            fill->Refresh(0);
    if (mPercentText) {
        SetWidgetText(mPercentText, fCString(u"%"));
        mPercentText->SetVisible(1, 0);
    }
    mRootWidget->BringToFront(0);
    mRootWidget->SetVisible(1, 0);
    if (window) {
        window->SetFocus(0);
        window->PushModal(mRootWidget);
    }
    UpdateWindow(redraw);
    return kErrHandled;
}

// Undoes OnShowing: cancels, leaves the modal stack and hides the root. mHiding stays set from
// here until OnHideResult.
error CVL2Download::OnHiding(int32_t, int32_t redraw, int64_t)
{
    mHiding = 1;
    // Sent on every hide, whether or not a request was made.
    SendToDocumentTarget(kMsgUpdateCancel, this, 0);
    CBackdrop* window = PaneHost::Backdrop();
    // Pops only its own root, so that another modal opened on top is not removed in its place.
    if (window && window->GetTopModal() == mRootWidget)
        window->PopModal();
    if (window)
        window->SetFocus(0);
    mRootWidget->SetVisible(0, 0);
    mRootWidget->SetSize(1, 1, 0);
    UpdateWindow(redraw);
    return kErrHandled;
}

error CVL2Download::OnHideResult(int64_t)
{
    mHiding = 0;
    return kNoErr;
}

error CVL2Download::KeyDownHandler(void* user, CWidget* widget, CWidget*& out, int32_t key)
{
    out = widget;
    // Return and Escape both just close the pane; neither starts the action.
    if ((key == 13 || key == 27) && user)
        return static_cast<CVL2Download*>(user)->Hide(0, 1, 0);
    return kNoErr;
}

// Empties rows and addresses together, which keeps their indexes matched, and leaves the ready
// line as the first row. A save answer still awaited is forgotten, so a later install message does
// nothing.
error CVL2Download::ClearList(int32_t update)
{
    mInstallPending = 0;
    if (mList)
        mList->DeleteAllRows(0);
    mRowAddresses.RemoveAll();
    return AddLine(UpdatePaneText(kStrListReady), kColourBlack, update);
}

// Adds one line, given as text or as text|address. "Notes|page" shows Notes and keeps page for
// OnListClick; without a bar the whole line is text and the address is empty.
error CVL2Download::AddLine(const fCString& line, uint32_t colour, int32_t update)
{
    if (!mList)
        return kErrResourceNotFound;
    fCString text, address;
    fCString whole(line);
    if (whole.SplitAt(text, address, u"|") != 0)
        text = whole, address.Empty();
    address.Trim(fCString::kWhitespace);
    text.Trim(fCString::kWhitespace);
    // The server's words are shown as one plain line.
    text = OneStatusLine(text);
    const int32_t row = mList->GetRowCount();
    if (error err = mList->AddRow(0))
        return err;
    // If the address cannot be stored the row goes too, or later clicks would find the wrong
    // address.
    if (mRowAddresses.Add(address) != kNoErr) {
        mList->DeleteRow(row, 0);
        return kErrOutOfMemory;
    }
    mList->SetRowColour(row, CPixel(colour), 0);
    mList->SetCellText(row, 0, text, 0);
    mList->ScrollRowIntoView(row, 0);
    mList->Invalidate(0);
    UpdateWindow(update);
    return kNoErr;
}

// Draws the bar by restoring the full fill and cutting away its right part. At 0.37 of a bar 200
// wide, x is 74 and the columns from 74 to 200 are cut.
error CVL2Download::SetProgress(double fraction, int32_t update)
{
    if (mProgressBar) {
        if (!mProgressBar->IsVisible()) {
            mProgressBar->SetVisible(1, 0);
            if (mPercentText)
                mPercentText->SetVisible(1, 0);
        }
        const int32_t w = mProgressBar->Width(), h = mProgressBar->Height();
        const int32_t x = RoundHalfAway(fraction * w);
        if (CWidgetEffectBase* fill = mProgressBar->GetEffect(0)) {
            // The refresh must come first: without it, columns cut for an earlier, smaller
            // fraction would stay empty.
            fill->Refresh(0);
            fill->InvalidateRect(fCRect(x, 0, w, h), 0);
        }
        mProgressBar->Invalidate(0);
    }
    if (mPercentText) {
        mPercentText->SetVisible(1, 0);
        fCString percent;
        percent.Format(u"%d%%", RoundHalfAway(fraction * 100.0));
        SetWidgetText(mPercentText, percent);
    }
    UpdateWindow(update);
    return kNoErr;
}

void CVL2Download::SetActionEnabled(int32_t enabled)
{
    // ButtonDown and ButtonHeartbeat test this value; the opacity below only shows it.
    mActionEnabled = enabled;
    ResetHover(0);
    if (mButton)
        if (CWidget* part = mButton->FindWidgetByID(kDownloadActionPartID))
            part->SetOpacity(enabled ? 255 : 100, 1);
}

// Drops both glows at once. The fades are pinned along with the opacities, because the next
// heartbeat sets the opacity from the fade's value.
void CVL2Download::ResetHover(int32_t update)
{
    if (!mButton)
        return;
    for (uint32_t i = 0; i < 2; ++i)
        if (auto* fade = dynamic_cast<CTimeStep*>(mButton->GetUserObject(i)))
            CVL2Control::Pin(fade, 0.0f);
    for (int32_t part = 0; part < 2; ++part)
        if (CWidgetEffectBase* glow = ButtonGlow(part))
            glow->SetOpacity(0, 0);
    UpdateWindow(update);
}

// Changes the close side only. A missing button passes null on, which SetWidgetText ignores.
void CVL2Download::SetButtonText(const fCString& text)
{
    SetWidgetText(mButton ? mButton->FindWidgetByID(kDownloadCloseTextID) : nullptr, text);
}

void CVL2Download::SetLinkMode(const fCString& label, const fCString& address)
{
    mMode = kModeLink;
    mLink = address;
    SetWidgetText(mLabel, label);
    SetActionEnabled(1);
}

error CVL2Download::ShowDownloadLink()
{
    const fCString text = UpdatePaneText(kStrDownloadLink, 0);
    const fCString address = UpdatePaneText(kStrDownloadLink, 1);
    SetLinkMode(UpdatePaneText(kStrLinkLabel), address);
    // Joined with a bar so that AddLine splits it again and the row opens the same address as the
    // button.
    AddLine(text + u"|" + address, kColourLink, 1);
    return SendToDocumentTarget(kMsgUpdateLinkShown, this, 0);
}

error CVL2Download::OnDownloaded()
{
    SetWidgetText(mLabel, UpdatePaneText(kStrOpenLabel));
    SetActionEnabled(1);
    if (IsVisible())
        AddLine(UpdatePaneText(kStrDownloaded), kColourBlack, 1);
    mMode = kModeInstall;
    // SetProgress shows the percent text, so hiding it must come after.
    SetProgress(0.0, 0);
    if (mPercentText)
        mPercentText->SetVisible(0, 0);
    return kNoErr;
}

void CVL2Download::SetFinishedMode()
{
    // ButtonDown runs no action in this mode, so a press on the action side does nothing.
    mMode = kModeNothing;
    SetWidgetText(mLabel, UpdatePaneText(kStrOpenLabel));
    SetActionEnabled(1);
}

error CVL2Download::StartAction()
{
    // Disabled first, so that a second press sends no second request; a message such as
    // kMsgUpdateDownloaded enables it again.
    SetActionEnabled(0);
    AddLine(UpdatePaneText(kStrStarting), kColourBlack, 1);
    if (!mNoStart)
        SendToDocumentTarget(kMsgUpdateRequest, this, 0);
    return kNoErr;
}

error CVL2Download::InstallAction()
{
    SetActionEnabled(0);
    // Set before the question is sent, because the answer comes back as kMsgUpdateInstall and
    // counts only while this is set.
    mInstallPending = 1;
    int32_t modified = 0;
    if (QueryDocumentTarget(kMsgModified, this, MessageArg(&modified)) != kNoErr)
        return kNoErr;
    if (!modified) {
        // Nothing to save: the verified download opens at once; the program goes on.
        mInstallPending = 0;
        SendToDocumentTarget(kMsgUpdateCommand, this, 1);
        AddLine(UpdatePaneText(kStrOpenedWithDesktop), kColourBlack, 1);
        return kNoErr;
    }
    if (SendToInterfaceTarget(kMsgAskToSave, this, kSaveReasonUpdate) != kNoErr)
        if (CAppBase* app = GetAppBase())
            app->ShowErrorMessage(kErrBadParam, UpdatePaneText(kStrSaveFailed));
    return kNoErr;
}

error CVL2Download::OpenLink(const fCString* address)
{
    // Null stands for the button's own link. An empty address is no error.
    const fCString& target = address ? *address : mLink;
    if (target.IsEmpty())
        return kNoErr;
    return OpenWebAddress(target);
}

error CVL2Download::OnListClick(int32_t row)
{
    const int32_t count = mList ? mList->GetRowCount() : 0;
    if (row >= 0 && row < count) {
        // A copy is taken, so the address outlives a change to the list while it is being opened.
        const fCString address = GetRowAddress(row);
        if (!address.IsEmpty())
            OpenLink(&address);
    }
    // A click one past the last row answers kNoErr; rows and other values answer kErrHandled.
    return row == count ? kNoErr : kErrHandled;
}

int32_t CVL2Download::TrackLength() const
{
    CWidget* track = mScrollThumb ? mScrollThumb->GetParent() : nullptr;
    // Ten pixels less than the track, five at each end; PlaceScrollThumb adds the five at the top
    // and DragScrollThumb takes them off. Without a track the length is 0.
    return track ? track->Height() - 10 : 0;
}

void CVL2Download::UpdateScrollThumb(int32_t update)
{
    if (!mList || !mScrollThumb)
        return;
    const int32_t track = TrackLength();
    // The thumb is at least 10 long. Once it would fill the track there is nothing to scroll, and
    // without a track 10 exceeds 0, so it hides in both cases.
    const int32_t length = std::max(10, mList->ScrollThumbSize(track));
    if (length >= track) {
        mScrollThumb->SetVisible(0, 0);
        UpdateWindow(update);
        return;
    }
    mScrollThumb->SetVisible(1, 0);
    // The height is set before the art is stretched, so that the art is made for the new length.
    mScrollThumb->SetHeight(length, 0);
    StretchInto(mScrollThumb, kImageThumb, 3);
    PlaceScrollThumb(update);
}

void CVL2Download::PlaceScrollThumb(int32_t update)
{
    if (!mList || !mScrollThumb)
        return;
    const int32_t y = mList->ScrollThumbPos(TrackLength(), mScrollThumb->Height()) + 5;
    mScrollThumb->SetYPosition(y, 0);
    UpdateWindow(update);
}

// Runs its own input loop until the button is released. The wanted top follows the pointer's
// movement: from 40, a move from y 100 to 112 asks for 52. The thumb itself is placed by
// PlaceScrollThumb, on the table's scroll message.
error CVL2Download::DragScrollThumb()
{
    if (!mList || !mScrollThumb)
        return kNoErr;
    CViewInputState& input = PaneHost::Input();
    fCPoint last = input.GetMousePosition();
    int32_t top = mScrollThumb->GetRect().top - 5;
    while (input.IsButtonDown()) {
        const fCPoint now = input.GetMousePosition();
        if (now.y != last.y) {
            top += now.y - last.y;
            last = now;
            mList->VScrollToThumb(TrackLength(), mScrollThumb->Height(), fCPoint(0, top), 1);
        }
        if (input.RunOneTick() != kNoErr)
            break;
    }
    return kNoErr;
}

error CVL2Download::ScrollThumbDown(void* user, CWidget* widget, CWidget*& out, fCPoint&)
{
    out = widget;
    auto* pane = static_cast<CVL2Download*>(user);
    if (!pane)
        return kNoErr;
    // Both objects last for the whole drag and end with this call.
    CHideAllCursors hidden;
    CPointerCapture capture(PaneHost::Backdrop(), widget);
    return pane->DragScrollThumb();
}

error CVL2Download::ButtonDown(void* user, CWidget* widget, CWidget*& out, fCPoint& point)
{
    out = widget;
    auto* pane = static_cast<CVL2Download*>(user);
    if (!pane || !widget)
        return kNoErr;
    // The place of the press, not of the release, chooses the side.
    const fCPoint press = point;
    {
        // The capture ends with this block, before the widget under the pointer is looked up.
        CPointerCapture capture(PaneHost::Backdrop(), widget);
        CViewInputState& input = PaneHost::Input();
        while (input.IsButtonDown())
            if (input.RunOneTick() != kNoErr)
                break;
    }
    // Releasing outside the button cancels the press.
    if (PaneHost::WidgetUnderPointer() != widget)
        return kNoErr;
    CWidget* part = widget->FindWidgetByID(kDownloadActionPartID);
    const int32_t split = part ? part->GetRect().right : kDownloadButtonSplit;
    // Tested before mActionEnabled, so the pane can be closed while the action is disabled.
    if (press.x > split) {
        // The window's root offers it to the panes: this one hides.
        pane->SendToInterfaceTarget(kMsgUpdateClosePane, pane, 0);
        return kNoErr;
    }
    if (!pane->mActionEnabled)
        return kNoErr;
    switch (pane->mMode) {
    case kModeStart:
        return pane->StartAction();
    case kModeInstall:
        return pane->InstallAction();
    case kModeLink:
        return pane->OpenLink(nullptr);
    default:
        return kNoErr;
    }
}

// Runs the hover fades. It picks their targets from where the pointer is, then copies the fades'
// values into the glows.
error CVL2Download::ButtonHeartbeat(void* user, CWidget* widget)
{
    auto* pane = static_cast<CVL2Download*>(user);
    if (!pane || !widget)
        return kNoErr;
    auto* close = dynamic_cast<CTimeStep*>(widget->GetUserObject(0));
    auto* action = dynamic_cast<CTimeStep*>(widget->GetUserObject(1));
    CWidgetEffectBase* closeGlow = pane->ButtonGlow(0);
    CWidgetEffectBase* actionGlow = pane->ButtonGlow(1);
    if (!close || !action || !closeGlow || !actionGlow)
        return kNoErr;
    // A fade that already heads for the target is left alone, so beats with the pointer at rest do
    // not disturb it.
    auto fade = [](CTimeStep* step, float target) {
        if (step->mTarget != target)
            CVL2Control::Retarget(step, target);
    };
    if (PaneHost::WidgetUnderPointer() == widget) {
        fCPoint at = PaneHost::Input().GetMousePosition();
        widget->RootToLocal(at);
        if (at.x > kDownloadButtonSplit) {
            fade(action, 0.0f);
            fade(close, kHoverOpacity);
        } else {
            fade(close, 0.0f);
            // With the action disabled its glow gets no new target; SetActionEnabled has already
            // pinned it at 0.
            if (pane->mActionEnabled)
                fade(action, kHoverOpacity);
        }
    } else {
        fade(close, 0.0f);
        fade(action, 0.0f);
    }
    const int32_t closeOpacity = CVL2Control::RoundHalfAway(CVL2Control::FadeValue(close));
    const int32_t actionOpacity = CVL2Control::RoundHalfAway(CVL2Control::FadeValue(action));
    bool changed = false;
    if (closeGlow->GetOpacity() != closeOpacity) {
        closeGlow->SetOpacity(closeOpacity, 0);
        changed = true;
    }
    if (actionGlow->GetOpacity() != actionOpacity) {
        actionGlow->SetOpacity(actionOpacity, 0);
        changed = true;
    }
    // A beat that changes neither opacity asks for no redraw.
    if (changed)
        widget->Invalidate(1);
    return kNoErr;
}

error CVL2Download::WebLinkDown(void* user, CWidget* widget, CWidget*& out, fCPoint&)
{
    out = widget;
    auto* pane = static_cast<CVL2Download*>(user);
    if (!pane)
        return kNoErr;
    // A failure is told in the list, and only while the pane is visible.
    if (OpenWebAddress(UpdatePaneText(kStrWebAddress)) != kNoErr && pane->IsVisible())
        pane->AddLine(UpdatePaneText(kStrWebFailed), kColourBlack, 1);
    return kNoErr;
}
