// The layer stack's list: one entry a painted layer, group header and group end, the
// top of the stack first; the entries' buttons, popups and the group drag.
#include <algorithm>
#include <cstdlib>

#include "Fennik/App/CAppBase.h"
#include "Fennik/Core/CBlitLock.h"
#include "Fennik/Core/CTimer.h"
#include "Fennik/Files/TableText.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageScaling.h"
#include "Fennik/Images/ImageUtilities.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "Fennik/Widgets/WidgetCreators.h"
#include "painting/layers/CLayer.h"
#include "painting/layers/LayerMessages.h"
#include "painting/stack/CLayerManager.h"
#include "painting/view/CViewInputState.h"
#include "panes/CMenuHost.h"
#include "panes/CPaneHost.h"
#include "panes/CVL2Button.h"
#include "panes/CVL2LayerStack.h"
#include "panes/CVL2PopupManager.h"
#include "panes/CVL2PopupMenu.h"

namespace {

// These text IDs double as the command numbers that OnPopupCommand switches on. They lie above the
// signed 32-bit maximum of 2147483647, so the enum is unsigned and a command arriving as int32_t
// has to be cast to uint32_t before it is compared.
enum : uint32_t
{
    kStrDeleteLayer = 3000000200,
    kStrMoveLayerUp = 3000000201,
    kStrMergeDown = 3000000202,
    kStrFlatten = 3000000203,
    kStrPaperControls = 3000000205,
    kStrNewLayer = 3000000206,
    kStrClearLayer = 3000000207,
    kStrAddLayerFailed = 3000000070,
    kStrPaperFailed = 3000000074,
};

// User data slots: the layer index of an entry (7) and of a thumbnail (0).
constexpr uint32_t kEntrySlot = 7;
constexpr uint32_t kThumbnailSlot = 0;
// The pointer must travel further than this vertically before a press on a group bar becomes a
// drag: a move of 4 is still a click, 5 starts the drag.
constexpr int32_t kDragSlop = 4;

// One record carries the question out and the answer back: spare holds the layer index going in,
// and the document fills in the rest. The result may be used only when err is kNoErr; err is
// overwritten on each call, so an earlier failure does not linger.
CLayerInfo QueryInfo(fCCmdTarget* pane, int32_t index, error& err)
{
    CLayerInfo info;
    info.spare = index;
    err = fCCmdTarget::QueryDocumentTarget(kMsgLayerInfo, pane, MessageArg(&info));
    return info;
}

int64_t QueryCount(fCCmdTarget* pane, error& err)
{
    int64_t count = 0;
    err = fCCmdTarget::QueryDocumentTarget(kMsgLayerCount, pane, MessageArg(&count));
    return count;
}

// Does nothing when there is no application object to show the message.
void ReportError(uint32_t textID)
{
    if (CAppBase* app = GetAppBase())
        app->ShowErrorMessage(kErrObjectCreation, TableText(textID));
}

// True for a group's header whether open or closed, but not for its end marker, which has a kind
// of its own and is handled apart.
bool IsGroupKind(int32_t kind)
{
    return kind == kLayerKindGroupOpen || kind == kLayerKindGroupClosed;
}

// Stretches an image resource along the widget's width, its ends kept.
void StretchInto(CWidget* widget, int32_t imageID)
{
    auto* image = dynamic_cast<CImWidget*>(widget);
    CImage* art = CImage::CreateFromRes(imageID);
    if (!image || !art || !image->Image())
        return;
    // The widget's image is unpacked first because the stretch writes into its pixels directly.
    image->Decompress();
    StretchImage3Slice(image->Image(), art, 1, 0);
    image->Invalidate(0);
}

// The fallback keeps the entry at a usable height when the resource cannot be loaded.
int32_t ImageHeight(int32_t imageID, int32_t fallback)
{
    CImage* art = CImage::CreateFromRes(imageID);
    return art ? art->GetHeight() : fallback;
}

// A null widget, or one that is not an image widget, is quietly ignored, since the cast then gives
// null. Callers can therefore pass the result of FindWidgetByID unchecked.
void SetImageShown(CWidget* widget, int32_t index, int32_t redraw)
{
    if (auto* image = dynamic_cast<CImWidget*>(widget))
        image->SetImageIndex(index, 0, redraw);
}

// Gives the middle of the widget's left edge in root coordinates: a widget 21 high yields the
// local point (0, 10) before the conversion.
fCPoint CentreLeftInRoot(CWidget* widget)
{
    fCPoint at(0, widget->Height() / 2);
    widget->LocalToRoot(at);
    return at;
}

} // namespace

// The buttons go before the widgets, because each button refers to its widget through GetWidget.
// Afterwards any entry, bar or button pointer taken from the list is dead, so callers must look
// them up again.
error CVL2LayerStack::ClearEntries()
{
    for (fCArray<CVL2Button*>* array : {&mEntries, &mSubButtons}) {
        for (int32_t i = 0; i < array->count; ++i)
            delete (*array)[i];
        array->RemoveAll();
    }
    if (mList) {
        while (mList->GetChildCount() > 0)
            mList->DeleteChildAt(mList->GetChildCount() - 1, 0);
    }
    return kNoErr;
}

// Looks through the list's direct children for the one tagged with this layer index. The drop
// marker is passed over because it sits in the same list during a drag without standing for a
// layer. The result is null for an unknown index, for a layer whose kind gets no entry, and before
// the list exists, so callers have to check it.
CWidget* CVL2LayerStack::FindEntry(int32_t index) const
{
    if (!mList)
        return nullptr;
    for (int32_t i = 0; i < mList->GetChildCount(); ++i) {
        CWidget* child = mList->GetChild(i);
        if (child && child->GetID() != kLayerDropMarkerID && child->GetUserData(kEntrySlot) == index)
            return child;
    }
    return nullptr;
}

// Throws away the whole list and builds it again from the document, asking for each layer's kind,
// name, visibility and blend mode. Entries are tagged with layer indices, so this is needed
// whenever layers are added, removed or moved. The scroll position is not restored here;
// DragGroup, for one, calls ScrollToEntry afterwards.
error CVL2LayerStack::RebuildList(int32_t update)
{
    CBackdrop* backdrop = PaneHost::Backdrop();
    CBlitLock lock(backdrop);
    ClearEntries();
    int64_t current = 0;
    if (error err = QueryDocumentTarget(kMsgCurrentLayer, this, MessageArg(&current)))
        return err;
    error err = kNoErr;
    const int64_t count = QueryCount(this, err);
    if (err)
        return err;
    if (!mList)
        return kErrResourceNotFound;
    // Thumbnails count as at least 60 each way, so one 48 wide gives tw = 60 and an entry width of
    // 120. SetEntryName applies the same minimum to the height, and the two must agree or an entry
    // would change size when it is renamed.
    const int32_t tw = std::max<int32_t>(mThumbnailSize.x, 60);
    const int32_t th = std::max<int32_t>(mThumbnailSize.y, 60);
    const int32_t width = tw + 60;

    // Counts down because the highest index is the top of the stack and has to come first in the
    // list.
    for (int32_t i = int32_t(count) - 1; i >= 0; --i) {
        const CLayerInfo info = QueryInfo(this, i, err);
        if (err)
            return kErrObjectCreation;
        CWidget* entry = nullptr;
        if (IsGroupKind(info.kind)) {
            entry = CWidget::NewFromRes(kGroupHeaderID);
            if (!entry)
                return kErrObjectCreation;
            const int32_t h = ImageHeight(kGroupHeaderImageID, 22);
            entry->SetSize(width, h + 6, 0);
            CWidget* bar = entry->FindWidgetByID(kGroupBarID);
            // Ownership passes to the list once AddChild succeeds. Up to then a failure deletes
            // the entry directly; from then on it must be removed with DeleteChild, or the list
            // would keep a dead pointer.
            if (!bar || mList->AddChild(entry, 0) != kNoErr) {
                delete entry;
                return kErrObjectCreation;
            }
            bar->SetSize(width - 4, h, 0);
            bar->RecalcLayout(0);
            StretchInto(bar, kGroupHeaderImageID);
            // The bar carries the index itself as well as the entry, since a click or a drag
            // starts from the bar's widget and reads the header's index from there.
            bar->SetUserData(kEntrySlot, i);
            CVL2Button* button = nullptr;
            if (KeepButton(mSubButtons, bar, i, &button) != kNoErr) {
                mList->DeleteChild(entry, 0);
                return kErrObjectCreation;
            }
            button->SetHoverEnabled(0);
            SetImageShown(entry->FindWidgetByID(kGroupIndicatorID), info.kind == kLayerKindGroupOpen ? 1 : 0,
                          0);
            if (auto* text = dynamic_cast<CTxWidget*>(entry->FindWidgetByID(kGroupNameID)))
                text->SetKerningScale(1.15f, 1, 0);
            if (CWidget* infoButton = entry->FindWidgetByID(kGroupInfoButtonID)) {
                infoButton->SetUserData(kEntrySlot, i);
                KeepButton(mSubButtons, infoButton, i, nullptr);
            }
            fCString name;
            sLayerString record{i, &name};
            // The entry is handed over explicitly because FindEntry cannot find it yet: its index
            // is stored only at the end of this pass. The blend icon below gets its button passed
            // in for the same reason.
            if (QueryDocumentTarget(kMsgLayerName, this, MessageArg(&record)) == kNoErr)
                SetEntryName(i, name, 0, entry);
        } else if (info.kind == kLayerKindGroupEnd) {
            entry = CWidget::NewFromRes(kGroupEndID);
            if (!entry)
                return kErrObjectCreation;
            const int32_t h = ImageHeight(kGroupEndImageID, 10);
            entry->SetSize(width, h + 4, 0);
            if (mList->AddChild(entry, 0) != kNoErr) {
                delete entry;
                return kErrObjectCreation;
            }
            if (CWidget* bar = entry->FindWidgetByID(kGroupEndBarID)) {
                bar->SetSize(width - 4, h, 0);
                bar->RecalcLayout(0);
                StretchInto(bar, kGroupEndImageID);
            }
            if (CWidget* end = entry->FindWidgetByID(kGroupEndButtonID)) {
                end->SetUserData(kEntrySlot, i);
                KeepButton(mSubButtons, end, i, nullptr);
            }
        } else if (info.kind == kLayerKindPaint) {
            entry = NewWidgetFromRes<CCoWidget>(kLayerEntryID, nullptr, nullptr);
            if (!entry)
                return kErrObjectCreation;
            entry->SetSize(width, th + 12, 0);
            if (mList->AddChild(entry, 0) != kNoErr) {
                delete entry;
                return kErrObjectCreation;
            }
            CVL2Button* button = nullptr;
            auto* thumbnail = dynamic_cast<CImWidget*>(entry->FindWidgetByID(kLayerThumbnailID));
            CWidget* visibility = entry->FindWidgetByID(kLayerVisibilityID);
            CWidget* infoButton = entry->FindWidgetByID(kLayerInfoButtonID);
            // All three parts are required, so they are checked before anything uses them.
            // KeepButton stands last and runs only when the widgets were found. The blend button,
            // highlight, frame and name text are optional and are tested one by one.
            if (!thumbnail || !visibility || !infoButton ||
                KeepButton(mEntries, entry, i, &button) != kNoErr) {
                mList->DeleteChild(entry, 0);
                return kErrObjectCreation;
            }
            button->SetHoverEnabled(0);
            button->SetHighlightOpacity(50.0f);
            if (CWidget* highlight = entry->FindWidgetByID(kLayerHighlightID))
                highlight->SetVisible(i == current ? 1 : 0, 0);
            thumbnail->GetLayoutInfo().width = float(tw);
            thumbnail->GetLayoutInfo().height = float(th);
            thumbnail->SetSize(tw, th, 0);
            thumbnail->SetRButtonDownProc(ShowInfoFromThumbnail, this);
            thumbnail->SetUserData(kThumbnailSlot, i);
            // The new thumbnail holds none of the preview yet: it asks for all of it.
            sLayerImageRecord image;
            image.image = thumbnail->Image();
            image.index = i;
            image.whole = 1;
            SendToDocumentTarget(kMsgUpdateLayerImage, this, MessageArg(&image));
            if (!image.updated.IsEmpty())
                thumbnail->InvalidateLocalRect(image.updated, 0);
            if (CWidget* frame = entry->FindWidgetByID(kLayerThumbnailFrameID))
                frame->SetSize(tw, th, 0);
            if (KeepButton(mSubButtons, visibility, i, nullptr) != kNoErr ||
                KeepButton(mSubButtons, infoButton, i, nullptr) != kNoErr) {
                mList->DeleteChild(entry, 0);
                return kErrObjectCreation;
            }
            sLayerFloat shown{i, 1.0f};
            QueryDocumentTarget(kMsgLayerVisible, this, MessageArg(&shown));
            SetImageShown(visibility, shown.value == 0.0f ? 1 : 0, 0);
            if (auto* text = dynamic_cast<CTxWidget*>(entry->FindWidgetByID(kLayerNameID))) {
                text->SetKerningScale(1.15f, 1, 0);
                if (PaneHost::LanguageResourceID() == kLanguageJapanese) {
                    text->SetFontPointHeight(10.0f, 1, 0);
                    text->GetLayoutInfo().y = -6.0f;
                }
            }
            if (CWidget* blend = entry->FindWidgetByID(kLayerBlendButtonID)) {
                KeepButton(mSubButtons, blend, i, nullptr);
                UpdateBlendIcon(i, 0, blend);
            }
            fCString name;
            sLayerString record{i, &name};
            // An unnamed layer skips the call and keeps the shorter height of th + 12 set above; a
            // named one is raised to th + 23 by SetEntryName.
            if (QueryDocumentTarget(kMsgLayerName, this, MessageArg(&record)) == kNoErr &&
                name.GetLength() > 0)
                SetEntryName(i, name, 0, entry);
        }
        // A layer of another kind has made no entry and leaves no row. For the rest, this tag is
        // what makes the entry visible to FindEntry, so it must be set before LayoutEntries runs.
        if (entry)
            entry->SetUserData(kEntrySlot, i);
    }
    mList->GetLayoutInfo().width = float(width);
    mList->SetSize(width, mList->Height(), 0);
    LayoutEntries(-1, 0);
    // The lock is given back by hand here so that it no longer holds when the redraw is asked for.
    // On the early returns above it lasts until the scope ends.
    lock.Restore();
    if (update && mRootWidget)
        mRootWidget->Invalidate(1);
    return kNoErr;
}

// Stacks the entries downwards from fromIndex to layer 0, then fits the list's height to the
// result. Entries above fromIndex keep their places, so their positions must already be right; a
// negative or too large index lays out everything. Shown entries of 72, 28 and 72 land at 0, 72
// and 100 and make the list 172 high. If the last is hidden, the height is 100.
error CVL2LayerStack::LayoutEntries(int32_t fromIndex, int32_t update)
{
    error err = kNoErr;
    const int32_t count = int32_t(QueryCount(this, err));
    if (err || !mList)
        return kNoErr;
    if (fromIndex < 0 || fromIndex >= count)
        fromIndex = count - 1;
    int32_t y = 0;
    if (fromIndex < count - 1) {
        if (CWidget* above = FindEntry(fromIndex + 1)) {
            // The entry above may itself be hidden in a closed group: the nearest shown one counts.
            y = above->IsVisible() ? above->GetRect().bottom : 0;
            for (int32_t i = fromIndex + 1; i < count && !above->IsVisible(); ++i) {
                CWidget* next = FindEntry(i);
                if (next && next->IsVisible()) {
                    y = next->GetRect().bottom;
                    break;
                }
            }
        }
    }
    for (int32_t i = fromIndex; i >= 0; --i) {
        CWidget* entry = FindEntry(i);
        if (!entry)
            continue;
        const CLayerInfo info = QueryInfo(this, i, err);
        if (err)
            continue;
        // A layer inside a closed group is hidden and leaves y alone, so the next shown entry
        // closes the gap.
        if (!info.expanded) {
            entry->SetVisible(0, 0);
            continue;
        }
        if (IsGroupKind(info.kind))
            SetImageShown(entry->FindWidgetByID(kGroupIndicatorID), info.kind == kLayerKindGroupOpen ? 1 : 0,
                          0);
        entry->SetVisible(1, 0);
        entry->GetLayoutInfo().y = float(y);
        entry->SetPosition(0, y, 0);
        y = entry->GetRect().bottom;
    }
    mList->GetLayoutInfo().height = float(y);
    mList->SetSize(mList->Width(), y, 0);
    // The list's height may have changed, so the pane around it is laid out again before any
    // redraw.
    Relayout(0);
    if (update && mRootWidget)
        mRootWidget->Invalidate(1);
    return kNoErr;
}

// Shows, changes or hides an entry's name and adapts the entry to it. A group end has no name and
// is left alone. Pass entry while the list is being built, as it cannot be looked up then;
// otherwise null lets the index find it. An index without an entry is not an error.
error CVL2LayerStack::SetEntryName(int32_t index, const fCString& name, int32_t relayout, CWidget* entry)
{
    error err = kNoErr;
    const CLayerInfo info = QueryInfo(this, index, err);
    if (err || info.kind == kLayerKindGroupEnd)
        return kNoErr;
    if (!entry)
        entry = FindEntry(index);
    if (!entry)
        return kNoErr;
    const bool painted = info.kind == kLayerKindPaint;
    auto* text = dynamic_cast<CTxWidget*>(entry->FindWidgetByID(painted ? kLayerNameID : kGroupNameID));
    if (!text)
        return kNoErr;
    const int32_t th = std::max<int32_t>(mThumbnailSize.y, 60);
    if (name.GetLength() == 0) {
        text->SetVisible(0, 0);
        if (painted)
            entry->SetSize(entry->Width(), th + 12, 0);
    } else {
        text->SetString(name, 1, 0);
        text->SetVisible(1, 0);
        // A name adds 11 to the row: with a thumbnail height of 60 the entry grows from 72 to 83.
        // The test avoids resizing an entry that already shows a name.
        if (painted && entry->Height() != th + 23) {
            entry->SetSize(entry->Width(), th + 23, 0);
            text->RecalcLayout(0);
        }
        if (!painted) {
            CWidget* infoButton = entry->FindWidgetByID(kGroupInfoButtonID);
            CWidget* indicator = entry->FindWidgetByID(kGroupIndicatorID);
            CWidget* parent = text->GetParent();
            // A group's name may use only the room between the info button and the open or closed
            // indicator. With the button ending at 20 and the indicator starting at 90, 70 is
            // free: a name 100 wide is cut to 70 and placed at 20, while one 50 wide is centred at
            // its natural size.
            const int32_t left = infoButton ? infoButton->GetRect().right : 0;
            const int32_t right = indicator ? indicator->GetRect().left : (parent ? parent->Width() : 0);
            const int32_t free = std::max(right - left, 0);
            if (text->Width() > free) {
                text->SetAutoSizeImage(0);
                text->SetSize(free, text->Height(), 0);
                text->GetLayoutInfo().xCentred = 0;
                text->GetLayoutInfo().x = float(left);
                text->SetPosition(left, text->GetRect().top, 1);
            } else {
                text->SetAutoSizeImage(1);
                text->GetLayoutInfo().xCentred = 1;
                text->RecalcLayout(0);
            }
        }
    }
    // Only a painted entry changes height with its name, so only then must the entries below it
    // move. A group header keeps its size and just needs redrawing.
    if (relayout) {
        if (painted)
            LayoutEntries(index, 1);
        entry->Invalidate(1);
    }
    return kNoErr;
}

// Picks the icon for the layer's blend mode, or hides the button. Image 3 serves each mode without
// an icon of its own. A null button is looked up by index, which works only once the entry is
// tagged.
error CVL2LayerStack::UpdateBlendIcon(int32_t index, int32_t redraw, CWidget* button)
{
    if (!button) {
        CWidget* entry = FindEntry(index);
        button = entry ? entry->FindWidgetByID(kLayerBlendButtonID) : nullptr;
    }
    if (!button)
        return kNoErr;
    // The bottom layer has nothing beneath it to blend with, so its button stays hidden.
    // OnSubButtonClicked likewise ignores a blend click for index 0.
    if (index == 0) {
        button->SetVisible(0, redraw);
        return kNoErr;
    }
    sLayerLong record{index, 0};
    QueryDocumentTarget(kMsgBlendModeName, this, MessageArg(&record));
    int32_t icon = 3;
    switch (record.value) {
    case 3000000233:
        icon = 0;
        break;
    case 3000000234:
        icon = 1;
        break;
    case 3000000235:
        icon = 2;
        break;
    case kStrBlendModeNames:
        button->SetVisible(0, redraw);
        return kNoErr;
    default:
        break;
    }
    if (button->GetChildCount() > 0)
        SetImageShown(button->GetChild(0), icon, redraw);
    if (!button->IsVisible())
        button->SetVisible(1, redraw);
    return kNoErr;
}

// Lets the document bring one layer's preview up to date in place: it is handed the thumbnail's
// own image and reports the changed area, and only that area is invalidated. A negative index
// means the current layer. Groups have no thumbnail and are skipped without an error.
error CVL2LayerStack::RenderThumbnail(int32_t index, int32_t update)
{
    if (index < 0) {
        int64_t current = 0;
        if (error err = QueryDocumentTarget(kMsgCurrentLayer, this, MessageArg(&current)))
            return err;
        index = int32_t(current);
    }
    CWidget* entry = FindEntry(index);
    auto* thumbnail = entry ? dynamic_cast<CImWidget*>(entry->FindWidgetByID(kLayerThumbnailID)) : nullptr;
    if (!thumbnail)
        return kNoErr;
    sLayerImageRecord image;
    image.image = thumbnail->Image();
    image.index = index;
    SendToDocumentTarget(kMsgUpdateLayerImage, this, MessageArg(&image));
    if (!image.updated.IsEmpty())
        thumbnail->InvalidateLocalRect(image.updated, 0);
    if (update)
        entry->Invalidate(1);
    return kNoErr;
}

// Scales whole layer images into the thumbnails, where RenderThumbnail asks the document for an
// update instead. A negative index takes every layer, and one past the end does nothing.
error CVL2LayerStack::RefreshThumbnailImages(int32_t index, int32_t update)
{
    error err = kNoErr;
    const int32_t count = int32_t(QueryCount(this, err));
    if (err)
        return err;
    if (index >= count)
        return kNoErr;
    // Every layer is visited: entries missing here and there (groups) skip only themselves.
    for (int32_t i = 0; i < count; ++i) {
        if (index >= 0 && i != index)
            continue;
        CWidget* entry = FindEntry(i);
        auto* thumbnail =
            entry ? dynamic_cast<CImWidget*>(entry->FindWidgetByID(kLayerThumbnailID)) : nullptr;
        if (!thumbnail || !thumbnail->Image())
            continue;
        CImage* image = nullptr;
        QueryDocumentTarget(kMsgLayerImage, &image, i);
        if (!image)
            continue;
        thumbnail->Decompress();
        // Entries hidden in a closed group are rescaled too, so their previews are current when
        // the group opens, but there is nothing to redraw for them now.
        if (ScaleImage(thumbnail->Image(), image, 1) == kNoErr && entry->IsVisible())
            thumbnail->Invalidate(0);
    }
    if (update && mRootWidget)
        mRootWidget->Invalidate(1);
    return kNoErr;
}

error CVL2LayerStack::UpdateVisibilityIcons(int32_t index, int32_t update)
{
    error err = kNoErr;
    // A negative index walks all layers; otherwise the loop runs once, from index to index + 1.
    // Entries without a visibility button, such as groups, are passed over.
    const int32_t count = index < 0 ? int32_t(QueryCount(this, err)) : index + 1;
    for (int32_t i = index < 0 ? 0 : index; i < count; ++i) {
        CWidget* entry = FindEntry(i);
        CWidget* visibility = entry ? entry->FindWidgetByID(kLayerVisibilityID) : nullptr;
        if (!visibility)
            continue;
        sLayerFloat shown{i, 1.0f};
        QueryDocumentTarget(kMsgLayerVisible, this, MessageArg(&shown));
        SetImageShown(visibility, shown.value == 1.0f ? 0 : 1, 1);
    }
    if (update && mRootWidget)
        mRootWidget->Invalidate(1);
    return kNoErr;
}

// Moves the highlight without rebuilding anything. mEntries holds the buttons of painted layers
// only, and their IDs are compared with the index, so the index of a group clears the highlight
// everywhere.
error CVL2LayerStack::SetSelection(int32_t index)
{
    if (!mRootWidget || !mRootWidget->IsVisible())
        return kNoErr;
    for (int32_t i = 0; i < mEntries.count; ++i) {
        CWidget* entry = mEntries[i]->GetWidget();
        if (CWidget* highlight = entry ? entry->FindWidgetByID(kLayerHighlightID) : nullptr) {
            highlight->SetVisible(mEntries[i]->GetID() == index ? 1 : 0, 0);
            highlight->Invalidate(0);
        }
    }
    mRootWidget->Invalidate(1);
    return kNoErr;
}

error CVL2LayerStack::OnSubButtonClicked(CVL2Control* button)
{
    CWidget* widget = button->GetWidget();
    if (!widget)
        return kNoErr;
    const int32_t index = button->GetID();
    switch (widget->GetID()) {
    case kGroupBarID:
    case kGroupEndButtonID: {
        // A bar knows its header's index directly, but a group end is tagged with its own, so the
        // header is fetched through groupIndex. A negative groupIndex means no header, and the
        // click is dropped.
        int32_t header = widget->GetUserData(kEntrySlot);
        if (widget->GetID() == kGroupEndButtonID) {
            error err = kNoErr;
            header = QueryInfo(this, header, err).groupIndex;
            if (err || header < 0)
                return kNoErr;
        }
        sLayerLong state{header, 0};
        QueryDocumentTarget(kMsgGroupKind, this, MessageArg(&state));
        sLayerLong next{header,
                        state.value == kLayerKindGroupClosed ? kLayerKindGroupOpen : kLayerKindGroupClosed};
        SendToDocumentTarget(kMsgGroupKind, this, MessageArg(&next));
        return kNoErr;
    }
    case kLayerBlendButtonID: {
        if (index == 0)
            return kNoErr;
        CVL2PopupManager* popups = PaneHost::PopupManager();
        if (!popups)
            return kNoErr;
        sLayerLong blend{index, 0}, height{index, 0};
        QueryDocumentTarget(kMsgBlendModeName, this, MessageArg(&blend));
        QueryDocumentTarget(kMsgHeightCombineName, this, MessageArg(&height));
        // The menu shows the blend mode and the height mode together, so both current choices are
        // ticked. The IDs wrap when narrowed: 3000000233 becomes -1294967063, which casting back
        // to uint32_t undoes.
        fCArray<int32_t> checked;
        checked.Add(int32_t(blend.value));
        checked.Add(int32_t(height.value));
        fCPoint at(-7, 0);
        widget->LocalToRoot(at);
        return popups->ShowPopup(this, kBlendMenuListID, index, at, 1, nullptr, &checked);
    }
    case kLayerMenuButtonID:
        return OpenPaneMenu();
    case kGroupInfoButtonID:
        if (gMenuHost)
            gMenuHost->ShowLayerInfo(widget->GetUserData(kEntrySlot), this, CentreLeftInRoot(widget), 1);
        return kNoErr;
    case kLayerInfoButtonID:
        if (gMenuHost)
            gMenuHost->ShowLayerInfo(index, this, CentreLeftInRoot(widget), 0);
        return kNoErr;
    case kLayerVisibilityID: {
        sLayerFloat shown{index, 1.0f};
        QueryDocumentTarget(kMsgLayerVisible, this, MessageArg(&shown));
        // Full visibility turns to 0 and any other value to 1. With Option held, hiding sends -1
        // in place of 0; showing is not affected by the key.
        float value = shown.value == 1.0f ? 0.0f : 1.0f;
        if (value == 0.0f && PaneHost::Input().IsKeyDown(kKeyOption))
            value = -1.0f;
        sLayerFloat request{index, value};
        return SendToDocumentTarget(kMsgLayerVisible, this, MessageArg(&request));
    }
    default:
        return kNoErr;
    }
}

// Waits in a nested loop until both mouse buttons are up, ticking the input so that the release
// can arrive. The layer information opens only if the pointer is still over the same thumbnail, so
// sliding off before letting go cancels it.
error CVL2LayerStack::ShowInfoFromThumbnail(void* user, CWidget* widget, CWidget*& out, fCPoint&)
{
    auto* pane = static_cast<CVL2LayerStack*>(user);
    out = widget;
    CViewInputState& input = PaneHost::Input();
    while (input.IsButtonDown() || input.IsSecondaryButtonDown())
        input.RunOneTick();
    if (pane && PaneHost::WidgetUnderPointer() == widget && gMenuHost) {
        fCPoint at(widget->Width() / 2, widget->Height() / 2);
        widget->LocalToRoot(at);
        gMenuHost->ShowLayerInfo(widget->GetUserData(kThumbnailSlot), pane, at, 0);
    }
    return kNoErr;
}

// Sorts a menu choice first by the list it came from and then by the command. Cases that end in
// break share the redraw at the bottom; the ones that return have either redrawn already or need
// none.
error CVL2LayerStack::OnPopupCommand(CVL2PopupMenu* level, int32_t command)
{
    CVL2PopupManager* popups = PaneHost::PopupManager();
    const int32_t list = level->GetListID();
    // The pane menu offers a new layer too, as the layer commands make it.
    if (list == kLayerMenuListID && uint32_t(command) != kStrNewLayer)
        return PaneMenuCommand(command);
    // The popup's ID is the layer index it was opened for, as the blend button passes it to
    // ShowPopup. Without a popup manager it is -1.
    const int32_t index = popups ? popups->GetPopupID() : -1;
    if (list == kBlendMenuListID || list == kBlendClassicListID) {
        // Going through uint32_t first keeps the ID positive: the command -1294967063 becomes
        // 3000000233, where widening it directly would send the negative number.
        sLayerLong record{index, int64_t(uint32_t(command))};
        SendToDocumentTarget(kMsgBlendModeName, this, MessageArg(&record));
        return kNoErr;
    }
    if (list == kHeightMenuListID) {
        sLayerLong record{index, int64_t(uint32_t(command))};
        SendToDocumentTarget(kMsgHeightCombineName, this, MessageArg(&record));
        return kNoErr;
    }
    switch (uint32_t(command)) {
    case kStrDeleteLayer:
        SendToDocumentTarget(kMsgRemoveLayer, this, index);
        break;
    case kStrMoveLayerUp:
        SendPair(kMsgMoveLayer, index, index + 1);
        break;
    case kStrMergeDown:
        // Layer 0 has no layer below it to merge into, and an index of -1 names no layer at all.
        if (index <= 0)
            return kNoErr;
        SendPair(kMsgMergeDown, index, index - 1);
        break;
    case kStrFlatten:
        SendToDocumentTarget(kMsgFlattenLayers, this, 0);
        break;
    case kStrPaperControls:
        if (!gMenuHost || gMenuHost->ShowPaperControls(index) != kNoErr)
            ReportError(kStrPaperFailed);
        return kNoErr;
    case kStrNewLayer:
        if (SendToDocumentTarget(kMsgAddLayerRequest, this, 0) != kNoErr) {
            ReportError(kStrAddLayerFailed);
            return kNoErr;
        }
        SendToDocumentTarget(kMsgRenderCanvas, this, 0);
        break;
    case kStrClearLayer:
        SendToDocumentTarget(kMsgClearLayer, this, index);
        return RefreshThumbnailImages(index, 1);
    default:
        return kNoErr;
    }
    if (mRootWidget)
        mRootWidget->Invalidate(1);
    return kNoErr;
}

// ---- the group drag --------------------------------------------------------------------------------

int32_t CVL2LayerStack::DropIndexAt(int32_t y, CWidget* ghost, CWidget** hit)
{
    if (hit)
        *hit = nullptr;
    if (!mList)
        return 0;
    fCPoint probe(0, y);
    if (ghost && ghost->GetRect().top == 0)
        probe = fCPoint(0, 0);
    else if (ghost && ghost->GetParent() && ghost->GetRect().bottom == ghost->GetParent()->Height())
        probe = fCPoint(0, ghost->GetRect().bottom);
    for (int32_t i = 0; i < mList->GetChildCount(); ++i) {
        CWidget* child = mList->GetChild(i);
        if (!child || !child->IsVisible() || child->GetID() == kLayerDropMarkerID)
            continue;
        const fCRect& r = child->GetRect();
        if (probe.y < r.top || probe.y > r.bottom)
            continue;
        if (hit)
            *hit = child;
        const int32_t index = child->GetUserData(kEntrySlot);
        return probe.y < (r.top + r.bottom) / 2 ? index + 1 : index;
    }
    return 0;
}

error CVL2LayerStack::UpdateDropMarker(CWidget* marker, CWidget* ghost, CWidget* list, int32_t redraw,
                                       const fCPoint& span)
{
    error err = kNoErr;
    const int32_t count = int32_t(QueryCount(this, err));
    CWidget* hit = nullptr;
    const int32_t centre = (ghost->GetRect().top + ghost->GetRect().bottom) / 2;
    // The list's top is zero or negative once scrolled, so adding its size turns a height in the
    // view into one in the list: a ghost centred at 50 over a list at -120 points to 170.
    const int32_t d = DropIndexAt(centre + std::abs(list->GetRect().top), ghost, &hit);
    const int32_t h = span.x, j = span.y;
    // span holds the header's index in x and the group end's in y. A group from 5 down to 2 hides
    // the marker for gaps 2 to 5, since a group cannot be dropped into itself.
    marker->SetVisible(j < h && j <= d && d <= h ? 0 : 1, 0);
    int32_t y = 0;
    // The gap above the topmost layer is the list's upper edge, 0. Any other gap lies at the hit
    // entry's bottom when it shares that entry's index, and at its top when it is one higher.
    if (d != count) {
        if (!hit)
            return kNoErr;
        y = d == hit->GetUserData(kEntrySlot) ? hit->GetRect().bottom : hit->GetRect().top;
    }
    y -= marker->Height() / 2;
    if (y != marker->GetRect().top) {
        marker->SetPosition(0, y, redraw);
        if (redraw && mRootWidget)
            mRootWidget->Invalidate(1);
    }
    return kNoErr;
}

// Runs its own loop for as long as the mouse button is held. It returns kNoErr when no drag came
// about, so the press can still count as a click, and kErrHandled once a drag took place, whether
// or not the group moved.
error CVL2LayerStack::DragGroup(CVL2Control* headerButton, const fCPoint& pressPoint)
{
    CWidget* bar = headerButton->GetWidget();
    CWidget* view = mRootWidget ? mRootWidget->FindWidgetByID(kLayerViewportID) : nullptr;
    CBackdrop* backdrop = PaneHost::Backdrop();
    error err = kNoErr;
    const int32_t count = int32_t(QueryCount(this, err));
    if (!bar || !view || !mList || err || !backdrop)
        return kNoErr;
    const int32_t h = bar->GetUserData(kEntrySlot);
    CViewInputState& input = PaneHost::Input();
    auto pointer = [&] {
        fCPoint p = input.GetMousePosition();
        view->ScreenToLocal(p);
        return p;
    };
    const bool pushed = backdrop->PushModal(bar) == kNoErr;
    const fCPoint start = pointer();
    CImWidget* ghost = nullptr;
    CWidget* marker = nullptr;
    int32_t j = -1;
    bool dragging = false, tried = false;
    LayerStack::CAutoScroll scroll;
    int32_t lastY = start.y;
    // The ghost stays inside the view.
    auto GhostTop = [&](int32_t y) {
        const int32_t height = ghost ? ghost->Height() : 0;
        return std::clamp(y, 0, std::max(view->Height() - height, 0));
    };
    while (input.IsButtonDown()) {
        input.RunOneTick();
        const fCPoint p = pointer();
        if (!dragging) {
            if (tried || count < 2 || std::abs(p.y - start.y) <= kDragSlop)
                continue;
            // The setup gets one attempt per press. If the group's end or a widget is missing, the
            // loop just waits for the button to come up and the press ends as no drag.
            tried = true;
            // A group's end lies below its header, so the search runs down from h - 1. Ends of
            // nested groups are passed over because their groupIndex names another header.
            for (int32_t i = h - 1; i >= 0 && j < 0; --i) {
                const CLayerInfo info = QueryInfo(this, i, err);
                if (err)
                    break;
                if (info.kind == kLayerKindGroupEnd && info.groupIndex == h)
                    j = i;
            }
            if (j < 0)
                continue;
            ghost = CImWidget::NewFromRes(kGroupGhostID);
            marker = NewWidgetFromRes<CCoWidget>(kLayerDropMarkerID, nullptr, nullptr);
            if (!ghost || !marker || mList->AddChild(marker, 0) != kNoErr) {
                delete ghost;
                delete marker;
                ghost = nullptr;
                marker = nullptr;
                continue;
            }
            // The marker already belongs to the list by now and must be removed through it, while
            // the ghost has no parent yet and is deleted directly.
            if (view->AddChild(ghost, 0) != kNoErr) {
                mList->DeleteChild(marker, 0);
                delete ghost;
                ghost = nullptr;
                marker = nullptr;
                continue;
            }
            ghost->SetSize(bar->Width(), ImageHeight(kGroupGhostImageID, bar->Height()), 0);
            StretchInto(ghost, kGroupGhostImageID);
            fCPoint barLeft(0, 0);
            bar->LocalToRoot(barLeft);
            view->RootToLocal(barLeft);
            ghost->SetPosition(barLeft.x, GhostTop(p.y - pressPoint.y), 0);
            if (auto* text = dynamic_cast<CTxWidget*>(ghost->FindWidgetByID(kGroupNameID))) {
                fCString name;
                sLayerString record{h, &name};
                QueryDocumentTarget(kMsgLayerName, this, MessageArg(&record));
                text->SetString(name, 1, 0);
                text->RecalcLayout(0);
            }
            ghost->SetVisible(1, 0);
            ghost->BringToFront(0);
            marker->SetVisible(1, 0);
            dragging = true;
        }
        const fCPoint span(h, j);
        const int32_t viewHeight = view->Height();
        const bool tall = mList->Height() > viewHeight;
        // The pointer asks for the ghost beyond the view: the list scrolls under it.
        const int32_t wanted = p.y - pressPoint.y;
        if (tall && (wanted < 0 || wanted + ghost->Height() > viewHeight)) {
            const int32_t step = scroll.Step(GetMonotonicMicroseconds() / 1000);
            if (step > 0) {
                const int32_t top = mList->GetRect().top;
                // The list's top stays between viewHeight minus the list's height and 0. With a
                // view of 300 and a list of 500, that is -200 to 0: at -190 a step of 20 stops at
                // -200. The tall test keeps the lower limit negative.
                const int32_t next =
                    wanted < 0 ? std::min(top + step, 0) : std::max(top - step, viewHeight - mList->Height());
                mList->SetPosition(0, next, 0);
                UpdateDropMarker(marker, ghost, mList, 0, span);
                UpdateScrollThumbPosition(0);
                mRootWidget->Invalidate(1);
            }
        } else {
            scroll.Reset();
        }
        // This comes after the scrolling so that the list goes on moving while the pointer rests
        // beyond the edge. Only the ghost's own move needs a change in height.
        if (p.y == lastY)
            continue;
        lastY = p.y;
        ghost->SetPosition(ghost->GetRect().left, GhostTop(p.y - pressPoint.y), 0);
        UpdateDropMarker(marker, ghost, mList, 1, span);
        mRootWidget->Invalidate(1);
    }
    if (pushed)
        backdrop->PopModal();
    if (!dragging)
        return kNoErr;
    const int32_t centre = (ghost->GetRect().top + ghost->GetRect().bottom) / 2;
    // The drop position is read from the ghost's rectangle, so it has to be worked out before the
    // ghost is deleted.
    const int32_t d = DropIndexAt(centre + std::abs(mList->GetRect().top), ghost, nullptr);
    view->DeleteChild(ghost, 0);
    mList->DeleteChild(marker, 0);
    const int32_t to = LayerStack::GroupDestination(d, h, j);
    if (to < 0) {
        mRootWidget->Invalidate(1);
        return kErrHandled;
    }
    error moved = kNoErr;
    {
        // The inner scope ends the lock before RebuildList takes one of its own.
        CBlitLock lock(backdrop);
        moved = SendPair(kMsgMoveGroup, h, to);
    }
    if (moved == kNoErr) {
        // The move changed the layer indices, so every tag in the list is out of date. The rebuild
        // also deletes bar and the button behind it, so neither may be touched after this.
        RebuildList(0);
        ScrollToEntry(to, 0, 1);
        mRootWidget->Invalidate(1);
    } else {
        bar->SetVisible(1, 1);
    }
    return kErrHandled;
}
