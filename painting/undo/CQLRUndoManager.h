#pragma once

#include <cstddef>
#include <cstdint>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fCMemFile.h"
#include "painting/undo/CStrokeContext.h"
#include "painting/undo/CUndoTarget.h"
#include "painting/undo/UndoMessages.h"

class CLayerBase;
class CPaintCellMap;
class CPaintCellNav;
class CRegion;
class fCProgress;

// The kinds of undo step. A new kind goes before kUndoKindCount, which counts them.
enum : int32_t
{
    kUndoPainting = 0,
    kUndoLayerAdded = 1,
    kUndoLayerWithContent = 2,
    kUndoLayerRemoved = 3,
    kUndoLayerMoved = 4,
    kUndoLayersMerged = 5,
    kUndoStep6 = 6,
    kUndoLayersFlattened = 7,
    kUndoCanvasResized = 8,
    kUndoGroupMerged = 9,
    kUndoGroupTransformed = 10,
    kUndoLayersTransformed = 11,
    kUndoLayerProperties = 12,
    kUndoGroupAdded = 13,
    kUndoGroupRemoved = 14,
    kUndoStencilsChanged = 15,
    kUndoStencilsRemoved = 16,
    kUndoStencilAdded = 17,
    kUndoStencilFromSource = 18,
    kUndoKindCount
};

// The chunk tag of a whole layer inside a step.
constexpr uint32_t kUndoLayerChunkTag = 19;
constexpr uint32_t kUndoStencilTag = 0xFF003800;

// The undo history of one painting, kept on disk in step files of about 20 MiB in a
// private folder of the run. A step record is
//
//   offset  size     content (little-endian)
//   0       4        kind
//   4       4        parameter (for most kinds a layer index)
//   8       8        length: kind 0 the number of cell blocks, else the payload bytes
//   16      payload  kind 0: length × 2568 bytes of cell blocks; else by kind
//   16 + p  16       trailer: the header again, so undo finds the record's start
//
// A cell block is its column and row (32-bit each) and 256 paint cells (16 × 16, row
// by row); a block at the map's right or bottom edge keeps only its part inside the
// map, packed at the start. Painting blocks are exchanged with the layer's cells, so
// one record serves undo and redo. The files are private to the run, so the format
// is ours; positions and lengths are 64-bit.
class CQLRUndoManager : public fCCmdTarget
{
public:
    static constexpr int32_t kBlockCells = 16;
    static constexpr int32_t kBlockBytes = 8 + kBlockCells * kBlockCells * 10;
    static constexpr int32_t kHeaderBytes = 16;
    static constexpr int64_t kFileThreshold = 20971520;

    // What ReadStep found: the record's header.
    struct sStepHeader
    {
        int32_t kind = 0;
        int32_t parameter = 0;
        int64_t length = 0;
    };

    CQLRUndoManager();
    ~CQLRUndoManager() override;

    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;

    // Keeps the canvas, clears, sizes the block map and finds the folder: 0; 5 out of
    // memory; 16 when no private folder can be made (the history then records nothing).
    virtual error Initialise(int32_t width, int32_t height, CUndoTarget* canvas);
    // Remakes the block map for a canvas of the size: 0, 5 out of memory, 6 for a
    // negative size.
    virtual error SetSize(int32_t width, int32_t height);
    // Deletes every step file and empties the history; the block map is dropped.
    virtual void Clear();
    // Whether an undo or redo asked now would take effect. While a painting step is
    // open (a stroke) undo can (the request waits for the step, which it then takes
    // back) and redo cannot (the step drops what could be redone).
    virtual bool CanUndo();
    virtual bool CanRedo();

    // ---- painting steps ----
    // Commits a pending property step and starts a painting step.
    virtual void BeginBlockStep(int32_t kind, int32_t parameter);
    // Saves every block of the rectangle not yet in the step, before paint is written
    // there: 0; 5 when a block could not be kept (its cells must not be painted).
    virtual error SaveRegion(const fCRect& rect, const CStrokeContext& source);
    // Writes the painting step as one record. A step that saved no block records
    // nothing. When the record cannot be written (a full disk), the saved blocks are
    // put back into the layer and drawn again through the canvas, so the painting and
    // the screen stay as the history knows them, and the painter is told; restored
    // (when given) receives their rectangles, and the answer is kErrStreamReadWrite. A
    // history that has no folder keeps the paint and answers kErrInvalidFile.
    virtual error EndBlockStep(CRegion* restored = nullptr);
    // The pending painting step's changes are all made (a stroke ends): when it ends,
    // blocks it saved but left as they were are left out of its record, keeping at
    // least one so the step stays a step. Steps recorded before their change (a
    // cleared layer, a placed image) never are.
    void LeaveOutUnchangedBlocks() { mDropUnchanged = mPendingKind == kUndoPainting; }
    virtual error SaveBlock(int32_t blockX, int32_t blockY, const CStrokeContext& source);
    // Exchanges one saved block with the cells; rect receives the cells it covered.
    virtual error SwapBlock(uint8_t* block, fCRect& rect, CPaintCellNav& cells);
    // Exchanges every block of the painting record ReadStep read with the layer's
    // cells and writes the record back; region receives the changed rectangles.
    virtual error SwapStepBlocks(CRegion& region, CPaintCellNav& cells, int32_t undo);

    // ---- steps with a payload ----
    // Starts a record; the caller writes its payload through the stream. Null when no
    // step can be written.
    virtual fCStream* BeginStep(int32_t kind, int32_t parameter);
    // Completes the record: 0, or the failure (the record is then not kept).
    virtual error EndStep();
    // A step of the kind could not be recorded (err), and its change is made all the
    // same: the part written is never kept. A change to the layer list or to whole
    // layers' cells leaves the steps before it pointing at the wrong layers and cells,
    // so those are dropped too. The painter is told.
    void StepNotRecorded(int32_t kind, error err);
    // While it lives, steps are recorded before a change that their caller makes only
    // when its step is recorded (everything the change needs made aside first): one
    // that cannot be recorded leaves the history as it was and tells nothing, and
    // Failed() says so; the caller tells the painter the change was not made. A history
    // without a folder records nothing and fails nothing.
    class StepBeforeChange
    {
    public:
        explicit StepBeforeChange(CQLRUndoManager& history) : mHistory(history)
        {
            mHistory.mStepBeforeChange = 1;
        }
        ~StepBeforeChange() { mHistory.mStepBeforeChange = 0; }
        StepBeforeChange(const StepBeforeChange&) = delete;
        StepBeforeChange& operator=(const StepBeforeChange&) = delete;
        bool Failed() const { return mHistory.mStepBeforeChange > 1; }

    private:
        CQLRUndoManager& mHistory;
    };

    // ---- walking ----
    // Undoes (undo set) or redoes one step through the canvas. A pending property
    // step is written first; when it cannot be, nothing is replayed and the answer is
    // its failure (the painter was told). While a painting step is open nothing is
    // replayed: the request is kept for when the step ends (TakeQueuedReplay) and the
    // answer is kErrBusy. Whatever layer its replay chose, the undo of a step that
    // changed the layer list makes current the layer that was current before the
    // step, and a redo the layer that was current before the step's undo. Every
    // replay leaves the groups recomputed and the display to be drawn afresh.
    virtual error ApplyStep(int32_t undo);
    // The next undo (undo set) or redo asked for while the painting step was open,
    // in the order asked, once the step has ended; false when none is left. Requests
    // that would do nothing are passed over: the first undo when the step left no
    // record (nothing painted, or taken back because it could not be written), and
    // a redo with nothing to redo. A new painting step drops any left.
    bool TakeQueuedReplay(int32_t& undo);
    // Finds and reads the next record to replay: 0 with its header (for kind 0 the whole
    // record is in the pending buffer) and the stream at its payload; 2 when there is
    // nothing to replay.
    virtual int32_t ReadStep(sStepHeader& header, fCStream*& stream, int32_t undo);
    // Puts the step file at the history's position: kErrInvalidFile with no file, kErrStreamReadWrite on
    // failure.
    virtual error Rewind();
    virtual error NewStepFile(int32_t index);
    virtual void TruncateRedo();

    // ---- recording operations ----
    // Steps are recorded before their change, but for these two, recorded once their
    // entries stand in the list: mode 0 a layer (kind 1), 1 or 2 a group of that mode
    // (kind 13); and a layer with its content (kind 2).
    virtual error RecordLayerAdded(int32_t index, int32_t mode);
    virtual error RecordLayer(CLayerBase* layer, int32_t index);
    virtual error RecordLayerRemoval(int32_t index, CLayerBase* layer, fCProgress* progress);
    virtual error RecordLayerMove(const int32_t pair[2]);
    virtual error RecordLayerMerge(const int32_t pair[2], CLayerBase* upper, CLayerBase* lower,
                                   fCProgress* progress);
    virtual error RecordStep6(const int32_t pair[2]);
    virtual error RecordLayerList(CLayerBase* const* layers, int32_t count, fCProgress* progress);
    // Orders the pair {higher, lower}, clamps it to the list and writes it back.
    virtual error RecordLayerSpan(int32_t pair[2], CLayerBase* const* layers, int32_t count,
                                  fCProgress* progress);
    virtual error RecordGroupTransform(CLayerBase* const* layers, int32_t count, int32_t group,
                                       const sLayerTransform& transform, fCProgress* progress);
    virtual error RecordLayerRange(int32_t a, int32_t b, CLayerBase* const* layers, int32_t count,
                                   fCProgress* progress);
    virtual error RecordCanvasResize(CLayerBase* const* layers, int32_t count,
                                     const sCanvasResizeRecord& record, fCProgress* progress);
    // The transform of the paint layer at index, or with a negative index (kept as -1)
    // of every layer, which redo moves again; every layer is recorded.
    virtual error RecordLayersTransform(CLayerBase* const* layers, int32_t count, int32_t index,
                                        const sLayerTransform& transform, fCProgress* progress);
    virtual error RecordLayerProperties(int32_t index, CLayerBase* const* layers, int32_t count);
    // Takes the properties before a change; a second call for the same index drops
    // the pending step (the change was taken back).
    virtual void BeginPropertyStep(int32_t index, CLayerBase* const* layers, int32_t count);
    virtual error CommitPropertyStep();
    // Flag 0 the stencils' state (kind 15), else their whole saved form (kind 16);
    // id 0xFFFFFFFF for every stencil.
    virtual error RecordFriskets(uint32_t id, int32_t flag);
    virtual error RecordFrisket(uint32_t id);
    virtual error RecordFrisketRef(uint32_t id, int32_t parameter);

    // ---- layer chunks and stencils ----
    virtual error WriteLayerChunk(CLayerBase* layer, fCStream* stream, fCProgress* progress);
    virtual error ReadLayerChunk(CLayerBase* layer, fCStream* stream, fCProgress* progress);
    // Without moving the stream: 0 for a paint layer's chunk, 2 for a group's, −1 else.
    virtual int32_t PeekItemKind(fCStream* stream);
    // Exchanges the stencil's state with the recorded one in the stream; its current
    // state is appended to memory.
    virtual error SwapFrisket(uint32_t id, fCStream* stream, fCMemFile& memory);

    // ---- for tests and the benchmark ----
    int32_t GetFileIndex() const { return mFileIndex; }
    int64_t GetPosition() const { return mPosition; }
    int32_t GetFileCount() const { return mFileNames.count; }
    const fCString& GetFileName(int32_t index) const { return mFileNames.data[index]; }
    int64_t GetFileEnd(int32_t index) const { return mFileEnds.data[index]; }
    const fCString& GetFolderPath() const { return mFolder; }
    int32_t GetPendingProperty() const { return mPendingProperty; }
    size_t GetPendingCapacity() const { return mPendingCapacity; }
    void SetFileThreshold(int64_t bytes) { mThreshold = bytes; }

private:
    error GrowPending(size_t bytes);
    void ReleasePending();
    error SyncStepFile();
    error MakeFileName(fCString& name);
    error OpenStepFile(int32_t index);
    void DeleteStepFile(int32_t index);
    void ForgetSteps();
    error PutBackPendingBlocks(CRegion* restored);
    void DropUnchangedBlocks();
    int64_t MaxPaintingRecord() const;
    int64_t RecordSize(const sStepHeader& header, int64_t room) const;
    error WriteChunks(fCStream* stream, CLayerBase* const* layers, int32_t first, int32_t last, int32_t step,
                      fCProgress* progress);
    error WriteStencilEntries(fCStream* stream, uint32_t id, int32_t flag);
    void NotifyChanged();
    // The current layer each record's replay gives back, kept in memory by the
    // record's place (file and start): for a step that changes the layer list the
    // layer current before it, for its undo; for every step the layer current before
    // its undo, for its redo. Entries past the history's end go with the redo tail.
    struct sStepCurrent
    {
        int32_t file = 0;
        int64_t start = 0;
        int32_t before = -1;
        int32_t redo = -1;
    };
    // The entry of the record, made when asked; null without one (or room for it).
    sStepCurrent* FindStepCurrent(int32_t file, int64_t start, bool make);
    void DropStepCurrentsFrom(int32_t file, int64_t start);
    // The current layer before the step being begun: the canvas's, or the one
    // mAddedCurrent names for a step recorded after its change.
    int32_t TakeStepCurrent();
    // The current layer before count entries were put at index, the canvas's
    // current layer counting them.
    int32_t CurrentBeforeAdding(int32_t index, int32_t count);
    // Gives the record just written at start of the open file the current layer
    // before its step, when its kind changes the layer list.
    void KeepStepCurrent(int32_t kind, int64_t start);
    // Makes the layer current when it is a paint layer.
    void MakeCurrent(int32_t layer);

    // Replay, kind by kind.
    bool ReplayPainting(const sStepHeader& header, int32_t undo);
    void ReplayStep(const sStepHeader& header, fCStream* stream, int32_t undo);
    error ReadChunkInto(int32_t index, fCStream* stream);
    error InsertChunk(int32_t index, fCStream* stream);
    error SwapProperties(const sStepHeader& header, fCStream* stream);
    error SwapStencils(const sStepHeader& header, fCStream* stream);
    error RebuildStencils(const sStepHeader& header, fCStream* stream);
    error RemoveRecordedStencils(const sStepHeader& header, fCStream* stream);

    // One byte per 16 × 16 block of the canvas: 1 once the block is in the pending step.
    CMemBlockT<uint8_t> mBlockFlags;
    int32_t mBlocksAcross = 0;
    int32_t mBlocksDown = 0;
    // The pending painting step: header, saved blocks, room for the trailer. It grows
    // in chunks as blocks are added, up to the whole canvas at most.
    uint8_t* mPending = nullptr;
    size_t mPendingCapacity = 0;
    size_t mFill = 0;
    int32_t mPendingKind = -1;
    int32_t mPendingParameter = 0;
    int64_t mPendingBlocks = 0;
    // The map the pending blocks came from, for putting them back when writing fails.
    CPaintCellMap* mPendingMap = nullptr;
    // A pending block holds cells mixed through the stroke mask, not the layer's own.
    bool mPendingMixed = false;
    bool mDropUnchanged = false;
    int32_t mFileIndex = -1;
    int64_t mPosition = 0;
    fCString mFolder;
    fCFile mStepFile;
    fCArray<fCString> mFileNames;
    fCArray<int64_t> mFileEnds;
    CUndoTarget* mCanvas = nullptr;
    fCMemFile mPropertyStream;
    int32_t mPendingProperty = -2;
    int64_t mThreshold = kFileThreshold;
    // The record BeginStep started: its position in the file.
    int64_t mStepStart = -1;
    // The size of that record as far as it got, for telling why it failed.
    int64_t mStepBytes = 0;
    // 1 while a StepBeforeChange lives, 2 once its step could not be recorded.
    int32_t mStepBeforeChange = 0;
    // Where the record ReadStep read last starts in its file.
    int64_t mReadStart = -1;
    // In the order of the records, which is that of (file, start).
    fCArray<sStepCurrent> mStepCurrents;
    // The current layer before the step being recorded (-1: none known), and the one
    // the next step begun takes instead of the canvas's.
    int32_t mStepCurrent = -1;
    int32_t mAddedCurrent = -1;
    // Undo (1) and redo (0) requests made while a painting step was open, in order.
    static constexpr int32_t kMaxQueuedReplays = 32;
    fCArray<int32_t> mQueuedReplays;
    // The requests' first undo finds nothing to take back: the step left no record.
    bool mQueueSpent = false;
};
