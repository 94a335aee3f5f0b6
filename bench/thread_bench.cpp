// How the pixel loops scale over the worker pool: Over, compositing, bilinear
// scaling and the colour blur at 1, 2, 4 and 8 threads, beside pixman's OVER and
// bilinear filter on one thread, on 4096² images (the blur on 2048²).
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON
//   cmake --build build/bench --target thread_bench && build/bench/bench/thread_bench
//
// The argument is the pool's thread limit. Buffers are made once and reused;
// the destinations of the in-place operations are restored outside the timed
// part. The table's end gives pixman's time over ours from this run;
// --benchmark_repetitions=15 makes it the min of 15. On a machine shared with
// other work the figures for many threads are the first to suffer.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Fennik/Compositing/BlurFilters.h"
#include "Fennik/Compositing/CLayerMix.h"
#include "Fennik/Compositing/ImageCompositing.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageScaling.h"

namespace {

constexpr int32_t kSide = 4096;
constexpr int32_t kScaledSide = 2896; // about 1 / √2
constexpr int32_t kBlurSide = 2048;
const int32_t kThreads[] = {1, 2, 4, 8};

// A painted layer, an opaque canvas under it, and the canvas as it was.
struct Painting
{
    CImage layer{kSide, kSide};
    CImage canvas{kSide, kSide};
    std::vector<uint32_t> saved;
    std::vector<uint32_t> pixmanLayer, pixmanCanvas, pixmanSaved;

    Painting()
    {
        PaintLayer(layer, 0);
        FillRandom(canvas, 2);
        CImNav nav(&canvas), top(&layer);
        saved.resize(size_t(kSide) * kSide);
        pixmanLayer.resize(saved.size());
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                const size_t i = size_t(y) * kSide + size_t(x);
                nav.Row(y)[x] = CPixel(uint32_t(nav.Row(y)[x]) | 0xFF000000u);
                saved[i] = nav.Row(y)[x];
                pixmanLayer[i] = Premultiply(top.Row(y)[x]);
            }
        pixmanCanvas = saved;
        pixmanSaved = saved;
    }

    void Restore()
    {
        CImNav nav(&canvas);
        std::memcpy(nav.GetBase(), saved.data(), saved.size() * 4);
    }
};

Painting& ThePainting()
{
    static auto* painting = new Painting;
    return *painting;
}

void Over(benchmark::State& state)
{
    Painting& p = ThePainting();
    const ScopedThreadLimit threads(int32_t(state.range(0)));
    CImNav layer(&p.layer), canvas(&p.canvas);
    for (auto _ : state) {
        state.PauseTiming();
        p.Restore();
        state.ResumeTiming();
        CLayerMix::MixImages(&canvas, &layer, &canvas, kMixOver);
    }
}

void PixmanOver(benchmark::State& state)
{
    Painting& p = ThePainting();
    pixman_image_t* source =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, p.pixmanLayer.data(), kSide * 4);
    pixman_image_t* dest =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, p.pixmanCanvas.data(), kSide * 4);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(p.pixmanCanvas.data(), p.pixmanSaved.data(), p.pixmanSaved.size() * 4);
        state.ResumeTiming();
        pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, dest, 0, 0, 0, 0, 0, 0, kSide, kSide);
    }
    pixman_image_unref(source);
    pixman_image_unref(dest);
}

// The normal compositing mode of the layer onto the canvas, into a third image.
void Composite(benchmark::State& state)
{
    Painting& p = ThePainting();
    const ScopedThreadLimit threads(int32_t(state.range(0)));
    static CImage* out = new CImage(kSide, kSide);
    CImNav layer(&p.layer), canvas(&p.canvas), dest(out);
    for (auto _ : state)
        NormalImages(&dest, &layer, &canvas);
}

void Bilinear(benchmark::State& state)
{
    Painting& p = ThePainting();
    const ScopedThreadLimit threads(int32_t(state.range(0)));
    static CImage* out = new CImage(kScaledSide, kScaledSide);
    CImNav dst(out), src(&p.canvas);
    for (auto _ : state)
        ScaleNav(&dst, &src, 0);
}

void PixmanBilinear(benchmark::State& state)
{
    Painting& p = ThePainting();
    static CImage* out = new CImage(kScaledSide, kScaledSide);
    CImNav dst(out), src(&p.canvas);
    pixman_image_t* source = pixman_image_create_bits(
        PIXMAN_a8r8g8b8, kSide, kSide, reinterpret_cast<uint32_t*>(src.GetBase()), src.mRowBytes);
    pixman_image_t* target = pixman_image_create_bits(
        PIXMAN_a8r8g8b8, kScaledSide, kScaledSide, reinterpret_cast<uint32_t*>(dst.GetBase()), dst.mRowBytes);
    pixman_transform_t transform;
    const pixman_fixed_t scale = pixman_fixed_t((int64_t(kSide) << 16) / kScaledSide);
    pixman_transform_init_scale(&transform, scale, scale);
    pixman_image_set_transform(source, &transform);
    pixman_image_set_repeat(source, PIXMAN_REPEAT_PAD);
    pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, 0, 0, 0, 0, 0, 0, kScaledSide,
                                 kScaledSide);
    pixman_image_unref(source);
    pixman_image_unref(target);
}

// Blurs in place again and again: the cost does not depend on the pixels.
void BlurColour(benchmark::State& state)
{
    const ScopedThreadLimit threads(int32_t(state.range(0)));
    static CImage* image = [] {
        auto* made = new CImage(kBlurSide, kBlurSide);
        FillRandom(*made, 3);
        return made;
    }();
    for (auto _ : state)
        BlurImageRectAlphaHV(image, 8.0f, nullptr);
}

std::vector<sBenchPair> Pairs()
{
    std::vector<sBenchPair> pairs;
    for (int32_t threads : kThreads) {
        pairs.push_back({"Over, painted layer on canvas/" + std::to_string(threads),
                         "pixman OVER, painted layer on canvas"});
        pairs.push_back({"Bilinear/" + std::to_string(threads), "pixman bilinear"});
    }
    for (int32_t threads : kThreads) {
        pairs.push_back({"Composite normal/" + std::to_string(threads), "Composite normal/1"});
        pairs.push_back({"Blur colour/" + std::to_string(threads), "Blur colour/1"});
    }
    return pairs;
}

const bool kRegistered = [] {
    auto timed = [](benchmark::internal::Benchmark* b, bool threaded) {
        b->Unit(benchmark::kMillisecond)->UseRealTime();
        if (threaded)
            for (int32_t threads : kThreads)
                b->Arg(threads);
    };
    timed(benchmark::RegisterBenchmark("pixman OVER, painted layer on canvas", PixmanOver), false);
    timed(benchmark::RegisterBenchmark("Over, painted layer on canvas", Over), true);
    timed(benchmark::RegisterBenchmark("pixman bilinear", PixmanBilinear), false);
    timed(benchmark::RegisterBenchmark("Bilinear", Bilinear), true);
    timed(benchmark::RegisterBenchmark("Composite normal", Composite), true);
    timed(benchmark::RegisterBenchmark("Blur colour", BlurColour), true);
    return true;
}();

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, Pairs());
}
