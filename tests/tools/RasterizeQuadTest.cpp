#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Fennik/Core/fMaths.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "painting/cells/CPaintCellMap.h"
#include "painting/cells/CPaintCellNav.h"
#include "tests/tools/replay/TestTool.h"

namespace {

// A 64 × 64 layer with a flat grain of 128 and a tool that records its cells.
struct RasterFixture : ::testing::Test
{
    CPaintCellMap map{64, 64};
    CPaintCellNav nav{&map};
    CImage8 grainImage{8, 8};
    CImNav8 grain{&grainImage};
    CStrokeContext target;
    CTestTool tool;

    void SetUp() override
    {
        grain.Fill(128);
        target.layerCells = &nav;
        target.grain = &grain;
        target.grainDepth = 256;
        target.grainStep = 1 << 16;
        tool.record = true;
    }
    // A = previous left, B = previous right, C = current left, D = current right.
    void SetQuad(fCRPoint a, fCRPoint b, fCRPoint c, fCRPoint d)
    {
        tool.mPreviousEdge.left = a;
        tool.mPreviousEdge.right = b;
        tool.mCurrentEdge.left = c;
        tool.mCurrentEdge.right = d;
    }
    CPaintCell Cell(int32_t x, int32_t y)
    {
        const CPaintCell* cell = nav.MoveToCached(x, y);
        return cell ? *cell : CPaintCell{};
    }
    // Sum of coverage / 256 over the recorded calls.
    double CoveredArea() const
    {
        double area = 0.0;
        for (const CTestTool::sCall& call : tool.calls)
            area += call.coverage / 256.0;
        return area;
    }
};

} // namespace

// A rectangle swept to the right: rows 11..20 (sampled at their integer height),
// columns 10..29, all fully covered, along running 0..1 from the previous edge.
TEST_F(RasterFixture, RectangleCoversItsCells)
{
    SetQuad({10, 10}, {10, 20}, {30, 10}, {30, 20});
    ASSERT_EQ(tool.RasterizeQuad(&target, -1, {}), kNoErr);
    ASSERT_EQ(tool.calls.size(), 200u);
    for (const CTestTool::sCall& call : tool.calls) {
        EXPECT_EQ(call.coverage, 256);
        EXPECT_EQ(call.weight, 128);
        EXPECT_FLOAT_EQ(call.width, 10.0f);
        EXPECT_GE(call.uv.x, 0.0f);
        EXPECT_LT(call.uv.x, 1.0f);
    }
    EXPECT_FLOAT_EQ(tool.calls.front().uv.x, 0.0f);
    EXPECT_FLOAT_EQ(tool.calls.front().uv.y, 0.1f);
    EXPECT_FLOAT_EQ(tool.calls[19].uv.x, 19.0f / 20.0f);
    EXPECT_NE(Cell(10, 11).colour.GetAlpha(), 0u);
    EXPECT_EQ(Cell(10, 10).colour.GetAlpha(), 0u);
    EXPECT_EQ(Cell(30, 15).colour.GetAlpha(), 0u);
}

// A slanted parallelogram: the sides ramp their coverage from the crossing x of
// the row (the cell at column x gets (x - xL) × 256), so the covered area comes out
// about half a cell short on each side of every row.
TEST_F(RasterFixture, SlantedQuadCoversItsArea)
{
    SetQuad({10.3f, 20}, {20.3f, 10}, {30.3f, 40}, {40.3f, 30});
    ASSERT_EQ(tool.RasterizeQuad(&target, -1, {}), kNoErr);
    EXPECT_NEAR(CoveredArea(), 400.0 - 30.0, 15.0);
    // Row 25 runs from side AC (x = 15.3) to side BD (x = 35.3).
    // The test tool lays its colour at alpha 255 × coverage / 256.
    EXPECT_EQ(Cell(15, 25).colour.GetAlpha(), 0u);
    EXPECT_EQ(Cell(16, 25).colour.GetAlpha(), uint32_t(255 * RoundHalfAway((16.0f - 15.3f) * 256.0f)) >> 8);
    EXPECT_EQ(Cell(20, 25).colour.GetAlpha(), 255u);
    EXPECT_EQ(Cell(35, 25).colour.GetAlpha(), uint32_t(255 * RoundHalfAway((35.3f - 35.0f) * 256.0f)) >> 8);
    EXPECT_EQ(Cell(36, 25).colour.GetAlpha(), 0u);
    bool partial = false;
    for (const CTestTool::sCall& call : tool.calls) {
        EXPECT_GE(call.coverage, 0);
        EXPECT_LE(call.coverage, 256);
        partial = partial || (call.coverage > 0 && call.coverage < 256);
        EXPECT_NEAR(call.width, std::sqrt(200.0f), 1e-3f);
    }
    EXPECT_TRUE(partial);
}

// Edges that cross (the brush turning about a point between its ends) paint one
// triangle: mode 5 from the crossing to the right ends, mode 6 to the left ends.
TEST_F(RasterFixture, CrossingEdgesPaintOneTriangle)
{
    const fCRPoint A(10, 10), B(30, 30), C(30, 10), D(10, 30);
    fCRPoint X;
    SegmentIntersection(X, A, B, C, D);
    ASSERT_EQ(X, fCRPoint(20, 20));
    struct Case
    {
        int32_t mode;
        float minY, maxY;
    };
    for (const Case& c : {Case{6, 10.0f, 20.0f}, Case{5, 20.0f, 30.0f}}) {
        SCOPED_TRACE(c.mode);
        tool.calls.clear();
        nav.Release();
        map.DeleteTiles();
        SetQuad(A, B, C, D);
        ASSERT_EQ(tool.RasterizeQuad(&target, c.mode, X), kNoErr);
        ASSERT_FALSE(tool.calls.empty());
        EXPECT_NEAR(CoveredArea(), 100.0, 12.0);
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x)
                if (Cell(x, y).colour.GetAlpha()) {
                    EXPECT_GE(float(y), c.minY) << x << "," << y;
                    EXPECT_LE(float(y), c.maxY) << x << "," << y;
                }
    }
}

// A row through a corner at the quad's middle height meets both lines of that
// corner at the same point; the span still reaches the far side.
TEST_F(RasterFixture, RowThroughACornerKeepsItsSpan)
{
    SetQuad({10, 20}, {30, 30}, {20, 0}, {40, 10});
    ASSERT_EQ(tool.RasterizeQuad(&target, -1, {}), kNoErr);
    for (int32_t x : {12, 20, 30})
        EXPECT_NE(Cell(x, 20).colour.GetAlpha(), 0u) << x;
    EXPECT_EQ(Cell(38, 20).colour.GetAlpha(), 0u);
}

TEST_F(RasterFixture, TargetWithoutCellsOrGrain)
{
    SetQuad({10, 10}, {10, 20}, {30, 10}, {30, 20});
    CStrokeContext noGrain = target;
    noGrain.grain = nullptr;
    CStrokeContext noCells = target;
    noCells.layerCells = nullptr;
    EXPECT_EQ(tool.RasterizeQuad(&noGrain, -1, {}), kErrOutOfMemory);
    EXPECT_EQ(tool.RasterizeQuad(&noCells, -1, {}), kErrOutOfMemory);
    EXPECT_EQ(tool.RasterizeQuad(nullptr, -1, {}), kErrOutOfMemory);
    EXPECT_TRUE(tool.calls.empty());
}

// Rows and columns stop at the layer's edges.
TEST_F(RasterFixture, QuadOverTheEdgeIsClipped)
{
    SetQuad({-20, -20}, {-20, 90}, {90, -20}, {90, 90});
    ASSERT_EQ(tool.RasterizeQuad(&target, -1, {}), kNoErr);
    EXPECT_EQ(tool.calls.size(), 64u * 64u);
}

// A negative grain weight inverts the grain: dark grain gives a positive weight.
TEST_F(RasterFixture, NegativeGrainWeightUsesTheInvertedGrain)
{
    grain.Fill(0);
    target.grainDepth = -256;
    SetQuad({10, 10}, {10, 12}, {12, 10}, {12, 12});
    ASSERT_EQ(tool.RasterizeQuad(&target, -1, {}), kNoErr);
    ASSERT_FALSE(tool.calls.empty());
    for (const CTestTool::sCall& call : tool.calls)
        EXPECT_EQ(call.weight, 255);
}

// Under the stencil mask a protected cell (255) is never painted; a partly
// protected one (128) first has its tile kept, as it was, in the stencil holder's
// map, once per tile.
TEST_F(RasterFixture, StencilMaskProtectsAndKeepsTiles)
{
    CImage8 maskImage(64, 64);
    CImNav8 mask(&maskImage);
    mask.Fill(0);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            mask.Row(y)[x] = x < 20 ? 255 : x < 25 ? 128 : 0;
    CPaintCellMap holderMap(64, 64);
    CPaintCellNav holder(&holderMap);
    target.strokeMask = &mask;
    target.scratchCells = &holder;

    CPaintCell before{};
    before.colour = 0xFF00FF00u;
    before.thickness = 7;
    nav.MoveTo(22, 15);
    nav.SetCell(&before);

    SetQuad({10, 10}, {10, 20}, {30, 10}, {30, 20});
    ASSERT_EQ(tool.RasterizeQuad(&target, -1, {}), kNoErr);
    EXPECT_EQ(tool.calls.size(), 100u);
    EXPECT_EQ(Cell(15, 15).colour.GetAlpha(), 0u);
    EXPECT_NE(Cell(22, 15), before);
    // The holder keeps the tile as it was, even after a second pass.
    ASSERT_EQ(tool.RasterizeQuad(&target, -1, {}), kNoErr);
    const CPaintCell* kept = holder.MoveToCached(22, 15);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*kept, before);
    EXPECT_EQ(holderMap.GetTileCount(), map.GetTileCount());
    EXPECT_NE(holderMap.PeekTile(0), nullptr);
}

// A row longer than one run (256 cells) reaches the tool whole and in order, each
// cell once, and the count of cells painted says so. Under a partly protected
// cell the holder keeps its tile as the cells before it in the row left it.
TEST(RasterRuns, LongRowsArriveInOrderAndTheHolderSeesEarlierCells)
{
    CPaintCellMap map(640, 16);
    CPaintCellNav nav(&map);
    CImage8 grainImage(8, 8);
    CImNav8 grain(&grainImage);
    grain.Fill(128);
    CImage8 maskImage(640, 16);
    CImNav8 mask(&maskImage);
    mask.Fill(0);
    for (int32_t y = 0; y < 16; ++y)
        mask.Row(y)[300] = 128;
    CPaintCellMap holderMap(640, 16);
    CPaintCellNav holder(&holderMap);
    CStrokeContext target;
    target.layerCells = &nav;
    target.grain = &grain;
    target.grainDepth = 256;
    target.grainStep = 1 << 16;
    target.strokeMask = &mask;
    target.scratchCells = &holder;
    CTestTool tool;
    tool.record = true;
    tool.mPreviousEdge.left = {10, 4};
    tool.mPreviousEdge.right = {10, 6};
    tool.mCurrentEdge.left = {610, 4};
    tool.mCurrentEdge.right = {610, 6};

    ASSERT_EQ(tool.RasterizeQuad(&target, -1, {}), kNoErr);
    ASSERT_EQ(tool.calls.size(), 1200u);
    EXPECT_EQ(tool.GetCellsPainted(), 1200);
    for (size_t i = 1; i < tool.calls.size(); ++i) {
        if (i % 600 != 0) {
            EXPECT_GT(tool.calls[i].uv.x, tool.calls[i - 1].uv.x) << i;
        }
    }
    // Cell 290 of the first row was painted before cell 300 asked for its tile.
    const CPaintCell* kept = holder.MoveToCached(290, 5);
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept->colour.GetAlpha(), 0u);
    EXPECT_EQ(*kept, *nav.MoveToCached(290, 5));
}

namespace {

// A tool that takes its cells' places and keeps each cell's address beside it.
class CPlacesTool : public CTestTool
{
public:
    bool TakesCellPlaces() override { return true; }
    bool TakesRunsAcrossRows() override { return acrossRows; }
    void PaintRow(const sCellRow& row) override
    {
        EXPECT_GT(row.pieceCount, 0);
        EXPECT_EQ(row.pieces[0].first, 0);
        for (int32_t k = 0; k < row.pieceCount; ++k) {
            const sCellRow::sPiece& piece = row.pieces[k];
            const int32_t end = k + 1 < row.pieceCount ? row.pieces[k + 1].first : row.count;
            EXPECT_LT(piece.first, end) << "an empty piece";
            for (int32_t i = piece.first; i < end; ++i)
                placed.push_back({piece.x + (i - piece.first), piece.y, row.cells[i]});
        }
        CTestTool::PaintRow(row);
    }

    struct sPlaced
    {
        int32_t x, y;
        const CPaintCell* cell;
    };
    bool acrossRows = false;
    std::vector<sPlaced> placed;
};

} // namespace

// The places a run gives are its cells' own: over rows longer than a run, across
// tile edges, past stencil cells skipped or half protected, and in runs that go
// on into the next rows.
TEST(RasterRuns, PiecesGiveEachCellsPlace)
{
    struct sCase
    {
        const char* name;
        bool acrossRows, masked;
        fCRPoint a, b, c, d;
    };
    const sCase kCases[] = {
        {"long rows", false, false, {10, 4}, {10, 9}, {610, 4}, {610, 9}},
        {"long rows, stencil", false, true, {10, 4}, {10, 9}, {610, 4}, {610, 9}},
        {"across rows", true, false, {100.5f, 2}, {110, 14}, {300.5f, 2}, {310, 14}},
        {"across rows, stencil", true, true, {100.5f, 2}, {110, 14}, {300.5f, 2}, {310, 14}},
        {"narrow across rows", true, false, {126, 1}, {130, 15}, {131, 1}, {135, 15}},
    };
    for (const sCase& entry : kCases) {
        CPaintCellMap map(640, 16);
        CPaintCellNav nav(&map);
        CImage8 grainImage(8, 8);
        CImNav8 grain(&grainImage);
        grain.Fill(128);
        // Protected columns (skipped) and half protected ones (the holder keeps
        // their tiles, the run handed over first).
        CImage8 maskImage(640, 16);
        CImNav8 mask(&maskImage);
        mask.Fill(0);
        for (int32_t y = 0; y < 16; ++y) {
            for (int32_t x = 200; x < 204; ++x)
                mask.Row(y)[x] = 255;
            mask.Row(y)[129] = 255;
            mask.Row(y)[300] = 128;
            mask.Row(y)[420] = 128;
        }
        CPaintCellMap holderMap(640, 16);
        CPaintCellNav holder(&holderMap);
        CStrokeContext target;
        target.layerCells = &nav;
        target.grain = &grain;
        target.grainDepth = 256;
        target.grainStep = 1 << 16;
        if (entry.masked) {
            target.strokeMask = &mask;
            target.scratchCells = &holder;
        }
        CPlacesTool tool;
        tool.acrossRows = entry.acrossRows;
        tool.mPreviousEdge.left = entry.a;
        tool.mPreviousEdge.right = entry.b;
        tool.mCurrentEdge.left = entry.c;
        tool.mCurrentEdge.right = entry.d;

        ASSERT_EQ(tool.RasterizeQuad(&target, -1, {}), kNoErr) << entry.name;
        ASSERT_EQ(int64_t(tool.placed.size()), tool.GetCellsPainted()) << entry.name;
        ASSERT_GT(tool.placed.size(), 20u) << entry.name;
        for (const CPlacesTool::sPlaced& at : tool.placed)
            ASSERT_EQ(at.cell, nav.MoveToCached(at.x, at.y)) << entry.name << ": " << at.x << ", " << at.y;
    }
}
