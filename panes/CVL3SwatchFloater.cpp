/*
 * Builds and runs a floating palette that shows the document's swatches as a grid of tinted chips
 * or as a scrolled list of named rows. The swatches stay with the document target: the pane
 * queries them, sends changes, and rebuilds its entries when the matching messages arrive. List
 * movement goes through MoveList, which in list mode also makes the rows coming into view and
 * drops those leaving it. Entries dropped while a click is handled wait in mBuried until the add
 * button's heartbeat deletes them. Setup has to find the list and thumb first, since scrolling and
 * rebuilding work on them.
 */
#include "panes/CVL3SwatchFloater.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Fennik/App/CAppBase.h"
#include "Fennik/Core/CBlitLock.h"
#include "Fennik/Core/CTickDue.h"
#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Core/fCAppGuards.h"
#include "Fennik/Files/TableText.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageUtilities.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CTxEdWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "Fennik/Widgets/CWidgetEffectGradient.h"
#include "Fennik/Widgets/CWidgetEffectShadow.h"
#include "Fennik/Widgets/WidgetCreators.h"
#include "Fennik/Widgets/WidgetMessages.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/document/CSwatchList.h"
#include "painting/document/DocumentMessages.h"
#include "painting/view/CViewInputState.h"
#include "panes/CColPick.h"
#include "panes/CPaneHost.h"
#include "panes/CVL2Button.h"
#include "panes/CVL2LayerStack.h"
#include "panes/CVL2PopupManager.h"
#include "panes/CVL2TextEdit.h"
#include "panes/CVL2ToolPicker.h"
#include "panes/CVL3Toolbox.h"
#include "panes/PaneScrollDrags.h"
#include "stencils/StencilMessages.h"

namespace {

// A swatch of exactly this value is not sent on as the current colour, neither by a click nor by
// the menu.
constexpr uint32_t kEmptyColour = 0x00FFFFFFu;
// User words: the root's placed flag (3); a chip's tinted flag (0) and colour (1);
// the rename field's swatch index (0).
constexpr uint32_t kPlacedWord = 3;
constexpr uint32_t kTintedWord = 0;
constexpr uint32_t kColourWord = 1;
constexpr uint32_t kRenameIndexWord = 0;
constexpr int32_t kMinHeight = 180;
// How much of the palette stays above the window's bottom edge when it is dragged down or docked
// there.
constexpr int32_t kBottomMargin = 20;
// The key codes the rename field acts on.
constexpr int32_t kKeyEnterCode = 3;
constexpr int32_t kKeyReturnCode = 13;
constexpr int32_t kKeyEscapeCode = 27;

// Both an empty name and the kNoSwatchName marker mean that the swatch has no name of its own.
bool IsUnnamed(const fCString& name)
{
    return name.IsEmpty() || name == fCString(kNoSwatchName);
}

void ShowError(error code, uint32_t textID)
{
    if (CAppBase* app = GetAppBase())
        app->ShowErrorMessage(code, TableText(textID, 0, u"%%"));
}

// Null when the widget is null, the slot is empty or it holds another kind of object. The root
// keeps its x and y slide steps in slots 0 and 1, the add button its hover step in slot 0.
CTimeStep* Animator(CWidget* widget, uint32_t index)
{
    return widget ? dynamic_cast<CTimeStep*>(widget->GetUserObject(index)) : nullptr;
}

// Places the root at a top-left: its layout position and its rectangle.
void MoveRoot(CWidget* root, fCPoint at, int32_t update)
{
    root->GetLayoutInfo().x = float(at.x);
    root->GetLayoutInfo().y = float(at.y);
    root->SetPosition(at.x, at.y, update);
}

// A pane that is not there gives an empty rectangle at the origin, so the callers' arithmetic
// still works on it.
fCRect RootRect(int32_t resourceID)
{
    CBackdrop* backdrop = PaneHost::Backdrop();
    CWidget* root = backdrop ? backdrop->FindWidgetByID(resourceID) : nullptr;
    return root ? root->GetRect() : fCRect(0, 0, 0, 0);
}

// Centres one or two children of a button side by side, 3 pixels apart.
void CentreChildren(CWidget* button, int32_t firstID, int32_t secondID)
{
    CWidget* first = button->FindWidgetByID(firstID);
    CWidget* second = button->FindWidgetByID(secondID);
    const int32_t W = button->Width();
    // With a button 100 wide and children of 16 and 41, the total is 16 + 41 + 3 = 60 and x = 50 -
    // 30 = 20. The second child starts at 20 + 16 + 3 = 39 and ends at 80, which leaves 20 on both
    // sides.
    if (first && second) {
        const int32_t total = first->Width() + second->Width() + 3;
        const int32_t x = W / 2 - total / 2;
        first->SetPosition(x, first->GetRect().top, 0);
        second->SetPosition(first->GetRect().right + 3, second->GetRect().top, 0);
    } else if (CWidget* only = first ? first : second) {
        only->SetPosition(W / 2 - only->Width() / 2, only->GetRect().top, 0);
    }
}

} // namespace

// ---- arithmetic ----------------------------------------------------------------------------

namespace SwatchPalette {

// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3. Using floor(value +
// 0.5) for negative values too would turn -2.5 into -2.
int32_t RoundHalfAway(double value)
{
    return int32_t(value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5));
}

// Four chips to a row with gaps of 10. For chips of 30 by 30, k = 5 is column 1 of row 1: x = 8 +
// 40 = 48 and y = 5 + 40 = 45.
fCPoint ChipPosition(int32_t k, int32_t w, int32_t h)
{
    return fCPoint(8 + (k % 4) * (w + 10), 5 + (k / 4) * (h + 10));
}

// Rounds up to whole rows: five chips 30 high need (5 + 3) / 4 = 2 rows, so 80 pixels. The last
// chip then ends at 75, which leaves 5 pixels below it to match the 5 above the first row.
int32_t GridHeight(int32_t n, int32_t h)
{
    return n <= 0 ? 0 : ((n + 3) / 4) * (h + 10);
}

// Sideways the palette stays wholly inside the parent, while downwards it may hang out until 20
// pixels remain. In a parent of 800 by 600, a palette 200 wide gets x up to 600 and y up to 580.
// The outer max makes 0 win when the palette is wider than its parent.
fCPoint ClampDrag(fCPoint topLeft, fCPoint size, fCPoint parent)
{
    const int32_t x = std::max(0, std::min(topLeft.x, parent.x - size.x));
    const int32_t y = std::max(0, std::min(topLeft.y, parent.y - kBottomMargin));
    return fCPoint(x, y);
}

// The window's limit is applied last and beats the minimum. A height of 200 changed by -50 is
// raised from 150 to 180, but with the top at 500 in a window 600 high the result is 100.
int32_t ResizeHeight(int32_t height, int32_t change, int32_t top, int32_t windowHeight)
{
    return std::min(std::max(height + change, kMinHeight), windowHeight - top);
}

// Keeps the palette's centre at the same fraction of the window. A palette from 100 to 300 has its
// centre at 200; when the window grows from 1000 to 2000 wide, the centre moves to 400 and the
// left edge to 400 - 100 = 300. Both parts of previous must be above 0, because they are divisors.
// The bottom edge may pass the window's by up to 20 pixels.
fCPoint KeepPlace(const fCRect& root, fCPoint previous, fCPoint now)
{
    const int32_t cx = (root.left + root.right) >> 1;
    const int32_t cy = (root.top + root.bottom) >> 1;
    const int32_t w = root.right - root.left, h = root.bottom - root.top;
    const int32_t nx = RoundHalfAway(double(now.x) * cx / previous.x);
    const int32_t ny = RoundHalfAway(double(now.y) * cy / previous.y);
    int32_t x = nx - w / 2, y = ny - h / 2;
    x = std::max(0, std::min(x, now.x - w));
    y = std::max(0, std::min(y, now.y - h + kBottomMargin));
    return fCPoint(x, y);
}

// Picks the left edge for docking between P, T and C, taken to stand in this order from left to
// right. A span L to R already lying wholly in one of the two gaps stays where it is; otherwise it
// is centred in a gap.
int32_t DockX(const fCRect& P, const fCRect& T, const fCRect& C, int32_t L, int32_t R)
{
    const int32_t w = R - L;
    if ((P.right < L && R < T.left) || (T.right < L && R < C.left))
        return L;
    const int32_t leftGap = P.right + (T.left - P.right) / 2 - w / 2;
    const int32_t rightGap = T.right + (C.left - T.right) / 2 - w / 2;
    // The gap on the side of the span's left edge comes first, the other one when the span is not
    // narrower than it. With P.right = 100, T from 400 to 600, C.left = 900 and a width of 200, L
    // = 350 gives 100 + 150 - 100 = 150, and L = 450 gives 600 + 150 - 100 = 650. The fallback gap
    // is not tested for width.
    if (L < T.left)
        return w < T.left - P.right ? leftGap : rightGap;
    return w < C.left - T.right ? rightGap : leftGap;
}

} // namespace SwatchPalette

// ---- the pane -------------------------------------------------------------------------------

CVL3SwatchFloater::CVL3SwatchFloater()
{
    mResourceID = kSwatchResourceID;
    mHandleID = kSwatchHandleID;
    mRootKind = FourCC("imwg");
    mModal = 0;
    // Two positions that differ give the root its two slide animators.
    mStatePosition0 = fCRPoint(0.0f, 0.0f);
    mStatePosition1 = fCRPoint(1.0f, 1.0f);
}

CVL3SwatchFloater::~CVL3SwatchFloater()
{
    DeleteControls(mControls);
    // Just the controls are deleted here; their widgets are children of the list and stay in its
    // tree.
    for (int32_t i = 0; i < mEntries.count; ++i)
        delete mEntries[i];
    mEntries.RemoveAll();
    for (int32_t i = 0; i < mBuried.count; ++i)
        delete mBuried[i];
    mBuried.RemoveAll();
    delete mThumbImage;
    mThumbImage = nullptr;
}

// Takes over the control. On failure it has been deleted, so the caller must not touch the pointer
// again; on success it lives in mControls until the destructor. A null control counts as a failed
// creation.
error CVL3SwatchFloater::KeepControl(CVL2Control* control, CWidget* widget, int32_t id)
{
    if (!control)
        return kErrObjectCreation;
    if (control->Attach(widget, this, nullptr, id) != kNoErr) {
        delete control;
        return kErrObjectCreation;
    }
    if (mControls.Add(control) != kNoErr) {
        delete control;
        return kErrObjectCreation;
    }
    return kNoErr;
}

error CVL3SwatchFloater::Setup()
{
    CWidget* root = mRootWidget;
    if (!root)
        return kErrResourceNotFound;
    // From here on the two positions are equal, until OnSlideStart puts real ones in their place.
    mStatePosition0 = mStatePosition1 = fCRPoint(-1.0f, -1.0f);

    mList = root->FindWidgetByID(kSwatchListID);
    if (!mList)
        return kErrResourceNotFound;
    mList->SetRButtonDownProc(ListDrag, this);
    mThumb = root->FindWidgetByID(kSwatchThumbID);
    if (!mThumb)
        return kErrResourceNotFound;
    mThumb->SetLButtonDownProc(ThumbDrag, this);
    // The pane owns this unstretched thumb picture. SizeThumb stretches from it each time, so
    // repeated changes of length do not add up in the thumb's own image.
    if (!mThumbImage)
        mThumbImage = CImage::NewFromRes(kSwatchThumbImageID);
    if (!mThumbImage || !root->FindWidgetByID(kSwatchTrackID))
        return kErrResourceNotFound;

    // A faint light-to-dark shading over the whole palette.
    auto* shading = new CWidgetEffectGradient;
    if (!shading)
        return kErrObjectCreation;
    shading->SetOpacity(25, 0);
    shading->mGradient.AddPoint(CPixel(0xFFFFFFFFu), 0.0f);
    shading->mGradient.AddPoint(CPixel(0xFF000000u), 1.0f);
    // A failed attach leaves the effect with this function, which deletes it. The palette then
    // goes on without the shading.
    if (root->AttachEffectLayer1(shading, 0, 0) != kNoErr)
        delete shading;

    // The clickable part is the holder's first child, and that child's ID is what OnControlClicked
    // later switches on. An absent or empty holder is passed over.
    for (int32_t holderID : {int32_t(kSwatchMenuID), int32_t(kSwatchOptionsHolderID)}) {
        CWidget* holder = root->FindWidgetByID(holderID);
        if (holder && holder->GetChildCount() > 0)
            if (error err = KeepControl(new CVL2Button, holder->GetChild(0), holder->GetChild(0)->GetID()))
                return err;
    }
    // These two buttons may be absent from the layout, unlike the add button below, without which
    // Setup fails.
    for (int32_t id : {int32_t(kSwatchGridButtonID), int32_t(kSwatchListButtonID)}) {
        CWidget* widget = root->FindWidgetByID(id);
        if (!widget)
            continue;
        if (error err = KeepControl(new CVL2Button, widget, id))
            return err;
        if (auto* colour = dynamic_cast<CCoWidget*>(widget))
            colour->SetBlendMode(5, 1);
        if (id == kSwatchListButtonID)
            CentreChildren(widget, kSwatchListIconID, kSwatchListLabelID);
    }
    CWidget* add = root->FindWidgetByID(kSwatchAddID);
    if (!add)
        return kErrResourceNotFound;
    if (error err = KeepControl(new CVL2Button, add, kSwatchAddID))
        return err;
    CentreChildren(add, kSwatchAddIconID, kSwatchAddLabelID);
    // AddButtonHeartbeat finds this step in slot 0 and drives the glow's opacity from it, so it
    // has to be in place before the proc is set.
    auto* hover = new CTimeStep(0.0f, 0.0f, 0.5f, 1.0f, 1);
    if (!hover)
        return kErrObjectCreation;
    add->SetUserObject(0, hover);
    add->SetHeartbeatProc(AddButtonHeartbeat, this);
    RefreshGlow(add);

    if (mHandleWidget)
        mHandleWidget->SetLButtonDownProc(HandleDrag, this);
    for (int32_t id : {int32_t(kSwatchTopGripID), int32_t(kSwatchBottomGripID), int32_t(kSwatchOwnCloseID)}) {
        if (CWidget* widget = root->FindWidgetByID(id))
            if (error err = KeepControl(new CVL2Button, widget, id))
                return err;
    }
    for (uint32_t axis = 0; axis < 2; ++axis) {
        // Each axis starts from its current value with a fresh timer, so a later slide does not
        // begin from an old start value.
        if (CTimeStep* step = Animator(root, axis)) {
            step->mRate = 0.5f;
            step->mStartValue = step->mCurrent;
            step->mTimer.Reset();
        }
    }
    // The rename field may be absent; StartRename and EndRename then answer kErrResourceNotFound
    // when they need it.
    if (CWidget* field = root->FindWidgetByID(kSwatchRenameID)) {
        auto* edit = new CVL2TextEdit;
        if (error err = KeepControl(edit, field, kSwatchRenameID))
            return err;
        if (CTxEdWidget* entry = edit->GetEditWidget()) {
            entry->SetMessageProc(RenameFieldMessage, this);
            entry->SetKeyDownProc(RenameFieldKeyDown, this);
        }
    }
    // LayoutFrame goes first because it measures the track, and the thumb sizing done during a
    // rebuild needs mTrackLength. The placed flag is cleared last, so the first OnShowing chooses
    // a position.
    LayoutFrame(0);
    SetViewMode(1, 0);
    root->SetUserData(kPlacedWord, 0);
    return kNoErr;
}

// The test of the kind is what makes the static_cast valid; the ID alone would not show that the
// control is a text edit.
CVL2TextEdit* CVL3SwatchFloater::GetRenameField() const
{
    for (int32_t i = 0; i < mControls.count; ++i)
        if (mControls[i]->GetKind() == kControlTextEdit && mControls[i]->GetID() == kSwatchRenameID)
            return static_cast<CVL2TextEdit*>(mControls[i]);
    return nullptr;
}

CVL2Control* CVL3SwatchFloater::FindControl(int32_t id) const
{
    for (int32_t i = 0; i < mControls.count; ++i)
        if (mControls[i]->GetWidget() && mControls[i]->GetWidget()->GetID() == id)
            return mControls[i];
    return nullptr;
}

int32_t CVL3SwatchFloater::ViewHeight() const
{
    CWidget* view = mList ? mList->GetParent() : nullptr;
    return view ? view->Height() : 0;
}

// In the grid the entry's widget is the chip itself; in the list it is a row with the chip
// somewhere inside.
CWidget* CVL3SwatchFloater::EntryChip(CVL2Button* entry) const
{
    CWidget* widget = entry ? entry->GetWidget() : nullptr;
    if (!widget)
        return nullptr;
    return widget->GetID() == kSwatchChipID ? widget : widget->FindWidgetByID(kSwatchChipID);
}

// An entry's control ID holds its swatch index. In list mode null can simply mean that the row is
// out of view and has not been made. The search is linear because rows join mEntries in the order
// they are made, not by index.
CVL2Button* CVL3SwatchFloater::FindEntry(int32_t index) const
{
    for (int32_t i = 0; i < mEntries.count; ++i)
        if (mEntries[i]->GetID() == index)
            return mEntries[i];
    return nullptr;
}

// Sets the layout's y as well as the rectangle, so that a later layout pass does not bring the old
// place back. The result of SyncListRows is dropped here; RebuildEntries calls it once more itself
// to learn of a failure.
void CVL3SwatchFloater::MoveList(int32_t y)
{
    mList->GetLayoutInfo().y = float(y);
    mList->SetPosition(mList->GetRect().left, y, 0);
    SyncListRows();
}

// ---- entries ----------------------------------------------------------------------------------

error CVL3SwatchFloater::RebuildEntries(int32_t update)
{
    if (!mList)
        return kErrResourceNotFound;
    int32_t n = 0;
    if (error err = QueryDocumentTarget(kMsgSwatchCount, this, MessageArg(&n)))
        return err;
    // With fewer swatches than before the entries are thrown away and made anew. With as many or
    // more, the existing ones are kept and filled again further down.
    if (n < GetEntryCount())
        RemoveAllEntries(0);

    if (mViewMode == 0) {
        int32_t h = 0;
        // Makes just the chips that are lacking: going from 3 swatches to 5 adds two. As the
        // button joins mEntries last, mEntries.count is the index of the chip being placed.
        while (mEntries.count < n) {
            // A chip that cannot be made, placed or bound ends the rebuild: no retry.
            CImWidget* chip = CImWidget::NewFromRes(kSwatchChipID);
            if (!chip)
                return kErrObjectCreation;
            chip->SetActive(1);
            if (mList->AddChild(chip, 0) != kNoErr) {
                delete chip;
                return kErrObjectCreation;
            }
            const fCPoint at = SwatchPalette::ChipPosition(mEntries.count, chip->Width(), chip->Height());
            chip->GetLayoutInfo().x = float(at.x);
            chip->GetLayoutInfo().y = float(at.y);
            chip->SetPosition(at.x, at.y, 0);
            auto* button = new CVL2Button;
            // After a failure the control is deleted before its widget, since it still refers to
            // that widget. DropEntry keeps the same order.
            if (!button || button->Attach(chip, this, nullptr, 0) != kNoErr ||
                mEntries.Add(button) != kNoErr) {
                delete button;
                mList->DeleteChild(chip, 0);
                return kErrObjectCreation;
            }
        }
        // Old chips are filled again too, since a swatch may have changed its colour without the
        // count changing. A swatch that cannot be queried leaves its chip as it was.
        for (int32_t k = 0; k < mEntries.count; ++k) {
            CSwatchInfo info{fCString(kNoSwatchName)};
            info.mIndex = k;
            if (QueryDocumentTarget(kMsgSwatch, this, MessageArg(&info)) != kNoErr)
                continue;
            mEntries[k]->SetID(k);
            CWidget* chip = mEntries[k]->GetWidget();
            h = chip->Height();
            // The plain art has to come back first: tinting computes from the pixels already
            // there, so a second tint would mix with the first colour.
            if (error err = ResetChipImage(chip, 0))
                return err;
            if (error err = TintChipImage(chip, info.mColour, 0))
                return err;
        }
        // No chip was measured when all the queries failed; the first chip's height then stands
        // in, so the list does not shrink to nothing but gaps.
        if (h == 0 && mEntries.count > 0)
            h = mEntries[0]->GetWidget()->Height();
        SetListHeight(SwatchPalette::GridHeight(n, h), 0);
    } else {
        // Rows all come from one layout, so row k spans [k h, (k + 1) h) and the
        // list's height follows from the count; only the rows in view are made.
        mListCount = n;
        for (int32_t i = 0; i < mEntries.count; ++i)
            if (error err = FillListRow(mEntries[i], mEntries[i]->GetID()))
                return err;
        // The list's height needs a row's height, and just a real row can give it. Row 0 is
        // therefore made ahead of the others; it joins mEntries, so the later sync does not make
        // it again.
        if (n > 0 && mRowHeight == 0 && !FindEntry(0))
            if (error err = MakeListRow(0))
                return err;
        // While this count is above 0, SyncListRows does nothing. Otherwise SetListHeight and
        // MoveList would make rows for a scroll position that is left a moment later. Twelve rows
        // of 24 pixels give a height of 12 * 24 + 5 = 293.
        ++mRowsHeld;
        SetListHeight(n > 0 ? n * mRowHeight + 5 : 5, 0);
        MoveList(0);
        --mRowsHeld;
        if (error err = SyncListRows())
            return err;
    }
    // Both modes end scrolled to the top, so a caller that wants a certain swatch in view has to
    // scroll to it after the rebuild.
    MoveList(0);
    PlaceThumb(0);
    if (update && mRootWidget)
        mRootWidget->Invalidate(1);
    return kNoErr;
}

// Also gives the entry its index. A failed query counts as success and leaves label, colour and ID
// as they were, so one unreadable swatch does not stop a rebuild.
error CVL3SwatchFloater::FillListRow(CVL2Button* entry, int32_t k)
{
    CSwatchInfo info{fCString(kNoSwatchName)};
    info.mIndex = k;
    if (QueryDocumentTarget(kMsgSwatch, this, MessageArg(&info)) != kNoErr)
        return kNoErr;
    entry->SetID(k);
    SetEntryLabel(entry, info.mName);
    CWidget* chip = EntryChip(entry);
    if (error err = ResetChipImage(chip, 0))
        return err;
    return TintChipImage(chip, info.mColour, 0);
}

error CVL3SwatchFloater::MakeListRow(int32_t k)
{
    CWidget* row = NewWidgetFromRes<CCoWidget>(kSwatchRowID, nullptr, nullptr);
    if (!row)
        return kErrObjectCreation;
    if (auto* colour = dynamic_cast<CCoWidget*>(row))
        colour->SetBlendMode(5, 0);
    // While mRowHeight is 0 this gives 0 for any k, so the first row made after a reset must be
    // row 0. RebuildEntries sees to that, and SyncListRows makes no rows without a height.
    const int32_t y = k * mRowHeight;
    // Placed before it joins the list, so that joining lays it out once.
    row->GetLayoutInfo().x = 0.0f;
    row->GetLayoutInfo().y = float(y);
    if (mList->AddChild(row, 0) != kNoErr) {
        delete row;
        return kErrObjectCreation;
    }
    row->SetPosition(0, y, 0);
    if (mRowHeight == 0)
        mRowHeight = row->Height();
    auto* button = new CVL2Button;
    // The index is passed on attaching because FillListRow may return before it sets the ID, and
    // FindEntry and SyncListRows need it.
    if (!button || button->Attach(row, this, nullptr, k) != kNoErr || mEntries.Add(button) != kNoErr) {
        delete button;
        mList->DeleteChild(row, 0);
        return kErrObjectCreation;
    }
    // A later swatch's row stands in front of an earlier one's, as when all the
    // rows were added in order (added rows go to the front).
    CVL2Button* next = nullptr;
    // Finds the held row with the smallest index above k. With rows 3, 4 and 6 held, making row 5
    // finds row 6, and row 5 goes behind it. Without this, scrolling up would put earlier rows in
    // front of later ones.
    for (int32_t i = 0; i < mEntries.count; ++i) {
        const int32_t id = mEntries[i]->GetID();
        if (id > k && (!next || id < next->GetID()))
            next = mEntries[i];
    }
    if (next && next->GetWidget())
        mList->MoveChildBehind(row, next->GetWidget(), 0);
    return FillListRow(button, k);
}

error CVL3SwatchFloater::SyncListRows()
{
    // Does nothing in the grid, whose chips all exist at once, or while RebuildEntries holds the
    // rows.
    if (mViewMode != 1 || !mList || mRowsHeld)
        return kNoErr;
    // The range is half open, first included and last not. Left at 0 and 0 for an empty or
    // unmeasured list, it makes the loop below drop all entries.
    int32_t first = 0, last = 0;
    if (mListCount > 0 && mRowHeight > 0) {
        // One row beyond each edge of the view, for what a row draws outside itself.
        const int32_t top = -mList->GetRect().top, bottom = top + ViewHeight();
        // With rows of 20, the list's top at -50 and a view 100 high, top is 50 and bottom 150:
        // first = 50 / 20 - 1 = 1 and last = 169 / 20 + 1 = 9, so rows 1 to 8 are held while 2 to
        // 7 show. The second branch rounds a negative top downwards, since integer division would
        // round it towards 0.
        first = std::max(0, (top >= 0 ? top / mRowHeight : -((mRowHeight - 1 - top) / mRowHeight)) - 1);
        last = std::min(mListCount, (bottom + mRowHeight - 1) / mRowHeight + 1);
    }
    // Runs backwards because RemoveAt moves later elements down. The entry leaves the array before
    // DropEntry, which may delete it at once.
    for (int32_t i = mEntries.count - 1; i >= 0; --i) {
        CVL2Button* button = mEntries[i];
        if (button->GetID() < first || button->GetID() >= last) {
            mEntries.RemoveAt(i);
            DropEntry(button);
        }
    }
    for (int32_t k = first; k < last; ++k)
        if (!FindEntry(k))
            if (error err = MakeListRow(k))
                return err;
    return kNoErr;
}

// Accepts null, which EndRename passes when the renamed row is no longer held. An unnamed swatch
// shows the default text, fainter (50 against 180), so that it does not look like a chosen name.
void CVL3SwatchFloater::SetEntryLabel(CVL2Button* entry, const fCString& name)
{
    CWidget* row = entry ? entry->GetWidget() : nullptr;
    auto* label = row ? dynamic_cast<CTxWidget*>(row->FindWidgetByID(kSwatchNameID)) : nullptr;
    if (!label)
        return;
    if (IsUnnamed(name)) {
        label->SetString(TableText(kStrSwatchDefaultName, 0, u"%%"), 1, 0);
        label->SetOpacity(50, 0);
    } else {
        label->SetString(name, 1, 0);
        label->SetOpacity(180, 0);
    }
    label->SetVisible(1, 0);
    label->Invalidate(0);
}

void CVL3SwatchFloater::BuryEntries()
{
    for (int32_t i = 0; i < mBuried.count; ++i) {
        CVL2Button* button = mBuried[i];
        // Widget and parent are fetched through the control, so both must be read before it is
        // deleted.
        CWidget* widget = button->GetWidget();
        CWidget* parent = widget ? widget->GetParent() : nullptr;
        delete button;
        if (parent)
            parent->DeleteChild(widget, 0);
    }
    mBuried.RemoveAll();
}

// The entry may be gone on return, so the caller also has to take it out of mEntries.
void CVL3SwatchFloater::DropEntry(CVL2Button* button)
{
    // The entry whose click is being handled must outlive it.
    if (mInClick && button->GetWidget() && mBuried.Add(button) == kNoErr) {
        // Hidden and inactive until the heartbeat calls BuryEntries after the click.
        button->GetWidget()->SetVisible(0, 0);
        button->GetWidget()->SetActive(0);
        return;
    }
    CWidget* widget = button->GetWidget();
    CWidget* parent = widget ? widget->GetParent() : nullptr;
    if (!widget) {
        delete button;
    } else if (!parent) {
        delete button;
        delete widget;
    } else {
        // The control goes first: it takes its procs back from a live widget.
        delete button;
        // A widget the parent does not give up is at least hidden, so no stray chip or row stays
        // on show.
        if (parent->DeleteChild(widget, 0) != kNoErr)
            widget->SetVisible(0, 0);
    }
}

error CVL3SwatchFloater::RemoveAllEntries(int32_t update)
{
    for (int32_t i = 0; i < mEntries.count; ++i)
        DropEntry(mEntries[i]);
    // Emptied before MoveList below, whose SyncListRows walks mEntries and would meet entries
    // already dropped. With mListCount at 0 as well, it makes no new rows either.
    mEntries.RemoveAll();
    // Measured again by the next row made, should its layout have changed.
    mListCount = 0;
    mRowHeight = 0;
    if (mList)
        MoveList(0);
    SetListHeight(0, 0);
    if (update && mRootWidget)
        mRootWidget->Invalidate(1);
    return kNoErr;
}

// Copies the untinted art over the chip's own pixels. A null chip, or one that is not an image
// widget, gives kErrResourceNotFound, so a row layout without a chip makes FillListRow fail.
error CVL3SwatchFloater::ResetChipImage(CWidget* chip, int32_t update)
{
    auto* image = dynamic_cast<CImWidget*>(chip);
    if (!image)
        return kErrResourceNotFound;
    CImage* base = CImage::CreateFromRes(kSwatchChipImageID);
    if (!base)
        return kErrObjectCreation;
    if (image->Image()) {
        image->Decompress();
        if (error err = CopyImage(image->Image(), base))
            return err;
    }
    image->RefreshEffects(0);
    chip->Invalidate(update);
    return kNoErr;
}

// Recolours the pixels in place and notes the colour in the chip's user words. A chip without
// usable pixels, or one that cannot be locked, counts as success and goes without a tint.
error CVL3SwatchFloater::TintChipImage(CWidget* chip, CPixel colour, int32_t update)
{
    auto* widget = dynamic_cast<CImWidget*>(chip);
    CImage* image = widget ? widget->Image() : nullptr;
    if (!image || !image->IsAllocated() || image->GetWidth() <= 0 || image->GetHeight() <= 0)
        return kNoErr;
    widget->Decompress();
    void* base = nullptr;
    if (image->Lock(&base) != kNoErr || !base)
        return kNoErr;
    const uint32_t c = colour.value;
    const int32_t width = image->GetWidth(), height = image->GetHeight();
    const int64_t rowBytes = image->GetRowBytes();
    for (int32_t y = 0; y < height; ++y) {
        // Rows are found by the image's row bytes, not by its width: a chip 30 pixels wide has 120
        // bytes of pixels, but its rows may lie further apart.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(base) + int64_t(y) * rowBytes);
        for (int32_t x = 0; x < width; ++x)
            row[x] = SwatchPalette::TintPixel(row[x], c);
    }
    image->Unlock();
    chip->SetUserData(kTintedWord, 1);
    chip->SetUserData(kColourWord, int32_t(c));
    chip->Invalidate(update);
    return kNoErr;
}

error CVL3SwatchFloater::SetViewMode(int32_t mode, int32_t update)
{
    if (mode == mViewMode)
        return kNoErr;
    mViewMode = mode;
    CBlitLock lock(PaneHost::Backdrop());
    // Grid entries are bare chips and list entries whole rows, so none can be carried over from
    // one mode to the other.
    RemoveAllEntries(0);
    for (int32_t i = 0; i < mControls.count; ++i) {
        const int32_t id = mControls[i]->GetID();
        if (id == kSwatchGridButtonID || id == kSwatchListButtonID) {
            // True for the button that belongs to the mode. In mode 0 the grid button compares
            // true with true and lights up, the list button false with true and goes out.
            const bool on = (id == kSwatchGridButtonID) == (mode == 0);
            if (on)
                mControls[i]->SetHighlight(1, 1, 0);
            else
                mControls[i]->ClearHighlight();
        }
    }
    error err = kNoErr;
    // A hidden palette is left without entries; OnShowing or a swatch message fills it later.
    if (IsVisible())
        err = RebuildEntries(0);
    lock.Restore();
    if (update && mRootWidget)
        mRootWidget->Invalidate(1);
    return err;
}

// ---- renaming -----------------------------------------------------------------------------------

error CVL3SwatchFloater::StartRename(int32_t index, int32_t update)
{
    CVL2Button* entry = FindEntry(index);
    // A list row out of view is made by scrolling it in.
    if (!entry && mViewMode == 1 && index >= 0 && index < mListCount) {
        if (error err = ScrollSwatchIntoView(index, nullptr, 0))
            return err;
        entry = FindEntry(index);
    }
    if (!entry)
        return kNoErr;
    CVL2TextEdit* field = GetRenameField();
    CTxEdWidget* edit = field ? field->GetEditWidget() : nullptr;
    if (!field || !edit || !field->GetWidget())
        return kErrResourceNotFound;
    // An entry that exists may still lie partly or just outside the view, because rows beyond the
    // edges are held too. The field is placed from the row's rectangle, so the scrolling has to be
    // done first.
    if (error err = ScrollSwatchIntoView(index, entry, 0))
        return err;
    CWidget* fieldWidget = field->GetWidget();
    CWidget* row = entry->GetWidget();
    // Centres the field on the row: a row at 48 with a height of 24 and a field of 18 give 48 + 3
    // = 51. The point is in the list's coordinates and goes through the root's to those of the
    // field's parent.
    fCPoint at(0, row->GetRect().top + (row->Height() - fieldWidget->Height()) / 2);
    mList->LocalToRoot(at);
    if (CWidget* parent = fieldWidget->GetParent())
        parent->RootToLocal(at);
    fieldWidget->SetPosition(fieldWidget->GetRect().left, at.y, 0);
    fieldWidget->SetVisible(1, 0);
    fieldWidget->BringToFront(0);

    // The result of the query is not needed: on failure the info still holds kNoSwatchName and the
    // field shows the default name.
    CSwatchInfo info{fCString(kNoSwatchName)};
    info.mIndex = index;
    QueryDocumentTarget(kMsgSwatch, this, MessageArg(&info));
    // Laid out anew (resize 1): without a layout the selected name draws as a black
    // block with no letters.
    edit->SetString(IsUnnamed(info.mName) ? TableText(kStrSwatchDefaultName, 0, u"%%") : info.mName, 1, 0);
    if (update && mRootWidget)
        mRootWidget->Invalidate(1);
    edit->SetFocus(1);
    edit->SelectAll(1);
    mRenaming = 1;
    // Being modal is how the field learns of presses outside it; they arrive in RenameFieldMessage
    // and end the renaming.
    if (CBackdrop* backdrop = PaneHost::Backdrop())
        backdrop->PushModalPassHeartbeat(edit);
    // The index is kept on the field and not taken from the row, which may be dropped by scrolling
    // before EndRename needs it.
    fieldWidget->SetUserData(kRenameIndexWord, index);
    return kNoErr;
}

error CVL3SwatchFloater::EndRename(int32_t commit, int32_t update)
{
    CVL2TextEdit* field = GetRenameField();
    CTxEdWidget* edit = field ? field->GetEditWidget() : nullptr;
    if (!field || !edit || !field->GetWidget())
        return kErrResourceNotFound;
    if (!mRenaming)
        return kNoErr;
    // Cleared before modal state and focus are undone, so a call that came back here through
    // either of them would return at once.
    mRenaming = 0;
    CBackdrop* backdrop = PaneHost::Backdrop();
    if (backdrop) {
        // Pops just its own entry: with another widget on top, PopModal would end that one's modal
        // state.
        if (backdrop->GetTopModal() == edit)
            backdrop->PopModal();
        backdrop->SetFocusChild(nullptr, nullptr, 0);
    }
    field->GetWidget()->SetVisible(0, 0);
    if (commit) {
        const int32_t index = field->GetWidget()->GetUserData(kRenameIndexWord);
        CSwatchInfo info{fCString(kNoSwatchName)};
        info.mIndex = index;
        // The swatch is read afresh because the message carries the whole info; sending a name
        // alone would lose the colour.
        if (QueryDocumentTarget(kMsgSwatch, this, MessageArg(&info)) == kNoErr) {
            fCString name = edit->String();
            // An emptied field or the untouched default text is stored as the marker, so the
            // displayed placeholder does not become a real name in the document.
            if (name.IsEmpty() || name == TableText(kStrSwatchDefaultName, 0, u"%%"))
                name = fCString(kNoSwatchName);
            info.mIndex = index;
            info.mName = name;
            // Sending the name can bring kMsgSwatch back to HandleMessage, whose rebuild would
            // scroll the list to the top. With the flag set, just the one label is changed.
            mRebuildSuppressed = 1;
            const error err = SendToDocumentTarget(kMsgSwatch, this, MessageArg(&info));
            mRebuildSuppressed = 0;
            if (err == kNoErr)
                SetEntryLabel(FindEntry(index), name);
            else
                ShowError(err, kStrSwatchRenameFailed);
        }
    }
    if (update && mRootWidget)
        mRootWidget->Invalidate(1);
    return kNoErr;
}

// Return and Enter store the name, Escape drops it, and other keys go to the editor. Naming the
// class in that last call picks the editor's own handler directly, past any override.
error CVL3SwatchFloater::RenameFieldKeyDown(void* user, CWidget* widget, CWidget*& out, int32_t key)
{
    auto* pane = static_cast<CVL3SwatchFloater*>(user);
    out = widget;
    if (!pane)
        return kNoErr;
    if (key == kKeyReturnCode || key == kKeyEnterCode)
        return pane->EndRename(1, 1);
    if (key == kKeyEscapeCode)
        return pane->EndRename(0, 1);
    auto* edit = dynamic_cast<CTxEdWidget*>(widget);
    if (!edit)
        return kNoErr;
    CWidget* taken = nullptr;
    return edit->CTxEdWidget::OnKeyDown(taken, key);
}

int32_t CVL3SwatchFloater::RenameFieldMessage(void* user, CWidget* widget, MessageID id, void*, int64_t b)
{
    auto* pane = static_cast<CVL3SwatchFloater*>(user);
    if (!pane ||
        (id != kMsgModalLButtonOutside && id != kMsgModalMButtonOutside && id != kMsgModalRButtonOutside))
        return 0;
    // The press point, in the coordinates of the field's parent, back to the root's.
    fCPoint at(0, 0);
    if (const auto* p = MessageArgPointer<const fCPoint>(b))
        at = *p;
    if (CWidget* parent = widget ? widget->GetParent() : nullptr)
        parent->LocalToRoot(at);
    // The press point has been converted by now, and the renaming has to end before the press is
    // sent on: while the field is still modal, the press would come back here instead of reaching
    // its target.
    pane->EndRename(1, 1);
    // The press still acts on what it hit.
    if (CBackdrop* backdrop = PaneHost::Backdrop()) {
        CWidget* out = nullptr;
        if (id == kMsgModalLButtonOutside)
            backdrop->DispatchLButtonDown(out, at);
        else if (id == kMsgModalMButtonOutside)
            backdrop->DispatchMButtonDown(out, at);
        else
            backdrop->DispatchRButtonDown(out, at);
    }
    return 1;
}

// ---- scrolling ----------------------------------------------------------------------------------

error CVL3SwatchFloater::SizeThumb(int32_t update)
{
    if (!mThumb || !mList)
        return kErrResourceNotFound;
    const int32_t H = ViewHeight(), L = mList->Height();
    // A list that fits needs no thumb. It is hidden and keeps its old length and place, and
    // PlaceThumb leaves it alone in the same case.
    if (L <= H) {
        mThumb->SetVisible(0, update);
        return kNoErr;
    }
    mThumb->SetVisible(1, 0);
    const int32_t length = LayerStack::ThumbHeight(H, mTrackLength, L);
    // The picture is stretched again just when the length changes, since scrolling alone leaves it
    // the same.
    if (length != mThumb->Height()) {
        mThumb->GetLayoutInfo().height = float(length);
        mThumb->SetSize(mThumb->Width(), length, 0);
        if (auto* image = dynamic_cast<CImWidget*>(mThumb); image && image->Image() && mThumbImage) {
            image->Decompress();
            StretchImage3Slice(image->Image(), mThumbImage, 0, 0);
            image->RefreshEffects(0);
        }
    }
    mThumb->Invalidate(update);
    return kNoErr;
}

error CVL3SwatchFloater::PlaceThumb(int32_t update)
{
    if (!mThumb || !mList)
        return kErrResourceNotFound;
    const int32_t H = ViewHeight(), L = mList->Height();
    if (L <= H)
        return kNoErr;
    // Uses the thumb's present height, so SizeThumb has to run before this whenever the list or
    // the view has changed size.
    const int32_t top = LayerStack::ThumbTop(mList->GetRect().top, mTrackLength, mThumb->Height(), L, H);
    mThumb->GetLayoutInfo().y = float(top);
    mThumb->SetPosition(mThumb->GetRect().left, top, update);
    return kNoErr;
}

error CVL3SwatchFloater::SetListHeight(int32_t height, int32_t update)
{
    if (!mList)
        return kErrResourceNotFound;
    mList->GetLayoutInfo().height = float(height);
    mList->SetSize(mList->Width(), height, 0);
    const int32_t H = ViewHeight();
    // Keeps the view filled after the change. In a view of 200, a list at -150 cut to 300 would
    // end at 150, so it moves to 200 - 300 = -100. A list of 100 would get 200 - 100 = 100 and is
    // brought back to 0.
    int32_t y = mList->GetRect().top;
    if (mList->GetRect().bottom < H)
        y = H - height;
    if (y > 0)
        y = 0;
    MoveList(y);
    SizeThumb(0);
    PlaceThumb(0);
    if (update && mRootWidget)
        mRootWidget->Invalidate(1);
    return kNoErr;
}

// To be called after the root's children have new sizes. It corrects the scroll position as
// SetListHeight does, though the view has changed here and not the list, then fits frame, track,
// thumb and glow.
error CVL3SwatchFloater::Relayout(int32_t update)
{
    if (!mList)
        return kErrResourceNotFound;
    const int32_t H = ViewHeight();
    int32_t y = mList->GetRect().top;
    if (mList->GetRect().bottom < H)
        y = H - mList->Height();
    if (y > 0)
        y = 0;
    MoveList(y);
    const error err = LayoutFrame(0);
    RefreshGlow(nullptr);
    if (update && mRootWidget)
        mRootWidget->Invalidate(1);
    return err;
}

error CVL3SwatchFloater::ScrollSwatchIntoView(int32_t index, CVL2Button* entry, int32_t update)
{
    if (!entry)
        entry = FindEntry(index);
    if (!mList)
        return kNoErr;
    fCRect row;
    // Without a made row the rectangle is worked out from the index, which is possible because
    // list rows are equally high. This lets StartRename scroll to a row that does not exist yet;
    // MoveList then makes it.
    if (entry && entry->GetWidget())
        row = entry->GetWidget()->GetRect();
    else if (mViewMode == 1 && index >= 0 && index < mListCount && mRowHeight > 0)
        row = fCRect(0, index * mRowHeight, mList->Width(), (index + 1) * mRowHeight);
    else
        return kNoErr;
    const int32_t listTop = mList->GetRect().top;
    const int32_t top = row.top + listTop;
    const int32_t bottom = row.bottom + listTop;
    const int32_t H = ViewHeight();
    // Moves no further than needed. With the list at -40, a row from 24 to 48 shows at -16, so the
    // list goes to -24 and the row to 0. In a view of 100, a row ending at 148 shows its end at
    // 108, so the list goes to -48.
    if (top < 0)
        MoveList(listTop - top);
    else if (bottom > H)
        MoveList(listTop - (bottom - H));
    PlaceThumb(0);
    if (update && mRootWidget)
        mRootWidget->Invalidate(1);
    return kNoErr;
}

error CVL3SwatchFloater::ThumbDrag(void* user, CWidget* widget, CWidget*& out, fCPoint& point)
{
    auto* pane = static_cast<CVL3SwatchFloater*>(user);
    out = widget;
    if (!pane || !widget || !pane->mList)
        return kNoErr;
    PaneScroll::DragThumb(widget, point, pane->ViewHeight(), pane->mList->Height(), pane->mRootWidget,
                          [pane](int32_t top) { pane->MoveList(top); });
    return kNoErr;
}

error CVL3SwatchFloater::ListDrag(void* user, CWidget* widget, CWidget*& out, fCPoint&)
{
    auto* pane = static_cast<CVL3SwatchFloater*>(user);
    out = widget;
    if (!pane)
        return kNoErr;
    // Here the list is what the pointer drags, so the thumb has to be moved after it; in ThumbDrag
    // just the list needs moving.
    PaneScroll::DragList(widget, pane->ViewHeight(), pane->mRootWidget, [pane](int32_t top) {
        pane->MoveList(top);
        pane->PlaceThumb(0);
    });
    return kNoErr;
}

// ---- frame and glow -----------------------------------------------------------------------------

error CVL3SwatchFloater::LayoutFrame(int32_t update)
{
    auto* root = dynamic_cast<CImWidget*>(mRootWidget);
    if (!root)
        return kErrResourceNotFound;
    CImage* frame = CImage::CreateFromRes(kSwatchFrameImageID);
    if (!frame)
        return kErrObjectCreation;
    if (root->Image()) {
        root->Decompress();
        if (error err = StretchImage9Slice(root->Image(), frame, 0))
            return err;
    }
    root->RefreshEffects(0);
    root->ClearOpaqueRegion();
    // The top and bottom 10 pixels are left out of the opaque area, so what lies behind the
    // frame's ends still has to be drawn there.
    root->AddOpaqueRect(fCRect(0, 10, root->Width(), root->Height() - 10));
    root->SetOpaqueBlit(0);
    auto* track = dynamic_cast<CImWidget*>(root->FindWidgetByID(kSwatchTrackID));
    if (track) {
        if (CImage* art = CImage::CreateFromRes(kSwatchTrackImageID); art && track->Image()) {
            track->Decompress();
            StretchImage3Slice(track->Image(), art, 0, 0);
            track->RefreshEffects(0);
        }
        // Has to be known before SizeThumb and PlaceThumb below, which work out the thumb's length
        // and place from it.
        mTrackLength = track->Height() - 10;
    }
    SizeThumb(0);
    PlaceThumb(0);
    if (update)
        root->Invalidate(1);
    return kNoErr;
}

error CVL3SwatchFloater::RefreshGlow(CWidget* widget)
{
    if (!widget && mRootWidget)
        widget = mRootWidget->FindWidgetByID(kSwatchAddID);
    if (!widget || !mRootWidget)
        return kErrResourceNotFound;
    CWidgetEffectBase* glow = mRootWidget->GetEffectLayer2(1);
    if (!glow)
        return kNoErr;
    // The glow is built again for the root's present size, so this has to run after each change of
    // height. For a root 300 high and a button of 30, the rectangle below covers 0 to 270 and
    // leaves the lowest 30 to the glow.
    glow->Rebuild();
    mRootWidget->UpdateEffect(glow, 0);
    glow->Refresh(0);
    // The glow lights only the band of the add button along the bottom.
    glow->InvalidateRect(fCRect(0, 0, mRootWidget->Width(), mRootWidget->Height() - widget->Height()), 1);
    return kNoErr;
}

error CVL3SwatchFloater::AddButtonHeartbeat(void* user, CWidget* widget)
{
    auto* pane = static_cast<CVL3SwatchFloater*>(user);
    // The place where buried entries are deleted: mInClick is 0 here, so no click handler is still
    // using one of them.
    if (pane && !pane->mInClick && pane->mBuried.count > 0)
        pane->BuryEntries();
    CTimeStep* step = Animator(widget, 0);
    if (!pane || !step || !pane->mRootWidget)
        return kNoErr;
    CWidget* under = PaneHost::WidgetUnderPointer();
    // The button's icon and label are its children, and being over one of them counts as being
    // over the button.
    const bool over = under && (under == widget || under->GetParent() == widget);
    const float target = over ? 80.0f : 0.0f;
    // Acts just when the pointer enters or leaves. Starting from the current value lets a fade
    // turn round halfway without a jump: left at 30 on the way to 80, it goes from 30 back to 0.
    if (step->mTarget != target) {
        step->mTarget = target;
        step->mRate = over ? 2.6f : 3.6f;
        step->mStartValue = step->mCurrent;
        step->mTimer.Reset();
        step->mRunning = 1;
    }
    const int32_t opacity = SwatchPalette::RoundHalfAway(step->mRunning ? step->Evaluate() : step->mCurrent);
    if (CWidgetEffectBase* glow = pane->mRootWidget->GetEffectLayer2(1);
        glow && glow->GetOpacity() != opacity)
        glow->SetOpacity(opacity, 1);
    // Burying waits for the click to end, which input wakes; the glow animates.
    CTickDue::NowIf(step->mRunning || pane->mBuried.count > 0);
    return kNoErr;
}

// ---- moving and sizing --------------------------------------------------------------------------

void CVL3SwatchFloater::JumpSlideAnimators(fCPoint point)
{
    // Puts both animators at rest on the new place. Without this they would keep the old
    // coordinates, and the next slide would begin from there.
    for (uint32_t axis = 0; axis < 2; ++axis) {
        if (CTimeStep* step = Animator(mRootWidget, axis)) {
            const float value = float(axis == 0 ? point.x : point.y);
            step->mCurrent = step->mTarget = step->mStartValue = value;
            step->mRunning = 0;
            step->mTimer.Reset();
        }
    }
}

error CVL3SwatchFloater::HandleDrag(void* user, CWidget* widget, CWidget*& out, fCPoint&)
{
    auto* pane = static_cast<CVL3SwatchFloater*>(user);
    out = widget;
    CBackdrop* backdrop = PaneHost::Backdrop();
    CWidget* root = pane ? pane->mRootWidget : nullptr;
    if (!root || !backdrop || !root->GetParent())
        return kNoErr;
    CHideAllCursors hidden;
    root->BringToFront(1);
    auto* shadow = dynamic_cast<CWidgetEffectShadow*>(root->GetEffect(0));
    if (shadow) {
        shadow->SetRadius(8.0f, 0);
        shadow->SetOffset(fCPoint(5, 5), 0);
        root->UpdateEffect(shadow, 1);
    }
    // The result is kept because PopModal must match a push that worked.
    const bool pushed = backdrop->PushModal(widget) == kNoErr;
    CViewInputState& input = PaneHost::Input();
    fCPoint previous = input.GetMousePosition();
    while (input.IsButtonDown()) {
        input.RunOneTick();
        const fCPoint p = input.GetMousePosition();
        if (p == previous)
            continue;
        CWidget* parent = root->GetParent();
        // Adds the pointer's step to the palette's present place and not to where the drag began.
        // When the pointer overshoots an edge by 30 pixels and comes back by 10, the palette
        // leaves the edge by 10 at once.
        const fCPoint moved(root->GetRect().left + p.x - previous.x, root->GetRect().top + p.y - previous.y);
        const fCPoint at = SwatchPalette::ClampDrag(moved, fCPoint(root->Width(), root->Height()),
                                                    fCPoint(parent->Width(), parent->Height()));
        MoveRoot(root, at, 1);
        pane->JumpSlideAnimators(at);
        previous = p;
    }
    if (pushed)
        backdrop->PopModal();
    root->Invalidate(0);
    // Back to the resting shadow after the larger, further offset one shown during the drag.
    if (shadow) {
        shadow->SetRadius(5.0f, 0);
        shadow->SetOffset(fCPoint(3, 3), 0);
        root->UpdateEffect(shadow, 1);
    }
    return kNoErr;
}

// Answers kNoErr for a control that is no grip, which leaves the press to its usual handling, and
// kErrHandled for a grip.
error CVL3SwatchFloater::ResizeDrag(CVL2Control* control)
{
    CWidget* grip = control ? control->GetWidget() : nullptr;
    if (!grip || (grip->GetID() != kSwatchTopGripID && grip->GetID() != kSwatchBottomGripID))
        return kNoErr;
    CBackdrop* backdrop = PaneHost::Backdrop();
    CWidget* root = mRootWidget;
    if (!backdrop || !root)
        return kErrHandled;
    CHideAllCursors hidden;
    const bool pushed = backdrop->PushModal(grip) == kNoErr;
    CViewInputState& input = PaneHost::Input();
    int32_t lastY = input.GetMousePosition().y;
    while (input.IsButtonDown()) {
        input.RunOneTick();
        const int32_t y = input.GetMousePosition().y;
        if (y == lastY)
            continue;
        const int32_t height =
            SwatchPalette::ResizeHeight(root->Height(), y - lastY, root->GetRect().top, backdrop->Height());
        // Taken over before the height is compared, so movement beyond a limit is not saved up:
        // the palette follows as soon as the pointer turns back.
        lastY = y;
        if (height == root->Height())
            continue;
        root->GetLayoutInfo().height = float(height);
        root->SetSize(root->Width(), height, 0);
        // The layout passes the new height on to the list's view and the track; Relayout reads
        // both, so it comes after.
        root->RecalcLayout(0);
        Relayout(1);
    }
    if (pushed)
        backdrop->PopModal();
    return kErrHandled;
}

error CVL3SwatchFloater::SetPosition(fCPoint previousSize, int32_t update)
{
    CBackdrop* backdrop = PaneHost::Backdrop();
    // Hidden palettes stay; a window that had no size gives no fraction to keep.
    if (!mRootWidget || !backdrop || !IsVisible() || previousSize.x <= 0 || previousSize.y <= 0)
        return kNoErr;
    const fCPoint at = SwatchPalette::KeepPlace(mRootWidget->GetRect(), previousSize,
                                                fCPoint(backdrop->Width(), backdrop->Height()));
    JumpSlideAnimators(at);
    MoveRoot(mRootWidget, at, update);
    return kNoErr;
}

error CVL3SwatchFloater::OnShowing(int32_t, int32_t, int64_t arg)
{
    CWidget* root = mRootWidget;
    if (!root)
        return kErrResourceNotFound;
    // Done once, at the first showing; later the palette keeps the place the user gave it. With
    // the picker at (800, 500) and a palette of 200 by 300 the place is (650, 250), so that the
    // two overlap by 50 pixels each way at the picker's corner.
    if (root->GetUserData(kPlacedWord) == 0) {
        root->SetUserData(kPlacedWord, 1);
        const fCRect picker = RootRect(kColPickResourceID);
        fCPoint at(picker.left - root->Width() + 50, picker.top - root->Height() + 50);
        // Without a colour picker in place the palette still lands inside the window.
        if (CWidget* parent = root->GetParent())
            at = SwatchPalette::ClampDrag(at, fCPoint(root->Width(), root->Height()),
                                          fCPoint(parent->Width(), parent->Height()));
        MoveRoot(root, at, 0);
        JumpSlideAnimators(at);
    }
    if (arg != 1)
        return RebuildEntries(0);
    return kNoErr;
}

// Before a slide into state 1 it notes the present place as state 0, to have somewhere to return
// to, and sets the docked place: a free gap between the other panes, with 20 pixels showing above
// the bottom edge.
error CVL3SwatchFloater::OnSlideStart(int32_t state, int32_t)
{
    CWidget* root = mRootWidget;
    if (state != 1 || !root || !root->GetParent())
        return kNoErr;
    const fCRect r = root->GetRect();
    mStatePosition0 = fCRPoint(float(r.left), float(r.top));
    const int32_t x = SwatchPalette::DockX(RootRect(kToolPickerResourceID), RootRect(kToolboxResourceID),
                                           RootRect(kColPickResourceID), r.left, r.right);
    mStatePosition1 = fCRPoint(float(x), float(root->GetParent()->Height() - kBottomMargin));
    return kNoErr;
}

error CVL3SwatchFloater::Open(int32_t animate, int32_t redraw, int64_t, fCCmdTarget* newOwner)
{
    return Show(animate, redraw, 1, newOwner);
}

error CVL3SwatchFloater::Close(int32_t animate, int32_t redraw, int64_t)
{
    return Hide(animate, redraw, 1);
}

// ---- messages, clicks and menus -----------------------------------------------------------------

error CVL3SwatchFloater::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform)
{
    switch (id) {
    case kMsgControlClicked:
        // While this is above 0, dropped entries are buried instead of deleted, since the clicked
        // control may be one of them. It is a count, so a click handled inside another does not
        // end the protection early.
        ++mInClick;
        OnControlClicked(static_cast<CVL2Control*>(sender));
        --mInClick;
        return kNoErr;
    case kMsgControlPressed:
        return ResizeDrag(static_cast<CVL2Control*>(sender));
    case kMsgControlRightClicked:
        ShowSwatchMenu(static_cast<CVL2Control*>(sender));
        return kNoErr;
    case kMsgPopupChoice:
        if (!sender)
            return kNoErr;
        OnMenuChoice(int32_t(arg));
        return kErrHandled;
    case kMsgNewProject:
    case kMsgOpenDocument:
        // The flag is set while EndRename sends a new name; the swatch messages below respect it
        // too.
        if (!mRebuildSuppressed && mRootWidget)
            RebuildEntries(0);
        return kNoErr;
    case kMsgSwatchesLoaded:
        // A swatch file loaded: entries that cannot be made are told, with why.
        if (!mRebuildSuppressed && mRootWidget)
            if (error err = RebuildEntries(0))
                ShowError(err, kStrSwatchRebuildFailed);
        return kNoErr;
    case kMsgSwatch:
        // The same ID serves to ask for a swatch and to store one, so entries are rebuilt just for
        // messages with perform set.
        if (perform && !mRebuildSuppressed && mRootWidget)
            RebuildEntries(0);
        return kNoErr;
    case kMsgRemoveSwatch:
        if (!mRebuildSuppressed && mRootWidget)
            if (error err = RebuildEntries(1))
                ShowError(err, kStrSwatchRebuildFailed);
        return kNoErr;
    default:
        return kNoErr;
    }
}

error CVL3SwatchFloater::OnControlClicked(CVL2Control* control)
{
    CWidget* widget = control ? control->GetWidget() : nullptr;
    if (!widget)
        return kNoErr;
    switch (widget->GetID()) {
    case kSwatchGridButtonID:
        return SetViewMode(0, 1);
    case kSwatchListButtonID:
        return SetViewMode(1, 1);
    case kSwatchCloseID:
    case kSwatchOwnCloseID:
        return Hide(1, 1, 0);
    case kSwatchRowID:
    case kSwatchChipID: {
        const int32_t index = control->GetID();
        // A click with the Option key removes the swatch. The rebuild that may follow drops the
        // very entry that was clicked, which mInClick keeps alive.
        if (PaneHost::Input().IsKeyDown(kKeyOption))
            return SendToDocumentTarget(kMsgRemoveSwatch, this, index);
        CSwatchInfo info{fCString(kNoSwatchName)};
        info.mIndex = index;
        if (QueryDocumentTarget(kMsgSwatch, this, MessageArg(&info)) == kNoErr &&
            info.mColour.value != kEmptyColour)
            SendToDocumentTarget(kMsgColour, this, int64_t(info.mColour.value));
        return kNoErr;
    }
    case kSwatchAddID: {
        CPixel colour(0xFF000000u);
        if (QueryDocumentTarget(kMsgCurrentColour, this, MessageArg(&colour)) != kNoErr)
            return kNoErr;
        CBlitLock lock(PaneHost::Backdrop());
        CSwatchInfo info{fCString(kNoSwatchName)};
        // An index of -1 asks for a new swatch instead of changing an existing one.
        info.mIndex = -1;
        info.mColour = colour;
        if (error err = SendToDocumentTarget(kMsgSwatch, this, MessageArg(&info)))
            return err;
        // Relies on the message above having led to RebuildEntries, which brings mListCount up to
        // date, and takes the last row as the new swatch. The grid has no names to edit, so
        // renaming starts in the list alone.
        if (mViewMode == 1 && mListCount > 0)
            StartRename(mListCount - 1, 0);
        lock.Restore();
        if (mRootWidget)
            mRootWidget->Invalidate(1);
        return kNoErr;
    }
    case kSwatchOptionsButtonID:
        return ShowOptionsMenu();
    default:
        return kNoErr;
    }
}

error CVL3SwatchFloater::ShowOptionsMenu()
{
    CVL2PopupManager* popups = PaneHost::PopupManager();
    CWidget* button = mRootWidget ? mRootWidget->FindWidgetByID(kSwatchOptionsButtonID) : nullptr;
    if (!popups || !button)
        return kNoErr;
    int32_t used = 0;
    if (QueryDocumentTarget(kMsgSwatchesUsed, this, MessageArg(&used)) != kNoErr)
        return kNoErr;
    fCArray<int32_t> disabled;
    // With no used swatches there is nothing to save or delete, so those two items are greyed out;
    // loading stays possible.
    if (used < 1) {
        disabled.Add(int32_t(kStrSwatchSave));
        disabled.Add(int32_t(kStrSwatchDeleteAll));
    }
    fCPoint at(0, 0);
    button->LocalToRoot(at);
    at.x -= 3;
    at.y -= 7;
    // This menu belongs to no swatch; -1 makes the items for a single swatch do nothing in
    // OnMenuChoice.
    mMenuSwatch = -1;
    return popups->ShowPopup(this, kSwatchOptionsID, 0, at, 0, &disabled, nullptr);
}

error CVL3SwatchFloater::ShowSwatchMenu(CVL2Control* control)
{
    CWidget* widget = control ? control->GetWidget() : nullptr;
    CVL2PopupManager* popups = PaneHost::PopupManager();
    CBackdrop* backdrop = PaneHost::Backdrop();
    if (!widget || !popups || !backdrop)
        return kNoErr;
    if (widget->GetID() != kSwatchRowID && widget->GetID() != kSwatchChipID)
        return kNoErr;
    fCPoint at = PaneHost::Input().GetMousePosition();
    backdrop->ScreenToLocal(at);
    fCArray<int32_t> disabled;
    // Renaming needs a row to lay the field over, which the grid does not have.
    if (mViewMode == 0)
        disabled.Add(int32_t(kStrSwatchRename));
    // Set before the menu opens, because the choice comes back through kMsgPopupChoice with the
    // item alone.
    mMenuSwatch = control->GetID();
    return popups->ShowPopup(this, kSwatchMenuID, control->GetID(), at, 0, &disabled, nullptr);
}

error CVL3SwatchFloater::OnMenuChoice(int32_t item)
{
    // Copied and cleared first, so a later choice cannot act on this swatch by mistake, even when
    // the action below opens another menu or dialog.
    const int32_t swatch = mMenuSwatch;
    mMenuSwatch = -1;
    switch (uint32_t(item)) {
    case kStrSwatchSave:
        return SaveLoadSwatchFile(0);
    case kStrSwatchLoad:
        return SaveLoadSwatchFile(1);
    case kStrSwatchDeleteAll:
        // For removal an index of -1 stands for all swatches.
        return SendToDocumentTarget(kMsgRemoveSwatch, this, -1);
    case kStrSwatchRename:
        return swatch >= 0 && mViewMode == 1 ? StartRename(swatch, 1) : kNoErr;
    case kStrSwatchDelete:
        return swatch >= 0 ? SendToDocumentTarget(kMsgRemoveSwatch, this, swatch) : kNoErr;
    case kStrSwatchUseColour: {
        if (swatch < 0)
            return kNoErr;
        CSwatchInfo info{fCString(kNoSwatchName)};
        info.mIndex = swatch;
        if (QueryDocumentTarget(kMsgSwatch, this, MessageArg(&info)) == kNoErr &&
            info.mColour.value != kEmptyColour)
            return SendToDocumentTarget(kMsgColour, this, int64_t(info.mColour.value));
        return kNoErr;
    }
    default:
        return kNoErr;
    }
}
