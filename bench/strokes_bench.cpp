// The painting tools' strokes on a 2048 × 2048 canvas: a 200-point stroke as a 200 Hz pen
// draws it (5 ms and 6 pixels between points, about 1200 pixels long), painted,
// added to the dirty spans and rendered lit as the canvas does while a stroke runs.
// Reported per tool and size: cells painted per second and the mean and slowest
// time of one AddStrokePoint (to keep up with the pen, a point must take under
// 5 ms), the slowest also in processor time, which a busy machine's other work
// does not inflate. Reading the processor time is a system call (microseconds
// each), so it is read only over a round of strokes after the timed ones, which
// it would slow. Each tool runs twice: with the render (Stroke/) and with the canvas's
// renderer switched off (StrokeCells/), which leaves the tool's own cost. Beside
// each, libmypaint paints a stroke of the same length with a round brush of the
// same radius onto its fixed tiled surface (dabs per second), without smudge; the
// tools that carry and mix paint (oil, tube) are also put beside the brush with
// half smudge. All run on one thread.
//
// A tool joins the table below with its id and constructor.

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <mypaint-brush.h>
#include <mypaint-fixed-tiled-surface.h>
}

#include "BenchSupport.h"
#include "painting/cells/CPaintCellMap.h"
#include "painting/layers/CLayer.h"
#include "tests/support/FakeClock.h"
#include "tests/tools/replay/StrokeReplay.h"
#include "tools/CChalkNew.h"
#include "tools/CCrayonNew.h"
#include "tools/CEraserNew.h"
#include "tools/COilPaintNew.h"
#include "tools/CPaintRoller.h"
#include "tools/CPaletteKnifeNew.h"
#include "tools/CPenNew.h"
#include "tools/CPencilNew.h"
#include "tools/CTubeNew.h"

namespace {

// What the benchmark reads of a tool beyond its interface.
class ICountedTool
{
public:
    virtual int64_t Cells() const = 0;
    // The width at full pressure once a stroke is under way.
    virtual float FullWidth() = 0;

protected:
    ~ICountedTool() = default;
};

// Reads the cells a tool paints and its full width.
template <typename Tool>
class CCounted : public Tool, public ICountedTool
{
public:
    int64_t Cells() const override { return this->GetCellsPainted(); }
    float FullWidth() override
    {
        const float travelled = this->mTravelled;
        this->mTravelled = 1000.0f;
        const float width = this->GetBrushWidth(1.0f);
        this->mTravelled = travelled;
        return width;
    }
};

struct sBenchTool
{
    int32_t id;
    const char* name;
    CToolBase* (*make)();
    bool smudges = false; // carries and mixes the paint it passes over
};

const sBenchTool kBenchTools[] = {
    {kToolOilBrush, "oil", []() -> CToolBase* { return new CCounted<COilPaintNew>; }, true},
    {kToolPaintTube, "tube", []() -> CToolBase* { return new CCounted<CTubeNew>; }, true},
    {kToolPaintRoller, "roller", []() -> CToolBase* { return new CCounted<CPaintRoller>; }},
    {kToolPencil, "pencil", []() -> CToolBase* { return new CCounted<CPencilNew>; }},
    {kToolPen, "pen", []() -> CToolBase* { return new CCounted<CPenNew>; }},
    {kToolCrayon, "crayon", []() -> CToolBase* { return new CCounted<CCrayonNew>; }},
    {kToolChalk, "chalk", []() -> CToolBase* { return new CCounted<CChalkNew>; }},
    {kToolEraser, "eraser", []() -> CToolBase* { return new CCounted<CEraserNew>; }},
    {kToolPaletteKnife, "knife", []() -> CToolBase* { return new CCounted<CPaletteKnifeNew>; }},
};

constexpr float kSizes[] = {0.5f, 1.0f};
constexpr int32_t kPoints = 200;
constexpr float kStep = 6.0f;
constexpr double kStepMs = 5.0;
constexpr int32_t kRows = 4; // strokes on the canvas before it is cleared

ICountedTool* Counted(CToolBase* tool)
{
    return dynamic_cast<ICountedTool*>(tool);
}

// Point i of the stroke in row k: left to right with a gentle wave.
CStrokePoint StrokePoint(int32_t i, int32_t row)
{
    const float x = 200.0f + kStep * float(i);
    const float y = 250.0f + 450.0f * float(row) + 40.0f * std::sin(float(i) * 0.05f);
    return CStrokePoint(x, y, 1.0f, 1.0f, 0.0f, 0);
}

// Empties every cell of the layer in place: the tiles stay, as the peer's surface
// stays, so both paint on memory already mapped rather than timing fresh pages.
void ClearKeepingTiles(CLayer* layer)
{
    CPaintCellMap* map = layer->GetCellMap();
    for (int32_t slot = 0; slot < map->GetTileCount(); ++slot)
        if (CPaintCellMap::CPaintCellTile* tile = map->PeekTile(slot))
            std::memset(static_cast<void*>(tile->GetCells()), 0,
                        size_t(CPaintCellMap::kTileSize) * CPaintCellMap::kTileRowBytes);
}

void PaintStrokes(benchmark::State& state, const sBenchTool& entry, float size, bool render)
{
    FakeClock clock;
    CReplayToolHost host;
    host.colour = 0xFF1F4E9Au;
    CReplayCanvas canvas;
    if (canvas.Make(2048, 2048, std::string(VELMORA_SOURCE_DIR) + "/resources/Canvases/CanvasWeave.png")) {
        state.SkipWithError("no canvas");
        return;
    }
    canvas.host.withRenderer = render;
    auto* layer = static_cast<CLayer*>(canvas.canvas.GetLayerManager()->GetLayer(0));
    std::unique_ptr<CToolBase> tool(entry.make());
    tool->ResetSettings();
    tool->SetSize(size);
    const int64_t cellsBefore = Counted(tool.get())->Cells();
    int64_t strokes = 0;
    double addSeconds = 0.0, slowest = 0.0, slowestProcessor = 0.0;
    uint64_t micros = 1000000;
    // One stroke on the next row; with processor set, each point's processor time
    // is read too.
    auto stroke = [&](bool processor) {
        const int32_t row = int32_t(strokes % kRows);
        canvas.canvas.BeginUndoStep();
        for (int32_t i = 0; i < kPoints; ++i) {
            micros += uint64_t(kStepMs * 1000.0);
            clock.Set(micros);
            CStrokePoint point = StrokePoint(i, row);
            if (i == 0) {
                tool->StartStroke(&canvas.canvas, &canvas.target, &point);
            } else if (i + 1 < kPoints) {
                const std::clock_t processorStart = processor ? std::clock() : 0;
                const auto start = std::chrono::steady_clock::now();
                tool->AddStrokePoint(&canvas.canvas, &canvas.target, &point, 1);
                const double s =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                if (processor) {
                    const double used = double(std::clock() - processorStart) / CLOCKS_PER_SEC;
                    slowestProcessor = std::max(slowestProcessor, used);
                } else {
                    addSeconds += s;
                    slowest = std::max(slowest, s);
                }
            } else {
                tool->EndStroke(&canvas.canvas, &canvas.target, &point);
            }
        }
        canvas.canvas.EndUndoStep();
        ++strokes;
    };
    for (auto _ : state) {
        if (strokes % kRows == 0 && strokes > 0) {
            state.PauseTiming();
            ClearKeepingTiles(layer);
            state.ResumeTiming();
        }
        stroke(false);
    }
    const double cells = double(Counted(tool.get())->Cells() - cellsBefore);
    const int64_t timed = strokes;
    for (int32_t k = 0; k < kRows; ++k) {
        if (strokes % kRows == 0)
            ClearKeepingTiles(layer);
        stroke(true);
    }
    strokes = timed;
    state.counters["cells/s"] = benchmark::Counter(cells, benchmark::Counter::kIsRate);
    state.counters["cells/stroke"] = cells / double(strokes);
    state.counters["ms/point"] = addSeconds * 1e3 / double(strokes * (kPoints - 2));
    state.counters["slowest ms"] = slowest * 1e3;
    state.counters["slowest cpu ms"] = slowestProcessor * 1e3;
    state.counters["width"] = Counted(tool.get())->FullWidth();
}

// ---- the peer -------------------------------------------------------------------------

int64_t gDabs = 0;
MyPaintSurfaceDrawDabFunction gDrawDab = nullptr;

int CountingDrawDab(MyPaintSurface* self, float x, float y, float radius, float r, float g, float b,
                    float opaque, float hardness, float eraser, float aspect, float angle, float lockAlpha,
                    float colorize)
{
    ++gDabs;
    return gDrawDab(self, x, y, radius, r, g, b, opaque, hardness, eraser, aspect, angle, lockAlpha,
                    colorize);
}

// A default round brush of the radius, smudging by the share given (half for the
// tools that carry and mix paint, none for the rest), on a fixed tiled surface of
// the same size. The surface is kept across rows (its buffer is opaque, so it is
// painted over rather than cleared): a dab costs the same over paint.
void MyPaintStrokes(benchmark::State& state, float radius, float smudge)
{
    MyPaintFixedTiledSurface* fixed = mypaint_fixed_tiled_surface_new(2048, 2048);
    MyPaintSurface* surface = mypaint_fixed_tiled_surface_interface(fixed);
    gDrawDab = surface->draw_dab;
    surface->draw_dab = CountingDrawDab;
    MyPaintBrush* brush = mypaint_brush_new();
    mypaint_brush_from_defaults(brush);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_RADIUS_LOGARITHMIC, std::log(radius));
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_COLOR_H, 0.6f);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_COLOR_S, 0.8f);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_COLOR_V, 0.6f);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_SMUDGE, smudge);
    gDabs = 0;
    int64_t strokes = 0;
    for (auto _ : state) {
        const int32_t row = int32_t(strokes % kRows);
        mypaint_brush_reset(brush);
        mypaint_brush_new_stroke(brush);
        for (int32_t i = 0; i < kPoints; ++i) {
            const CStrokePoint p = StrokePoint(i, row);
            mypaint_surface_begin_atomic(surface);
            mypaint_brush_stroke_to(brush, surface, p.x, p.y, i == 0 ? 0.0f : 1.0f, 0.0f, 0.0f,
                                    kStepMs / 1000.0);
            MyPaintRectangle roi;
            mypaint_surface_end_atomic(surface, &roi);
        }
        ++strokes;
    }
    state.counters["dabs/s"] = benchmark::Counter(double(gDabs), benchmark::Counter::kIsRate);
    state.counters["dabs/stroke"] = double(gDabs) / double(strokes);
    mypaint_brush_unref(brush);
    surface->destroy(surface);
}

std::string SizeName(float size)
{
    return size == 1.0f ? "1.0" : "0.5";
}

} // namespace

int main(int argc, char** argv)
{
    // libmypaint renders its tiles with OpenMP; one thread, as ours.
    setenv("OMP_NUM_THREADS", "1", 1);
    std::vector<sBenchPair> pairs;
    for (const sBenchTool& entry : kBenchTools)
        for (float size : kSizes) {
            const std::string name = std::string(entry.name) + "/size:" + SizeName(size);
            const std::string ours = "Stroke/" + name, cellsOnly = "StrokeCells/" + name;
            for (const bool render : {true, false})
                benchmark::RegisterBenchmark(render ? ours.c_str() : cellsOnly.c_str(),
                                             [&entry, size, render](benchmark::State& state) {
                                                 PaintStrokes(state, entry, size, render);
                                             })
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            // The peer's radius: half the tool's width at full pressure well into a stroke.
            std::unique_ptr<CToolBase> tool(entry.make());
            tool->ResetSettings();
            tool->SetSize(size);
            const float radius = Counted(tool.get())->FullWidth() / 2.0f;
            const std::string peer = "MyPaintStroke/" + name;
            benchmark::RegisterBenchmark(
                peer.c_str(), [radius](benchmark::State& state) { MyPaintStrokes(state, radius, 0.0f); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            pairs.push_back({cellsOnly, peer});
            pairs.push_back({ours, peer});
            if (entry.smudges) {
                const std::string smudging = "MyPaintSmudgeStroke/" + name;
                benchmark::RegisterBenchmark(
                    smudging.c_str(),
                    [radius](benchmark::State& state) { MyPaintStrokes(state, radius, 0.5f); })
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
                pairs.push_back({cellsOnly, smudging});
                pairs.push_back({ours, smudging});
            }
        }
    return RunBenchmarksWithRatios(argc, argv, pairs);
}
