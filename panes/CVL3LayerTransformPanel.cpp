/*
 * Runs a modal strip for transforming one layer with the move, zoom and rotate tools, mirroring,
 * undo and redo. Setup lays out the strip from left to right. OnShowing remembers the current
 * tool, points the tools at the layer, starts the history and takes the input. Clicks, keys, menu
 * choices and presses outside the strip then act on the renderer's transform, while mHistory holds
 * the recorded transforms and mCurrent marks the one in force. OnHiding keeps the result for OK
 * and restores record 0 for any other argument, then gives back the input, the tool and the panes.
 */
#include "panes/CVL3LayerTransformPanel.h"

#include <algorithm>

#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Files/fCStringTable.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageUtilities.h"
#include "Fennik/Text/CTextList.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "Fennik/Widgets/CWidgetEffectGradient.h"
#include "Fennik/Widgets/CWidgetEffectShadow.h"
#include "Fennik/Widgets/WidgetCreators.h"
#include "Fennik/Widgets/WidgetMessages.h"
#include "painting/canvas/CCanvasHost.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/render/CVL3Renderer.h"
#include "painting/stack/CLayerManager.h"
#include "painting/view/CViewInputState.h"
#include "panes/CPaneHost.h"
#include "panes/CVL2Button.h"
#include "panes/CVL2PopupManager.h"
#include "panes/CVL2PopupMenu.h"
#include "stencils/StencilMessages.h"
#include "tools/CToolBase.h"
#include "tools/CToolProperty.h"
#include "tools/ToolMessages.h"

namespace {

constexpr int32_t kKeyReturn = 13;
constexpr int32_t kKeyEscape = 27;
// Control with a letter arrives as the letter's place in the alphabet: Y is 25 and Z is 26.
// HandleKey takes these codes as well as the plain letters with the command key.
constexpr int32_t kKeyControlY = 25;
constexpr int32_t kKeyControlZ = 26;
constexpr int32_t kCanvasViewWidgetID = 5;
// The root's user object slot for the fade timer. It is separate from the effect layer index 1
// that holds the glow itself.
constexpr int32_t kGlowSlot = 5;
constexpr float kGlowOn = 128.0f;
constexpr int32_t kUndoEnabledOpacity = 150;
constexpr int32_t kUndoDisabledOpacity = 75;

int32_t RoundGlow(float value)
{
    // Rounds halves away from zero, since the cast alone cuts towards zero: 63.5 gives 64 and -0.5
    // gives -1.
    return value >= 0.0f ? int32_t(value + 0.5f) : int32_t(value - 0.5f);
}

// The label of a text button: the entry's text before its first "~".
fCString ButtonLabel(const fCString& text)
{
    fCString label;
    // A text without "~" is taken whole, and one that starts with "~" gives an empty label.
    for (int32_t i = 0; i < text.GetLength() && text[i] != u'~'; ++i)
        label.Append(fCString(text[i], 1));
    return label;
}

// Effect layer 1 is the index at which Setup attaches the glow. The result is null without a root
// or when the layer is missing or of another type, so callers must test it.
CWidgetEffectGradient* Glow(CWidget* root)
{
    return root ? dynamic_cast<CWidgetEffectGradient*>(root->GetEffectLayer1(1)) : nullptr;
}

CTimeStep* GlowTimer(CWidget* root)
{
    return root ? dynamic_cast<CTimeStep*>(root->GetUserObject(kGlowSlot)) : nullptr;
}

} // namespace

CVL3LayerTransformPanel::CVL3LayerTransformPanel()
{
    mResourceID = kTransformPanelResourceID;
    mHandleID = kTransformPanelHandleID;
    mRootKind = FourCC("imwg");
    // OnShowing pushes the root as a modal itself, in the variant that lets heartbeats through,
    // and LeaveModal takes it off again.
    mModal = 0;
}

CVL3LayerTransformPanel::~CVL3LayerTransformPanel()
{
    DeleteControls(mControls);
}

int32_t CVL3LayerTransformPanel::TextButtonWidth(int32_t labelWidth)
{
    // The 10 extra pixels leave 5 on each side once Setup centres the label. A label of 60 asks
    // for 70, and the minimum width wins when it is larger.
    return std::max(labelWidth + 10, kMinTextButtonWidth);
}

CVL2Control* CVL3LayerTransformPanel::BindButton(CWidget* widget, float highlight)
{
    return AttachButton(mControls, widget, this, highlight);
}

CVL2Control* CVL3LayerTransformPanel::FindControl(int32_t id) const
{
    return FindControlByID(mControls, id);
}

// Builds the strip with x as the running left edge: tool icons, separators, text buttons, then the
// menu button. The root's width is known only after that, so centring, the background and the
// effects come last. A missing widget is skipped, while a missing root or background picture ends
// set-up with an error.
error CVL3LayerTransformPanel::Setup()
{
    CWidget* root = mRootWidget;
    if (!root)
        return kErrResourceNotFound;
    root->SetKeyDownProc(OnKeyDown, this);
    root->SetMessageProc(OnRootMessage, this);
    root->SetHeartbeatProc(GlowHeartbeat, this);
    if (mHandleWidget)
        mHandleWidget->SetLButtonDownProc(DragPanel, this);

    // The tool row: the buttons over their icons.
    const int32_t height = root->Height();
    int32_t x = 16;
    for (int32_t k = 0; k < 3; ++k) {
        CWidget* icon = root->FindWidgetByID(kTransformPanelFirstIconID + k);
        // x has not moved yet, so a missing icon leaves no gap in the row.
        if (!icon)
            continue;
        const int32_t y = height - icon->Height() - 5;
        icon->SetPosition(x, y, 0);
        // The icons come with the tool box's white pictures, made for its dark
        // strip: the panel shows its own dark ones where they exist.
        if (auto* picture = dynamic_cast<CImWidget*>(icon))
            if (CImage* own = CImage::CreateFromRes(kTransformPanelFirstPictureID + k))
                picture->SetImage(own, 0, 0);
        // The button takes the icon's place and height but keeps its own width. The ids of the
        // buttons must run in the same order as those of the icons, because k indexes both.
        if (CWidget* widget = root->FindWidgetByID(kTransformPanelMoveButtonID + k)) {
            widget->SetPosition(x, y, 0);
            widget->SetSize(widget->Width(), icon->Height(), 0);
            BindButton(widget, 90.0f);
        }
        x += icon->Width() + 5;
    }
    // Captures x by reference, so each separator that is added also moves the edge for whatever
    // follows it. One that cannot be made or added leaves x alone.
    auto addSeparator = [&] {
        auto* separator = NewWidgetFromRes<CCoWidget>(kTransformPanelSeparatorID, nullptr, nullptr);
        if (!separator)
            return;
        if (root->AddChild(separator, 0) != kNoErr) {
            // AddChild can fail with the widget already among the children. It is deleted here
            // only when the root does not hold it, as the tree would otherwise keep a dangling
            // child.
            if (root->IndexOfChild(separator) < 0)
                delete separator;
            return;
        }
        separator->SetXPosition(x, 0);
        x += separator->Width();
    };
    addSeparator();

    CTextList* list = CTextList::CreateFromRes(kTransformPanelButtonListID);
    for (int32_t i = 0; list && i < list->GetCount(); ++i) {
        auto* button = NewWidgetFromRes<CCoWidget>(kTransformPanelTextButtonID, nullptr, nullptr);
        if (!button)
            continue;
        if (root->AddChild(button, 0) != kNoErr) {
            if (root->IndexOfChild(button) < 0)
                delete button;
            continue;
        }
        auto* label = button->GetChildCount() > 0 ? dynamic_cast<CTxWidget*>(button->GetChild(0)) : nullptr;
        // The list entry's id is the command: it is stored on the widget and given to the control,
        // and OnControlClicked switches on it.
        button->SetUserData(0, list->GetID(i));
        if (label) {
            label->SetString(ButtonLabel(list->GetString(i)), 1, 0);
            // The button is sized from the label after the text is set, because the label's width
            // is read for both the button's width and the centring.
            button->SetWidth(TextButtonWidth(label->Width()), 0);
            label->SetXPosition((button->Width() - label->Width()) / 2, 0);
        }
        button->SetXPosition(x, 0);
        auto* control = new CVL2Button;
        if (!control || control->Attach(button, this, nullptr, list->GetID(i)) != kNoErr ||
            mControls.Add(control) != kNoErr) {
            // The control goes first because it may already be attached to the button, then the
            // button leaves the tree. x is unchanged, so the next button takes the free place.
            delete control;
            root->DeleteChild(button, 0);
            continue;
        }
        control->SetHighlightOpacity(128.0f);
        x = button->GetRect().right;
        addSeparator();
    }

    if (CWidget* menu = root->FindWidgetByID(kTransformPanelMenuButtonID)) {
        // The menu button's own opacity serves as its highlight opacity, unlike the fixed values
        // given to the other buttons.
        mMenuButton = BindButton(menu, float(menu->GetOpacity()));
        if (mMenuButton) {
            menu->SetXPosition(x, 0);
            x = menu->GetRect().right;
            // The timer is handed to the root's slot, where GlowTimer finds it at each heartbeat.
            // It is deleted here only when the slot refuses it.
            if (auto* timer = new CTimeStep(0.0f, 0.0f, 0.5f, 1.0f, 1);
                timer && !root->SetUserObject(kGlowSlot, timer))
                delete timer;
        } else {
            menu->SetVisible(0, 0);
        }
    }
    x += 8;

    CWidget* parent = root->GetParent();
    root->SetWidth(x, 0);
    // Centred in the parent and 20 pixels above its bottom edge. With a parent 1000 wide and a
    // strip of 400 the left edge is 300; a strip wider than the parent starts at 0.
    if (parent)
        root->SetPosition(std::max((parent->Width() - x) / 2, 0), parent->Height() - root->Height() - 20, 0);
    if (mHandleWidget)
        mHandleWidget->RecalcLayout(0);

    if (auto* image = dynamic_cast<CImWidget*>(root); image && image->Image()) {
        CImage* art = CImage::CreateFromRes(kTransformPanelBackgroundID);
        if (!art)
            return kErrResourceNotFound;
        // The pixels must be unpacked before the background is stretched into them. The effects
        // are refreshed last, once the picture has its final content.
        image->Decompress();
        if (error err = StretchImage9Slice(image->Image(), art, 0))
            return err;
        image->Compress();
        image->RefreshEffects(0);
    }

    // A soft shading over the strip and the glow left of the menu button.
    auto* shade = new CWidgetEffectGradient;
    if (shade) {
        shade->mGradient.AddPoint(CPixel(0xFFFFFFFFu), 0.0f);
        shade->mGradient.AddPoint(CPixel(0xFF000000u), 1.0f);
        shade->mGradient.BuildTable();
        shade->mAngle = 0.25f;
        shade->SetOpacity(25, 0);
        // A failed attach can still leave the effect in its layer, so it is deleted only when the
        // root does not hold it. The glow below follows the same rule.
        if (root->AttachEffectLayer1(shade, 0, 0) != kNoErr && root->GetEffectLayer1(0) != shade)
            delete shade;
    }
    auto* glow = new CWidgetEffectGradient;
    if (glow) {
        glow->mGradient.AddPoint(CPixel(0xFFDEFF00u), 0.0f);
        glow->mGradient.AddPoint(CPixel(0xFFDEFF00u), 1.0f);
        glow->mGradient.BuildTable();
        glow->mBlendMode = kEffectBlendMultiply;
        // The glow starts invisible, and GlowHeartbeat raises its opacity while the pointer is
        // over the menu button.
        glow->SetOpacity(0, 0);
        if (root->AttachEffectLayer1(glow, 1, 0) != kNoErr && root->GetEffectLayer1(1) != glow) {
            delete glow;
        } else {
            root->UpdateEffect(glow, 0);
            // Without a menu button the glow's area spans the whole strip.
            const int32_t left = mMenuButton && mMenuButton->GetWidget()
                                     ? mMenuButton->GetWidget()->GetRect().left
                                     : root->Width();
            glow->InvalidateRect(fCRect(0, 0, left, root->Height()), 0);
        }
    }
    return kNoErr;
}

// Null while there is no canvas host. The callers treat that as nothing to do, not as an error.
CVL3Renderer* CVL3LayerTransformPanel::Renderer() const
{
    CCanvasHost* host = PaneHost::CanvasHost();
    return host ? host->GetRenderer() : nullptr;
}

error CVL3LayerTransformPanel::SelectTool(int32_t toolID)
{
    return SendToDocumentTarget(kMsgSelectTool, this, toolID);
}

// The layer index travels as the float value of a tool property, and kNoLayer releases the tools
// from the layer again.
error CVL3LayerTransformPanel::SetToolLayer(float value)
{
    sToolPropertyValue record;
    record.id = kPropViewToolMode;
    record.value = value;
    return SendToDocumentTarget(kMsgToolProperty, this, MessageArg(&record));
}

// Clears what an earlier showing may have left behind: a fade in progress, the glow's opacity and
// the states of the buttons. The timer is both held at 0 and stopped, so the next heartbeat does
// not carry on an old fade.
void CVL3LayerTransformPanel::ResetGlow()
{
    if (CTimeStep* timer = GlowTimer(mRootWidget)) {
        timer->Hold(0.0f);
        timer->mRunning = 0;
    }
    if (CWidgetEffectGradient* glow = Glow(mRootWidget))
        glow->SetOpacity(0, 0);
    for (int32_t i = 0; i < mControls.count; ++i)
        mControls[i]->ResetState();
}

error CVL3LayerTransformPanel::OnShowing(int32_t, int32_t, int64_t arg)
{
    ResetGlow();
    int32_t previous = 0;
    // Asked before SelectTool below, otherwise the move tool would be remembered as the one to
    // return to.
    QueryDocumentTarget(kMsgCurrentToolID, this, MessageArg(&previous));
    mPreviousTool = previous;
    mLayer = int32_t(arg);

    // A hidden layer is shown to be transformed; the painting's (-1) stay as they are.
    sLayerFloat shown{mLayer, 1.0f};
    if (mLayer >= 0 && QueryDocumentTarget(kMsgLayerVisible, this, MessageArg(&shown)) == kNoErr &&
        shown.value == 0.0f) {
        shown.value = 1.0f;
        SendToDocumentTarget(kMsgLayerVisible, this, MessageArg(&shown));
    }
    SelectTool(kToolMove);
    SetToolLayer(float(mLayer));
    HighlightToolButton(kToolMove, 0);

    // The history starts again with the untouched transform as record 0. That record is what
    // cancelling restores, and with mCurrent at 0 both undo and redo look disabled.
    mHistory.RemoveAll();
    mCurrent = -1;
    PushTransform(0);

    int32_t hide = 0;
    const error err = SendToInterfaceTarget(kMsgShowPanes, this, MessageArg(&hide));
    if (err) {
        // The mode never started: the tools go back as they were.
        SetToolLayer(kNoLayer);
        SelectTool(mPreviousTool);
        mHistory.RemoveAll();
        mCurrent = -1;
        return err;
    }
    // The heartbeats still reach the whole tree: the show transition, the closing
    // panes' transitions and the canvas run on them while the panel holds the input.
    if (CBackdrop* backdrop = PaneHost::Backdrop(); backdrop && mRootWidget)
        backdrop->PushModalPassHeartbeat(mRootWidget);
    // The modal count is shared with other panes, so the system menus follow the total and not
    // this panel alone.
    if (PaneHost::ChangeModalCount(1) > 0)
        PaneHost::SetOSMenusEnabled(0);
    // Set only once the input is held and the count raised, so that LeaveModal undoes exactly what
    // was done here.
    mModalHeld = 1;
    return kNoErr;
}

void CVL3LayerTransformPanel::LeaveModal()
{
    // A second call does nothing, which keeps the shared modal count balanced.
    if (!mModalHeld)
        return;
    mModalHeld = 0;
    // Pops only while this panel's root is on top, so that another pane's modal is not removed in
    // its place.
    if (CBackdrop* backdrop = PaneHost::Backdrop(); backdrop && backdrop->GetTopModal() == mRootWidget)
        backdrop->PopModal();
    if (PaneHost::ChangeModalCount(-1) < 1)
        PaneHost::SetOSMenusEnabled(1);
}

error CVL3LayerTransformPanel::OnHiding(int32_t, int32_t, int64_t arg)
{
    // Escape hides with 0 and the Cancel button with its own id. Both differ from the OK command
    // and so restore the layer.
    const bool keep = arg == int64_t(kCmdTransformOK);
    // Cancel and Escape put back the transform the layer had at the start.
    if (!keep && mHistory.count > 0)
        if (CVL3Renderer* renderer = Renderer())
            renderer->SetLayerTransform(mHistory[0]);
    mHistory.RemoveAll();
    mCurrent = -1;
    LeaveModal();
    SendToDocumentTarget(kMsgLayerTransformEnded, this, keep ? 1 : 0);
    SetToolLayer(kNoLayer);
    SelectTool(mPreviousTool);
    int32_t show = 1;
    return SendToInterfaceTarget(kMsgShowPanes, this, MessageArg(&show));
}

// Records the renderer's present transform as the newest step, so a change must reach the renderer
// before this call.
void CVL3LayerTransformPanel::PushTransform(int32_t redraw)
{
    CVL3Renderer* renderer = Renderer();
    if (!renderer)
        return;
    // Drops the steps that were undone. With 4 records and mCurrent at 1, records 3 and 2 go and
    // the new one becomes index 2, leaving nothing to redo.
    while (mHistory.count > mCurrent + 1 && mHistory.count > 0)
        mHistory.RemoveAt(mHistory.count - 1);
    if (mHistory.Add(renderer->GetLayerTransform()) != kNoErr)
        return;
    mCurrent = mHistory.count - 1;
    UpdateHistoryButtons(redraw);
}

// Sets the transform and then tells the document target which layer changed. It does not touch the
// history, so undo and redo can use it without adding steps.
error CVL3LayerTransformPanel::ApplyRecord(const sLayerTransform& record)
{
    CVL3Renderer* renderer = Renderer();
    if (!renderer)
        return kNoErr;
    renderer->SetLayerTransform(record);
    return SendToDocumentTarget(kMsgLayerTransformNotice, this, mLayer);
}

error CVL3LayerTransformPanel::StepHistory(int32_t back)
{
    // Tested before mCurrent moves, so the position in the history cannot run ahead of a transform
    // that was never applied.
    if (!Renderer())
        return kNoErr;
    if (back) {
        // Record 0 is the starting state and the lower end. With 3 records, undo goes from 2 to 1
        // to 0 and then does nothing; redo stops at 2 in the same way.
        if (mCurrent <= 0)
            return kNoErr;
        --mCurrent;
    } else {
        if (mCurrent < 0 || mCurrent >= mHistory.count - 1)
            return kNoErr;
        ++mCurrent;
    }
    UpdateHistoryButtons(0);
    return ApplyRecord(mHistory[mCurrent]);
}

error CVL3LayerTransformPanel::ToggleTransformFlag(int32_t first, int32_t update)
{
    CVL3Renderer* renderer = Renderer();
    if (!renderer)
        return kNoErr;
    sLayerTransform transform = renderer->GetLayerTransform();
    if (first)
        transform.flipH = transform.flipH ? 0u : 1u;
    else
        transform.flipV = transform.flipV ? 0u : 1u;
    // PushTransform reads the transform back from the renderer, so the flipped one has to be set
    // first. ApplyRecord then sends the notice.
    renderer->SetLayerTransform(transform);
    PushTransform(update);
    return ApplyRecord(transform);
}

void CVL3LayerTransformPanel::UpdateHistoryButtons(int32_t redraw)
{
    const struct
    {
        uint32_t id;
        // With a single record mCurrent is 0 and both are disabled. With 3 records and mCurrent at
        // 1 both are enabled. This changes the look alone; a click at either end is stopped by
        // StepHistory.
        bool disabled;
    } looks[] = {{kCmdTransformUndo, mCurrent <= 0}, {kCmdTransformRedo, mCurrent >= mHistory.count - 1}};
    for (const auto& look : looks) {
        CVL2Control* control = FindControl(int32_t(look.id));
        CWidget* widget = control ? control->GetWidget() : nullptr;
        CWidget* label = widget && widget->GetChildCount() > 0 ? widget->GetChild(0) : nullptr;
        if (!label)
            continue;
        label->SetOpacity(look.disabled ? kUndoDisabledOpacity : kUndoEnabledOpacity, 0);
        if (look.disabled)
            control->SetHighlight(0, 0, 0);
        else
            control->ClearHighlight();
        widget->Invalidate(redraw);
    }
}

void CVL3LayerTransformPanel::HighlightToolButton(int32_t toolID, int32_t redraw)
{
    // Stays -1 for any other tool, which matches no button in the range below, so all three
    // highlights are cleared.
    int32_t selected = -1;
    if (toolID == kToolMove)
        selected = kTransformPanelMoveButtonID;
    else if (toolID == kToolZoom)
        selected = kTransformPanelZoomButtonID;
    else if (toolID == kToolRotate)
        selected = kTransformPanelRotateButtonID;
    for (int32_t i = 0; i < mControls.count; ++i) {
        const int32_t id = mControls[i]->GetID();
        // Passes over the text and menu buttons. The test relies on the zoom button's id lying
        // between those of the move and rotate buttons.
        if (id < kTransformPanelMoveButtonID || id > kTransformPanelRotateButtonID)
            continue;
        if (id == selected)
            mControls[i]->SetHighlight(1, redraw ? 0 : 1, 0);
        else
            mControls[i]->ClearHighlight();
    }
    if (redraw && mRootWidget)
        mRootWidget->Update();
}

// A tool button only requests the tool. Its highlight changes when kMsgSelectTool reaches
// HandleMessage, so tools chosen by key or elsewhere are shown in the same way.
error CVL3LayerTransformPanel::OnControlClicked(CVL2Control* control)
{
    if (!control)
        return kNoErr;
    const int32_t id = control->GetID();
    switch (id) {
    case kTransformPanelMoveButtonID:
        return SelectTool(kToolMove);
    case kTransformPanelZoomButtonID:
        return SelectTool(kToolZoom);
    case kTransformPanelRotateButtonID:
        return SelectTool(kToolRotate);
    case kTransformPanelMenuButtonID: {
        CVL2PopupManager* popups = PaneHost::PopupManager();
        CWidget* widget = control->GetWidget();
        if (!popups || !widget)
            return kNoErr;
        fCPoint at(widget->GetRect().right + 5, widget->GetRect().bottom);
        // The widget's rectangle is in its parent's coordinates, while the popup is placed in
        // those of the root.
        if (CWidget* parent = widget->GetParent())
            parent->LocalToRoot(at);
        return popups->ShowPopup(this, kTransformPanelMenuListID, kTransformPanelMenuButtonID, at, 2);
    }
    default:
        break;
    }
    // Commands are compared as unsigned because ids above 2147483647 turn negative in an int32_t:
    // 3000000200 would be held as -1294967096.
    switch (uint32_t(id)) {
    case kCmdTransformUndo:
        return StepHistory(1);
    case kCmdTransformRedo:
        return StepHistory(0);
    case kCmdTransformOK:
    case kCmdTransformCancel:
        // The id goes through uint32_t before it is widened. Widened directly, a negative id would
        // keep its sign and never equal the OK command in OnHiding.
        Hide(1, 1, int64_t(uint32_t(id)));
        return kNoErr;
    default:
        return kNoErr;
    }
}

error CVL3LayerTransformPanel::DoMenuCommand(CVL2PopupMenu* menu, int32_t command)
{
    if (!menu)
        return kNoErr;
    switch (uint32_t(command)) {
    case kCmdTransformZoomIn:
        SendToDocumentTarget(kMsgZoomIn, this, 0);
        break;
    case kCmdTransformZoomOut:
        SendToDocumentTarget(kMsgZoomOut, this, 0);
        break;
    case kCmdTransformActualSize: {
        float zoom = 1.0f;
        // The zoom is set between two view-changing messages, 0 before and 1 after.
        SendToDocumentTarget(kMsgViewChanging, this, 0);
        SendToDocumentTarget(kMsgSetZoom, this, MessageArg(&zoom));
        SendToDocumentTarget(kMsgViewChanging, this, 1);
        break;
    }
    case kCmdTransformMirrorH:
        ToggleTransformFlag(1, 1);
        break;
    case kCmdTransformMirrorV:
        ToggleTransformFlag(0, 1);
        break;
    default:
        return kNoErr;
    }
    // Tells the sender that the choice was used; an unknown command returns kNoErr instead.
    return kErrHandled;
}

error CVL3LayerTransformPanel::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t)
{
    switch (id) {
    case kMsgControlClicked:
        return OnControlClicked(static_cast<CVL2Control*>(sender));
    case kMsgPopupChoice:
        return DoMenuCommand(static_cast<CVL2PopupMenu*>(sender), int32_t(arg));
    case kMsgSelectTool:
        // While the panel is hidden tool changes are ignored, and OnShowing sets the highlight
        // itself.
        if (IsVisible())
            HighlightToolButton(int32_t(arg), 1);
        return kNoErr;
    default:
        return kNoErr;
    }
}

error CVL3LayerTransformPanel::HandleKey(int32_t key, int32_t commandDown)
{
    switch (key) {
    case kKeyReturn:
        Hide(1, 1, int64_t(kCmdTransformOK));
        return kNoErr;
    case kKeyEscape:
        // 0 is not the OK command, so Escape cancels.
        Hide(1, 1, 0);
        return kNoErr;
    case kKeyControlY:
        return StepHistory(0);
    case kKeyControlZ:
        return StepHistory(1);
    case 'Y':
    case 'y':
        return commandDown ? StepHistory(0) : kNoErr;
    case 'Z':
    case 'z':
        // Z has two meanings: undo with the command key, the zoom tool without it. Y without the
        // command key does nothing.
        return commandDown ? StepHistory(1) : SelectTool(kToolZoom);
    case '+':
        return SendToDocumentTarget(kMsgZoomIn, this, 0);
    case '-':
        return SendToDocumentTarget(kMsgZoomOut, this, 0);
    case 'H':
    case 'h':
        return ToggleTransformFlag(1, 1);
    case 'V':
    case 'v':
        return ToggleTransformFlag(0, 1);
    case 'M':
    case 'm':
        return SelectTool(kToolMove);
    case 'R':
    case 'r':
        return SelectTool(kToolRotate);
    default:
        return kNoErr;
    }
}

error CVL3LayerTransformPanel::OnKeyDown(void* user, CWidget* widget, CWidget*& out, int32_t key)
{
    // The panel's root is reported as the widget that took the key, even for keys HandleKey does
    // not know, and HandleKey's result is dropped.
    out = widget;
    if (auto* panel = static_cast<CVL3LayerTransformPanel*>(user))
        panel->HandleKey(key, PaneHost::Input().IsKeyDown(kKeyCommand));
    return kNoErr;
}

// Returns 1 when an outside press was passed to the canvas view and 0 when it was not taken, as
// for other messages or a missing view or point.
int32_t CVL3LayerTransformPanel::OnRootMessage(void* user, CWidget*, MessageID id, void* a, int64_t b)
{
    auto* panel = static_cast<CVL3LayerTransformPanel*>(user);
    CBackdrop* backdrop = PaneHost::Backdrop();
    if (!panel || !backdrop || (id != kMsgModalLButtonOutside && id != kMsgModalRButtonOutside))
        return 0;
    (void)a;
    CWidget* view = backdrop->FindWidgetByID(kCanvasViewWidgetID);
    const fCPoint* at = MessageArgPointer<const fCPoint>(b);
    if (!view || !at)
        return 0;
    // The press goes to the canvas view as the tree would deliver it (in the view's
    // parent's coordinates, through its procedures): the current tool acts on the
    // layer (a secondary press navigates the view).
    fCPoint point = *at;
    // The point arrives in the coordinates of the panel's parent, so it goes up to the root first
    // and then down into the view's parent.
    if (CWidget* parent = panel->mRootWidget ? panel->mRootWidget->GetParent() : nullptr)
        parent->LocalToRoot(point);
    if (CWidget* viewParent = view->GetParent())
        viewParent->RootToLocal(point);
    CWidget* out = nullptr;
    if (id == kMsgModalLButtonOutside) {
        view->DispatchLButtonDown(out, point);
        // Recorded after the press returns, so the step holds the transform the press left behind.
        // The secondary press below adds no step.
        panel->PushTransform(1);
    } else {
        view->DispatchRButtonDown(out, point);
    }
    return 1;
}

error CVL3LayerTransformPanel::GlowHeartbeat(void* user, CWidget* widget)
{
    auto* panel = static_cast<CVL3LayerTransformPanel*>(user);
    CTimeStep* timer = GlowTimer(widget);
    CWidgetEffectGradient* glow = Glow(widget);
    if (!panel || !panel->mMenuButton || !timer || !glow)
        return kNoErr;
    const bool over = PaneHost::WidgetUnderPointer() == panel->mMenuButton->GetWidget();
    const float target = over ? kGlowOn : 0.0f;
    // The fade restarts only when the target changes, and from the value reached so far. If the
    // pointer leaves at 64 on the way to 128, the glow fades from 64 to 0 without a jump.
    if (timer->mTarget != target) {
        timer->mTarget = target;
        timer->mStartValue = timer->mCurrent;
        timer->mRunning = 1;
        timer->mTimer.Reset();
    }
    const int32_t opacity = RoundGlow(timer->Value());
    // Compared after rounding, so heartbeats that leave the whole-number opacity unchanged cause
    // no redraw.
    if (opacity != glow->GetOpacity())
        glow->SetOpacity(opacity, 1);
    return kNoErr;
}

// Follows the pointer in its own loop until the button is released, with the handle as the top
// modal and the cursor hidden. The larger, further shadow makes the strip look lifted, and its
// usual size returns at the end.
error CVL3LayerTransformPanel::DragPanel(void* user, CWidget* handle, CWidget*& out, fCPoint&)
{
    out = handle;
    auto* panel = static_cast<CVL3LayerTransformPanel*>(user);
    CBackdrop* backdrop = PaneHost::Backdrop();
    CWidget* root = panel ? panel->mRootWidget : nullptr;
    CWidget* parent = root ? root->GetParent() : nullptr;
    if (!root || !parent || !backdrop)
        return kNoErr;
    root->BringToFront(0);
    auto* shadow = dynamic_cast<CWidgetEffectShadow*>(root->GetEffect(0));
    if (shadow) {
        shadow->SetRadius(8.0f, 0);
        shadow->SetOffset(fCPoint(5, 5), 0);
    }
    backdrop->HideCursor();
    const bool pushed = backdrop->PushModal(handle) == kNoErr;
    CViewInputState& input = PaneHost::Input();
    fCPoint last = input.GetMousePosition();
    while (input.IsButtonDown()) {
        const fCPoint now = input.GetMousePosition();
        if (now.x != last.x || now.y != last.y) {
            int32_t x = root->GetRect().left + now.x - last.x;
            int32_t y = root->GetRect().top + now.y - last.y;
            const int32_t handleWidth = panel->mHandleWidget ? panel->mHandleWidget->Width() : 0;
            // Sideways only the handle has to stay in view, so the strip may hang over the right
            // edge: a parent of 1000 and a handle of 20 allow x up to 977. The inner max keeps the
            // upper bound from falling below 0, which std::clamp requires.
            x = std::clamp(x, 0, std::max(parent->Width() - handleWidth - 3, 0));
            y = std::clamp(y, 0, std::max(parent->Height() - root->Height(), 0));
            root->SetPosition(x, y, 1);
            last = now;
        }
        // Input is processed here; the loop relies on it for new pointer positions and for the
        // release that ends it.
        input.RunOneTick();
    }
    // The handle is popped only if it was pushed and is still on top, which leaves the panel's own
    // modal in place beneath it.
    if (pushed && backdrop->GetTopModal() == handle)
        backdrop->PopModal();
    root->Invalidate(1);
    if (shadow) {
        shadow->SetRadius(5.0f, 0);
        shadow->SetOffset(fCPoint(3, 3), 1);
    }
    backdrop->ShowCursor();
    return kNoErr;
}

// The requested point is not used. The strip stays where it is and is moved only when it lies
// outside the limits that DragPanel also applies, for example after the parent has shrunk.
error CVL3LayerTransformPanel::SetPosition(fCPoint, int32_t flag)
{
    CWidget* root = mRootWidget;
    CWidget* parent = root ? root->GetParent() : nullptr;
    if (!parent)
        return kNoErr;
    int32_t x = root->GetRect().left;
    int32_t y = std::max(root->GetRect().top, 0);
    if (y + root->Height() > parent->Height())
        y = parent->Height() - root->Height();
    const int32_t handleWidth = mHandleWidget ? mHandleWidget->Width() : 0;
    if (x > parent->Width() - handleWidth - 3)
        x = parent->Width() - handleWidth - 3;
    // Applied after the right-hand limit, so in a parent narrower than the handle the left edge
    // still ends at 0.
    x = std::max(x, 0);
    if (x != root->GetRect().left || y != root->GetRect().top)
        root->SetPosition(x, y, flag);
    return kNoErr;
}
