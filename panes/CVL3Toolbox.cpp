/*
 * Builds and runs the strip of view tools that hangs from the window's top edge and slides between
 * an open and a tucked position. Setup lays the widgets out from left to right, binds the buttons,
 * gives the group buttons their lift and has the background drawn to fit. Clicks arrive through
 * HandleMessage and go out as messages to the document target, calls to the menu host or a popup
 * whose choice comes back to DoMenuCommand. Sideways moves, by dragging or by a window resize,
 * stay between the two side panes. Both slide positions hold the pane's x, so KeepSlideX must
 * follow whatever moves the pane sideways.
 */
#include "panes/CVL3Toolbox.h"

#include <algorithm>

#include "Fennik/App/CAppBase.h"
#include "Fennik/Core/CTickDue.h"
#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Files/TableText.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageUtilities.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/document/DocumentText.h"
#include "painting/view/CViewInputState.h"
#include "panes/CMenuHost.h"
#include "panes/CPaneHost.h"
#include "panes/CVL2Button.h"
#include "panes/CVL2PopupManager.h"
#include "panes/CVL2PopupMenu.h"
#include "panes/TracingCommands.h"
#include "stencils/StencilMessages.h"

namespace {

// These ids travel as the argument of kMsgSelectTool. They run move, rotate, zoom while the button
// ids run move, zoom, rotate, so button 51727 means 4912 and 51728 means 4911. The switches
// translate between them because a fixed offset would swap the last two tools.
enum : int32_t
{
    kToolMove = 4910,
    kToolRotate = 4911,
    kToolZoom = 4912,
};

// The tracing menu's commands.
constexpr int32_t kCmdLoadTracing = int32_t(3000000145);
// Command numbers this large do not fit a signed 32-bit integer and wrap to a negative one:
// 3000000261 becomes -1294967035. HandleMessage narrows the popup's argument with the same cast,
// so the cases in DoMenuCommand still match.
constexpr int32_t kCmdTracingControls = int32_t(3000000261);
constexpr int32_t kCmdPaintTracing = int32_t(3000000263);
constexpr uint32_t kStrTracingControlsFailed = 3000000073u;

// The slide positions: hanging from the top, or tucked up to the handle.
constexpr float kOpenY = -3.0f;
constexpr float kTuckedY = -48.0f;

// The lift: 1 pixel each 10 ms, shaped by the bias curve.
constexpr float kLiftPeriod = 10.0f;
constexpr float kLiftBias = 0.75f;

// The half takes the sign of the value because the cast truncates toward zero: 2.5 gives 3 and
// -2.5 gives -3.
int32_t RoundHalfAway(double value)
{
    return value >= 0.0 ? int32_t(value + 0.5) : int32_t(value - 0.5);
}

int32_t RootWidth(CWidget* widget)
{
    return widget ? widget->Width() : 0;
}

// The window root: the top of the tree the pane hangs in.
CWidget* WindowRoot(CWidget* widget)
{
    return widget ? widget->GetRootWidget() : nullptr;
}

} // namespace

// State 0 is the open position and state 1 the tucked one. Their x of 0 only holds until Setup
// calls KeepSlideX.
CVL3Toolbox::CVL3Toolbox()
{
    mResourceID = kToolboxResourceID;
    mHandleID = kToolboxHandleID;
    mRootKind = FourCC("imwg");
    mStatePosition0 = fCRPoint(0.0f, kOpenY);
    mStatePosition1 = fCRPoint(0.0f, kTuckedY);
}

CVL3Toolbox::~CVL3Toolbox()
{
    DeleteControls(mControls);
}

// Start and target are both the rest position, so a new animator has nowhere to go until
// GroupButtonHeartbeat gives it another target.
CTimeStep* CVL3Toolbox::MakeLiftAnimator(float rest)
{
    auto* animator = new CTimeStep(rest, rest, kLiftPeriod, 1.0f, 1);
    if (!animator)
        return nullptr;
    animator->mMode = kEaseBias;
    animator->mShape = kLiftBias;
    return animator;
}

// Five pixels of room on either side of the label, with a floor of 60: a label 70 wide gives 80,
// one 45 wide gives 60 rather than 55.
int32_t CVL3Toolbox::GroupWidth(int32_t labelWidth)
{
    return std::max(labelWidth + 10, kMinGroupWidth);
}

// The returned button belongs to mControls, which the destructor empties, so callers must not
// delete it. A button that fails to attach or to be listed is deleted here, since nothing else
// would hold it.
CVL2Control* CVL3Toolbox::BindButton(CWidget* widget)
{
    if (!widget)
        return nullptr;
    auto* button = new CVL2Button;
    if (!button)
        return nullptr;
    if (button->Attach(widget, this, nullptr, -1) != kNoErr || mControls.Add(button) != kNoErr) {
        delete button;
        return nullptr;
    }
    return button;
}

// The slide positions carry an x as well as a y. Without this call after a sideways move, the next
// slide would head for the old x.
void CVL3Toolbox::KeepSlideX()
{
    if (!mRootWidget)
        return;
    mStatePosition0.x = mStatePosition1.x = float(mRootWidget->GetRect().left);
}

// The running x is the left edge of the next item, so the order of the blocks is the order on
// screen. The root's width is known only after the last group, and the background is drawn after
// that. Missing icons, separator or groups are skipped and take up no room; only a missing root is
// an error.
error CVL3Toolbox::Setup()
{
    CWidget* root = mRootWidget;
    if (!root)
        return kErrResourceNotFound;
    if (mHandleWidget)
        mHandleWidget->SetLButtonDownProc(TrackHandlePress, this);

    // The tool row along the bottom.
    const int32_t height = root->Height();
    int32_t x = 5;
    for (int32_t k = 0; k < 3; ++k) {
        // Icon k and button k belong together: 51720 to 51722 are the pictures, 51726 to 51728 the
        // clickable widgets laid over them at the same place and height.
        CWidget* icon = root->FindWidgetByID(kToolboxFirstIconID + k);
        if (!icon)
            continue;
        const int32_t y = height - icon->Height() - 8;
        icon->SetPosition(x, y, 0);
        if (CWidget* widget = root->FindWidgetByID(kToolboxMoveButtonID + k)) {
            widget->SetPosition(x, y, 0);
            widget->SetSize(widget->Width(), icon->Height(), 0);
            if (auto* button = static_cast<CVL2Button*>(BindButton(widget)))
                button->SetHighlightOpacity(90.0f);
        }
        // With x at 5, an icon 30 wide puts the next one at 40.
        x += icon->Width() + 5;
    }
    if (CWidget* separator = root->FindWidgetByID(kToolboxSeparatorID)) {
        separator->SetXPosition(x, 0);
        x += separator->Width();
    }
    x += 4;

    for (int32_t groupID : {int32_t(kToolboxStencilGroupID), int32_t(kToolboxTracingGroupID)}) {
        CWidget* group = root->FindWidgetByID(groupID);
        if (!group)
            continue;
        group->SetXPosition(x, 0);
        if (auto* label = dynamic_cast<CTxWidget*>(group->FindWidgetByID(kToolboxGroupLabelID))) {
            // The group's widget id is also the number of its text. The percent sign is the
            // fallback, so a text that is empty or starts with it hides the label, and the group
            // then keeps its layout width.
            const fCString text = TableText(uint32_t(groupID), 0, u"%");
            if (text.IsEmpty() || text[0] == u'%') {
                label->SetVisible(0, 1);
            } else {
                if (PaneHost::LanguageResourceID() == kLanguageJapanese) {
                    label->SetFontPixelHeight(12, 1, 0);
                    label->SetYPosition(-6, 0);
                }
                label->SetString(text, 1, 0);
                // Measured only after the font and the text are set, because both change the
                // label's width.
                const int32_t width = GroupWidth(label->Width());
                if (width != group->Width())
                    group->SetWidth(width, 0);
                label->RecalcLayout(0);
            }
        }
        // The button's id is its group's plus 3: 51773 for the stencils, 51774 for the tracing
        // image.
        if (CWidget* widget = group->FindWidgetByID(groupID + 3)) {
            // Pins the button to its present top as a plain offset, with the edge, centre and
            // relative rules off, because the lift moves it by setting its y directly.
            WidgetLayoutInfo& layout = widget->GetLayoutInfo();
            layout.yFromFarEdge = 0;
            layout.yAtBottomEdge = 0;
            layout.y = float(widget->GetRect().top);
            layout.yCentred = 0;
            layout.yRelative = 0;
            widget->RecalcLayout(0);
            if (BindButton(widget)) {
                // The whole rectangle takes the pointer, not only the picture's pixels.
                widget->SetOpaqueThreshold(0);
                // SetUserObject answering 0 means the widget did not take the animator, so it is
                // deleted here.
                if (CTimeStep* lift = MakeLiftAnimator(float(widget->GetRect().top));
                    lift && !widget->SetUserObject(0, lift))
                    delete lift;
                widget->SetHeartbeatProc(GroupButtonHeartbeat, this);
                // The rest position is stored apart from the widget's own top, which changes while
                // the button is raised. The heartbeat measures the lift from this value.
                widget->SetUserData(0, widget->GetRect().top);
            }
        }
        x += group->Width();
    }

    root->SetWidth(x + 5, 0);
    // The in-window menu bar holds the top centre: the strip starts beside the tool
    // picker, at the left end of its range.
    int32_t toolPicker = 0, colourPicker = 0;
    PaneHost::SidePaneWidths(toolPicker, colourPicker);
    root->SetXPosition(toolPicker, 0);
    if (mHandleWidget)
        mHandleWidget->RecalcLayout(0);
    KeepSlideX();
    return BuildBackground();
}

// The pixels are decompressed for drawing and compressed again at the end, followed by a refresh
// of the effects that depend on them. A root that is not an image widget, or has no image, keeps
// its look and is not an error.
error CVL3Toolbox::BuildBackground()
{
    auto* root = dynamic_cast<CImWidget*>(mRootWidget);
    if (!root || !root->Image())
        return kNoErr;
    root->Decompress();
    CImage* left = CImage::CreateFromRes(kToolboxLeftCapID);
    CImage* right = CImage::CreateFromRes(kToolboxRightCapID);
    CImage* middle = CImage::CreateFromRes(kToolboxMiddleID);
    if (!left || !right || !middle)
        return kErrResourceNotFound;
    CImage* image = root->Image();
    image->Clear();
    const int32_t width = image->GetWidth();
    const int32_t height = image->GetHeight();
    struct sSlice
    {
        CImage* image;
        fCRect rect;
        bool tile;
    };
    // All three pieces sit on the image's bottom edge. In an image 400 wide with caps of 20 and
    // 30, the middle is tiled from 20 to 370.
    const sSlice slices[] = {
        {left, fCRect(0, height - left->GetHeight(), left->GetWidth(), height), false},
        {right, fCRect(width - right->GetWidth(), height - right->GetHeight(), width, height), false},
        {middle, fCRect(left->GetWidth(), height - middle->GetHeight(), width - right->GetWidth(), height),
         true},
    };
    for (const sSlice& slice : slices) {
        CImNav dst(image, slice.rect);
        CImNav src(slice.image);
        if (dst.IsEmpty() || src.IsEmpty())
            return kErrObjectCreation;
        if (error err = slice.tile ? TileNav(&dst, &src, 0) : CopyNav(&dst, &src))
            return err;
    }
    root->Compress();
    root->RefreshEffects(0);
    return kNoErr;
}

// A click on a tool button does not highlight it directly: OnControlClicked only sends the
// selection out, and the highlight changes when kMsgSelectTool is handled here.
error CVL3Toolbox::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t)
{
    switch (id) {
    case kMsgControlClicked:
        return OnControlClicked(static_cast<CVL2Control*>(sender));
    case kMsgPopupChoice:
        return DoMenuCommand(static_cast<CVL2PopupMenu*>(sender), int32_t(arg));
    case kMsgSelectTool:
        HighlightToolButton(int32_t(arg), 1);
        return kNoErr;
    default:
        return kNoErr;
    }
}

// A tool without a button here leaves selected at -1, so every highlight is cleared. The loop runs
// over all bound controls, the group buttons included.
void CVL3Toolbox::HighlightToolButton(int32_t toolID, int32_t redraw)
{
    int32_t selected = -1;
    switch (toolID) {
    case kToolMove:
        selected = kToolboxMoveButtonID;
        break;
    case kToolZoom:
        selected = kToolboxZoomButtonID;
        break;
    case kToolRotate:
        selected = kToolboxRotateButtonID;
        break;
    default:
        break;
    }
    for (int32_t i = 0; i < mControls.count; ++i) {
        if (mControls[i]->GetID() == selected)
            mControls[i]->SetHighlight(1, redraw ? 0 : 1, 0);
        else
            mControls[i]->ClearHighlight();
    }
    if (redraw && mRootWidget)
        mRootWidget->Update();
}

error CVL3Toolbox::OnControlClicked(CVL2Control* control)
{
    if (!control)
        return kNoErr;
    switch (control->GetID()) {
    case kToolboxMoveButtonID:
        return SendToDocumentTarget(kMsgSelectTool, this, kToolMove);
    case kToolboxZoomButtonID:
        return SendToDocumentTarget(kMsgSelectTool, this, kToolZoom);
    case kToolboxRotateButtonID:
        return SendToDocumentTarget(kMsgSelectTool, this, kToolRotate);
    case kToolboxStencilButtonID:
        if (gMenuHost)
            gMenuHost->ShowFrisketPicker();
        return kNoErr;
    case kToolboxTracingButtonID: {
        // Stays null when the query brings back no image, and the click then loads one instead of
        // opening the menu.
        CImage* image = nullptr;
        QueryDocumentTarget(kMsgTracingImage, this, MessageArg(&image));
        if (image)
            ShowTracingMenu(control->GetWidget());
        else if (gMenuHost)
            gMenuHost->LoadTracingImage();
        return kNoErr;
    }
    default:
        return kNoErr;
    }
}

// Items are appended, so the caller passes empty arrays. Loading is the one command that stays
// enabled without an image. The check marks follow the flags alone: with no image but shown set,
// the show item is both disabled and checked.
void CVL3Toolbox::TracingMenuStates(int32_t hasImage, int32_t pickColour, int32_t shown,
                                    fCArray<int32_t>& disabled, fCArray<int32_t>& checked)
{
    if (!hasImage) {
        for (int32_t item : {kTracingCmdClear, kTracingCmdShow, kTracingCmdPickColour, kCmdTracingControls,
                             kCmdPaintTracing})
            disabled.Add(item);
    }
    if (pickColour)
        checked.Add(kTracingCmdPickColour);
    if (shown)
        checked.Add(kTracingCmdShow);
}

// The image and its two flags are queried anew each time, so the menu reflects the document at the
// moment it opens.
error CVL3Toolbox::ShowTracingMenu(CWidget* button)
{
    if (!button)
        return kNoErr;
    const fCRect& rect = button->GetRect();
    // The rectangle is in the parent's coordinates, which is why the parent does the conversion. A
    // button from (10, 4) to (70, 44) gives (40, 24) before it.
    fCPoint at((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    if (CWidget* parent = button->GetParent())
        parent->LocalToRoot(at);
    CImage* image = nullptr;
    QueryDocumentTarget(kMsgTracingImage, this, MessageArg(&image));
    int32_t pickColour = 0, shown = 0;
    QueryDocumentTarget(kMsgTracingPickColour, this, MessageArg(&pickColour));
    QueryDocumentTarget(kMsgTracingShown, this, MessageArg(&shown));
    fCArray<int32_t> disabled, checked;
    TracingMenuStates(image ? 1 : 0, pickColour, shown, disabled, checked);
    // The strip hangs from the top edge: the menu opens downward from the point (a
    // bottom corner there would put it above the window).
    if (CVL2PopupManager* popups = PaneHost::PopupManager())
        popups->ShowPopup(this, kToolboxTracingMenuID, 0, at, 0, &disabled, &checked);
    return kNoErr;
}

error CVL3Toolbox::DoMenuCommand(CVL2PopupMenu* menu, int32_t command)
{
    if (!menu)
        return kNoErr;
    if (menu->GetListID() != kToolboxTracingMenuID)
        return kErrHandled;
    switch (command) {
    case kCmdLoadTracing:
        if (gMenuHost)
            gMenuHost->LoadTracingImage();
        return kErrHandled;
    case kTracingCmdClear:
    case kTracingCmdShow:
    case kTracingCmdPickColour:
        return DoTracingCommand(command, this);
    case kCmdTracingControls: {
        const error err = gMenuHost ? gMenuHost->ShowTracingControls() : kErrObjectCreation;
        // kErrHandled is an answer and not a failure, so only other nonzero codes bring up the
        // message. The error ends here: the caller gets kErrHandled either way.
        if (err && err != kErrHandled) {
            if (CAppBase* app = GetAppBase())
                app->ShowErrorMessage(err, DocumentText(kStrTracingControlsFailed,
                                                        u"The tracing controls could not be shown."));
        }
        return kErrHandled;
    }
    case kCmdPaintTracing:
        SendToDocumentTarget(kMsgPaintTracingImage, this, 0);
        return kErrHandled;
    default:
        return kErrHandled;
    }
}

// A centre at 500 of 1000 moves to 600 in a window 1200 wide, so a pane 300 wide starts at 450.
// The left bound is applied last and wins when the window is too narrow for both. previousWidth
// must not be 0; SetPosition checks that first.
int32_t CVL3Toolbox::PlaceBetween(int32_t centre, int32_t previousWidth, int32_t windowWidth,
                                  int32_t paneWidth, int32_t leftBound, int32_t rightBound)
{
    int32_t x = RoundHalfAway(double(centre) / double(previousWidth) * double(windowWidth)) - paneWidth / 2;
    x = std::min(x, rightBound);
    return std::max(x, leftBound);
}

error CVL3Toolbox::SetPosition(fCPoint previousSize, int32_t flag)
{
    CWidget* root = mRootWidget;
    CWidget* top = WindowRoot(root);
    // A window that had no width gives no fraction to keep.
    if (!root || !top || top == root || previousSize.x == 0)
        return kNoErr;
    int32_t toolPicker = 0, colourPicker = 0;
    PaneHost::SidePaneWidths(toolPicker, colourPicker);
    const int32_t windowWidth = top->Width();
    const int32_t paneWidth = root->Width();
    const fCRect& rect = root->GetRect();
    const int32_t centre = (rect.left + rect.right) / 2;
    const int32_t x = PlaceBetween(centre, previousSize.x, windowWidth, paneWidth, toolPicker,
                                   windowWidth - colourPicker - paneWidth);
    root->SetXPosition(x, flag);
    KeepSlideX();
    return kNoErr;
}

// With side panes of 60 and 200, a window of 1200 and a pane of 400, the left edge may run from 45
// to 615.
void CVL3Toolbox::DragBounds(int32_t& left, int32_t& right) const
{
    int32_t toolPicker = 0, colourPicker = 0;
    PaneHost::SidePaneWidths(toolPicker, colourPicker);
    CWidget* top = WindowRoot(mRootWidget);
    left = toolPicker - kDragSlack;
    right = RootWidth(top) - colourPicker - RootWidth(mRootWidget) + kDragSlack;
}

// Follows the whole press in a loop of its own and returns only after the button is up. Moving
// more than 4 pixels sideways makes it a drag; otherwise a release on or near the handle toggles
// the slide. Every path through the loop ends in either SetSlideState or ReleaseNudge, to settle
// the PressNudge made at the start.
error CVL3Toolbox::TrackHandlePress(void* user, CWidget* widget, CWidget*& out, fCPoint&)
{
    out = widget;
    auto* pane = static_cast<CVL3Toolbox*>(user);
    CWidget* root = pane ? pane->mRootWidget : nullptr;
    if (!root || !widget)
        return kNoErr;
    int32_t left = 0, right = 0;
    pane->DragBounds(left, right);
    pane->PressNudge();
    CBackdrop* backdrop = PaneHost::Backdrop();
    const bool pushed = backdrop && backdrop->PushModal(widget) == kNoErr;
    CViewInputState& input = PaneHost::Input();
    const fCPoint press = input.GetMousePosition();
    fCPoint reference = press;
    bool dragging = false;
    while (input.IsButtonDown()) {
        input.RunOneTick();
        const fCPoint p = input.GetMousePosition();
        if (!dragging) {
            if (std::abs(p.x - press.x) <= kHandleThreshold)
                continue;
            dragging = true;
            // Measuring starts again from here, so the pane does not jump by the distance used up
            // in crossing the threshold.
            reference = p;
            continue;
        }
        const int32_t dx = p.x - reference.x;
        if (dx != 0) {
            const int32_t at = root->GetRect().left + dx;
            // Only the bound in the direction of travel is applied. With a left bound of 45, a
            // pane at 50 moved by -12 stops at 45 instead of 38.
            root->SetXPosition(dx < 0 ? std::max(at, left) : std::min(at, right), 1);
        }
        reference = p;
    }
    // Ticks run during the press and may change the modal stack, so it is popped only if this
    // widget was pushed and is still on top.
    if (pushed && backdrop->GetTopModal() == widget)
        backdrop->PopModal();
    // Must come before SetSlideState, so that a slide starts out with the x the pane has now.
    pane->KeepSlideX();
    fCPoint at = input.GetMousePosition();
    if (CWidget* parent = widget->GetParent())
        parent->ScreenToLocal(at);
    // The handle's rectangle is in its parent's coordinates, like the converted pointer. The
    // margin of 4 pixels forgives a slightly missed release, while letting go further away, even
    // straight below, cancels the click.
    fCRect area = widget->GetRect();
    area.left -= kHandleThreshold;
    area.top -= kHandleThreshold;
    area.right += kHandleThreshold;
    area.bottom += kHandleThreshold;
    if (!dragging && area.Contains(at))
        pane->SetSlideState(pane->GetSlideState() ? 0 : 1, 1);
    else
        pane->ReleaseNudge();
    return kNoErr;
}

// Runs on each heartbeat of a group button and moves it toward rest or rest minus 10, depending on
// the pointer. A widget without an animator only reports itself idle.
error CVL3Toolbox::GroupButtonHeartbeat(void*, CWidget* widget)
{
    auto* lift = widget ? dynamic_cast<CTimeStep*>(widget->GetUserObject(0)) : nullptr;
    if (!lift) {
        CTickDue::Idle();
        return kNoErr;
    }
    const int32_t rest = widget->GetUserData(0);
    // A held button stays up: moving it under the pointer would lose the click.
    CBackdrop* backdrop = PaneHost::Backdrop();
    const bool raised =
        PaneHost::WidgetUnderPointer() == widget || (backdrop && backdrop->GetTopModal() == widget);
    const float target = float(raised ? rest - kLift : rest);
    // The animator restarts only when the target changes, and from the current value. A button
    // with rest 20 that loses the pointer at 14 goes back from 14 without first jumping to 10.
    if (lift->mTarget != target) {
        lift->mTarget = target;
        lift->mStartValue = lift->mCurrent;
        lift->mTimer.Reset();
        lift->mRunning = 1;
    }
    const int32_t y = RoundHalfAway(lift->mRunning ? lift->Evaluate() : lift->mCurrent);
    // The position is set only when the rounded value differs, so a button at rest is not moved
    // again on every beat.
    if (y != widget->GetRect().top)
        widget->SetYPosition(y, 1);
    CTickDue::NowIf(lift->mRunning);
    return kNoErr;
}
