#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "Fennik/Core/fMaths.h"
#include "painting/view/CCanvasView.h"
#include "tests/painting/UndoTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/tools/replay/StrokeReplay.h"
#include "tests/tools/replay/TestTool.h"

namespace {

// The test tool also notes the segment kind and mirroring of every cell it paints.
class CKindTool : public CTestTool
{
public:
    void PaintCell(CPaintCell* cell, int32_t weight, const fCRPoint& uv, int32_t coverage,
                   float width) override
    {
        kinds.insert(GetSegmentKind());
        if (GetSegmentKind() == kSegmentAfterCorner)
            mirroredAfterCorner.insert(GetMirrored());
        CTestTool::PaintCell(cell, weight, uv, coverage, width);
    }
    std::set<int32_t> kinds;
    std::set<int32_t> mirroredAfterCorner;
    using CToolBase::mPoints;
};

// A canvas of 200 × 150 with the clock made before the tool, whose timers start on it.
struct StrokeFixture : ::testing::Test
{
    FakeClock clock;
    CReplayToolHost host;
    CReplayCanvas replay;
    CKindTool tool;

    void SetUp() override { ASSERT_EQ(replay.Make(200, 150), kNoErr); }

    error Start(float x, float y, float pressure = 0.5f)
    {
        CStrokePoint p(x, y, pressure, 1.0f, 0.0f, 0);
        return tool.StartStroke(&replay.canvas, &replay.target, &p);
    }
    error Add(float x, float y, float pressure = 0.5f, int32_t throttle = 1, uint64_t stepMs = 20)
    {
        clock.AdvanceMs(stepMs);
        CStrokePoint p(x, y, pressure, 1.0f, 0.0f, 0);
        return tool.AddStrokePoint(&replay.canvas, &replay.target, &p, throttle);
    }
    error End(float x, float y, float pressure = 0.5f)
    {
        clock.AdvanceMs(20);
        CStrokePoint p(x, y, pressure, 1.0f, 0.0f, 0);
        return tool.EndStroke(&replay.canvas, &replay.target, &p);
    }
    CPaintCell Cell(int32_t x, int32_t y) const
    {
        const CPaintCell* cell = replay.target.layerCells->MoveToCached(x, y);
        return cell ? *cell : CPaintCell{};
    }
};

} // namespace

// A point is averaged with the last one (flag 0) before the distance test: a
// sample 1 pixel away lands 0.5 away, d² = 0.25, which must exceed 1 / zoom.
TEST_F(StrokeFixture, AcceptanceDistanceFollowsTheZoom)
{
    struct Case
    {
        float zoom;
        int32_t points;
    };
    for (const Case& c : {Case{1.0f, 1}, Case{4.0f, 1}, Case{8.0f, 2}}) {
        SCOPED_TRACE(c.zoom);
        replay.cview.SetZoom(c.zoom, 0);
        ASSERT_EQ(Start(50, 50), kNoErr);
        ASSERT_EQ(Add(51, 50), kNoErr);
        EXPECT_EQ(tool.GetPoints().GetCount(), c.points);
    }
}

// Within 17 ms a point is dropped unless it carries a flag and is more than 5
// pixels away.
TEST_F(StrokeFixture, AcceptanceByTime)
{
    ASSERT_EQ(Start(10, 10), kNoErr);
    ASSERT_EQ(Add(30, 10, 0.5f, 1, 5), kNoErr);
    EXPECT_EQ(tool.GetPoints().GetCount(), 1);
    clock.AdvanceMs(5);
    CStrokePoint flagged(40, 10, 0.5f, 1.0f, 0.0f, 1);
    ASSERT_EQ(tool.AddStrokePoint(&replay.canvas, &replay.target, &flagged, 1), kNoErr);
    EXPECT_EQ(tool.GetPoints().GetCount(), 2);
    EXPECT_EQ(tool.GetPoints()[1].x, 40.0f);
    // The time rule does not hold back unthrottled input.
    ASSERT_EQ(Add(60, 10, 0.5f, 0, 0), kNoErr);
    EXPECT_EQ(tool.GetPoints().GetCount(), 3);
}

// Three points or fewer make no curve point; the stroke ends in one dab at the
// firmest pressure seen.
TEST_F(StrokeFixture, ShortStrokeEndsInOneDab)
{
    ASSERT_EQ(Start(60, 60, 0.3f), kNoErr);
    ASSERT_EQ(Add(64, 60, 0.9f), kNoErr);
    ASSERT_EQ(Add(68, 60, 0.4f), kNoErr);
    EXPECT_EQ(tool.cellsPainted, 0);
    EXPECT_EQ(tool.GetSegmentsPainted(), 0);
    ASSERT_EQ(End(70, 60, 0.2f), kNoErr);
    EXPECT_EQ(tool.kinds, std::set<int32_t>{kSegmentDab});
    EXPECT_FLOAT_EQ(tool.GetMaxPressure(), 0.9f);
    EXPECT_FLOAT_EQ(tool.GetCurrentEdge().point.pressure, 0.9f);
    EXPECT_FLOAT_EQ(tool.GetPreviousEdge().point.pressure, 0.9f);
    // The dab lies at the stroke's first point.
    EXPECT_NE(Cell(60, 60).colour.GetAlpha(), 0u);
    EXPECT_EQ(tool.GetStrokeCount(), 1);
    EXPECT_EQ(tool.GetPoints().GetCount(), 0);
}

// A click of StartStroke and EndStroke alone paints its dab at the point's own
// pressure (no AddStrokePoint has set the firmest pressure).
TEST_F(StrokeFixture, BareClickUsesThePointsPressure)
{
    tool.pressureWidth = true;
    ASSERT_EQ(Start(100, 75, 0.6f), kNoErr);
    ASSERT_EQ(End(100, 75, 0.6f), kNoErr);
    EXPECT_EQ(tool.kinds, std::set<int32_t>{kSegmentDab});
    EXPECT_FLOAT_EQ(tool.GetCurrentEdge().point.pressure, 0.6f);
    EXPECT_NE(Cell(100, 75).colour.GetAlpha(), 0u);
    // Width 21 × (0.25 + 0.75 × 0.6) = 14.7: the dab stays within its half width.
    EXPECT_EQ(Cell(100, 85).colour.GetAlpha(), 0u);
}

// A stroke paints a first segment, ordinary ones and a last one, with the lead-in
// behind the first point and the end run past the last.
TEST_F(StrokeFixture, StrokePaintsItsSegments)
{
    ASSERT_EQ(Start(20, 70), kNoErr);
    for (int32_t i = 1; i <= 12; ++i)
        ASSERT_EQ(Add(20.0f + 12.0f * float(i), 70), kNoErr);
    ASSERT_EQ(End(20.0f + 12.0f * 13.0f, 70), kNoErr);
    EXPECT_TRUE(tool.kinds.count(kSegmentFirst));
    EXPECT_TRUE(tool.kinds.count(kSegmentOrdinary));
    EXPECT_TRUE(tool.kinds.count(kSegmentLast));
    EXPECT_FALSE(tool.kinds.count(kSegmentDab));
    // Half width 0.5 × (2 + 38 × 0.5) = 10.5 around y = 70.
    for (int32_t x = 40; x < 160; x += 10) {
        EXPECT_EQ(Cell(x, 70).colour.GetAlpha(), 255u) << x;
        EXPECT_EQ(Cell(x, 62).colour.GetAlpha(), 255u) << x;
        EXPECT_EQ(Cell(x, 50).colour.GetAlpha(), 0u) << x;
    }
    // The painted rows reached the display.
    EXPECT_LT(canvastest::PixelAt(replay.canvas.GetDisplayImage(), 100, 70).GetRed(), 0x80u);
    EXPECT_GT(tool.GetTravel(), 500);
    EXPECT_GT(host.cursorUpdates, 0);
}

// Doubling back marks a corner: the brush runs past it (kind 2), turns over
// (mirrored flips) and starts again behind it (kind 3).
TEST_F(StrokeFixture, DoublingBackMakesACorner)
{
    ASSERT_EQ(Start(30, 75), kNoErr);
    for (int32_t i = 1; i <= 8; ++i)
        ASSERT_EQ(Add(30.0f + 15.0f * float(i), 75), kNoErr);
    for (int32_t i = 1; i <= 8; ++i)
        ASSERT_EQ(Add(150.0f - 15.0f * float(i), 80), kNoErr);
    ASSERT_EQ(End(20, 80), kNoErr);
    EXPECT_TRUE(tool.kinds.count(kSegmentCornerOvershoot));
    EXPECT_TRUE(tool.kinds.count(kSegmentAfterCorner));
    EXPECT_EQ(tool.mirroredAfterCorner, std::set<int32_t>{1});
    EXPECT_EQ(tool.GetMirrored(), 1);
}

// A slow PaintCell: one call paints for about 31 ms of the clock, runs one tick
// and leaves the rest of the curve to the next call.
TEST_F(StrokeFixture, PaintingStopsAfterItsBudget)
{
    tool.spacing = 0.05f; // a curve point about every pixel
    ASSERT_EQ(Start(10, 70), kNoErr);
    for (float x : {50.0f, 90.0f, 130.0f})
        ASSERT_EQ(Add(x, 70, 0.5f, 0, 0), kNoErr);
    ASSERT_EQ(host.ticks, 0);
    tool.onPaintUser = &clock;
    tool.onPaint = [](void* user) { static_cast<FakeClock*>(user)->AdvanceMicros(100); };
    const uint32_t before = GetMillisecondClock();
    const int32_t segments = tool.GetSegmentsPainted();
    ASSERT_EQ(Add(170, 70, 0.5f, 0, 0), kNoErr);
    const uint32_t spent = GetMillisecondClock() - before;
    EXPECT_GE(spent, 31u);
    EXPECT_LT(spent, 40u);
    EXPECT_EQ(host.ticks, 1);
    // More curve points wait: the next call goes on painting.
    const int32_t painted = tool.GetSegmentsPainted() - segments;
    EXPECT_GT(painted, 0);
    ASSERT_EQ(Add(171, 70, 0.5f, 0, 0), kNoErr);
    EXPECT_GT(tool.GetSegmentsPainted() - segments, painted);
    EXPECT_EQ(host.ticks, 2);
}

// When painting falls behind, points pile up to 40 at most.
TEST_F(StrokeFixture, PointListHoldsFortyAtMost)
{
    tool.spacing = 0.05f;
    tool.onPaintUser = &clock;
    tool.onPaint = [](void* user) { static_cast<FakeClock*>(user)->AdvanceMs(2); };
    ASSERT_EQ(Start(20, 60), kNoErr);
    int32_t most = 0;
    for (int32_t i = 1; i <= 60; ++i) {
        ASSERT_EQ(Add(i % 2 ? 180.0f : 20.0f, 60.0f + float(i % 3), 0.5f, 0, 0), kNoErr);
        most = std::max(most, tool.GetPoints().GetCount());
    }
    EXPECT_EQ(most, 40);
}

// A stroke saves every cell it changes into the canvas's paint step first: undo
// gives back the blank layer, redo the stroke.
TEST_F(StrokeFixture, StrokeIsUndoneExactly)
{
    undotest::RuntimeBase();
    CQLRUndoManager history;
    ASSERT_EQ(history.Initialise(200, 150, &replay.canvas), kNoErr);
    replay.host.undo = &history;
    replay.canvas.BeginUndoStep();
    ASSERT_EQ(Start(20, 30), kNoErr);
    for (int32_t i = 1; i <= 12; ++i)
        ASSERT_EQ(Add(20.0f + 12.0f * float(i), 30.0f + 7.0f * float(i)), kNoErr);
    ASSERT_EQ(End(180, 120), kNoErr);
    ASSERT_EQ(replay.canvas.EndUndoStep(), kNoErr);
    auto cells = [this] {
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < 150; ++y)
            for (int32_t x = 0; x < 200; ++x) {
                const CPaintCell c = Cell(x, y);
                out.push_back(uint32_t(c.colour) ^ c.thickness ^ (uint32_t(c.wetness) << 7));
            }
        replay.target.layerCells->Release();
        return out;
    };
    const std::vector<uint32_t> painted = cells();
    ASSERT_GT(tool.cellsPainted, 0);
    ASSERT_EQ(history.ApplyStep(1), kNoErr);
    EXPECT_EQ(cells(), std::vector<uint32_t>(200 * 150, 0u));
    ASSERT_EQ(history.ApplyStep(0), kNoErr);
    EXPECT_EQ(cells(), painted);
    replay.host.undo = nullptr;
    history.Clear();
}

namespace {

// A controller whose undo history cannot save cells.
class FailingUndoHost : public canvastest::FakeHost
{
public:
    error SaveRegion(const fCRect& rect, const CStrokeContext& source) override
    {
        FakeHost::SaveRegion(rect, source);
        return kErrOutOfMemory;
    }
};

} // namespace

// Cells the undo history could not save are never painted: the call ends with
// the error.
TEST_F(StrokeFixture, UndoFailureEndsTheCall)
{
    FailingUndoHost failing;
    replay.canvas.SetHost(&failing);
    ASSERT_EQ(Start(20, 70), kNoErr);
    error result = kNoErr;
    for (int32_t i = 1; i <= 10 && result == kNoErr; ++i)
        result = Add(20.0f + 12.0f * float(i), 70);
    EXPECT_EQ(result, kErrOutOfMemory);
    EXPECT_FALSE(failing.saved.empty());
    EXPECT_EQ(tool.cellsPainted, 0);
    replay.canvas.SetHost(&replay.host);
}

// Set edges straight into PaintSegmentQuad: crossing edges paint the triangle the
// crossing test picks; a quadrilateral off the canvas paints and saves nothing.
TEST_F(StrokeFixture, SegmentQuadCrossingAndOffCanvas)
{
    tool.mCurrentEdge.point = CStrokePoint(20, 20, 0.5f, 1.0f, 0.0f, 0);
    tool.mPreviousEdge.left = {10, 10};
    tool.mPreviousEdge.right = {30, 30};
    tool.mCurrentEdge.left = {30, 10};
    tool.mCurrentEdge.right = {10, 30};
    fCRect dirty;
    ASSERT_EQ(tool.PaintSegmentQuad(&replay.canvas, &replay.target, &dirty), kNoErr);
    EXPECT_EQ(dirty, fCRect(9, 9, 31, 31));
    ASSERT_EQ(replay.host.saved.size(), 1u);
    EXPECT_EQ(replay.host.saved[0], dirty);
    // (B - D) × (X - D) < 0: mode 6, the triangle of the crossing and the left ends.
    EXPECT_NE(Cell(20, 14).colour.GetAlpha(), 0u);
    EXPECT_EQ(Cell(20, 26).colour.GetAlpha(), 0u);
    // The next segment starts where this one ended.
    EXPECT_EQ(tool.GetPreviousEdge().left, fCRPoint(30, 10));
    EXPECT_EQ(tool.GetPreviousEdge().right, fCRPoint(10, 30));

    const int32_t cells = tool.cellsPainted;
    tool.mPreviousEdge.left = {-50, -50};
    tool.mPreviousEdge.right = {-50, -30};
    tool.mCurrentEdge.left = {-20, -50};
    tool.mCurrentEdge.right = {-20, -30};
    dirty = fCRect();
    ASSERT_EQ(tool.PaintSegmentQuad(&replay.canvas, &replay.target, &dirty), kNoErr);
    EXPECT_TRUE(dirty.IsEmpty());
    EXPECT_EQ(tool.cellsPainted, cells);
    EXPECT_EQ(replay.host.saved.size(), 1u);
    EXPECT_EQ(tool.GetPreviousEdge().left, fCRPoint(-50, -50));
}

// The dirty rectangle is clamped to the canvas and widens each row's span, the
// row range and the column range.
TEST_F(StrokeFixture, InvalidateRectWidensTheDirtySpans)
{
    replay.canvas.ClearDirtySpans();
    tool.InvalidateRect(&replay.canvas, fCRect(-5, 140, 30, 170));
    EXPECT_EQ(replay.canvas.GetDirtyTop(), 140);
    EXPECT_EQ(replay.canvas.GetDirtyBottom(), 149);
    EXPECT_EQ(replay.canvas.GetDirtyLeft(), 0);
    EXPECT_EQ(replay.canvas.GetDirtyRight(), 30);
    EXPECT_EQ(replay.canvas.GetDirtyMinX(145), 0);
    EXPECT_EQ(replay.canvas.GetDirtyMaxX(145), 30);
    EXPECT_EQ(replay.canvas.GetDirtyMaxX(139), -1);
}

// The harness reads scripts; bad lines are refused with their number.
TEST(StrokeReplay, ParsesScripts)
{
    sReplayScript script;
    std::string problem;
    ASSERT_TRUE(ParseStrokeScript("canvas 64 32\n# two strokes\n0 1 2 0.5\n8 3 4 0.6 0.9 0.25 1\nstroke\n"
                                  "16 5 6 1\n",
                                  script, problem))
        << problem;
    EXPECT_EQ(script.width, 64);
    ASSERT_EQ(script.strokes.size(), 2u);
    ASSERT_EQ(script.strokes[0].size(), 2u);
    EXPECT_EQ(script.strokes[0][1].point.azimuth, 0.25f);
    EXPECT_EQ(script.strokes[0][1].point.flag, 1);
    EXPECT_EQ(script.strokes[0][0].point.altitude, 1.0f);
    EXPECT_FALSE(ParseStrokeScript("0 1 2\n", script, problem));
    EXPECT_EQ(problem.rfind("line 1", 0), 0u);
    EXPECT_FALSE(ParseStrokeScript("canvas 0 5\n", script, problem));
    EXPECT_FALSE(ParseStrokeScript("stroke\n", script, problem));
}

// The demonstration script through the harness on a real paper: every stroke
// paints, and with VELMORA_WRITE_PNG naming a folder the rendering is written
// there for a person to look at.
TEST(StrokeReplay, DemoScriptPaints)
{
    FakeClock clock;
    CReplayToolHost host;
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/tests/data/strokes/demo.stroke");
    std::stringstream text;
    text << in.rdbuf();
    sReplayScript script;
    std::string problem;
    ASSERT_TRUE(ParseStrokeScript(text.str(), script, problem)) << problem;
    CReplayCanvas replay;
    ASSERT_EQ(replay.Make(script.width, script.height,
                          std::string(VELMORA_SOURCE_DIR) + "/resources/Canvases/RoughWatercolour.png"),
              kNoErr);
    CTestTool tool;
    tool.SetSize(0.3f);
    ASSERT_EQ(ReplayStrokes(replay, tool, script, &clock), kNoErr);
    EXPECT_EQ(tool.GetStrokeCount(), 3);
    auto alpha = [&](int32_t x, int32_t y) {
        const CPaintCell* cell = replay.target.layerCells->MoveToCached(x, y);
        return cell ? cell->colour.GetAlpha() : 0u;
    };
    EXPECT_EQ(alpha(200, 150), 255u); // the S-curve's middle
    EXPECT_EQ(alpha(130, 50), 255u);  // the zig-zag's first run
    EXPECT_EQ(alpha(320, 60), 255u);  // the dab
    EXPECT_EQ(alpha(300, 250), 0u);
    ASSERT_EQ(replay.Render(), kNoErr);
    if (const char* folder = std::getenv("VELMORA_WRITE_PNG"))
        EXPECT_EQ(replay.WritePng(std::string(folder) + "/stroke_replay.png"), kNoErr);
}

// The stroke count comes from settings records, so it may hold any value: the end of a
// stroke counts on and wraps to 0 at both ends of the range instead of overflowing.
TEST_F(StrokeFixture, StrokeCountFromARecordWrapsToZero)
{
    struct Case
    {
        int32_t stored;
        int32_t after;
    };
    for (const Case& c : {Case{INT32_MAX, 0}, Case{INT32_MIN, 0}, Case{-7, 0}, Case{41, 42}}) {
        SCOPED_TRACE(c.stored);
        CTestTool writer;
        writer.SetStrokeCount(c.stored);
        fCMemFile record;
        ASSERT_EQ(writer.WriteSettings(&record), kNoErr);
        ASSERT_EQ(record.Rewind(), kNoErr);
        ASSERT_EQ(tool.ReadSettings(&record), kNoErr);
        ASSERT_EQ(tool.GetStrokeCount(), c.stored);
        ASSERT_EQ(Start(60, 60), kNoErr);
        ASSERT_EQ(End(64, 60), kNoErr);
        EXPECT_EQ(tool.GetStrokeCount(), c.after);
    }
}
