/*
 * Sizes, places and scrolls the layer panel, and turns notices and clicks into list updates or
 * requests to the document target. Setup finds the list, viewport thumb and artwork that the other
 * methods work on, so it has to succeed first. Relayout then fits the pane to its list: size and
 * place, background, track, thumb, and last the list's own offset. Scroll state is held in the
 * widgets themselves: the list's top is zero or negative, and the thumb's top is derived from it
 * or converted back by the LayerStack functions. The handle and scroll drags run inside their
 * press callbacks.
 */
#include "panes/CVL2LayerStack.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageUtilities.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/WidgetMessages.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/layers/CLayer.h"
#include "painting/layers/LayerMessages.h"
#include "painting/stack/CLayerManager.h"
#include "painting/undo/UndoMessages.h"
#include "painting/view/CViewInputState.h"
#include "panes/CColPick.h"
#include "panes/CPaneHost.h"
#include "panes/CVL2Button.h"
#include "panes/CVL2PopupManager.h"
#include "panes/CVL2PopupMenu.h"
#include "panes/PaneScrollDrags.h"
#include "stencils/StencilMessages.h"
#include "tools/ToolMessages.h"

namespace {

// The pane's margins around its list: the band above it and the one below.
constexpr int32_t kListMargin = 44;
constexpr int32_t kWidthMargin = 21;
// Takes precedence over the colour picker's limit: Relayout raises that limit to this value when
// the picker leaves less room.
constexpr int32_t kMinHeight = 120;
constexpr int32_t kParentMargin = 55;
// Serves twice in TrackHandlePress: as the vertical travel that turns a press into a drag, and as
// the margin around the handle in which a release still counts as a click.
constexpr int32_t kDragSlop = 4;

} // namespace

// ---- arithmetic ----------------------------------------------------------------------------

namespace LayerStack {

int32_t RoundHalfAway(double value)
{
    return int32_t(value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5));
}

fCPoint ThumbnailSize(int32_t width, int32_t height)
{
    if (height <= 0 || width <= 0)
        return fCPoint(-1, -1);
    // A 1920 x 1080 painting gives 106.67, so 107 x 60. A narrow 500 x 1000 one gives 30 and is
    // raised to 60, so the result no longer has the painting's shape at the clamped ends.
    const int32_t w = RoundHalfAway(60.0 * double(width) / double(height));
    return fCPoint(std::clamp(w, 60, 400), 60);
}

int32_t ThumbHeight(int32_t viewHeight, int32_t trackLength, int32_t listHeight)
{
    if (listHeight <= 0)
        return 20;
    // The thumb takes the share of the track that the view takes of the list: view 300, track 290
    // and list 600 give 145. The product is formed in 64 bits so that long lists can't overflow
    // it.
    return std::max(int32_t(int64_t(viewHeight) * trackLength / listHeight), 20);
}

int32_t ThumbTop(int32_t listTop, int32_t trackLength, int32_t thumbHeight, int32_t listHeight,
                 int32_t viewHeight)
{
    // The thumb can travel range pixels while the list travels scroll pixels; 5 is the gap above
    // the thumb's highest place. With track 290, thumb 145, list 600 and view 300, a list top of
    // -150 gives 5 + 150 * 145 / 300 = 77. The cap at range keeps the thumb in its track even when
    // the list top lies beyond its limit.
    const int32_t range = trackLength - thumbHeight;
    const int32_t scroll = listHeight - viewHeight;
    if (scroll <= 0 || range <= 0)
        return 5;
    return 5 + int32_t(std::min<int64_t>(int64_t(std::abs(listTop)) * range / scroll, range));
}

int32_t ListTopFromThumb(int32_t thumbTop, int32_t trackHeight, int32_t thumbHeight, int32_t viewHeight,
                         int32_t listHeight)
{
    // Takes the track's full height, not the length without its margins that ThumbTop takes; the
    // 10 removed here is the difference. With height 300, thumb 145, view 300 and list 600, a
    // thumb top of 77 gives 72 / 145 * -300, rounded to -149. Because of whole pixels the trip
    // through ThumbTop and back can differ slightly from the starting offset.
    const int32_t span = trackHeight - thumbHeight - 10;
    if (listHeight <= viewHeight || span <= 0)
        return 0;
    return RoundHalfAway(double(thumbTop - 5) / double(span) * double(viewHeight - listHeight));
}

// The end marker has the lower index, so the group spans j..h. With h = 7 and j = 4, drops at 4 to
// 8 give -1. A drop at 2 is shifted by the span, h - j = 3, to 5; a drop at 10 becomes 9, since
// the header's own place below it falls away. A shifted drop stays under h, so the last line
// lowers only drops that began above the header.
int32_t GroupDestination(int32_t d, int32_t h, int32_t j)
{
    if (j <= d && d <= h)
        d = h;
    if (d == h || d == h + 1)
        return -1;
    if (d < h)
        d += h - j;
    return d > h ? d - 1 : d;
}

int32_t CAutoScroll::Step(uint64_t nowMs)
{
    // mStarted lets the first step through whatever the clock reads; comparing with an mLast of 0
    // alone would refuse it during the clock's first 20 ms.
    if (mStarted && nowMs - mLast < 20)
        return 0;
    mStarted = true;
    mLast = nowMs;
    ++mSteps;
    // mSteps is already counted up here, so steps 1 to 4 give 4 pixels, step 5 gives 6, step 10
    // gives 8, and the limit of 40 is reached at step 90.
    return std::min(4 + 2 * (mSteps / 5), 40);
}

} // namespace LayerStack

// ---- the pane -------------------------------------------------------------------------------

CVL2LayerStack::CVL2LayerStack()
{
    mResourceID = kLayerStackResourceID;
    mHandleID = kLayerStackHandleID;
    mRootKind = FourCC("imwg");
    mStatePosition0 = fCRPoint(-6.0f, 0.0f);
    // Only a starting value: Relayout replaces the x with one that follows the pane's width.
    mStatePosition1 = fCRPoint(-29.0f, 0.0f);
    mModal = 0;
}

CVL2LayerStack::~CVL2LayerStack()
{
    // The pane owns the button objects in these three arrays. The images are pooled and are not
    // released here.
    for (fCArray<CVL2Button*>* array : {&mEntries, &mSubButtons, &mPaneButtons}) {
        for (int32_t i = 0; i < array->count; ++i)
            delete (*array)[i];
        array->RemoveAll();
    }
}

// Attaches a new button to the widget and hands it to the array, which owns it from then on. On
// failure the button is deleted here and made is left untouched, so the arrays hold only attached
// buttons. The id is what GetID later returns; for entries that is the layer's index.
error CVL2LayerStack::KeepButton(fCArray<CVL2Button*>& array, CWidget* widget, int32_t id, CVL2Button** made)
{
    auto* button = new CVL2Button;
    if (!button)
        return kErrObjectCreation;
    if (button->Attach(widget, this, nullptr, id) != kNoErr) {
        delete button;
        return kErrObjectCreation;
    }
    if (array.Add(button) != kNoErr) {
        delete button;
        return kErrObjectCreation;
    }
    if (made)
        *made = button;
    return kNoErr;
}

error CVL2LayerStack::Setup()
{
    CWidget* root = mRootWidget;
    if (!root)
        return kErrResourceNotFound;
    // The two background images are kept if already loaded; BuildBackground needs both each time
    // the pane changes size.
    if (!mTopImage)
        mTopImage = CImage::CreateFromRes(kLayerStackTopImageID);
    if (!mBottomImage)
        mBottomImage = CImage::CreateFromRes(kLayerStackBottomImageID);
    if (!mTopImage || !mBottomImage)
        return kErrObjectCreation;
    mList = root->FindWidgetByID(kLayerListID);
    mThumb = root->FindWidgetByID(kLayerThumbID);
    mThumbImage = CImage::CreateFromRes(kLayerThumbImageID);
    if (!mList || !mThumb || !mThumbImage)
        return kErrResourceNotFound;
    mList->SetRButtonDownProc(DragScrollList, this);
    mThumb->SetLButtonDownProc(DragScrollThumb, this);
    if (mHandleWidget)
        mHandleWidget->SetLButtonDownProc(TrackHandlePress, this);
    if (CWidget* holder = root->FindWidgetByID(kLayerMenuHolderID); holder && holder->GetChildCount() > 0) {
        if (error err = KeepButton(mPaneButtons, holder->GetChild(0), -1, nullptr))
            return err;
    }
    // ColourPickerTop equals the backdrop's height when there is no picker, so this places the
    // pane, 40 pixels above the picker, only when one takes up room.
    if (CBackdrop* backdrop = PaneHost::Backdrop(); backdrop && ColourPickerTop() < backdrop->Height())
        SetRootTop(ColourPickerTop() - 40 - root->Height(), 0);
    return kNoErr;
}

// The viewport is taken to be the list's parent. Without a list or parent the height is 0.
int32_t CVL2LayerStack::ViewHeight() const
{
    CWidget* view = mList ? mList->GetParent() : nullptr;
    return view ? view->Height() : 0;
}

// Computed from the picker's height as if it stood on the backdrop's lower edge, not read from its
// present position. Without a picker the backdrop's lower edge is the limit; without a backdrop
// the result is 0, which callers have to rule out first.
int32_t CVL2LayerStack::ColourPickerTop() const
{
    CBackdrop* backdrop = PaneHost::Backdrop();
    if (!backdrop)
        return 0;
    CWidget* picker = backdrop->FindWidgetByID(kColPickResourceID);
    if (!picker)
        return backdrop->Height();
    return backdrop->Height() - picker->Height();
}

void CVL2LayerStack::SetRootTop(int32_t top, int32_t redraw)
{
    if (!mRootWidget)
        return;
    // The layout record and the widget's position are written together so that they agree on the
    // top.
    mRootWidget->GetLayoutInfo().y = float(top);
    mRootWidget->SetPosition(mRootWidget->GetRect().left, top, redraw);
}

void CVL2LayerStack::SetBottomEdge(int32_t y)
{
    if (!mRootWidget || !PaneHost::Backdrop())
        return;
    const int32_t h = mRootWidget->Height();
    int32_t top = y - h;
    const int32_t limit = ColourPickerTop();
    // With a limit of 700 and a pane 400 high, y = 800 would put the bottom at 800, so the top
    // becomes 300. The clamp to 0 comes last: a pane too tall for the space keeps its top in the
    // window and reaches past the limit.
    if (top + h > limit)
        top = limit - h;
    SetRootTop(std::max(top, 0), 0);
}

error CVL2LayerStack::SetPosition(fCPoint previousSize, int32_t redraw)
{
    CBackdrop* backdrop = PaneHost::Backdrop();
    // A window that had no height gives no fraction to keep.
    if (!mRootWidget || !backdrop || previousSize.y <= 0)
        return kNoErr;
    // Keeps the pane's centre at the same fraction of the window's height. A pane at 300..500 in a
    // window 1000 high has its centre at 400; at a height of 800 the centre moves to 320 and the
    // top to 220. The picker's limit is applied next, and the window's top edge has the last word.
    const CWidget* root = mRootWidget;
    const double centre = (root->GetRect().top + root->GetRect().bottom) / 2.0;
    const int32_t newCentre = LayerStack::RoundHalfAway(centre / previousSize.y * backdrop->Height());
    int32_t top = newCentre - root->Height() / 2;
    top = std::min(top, ColourPickerTop() - root->Height());
    SetRootTop(std::max(top, 0), redraw);
    return kNoErr;
}

error CVL2LayerStack::Relayout(int32_t update)
{
    CWidget* root = mRootWidget;
    CBackdrop* backdrop = PaneHost::Backdrop();
    if (!root || !mList)
        return kErrResourceNotFound;
    // Read before the resize, because the pane grows and shrinks upwards from its bottom edge.
    const int32_t bottom = root->GetRect().bottom;
    const int32_t parentHeight =
        root->GetParent() ? root->GetParent()->Height() : (backdrop ? backdrop->Height() : 0);
    const int32_t pickerTop = backdrop ? ColourPickerTop() : parentHeight;
    // A list 600 high in a parent of 700 with the picker at 500 asks for 644, passes the parent's
    // limit of 645 and is cut to 500. A list 30 high asks for 74 and is raised to 120.
    int32_t h = std::min(mList->Height() + kListMargin, parentHeight - kParentMargin);
    h = std::min(std::max(h, kMinHeight), std::max(pickerTop, kMinHeight));
    const int32_t width = mList->Width() + kWidthMargin;
    root->GetLayoutInfo().width = float(width);
    root->GetLayoutInfo().height = float(h);
    root->SetSize(width, h, 0);
    int32_t top = bottom - h;
    if (top + h > pickerTop)
        top = pickerTop - h;
    top = std::max(top, 0);
    root->GetLayoutInfo().y = float(top);

    // The second slide position depends on the width: a list 200 wide makes the pane 221 wide and
    // this x -209.
    mStatePosition1.x = float(12 - width);
    if (mSlideState == 1) {
        if (auto* step = dynamic_cast<CTimeStep*>(root->GetUserObject(0))) {
            // A pane resting in this state has to follow the new x at once. Current, target and
            // start value are set alike, so the animator has no distance left to cover and doesn't
            // head for the old position.
            step->mCurrent = step->mTarget = step->mStartValue = mStatePosition1.x;
            step->mTimer.Reset();
        }
        root->GetLayoutInfo().x = mStatePosition1.x;
    }
    root->RecalcLayout(0);

    if (error err = BuildBackground())
        return err;
    if (auto* track = dynamic_cast<CImWidget*>(root->FindWidgetByID(kLayerTrackID))) {
        if (CImage* art = CImage::CreateFromRes(kLayerTrackImageID); art && track->Image()) {
            track->Decompress();
            StretchImage3Slice(track->Image(), art, 0, 0);
            track->Invalidate(0);
        }
        // Must be set before the two thumb updates below, which both use it. The 10 matches the 5
        // pixel gap in ThumbTop and the 10 in ListTopFromThumb.
        mTrackLength = track->Height() - 10;
    }
    // Size before position: ThumbTop works from the thumb's new height.
    if (error err = UpdateScrollThumbSize(0))
        return err;
    if (error err = UpdateScrollThumbPosition(0))
        return err;
    if (error err = UpdateGradientArea())
        return err;
    // The list's offset is read back from the thumb just placed, which pulls a list that became
    // shorter back into range. With a view and track parent of 300, a thumb of 145 and a list now
    // 600 high, an old top of -500 puts the thumb at its end, 150, and that gives -300. A list
    // that fits goes to 0.
    int32_t listTop = 0;
    if (mList->Height() > ViewHeight() && mThumb && mThumb->GetParent())
        listTop = LayerStack::ListTopFromThumb(mThumb->GetRect().top, mThumb->GetParent()->Height(),
                                               mThumb->Height(), ViewHeight(), mList->Height());
    mList->SetPosition(0, listTop, 0);
    if (update)
        root->Invalidate(1);
    return kNoErr;
}

// Paints the pane's image at its current size, so the root must already be resized. With 500 rows,
// a top image of 100 and a bottom image of 50, rows 0 to 99 are copied, 100 to 449 repeat the top
// image's last row, and 450 to 499 come from the bottom image. Only a failure to lock for the
// first copy is reported; the later bands are skipped instead.
error CVL2LayerStack::BuildBackground()
{
    auto* root = dynamic_cast<CImWidget*>(mRootWidget);
    if (!root || !mTopImage || !mBottomImage || !root->Image())
        return kErrResourceNotFound;
    root->Decompress();
    CImage* image = root->Image();
    const int32_t W = image->GetWidth(), H = image->GetHeight();
    const int32_t w0 = mTopImage->GetWidth(), h0 = mTopImage->GetHeight();
    const int32_t w1 = mBottomImage->GetWidth(), h1 = mBottomImage->GetHeight();
    {
        CImNav to(image, fCRect(0, 0, std::min(W, w0), h0));
        CImNav from(mTopImage, fCRect(0, 0, std::min(W, w0), h0));
        if (!to.IsLocked() || !from.IsLocked())
            return kErrObjectCreation;
        CopyNav(&to, &from);
    }
    if (H > h0 + h1) {
        CImNav to(image, fCRect(0, h0, std::min(W, w0), H - h1));
        CImNav from(mTopImage, fCRect(0, h0 - 1, std::min(W, w0), h0));
        if (to.IsLocked() && from.IsLocked())
            TileNav(&to, &from, 0);
    }
    {
        CImNav to(image, fCRect(0, H - h1, std::min(W, w1), H));
        CImNav from(mBottomImage, fCRect(0, 0, std::min(W, w1), h1));
        if (to.IsLocked() && from.IsLocked())
            CopyNav(&to, &from);
    }
    // Has to come last: it repeats column w0 - 1 of the finished picture to the right, so the
    // middle and bottom bands must already be in it.
    if (W > w0 && w0 > 0) {
        CImNav to(image, fCRect(w0, 0, W, H));
        CImNav from(image, fCRect(w0 - 1, 0, w0, H));
        if (to.IsLocked() && from.IsLocked())
            TileNav(&to, &from, 0);
    }
    root->RefreshEffects(0);
    return kNoErr;
}

error CVL2LayerStack::UpdateGradientArea()
{
    // The layout brings no shading of its own: nothing to fit.
    return kNoErr;
}

error CVL2LayerStack::UpdateScrollThumbSize(int32_t redraw)
{
    if (!mThumb || !mList)
        return kErrResourceNotFound;
    const int32_t view = ViewHeight();
    // A list that fits needs no thumb, and its size is left as it was; UpdateScrollThumbPosition
    // makes the same test and leaves the hidden thumb in place.
    if (mList->Height() <= view) {
        mThumb->SetVisible(0, redraw);
        return kNoErr;
    }
    const int32_t height = LayerStack::ThumbHeight(view, mTrackLength, mList->Height());
    mThumb->SetVisible(1, 0);
    // The artwork is stretched again only when the height changes; plain scrolling and repeated
    // layouts keep the image.
    if (height != mThumb->Height()) {
        mThumb->GetLayoutInfo().height = float(height);
        mThumb->SetSize(mThumb->Width(), height, 0);
        if (auto* image = dynamic_cast<CImWidget*>(mThumb); image && image->Image() && mThumbImage) {
            image->Decompress();
            StretchImage3Slice(image->Image(), mThumbImage, 0, 0);
        }
    }
    mThumb->Invalidate(redraw);
    return kNoErr;
}

error CVL2LayerStack::UpdateScrollThumbPosition(int32_t redraw)
{
    if (!mThumb || !mList)
        return kErrResourceNotFound;
    const int32_t view = ViewHeight();
    if (mList->Height() <= view)
        return kNoErr;
    const int32_t top =
        LayerStack::ThumbTop(mList->GetRect().top, mTrackLength, mThumb->Height(), mList->Height(), view);
    mThumb->GetLayoutInfo().y = float(top);
    mThumb->SetPosition(mThumb->GetRect().left, top, redraw);
    return kNoErr;
}

// Scrolls the list just far enough to show an entry. expandGroups decides what happens to a layer
// inside a closed group: 0 shows the closed header in its place, anything else asks the document
// to reveal the layer. An entry that can't be found or is hidden leaves the list where it is,
// without an error.
error CVL2LayerStack::ScrollToEntry(int32_t index, int32_t expandGroups, int32_t update)
{
    if (!mList || !mList->GetParent())
        return kNoErr;
    CLayerInfo info;
    // The index travels to the document in spare, and the answer comes back in the same record.
    info.spare = index;
    const error queried = QueryDocumentTarget(kMsgLayerInfo, this, MessageArg(&info));
    // Climbs one header per turn: from layer 3 in closed group 5, itself in closed group 8, the
    // index goes 3, 5, 8. The record is made afresh each time so that no old answer remains, and
    // the guard ends the climb should the group links form a loop. If a query fails on the way,
    // the header reached so far is used.
    if (!expandGroups) {
        // A layer inside a closed group shows through its outermost closed header.
        for (int32_t guard = 0; !queried && !info.expanded && info.groupIndex >= 0 && guard < 1000; ++guard) {
            index = info.groupIndex;
            info = CLayerInfo();
            info.spare = index;
            if (QueryDocumentTarget(kMsgLayerInfo, this, MessageArg(&info)))
                break;
        }
    } else if (queried || info.groupIndex >= 0) {
        if (SendToDocumentTarget(kMsgRevealLayer, this, index) == kNoErr)
            LayoutEntries(-1, 0);
    }
    CWidget* entry = nullptr;
    for (int32_t i = 0; i < mEntries.count && !entry; ++i)
        if (mEntries[i]->GetID() == index)
            entry = mEntries[i]->GetWidget();
    if (!entry) {
        entry = FindEntry(index);
        if (!entry || !entry->IsVisible())
            return kNoErr;
    }
    // Entry rectangles are relative to the list, so the list's top is added to get positions in
    // the view. With a view of 300 and a list top of -100, an entry at 420..480 lies at 320..380
    // and the list moves to -180. An entry that starts above the view is aligned by its top
    // instead.
    const int32_t listTop = mList->GetRect().top;
    const int32_t top = entry->GetRect().top + listTop;
    const int32_t bottom = entry->GetRect().bottom + listTop;
    const int32_t view = ViewHeight();
    int32_t newTop = listTop;
    if (top < 0)
        newTop = listTop - top;
    else if (bottom > view)
        newTop = listTop - (bottom - view);
    if (newTop != listTop)
        mList->SetPosition(0, newTop, 0);
    UpdateScrollThumbPosition(0);
    if (update && mRootWidget)
        mRootWidget->Invalidate(1);
    return kNoErr;
}

// The current layer is scrolled to only after the rebuild, since that needs the entries. The shown
// notice goes out last, so a failure in an earlier step also withholds it.
error CVL2LayerStack::OnShowing(int32_t, int32_t, int64_t)
{
    ClearEntries();
    if (error err = RebuildList(0))
        return err;
    int64_t current = 0;
    if (error err = QueryDocumentTarget(kMsgCurrentLayer, this, MessageArg(&current)))
        return err;
    if (error err = ScrollToEntry(int32_t(current), 0, 1))
        return err;
    SendToInterfaceTarget(kMsgLayerStackShown, this, 1);
    return kNoErr;
}

error CVL2LayerStack::OnHiding(int32_t, int32_t, int64_t)
{
    SendToInterfaceTarget(kMsgLayerStackShown, this, 0);
    return kNoErr;
}

error CVL2LayerStack::SendPair(MessageID id, int32_t first, int32_t second)
{
    // The array lives only for this call, so a receiver may not keep the pointer.
    int32_t pair[2] = {first, second};
    return SendToDocumentTarget(id, this, MessageArg(pair));
}

// Updates as little as each notice allows: one thumbnail, icon or name where the layer is known,
// the whole list where its structure may have changed. Each case reads arg in its own form, a
// plain number or a pointer to a record, and pointers are tested before use.
error CVL2LayerStack::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t)
{
    switch (id) {
    case kMsgNewProject: {
        const auto* project = MessageArgPointer<const CProjectInfo>(arg);
        if (!project)
            return kErrBadParam;
        fCPoint size = LayerStack::ThumbnailSize(project->width, project->height);
        if (size.x < 0)
            return kNoErr;
        // The document has to accept the size before the pane stores it, so a refusal leaves the
        // old thumbnail size in force.
        if (error err = SendToDocumentTarget(kMsgLayerImageSize, this, MessageArg(&size)))
            return err;
        mThumbnailSize = size;
        if (IsVisible())
            RebuildList(0);
        return kNoErr;
    }
    case kMsgRenderCanvas:
        if (arg)
            RebuildList(0);
        return kNoErr;
    case kMsgUndo:
    case kMsgRedo:
        // A step of the history may have changed the list: entries never go stale.
        if (IsVisible())
            RebuildList(1);
        return kNoErr;
    case kMsgStrokeEnded:
    case kMsgClearLayer:
    case kMsgUndoPaintingReplayed:
        // The comma drops the drawing's result: a thumbnail that fails to draw doesn't turn the
        // notice into an error. RefreshThumbnailImages below does pass its result on.
        return RenderThumbnail(int32_t(arg), 1), kNoErr;
    case kMsgPaintTracingImage:
        return RenderThumbnail(-1, 1), kNoErr;
    case kMsgLayerOpacity:
        if (const auto* record = MessageArgPointer<const sLayerFloat>(arg))
            RenderThumbnail(record->index, 1);
        return kNoErr;
    case kMsgLayerImagesChanged:
        return RefreshThumbnailImages(int32_t(arg), 1);
    case kMsgLayerTransformEnded:
        // The transformed paint is in place (or back): every entry shows it.
        return RefreshThumbnailImages(-1, 1);
    case kMsgCurrentLayerChanged:
        return SetSelection(int32_t(arg));
    case kMsgLayerVisible:
        if (const auto* record = MessageArgPointer<const sLayerFloat>(arg))
            UpdateVisibilityIcons(record->value == -1.0f ? -1 : record->index, 1);
        return kNoErr;
    case kMsgAddLayerRequest:
    case kMsgAddLayerInGroup: {
        int64_t current = 0;
        if (error err = QueryDocumentTarget(kMsgCurrentLayer, this, MessageArg(&current)))
            return err;
        // A layer added to a closed group shows once its groups open.
        return ScrollToEntry(int32_t(current), id == kMsgAddLayerInGroup, 1), kNoErr;
    }
    case kMsgBlendModeName:
        if (const auto* record = MessageArgPointer<const sLayerLong>(arg))
            UpdateBlendIcon(record->index, 1, nullptr);
        return kNoErr;
    case kMsgLayerName:
        if (const auto* record = MessageArgPointer<const sLayerString>(arg); record && record->text)
            SetEntryName(record->index, fCString(*record->text), 1, nullptr);
        return kNoErr;
    case kMsgGroupKind:
        if (const auto* record = MessageArgPointer<const sLayerLong>(arg))
            LayoutEntries(record->index, 1);
        return kNoErr;
    case kMsgControlPressed: {
        auto* control = static_cast<CVL2Control*>(sender);
        const auto* point = MessageArgPointer<const fCPoint>(arg);
        if (control && point && control->GetWidget() && control->GetWidget()->GetID() == kGroupBarID)
            return DragGroup(control, *point);
        return kNoErr;
    }
    case kMsgControlClicked: {
        auto* control = static_cast<CVL2Control*>(sender);
        if (!control || !control->GetWidget())
            return kNoErr;
        // The widget's id tells the kind of control, while the control's own id is the layer's
        // index given to KeepButton.
        if (control->GetWidget()->GetID() != kLayerEntryID)
            return OnSubButtonClicked(control);
        // A click on an entry makes its layer the current one.
        int64_t index = control->GetID();
        return SendToDocumentTarget(kMsgCurrentLayer, this, MessageArg(&index));
    }
    case kMsgPopupChoice:
        // Dismissed popups answer -1; the ids of choices pass the 32-bit signed range.
        if (!sender || arg == -1)
            return kNoErr;
        // The comparison with -1 is made on the full 64-bit value before it is narrowed. An id
        // such as 3000000387 becomes -1294966909 here, and PaneMenuCommand casts it back to
        // unsigned to recover it.
        return OnPopupCommand(static_cast<CVL2PopupMenu*>(sender), int32_t(arg));
    default:
        return kNoErr;
    }
}

// ---- the pane menu ----------------------------------------------------------------------------

error CVL2LayerStack::OpenPaneMenu()
{
    CVL2PopupManager* popups = PaneHost::PopupManager();
    CWidget* button = mPaneButtons.count > 0 ? mPaneButtons[0]->GetWidget() : nullptr;
    if (!popups || !button)
        return kNoErr;
    // count stays 0 if the query fails, so flattening is then disabled just as it is for a single
    // layer.
    int64_t count = 0;
    QueryDocumentTarget(kMsgLayerCount, this, MessageArg(&count));
    fCArray<int32_t> disabled;
    if (count < 2)
        disabled.Add(int32_t(kStrFlattenLayers));
    fCPoint corner(button->Width(), button->Height());
    button->LocalToRoot(corner);
    return popups->ShowPopup(this, kLayerMenuListID, kLayerMenuHolderID, corner, 1, &disabled, nullptr);
}

error CVL2LayerStack::PaneMenuCommand(int32_t command)
{
    switch (uint32_t(command)) {
    case kStrFlattenLayers:
        SendToDocumentTarget(kMsgFlattenLayers, this, 0);
        break;
    case 3000000387:
        // A refused request returns before the repaint at the end.
        if (SendToDocumentTarget(kMsgAddLayerRequest, this, 2) != kNoErr)
            return kNoErr;
        break;
    case 3000000388: {
        int64_t current = 0;
        if (QueryDocumentTarget(kMsgCurrentLayer, this, MessageArg(&current)) == kNoErr)
            ScrollToEntry(int32_t(current), 1, 1);
        // ScrollToEntry has repainted the pane itself, so the shared repaint below isn't needed.
        return kNoErr;
    }
    default:
        return kNoErr;
    }
    if (mRootWidget)
        mRootWidget->Invalidate(1);
    return kNoErr;
}

// ---- dragging -----------------------------------------------------------------------------------

error CVL2LayerStack::TrackHandlePress(void* user, CWidget* widget, CWidget*& out, fCPoint&)
{
    auto* pane = static_cast<CVL2LayerStack*>(user);
    out = widget;
    CBackdrop* backdrop = PaneHost::Backdrop();
    CWidget* root = pane ? pane->mRootWidget : nullptr;
    if (!root || !backdrop)
        return kNoErr;
    pane->PressNudge();
    // Remembered because the modal entry may be popped only if this push succeeded.
    const bool pushed = backdrop->PushModal(widget) == kNoErr;
    CViewInputState& input = PaneHost::Input();
    const fCPoint p0 = input.GetMousePosition();
    fCPoint previous = p0;
    bool dragged = false;
    while (input.IsButtonDown()) {
        input.RunOneTick();
        const fCPoint p = input.GetMousePosition();
        // Only vertical travel counts. From a press at y = 100 the drag starts at 105, and since
        // previous still holds the press point, that first move carries the full 5 pixels.
        if (!dragged && (p.y < p0.y - kDragSlop || p.y > p0.y + kDragSlop)) {
            dragged = true;
            pane->ReleaseNudge();
        }
        if (!dragged || p.y == previous.y)
            continue;
        const int32_t dy = p.y - previous.y;
        int32_t top = root->GetRect().top + dy;
        // The picker's limit is applied only to downward moves, so a pane already reaching past it
        // isn't thrown upwards when dragged up.
        if (dy > 0)
            top = std::min(top, pane->ColourPickerTop() - root->Height());
        pane->SetRootTop(std::max(top, 0), 1);
        // Updated even when the pane was held at a limit, so it follows the pointer again as soon
        // as the direction turns.
        previous = p;
    }
    if (pushed)
        backdrop->PopModal();
    // The handle's rectangle is relative to its parent, so the pointer is converted to the
    // parent's coordinates before the test.
    fCPoint at = input.GetMousePosition();
    CWidget* parent = widget->GetParent();
    if (parent)
        parent->ScreenToLocal(at);
    fCRect grown = widget->GetRect();
    grown.left -= kDragSlop, grown.top -= kDragSlop, grown.right += kDragSlop, grown.bottom += kDragSlop;
    if (!dragged && grown.Contains(at)) {
        pane->ReleaseNudge();
        pane->SetSlideState(pane->mSlideState ? 0 : 1, 1);
    } else if (!dragged) {
        pane->ReleaseNudge();
    }
    return kNoErr;
}

error CVL2LayerStack::DragScrollThumb(void* user, CWidget* widget, CWidget*& out, fCPoint& point)
{
    auto* pane = static_cast<CVL2LayerStack*>(user);
    out = widget;
    if (!pane || !pane->mList)
        return kNoErr;
    CWidget* list = pane->mList;
    // The callback moves only the list. Calling UpdateScrollThumbPosition from it would set the
    // dragged thumb again from the rounded list offset.
    PaneScroll::DragThumb(widget, point, pane->ViewHeight(), list->Height(), pane->mRootWidget,
                          [list](int32_t top) { list->SetPosition(0, top, 0); });
    return kNoErr;
}

error CVL2LayerStack::DragScrollList(void* user, CWidget* widget, CWidget*& out, fCPoint&)
{
    auto* pane = static_cast<CVL2LayerStack*>(user);
    out = widget;
    if (!pane)
        return kNoErr;
    // Setup binds this to the list, so widget is the list itself. It must be moved before the
    // thumb is updated, because the thumb's place is computed from the list's new top.
    PaneScroll::DragList(widget, pane->ViewHeight(), pane->mRootWidget, [pane, widget](int32_t top) {
        widget->SetPosition(0, top, 0);
        pane->UpdateScrollThumbPosition(0);
    });
    return kNoErr;
}
