// Every painting tool at three sizes strokes a fixed path over wet and dry
// underpaint on grained paper, part of it under a partly open stencil mask: the
// cells it leaves must stay exactly as they were recorded, whatever is done to
// make the tools faster. VELMORA_WRITE_GOLDEN prints the hashes.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Fennik/Compositing/ValueNoise.h"
#include "tests/support/FakeClock.h"
#include "tests/tools/replay/StrokeReplay.h"
#include "tests/tools/replay/ToolGolden.h"
#include "tools/CChalkNew.h"
#include "tools/CCrayonNew.h"
#include "tools/CEraserNew.h"
#include "tools/COilPaintNew.h"
#include "tools/CPaintRoller.h"
#include "tools/CPenNew.h"
#include "tools/CPencilNew.h"
#include "tools/CTubeNew.h"

namespace {

constexpr int32_t kWidth = 420, kHeight = 300;

struct sGoldenTool
{
    const char* name;
    CToolBase* (*make)();
    uint64_t golden[3]; // per size of kSizes, recorded before the per-cell work was sped up
};

constexpr float kSizes[3] = {0.04f, 0.3f, 0.85f};

const sGoldenTool kTools[] = {
    {"oil",
     []() -> CToolBase* { return new COilPaintNew; },
     {0xA7AE8A069355F00Cull, 0x6A6DCDB9AED23F9Cull, 0xDC0069C79D534C3Cull}},
    {"tube",
     []() -> CToolBase* { return new CTubeNew; },
     {0x8E9B496F8461B54Cull, 0x4C7E5A233601E840ull, 0x98FB1FA1384024A5ull}},
    {"roller",
     []() -> CToolBase* { return new CPaintRoller; },
     {0x2489968477F41B45ull, 0xE6F3B6EE0267A425ull, 0x91AE070C37E1143Eull}},
    {"pencil",
     []() -> CToolBase* { return new CPencilNew; },
     {0xCEFDCF4E22E5DEE9ull, 0x09684699B2F3AFFEull, 0xA9CC5534542B8E9Eull}},
    {"pen",
     []() -> CToolBase* { return new CPenNew; },
     {0x2CD62DDC047897EBull, 0x9FD05D98DAD7BC6Cull, 0xB95505A187E4F1D1ull}},
    {"crayon",
     []() -> CToolBase* { return new CCrayonNew; },
     {0x21EEFA0FB6FA2B13ull, 0xB97E48B55B2CD2A3ull, 0x304B3FF5CE4F7A13ull}},
    {"chalk",
     []() -> CToolBase* { return new CChalkNew; },
     {0x794CE3786D02A66Eull, 0xEBD6844B0EB6E723ull, 0x6B5027018FA5E732ull}},
    {"eraser",
     []() -> CToolBase* { return new CEraserNew; },
     {0x944F0984ECC9CAD4ull, 0x318C3D46582F533Bull, 0x42B2F1B82EAB6D3Eull}},
};

// A wave across the sheet with pressure rising and falling, one sample every 5 ms.
std::vector<sReplaySample> Wave(float y, float amplitude, double startMs)
{
    std::vector<sReplaySample> stroke;
    constexpr int32_t kCount = 90;
    for (int32_t i = 0; i <= kCount; ++i) {
        const float t = float(i) / float(kCount);
        sReplaySample s;
        s.timeMs = startMs + 5.0 * i;
        s.point = CStrokePoint(15.0f + t * 390.0f, y + amplitude * std::sin(t * 9.0f),
                               0.2f + 0.8f * std::sin(t * 3.1415927f), 1.0f, 0.0f, 0);
        stroke.push_back(s);
    }
    return stroke;
}

uint64_t StrokeHash(const sGoldenTool& entry, float size)
{
    FakeClock clock;
    CReplayToolHost host;
    host.colour = 0xFF1F4E9Au;
    host.finish = 0.4f;
    CReplayCanvas canvas;
    EXPECT_EQ(MakeWeaveCanvas(canvas, kWidth, kHeight, 0.6f), kNoErr);
    const CRandomState seed{3, 5};
    Underpaint(canvas, kWidth, kHeight, {0xFFE8C33Au, 0xC0B0302Au, 180, 30},
               [&](int32_t x, int32_t y) { return 20 + (LatticeNoise(&seed, x << 13, y << 12) >> 10); });
    std::unique_ptr<CToolBase> tool(entry.make());
    tool->ResetSettings();
    tool->SetSize(size);
    sReplayScript script;
    script.width = kWidth;
    script.height = kHeight;
    script.strokes.push_back(Wave(90.0f, 40.0f, 0.0));
    script.strokes.push_back(Wave(210.0f, -30.0f, 3000.0));
    EXPECT_EQ(ReplayStrokes(canvas, *tool, script, &clock), kNoErr);

    // A third stroke under a stencil: closed on the left, partly open in the middle.
    sReplayScript masked;
    masked.width = kWidth;
    masked.height = kHeight;
    masked.strokes.push_back(Wave(150.0f, 80.0f, 6000.0));
    EXPECT_EQ(ReplayUnderStencil(canvas, *tool, masked, &clock,
                                 [](int32_t x, int32_t y) {
                                     return x < 100 ? 255 : x < 300 ? (x * 7 + y * 3) & 0xFF : 0;
                                 }),
              kNoErr);
    return HashReplayCells(canvas, 0, kWidth, kHeight);
}

} // namespace

TEST(ToolCellsGolden, EveryToolLeavesTheRecordedCells)
{
    for (const sGoldenTool& entry : kTools)
        ExpectRecordedHashes(entry, kSizes, StrokeHash);
}
