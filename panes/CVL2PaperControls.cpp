// The paper controls: a layer's paper edited on a copy over the blurred window.
#include "panes/CVL2PaperControls.h"

#include <algorithm>

#include "Fennik/Core/CBlitLock.h"
#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageUtilities.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CWidgetEffectGradient.h"
#include "painting/layers/CCanvasInfo.h"
#include "painting/layers/LayerMessages.h"
#include "painting/stack/StackMessages.h"
#include "painting/view/CViewInputState.h"
#include "panes/BlurredBackdrop.h"
#include "panes/CNewFile.h"
#include "panes/CPaneHost.h"
#include "panes/CVL2Control.h"
#include "panes/CVL2PopupMenu.h"
#include "stencils/StencilMessages.h"

namespace {

constexpr int32_t kKeyReturn = 13;
constexpr int32_t kKeyEscape = 27;
// The room around the grid's rows: the top margin, the page buttons and the preview.
constexpr int32_t kGridExtra = 153;
// The room the window keeps besides the settings, the bar and the grid's rows.
constexpr int32_t kWindowExtra = 283;
// Separates the stacked panels, and OnShowing counts it three times in the height it centres.
constexpr int32_t kPanelGap = 10;

// The frame image stretched over a widget with its corners kept, kept compressed.
error Frame(CImWidget* panel, CImage* frame)
{
    // A panel that is missing or has no image counts as done, so callers must test for a missing
    // panel themselves.
    if (!panel || !panel->Image())
        return kNoErr;
    panel->Decompress();
    if (error err = StretchImage9Slice(panel->Image(), frame, 1))
        return err;
    panel->Compress();
    return panel->RefreshEffects(0);
}

} // namespace

CVL2PaperControls::CVL2PaperControls() : mEditor(this, CPaperEditor::kGrainGrey)
{
    mResourceID = kPaperControlsPaneID;
    mRootKind = FourCC("imwg");
    mModal = 1;
}

CVL2PaperControls::~CVL2PaperControls()
{
    delete mPaper;
}

// With a window 1000 high, settings 200 and a bar 50, (1000 - 250 - 283) / 108 gives 4 rows. At
// 500 high the difference is negative, and the lower limit still leaves one row.
int32_t CVL2PaperControls::GridRows(int32_t windowHeight, int32_t settingsHeight, int32_t barHeight)
{
    return std::max(1, (windowHeight - (settingsHeight + barHeight) - kWindowExtra) / kPaperRowHeight);
}

// ---- set-up ------------------------------------------------------------------------------------

error CVL2PaperControls::Setup()
{
    mRootWidget->SetKeyDownProc(RootKeyDownProc, this);
    if (!mPaper) {
        mPaper = new CCanvasInfo;
        if (!mPaper)
            return kErrObjectCreation;
    }
    // The editor works on this same object, not on a copy, so it needs the pointer before Bind and
    // again whenever a new paper is made.
    mEditor.SetPaper(mPaper);
    CImage* frame = CImage::CreateFromRes(kPaperControlsFrameImageID);
    if (!frame)
        return kErrObjectCreation;

    mBar = dynamic_cast<CImWidget*>(mRootWidget->FindWidgetByID(kPaperControlsBarID));
    if (!mBar)
        return kErrResourceNotFound;
    if (error err = Frame(mBar, frame))
        return err;
    if (error err = CNewFile::SetupConfirmBar(mBar, kPaperControlsCancelLabelID, kPaperControlsKeepLabelID,
                                              BarLButtonDownProc, this))
        return err;

    mGridPanel = dynamic_cast<CImWidget*>(mRootWidget->FindWidgetByID(kPaperGridPanelID));
    mSettingsPanel = dynamic_cast<CImWidget*>(mRootWidget->FindWidgetByID(kPaperSettingsPanelID));
    if (!mGridPanel || !mSettingsPanel)
        return kErrResourceNotFound;
    // The settings panel and the bar get their frames once, here. The grid panel's waits for
    // OnShowing, because its height depends on the window.
    if (error err = Frame(mSettingsPanel, frame))
        return err;
    return mEditor.Bind(mGridPanel, mSettingsPanel);
}

// ---- showing and hiding ------------------------------------------------------------------------

error CVL2PaperControls::OnShowing(int32_t, int32_t redraw, int64_t arg)
{
    // The layer index reaches the editor before the paper is read and the canvases are made, so
    // everything that follows works for the layer of this show.
    mLayerIndex = int32_t(arg);
    mEditor.SetLayerIndex(mLayerIndex);
    if (!mPaper) {
        mPaper = new CCanvasInfo;
        if (!mPaper)
            return kErrObjectCreation;
        mEditor.SetPaper(mPaper);
    }
    // Whatever error the query gives, the caller sees kErrBadParam. The root has not been touched
    // yet, so a refused layer leaves nothing on screen to undo.
    if (QueryDocumentTarget(kMsgPaperSettings, mPaper, int64_t(mLayerIndex)))
        return kErrBadParam;
    if (error err = mEditor.MakeCanvases())
        return err;

    CImage* frame = CImage::CreateFromRes(kPaperControlsFrameImageID);
    if (!frame)
        return kErrObjectCreation;
    // OnHiding shrinks the root to 1 by 1, so each show has to give it the parent's size again
    // before the heights below are read.
    if (CWidget* parent = mRootWidget->GetParent())
        mRootWidget->SetSize(parent->Width(), parent->Height(), 0);
    CBackdrop* window = PaneHost::Backdrop();
    auto* root = dynamic_cast<CImWidget*>(mRootWidget);
    // The blurred background is optional: without a backdrop or an image, or when the blur fails,
    // the pane still shows.
    if (window && root && root->Image() && window->GetBackingImage())
        if (DrawBlurredBackdrop(root->Image(), window->GetBackingImage()) == kNoErr)
            root->RefreshEffects(0);

    const int32_t height = mRootWidget->Height();
    mRows = GridRows(height, mSettingsPanel->Height(), mBar->Height());
    // Four rows make the panel 4 * 108 + 153 = 585 high. The frame is stretched again on every
    // show because this height follows the window.
    mGridPanel->SetHeight(mRows * kPaperRowHeight + kGridExtra, 0);
    if (mGridPanel->Image()) {
        mGridPanel->Decompress();
        if (error err = StretchImage9Slice(mGridPanel->Image(), frame, 1))
            return err;
        mGridPanel->Compress();
        mGridPanel->RefreshEffects(0);
    }
    // Continuing the example of a 1000 high window, 585 + 200 + 50 + 30 is 865, so the grid starts
    // at 500 - 432 = 68, the settings at 663 and the bar at 873.
    const int32_t total = mGridPanel->Height() + mSettingsPanel->Height() + mBar->Height() + 3 * kPanelGap;
    const int32_t w = mRootWidget->Width();
    int32_t y = height / 2 - total / 2;
    for (CWidget* panel : {static_cast<CWidget*>(mGridPanel), static_cast<CWidget*>(mSettingsPanel),
                           static_cast<CWidget*>(mBar)}) {
        panel->SetPosition(w / 2 - panel->Width() / 2, y, 0);
        y += panel->Height() + kPanelGap;
    }

    // The papers are loaded before the slots are built, and the slots before page 0 is shown in
    // them. OnHiding frees the papers, so they are loaded anew for every show.
    mEditor.LoadPapers();
    if (error err = mEditor.BuildSlots(mRows))
        return err;
    if (error err = mEditor.ShowPage(0))
        return err;
    ResetBarHighlights();
    if (error err = mEditor.ShowSettings(0))
        return err;

    // Raising, showing and focusing the root all pass 0 for the update, so the finished pane is
    // drawn once by the Update below, and only when redraw asks for it.
    mRootWidget->BringToFront(0);
    mRootWidget->SetVisible(1, 0);
    mRootWidget->SetFocus(0);
    if (window)
        window->PushModal(mRootWidget);
    if (redraw)
        mRootWidget->Update();
    // The root is already visible and pushed as modal, so the base must not go on to its own show
    // or transition.
    return kErrHandled;
}

error CVL2PaperControls::OnHiding(int32_t, int32_t redraw, int64_t)
{
    mEditor.FreePapers();
    CBackdrop* window = PaneHost::Backdrop();
    // Only the pane's own entry is popped; if another widget is on top of the modal stack, that
    // entry stays.
    if (window && window->GetTopModal() == mRootWidget)
        window->PopModal();
    if (window)
        window->SetFocus(0);
    mRootWidget->SetVisible(0, 0);
    mEditor.DeletePreviewCanvas();
    // The small size lasts until OnShowing fits the root to its parent again.
    mRootWidget->SetSize(1, 1, 0);
    if (redraw) {
        // The window is updated rather than the root, which is now hidden and one pixel in size,
        // so that the area the pane covered is drawn again.
        if (window)
            window->Update();
        else
            mRootWidget->Update();
    }
    return kErrHandled;
}

// ---- applying ----------------------------------------------------------------------------------

error CVL2PaperControls::ApplyPaper()
{
    if (!mPaper)
        return kNoErr;
    error err;
    {
        // The window draws again however the perform ends.
        CBlitLock lock(PaneHost::Backdrop());
        // Cleared on the working copy just before it is sent, whatever value the query or the
        // editor left there.
        mPaper->shareGrain = 0;
        err = SendToDocumentTarget(kMsgPaperSettings, mPaper, int64_t(mLayerIndex));
    }
    if (err)
        return err;
    SendToDocumentTarget(kMsgDocumentModified, this, 0);
    // An owner that is a pane is reached through ProcessMessage, the entry all senders use for
    // panes; another command target has only HandleMessage.
    if (mOwner) {
        if (auto* pane = dynamic_cast<CVL2Pane*>(mOwner))
            pane->ProcessMessage(kMsgLayerImagesChanged, this, int64_t(mLayerIndex), 1);
        else
            mOwner->HandleMessage(kMsgLayerImagesChanged, this, int64_t(mLayerIndex), 1);
    }
    return kNoErr;
}

error CVL2PaperControls::Confirm(int32_t apply)
{
    // The pane hides even when applying fails. The error goes back to the caller, though the key
    // and bar procs below don't pass it on.
    const error err = apply ? ApplyPaper() : kNoErr;
    Hide(1, 1, 0);
    return err;
}

// ---- keys, the bar and the messages ------------------------------------------------------------

error CVL2PaperControls::RootKeyDownProc(void* user, CWidget* widget, CWidget*& out, int32_t key)
{
    auto* pane = static_cast<CVL2PaperControls*>(user);
    // Only Return and Escape set out to the widget; for other keys it stays as it came in.
    if (key == kKeyReturn) {
        out = widget;
        pane->Confirm(1);
    } else if (key == kKeyEscape) {
        out = widget;
        pane->Confirm(0);
    }
    return kNoErr;
}

void CVL2PaperControls::ResetBarHighlights()
{
    // Each half of the bar pairs animator user object 0 or 1 with effect layer 1 or 2, hence the
    // index + 1. Both are put back to zero so that no highlight from an earlier use shows; a
    // missing one is skipped.
    for (uint32_t index = 0; index < 2; ++index) {
        if (auto* animator = dynamic_cast<CTimeStep*>(mBar->GetUserObject(index)))
            CVL2Control::Pin(animator, 0.0f);
        if (CWidgetEffectBase* glow = mBar->GetEffectLayer2(index + 1))
            glow->SetOpacity(0, 0);
    }
}

error CVL2PaperControls::BarLButtonDownProc(void* user, CWidget* widget, CWidget*& out, fCPoint&)
{
    out = widget;
    auto* pane = static_cast<CVL2PaperControls*>(user);
    PaneHost::TrackPress(widget);
    // The pointer is looked up after TrackPress, not taken from the point argument. If it is then
    // outside the bar and its descendants, the press neither applies nor hides.
    CWidget* under = PaneHost::WidgetUnderPointer();
    if (!under || (under != widget && !under->IsDescendantOf(widget)))
        return kNoErr;
    fCPoint at = PaneHost::Input().GetMousePosition();
    widget->ScreenToLocal(at);
    // On a bar 300 wide, x = 151 applies, while x = 150, the exact middle, cancels.
    pane->Confirm(at.x > widget->Width() / 2 ? 1 : 0);
    return kNoErr;
}

error CVL2PaperControls::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t)
{
    if (id == kMsgPopupChoice) {
        // The cast is unchecked, so whoever sends kMsgPopupChoice must pass a CVL2PopupMenu as the
        // sender.
        mEditor.OnPopupChoice(static_cast<CVL2PopupMenu*>(sender), int32_t(arg));
        return kNoErr;
    }
    error result = kNoErr;
    // The editor's return value says whether it took the message, and result carries the answer.
    // Messages it leaves alone answer 0, which lets ProcessMessage go on to place the pane after a
    // resize.
    if (mEditor.HandleMessage(id, sender, arg, result))
        return result;
    return kNoErr;
}
