// The layer stack's list beside scaling the same thumbnails with pixman.
//
// Ours: RebuildList of 300 entries (260 paint layers in 20 groups) over the program's
// layouts, every thumbnail drawn by the layer manager; and a stroke's refresh of the
// current layer's thumbnail (a 120 x 120 area of an 800 x 600 painting painted,
// then RenderThumbnail). The peer: pixman's bilinear scaling of 800 x 600 layer
// images to the 80 x 60 thumbnails, for the 260 layers of a rebuild and for one
// layer. The goals: a rebuild within one 16 ms frame, a stroke's refresh under 2 ms.

#include <pixman.h>

#include <vector>

#include "BenchSupport.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/layers/CLayer.h"
#include "painting/stack/CLayerManager.h"
#include "panes/CVL2LayerStack.h"
#include "tests/panes/PaneTestSupport.h"

namespace {

constexpr int32_t kEntries = 300;
constexpr int32_t kGroups = 20;

struct StackBench
{
    StackBench()
    {
        fCCmdTarget::SetDocumentTarget(&layers);
        ok = app.loaded == kNoErr && layers.ResetLayers(nullptr, fCPoint(800, 600)) == kNoErr;
        // Twenty groups of thirteen entries: a header, eleven paint layers, an end.
        for (int32_t i = 1; ok && i < kEntries; ++i) {
            const int32_t place = i % 15;
            const int32_t kind = i / 15 < kGroups && place == 1    ? kLayerKindGroupEnd
                                 : i / 15 < kGroups && place == 13 ? kLayerKindGroupOpen
                                                                   : kLayerKindPaint;
            ok = layers.InsertEntry(i, kind) != nullptr;
        }
        layers.UpdateLayerGroups();
        ok = ok && pane.CreateRootWidget(&host.backdrop, nullptr) == kNoErr;
        CProjectInfo project;
        ok = ok && pane.ProcessMessage(kMsgNewProject, nullptr, MessageArg(&project), 1) == kNoErr;
        layers.SetCurrentLayerIndex(kEntries - 1);
    }
    ~StackBench() { fCCmdTarget::SetDocumentTarget(nullptr); }

    // Paints a square of cells into the current layer, as a stroke leaves it.
    void Paint(int32_t x0)
    {
        auto* layer = static_cast<CLayer*>(layers.GetCurrentLayer());
        CPaintCellNav nav(layer->GetCellMap());
        CPaintCell cell{};
        cell.colour = CPixel(0xFF3050D0u);
        for (int32_t y = 200; y < 320; ++y)
            for (int32_t x = x0; x < x0 + 120; ++x) {
                nav.MoveTo(x, y);
                nav.SetCell(&cell);
            }
        layer->AddRefreshRect(fCRect(x0, 200, x0 + 120, 320));
    }

    MenuApp app;
    FakePaneHost host;
    CLayerManager layers;
    CVL2LayerStack pane;
    bool ok = false;
};

StackBench* gBench = nullptr;

void BM_RebuildList300(benchmark::State& state)
{
    for (auto _ : state) {
        if (gBench->pane.RebuildList(0) != kNoErr) {
            state.SkipWithError("the list was not built");
            return;
        }
    }
}
BENCHMARK(BM_RebuildList300)->Unit(benchmark::kMillisecond);

void BM_StrokeThumbnail(benchmark::State& state)
{
    int32_t x = 0;
    for (auto _ : state) {
        state.PauseTiming();
        gBench->Paint(x);
        x = (x + 130) % 660;
        state.ResumeTiming();
        gBench->pane.RenderThumbnail(-1, 0);
    }
}
BENCHMARK(BM_StrokeThumbnail)->Unit(benchmark::kMicrosecond);

// pixman: an 800 x 600 image scaled bilinearly to 80 x 60, count times.
void ScaleWithPixman(benchmark::State& state, int32_t count)
{
    std::vector<uint32_t> source(800 * 600, 0xFF808080u), target(80 * 60);
    for (size_t i = 0; i < source.size(); i += 7)
        source[i] = 0xFF3050D0u;
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, 800, 600, source.data(), 800 * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, 80, 60, target.data(), 80 * 4);
    pixman_transform_t scale;
    pixman_transform_init_scale(&scale, pixman_double_to_fixed(10.0), pixman_double_to_fixed(10.0));
    pixman_image_set_transform(src, &scale);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        for (int32_t i = 0; i < count; ++i)
            pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, 80, 60);
        benchmark::DoNotOptimize(target.data());
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

void BM_PixmanScale260(benchmark::State& state)
{
    ScaleWithPixman(state, 260);
}
BENCHMARK(BM_PixmanScale260)->Unit(benchmark::kMillisecond);

void BM_PixmanScaleOne(benchmark::State& state)
{
    ScaleWithPixman(state, 1);
}
BENCHMARK(BM_PixmanScaleOne)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    StackBench bench;
    if (!bench.ok) {
        std::fprintf(stderr, "the layer stack did not load\n");
        return 1;
    }
    gBench = &bench;
    return RunBenchmarksWithRatios(
        argc, argv,
        {{"BM_RebuildList300", "BM_PixmanScale260"}, {"BM_StrokeThumbnail", "BM_PixmanScaleOne"}});
}
