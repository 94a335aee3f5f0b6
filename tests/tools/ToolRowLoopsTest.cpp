// The crayon, chalk, tube, oil brush and pen paint their rows in loops of their own.
// Each must leave exactly the cells its PaintCell leaves one cell at a time, also
// on the paths the golden strokes do not take: a mirrored brush, single dabs,
// sharp corners. The oil's rows share a brush run held for their whole quad.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "painting/cells/CPaintCellNav.h"
#include "tests/support/FakeClock.h"
#include "tests/tools/replay/StrokeReplay.h"
#include "tests/tools/replay/ToolGolden.h"
#include "tools/CChalkNew.h"
#include "tools/CCrayonNew.h"
#include "tools/COilPaintNew.h"
#include "tools/CPenNew.h"
#include "tools/CTubeNew.h"

namespace {

constexpr int32_t kWidth = 320, kHeight = 240;

// The tool's own row loop, noting the kinds of segment it paints.
template <typename Tool>
class CRowLoop : public Tool
{
public:
    void PaintRow(const sCellRow& row) override
    {
        kinds.insert(this->GetSegmentKind());
        Tool::PaintRow(row);
    }
    std::set<int32_t> kinds;
};

// The same tool painting every cell through PaintCell.
template <typename Tool>
class CCellByCell : public Tool
{
public:
    void PaintRow(const sCellRow& row) override { PaintRowOf<Tool>(this, row); }
};

// Wet paint on the top half of the right side, dry below it, bare paper on the left.
void PaintUnder(CReplayCanvas& canvas)
{
    Underpaint(canvas, kWidth, kHeight, {0xFFE8C33Au, 0xA0B0302Au, 150, 60},
               [](int32_t x, int32_t y) { return 40 + ((x * 13 + y * 7) & 63); });
}

sReplayScript Script()
{
    sReplayScript script;
    script.width = kWidth;
    script.height = kHeight;
    double ms = 0.0;
    auto add = [&](std::vector<CStrokePoint> points) {
        std::vector<sReplaySample> stroke;
        for (const CStrokePoint& p : points) {
            stroke.push_back({ms, p});
            ms += 5.0;
        }
        script.strokes.push_back(stroke);
        ms += 500.0;
    };
    // A wave across wet, dry and bare paper, the pressure rising and falling.
    std::vector<CStrokePoint> wave;
    for (int32_t i = 0; i <= 60; ++i) {
        const float t = float(i) / 60.0f;
        wave.emplace_back(20.0f + 280.0f * t, 120.0f + 60.0f * std::sin(t * 8.0f),
                          0.15f + 0.85f * std::sin(t * 3.1415927f), 1.0f, 0.0f, 0);
    }
    add(wave);
    // Two sharp turns.
    std::vector<CStrokePoint> zigzag;
    for (int32_t i = 0; i <= 30; ++i)
        zigzag.emplace_back(40.0f + 8.0f * float(i), 40.0f + 3.0f * float(i), 0.8f, 1.0f, 0.0f, 0);
    for (int32_t i = 1; i <= 20; ++i)
        zigzag.emplace_back(280.0f - 9.0f * float(i), 130.0f - 4.0f * float(i), 0.6f, 1.0f, 0.0f, 0);
    for (int32_t i = 1; i <= 20; ++i)
        zigzag.emplace_back(100.0f + 9.0f * float(i), 50.0f + 8.0f * float(i), 0.9f, 1.0f, 0.0f, 0);
    add(zigzag);
    // Single dabs on bare, wet and dry paint.
    for (const float x : {60.0f, 220.0f, 250.0f}) {
        const float y = x < 240.0f ? 60.0f : 190.0f;
        add({CStrokePoint(x, y, 0.9f, 1.0f, 0.0f, 0), CStrokePoint(x, y, 0.9f, 1.0f, 0.0f, 0)});
    }
    return script;
}

// The hash of the cells the tool leaves after the script, mirrored or not; the
// tool is made after the fake clock, whose time its timers keep.
template <typename Tool>
uint64_t PaintedHash(float size, bool mirrored, std::set<int32_t>* kinds = nullptr)
{
    FakeClock clock;
    CReplayToolHost host;
    host.colour = 0xE01F4E9Au;
    host.finish = 0.7f;
    CReplayCanvas canvas;
    EXPECT_EQ(MakeWeaveCanvas(canvas, kWidth, kHeight), kNoErr);
    PaintUnder(canvas);
    Tool tool;
    tool.ResetSettings();
    tool.SetSize(size);
    tool.SetMirrored(mirrored ? 1 : 0);
    EXPECT_EQ(ReplayStrokes(canvas, tool, Script(), &clock), kNoErr);
    if constexpr (requires { tool.kinds; })
        if (kinds)
            kinds->insert(tool.kinds.begin(), tool.kinds.end());
    return HashReplayCells(canvas, 0, kWidth, kHeight);
}

uint64_t UnpaintedHash()
{
    CReplayToolHost host;
    CReplayCanvas canvas;
    EXPECT_EQ(canvas.Make(kWidth, kHeight), kNoErr);
    PaintUnder(canvas);
    return HashReplayCells(canvas, 0, kWidth, kHeight);
}

template <typename Tool>
void ExpectRowsAsCells(const char* name)
{
    const uint64_t unpainted = UnpaintedHash();
    std::set<int32_t> kinds;
    for (const float size : {0.04f, 0.5f, 1.0f})
        for (const bool mirrored : {false, true}) {
            const uint64_t fast = PaintedHash<CRowLoop<Tool>>(size, mirrored, &kinds);
            EXPECT_NE(fast, unpainted) << name << " size " << size;
            EXPECT_EQ(fast, PaintedHash<CCellByCell<Tool>>(size, mirrored))
                << name << " size " << size << (mirrored ? " mirrored" : "");
        }
    // The script reaches every kind of segment the row loops treat apart.
    for (const int32_t kind : {kSegmentOrdinary, kSegmentFirst, kSegmentLast, kSegmentCornerOvershoot,
                               kSegmentAfterCorner, kSegmentDab})
        EXPECT_TRUE(kinds.count(kind)) << name << " never painted segment kind " << kind;
}

} // namespace

TEST(ToolRowLoops, EachLeavesTheCellsOfItsPaintCell)
{
    ExpectRowsAsCells<CCrayonNew>("crayon");
    ExpectRowsAsCells<CChalkNew>("chalk");
    ExpectRowsAsCells<CTubeNew>("tube");
    ExpectRowsAsCells<COilPaintNew>("oil");
    ExpectRowsAsCells<CPenNew>("pen");
}
