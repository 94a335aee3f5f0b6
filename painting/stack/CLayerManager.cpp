/*
 * Keeps a painting's entries in one list, bottom at index 0, where a group is a run of entries
 * with its end marker lowest and its header on top. The list edits put mCurrent right where
 * indexes shift and then call UpdateLayerGroups, which walks down from the top and stamps depth,
 * group index, effective opacity and visibility on the entries. An edit that destroys entries or
 * paint hands them to the undo manager first, since the step has to read them while they exist.
 * HandleMessage is the way in for the rest of the program: it reads or changes the list by message
 * and asks for a new render through the document target. The manager owns the entries, the pool of
 * grain images and the floating layer.
 */
#include "painting/stack/CLayerManager.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Fennik/Core/fCProgress.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Files/TableText.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/ImageUtilities.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/layers/CCanvasInfo.h"
#include "painting/layers/CLayerMerge.h"
#include "painting/undo/CQLRUndoManager.h"
#include "painting/undo/CStrokeContext.h"

namespace {

// One pointer shared by the managers; it is not deleted here, and while it is null CanPaste
// answers 0.
CClipboardFlavours* gClipboard = nullptr;

// The clipboard formats from which a paste can make a layer, in the order tried.
constexpr const char* kPasteFlavours[] = {
    "com.adobe.pdf", "com.Quorvane.Velmora2.Layer", "public.tiff",    "public.png", "public.jpeg-2000",
    "public.jpeg",   "com.apple.quicktime-image",   "com.apple.pict",
};

// Open and closed headers both begin a group in the walk from the top; they differ in whether the
// members count as expanded.
bool IsGroupHeader(int32_t kind)
{
    return kind == kLayerKindGroupOpen || kind == kLayerKindGroupClosed;
}

// A whole decimal number of digits only.
bool ParseNumber(const fCString& text, int64_t& value)
{
    // Nine digits keep the value at 999999999 or less; a longer run of digits is treated as a
    // word, not a number. The value means something only when the answer is true.
    if (text.GetLength() == 0 || text.GetLength() > 9)
        return false;
    value = 0;
    for (int32_t i = 0; i < text.GetLength(); ++i) {
        const char16_t c = text.GetText()[i];
        if (c < u'0' || c > u'9')
            return false;
        // The text "42" gives 4 and then 4 · 10 + 2 = 42.
        value = value * 10 + (c - u'0');
    }
    return true;
}

fCString NumberText(int64_t n)
{
    fCString text;
    text.Assign(std::to_string(n).c_str());
    return text;
}

// The program's own paper for a layer whose paper brings no grain. A lent grain
// stays out of the document's pool while the layer takes it, and so belongs to it.
void AdoptFallbackGrain(CLayer* layer, bool lend)
{
    CImage8* grain = CImage8::NewFromRes(kFallbackGrainResource);
    if (!grain)
        return;
    // kMsgAdoptGrainImage passes over an image already marked as pooled, so the mark has to be set
    // before the layer takes the grain and removed after it.
    if (lend)
        grain->SetPooled(1);
    layer->SetGrainImage(grain);
    if (lend)
        grain->SetPooled(0);
}

} // namespace

CLayerManager::CLayerManager()
{
    mLayers.SetSize(0, -1);
}

CLayerManager::~CLayerManager()
{
    // The floating layer is not an entry of the list, so DeleteAll leaves it and it is deleted on
    // its own.
    DeleteAll();
    delete mFloating;
}

void CLayerManager::SetClipboard(CClipboardFlavours* clipboard)
{
    gClipboard = clipboard;
}

void CLayerManager::DeleteAll()
{
    // The layers go before the pool's images, because a layer may still refer to one of them as
    // its grain.
    for (CLayerBase* layer : mLayers)
        delete layer;
    mLayers.RemoveAll();
    for (CImage8* image : mImagePool) {
        // ForgetGrainImage is handed the pointer while the image still exists, so this call has to
        // stay ahead of the delete.
        CLayer::ForgetGrainImage(image);
        delete image;
    }
    mImagePool.RemoveAll();
}

int32_t CLayerManager::Clamp(int32_t index) const
{
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    // With three entries 7 becomes 2 and −1 becomes 0; an empty list also gives 0, which is no
    // valid entry, so callers test the count or go through GetLayer.
    return std::clamp(index, 0, std::max(mLayers.GetCount() - 1, 0));
}

CLayerBase* CLayerManager::GetLayer(int32_t index) const
{
    // Does not clamp: an index outside the list gives null, and IsPaint and PaintLayer build on
    // that.
    return index >= 0 && index < mLayers.GetCount() ? mLayers[index] : nullptr;
}

bool CLayerManager::IsPaint(int32_t index) const
{
    CLayerBase* layer = GetLayer(index);
    return layer && layer->GetKind() == kLayerKindPaint;
}

CLayer* CLayerManager::PaintLayer(int32_t index) const
{
    // The cast rests on the rule that an entry of the paint kind is a CLayer object; AddLayer and
    // InsertEntry keep it by choosing the class from the kind.
    return IsPaint(index) ? static_cast<CLayer*>(mLayers[index]) : nullptr;
}

int32_t CLayerManager::GetCurrentLayerIndex()
{
    // An empty list leaves the stored index as it is, so the answer names an entry only when there
    // are entries.
    if (mLayers.GetCount() > 0)
        mCurrent = Clamp(mCurrent);
    return mCurrent;
}

void CLayerManager::SetCurrentLayerIndex(int32_t index)
{
    // Clamps but does not look for a paint layer and sends no message; the next UpdateLayerGroups
    // deals with an index that landed on a group's header or end marker.
    mCurrent = Clamp(index);
}

CLayerBase* CLayerManager::GetCurrentLayer()
{
    return mLayers.GetCount() ? mLayers[GetCurrentLayerIndex()] : nullptr;
}

// Recomputes what the entries inherit from their groups; it has to run after a change of order,
// kind, opacity or visibility. Take, bottom to top, A, an end marker, B at 0.5 and a header at
// 0.5: the header gets depth 0 and opacity 0.5, B gets depth 1, group index 3 and opacity 0.25,
// and A is back at depth 0 with group index −1. The stack holds the state outside each group still
// open.
void CLayerManager::UpdateLayerGroups()
{
    sGroupState state;
    state.groupIndex = -1;
    state.opacity = 1.0f;
    state.expanded = 1;
    state.visible = 1;
    std::vector<sGroupState> stack;
    for (int32_t i = mLayers.GetCount() - 1; i >= 0; --i) {
        CLayerBase* layer = mLayers[i];
        CLayerInfo info;
        // The entry is stamped before its own kind changes the state, so a header carries the
        // index of the group around it, while an end marker carries that of the group it closes.
        // CountGroupEntries and kMsgRevealLayer depend on this.
        info.depth = state.depth;
        info.groupIndex = state.groupIndex;
        info.expanded = state.expanded;
        info.effectiveOpacity = state.opacity * layer->GetOpacity();
        info.effectiveVisible = layer->IsVisible() ? state.visible : 0;
        layer->SetInfo(info);
        const int32_t kind = layer->GetKind();
        if (kind == kLayerKindGroupEnd) {
            // An end marker without its header leaves an all-zero state below it.
            state = sGroupState();
            if (!stack.empty()) {
                state = stack.back();
                stack.pop_back();
            }
            // The end marker keeps the depth and index of its group but takes the expanded flag of
            // the level outside it.
            info.expanded = state.expanded;
            layer->SetInfo(info);
        } else if (IsGroupHeader(kind)) {
            stack.push_back(state);
            state.depth = state.depth + 1;
            state.groupIndex = i;
            state.opacity = info.effectiveOpacity;
            state.visible = info.effectiveVisible;
            // An open header does not set the flag back to 1, so a group inside a closed one stays
            // unexpanded whatever its own kind.
            if (kind == kLayerKindGroupClosed)
                state.expanded = 0;
        }
    }
    // The change may have left mCurrent on a header or an end marker; this asks for a paint layer
    // in its place.
    SelectNearestPaintLayer(mCurrent);
}

// Answers a paint layer at or near index. If the entry at index is paint already nothing is sent;
// otherwise the choice is requested by message and mCurrent is not written here. Null means that
// there is no paint layer.
CLayerBase* CLayerManager::SelectNearestPaintLayer(int32_t index)
{
    if (mLayers.GetCount() == 0)
        return nullptr;
    index = Clamp(index);
    if (IsPaint(index))
        return mLayers[index];
    const int32_t found = NearestPaintIndex(index);
    if (found < 0)
        return nullptr;
    // Has to be 64 bits wide, because the handler of kMsgCurrentLayer reads an int64_t through the
    // pointer.
    int64_t chosen = found;
    SendToDocumentTarget(kMsgCurrentLayer, this, MessageArg(&chosen));
    return mLayers[found];
}

// Searches downwards first and upwards only if nothing lies below, so the lower side wins even
// when it is further away: with paint at 0 and 4, index 3 gives 0. Answers −1 when the list has no
// paint layer or is empty.
int32_t CLayerManager::NearestPaintIndex(int32_t index) const
{
    index = Clamp(index);
    if (IsPaint(index))
        return index;
    for (int32_t i = index - 1; i >= 0; --i)
        if (IsPaint(i))
            return i;
    for (int32_t i = index + 1; i < mLayers.GetCount(); ++i)
        if (IsPaint(i))
            return i;
    return -1;
}

// The index of the end marker that belongs to a header, or −1 if the entry is no header or has no
// marker below it.
int32_t CLayerManager::FindGroupEnd(int32_t headerIndex) const
{
    CLayerBase* header = GetLayer(headerIndex);
    if (!header || !IsGroupHeader(header->GetKind()))
        return -1;
    // Count nesting rather than trust the stored group indexes, which are stale
    // while an operation is half done.
    int32_t depth = 0;
    // With end markers at 0 and 1 and headers at 3 and 4, the search from 4 raises depth to 1 at
    // 3, lowers it to 0 at 1 and stops at 0, the outer group's marker.
    for (int32_t i = headerIndex - 1; i >= 0; --i) {
        const int32_t kind = mLayers[i]->GetKind();
        if (IsGroupHeader(kind))
            ++depth;
        else if (kind == kLayerKindGroupEnd && depth-- == 0)
            return i;
    }
    return -1;
}

// Walks from the top, where a header has to come before its end marker. A marker met first fails
// at once, so that a header further down cannot make up for it; a header without a marker leaves
// depth above 0.
bool CLayerManager::GroupsBalanced() const
{
    int32_t depth = 0;
    for (int32_t i = mLayers.GetCount() - 1; i >= 0; --i) {
        const int32_t kind = mLayers[i]->GetKind();
        if (IsGroupHeader(kind))
            ++depth;
        else if (kind == kLayerKindGroupEnd && --depth < 0)
            return false;
    }
    return depth == 0;
}

// Guards the rule that at least one paint layer stays: a paint layer may go if another one exists,
// a group if there is paint outside its span. An end marker cannot be removed by itself.
int32_t CLayerManager::CanRemoveLayer(int32_t index)
{
    if (mLayers.GetCount() == 0)
        return 0;
    index = Clamp(index);
    const int32_t kind = mLayers[index]->GetKind();
    if (kind == kLayerKindPaint) {
        for (int32_t i = 0; i < mLayers.GetCount(); ++i)
            if (i != index && IsPaint(i))
                return 1;
        return 0;
    }
    if (!IsGroupHeader(kind))
        return 0;
    const int32_t end = FindGroupEnd(index);
    // Looks above the header and below the end marker; paint inside the group does not count,
    // since it would go with the group.
    for (int32_t i = 0; i < mLayers.GetCount(); ++i)
        if ((i > index || (end >= 0 && i < end)) && IsPaint(i))
            return 1;
    return 0;
}

// Index −1 counts over the whole list, and group then stays −1, which is also the group index of
// top-level entries, so directOnly works there too. For a list of A, end marker, B and header it
// finds two direct entries, the header and A. An index that is not a header leaves the count at 0.
void CLayerManager::CountGroupEntries(sGroupCountRecord& record)
{
    record.count = 0;
    int32_t group = -1;
    int32_t start = mLayers.GetCount() - 1;
    if (record.index != -1) {
        group = Clamp(record.index);
        if (!GetLayer(group) || !IsGroupHeader(mLayers[group]->GetKind()))
            return;
        start = group - 1;
    }
    for (int32_t i = start; i >= 0; --i) {
        CLayerBase* layer = mLayers[i];
        // Compares stored group indexes, so UpdateLayerGroups must have run since the list last
        // changed. The group's own end marker ends the count and is not part of it.
        if (group >= 0 && layer->GetKind() == kLayerKindGroupEnd && layer->GetGroupIndex() == group)
            break;
        if ((!record.directOnly || layer->GetGroupIndex() == group) &&
            (!record.paintOnly || layer->GetKind() == kLayerKindPaint))
            ++record.count;
    }
}

// Asks what the clipboard offers without fetching data, and stops at the first item that has one
// of the formats.
int32_t CLayerManager::CanPaste()
{
    if (!gClipboard || !gClipboard->Open())
        return 0;
    const int32_t items = gClipboard->GetItemCount();
    for (int32_t item = 0; item < items; ++item)
        for (const char* flavour : kPasteFlavours)
            if (gClipboard->ItemOffers(item, flavour))
                return 1;
    return 0;
}

// A layer that fails does not stop the others from being resized; the first error is the one
// reported, and in that case the floating layer is not touched.
error CLayerManager::SetSize(const fCPoint& size)
{
    mCanvasSize = size;
    error first = kNoErr;
    for (CLayerBase* layer : mLayers) {
        error err = layer->SetSize(size);
        if (err && !first)
            first = err;
    }
    if (first)
        return first;
    return PrepareFloatingLayer(size.x, size.y);
}

error CLayerManager::PrepareFloatingLayer(int32_t width, int32_t height)
{
    if (mFloating && mFloating->GetWidth() == width && mFloating->GetHeight() == height) {
        // At the same size the object is kept and just its tiles are dropped, so the caller gets
        // an empty layer without a new SetSize.
        mFloating->GetCellMap()->DeleteTiles();
        return kNoErr;
    }
    delete mFloating;
    mFloating = new CLayer;
    if (!mFloating)
        return kErrOutOfMemory;
    if (error err = mFloating->SetSize(width, height)) {
        delete mFloating;
        // Null makes the next call build a new layer, and the destructor's delete harmless.
        mFloating = nullptr;
        return err;
    }
    return kNoErr;
}

// Limits the index at its upper end only; a negative one is passed on as it stands.
void CLayerManager::RecordLayerProperties(int32_t index)
{
    if (mLayers.GetCount() == 0 || !mUndo)
        return;
    mUndo->RecordLayerProperties(std::min(index, mLayers.GetCount() - 1), mLayers.data, mLayers.GetCount());
}

CImage8* CLayerManager::MakeLayerMask(int32_t index, int32_t margin, fCPoint& origin)
{
    CLayer* layer = PaintLayer(index);
    return layer ? layer->MakeMask(margin, origin) : nullptr;
}

// Answers the number of bytes added, so 0 stands for a refused call as well as for an empty one.
int64_t AppendToCFData(fCArray<uint8_t>* data, const void* bytes, int64_t count)
{
    // Compares count with the room left rather than adding the two, which keeps the sum within 32
    // bits: with 2147483640 bytes held, 7 more fit and 8 are refused. A null pointer is accepted
    // when count is 0.
    if (!data || count < 0 || (count > 0 && !bytes) || count > int64_t(INT32_MAX) - data->GetCount())
        return 0;
    const int32_t at = data->GetCount();
    if (data->SetSize(at + int32_t(count), -1))
        return 0;
    if (count > 0)
        std::memcpy(data->data + at, bytes, size_t(count));
    return count;
}

// ---- list operations ----

error CLayerManager::ResetLayers(const CCanvasInfo* paper, const fCPoint& size, int32_t lendGrain)
{
    // Without a paper the defaults of CCanvasInfo apply.
    const CCanvasInfo defaults;
    const CCanvasInfo& info = paper ? *paper : defaults;
    // The new layer and floating layer are made, and the new layer has its place in
    // the list, before anything old goes: a failure leaves the list as it was.
    CLayer* layer = new CLayer;
    CLayer* floating = new CLayer;
    error err = layer && floating ? kNoErr : kErrOutOfMemory;
    if (!err)
        err = layer->SetSize(size);
    if (!err)
        err = floating->SetSize(size);
    if (!err)
        err = mLayers.Add(layer);
    // Adding to the list is the last step that can fail here, so on an error the new layer is not
    // in the list and can simply be deleted.
    if (err) {
        delete layer;
        delete floating;
        return err;
    }
    // The paper may bring a grain image, which the pool adopts after its old images.
    const int32_t oldImages = mImagePool.GetCount();
    // On failure the new layer is still the last entry, so removing the end of the list restores
    // the old one.
    if ((err = layer->ApplyCanvasInfo(info))) {
        mLayers.RemoveAt(mLayers.GetCount() - 1);
        delete layer;
        delete floating;
        return err;
    }
    // Starts just below the new layer and goes down, so a removal does not shift entries still to
    // be visited; the new layer ends at index 0.
    for (int32_t i = mLayers.GetCount() - 2; i >= 0; --i) {
        delete mLayers[i];
        mLayers.RemoveAt(i);
    }
    // Stops at the old count: with three old images and one brought by the paper, the first three
    // go and the fourth becomes index 0.
    for (int32_t i = 0; i < oldImages; ++i) {
        CLayer::ForgetGrainImage(mImagePool[i]);
        delete mImagePool[i];
    }
    mImagePool.RemoveAt(0, oldImages);
    delete mFloating;
    mFloating = floating;
    mCurrent = 0;
    mCanvasSize = size;
    layer->SetName(mNaming ? TableText(kStrFirstLayerName) : fCString(""));
    layer->SetKind(kLayerKindPaint);
    // Comes after the paper was applied, as only then is it known whether the layer has a grain.
    // Either flag is enough to lend it.
    if (!layer->GetGrainImage())
        AdoptFallbackGrain(layer, lendGrain || info.shareGrain);
    layer->RefreshImage(fCPoint(0, 0));
    UpdateLayerGroups();
    return kNoErr;
}

// Other kinds are passed over without an error. mCurrent is not shifted for the insertion;
// NewLayer does that itself.
error CLayerManager::AddLayer(int32_t index, int32_t kind)
{
    if (kind != kLayerKindPaint)
        return kNoErr;
    CLayer* layer = new CLayer;
    if (!layer)
        return kErrOutOfMemory;
    error err = layer->SetSize(mCanvasSize);
    if (!err)
        err = mLayers.InsertAt(std::clamp(index, 0, mLayers.GetCount()), layer);
    if (err) {
        delete layer;
        return err;
    }
    // The kind has to be set before UpdateLayerGroups, which looks for paint layers by it.
    layer->SetKind(kLayerKindPaint);
    UpdateLayerGroups();
    return kNoErr;
}

// Inserts a single entry without updating groups, shifting mCurrent or recording undo, so that a
// caller can put in a header and its end marker one after the other. The list may be unbalanced in
// between, and the caller has to finish with UpdateLayerGroups. The range test relies on the kinds
// from paint to end marker being consecutive values.
CLayerBase* CLayerManager::InsertEntry(int32_t index, int32_t kind)
{
    if (kind < kLayerKindPaint || kind > kLayerKindGroupEnd)
        return nullptr;
    CLayerBase* layer = kind == kLayerKindPaint ? new CLayer : new CLayerBase;
    if (!layer)
        return nullptr;
    layer->SetKind(kind);
    if (layer->SetSize(mCanvasSize) || mLayers.InsertAt(std::clamp(index, 0, mLayers.GetCount()), layer)) {
        delete layer;
        return nullptr;
    }
    return layer;
}

// On success the manager takes over the entries, deletes its old ones and leaves the array empty.
// On kErrBadParam nothing has changed and the entries stay with the caller.
error CLayerManager::ReplaceEntries(fCArray<CLayerBase*>& entries)
{
    bool paint = false;
    int32_t depth = 0;
    // The loop stops once depth is negative, so an end marker above its header is refused even if
    // a later header would bring the sum back to 0.
    for (int32_t i = entries.GetCount() - 1; i >= 0 && depth >= 0; --i) {
        const int32_t kind = entries[i]->GetKind();
        paint = paint || kind == kLayerKindPaint;
        depth += IsGroupHeader(kind) ? 1 : kind == kLayerKindGroupEnd ? -1 : 0;
    }
    if (!paint || depth != 0)
        return kErrBadParam;
    // Exchanging the arrays' members needs no memory, so nothing can fail once the entries have
    // passed the test; the old entries are then in the caller's array.
    std::swap(mLayers.data, entries.data);
    std::swap(mLayers.count, entries.count);
    std::swap(mLayers.capacity, entries.capacity);
    for (CLayerBase* layer : entries)
        delete layer;
    entries.RemoveAll();
    // Cannot be −1 here, because the test above made sure of a paint layer.
    mCurrent = NearestPaintIndex(mCurrent);
    UpdateLayerGroups();
    return kNoErr;
}

// Makes an empty group: the end marker goes to index and the header right above it, the order the
// walk from the top expects.
error CLayerManager::AddGroup(int32_t index, int32_t mode)
{
    if (!IsGroupHeader(mode))
        return kErrBadParam;
    index = std::clamp(index, 0, mLayers.GetCount());
    CLayerBase* end = new CLayerBase;
    CLayerBase* header = new CLayerBase;
    error err = end && header ? kNoErr : kErrOutOfMemory;
    if (!err)
        err = end->SetSize(mCanvasSize);
    if (!err)
        err = header->SetSize(mCanvasSize);
    if (!err)
        err = mLayers.InsertAt(index, end);
    // If there is no room for the header the end marker comes out again, since a marker alone
    // would unbalance the list. Both are then out of the list and can be deleted.
    if (!err && (err = mLayers.InsertAt(index + 1, header)))
        mLayers.RemoveAt(index);
    if (err) {
        delete end;
        delete header;
        return err;
    }
    end->SetKind(kLayerKindGroupEnd);
    header->SetKind(mode);
    // Two entries went in at or below the current one: with index 2, a current index of 3 becomes
    // 5.
    if (mCurrent >= index)
        mCurrent += 2;
    UpdateLayerGroups();
    return kNoErr;
}

error CLayerManager::CopyPaper(CLayer* target, CLayer* source)
{
    // A source without grain passes on nothing, not even its paper colour.
    if (!source->GetGrainImage())
        return kNoErr;
    // The grain is the step that can fail, so it comes first and an error leaves the target's
    // other settings as they were.
    if (error err = target->ShareGrainImage(source->GetGrainImage()))
        return err;
    target->SetPaperColour(source->GetPaperColour());
    target->SetGrainValue1(source->GetGrainValue1());
    target->SetGrainValue2(source->GetGrainValue2());
    target->SetGrainValue3(source->GetGrainValue3());
    target->SetGrainValue4(source->GetGrainValue4());
    target->SetGrainValue5(source->GetGrainValue5());
    target->SetPaperShown(source->GetPaperShown());
    target->SetPaperOpacity(source->GetPaperOpacity());
    return kNoErr;
}

error CLayerManager::NewLayer(int32_t makeCurrent, int32_t recordUndo, int32_t kind, int32_t index)
{
    if (kind != kLayerKindPaint)
        return kNoErr;
    index = std::clamp(index, 0, mLayers.GetCount());
    // Remembered before AddLayer, whose UpdateLayerGroups may already choose another layer while
    // the index is out of step. With current 2, an insertion at 1 gives 3 and one at 3 leaves 2.
    const int32_t current = mCurrent;
    if (error err = AddLayer(index, kind))
        return err;
    // The insertion shifts the entries above; the current layer stays the same one.
    mCurrent = current >= index && mLayers.GetCount() > 1 ? current + 1 : current;
    CLayer* layer = PaintLayer(index);
    if (!layer)
        return kErrOutOfMemory;
    layer->SetName(mNaming ? MakeUniqueLayerName(TableText(kStrNewLayerName), 0) : fCString(""));
    // Takes the paper of the next paint layer below, passing over headers and end markers; with
    // none below, the layer keeps its own.
    for (int32_t i = index - 1; i >= 0; --i) {
        if (CLayer* below = PaintLayer(i)) {
            if (error err = CopyPaper(layer, below))
                return err;
            break;
        }
    }
    // Overrides the paper opacity that CopyPaper brought, so it has to follow the copy. A layer
    // alone in the list keeps its value.
    if (mLayers.GetCount() > 1)
        layer->SetPaperOpacity(0.0f);
    layer->RefreshImage(fCPoint(0, 0));
    if (recordUndo && mUndo)
        mUndo->RecordLayerAdded(index, 0);
    if (makeCurrent)
        mCurrent = index;
    UpdateLayerGroups();
    return kNoErr;
}

// Finds a name that no layer has, ignoring case and surrounding spaces. Without copy, "Sky" is
// tried as "Sky", "Sky 1", "Sky 2" and so on. With copy and "copy" as the word, "Sky" starts at
// "Sky copy", "Sky copy" at "Sky copy 1" and "Sky copy 4" at "Sky copy 5". An empty name comes
// back empty.
fCString CLayerManager::MakeUniqueLayerName(const fCString& base, int32_t copy)
{
    const fCString name = base.TrimCopy(fCString::kWhitespace);
    if (name.GetLength() == 0)
        return name;
    fCString stem = name;
    int64_t number = 0;
    if (copy) {
        const fCString word = TableText(kStrCopyWord);
        fCArray<fCString> words;
        name.Split(words, u' ');
        // Split keeps the empty fields between repeated spaces; only words count.
        std::vector<fCString> parts;
        for (const fCString& w : words)
            if (w.GetLength())
                parts.push_back(w);
        const auto withWord = [&]() { return word.GetLength() ? name + u" " + word : name; };
        int64_t last = 0;
        // A single word cannot be a name followed by the copy word, so it gets the word added,
        // unless it is that word itself.
        if (parts.size() <= 1) {
            stem = word.GetLength() == 0 || name == word ? name : withWord();
        } else if (word.GetLength() && parts.back().CompareNoCase(word) == 0) {
            // The name already ends in the word: it stays the stem, and counting starts at 1
            // instead of adding the word a second time.
            number = 1;
        } else if (word.GetLength() && parts[parts.size() - 2].CompareNoCase(word) == 0 &&
                   ParseNumber(parts.back(), last)) {
            // Cuts the number and the space before it: "Sky copy 4" loses one character and is
            // trimmed to "Sky copy".
            stem =
                name.Left(name.GetLength() - parts.back().GetLength()).TrimRightCopy(fCString::kWhitespace);
            number = last + 1;
        } else {
            stem = withWord();
        }
    }
    // Ends because the number grows with each pass and the list is finite. Number 0 stands for the
    // bare stem, which is tried first.
    for (;;) {
        fCString candidate = number > 0 ? stem + u" " + NumberText(number) : stem;
        ++number;
        bool taken = false;
        for (CLayerBase* layer : mLayers) {
            const fCString other = layer->GetName().TrimCopy(fCString::kWhitespace);
            if (other.GetLength() && other.CompareNoCase(candidate) == 0) {
                taken = true;
                break;
            }
        }
        if (!taken)
            return candidate;
    }
}

// Deletes without undo or messages; DeleteLayer adds both. A header takes its whole group with it.
void CLayerManager::DeleteEntry(int32_t index)
{
    if (mLayers.GetCount() == 0)
        return;
    index = Clamp(index);
    if (IsGroupHeader(mLayers[index]->GetKind())) {
        DeleteGroup(index);
        return;
    }
    // An end marker goes only with its header: alone it would unbalance the list.
    if (mLayers[index]->GetKind() == kLayerKindGroupEnd)
        return;
    delete mLayers[index];
    mLayers.RemoveAt(index);
    // Keeps the current index on the same layer when an entry below it goes: current 3 becomes 2
    // after deleting 1. If the current entry itself goes, the one below it follows.
    if (index <= mCurrent)
        mCurrent = std::max(mCurrent - 1, 0);
    mCurrent = Clamp(mCurrent);
    if (mLayers.GetCount())
        UpdateLayerGroups();
}

// Does nothing for an entry that is not a header, since FindGroupEnd then answers −1.
void CLayerManager::DeleteGroup(int32_t headerIndex)
{
    if (mLayers.GetCount() == 0)
        return;
    headerIndex = Clamp(headerIndex);
    const int32_t end = FindGroupEnd(headerIndex);
    if (end < 0)
        return;
    // From the header downwards, so that the indexes of the members still to be deleted stay
    // valid.
    for (int32_t i = headerIndex; i >= end; --i) {
        delete mLayers[i];
        mLayers.RemoveAt(i);
        if (i <= mCurrent)
            mCurrent = std::max(mCurrent - 1, 0);
    }
    mCurrent = Clamp(mCurrent);
    // Looks for paint from the bottom up to the current index, then from the top down to just
    // above it; the first one found becomes current.
    int32_t chosen = -1;
    for (int32_t i = 0; i <= mCurrent && chosen < 0; ++i)
        if (IsPaint(i))
            chosen = i;
    for (int32_t i = mLayers.GetCount() - 1; i > mCurrent && chosen < 0; --i)
        if (IsPaint(i))
            chosen = i;
    mCurrent = std::max(chosen, 0);
    UpdateLayerGroups();
}

// The deletion as a command, with undo, messages and the refusal of what CanRemoveLayer does not
// allow.
error CLayerManager::DeleteLayer(int32_t index)
{
    if (!CanRemoveLayer(index))
        return kErrBadParam;
    SendToInterfaceTarget(kMsgLayersChanging, this, 0);
    index = Clamp(index);
    CLayerBase* layer = GetLayer(index);
    if (!layer)
        return kNoErr;
    fCProgress progress(100, fCString(""), 1);
    if (layer->GetKind() == kLayerKindPaint) {
        // The step is recorded before the entry is deleted, because it is given the layer itself.
        if (mUndo)
            mUndo->RecordLayerRemoval(index, layer, &progress);
        DeleteEntry(index);
    } else {
        const int32_t end = FindGroupEnd(index);
        if (mUndo)
            mUndo->RecordLayerRange(index, end < 0 ? index : end, mLayers.data, mLayers.GetCount(),
                                    &progress);
        DeleteGroup(index);
    }
    SendToDocumentTarget(kMsgRenderCanvas, this, 1);
    return kNoErr;
}

// Moves an entry, or a header with its whole group, so that it ends at index to. An end marker
// moves like a plain entry: lower down it takes more entries into its group, but above its header
// the move is undone with kErrBadParam.
error CLayerManager::MoveLayer(int32_t from, int32_t to, int32_t recordUndo)
{
    const int32_t count = mLayers.GetCount();
    if (count == 0)
        return kNoErr;
    from = Clamp(from);
    to = Clamp(to);
    if (from == to)
        return kNoErr;
    CLayerBase* layer = mLayers[from];
    const bool group = IsGroupHeader(layer->GetKind());
    const int32_t end = group ? FindGroupEnd(from) : -1;
    if (group && end < 0)
        return kNoErr;
    // Moving a group down needs room for it below the target: a smaller target is
    // raised to the lowest one that fits.
    if (group && to < from)
        to = std::max(to, from - end);
    // Holds the order of the pointers for going back. Nothing is deleted or created during the
    // move, so copying them over the list restores it fully.
    std::vector<CLayerBase*> before(mLayers.begin(), mLayers.end());
    SendToInterfaceTarget(kMsgLayersChanging, this, 0);
    fCProgress progress(100, fCString(""), 1);
    if (!group) {
        mLayers.RemoveAt(from);
        mLayers.InsertAt(to, layer);
    } else {
        int32_t work = from;
        // Downwards, work and insert stay fixed: with the header at 5, the end marker at 3 and
        // target 2, the entry at 5 goes to 0 three times, which leaves the marker at 0 and the
        // header at 2. Upwards both step down: with the header at 2, the marker at 0 and target 4,
        // the moves are 2 to 4, 1 to 3 and 0 to 2.
        int32_t insert = to < from ? to - (from - end) : to;
        for (int32_t moves = 0; moves < count; ++moves) {
            CLayerBase* entry = mLayers[work];
            mLayers.RemoveAt(work);
            mLayers.InsertAt(insert, entry);
            if (to > from) {
                --work;
                --insert;
            }
            // Stops after from − end + 1 entries, that is the header, the members and the end
            // marker.
            if (moves == from - end)
                break;
        }
    }
    if (!GroupsBalanced()) {
        // The move would tear a group apart (an end marker above its header):
        // the list goes back as it was.
        std::copy(before.begin(), before.end(), mLayers.begin());
        return kErrBadParam;
    }
    // Records the target after it was raised to fit the group, so the step describes the move that
    // took place.
    if (recordUndo && mUndo) {
        const int32_t pair[2] = {from, to};
        mUndo->RecordLayerMove(pair);
    }
    UpdateLayerGroups();
    SendToDocumentTarget(kMsgRenderCanvas, this, 1);
    return kNoErr;
}

// The upper layer takes the merged paint and the lower one is deleted. Equal indexes, or an entry
// that is not paint, leave the list as it is without an error.
error CLayerManager::MergeLayers(int32_t first, int32_t second, int32_t recordUndo)
{
    SendToInterfaceTarget(kMsgLayersChanging, this, 0);
    // Sorted, so that pair[0] is the lower layer whatever the order of the arguments.
    int32_t pair[2] = {std::min(Clamp(first), Clamp(second)), std::max(Clamp(first), Clamp(second))};
    CLayer* lower = PaintLayer(pair[0]);
    CLayer* upper = PaintLayer(pair[1]);
    if (pair[0] == pair[1] || !lower || !upper)
        return kNoErr;
    fCProgress progress(lower->GetHeight() * 11 / 10, TableText(kStrMergeLayersTitle), 0);
    // What the merge needs is made before the step is recorded: a merge that cannot
    // be made records nothing and changes nothing.
    CLayerMerge merge(upper, mLayers.data, mLayers.GetCount(), pair[1], pair[0]);
    error err = merge.Prepare();
    if (!err && recordUndo && mUndo)
        mUndo->RecordLayerMerge(pair, upper, lower, &progress);
    if (!err)
        err = merge.Run(&progress);
    if (!err) {
        // Removing the lower layer shifts the upper one down: merging 2 and 4 leaves the result at
        // 3.
        delete lower;
        mLayers.RemoveAt(pair[0]);
        mCurrent = pair[1] - 1;
    }
    progress.Advance(1);
    UpdateLayerGroups();
    SendToDocumentTarget(kMsgRenderCanvas, this, 1);
    return err;
}

error CLayerManager::MergeGroup(int32_t headerIndex, int32_t recordUndo)
{
    if (mLayers.GetCount() < 2)
        return kNoErr;
    const int32_t header = Clamp(headerIndex);
    const int32_t end = FindGroupEnd(header);
    if (end < 0)
        return kNoErr;
    SendToInterfaceTarget(kMsgLayersChanging, this, 0);
    fCProgress progress(mCanvasSize.y * 11 / 10, TableText(kStrMergeGroupTitle), 0);
    // The lowest paint layer of the group receives the merged paint; −1 means the group has none.
    int32_t taker = -1;
    for (int32_t i = end + 1; i < header && taker < 0; ++i)
        if (IsPaint(i))
            taker = i;
    // What the merge needs is made before the step is recorded (for a group without
    // paint, the empty layer that takes its place): a merge that cannot be made
    // records nothing and changes nothing.
    CLayerMerge merge(PaintLayer(taker), mLayers.data, mLayers.GetCount(), end, header);
    CLayer* empty = nullptr;
    error err = kNoErr;
    if (taker >= 0) {
        err = merge.Prepare();
    } else {
        empty = new CLayer;
        err = empty ? empty->SetSize(mCanvasSize) : kErrOutOfMemory;
    }
    if (err) {
        delete empty;
        progress.Advance(1);
        UpdateLayerGroups();
        SendToDocumentTarget(kMsgRenderCanvas, this, 1);
        return err;
    }
    if (recordUndo && mUndo) {
        int32_t span[2] = {header, end};
        mUndo->RecordLayerSpan(span, mLayers.data, mLayers.GetCount(), &progress);
    }
    // The group's own visibility and opacity are set neutral for the merge and given to the merged
    // layer afterwards. Otherwise they would count twice: a group at 0.5 would end at 0.25. They
    // are kept in locals because the header is deleted with the group, and UpdateLayerGroups has
    // to run so that the members' effective values follow.
    CLayerBase* group = mLayers[header];
    const int32_t combine = group->GetHeightCombine();
    const int32_t visible = group->IsVisible();
    const float opacity = group->GetOpacity();
    group->SetVisible(1);
    group->SetOpacity(1.0f);
    UpdateLayerGroups();
    if (taker >= 0) {
        CLayer* merged = PaintLayer(taker);
        err = merge.Run(&progress);
        if (!err) {
            // With the other entries of the span gone, the merged layer lies at the index the end
            // marker had.
            for (int32_t i = header; i >= end; --i) {
                if (mLayers[i] == merged)
                    continue;
                delete mLayers[i];
                mLayers.RemoveAt(i);
            }
            mCurrent = end;
            merged->SetHeightCombine(combine);
            merged->SetVisible(visible);
            merged->SetOpacity(opacity);
        } else {
            // A failed merge gets the header's values back; the UpdateLayerGroups at the end
            // passes them on to the members again.
            group->SetVisible(visible);
            group->SetOpacity(opacity);
        }
    } else {
        for (int32_t i = header; i >= end; --i) {
            delete mLayers[i];
            mLayers.RemoveAt(i);
        }
        // The group held no paint: an empty layer takes its place, in room the
        // entries left (the list never gives room back).
        if ((err = mLayers.InsertAt(end, empty))) {
            delete empty;
        } else {
            empty->SetKind(kLayerKindPaint);
        }
        mCurrent = Clamp(end);
    }
    progress.Advance(1);
    UpdateLayerGroups();
    SendToDocumentTarget(kMsgRenderCanvas, this, 1);
    return err;
}

// Merges the whole list into a new layer that stays outside it until the merge has succeeded, so
// on failure just that layer has to be deleted.
error CLayerManager::FlattenAll(int32_t recordUndo)
{
    if (mLayers.GetCount() < 2)
        return kNoErr;
    CLayer* flat = new CLayer;
    if (!flat)
        return kErrOutOfMemory;
    if (error err = flat->SetSize(mCanvasSize)) {
        delete flat;
        return err;
    }
    SendToInterfaceTarget(kMsgLayersChanging, this, 0);
    fCProgress progress(mCanvasSize.y * 11 / 10, TableText(kStrFlattenLayers), 0);
    // What the merge needs is made before the step is recorded: a flatten that
    // cannot be made records nothing and changes nothing.
    error err = kNoErr;
    {
        // The inner scope ends the merge object before the layers it was given are deleted.
        CLayerMerge merge(flat, mLayers.data, mLayers.GetCount(), 0, mLayers.GetCount() - 1);
        err = merge.Prepare();
        if (!err && recordUndo && mUndo)
            mUndo->RecordLayerList(mLayers.data, mLayers.GetCount(), &progress);
        if (!err)
            err = merge.Run(&progress);
    }
    if (!err) {
        for (CLayerBase* layer : mLayers)
            delete layer;
        // Keeps the slot at index 0 and puts the new layer into it, so no insertion is needed that
        // could fail after the old layers are gone.
        mLayers.RemoveAt(1, mLayers.GetCount() - 1);
        mLayers[0] = flat;
        mCurrent = 0;
    } else {
        delete flat;
    }
    progress.Advance(1);
    UpdateLayerGroups();
    SendToDocumentTarget(kMsgRenderCanvas, this, 1);
    return err;
}

// Saves the cells of a rectangle as one undo step and has to be called before they change. Without
// an undo manager it succeeds and does nothing.
error CLayerManager::RecordPaintStep(CLayer* layer, int32_t index, const fCRect& rect)
{
    if (!mUndo)
        return kNoErr;
    CPaintCellNav cells(layer->GetCellMap());
    CStrokeContext source;
    // The context only points at the navigator above, which therefore has to live until the region
    // is saved.
    source.layerCells = &cells;
    source.grainStep = 0x10000;
    mUndo->BeginBlockStep(kUndoPainting, index);
    error err = mUndo->SaveRegion(rect, source);
    return err ? err : mUndo->EndBlockStep();
}

error CLayerManager::ClearLayer(int32_t index)
{
    if (mLayers.GetCount() == 0)
        return kNoErr;
    index = Clamp(index);
    CLayer* layer = PaintLayer(index);
    if (!layer)
        return kErrBadParam;
    SendToInterfaceTarget(kMsgLayersChanging, this, 0);
    // A layer whose old paint could not be saved is not cleared.
    if (error err = RecordPaintStep(layer, index, fCRect(0, 0, layer->GetWidth(), layer->GetHeight())))
        return err;
    error err = layer->ClearCells();
    SendToDocumentTarget(kMsgRenderCanvas, this, 1);
    return err;
}

// ---- the layer commands ----

error CLayerManager::Refresh(int32_t index)
{
    // Comes first, so that the render sees the new opacity and visibility in the members of a
    // changed group too.
    UpdateLayerGroups();
    if (CLayer* layer = PaintLayer(index)) {
        // The canvas renders the layer's changed rectangles; until then the
        // document target renders the whole painting.
        layer->AddRefreshRect(fCRect(0, 0, layer->GetWidth(), layer->GetHeight()));
    }
    return SendToDocumentTarget(kMsgRenderCanvas, this, 0);
}

// A perform of 0 mostly asks and another value changes, but some messages, such as the drying and
// clearing ones, act either way. By message, arg is an index or a pointer to a record that also
// carries the answer; for the two image queries the sender is the address the answer goes to.
error CLayerManager::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform)
{
    const int32_t count = mLayers.GetCount();
    // The list requests get the first say, and what they do not handle goes on to the switch.
    if (perform) {
        bool handled = false;
        const error result = HandleListRequest(id, arg, handled);
        if (handled)
            return result;
    }
    switch (id) {
    case kMsgImportImage:
        if (!perform)
            return kNoErr;
        // A picture that does not go in changes nothing.
        if (error err = ImportImageIntoCurrentLayer(MessageArgPointer<CImage>(arg), 0, 1))
            return err;
        SendToDocumentTarget(kMsgDocumentModified, this, 0);
        return kNoErr;
    case kMsgRenderCanvas:
        gLayerPreviewSettings.layersChanged = 0;
        return kNoErr;
    case kMsgLayerCount:
        *MessageArgPointer<int64_t>(arg) = count;
        return kNoErr;
    case kMsgCountGroupEntries:
        CountGroupEntries(*MessageArgPointer<sGroupCountRecord>(arg));
        return kNoErr;
    case kMsgCurrentLayer: {
        if (!perform) {
            *MessageArgPointer<int64_t>(arg) = GetCurrentLayerIndex();
            return kNoErr;
        }
        const int64_t wanted = *MessageArgPointer<int64_t>(arg);
        // Choosing the layer that is current already sends nothing. The 64-bit index is then
        // limited to 32 bits before it is narrowed, so a huge value ends at the top of the list
        // instead of wrapping round.
        if (count == 0 || wanted == mCurrent)
            return kNoErr;
        SendToInterfaceTarget(kMsgLayersChanging, this, 0);
        // Only a paint layer can be current: another entry hands over to the
        // nearest paint layer.
        mCurrent = std::max(NearestPaintIndex(int32_t(std::clamp<int64_t>(wanted, INT32_MIN, INT32_MAX))), 0);
        if (CLayer* layer = PaintLayer(mCurrent))
            layer->InvalidateImageRect(fCRect(0, 0, layer->GetWidth(), layer->GetHeight()));
        return SendToInterfaceTarget(kMsgCurrentLayerChanged, this, mCurrent);
    }
    case kMsgDryLayer:
    case kMsgWetLayer: {
        SendToDocumentTarget(kMsgDocumentModified, this, 0);
        SendToInterfaceTarget(kMsgLayersChanging, this, 0);
        error first = kNoErr;
        for (int32_t i = 0; i < count; ++i) {
            CLayer* layer = PaintLayer(i);
            // An arg of −1 means all paint layers, another value a single clamped index. A failing
            // layer does not stop the rest.
            if (!layer || (arg != -1 && i != Clamp(int32_t(arg))))
                continue;
            error err = id == kMsgDryLayer ? layer->DryCells() : layer->WetCells();
            if (err && !first)
                first = err;
        }
        return first;
    }
    case kMsgLayerGrainImage: {
        // A negative arg stands for the current layer; an entry that is not paint answers null.
        CLayer* layer = PaintLayer(arg < 0 ? GetCurrentLayerIndex() : Clamp(int32_t(arg)));
        if (sender)
            *static_cast<CImage8**>(sender) = layer ? layer->GetGrainImage() : nullptr;
        return kNoErr;
    }
    case kMsgLayerInfo: {
        CLayerInfo* info = MessageArgPointer<CLayerInfo>(arg);
        // On the way in, spare holds the index of the wanted entry.
        if (CLayerBase* layer = GetLayer(Clamp(info->spare)))
            layer->GetInfo(*info);
        return kNoErr;
    }
    case kMsgLayerOpacity:
    case kMsgLayerVisible: {
        sLayerFloat* record = MessageArgPointer<sLayerFloat>(arg);
        const int32_t index = Clamp(record->index);
        CLayerBase* layer = GetLayer(index);
        if (!layer)
            return kNoErr;
        if (!perform) {
            record->value = id == kMsgLayerOpacity ? layer->GetOpacity() : (layer->IsVisible() ? 1.0f : 0.0f);
            return kNoErr;
        }
        if (id == kMsgLayerOpacity) {
            // The undo manager has to see the old opacity, so the step comes before the change.
            if (mUndo)
                mUndo->RecordLayerProperties(index, mLayers.data, count);
            SendToDocumentTarget(kMsgDocumentModified, this, 0);
            layer->SetOpacity(record->value);
            return Refresh(index);
        }
        SendToDocumentTarget(kMsgDocumentModified, this, 0);
        // With three layers, solo on 1 hides 0 and 2 if either is shown; a second solo then shows
        // both. The entry's own flag is left alone.
        if (record->value == -1.0f) {
            // Solo: hide every other entry, or show them all when all are hidden.
            if (mUndo)
                mUndo->BeginPropertyStep(-1, mLayers.data, count);
            bool otherShown = false;
            for (int32_t i = 0; i < count; ++i)
                otherShown |= i != index && mLayers[i]->IsVisible();
            for (int32_t i = 0; i < count; ++i)
                if (i != index)
                    mLayers[i]->SetVisible(!otherShown);
            UpdateLayerGroups();
            return SendToDocumentTarget(kMsgRenderCanvas, this, 0);
        }
        if (mUndo)
            mUndo->BeginPropertyStep(index, mLayers.data, count);
        layer->SetVisible(record->value != 0.0f);
        return Refresh(index);
    }
    case kMsgRemoveLayer:
        // Tested before the document is marked as modified, so a refused removal leaves no trace
        // and no error, where DeleteLayer would answer kErrBadParam.
        if (count < 2 || !CanRemoveLayer(int32_t(arg)))
            return kNoErr;
        SendToDocumentTarget(kMsgDocumentModified, this, 0);
        return DeleteLayer(int32_t(arg));
    case kMsgClearLayer:
        SendToDocumentTarget(kMsgDocumentModified, this, 0);
        return ClearLayer(int32_t(arg));
    case kMsgBlendModeName:
    case kMsgHeightCombineName: {
        sLayerLong* record = MessageArgPointer<sLayerLong>(arg);
        CLayerBase* layer = GetLayer(Clamp(record->index));
        if (!layer)
            return kNoErr;
        if (id == kMsgBlendModeName) {
            const int32_t mode = layer->GetBlendMode();
            // The answer is a text number, not the text: names follow each other by mode, so mode
            // 3 is kStrBlendModeNames + 3, and pass-through has a number of its own.
            record->value = mode == kBlendModePassThrough ? kStrPassThroughName : kStrBlendModeNames + mode;
        } else {
            record->value = kStrHeightCombineNames + layer->GetHeightCombine();
        }
        return kNoErr;
    }
    case kMsgPaperSettings: {
        // A paint layer's paper (the sender a CCanvasInfo): a change is one undo step
        // of the layer's properties, which hold the paper.
        const int32_t index = arg < 0 ? GetCurrentLayerIndex() : int32_t(std::min<int64_t>(arg, INT32_MAX));
        // Unlike most messages here this one does not clamp: an index past the end finds no layer
        // and changes nothing.
        CLayer* layer = PaintLayer(index);
        if (!layer)
            return kNoErr;
        if (perform && mUndo && sender)
            mUndo->RecordLayerProperties(index, mLayers.data, count);
        return layer->HandleMessage(kMsgPaperSettings, sender, arg, perform);
    }
    case kMsgLayerName: {
        sLayerString* record = MessageArgPointer<sLayerString>(arg);
        const int32_t index = Clamp(record->index);
        CLayerBase* layer = GetLayer(index);
        if (!layer || !record->text)
            return kNoErr;
        if (!perform)
            return record->text->Assign(layer->GetName());
        if (mUndo)
            mUndo->RecordLayerProperties(index, mLayers.data, count);
        SendToDocumentTarget(kMsgDocumentModified, this, 0);
        return layer->SetName(*record->text);
    }
    case kMsgCopyLayer:
        return SendToInterfaceTarget(kMsgLayersChanging, this, 0);
    case kMsgGroupKind: {
        sLayerLong* record = MessageArgPointer<sLayerLong>(arg);
        CLayerBase* layer = GetLayer(Clamp(record->index));
        if (!layer || !IsGroupHeader(layer->GetKind()))
            return kNoErr;
        if (!perform) {
            record->value = layer->GetKind();
            return kNoErr;
        }
        // A value of 1 opens the group and any other closes it; no undo step is made.
        layer->SetKind(record->value == 1 ? kLayerKindGroupOpen : kLayerKindGroupClosed);
        UpdateLayerGroups();
        return kNoErr;
    }
    case kMsgCanPaste:
        *MessageArgPointer<int64_t>(arg) = CanPaste();
        return kNoErr;
    case kMsgCanRemoveLayer: {
        sLayerLong* record = MessageArgPointer<sLayerLong>(arg);
        record->value = CanRemoveLayer(record->index);
        return kNoErr;
    }
    case kMsgRevealLayer: {
        if (!perform || count == 0)
            return kNoErr;
        int32_t group = mLayers[Clamp(int32_t(arg))]->GetGroupIndex();
        // Climbs from group to enclosing group and opens the closed ones, since one closed level
        // is enough to keep the entry unexpanded. The limit on steps ends the climb even if stored
        // group indexes form a loop.
        for (int32_t steps = 0; steps <= count && group >= 0 && group < count; ++steps) {
            CLayerBase* header = mLayers[group];
            if (header->GetKind() == kLayerKindGroupClosed)
                header->SetKind(kLayerKindGroupOpen);
            group = header->GetGroupIndex();
        }
        UpdateLayerGroups();
        return kNoErr;
    }
    case kMsgAdoptGrainImage: {
        CImage8* image = MessageArgPointer<CImage8>(arg);
        // An image already marked is passed over, so it cannot enter the pool twice and be deleted
        // twice by DeleteAll.
        if (!image || image->GetPooled())
            return kNoErr;
        image->SetPooled(1);
        return mImagePool.Add(image);
    }
    case kMsgQueryGrainImage: {
        sGrainImageQuery* query = MessageArgPointer<sGrainImageQuery>(arg);
        // Sets inPool on a match and leaves it alone otherwise, so the asker has to clear it
        // beforehand.
        for (CImage8* image : mImagePool)
            if (image == query->image)
                query->inPool = 1;
        return kNoErr;
    }
    case kMsgLayerImageSize: {
        fCPoint* size = MessageArgPointer<fCPoint>(arg);
        if (!perform) {
            *size = mImageSize;
            return kNoErr;
        }
        mImageSize = *size;
        // Layers made later take their preview size from the shared settings.
        gLayerPreviewSettings.previewSize = *size;
        error first = kNoErr;
        for (int32_t i = 0; i < count; ++i) {
            CLayer* layer = PaintLayer(i);
            if (!layer)
                continue;
            error err = layer->SetImageSize(size->x, size->y);
            // The first error is kept while the remaining layers still get the new size.
            if (err && !first)
                first = err;
            layer->RefreshImage(fCPoint(0, 0));
        }
        gLayerPreviewSettings.layersChanged = 0;
        return first;
    }
    case kMsgUpdateLayerImage: {
        // Index −1 stands for the current layer; a lower index or one past the end updates
        // nothing.
        sLayerImageRecord* record = MessageArgPointer<sLayerImageRecord>(arg);
        CLayer* layer = record && record->index >= -1 && record->index < count
                            ? PaintLayer(record->index < 0 ? GetCurrentLayerIndex() : record->index)
                            : nullptr;
        return layer ? layer->UpdateImage(*record, fCRect(0, 0, layer->GetWidth(), layer->GetHeight()))
                     : kNoErr;
    }
    case kMsgLayerImage:
        if (sender) {
            // Here −1 does not mean the current layer: it finds no entry, and the answer is null.
            CLayer* layer = PaintLayer(int32_t(std::clamp<int64_t>(arg, -1, INT32_MAX)));
            *static_cast<CImage**>(sender) = layer ? layer->GetImage() : nullptr;
        }
        return kNoErr;
    default:
        return kNoErr;
    }
}
