// A 200-point stroke through the whole program beside the same stroke through the
// stroke replay harness alone, on a 1024 × 768 painting with one core.
//
// The program's path: the canvas view's pointer router reads the points, tells the
// interface root that a stroke starts and where each point goes, paints with the
// controller's current tool inside one undo step, and the controller hears that the
// stroke ended. The harness paints the same points with the same kind of tool inside
// one undo step and nothing else. What the program adds is its own cost: the goal is
// at most 1.1 times the harness's time (a ratio of at least 0.91 below).
//
// Each benchmark reports the cells the stroke touched, so both paint alike.

#include <cmath>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "painting/canvas/CCanvas.h"
#include "painting/layers/CLayer.h"
#include "painting/layers/LayerBlendKernels.h"
#include "painting/view/CCanvasView.h"
#include "shell/CQLRBackbone.h"
#include "shell/CQLRBackdrop.h"
#include "shell/ShellMessages.h"
#include "tests/support/CapturedAlerts.h"
#include "tests/support/FakeClock.h"
#include "tests/tools/replay/StrokeReplay.h"
#include "tools/CCanvasInput.h"
#include "tools/COilPaintNew.h"
#include "tools/CPencilNew.h"
#include "tools/CToolBase.h"

namespace {

constexpr int32_t kWidth = 1024, kHeight = 768, kPoints = 200;
// Both tools start from their default settings at half size.
constexpr float kToolSize = 0.5f;

// The stroke's points in canvas coordinates: a gentle curve about 1100 pixels long.
std::vector<fCPoint> StrokePath()
{
    std::vector<fCPoint> path;
    for (int32_t i = 0; i < kPoints; ++i) {
        const double t = double(i) / (kPoints - 1);
        path.push_back(fCPoint(int32_t(60 + 900 * t), int32_t(380 + 220 * std::sin(t * 6.0))));
    }
    return path;
}

// The pointer as the router polls it: the button is down until the last point has
// been read; each sample is an upright pen at half pressure 5 ms after the last, as
// from a 200 Hz pen.
class CScriptedPointer : public CCanvasInputState
{
public:
    int32_t IsButtonDown() override { return mNext < mPath.size() ? 1 : 0; }
    fCPoint GetMousePosition() override
    {
        const fCPoint at = mPath[std::min(mRead, mPath.size() - 1)];
        if (mRead > 0)
            mNext = mRead;
        ++mRead;
        return at;
    }
    int32_t GetSample(CTabletSample& sample) override
    {
        clock.AdvanceMs(5);
        const fCPoint at = GetMousePosition();
        sample = CTabletSample();
        sample.x = float(at.x);
        sample.y = float(at.y);
        sample.pressure = 0.5f;
        sample.tiltFactor = 1.0f;
        return 0; // a pen sample, in the root's coordinates
    }
    error RunOneTick() override { return kNoErr; }
    void FlushMouseEvents() override {}
    void Drag(std::vector<fCPoint> path)
    {
        mPath = std::move(path);
        mRead = mNext = 0;
    }

    FakeClock clock;

private:
    std::vector<fCPoint> mPath;
    size_t mRead = 0;
    size_t mNext = 0;
};

int64_t PaintedCells(CPaintCellMap* cells)
{
    CPaintCellNav nav(cells);
    int64_t count = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
        nav.MoveTo(0, y);
        for (int32_t x = 0; x < kWidth; ++x)
            if (const CPaintCell* cell = nav.NextCell(1); cell && cell->colour.GetAlpha())
                ++count;
    }
    return count;
}

// The main window's root and the controller without a window, as the program
// wires them, with a painting of the benchmark's size shown at full size.
struct sProgram
{
    sProgram()
    {
        ResetBlendKernels();
        auto* view = new CCoWidget;
        view->SetID(kCanvasViewID);
        root.AddChild(view, 0);
        for (int32_t id : {kHideNoticeID, kLayerNoticeID}) {
            auto* notice = new CWidget;
            notice->SetID(id);
            root.AddChild(notice, 0);
        }
        ok = root.SetSize(kWidth, kHeight, 0) == kNoErr;
        fCCmdTarget::SetDocumentTarget(&backbone);
        fCCmdTarget::SetInterfaceTarget(&root);
        // Without the program's resources the panes with layouts cannot be built.
        for (int32_t slot = 0; slot < kPaneSlotCount; ++slot)
            root.SetPaneFactory(ePaneSlot(slot), {});
        ok = ok && root.SetupInterface() == kNoErr;
        CProjectInfo info;
        info.width = kWidth;
        info.height = kHeight;
        info.name = u"Bench";
        ok = ok && fCCmdTarget::SendToDocumentTarget(kMsgNewProject, nullptr, MessageArg(&info)) == kNoErr;
        CCanvas* canvas = backbone.GetCanvas();
        ok = ok && canvas;
        if (ok) {
            backbone.GetCanvasView()->SetZoom(1.0f, 0);
            router = std::make_unique<CCanvasInput>(canvas, &pointer);
        }
    }
    ~sProgram()
    {
        router.reset();
        fCCmdTarget::SetDocumentTarget(nullptr);
        fCCmdTarget::SetInterfaceTarget(nullptr);
    }

    // The stroke's points in the root's coordinates, so that the router maps them
    // back onto the canvas path.
    std::vector<fCPoint> RootPath(const std::vector<fCPoint>& path)
    {
        CCanvasView* canvas = backbone.GetCanvasView();
        std::vector<fCPoint> root;
        for (const fCPoint& p : path) {
            fCRPoint at(float(p.x), float(p.y));
            canvas->CanvasToView(at);
            root.push_back(fCPoint(int32_t(std::lround(at.x)), int32_t(std::lround(at.y))));
        }
        return root;
    }

    CapturedAlerts alerts;
    CQLRBackbone backbone;
    CQLRBackdrop root;
    CScriptedPointer pointer;
    std::unique_ptr<CCanvasInput> router;
    bool ok = false;
};

void Program_Stroke(benchmark::State& state, int32_t toolID)
{
    ScopedThreadLimit oneCore(1);
    sProgram program;
    if (!program.ok || program.backbone.HandleMessage(kMsgSelectTool, nullptr, toolID, 1) != kNoErr) {
        state.SkipWithError("the program could not be set up");
        return;
    }
    CToolBase* tool = program.backbone.GetCurrentTool();
    tool->ResetSettings();
    tool->SetSize(kToolSize);
    CCanvas* canvas = program.backbone.GetCanvas();
    const std::vector<fCPoint> path = program.RootPath(StrokePath());
    CWidget* view = program.backbone.GetCanvasView()->GetViewWidget();
    for (auto _ : state) {
        program.pointer.Drag(path);
        CWidget* out = nullptr;
        if (program.router->HandleInput(view, out, path.front()) != kNoErr) {
            state.SkipWithError("the stroke failed");
            return;
        }
    }
    auto* layer = static_cast<CLayer*>(canvas->GetLayerManager()->GetCurrentLayer());
    state.counters["cells"] = double(PaintedCells(layer->GetCellMap()));
}

template <class Tool>
void Harness_Stroke(benchmark::State& state)
{
    ScopedThreadLimit oneCore(1);
    CReplayToolHost host;
    CReplayCanvas canvas;
    if (canvas.Make(kWidth, kHeight) != kNoErr) {
        state.SkipWithError("the canvas could not be made");
        return;
    }
    sReplayScript script;
    script.width = kWidth;
    script.height = kHeight;
    script.strokes.emplace_back();
    double timeMs = 0.0;
    for (const fCPoint& p : StrokePath()) {
        sReplaySample sample;
        sample.timeMs = timeMs;
        sample.point = CStrokePoint(float(p.x), float(p.y), 0.5f, 1.0f, 0.0f, 0);
        script.strokes.back().push_back(sample);
        timeMs += 5.0;
    }
    FakeClock clock;
    Tool tool;
    tool.ResetSettings();
    tool.SetSize(kToolSize);
    for (auto _ : state) {
        // Time only moves on: each stroke comes a second after the last.
        for (sReplaySample& sample : script.strokes.back())
            sample.timeMs += 1000.0 + 5.0 * kPoints;
        if (ReplayStrokes(canvas, tool, script, &clock) != kNoErr) {
            state.SkipWithError("the stroke failed");
            return;
        }
    }
    state.counters["cells"] = double(PaintedCells(canvas.target.layerCells->GetMap()));
}

void Program_Pencil(benchmark::State& state)
{
    Program_Stroke(state, kToolPencil);
}
void Program_OilBrush(benchmark::State& state)
{
    Program_Stroke(state, kToolOilBrush);
}

} // namespace

BENCHMARK(Program_Pencil)->Unit(benchmark::kMillisecond);
BENCHMARK(Harness_Stroke<CPencilNew>)->Name("Harness_Pencil")->Unit(benchmark::kMillisecond);
BENCHMARK(Program_OilBrush)->Unit(benchmark::kMillisecond);
BENCHMARK(Harness_Stroke<COilPaintNew>)->Name("Harness_OilBrush")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(
        argc, argv, {{"Program_Pencil", "Harness_Pencil"}, {"Program_OilBrush", "Harness_OilBrush"}});
}
