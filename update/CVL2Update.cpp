/*
 * Runs the update pane: it asks for an update check, shows the answer as a status line with either
 * a detail text or a list of news lines, and sizes itself around them. Opening without results
 * sends the check request once the pane is up; the answer comes back through HandleMessage, which
 * waits about a second and then has ShowResults rebuild the content. Presses on the buttons and
 * linked lines go through PressProc to PressAction. Because both waits run the program's ticks,
 * messages can arrive in the middle of them, so mClosing and mResultsArrived record what changed
 * meanwhile.
 */
#include "update/CVL2Update.h"

#include <algorithm>

#include "Fennik/Compositing/CGradient.h"
#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Core/CTimer.h"
#include "Fennik/Text/CTextRenderer.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "Fennik/Widgets/CWidgetEffectGradient.h"
#include "painting/view/CViewInputState.h"
#include "panes/CMenuHost.h"
#include "panes/CPaneHost.h"
#include "panes/CPromptBase.h"
#include "panes/CVL2Button.h"
#include "panes/CVL2Checkbox.h"
#include "panes/CVL2Control.h"
#include "update/CVL2Download.h"
#include "update/UpdateMessages.h"
#include "update/UpdatePaneText.h"

namespace {

// Texts.
constexpr uint32_t kStrProductName = 3000000001;
constexpr uint32_t kStrCaptionWaiting = 3000000009;
constexpr uint32_t kStrDefaultAddress = 3000000024;
constexpr uint32_t kStrNewsMarker = 3000000270;
constexpr uint32_t kStrUpdateSentence = 3000000271;
constexpr uint32_t kStrUpToDate = 3000000272;
constexpr uint32_t kStrChecking = 3000000273;
constexpr uint32_t kStrCheckFailed = 3000000274;
constexpr uint32_t kStrCheckingDetail = 3000000275;
constexpr uint32_t kStrFailedDetail = 3000000276;
constexpr uint32_t kStrCaptionResults = 3000000277;
constexpr uint32_t kStrNoServer = 3000000512; // the status line, then its detail

// Lower limits for the content that ShowResults measures; a longer status line or taller text
// grows the pane, and shorter content never shrinks it below them.
constexpr int32_t kMinContentWidth = 380;
constexpr int32_t kMinContentBottom = 92;
constexpr uint32_t kGlowUpdate = 0xFFD3E842;
constexpr uint32_t kGlowFailed = 0xFFE85942;
constexpr int32_t kGlowOpacity = 120;
constexpr uint32_t kLinkColour = 0xFF394100;
constexpr float kFadeInPeriod = 2.6f;
constexpr float kFadeOutPeriod = 3.6f;
constexpr float kHoverOpacity = 80.0f;

// Both ends of the gradient get the same colour, which makes the glow a flat tint. The opacity is
// set even when the effect is not a gradient, and a null glow is ignored.
void SetGlowColour(CWidgetEffectBase* glow, uint32_t colour)
{
    if (auto* gradient = dynamic_cast<CWidgetEffectGradient*>(glow)) {
        gradient->mGradient.Copy(CGradient(CPixel(colour), CPixel(colour)));
        gradient->Rebuild();
    }
    if (glow)
        glow->SetOpacity(kGlowOpacity, 0);
}

void SetText(CWidget* widget, const fCString& text)
{
    if (auto* label = dynamic_cast<CTxWidget*>(widget))
        label->SetString(text, 0, 0);
}

// Wraps a text widget to the width and gives it the height its text needs.
void WrapTo(CTxWidget* text, const fCString& words, int32_t width)
{
    // Wrapping goes on before the height is measured for the given width. The height is kept at 1
    // or more, so an empty text still has a valid size.
    text->SetWordWrap(1, 0, 0);
    const int32_t height = text->TextRenderer().GetTextHeight(words, width);
    text->SetSize(width, std::max(height, 1), 0);
    text->SetString(words, 0, 0);
}

// Goes through the parent when there is one, so the parent's child list does not keep a pointer to
// a deleted widget. Null is accepted.
void DeleteWidget(CWidget* widget)
{
    if (!widget)
        return;
    if (CWidget* parent = widget->GetParent())
        parent->DeleteChild(widget, 0);
    else
        delete widget;
}

} // namespace

CVL2Update::CVL2Update()
{
    mResourceID = kUpdatePaneID;
    mModal = 1;
}

// These three objects are owned here and go before the base class's destructor runs, since a
// control still reaches for its widget while it is being deleted. The news lines are children of
// the panel and are not deleted here.
CVL2Update::~CVL2Update()
{
    delete mCheckbox;
    delete mWebLink;
    delete mDownload;
}

CWidget* CVL2Update::Panel() const
{
    return mRootWidget ? mRootWidget->FindWidgetByID(kUpdatePanelID) : nullptr;
}

// Effect layer 1 of the panel is the status glow and layer 2 the close glow; CloseHeartbeat
// fetches layer 2 by the same number.
CWidgetEffectBase* CVL2Update::StatusGlow() const
{
    CWidget* panel = Panel();
    return panel ? panel->GetEffectLayer2(1) : nullptr;
}

CWidgetEffectBase* CVL2Update::CloseGlow() const
{
    CWidget* panel = Panel();
    return panel ? panel->GetEffectLayer2(2) : nullptr;
}

CTxWidget* CVL2Update::GetNewsLine(int32_t index) const
{
    return index >= 0 && index < mNewsLines.GetCount() ? mNewsLines[index] : nullptr;
}

// Shares its index with GetNewsLine: entry i is the address of line i, empty when that line has no
// link or the index is out of range.
fCString CVL2Update::GetNewsLink(int32_t index) const
{
    return index >= 0 && index < mNewsLinks.GetCount() ? mNewsLinks[index] : fCString();
}

// Needs mRootWidget to exist already. The close button is required; the download page button and
// the checkbox are optional.
error CVL2Update::Setup()
{
    mRootWidget->SetKeyDownProc(KeyDownProc, this);
    CWidget* close = mRootWidget->FindWidgetByID(kUpdateCloseID);
    if (!close)
        return kErrResourceNotFound;
    auto* fade = new CTimeStep(0.0f, 0.0f, 1.0f, 1.0f, 0);
    if (!fade)
        return kErrObjectCreation;
    fade->mMode = kEaseLinear;
    // The fade travels with the widget as its user object 0, and the heartbeat asks for it back
    // through FadeAnimator rather than from a field of the pane.
    close->SetUserObject(0, fade);
    close->SetHeartbeatProc(CloseHeartbeat, this);
    close->SetLButtonDownProc(PressProc, this);
    if (CWidget* page = mRootWidget->FindWidgetByID(kUpdateDownloadPageID))
        page->SetLButtonDownProc(PressProc, this);
    // The mCheckbox test keeps a second Setup from attaching another control to the same box. A
    // failed attach is tolerated: the box is still dimmed to about half opacity (128 of 255) and
    // made inactive.
    if (CWidget* box = mRootWidget->FindWidgetByID(kUpdateCheckboxID); box && !mCheckbox) {
        mCheckbox = new CVL2Checkbox;
        if (mCheckbox && mCheckbox->Attach(box, this, nullptr, -1) != kNoErr) {
            delete mCheckbox;
            mCheckbox = nullptr;
        }
        box->SetOpacity(128, 0);
        box->SetActive(0);
    }
    return kNoErr;
}

// A nonzero arg is a pointer to a result list, shown at once; zero means there are no results yet,
// so ShowResults gets a null list and shows the checking text.
error CVL2Update::OnShowing(int32_t, int32_t, int64_t arg)
{
    mResultsArrived = 0;
    mUpdateAvailable = 0;
    // Fade and glow both go back to zero, so a pane hidden while the pointer was on its close
    // button does not reopen with the glow lit.
    if (CWidget* close = mRootWidget->FindWidgetByID(kUpdateCloseID))
        if (CTimeStep* fade = CVL2Control::FadeAnimator(close))
            CVL2Control::Pin(fade, 0.0f);
    if (CWidgetEffectBase* glow = CloseGlow())
        glow->SetOpacity(0, 0);
    mHasResults = arg != 0;
    // A new check forgets the file the last one offered.
    if (!mHasResults)
        mDownloadOffered = 0;
    return ShowResults(MessageArgPointer<const fCArray<fCString>>(arg), 1, 0);
}

// Asks for the check when the pane is already up, so the answer finds it visible and replaces the
// content in place. A pane opened with results skips the request.
error CVL2Update::OnShowComplete()
{
    if (!mHasResults)
        SendToDocumentTarget(kMsgUpdateCheck, this, 0);
    return kNoErr;
}

error CVL2Update::OnHiding(int32_t, int32_t, int64_t)
{
    // Stays set until OnHideResult. Results or a failure arriving in between are dropped instead
    // of being laid out in a pane that is going away.
    mClosing = 1;
    SendToDocumentTarget(kMsgStopUpdate, this, 0);
    return kNoErr;
}

error CVL2Update::OnHideResult(int64_t)
{
    mClosing = 0;
    return kNoErr;
}

// Holds the caller for about a second while the program keeps running, so the checking text stays
// readable even when the answer is quick. Messages and clicks are handled during the ticks, so
// callers must test the pane's state again afterwards. A failing tick ends the wait early.
void CVL2Update::WaitOneSecond()
{
    CTimer timer;
    CViewInputState& input = PaneHost::Input();
    while (timer.GetElapsed() <= 999)
        if (input.RunOneTick() != kNoErr)
            break;
}

error CVL2Update::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform)
{
    switch (id) {
    case kMsgUpdateResults: {
        const auto* sent = MessageArgPointer<const fCArray<fCString>>(arg);
        if (!sent || !mRootWidget)
            return kNoErr;
        // The sender's list lives only during this call, and ticks run meanwhile.
        fCArray<fCString> list;
        // If one line cannot be copied, the whole result is dropped rather than shown in part.
        for (int32_t i = 0; i < sent->GetCount(); ++i)
            if (list.Add((*sent)[i]) != kNoErr)
                return kNoErr;
        if (mRootWidget->IsVisible()) {
            // Set before the wait, so a button press still held down when the answer arrives can
            // notice the change in PressProc.
            mResultsArrived = 1;
            WaitOneSecond();
            // The user may have closed the pane during the wait.
            if (!mRootWidget->IsVisible() || mClosing)
                return kNoErr;
            mHasResults = 1;
            ShowResults(&list, 1, 0);
        } else {
            // Hidden pane: the list travels as the show argument, and OnShowing reads it back and
            // goes straight to the results without asking for a check.
            Show(1, 1, MessageArg(&list), nullptr);
        }
        return kNoErr;
    }
    // Redraws nothing. It changes what the download page button does: PressAction then opens the
    // download pane instead of the web address.
    case kMsgUpdateResultsWithFile:
        mDownloadOffered = 1;
        return kNoErr;
    case kMsgUpdateFailed:
        if (mRootWidget && mRootWidget->IsVisible() && !mClosing) {
            mResultsArrived = 1;
            WaitOneSecond();
            // A null list with a nonzero third argument selects one of the two failure texts; with
            // zero there it would show the checking text again.
            if (mRootWidget->IsVisible() && !mClosing)
                ShowResults(nullptr, 1, arg == kUpdateFailedNoServer ? kShownNoServer : kShownFailed);
        }
        return kNoErr;
    // A click from a control other than the web link breaks out of the switch and is passed on to
    // the download pane, if that has been created.
    case kMsgControlClicked:
        if (mWebLink && sender == mWebLink) {
            if (gMenuHost)
                gMenuHost->OpenWebLink();
            return kNoErr;
        }
        break;
    default:
        break;
    }
    // The download list's messages go on to it.
    if (mDownload)
        return mDownload->ProcessMessage(id, sender, arg, perform);
    return kNoErr;
}

// Empties the lines and the links together, since they are matched by index.
void CVL2Update::ClearNews()
{
    for (int32_t i = 0; i < mNewsLines.GetCount(); ++i)
        DeleteWidget(mNewsLines[i]);
    mNewsLines.RemoveAll();
    mNewsLinks.RemoveAll();
    // The control first: it takes its procs back from the living widget.
    delete mWebLink;
    mWebLink = nullptr;
    // The search starts again after each deletion and stops when no widget with this ID is left in
    // the tree.
    while (CWidget* link = mRootWidget->FindWidgetByID(kUpdateWebLinkID))
        DeleteWidget(link);
}

// Rebuilds the whole content for one of four states. A list with two or more entries is a result:
// entry 0 is "version,answer", entry 1 the address, and the rest are news lines. Anything shorter,
// or null, shows the checking text when failed is 0, the no-server text for kShownNoServer, and
// the general failure text otherwise. Content width and bottom are gathered on the way and decide
// the pane's size at the end.
error CVL2Update::ShowResults(const fCArray<fCString>* list, int32_t redraw, int32_t failed)
{
    CWidget* panel = Panel();
    if (!panel)
        return kErrObjectCreation;
    CWidgetEffectBase* statusGlow = StatusGlow();

    // Must come before the lookups below: news lines are made from the detail widget's resource,
    // so a line left over from the last results could be found in place of the detail.
    ClearNews();
    mUpdateAddress.Empty();
    CWidget* pageButton = mRootWidget->FindWidgetByID(kUpdateDownloadPageID);
    if (pageButton)
        pageButton->SetVisible(1, 0);
    CWidget* status = mRootWidget->FindWidgetByID(kUpdateStatusID);
    auto* detail = dynamic_cast<CTxWidget*>(mRootWidget->FindWidgetByID(kUpdateDetailID));
    CWidget* caption = mRootWidget->FindWidgetByID(kUpdateCaptionID);

    int32_t contentWidth = kMinContentWidth;
    int32_t contentBottom = kMinContentBottom;
    bool marker = false;
    if (!list || list->GetCount() < 2) {
        if (!failed) {
            SetText(status, UpdatePaneText(kStrChecking));
            if (statusGlow)
                statusGlow->SetOpacity(0, 0);
            if (detail) {
                WrapTo(detail, UpdatePaneText(kStrCheckingDetail), kMinContentWidth);
                detail->SetVisible(1, 0);
            }
        } else if (failed == kShownNoServer) {
            // Nothing to ask and nothing to offer: no page to open either.
            SetText(status, UpdatePaneText(kStrNoServer, 0));
            SetGlowColour(statusGlow, kGlowFailed);
            if (pageButton)
                pageButton->SetVisible(0, 0);
            if (detail) {
                WrapTo(detail, UpdatePaneText(kStrNoServer, 1), kMinContentWidth);
                detail->SetVisible(1, 0);
            }
        } else {
            SetText(status, UpdatePaneText(kStrCheckFailed));
            SetGlowColour(statusGlow, kGlowFailed);
            if (detail) {
                WrapTo(detail, UpdatePaneText(kStrFailedDetail), kMinContentWidth);
                detail->SetVisible(1, 0);
            }
        }
        SetText(caption, UpdatePaneText(kStrCaptionWaiting));
        if (detail)
            contentBottom = std::max(contentBottom, detail->GetRect().bottom);
    } else {
        fCString version, answer;
        fCString first((*list)[0]);
        // When the split leaves no version, the whole first line serves as the version.
        if (first.SplitAt(version, answer, u",") != 0 && version.IsEmpty())
            version = first;
        version.Trim(fCString::kWhitespace);
        answer.Trim(fCString::kWhitespace);
        answer.MakeUpper();
        // The answer YES means the program is current. Case and surrounding blanks do not matter,
        // and any other answer, even an empty one, counts as an available update.
        mUpdateAvailable = answer == u"YES" ? 0 : 1;
        fCString sentence;
        if (!mUpdateAvailable) {
            sentence = UpdatePaneText(kStrUpToDate);
            if (statusGlow)
                statusGlow->SetOpacity(0, 0);
        } else {
            sentence = UpdatePaneText(kStrUpdateSentence, 0) + UpdatePaneText(kStrProductName);
            // "Velmora 2" and version "2.5": the product's own number goes.
            if (!sentence.IsEmpty() && !first.IsEmpty() && sentence[sentence.GetLength() - 1] == first[0] &&
                sentence.GetLength() >= 2)
                sentence = sentence.Left(sentence.GetLength() - 2);
            // With a product name ending in " 2" and version "2.5", the last two characters have
            // been cut above, so the number appears once, as "2.5".
            sentence += u" " + OneStatusLine(version) + UpdatePaneText(kStrUpdateSentence, 1);
            SetGlowColour(statusGlow, kGlowUpdate);
            if (pageButton)
                pageButton->SetVisible(1, 0);
        }
        SetText(status, sentence);
        if (auto* statusText = dynamic_cast<CTxWidget*>(status)) {
            // The status line is not wrapped; it widens the content instead. A sentence 450 wide
            // gives a content width of 450, while one 300 wide leaves it at 380.
            contentWidth = std::max(kMinContentWidth, statusText->TextRenderer().GetTextExtent(sentence));
            statusText->SetWidth(contentWidth, 0);
        }
        mUpdateAddress = (*list)[1];
        mUpdateAddress.Trim(fCString::kWhitespace);
        if (mUpdateAddress.IsEmpty())
            mUpdateAddress = UpdatePaneText(kStrDefaultAddress);

        // Exactly two entries means there is no news, so the standard detail text is shown, and
        // the pane must also reach down to the page button.
        if (list->GetCount() == 2) {
            if (detail) {
                WrapTo(detail, UpdatePaneText(uint32_t(kUpdateDetailID)), contentWidth);
                detail->SetVisible(1, 0);
                contentBottom = std::max(contentBottom, detail->GetRect().bottom);
            }
            if (pageButton)
                contentBottom = std::max(contentBottom, pageButton->GetRect().bottom);
        } else {
            // The news takes the place of the hidden detail text: the web link first, then the
            // lines below it. Without a detail widget, fixed coordinates stand in.
            int32_t y = detail ? detail->GetRect().top : kMinContentBottom;
            const int32_t x = detail ? detail->GetRect().left : 10;
            if (detail)
                detail->SetVisible(0, 0);
            if (CWidget* link = CWidget::NewFromRes(kUpdateWebLinkID)) {
                if (panel->AddChild(link, 0) == kNoErr) {
                    mWebLink = new CVL2Button;
                    // If the control cannot be attached, the link widget stays in the panel but
                    // its clicks are not recognised, because mWebLink is null.
                    if (mWebLink && mWebLink->Attach(link, this, nullptr, -1) != kNoErr) {
                        delete mWebLink;
                        mWebLink = nullptr;
                    }
                    link->SetPosition(x, y, 0);
                    link->SetVisible(1, 0);
                    y += link->Height() + 2;
                } else {
                    delete link;
                }
            }
            fCString markerText = UpdatePaneText(kStrNewsMarker);
            markerText.MakeUpper();
            for (int32_t i = 2; i < list->GetCount(); ++i) {
                auto* line = CTxWidget::NewFromRes(kUpdateDetailID);
                if (!line)
                    break;
                // Until the panel takes the line, it belongs to this code and is deleted directly;
                // afterwards it must be removed through its parent, as DeleteWidget does. Either
                // failure ends the list but keeps the lines already placed.
                if (panel->AddChild(line, 0) != kNoErr) {
                    delete line;
                    break;
                }
                if (mNewsLines.Add(line) != kNoErr) {
                    DeleteWidget(line);
                    break;
                }
                const fCString& entry = (*list)[i];
                fCString shown(entry), link;
                const int32_t brace = entry.Find(0, fCString(u"{"));
                // An entry "News{abc}" has its brace at 4 and a length of 9: the shown text is
                // "News" and the link is Mid(5, 3), "abc", with the last character left out as the
                // closing brace. A brace at position 0 has no text before it, so that entry is
                // shown whole and without a link.
                if (brace >= 1) {
                    shown = entry.Left(brace);
                    link = entry.Mid(brace + 1, entry.GetLength() - brace - 2);
                    link.Trim(fCString::kWhitespace);
                    line->SetLButtonDownProc(PressProc, this);
                    line->SetEventMask(kWidgetEventLButton, 1);
                    line->SetColour(CPixel(kLinkColour), 0);
                    line->SetActive(1);
                }
                // Added for lines without a link too, as an empty string, to keep the links in
                // step with mNewsLines.
                mNewsLinks.Add(link);
                WrapTo(line, shown, contentWidth);
                line->SetPosition(x, y, 0);
                line->SetVisible(1, 0);
                contentBottom = std::max(contentBottom, line->GetRect().bottom);
                y = line->GetRect().bottom + 10;
                fCString upper(entry);
                upper.MakeUpper();
                // Both sides are in upper case, so the match ignores case. It covers the whole
                // entry, link included, and one matching entry is enough to show the markers.
                if (!markerText.IsEmpty() && upper.Find(0, markerText) >= 0)
                    marker = true;
            }
        }
        SetText(caption, UpdatePaneText(kStrCaptionResults));
    }

    // The pane around its content, centred on the window.
    const int32_t rootWidth = contentWidth + 102, rootHeight = contentBottom + 153;
    // The smallest content, 380 by 92, gives a root of 482 by 245 and a panel of 400 by 155. The
    // background is drawn again when the size changes; mLaidOut forces this the first time, even
    // if the resource already has the right size.
    if (mRootWidget->Width() != rootWidth || mRootWidget->Height() != rootHeight || !mLaidOut) {
        mLaidOut = 1;
        mRootWidget->SetSize(rootWidth, rootHeight, 0);
        if (CBackdrop* window = PaneHost::Backdrop())
            mRootWidget->SetPosition(window->Width() / 2 - rootWidth / 2 + 31,
                                     window->Height() / 2 - rootHeight / 2 - 25, 0);
        panel->SetSize(rootWidth - 82, rootHeight - 90, 0);
        panel->SetPosition(10, 70, 0);
        if (error err = CPromptBase::DrawBackground(panel))
            return err;
    }

    CWidget* marker1 = mRootWidget->FindWidgetByID(kUpdateMarkerID1);
    CWidget* marker2 = mRootWidget->FindWidgetByID(kUpdateMarkerID2);
    // The two markers appear as a pair or not at all.
    const int32_t showMarkers = marker1 && marker2 && marker ? 1 : 0;
    if (marker1)
        marker1->SetVisible(showMarkers, 0);
    if (marker2)
        marker2->SetVisible(showMarkers, 0);

    // The glows: the status one behind the status line, the close one behind the
    // close button along the bottom.
    const int32_t w = panel->Width(), h = panel->Height();
    if (statusGlow) {
        statusGlow->Refresh(0);
        panel->UpdateEffect(statusGlow, 0);
        // The two rectangles leave out the band from 26 to 58, where the status glow sits.
        statusGlow->InvalidateRect(fCRect(0, 0, w, 26), 0);
        statusGlow->InvalidateRect(fCRect(0, 58, w, h), 0);
    }
    if (CWidgetEffectBase* closeGlow = CloseGlow()) {
        closeGlow->Refresh(0);
        panel->UpdateEffect(closeGlow, 0);
        // Leaves out the bottom 32 rows, so the glow's place follows the panel's height: in a
        // panel 155 high it starts at 123.
        closeGlow->InvalidateRect(fCRect(0, 0, w, h - 32), 0);
    }
    panel->Invalidate(0);
    if (redraw)
        mRootWidget->Update();
    return kNoErr;
}

// Enter (13) and Escape (27) both close the pane; other keys do nothing here.
error CVL2Update::KeyDownProc(void* user, CWidget* widget, CWidget*& out, int32_t key)
{
    out = widget;
    if ((key == 13 || key == 27) && user)
        return static_cast<CVL2Update*>(user)->Hide(1, 1, 0);
    return kNoErr;
}

// Follows a press until the button is released and acts if the pointer is still on the same
// widget, so sliding off cancels the click. The widget is made modal during the hold when the
// window allows it.
error CVL2Update::PressProc(void* user, CWidget* widget, CWidget*& out, fCPoint&)
{
    out = widget;
    auto* pane = static_cast<CVL2Update*>(user);
    if (!pane || !widget)
        return kNoErr;
    const bool button = widget->GetID() == kUpdateCloseID || widget->GetID() == kUpdateDownloadPageID;
    const int32_t arrived = pane->mResultsArrived;
    CBackdrop* window = PaneHost::Backdrop();
    const bool pushed = window && window->PushModal(widget) == kNoErr;
    CViewInputState& input = PaneHost::Input();
    while (input.IsButtonDown())
        if (input.RunOneTick() != kNoErr)
            break;
    // Ticks ran during the hold and may have put another modal on top; popping without this test
    // would remove that one instead.
    if (pushed && window->GetTopModal() == widget)
        window->PopModal();
    // If results arrived while a button was held, the click was meant for the earlier content and
    // is dropped.
    if (button && pane->mResultsArrived != arrived)
        return kNoErr;
    if (PaneHost::WidgetUnderPointer() != widget)
        return kNoErr;
    return pane->PressAction(widget);
}

error CVL2Update::PressAction(CWidget* widget)
{
    switch (widget->GetID()) {
    case kUpdateCloseID:
        SendToInterfaceTarget(kMsgPlaySound, this, 0);
        return Hide(1, 1, 0);
    case kUpdateDownloadPageID:
        if (mDownloadOffered)
            return OpenDownloadPane();
        OpenWebAddress(mUpdateAddress);
        return kNoErr;
    default:
        break;
    }
    // News lines are recognised by pointer, and the index found selects the link. PressProc is set
    // just on lines that have one.
    for (int32_t i = 0; i < mNewsLines.GetCount(); ++i)
        if (mNewsLines[i] == widget)
            OpenWebAddress(mNewsLinks[i]);
    return kNoErr;
}

// The download pane is created on first use and kept for later presses. If its widgets cannot be
// made it is deleted again, so the next press starts afresh.
error CVL2Update::OpenDownloadPane()
{
    if (!mDownload) {
        mDownload = new CVL2Download;
        if (!mDownload)
            return kErrObjectCreation;
        if (error err = mDownload->CreateRootWidget(nullptr, this)) {
            delete mDownload;
            mDownload = nullptr;
            return err;
        }
    }
    // The list takes the window's place of this pane.
    Hide(0, 1, 0);
    return mDownload->Show(0, 1, 0, nullptr);
}

// Runs on the close button's heartbeat and moves the glow towards 80 while the pointer is over the
// button, and back to 0 otherwise, with a longer period for fading out.
error CVL2Update::CloseHeartbeat(void* user, CWidget* widget)
{
    auto* pane = static_cast<CVL2Update*>(user);
    CTimeStep* fade = CVL2Control::FadeAnimator(widget);
    if (!pane || !fade)
        return kNoErr;
    if (PaneHost::WidgetUnderPointer() == widget) {
        // Retargets when the goal changes, not on each beat, so a fade under way is left to run.
        if (fade->mTarget != kHoverOpacity) {
            fade->mPeriod = kFadeInPeriod;
            CVL2Control::Retarget(fade, kHoverOpacity);
        }
    } else if (fade->mTarget != 0.0f) {
        fade->mPeriod = kFadeOutPeriod;
        CVL2Control::Retarget(fade, 0.0f);
    }
    const int32_t opacity = CVL2Control::RoundHalfAway(CVL2Control::FadeValue(fade));
    CWidget* parent = widget->GetParent();
    CWidgetEffectBase* glow = parent ? parent->GetEffectLayer2(2) : nullptr;
    // The glow is touched just when the rounded value differs, which spares a redraw on beats
    // where nothing moves.
    if (glow && glow->GetOpacity() != opacity)
        glow->SetOpacity(opacity, 1);
    return kNoErr;
}
