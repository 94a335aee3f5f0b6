/*
 * Checks that changes to the layer list can be undone and redone, both through the manager's own
 * methods and through the requests of the layer panes. An operation called with its recording
 * argument set puts a step into the undo manager. ApplyStep then replays that step through
 * ManagerCanvas, which turns it back into calls on the same layer manager without recording again.
 * History ties the three together and must set them up in order: layers first, then the undo
 * manager, then its start with the canvas to replay on.
 */
#include <gtest/gtest.h>

#include <string>

#include "LayerTestSupport.h"
#include "UndoTestSupport.h"
#include "painting/stack/CLayerManager.h"
#include "painting/undo/CQLRUndoManager.h"

namespace {

// The canvas's side of undo replay as the canvas does it: the list operations go
// to its layer manager.
class ManagerCanvas : public CUndoTarget
{
public:
    explicit ManagerCanvas(CLayerManager& m) : manager(m) {}
    int32_t GetLayerCount() override { return manager.GetLayerCount(); }
    CLayerBase* GetLayer(int32_t index) override { return manager.GetLayer(index); }
    int32_t GetCurrentLayer() override { return manager.GetCurrentLayerIndex(); }
    void SetCurrentLayer(int32_t index) override { manager.SetCurrentLayerIndex(index); }
    // Takes out exactly one entry. DeleteLayer would not do here: it removes a whole group when
    // given a header, and it can refuse or record a step.
    error RemoveLayer(int32_t index) override
    {
        manager.DeleteEntry(index);
        return kNoErr;
    }
    CLayerBase* InsertLayer(int32_t index, int32_t kind) override { return manager.InsertEntry(index, kind); }
    // The second 0 keeps the replay from recording a step of its own, as does the last 0 in the
    // move and merge calls below. The tests pass 1 there when they want a step to undo.
    error NewLayer(int32_t index) override { return manager.NewLayer(0, 0, kLayerKindPaint, index); }
    error MoveLayer(int32_t from, int32_t to) override { return manager.MoveLayer(from, to, 0); }
    error MergeLayers(int32_t lower, int32_t upper) override { return manager.MergeLayers(lower, upper, 0); }
    error FlattenLayers() override { return manager.FlattenAll(0); }
    error MergeGroup(int32_t index) override { return manager.MergeGroup(index, 0); }
    error AddGroup(int32_t index, int32_t mode) override { return manager.AddGroup(index, mode); }
    // From here on, what the list tests do not need answers success and does nothing.
    error RedoStep6(int32_t, int32_t) override { return kNoErr; }
    error RedoTransform(const sLayerTransform&, int32_t) override { return kNoErr; }
    void SelectNearestPaintLayer() override
    {
        // The manager answers with a layer, but the current layer is set by index, so the list is
        // searched for the same object. Without a match the current index stays.
        const CLayerBase* chosen = manager.SelectNearestPaintLayer(manager.GetCurrentLayerIndex());
        for (int32_t i = 0; i < manager.GetLayerCount(); ++i)
            if (manager.GetLayer(i) == chosen)
                manager.SetCurrentLayerIndex(i);
    }
    void UpdateGroups() override { manager.UpdateLayerGroups(); }
    fCPoint GetCanvasSize() override { return manager.GetCanvasSize(); }
    error SetCanvasSize(int32_t, int32_t) override { return kNoErr; }
    error ResizeCanvas(const sCanvasResizeRecord&) override { return kNoErr; }
    void RenderAll() override {}
    void RenderPainted(const fCRect&, int32_t) override {}
    int32_t GetStencilCount() override { return 0; }
    uint32_t GetStencilID(int32_t) override { return 0; }
    error SaveStencil(uint32_t, fCStream*, int32_t) override { return kNoErr; }
    error LoadStencil(uint32_t, fCStream*, int64_t) override { return kNoErr; }
    error BuildStencil(fCStream*, int64_t, uint32_t) override { return kNoErr; }
    error RemoveStencil(uint32_t) override { return kNoErr; }
    error AddStencilFromSource(int32_t, uint32_t) override { return kNoErr; }

    CLayerManager& manager;
};

struct History
{
    History()
    {
        undotest::RuntimeBase();
        manager.ResetLayers(nullptr, fCPoint(24, 16));
        manager.SetUndoManager(&history);
        // The size must be that of the layers made above, 24 by 16.
        EXPECT_EQ(history.Initialise(24, 16, &canvas), kNoErr);
    }
    // Runs before the members are destroyed, so the history lets go of its steps while the canvas
    // and the manager still exist.
    ~History() { history.Clear(); }
    std::string Names()
    {
        std::string s;
        for (int32_t i = 0; i < manager.GetLayerCount(); ++i)
            s += (i ? " " : "") + std::string(manager.GetLayer(i)->GetName().ToSystemText());
        return s;
    }
    // The entry must be a paint layer, since the cast is not checked. Where no cell is stored, a
    // zeroed one is returned, so unpainted places compare as alpha 0.
    CPaintCell At(int32_t index, int32_t x, int32_t y)
    {
        CPaintCellNav nav(static_cast<CLayer*>(manager.GetLayer(index))->GetCellMap());
        nav.MoveTo(x, y);
        const CPaintCell* cell = nav.GetCell();
        return cell ? *cell : CPaintCell{};
    }
    layertest::DocumentTarget document;
    CLayerManager manager;
    ManagerCanvas canvas{manager};
    CQLRUndoManager history;
};

TEST(LayerManagerUndo, ListOperationsUndoAndRedo)
{
    History h;
    h.manager.GetLayer(0)->SetName(layertest::Text("A"));
    ASSERT_EQ(h.manager.NewLayer(1, 1, kLayerKindPaint, 1), kNoErr);
    h.manager.GetLayer(1)->SetName(layertest::Text("B"));
    ASSERT_EQ(h.manager.NewLayer(1, 1, kLayerKindPaint, 2), kNoErr);
    h.manager.GetLayer(2)->SetName(layertest::Text("C"));
    {
        // Painted straight into the cell map, so this is no undo step. The block ends the
        // navigator before the layer it points into is deleted.
        CPaintCellNav nav(static_cast<CLayer*>(h.manager.GetLayer(1))->GetCellMap());
        nav.MoveTo(5, 5);
        const CPaintCell cell = undotest::Paint(7);
        nav.SetCell(&cell);
    }
    const CPaintCell painted = h.At(1, 5, 5);

    ASSERT_EQ(h.manager.DeleteLayer(1), kNoErr);
    EXPECT_EQ(h.Names(), "A C");
    // ApplyStep(1) undoes and ApplyStep(0) redoes. The layer must come back at its old index with
    // its name and its painted cell.
    ASSERT_EQ(h.history.ApplyStep(1), kNoErr);
    EXPECT_EQ(h.Names(), "A B C");
    EXPECT_EQ(h.At(1, 5, 5), painted);

    ASSERT_EQ(h.manager.MoveLayer(0, 2, 1), kNoErr);
    EXPECT_EQ(h.Names(), "B C A");
    ASSERT_EQ(h.history.ApplyStep(1), kNoErr);
    EXPECT_EQ(h.Names(), "A B C");
    ASSERT_EQ(h.history.ApplyStep(0), kNoErr);
    EXPECT_EQ(h.Names(), "B C A");

    // After the redo the order is B C A, so entry 0 is B, the layer that holds the painted cell.
    ASSERT_EQ(h.manager.ClearLayer(0), kNoErr);
    EXPECT_EQ(h.At(0, 5, 5).colour.GetAlpha(), 0u);
    ASSERT_EQ(h.history.ApplyStep(1), kNoErr);
    EXPECT_EQ(h.At(0, 5, 5), painted);
}

// The requests of the layer panes: each one undo step; out-of-range records and ids
// that name no setting change nothing.
TEST(LayerManagerUndo, PaneRequestsAreUndoSteps)
{
    History h;
    h.manager.GetLayer(0)->SetName(layertest::Text("A"));
    auto send = [&](MessageID id, int64_t arg) { return h.manager.HandleMessage(id, nullptr, arg, 1); };
    // The kinds as digits, bottom first: 0 paint, 1 open header, 3 end marker. "0031" is two paint
    // layers with an empty group above them.
    auto kinds = [&] {
        std::string s;
        for (int32_t i = 0; i < h.manager.GetLayerCount(); ++i)
            s += std::to_string(h.manager.GetLayer(i)->GetKind());
        return s;
    };
    ASSERT_EQ(send(kMsgAddLayerRequest, 0), kNoErr);
    EXPECT_EQ(kinds(), "00");
    EXPECT_EQ(h.manager.GetCurrentLayerIndex(), 1);
    h.manager.GetLayer(1)->SetName(layertest::Text("B"));
    // An arg of 2 adds a group where 0 adds a paint layer. Its header and end marker arrive as one
    // step, so the single undo below removes both.
    ASSERT_EQ(send(kMsgAddLayerRequest, 2), kNoErr);
    EXPECT_EQ(kinds(), "0031");
    ASSERT_EQ(h.history.ApplyStep(1), kNoErr);
    EXPECT_EQ(kinds(), "00");
    ASSERT_EQ(h.history.ApplyStep(0), kNoErr);
    EXPECT_EQ(kinds(), "0031");

    // The group (header 3, end 2) moves to the bottom as a block.
    int32_t pair[2] = {3, 1};
    ASSERT_EQ(send(kMsgMoveGroup, MessageArg(pair)), kNoErr);
    EXPECT_EQ(kinds(), "3100");
    // The two leading blanks are the separators after the unnamed end marker and header, now at 0
    // and 1.
    EXPECT_EQ(h.Names(), "  A B");
    ASSERT_EQ(h.history.ApplyStep(1), kNoErr);
    EXPECT_EQ(kinds(), "0031");

    int32_t up[2] = {0, 1};
    ASSERT_EQ(send(kMsgMoveLayer, MessageArg(up)), kNoErr);
    EXPECT_EQ(h.Names(), "B A  ");
    // Index 9 is outside the four entries: the request answers kNoErr and moves nothing.
    int32_t outside[2] = {0, 9};
    ASSERT_EQ(send(kMsgMoveLayer, MessageArg(outside)), kNoErr);
    EXPECT_EQ(h.Names(), "B A  ");

    // The mode is given by the id of its name: 3000000217 is 7 above the id of mode 0, hence mode
    // 7.
    sLayerLong blend{1, 3000000217};
    ASSERT_EQ(send(kMsgBlendModeName, MessageArg(&blend)), kNoErr);
    EXPECT_EQ(h.manager.GetLayer(1)->GetBlendMode(), 7);
    // This id is the answer for mode 26 when a name is asked for, but as a request it leaves the
    // mode at 7.
    sLayerLong unknown{1, 3000000369};
    ASSERT_EQ(send(kMsgBlendModeName, MessageArg(&unknown)), kNoErr);
    EXPECT_EQ(h.manager.GetLayer(1)->GetBlendMode(), 7);
    // One undo goes from 7 straight back to 0, so the request that changed nothing left no step
    // behind.
    ASSERT_EQ(h.history.ApplyStep(1), kNoErr);
    EXPECT_EQ(h.manager.GetLayer(1)->GetBlendMode(), 0);

    // The upper layer comes first, then the one it merges with. The two paint layers become one
    // and the empty group stays, giving "031".
    int32_t down[2] = {1, 0};
    ASSERT_EQ(send(kMsgMergeDown, MessageArg(down)), kNoErr);
    EXPECT_EQ(kinds(), "031");
    ASSERT_EQ(send(kMsgFlattenLayers, 0), kNoErr);
    EXPECT_EQ(kinds(), "0");
    // Flattening takes the group entries away too, and a single undo has to bring back the whole
    // list.
    ASSERT_EQ(h.history.ApplyStep(1), kNoErr);
    EXPECT_EQ(kinds(), "031");
}

} // namespace
