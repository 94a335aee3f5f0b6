// The live preview of a layer transform on a 3000 x 2000 painting in a 1200 x 800
// window, fitted: each step is a move of the pointer with the move tool (a new
// offset and a quarter of a degree more turn each time), the preview made and the
// window drawn. The moved entry is a lone painted layer over the painted base, or
// a group of four painted layers over it (first argument), in the normal mode or
// Multiply (second argument, the layers' blend mode). Begin is the first step,
// which enters transform mode; the others are the steps after it. Beside them
// pixman lays a 3000 x 2000 picture turned by the same kind of transform (nearest,
// over) on one of the same size, the work a preview of the moved layers' pixels
// takes at the least, and the same painting drawn again whole with nothing moved, the
// floor of a step that shows exactly what OK gives.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON
//   cmake --build build/bench --target layer_transform_bench
//   taskset -c 0-3 build/bench/bench/layer_transform_bench --benchmark_repetitions=3

#include <pixman.h>

#include <cmath>

#include "BenchSupport.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/layers/CLayer.h"
#include "painting/view/CCanvasView.h"
#include "platform/Alert.h"
#include "tests/painting/DocumentTestSupport.h"

namespace {

constexpr int32_t kWidth = 3000;
constexpr int32_t kHeight = 2000;

// Discs of paint with relief on a grid, shifted per layer.
void PaintCells(CLayer& layer, int32_t shift)
{
    CPaintCellNav nav(layer.GetCellMap());
    uint64_t seed = 3 + uint64_t(shift);
    for (int32_t y = 0; y < kHeight; ++y) {
        nav.MoveTo(0, y);
        for (int32_t x = 0; x < kWidth; ++x) {
            const int32_t dx = ((x + shift) & 255) - 128, dy = ((y + shift) & 255) - 128;
            CPaintCell cell{};
            if (dx * dx + dy * dy < 9000) {
                cell.colour = CPixel(0xFF000000u | (Next(seed) & 0x00FFFFFF));
                cell.thickness = uint16_t(400 + ((x + y) & 255));
                cell.shine = 40;
            }
            nav.SetCell(&cell);
        }
    }
}

struct sPainting
{
    CBackdrop* root = nullptr;
    doctest::FakeController* controller = nullptr;
    CCanvasView* view = nullptr;
    int32_t target = -1;

    sPainting(bool group, int32_t mode)
    {
        platform::SetAlertHook([](std::u16string_view, std::u16string_view, void*) {}, nullptr);
        root = new CBackdrop;
        root->SetSize(1200, 800, 0);
        root->SetVisible(1, 0);
        fCCmdTarget::SetInterfaceTarget(root);
        auto* widget = new CWidget;
        widget->SetID(5);
        widget->SetVisible(1, 0);
        root->AddChild(widget, 0);
        widget->SetSize(1200, 800, 0);
        controller = new doctest::FakeController;
        CCanvas& canvas = controller->canvas;
        view = new CCanvasView(canvas);
        if (controller->NewPainting(kWidth, kHeight) != kNoErr || view->AttachView(widget) != kNoErr)
            return;
        CLayerManager& layers = *canvas.GetLayerManager();
        PaintCells(*static_cast<CLayer*>(layers.GetLayer(0)), 0);
        if (group) {
            // 0 base, 1 end marker, 2..5 painted layers, 6 header.
            canvas.AddGroup(1, kLayerKindGroupOpen);
            for (int32_t k = 0; k < 4; ++k)
                canvas.InsertLayer(2, kLayerKindPaint);
            canvas.UpdateGroups();
            for (int32_t k = 0; k < 4; ++k) {
                PaintCells(*static_cast<CLayer*>(layers.GetLayer(2 + k)), 40 * (k + 1));
                layers.GetLayer(2 + k)->SetBlendMode(mode);
            }
            target = 6;
        } else {
            canvas.InsertLayer(1, kLayerKindPaint);
            PaintCells(*static_cast<CLayer*>(layers.GetLayer(1)), 60);
            layers.GetLayer(1)->SetBlendMode(mode);
            target = 1;
        }
        canvas.HandleMessage(kMsgRenderCanvas, &canvas, 0, 1);
        canvas.HandleMessage(kMsgFitView, nullptr, 0, 1);
    }
    ~sPainting()
    {
        delete view;
        delete controller;
        fCCmdTarget::SetInterfaceTarget(nullptr);
        delete root;
    }
};

void Ours_TransformStep(benchmark::State& state)
{
    sPainting painting(state.range(0) != 0, int32_t(state.range(1)));
    CCanvas& canvas = painting.controller->canvas;
    CImage target(1200, 800);
    const fCRect all(0, 0, 1200, 800);
    int32_t round = 1;
    if (canvas.PreviewLayerOffset(painting.target, fCRPoint(0, 0), fCRPoint(1, 1)) != kNoErr) {
        state.SkipWithError("no preview");
        return;
    }
    for (auto _ : state) {
        const sLayerTransform transform{0.0007f * float(round % 64), 1.0f,
                                        fCRPoint(float(round % 50) * 3.0f, -2.0f)};
        if (CVL3Renderer* renderer = canvas.GetRenderer())
            renderer->SetLayerTransform(transform);
        if (canvas.PreviewLayerOffset(painting.target, transform.offset, fCRPoint(0, 0)) != kNoErr ||
            painting.view->DrawView(&target, all) != kNoErr)
            state.SkipWithError("the preview failed");
        ++round;
    }
    canvas.HandleMessage(kMsgLayerTransformEnded, nullptr, 0, 1);
}

void Ours_TransformBegin(benchmark::State& state)
{
    sPainting painting(state.range(0) != 0, int32_t(state.range(1)));
    CCanvas& canvas = painting.controller->canvas;
    CImage target(1200, 800);
    const fCRect all(0, 0, 1200, 800);
    for (auto _ : state) {
        if (canvas.PreviewLayerOffset(painting.target, fCRPoint(0, 0), fCRPoint(5, 3)) != kNoErr ||
            painting.view->DrawView(&target, all) != kNoErr)
            state.SkipWithError("the preview failed");
        state.PauseTiming();
        canvas.HandleMessage(kMsgLayerTransformEnded, nullptr, 0, 1);
        state.ResumeTiming();
    }
}

// The same painting drawn again whole with nothing moved: the display waits, and the
// view's pixels are rendered and drawn. A preview step that equals the display after
// OK renders as much at this zoom, so this is the floor of a step.
void Ours_WholeRender(benchmark::State& state)
{
    sPainting painting(state.range(0) != 0, int32_t(state.range(1)));
    CCanvas& canvas = painting.controller->canvas;
    CImage target(1200, 800);
    const fCRect all(0, 0, 1200, 800);
    for (auto _ : state) {
        if (canvas.RenderCanvasRequest() != kNoErr || painting.view->DrawView(&target, all) != kNoErr)
            state.SkipWithError("the render failed");
    }
}

// pixman: a 3000 x 2000 picture of discs, turned and moved (nearest), laid over
// another of the same size.
void Pixman_AffineNearestOver(benchmark::State& state)
{
    CImage source(kWidth, kHeight), destination(kWidth, kHeight);
    PaintLayer(source, 0);
    {
        CImNavT<uint32_t> nav(&source);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                nav.Row(y)[x] = Premultiply(nav.Row(y)[x]);
    }
    CImNavT<uint32_t> from(&source), to(&destination);
    pixman_image_t* src =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, from.Row(0), from.mRowBytes);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, to.Row(0), to.mRowBytes);
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    int32_t round = 1;
    for (auto _ : state) {
        pixman_f_transform_t f;
        pixman_f_transform_init_identity(&f);
        pixman_f_transform_translate(&f, nullptr, -kWidth / 2.0, -kHeight / 2.0);
        pixman_f_transform_rotate(&f, nullptr, std::cos(0.004 * (round % 64)),
                                  std::sin(0.004 * (round % 64)));
        pixman_f_transform_translate(&f, nullptr, kWidth / 2.0 - (round % 50) * 3.0, kHeight / 2.0 + 2.0);
        pixman_transform_t transform;
        pixman_transform_from_pixman_f_transform(&transform, &f);
        pixman_image_set_transform(src, &transform);
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
        ++round;
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

// Lone layer or group of four; normal (0) or Multiply (7).
void EntriesAndModes(benchmark::internal::Benchmark* b)
{
    for (int64_t mode : {0, 7})
        for (int64_t group : {0, 1})
            b->Args({group, mode});
}

} // namespace

BENCHMARK(Ours_TransformStep)->Apply(EntriesAndModes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Ours_TransformBegin)
    ->Apply(EntriesAndModes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(Ours_WholeRender)->Apply(EntriesAndModes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Pixman_AffineNearestOver)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv,
                                   {{"Ours_TransformStep/0/0", "Pixman_AffineNearestOver"},
                                    {"Ours_TransformStep/1/0", "Pixman_AffineNearestOver"},
                                    {"Ours_TransformStep/0/7", "Pixman_AffineNearestOver"},
                                    {"Ours_TransformStep/1/7", "Pixman_AffineNearestOver"},
                                    {"Ours_TransformBegin/0/0/iterations:5", "Pixman_AffineNearestOver"},
                                    {"Ours_TransformBegin/1/0/iterations:5", "Pixman_AffineNearestOver"},
                                    {"Ours_TransformBegin/0/7/iterations:5", "Pixman_AffineNearestOver"},
                                    {"Ours_TransformBegin/1/7/iterations:5", "Pixman_AffineNearestOver"},
                                    {"Ours_TransformStep/0/0", "Ours_WholeRender/0/0"},
                                    {"Ours_TransformStep/1/0", "Ours_WholeRender/1/0"},
                                    {"Ours_TransformStep/0/7", "Ours_WholeRender/0/7"},
                                    {"Ours_TransformStep/1/7", "Ours_WholeRender/1/7"}});
}
