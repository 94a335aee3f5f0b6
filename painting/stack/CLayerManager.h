#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCString.h"
#include "painting/layers/CLayer.h"
#include "painting/render/CVL3Renderer.h"
#include "painting/stack/StackMessages.h"

class CCanvasInfo;
class CImage8;
class CQLRUndoManager;

// The 8-bit image resource of the grain a new painting gets when its paper brings
// none: one of the program's own papers.
constexpr int32_t kFallbackGrainResource = 80;

// String ids of the layer list's texts.
enum : uint32_t
{
    kStrFirstLayerName = 3000000366,
    kStrNewLayerName = 3000000367,
    kStrCopyWord = 3000000368,
    kStrBlendModeNames = 3000000210, // + mode, modes 0..25
    kStrPassThroughName = 3000000369,
    kStrHeightCombineNames = 3000000371, // + combine, 0..2
    kStrMergeLayersTitle = 3000000202,
    kStrFlattenLayers = 3000000203, // the command's name, which also heads its progress
    kStrMergeGroupTitle = 3000000401,
};

// The records that the layer commands carry (64-bit argument = a pointer to one).
struct sLayerLong
{
    int32_t index = 0;
    int64_t value = 0;
};

struct sLayerFloat
{
    int32_t index = 0;
    float value = 0.0f;
};

struct sLayerString
{
    int32_t index = 0;
    fCString* text = nullptr;
};

struct sGroupCountRecord
{
    int32_t index = -1; // -1: the whole list
    int32_t paintOnly = 0;
    int32_t directOnly = 0;
    int32_t count = 0;
};

// The state of an open group while the list is walked.
struct sGroupState
{
    int32_t spare[2] = {};
    uint32_t depth = 0;
    int32_t groupIndex = 0;
    float opacity = 0.0f;
    uint32_t expanded = 0;
    uint32_t visible = 0;
};

// The system clipboard as the layer list sees it: the items and the formats
// (flavours) each offers. The application supplies it; the painting library
// cannot reach the platform's clipboard itself.
class CClipboardFlavours
{
public:
    virtual ~CClipboardFlavours() = default;
    // Synchronises with the system clipboard: false when it cannot be opened.
    virtual bool Open() = 0;
    virtual int32_t GetItemCount() = 0;
    virtual bool ItemOffers(int32_t item, const char* flavour) = 0;
};

// The write callback of a stream that builds clipboard data: appends count bytes to
// the growable buffer data and answers the count, or 0 when the buffer cannot grow
// (or for a null buffer or negative count).
int64_t AppendToCFData(fCArray<uint8_t>* data, const void* bytes, int64_t count);

// The painting's layer list: the ordered entries (index 0 the bottom), the current
// layer (always a paint layer), the floating layer placed over the current layer
// and the pool of grain images the layers share. Every list operation keeps at
// least one paint layer, the current index on a paint layer and group headers
// balanced with their end markers. Main thread only.
// The renderer reads the list through CRenderLayerList.
class CLayerManager : public fCCmdTarget, public CRenderLayerList
{
public:
    CLayerManager();
    ~CLayerManager() override;
    CLayerManager(const CLayerManager&) = delete;
    CLayerManager& operator=(const CLayerManager&) = delete;

    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;

    // Where undo records go; null records nothing.
    void SetUndoManager(CQLRUndoManager* undo) { mUndo = undo; }
    static void SetClipboard(CClipboardFlavours* clipboard);
    void SetNamingFlag(uint32_t flag) { mNaming = flag; }
    fCPoint GetCanvasSize() const { return mCanvasSize; }
    // The canvas's size, which entries made from now on take; the entries keep
    // theirs (SetSize gives it to every one).
    void SetCanvasSize(const fCPoint& size) { mCanvasSize = size; }

    int32_t GetLayerCount() const override { return mLayers.GetCount(); }
    CLayerBase* GetLayer(int32_t index) const;
    CLayerBase* GetLayerAt(int32_t index) const override { return GetLayer(index); }
    // The current index, clamped into the list (the non-const form keeps the clamp).
    int32_t GetCurrentLayerIndex();
    int32_t GetCurrentLayerIndex() const override
    {
        return mLayers.GetCount() > 0 ? Clamp(mCurrent) : mCurrent;
    }
    void SetCurrentLayerIndex(int32_t index);
    CLayerBase* GetCurrentLayer();
    CLayer* GetFloatingLayer() const override { return mFloating; }
    // The entries bottom to top, GetLayerCount() of them, for the undo records.
    CLayerBase* const* GetLayerArray() const { return mLayers.data; }

    void UpdateLayerGroups();
    CLayerBase* SelectNearestPaintLayer(int32_t index);
    int32_t CanRemoveLayer(int32_t index);
    void CountGroupEntries(sGroupCountRecord& record);
    int32_t CanPaste();
    error SetSize(const fCPoint& size);
    error PrepareFloatingLayer(int32_t width, int32_t height);
    // Records the properties of the layer at min(index, count - 1) with the list.
    void RecordLayerProperties(int32_t index);
    // The painted area of the paint layer at index with a margin, as a new image
    // the caller owns (origin: its top-left cell); null otherwise.
    CImage8* MakeLayerMask(int32_t index, int32_t margin, fCPoint& origin);
    // Tells the interface that the list or a layer's paint is about to change; 0
    // whatever the interface answers, as a notice.
    error NotifyLayersChanging()
    {
        SendToInterfaceTarget(kMsgLayersChanging, this, 0);
        return kNoErr;
    }
    // Hooks kept for their callers: nothing to do after an undo step, and the tool,
    // layer-operation and canvas messages need no answer from the list.
    void AfterUndoStep() {}
    error OnToolEvent() { return kNoErr; }
    error CheckLayerOperation() { return kNoErr; }
    error HandleCanvasMessage() { return kNoErr; }

    // ---- list operations ----
    // A new painting of the size: one paint layer on the paper (defaults for null).
    // A paper that brings no grain (no paper name and no grain of its own, or a named
    // paper whose file cannot be read) gets kFallbackGrainResource. A preview canvas
    // lends its grain (lendGrain), so the document's pool never holds it.
    // When the new layers cannot be made the list stays as it was.
    error ResetLayers(const CCanvasInfo* paper, const fCPoint& size, int32_t lendGrain = 0);
    error AddLayer(int32_t index, int32_t kind);
    error NewLayer(int32_t makeCurrent, int32_t recordUndo, int32_t kind, int32_t index);
    // A group of the mode (kLayerKindGroupOpen or Closed): its end marker at index
    // and its header at index + 1, empty.
    error AddGroup(int32_t index, int32_t mode);
    // A new empty entry of any kind at index, for undo replay, which restores a
    // group entry by entry; null when it cannot be made. Nothing is recomputed.
    CLayerBase* InsertEntry(int32_t index, int32_t kind);
    // Replaces every entry by the given ones (index 0 the bottom) and takes them over,
    // as a loaded document brings them; the grain image pool stays. kErrBadParam, with
    // nothing changed and the entries still the caller's, when they hold no paint
    // layer or their groups do not nest.
    error ReplaceEntries(fCArray<CLayerBase*>& entries);
    fCString MakeUniqueLayerName(const fCString& base, int32_t copy);
    void DeleteEntry(int32_t index);
    void DeleteGroup(int32_t headerIndex);
    error DeleteLayer(int32_t index);
    // Merges the upper of two paint layers into the lower; the upper layer's
    // object stays, one index lower, and becomes current.
    error MergeLayers(int32_t first, int32_t second, int32_t recordUndo);
    // The group whose header is at index becomes one paint layer.
    error MergeGroup(int32_t headerIndex, int32_t recordUndo);
    error FlattenAll(int32_t recordUndo);
    // The most bytes the merge a request asks for (kMsgMergeDown with its pair,
    // kMsgFlattenLayers, kMsgMergeGroup with its header) adds to the painting, with
    // its undo step when the history keeps its files in memory; 0 for any other
    // message or a request that merges nothing.
    int64_t MergeNeedBytes(MessageID id, int64_t arg) const;
    // The bytes an undo step recording the entries first..last takes in memory: their
    // records when the history keeps its files in memory (a tmpfs runtime folder),
    // else 0.
    int64_t StepBytesInMemory(int32_t first, int32_t last) const;
    // The group moves as a block; a move that would break the nesting of groups
    // returns kErrBadParam with the list unchanged.
    error MoveLayer(int32_t from, int32_t to, int32_t recordUndo);
    error ClearLayer(int32_t index);

    // ---- images into the current paint layer ----
    // Replaces the cells by the image in a placement (0 stretched, 1 fitted, 2
    // filling, 3 centred 1:1, 4 repeated), with a paint body when asked.
    // A failure (kErrOutOfMemory when a tile cannot be made) leaves the layer as it
    // was.
    error ImportImageIntoCurrentLayer(CImage* image, int32_t mode, int32_t paintBody);
    // Paints the image over the cells as wet paint in one undo step; modes 3 and 4
    // use the scale (0..1) and the offset in cells.
    error PaintImageIntoCurrentLayer(CImage* image, int32_t mode, const fCPoint& offset, float scale);

    // The list requests of the layer panes, each one undo step followed by the
    // notices the panes rebuild on (kMsgAddLayerRequest .. kMsgMergeGroup,
    // kMsgAddLayerInGroup and the command forms of the blend mode and height
    // combine); handled false for others.
    error HandleListRequest(MessageID id, int64_t arg, bool& handled);

    // The index of the end marker of the group whose header is at index, or -1.
    int32_t FindGroupEnd(int32_t headerIndex) const;
    // True when headers and end markers nest properly.
    bool GroupsBalanced() const;

private:
    int32_t Clamp(int32_t index) const;
    bool IsPaint(int32_t index) const;
    // The paint layer at the clamped index, else the nearest below, else above; -1.
    int32_t NearestPaintIndex(int32_t index) const;
    CLayer* PaintLayer(int32_t index) const;
    // The current paint layer; null with err 0 outside the list, kErrBadParam for another kind.
    CLayer* CurrentPaintLayer(error& err);
    error Refresh(int32_t index);
    void DeleteAll();
    // One painting step of the history holding the layer's cells in rect.
    error RecordPaintStep(CLayer* layer, int32_t index, const fCRect& rect);
    // The picture into the layer's cells in a placement; a failure may leave them
    // part-written (the caller puts them back).
    error WriteImageIntoLayer(CLayer* layer, CImage* image, const CImNav& whole, int32_t mode,
                              int32_t paintBody);
    error CopyPaper(CLayer* target, CLayer* source);

    fCArray<CLayerBase*> mLayers;
    CLayer* mFloating = nullptr;
    int32_t mCurrent = 0;
    uint32_t mNaming = 0;
    fCPoint mCanvasSize{0, 0};
    fCPoint mImageSize{0, 0};
    fCArray<CImage8*> mImagePool;
    CQLRUndoManager* mUndo = nullptr;
};
