// The undo step kinds: what each recording operation writes and how ApplyStep
// replays each kind through the canvas (CUndoTarget).

#include <algorithm>
#include <initializer_list>

#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fTaggedItems.h"
#include "Fennik/Images/CRegion.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/layers/CLayer.h"
#include "painting/layers/CLayerBase.h"
#include "painting/undo/CQLRUndoManager.h"

namespace {

// Written in the ID field of a stencil step, this means the whole set: an ID and an item then
// follow for each stencil. With another ID there, its one item follows directly.
constexpr uint32_t kAllStencils = 0xFFFFFFFFu;

// Brings an index into 0..count - 1: with 5 entries, 7 becomes 4 and -3 becomes 0. With no entries
// the answer is still 0, which names nothing, so callers test the count or the layer pointer
// themselves. The inner max keeps the bounds in order, as std::clamp requires.
int32_t ClampIndex(int32_t index, int32_t count)
{
    return std::clamp(index, 0, std::max(0, count - 1));
}

// The layer kind to make for a chunk PeekItemKind recognised: a group's chunk
// names its own kind (header or end marker) when it is read.
int32_t KindOfPeek(int32_t peek)
{
    return peek == 2 ? kLayerKindGroupOpen : kLayerKindPaint;
}

// A block of a property step: its length (64-bit) and the layer's short record.
error WritePropertyBlock(fCStream* stream, CLayerBase* layer)
{
    // The zero holds the place of the length, and its position goes to EndTaggedItem once the
    // record is behind it.
    const int64_t start = stream->GetFilePos();
    error err = stream->WriteLongLong(0);
    // A null layer still gets its length field, with nothing after it, so the number of blocks
    // always matches the number written at the head of the step.
    if (!err && layer)
        err = layer->WriteShortRecord(stream);
    return err ? err : EndTaggedItem(stream, start);
}

// Reads one saved stencil item's header at the stream without moving it: its whole
// size (header included), or −1 when it is not a stencil item that fits the stream.
int64_t PeekStencilItem(fCStream* stream)
{
    // Reading moves the stream, so the start is kept and set again before the outcome is judged,
    // on failure too.
    const int64_t start = stream->GetFilePos();
    uint32_t tag = 0;
    int64_t length = -1;
    const bool read = !stream->ReadULong(tag) && !stream->ReadLongLong(length);
    stream->SetFilePos(start);
    // 12 is the item's header: 4 bytes of tag and 8 of length. Comparing the length with what is
    // left, rather than adding to it, keeps a huge value from overflowing. An item with length 100
    // gives 112.
    if (!read || tag != kUndoStencilTag || length < 0 || length > stream->Length() - start - 12)
        return -1;
    return length + 12;
}

} // namespace

// ---- layer chunks ----

error CQLRUndoManager::WriteLayerChunk(CLayerBase* layer, fCStream* stream, fCProgress* progress)
{
    if (!layer || !stream)
        return kErrBadParam;
    // A chunk is the tag, a 64-bit length and the layer's record. The length lets ReadLayerChunk
    // find the next chunk without understanding this one.
    int64_t lengthAt = 0;
    error err = BeginTaggedItem(stream, kUndoLayerChunkTag, lengthAt);
    if (!err)
        err = layer->WriteRecord(stream, 1, progress);
    return err ? err : EndTaggedItem(stream, lengthAt);
}

// Reads one chunk into an existing layer. Once the header has proved valid, the stream ends up
// behind the chunk even if the layer could not read it; with a bad header it returns before that,
// and the caller cannot go on to the next chunk.
error CQLRUndoManager::ReadLayerChunk(CLayerBase* layer, fCStream* stream, fCProgress* progress)
{
    if (!layer || !stream)
        return kErrBadParam;
    uint32_t tag = 0;
    int64_t length = 0;
    error err = stream->ReadULong(tag);
    if (err || tag != kUndoLayerChunkTag)
        return kErrStreamReadWrite;
    // This position is after the tag, so only the 8 bytes of the length field are added below. For
    // a chunk at 100 with length 50, lengthAt is 104, the record starts at 112 and the end is 162.
    const int64_t lengthAt = stream->GetFilePos();
    if (stream->ReadLongLong(length) || length < 0 || length > stream->Length() - lengthAt - 8)
        return kErrStreamReadWrite;
    err = layer->ReadUndoItems(stream, length, progress);
    const int64_t end = lengthAt + 8 + length;
    // A layer that read less or more than the chunk's length counts as failed, though its contents
    // may have changed already.
    if (!err && stream->GetFilePos() != end)
        err = kErrStreamReadWrite;
    // The next chunk starts after this one whatever this one held.
    stream->SetFilePos(end);
    return err;
}

// Tells what the next chunk holds from the first tag inside it: 0 for a paint layer, 2 for a group
// entry, -1 for anything else. The stream stays where it was, so the same chunk can then be read
// in full.
int32_t CQLRUndoManager::PeekItemKind(fCStream* stream)
{
    if (!stream)
        return -1;
    const int64_t start = stream->GetFilePos();
    uint32_t tag = 0;
    int64_t length = 0;
    uint32_t first = 0;
    const bool read = !stream->ReadULong(tag) && !stream->ReadLongLong(length) && !stream->ReadULong(first);
    stream->SetFilePos(start);
    // Under 4 bytes of content, the inner tag just read would belong to whatever follows the
    // chunk.
    if (!read || tag != kUndoLayerChunkTag || length < 4)
        return -1;
    if (first == kTagPaintLayerBlock || first == kTagLayerRecord)
        return 0;
    if (first == kTagGroupLayerBlock)
        return 2;
    return -1;
}

// Writes the entries from first to last, both included. The loop ends only on meeting last
// exactly, so step must lead there: 5 to 3 needs -1 and writes 5, 4, 3. The direction is part of
// each step's format, since the undo puts the chunks back in the order they were written.
error CQLRUndoManager::WriteChunks(fCStream* stream, CLayerBase* const* layers, int32_t first, int32_t last,
                                   int32_t step, fCProgress* progress)
{
    for (int32_t i = first;; i += step) {
        if (error err = WriteLayerChunk(layers[i], stream, progress))
            return err;
        if (i == last)
            return kNoErr;
    }
}

// ---- recording ----

namespace {

// Ends the record the stream belongs to. When its payload or its end could not be
// written, the record is not kept and the history hears of it (the change is made
// all the same by the caller).
error FinishStep(CQLRUndoManager& history, int32_t kind, error payload)
{
    // EndStep runs only after a complete payload, and a payload error is passed on unchanged.
    const error err = payload ? payload : history.EndStep();
    if (err)
        history.StepNotRecorded(kind, err);
    return err;
}

// Writes one record: the payload writer gets the step stream.
template <typename Payload>
error RecordStep(CQLRUndoManager& history, int32_t kind, int32_t parameter, Payload&& payload)
{
    // No stream means the record could not be begun, so the payload writer is not called and there
    // is nothing to end.
    fCStream* stream = history.BeginStep(kind, parameter);
    if (!stream) {
        history.StepNotRecorded(kind, kErrStreamReadWrite);
        return kErrStreamReadWrite;
    }
    return FinishStep(history, kind, payload(*stream));
}

// Stops at the first failed write. The order of the values is the order in which ReplayStep reads
// them back.
error WriteLongs(fCStream& stream, std::initializer_list<int32_t> values)
{
    for (int32_t value : values)
        if (error err = stream.WriteLong(value))
            return err;
    return kNoErr;
}

} // namespace

// Mode 0 records a single layer, 1 and 2 a group; another mode records nothing and still reports
// success.
error CQLRUndoManager::RecordLayerAdded(int32_t index, int32_t mode)
{
    if (mode == 0) {
        // The new layer is already in the list here, so the current layer before it has to be
        // worked out. It is set ahead of the step because TakeStepCurrent hands it out once and
        // then resets it.
        mAddedCurrent = CurrentBeforeAdding(index, 1);
        // This step has no payload of its own: the index in the header is all that removing or
        // adding an empty layer needs.
        BeginBlockStep(kUndoLayerAdded, index);
        return EndBlockStep();
    }
    if (mode != 1 && mode != 2)
        return kNoErr;
    // A group's end marker at the index and its header above.
    mAddedCurrent = CurrentBeforeAdding(index, 2);
    // The replay takes the index from the header and only the mode from this pair, to hand it to
    // AddGroup.
    return RecordStep(*this, kUndoGroupAdded, index, [&](fCStream& s) {
        return WriteLongs(s, {index, mode});
    });
}

// Unlike RecordLayerAdded with mode 0, this saves the layer's content, so a redo can bring the
// layer back filled.
error CQLRUndoManager::RecordLayer(CLayerBase* layer, int32_t index)
{
    if (!layer)
        return kErrBadParam;
    mAddedCurrent = CurrentBeforeAdding(index, 1);
    return RecordStep(*this, kUndoLayerWithContent, index,
                      [&](fCStream& s) { return WriteLayerChunk(layer, &s, nullptr); });
}

error CQLRUndoManager::RecordLayerRemoval(int32_t index, CLayerBase* layer, fCProgress* progress)
{
    if (!layer)
        return kErrBadParam;
    // The payload is the same as RecordLayer's; only the kind differs, and it turns the directions
    // round: here the undo inserts the chunk and the redo removes the layer.
    return RecordStep(*this, kUndoLayerRemoved, index,
                      [&](fCStream& s) { return WriteLayerChunk(layer, &s, progress); });
}

error CQLRUndoManager::RecordLayerMove(const int32_t pair[2])
{
    // The redo moves from pair[0] to pair[1], the undo from pair[1] to pair[0].
    return RecordStep(*this, kUndoLayerMoved, pair[0], [&](fCStream& s) {
        return WriteLongs(s, {pair[0], pair[1]});
    });
}

error CQLRUndoManager::RecordLayerMerge(const int32_t pair[2], CLayerBase* upper, CLayerBase* lower,
                                        fCProgress* progress)
{
    if (!upper || !lower)
        return kErrBadParam;
    // The upper layer's chunk must come first: the undo reads the first chunk into pair[1] and the
    // second into pair[0].
    return RecordStep(*this, kUndoLayersMerged, pair[0], [&](fCStream& s) {
        error err = WriteLongs(s, {pair[0], pair[1]});
        if (!err)
            err = WriteLayerChunk(upper, &s, progress);
        return err ? err : WriteLayerChunk(lower, &s, progress);
    });
}

error CQLRUndoManager::RecordStep6(const int32_t pair[2])
{
    // The undo removes the entry at pair[1]; the redo passes both numbers to RedoStep6.
    return RecordStep(*this, kUndoStep6, pair[0], [&](fCStream& s) {
        return WriteLongs(s, {pair[0], pair[1]});
    });
}

error CQLRUndoManager::RecordLayerList(CLayerBase* const* layers, int32_t count, fCProgress* progress)
{
    if (count <= 0)
        return kNoErr;
    // The chunks run from entry 0 upwards, so the undo can insert them at 0, 1, 2 and so on.
    return RecordStep(*this, kUndoLayersFlattened, 0, [&](fCStream& s) {
        const error err = s.WriteULong(uint32_t(count));
        return err ? err : WriteChunks(&s, layers, 0, count - 1, 1, progress);
    });
}

// The layers must still have their old size when this is called, as the size and the contents
// written here are what the undo restores. The payload is the old width and height, the resize
// record, the layer count and chunks, then the stencil count with an ID and an item for each.
error CQLRUndoManager::RecordCanvasResize(CLayerBase* const* layers, int32_t count,
                                          const sCanvasResizeRecord& record, fCProgress* progress)
{
    if (count <= 0)
        return kNoErr;
    return RecordStep(*this, kUndoCanvasResized, 0, [&](fCStream& s) {
        error err = WriteLongs(s, {layers[0]->GetWidth(), layers[0]->GetHeight()});
        if (!err)
            err = s.WriteBytes(record.bytes, sizeof(record.bytes));
        if (!err)
            err = s.WriteULong(uint32_t(count));
        if (!err)
            err = WriteChunks(&s, layers, 0, count - 1, 1, progress);
        // Without a canvas a zero is written, so the replay still finds a count and reads no
        // stencils.
        const int32_t stencils = mCanvas ? mCanvas->GetStencilCount() : 0;
        if (!err)
            err = s.WriteLong(stencils);
        for (int32_t i = 0; !err && i < stencils; ++i) {
            const uint32_t id = mCanvas->GetStencilID(i);
            if (!(err = s.WriteULong(id)))
                err = mCanvas->SaveStencil(id, &s, 1);
        }
        return err;
    });
}

error CQLRUndoManager::RecordLayerSpan(int32_t pair[2], CLayerBase* const* layers, int32_t count,
                                       fCProgress* progress)
{
    if (count <= 0)
        return kNoErr;
    // The pair may come in either order and is handed back to the caller sorted and clamped, the
    // higher index first. With 5 layers, {2, 7} becomes {4, 2} and the step holds 4 - 2 + 1 = 3
    // entries.
    const int32_t higher = ClampIndex(std::max(pair[0], pair[1]), count);
    const int32_t lower = ClampIndex(std::min(pair[0], pair[1]), count);
    pair[0] = higher;
    pair[1] = lower;
    // Saved from the lower index up, because the undo inserts chunk i at lower + i.
    return RecordStep(*this, kUndoGroupMerged, higher, [&](fCStream& s) {
        const error err = WriteLongs(s, {higher, lower, higher - lower + 1});
        return err ? err : WriteChunks(&s, layers, lower, higher, 1, progress);
    });
}

error CQLRUndoManager::RecordGroupTransform(CLayerBase* const* layers, int32_t count, int32_t group,
                                            const sLayerTransform& transform, fCProgress* progress)
{
    if (count <= 0)
        return kNoErr;
    // The index is clamped before the kind is looked up, and an entry that is not a group header
    // leaves no step and no error.
    group = ClampIndex(group, count);
    const int32_t kind = layers[group]->GetKind();
    if (kind != kLayerKindGroupOpen && kind != kLayerKindGroupClosed)
        return kNoErr;
    // The group's end marker: the first one below the header at the same depth.
    int32_t end = -1;
    // Going down, each inner header raises the depth and its end marker lowers it again. With the
    // header at 4, an inner group at 3 and 2, and end markers at 2 and 0, the marker at 2 meets
    // depth 1 and is passed, while the one at 0 meets depth 0 and ends the search.
    for (int32_t i = group - 1, depth = 0; i >= 0 && end < 0; --i) {
        const int32_t k = layers[i]->GetKind();
        if (k == kLayerKindGroupOpen || k == kLayerKindGroupClosed)
            ++depth;
        else if (k == kLayerKindGroupEnd && depth-- == 0)
            end = i;
    }
    // Without its end marker the extent of the group is unknown, so nothing is recorded.
    if (end < 0)
        return kNoErr;
    // Saved from the header down to the end marker; the undo reads chunk i into entry group - i.
    // Both ends are included, hence the + 1.
    return RecordStep(*this, kUndoGroupTransformed, group, [&](fCStream& s) {
        error err = WriteLayerTransform(s, transform);
        if (!err)
            err = s.WriteLong(group - end + 1);
        return err ? err : WriteChunks(&s, layers, group, end, -1, progress);
    });
}

error CQLRUndoManager::RecordLayerRange(int32_t a, int32_t b, CLayerBase* const* layers, int32_t count,
                                        fCProgress* progress)
{
    if (count <= 0)
        return kNoErr;
    const int32_t higher = ClampIndex(std::max(a, b), count);
    const int32_t lower = ClampIndex(std::min(a, b), count);
    // Written from the top down because the undo inserts every chunk at the lower index, each
    // pushing the earlier ones up. For 5 to 3, entry 5 goes in at 3, then 4 at 3, then 3 at 3, and
    // all three stand where they were.
    return RecordStep(*this, kUndoGroupRemoved, higher, [&](fCStream& s) {
        const error err = WriteLongs(s, {lower, layers[higher]->GetKind(), higher - lower + 1});
        return err ? err : WriteChunks(&s, layers, higher, lower, -1, progress);
    });
}

error CQLRUndoManager::RecordLayersTransform(CLayerBase* const* layers, int32_t count, int32_t index,
                                             const sLayerTransform& transform, fCProgress* progress)
{
    if (count <= 0)
        return kNoErr;
    // A negative index (the painting's every layer) is kept as -1.
    index = index < 0 ? -1 : ClampIndex(index, count);
    // All the layers are saved even when the index names one; the undo reads every chunk back into
    // its own place, and the index serves only the redo.
    return RecordStep(*this, kUndoLayersTransformed, index, [&](fCStream& s) {
        error err = WriteLayerTransform(s, transform);
        if (!err)
            err = s.WriteLong(count);
        return err ? err : WriteChunks(&s, layers, 0, count - 1, 1, progress);
    });
}

// A property step's payload: the number of blocks, the index (−1 for all layers),
// then each layer's block, bottom first.
static error WriteProperties(fCStream* stream, int32_t index, CLayerBase* const* layers, int32_t count)
{
    // An index of -1 covers entries 0 to count - 1; any other gives one block, for the clamped
    // entry.
    const int32_t first = index < 0 ? 0 : ClampIndex(index, count);
    const int32_t blocks = index < 0 ? count : 1;
    error err = stream->WriteLong(blocks);
    if (!err)
        err = stream->WriteLong(index);
    for (int32_t i = first; !err && i < first + blocks; ++i)
        err = WritePropertyBlock(stream, layers[i]);
    return err;
}

// Records the properties as they are now, so it has to be called before the change is made.
error CQLRUndoManager::RecordLayerProperties(int32_t index, CLayerBase* const* layers, int32_t count)
{
    if (count <= 0)
        return kNoErr;
    // Built in memory, as the replay builds the blocks it swaps in, so that both
    // take the same room.
    fCMemFile payload;
    if (error err = WriteProperties(&payload, index, layers, count)) {
        StepNotRecorded(kUndoLayerProperties, err);
        return err;
    }
    // The header's parameter is left at 0, since SwapProperties takes the index from the payload.
    return RecordStep(*this, kUndoLayerProperties, 0,
                      [&](fCStream& s) { return s.WriteBytes(payload.GetData(), payload.GetSize()); });
}

// Keeps the properties from before a change in memory, without writing a step yet.
// CommitPropertyStep writes it later, when another index is begun or a replay is asked for.
void CQLRUndoManager::BeginPropertyStep(int32_t index, CLayerBase* const* layers, int32_t count)
{
    if (count <= 0)
        return;
    // -2 stands for nothing pending, because -1 already means all layers.
    if (mPendingProperty != -2 && mPendingProperty == index) {
        // The same layer again: the change was taken back, so there is nothing to undo.
        mPendingProperty = -2;
        mPropertyStream.Empty();
        NotifyChanged();
        return;
    }
    // A step pending for another index is written first, so the history keeps the order of the
    // changes.
    CommitPropertyStep();
    mPropertyStream.Empty();
    // When the properties cannot be gathered, nothing stays pending: the commit above has already
    // set the mark to -2.
    if (WriteProperties(&mPropertyStream, index, layers, count)) {
        mPropertyStream.Empty();
        return;
    }
    mPendingProperty = index;
}

error CQLRUndoManager::CommitPropertyStep()
{
    if (mPendingProperty == -2)
        return kNoErr;
    // Cleared before the write, so a step that fails is reported once and not tried again by the
    // next commit.
    mPendingProperty = -2;
    const error err = RecordStep(*this, kUndoLayerProperties, 0, [&](fCStream& s) {
        return s.WriteBytes(mPropertyStream.GetData(), mPropertyStream.GetSize());
    });
    mPropertyStream.Empty();
    return err;
}

// One stencil is written as 1, its ID and its item. The whole set is written as the count,
// kAllStencils, and then an ID and an item for each. The readers below tell the two apart by the
// ID alone. Callers make sure there is a canvas.
error CQLRUndoManager::WriteStencilEntries(fCStream* stream, uint32_t id, int32_t flag)
{
    if (id != kAllStencils) {
        error err = stream->WriteLong(1);
        if (!err)
            err = stream->WriteULong(id);
        if (!err)
            err = mCanvas->SaveStencil(id, stream, flag);
        return err;
    }
    const int32_t count = mCanvas->GetStencilCount();
    error err = stream->WriteLong(count);
    if (!err)
        err = stream->WriteULong(kAllStencils);
    for (int32_t i = 0; !err && i < count; ++i) {
        const uint32_t each = mCanvas->GetStencilID(i);
        if (!(err = stream->WriteULong(each)))
            err = mCanvas->SaveStencil(each, stream, flag);
    }
    return err;
}

error CQLRUndoManager::RecordFriskets(uint32_t id, int32_t flag)
{
    if (!mCanvas)
        return kErrBadParam;
    // The flag picks the kind as well as the way the stencils are saved. A change is undone by
    // swapping states, a removal by building the stencils again.
    return RecordStep(*this, flag ? kUndoStencilsRemoved : kUndoStencilsChanged, 0,
                      [&](fCStream& s) { return WriteStencilEntries(&s, id, flag); });
}

error CQLRUndoManager::RecordFrisket(uint32_t id)
{
    if (!mCanvas)
        return kErrBadParam;
    // The layout is that of a single stencil in WriteStencilEntries; the saved item is what a redo
    // builds the stencil from.
    return RecordStep(*this, kUndoStencilAdded, 0, [&](fCStream& s) {
        error err = s.WriteLong(1);
        if (!err)
            err = s.WriteULong(id);
        return err ? err : mCanvas->SaveStencil(id, &s, 1);
    });
}

error CQLRUndoManager::RecordFrisketRef(uint32_t id, int32_t parameter)
{
    // Only the ID is kept, not the stencil's content: the redo makes it again from the source that
    // the parameter names.
    return RecordStep(*this, kUndoStencilFromSource, parameter,
                      [&](fCStream& s) { return s.WriteULong(id); });
}

// ---- replay ----

error CQLRUndoManager::SwapFrisket(uint32_t id, fCStream* stream, fCMemFile& memory)
{
    // The item is measured before anything is touched, so a damaged one leaves both the stencil
    // and the memory as they were.
    const int64_t size = PeekStencilItem(stream);
    if (size < 0)
        return kErrStreamReadWrite;
    const int64_t start = stream->GetFilePos();
    bool exists = false;
    // A stencil that is no longer on the canvas is not an error: its item is passed over and
    // nothing is added to the memory.
    for (int32_t i = 0, n = mCanvas->GetStencilCount(); i < n && !exists; ++i)
        exists = mCanvas->GetStencilID(i) == id;
    error err = kNoErr;
    // The current state is kept first, then the recorded one is read by its own length.
    if (exists && !(err = mCanvas->SaveStencil(id, &memory, 0)))
        err = mCanvas->LoadStencil(id, stream, size);
    // The stream is set behind the item by its recorded size, whether it was loaded, skipped or
    // failed, so the next entry can be read.
    stream->SetFilePos(start + size);
    return err;
}

error CQLRUndoManager::ReadChunkInto(int32_t index, fCStream* stream)
{
    // With no layer at the index the stream does not move, so callers stop here rather than read
    // this chunk into the next layer.
    CLayerBase* layer = mCanvas->GetLayer(index);
    if (!layer)
        return kErrBadParam;
    return ReadLayerChunk(layer, stream, nullptr);
}

// Re-creates the entry the next chunk holds at index (a paint layer, a group header
// or an end marker) and reads the chunk into it.
error CQLRUndoManager::InsertChunk(int32_t index, fCStream* stream)
{
    // The chunk is looked at before the list is changed, so one of an unknown kind adds no entry.
    const int32_t peek = PeekItemKind(stream);
    if (peek < 0)
        return kErrStreamReadWrite;
    CLayerBase* layer = mCanvas->InsertLayer(index, KindOfPeek(peek));
    if (!layer)
        return kErrOutOfMemory;
    return ReadLayerChunk(layer, stream, nullptr);
}

// Exchanges the properties in the record with those of the layers. Undo and redo are therefore the
// same call: after each, the record holds the state that the next one needs.
error CQLRUndoManager::SwapProperties(const sStepHeader& header, fCStream* stream)
{
    const int64_t payload = stream->GetFilePos();
    int32_t blocks = 0;
    int32_t index = 0;
    if (stream->ReadLong(blocks) || stream->ReadLong(index) || blocks < 0)
        return kErrStreamReadWrite;
    const int32_t count = mCanvas->GetLayerCount();
    const int32_t first = index < 0 ? 0 : ClampIndex(index, count);
    // A painting with fewer layers than the record has blocks gets only as many as it has; with no
    // layers the loop does not run.
    const int32_t last = index < 0 ? std::min(blocks, count) : std::min(first + 1, count);
    fCMemFile current;
    // The two leading numbers are repeated in the new payload, so it has the recorded layout and
    // can be written over it.
    error err = current.WriteLong(blocks);
    if (!err)
        err = current.WriteLong(index);
    for (int32_t i = first; !err && i < last; ++i) {
        CLayerBase* layer = mCanvas->GetLayer(i);
        // The layer's present state must be saved before the recorded block is read into it, or
        // there would be nothing to swap back.
        if ((err = WritePropertyBlock(&current, layer)))
            break;
        // Each recorded block is read by its own length, whatever the current one took.
        const int64_t at = stream->GetFilePos();
        int64_t length = 0;
        // A block may not reach past the end of its step. With the payload at 100 and 60 bytes
        // long, a block at 108 can hold at most 160 - 108 - 8 = 44 bytes.
        if (stream->ReadLongLong(length) || length < 0 || length > payload + header.length - at - 8) {
            err = kErrStreamReadWrite;
            break;
        }
        if (layer && length > 0)
            layer->ReadUndoItems(stream, length, nullptr);
        // The block ends where its length says, however much of it the layer read.
        stream->SetFilePos(at + 8 + length);
    }
    // The recorded blocks become the ones just replaced when they take the same room;
    // otherwise the record keeps its data.
    if (!err && current.GetSize() == header.length && !stream->SetFilePos(payload))
        err = stream->WriteBytes(current.GetData(), current.GetSize());
    // The groups come first, as the display is drawn from them.
    mCanvas->UpdateGroups();
    mCanvas->RenderAll();
    return err;
}

// Works as SwapProperties does, for stencils: current collects the present states in the recorded
// layout while the recorded ones are loaded, and then takes their place in the record.
error CQLRUndoManager::SwapStencils(const sStepHeader& header, fCStream* stream)
{
    const int64_t payload = stream->GetFilePos();
    int32_t count = 0;
    uint32_t id = 0;
    if (stream->ReadLong(count) || stream->ReadULong(id))
        return kErrStreamReadWrite;
    fCMemFile current;
    error err = current.WriteLong(count);
    if (!err)
        err = current.WriteULong(id);
    // A single stencil's item follows its ID at once, so no second ID is read here or written to
    // current.
    if (id != kAllStencils) {
        if (!err)
            err = SwapFrisket(id, stream, current);
    } else {
        const int32_t n = std::min(count, mCanvas->GetStencilCount());
        for (int32_t i = 0; !err && i < n; ++i) {
            uint32_t each = 0;
            if (stream->ReadULong(each) || current.WriteULong(each))
                err = kErrStreamReadWrite;
            else
                err = SwapFrisket(each, stream, current);
        }
    }
    // Written back only after a full swap of the same size. A payload of another size would run
    // into the data after it or leave old bytes at its end.
    if (!err && current.GetSize() == header.length && !stream->SetFilePos(payload))
        err = stream->WriteBytes(current.GetData(), current.GetSize());
    return err;
}

error CQLRUndoManager::RebuildStencils(const sStepHeader&, fCStream* stream)
{
    int32_t count = 0;
    uint32_t id = 0;
    if (stream->ReadLong(count) || stream->ReadULong(id))
        return kErrStreamReadWrite;
    // A single stencil is built under its recorded ID, so other steps that name this ID still find
    // it.
    if (id != kAllStencils) {
        const int64_t size = PeekStencilItem(stream);
        return size < 0 ? kErrStreamReadWrite : mCanvas->BuildStencil(stream, size, id);
    }
    // The whole set was removed together, so it is rebuilt only on a canvas without stencils;
    // otherwise those present would be joined by a second set.
    if (mCanvas->GetStencilCount() != 0)
        return kNoErr;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t each = 0;
        if (stream->ReadULong(each))
            return kErrStreamReadWrite;
        const int64_t size = PeekStencilItem(stream);
        const int64_t start = stream->GetFilePos();
        if (size < 0)
            return kErrStreamReadWrite;
        if (error err = mCanvas->BuildStencil(stream, size, each))
            return err;
        // Puts the stream behind the item by its recorded size, wherever BuildStencil left it.
        stream->SetFilePos(start + size);
    }
    return kNoErr;
}

// The redo of a removal. Only the IDs are needed, so the saved items are measured and stepped over
// but not loaded.
error CQLRUndoManager::RemoveRecordedStencils(const sStepHeader&, fCStream* stream)
{
    int32_t count = 0;
    uint32_t id = 0;
    if (stream->ReadLong(count) || stream->ReadULong(id))
        return kErrStreamReadWrite;
    if (id != kAllStencils)
        return mCanvas->RemoveStencil(id);
    const int32_t n = std::min(count, mCanvas->GetStencilCount());
    for (int32_t i = 0; i < n; ++i) {
        uint32_t each = 0;
        if (stream->ReadULong(each))
            return kErrStreamReadWrite;
        const int64_t size = PeekStencilItem(stream);
        if (size < 0)
            return kErrStreamReadWrite;
        // The step over the item comes before the removal, and the stream is then at the next ID
        // whatever the removal does.
        stream->SetFilePos(stream->GetFilePos() + size);
        mCanvas->RemoveStencil(each);
    }
    return kNoErr;
}

// Swaps the recorded blocks with those of the layer, so undo and redo share this code. False means
// the step did not fit and was skipped; true lets ApplyStep go on, even when the swap failed and
// nothing was redrawn.
bool CQLRUndoManager::ReplayPainting(const sStepHeader& header, int32_t undo)
{
    const int32_t count = mCanvas->GetLayerCount();
    const int32_t index = ClampIndex(header.parameter, count);
    // The layer index goes back into the record (header and trailer) for the next replay.
    if (index != header.parameter) {
        // The parameter lies 4 bytes into the header, and its copy in the trailer mFill bytes
        // further on. Both are changed together, lowest byte first: 258 is stored as 2, 1, 0, 0.
        uint8_t* at = mPending + 4;
        for (int i = 0; i < 4; ++i)
            at[i] = at[mFill + i] = uint8_t(uint32_t(index) >> (8 * i));
    }
    CLayerBase* base = mCanvas->GetLayer(index);
    const fCPoint size = mCanvas->GetCanvasSize();
    CPaintCellMap* map =
        base && base->GetKind() == kLayerKindPaint ? static_cast<CLayer*>(base)->GetCellMap() : nullptr;
    // The recorded blocks belong to a cell map of the canvas's size. A group entry, a map without
    // a size or one of another size cannot take them.
    if (!map || !map->IsSized() || map->GetWidth() != size.x || map->GetHeight() != size.y) {
        // Neither undone nor redone: the history stays where it was.
        if (undo)
            mPosition += int64_t(mFill) + kHeaderBytes;
        mFill = 0;
        return false;
    }
    CRegion region;
    {
        CPaintCellNav cells(map);
        // A nonzero result leaves before the drawing and the message, but the step still counts as
        // replayed.
        if (SwapStepBlocks(region, cells, undo))
            return true;
    }
    // Only the rectangles gathered in the region during the swap are drawn again, not the whole
    // canvas.
    for (const fCRect& rect : region)
        mCanvas->RenderPainted(rect, index);
    SendToDocumentTarget(kMsgUndoPaintingReplayed, this, index);
    return true;
}

// Replays a step of any kind but painting. Each case reads its payload in the order in which the
// matching recording method wrote it, and a failed read ends the case without an error to the
// caller. Kinds that swap states write the record again; the others leave it unchanged.
void CQLRUndoManager::ReplayStep(const sStepHeader& header, fCStream* stream, int32_t undo)
{
    CUndoTarget& canvas = *mCanvas;
    int32_t pair[2] = {0, 0};
    auto readPair = [&]() { return !stream->ReadLong(pair[0]) && !stream->ReadLong(pair[1]); };
    // After entries were put back or taken away the groups are recomputed before the
    // display is drawn again: it is drawn from them. The layer manager's own
    // operations (move, merge, flatten) do both themselves.
    auto settle = [&]() {
        canvas.UpdateGroups();
        canvas.RenderAll();
    };
    const int32_t index = header.parameter;
    switch (header.kind) {
    case kUndoLayerAdded:
        if (undo) {
            canvas.RemoveLayer(index);
            canvas.SelectNearestPaintLayer();
        } else {
            // The layer below is made current first, since the new layer was added over it.
            canvas.SetCurrentLayer(index - 1);
            canvas.NewLayer(index);
        }
        settle();
        break;
    case kUndoLayerWithContent:
    case kUndoLayerRemoved:
        // Undoing a removal and redoing an addition both insert the saved layer; the other two
        // cases remove it. Comparing the two conditions covers all four: an undone addition gives
        // false == true, so it removes.
        if ((header.kind == kUndoLayerRemoved) == (undo != 0)) {
            InsertChunk(index, stream);
        } else {
            canvas.RemoveLayer(index);
            canvas.SelectNearestPaintLayer();
        }
        settle();
        break;
    case kUndoLayerMoved:
        if (readPair())
            undo ? canvas.MoveLayer(pair[1], pair[0]) : canvas.MoveLayer(pair[0], pair[1]);
        break;
    case kUndoLayersMerged:
        if (!readPair())
            break;
        if (undo) {
            // For the pair {2, 3}, the new layer at 2 pushes the merged one up to 3. The first
            // chunk, the upper layer, is then read over the merged result, and the second fills
            // the new layer.
            if (canvas.InsertLayer(pair[0], kLayerKindPaint) && !ReadChunkInto(pair[1], stream))
                ReadChunkInto(pair[0], stream);
            settle();
        } else {
            canvas.MergeLayers(pair[0], pair[1]);
        }
        break;
    case kUndoStep6:
        if (!readPair())
            break;
        if (undo)
            canvas.RemoveLayer(pair[1]);
        else
            canvas.RedoStep6(pair[0], pair[1]);
        settle();
        break;
    case kUndoLayersFlattened: {
        uint32_t count = 0;
        if (stream->ReadULong(count))
            break;
        if (!undo) {
            // A single layer is left alone, having nothing to be flattened with.
            if (canvas.GetLayerCount() > 1)
                canvas.FlattenLayers();
            break;
        }
        // The flattened result is the entry at 0; it goes first so that the saved layers take its
        // place from the bottom up.
        canvas.RemoveLayer(0);
        // The recorded count is only an upper limit: the loop ends at the first chunk that cannot
        // be read.
        for (int32_t i = 0; i < int32_t(std::min<uint32_t>(count, INT32_MAX)); ++i)
            if (InsertChunk(i, stream))
                break;
        settle();
        break;
    }
    case kUndoCanvasResized: {
        int32_t width = 0;
        int32_t height = 0;
        sCanvasResizeRecord record;
        int32_t count = 0;
        if (stream->ReadLong(width) || stream->ReadLong(height) || stream->ReadBytes(record.bytes, 32) ||
            stream->ReadLong(count))
            break;
        if (!undo) {
            // The first 4 bytes of the record are the new width and the next 4 the height, lowest
            // byte first: 0x20, 0x03, 0, 0 gives 800.
            const int32_t w = int32_t(record.bytes[0] | record.bytes[1] << 8 | record.bytes[2] << 16 |
                                      uint32_t(record.bytes[3]) << 24);
            const int32_t h = int32_t(record.bytes[4] | record.bytes[5] << 8 | record.bytes[6] << 16 |
                                      uint32_t(record.bytes[7]) << 24);
            // The manager's own size follows only when the canvas was resized without an error.
            if (!canvas.ResizeCanvas(record))
                SetSize(w, h);
            canvas.RenderAll();
            break;
        }
        // If the canvas cannot take its old size, no layer is touched.
        if (canvas.SetCanvasSize(width, height))
            break;
        count = std::min(count, canvas.GetLayerCount());
        for (int32_t i = 0; i < count; ++i) {
            CLayerBase* layer = canvas.GetLayer(i);
            // Each layer gets the old size before its old content is read. A failure leaves the
            // whole replay, so the manager's size, the groups and the stencils are not updated.
            if (!layer || layer->SetSize(width, height) || ReadLayerChunk(layer, stream, nullptr))
                return;
        }
        SetSize(width, height);
        settle();
        int32_t stencils = 0;
        if (stream->ReadLong(stencils))
            break;
        // SwapFrisket also saves the present state, which is not wanted here: the redo resizes
        // again instead of reading it, so the copy is dropped.
        fCMemFile scratch;
        stencils = std::min(stencils, canvas.GetStencilCount());
        for (int32_t i = 0; i < stencils; ++i) {
            uint32_t id = 0;
            if (stream->ReadULong(id) || SwapFrisket(id, stream, scratch))
                break;
        }
        break;
    }
    case kUndoGroupMerged: {
        int32_t count = 0;
        if (!readPair() || stream->ReadLong(count))
            break;
        // pair[0] is the higher index, where the group's header stands.
        if (!undo) {
            canvas.MergeGroup(pair[0]);
            break;
        }
        // The merged result stands at the lower index and makes way for the entries. With {4, 2}
        // and a count of 3 they go back in at 2, 3 and 4.
        canvas.RemoveLayer(pair[1]);
        for (int32_t i = 0; i < count; ++i)
            if (InsertChunk(pair[1] + i, stream))
                break;
        settle();
        break;
    }
    case kUndoGroupTransformed:
    case kUndoLayersTransformed: {
        sLayerTransform transform;
        int32_t count = 0;
        if (ReadLayerTransform(*stream, transform) || stream->ReadLong(count))
            break;
        const bool group = header.kind == kUndoGroupTransformed;
        if (!undo) {
            // The recorded entry moves again, whichever layer is current now.
            canvas.RedoTransform(transform, index);
            break;
        }
        const int32_t layers = canvas.GetLayerCount();
        for (int32_t i = 0; i < count; ++i) {
            // A group was saved from its header down, the whole painting from entry 0 up. For a
            // group at 6 the chunks go to 6, 5 and 4. The entries still exist, so they are read in
            // place and none is inserted.
            const int32_t at = group ? index - i : i;
            if (at < 0 || at >= layers || ReadChunkInto(at, stream))
                break;
        }
        settle();
        break;
    }
    // The same call serves both directions, and it updates the groups and the display itself.
    case kUndoLayerProperties:
        SwapProperties(header, stream);
        break;
    case kUndoGroupAdded:
        if (undo) {
            // The end marker stands at the index, its header just above.
            canvas.RemoveLayer(index + 1);
            canvas.SelectNearestPaintLayer();
        } else if (readPair()) {
            // pair[1] is the mode the group was made with.
            canvas.SetCurrentLayer(index - 1);
            canvas.AddGroup(index, pair[1]);
        }
        settle();
        break;
    case kUndoGroupRemoved: {
        int32_t count = 0;
        if (!readPair() || stream->ReadLong(count))
            break;
        if (!undo) {
            canvas.RemoveLayer(index);
        } else {
            // The index stays the same for every chunk, because they were saved from the top down
            // and each new one pushes the others up.
            for (int32_t i = 0; i < count; ++i)
                if (InsertChunk(pair[0], stream))
                    break;
            canvas.SelectNearestPaintLayer();
        }
        settle();
        break;
    }
    case kUndoStencilsChanged:
        SwapStencils(header, stream);
        break;
    case kUndoStencilsRemoved:
        undo ? RebuildStencils(header, stream) : RemoveRecordedStencils(header, stream);
        break;
    case kUndoStencilAdded:
    case kUndoStencilFromSource: {
        int32_t one = 0;
        uint32_t id = 0;
        // Only a kUndoStencilAdded payload has a count before the ID, so only there is it read
        // first.
        if ((header.kind == kUndoStencilAdded && stream->ReadLong(one)) || stream->ReadULong(id))
            break;
        if (undo) {
            canvas.RemoveStencil(id);
        } else if (header.kind == kUndoStencilFromSource) {
            // Here the header's parameter names the source, not a layer.
            canvas.AddStencilFromSource(index, id);
        } else {
            const int64_t size = PeekStencilItem(stream);
            if (size >= 0)
                canvas.BuildStencil(stream, size, id);
        }
        break;
    }
    default:
        break;
    }
}

namespace {

// The kinds whose steps add, remove or reorder entries of the layer list.
bool ChangesLayerList(int32_t kind)
{
    // The first test takes in each kind numbered from kUndoLayerAdded to kUndoLayersFlattened, so
    // a kind placed between them counts as changing the list.
    return (kind >= kUndoLayerAdded && kind <= kUndoLayersFlattened) || kind == kUndoGroupMerged ||
           kind == kUndoGroupAdded || kind == kUndoGroupRemoved;
}

} // namespace

// Finds the note of the current layers for the record at this place, or makes one on request. The
// array is sorted by file and then by start, which the binary search relies on. The pointer leads
// into the array, so it must not be kept across an insertion or removal.
CQLRUndoManager::sStepCurrent* CQLRUndoManager::FindStepCurrent(int32_t file, int64_t start, bool make)
{
    sStepCurrent* at = std::lower_bound(mStepCurrents.begin(), mStepCurrents.end(), sStepCurrent{file, start},
                                        [](const sStepCurrent& a, const sStepCurrent& b) {
                                            return a.file != b.file ? a.file < b.file : a.start < b.start;
                                        });
    if (at != mStepCurrents.end() && at->file == file && at->start == start)
        return at;
    // Without room the replay keeps the layer it chose.
    const int32_t place = int32_t(at - mStepCurrents.begin());
    // Inserting where the search ended keeps the array sorted.
    if (!make || mStepCurrents.InsertAt(place, sStepCurrent{file, start}))
        return nullptr;
    return &mStepCurrents[place];
}

// Forgets the notes of the records from this place on. As the array is sorted they form its tail:
// with (0, 10), (0, 50) and (1, 0), dropping from (0, 50) keeps only the first.
void CQLRUndoManager::DropStepCurrentsFrom(int32_t file, int64_t start)
{
    int32_t keep = mStepCurrents.GetCount();
    while (keep > 0 && (mStepCurrents[keep - 1].file > file ||
                        (mStepCurrents[keep - 1].file == file && mStepCurrents[keep - 1].start >= start)))
        --keep;
    if (keep < mStepCurrents.GetCount())
        mStepCurrents.RemoveAt(keep, mStepCurrents.GetCount() - keep);
}

// A value set by a recording method wins and is used up, so it cannot reach a later step.
// Otherwise the canvas's current layer is taken, or -1 when there is none.
int32_t CQLRUndoManager::TakeStepCurrent()
{
    const int32_t added = mAddedCurrent;
    mAddedCurrent = -1;
    if (added >= 0)
        return added;
    return mCanvas && mCanvas->GetLayerCount() > 0 ? mCanvas->GetCurrentLayer() : -1;
}

// Works back from the list as it is after count entries were put in at index. For 2 entries at 3,
// a current layer of 6 was 4 before, 4 gives 2, and 1 stays 1.
int32_t CQLRUndoManager::CurrentBeforeAdding(int32_t index, int32_t count)
{
    if (!mCanvas)
        return -1;
    const int32_t current = mCanvas->GetCurrentLayer();
    if (current >= index + count)
        return current - count;
    // One of the new entries is current: it was added over the layer below it.
    if (current >= index)
        return std::max(index - 1, 0);
    return current;
}

void CQLRUndoManager::KeepStepCurrent(int32_t kind, int64_t start)
{
    const int32_t before = mStepCurrent;
    // Used up even when nothing is stored, so the value is not taken for the next step's.
    mStepCurrent = -1;
    if (before < 0 || !ChangesLayerList(kind))
        return;
    // Without room for the entry the step itself is still valid; an undo then keeps the layer its
    // replay chose.
    if (sStepCurrent* entry = FindStepCurrent(mFileIndex, start, true))
        entry->before = before;
}

// Only a paint layer is made current. For -1, a missing entry or a group, the choice of the replay
// stands.
void CQLRUndoManager::MakeCurrent(int32_t layer)
{
    const CLayerBase* entry = layer >= 0 ? mCanvas->GetLayer(layer) : nullptr;
    if (entry && entry->GetKind() == kLayerKindPaint)
        mCanvas->SetCurrentLayer(layer);
}

// Gives the next waiting request that can be carried out, in the order they came. Nothing is
// handed out while a painting step is open, and requests that find nothing to undo or redo are
// dropped.
bool CQLRUndoManager::TakeQueuedReplay(int32_t& undo)
{
    while (mPendingKind < 0 && mQueuedReplays.GetCount() > 0) {
        undo = mQueuedReplays[0];
        mQueuedReplays.RemoveAt(0);
        // While mQueueSpent is set, the next queued undo is dropped without a replay, and the flag
        // is cleared with it; redos pass untouched.
        if (undo && mQueueSpent) {
            mQueueSpent = false;
            continue;
        }
        if (undo ? CanUndo() : CanRedo())
            return true;
    }
    return false;
}

// Carries out one undo, or one redo when the argument is 0. A result of kNoErr does not mean that
// something was replayed: an empty history, an unreadable record or a skipped painting step end
// the same way.
error CQLRUndoManager::ApplyStep(int32_t undo)
{
    if (!mCanvas)
        return kNoErr;
    // A painting step still open (a stroke being laid) is the painter's last step and
    // not yet written: no replay walks past it, nor reads a record over its blocks.
    // The request waits for the step to end.
    if (mPendingKind >= 0) {
        // Once the queue is full further requests are lost, though the caller gets the same
        // answer.
        if (mQueuedReplays.GetCount() < kMaxQueuedReplays)
            mQueuedReplays.Add(undo ? 1 : 0);
        return kErrBusy;
    }
    // So is a pending property step: when it cannot be written the painter is told,
    // and this undo takes nothing back rather than the step before it.
    if (const error err = CommitPropertyStep())
        return err;
    if (undo ? !CanUndo() : !CanRedo())
        return kNoErr;
    if (mCanvas->GetLayerCount() <= 0)
        return kNoErr;
    if (mCanvas->GetCurrentLayer() >= mCanvas->GetLayerCount())
        mCanvas->SetCurrentLayer(0);
    // Taken before the replay, which may choose another layer.
    const int32_t current = mCanvas->GetCurrentLayer();
    SendToDocumentTarget(kMsgUndoBeforeReplay, this, 0);
    sStepHeader header;
    fCStream* stream = nullptr;
    if (ReadStep(header, stream, undo) != kNoErr || !stream)
        return kNoErr;
    // The replays choose a current layer of their own (the one below a layer put
    // back, the nearest to one taken away); after undoing steps and redoing them
    // the painter finds the layer current before, whatever the step's kind.
    const int32_t file = mFileIndex;
    // The file and start identify this record and serve both look-ups, the one before the replay
    // and the one after it.
    const int64_t start = mReadStart;
    if (undo) {
        // Made for every kind, unlike the entry of KeepStepCurrent, which is kept only for changes
        // to the layer list.
        if (sStepCurrent* entry = FindStepCurrent(file, start, true))
            entry->redo = current;
    }
    if (header.kind == kUndoPainting) {
        // A step whose layer no longer fits the canvas is skipped without a word.
        if (!ReplayPainting(header, undo))
            return kNoErr;
    } else {
        ReplayStep(header, stream, undo);
        // Whatever the replay wrote back must reach the file before the next step.
        SyncStepFile();
    }
    // Looked up again after the replay instead of keeping the earlier pointer, and without making
    // an entry: a step with no note leaves the current layer alone.
    if (const sStepCurrent* entry = FindStepCurrent(file, start, false))
        MakeCurrent(undo ? entry->before : entry->redo);
    if (!undo)
        Rewind();
    NotifyChanged();
    return kNoErr;
}
