// Strokes that must read as their media, measured on the painted cells and the
// lit picture: fast strokes kept whole, a smudge that carries and thins paint,
// paper relief in both directions, a brush that stays loaded, and the pen, roller,
// tube and glitter at their full strength.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Fennik/Images/CImNav.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/layers/CLayer.h"
#include "tests/support/FakeClock.h"
#include "tests/tools/replay/StrokeReplay.h"
#include "tests/tools/replay/TestTool.h"
#include "tools/CAirBrushNew.h"
#include "tools/CChalkNew.h"
#include "tools/CCrayonNew.h"
#include "tools/CEraserNew.h"
#include "tools/CGlitterGun.h"
#include "tools/COilPaintNew.h"
#include "tools/CPaintRoller.h"
#include "tools/CPaletteKnifeNew.h"
#include "tools/CPenNew.h"
#include "tools/CPencilNew.h"
#include "tools/CToolProperty.h"
#include "tools/CTubeNew.h"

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
        covered += cell && int32_t(cell->colour.GetAlpha()) >= minAlpha ? 1 : 0;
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
    if (const char* folder = std::getenv("VELMORA_WRITE_PNG")) {
        EXPECT_EQ(canvas.WritePng(std::string(folder) + "/" + name + ".png"), kNoErr);
    }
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

// A tool slow enough that its painting runs past the time budget of each pointer
// sample still lays a quick flick to its end: what the budget leaves is painted
// when the stroke ends.
TEST(MediaStrokes, FlickOfASlowToolReachesItsEnd)
{
    FakeClock clock;
    CReplayToolHost host;
    CReplayCanvas canvas;
    ASSERT_EQ(canvas.Make(600, 300), kNoErr);
    CTestTool tool;
    tool.SetSize(0.5f);
    tool.onPaint = [](void* user) { static_cast<FakeClock*>(user)->AdvanceMicros(40); };
    tool.onPaintUser = &clock;
    sReplayScript script;
    script.strokes.push_back(Line(40.0f, 150.0f, 560.0f, 150.0f, 80.0, 500.0, 0.7f));
    ASSERT_EQ(ReplayStrokes(canvas, tool, script, &clock), kNoErr);
    EXPECT_GT(host.ticks, 0) << "the budget never ran out";
    const int32_t full = CoveredRows(canvas, 300, 0, 300, 128);
    ASSERT_GT(full, 5);
    int32_t whole = 0;
    for (int32_t x = 40; x <= 560; ++x)
        whole += CoveredRows(canvas, x, 0, 300, 128) * 2 >= full ? 1 : 0;
    EXPECT_GE(whole * 100, 521 * 95) << whole << " of 521 columns";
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

namespace {

// The mean change of luma between neighbouring pixels of the lit picture over r,
// across columns (x) and across rows (y).
struct sRelief
{
    double x = 0.0, y = 0.0;
};

sRelief LitRelief(CReplayCanvas& canvas, const fCRect& r)
{
    EXPECT_EQ(canvas.Render(), kNoErr);
    CImNav image(canvas.canvas.GetDisplayImage(), nullptr);
    sRelief relief;
    int32_t n = 0;
    for (int32_t y = r.top; y + 1 < r.bottom; ++y)
        for (int32_t x = r.left; x + 1 < r.right; ++x) {
            const int32_t here = Luma(image.Row(y)[x]);
            relief.x += std::abs(Luma(image.Row(y)[x + 1]) - here);
            relief.y += std::abs(Luma(image.Row(y + 1)[x]) - here);
            ++n;
        }
    relief.x /= n;
    relief.y /= n;
    return relief;
}

// Grey paint over the whole canvas whose thickness rises and falls across x
// (vertical ridges) or across y.
void PaintRidges(CReplayCanvas& canvas, bool vertical)
{
    CPaintCellNav& cells = *canvas.target.layerCells;
    for (int32_t y = 0; y < canvas.canvas.GetHeight(); ++y) {
        ASSERT_EQ(cells.MoveTo(0, y), kNoErr);
        for (int32_t x = 0; x < canvas.canvas.GetWidth(); ++x) {
            CPaintCell* cell = cells.NextCell(0);
            ASSERT_NE(cell, nullptr);
            const float phase = float(vertical ? x : y) * 6.2831853f / 12.0f;
            cell->colour = 0xFF909090u;
            cell->thickness = uint16_t(600.0f + 500.0f * std::sin(phase));
            cell->wetness = 0;
            cell->shine = 0;
        }
    }
    cells.Release();
}

} // namespace

// Relief lights in both directions: ridges running down the picture show as
// strongly as ridges running across it, and the woven paper shows its weave
// rather than rows.
TEST(MediaStrokes, ReliefLightsInBothDirections)
{
    sRelief across, down;
    for (const bool vertical : {false, true}) {
        CReplayCanvas canvas;
        ASSERT_EQ(canvas.Make(96, 96), kNoErr);
        PaintRidges(canvas, vertical);
        const sRelief relief = LitRelief(canvas, {8, 8, 88, 88});
        (vertical ? down : across) = relief;
        MaybeWritePng(canvas, vertical ? "ridges_vertical" : "ridges_horizontal");
    }
    // Vertical ridges change along x and not along y, and as strongly as
    // horizontal ridges change along y.
    EXPECT_LT(down.y, 0.1);
    EXPECT_LT(across.x, 0.1);
    EXPECT_GT(down.x, across.y * 0.6) << "vertical " << down.x << ", horizontal " << across.y;

    CReplayCanvas paper;
    ASSERT_EQ(paper.Make(256, 256, std::string(VELMORA_SOURCE_DIR) + "/resources/Canvases/CanvasWeave.png"),
              kNoErr);
    const sRelief weave = LitRelief(paper, {0, 0, 256, 256});
    MaybeWritePng(paper, "weave");
    EXPECT_GT(weave.x, weave.y * 0.6) << "weave across " << weave.x << ", down " << weave.y;
}

namespace {

class COilProbe : public COilPaintNew
{
public:
    using CToolBase::mCurrentEdge;
    using CToolBase::mNeedsReload;
};

} // namespace

// The oil brush's reload at a stroke's start, with the loading rules as they are
// specified: a brush that is not marked for reloading keeps what it carries and
// moves a fifth (50 / 256) toward the colour, its cover restored only when it is
// not cleaned on reload; a colour or settings change reloads it whole. A brush
// that ran dry in one stroke so lays pale paint in the next.
TEST(MediaStrokes, OilReloadFollowsTheLoadingRules)
{
    CReplayToolHost host;
    host.colour = 0xFF203060u;
    const CPixel carried = 0x28C0C0C0u; // pale, nearly spent paint
    struct sCase
    {
        int32_t cleanOnReload, needsReload;
        uint32_t expected;
    };
    CPixel lerped = carried;
    LerpPixelAlpha(lerped, host.colour, 50);
    const sCase cases[] = {
        {1, 0, uint32_t(lerped)},
        {0, 0, (uint32_t(lerped) & 0xFFFFFFu) | 0xFF000000u},
        {1, 1, 0xFF203060u},
    };
    for (const sCase& c : cases) {
        COilProbe oil;
        oil.SetCleanOnReload(c.cleanOnReload);
        oil.mNeedsReload = c.needsReload;
        for (CBrushSample& sample : oil.mCurrentEdge.samples)
            sample.colour = carried;
        oil.LoadBrush();
        EXPECT_EQ(uint32_t(oil.mCurrentEdge.samples[60].colour), c.expected)
            << "clean " << c.cleanOnReload << " reload " << c.needsReload;
        EXPECT_EQ(oil.mCurrentEdge.samples[60].load, uint16_t(std::lround(0.25 * 55000.0)));
    }
}

// The pen lays its ink at its set strength: each deposit is capped at
// alpha 210, so a line's core over white paper holds 210 of the ink (the ink
// seen at about four fifths); the pure-ink flag lays it at full strength. Its
// width follows the pressure by the pressure response, so a line drawn at one
// pressure keeps one width.
TEST(MediaStrokes, PenLaysInkAtItsSpecifiedStrength)
{
    for (const bool pure : {false, true}) {
        FakeClock clock;
        CReplayToolHost host;
        CReplayCanvas canvas;
        ASSERT_EQ(canvas.Make(600, 300), kNoErr);
        CPenNew pen;
        pen.ResetSettings();
        pen.SetProperty(kPropPureInk, pure ? 1.0f : 0.0f);
        pen.SetSize(0.3f);
        sReplayScript script;
        script.strokes.push_back(Line(40.0f, 150.0f, 560.0f, 150.0f, 2000.0, 100.0, 0.7f));
        ASSERT_EQ(ReplayStrokes(canvas, pen, script, &clock), kNoErr);
        CPaintCellNav& cells = *canvas.target.layerCells;
        for (const int32_t x : {150, 300, 450}) {
            const CPaintCell* core = cells.MoveToCached(x, 150);
            ASSERT_NE(core, nullptr);
            EXPECT_EQ(core->colour.GetAlpha(), pure ? 255u : 210u) << "pure " << pure << " at " << x;
            EXPECT_EQ(uint32_t(core->colour) & 0xFFFFFFu, 0x203060u);
        }
        cells.Release();
        // (1 - sqrt(1 - 0.49) / 2) x 0.31 x 50 pixels wide, edges one pixel soft
        // (pure ink's profile lays a narrower core).
        const int32_t expected = int32_t(std::lround((1.0 - std::sqrt(0.51) * 0.5) * 0.31 * 50.0));
        if (!pure) {
            EXPECT_NEAR(CoveredRows(canvas, 300, 100, 200, 1), expected, 1);
        }
    }
}

// A freshly loaded roller lays a coat in its first pass (more than half the
// colour over white) and hides the paper after a few passes, though its samples
// carry only the fifth of the colour that one load tints them by.
TEST(MediaStrokes, RollerCoatsInItsFirstPass)
{
    FakeClock clock;
    CReplayToolHost host;
    host.colour = 0xFF203060u;
    CReplayCanvas canvas;
    ASSERT_EQ(canvas.Make(400, 200), kNoErr);
    CPaintRoller roller;
    roller.ResetSettings();
    roller.SetSize(0.12f);
    int32_t previous = 0;
    for (int32_t pass = 0; pass < 3; ++pass) {
        sReplayScript script;
        script.strokes.push_back(Line(40.0f, 100.0f, 360.0f, 100.0f, 1200.0, 100.0, 0.7f, 2000.0 * pass));
        ASSERT_EQ(ReplayStrokes(canvas, roller, script, &clock), kNoErr);
        const CPaintCell* cell = canvas.target.layerCells->MoveToCached(200, 100);
        ASSERT_NE(cell, nullptr);
        const int32_t alpha = int32_t(cell->colour.GetAlpha());
        canvas.target.layerCells->Release();
        EXPECT_GT(alpha, previous) << "pass " << pass;
        if (pass == 0) {
            EXPECT_GE(alpha, 128);
        }
        if (pass == 2) {
            EXPECT_GE(alpha, 230);
        }
        previous = alpha;
    }
    MaybeWritePng(canvas, "roller_passes");
}

// The tube's ribbon is the thickest impasto, raised and lit: across a level
// ribbon the lit picture runs from a highlight on its upper flank to a shadow on
// its lower one, and a slanting ribbon's edges are anti-aliased, some cells of
// every row along its edge only partly covered.
TEST(MediaStrokes, TubeRibbonIsRaisedLitAndSmooth)
{
    FakeClock clock;
    CReplayToolHost host;
    CReplayCanvas canvas;
    ASSERT_EQ(canvas.Make(400, 300), kNoErr);
    CTubeNew tube;
    tube.ResetSettings();
    tube.SetSize(0.4f);
    sReplayScript script;
    script.strokes.push_back(Line(40.0f, 60.0f, 360.0f, 60.0f, 1500.0, 100.0, 0.7f));
    script.strokes.push_back(Line(40.0f, 120.0f, 300.0f, 250.0f, 1500.0, 100.0, 0.7f, 3000.0));
    ASSERT_EQ(ReplayStrokes(canvas, tube, script, &clock), kNoErr);
    MaybeWritePng(canvas, "tube_ribbons");

    // The crest stands at least 20 thickness units a pixel of width high.
    const float width = tube.GetBrushWidth(0.7f);
    CPaintCellNav& cells = *canvas.target.layerCells;
    const CPaintCell* crest = cells.MoveToCached(200, 60);
    ASSERT_NE(crest, nullptr);
    EXPECT_GE(float(crest->thickness), 20.0f * width);

    // Rows 150..200 cross the slanting ribbon's lower edge once each.
    int32_t softRows = 0;
    for (int32_t y = 150; y < 200; ++y) {
        bool soft = false;
        for (int32_t x = 0; x < 400; ++x) {
            const CPaintCell* cell = cells.MoveToCached(x, y);
            const int32_t alpha = cell ? int32_t(cell->colour.GetAlpha()) : 0;
            soft = soft || (alpha >= 32 && alpha <= 224);
        }
        softRows += soft ? 1 : 0;
    }
    cells.Release();
    EXPECT_EQ(softRows, 50);

    ASSERT_EQ(canvas.Render(), kNoErr);
    CImNav image(canvas.canvas.GetDisplayImage(), nullptr);
    int32_t brightest = 0, darkest = 256, top = 0, bottom = 0;
    for (int32_t y = 60 - int32_t(width / 2.0f) + 1; y < 60 + int32_t(width / 2.0f); ++y) {
        const int32_t luma = Luma(image.Row(y)[200]);
        if (luma > brightest)
            brightest = luma, top = y;
        if (luma < darkest)
            darkest = luma, bottom = y;
    }
    const int32_t flat = Luma(image.Row(60)[200]);
    EXPECT_GE(brightest - flat, 40) << "no highlight";
    EXPECT_LT(top, 60);
    EXPECT_GT(bottom, 60);
}

// Glitter flakes have a size, a soft edge and a highlight: the flakes (groups of
// touching painted cells) average several cells, a good share of their cells
// are only partly covered, and most flakes light up somewhere well above their
// own colour.
TEST(MediaStrokes, GlitterFlakesHaveSizeSoftEdgesAndGlints)
{
    FakeClock clock;
    CReplayToolHost host;
    host.colour = 0xFF2A8C6Eu;
    constexpr int32_t kW = 400, kH = 200;
    CReplayCanvas canvas;
    ASSERT_EQ(canvas.Make(kW, kH), kNoErr);
    CGlitterGun glitter;
    glitter.ResetSettings();
    glitter.SetSize(0.3f);
    sReplayScript script;
    script.strokes.push_back(Line(40.0f, 100.0f, 360.0f, 100.0f, 1500.0, 100.0, 0.7f));
    ASSERT_EQ(ReplayStrokes(canvas, glitter, script, &clock), kNoErr);
    MaybeWritePng(canvas, "glitter");
    ASSERT_EQ(canvas.Render(), kNoErr);
    CImNav image(canvas.canvas.GetDisplayImage(), nullptr);

    std::vector<CPaintCell> cells(size_t(kW * kH));
    CPaintCellNav& nav = *canvas.target.layerCells;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            if (const CPaintCell* cell = nav.MoveToCached(x, y))
                cells[size_t(y * kW + x)] = *cell;
    nav.Release();

    std::vector<bool> seen(cells.size(), false);
    int32_t flakes = 0, painted = 0, partial = 0, glinting = 0;
    for (int32_t start = 0; start < kW * kH; ++start) {
        if (seen[size_t(start)] || cells[size_t(start)].colour.GetAlpha() == 0)
            continue;
        // One flake: a flood fill over touching painted cells.
        std::vector<int32_t> todo{start};
        seen[size_t(start)] = true;
        int32_t brightest = 0, colourLuma = 0, opaque = 0;
        while (!todo.empty()) {
            const int32_t at = todo.back();
            todo.pop_back();
            const int32_t x = at % kW, y = at / kW;
            const CPaintCell& cell = cells[size_t(at)];
            ++painted;
            const int32_t alpha = int32_t(cell.colour.GetAlpha());
            partial += alpha < 224 ? 1 : 0;
            if (alpha >= 224) {
                colourLuma = std::max(colourLuma, Luma(cell.colour));
                ++opaque;
            }
            brightest = std::max(brightest, Luma(image.Row(y)[x]));
            for (const int32_t next : {at - 1, at + 1, at - kW, at + kW})
                if (next >= 0 && next < kW * kH && !seen[size_t(next)] &&
                    cells[size_t(next)].colour.GetAlpha() != 0 && std::abs(next % kW - x) <= 1) {
                    seen[size_t(next)] = true;
                    todo.push_back(next);
                }
        }
        ++flakes;
        glinting += opaque > 0 && brightest >= std::min(colourLuma + 40, 250) ? 1 : 0;
    }
    ASSERT_GT(flakes, 20);
    EXPECT_GE(painted, flakes * 6) << painted << " cells in " << flakes << " flakes";
    EXPECT_GE(partial * 4, painted) << partial << " of " << painted << " cells partly covered";
    EXPECT_GE(glinting * 2, flakes) << glinting << " of " << flakes << " flakes glint";
}

namespace {

// A band of the contact sheet: underpaint wet from x 300, dry from x 600.
void SheetUnderpaint(CReplayCanvas& canvas, int32_t top, int32_t height)
{
    CPaintCellNav& cells = *canvas.target.layerCells;
    for (int32_t y = top + 4; y < top + height - 4; ++y) {
        ASSERT_EQ(cells.MoveTo(300, y), kNoErr);
        for (int32_t x = 300; x < 880; ++x) {
            CPaintCell* cell = cells.NextCell(0);
            ASSERT_NE(cell, nullptr);
            const bool wet = x < 600;
            cell->colour = wet ? 0xFFE8C33Au : 0xFFB0302Au;
            cell->thickness = uint16_t(30 + ((x * 7 + y * 13) % 23));
            cell->wetness = wet ? 0xFFFF : 0;
            cell->shine = 200;
        }
    }
    cells.Release();
}

// The four strokes of the sheet in a band: a slow line, a fast flick, an S curve
// with pressure rising and falling, and a cross-hatch.
sReplayScript SheetStrokes(int32_t top, double startMs)
{
    sReplayScript script;
    const float y = float(top);
    script.strokes.push_back(Line(30.0f, y + 16.0f, 860.0f, y + 16.0f, 2500.0, 100.0, 0.7f, startMs));
    script.strokes.push_back(Line(30.0f, y + 42.0f, 860.0f, y + 42.0f, 120.0, 125.0, 0.7f, startMs + 3000.0));
    std::vector<sReplaySample> curve;
    for (int32_t i = 0; i <= 200; ++i) {
        const float t = float(i) / 200.0f;
        sReplaySample sample;
        sample.timeMs = startMs + 4000.0 + 10.0 * i;
        sample.point = CStrokePoint(30.0f + 830.0f * t, y + 78.0f + 18.0f * std::sin(t * 12.566371f),
                                    0.1f + 0.9f * std::sin(t * 3.1415927f), 1.0f, 0.0f, 0);
        curve.push_back(sample);
    }
    script.strokes.push_back(curve);
    double at = startMs + 7000.0;
    for (int32_t k = 0; k < 3; ++k, at += 800.0)
        script.strokes.push_back(Line(30.0f, y + 110.0f + 12.0f * float(k), 860.0f,
                                      y + 110.0f + 12.0f * float(k), 900.0, 100.0, 0.6f, at));
    for (float x = 60.0f; x < 860.0f; x += 50.0f, at += 500.0)
        script.strokes.push_back(Line(x, y + 100.0f, x, y + 144.0f, 300.0, 100.0, 0.6f, at));
    return script;
}

} // namespace

// Every tool's four strokes over bare paper and wet and dry underpaint, on
// smooth and on woven paper, written as one sheet a paper for a person to look
// at when VELMORA_WRITE_PNG names a folder.
TEST(MediaStrokes, ContactSheetOfEveryTool)
{
    const char* folder = std::getenv("VELMORA_WRITE_PNG");
    if (!folder || !*folder)
        GTEST_SKIP() << "set VELMORA_WRITE_PNG to a folder to write the sheets";
    struct sSheetTool
    {
        const char* name;
        std::function<CToolBase*()> make;
        float size;
        float knifeMode = -1.0f; // set after the reset when not negative
    };
    const sSheetTool tools[] = {
        {"pencil", [] { return new CPencilNew; }, 0.3f},
        {"pen", [] { return new CPenNew; }, 0.3f},
        {"crayon", [] { return new CCrayonNew; }, 0.3f},
        {"chalk", [] { return new CChalkNew; }, 0.3f},
        {"eraser", [] { return new CEraserNew; }, 0.3f},
        {"oil", [] { return new COilPaintNew; }, 0.15f},
        {"tube", [] { return new CTubeNew; }, 0.15f},
        {"roller", [] { return new CPaintRoller; }, 0.05f},
        {"knife", [] { return new CPaletteKnifeNew; }, 0.15f},
        {"smudge", [] { return new CPaletteKnifeNew; }, 0.12f, 2.0f},
        {"airbrush", [] { return new CAirBrushNew; }, 0.15f},
        {"glitter", [] { return new CGlitterGun; }, 0.2f},
    };
    constexpr int32_t kBand = 150, kW = 900;
    const int32_t count = int32_t(sizeof tools / sizeof tools[0]);
    const struct
    {
        const char* name;
        const char* grain;
        float depth;
    } papers[] = {{"smooth", "FineWatercolour.png", 0.15f}, {"weave", "CanvasWeave.png", 0.7f}};
    for (const auto& paper : papers) {
        FakeClock clock;
        CReplayToolHost host;
        host.colour = 0xFF203060u;
        host.finish = 0.3f;
        CReplayCanvas canvas;
        ASSERT_EQ(canvas.Make(kW, kBand * count,
                              std::string(VELMORA_SOURCE_DIR) + "/resources/Canvases/" + paper.grain),
                  kNoErr);
        auto* layer = static_cast<CLayer*>(canvas.canvas.GetLayerManager()->GetLayer(0));
        layer->SetGrainValue2(paper.depth);
        canvas.target.grainDepth = int32_t(std::lround(paper.depth * 512.0f));
        for (int32_t t = 0; t < count; ++t) {
            SheetUnderpaint(canvas, t * kBand, kBand);
            std::unique_ptr<CToolBase> tool(tools[t].make());
            tool->ResetSettings();
            if (tools[t].knifeMode >= 0.0f)
                tool->SetProperty(kPropKnifeMode, tools[t].knifeMode);
            tool->SetSize(tools[t].size);
            ASSERT_EQ(ReplayStrokes(canvas, *tool, SheetStrokes(t * kBand, 20000.0 * t), &clock), kNoErr)
                << tools[t].name;
        }
        EXPECT_EQ(canvas.WritePng(std::string(folder) + "/tools_" + paper.name + ".png"), kNoErr);
    }
}
