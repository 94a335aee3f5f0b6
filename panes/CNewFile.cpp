// The new-painting dialog as a whole: set-up, showing and hiding, the create/cancel
// bar, the keys and the messages. The size section is CNewFileSize.cpp.
#include "panes/CNewFile.h"

#include <algorithm>

#include "Fennik/App/CAppBase.h"
#include "Fennik/Core/CBlitLock.h"
#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Files/TableText.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageUtilities.h"
#include "Fennik/Text/CTextList.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CTxEdWidget.h"
#include "Fennik/Widgets/CWidgetEffectGradient.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/document/DocumentMessages.h"
#include "painting/layers/CCanvasInfo.h"
#include "painting/layers/LayerMessages.h"
#include "painting/view/CViewInputState.h"
#include "panes/BlurredBackdrop.h"
#include "panes/CMenuHost.h"
#include "panes/CPaneHost.h"
#include "panes/CVL2Control.h"
#include "panes/CVL2PopupManager.h"
#include "panes/CVL2PopupMenu.h"
#include "panes/CVL2TextEdit.h"
#include "panes/CVL3SizePreset.h"
#include "stencils/StencilMessages.h"

namespace {

constexpr uint32_t kStrNewPaintingName = 3000000006;
constexpr uint32_t kStrNewPaintingFailed = 3000000311;
constexpr char16_t kDefaultPaperName[] = u"PP_FinePaper";
constexpr int32_t kKeyReturn = 13;
constexpr int32_t kKeyTab = 9;
constexpr int32_t kKeyEscape = 27;
constexpr int32_t kSoundAnswer = 3;
constexpr float kHighlightTarget = 80.0f;
constexpr int32_t kPaperListHeight = 367;
// The paper list needs a window taller than this.
constexpr int32_t kPaperListMinWindow = 699;
constexpr int32_t kPanelGap = 10;
// The size menu's items: the standard sizes and the save item.
constexpr uint32_t kStandardSizeFirst = 3000000378;
constexpr uint32_t kStandardSizeLast = 3000000381;
constexpr uint32_t kSaveSizeItem = 3000000382;

// A lookup that gives an empty text or one starting with % counts as unusable, and the caller's
// fallback is shown instead.
fCString Text(uint32_t id, const char16_t* fallback)
{
    fCString text = TableText(id);
    if (text.IsEmpty() || text.data[0] == u'%')
        return fCString(fallback);
    return text;
}

void ShowError(error code, uint32_t textID)
{
    if (CAppBase* app = GetAppBase())
        app->ShowErrorMessage(code, Text(textID, u""));
}

// The frame image stretched over a panel with its corners kept, kept compressed.
error Frame(CImWidget* panel, CImage* frame)
{
    // A panel without an image counts as done, not as an error, so Setup can pass its panels
    // through without checking each one first.
    if (!panel || !panel->Image())
        return kNoErr;
    panel->Decompress();
    if (error err = StretchImage9Slice(panel->Image(), frame, 1))
        return err;
    panel->Compress();
    return panel->RefreshEffects(0);
}

// Without a host a flag reads 0, so OnShowing falls back to unit 0 and Cancel sends back an
// unmodified state.
int32_t RootFlag(int32_t which)
{
    return gMenuHost ? gMenuHost->GetRootFlag(which) : 0;
}

void SetRootFlag(int32_t which, int32_t value)
{
    if (gMenuHost)
        gMenuHost->SetRootFlag(which, value);
}

// A child of the widget counts as the widget itself: with the pointer over a label, the confirm
// bar still lights that half and still takes the click.
bool UnderPointer(CWidget* widget)
{
    CWidget* under = PaneHost::WidgetUnderPointer();
    return under && (under == widget || under->IsDescendantOf(widget));
}

} // namespace

CNewFile::CNewFile()
{
    mResourceID = kNewFilePaneID;
    mRootKind = FourCC("imwg");
    mModal = 1;
}

// The dialog owns its start image file, paper settings, controls and size presets; the widgets it
// found in the layout are not deleted here.
CNewFile::~CNewFile()
{
    delete mStartImageFile;
    delete mPaper;
    // The text fields are among the controls.
    DeleteControls(mControls);
    delete mBuiltInSizes;
    FreeSizePresets();
}

CVL2Control* CNewFile::FindControl(int32_t id) const
{
    return FindControlByID(mControls, id);
}

// ---- set-up ------------------------------------------------------------------------------------

error CNewFile::Setup()
{
    // Both procs get this dialog as their user pointer and cast it back to CNewFile without a
    // check, so nothing else may be passed here.
    mRootWidget->SetKeyDownProc(RootKeyDownProc, this);
    mRootWidget->SetMessageProc(RootMessageProc, this);

    if (!mPaper) {
        mPaper = new CCanvasInfo;
        if (!mPaper)
            return kErrObjectCreation;
    }
    mPaper->paperName = fCString(kDefaultPaperName);
    CImage* frame = CImage::CreateFromRes(kNewFrameImageID);
    if (!frame)
        return kErrObjectCreation;

    mButtonsWidget = dynamic_cast<CImWidget*>(mRootWidget->FindWidgetByID(kNewButtonsID));
    if (!mButtonsWidget)
        return kErrResourceNotFound;
    if (error err = Frame(mButtonsWidget, frame))
        return err;
    if (error err = SetupConfirmBar(mButtonsWidget, kNewCancelLabelID, kNewCreateLabelID,
                                    ButtonsLButtonDownProc, this))
        return err;

    mPaperListPanel = dynamic_cast<CImWidget*>(mRootWidget->FindWidgetByID(kNewPaperListID));
    if (!mPaperListPanel)
        return kErrResourceNotFound;
    // The height is fixed before the frame is stretched over the panel in the loop below.
    // LayOutPanels later adds the same height to its column when the list is shown.
    mPaperListPanel->SetHeight(kPaperListHeight, 0);
    mPaperSettingsPanel = dynamic_cast<CImWidget*>(mRootWidget->FindWidgetByID(kNewPaperSettingsID));
    mSizePanel = dynamic_cast<CImWidget*>(mRootWidget->FindWidgetByID(kNewSizePanelID));
    mStartImagePanel = dynamic_cast<CImWidget*>(mRootWidget->FindWidgetByID(kNewStartPanelID));
    if (!mPaperSettingsPanel || !mSizePanel || !mStartImagePanel)
        return kErrResourceNotFound;
    for (CImWidget* panel : {mPaperListPanel, mPaperSettingsPanel, mSizePanel, mStartImagePanel})
        if (error err = Frame(panel, frame))
            return err;
    // The editor gets the same CCanvasInfo that CreatePainting puts into the new project.
    mPaperEditor.SetPaper(mPaper);
    if (error err = BindPaperControls())
        return err;
    if (error err = BindPageButtons())
        return err;

    if (error err = BindSizeControls())
        return err;
    return BindStartImageControls();
}

// ---- showing and hiding ------------------------------------------------------------------------

error CNewFile::OnShowing(int32_t, int32_t redraw, int64_t)
{
    // The document's modified flag is read before anything else and parked in the root's flags, so
    // that Cancel can send the same value back.
    int32_t modified = 0;
    QueryDocumentTarget(kMsgModified, this, MessageArg(&modified));
    SetRootFlag(kRootFlagSavedModified, modified);

    if (!mPaper) {
        mPaper = new CCanvasInfo;
        if (!mPaper)
            return kErrObjectCreation;
    }
    // The settings start from the current painting. A document that cannot answer stops the
    // showing here, before the root has been made visible or modal.
    if (QueryDocumentTarget(kMsgPaperSettings, mPaper, -1))
        return kErrBadParam;
    // Name and opacity just read from the document are replaced, so the dialog opens with the
    // default paper at opacity 255 whatever the current painting uses.
    mPaper->paperName = fCString(kDefaultPaperName);
    mPaper->paperOpacity = 255;
    ClearStartImage();

    // The unit last used is only a starting value, since a project that answers below overrides
    // it. Both are clamped to the four units 0 to 3: a stored 7 becomes 3, a stored -1 becomes 0.
    mUnit = std::clamp(RootFlag(kRootFlagSizeUnit), 0, 3);
    CProjectInfo* project = nullptr;
    // The project is optional. Without one, resolution and size keep the values they already had,
    // and the dialog still opens.
    if (QueryDocumentTarget(kMsgProjectInfo, this, MessageArg(&project)) == kNoErr && project) {
        mResolution = project->resolution;
        mUnit = std::clamp(project->unit, 0, 3);
        mSize = fCRPoint(float(project->width), float(project->height));
    }
    if (error err = RefreshSizeFields(0))
        return err;
    SetFieldText(kNewResolutionFieldID, fCString(CVL2Control::RoundHalfAway(mResolution)));

    ResetButtonHighlights();
    // OnHiding shrank the root to 1 by 1. It has to regain its parent's size before the backdrop
    // is drawn into it and before LayOutPanels centres the panels by its width and height.
    if (CWidget* parent = mRootWidget->GetParent())
        mRootWidget->SetSize(parent->Width(), parent->Height(), 0);
    CBackdrop* window = PaneHost::Backdrop();
    auto* root = dynamic_cast<CImWidget*>(mRootWidget);
    // The blur is decoration: without a window or an image, or when drawing fails, the dialog
    // opens all the same. The window's picture is taken before the root is made visible further
    // down.
    if (window && root && root->Image() && window->GetBackingImage())
        if (DrawBlurredBackdrop(root->Image(), window->GetBackingImage()) == kNoErr)
            root->RefreshEffects(0);
    LayOutPanels();
    if (error err = ShowStartImage(0))
        return err;
    // OnHiding freed the papers and the preview canvas, so each showing loads and builds them
    // again, and does so before the first paper page is shown.
    mPaperEditor.SetPaper(mPaper);
    LoadPapers();
    if (error err = BuildPaperSlots())
        return err;
    if (error err = mPaperEditor.MakeCanvases())
        return err;
    if (error err = ShowPaperPage(0))
        return err;
    if (error err = ShowPaperSettings(0))
        return err;

    mRootWidget->BringToFront(0);
    mRootWidget->SetVisible(1, 0);
    mRootWidget->SetFocus(0);
    // Pushed once the steps that can fail are behind, so an early return above leaves no modal
    // entry for a dialog that never appeared.
    if (window)
        window->PushModal(mRootWidget);
    // The width field starts with the focus and its whole text selected, so typing replaces the
    // width at once. Keys therefore go to the field first and not to RootKeyDownProc.
    if (CTxEdWidget* edit = GetEditWidget(kNewWidthFieldID)) {
        edit->SetFocus(0);
        edit->SelectAll(0);
    }
    if (redraw)
        mRootWidget->Update();
    return kErrHandled;
}

// Stacks the panels in one centred column: size, start image, paper list, paper settings, buttons.
// A window 699 pixels high or less leaves the paper list out.
void CNewFile::LayOutPanels()
{
    const int32_t w = mRootWidget->Width();
    const int32_t h = mRootWidget->Height();
    const bool paperList = h > kPaperListMinWindow;
    mPaperListPanel->SetVisible(paperList ? 1 : 0, 0);
    // Four panels have three gaps between them; the paper list adds its own height and one more
    // gap. Heights of 100, 60, 80 and 120 make 360 + 30 = 390, or 767 with the list's 367 + 10.
    int32_t total = mPaperSettingsPanel->Height() + mButtonsWidget->Height() + mStartImagePanel->Height() +
                    mSizePanel->Height() + 3 * kPanelGap;
    if (paperList)
        total += mPaperListPanel->Height() + kPanelGap;
    // For a root 600 high and a column of 390 the first panel starts at 300 - 195 = 105. A column
    // taller than the root starts above its top edge: a height of 300 gives -45.
    int32_t y = h / 2 - total / 2;
    for (CWidget* panel : {static_cast<CWidget*>(mSizePanel), static_cast<CWidget*>(mStartImagePanel),
                           static_cast<CWidget*>(mPaperListPanel), static_cast<CWidget*>(mPaperSettingsPanel),
                           static_cast<CWidget*>(mButtonsWidget)}) {
        // The hidden list must not move y on, or a hole of its height would stay in the column,
        // whose total left it out.
        if (panel == mPaperListPanel && !paperList)
            continue;
        panel->SetPosition(w / 2 - panel->Width() / 2, y, 0);
        panel->SendToBack(0);
        y += panel->Height() + kPanelGap;
    }
}

error CNewFile::OnHiding(int32_t, int32_t redraw, int64_t)
{
    FreePapers();
    mPaperEditor.DeletePreviewCanvas();
    CBackdrop* window = PaneHost::Backdrop();
    // The root is popped only while it is the top entry, so a modal widget pushed above it is not
    // removed in its place.
    if (window && window->GetTopModal() == mRootWidget)
        window->PopModal();
    // The focus may still be in one of the dialog's fields, so the window takes it before the root
    // is hidden.
    if (window)
        window->SetFocus(0);
    mRootWidget->SetVisible(0, 0);
    // The next OnShowing gives the root its parent's size again; nothing may rely on its size
    // while the dialog is hidden.
    mRootWidget->SetSize(1, 1, 0);
    // The area the dialog covered has to be painted by the window behind it; the root's own update
    // is only the fallback without a window.
    if (redraw) {
        if (window)
            window->Update();
        else
            mRootWidget->Update();
    }
    return kErrHandled;
}

// ---- the create/cancel bar ---------------------------------------------------------------------

void CNewFile::ResetButtonHighlights()
{
    if (!mButtonsWidget)
        return;
    for (uint32_t index = 0; index < 2; ++index) {
        // The animator is reset together with its glow. With the glow alone at 0, the next
        // heartbeat would copy the animator's old value back and the highlight would flash up on
        // reopening.
        if (auto* animator = dynamic_cast<CTimeStep*>(mButtonsWidget->GetUserObject(index)))
            CVL2Control::Pin(animator, 0.0f);
        if (CWidgetEffectBase* glow = mButtonsWidget->GetEffectLayer2(index + 1))
            glow->SetOpacity(0, 0);
    }
}

// A bar of two halves (cancel left, confirm right): each label in the middle of its
// half (lower in Japanese, whose glyphs sit high), the halves' hover glows multiplied
// over the face (entry 1 hidden over the left half so that it lights the right one,
// entry 2 the other way round), the shared hover heartbeat and one animator a half.
error CNewFile::SetupConfirmBar(CWidget* bar, int32_t cancelLabel, int32_t confirmLabel,
                                WidgetPointerProc press, void* user)
{
    // For a bar 300 by 40 and labels of 60 by 20, the cancel label lands at x = 75 - 30 = 45 and
    // the confirm label at 150 + 75 - 30 = 195, both at y = 10, or 20 in Japanese.
    const int32_t w = bar->Width();
    const int32_t h = bar->Height();
    for (int32_t entry = 1; entry <= 2; ++entry) {
        auto* glow = dynamic_cast<CWidgetEffectGradient*>(bar->GetEffectLayer2(entry));
        if (!glow)
            return kErrResourceNotFound;
        glow->mBlendMode = kEffectBlendMultiply;
        bar->UpdateEffect(glow, 0);
        glow->InvalidateRect(entry == 1 ? fCRect(0, 0, w / 2, h) : fCRect(w / 2, 0, w, h), 0);
    }
    // The heartbeat ignores its user pointer, so another owner can use this bar with a press
    // callback of its own. ButtonsLButtonDownProc, however, casts user to CNewFile and fits this
    // dialog only.
    bar->SetHeartbeatProc(ButtonsHeartbeatProc, user);
    bar->SetLButtonDownProc(press, user);
    for (uint32_t index = 0; index < 2; ++index) {
        // Index 0 drives effect entry 1, the right half, and index 1 drives entry 2, the left
        // half. The heartbeat and ResetButtonHighlights rely on this pairing.
        auto* animator = new CTimeStep(0.0f, 0.0f, 2.0f, 1.0f, 0);
        if (!animator)
            return kErrObjectCreation;
        // When the bar refuses the animator it is still owned here and has to be deleted; once
        // accepted it is left to the bar.
        if (!bar->SetUserObject(index, animator)) {
            delete animator;
            return kErrObjectCreation;
        }
    }
    const int32_t lower = PaneHost::LanguageResourceID() == kLanguageJapanese ? 10 : 0;
    for (int32_t id : {cancelLabel, confirmLabel}) {
        // A missing label is skipped without an error, unlike a missing glow, because the bar
        // works without its text.
        if (CWidget* label = bar->FindWidgetByID(id)) {
            const int32_t half = id == cancelLabel ? 0 : w / 2;
            label->SetPosition(half + w / 4 - label->Width() / 2, (h - label->Height()) / 2 + lower, 0);
        }
    }
    return kNoErr;
}

error CNewFile::ButtonsHeartbeatProc(void*, CWidget* widget)
{
    // Each glow is hidden over the half it does not light (see SetupConfirmBar): entry 1
    // lights the right (create) half, entry 2 the left (cancel) half.
    auto* create = dynamic_cast<CTimeStep*>(widget->GetUserObject(0));
    auto* cancel = dynamic_cast<CTimeStep*>(widget->GetUserObject(1));
    CWidgetEffectBase* createGlow = widget->GetEffectLayer2(1);
    CWidgetEffectBase* cancelGlow = widget->GetEffectLayer2(2);
    // A bar without its full set of animators and glows gets no hover effect; this is not reported
    // as an error.
    if (!cancel || !create || !cancelGlow || !createGlow)
        return kNoErr;
    float cancelTarget = 0.0f;
    float createTarget = 0.0f;
    // Both targets start at 0, so a pointer off the bar fades out both halves, and a move across
    // the middle fades one out while the other fades in.
    if (UnderPointer(widget)) {
        fCPoint at = PaneHost::Input().GetMousePosition();
        // A pointer exactly on the middle counts as the cancel half. ButtonsLButtonDownProc uses
        // the same comparison, so the half that is lit is the half that acts.
        widget->ScreenToLocal(at);
        (at.x > widget->Width() / 2 ? createTarget : cancelTarget) = kHighlightTarget;
    }
    // The animator is retargeted only when its target changes; doing so at every heartbeat would
    // keep starting the fade anew.
    if (cancel->mTarget != cancelTarget)
        CVL2Control::Retarget(cancel, cancelTarget);
    if (create->mTarget != createTarget)
        CVL2Control::Retarget(create, createTarget);
    bool changed = false;
    for (auto [animator, glow] : {std::pair{cancel, cancelGlow}, std::pair{create, createGlow}}) {
        const int32_t opacity =
            std::clamp(CVL2Control::RoundHalfAway(CVL2Control::FadeValue(animator)), 0, 255);
        // The rounded opacity is compared with the one in place, so heartbeats after a finished
        // fade repaint nothing, and two glows changing together cost one update.
        if (opacity != glow->GetOpacity()) {
            glow->SetOpacity(opacity, 0);
            changed = true;
        }
    }
    if (changed)
        widget->Update();
    return kNoErr;
}

error CNewFile::ButtonsLButtonDownProc(void* user, CWidget* widget, CWidget*& out, fCPoint&)
{
    out = widget;
    auto* dialog = static_cast<CNewFile*>(user);
    CBackdrop* window = PaneHost::Backdrop();
    // The bar is modal while the button is held, so it stays in charge during the ticks below.
    // Whether the push worked is kept, since only a successful push may be undone.
    const bool pushed = window && window->PushModal(widget) == kNoErr;
    CViewInputState& input = PaneHost::Input();
    // Ticks keep the application running while this callback waits for the release.
    while (input.IsButtonDown())
        input.RunOneTick();
    // The ticks can run other code that changes the modal stack, so the bar is popped only if it
    // is still on top.
    if (pushed && window->GetTopModal() == widget)
        window->PopModal();
    // A release off the bar does nothing, so the user can back out of a press by dragging away.
    // The place of the release, not of the press, chooses between creating and cancelling.
    if (!UnderPointer(widget))
        return kNoErr;
    fCPoint at = input.GetMousePosition();
    widget->ScreenToLocal(at);
    if (at.x > widget->Width() / 2)
        return dialog->CreatePainting();
    return dialog->Cancel();
}

// ---- keys and focus ----------------------------------------------------------------------------

error CNewFile::RootKeyDownProc(void* user, CWidget* widget, CWidget*& out, int32_t key)
{
    out = widget;
    auto* dialog = static_cast<CNewFile*>(user);
    // Return creates the painting when the key reaches the root. In a field, FieldKeyDownProc
    // takes it first and only leaves the field.
    if (key == kKeyReturn)
        return dialog->CreatePainting();
    if (key == kKeyEscape)
        return dialog->Cancel();
    return kNoErr;
}

// The edit widget that has the focus is a child of its field's widget, so a field is recognised by
// the edit's parent. The answer is 0 for null or for an edit outside the three fields.
int32_t CNewFile::FieldOfEditWidget(const CWidget* edit) const
{
    const CWidget* parent = edit ? edit->GetParent() : nullptr;
    for (int32_t id : {kNewWidthFieldID, kNewHeightFieldID, kNewResolutionFieldID}) {
        CVL2TextEdit* field = GetField(id);
        if (field && parent && field->GetWidget() == parent)
            return id;
    }
    return 0;
}

int32_t CNewFile::RootMessageProc(void* user, CWidget*, MessageID id, void* a, int64_t)
{
    // The first argument is read as a widget only for this message, so the check has to come
    // before the cast below.
    if (id != kMsgFocusLost)
        return 0;
    auto* dialog = static_cast<CNewFile*>(user);
    switch (dialog->FieldOfEditWidget(static_cast<CWidget*>(a))) {
    case kNewWidthFieldID:
        // Size and resolution are checked when their field loses the focus, however it was left:
        // by Tab, Return, a click elsewhere or code that moves the focus.
        dialog->ValidateSizeField(kNewWidthFieldID, 1);
        break;
    case kNewHeightFieldID:
        dialog->ValidateSizeField(kNewHeightFieldID, 1);
        break;
    case kNewResolutionFieldID:
        dialog->ValidateResolution(1);
        break;
    default:
        break;
    }
    return 0;
}

error CNewFile::FieldKeyDownProc(void* user, CWidget* widget, CWidget*& out, int32_t key)
{
    auto* dialog = static_cast<CNewFile*>(user);
    auto* edit = dynamic_cast<CTxEdWidget*>(widget);
    if (key == kKeyEscape) {
        // The dialog opens with the focus in a field: Escape there cancels it, as
        // anywhere else in it.
        out = widget;
        // The focus leaves the field before the dialog is cancelled and hidden.
        dialog->GetRootWidget()->SetFocus(0);
        return dialog->Cancel();
    }
    if (key == kKeyReturn) {
        out = widget;
        // Leaving the field validates it; the key then ends in the field's own handling.
        dialog->GetRootWidget()->SetFocus(0);
        if (!edit)
            return kNoErr;
        // The edit's handler gets a throwaway output, so it cannot overwrite out, which already
        // names this widget.
        CWidget* ignored = nullptr;
        return edit->CTxEdWidget::OnKeyDown(ignored, key);
    }
    if (key == kKeyTab) {
        out = widget;
        static constexpr int32_t kOrder[] = {kNewWidthFieldID, kNewHeightFieldID, kNewResolutionFieldID};
        const int32_t field = dialog->FieldOfEditWidget(widget);
        // A widget that belongs to no field gives position 3, which the min below turns into 2, so
        // Tab goes on from it as from the resolution field.
        const int32_t at =
            int32_t(std::find(std::begin(kOrder), std::end(kOrder), field) - std::begin(kOrder));
        // Two steps forward among three fields are one step back: Shift+Tab from width (0) goes to
        // (0 + 2) % 3 = 2, resolution, and Tab from resolution goes to (2 + 1) % 3 = 0, width.
        const int32_t step = PaneHost::Input().IsKeyDown(kKeyShift) ? 2 : 1;
        const int32_t next = kOrder[(std::min(at, 2) + step) % 3];
        if (CTxEdWidget* target = dialog->GetEditWidget(next)) {
            target->SetFocus(0);
            target->SelectAll(1);
        }
        return kNoErr;
    }
    if (!edit)
        return kNoErr;
    // Other keys go to the edit's own typing, with the caller's out passed through.
    return edit->CTxEdWidget::OnKeyDown(out, key);
}

error CNewFile::FieldLButtonDownProc(void*, CWidget* widget, CWidget*& out, fCPoint& point)
{
    auto* edit = dynamic_cast<CTxEdWidget*>(widget);
    CBackdrop* window = PaneHost::Backdrop();
    // Only a click in a field that already has the focus reaches the edit's own mouse handling.
    // The first click just takes the focus and selects the whole text, so that typing replaces it.
    if (edit && window && window->GetFocusWidget() == widget)
        return edit->CTxEdWidget::OnLButtonDown(out, point);
    out = widget;
    if (edit) {
        edit->SetFocus(0);
        edit->SelectAll(1);
    }
    return kNoErr;
}

// ---- messages ----------------------------------------------------------------------------------

error CNewFile::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t)
{
    // The paper editor sees every message first. When it answers true the message was its own and
    // its result is final; otherwise the dialog's own cases follow.
    if (error result = kNoErr; mPaperEditor.HandleMessage(id, sender, arg, result))
        return result;
    switch (id) {
    case kMsgControlClicked:
        return OnButtonClicked(static_cast<CVL2Control*>(sender));
    case kMsgPopupChoice:
        OnPopupChoice(static_cast<CVL2PopupMenu*>(sender), int32_t(arg));
        return kNoErr;
    default:
        return kNoErr;
    }
}

error CNewFile::OnButtonClicked(CVL2Control* control)
{
    if (!control || !mPaper)
        return kNoErr;
    switch (control->GetID()) {
    case kNewUnitsButtonID:
        return ShowUnitsMenu();
    case kNewWindowSizeID:
        // The root fills the window while the dialog is shown, so its size is the window's. mSize
        // is in pixels, as when OnShowing takes it from the project.
        mSize = fCRPoint(float(mRootWidget->Width()), float(mRootWidget->Height()));
        return RefreshSizeFields(1);
    case kNewImageSizeID:
        return UseImageSize();
    case kNewSizeMenuButtonID: {
        // The saved sizes are loaded just before the menu opens, and OnPopupChoice frees them
        // after the choice.
        if (error err = LoadSizePresets())
            return err;
        CVL2PopupManager* popups = PaneHost::PopupManager();
        CWidget* button = control->GetWidget();
        if (!popups || !button)
            return kNoErr;
        // The menu opens at the button's top-right corner. The button's rectangle is in its
        // parent's coordinates, so the parent, not the button, converts the point to the root's.
        fCPoint corner(button->GetRect().right, button->GetRect().top);
        if (CWidget* parent = button->GetParent())
            parent->LocalToRoot(corner);
        return popups->ShowPopup(this, kNewSizeMenuID, 0, corner, 0);
    }
    case kNewStartButtonID:
        // One button does both jobs: with a start image chosen it removes it, without one it asks
        // for a file.
        if (mStartImageFile) {
            ClearStartImage();
            return ShowStartImage(1);
        }
        return ChooseStartImage();
    default:
        return kNoErr;
    }
}

error CNewFile::OnPopupChoice(CVL2PopupMenu* menu, int32_t item)
{
    // The paper editor has menus of its own and gets the first chance to claim the choice.
    if (!menu || mPaperEditor.OnPopupChoice(menu, item))
        return kNoErr;
    switch (menu->GetListID()) {
    case kNewUnitsMenuID: {
        // An item that matches none of the four unit names leaves the current unit selected.
        int32_t unit = mUnit;
        for (int32_t u = 0; u < 4; ++u)
            if (uint32_t(item) == kUnitNameIDs[u])
                unit = u;
        return SetUnit(unit);
    }
    case kNewSizeMenuID: {
        // String ids above 2^31 arrive as negative entry ids.
        const uint32_t id = uint32_t(item);
        // Ids outside the standard sizes and the save item are taken as one of the user's saved
        // sizes.
        if (id >= kStandardSizeFirst && id <= kStandardSizeLast)
            ApplyStandardSize(item);
        else if (id == kSaveSizeItem)
            SaveSizePreset();
        else
            ApplySizePreset(item);
        // Freed only after the choice has been carried out, since applying a saved size may still
        // need the loaded list.
        FreeSizePresets();
        return kNoErr;
    }
    default:
        return kNoErr;
    }
}

// ---- create and cancel -------------------------------------------------------------------------

error CNewFile::CreatePainting()
{
    if (!mPaper)
        return kNoErr;
    // The fields' texts are read here instead of mSize, so a number typed just before creating
    // counts even if its field has not been left. Width and height are converted with the unit and
    // resolution shown.
    const float resolution = GetFieldText(kNewResolutionFieldID).ToFloat();
    const int32_t width = LimitedPixels(GetFieldText(kNewWidthFieldID).ToFloat(), mUnit, resolution);
    const int32_t height = LimitedPixels(GetFieldText(kNewHeightFieldID).ToFloat(), mUnit, resolution);
    const fCString path = mStartImageFile ? mStartImageFile->GetPath() : fCString();

    // The lock spans the change of canvas and the hiding of the dialog. Both ways out call Restore
    // before going on, the failing one before its error message is shown.
    CBlitLock lock(PaneHost::Backdrop());
    CProjectInfo project;
    project.width = width;
    project.height = height;
    project.name = Text(kStrNewPaintingName, u"Untitled");
    project.tracingPath = path;
    // The project lives on this stack and its paper still belongs to the dialog, so neither
    // pointer is handed over for keeps.
    project.paper = mPaper;
    project.resolution = resolution;
    project.unit = mUnit;
    // Sent before kMsgNewProject, so the interface hears of the replacement while the old canvas
    // is still there.
    SendToInterfaceTarget(kMsgCanvasReplacing, nullptr, 0);
    // On failure the dialog stays open with the fields as typed, and the pending-command flag
    // stays set, so the user can change the values and try again or cancel.
    if (error err = SendToDocumentTarget(kMsgNewProject, this, MessageArg(&project))) {
        lock.Restore();
        ShowError(err, kStrNewPaintingFailed);
        return err;
    }
    Hide(0, 1, 0);
    lock.Restore();
    SetRootFlag(kRootFlagCommandPending, 0);
    SendToInterfaceTarget(kMsgPlaySound, this, kSoundAnswer);
    if (CBackdrop* window = PaneHost::Backdrop())
        window->Update();
    return kNoErr;
}

error CNewFile::Cancel()
{
    // The flag saved by OnShowing goes back to the document, so opening and cancelling the dialog
    // leaves the modified state as it was. If the document refuses it, the dialog stays open.
    int32_t modified = RootFlag(kRootFlagSavedModified);
    if (error err = SendToDocumentTarget(kMsgModified, this, MessageArg(&modified)))
        return err;
    SetRootFlag(kRootFlagCommandPending, 0);
    SendToInterfaceTarget(kMsgPlaySound, this, kSoundAnswer);
    return Hide(0, 1, 0);
}
