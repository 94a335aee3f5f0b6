// The pen, pencil and eraser paint a run of cells in loops of their own: every
// cell must come out as PaintCell leaves it, for every kind of segment, mirrored
// or not, and with the settings that change their sums; the tapers of a row
// must be SampleTaper's and SampleBrush's to the bit, in the wide loop and in
// the one-cell loop alike.

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "tests/tools/DryToolProbe.h"
#include "tools/CEraserNew.h"
#include "tools/CPenNew.h"
#include "tools/CPencilNew.h"
#include "tools/TaperRow.h"

namespace {

// A small generator of its own, so that the cases do not depend on anything else.
struct sDice
{
    uint64_t state = 0x9E3779B97F4A7C15ull;
    uint32_t Next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33);
    }
    int32_t In(int32_t lo, int32_t hi) { return lo + int32_t(Next() % uint32_t(hi - lo + 1)); }
    float Unit() { return float(Next() & 0xFFFFFF) / float(0xFFFFFF); }
    bool Chance(int32_t percent) { return In(0, 99) < percent; }
};

// Widths at and around the footprints' switch points (120 / width = 1 and 1.7),
// and across the tools' ranges.
float AnyWidth(sDice& dice)
{
    static const float kEdges[] = {0.5f,  1.0f,   2.5f,   6.0f,   70.0f, 120.0f / 1.7f,
                                   70.6f, 119.9f, 120.0f, 120.1f, 300.0f};
    if (dice.Chance(30))
        return kEdges[dice.In(0, int32_t(std::size(kEdges)) - 1)];
    return 0.5f + dice.Unit() * 150.0f;
}

float AnyAcross(sDice& dice)
{
    static const float kEdges[] = {0.0f, 1.0f, 0.5f, 0.5f / 119.0f, 1.0f / 119.0f, 118.5f / 119.0f};
    return dice.Chance(20) ? kEdges[dice.In(0, int32_t(std::size(kEdges)) - 1)] : dice.Unit();
}

CPaintCell AnyCell(sDice& dice)
{
    CPaintCell cell{};
    if (dice.Chance(20))
        return cell;
    const uint32_t alpha = dice.Chance(20) ? 255u : dice.Chance(20) ? 0u : uint32_t(dice.In(1, 254));
    cell.colour = (alpha << 24) | (dice.Next() & 0xFFFFFF);
    cell.thickness = uint16_t(dice.Chance(30) ? 0 : dice.Chance(10) ? 65535 : dice.In(1, 3000));
    cell.wetness = uint16_t(dice.Chance(30) ? 0 : dice.In(0, 65535));
    cell.shine = uint8_t(dice.In(0, 255));
    cell.finish = uint8_t(dice.In(0, 255));
    return cell;
}

// A run of cells with coordinates, coverage, grain weights and widths of every sort.
struct sRun
{
    std::vector<CPaintCell> cells;
    std::vector<int32_t> weights, coverage;
    std::vector<fCRPoint> uv;
    std::vector<float> widths;
};

sRun AnyRun(sDice& dice)
{
    sRun run;
    const int32_t count = dice.Chance(20) ? dice.In(1, 9) : dice.In(1, sCellRow::kMaxCells);
    // Most rows keep one width, as a segment's rows nearly do.
    const bool oneWidth = dice.Chance(60);
    const float width = AnyWidth(dice);
    for (int32_t i = 0; i < count; ++i) {
        run.cells.push_back(AnyCell(dice));
        run.weights.push_back(dice.In(-60, 600));
        run.coverage.push_back(dice.Chance(50) ? 256 : dice.In(0, 256));
        run.uv.push_back({dice.Chance(10) ? float(dice.In(0, 1)) : dice.Unit(), AnyAcross(dice)});
        run.widths.push_back(oneWidth ? width : AnyWidth(dice));
    }
    return run;
}

// The run painted by PaintRow and cell by cell by PaintCell must leave the same cells.
template <class Probe>
void ExpectRowMatchesCells(Probe& tool, const sRun& run, const char* what)
{
    std::vector<CPaintCell> byCell = run.cells, byRow = run.cells;
    sCellRow row;
    row.count = int32_t(run.cells.size());
    for (int32_t i = 0; i < row.count; ++i) {
        tool.PaintCell(&byCell[size_t(i)], run.weights[size_t(i)], run.uv[size_t(i)], run.coverage[size_t(i)],
                       run.widths[size_t(i)]);
        row.cells[i] = &byRow[size_t(i)];
        row.weights[i] = run.weights[size_t(i)];
        row.uv[i] = run.uv[size_t(i)];
        row.coverage[i] = run.coverage[size_t(i)];
        row.widths[i] = run.widths[size_t(i)];
    }
    tool.PaintRow(row);
    for (int32_t i = 0; i < row.count; ++i)
        ASSERT_TRUE(byRow[size_t(i)] == byCell[size_t(i)])
            << what << " cell " << i << " of " << row.count << ": width " << run.widths[size_t(i)] << " uv "
            << run.uv[size_t(i)].x << "," << run.uv[size_t(i)].y;
}

// The stroke state a segment holds: pressures, grain ranges, kind and mirroring.
template <class Probe>
void SetAnySegment(Probe& tool, sDice& dice, int32_t kind)
{
    tool.SetPressure(dice.Chance(10) ? 1.0f : dice.Unit(), dice.Chance(10) ? 0.0f : dice.Unit());
    const int32_t lo = dice.In(-40, 200);
    tool.mPreviousGrainMin = lo;
    tool.mPreviousGrainMax = dice.Chance(15) ? lo : lo + dice.In(0, 300);
    tool.mGrainMin = dice.In(-40, 200);
    tool.mGrainMax = tool.mGrainMin + dice.In(0, 300);
    tool.mSegmentKind = kind;
    tool.mMirrored = dice.Chance(50) ? 1 : 0;
}

constexpr int32_t kKinds[] = {kSegmentOrdinary,        kSegmentFirst,       kSegmentLast,
                              kSegmentCornerOvershoot, kSegmentAfterCorner, kSegmentDab};

struct PenProbe : DryToolProbe<CPenNew>
{
    using CPenNew::mInSegment;
    using CPenNew::mOneInk;
    using CPenNew::mPairsReady;
    // Samples of every sort on both edges; now and then one colour on all (the
    // row loop's shortcut), at times without alpha.
    void AnySamples(sDice& dice)
    {
        if (dice.Chance(40)) {
            const CPixel colour =
                dice.Chance(25) ? CPixel(dice.Next() & 0xFFFFFF) : CPixel(dice.Next() | 0x01000000u);
            for (int32_t i = 0; i < kBrushSamples; ++i)
                for (CBrushSample* s : {&mCurrentEdge.samples[i], &mPreviousEdge.samples[i]})
                    *s = {colour, 0, uint16_t(dice.In(0, 2000)), uint32_t(dice.In(0, 255)),
                          uint32_t(dice.In(0, 255))};
            return;
        }
        for (int32_t i = 0; i < kBrushSamples; ++i)
            for (CBrushSample* s : {&mCurrentEdge.samples[i], &mPreviousEdge.samples[i]}) {
                const uint32_t alpha = dice.Chance(15)   ? 0u
                                       : dice.Chance(15) ? 255u
                                                         : uint32_t(dice.In(1, 254));
                *s = {CPixel((alpha << 24) | (dice.Next() & 0xFFFFFF)), 0, uint16_t(dice.In(0, 2000)),
                      uint32_t(dice.In(0, 255)), uint32_t(dice.In(0, 255))};
            }
    }
};

} // namespace

TEST(ToolRows, TaperRowIsSampleTaperAndSampleBrushToTheBit)
{
    sDice dice;
    DryToolProbe<CEraserNew> eraser;
    DryToolProbe<CPencilNew> pencil;
    pencil.SetProperty(kPropLean, 0.9f);
    DryToolProbe<CPencilNew> upright;
    PenProbe pen;
    pen.AnySamples(dice);
    CToolBase* tools[] = {&eraser, &pencil, &upright, &pen};
    const sBrushTableEntry* tables[] = {eraser.mBrushTable, pencil.mBrushTable, upright.mBrushTable,
                                        pen.mBrushTable};
    for (int32_t round = 0; round < 400; ++round) {
        const int32_t t = round % 4;
        const sRun run = AnyRun(dice);
        const int32_t count = int32_t(run.uv.size());
        const bool mirrored = dice.Chance(50);
        for (const float linear : {1.7f, 1.0f}) {
            std::vector<float> wide(static_cast<size_t>(count)), narrow(static_cast<size_t>(count));
            TaperRow(tables[t], linear, run.uv.data(), mirrored, run.widths.data(), count, wide.data());
            TaperRowBaseline(tables[t], linear, run.uv.data(), mirrored, run.widths.data(), count,
                             narrow.data());
            for (int32_t i = 0; i < count; ++i) {
                const float across = mirrored ? 1.0f - run.uv[size_t(i)].y : run.uv[size_t(i)].y;
                float expected = 0.0f;
                if (linear == 1.7f) {
                    tools[t]->SampleTaper(across, run.widths[size_t(i)], &expected, nullptr);
                } else {
                    CPaintCell ignored;
                    tools[t]->SampleBrush(0.5f, across, run.widths[size_t(i)], &ignored, &expected);
                }
                ASSERT_EQ(FloatBits(wide[size_t(i)]), FloatBits(expected))
                    << "tool " << t << " across " << across << " width " << run.widths[size_t(i)];
                ASSERT_EQ(FloatBits(narrow[size_t(i)]), FloatBits(expected))
                    << "tool " << t << " across " << across << " width " << run.widths[size_t(i)];
            }
        }
    }
}

TEST(ToolRows, EraserRowLeavesWhatItsCellsDo)
{
    sDice dice;
    DryToolProbe<CEraserNew> eraser;
    for (int32_t round = 0; round < 120; ++round) {
        SetAnySegment(eraser, dice, kKinds[round % 6]);
        ExpectRowMatchesCells(eraser, AnyRun(dice), "eraser");
    }
}

TEST(ToolRows, PencilRowLeavesWhatItsCellsDo)
{
    sDice dice;
    ScopedToolHost host(0xC8204080u, 0.6f);
    for (const float lean : {0.0f, 0.5f, 0.9f})
        for (const float size : {0.05f, 0.5f}) {
            DryToolProbe<CPencilNew> pencil;
            pencil.SetProperty(kPropLean, lean);
            pencil.SetSize(size);
            for (int32_t round = 0; round < 24; ++round) {
                SetAnySegment(pencil, dice, kKinds[round % 6]);
                ExpectRowMatchesCells(pencil, AnyRun(dice), "pencil");
            }
        }
}

TEST(ToolRows, PenRowLeavesWhatItsCellsDo)
{
    sDice dice;
    ScopedToolHost host(0xF0603020u, 0.3f);
    for (const bool pure : {false, true})
        for (const float size : {0.01f, 0.5f}) {
            PenProbe pen;
            pen.SetProperty(kPropPureInk, pure ? 1.0f : 0.0f);
            pen.SetProperty(kPropInkFlow, dice.Unit());
            pen.SetSize(size);
            // The thinnest lines fade below 2.5 pixels: the last width is kept.
            pen.GetBrushWidth(0.3f);
            for (int32_t round = 0; round < 24; ++round) {
                pen.AnySamples(dice);
                SetAnySegment(pen, dice, kKinds[round % 6]);
                // Within a segment the row loop reads the samples as doubles, made at
                // its first row; outside one it samples the brush as PaintCell does.
                pen.mInSegment = round % 2 == 0;
                pen.mPairsReady = false;
                ExpectRowMatchesCells(pen, AnyRun(dice), "pen");
                ExpectRowMatchesCells(pen, AnyRun(dice), "pen, second row");
            }
        }
}
