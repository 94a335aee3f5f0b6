// The lit renderer on a canvas of three half-covered paint layers (the bottom
// one on paper with a grain): whole renders lit and unlit, and 1000 dirty
// renders of 120 × 120, on one thread and on the worker pool. Beside it, the
// compositing share done by pixman (OVER of the same three layers as
// premultiplied images, one thread) and memcpy of the output.
//
// A stroke's render at 1, 5, 20 and 100 layers: a dab of paint laid on the current
// layer (the top one, or the middle one) and its region rendered as the tools
// render it, the dab moving along a path or going round one spot, over the kept
// state of the other layers that the render before the stroke made. Its rows in the
// table put the 5-, 20- and 100-layer renders beside the 1-layer one (ratio: 1-layer
// time over ours; 0.67 or more is within 1.5×, 0.5 within 2×). Beside them, the render
// before the stroke with and without making the kept state.
//
// A whole render through a stencil's paint mask, with and without held-back paint.
//
// The table's end gives each peer's time over ours from this run
// (--benchmark_repetitions=N: the fastest of N).

#include <pixman.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "bench/BenchSupport.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/layers/CLayer.h"
#include "painting/render/CVL3Renderer.h"

namespace {

struct Size
{
    int32_t width, height;
};
constexpr Size kSizes[] = {{2048, 1536}, {3840, 2160}};

// Which half of the canvas layer i covers: the left half, the top half, and
// 64-pixel squares in a checkerboard.
bool Covers(int32_t i, int32_t x, int32_t y, int32_t w, int32_t h)
{
    switch (i) {
    case 0:
        return x < w / 2;
    case 1:
        return y < h / 2;
    default:
        return ((x >> 6) ^ (y >> 6)) & 1;
    }
}

CPaintCell CellAt(int32_t i, int32_t x, int32_t y)
{
    static const uint32_t colours[] = {0xFFB02818u, 0xC01C48A0u, 0xFFE8B820u};
    const uint16_t thickness = uint16_t(300 + ((x * 37 + y * 11 + i * 97) & 255) * 3);
    return CPaintCell{colours[i], thickness, 0, uint8_t(i == 1 ? 40 : 220), 0};
}

struct Scene : CRenderLayerList
{
    int32_t width, height;
    std::vector<std::unique_ptr<CLayer>> layers;
    CLayer floating;
    CImage display, aux;
    CImage8 grain;
    std::vector<int32_t> spanMin, spanMax;
    sRenderCanvas info;
    CVL3Renderer renderer;
    std::vector<std::vector<uint32_t>> premultiplied; // the layers as pixman sees them

    Scene(int32_t w, int32_t h) : width(w), height(h)
    {
        renderer.SetupLights();
        floating.SetSize(w, h);
        display.Create(w, h);
        aux.Create(w / 2 + 1, h / 2 + 1);
        grain.Create(256, 256);
        {
            CImNav8 nav(&grain);
            for (int32_t y = 0; y < 256; ++y)
                for (int32_t x = 0; x < 256; ++x)
                    nav.Row(y)[x] = uint8_t((x * 7 ^ y * 13) & 0xFF);
        }
        spanMin.assign(size_t(h), 0x7FFFFFFF);
        spanMax.assign(size_t(h), -1);
        info.width = w;
        info.height = h;
        info.spanMin = spanMin.data();
        info.spanMax = spanMax.data();
        info.auxImage = &aux;
        info.defaultGrain = &grain;
        info.layers = this;
        for (int32_t i = 0; i < 3; ++i) {
            auto layer = std::make_unique<CLayer>();
            layer->SetSize(w, h);
            if (i > 0)
                layer->SetPaperOpacity(0.0f);
            std::vector<uint32_t> image(size_t(w) * h, 0);
            CPaintCellNav nav(layer->GetCellMap());
            for (int32_t y = 0; y < h; ++y) {
                nav.MoveTo(0, y);
                for (int32_t x = 0; x < w; ++x) {
                    if (!Covers(i, x, y, w, h)) {
                        nav.NextCell(1);
                        continue;
                    }
                    const CPaintCell cell = CellAt(i, x, y);
                    nav.SetCell(&cell);
                    image[size_t(y) * w + x] = Premultiply(uint32_t(CPixel(cell.colour)));
                }
            }
            nav.Release();
            layers.push_back(std::move(layer));
            premultiplied.push_back(std::move(image));
        }
    }
    int32_t GetLayerCount() const override { return int32_t(layers.size()); }
    CLayerBase* GetLayerAt(int32_t i) const override
    {
        return i >= 0 && i < GetLayerCount() ? layers[size_t(i)].get() : nullptr;
    }
    int32_t GetCurrentLayerIndex() const override { return 0; }
    CLayer* GetFloatingLayer() const override { return const_cast<CLayer*>(&floating); }
};

// Scenes are built once per size and kept for the run.
Scene& SceneOf(int64_t size)
{
    static std::map<int64_t, std::unique_ptr<Scene>> scenes;
    auto& scene = scenes[size];
    if (!scene)
        scene = std::make_unique<Scene>(kSizes[size].width, kSizes[size].height);
    return *scene;
}

// Arguments: size (0: 2048 × 1536, 1: 3840 × 2160), lighting, threads (1 one
// core, 0 the pool).
void RenderWhole(benchmark::State& state)
{
    Scene& scene = SceneOf(state.range(0));
    scene.renderer.SetLighting(int32_t(state.range(1)));
    ScopedThreadLimit threads(int32_t(state.range(2)));
    for (auto _ : state) {
        scene.renderer.RenderRegion(&scene.display, scene.info, 1, -1, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(scene.width) * scene.height);
}

// A whole render, lit, through a stencil's paint mask graded over every value
// along each row, the current layer mixed toward the held-back paint (the second
// layer's cells; held 0: no tile held, so the layer's cells stand). Arguments: held,
// threads (1 one core, 0 the pool). Beside RenderWhole at size 0.
void RenderThroughMask(benchmark::State& state)
{
    Scene& scene = SceneOf(0);
    static CImage8 mask;
    if (mask.GetWidth() != scene.width) {
        mask.Create(scene.width, scene.height);
        CImNav8 nav(&mask);
        for (int32_t y = 0; y < nav.mHeight; ++y)
            for (int32_t x = 0; x < nav.mWidth; ++x)
                nav.Row(y)[x] = uint8_t((x + y) & 255);
    }
    CPaintCellMap* held = scene.floating.GetCellMap();
    held->DeleteTiles();
    if (state.range(0)) {
        CPaintCellMap* from = scene.layers[1]->GetCellMap();
        for (int32_t slot = 0; slot < from->GetTileCount(); ++slot)
            if (CPaintCellMap::CPaintCellTile* tile = from->PeekTile(slot))
                held->CopyTile(slot, tile);
    }
    scene.renderer.SetLighting(1);
    ScopedThreadLimit threads(int32_t(state.range(1)));
    scene.info.floatingMask = 1;
    scene.info.maskImage = &mask;
    for (auto _ : state) {
        scene.renderer.RenderRegion(&scene.display, scene.info, 1, -1, nullptr);
        benchmark::ClobberMemory();
    }
    scene.info.floatingMask = 0;
    scene.info.maskImage = nullptr;
    held->DeleteTiles();
    state.SetItemsProcessed(state.iterations() * int64_t(scene.width) * scene.height);
}

// 1000 dirty renders of 120 × 120 spread over the canvas, lit; the time is for
// all 1000.
void RenderDirty1000(benchmark::State& state)
{
    Scene& scene = SceneOf(state.range(0));
    scene.renderer.SetLighting(1);
    ScopedThreadLimit threads(int32_t(state.range(1)));
    for (auto _ : state) {
        for (int32_t k = 0; k < 1000; ++k) {
            const int32_t left = (k * 197) % (scene.width - 120), top = (k * 131) % (scene.height - 120);
            scene.info.firstRow = top;
            scene.info.lastRow = top + 119;
            scene.info.firstColumn = left;
            scene.info.lastColumn = left + 119;
            for (int32_t y = top; y < top + 120; ++y) {
                scene.spanMin[size_t(y)] = left;
                scene.spanMax[size_t(y)] = left + 119;
            }
            scene.renderer.RenderRegion(&scene.display, scene.info, 0, -1, nullptr);
            for (int32_t y = top; y < top + 120; ++y) {
                scene.spanMin[size_t(y)] = 0x7FFFFFFF;
                scene.spanMax[size_t(y)] = -1;
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

// A stack of layers on 2048 × 1536: the bottom one on grained paper, the others
// without paper, each half covered in its own pattern. Past 20 layers each layer
// above the bottom one paints only a quarter of the cell tiles (its own diagonals of
// 128 × 128), so that 100 layers hold about 0.8 GB of cells rather than 3 GB.
struct StackScene : CRenderLayerList
{
    static constexpr int32_t kWidth = 2048, kHeight = 1536;
    std::vector<std::unique_ptr<CLayer>> layers;
    CLayer floating;
    CImage display, aux;
    CImage8 grain;
    std::vector<int32_t> spanMin, spanMax;
    sRenderCanvas info;
    CVL3Renderer renderer;
    int32_t current = 0;
    int64_t dab = 0;

    explicit StackScene(int32_t count)
    {
        renderer.SetupLights();
        floating.SetSize(kWidth, kHeight);
        display.Create(kWidth, kHeight);
        aux.Create(kWidth / 2 + 1, kHeight / 2 + 1);
        grain.Create(256, 256);
        {
            CImNav8 nav(&grain);
            for (int32_t y = 0; y < 256; ++y)
                for (int32_t x = 0; x < 256; ++x)
                    nav.Row(y)[x] = uint8_t((x * 7 ^ y * 13) & 0xFF);
        }
        spanMin.assign(size_t(kHeight), 0x7FFFFFFF);
        spanMax.assign(size_t(kHeight), -1);
        info.width = kWidth;
        info.height = kHeight;
        info.spanMin = spanMin.data();
        info.spanMax = spanMax.data();
        info.auxImage = &aux;
        info.defaultGrain = &grain;
        info.layers = this;
        const bool sparse = count > 20;
        for (int32_t i = 0; i < count; ++i) {
            auto layer = std::make_unique<CLayer>();
            layer->SetSize(kWidth, kHeight);
            if (i > 0)
                layer->SetPaperOpacity(0.0f);
            CPaintCellNav nav(layer->GetCellMap());
            for (int32_t y = 0; y < kHeight; ++y) {
                nav.MoveTo(0, y);
                for (int32_t x = 0; x < kWidth; ++x) {
                    // Squares of 32 to 96 pixels, shifted per layer.
                    const int32_t size = 32 << (i % 3 == 2 ? 1 : 0), shift = i * 13;
                    const bool outside = sparse && i > 0 && ((x >> 7) + (y >> 7) + i) % 4 != 0;
                    if (i > 0 && (outside || ((((x + shift) / size) ^ ((y + shift) / size)) & 1))) {
                        nav.NextCell(1);
                        continue;
                    }
                    CPaintCell cell = CellAt(i % 3, x, y);
                    cell.colour = CPixel((uint32_t(cell.colour) & 0xFF000000u) |
                                         ((uint32_t(cell.colour) + uint32_t(i) * 0x0B0D07u) & 0xFFFFFFu));
                    nav.SetCell(&cell);
                }
            }
            nav.Release();
            layers.push_back(std::move(layer));
        }
    }
    int32_t GetLayerCount() const override { return int32_t(layers.size()); }
    CLayerBase* GetLayerAt(int32_t i) const override
    {
        return i >= 0 && i < GetLayerCount() ? layers[size_t(i)].get() : nullptr;
    }
    int32_t GetCurrentLayerIndex() const override { return current; }
    CLayer* GetFloatingLayer() const override { return const_cast<CLayer*>(&floating); }

    // The next dab of the stroke: a disc of radius 24 on the current layer and its
    // dirty rows (the disc and a pixel around). Along a path, 6 pixels on from the
    // last across the canvas; in place, round a circle of radius 40 over one spot.
    fCRect LayDab(bool inPlace)
    {
        constexpr int32_t kRadius = 24, kStep = 6, kMargin = 100;
        const int64_t along = dab++ * kStep, run = kWidth - 2 * kMargin;
        int32_t cx = kMargin + int32_t(along % run);
        int32_t cy = kMargin + int32_t((along / run * 70) % (kHeight - 2 * kMargin));
        if (inPlace) {
            const double angle = double(dab % 32) * (3.14159265358979 / 16.0);
            cx = 600 + int32_t(std::lround(40.0 * std::cos(angle)));
            cy = 500 + int32_t(std::lround(40.0 * std::sin(angle)));
        }
        CPaintCellNav nav(layers[size_t(current)]->GetCellMap());
        const CPaintCell cell{0xE0306090u, 700, 0, 120, 30};
        for (int32_t dy = -kRadius; dy <= kRadius; ++dy) {
            const int32_t half = int32_t(std::sqrt(double(kRadius * kRadius - dy * dy)));
            nav.MoveTo(cx - half, cy + dy);
            for (int32_t x = -half; x <= half; ++x)
                nav.SetCell(&cell);
        }
        nav.Release();
        const fCRect dirty(cx - kRadius - 1, cy - kRadius - 1, cx + kRadius + 2, cy + kRadius + 2);
        for (int32_t y = dirty.top; y < dirty.bottom; ++y) {
            const int32_t dy = std::min(std::abs(y - cy), kRadius);
            const int32_t half = int32_t(std::sqrt(double(kRadius * kRadius - dy * dy))) + 1;
            spanMin[size_t(y)] = cx - half;
            spanMax[size_t(y)] = cx + half;
        }
        info.firstRow = dirty.top;
        info.lastRow = dirty.bottom - 1;
        info.firstColumn = dirty.left;
        info.lastColumn = dirty.right - 1;
        return dirty;
    }
};

// One stack at a time: the 20- and 100-layer stacks together would hold 1.4 GB.
StackScene& StackOf(int32_t count)
{
    static std::unique_ptr<StackScene> scene;
    if (!scene || scene->GetLayerCount() != count) {
        scene.reset();
        scene = std::make_unique<StackScene>(count);
    }
    return *scene;
}

// Arguments: layers, current (0: top, 1: middle), path (0: along the canvas; 1: in
// place), threads (1 one core, 0 the pool), kept (1: the render before the stroke
// makes the kept state and the stroke's renders use it; 0: renders that keep
// nothing, as before the cache). The time is one dab's render; laying the dab is not
// timed.
void RenderStroke(benchmark::State& state)
{
    StackScene& scene = StackOf(int32_t(state.range(0)));
    scene.current = state.range(1) == 0 ? scene.GetLayerCount() - 1 : scene.GetLayerCount() / 2;
    const bool inPlace = state.range(2) != 0;
    scene.renderer.SetLighting(1);
    ScopedThreadLimit threads(int32_t(state.range(3)));
    // The render before a stroke; the stroke's renders then say only the current layer changed.
    scene.info.keepLayers = int32_t(state.range(4));
    scene.renderer.RenderRegion(&scene.display, scene.info, 1, -1, nullptr);
    scene.info.keepLayers = 0;
    scene.info.onlyCurrentChanged = int32_t(state.range(4));
    scene.dab = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fCRect dirty = scene.LayDab(inPlace);
        state.ResumeTiming();
        scene.renderer.RenderRegion(&scene.display, scene.info, 0, -1, nullptr);
        benchmark::ClobberMemory();
        state.PauseTiming();
        for (int32_t y = dirty.top; y < dirty.bottom; ++y) {
            scene.spanMin[size_t(y)] = 0x7FFFFFFF;
            scene.spanMax[size_t(y)] = -1;
        }
        state.ResumeTiming();
    }
    scene.info.onlyCurrentChanged = 0;
    state.counters["kept MB"] = double(scene.renderer.GetLayerCacheBytes()) / double(1 << 20);
}

// The render before a stroke: the whole canvas lit, making the kept state of the
// layers other than the current one (keep 1) or not (keep 0). Arguments: layers,
// current (0: top, 1: middle), threads (1 one core, 0 the pool), keep.
void RenderKeep(benchmark::State& state)
{
    StackScene& scene = StackOf(int32_t(state.range(0)));
    scene.current = state.range(1) == 0 ? scene.GetLayerCount() - 1 : scene.GetLayerCount() / 2;
    scene.renderer.SetLighting(1);
    ScopedThreadLimit threads(int32_t(state.range(2)));
    scene.info.keepLayers = int32_t(state.range(3));
    for (auto _ : state) {
        scene.renderer.RenderRegion(&scene.display, scene.info, 1, -1, nullptr);
        benchmark::ClobberMemory();
    }
    scene.info.keepLayers = 0;
    state.counters["kept MB"] = double(scene.renderer.GetLayerCacheBytes()) / double(1 << 20);
}

// The compositing share: pixman OVER of the three layers onto a cleared picture.
void PixmanOverLayers(benchmark::State& state)
{
    Scene& scene = SceneOf(state.range(0));
    const int32_t w = scene.width, h = scene.height;
    std::vector<uint32_t> target(size_t(w) * h);
    std::vector<pixman_image_t*> sources;
    for (auto& image : scene.premultiplied)
        sources.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, image.data(), w * 4));
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, target.data(), w * 4);
    for (auto _ : state) {
        std::memset(target.data(), 0, target.size() * 4);
        for (pixman_image_t* src : sources)
            pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h);
        benchmark::ClobberMemory();
    }
    for (pixman_image_t* src : sources)
        pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
}

void OutputCopy(benchmark::State& state)
{
    Scene& scene = SceneOf(state.range(0));
    const size_t bytes = size_t(scene.width) * scene.height * 4;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}

} // namespace

BENCHMARK(RenderWhole)
    ->ArgNames({"size", "lit", "threads"})
    ->ArgsProduct({{0, 1}, {1, 0}, {1, 0}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RenderThroughMask)
    ->ArgNames({"held", "threads"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RenderDirty1000)
    ->ArgNames({"size", "threads"})
    ->ArgsProduct({{0, 1}, {1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RenderStroke)
    ->ArgNames({"layers", "current", "path", "threads", "kept"})
    ->Apply([](benchmark::internal::Benchmark* b) {
        // A stack at a time, so that each is built once.
        for (int64_t layers : {1, 5, 20, 100})
            for (int64_t kept : {1, 0})
                for (int64_t threads : {1, 0})
                    for (int64_t path : {0, 1})
                        for (int64_t current : {0, 1})
                            b->Args({layers, current, path, threads, kept});
    })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RenderKeep)
    ->ArgNames({"layers", "current", "threads", "keep"})
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (int64_t layers : {20, 100})
            for (int64_t threads : {1, 0})
                for (int64_t keep : {1, 0})
                    for (int64_t current : {0, 1})
                        b->Args({layers, current, threads, keep});
    })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PixmanOverLayers)->ArgName("size")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OutputCopy)->ArgName("size")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    std::vector<sBenchPair> pairs;
    for (const char* size : {"0", "1"})
        for (const char* run : {"lit:1/threads:1", "lit:1/threads:0", "lit:0/threads:1", "lit:0/threads:0"}) {
            const std::string ours = std::string("RenderWhole/size:") + size + "/" + run;
            pairs.push_back({ours, std::string("PixmanOverLayers/size:") + size});
            pairs.push_back({ours, std::string("OutputCopy/size:") + size});
        }
    for (const char* threads : {"1", "0"})
        for (const char* path : {"0", "1"})
            for (const char* layers : {"5", "20", "100"})
                for (const char* current : {"0", "1"}) {
                    const std::string tail =
                        std::string("/current:") + current + "/path:" + path + "/threads:" + threads;
                    pairs.push_back({std::string("RenderStroke/layers:") + layers + tail + "/kept:1",
                                     std::string("RenderStroke/layers:1") + tail + "/kept:1"});
                    pairs.push_back({std::string("RenderStroke/layers:") + layers + tail + "/kept:1",
                                     std::string("RenderStroke/layers:") + layers + tail + "/kept:0"});
                }
    for (const char* layers : {"20", "100"})
        for (const char* current : {"0", "1"})
            for (const char* threads : {"1", "0"}) {
                const std::string head = std::string("RenderKeep/layers:") + layers + "/current:" + current +
                                         "/threads:" + threads;
                pairs.push_back({head + "/keep:1", head + "/keep:0"});
            }
    return RunBenchmarksWithRatios(argc, argv, pairs);
}
