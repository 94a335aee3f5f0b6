#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LayerTestSupport.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/layers/LayerBlendKernels.h"
#include "painting/stack/CLayerManager.h"
#include "painting/stack/StackMessages.h"
#include "tests/support/FailingAllocations.h"

using namespace layertest;

namespace {

void SetCell(CLayerBase* layer, int32_t x, int32_t y, const CPaintCell& cell)
{
    CPaintCellNav nav(static_cast<CLayer*>(layer)->GetCellMap());
    nav.MoveTo(x, y);
    nav.SetCell(&cell);
}

CPaintCell CellAt(CLayerBase* layer, int32_t x, int32_t y)
{
    CPaintCellNav nav(static_cast<CLayer*>(layer)->GetCellMap());
    nav.MoveTo(x, y);
    const CPaintCell* cell = nav.GetCell();
    return cell ? *cell : CPaintCell{};
}

CPaintCell Cell(uint32_t colour, uint16_t thickness, uint16_t wetness)
{
    CPaintCell c{};
    c.colour = colour;
    c.thickness = thickness;
    c.wetness = wetness;
    return c;
}

// A manager of n paint layers of 8 × 8 without paper.
struct Stack
{
    explicit Stack(int32_t n)
    {
        manager.ResetLayers(nullptr, fCPoint(8, 8));
        for (int32_t i = 1; i < n; ++i)
            manager.NewLayer(0, 0, kLayerKindPaint, i);
        for (int32_t i = 0; i < n; ++i) {
            Layer(i)->SetPaperOpacity(0.0f);
            Layer(i)->SetName(Text("L" + std::to_string(i)));
        }
    }
    CLayer* Layer(int32_t i) { return static_cast<CLayer*>(manager.GetLayer(i)); }
    DocumentTarget document;
    CLayerManager manager;
};

TEST(LayerMerge, MergingKeepsTheUpperObjectAndAnEqualMode)
{
    Stack s(5);
    CLayer* upper = s.Layer(3);
    SetCell(upper, 1, 1, Cell(0xFF204060, 100, 0));
    SetCell(s.Layer(1), 2, 2, Cell(0xFF806040, 50, 0));
    ASSERT_EQ(s.manager.MergeLayers(3, 1, 0), kNoErr);
    EXPECT_EQ(s.manager.GetLayerCount(), 4);
    EXPECT_EQ(s.manager.GetLayer(2), upper);
    EXPECT_EQ(s.manager.GetCurrentLayerIndex(), 2);
    EXPECT_EQ(uint32_t(CellAt(upper, 1, 1).colour), 0xFF204060u);
    EXPECT_EQ(CellAt(upper, 2, 2).colour.GetAlpha(), 0xFFu);
    EXPECT_EQ(CellAt(upper, 2, 2).thickness, 50);

    struct ModeCase
    {
        int32_t lower, upper, result;
    } cases[] = {{7, 7, 7}, {7, 8, 0}};
    for (const ModeCase& c : cases) {
        Stack t(4);
        t.Layer(1)->SetBlendMode(c.lower);
        t.Layer(2)->SetBlendMode(c.upper);
        ASSERT_EQ(t.manager.MergeLayers(1, 2, 0), kNoErr);
        EXPECT_EQ(t.manager.GetLayer(1)->GetBlendMode(), c.result) << c.lower << "+" << c.upper;
    }
}

TEST(LayerMerge, BaseLayerKeepsItsPaper)
{
    Stack s(2);
    s.Layer(0)->SetPaperOpacity(0.8f);
    s.Layer(0)->SetPaperColour(CPixel(0xFFF0E0D0));
    SetCell(s.Layer(1), 0, 0, Cell(0xFF102030, 10, 0));
    ASSERT_EQ(s.manager.MergeLayers(0, 1, 0), kNoErr);
    CLayer* merged = s.Layer(0);
    EXPECT_FLOAT_EQ(merged->GetPaperOpacity(), 0.8f);
    EXPECT_EQ(uint32_t(merged->GetPaperColour()), 0xFFF0E0D0u);
    // The paper is not baked in: only the painted cell has colour.
    EXPECT_EQ(CellAt(merged, 3, 3).colour.GetAlpha(), 0u);

    // A paper above the bottom bakes every paper into the colours.
    Stack t(3);
    t.Layer(0)->SetPaperOpacity(1.0f);
    t.Layer(2)->SetPaperOpacity(0.5f);
    ASSERT_EQ(t.manager.MergeLayers(1, 2, 0), kNoErr);
    EXPECT_EQ(t.Layer(1)->GetPaperOpacity(), 0.0f);
}

TEST(LayerMerge, WetnessPassesFromHalfOpacity)
{
    for (float opacity : {0.5f, 0.49f}) {
        Stack s(3);
        SetCell(s.Layer(1), 4, 4, Cell(0xFF000000, 0, 0x1111));
        SetCell(s.Layer(2), 4, 4, Cell(0xFF000000, 0, 0x9999));
        s.Layer(2)->SetOpacity(opacity);
        ASSERT_EQ(s.manager.MergeLayers(1, 2, 0), kNoErr);
        EXPECT_EQ(CellAt(s.Layer(1), 4, 4).wetness, opacity == 0.5f ? 0x9999 : 0x1111) << opacity;
    }
}

TEST(LayerMerge, AddedThicknessSaturates)
{
    Stack s(3);
    s.Layer(2)->SetHeightCombine(2); // add
    SetCell(s.Layer(1), 0, 0, Cell(0xFF000000, 60000, 0));
    SetCell(s.Layer(2), 0, 0, Cell(0xFF000000, 60000, 0));
    ASSERT_EQ(s.manager.MergeLayers(1, 2, 0), kNoErr);
    EXPECT_EQ(CellAt(s.Layer(1), 0, 0).thickness, 0xFFFF);
}

TEST(LayerMerge, BadGroupIndexWritesNothing)
{
    Stack s(3);
    SetCell(s.Layer(1), 0, 0, Cell(0xFF0000FF, 5, 0));
    CLayerInfo info;
    s.Layer(2)->GetInfo(info);
    info.groupIndex = 1; // below the range top
    s.Layer(2)->SetInfo(info);
    CLayer destination;
    destination.SetSize(8, 8);
    CLayerBase* list[] = {s.Layer(0), s.Layer(1), s.Layer(2)};
    EXPECT_EQ(destination.MergeInto(list, 3, 1, 2, nullptr), 1);
    CPaintCellNav nav(destination.GetCellMap());
    nav.MoveTo(0, 0);
    EXPECT_EQ(nav.GetCell(), nullptr);
}

TEST(LayerMerge, GroupAndFlatten)
{
    // Bottom up: paint, end, member, header (0.5), paint.
    Stack s(3);
    ASSERT_EQ(s.manager.AddGroup(1, kLayerKindGroupOpen), kNoErr);
    ASSERT_EQ(s.manager.MoveLayer(3, 2, 0), kNoErr);
    ASSERT_EQ(s.manager.GetLayer(3)->GetKind(), kLayerKindGroupOpen);
    s.manager.GetLayer(3)->SetOpacity(0.5f);
    s.manager.GetLayer(3)->SetHeightCombine(1);
    s.manager.UpdateLayerGroups();
    CLayer* member = s.Layer(2);
    SetCell(member, 0, 0, Cell(0xFF0000FF, 40, 0));
    ASSERT_EQ(s.manager.MergeGroup(3, 0), kNoErr);
    ASSERT_EQ(s.manager.GetLayerCount(), 3);
    EXPECT_EQ(s.manager.GetLayer(1), member);
    EXPECT_EQ(s.manager.GetCurrentLayerIndex(), 1);
    EXPECT_FLOAT_EQ(member->GetOpacity(), 0.5f);
    EXPECT_EQ(member->GetHeightCombine(), 1);
    EXPECT_EQ(CellAt(member, 0, 0).colour.GetAlpha(), 0xFFu);

    SetCell(s.Layer(2), 7, 7, Cell(0xFF00FF00, 9, 0));
    ASSERT_EQ(s.manager.FlattenAll(0), kNoErr);
    ASSERT_EQ(s.manager.GetLayerCount(), 1);
    EXPECT_EQ(CellAt(s.manager.GetLayer(0), 7, 7).thickness, 9);
    // The group layer at half opacity lays its cell at about half alpha.
    EXPECT_NEAR(int(CellAt(s.manager.GetLayer(0), 0, 0).colour.GetAlpha()), 128, 2);
}

// The tiles a layer holds.
int32_t TileCount(CLayerBase* layer)
{
    const CPaintCellMap* map = static_cast<CLayer*>(layer)->GetCellMap();
    int32_t n = 0;
    for (int32_t slot = 0; slot < map->GetTileCount(); ++slot)
        n += map->PeekTile(slot) != nullptr;
    return n;
}

// The need each merge states before it starts covers the tiles it adds to the layer
// it merges into, and is no more than a whole layer: merge down, merge group and
// flatten, with papers that stay, are baked in or are absent.
TEST(LayerMerge, EachMergesNeedCoversTheTilesItAdds)
{
    constexpr int64_t kTileBytes = int64_t(CPaintCellMap::kTileSize) * CPaintCellMap::kTileRowBytes;
    struct Case
    {
        const char* name;
        MessageID id;
        float bottomPaper, upperPaper;
    };
    const Case cases[] = {
        {"merge down, no papers", kMsgMergeDown, 0.0f, 0.0f},
        {"merge down, the bottom's paper kept", kMsgMergeDown, 1.0f, 0.0f},
        {"merge down, a paper baked in", kMsgMergeDown, 0.0f, 0.5f},
        {"merge group, no papers", kMsgMergeGroup, 0.0f, 0.0f},
        {"merge group, a paper baked in", kMsgMergeGroup, 0.0f, 0.5f},
        {"flatten, no papers", kMsgFlattenLayers, 0.0f, 0.0f},
        {"flatten, the bottom's paper kept", kMsgFlattenLayers, 1.0f, 0.0f},
        {"flatten, a paper baked in", kMsgFlattenLayers, 1.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bottom up: paint, paint (or for a group: paint, end, member, header), 600 x 400
        // (5 x 4 tiles), paint in two tiles below and two above, one shared.
        DocumentTarget document;
        CLayerManager manager;
        manager.ResetLayers(nullptr, fCPoint(600, 400));
        manager.NewLayer(0, 0, kLayerKindPaint, 1);
        int32_t lower = 0, upper = 1, header = -1;
        if (c.id == kMsgMergeGroup) {
            ASSERT_EQ(manager.AddGroup(1, kLayerKindGroupOpen), kNoErr);
            ASSERT_EQ(manager.MoveLayer(3, 2, 0), kNoErr);
            ASSERT_EQ(manager.GetLayer(3)->GetKind(), kLayerKindGroupOpen);
            manager.UpdateLayerGroups();
            header = 3;
            upper = 2;
        }
        auto* bottom = static_cast<CLayer*>(manager.GetLayer(lower));
        auto* top = static_cast<CLayer*>(manager.GetLayer(upper));
        bottom->SetPaperOpacity(c.bottomPaper);
        top->SetPaperOpacity(c.upperPaper);
        SetCell(bottom, 10, 10, Cell(0xFF204060, 30, 0));
        SetCell(bottom, 300, 200, Cell(0xFF204060, 30, 0));
        SetCell(top, 300, 200, Cell(0xFF806040, 20, 0));
        SetCell(top, 590, 390, Cell(0xFF806040, 20, 0));

        int32_t pair[2] = {upper, lower};
        const int64_t arg = c.id == kMsgMergeDown ? MessageArg(pair) : c.id == kMsgMergeGroup ? header : 0;
        const int64_t need = manager.MergeNeedBytes(c.id, arg);
        // The layer merged into: the upper one, the group's first member, or a new one.
        const int32_t before = c.id == kMsgFlattenLayers ? 0 : TileCount(top);
        error err = kNoErr;
        if (c.id == kMsgMergeDown)
            err = manager.MergeLayers(lower, upper, 0);
        else if (c.id == kMsgMergeGroup)
            err = manager.MergeGroup(header, 0);
        else
            err = manager.FlattenAll(0);
        ASSERT_EQ(err, kNoErr);
        CLayerBase* merged = c.id == kMsgFlattenLayers ? manager.GetLayer(0) : static_cast<CLayerBase*>(top);
        const int64_t added = int64_t(TileCount(merged) - before) * kTileBytes;
        // A group of the one layer without paper adds nothing.
        if (c.id != kMsgMergeGroup || c.upperPaper > 0.0f) {
            EXPECT_GT(added, 0);
        }
        EXPECT_LE(added, need);
        EXPECT_LE(need, 20 * (kTileBytes + 64) + 20 * int64_t(sizeof(void*)));
    }
}

// What a layer list holds, entry by entry: the objects, their settings and every
// cell of the paint layers.
struct ListState
{
    struct Entry
    {
        const CLayerBase* object;
        int32_t kind, blendMode, combine, visible;
        float opacity, paper;
        std::string name;
        const CImage8* grain;
        std::vector<CPaintCell> cells;
        bool operator==(const Entry&) const = default;
    };
    explicit ListState(CLayerManager& manager) : current(manager.GetCurrentLayerIndex())
    {
        for (int32_t i = 0; i < manager.GetLayerCount(); ++i) {
            CLayerBase* layer = manager.GetLayer(i);
            Entry e{layer,
                    layer->GetKind(),
                    layer->GetBlendMode(),
                    layer->GetHeightCombine(),
                    layer->IsVisible(),
                    layer->GetOpacity(),
                    0.0f,
                    layer->GetName().ToSystemText(),
                    nullptr,
                    {}};
            if (layer->GetKind() == kLayerKindPaint) {
                auto* paint = static_cast<CLayer*>(layer);
                e.paper = paint->GetPaperOpacity();
                e.grain = paint->GetGrainImage();
                CPaintCellNav nav(paint->GetCellMap());
                for (int32_t y = 0; y < paint->GetHeight(); ++y) {
                    nav.MoveTo(0, y);
                    for (int32_t x = 0; x < paint->GetWidth(); ++x) {
                        const CPaintCell* cell = nav.NextCell(1);
                        e.cells.push_back(cell ? *cell : CPaintCell{});
                    }
                }
            }
            entries.push_back(std::move(e));
        }
    }
    bool operator==(const ListState&) const = default;
    int32_t current;
    std::vector<Entry> entries;
};

} // namespace

// A merge down, merge group (isolated and pass-through) or flatten that runs out of
// memory at any allocation answers the failure and leaves every entry as it was,
// cells and settings; one that goes through gives what a merge with all the memory
// it wants gives.
TEST(LayerMerge, MergeThatRunsOutOfMemoryLeavesEveryLayerAsItWas)
{
    struct Case
    {
        const char* name;
        MessageID id;
        int32_t groupMode; // -1 without a group
        float upperPaper;
    };
    const Case cases[] = {
        {"merge down", kMsgMergeDown, -1, 0.0f},
        {"merge down, a paper baked in", kMsgMergeDown, -1, 0.5f},
        {"merge group", kMsgMergeGroup, 0, 0.0f},
        {"merge group, pass-through", kMsgMergeGroup, kBlendModePassThrough, 0.0f},
        {"flatten", kMsgFlattenLayers, 0, 0.0f},
    };
    // 2 x 2 tiles, the second row and column partial. Bottom up: paint, then either two
    // paint layers or a group's end marker, two members and its header.
    const auto make = [](const Case& c, DocumentTarget&, CLayerManager& manager) {
        manager.ResetLayers(nullptr, fCPoint(200, 150));
        manager.NewLayer(0, 0, kLayerKindPaint, 1);
        manager.NewLayer(0, 0, kLayerKindPaint, 2);
        if (c.groupMode >= 0) {
            ASSERT_EQ(manager.AddGroup(1, kLayerKindGroupOpen), kNoErr);
            ASSERT_EQ(manager.MoveLayer(3, 2, 0), kNoErr);
            ASSERT_EQ(manager.MoveLayer(4, 2, 0), kNoErr);
            ASSERT_EQ(manager.GetLayer(4)->GetKind(), kLayerKindGroupOpen);
            manager.GetLayer(4)->SetBlendMode(c.groupMode);
            manager.GetLayer(4)->SetOpacity(0.75f);
            manager.UpdateLayerGroups();
        }
        for (int32_t i = 0, n = 0; i < manager.GetLayerCount(); ++i) {
            if (manager.GetLayer(i)->GetKind() != kLayerKindPaint)
                continue;
            CLayer* layer = static_cast<CLayer*>(manager.GetLayer(i));
            layer->SetName(Text("L" + std::to_string(i)));
            layer->SetPaperOpacity(i == 0 ? 1.0f : c.upperPaper);
            // Paint in a tile of its own and in one the others share.
            SetCell(layer, 10 + 128 * (n % 2), 20 + 128 * (n / 2),
                    Cell(0xC0102030u + 0x201000u * uint32_t(n), 300, 9));
            SetCell(layer, 190, 140, Cell(0x80804020u, 200, 0));
            ++n;
        }
        manager.SetCurrentLayerIndex(1);
    };
    const auto merge = [](const Case& c, CLayerManager& manager) {
        if (c.id == kMsgMergeDown)
            return manager.MergeLayers(1, 2, 0);
        if (c.id == kMsgMergeGroup)
            return manager.MergeGroup(4, 0);
        return manager.FlattenAll(0);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ListState::Entry> expected;
        {
            DocumentTarget document;
            CLayerManager manager;
            make(c, document, manager);
            ASSERT_EQ(merge(c, manager), kNoErr);
            expected = ListState(manager).entries;
        }
        bool whole = false;
        for (int64_t granted = 0; granted < 2000 && !whole; ++granted) {
            DocumentTarget document;
            CLayerManager manager;
            make(c, document, manager);
            const ListState before(manager);
            error err = kNoErr;
            {
                FailingAllocations failing(granted);
                err = merge(c, manager);
            }
            const ListState after(manager);
            if (err == kNoErr) {
                ASSERT_EQ(after.entries.size(), expected.size());
                for (size_t i = 0; i < expected.size(); ++i) {
                    EXPECT_TRUE(after.entries[i].cells == expected[i].cells)
                        << "entry " << i << " after " << granted << " allocations";
                    EXPECT_EQ(after.entries[i].name, expected[i].name) << "entry " << i;
                }
                whole = true;
                continue;
            }
            ASSERT_EQ(err, kErrOutOfMemory) << "after " << granted << " allocations";
            ASSERT_TRUE(after == before) << "after " << granted << " allocations";
        }
        EXPECT_TRUE(whole);
    }
}
