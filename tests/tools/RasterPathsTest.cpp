// The grain measure and the rasteriser's per-row shortcuts held to the plain walk:
// every cell of the box in order, the grain sampled cell by cell, each row's cells
// found afresh.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "Fennik/Core/fMaths.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "painting/cells/CPaintCellMap.h"
#include "painting/cells/CPaintCellNav.h"
#include "tests/tools/replay/TestTool.h"
#include "tools/BrushSampling.h"

namespace {

// A test tool that records which cell each PaintCell call gets and its weight.
class CCellRecorder : public CTestTool
{
public:
    using CToolBase::MeasureGrain;
    using CToolBase::mPreviousGrainMax;
    using CToolBase::mPreviousGrainMin;

    struct sVisit
    {
        CPaintCell* cell;
        int32_t weight;
    };
    std::vector<sVisit> visits;

    void PaintCell(CPaintCell* cell, int32_t weight, const fCRPoint&, int32_t, float) override
    {
        visits.push_back({cell, weight});
    }
};

// The weight the grain gives the cell (x, y): the wrapped bilinear sample, weighed.
int32_t GrainWeight(const CStrokeContext& target, int32_t x, int32_t y)
{
    const CImNav8* grain = target.grain;
    const int32_t g =
        SampleGrainWrapped(static_cast<const uint8_t*>(grain->mBase), grain->mRowBytes, grain->mWidth,
                           grain->mHeight, int64_t(x) * target.grainStep, int64_t(y) * target.grainStep);
    const int32_t offset = target.grainDepth < 0 ? 255 : 0;
    return (target.grainDepth * (g - offset)) >> 8;
}

// MeasureGrain as the plain walk over the whole box: the range it leaves, and the
// previous range.
struct sMeasured
{
    int32_t min, max, previousMin, previousMax;
    bool operator==(const sMeasured&) const = default;
};

sMeasured PlainMeasure(const CCellRecorder& tool, const CStrokeContext& target, float h)
{
    sMeasured out{0, 0, tool.mGrainMin, tool.mGrainMax};
    const bool first = out.previousMax == -1;
    const int32_t width = target.layerCells->GetWidth(), height = target.layerCells->GetHeight();
    const fCRPoint c = tool.mCurrentEdge.point.Position();
    const fCRPoint d = tool.mPreviousEdge.direction, n = tool.mCurrentEdge.normal;
    float minX = c.x, maxX = c.x, minY = c.y, maxY = c.y;
    for (float sd : {-1.0f, 1.0f})
        for (float sn : {-1.0f, 1.0f}) {
            const float x = c.x + (sd * d.x + sn * n.x) * h, y = c.y + (sd * d.y + sn * n.y) * h;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    const int32_t x0 = std::max(RoundHalfAway(minX - 1.0f), 0),
                  x1 = std::min(RoundHalfAway(maxX + 1.0f), width);
    const int32_t y0 = std::max(RoundHalfAway(minY - 1.0f), 0),
                  y1 = std::min(RoundHalfAway(maxY + 1.0f), height);
    const float scale = 100.0f / std::max(h, 1.0f);
    const int32_t* falloff = BrushFalloffWeights();
    int32_t lo = 999999, hi = 0;
    bool inside = false;
    for (int32_t y = y0; y < y1; ++y) {
        const float dy = (float(y) - c.y) * scale;
        for (int32_t x = x0; x < x1; ++x) {
            const float dx = (float(x) - c.x) * scale;
            const int32_t d2 = RoundHalfAwayQuick(dx * dx + dy * dy);
            if (d2 >= kFalloffEntries)
                continue;
            inside = true;
            const int32_t v = GrainWeight(target, x, y);
            if (hi == 0)
                hi = lo = v;
            else if (v > hi)
                hi += (falloff[d2] * (v - hi)) >> 8;
            else if (v < lo)
                lo += (falloff[d2] * (v - lo)) >> 8;
        }
    }
    out.min = inside ? lo : 0;
    out.max = inside ? hi : 0;
    if (first) {
        out.previousMin = out.min;
        out.previousMax = out.max;
    }
    return out;
}

// A random grain of a few sizes, some narrower than a row and some wide; bytes
// mostly near the middle, so that runs fall inside the range and are passed over.
struct sRandomGrain
{
    CImage8 image;
    CImNav8 nav{&image};
    sRandomGrain(std::mt19937& random, int32_t w, int32_t h) : image(w, h)
    {
        std::uniform_int_distribution<int32_t> spread(0, 9), byte(0, 255), middle(110, 150);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                nav.Row(y)[x] = uint8_t(spread(random) == 0 ? byte(random) : middle(random));
    }
};

} // namespace

// Random discs over a layer wider than 1024 columns: radii 0.3 to 400 and one
// infinite, grains of several sizes and steps, depths negative, zero, positive
// and beyond 16 bits, and centres that are NaN or off the layer. Each measure
// follows the previous one, so the previous range is carried as a stroke carries it.
TEST(RasterPaths, GrainMeasureMatchesThePlainWalk)
{
    std::mt19937 random(84);
    CPaintCellMap map(1300, 900);
    CPaintCellNav nav(&map);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int32_t grainSizes[][2] = {{8, 8}, {5, 3}, {64, 48}, {256, 256}, {1200, 4}};
    const int32_t depths[] = {256, -256, 0, 512, -512, 40000, -40000, 1};
    const int32_t steps[] = {1 << 16, 1 << 16, 1 << 16, 3 << 15, 70000};
    for (int32_t trial = 0; trial < 400; ++trial) {
        const auto& size = grainSizes[trial % 5];
        sRandomGrain grain(random, size[0], size[1]);
        CStrokeContext target;
        target.layerCells = &nav;
        target.grain = &grain.nav;
        target.grainDepth = depths[(trial / 5) % 8];
        target.grainStep = steps[(trial / 40) % 5];
        CCellRecorder tool;
        // A stroke of a few segments from a random start.
        fCRPoint at(unit(random) * 1500.0f - 100.0f, unit(random) * 1100.0f - 100.0f);
        float radius = trial % 7 == 0    ? 0.3f + unit(random)
                       : trial % 11 == 0 ? 300.0f + 100.0f * unit(random)
                                         : 1.0f + 60.0f * unit(random);
        if (trial == 3)
            radius = std::numeric_limits<float>::infinity();
        for (int32_t segment = 0; segment < 4; ++segment) {
            const float angle = unit(random) * 6.2831853f;
            const fCRPoint direction(std::cos(angle), std::sin(angle));
            const float stepLength = radius * unit(random);
            at = at + fCRPoint(direction.x * stepLength, direction.y * stepLength);
            tool.mPreviousEdge.direction = direction;
            tool.mCurrentEdge.normal = fCRPoint(-direction.y, direction.x);
            tool.mCurrentEdge.point.x = trial % 37 == 0 ? std::numeric_limits<float>::quiet_NaN() : at.x;
            tool.mCurrentEdge.point.y = at.y;
            const sMeasured expected = PlainMeasure(tool, target, radius);
            tool.MeasureGrain(&target, radius);
            const sMeasured got{tool.mGrainMin, tool.mGrainMax, tool.mPreviousGrainMin,
                                tool.mPreviousGrainMax};
            ASSERT_EQ(got, expected) << "trial " << trial << " segment " << segment << " radius " << radius
                                     << " at " << at.x << "," << at.y << " depth " << target.grainDepth
                                     << " step " << target.grainStep;
        }
    }
}

// Strokes of a few discs each from a table: at and beyond every edge and corner of
// the layer, centres NaN or infinite, radii 0.3 to 400, discs overlapping and
// apart, grain steps other than 1.0, depths at and past where the byte comparison
// stops, grains whose width splits rows in pieces of every length round the
// 16-byte groups and 64-cell stretches, all 256 bytes present. Each disc is held to the plain walk.
TEST(RasterPaths, GrainMeasureMatchesThePlainWalkAtTheEdges)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const int32_t width = 300, height = 200;
    CPaintCellMap map(width, height);
    CPaintCellNav nav(&map);
    struct sCase
    {
        float x, y;   // the first centre
        float dx, dy; // the move between discs, in radii
        float radius;
        int32_t step, depth;
    };
    const sCase cases[] = {
        {0.0f, 100.0f, 0.0f, 0.1f, 40.0f, 1 << 16, 256},
        {-20.0f, 100.0f, -0.2f, 0.0f, 40.0f, 1 << 16, 256},
        {-45.0f, 100.0f, 0.3f, 0.0f, 40.0f, 1 << 16, -256},
        {300.0f, 50.0f, 0.2f, 0.2f, 40.0f, 1 << 16, 256},
        {299.6f, 50.0f, 3.0f, 0.0f, 5.5f, 1 << 16, 512},
        {320.0f, 50.0f, 0.5f, 0.0f, 30.0f, 1 << 16, -512},
        {150.0f, 0.0f, 0.1f, 0.0f, 60.0f, 1 << 16, 256},
        {150.0f, -30.0f, 0.0f, -0.3f, 60.0f, 1 << 16, 40000},
        {150.0f, 199.5f, 0.1f, 0.1f, 60.0f, 1 << 16, -40000},
        {150.0f, 230.0f, 0.1f, -0.2f, 60.0f, 1 << 16, 1 << 22},
        {0.0f, 0.0f, 0.2f, 0.2f, 150.0f, 1 << 16, -(1 << 22)},
        {300.0f, 200.0f, -0.1f, -0.1f, 150.0f, 1 << 16, (1 << 22) + 1},
        {-0.5f, 199.5f, 2.5f, -2.5f, 7.0f, 1 << 16, 256},
        {150.0f, 100.0f, 0.0f, 0.0f, 400.0f, 1 << 16, 256},
        {150.0f, 100.0f, 0.05f, 0.0f, 400.0f, 3 << 15, -256},
        {10.0f, 10.0f, 0.5f, 0.5f, 0.3f, 1 << 16, 256},
        {299.2f, 0.4f, 1.0f, 0.0f, 0.3f, 1 << 16, 256},
        {100.0f, 100.0f, 4.0f, 0.0f, 0.7f, 1 << 16, -256},
        {100.0f, 100.0f, 0.3f, 0.1f, 25.0f, 1 << 15, 256},
        {0.0f, 100.0f, 0.3f, 0.1f, 25.0f, 70000, -256},
        {300.0f, 100.0f, 2.5f, 0.0f, 25.0f, 3 << 15, 512},
        {kNaN, 100.0f, 0.1f, 0.0f, 20.0f, 1 << 16, 256},
        {100.0f, kNaN, 0.1f, 0.0f, 20.0f, 1 << 16, 256},
        {kInf, 100.0f, 0.1f, 0.0f, 20.0f, 1 << 16, 256},
        {100.0f, kInf, 0.1f, 0.0f, 20.0f, 1 << 16, 256},
        {100.0f, 100.0f, 0.1f, 0.0f, kInf, 1 << 16, 256},
        {100.0f, 100.0f, 0.2f, 0.1f, 30.0f, 1 << 16, 0},
        {100.0f, 100.0f, 0.2f, 0.1f, 30.0f, 1 << 16, 1},
        // Only the disc's rim on the layer: its first cell sets the range, the
        // rest weigh nothing.
        {-39.5f, 100.0f, 0.0f, 0.05f, 40.0f, 1 << 16, 256},
        {338.6f, 60.0f, -0.005f, 0.02f, 40.0f, 1 << 16, -256},
        {150.0f, -19.9f, 0.02f, 0.0f, 20.0f, 1 << 16, 256},
        {150.0f, 258.7f, 0.01f, -0.0005f, 60.0f, 1 << 16, 512},
        {-9.9f, 50.3f, 0.0f, 0.1f, 10.0f, 1 << 16, 256},
        {-0.65f, 50.2f, 0.0f, 1.0f, 0.7f, 1 << 16, 256},
        {-398.5f, 100.0f, 0.0005f, 0.001f, 400.0f, 1 << 16, -256},
        {150.0f, 598.6f, 0.001f, 0.0f, 400.0f, 1 << 16, 256},
    };
    // Widths either side of the 16-byte groups and the 64-cell stretches, and
    // wider than a row.
    const int32_t grainWidths[] = {7, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 128, 129, 640};
    std::mt19937 random(843);
    int32_t index = 0;
    for (const sCase& entry : cases) {
        for (const int32_t grainWidth : grainWidths) {
            sRandomGrain grain(random, grainWidth, 9);
            // Every byte somewhere, so that each end of the held bytes is met.
            for (int32_t b = 0; b < 256; ++b)
                grain.nav.Row(b % 9)[(b * 7) % grainWidth] = uint8_t(b);
            CStrokeContext target;
            target.layerCells = &nav;
            target.grain = &grain.nav;
            target.grainDepth = entry.depth;
            target.grainStep = entry.step;
            CCellRecorder tool;
            // Half the strokes start afresh, where the first range is also the previous.
            if (index % 2 == 0)
                tool.mGrainMax = -1;
            const float length = std::hypot(entry.dx, entry.dy);
            const fCRPoint direction =
                length > 0.0f ? fCRPoint(entry.dx / length, entry.dy / length) : fCRPoint(1.0f, 0.0f);
            tool.mPreviousEdge.direction = direction;
            tool.mCurrentEdge.normal = fCRPoint(-direction.y, direction.x);
            const float move = std::isfinite(entry.radius) ? entry.radius : 1.0f;
            for (int32_t segment = 0; segment < 3; ++segment) {
                tool.mCurrentEdge.point.x = entry.x + entry.dx * move * float(segment);
                tool.mCurrentEdge.point.y = entry.y + entry.dy * move * float(segment);
                const sMeasured expected = PlainMeasure(tool, target, entry.radius);
                tool.MeasureGrain(&target, entry.radius);
                const sMeasured got{tool.mGrainMin, tool.mGrainMax, tool.mPreviousGrainMin,
                                    tool.mPreviousGrainMax};
                ASSERT_EQ(got, expected)
                    << "case " << index << " grain width " << grainWidth << " segment " << segment;
            }
        }
        ++index;
    }
}

// Random quads, some crossing (modes 5 and 6), some with rows over 1024 columns,
// over a layer of several tiles, with and without a stencil that breaks rows: each
// cell the tool gets is a cell of the layer, rows come top to bottom and left to
// right, and its weight is the grain's at that cell.
TEST(RasterPaths, RasterisedCellsCarryTheirOwnGrain)
{
    std::mt19937 random(841);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int32_t width = 1300, height = 300;
    CPaintCellMap map(width, height);
    CPaintCellNav nav(&map);
    // Where each cell lies, by its address (every tile made first).
    for (int32_t y = 0; y < height; ++y) {
        nav.MoveTo(0, y);
        for (int32_t x = 0; x < width; ++x)
            nav.NextCell(0);
    }
    std::map<const CPaintCell*, std::pair<int32_t, int32_t>> where;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            where[nav.MoveToCached(x, y)] = {x, y};
    CImage8 maskImage(width, height);
    CImNav8 mask(&maskImage);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const int32_t r = int32_t(unit(random) * 8.0f);
            mask.Row(y)[x] = (x / 50 + y / 7) % 3 == 0 ? uint8_t(r == 0 ? 255 : r == 1 ? 128 : 0) : 0;
        }
    CPaintCellMap holderMap(width, height);
    CPaintCellNav holder(&holderMap);
    const int32_t grainSizes[][2] = {{8, 8}, {3, 5}, {64, 64}, {1100, 3}};
    const int32_t depths[] = {256, -256, 0, 512, -40000, 40000};
    const int32_t steps[] = {1 << 16, 1 << 16, 3 << 15};
    for (int32_t trial = 0; trial < 300; ++trial) {
        const auto& size = grainSizes[trial % 4];
        sRandomGrain grain(random, size[0], size[1]);
        CStrokeContext target;
        target.layerCells = &nav;
        target.grain = &grain.nav;
        target.grainDepth = depths[(trial / 4) % 6];
        target.grainStep = steps[(trial / 24) % 3];
        const bool stencil = trial % 3 == 1;
        if (stencil) {
            target.strokeMask = &mask;
            target.scratchCells = &holder;
        }
        CCellRecorder tool;
        const bool wide = trial % 5 == 0;
        auto point = [&]() {
            return fCRPoint(wide ? unit(random) * 1500.0f - 100.0f : 400.0f + unit(random) * 200.0f,
                            unit(random) * 340.0f - 20.0f);
        };
        tool.mPreviousEdge.left = point();
        tool.mPreviousEdge.right = point();
        tool.mCurrentEdge.left = point();
        tool.mCurrentEdge.right = point();
        const int32_t mode = trial % 7 == 0 ? 5 : trial % 7 == 1 ? 6 : -1;
        const fCRPoint crossing = point();
        ASSERT_EQ(tool.RasterizeQuad(&target, mode, crossing), kNoErr);
        int32_t lastX = -1, lastY = -1;
        for (const CCellRecorder::sVisit& visit : tool.visits) {
            const auto found = where.find(visit.cell);
            ASSERT_NE(found, where.end()) << "trial " << trial;
            const auto [x, y] = found->second;
            ASSERT_TRUE(y > lastY || (y == lastY && x > lastX))
                << "trial " << trial << " at " << x << "," << y;
            if (!stencil && y == lastY) {
                ASSERT_EQ(x, lastX + 1) << "trial " << trial;
            }
            ASSERT_EQ(visit.weight, GrainWeight(target, x, y))
                << "trial " << trial << " at " << x << "," << y;
            lastX = x, lastY = y;
        }
    }
}

// MoveToKeeping puts the walk where MoveTo does, inside the held tile and out of
// it, over a rectangle that starts inside a tile: the same cell, span and steps.
TEST(RasterPaths, MoveToKeepingWalksAsMoveTo)
{
    std::mt19937 random(842);
    CPaintCellMap map(700, 400);
    const fCRect rect(37, 21, 650, 390);
    CPaintCellNav kept(&map, rect), fresh(&map, rect);
    std::uniform_int_distribution<int32_t> coordinate(-5, 620), steps(0, 300), chance(0, 3);
    for (int32_t i = 0; i < 3000; ++i) {
        // Some tiles exist, some not; now and then a walk makes one.
        const int32_t x = coordinate(random), y = coordinate(random) / 2;
        ASSERT_EQ(kept.MoveToKeeping(x, y), fresh.MoveTo(x, y));
        int32_t keptCount = 0, freshCount = 0;
        ASSERT_EQ(kept.SpanAt(keptCount), fresh.SpanAt(freshCount)) << x << "," << y;
        ASSERT_EQ(keptCount, freshCount);
        const int32_t n = steps(random);
        const int32_t make = chance(random) == 0 ? 0 : 1;
        for (int32_t k = 0; k < n; ++k)
            ASSERT_EQ(kept.NextCell(make), fresh.NextCell(make)) << x << "," << y << " step " << k;
    }
}

// A disc whose box lies wholly beside the layer measures nothing, on the left as
// on the other sides: the range is 0 to 0, never the unset 999999 to 0.
TEST(RasterPaths, DiscBesideTheLayerMeasuresNothing)
{
    CPaintCellMap map(64, 64);
    CPaintCellNav nav(&map);
    CImage8 grainImage(8, 8);
    CImNav8 grain(&grainImage);
    grain.Fill(200);
    CStrokeContext target;
    target.layerCells = &nav;
    target.grain = &grain;
    target.grainDepth = 256;
    target.grainStep = 1 << 16;
    for (const fCRPoint centre :
         {fCRPoint(-5.0f, 30.0f), fCRPoint(70.0f, 30.0f), fCRPoint(30.0f, -5.0f), fCRPoint(30.0f, 70.0f)}) {
        CCellRecorder tool;
        tool.mPreviousEdge.direction = fCRPoint(1.0f, 0.0f);
        tool.mCurrentEdge.normal = fCRPoint(0.0f, 1.0f);
        tool.mCurrentEdge.point.x = centre.x;
        tool.mCurrentEdge.point.y = centre.y;
        tool.MeasureGrain(&target, 2.0f);
        EXPECT_EQ(tool.mGrainMin, 0) << centre.x << "," << centre.y;
        EXPECT_EQ(tool.mGrainMax, 0) << centre.x << "," << centre.y;
    }
}
