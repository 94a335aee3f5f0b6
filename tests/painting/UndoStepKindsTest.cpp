/*
 * Checks that undoing and redoing a recorded step gives back exactly the state before and after
 * it. The first half works on Document, a small test canvas where table rows record a step and
 * make its change by hand, and whole-canvas snapshots are compared. The second half drives a real
 * CCanvas, largely through messages that record their own steps, and also holds the groups and the
 * display to freshly made ones. In both, ApplyStep(1) undoes and ApplyStep(0) redoes, and each
 * table row runs on a newly built object. A step is recorded before a change that destroys what
 * undo needs, and after one that creates what is recorded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <string>

#include "Fennik/Images/CImNav.h"
#include "UndoTestSupport.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/layers/CCanvasInfo.h"
#include "painting/stack/CLayerManager.h"
#include "tests/painting/CanvasTestSupport.h"

using namespace undotest;

namespace {

fCString Name(const char16_t* text)
{
    return fCString(text);
}

// A canvas with a group: 0 paint, 1 end marker, 2 paint, 3 group header, 4 paint,
// each paint layer painted and named, and two stencils.
struct Document
{
    Document() : canvas(40, 30)
    {
        RuntimeBase();
        // Index 0 is the bottom of the list, so a group's end marker comes below its header:
        // entries 1 to 3 are one group with layer 2 as its content.
        const int32_t kinds[] = {kLayerKindPaint, kLayerKindGroupEnd, kLayerKindPaint, kLayerKindGroupOpen,
                                 kLayerKindPaint};
        for (int32_t i = 0; i < 5; ++i) {
            CLayerBase* layer = canvas.Make(kinds[i]);
            canvas.layers.push_back(layer);
            layer->SetName(i == 3 ? Name(u"Group") : Name(u"Layer"));
            if (kinds[i] == kLayerKindPaint) {
                CPaintCellMap& map = *canvas.Paint(i)->GetCellMap();
                CPaintCellNav nav(&map);
                // Each paint layer gets a 12 by 6 patch at its own place: layer 4 covers x 8 to 19
                // and y 12 to 17. The seed adds i * 100, so a patch restored into the wrong layer
                // shows up in the snapshot.
                for (int32_t y = 3 * i; y < 3 * i + 6; ++y) {
                    // The navigator is placed once per row; the twelve SetCell calls after it rely
                    // on it stepping to the next cell by itself.
                    nav.MoveTo(2 * i, y);
                    for (int32_t x = 0; x < 12; ++x) {
                        const CPaintCell cell = Paint(uint32_t(i * 100 + x + y));
                        nav.SetCell(&cell);
                    }
                }
            }
        }
        canvas.stencils.emplace_back(101, std::vector<uint8_t>{1, 2, 3, 4});
        canvas.stencils.emplace_back(202, std::vector<uint8_t>{5, 6, 7, 8, 9, 10});
        // The history is attached last, with the same 40 by 30 as the canvas. The tests count on
        // it starting without steps: after one recorded step, one undo must leave CanUndo false.
        EXPECT_EQ(history.Initialise(40, 30, &canvas), kNoErr);
    }
    // Points into the canvas's own layer vector, so it holds only until an entry is added or
    // removed. Callers fetch it anew for each record call instead of keeping it.
    CLayerBase* const* List() { return canvas.layers.data(); }
    int32_t Count() { return canvas.GetLayerCount(); }
    void Stroke(int32_t index, const fCRect& r, uint32_t seed)
    {
        // The cells are changed between begin and end, and Dab gets the history along with the
        // map, so the old cells can be kept while the step for this layer is open.
        history.BeginBlockStep(kUndoPainting, index);
        Dab(history, *canvas.Paint(index)->GetCellMap(), r, Paint(seed));
        history.EndBlockStep();
    }
    // Declared before the history, which holds a pointer to it: members are destroyed in reverse
    // order, so the canvas outlives the history.
    TestCanvas canvas;
    CQLRUndoManager history;
};

struct KindCase
{
    // Printed with each failed check, since all rows run inside the same test body.
    const char* name;
    int32_t kind;
    std::function<void(Document&)> prepare; // not recorded
    std::function<void(Document&)> run;     // records the step and makes the change
};

const KindCase kKindCases[] = {
    {"painting", kUndoPainting, nullptr, [](Document& d) { d.Stroke(2, fCRect(5, 5, 30, 20), 9); }},
    {"layer added", kUndoLayerAdded, nullptr,
     [](Document& d) {
         // The second argument tells a plain layer from a group: 0 here, 2 in the "group added"
         // row, which passes the same 2 to AddGroup.
         d.history.RecordLayerAdded(2, 0);
         d.canvas.InsertLayer(2, kLayerKindPaint);
     }},
    {"layer with content", kUndoLayerWithContent, nullptr,
     [](Document& d) {
         // Index 5 is one past the last of the five entries, so the layer lands on top. It is
         // named and filled before RecordLayer, because redo has to bring back that content and
         // not an empty layer.
         CLayerBase* layer = d.canvas.InsertLayer(5, kLayerKindPaint);
         layer->SetName(Name(u"Pasted"));
         CPaintCellNav nav(static_cast<CLayer*>(layer)->GetCellMap());
         CPaintCellMap::FillCells(nav, Paint(3));
         d.history.RecordLayer(layer, 5);
     }},
    {"group entry with content", kUndoLayerWithContent, nullptr,
     [](Document& d) {
         // A lone end marker without a header: the step must bring back an entry that is not a
         // paint layer as the kind it was.
         CLayerBase* layer = d.canvas.InsertLayer(0, kLayerKindGroupEnd);
         d.history.RecordLayer(layer, 0);
     }},
    {"layer removed", kUndoLayerRemoved, nullptr,
     [](Document& d) {
         // Recorded while the layer is still in the list; after RemoveLayer, index 2 would name
         // the group header instead.
         d.history.RecordLayerRemoval(2, d.canvas.GetLayer(2), nullptr);
         d.canvas.RemoveLayer(2);
     }},
    {"layer moved", kUndoLayerMoved, nullptr,
     [](Document& d) {
         // The pair is from and to, with the target counted after the entry is taken out: 0 to 4
         // puts the bottom layer on top and lowers the other four by one.
         const int32_t pair[2] = {0, 4};
         d.history.RecordLayerMove(pair);
         d.canvas.MoveLayer(0, 4);
     }},
    {"layers merged", kUndoLayersMerged,
     [](Document& d) { d.canvas.MoveLayer(1, 2); }, // paint layers at 0 and 1
     [](Document& d) {
         // The preparation moved the end marker from 1 to 2, turning paint, end, paint, header,
         // paint into paint, paint, end, header, paint. Entries 0 and 1 are now two neighbouring
         // paint layers that can be merged.
         const int32_t pair[2] = {0, 1};
         // Both source layers are handed over, the upper one first, while they still exist
         // separately; afterwards only the merged result is left.
         d.history.RecordLayerMerge(pair, d.canvas.GetLayer(1), d.canvas.GetLayer(0), nullptr);
         d.canvas.MergeLayers(0, 1);
     }},
    {"step 6", kUndoStep6, nullptr,
     [](Document& d) {
         // Only the two indices are recorded, no content, so the record can come before or after
         // the change. Here it comes before, in the painting table further down after.
         const int32_t pair[2] = {0, 1};
         d.history.RecordStep6(pair);
         d.canvas.RedoStep6(0, 1);
     }},
    {"flattened with a group", kUndoLayersFlattened, nullptr,
     [](Document& d) {
         // Flattening affects the entire list, so the list with its count is recorded and not
         // single layers.
         d.history.RecordLayerList(d.List(), d.Count(), nullptr);
         d.canvas.FlattenLayers();
     }},
    {"canvas resized", kUndoCanvasResized, nullptr,
     [](Document& d) {
         sCanvasResizeRecord record;
         // Narrower but taller than the 40 by 30 canvas, so a single step covers both shrinking
         // and growing. The two 32-bit values fill the first eight bytes of the record.
         const int32_t size[2] = {24, 50};
         std::memcpy(record.bytes, size, 8);
         d.history.RecordCanvasResize(d.List(), d.Count(), record, nullptr);
         d.canvas.ResizeCanvas(record);
         // The history keeps a size of its own and is told the new one once the canvas has it.
         d.history.SetSize(24, 50);
     }},
    {"group merged", kUndoGroupMerged, nullptr,
     [](Document& d) {
         // From the end marker at 1 to the header at 3, so the recorded span takes in layer 2
         // between them. MergeGroup is given the lower end of that span.
         int32_t pair[2] = {1, 3};
         d.history.RecordLayerSpan(pair, d.List(), d.Count(), nullptr);
         d.canvas.MergeGroup(pair[0]);
     }},
    {"group transformed", kUndoGroupTransformed, nullptr,
     [](Document& d) {
         sLayerTransform t;
         t.flipH = 1;
         t.offset = fCRPoint(51.0f, -1.5f);
         // Entry 3 is the group header. The history gets the same transform that RedoTransform
         // then applies, so a redo can replay it.
         d.history.RecordGroupTransform(d.List(), d.Count(), 3, t, nullptr);
         d.canvas.RedoTransform(t, 3);
     }},
    {"layers transformed", kUndoLayersTransformed, nullptr,
     [](Document& d) {
         sLayerTransform t;
         t.flipV = 1;
         t.offset = fCRPoint(102.0f, 0.25f);
         // The same kind of transform, but entry 2 is a paint layer, which makes this a layer step
         // and not a group step.
         d.history.RecordLayersTransform(d.List(), d.Count(), 2, t, nullptr);
         d.canvas.RedoTransform(t, 2);
     }},
    {"one layer's properties", kUndoLayerProperties, nullptr,
     [](Document& d) {
         // Only the old properties exist at this point and the new ones are never passed in. For
         // the redo, the history has to read opacity and blend mode back from the layer later.
         d.history.RecordLayerProperties(2, d.List(), d.Count());
         d.canvas.GetLayer(2)->SetOpacity(0.25f);
         d.canvas.GetLayer(2)->SetBlendMode(7);
     }},
    {"group added", kUndoGroupAdded, nullptr,
     [](Document& d) {
         d.history.RecordLayerAdded(5, 2);
         d.canvas.AddGroup(5, 2);
     }},
    {"group removed", kUndoGroupRemoved, nullptr,
     [](Document& d) {
         // Removing header 3 takes out the whole group, entries 1 to 3, so the history is given
         // the list and not just one layer.
         d.history.RecordLayerRange(3, 1, d.List(), d.Count(), nullptr);
         d.canvas.RemoveLayer(3);
     }},
    {"one stencil changed", kUndoStencilsChanged, nullptr,
     [](Document& d) {
         // The second argument separates the two kinds of stencil step: 0 for a change of content,
         // 1 for a removal. Either way the old bytes must still be in place when it is called.
         d.history.RecordFriskets(202, 0);
         *d.canvas.Stencil(202) = {60, 61, 62, 63, 64, 65};
     }},
    {"every stencil changed", kUndoStencilsChanged, nullptr,
     [](Document& d) {
         // An id of 0xFFFFFFFF stands for all stencils at once, so a single step has to restore
         // both 101 and 202.
         d.history.RecordFriskets(0xFFFFFFFFu, 0);
         *d.canvas.Stencil(101) = {70, 71, 72, 73};
         *d.canvas.Stencil(202) = {80, 81, 82, 83, 84, 85};
     }},
    {"one stencil removed", kUndoStencilsRemoved, nullptr,
     [](Document& d) {
         d.history.RecordFriskets(202, 1);
         d.canvas.RemoveStencil(202);
     }},
    {"every stencil removed", kUndoStencilsRemoved, nullptr,
     [](Document& d) {
         d.history.RecordFriskets(0xFFFFFFFFu, 1);
         d.canvas.RemoveStencil(101);
         d.canvas.RemoveStencil(202);
     }},
    {"stencil added", kUndoStencilAdded, nullptr,
     [](Document& d) {
         // The stencil is added first because RecordFrisket gets nothing but its id and has to
         // find it on the canvas.
         d.canvas.stencils.emplace_back(303, std::vector<uint8_t>{9, 9, 9});
         d.history.RecordFrisket(303);
     }},
    {"stencil added from a source", kUndoStencilFromSource, nullptr,
     [](Document& d) {
         // Only the id and the source reach the history, not the stencil's bytes, so redo has to
         // make the stencil from the source again.
         d.canvas.AddStencilFromSource(0x1234, 404);
         d.history.RecordFrisketRef(404, 0x1234);
     }},
};

TEST(UndoStepKinds, EachKindUndoesAndRedoes)
{
    for (const KindCase& c : kKindCases) {
        Document d;
        // Runs before the first snapshot and records nothing, so undo is expected to stop at the
        // prepared canvas and not at the freshly built one.
        if (c.prepare)
            c.prepare(d);
        const std::vector<uint8_t> before = d.canvas.Snapshot();
        c.run(d);
        ASSERT_TRUE(d.history.CanUndo()) << c.name;
        const std::vector<uint8_t> after = d.canvas.Snapshot();
        // Without this, a row whose change did nothing would pass the undo and redo checks without
        // testing them.
        ASSERT_NE(before, after) << c.name;
        d.history.ApplyStep(1);
        EXPECT_EQ(d.canvas.Snapshot(), before) << c.name << " undo";
        // One undo must use up the history, which shows that the row recorded a single step.
        EXPECT_FALSE(d.history.CanUndo()) << c.name;
        d.history.ApplyStep(0);
        EXPECT_EQ(d.canvas.Snapshot(), after) << c.name << " redo";
        EXPECT_FALSE(d.history.CanRedo()) << c.name;
        // A redone step must be undoable again, so redo may not spend or alter the data that undo
        // reads.
        d.history.ApplyStep(1);
        EXPECT_EQ(d.canvas.Snapshot(), before) << c.name << " undo again";
    }
}

// A step's redo gives back the layer that was current before its undo, whichever
// layer the replays (or the painter) made current in between.
TEST(UndoStepKinds, RedoGivesBackTheCurrentLayer)
{
    for (const KindCase& c : kKindCases) {
        SCOPED_TRACE(c.name);
        Document d;
        if (c.prepare)
            c.prepare(d);
        c.run(d);
        // Finds the highest paint layer in the list as it stands at the moment of the call, or -1
        // if there is none. It is called again after the undo, when the list may have changed.
        auto topPaint = [&] {
            int32_t top = -1;
            for (int32_t i = 0; i < d.Count(); ++i)
                if (d.canvas.GetLayer(i)->GetKind() == kLayerKindPaint)
                    top = i;
            return top;
        };
        const int32_t current = topPaint();
        ASSERT_GE(current, 0);
        // Set after the step was made, so the layer to be given back is the one current at the
        // time of the undo and not at the time of recording.
        d.canvas.SetCurrentLayer(current);
        ASSERT_EQ(d.history.ApplyStep(1), kNoErr);
        // Picks a layer that is surely another one. After the painting row the top paint layer is
        // 4, so 0 is chosen; if the step left it at 0, the top paint layer of the undone list is
        // taken instead.
        d.canvas.SetCurrentLayer(current > 0 ? 0 : topPaint());
        // If both were the same layer, the final check would pass even if redo never touched the
        // current layer.
        ASSERT_NE(d.canvas.GetCurrentLayer(), current);
        ASSERT_EQ(d.history.ApplyStep(0), kNoErr);
        EXPECT_EQ(d.canvas.GetCurrentLayer(), current);
    }
}

TEST(UndoStepKinds, PeekItemKindAndChunks)
{
    Document d;
    fCMemFile stream;
    // Five chunks are written back to back, bottom entry first, and the loop below reads them in
    // the same order.
    for (int32_t i = 0; i < d.Count(); ++i)
        ASSERT_EQ(d.history.WriteLayerChunk(d.canvas.GetLayer(i), &stream, nullptr), kNoErr);
    stream.SetFilePos(0);
    // What the peek tells apart: 0 for a paint layer, 2 for a group entry, be it header or end
    // marker.
    const int32_t peeks[] = {0, 2, 0, 2, 0};
    for (int32_t i = 0; i < d.Count(); ++i) {
        // Peeking must leave the stream where it was, since the chunk is read from the same place
        // right after.
        const int64_t at = stream.GetFilePos();
        EXPECT_EQ(d.history.PeekItemKind(&stream), peeks[i]);
        EXPECT_EQ(stream.GetFilePos(), at);
        // The object is built from the peeked value alone, so the end marker at 1 starts as an
        // open header. ReadLayerChunk then has to set the exact kind, which the comparison with
        // the original entry checks.
        CLayerBase* copy = d.canvas.Make(peeks[i] == 0 ? kLayerKindPaint : kLayerKindGroupOpen);
        EXPECT_EQ(d.history.ReadLayerChunk(copy, &stream, nullptr), kNoErr);
        EXPECT_EQ(copy->GetKind(), d.canvas.GetLayer(i)->GetKind());
        // This copy was never put in the canvas's layer list, so the test deletes it itself.
        delete copy;
    }
    // After the fifth chunk the stream is at its end, and the peek reports -1 instead of a kind.
    EXPECT_EQ(d.history.PeekItemKind(&stream), -1);

    // A chunk with another tag, and one whose length passes the record.
    fCMemFile bad;
    // Laid out like a chunk, with tag, 64-bit length and inner record tag, but 20 is not the chunk
    // tag. The peek must answer -1 and the read must return an error, even though the inner tag is
    // a valid one.
    bad.WriteULong(20);
    bad.WriteLongLong(4);
    bad.WriteULong(kTagLayerRecord);
    bad.SetFilePos(0);
    EXPECT_EQ(d.history.PeekItemKind(&bad), -1);
    CLayer layer;
    EXPECT_EQ(d.history.ReadLayerChunk(&layer, &bad, nullptr), kErrStreamReadWrite);
    fCMemFile longer;
    longer.WriteULong(kUndoLayerChunkTag);
    // Claims 1000 bytes although only the four of the inner tag follow, so the read must fail.
    longer.WriteLongLong(1000);
    longer.WriteULong(kTagLayerRecord);
    longer.SetFilePos(0);
    EXPECT_EQ(d.history.ReadLayerChunk(&layer, &longer, nullptr), kErrStreamReadWrite);
}

TEST(UndoStepKinds, RenameChangingTheNameLengthKeepsLaterLayers)
{
    Document d;
    const std::vector<uint8_t> before = d.canvas.Snapshot();
    // Every layer's properties, then a longer name on layer 2 and a change on layer 4.
    d.history.BeginPropertyStep(-1, d.List(), d.Count());
    // The name grows from 5 to 30 characters. If the step were read back with the wrong name
    // length, everything stored behind it would shift, and the opacity of layer 4 would come out
    // wrong.
    d.canvas.GetLayer(2)->SetName(Name(u"A much longer name than before"));
    d.canvas.GetLayer(4)->SetOpacity(0.5f);
    const std::vector<uint8_t> after = d.canvas.Snapshot();
    // The property step is still open, as nothing committed it. The changes made since its begin
    // are enough for it to count as undoable.
    ASSERT_TRUE(d.history.CanUndo());
    d.history.ApplyStep(1);
    EXPECT_EQ(Utf8(d.canvas.GetLayer(2)->GetName()), "Layer");
    EXPECT_EQ(d.canvas.GetLayer(4)->GetOpacity(), 1.0f);
    EXPECT_EQ(d.canvas.Snapshot(), before);
    d.history.ApplyStep(0);
    EXPECT_EQ(Utf8(d.canvas.GetLayer(2)->GetName()), "A much longer name than before");
    EXPECT_EQ(d.canvas.Snapshot(), after);
    d.history.ApplyStep(1);
    EXPECT_EQ(d.canvas.Snapshot(), before);
}

TEST(UndoStepKinds, GroupEntriesComeBackAtTheirPlaces)
{
    // Removing the group removes header, its layer and its end marker; undo brings
    // back all three, each of its own kind, rather than reading them into whatever
    // layers stand there now.
    Document d;
    const std::vector<uint8_t> before = d.canvas.Snapshot();
    // Names only the header, yet the record must cover the group's three entries, because
    // RemoveLayer(3) takes them all.
    d.history.RecordLayerRange(3, 1, d.List(), d.Count(), nullptr);
    d.canvas.RemoveLayer(3);
    ASSERT_EQ(d.Count(), 2);
    d.history.ApplyStep(1);
    ASSERT_EQ(d.Count(), 5);
    // Checked one by one before the snapshots, so a failure tells which entry came back as the
    // wrong kind.
    const int32_t kinds[] = {kLayerKindPaint, kLayerKindGroupEnd, kLayerKindPaint, kLayerKindGroupOpen,
                             kLayerKindPaint};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(d.canvas.GetLayer(i)->GetKind(), kinds[i]) << i;
    EXPECT_EQ(d.canvas.Snapshot(), before);
}

TEST(UndoStepKinds, PaintingOnAResizedLayerIsSkipped)
{
    Document d;
    d.Stroke(2, fCRect(0, 0, 10, 10), 4);
    // Changes the layer behind the history's back from 40 by 30 to 20 by 20. The cells saved by
    // the stroke belong to a map of another size and must not be written into this one.
    d.canvas.Paint(2)->SetSize(20, 20);
    const std::vector<uint8_t> now = d.canvas.Snapshot();
    // Created after the stroke, so it counts only messages sent by the refused undo.
    MessageCounter messages;
    d.history.ApplyStep(1);
    EXPECT_EQ(d.canvas.Snapshot(), now);
    EXPECT_EQ(messages.changed, 0);
    // The step stays where it was.
    EXPECT_TRUE(d.history.CanUndo());
}

TEST(UndoStepKinds, SamePropertyStepTwiceRecordsNothing)
{
    Document d;
    MessageCounter messages;
    d.history.BeginPropertyStep(2, d.List(), d.Count());
    // A second begin for the same layer with nothing changed in between. It must neither leave a
    // step behind nor send a second message.
    d.history.BeginPropertyStep(2, d.List(), d.Count());
    EXPECT_EQ(messages.changed, 1);
    EXPECT_FALSE(d.history.CanUndo());
    // An empty property step left in the history would now lie below the stroke, and CanUndo would
    // still be true after the stroke is undone.
    d.Stroke(0, fCRect(0, 0, 4, 4), 1);
    d.history.ApplyStep(1);
    EXPECT_FALSE(d.history.CanUndo());
}

// Random strokes, layer operations, undo and redo against the snapshots they left.
TEST(UndoStepKinds, RandomSequencesMatchTheSnapshots)
{
    // Fixed seeds give the same draws on each run, so a failure can be repeated from the seed and
    // step in its message.
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        Document d;
        // A low limit, so that 120 operations spread the history over more than one file; the last
        // check of the loop makes sure they did.
        d.history.SetFileThreshold(20000);
        std::mt19937 random(seed);
        // Holds the snapshot for each point of the history: model[0] is the untouched canvas and
        // model[point] is what the canvas must look like now. Undo lowers point by one, redo
        // raises it.
        std::vector<std::vector<uint8_t>> model{d.canvas.Snapshot()};
        size_t point = 0;
        for (int32_t step = 0; step < 120; ++step) {
            // Out of ten draws, three are strokes, one each adds, removes, changes properties,
            // moves and undoes, and two redo. A draw whose condition does not hold does nothing in
            // that round.
            const uint32_t op = random() % 10;
            const int32_t count = d.Count();
            // Paint layers only for strokes and properties.
            std::vector<int32_t> paint;
            for (int32_t i = 0; i < count; ++i)
                if (d.canvas.GetLayer(i)->GetKind() == kLayerKindPaint)
                    paint.push_back(i);
            bool recorded = true;
            if (op < 3 && !paint.empty()) {
                const int32_t layer = paint[random() % paint.size()];
                // The centre lies on the canvas but the rectangle reaches five cells to each side,
                // so strokes near an edge go past it: x = 0 gives -5 to 5.
                const int32_t x = int32_t(random() % 40), y = int32_t(random() % 30);
                d.Stroke(layer, fCRect(x - 5, y - 5, x + 5, y + 5), random());
            } else if (op == 3) {
                // Taken modulo count + 1, so the new layer can also land on top of the list.
                const int32_t at = int32_t(random() % uint32_t(count + 1));
                d.history.RecordLayerAdded(at, 0);
                d.canvas.InsertLayer(at, kLayerKindPaint);
            } else if (op == 4 && !paint.empty() && paint.size() > 1) {
                // The condition above asks for more than one paint layer, so the last one is never
                // removed.
                const int32_t at = paint[random() % paint.size()];
                d.history.RecordLayerRemoval(at, d.canvas.GetLayer(at), nullptr);
                d.canvas.RemoveLayer(at);
            } else if (op == 5 && !paint.empty()) {
                const int32_t at = paint[random() % paint.size()];
                d.history.BeginPropertyStep(at, d.List(), count);
                // Gives 0.00 to 0.99, never the 1.0 that layers start with.
                d.canvas.GetLayer(at)->SetOpacity(float(random() % 100) / 100.0f);
                d.canvas.GetLayer(at)->SetName(Name(random() % 2 ? u"x" : u"a longer layer name"));
                // The panel commits when the user leaves the field; a second begin for
                // the same layer would mean the change was taken back.
                d.history.CommitPropertyStep();
            } else if (op == 6 && paint.size() > 1) {
                // Move a paint layer among paint layers outside the group's span.
                const int32_t from = paint.front(), to = paint.back();
                const int32_t pair[2] = {from, to};
                d.history.RecordLayerMove(pair);
                d.canvas.MoveLayer(from, to);
            } else if (op == 7 && point > 0) {
                d.history.ApplyStep(1);
                --point;
                // Checked right after each undo, as errors found only at the end would be hard to
                // trace to one operation.
                ASSERT_EQ(d.canvas.Snapshot(), model[point]) << seed << " step " << step << " undo";
                recorded = false;
            } else if (op >= 8 && point + 1 < model.size()) {
                d.history.ApplyStep(0);
                ++point;
                ASSERT_EQ(d.canvas.Snapshot(), model[point]) << seed << " step " << step << " redo";
                recorded = false;
            } else {
                recorded = false;
            }
            if (recorded) {
                // A new step discards what could still be redone. With four snapshots and point 3,
                // two undos bring point to 1; the next step cuts the model to two, appends its own
                // as model[2] and sets point to 2.
                model.resize(point + 1);
                model.push_back(d.canvas.Snapshot());
                ++point;
            }
        }
        // Walk all the way back and forward again.
        while (point > 0) {
            d.history.ApplyStep(1);
            --point;
            ASSERT_EQ(d.canvas.Snapshot(), model[point]) << seed << " rewind " << point;
        }
        // At point 0 the history must be empty as well, or it recorded more steps than the model
        // did.
        EXPECT_FALSE(d.history.CanUndo());
        // Redoes whatever the random part left ahead of point, too, up to the newest snapshot.
        while (point + 1 < model.size()) {
            d.history.ApplyStep(0);
            ++point;
            ASSERT_EQ(d.canvas.Snapshot(), model[point]) << seed << " forward " << point;
        }
        EXPECT_GT(d.history.GetFileCount(), 1);
    }
}

} // namespace

// ---- every step kind on the painting itself ----

namespace {

using canvastest::Pixels;

// The controller as the history needs it: a canvas resize is recorded.
class RecordingHost : public canvastest::FakeHost
{
public:
    error RecordCanvasResize(CLayerBase* const* layers, int32_t count, const sCanvasResizeRecord& record,
                             fCProgress* progress) override
    {
        // Passes the canvas's request on to the history. Without a history set, the resize still
        // goes through, just unrecorded.
        return undo ? undo->RecordCanvasResize(layers, count, record, progress) : kNoErr;
    }
};

// The history, noting the kind of every step begun.
class NotedHistory : public CQLRUndoManager
{
public:
    fCStream* BeginStep(int32_t kind, int32_t parameter) override
    {
        // Both ways to begin a step are overridden, so neither can start one unnoticed. WalkStep
        // compares this list with the single kind it expects.
        kinds.push_back(kind);
        return CQLRUndoManager::BeginStep(kind, parameter);
    }
    void BeginBlockStep(int32_t kind, int32_t parameter) override
    {
        kinds.push_back(kind);
        CQLRUndoManager::BeginBlockStep(kind, parameter);
    }
    std::vector<int32_t> kinds;
};

// What a step changes and the painter sees: each entry's record, the groups'
// bookkeeping, the current layer, the stencils and the display as shown.
struct PaintingState
{
    // Canvas width and height, then kind and full record of each entry from the bottom up.
    std::vector<uint8_t> entries;
    std::vector<uint8_t> groups;
    int32_t current = -1;
    // The size the canvas has and the one new layers get.
    fCPoint size{0, 0};
    fCPoint layerSize{0, 0};
    std::vector<uint8_t> stencils;
    std::vector<uint32_t> display;
    // The groups' bookkeeping and a render of the list as it stands, made afresh.
    std::vector<uint8_t> freshGroups;
    std::vector<uint32_t> freshDisplay;
};

constexpr int32_t kBlendDarken = 1;
constexpr int32_t kBlendMultiply = 7;
constexpr int32_t kBlendScreen = 8;
constexpr int32_t kBlendOverlay = 10;
constexpr int32_t kBlendDifference = 13;

// A painting of 96 × 64 with groups, nested, isolated and passing through, and
// layers in other modes; every paint layer holds bars of its own colour:
//
//   12 Top, 60 %                         5 Screen, in B
//   11 header of C, pass-through, closed 4 end of B
//   10 Difference, in C                  3 Multiply, in A (current)
//    9 end of C                          2 end of A
//    8 header of A, isolated, 85 %       1 Teal
//    7 header of B, pass-through, in A   0 Base, on its paper
//    6 Darken, 70 %, in B
struct GroupedPainting
{
    // The canvas is initialised with the host and the history with the canvas; in this order of
    // members, both outlive the object that uses them.
    RecordingHost host;
    CCanvas canvas;
    NotedHistory history;
    BlobStencils stencils;

    GroupedPainting()
    {
        RuntimeBase();
        // Host and history are linked before the canvas is given the host, so a resize can be
        // recorded from the start.
        host.undo = &history;
        canvas.SetHost(&host);
        EXPECT_EQ(canvas.Initialise(), kNoErr);
        // Requests the program's controller hands on to the canvas reach it.
        fCCmdTarget::SetDocumentTarget(&canvas);
        // Like the document target, this is shared by the whole program, so only one
        // GroupedPainting may exist at a time; the destructor resets both.
        gStencilHost = &stencils;
        EXPECT_EQ(canvas.NewCanvas(canvastest::Project(96, 64)), kNoErr);
        CLayerManager& m = Layers();
        auto layer = [&](int32_t index, const char16_t* name, int32_t mode, float opacity, uint32_t colour,
                         int32_t shift) {
            // NewCanvas already made layer 0, so only the others are added.
            if (index > 0) {
                EXPECT_EQ(m.NewLayer(0, 0, kLayerKindPaint, index), kNoErr);
            }
            CLayerBase* entry = m.GetLayer(index);
            entry->SetName(fCString(name));
            entry->SetBlendMode(mode);
            entry->SetOpacity(opacity);
            // Three bars, 16 wide and 30 apart, offset by shift. Teal with shift 6 covers x 10 to
            // 26, 40 to 56 and 70 to 86, y 8 to 50, so it overlaps Base only in part and both
            // blended and plain areas show.
            for (int32_t bar = 0; bar < 3; ++bar)
                Fill(index, fCRect(4 + shift + 30 * bar, 2 + shift, 20 + shift + 30 * bar, 56 - shift),
                     colour);
        };
        auto group = [&](int32_t end, const char16_t* name, int32_t mode, float opacity) {
            // Puts the end marker at the given index and the header right above it. Layers
            // inserted later between the two push the header up.
            EXPECT_EQ(m.AddGroup(end, kLayerKindGroupOpen), kNoErr);
            CLayerBase* header = m.GetLayer(end + 1);
            header->SetName(fCString(name));
            header->SetBlendMode(mode);
            header->SetOpacity(opacity);
        };
        layer(0, u"Base", 0, 1.0f, 0xFFE8D020u, 0);
        layer(1, u"Teal", 0, 1.0f, 0xFF209890u, 6);
        // Indices are those at the time of the call. A starts with its end at 2 and its header at
        // 3; layer 3 lifts the header to 4, group B's two entries to 6, and layers 5 and 6 to 8,
        // where the table above shows it.
        group(2, u"A", 0, 0.85f);
        layer(3, u"Multiply", kBlendMultiply, 1.0f, 0xFF8030C0u, 10);
        group(4, u"B", kBlendModePassThrough, 1.0f);
        layer(5, u"Screen", kBlendScreen, 1.0f, 0xFF2050E0u, 14);
        layer(6, u"Darken", kBlendDarken, 0.7f, 0xFFC04020u, 18);
        group(9, u"C", kBlendModePassThrough, 1.0f);
        layer(10, u"Difference", kBlendDifference, 1.0f, 0xFF60E060u, 4);
        // Closed only once layer 10 is inside, by when the header has moved from 10 to 11.
        m.GetLayer(11)->SetKind(kLayerKindGroupClosed);
        layer(12, u"Top", 0, 0.6f, 0xFFF0F0F0u, 22);
        // Kinds and modes were set directly on the entries, so the groups' bookkeeping is brought
        // up to date here. State compares it with a fresh update even before the first step.
        m.UpdateLayerGroups();
        m.SetCurrentLayerIndex(3);
        stencils.stencils.emplace_back(101, std::vector<uint8_t>{1, 2, 3, 4});
        stencils.stencils.emplace_back(202, std::vector<uint8_t>{5, 6, 7, 8, 9, 10});
        // Attached when the painting is finished, so that building it leaves no steps in the list
        // of kinds.
        EXPECT_EQ(history.Initialise(96, 64, &canvas), kNoErr);
        // Fill writes cells without drawing them; this makes the display match before the first
        // state is taken.
        canvas.RenderAll();
    }
    ~GroupedPainting()
    {
        // The history is emptied while canvas and stencils still exist, and the shared pointers
        // are cleared before the objects behind them go.
        history.Clear();
        gStencilHost = nullptr;
        fCCmdTarget::SetDocumentTarget(nullptr);
    }

    CLayerManager& Layers() { return *canvas.GetLayerManager(); }
    CPaintCellMap* Cells(int32_t index)
    {
        return static_cast<CLayer*>(Layers().GetLayer(index))->GetCellMap();
    }
    void Fill(int32_t index, const fCRect& r, uint32_t colour)
    {
        // Writes straight into the layer, neither recording nor rendering. Callers have to save
        // the region first if it should be undoable, and draw it afterwards.
        CPaintCell cell{};
        cell.colour = CPixel(colour);
        cell.thickness = 400;
        cell.shine = 40;
        CPaintCellNav nav(Cells(index));
        for (int32_t y = r.top; y < r.bottom; ++y) {
            nav.MoveTo(r.left, y);
            for (int32_t x = r.left; x < r.right; ++x)
                nav.SetCell(&cell);
        }
    }
    // A stroke on the current layer as the tools lay one.
    void Stroke(const fCRect& r, uint32_t colour)
    {
        const int32_t index = Layers().GetCurrentLayerIndex();
        canvas.BeginUndoStep();
        CPaintCellNav nav(Cells(index));
        CStrokeContext source;
        source.layerCells = &nav;
        // Must come before Fill, as it keeps the cells that are about to be overwritten. The
        // display is refreshed after the step has ended.
        EXPECT_EQ(canvas.SaveUndoRegion(source, r), kNoErr);
        Fill(index, r, colour);
        EXPECT_EQ(canvas.EndUndoStep(), kNoErr);
        canvas.RenderPainted(r, index);
    }
    error Send(MessageID id, int64_t arg) { return canvas.HandleMessage(id, nullptr, arg, 1); }
    template <typename Record>
    error SendRecord(MessageID id, Record record)
    {
        // Hands over the address of the local copy, so the record is valid only until the message
        // has been handled.
        return canvas.HandleMessage(id, nullptr, MessageArg(&record), 1);
    }
    // Ends a transform of the entry moved by a drag with OK.
    void Transform(int32_t entry, const fCRPoint& drag)
    {
        // Drag and rotation are both previews; only the message that ends the transform may
        // record. WalkStep would report a step begun by a preview as an extra kind.
        EXPECT_EQ(canvas.PreviewLayerOffset(entry, fCRPoint(0, 0), drag), kNoErr);
        EXPECT_EQ(canvas.PreviewLayerRotation(entry, 0.05f), kNoErr);
        EXPECT_EQ(Send(kMsgLayerTransformEnded, 1), kNoErr);
    }

    std::vector<uint8_t> GroupBytes()
    {
        // Lines up the raw bytes of each entry's info in list order, so two results are equal only
        // if the number of entries and their contents agree.
        std::vector<uint8_t> out;
        for (int32_t i = 0; i < Layers().GetLayerCount(); ++i) {
            CLayerInfo info;
            Layers().GetLayer(i)->GetInfo(info);
            const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
            out.insert(out.end(), bytes, bytes + sizeof(info));
        }
        return out;
    }
    // The state as the painting holds it, and beside it the groups and a render made
    // afresh from the list; the painting is left as it was found.
    PaintingState State()
    {
        PaintingState s;
        CLayerManager& m = Layers();
        // The display is read first and as it is, before anything below recomputes groups or
        // renders.
        s.display = Pixels(canvas.GetDisplayImage());
        s.current = m.GetCurrentLayerIndex();
        s.size = canvas.GetSize();
        s.layerSize = m.GetCanvasSize();
        fCMemFile out;
        out.WriteLong(canvas.GetWidth());
        out.WriteLong(canvas.GetHeight());
        for (int32_t i = 0; i < m.GetLayerCount(); ++i) {
            out.WriteLong(m.GetLayer(i)->GetKind());
            m.GetLayer(i)->WriteRecord(&out, 1, nullptr);
        }
        s.entries.assign(out.GetData(), out.GetData() + out.GetSize());
        fCMemFile kept;
        stencils.WriteStencils(kept);
        s.stencils.assign(kept.GetData(), kept.GetData() + kept.GetSize());
        s.groups = GroupBytes();

        std::vector<CLayerInfo> infos(size_t(m.GetLayerCount()));
        // Keeps the bookkeeping as found, because UpdateLayerGroups overwrites it. Without putting
        // it back below, looking at the painting would repair stale groups, and the next step
        // would run on a painting better than the one under test.
        for (int32_t i = 0; i < m.GetLayerCount(); ++i)
            m.GetLayer(i)->GetInfo(infos[size_t(i)]);
        m.UpdateLayerGroups();
        s.freshGroups = GroupBytes();
        CImage fresh;
        EXPECT_EQ(fresh.Create(canvas.GetWidth(), canvas.GetHeight()), kNoErr);
        // Draws into a separate image with the host's own renderer, so the canvas's display keeps
        // what the step left in it.
        EXPECT_EQ(host.renderer.RenderRegion(&fresh, canvas.GetRenderCanvas(), 1, kRenderAllLayers, nullptr),
                  kNoErr);
        s.freshDisplay = Pixels(&fresh);
        for (int32_t i = 0; i < m.GetLayerCount(); ++i)
            m.GetLayer(i)->SetInfo(infos[size_t(i)]);
        // The current layer is put back too, from the value read at the start.
        m.SetCurrentLayerIndex(s.current);
        return s;
    }
};

size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    // Images of different size never count as equal: 96 by 64 against 80 by 72 gives 6144, the
    // larger pixel count.
    if (a.size() != b.size())
        return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

// The painting shows what its list holds, and is the one it was at a point.
void ExpectState(const PaintingState& now, const PaintingState& then, const std::string& when)
{
    // Two comparisons in one: the painting against an earlier state, and its groups and display
    // against fresh ones. Passing the same state twice, as WalkStep does, leaves the second and
    // the match of new-layer and canvas size as the real checks.
    SCOPED_TRACE(when);
    EXPECT_TRUE(now.entries == then.entries) << "the layers differ";
    EXPECT_TRUE(now.groups == now.freshGroups) << "the groups' bookkeeping is stale";
    EXPECT_TRUE(now.groups == then.groups) << "the groups differ";
    EXPECT_EQ(now.current, then.current) << "another layer is current";
    // The layer manager has its own size for new layers, which undoing a resize must set back
    // along with the canvas's.
    EXPECT_TRUE(now.size == then.size && now.layerSize == now.size) << "new layers would not fit the canvas";
    EXPECT_TRUE(now.stencils == then.stencils) << "the stencils differ";
    EXPECT_EQ(Differing(now.display, now.freshDisplay), 0u) << "pixels differ from a fresh render";
    EXPECT_EQ(Differing(now.display, then.display), 0u) << "pixels differ from the display then";
}

struct PaintingStep
{
    // Names the row in the trace around each failure.
    const char* name;
    int32_t kind;
    int32_t current; // the layer current before the step
    std::function<void(GroupedPainting&)> run;
};

// The name message carries only a pointer to the string, so the string lives outside the row that
// sends it.
fCString gPurple(u"Purple");

// The indices in the rows are those of the layout drawn above GroupedPainting. Rows that send a
// message leave recording to the canvas; rows that change layers or stencils directly also call
// the history.
const PaintingStep kPaintingSteps[] = {
    {"stroke", kUndoPainting, 3, [](GroupedPainting& p) { p.Stroke(fCRect(20, 10, 70, 40), 0xFF6010A0u); }},
    {"stroke in the pass-through group", kUndoPainting, 5,
     [](GroupedPainting& p) { p.Stroke(fCRect(0, 30, 50, 64), 0xFF10A060u); }},
    {"clear", kUndoPainting, 3, [](GroupedPainting& p) { EXPECT_EQ(p.Send(kMsgClearLayer, 5), kNoErr); }},
    {"tracing image painted in", kUndoPainting, 10,
     [](GroupedPainting& p) {
         auto* image = new CImage;
         ASSERT_EQ(image->Create(24, 16), kNoErr);
         CImNav nav(image);
         // A gradient, so a shifted or flipped image would show. x * 10 reaches 230 and y * 15
         // reaches 225, so neither runs over into the next byte of the pixel.
         for (int32_t y = 0; y < 16; ++y)
             for (int32_t x = 0; x < 24; ++x)
                 nav.Row(y)[x] = CPixel(0xFF000000u | uint32_t(x * 10) << 16 | uint32_t(y * 15) << 8 | 0x40);
         ASSERT_EQ(p.canvas.SetTracingImage(image), kNoErr);
         EXPECT_EQ(p.Send(kMsgPaintTracingImage, 0), kNoErr);
     }},
    {"new layer", kUndoLayerAdded, 3,
     [](GroupedPainting& p) { EXPECT_EQ(p.Send(kMsgAddLayerRequest, 0), kNoErr); }},
    {"new layer at the top", kUndoLayerAdded, 12,
     [](GroupedPainting& p) { EXPECT_EQ(p.Send(kMsgAddLayerRequest, 0), kNoErr); }},
    {"new layer in the isolated group", kUndoLayerAdded, 0,
     [](GroupedPainting& p) { EXPECT_EQ(p.Send(kMsgAddLayerInGroup, 8), kNoErr); }},
    {"new layer in the nested pass-through group", kUndoLayerAdded, 3,
     [](GroupedPainting& p) { EXPECT_EQ(p.Send(kMsgAddLayerInGroup, 7), kNoErr); }},
    {"new layer in the closed group", kUndoLayerAdded, 12,
     [](GroupedPainting& p) { EXPECT_EQ(p.Send(kMsgAddLayerInGroup, 11), kNoErr); }},
    {"layer with content", kUndoLayerWithContent, 3,
     [](GroupedPainting& p) {
         // Goes in at 6 and lifts Darken to 7, within group B. Paper, mode, content and groups are
         // all set before RecordLayer, so that redo brings back the finished layer.
         CLayerBase* layer = p.canvas.InsertLayer(6, kLayerKindPaint);
         ASSERT_NE(layer, nullptr);
         static_cast<CLayer*>(layer)->SetPaperOpacity(0.0f);
         layer->SetBlendMode(kBlendOverlay);
         p.Fill(6, fCRect(30, 0, 90, 24), 0xFF3070F0u);
         p.canvas.UpdateGroups();
         EXPECT_EQ(p.history.RecordLayer(layer, 6), kNoErr);
         p.canvas.RenderAll();
     }},
    {"delete the group's layer", kUndoLayerRemoved, 3,
     [](GroupedPainting& p) { EXPECT_EQ(p.Send(kMsgRemoveLayer, 3), kNoErr); }},
    {"delete a layer below the current one", kUndoLayerRemoved, 5,
     [](GroupedPainting& p) { EXPECT_EQ(p.Send(kMsgRemoveLayer, 1), kNoErr); }},
    {"move to the bottom", kUndoLayerMoved, 3,
     [](GroupedPainting& p) {
         EXPECT_EQ(p.SendRecord(kMsgMoveLayer, std::array<int32_t, 2>{12, 0}), kNoErr);
     }},
    {"move into a group", kUndoLayerMoved, 1,
     [](GroupedPainting& p) {
         // Teal takes index 2 and the end of A drops to 1. Teal now lies above that marker and
         // thus inside A, although it moved by only one place.
         EXPECT_EQ(p.SendRecord(kMsgMoveLayer, std::array<int32_t, 2>{1, 2}), kNoErr);
     }},
    {"move out of a group", kUndoLayerMoved, 3,
     [](GroupedPainting& p) {
         // The reverse case: Multiply goes to 2, the end of A rises to 3, and the layer is below
         // the group.
         EXPECT_EQ(p.SendRecord(kMsgMoveLayer, std::array<int32_t, 2>{3, 2}), kNoErr);
     }},
    {"move a group", kUndoLayerMoved, 3,
     [](GroupedPainting& p) {
         EXPECT_EQ(p.SendRecord(kMsgMoveGroup, std::array<int32_t, 2>{8, 1}), kNoErr);
     }},
    {"merge down below the isolated group", kUndoLayersMerged, 3,
     [](GroupedPainting& p) {
         // The message names the upper layer first, unlike the pair {0, 1} that RecordLayerMerge
         // takes in the table further up.
         EXPECT_EQ(p.SendRecord(kMsgMergeDown, std::array<int32_t, 2>{1, 0}), kNoErr);
     }},
    {"merge down in the pass-through group", kUndoLayersMerged, 3,
     [](GroupedPainting& p) {
         EXPECT_EQ(p.SendRecord(kMsgMergeDown, std::array<int32_t, 2>{6, 5}), kNoErr);
     }},
    {"step 6", kUndoStep6, 3,
     [](GroupedPainting& p) {
         EXPECT_EQ(p.canvas.RedoStep6(0, 1), kNoErr);
         const int32_t pair[2] = {0, 1};
         EXPECT_EQ(p.history.RecordStep6(pair), kNoErr);
     }},
    {"flatten", kUndoLayersFlattened, 3,
     [](GroupedPainting& p) { EXPECT_EQ(p.Send(kMsgFlattenLayers, 0), kNoErr); }},
    {"canvas resize", kUndoCanvasResized, 3,
     [](GroupedPainting& p) {
         // No record call of its own: the canvas asks its host, and RecordingHost passes that on
         // to the history. The history's size is then set to match.
         EXPECT_EQ(p.canvas.ResizeCanvas(fCPoint(80, 72), 1), kNoErr);
         EXPECT_EQ(p.history.SetSize(80, 72), kNoErr);
     }},
    {"merge the isolated group", kUndoGroupMerged, 3,
     [](GroupedPainting& p) { EXPECT_EQ(p.Send(kMsgMergeGroup, 8), kNoErr); }},
    {"merge the nested pass-through group", kUndoGroupMerged, 6,
     [](GroupedPainting& p) { EXPECT_EQ(p.Send(kMsgMergeGroup, 7), kNoErr); }},
    {"merge the closed group", kUndoGroupMerged, 10,
     [](GroupedPainting& p) { EXPECT_EQ(p.Send(kMsgMergeGroup, 11), kNoErr); }},
    {"transform the isolated group", kUndoGroupTransformed, 3,
     [](GroupedPainting& p) { p.Transform(8, fCRPoint(9, -4)); }},
    {"transform a layer", kUndoLayersTransformed, 3,
     [](GroupedPainting& p) { p.Transform(3, fCRPoint(-7, 5)); }},
    {"transform the painting", kUndoLayersTransformed, 3,
     [](GroupedPainting& p) { p.Transform(CCanvas::kTransformPainting, fCRPoint(6, 3)); }},
    {"blend mode", kUndoLayerProperties, 3,
     [](GroupedPainting& p) {
         // The mode is chosen by the id of its name, the start of the name table plus the mode's
         // number, here 10 for Overlay.
         EXPECT_EQ(p.SendRecord(kMsgBlendModeName, sLayerLong{5, kStrBlendModeNames + kBlendOverlay}),
                   kNoErr);
     }},
    {"the isolated group passes through", kUndoLayerProperties, 3,
     [](GroupedPainting& p) {
         // Pass-through has a name id of its own outside that table. It turns A from an isolated
         // group into one that blends straight with the layers below, which changes the display
         // without touching a layer in it.
         EXPECT_EQ(p.SendRecord(kMsgBlendModeName, sLayerLong{8, kStrPassThroughName}), kNoErr);
     }},
    {"height combine", kUndoLayerProperties, 3,
     [](GroupedPainting& p) {
         EXPECT_EQ(p.SendRecord(kMsgHeightCombineName, sLayerLong{3, kStrHeightCombineNames + 2}), kNoErr);
     }},
    {"group opacity", kUndoLayerProperties, 3,
     [](GroupedPainting& p) {
         EXPECT_EQ(p.SendRecord(kMsgLayerOpacity, sLayerFloat{8, 0.4f}), kNoErr);
     }},
    {"hide a group", kUndoLayerProperties, 3,
     [](GroupedPainting& p) {
         EXPECT_EQ(p.SendRecord(kMsgLayerVisible, sLayerFloat{7, 0.0f}), kNoErr);
     }},
    {"solo", kUndoLayerProperties, 3,
     [](GroupedPainting& p) {
         // -1 asks for solo, where 0 in the row above hides. Solo concerns more than layer 5, yet
         // it must come back with one undo.
         EXPECT_EQ(p.SendRecord(kMsgLayerVisible, sLayerFloat{5, -1.0f}), kNoErr);
     }},
    {"paper", kUndoLayerProperties, 6,
     [](GroupedPainting& p) {
         CCanvasInfo paper;
         paper.paperColour = CPixel(0xFF40C0F0u);
         paper.paperOpacity = 200;
         // The paper settings travel in the pointer argument and the layer index in the numeric
         // one, so neither Send nor SendRecord fits.
         EXPECT_EQ(p.canvas.HandleMessage(kMsgPaperSettings, &paper, 6, 1), kNoErr);
     }},
    {"name", kUndoLayerProperties, 3,
     [](GroupedPainting& p) {
         EXPECT_EQ(p.SendRecord(kMsgLayerName, sLayerString{3, &gPurple}), kNoErr);
     }},
    {"new group", kUndoGroupAdded, 3,
     [](GroupedPainting& p) { EXPECT_EQ(p.Send(kMsgAddLayerRequest, 2), kNoErr); }},
    {"delete the isolated group", kUndoGroupRemoved, 3,
     [](GroupedPainting& p) { EXPECT_EQ(p.Send(kMsgRemoveLayer, 8), kNoErr); }},
    {"delete the closed group", kUndoGroupRemoved, 10,
     [](GroupedPainting& p) { EXPECT_EQ(p.Send(kMsgRemoveLayer, 11), kNoErr); }},
    {"stencil changed", kUndoStencilsChanged, 3,
     [](GroupedPainting& p) {
         EXPECT_EQ(p.history.RecordFriskets(202, 0), kNoErr);
         *p.stencils.Stencil(202) = {60, 61, 62, 63, 64, 65};
     }},
    {"stencils removed", kUndoStencilsRemoved, 3,
     [](GroupedPainting& p) {
         // The stencils are recorded with 1, for removal, before clear() drops their bytes.
         EXPECT_EQ(p.history.RecordFriskets(0xFFFFFFFFu, 1), kNoErr);
         p.stencils.stencils.clear();
     }},
    {"stencil added", kUndoStencilAdded, 3,
     [](GroupedPainting& p) {
         p.stencils.stencils.emplace_back(303, std::vector<uint8_t>{9, 9, 9});
         EXPECT_EQ(p.history.RecordFrisket(303), kNoErr);
     }},
    {"stencil made from a source", kUndoStencilFromSource, 3,
     [](GroupedPainting& p) {
         p.stencils.AddStencilFromSource(0x1234, 404);
         EXPECT_EQ(p.history.RecordFrisketRef(404, 0x1234), kNoErr);
     }},
};

// Does the step, undoes, redoes and undoes it again, each time held to the
// painting before or after the step.
void WalkStep(const PaintingStep& step)
{
    GroupedPainting p;
    // Set before the first state is taken, so the chosen layer is part of what undo has to give
    // back.
    p.Layers().SetCurrentLayerIndex(step.current);
    const PaintingState before = p.State();
    // Makes sure that groups and display are up to date from the outset; otherwise a later
    // mismatch could not be blamed on the step.
    ExpectState(before, before, "before");
    // A failed ASSERT in a row leaves only its lambda. The walk goes on from there and stops at
    // CanUndo if nothing was recorded.
    step.run(p);
    const PaintingState after = p.State();
    ExpectState(after, after, "done");
    ASSERT_TRUE(p.history.CanUndo());
    ASSERT_EQ(p.history.ApplyStep(1), kNoErr);
    // Read after the undo, so this also shows that undoing did not begin a step of its own.
    EXPECT_EQ(p.history.kinds, std::vector<int32_t>{step.kind}) << "not one step of its kind";
    EXPECT_FALSE(p.history.CanUndo());
    ExpectState(p.State(), before, "undone");
    ASSERT_EQ(p.history.ApplyStep(0), kNoErr);
    ExpectState(p.State(), after, "redone");
    ASSERT_EQ(p.history.ApplyStep(1), kNoErr);
    ExpectState(p.State(), before, "undone again");
}

} // namespace

// Every kind of step the history records has a row below.
TEST(UndoStepKinds, EveryKindIsWalkedOnThePainting)
{
    // Goes through the kinds by number, so a newly added kind fails here until the table has a row
    // for it.
    for (int32_t kind = 0; kind < kUndoKindCount; ++kind)
        EXPECT_TRUE(std::any_of(std::begin(kPaintingSteps), std::end(kPaintingSteps),
                                [&](const PaintingStep& step) { return step.kind == kind; }))
            << "no step of kind " << kind;
}

// On a painting with groups and layers in other modes, each step done, undone and
// redone leaves the layers, the groups, the current layer and the display what
// they were: after the undo those before the step, after the redo those after it,
// the display as a fresh render of the list shows it.
TEST(UndoStepKinds, UndoAndRedoGiveBackThePaintingAsItWas)
{
    for (const PaintingStep& step : kPaintingSteps) {
        SCOPED_TRACE(step.name);
        // An ASSERT that fails inside WalkStep ends only that walk; the remaining rows still run.
        WalkStep(step);
    }
}
