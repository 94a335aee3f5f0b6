#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "UndoTestSupport.h"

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
        const int32_t kinds[] = {kLayerKindPaint, kLayerKindGroupEnd, kLayerKindPaint, kLayerKindGroupOpen,
                                 kLayerKindPaint};
        for (int32_t i = 0; i < 5; ++i) {
            CLayerBase* layer = canvas.Make(kinds[i]);
            canvas.layers.push_back(layer);
            layer->SetName(i == 3 ? Name(u"Group") : Name(u"Layer"));
            if (kinds[i] == kLayerKindPaint) {
                CPaintCellMap& map = *canvas.Paint(i)->GetCellMap();
                CPaintCellNav nav(&map);
                for (int32_t y = 3 * i; y < 3 * i + 6; ++y) {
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
        EXPECT_EQ(history.Initialise(40, 30, &canvas), kNoErr);
    }
    CLayerBase* const* List() { return canvas.layers.data(); }
    int32_t Count() { return canvas.GetLayerCount(); }
    void Stroke(int32_t index, const fCRect& r, uint32_t seed)
    {
        history.BeginBlockStep(kUndoPainting, index);
        Dab(history, *canvas.Paint(index)->GetCellMap(), r, Paint(seed));
        history.EndBlockStep();
    }
    TestCanvas canvas;
    CQLRUndoManager history;
};

struct KindCase
{
    const char* name;
    int32_t kind;
    std::function<void(Document&)> prepare; // not recorded
    std::function<void(Document&)> run;     // records the step and makes the change
};

const KindCase kKindCases[] = {
    {"painting", kUndoPainting, nullptr, [](Document& d) { d.Stroke(2, fCRect(5, 5, 30, 20), 9); }},
    {"layer added", kUndoLayerAdded, nullptr,
     [](Document& d) {
         d.history.RecordLayerAdded(2, 0);
         d.canvas.InsertLayer(2, kLayerKindPaint);
     }},
    {"layer with content", kUndoLayerWithContent, nullptr,
     [](Document& d) {
         CLayerBase* layer = d.canvas.InsertLayer(5, kLayerKindPaint);
         layer->SetName(Name(u"Pasted"));
         CPaintCellNav nav(static_cast<CLayer*>(layer)->GetCellMap());
         CPaintCellMap::FillCells(nav, Paint(3));
         d.history.RecordLayer(layer, 5);
     }},
    {"group entry with content", kUndoLayerWithContent, nullptr,
     [](Document& d) {
         CLayerBase* layer = d.canvas.InsertLayer(0, kLayerKindGroupEnd);
         d.history.RecordLayer(layer, 0);
     }},
    {"layer removed", kUndoLayerRemoved, nullptr,
     [](Document& d) {
         d.history.RecordLayerRemoval(2, d.canvas.GetLayer(2), nullptr);
         d.canvas.RemoveLayer(2);
     }},
    {"layer moved", kUndoLayerMoved, nullptr,
     [](Document& d) {
         const int32_t pair[2] = {0, 4};
         d.history.RecordLayerMove(pair);
         d.canvas.MoveLayer(0, 4);
     }},
    {"layers merged", kUndoLayersMerged,
     [](Document& d) { d.canvas.MoveLayer(1, 2); }, // paint layers at 0 and 1
     [](Document& d) {
         const int32_t pair[2] = {0, 1};
         d.history.RecordLayerMerge(pair, d.canvas.GetLayer(1), d.canvas.GetLayer(0), nullptr);
         d.canvas.MergeLayers(0, 1);
     }},
    {"step 6", kUndoStep6, nullptr,
     [](Document& d) {
         const int32_t pair[2] = {0, 1};
         d.history.RecordStep6(pair);
         d.canvas.RedoStep6(0, 1);
     }},
    {"flattened with a group", kUndoLayersFlattened, nullptr,
     [](Document& d) {
         d.history.RecordLayerList(d.List(), d.Count(), nullptr);
         d.canvas.FlattenLayers();
     }},
    {"canvas resized", kUndoCanvasResized, nullptr,
     [](Document& d) {
         sCanvasResizeRecord record;
         const int32_t size[2] = {24, 50};
         std::memcpy(record.bytes, size, 8);
         d.history.RecordCanvasResize(d.List(), d.Count(), record, nullptr);
         d.canvas.ResizeCanvas(record);
         d.history.SetSize(24, 50);
     }},
    {"group merged", kUndoGroupMerged, nullptr,
     [](Document& d) {
         int32_t pair[2] = {1, 3};
         d.history.RecordLayerSpan(pair, d.List(), d.Count(), nullptr);
         d.canvas.MergeGroup(pair[0]);
     }},
    {"group transformed", kUndoGroupTransformed, nullptr,
     [](Document& d) {
         sLayerTransform t;
         t.flipH = 1;
         t.offset = fCRPoint(51.0f, -1.5f);
         d.history.RecordGroupTransform(d.List(), d.Count(), 3, t, nullptr);
         d.canvas.RedoTransform(t, 3);
     }},
    {"layers transformed", kUndoLayersTransformed, nullptr,
     [](Document& d) {
         sLayerTransform t;
         t.flipV = 1;
         t.offset = fCRPoint(102.0f, 0.25f);
         d.history.RecordLayersTransform(d.List(), d.Count(), 2, t, nullptr);
         d.canvas.RedoTransform(t, 2);
     }},
    {"one layer's properties", kUndoLayerProperties, nullptr,
     [](Document& d) {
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
         d.history.RecordLayerRange(3, 1, d.List(), d.Count(), nullptr);
         d.canvas.RemoveLayer(3);
     }},
    {"one stencil changed", kUndoStencilsChanged, nullptr,
     [](Document& d) {
         d.history.RecordFriskets(202, 0);
         *d.canvas.Stencil(202) = {60, 61, 62, 63, 64, 65};
     }},
    {"every stencil changed", kUndoStencilsChanged, nullptr,
     [](Document& d) {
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
         d.canvas.stencils.emplace_back(303, std::vector<uint8_t>{9, 9, 9});
         d.history.RecordFrisket(303);
     }},
    {"stencil added from a source", kUndoStencilFromSource, nullptr,
     [](Document& d) {
         d.canvas.AddStencilFromSource(0x1234, 404);
         d.history.RecordFrisketRef(404, 0x1234);
     }},
};

TEST(UndoStepKinds, EachKindUndoesAndRedoes)
{
    for (const KindCase& c : kKindCases) {
        Document d;
        if (c.prepare)
            c.prepare(d);
        const std::vector<uint8_t> before = d.canvas.Snapshot();
        c.run(d);
        ASSERT_TRUE(d.history.CanUndo()) << c.name;
        const std::vector<uint8_t> after = d.canvas.Snapshot();
        ASSERT_NE(before, after) << c.name;
        d.history.ApplyStep(1);
        EXPECT_EQ(d.canvas.Snapshot(), before) << c.name << " undo";
        EXPECT_FALSE(d.history.CanUndo()) << c.name;
        d.history.ApplyStep(0);
        EXPECT_EQ(d.canvas.Snapshot(), after) << c.name << " redo";
        EXPECT_FALSE(d.history.CanRedo()) << c.name;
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
        auto topPaint = [&] {
            int32_t top = -1;
            for (int32_t i = 0; i < d.Count(); ++i)
                if (d.canvas.GetLayer(i)->GetKind() == kLayerKindPaint)
                    top = i;
            return top;
        };
        const int32_t current = topPaint();
        ASSERT_GE(current, 0);
        d.canvas.SetCurrentLayer(current);
        ASSERT_EQ(d.history.ApplyStep(1), kNoErr);
        d.canvas.SetCurrentLayer(current > 0 ? 0 : topPaint());
        ASSERT_NE(d.canvas.GetCurrentLayer(), current);
        ASSERT_EQ(d.history.ApplyStep(0), kNoErr);
        EXPECT_EQ(d.canvas.GetCurrentLayer(), current);
    }
}

TEST(UndoStepKinds, PeekItemKindAndChunks)
{
    Document d;
    fCMemFile stream;
    for (int32_t i = 0; i < d.Count(); ++i)
        ASSERT_EQ(d.history.WriteLayerChunk(d.canvas.GetLayer(i), &stream, nullptr), kNoErr);
    stream.SetFilePos(0);
    const int32_t peeks[] = {0, 2, 0, 2, 0};
    for (int32_t i = 0; i < d.Count(); ++i) {
        const int64_t at = stream.GetFilePos();
        EXPECT_EQ(d.history.PeekItemKind(&stream), peeks[i]);
        EXPECT_EQ(stream.GetFilePos(), at);
        CLayerBase* copy = d.canvas.Make(peeks[i] == 0 ? kLayerKindPaint : kLayerKindGroupOpen);
        EXPECT_EQ(d.history.ReadLayerChunk(copy, &stream, nullptr), kNoErr);
        EXPECT_EQ(copy->GetKind(), d.canvas.GetLayer(i)->GetKind());
        delete copy;
    }
    EXPECT_EQ(d.history.PeekItemKind(&stream), -1);

    // A chunk with another tag, and one whose length passes the record.
    fCMemFile bad;
    bad.WriteULong(20);
    bad.WriteLongLong(4);
    bad.WriteULong(kTagLayerRecord);
    bad.SetFilePos(0);
    EXPECT_EQ(d.history.PeekItemKind(&bad), -1);
    CLayer layer;
    EXPECT_EQ(d.history.ReadLayerChunk(&layer, &bad, nullptr), kErrStreamReadWrite);
    fCMemFile longer;
    longer.WriteULong(kUndoLayerChunkTag);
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
    d.canvas.GetLayer(2)->SetName(Name(u"A much longer name than before"));
    d.canvas.GetLayer(4)->SetOpacity(0.5f);
    const std::vector<uint8_t> after = d.canvas.Snapshot();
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
    d.history.RecordLayerRange(3, 1, d.List(), d.Count(), nullptr);
    d.canvas.RemoveLayer(3);
    ASSERT_EQ(d.Count(), 2);
    d.history.ApplyStep(1);
    ASSERT_EQ(d.Count(), 5);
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
    d.canvas.Paint(2)->SetSize(20, 20);
    const std::vector<uint8_t> now = d.canvas.Snapshot();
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
    d.history.BeginPropertyStep(2, d.List(), d.Count());
    EXPECT_EQ(messages.changed, 1);
    EXPECT_FALSE(d.history.CanUndo());
    d.Stroke(0, fCRect(0, 0, 4, 4), 1);
    d.history.ApplyStep(1);
    EXPECT_FALSE(d.history.CanUndo());
}

// Random strokes, layer operations, undo and redo against the snapshots they left.
TEST(UndoStepKinds, RandomSequencesMatchTheSnapshots)
{
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        Document d;
        d.history.SetFileThreshold(20000);
        std::mt19937 random(seed);
        std::vector<std::vector<uint8_t>> model{d.canvas.Snapshot()};
        size_t point = 0;
        for (int32_t step = 0; step < 120; ++step) {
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
                const int32_t x = int32_t(random() % 40), y = int32_t(random() % 30);
                d.Stroke(layer, fCRect(x - 5, y - 5, x + 5, y + 5), random());
            } else if (op == 3) {
                const int32_t at = int32_t(random() % uint32_t(count + 1));
                d.history.RecordLayerAdded(at, 0);
                d.canvas.InsertLayer(at, kLayerKindPaint);
            } else if (op == 4 && !paint.empty() && paint.size() > 1) {
                const int32_t at = paint[random() % paint.size()];
                d.history.RecordLayerRemoval(at, d.canvas.GetLayer(at), nullptr);
                d.canvas.RemoveLayer(at);
            } else if (op == 5 && !paint.empty()) {
                const int32_t at = paint[random() % paint.size()];
                d.history.BeginPropertyStep(at, d.List(), count);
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
        EXPECT_FALSE(d.history.CanUndo());
        while (point + 1 < model.size()) {
            d.history.ApplyStep(0);
            ++point;
            ASSERT_EQ(d.canvas.Snapshot(), model[point]) << seed << " forward " << point;
        }
        EXPECT_GT(d.history.GetFileCount(), 1);
    }
}

} // namespace
