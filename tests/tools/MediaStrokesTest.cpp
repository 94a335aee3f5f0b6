// Strokes that must read as their media, measured on the painted cells and the
// lit picture: fast strokes kept whole, a smudge that carries and thins paint,
// paper relief in both directions, a brush that stays loaded, and the pen, roller,
// tube and glitter at their full strength.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "painting/cells/CPaintCellNav.h"
#include "tests/support/FakeClock.h"
#include "tests/tools/replay/StrokeReplay.h"
#include "tools/COilPaintNew.h"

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
        EXPECT_GE(whole * 100, 521 * 95) << hz << " Hz: " << whole << " of 521 columns at full width " << full;
    }
}
