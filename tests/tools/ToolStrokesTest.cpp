// Seeded strokes of the knife, smudge, airbrush and glitter gun over wet and dry
// oil paint: golden hashes of the cells they leave, and (with VELMORA_WRITE_PNG
// naming a folder) a contact sheet for a person to look at.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "tests/support/FakeClock.h"
#include "tests/tools/replay/StrokeReplay.h"
#include "tools/CAirBrushNew.h"
#include "tools/CGlitterGun.h"
#include "tools/COilPaintNew.h"
#include "tools/CPaletteKnifeNew.h"

namespace {

constexpr int32_t kSheetWidth = 900;
constexpr int32_t kRowHeight = 110;

// The underpaint of a row: upright bands of three colours with ridged relief,
// wet on the left half of the sheet and dry on the right.
void PaintUnderpaint(CReplayCanvas& replay, int32_t top, int32_t height)
{
    static const uint32_t kColours[3] = {0xFFC8402Cu, 0xFFE8C040u, 0xFF2C5CA8u};
    CPaintCellNav& nav = *replay.target.layerCells;
    for (int32_t y = top + 10; y < top + height - 10; ++y) {
        ASSERT_EQ(nav.MoveTo(0, y), kNoErr);
        for (int32_t x = 0; x < kSheetWidth; ++x) {
            CPaintCell cell{};
            cell.colour = kColours[(x / 36) % 3];
            cell.thickness = uint16_t(180 + 120 * std::sin(float(x) * 0.35f + float(y) * 0.05f));
            cell.wetness = x < kSheetWidth / 2 ? 0xFFFF : 0;
            cell.shine = 160;
            cell.finish = 40;
            nav.SetCell(&cell);
        }
    }
    nav.Release();
}

// The underpaint of a row laid with the oil brush: upright strokes of three colours
// side by side; afterwards the right half of the sheet is left to dry.
void PaintOilUnderpaint(CReplayCanvas& replay, CReplayToolHost& host, FakeClock& clock, double& timeMs,
                        int32_t top, int32_t height)
{
    static const uint32_t kColours[3] = {0xFFC8402Cu, 0xFFE8C040u, 0xFF2C5CA8u};
    COilPaintNew oil;
    oil.ResetSettings();
    oil.SetSize(0.22f);
    int32_t n = 0;
    for (int32_t x = 14; x < kSheetWidth; x += 26, ++n) {
        host.colour = CPixel(kColours[n % 3]);
        oil.HandleMessage(kMsgColour, nullptr, 0, 1);
        sReplayScript script;
        script.width = kSheetWidth;
        script.strokes.emplace_back();
        int32_t i = 0;
        for (float y = float(top + 12); y <= float(top + height - 12); y += 5.0f, ++i) {
            sReplaySample sample;
            sample.timeMs = timeMs + 8.0 * i;
            sample.point =
                CStrokePoint(float(x) + 3.0f * std::sin(y * 0.07f + float(n)), y, 0.8f, 1.0f, 0.0f, 0);
            script.strokes.back().push_back(sample);
        }
        ASSERT_EQ(ReplayStrokes(replay, oil, script, &clock), kNoErr);
        timeMs += 2000.0;
    }
    CPaintCellNav& nav = *replay.target.layerCells;
    for (int32_t y = top; y < top + height; ++y) {
        ASSERT_EQ(nav.MoveTo(kSheetWidth / 2, y), kNoErr);
        for (int32_t x = kSheetWidth / 2; x < kSheetWidth; ++x)
            if (CPaintCell* cell = nav.NextCell(1))
                cell->wetness = 0;
    }
    nav.Release();
}

// A stroke across the sheet at a row's middle: pressure rising, then easing off,
// one sample every 8 ms and 7 pixels.
sReplayScript RowStroke(int32_t top, double startMs = 0.0)
{
    sReplayScript script;
    script.width = kSheetWidth;
    script.strokes.emplace_back();
    const float y = float(top) + float(kRowHeight) * 0.5f;
    int32_t i = 0;
    for (float x = 40.0f; x <= 860.0f; x += 7.0f, ++i) {
        sReplaySample sample;
        sample.timeMs = startMs + 8.0 * i;
        const float t = (x - 40.0f) / 820.0f;
        sample.point = CStrokePoint(x, y + 10.0f * std::sin(t * 6.2831855f),
                                    0.35f + 0.6f * std::sin(t * 3.1415927f), 1.0f, 0.0f, 0);
        script.strokes.back().push_back(sample);
    }
    return script;
}

// The hash of a row band of the layer. This sheet's goldens were taken from
// another FNV offset basis than the usual one.
uint64_t HashCells(CReplayCanvas& replay, int32_t top, int32_t height)
{
    return HashReplayCells(replay, top, kSheetWidth, height, 1469598103934665603ull);
}

struct sSheetRow
{
    const char* what;
    CToolBase* tool;
    uint64_t golden;
};

} // namespace

TEST(ToolStrokes, ContactSheetOverWetAndDryPaint)
{
    FakeClock clock;
    CReplayToolHost host;
    host.colour = CPixel(0xFF2A8C6Eu);
    host.finish = 0.5f;

    CPaletteKnifeNew blade0, blade1, smudge;
    blade1.SetProperty(kPropKnifeMode, 1.0f);
    smudge.SetProperty(kPropKnifeMode, 2.0f);
    CAirBrushNew airbrush;
    CGlitterGun glitter;
    blade0.SetSize(0.3f);
    blade1.SetSize(0.3f);
    smudge.SetSize(0.2f);
    airbrush.SetSize(0.25f);
    glitter.SetSize(0.35f);

    const sSheetRow rows[] = {
        {"knife blade 0", &blade0, 0x0c0e5aef4babdc5cull},
        {"knife blade 1", &blade1, 0x74679035a28ad835ull},
        {"knife mode 2 (smudge)", &smudge, 0x64d5483857587cc5ull},
        {"airbrush", &airbrush, 0x7ff1e93036b2cbdfull},
        {"glitter", &glitter, 0x95eea0299a9469e1ull},
    };
    constexpr int32_t kRows = int32_t(sizeof rows / sizeof rows[0]);
    CReplayCanvas replay;
    ASSERT_EQ(replay.Make(kSheetWidth, kRows * kRowHeight), kNoErr);
    double timeMs = 0.0;
    for (int32_t r = 0; r < kRows; ++r)
        PaintOilUnderpaint(replay, host, clock, timeMs, r * kRowHeight, kRowHeight);
    host.colour = CPixel(0xFF2A8C6Eu);
    for (int32_t r = 0; r < kRows; ++r) {
        SCOPED_TRACE(rows[r].what);
        timeMs += 5000.0;
        ASSERT_EQ(ReplayStrokes(replay, *rows[r].tool, RowStroke(r * kRowHeight, timeMs), &clock), kNoErr);
        const uint64_t hash = HashCells(replay, r * kRowHeight, kRowHeight);
        if (std::getenv("VELMORA_WRITE_GOLDEN"))
            std::printf("%s: 0x%016llxull\n", rows[r].what, static_cast<unsigned long long>(hash));
        if (rows[r].golden) {
            EXPECT_EQ(hash, rows[r].golden);
        }
    }
    if (const char* folder = std::getenv("VELMORA_WRITE_PNG")) {
        EXPECT_EQ(replay.WritePng(std::string(folder) + "/knife_tools_sheet.png"), kNoErr);
    }
}

namespace {

// One stroke of a tool on a fresh sheet whose underpaint is wet or dry; the cell
// at (x, y) afterwards.
struct sOneStroke
{
    FakeClock clock;
    CReplayToolHost host;
    CReplayCanvas replay;

    CPaintCell Cell(int32_t x, int32_t y)
    {
        const CPaintCell* cell = replay.target.layerCells->MoveToCached(x, y);
        CPaintCell out = cell ? *cell : CPaintCell{};
        replay.target.layerCells->Release();
        return out;
    }
};

sReplayScript StillPen(float x, float y, int32_t samples)
{
    sReplayScript script;
    script.width = kSheetWidth;
    script.strokes.emplace_back();
    for (int32_t i = 0; i < samples; ++i) {
        sReplaySample sample;
        sample.timeMs = 20.0 * i;
        sample.point = CStrokePoint(x, y, 0.8f, 1.0f, 0.0f, 0);
        script.strokes.back().push_back(sample);
    }
    return script;
}

} // namespace

// The airbrush builds up while the pen stays in place.
TEST(ToolStrokes, AirbrushBuildsUpWhileThePenStays)
{
    uint32_t alpha[2] = {};
    const int32_t samples[2] = {3, 40};
    for (int32_t k = 0; k < 2; ++k) {
        sOneStroke s;
        ASSERT_EQ(s.replay.Make(kSheetWidth, kRowHeight), kNoErr);
        CAirBrushNew airbrush;
        airbrush.SetSize(0.2f);
        ASSERT_EQ(ReplayStrokes(s.replay, airbrush, StillPen(200.0f, 50.0f, samples[k]), &s.clock), kNoErr);
        alpha[k] = s.Cell(200, 50).colour.GetAlpha();
        // Thin: the mist adds little height.
        EXPECT_LT(s.Cell(200, 50).thickness, 200);
    }
    EXPECT_GT(alpha[0], 0u);
    EXPECT_GT(alpha[1], alpha[0] + 40);
}

// Dry paint does not move under the smudge; wet paint is dragged along.
TEST(ToolStrokes, SmudgeMovesOnlyWetPaint)
{
    for (int32_t wet = 0; wet < 2; ++wet) {
        sOneStroke s;
        ASSERT_EQ(s.replay.Make(kSheetWidth, kRowHeight), kNoErr);
        PaintUnderpaint(s.replay, 0, kRowHeight);
        if (!wet) {
            // Every cell dry.
            CPaintCellNav& nav = *s.replay.target.layerCells;
            for (int32_t y = 0; y < kRowHeight; ++y) {
                ASSERT_EQ(nav.MoveTo(0, y), kNoErr);
                for (int32_t x = 0; x < kSheetWidth; ++x)
                    if (CPaintCell* cell = nav.NextCell(1))
                        cell->wetness = 0;
            }
            nav.Release();
        }
        const uint64_t before = HashCells(s.replay, 0, kRowHeight);
        CSmudgeNew smudge;
        smudge.SetSize(0.2f);
        sReplayScript script = RowStroke(0);
        script.strokes.back().resize(40); // x 40..313, in the wet half
        ASSERT_EQ(ReplayStrokes(s.replay, smudge, script, &s.clock), kNoErr);
        if (wet)
            EXPECT_NE(HashCells(s.replay, 0, kRowHeight), before);
        else
            EXPECT_EQ(HashCells(s.replay, 0, kRowHeight), before);
    }
}

// Glitter flakes are opaque but for their soft rims, shiny, raised, and of
// several colours around the chosen one.
TEST(ToolStrokes, GlitterScattersVariedShinyFlakes)
{
    sOneStroke s;
    s.host.colour = CPixel(0xFF2A8C6Eu);
    ASSERT_EQ(s.replay.Make(kSheetWidth, kRowHeight), kNoErr);
    CGlitterGun glitter;
    glitter.SetSize(0.3f);
    sReplayScript script = RowStroke(0);
    ASSERT_EQ(ReplayStrokes(s.replay, glitter, script, &s.clock), kNoErr);
    int32_t flakes = 0, opaque = 0;
    uint32_t first = 0;
    bool varied = false;
    for (int32_t y = 0; y < kRowHeight; ++y)
        for (int32_t x = 0; x < kSheetWidth; ++x) {
            const CPaintCell c = s.Cell(x, y);
            if (c.colour.GetAlpha() == 0)
                continue;
            ++flakes;
            if (c.colour.GetAlpha() == 255u) {
                ++opaque;
                EXPECT_GE(c.shine, 250);
            }
            EXPECT_GE(c.thickness, 4);
            if (!first)
                first = uint32_t(c.colour);
            varied |= uint32_t(c.colour) != first;
        }
    EXPECT_GT(flakes, 200);
    EXPECT_GT(opaque * 4, flakes);
    EXPECT_TRUE(varied);
}
