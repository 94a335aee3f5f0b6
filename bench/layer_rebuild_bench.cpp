// The layer stack's rebuild, as every undo and redo makes it, over 20 and 100 paint
// layers in the program's layouts, with the machine's own memory reading: each rebuild
// loads the interface's small pictures again, and each picture load checks its need
// against the memory free. The goal: the rebuild costs what it did before that check
// (3.6 ms for 20 layers and 20 ms for 100 on the machine it was measured on).

#include "BenchSupport.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/layers/CLayer.h"
#include "painting/stack/CLayerManager.h"
#include "panes/CVL2LayerStack.h"
#include "tests/panes/PaneTestSupport.h"

namespace {

struct RebuildBench
{
    explicit RebuildBench(int32_t layers)
    {
        fCCmdTarget::SetDocumentTarget(&manager);
        ok = manager.ResetLayers(nullptr, fCPoint(800, 600)) == kNoErr;
        for (int32_t i = 1; ok && i < layers; ++i)
            ok = manager.InsertEntry(i, kLayerKindPaint) != nullptr;
        manager.UpdateLayerGroups();
        ok = ok && pane.CreateRootWidget(&host.backdrop, nullptr) == kNoErr;
        CProjectInfo project;
        ok = ok && pane.ProcessMessage(kMsgNewProject, nullptr, MessageArg(&project), 1) == kNoErr;
        manager.SetCurrentLayerIndex(layers - 1);
    }
    ~RebuildBench() { fCCmdTarget::SetDocumentTarget(nullptr); }

    FakePaneHost host;
    CLayerManager manager;
    CVL2LayerStack pane;
    bool ok = false;
};

void BM_LayerStackRebuild(benchmark::State& state)
{
    RebuildBench bench(int32_t(state.range(0)));
    if (!bench.ok) {
        state.SkipWithError("the layer stack did not load");
        return;
    }
    for (auto _ : state) {
        if (bench.pane.RebuildList(0) != kNoErr) {
            state.SkipWithError("the list was not built");
            return;
        }
    }
}
BENCHMARK(BM_LayerStackRebuild)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    MenuApp app;
    if (app.loaded != kNoErr) {
        std::fprintf(stderr, "the program's resources did not load\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
