#include <gtest/gtest.h>

#include <string>

#include "LayerTestSupport.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/layers/LayerBlendKernels.h"
#include "painting/stack/CLayerManager.h"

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

} // namespace
