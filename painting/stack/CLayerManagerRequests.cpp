// The list requests that the layer panes send: new layers and groups, moves, merges,
// flattening and the blend and height settings chosen from their menus.
#include <algorithm>

#include "painting/layers/CLayerMerge.h"
#include "painting/layers/LayerMessages.h"
#include "painting/stack/CLayerManager.h"
#include "painting/undo/CQLRUndoManager.h"
#include "platform/RunFolder.h"

namespace {

// The argument of kMsgAddLayerRequest that asks for a group.
constexpr int64_t kAddGroup = 2;

// Clamps before the cast, which would otherwise turn 4294967297 into 1.
int32_t Narrow(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

// Repeats the index and pair checks of HandleListRequest, so a request that would be ignored there
// costs nothing here. The answer is the merge's own bytes plus those of its undo step; a change to
// what a request accepts has to be made in both methods.
int64_t CLayerManager::MergeNeedBytes(MessageID id, int64_t arg) const
{
    const int32_t count = mLayers.GetCount();
    if (count < 2)
        return 0;
    switch (id) {
    case kMsgMergeDown: {
        const int32_t* pair = MessageArgPointer<const int32_t>(arg);
        if (!pair || pair[0] < 0 || pair[0] >= count || pair[1] < 0 || pair[1] >= count || pair[0] == pair[1])
            return 0;
        const int32_t lo = std::min(pair[0], pair[1]), hi = std::max(pair[0], pair[1]);
        if (!IsPaint(lo) || !IsPaint(hi))
            return 0;
        // The two layers are asked for one by one, because a range from lo to hi would also count
        // the entries between them.
        return CLayer::MergeNeedBytes(mLayers.data, count, hi, lo, static_cast<const CLayer*>(mLayers[hi])) +
               StepBytesInMemory(lo, lo) + StepBytesInMemory(hi, hi);
    }
    case kMsgFlattenLayers:
        return CLayer::MergeNeedBytes(mLayers.data, count, 0, count - 1, nullptr) +
               StepBytesInMemory(0, count - 1);
    case kMsgMergeGroup: {
        if (arg < 0 || arg >= count)
            return 0;
        const int32_t header = int32_t(arg);
        const int32_t end = FindGroupEnd(header);
        if (end < 0)
            return 0;
        // The end marker lies below the header: with end 2 and header 5 the step covers entries 2
        // to 5 and the loop looks at 3 and 4. A group without a paint layer needs only its step.
        const int64_t step = StepBytesInMemory(end, header);
        for (int32_t i = end + 1; i < header; ++i)
            if (IsPaint(i))
                return CLayer::MergeNeedBytes(mLayers.data, count, end, header,
                                              static_cast<const CLayer*>(mLayers[i])) +
                       step;
        return step;
    }
    default:
        return 0;
    }
}

int64_t CLayerManager::StepBytesInMemory(int32_t first, int32_t last) const
{
    // No undo manager, no folder or a folder that is not in memory each give 0.
    if (!mUndo)
        return 0;
    const fCString& folder = mUndo->GetFolderPath();
    if (folder.IsEmpty() ||
        !platform::IsMemoryFolder(std::u16string_view(folder.GetText(), size_t(folder.GetLength()))))
        return 0;
    int64_t bytes = 0;
    for (int32_t i = std::max(first, 0); i <= last && i < mLayers.GetCount(); ++i)
        bytes += CLayerMerge::RecordBytes(mLayers[i]);
    return bytes;
}

// The document is marked modified before the operation runs, so that notice goes out even if the
// operation then fails. An index outside the list is quietly ignored, except by
// kMsgAddLayerInGroup, which answers kErrBadParam. handled stays true on errors; only an unknown
// id clears it.
error CLayerManager::HandleListRequest(MessageID id, int64_t arg, bool& handled)
{
    handled = true;
    const int32_t count = mLayers.GetCount();
    switch (id) {
    case kMsgAddLayerRequest: {
        if (count == 0)
            return kNoErr;
        // Just above the current layer, whose index is clamped into the list first.
        const int32_t index = GetCurrentLayerIndex() + 1;
        NotifyLayersChanging();
        SendToDocumentTarget(kMsgDocumentModified, this, 0);
        if (arg == kAddGroup) {
            if (error err = AddGroup(index, kLayerKindGroupOpen))
                return err;
            // AddGroup takes no undo argument, so its step is recorded here once the group exists;
            // NewLayer is asked to record its own.
            if (mUndo)
                mUndo->RecordLayerAdded(index, kLayerKindGroupOpen);
        } else if (error err = NewLayer(1, 1, kLayerKindPaint, index)) {
            return err;
        }
        SendToDocumentTarget(kMsgRenderCanvas, this, 1);
        return kNoErr;
    }
    case kMsgAddLayerInGroup: {
        // Directly under the header is inside the group whatever it holds: above its
        // end marker when empty, above a nested group's header when that is its top.
        if (arg < 0 || arg >= count || FindGroupEnd(int32_t(arg)) < 0)
            return kErrBadParam;
        NotifyLayersChanging();
        SendToDocumentTarget(kMsgDocumentModified, this, 0);
        // The new layer takes the header's index and pushes the header up: with the header at 4
        // the layer lands at 4 and the header at 5.
        if (error err = NewLayer(1, 1, kLayerKindPaint, int32_t(arg)))
            return err;
        SendToDocumentTarget(kMsgRenderCanvas, this, 1);
        return kNoErr;
    }
    case kMsgMoveLayer:
    case kMsgMoveGroup:
    case kMsgMergeDown: {
        const int32_t* pair = MessageArgPointer<const int32_t>(arg);
        if (!pair || count < 2)
            return kNoErr;
        const int32_t from = pair[0], to = pair[1];
        if (from < 0 || from >= count || to < 0 || to >= count || from == to)
            return kNoErr;
        SendToDocumentTarget(kMsgDocumentModified, this, 0);
        // Returns at once, since the merge picks the current layer itself and the search below is
        // for moves.
        if (id == kMsgMergeDown)
            return MergeLayers(to, from, 1);
        // The layer the painter works on stays current wherever the move takes it.
        const CLayerBase* current = GetLayer(GetCurrentLayerIndex());
        if (error err = MoveLayer(from, to, 1))
            return err;
        for (int32_t i = 0; i < mLayers.GetCount(); ++i) {
            // Compares entries rather than indices, since a move shifts those in between: moving 1
            // to 4 takes a current layer at 3 down to 2. The notice goes out only if the index
            // differs.
            if (mLayers[i] == current && i != mCurrent) {
                mCurrent = i;
                SendToInterfaceTarget(kMsgCurrentLayerChanged, this, i);
            }
        }
        return kNoErr;
    }
    case kMsgFlattenLayers:
        if (count < 2)
            return kNoErr;
        SendToDocumentTarget(kMsgDocumentModified, this, 0);
        return FlattenAll(1);
    case kMsgMergeGroup:
        if (arg < 0 || arg >= count || FindGroupEnd(int32_t(arg)) < 0)
            return kNoErr;
        SendToDocumentTarget(kMsgDocumentModified, this, 0);
        return MergeGroup(int32_t(arg), 1);
    case kMsgBlendModeName:
    case kMsgHeightCombineName: {
        const sLayerLong* record = MessageArgPointer<const sLayerLong>(arg);
        if (!record || record->index < 0 || record->index >= count)
            return kNoErr;
        CLayerBase* layer = mLayers[record->index];
        int32_t value = -1;
        if (id == kMsgBlendModeName) {
            // The value is the string id of the chosen text, so 3000000213 means mode 3.
            // Pass-through stays -1 for an entry that is no group and is then ignored.
            if (record->value == kStrPassThroughName)
                value = layer->GetKind() == kLayerKindGroupOpen || layer->GetKind() == kLayerKindGroupClosed
                            ? kBlendModePassThrough
                            : -1;
            else if (record->value >= kStrBlendModeNames && record->value < kStrBlendModeNames + 26)
                value = Narrow(record->value - kStrBlendModeNames);
        } else if (record->value >= kStrHeightCombineNames && record->value < kStrHeightCombineNames + 3) {
            value = Narrow(record->value - kStrHeightCombineNames);
        }
        // An id that names no setting changes nothing.
        if (value < 0)
            return kNoErr;
        // Recorded before the setter, so the step holds the old value, and after the check, so an
        // id that names nothing leaves no step.
        if (mUndo)
            mUndo->RecordLayerProperties(record->index, mLayers.data, count);
        SendToDocumentTarget(kMsgDocumentModified, this, 0);
        if (id == kMsgBlendModeName)
            layer->SetBlendMode(value);
        else
            layer->SetHeightCombine(value);
        return Refresh(record->index);
    }
    default:
        handled = false;
        return kNoErr;
    }
}
