// The oil brush, the paint roller and the palette knife paint whole rows of cells at
// a time, with a loop for each kind of segment. Beside the cells golden, these
// strokes reach the kinds it does not: single dabs, sharp corners (the overshoot,
// the restart behind the corner and the mirrored brush after it) and rows broken
// by a closed stencil; and the knife, which the cells golden leaves out. The cells
// they leave must stay exactly as recorded. VELMORA_WRITE_GOLDEN prints the hashes.

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <string>

#include "Fennik/Compositing/ValueNoise.h"
#include "tests/support/FakeClock.h"
#include "tests/tools/replay/StrokeReplay.h"
#include "tests/tools/replay/ToolGolden.h"
#include "tools/COilPaintNew.h"
#include "tools/CPaintRoller.h"
#include "tools/CPaletteKnifeNew.h"
#include "tools/CToolProperty.h"

namespace {

constexpr int32_t kWidth = 360, kHeight = 240;
constexpr float kSizes[3] = {0.04f, 0.3f, 0.85f};

struct sRowTool
{
    const char* name;
    CToolBase* (*make)();
    int32_t knifeMode;  // -1: not the knife
    uint64_t golden[3]; // per size of kSizes, recorded before the rows had loops of their own
};

const sRowTool kTools[] = {
    {"oil",
     []() -> CToolBase* { return new COilPaintNew; },
     -1,
     {0xD4C284C7D069D0E1ull, 0x0189E6269F78FD75ull, 0xB4D8120BD358FCCCull}},
    {"roller",
     []() -> CToolBase* { return new CPaintRoller; },
     -1,
     {0x8258107401E7A654ull, 0x4AEA198306A4D237ull, 0xEB5A215329B4223Eull}},
    {"knife",
     []() -> CToolBase* { return new CPaletteKnifeNew; },
     0,
     {0x3E4876E5D281092Eull, 0x72012100327762C8ull, 0x220214CFB9A6E405ull}},
    {"knife blade 1",
     []() -> CToolBase* { return new CPaletteKnifeNew; },
     1,
     {0x902821C18D31DAC2ull, 0x9606B22AD0D2D4BEull, 0xE430705A39B18311ull}},
};

sReplaySample Sample(double ms, float x, float y, float pressure)
{
    sReplaySample s;
    s.timeMs = ms;
    s.point = CStrokePoint(x, y, pressure, 1.0f, 0.0f, 0);
    return s;
}

// A zigzag that turns back on itself at each corner, across bare, wet and dry paint.
std::vector<sReplaySample> Zigzag(double startMs)
{
    std::vector<sReplaySample> stroke;
    const float corners[][2] = {{20, 30}, {300, 60}, {40, 100}, {330, 150}, {60, 190}, {340, 220}};
    double ms = startMs;
    for (size_t c = 0; c + 1 < std::size(corners); ++c)
        for (int32_t i = 0; i < 12; ++i) {
            const float t = float(i) / 12.0f;
            const float x = corners[c][0] + t * (corners[c + 1][0] - corners[c][0]);
            const float y = corners[c][1] + t * (corners[c + 1][1] - corners[c][1]);
            stroke.push_back(Sample(ms, x, y, 0.3f + 0.6f * t));
            ms += 20.0;
        }
    stroke.push_back(Sample(ms, corners[5][0], corners[5][1], 0.5f));
    return stroke;
}

uint64_t StrokeHash(const sRowTool& entry, float size)
{
    FakeClock clock;
    CReplayToolHost host;
    host.colour = 0xFF9A4E1Fu;
    host.finish = 0.7f;
    CReplayCanvas canvas;
    EXPECT_EQ(MakeWeaveCanvas(canvas, kWidth, kHeight, 0.45f), kNoErr);
    const CRandomState seed{7, 11};
    Underpaint(canvas, kWidth, kHeight, {0xFF3AC3E8u, 0xA02A30B0u, 120, 200},
               [&](int32_t x, int32_t y) { return 10 + (LatticeNoise(&seed, x << 12, y << 13) >> 9); });
    std::unique_ptr<CToolBase> tool(entry.make());
    tool->ResetSettings();
    if (entry.knifeMode >= 0)
        tool->SetProperty(kPropKnifeMode, float(entry.knifeMode));
    tool->SetSize(size);

    sReplayScript script;
    script.width = kWidth;
    script.height = kHeight;
    script.strokes.push_back(Zigzag(0.0));
    // Clicks: a lone sample, and two samples a pixel apart, on bare, wet and dry paint.
    script.strokes.push_back({Sample(2000.0, 60.0f, 120.0f, 0.8f)});
    script.strokes.push_back({Sample(2500.0, 250.0f, 70.0f, 0.5f)});
    script.strokes.push_back({Sample(3000.0, 280.0f, 180.0f, 1.0f), Sample(3005.0, 281.0f, 180.0f, 0.9f)});
    EXPECT_EQ(ReplayStrokes(canvas, *tool, script, &clock), kNoErr);

    // Under a stencil whose closed stripes break every row, and a click under it.
    sReplayScript masked;
    masked.width = kWidth;
    masked.height = kHeight;
    std::vector<sReplaySample> wave;
    for (int32_t i = 0; i <= 60; ++i)
        wave.push_back(Sample(5000.0 + 5.0 * i, 15.0f + 5.5f * float(i),
                              120.0f + 50.0f * std::sin(float(i) * 0.2f),
                              0.4f + 0.5f * std::fabs(std::sin(float(i) * 0.07f))));
    masked.strokes.push_back(wave);
    masked.strokes.push_back({Sample(7000.0, 200.0f, 150.0f, 0.7f)});
    EXPECT_EQ(
        ReplayUnderStencil(canvas, *tool, masked, &clock,
                           [](int32_t x, int32_t y) {
                               return (x / 7) % 3 == 0 ? 255 : (x / 7) % 3 == 1 ? (x * 5 + y * 11) & 0xFF : 0;
                           }),
        kNoErr);
    return HashReplayCells(canvas, 0, kWidth, kHeight);
}

} // namespace

TEST(ToolRowsGolden, DabsCornersAndStencilledRowsLeaveTheRecordedCells)
{
    for (const sRowTool& entry : kTools)
        ExpectRecordedHashes(entry, kSizes, StrokeHash);
}
