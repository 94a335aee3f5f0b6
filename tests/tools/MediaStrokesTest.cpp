// Strokes that must read as their media, measured on the painted cells and the
// lit picture: fast strokes kept whole, a smudge that carries and thins paint,
// paper relief in both directions, a brush that stays loaded, and the pen, roller,
// tube and glitter at their full strength.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Fennik/Images/CImNav.h"
#include "painting/cells/CPaintCellNav.h"
#include "tests/support/FakeClock.h"
#include "tests/tools/replay/StrokeReplay.h"
#include "tools/COilPaintNew.h"
#include "tools/CPaletteKnifeNew.h"
#include "tools/CToolProperty.h"

namespace {

// A straight stroke from (x0, y0) to (x1, y1) drawn in ms milliseconds by a pen
// reporting at hz, at one pressure, starting at startMs.
std::vector<sReplaySample> Line(float x0, float y0, float x1, float y1, double ms, double hz, float pressure,
                                double startMs = 0.0)
{
    const int32_t count = std::max(2, int32_t(ms * hz / 1000.0) + 1);
    std::vector<sReplaySample> stroke;
    for (int32_t i = 0; i < count; ++i) {
        const float f = float(i) / float(count - 1);
        sReplaySample s;
        s.timeMs = startMs + f * ms;
        s.point = CStrokePoint(x0 + f * (x1 - x0), y0 + f * (y1 - y0), pressure, 1.0f, 0.0f, 0);
        stroke.push_back(s);
    }
    return stroke;
}

// The cells of column x whose paint covers at least minAlpha.
int32_t CoveredRows(CReplayCanvas& canvas, int32_t x, int32_t top, int32_t bottom, int32_t minAlpha)
{
    CPaintCellNav& cells = *canvas.target.layerCells;
    int32_t covered = 0;
    for (int32_t y = top; y < bottom; ++y) {
        const CPaintCell* cell = cells.MoveToCached(x, y);
        covered += cell && cell->colour.GetAlpha() >= minAlpha ? 1 : 0;
    }
    cells.Release();
    return covered;
}

// The Rec. 601 luma of a colour, 0..255.
int32_t Luma(CPixel c)
{
    return int32_t(c.GetRed() * 299 + c.GetGreen() * 587 + c.GetBlue() * 114) / 1000;
}

struct sCellStats
{
    int32_t darkest = 256; // the lowest luma among cells of at least minAlpha
    int32_t maxAlpha = 0;
};

sCellStats CellStats(CReplayCanvas& canvas, const fCRect& r, int32_t minAlpha)
{
    sCellStats stats;
    CPaintCellNav& cells = *canvas.target.layerCells;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            const CPaintCell* cell = cells.MoveToCached(x, y);
            if (!cell)
                continue;
            const int32_t alpha = int32_t(cell->colour.GetAlpha());
            stats.maxAlpha = std::max(stats.maxAlpha, alpha);
            if (alpha >= minAlpha)
                stats.darkest = std::min(stats.darkest, Luma(cell->colour));
        }
    cells.Release();
    return stats;
}

// The lowest luma of the lit picture over r among pixels that are not paper.
int32_t DarkestLit(CReplayCanvas& canvas, const fCRect& r)
{
    EXPECT_EQ(canvas.Render(), kNoErr);
    CImNav image(canvas.canvas.GetDisplayImage(), nullptr);
    int32_t darkest = 256;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            darkest = std::min(darkest, Luma(image.Row(y)[x]));
    return darkest;
}

// Writes the canvas as name.png into the folder VELMORA_WRITE_PNG names, if any.
void MaybeWritePng(CReplayCanvas& canvas, const char* name)
{
    if (const char* folder = std::getenv("VELMORA_WRITE_PNG"))
        EXPECT_EQ(canvas.WritePng(std::string(folder) + "/" + name + ".png"), kNoErr);
}

} // namespace

// A quick flick lays paint to where the pointer went, however densely the pen
// reports: the line keeps at least half its width over 95 % of its length (the
// loaded brush's ramp-in takes the first few pixels, the rounded end the last).
TEST(MediaStrokes, FastOilLineKeepsItsEnd)
{
    for (const double hz : {125.0, 500.0, 2000.0}) {
        FakeClock clock;
        CReplayToolHost host;
        CReplayCanvas canvas;
        ASSERT_EQ(canvas.Make(600, 300), kNoErr);
        COilPaintNew oil;
        oil.ResetSettings();
        oil.SetSize(0.3f);
        sReplayScript script;
        script.width = 600;
        script.height = 300;
        script.strokes.push_back(Line(40.0f, 150.0f, 560.0f, 150.0f, 80.0, hz, 0.7f));
        ASSERT_EQ(ReplayStrokes(canvas, oil, script, &clock), kNoErr);
        const int32_t full = CoveredRows(canvas, 300, 0, 300, 128);
        ASSERT_GT(full, 10) << hz;
        int32_t whole = 0;
        for (int32_t x = 40; x <= 560; ++x)
            whole += CoveredRows(canvas, x, 0, 300, 128) * 2 >= full ? 1 : 0;
        EXPECT_GE(whole * 100, 521 * 95)
            << hz << " Hz: " << whole << " of 521 columns at full width " << full;
    }
}

// The smudge carries and thins the paint it picks up: dragged through pale, thin
// oil and out over bare paper, it lays nothing darker than the darkest paint on
// its path, and what it carries runs out on the bare paper.
TEST(MediaStrokes, SmudgeCarriesAndThinsPalePaint)
{
    FakeClock clock;
    CReplayToolHost host;
    host.colour = 0xFFD9C7A3u;
    CReplayCanvas canvas;
    ASSERT_EQ(canvas.Make(480, 200), kNoErr);
    COilPaintNew oil;
    oil.ResetSettings();
    oil.SetSize(0.25f);
    // Little paint on the brush: the strokes are thin, their cells part covered.
    oil.SetProperty(kPropLoading, 0.1f);
    sReplayScript paint;
    paint.width = 480;
    paint.height = 200;
    for (int32_t k = 0; k < 5; ++k)
        paint.strokes.push_back(Line(30.0f, 50.0f + 25.0f * float(k), 230.0f, 50.0f + 25.0f * float(k), 800.0,
                                     100.0, 0.3f, 1000.0 * k));
    ASSERT_EQ(ReplayStrokes(canvas, oil, paint, &clock), kNoErr);
    const sCellStats before = CellStats(canvas, {0, 0, 480, 200}, 1);
    const int32_t litBefore = DarkestLit(canvas, {0, 0, 480, 200});
    ASSERT_LT(before.darkest, 256);

    CPaletteKnifeNew smudge;
    smudge.ResetSettings();
    smudge.SetProperty(kPropKnifeMode, 2.0f);
    smudge.SetSize(0.3f);
    sReplayScript drag;
    drag.width = 480;
    drag.height = 200;
    drag.strokes.push_back(Line(60.0f, 100.0f, 460.0f, 100.0f, 1600.0, 100.0, 0.8f, 10000.0));
    drag.strokes.push_back(Line(130.0f, 30.0f, 130.0f, 170.0f, 800.0, 100.0, 0.8f, 13000.0));
    drag.strokes.push_back(Line(200.0f, 170.0f, 60.0f, 30.0f, 300.0, 100.0, 0.5f, 15000.0));
    drag.strokes.push_back(Line(60.0f, 170.0f, 200.0f, 30.0f, 300.0, 100.0, 0.5f, 16000.0));
    ASSERT_EQ(ReplayStrokes(canvas, smudge, drag, &clock), kNoErr);
    MaybeWritePng(canvas, "smudge_pale");

    const sCellStats after = CellStats(canvas, {0, 0, 480, 200}, 1);
    EXPECT_GE(DarkestLit(canvas, {0, 0, 480, 200}), litBefore) << "lit";
    EXPECT_GE(after.darkest, before.darkest) << "the smudge laid a colour darker than the paint it moved";
    // Three brush widths past the paint's end the bare paper is bare again.
    const float width = smudge.GetBrushWidth(0.8f);
    const int32_t clear = 230 + int32_t(3.0f * width);
    ASSERT_LT(clear, 460);
    EXPECT_EQ(CellStats(canvas, {clear, 0, 480, 200}, 1).maxAlpha, 0) << "past x = " << clear;
}
