// The tool settings pane: a column of controls for the current tool's properties.
#include "panes/CVL2ToolControls.h"

#include <algorithm>
#include <cstdlib>

#include "Fennik/App/CAppBase.h"
#include "Fennik/Core/CAutoDelete.h"
#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Files/TableText.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageUtilities.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CImWidget.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/view/CViewInputState.h"
#include "panes/CPaneHost.h"
#include "panes/CVL2Checkbox.h"
#include "panes/CVL2FreeButton.h"
#include "panes/CVL2RadialControl.h"
#include "panes/CVL2ToolPicker.h"
#include "panes/CVL3RadSelectorControl.h"
#include "panes/CVL3Toolbox.h"
#include "tools/CToolBase.h"
#include "tools/CToolProperty.h"
#include "tools/ToolMessages.h"

namespace {

constexpr uint32_t kStrRebuildFailed = 3000000075;
constexpr int32_t kColumnTop = 4;
constexpr int32_t kColumnGap = 5;
// A button is 10 pixels narrower than its column and stands 5 further from the right edge than a
// dial (24 against 19), which leaves 5 pixels on each side of it.
constexpr int32_t kButtonExtra = 10;
// Added to the columns' width: 19 of the 25 pixels are the dials' inset on the right, so 6 remain
// on the left.
constexpr int32_t kPaneRightMargin = 25;
constexpr int32_t kPaneBottomMargin = 8;
// The width of the strip that stays in view when the pane is tucked away at the left edge.
constexpr int32_t kTuckedShowing = 12;
constexpr int32_t kHandleDragThreshold = 4;
// The controls' distances from the right edge, and between two columns.
constexpr int32_t kDialInset = 19;
constexpr int32_t kButtonInset = 24;
constexpr int32_t kColumnSpacing = 12;
constexpr int32_t kHandleSlop = 4;
// A wheel notch (180 units) scrolls the controls 60 pixels, as it pans the painting.
constexpr int32_t kWheelDivisor = 3;

void ShowRebuildError(error code)
{
    if (CAppBase* app = GetAppBase()) {
        app->ShowErrorMessage(code, TableText(kStrRebuildFailed));
    }
}

} // namespace

CVL2ToolControls::CVL2ToolControls()
{
    mResourceID = kToolControlsResourceID;
    mHandleID = kToolControlsHandleID;
    mRootKind = FourCC("imwg");
    mStatePosition0 = fCRPoint(-6.0f, 0.0f);
    // Only a starting value: FitToControls works the tucked position out again from the pane's
    // width.
    mStatePosition1 = fCRPoint(-29.0f, 0.0f);
    mModal = 0;
}

CVL2ToolControls::~CVL2ToolControls()
{
    DeleteControls(mControls);
}

int32_t CVL2ToolControls::GetToolPickerHeight()
{
    CBackdrop* backdrop = PaneHost::Backdrop();
    CWidget* picker = backdrop ? backdrop->FindWidgetByID(kToolPickerResourceID) : nullptr;
    return picker ? picker->Height() : 0;
}

// Writes the top into the layout record and not just the rectangle, so that later layout passes
// keep the pane there.
void CVL2ToolControls::SetRootTop(int32_t top, int32_t redraw)
{
    if (!mRootWidget)
        return;
    mRootWidget->GetLayoutInfo().y = float(top);
    mRootWidget->RecalcLayout(redraw);
}

error CVL2ToolControls::Setup()
{
    if (!mRootWidget)
        return kErrResourceNotFound;
    // The two pieces are loaded once and kept, so calling Setup again does not load them anew.
    if (!mTopPiece)
        mTopPiece = CImage::CreateFromRes(kToolControlsTopPieceID);
    if (!mBottomPiece)
        mBottomPiece = CImage::CreateFromRes(kToolControlsBottomPieceID);
    if (!mTopPiece || !mBottomPiece)
        return kErrObjectCreation;
    if (mHandleWidget)
        mHandleWidget->SetLButtonDownProc(OnHandleDown, this);
    mRootWidget->SetMouseWheelProc(OnWheel, this);
    mRootWidget->SetEventMask(kWidgetEventWheel, 1);
    if (CWidget* parent = mRootWidget->GetParent()) {
        // Centres the pane in its parent, but not above its top: a parent 900 high and a pane 200
        // high give 450 - 100 = 350.
        const int32_t top = std::max(parent->Height() / 2 - mRootWidget->Height() / 2, 0);
        SetRootTop(top, 0);
    }
    return kNoErr;
}

int32_t CVL2ToolControls::HasContent()
{
    return mControls.count > 0 ? 1 : 0;
}

error CVL2ToolControls::ClearControls()
{
    error first = kNoErr;
    // Carries on after a failed DeleteChild so that no control is left behind, and returns the
    // first error. The widget pointer is fetched before the delete because the control is gone
    // afterwards.
    for (int32_t i = 0; i < mControls.count; ++i) {
        CVL2Control* control = mControls[i];
        CWidget* widget = control->GetWidget();
        // The control takes its callbacks back while its widget lives.
        delete control;
        if (widget && widget->GetParent()) {
            if (error err = widget->GetParent()->DeleteChild(widget, 0); err && !first)
                first = err;
        }
    }
    mControls.RemoveAll();
    return first;
}

// Makes the widget and its control for one property, puts the widget into the root's tree and the
// control into mControls, and gives it the document's current value. Returns null, with nothing
// left over, for a kind without a control or when a step fails.
CWidget* CVL2ToolControls::CreatePropertyControl(const CToolProperty* property)
{
    if (!property || !mRootWidget)
        return nullptr;
    const int32_t id = int32_t(property->mID);
    const int32_t kind = property->mKind;
    int32_t resource = 0;
    int32_t inset = kDialInset;
    switch (kind) {
    case kPropertySlider:
    case kPropertyRadial:
        resource = kToolControlsDialID;
        break;
    case kPropertyCheckBox:
        resource = kToolControlsToggleID;
        break;
    case kPropertyButton:
        resource = kToolControlsFreeButtonID;
        inset = kButtonInset;
        break;
    default:
        return nullptr;
    }

    CWidget* widget =
        kind == kPropertyButton ? CImWidget::NewFromRes(resource) : CWidget::NewFromRes(resource);
    if (!widget)
        return nullptr;
    // The guards own the widget and the control until both are in place. An early return destroys
    // them in reverse order, control first, which lets the control take its callbacks back while
    // the widget lives.
    CAutoDelete<CWidget> widgetGuard(&widget);
    WidgetLayoutInfo& layout = widget->GetLayoutInfo();
    layout.x = float(inset);
    layout.xFromFarEdge = 1;
    layout.xAtRightEdge = 1;
    // User data 0 keeps the property kind; the layout methods read it later to tell buttons from
    // the other controls.
    widget->SetUserData(0, kind);
    if (kind == kPropertyButton) {
        // A button starts 10 pixels wide, and RebuildControls stretches it to the column once all
        // widths are known.
        widget->SetSize(10, widget->Height(), 0);
        layout.width = 10.0f;
        widget->SetID(id);
    }

    CVL2Control* control = nullptr;
    // The dial reads its set-up record as the string id of its label, so the property's id also
    // names its text.
    const void* setup = &property->mID;
    switch (kind) {
    case kPropertySlider:
        control = new CVL2RadialControl;
        break;
    case kPropertyCheckBox:
        control = new CVL2ToggleControl;
        break;
    case kPropertyButton:
        control = new CVL2FreeButton;
        setup = nullptr;
        break;
    // The first switch has turned other kinds away, so only kPropertyRadial gets here. The
    // selector is given the whole property, not just the id.
    default:
        control = new CVL3RadSelectorControl;
        setup = property;
        break;
    }
    if (!control)
        return nullptr;
    CAutoDelete<CVL2Control> controlGuard(&control);
    if (control->Attach(widget, this, setup, id) != kNoErr)
        return nullptr;
    if (mRootWidget->AddChild(widget, 0) != kNoErr) {
        // The control goes first: it takes its callbacks back from the widget.
        controlGuard.Disarm();
        delete control;
        return nullptr;
    }
    if (mControls.Add(control) != kNoErr) {
        controlGuard.Disarm();
        delete control;
        // The widget is already in the root's tree here, so DeleteChild removes it and the guard
        // must not delete it a second time.
        widgetGuard.Disarm();
        mRootWidget->DeleteChild(widget, 0);
        return nullptr;
    }
    // Buttons carry no value. For the rest the document fills in the record, and a failed query
    // leaves the control at its own default.
    if (kind != kPropertyButton) {
        sToolPropertyValue record;
        record.id = uint32_t(id);
        if (QueryDocumentTarget(kMsgToolProperty, this, MessageArg(&record)) == kNoErr)
            control->ProcessMessage(kMsgControlValue, this, MessageArg(&record.value), 1);
    }
    controlGuard.Disarm();
    widgetGuard.Disarm();
    return widget;
}

// Replaces all controls with those of the current tool. Errors from clearing and listing are shown
// but do not stop the rebuild, which goes on with the properties it received.
error CVL2ToolControls::RebuildControls()
{
    if (error err = ClearControls())
        ShowRebuildError(err);
    fCArray<CToolProperty*> list;
    if (error err = QueryDocumentTarget(kMsgListToolProperties, this, MessageArg(&list)))
        ShowRebuildError(err);
    if (!mRootWidget) {
        DeleteToolProperties(list);
        return kErrResourceNotFound;
    }
    // A tool without properties hides the pane, and its size and background are left as they were.
    if (list.count == 0) {
        mRootWidget->SetVisible(0, 1);
        return kNoErr;
    }
    if (!PaneHost::RegisterIfInterfaceHidden(this))
        mRootWidget->SetVisible(1, 0);

    // The first pass makes the controls and finds the widest, the second stretches the others to
    // match. A dial 55 wide and a button 60 wide give a column of max(55, 60 + 10) = 70: the dial
    // grows to 70 and the button keeps its 60.
    int32_t column = 0;
    for (int32_t i = 0; i < list.count; ++i) {
        const CToolProperty* property = list[i];
        CWidget* widget = CreatePropertyControl(property);
        if (!widget)
            continue;
        const bool button = property->mKind == kPropertyButton;
        column = std::max(column, widget->Width() + (button ? kButtonExtra : 0));
    }
    for (int32_t i = 0; i < mControls.count; ++i) {
        CVL2Control* control = mControls[i];
        CWidget* widget = control->GetWidget();
        if (!widget)
            continue;
        const int32_t width = widget->GetUserData(0) == kPropertyButton ? column - kButtonExtra : column;
        if (widget->Width() < width) {
            widget->GetLayoutInfo().width = float(width);
            widget->SetSize(width, widget->Height(), 0);
            widget->RecalcLayout(0);
            // The width has changed, so the control has to fit its own look to it.
            control->Refresh(0);
        }
    }
    // The set-up pointers passed to Attach point into these properties, so they are valid only up
    // to here.
    DeleteToolProperties(list);
    mColumnWidth = column;
    // The order matters: LayoutColumns sets the column count and clip height that FitToControls
    // sizes the pane by, and BuildBackground paints to that size.
    mScroll = 0;
    LayoutColumns();
    FitToControls();
    return BuildBackground();
}

// Gives the vertical span the pane may fill. In a window 900 high with a picker of 150 and a tool
// box ending at 400, it is 400 to 750, and windowBottom is 900. In a low window bottom can lie
// above top, so callers must cope with a negative room. Without a backdrop all results are 0.
void CVL2ToolControls::GetRoom(int32_t& top, int32_t& bottom, int32_t* windowBottom)
{
    top = 0;
    bottom = 0;
    if (windowBottom)
        *windowBottom = 0;
    CBackdrop* backdrop = PaneHost::Backdrop();
    if (!backdrop)
        return;
    bottom = backdrop->Height() - GetToolPickerHeight();
    if (windowBottom)
        *windowBottom = backdrop->Height();
    // The tool box hangs from the top edge at the left, above the pane; hidden with
    // the other panes (a layer transform) it keeps its place for when it comes back.
    // The pane never goes under it, even where the picker's place reaches higher.
    CWidget* toolbox = backdrop->FindWidgetByID(kToolboxResourceID);
    if (toolbox)
        top = std::clamp(toolbox->GetRect().bottom, 0, std::max(backdrop->Height(), 0));
}

// Works out the stacking without moving a widget, so it can be tried with several heights. A
// height of 0 or less means no limit and gives a single column. With a height of 200 and controls
// 90 high, the first two stand at 4 and 99 (99 + 90 + 8 = 197 fits), the third opens column two,
// and stackHeight is 197.
int32_t CVL2ToolControls::StackColumns(int32_t height, fCArray<int32_t>* columnOf, fCArray<int32_t>* tops,
                                       int32_t* stackHeight) const
{
    int32_t columns = 1;
    int32_t y = kColumnTop;
    int32_t lowest = 0;
    for (int32_t i = 0; i < mControls.count; ++i) {
        CWidget* widget = mControls[i]->GetWidget();
        // A control without a widget still gets an entry, so that the indexes of both arrays match
        // those of mControls.
        if (!widget) {
            if (columnOf)
                columnOf->Add(0);
            if (tops)
                tops->Add(0);
            continue;
        }
        const bool button = widget->GetUserData(0) == kPropertyButton;
        int32_t next = y + (button ? kColumnGap : 0);
        // The test on y keeps the first control of a column in place even if it is too tall;
        // otherwise it would open a new column and leave an empty one behind.
        if (height > 0 && y > kColumnTop && next + widget->Height() + kPaneBottomMargin > height) {
            ++columns;
            next = kColumnTop + (button ? kColumnGap : 0);
        }
        if (columnOf)
            columnOf->Add(columns - 1);
        if (tops)
            tops->Add(next);
        y = next + widget->Height() + kColumnGap;
        lowest = std::max(lowest, next + widget->Height());
    }
    if (stackHeight)
        *stackHeight = lowest + kPaneBottomMargin;
    return columns;
}

// Finds by bisection the least height that stacks into the given number of columns, which must be
// at least 1. Four controls 90 high take 387 in one column; for two columns the search ends at
// 197, because at 196 a second control no longer fits below the first.
int32_t CVL2ToolControls::ShortestStack(int32_t columns) const
{
    // More height never makes more columns: the least height that stacks into the
    // columns lies between the tallest control and the single column.
    int32_t high = 0;
    StackColumns(0, nullptr, nullptr, &high);
    int32_t low = 1;
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        if (StackColumns(mid, nullptr, nullptr, nullptr) <= columns)
            high = mid;
        else
            low = mid + 1;
    }
    int32_t height = 0;
    // The height found is only a limit, and a control taller than it is stacked all the same, so
    // the true height is measured once more. A single control 90 high passes with a limit of 1 but
    // needs 4 + 90 + 8 = 102.
    StackColumns(high, nullptr, nullptr, &height);
    return height;
}

void CVL2ToolControls::LayoutColumns()
{
    int32_t top = 0, bottom = 0, windowBottom = 0;
    GetRoom(top, bottom, &windowBottom);
    // A control that would reach below the room starts a new column on the left,
    // so the pane fits between the tool box and the tool picker. Where that takes
    // more than two columns, the pane would spread over the painting: it keeps two,
    // as short as they stack, and reaches down over the picker's place instead
    // (KeepInRoom keeps it as clear of the picker as it can). A window too short
    // for even that ends the pane at its bottom edge; the wheel scrolls the rest.
    const int32_t room = bottom - top;
    const int32_t windowRoom = windowBottom - top;
    int32_t height = room;
    // A clip height of 0 means the whole stack shows and there is nothing to scroll.
    mClipHeight = 0;
    // An empty or negative room has to be caught here, since StackColumns would take it as no
    // limit.
    if (windowRoom > 0 &&
        (room <= 0 || StackColumns(room, nullptr, nullptr, nullptr) > kToolControlsMostColumns)) {
        height = ShortestStack(kToolControlsMostColumns);
        if (height > windowRoom)
            mClipHeight = windowRoom;
    }
    fCArray<int32_t> columnOf, tops;
    int32_t stacked = 0;
    const int32_t columns = StackColumns(height, &columnOf, &tops, &stacked);
    mColumns = columns;
    // A stack 600 high in a clip of 450 scrolls by up to 150. The old scroll is limited to the new
    // range, which may have shrunk with the layout.
    mScrollRange = mClipHeight > 0 ? std::max(stacked - mClipHeight, 0) : 0;
    mScroll = std::clamp(mScroll, 0, mScrollRange);
    // The first column stands furthest from the right edge, where the handle is.
    for (int32_t i = 0; i < mControls.count; ++i) {
        CWidget* widget = mControls[i]->GetWidget();
        if (!widget)
            continue;
        const int32_t inset = widget->GetUserData(0) == kPropertyButton ? kButtonInset : kDialInset;
        // With two columns 70 wide, a dial in the first stands 19 + 70 + 12 = 101 from the right
        // edge and one in the last stands 19.
        widget->GetLayoutInfo().x =
            float(inset + (columns - 1 - columnOf[i]) * (mColumnWidth + kColumnSpacing));
        widget->GetLayoutInfo().y = float(tops[i] - mScroll);
        widget->RecalcLayout(0);
    }
}

void CVL2ToolControls::KeepInRoom(int32_t top, int32_t redraw)
{
    if (!mRootWidget)
        return;
    int32_t roomTop = 0, roomBottom = 0;
    GetRoom(roomTop, roomBottom);
    // The lower limit comes first and the upper one last, so the tool box wins when the pane is
    // taller than the room: with a room of 400 to 750 and a pane 500 high, 750 - 500 = 250 is
    // raised to 400.
    top = std::min(top, roomBottom - mRootWidget->Height());
    SetRootTop(std::max(top, roomTop), redraw);
    // Reaching over the picker's place, the settings stand in front of the picker.
    CWidget* parent = mRootWidget->GetParent();
    CBackdrop* backdrop = PaneHost::Backdrop();
    CWidget* picker = backdrop ? backdrop->FindWidgetByID(kToolPickerResourceID) : nullptr;
    // Moves the pane only when it overlaps the picker's place and stands behind it; both must have
    // the same parent for their indexes to compare.
    if (parent && picker && picker->GetParent() == parent && mRootWidget->GetRect().bottom > roomBottom &&
        parent->IndexOfChild(mRootWidget) > parent->IndexOfChild(picker)) {
        parent->MoveChildInFront(mRootWidget, picker, 0);
        mRootWidget->Invalidate(0);
    }
}

// Sizes the pane to its stacked controls and brings everything that depends on the size along: the
// controls' positions, the tucked position and the pane's top. It needs the column count, clip
// height and scroll of LayoutColumns.
void CVL2ToolControls::FitToControls()
{
    CWidget* root = mRootWidget;
    if (!root)
        return;
    int32_t width = kToolControlsMinWidth;
    int32_t height = kToolControlsMinHeight;
    if (mControls.count > 0)
        width = mColumns * mColumnWidth + (mColumns - 1) * kColumnSpacing + kPaneRightMargin;
    for (int32_t i = 0; i < mControls.count; ++i)
        if (CWidget* widget = mControls[i]->GetWidget())
            height = std::max(height, widget->GetRect().bottom + mScroll + kPaneBottomMargin);
    width = std::max(width, int32_t(kToolControlsMinWidth));
    height = std::max(height, int32_t(kToolControlsMinHeight));
    if (mClipHeight > 0)
        height = std::min(height, mClipHeight);
    root->GetLayoutInfo().width = float(width);
    root->GetLayoutInfo().height = float(height);
    root->SetSize(width, height, 0);
    // The controls keep their right insets in the new width.
    for (int32_t i = 0; i < mControls.count; ++i) {
        if (CWidget* widget = mControls[i]->GetWidget())
            widget->RecalcLayout(0);
    }

    // The tucked pane lies left of the window's edge but for its last 12 pixels: a width of 95
    // gives -83.
    mStatePosition1 = fCRPoint(-float(width - kTuckedShowing), 0.0f);
    // A pane that is tucked already must move to the new position at once. Start, current and
    // target are set alike, so the animator has no way left to run from the old place.
    if (mSlideState == 1) {
        if (auto* animator = dynamic_cast<CTimeStep*>(root->GetUserObject(0))) {
            animator->mCurrent = mStatePosition1.x;
            animator->mStartValue = mStatePosition1.x;
            animator->mTarget = mStatePosition1.x;
        }
        root->GetLayoutInfo().x = float(RoundHalfAway(mStatePosition1.x));
        root->RecalcLayout(0);
    }

    KeepInRoom(root->GetRect().top, 0);
}

// Paints the pane's image at its present size from the two pieces: each goes to the right edge,
// one at the top and one at the bottom, and the gaps between and beside them are filled by
// repeating a row and a column.
error CVL2ToolControls::BuildBackground()
{
    auto* root = dynamic_cast<CImWidget*>(mRootWidget);
    if (!root || !mTopPiece || !mBottomPiece)
        return kErrResourceNotFound;
    const int32_t W = root->Width();
    const int32_t H = root->Height();
    CImage* image = root->Image();
    if (!image || image->GetPooled()) {
        // The root paints an image of its own, never a pooled one.
        auto* own = new CImage;
        if (!own)
            return kErrObjectCreation;
        if (own->Create(W, H) != kNoErr) {
            delete own;
            return kErrObjectCreation;
        }
        // Once SetImage succeeds the image is the root's; on an error it is still ours to delete.
        if (error err = root->SetImage(own, 0, 0)) {
            delete own;
            return err;
        }
        image = root->Image();
    }
    root->Decompress();
    // A change of size means creating the image anew, and clearing it below leaves no pixels of an
    // earlier background.
    if (image->GetWidth() != W || image->GetHeight() != H) {
        if (image->Create(W, H) != kNoErr)
            return kErrObjectCreation;
    }
    {
        CImNav all(image, nullptr);
        if (!all.IsLocked())
            return kErrObjectCreation;
        all.Fill(CPixel(0u));
    }
    CImage* A = mTopPiece;
    CImage* B = mBottomPiece;
    const fCRect topRect(W - A->GetWidth(), 0, W, A->GetHeight());
    const fCRect bottomRect(W - B->GetWidth(), H - B->GetHeight(), W, H);
    {
        CImNav to(image, topRect);
        CImNav from(A, nullptr);
        if (!to.IsLocked() || !from.IsLocked())
            return kErrObjectCreation;
        CopyNav(&to, &from);
    }
    {
        CImNav to(image, bottomRect);
        CImNav from(B, nullptr);
        if (!to.IsLocked() || !from.IsLocked())
            return kErrObjectCreation;
        CopyNav(&to, &from);
    }
    // Fills the height between the pieces with the first row of the bottom piece. With pieces 40
    // and 60 high in a pane of 300, that is rows 40 to 239; if the pieces meet or overlap there is
    // nothing to fill.
    if (A->GetHeight() + B->GetHeight() < H) {
        const fCRect edge(W - B->GetWidth(), A->GetHeight(), W, H - B->GetHeight());
        const fCRect row(0, 0, B->GetWidth(), 1);
        CImNav to(image, edge);
        CImNav from(B, row);
        if (!to.IsLocked() || !from.IsLocked())
            return kErrObjectCreation;
        TileNav(&to, &from, 0);
    }
    // Repeats the top piece's leftmost column over the rest on the left. The source is the image
    // itself over its full height, so this has to come after the right side is finished.
    if (A->GetWidth() < W) {
        const fCRect left(0, 0, W - A->GetWidth(), H);
        const fCRect column(W - A->GetWidth(), 0, W - A->GetWidth() + 1, H);
        CImNav to(image, left);
        CImNav from(image, column);
        if (!to.IsLocked() || !from.IsLocked())
            return kErrObjectCreation;
        TileNav(&to, &from, 0);
    }
    root->RefreshEffects(0);
    root->Invalidate(0);
    root->Compress();
    return kNoErr;
}

error CVL2ToolControls::UpdateControlValue(const sToolPropertyValue* record)
{
    if (!record)
        return kNoErr;
    float value = record->value;
    // Goes through all controls without stopping at the first match, so several with the same id
    // would all follow.
    for (int32_t i = 0; i < mControls.count; ++i) {
        if (mControls[i]->GetID() == int32_t(record->id))
            mControls[i]->ProcessMessage(kMsgControlValue, this, MessageArg(&value), 1);
    }
    return kNoErr;
}

// Joins both directions: a control's change goes to the document's target as a property record,
// and property messages from elsewhere go back to the controls.
error CVL2ToolControls::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform)
{
    switch (id) {
    case kMsgValueChanged: {
        auto* control = static_cast<CVL2Control*>(sender);
        const float* value = MessageArgPointer<const float>(arg);
        if (!control || !value)
            return kNoErr;
        sToolPropertyValue record;
        record.id = uint32_t(control->GetID());
        record.value = *value;
        // The general notice that settings changed follows only when the target has taken the new
        // value.
        if (error err = SendToDocumentTarget(kMsgToolProperty, this, MessageArg(&record)))
            return err;
        return SendToDocumentTarget(kMsgToolSettingsChanged, this, 0);
    }
    case kMsgControlClicked: {
        auto* control = static_cast<CVL2Control*>(sender);
        // The sender is compared as a bare pointer with our own controls before anything is read
        // through it.
        bool ours = false;
        for (int32_t i = 0; i < mControls.count; ++i)
            ours = ours || mControls[i] == control;
        if (!ours)
            return kNoErr;
        // Do not use the control after this message: a reset that reaches this pane rebuilds it
        // and deletes its controls.
        if (uint32_t(control->GetID()) == kPropRestoreDefaults)
            SendToDocumentTarget(kMsgResetToolSettings, this, 0);
        SendToDocumentTarget(kMsgToolSettingsChanged, this, 0);
        return kNoErr;
    }
    case kMsgToolProperty:
        // Messages the pane sent itself are skipped, since the control they came from already
        // shows the value; so are those that do not ask to perform.
        if (sender == this || !perform)
            return kNoErr;
        return UpdateControlValue(MessageArgPointer<const sToolPropertyValue>(arg));
    case kMsgResetToolSettings:
    case kMsgSelectTool:
        RebuildControls();
        return kNoErr;
    default:
        return kNoErr;
    }
}

error CVL2ToolControls::SetPosition(fCPoint previousSize, int32_t flag)
{
    CWidget* root = mRootWidget;
    CBackdrop* backdrop = PaneHost::Backdrop();
    if (!root || !backdrop || previousSize.y <= 0)
        return kNoErr;
    const fCRect& r = root->GetRect();
    const float cy = float(r.top + r.bottom) / 2.0f;
    // Keeps the pane's centre at the same share of the window height: a centre at 450 of 900 moves
    // to 300 of 600. It is worked out before the new layout below, which may change the pane's
    // rectangle.
    const int32_t centre = RoundHalfAway(cy / float(previousSize.y) * float(backdrop->Height()));
    // The room changed with the window: the controls may fall into other columns.
    if (mControls.count > 0) {
        LayoutColumns();
        FitToControls();
        BuildBackground();
    }
    KeepInRoom(centre - root->Height() / 2, flag);
    return kNoErr;
}

void CVL2ToolControls::ScrollBy(int32_t dy)
{
    // Limited to the range before the shift is taken: at scroll 140 of 150, a step of 60 moves the
    // controls by 10 only, and at an end nothing is redrawn.
    const int32_t scroll = std::clamp(mScroll + dy, 0, mScrollRange);
    if (scroll == mScroll || !mRootWidget)
        return;
    for (int32_t i = 0; i < mControls.count; ++i) {
        if (CWidget* widget = mControls[i]->GetWidget()) {
            widget->GetLayoutInfo().y -= float(scroll - mScroll);
            widget->RecalcLayout(0);
        }
    }
    // Stored after the loop, which still needs the old scroll for the shift.
    mScroll = scroll;
    mRootWidget->Invalidate(1);
}

error CVL2ToolControls::OnWheel(void* user, CWidget* widget, CWidget*& out, fCPoint&, fCPoint amount)
{
    auto* pane = static_cast<CVL2ToolControls*>(user);
    // A pane that shows all its controls lets the wheel through to the painting.
    if (!pane || pane->mScrollRange <= 0)
        return kNoErr;
    // Naming the widget in out claims the wheel for the pane.
    out = widget;
    // A turn towards the user (a negative amount) brings the lower controls up.
    pane->ScrollBy(-amount.y / kWheelDivisor);
    return kNoErr;
}

// Handles a press on the handle: a vertical move of more than 4 pixels drags the pane up or down,
// while a press without such a move slides it in or out.
error CVL2ToolControls::OnHandleDown(void* user, CWidget* widget, CWidget*& out, fCPoint&)
{
    out = widget;
    auto* pane = static_cast<CVL2ToolControls*>(user);
    if (!pane || !widget || !pane->mRootWidget)
        return kNoErr;
    CWidget* root = pane->mRootWidget;
    pane->PressNudge();
    CBackdrop* backdrop = PaneHost::Backdrop();
    const bool pushed = backdrop && backdrop->PushModal(widget) == kNoErr;
    CViewInputState& input = PaneHost::Input();
    const fCPoint start = input.GetMousePosition();
    fCPoint last = start;
    bool dragging = false;
    while (input.IsButtonDown()) {
        input.RunOneTick();
        const fCPoint at = input.GetMousePosition();
        // Once set, dragging stays on, so returning to the starting point does not turn the drag
        // back into a click.
        if (!dragging && std::abs(at.y - start.y) > kHandleDragThreshold)
            dragging = true;
        if (dragging && at.y != last.y) {
            // Moves by the step since the last tick, so the pixels used up in passing the
            // threshold are not made up for.
            const int32_t dy = at.y - last.y;
            int32_t top = root->GetRect().top + dy;
            int32_t roomTop = 0, roomBottom = 0;
            GetRoom(roomTop, roomBottom);
            // The lower limit applies only on the way down, so a pane that already reaches past
            // the room can be moved up step by step without jumping to the limit.
            if (dy > 0)
                top = std::min(top, roomBottom - root->Height());
            pane->SetRootTop(std::max(top, roomTop), 1);
        }
        last = at;
    }
    if (pushed)
        backdrop->PopModal();
    if (!dragging) {
        fCPoint release = input.GetMousePosition();
        if (CWidget* parent = widget->GetParent()) {
            // The handle's rectangle is in its parent's coordinates, so the release point is
            // converted to those. The 4 pixels of slop on each side forgive a slightly missed
            // release.
            parent->ScreenToLocal(release);
            fCRect area = widget->GetRect();
            area.left -= kHandleSlop;
            area.top -= kHandleSlop;
            area.right += kHandleSlop;
            area.bottom += kHandleSlop;
            if (release.x >= area.left && release.x < area.right && release.y >= area.top &&
                release.y < area.bottom) {
                pane->SetSlideState(pane->mSlideState ? 0 : 1, 1);
                return kNoErr;
            }
        }
    }
    // A drag, or a press released away from the handle, ends here and leaves the slide state as it
    // was.
    pane->ReleaseNudge();
    return kNoErr;
}
