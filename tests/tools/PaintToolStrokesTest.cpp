// Whole strokes of the oil brush, the paint tube and the paint roller through the
// stroke pipeline: seeded strokes give fixed cell hashes, so any change in a
// deposit shows; with VELMORA_WRITE_PNG set to a folder the same kind of
// strokes are rendered into one contact sheet PNG per tool for a person to look at.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Fennik/Compositing/ValueNoise.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/ImageFiles.h"
#include "painting/layers/CLayer.h"
#include "tests/support/FakeClock.h"
#include "tests/tools/replay/StrokeReplay.h"
#include "tools/COilPaintNew.h"
#include "tools/CPaintRoller.h"
#include "tools/CPaletteKnifeNew.h"
#include "tools/CTubeNew.h"

namespace {

struct sPaintTool
{
    const char* name;
    CToolBase* (*make)();
    float sizes[3]; // small, middle and large, as a painter would pick them
    uint64_t golden;
    int32_t passes; // strokes over the same path in the contact sheet
};

const sPaintTool kPaintTools[] = {
    {"oil", []() -> CToolBase* { return new COilPaintNew; }, {0.15f, 0.4f, 1.0f}, 0x26d07de376cf0879ull, 1},
    {"tube", []() -> CToolBase* { return new CTubeNew; }, {0.1f, 0.4f, 1.0f}, 0x646aaebc3d250ce5ull, 1},
    {"roller",
     []() -> CToolBase* { return new CPaintRoller; },
     {0.04f, 0.12f, 0.28f},
     0x86780e8e67d1f7a1ull,
     3},
};

std::string CanvasWeave()
{
    return std::string(VELMORA_SOURCE_DIR) + "/resources/Canvases/CanvasWeave.png";
}

// The paper's grain depth: smooth paper barely shows its weave, rough paper deeply.
void SetGrainDepth(CReplayCanvas& canvas, float depth)
{
    auto* layer = static_cast<CLayer*>(canvas.canvas.GetLayerManager()->GetLayer(0));
    layer->SetGrainValue2(depth);
    canvas.target.grainDepth = int32_t(std::lround(depth * 512.0f));
}

// A patch of underpaint with a little relief: wet (just laid) or dry.
void Underpaint(CReplayCanvas& canvas, const fCRect& r, CPixel colour, bool wet)
{
    CPaintCellNav& cells = *canvas.target.layerCells;
    const CRandomState seed{7, 11};
    for (int32_t y = r.top; y < r.bottom; ++y) {
        cells.MoveTo(r.left, y);
        for (int32_t x = r.left; x < r.right; ++x) {
            CPaintCell* cell = cells.NextCell(0);
            if (!cell)
                continue;
            cell->colour = colour;
            cell->thickness = uint16_t(20 + (LatticeNoise(&seed, x << 13, y << 12) >> 11));
            cell->wetness = wet ? 0xFFFF : 0;
            cell->shine = 200;
            cell->finish = 0;
        }
    }
}

// One stroke as a 200 Hz pen draws it: a gentle S across from (x0, y) over length
// pixels, pressure rising over the first sixth and falling over the last.
std::vector<sReplaySample> WaveStroke(float x0, float y, float length, float pressure, double startMs)
{
    std::vector<sReplaySample> stroke;
    const int32_t count = int32_t(length / 3.0f);
    for (int32_t i = 0; i <= count; ++i) {
        const float t = float(i) / float(count);
        const float ramp = std::fmin(std::fmin(t, 1.0f - t) * 6.0f, 1.0f);
        sReplaySample s;
        s.timeMs = startMs + 5.0 * i;
        s.point = CStrokePoint(x0 + t * length, y + 18.0f * std::sin(t * 6.2831853f),
                               pressure * (0.25f + 0.75f * ramp), 1.0f, 0.0f, 0);
        stroke.push_back(s);
    }
    return stroke;
}

// A click: one dab. The pen reports once more while it is down, as a tablet does.
std::vector<sReplaySample> Dab(float x, float y, float pressure, double startMs)
{
    sReplaySample s;
    s.timeMs = startMs;
    s.point = CStrokePoint(x, y, pressure, 1.0f, 0.1f, 0);
    sReplaySample m = s, e = s;
    m.timeMs += 30.0;
    e.timeMs += 60.0;
    return {s, m, e};
}

} // namespace

TEST(PaintToolStrokes, SeededStrokesGiveFixedCells)
{
    for (const sPaintTool& entry : kPaintTools) {
        FakeClock clock;
        CReplayToolHost host;
        host.colour = 0xFF1F4E9Au;
        host.finish = 0.3f;
        CReplayCanvas canvas;
        ASSERT_EQ(canvas.Make(240, 160, CanvasWeave()), kNoErr);
        SetGrainDepth(canvas, 0.7f);
        Underpaint(canvas, {120, 0, 240, 80}, 0xFFE8C33Au, true);
        Underpaint(canvas, {120, 80, 240, 160}, 0xFFB0302Au, false);
        std::unique_ptr<CToolBase> tool(entry.make());
        tool->ResetSettings();
        tool->SetSize(entry.sizes[1]);
        sReplayScript script;
        script.width = 240;
        script.height = 160;
        script.strokes.push_back(WaveStroke(20.0f, 40.0f, 200.0f, 0.9f, 0.0));
        script.strokes.push_back(WaveStroke(20.0f, 115.0f, 200.0f, 0.5f, 2000.0));
        script.strokes.push_back(Dab(60.0f, 80.0f, 0.8f, 4000.0));
        ASSERT_EQ(ReplayStrokes(canvas, *tool, script, &clock), kNoErr) << entry.name;
        const uint64_t hash = HashReplayCells(canvas, 0, 240, 160);
        EXPECT_EQ(hash, entry.golden) << entry.name << std::hex << " 0x" << hash;
    }
}

TEST(PaintToolStrokes, ContactSheets)
{
    const char* folder = std::getenv("VELMORA_WRITE_PNG");
    if (!folder || !*folder)
        GTEST_SKIP() << "set VELMORA_WRITE_PNG to a folder to write the sheets";
    // Columns: three sizes at two pressures; rows: over wet, then over dry
    // underpaint; smooth paper above, rough below.
    constexpr int32_t kCellW = 240, kCellH = 200, kColumns = 6, kRows = 2;
    constexpr int32_t kW = kCellW * kColumns, kH = kCellH * kRows;
    const float pressures[2] = {0.35f, 1.0f};
    const float depths[2] = {0.12f, 0.9f};
    for (const sPaintTool& entry : kPaintTools) {
        CImage sheet(kW, kH * 2);
        CImNav out(&sheet, nullptr);
        ASSERT_TRUE(out.IsLocked());
        for (int32_t paper = 0; paper < 2; ++paper) {
            FakeClock clock;
            CReplayToolHost host;
            host.colour = 0xFF1F4E9Au;
            host.finish = 0.3f;
            CReplayCanvas canvas;
            ASSERT_EQ(canvas.Make(kW, kH, CanvasWeave()), kNoErr);
            SetGrainDepth(canvas, depths[paper]);
            std::unique_ptr<CToolBase> tool(entry.make());
            tool->ResetSettings();
            double time = 0.0;
            for (int32_t row = 0; row < kRows; ++row) {
                const bool wet = row == 0;
                for (int32_t column = 0; column < kColumns; ++column) {
                    const int32_t left = column * kCellW, top = row * kCellH;
                    Underpaint(canvas, {left + kCellW / 2, top + 20, left + kCellW - 10, top + kCellH - 20},
                               wet ? 0xFFE8C33Au : 0xFFB0302Au, wet);
                }
            }
            for (int32_t row = 0; row < kRows; ++row)
                for (int32_t column = 0; column < kColumns; ++column) {
                    const int32_t left = column * kCellW, top = row * kCellH;
                    tool->SetSize(entry.sizes[column / 2]);
                    const float pressure = pressures[column % 2];
                    sReplayScript script;
                    // The roller goes over its band three times, as a painter rolls.
                    const int32_t passes = entry.passes;
                    for (int32_t pass = 0; pass < passes; ++pass)
                        script.strokes.push_back(WaveStroke(float(left) + 25.0f, float(top) + kCellH * 0.45f,
                                                            kCellW - 50.0f, pressure, time + 1000.0 * pass));
                    script.strokes.push_back(
                        Dab(float(left) + 45.0f, float(top) + kCellH * 0.82f, pressure, time + 5000.0));
                    time += 10000.0;
                    ASSERT_EQ(ReplayStrokes(canvas, *tool, script, &clock), kNoErr);
                }
            ASSERT_EQ(canvas.Render(), kNoErr);
            CImNav in(canvas.canvas.GetDisplayImage(), nullptr);
            ASSERT_TRUE(in.IsLocked());
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x)
                    out.Row(paper * kH + y)[x] = in.Row(y)[x];
        }
        out.Release();
        sImageSaveSettings settings;
        const std::string path = std::string(folder) + "/" + entry.name + ".png";
        EXPECT_EQ(SaveImage(fCString(path.c_str()), &sheet, fCString(u"PNG"), &settings), kNoErr) << path;
    }
}

// The travel counter comes from settings records: at the top of its range the noise
// coordinates it offsets wrap instead of overflowing, for the oil brush and the knife.
TEST(PaintToolStrokes, TravelAtTheEndOfItsRangePaints)
{
    const std::function<CToolBase*()> makers[] = {[] { return new COilPaintNew; },
                                                  [] { return new CPaletteKnifeNew; }};
    for (const auto& make : makers) {
        FakeClock clock;
        CReplayToolHost host;
        CReplayCanvas canvas;
        ASSERT_EQ(canvas.Make(160, 100, CanvasWeave()), kNoErr);
        Underpaint(canvas, {0, 0, 160, 100}, 0xFFE8C33Au, true);
        const uint64_t before = HashReplayCells(canvas, 0, 160, 100);
        std::unique_ptr<CToolBase> tool(make());
        tool->ResetSettings();
        tool->SetSize(0.4f);
        tool->SetTravel(INT32_MAX);
        sReplayScript script;
        script.width = 160;
        script.height = 100;
        script.strokes.push_back(WaveStroke(20.0f, 40.0f, 120.0f, 0.9f, 0.0));
        script.strokes.push_back(Dab(60.0f, 70.0f, 0.8f, 2000.0));
        ASSERT_EQ(ReplayStrokes(canvas, *tool, script, &clock), kNoErr);
        EXPECT_NE(HashReplayCells(canvas, 0, 160, 100), before);
    }
}

// The tube's ribbon comes down to the paper within its edge and its ends: a cell's
// thickness never steps up from its neighbour's as a cliff, which the lights would
// draw as a hard black outline (and, at the start, a dark wedge).
TEST(PaintToolStrokes, TheTubesRibbonHasNoCliffAtItsEdgeOrEnds)
{
    FakeClock clock;
    CReplayToolHost host;
    host.colour = 0xFFE0E0E0u;
    CReplayCanvas canvas;
    ASSERT_EQ(canvas.Make(200, 120), kNoErr);
    CTubeNew tube;
    tube.ResetSettings();
    tube.SetSize(0.5f);
    sReplayScript script;
    script.width = 200;
    script.height = 120;
    std::vector<sReplaySample> stroke;
    for (int32_t i = 0; i <= 40; ++i) {
        sReplaySample s;
        s.timeMs = 8.0 * i;
        s.point = CStrokePoint(30.0f + 3.5f * float(i), 50.0f + 0.5f * float(i), i == 0 ? 0.5f : 1.0f, 1.0f,
                               0.0f, 0);
        stroke.push_back(s);
    }
    script.strokes.push_back(stroke);
    ASSERT_EQ(ReplayStrokes(canvas, tube, script, &clock), kNoErr);

    CPaintCellNav& cells = *canvas.target.layerCells;
    auto thickness = [&](int32_t x, int32_t y) {
        cells.MoveTo(x, y);
        const CPaintCell* cell = cells.NextCell(1);
        return cell ? int32_t(cell->thickness) : 0;
    };
    int32_t steepest = 0, highest = 0;
    for (int32_t y = 1; y < 119; ++y)
        for (int32_t x = 1; x < 199; ++x) {
            const int32_t h = thickness(x, y);
            highest = std::max(highest, h);
            steepest =
                std::max({steepest, std::abs(h - thickness(x + 1, y)), std::abs(h - thickness(x, y + 1))});
        }
    // Still a thick, rounded ridge, with flanks no steeper than about 55 degrees.
    EXPECT_GT(highest, 1200);
    EXPECT_LE(steepest, 350);
}

// Within one stroke the roller lays its film on a cell once: on the inside of a
// sharp bend, where its wide band folds back over itself, the paint is no darker
// than on a straight run.
TEST(PaintToolStrokes, TheRollersBandFoldingAtABendLaysNoSecondCoat)
{
    FakeClock clock;
    CReplayToolHost host;
    host.colour = 0xFF2050C0u;
    CReplayCanvas canvas;
    ASSERT_EQ(canvas.Make(400, 300), kNoErr);
    CPaintRoller roller;
    roller.ResetSettings();
    roller.SetSize(0.2f);
    sReplayScript script;
    script.width = 400;
    script.height = 300;
    // A Z: right, sharply back to the left and down, and right again.
    const fCRPoint corners[] = {{60.0f, 60.0f}, {330.0f, 80.0f}, {90.0f, 160.0f}, {330.0f, 240.0f}};
    std::vector<sReplaySample> stroke;
    double time = 0.0;
    for (int32_t leg = 0; leg < 3; ++leg)
        for (int32_t i = 0; i < 20; ++i) {
            const float t = float(i) / 20.0f;
            sReplaySample s;
            s.timeMs = time;
            time += 8.0;
            s.point =
                CStrokePoint(corners[leg].x + (corners[leg + 1].x - corners[leg].x) * t,
                             corners[leg].y + (corners[leg + 1].y - corners[leg].y) * t, 1.0f, 1.0f, 0.0f, 0);
            stroke.push_back(s);
        }
    script.strokes.push_back(stroke);
    ASSERT_EQ(ReplayStrokes(canvas, roller, script, &clock), kNoErr);

    CPaintCellNav& cells = *canvas.target.layerCells;
    auto alpha = [&](int32_t x, int32_t y) {
        cells.MoveTo(x, y);
        const CPaintCell* cell = cells.NextCell(1);
        return cell ? int32_t(cell->colour.GetAlpha()) : 0;
    };
    // A straight run's full film: the middle of the first leg.
    int32_t straight = 0;
    for (int32_t y = 60; y < 80; ++y)
        straight = std::max(straight, alpha(190, y));
    ASSERT_GT(straight, 40);
    int32_t darkest = 0;
    for (int32_t y = 0; y < 300; ++y)
        for (int32_t x = 0; x < 400; ++x)
            darkest = std::max(darkest, alpha(x, y));
    EXPECT_LE(darkest, straight + 12);
}

// The roller's record of a stroke is sized by the tiles the stroke crosses; after a
// long stroke over a large painting it keeps only a few MiB, and at a new
// painting nothing.
TEST(PaintToolStrokes, TheRollerGivesBackItsStrokeRecord)
{
    FakeClock clock;
    CReplayToolHost host;
    CReplayCanvas canvas;
    ASSERT_EQ(canvas.Make(4096, 4096), kNoErr);
    CPaintRoller roller;
    roller.ResetSettings();
    roller.SetSize(0.05f);
    sReplayScript script;
    script.width = 4096;
    script.height = 4096;
    // Back and forth across the painting five times: some 180 tiles of 128 × 128.
    std::vector<sReplaySample> stroke;
    double time = 0.0;
    for (int32_t pass = 0; pass < 5; ++pass)
        for (int32_t i = 0; i <= 200; ++i) {
            const float t = float(i) / 200.0f;
            sReplaySample s;
            s.timeMs = time;
            time += 5.0;
            s.point = CStrokePoint(pass % 2 ? 4000.0f - 3900.0f * t : 100.0f + 3900.0f * t,
                                   300.0f + 800.0f * float(pass) +
                                       800.0f * (t > 0.98f ? (t - 0.98f) * 50.0f : 0.0f),
                                   1.0f, 1.0f, 0.0f, 0);
            stroke.push_back(s);
        }
    script.strokes.push_back(stroke);
    ASSERT_EQ(ReplayStrokes(canvas, roller, script, &clock), kNoErr);
    // The stroke went over well more tiles than the record keeps planes for.
    CPaintCellMap* map = static_cast<CLayer*>(canvas.canvas.GetLayerManager()->GetLayer(0))->GetCellMap();
    int32_t painted = 0;
    for (int32_t slot = 0; slot < map->GetTileCount(); ++slot)
        painted += map->PeekTile(slot) ? 1 : 0;
    ASSERT_GT(size_t(painted), CStrokeCoverage::kKeptPlanes + 40);
    EXPECT_LE(roller.GetCoverageBytes(), size_t(5) << 20);
    roller.ResetForNewPainting();
    EXPECT_EQ(roller.GetCoverageBytes(), 0u);
}
