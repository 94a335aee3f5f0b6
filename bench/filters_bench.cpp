// The interface filters against pixman on 1024² images: blurring (our dyadic
// cascade against pixman's convolution, at the same strength) and rotating (our
// 16.16 bilinear walk against pixman's bilinear transform). Our blurs take a
// second argument, the worker pool's thread limit (1: one core, 0: all); pixman
// runs on one. The table's end gives pixman's time over ours from this run;
// --benchmark_repetitions=15 makes it the min of 15.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON
//   cmake --build build/bench --target filters_bench && build/bench/bench/filters_bench

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "Fennik/Compositing/AntiAliasedLines.h"
#include "Fennik/Compositing/BlurFilters.h"
#include "Fennik/Compositing/CLayerMix.h"
#include "Fennik/Images/CGaussianPyramid.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/CRotaterer.h"

namespace {

constexpr int32_t kSide = 1024;
constexpr float kAngle = 0.5235988f; // 30°

// Interface art: soft gradients under flat panels with some detail, all opaque.
void PaintArtwork(CImage& image, uint32_t seed)
{
    CImNav nav(&image);
    std::mt19937 random(seed);
    for (int32_t y = 0; y < nav.mHeight; ++y) {
        CPixel* row = nav.Row(y);
        for (int32_t x = 0; x < nav.mWidth; ++x) {
            const bool panel = ((x >> 6) + (y >> 6)) % 3 == 0;
            row[x] = panel ? CPixel(0xFF303840u)
                           : MakePixel(255, uint32_t(x >> 2) + (random() & 7),
                                       uint32_t(y >> 2) + (random() & 7), uint32_t((x + y) >> 3));
        }
    }
}

CImage& Artwork()
{
    static CImage* image = [] {
        auto* made = new CImage(kSide, kSide);
        PaintArtwork(*made, 1);
        return made;
    }();
    return *image;
}

pixman_image_t* Wrap(CImage& image)
{
    CImNav nav(&image);
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, nav.mWidth, nav.mHeight,
                                    reinterpret_cast<uint32_t*>(nav.GetBase()), nav.mRowBytes);
}

// Our radius r runs full 1-2-1 passes at strides 2^(L−1) … 1 with L = log2 r + 1, a
// variance of (4^L − 1) / 6 per direction: σ of about 3.2 at radius 4 and 13 at 16.
double CascadeSigma(float radius)
{
    const double level = std::floor(std::log2(double(radius)) + 1.0);
    return std::sqrt((std::pow(4.0, level) - 1.0) / 6.0);
}

// A one-dimensional Gaussian convolution kernel of that σ, cut at 3σ, as pixman's
// CONVOLUTION filter parameters (width, height, then the weights).
std::vector<pixman_fixed_t> GaussianKernel(double sigma, bool horizontal)
{
    const int32_t half = int32_t(std::ceil(3.0 * sigma));
    const int32_t taps = 2 * half + 1;
    std::vector<double> weights(static_cast<size_t>(taps));
    double sum = 0.0;
    for (int32_t i = 0; i < taps; ++i) {
        const double d = double(i - half);
        weights[size_t(i)] = std::exp(-d * d / (2.0 * sigma * sigma));
        sum += weights[size_t(i)];
    }
    std::vector<pixman_fixed_t> params;
    params.push_back(pixman_int_to_fixed(horizontal ? taps : 1));
    params.push_back(pixman_int_to_fixed(horizontal ? 1 : taps));
    for (double w : weights)
        params.push_back(pixman_double_to_fixed(w / sum));
    return params;
}

void Ours_BlurColour(benchmark::State& state)
{
    const ScopedThreadLimit threads(int32_t(state.range(1)));
    const float radius = float(state.range(0));
    CImage image(kSide, kSide);
    PaintArtwork(image, 2);
    for (auto _ : state) {
        BlurImageRectAlphaHV(&image, radius, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

// The shadow masks: one 16-bit lane of each word.
void Ours_BlurLane(benchmark::State& state)
{
    const ScopedThreadLimit threads(int32_t(state.range(1)));
    const float radius = float(state.range(0));
    CImage image(kSide, kSide);
    PaintArtwork(image, 3);
    for (auto _ : state) {
        BlurImage(&image, radius, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

// Rows, then columns, through a second image.
void Pixman_BlurConvolution(benchmark::State& state)
{
    const double sigma = CascadeSigma(float(state.range(0)));
    CImage image(kSide, kSide), across(kSide, kSide);
    PaintArtwork(image, 2);
    pixman_image_t* source = Wrap(image);
    pixman_image_t* middle = Wrap(across);
    const std::vector<pixman_fixed_t> rows = GaussianKernel(sigma, true),
                                      columns = GaussianKernel(sigma, false);
    pixman_image_set_filter(source, PIXMAN_FILTER_CONVOLUTION, rows.data(), int(rows.size()));
    pixman_image_set_filter(middle, PIXMAN_FILTER_CONVOLUTION, columns.data(), int(columns.size()));
    pixman_image_set_repeat(source, PIXMAN_REPEAT_PAD);
    pixman_image_set_repeat(middle, PIXMAN_REPEAT_PAD);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, middle, 0, 0, 0, 0, 0, 0, kSide, kSide);
        pixman_image_composite32(PIXMAN_OP_SRC, middle, nullptr, source, 0, 0, 0, 0, 0, 0, kSide, kSide);
        benchmark::ClobberMemory();
    }
    state.counters["taps"] = double(rows.size() - 2);
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
    pixman_image_unref(source);
    pixman_image_unref(middle);
}

void Ours_Rotate(benchmark::State& state)
{
    CImage destination(kSide, kSide);
    for (auto _ : state) {
        fCRect out;
        RotateImage(&destination, &Artwork(), kAngle, 1.0f, 0.5f, 0.5f, out, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

void Ours_RotateOver(benchmark::State& state)
{
    CImage destination(kSide, kSide);
    PaintArtwork(destination, 4);
    for (auto _ : state) {
        fCRect out;
        RotateImageCopy(&destination, &Artwork(), kAngle, 1.0f, 0.5f, 0.5f, out, CLayerMix::Over);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

// The repeating texture: every destination pixel is a sample.
void Ours_RotatererRender(benchmark::State& state)
{
    CRotaterer rotaterer;
    auto* source = new CImage(kSide, kSide);
    PaintArtwork(*source, 5);
    rotaterer.SetSource(source);
    rotaterer.SetTurns(kAngle / 6.2831853f);
    CImage destination(kSide, kSide);
    for (auto _ : state) {
        rotaterer.RenderAll(&destination, 0, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

// Rotation about the image centre with the same bilinear filter.
void SetRotation(pixman_image_t* source)
{
    const double c = std::cos(double(kAngle)), s = std::sin(double(kAngle)), centre = kSide / 2.0;
    pixman_transform_t transform;
    pixman_transform_init_identity(&transform);
    transform.matrix[0][0] = pixman_double_to_fixed(c);
    transform.matrix[0][1] = pixman_double_to_fixed(-s);
    transform.matrix[0][2] = pixman_double_to_fixed(centre - c * centre + s * centre);
    transform.matrix[1][0] = pixman_double_to_fixed(s);
    transform.matrix[1][1] = pixman_double_to_fixed(c);
    transform.matrix[1][2] = pixman_double_to_fixed(centre - s * centre - c * centre);
    pixman_image_set_transform(source, &transform);
    pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
}

void Pixman_Rotate(benchmark::State& state)
{
    const pixman_op_t op = state.range(0) ? PIXMAN_OP_OVER : PIXMAN_OP_SRC;
    const pixman_repeat_t repeat = state.range(1) ? PIXMAN_REPEAT_NORMAL : PIXMAN_REPEAT_NONE;
    CImage destination(kSide, kSide);
    PaintArtwork(destination, 4);
    pixman_image_t* source = Wrap(Artwork());
    pixman_image_t* target = Wrap(destination);
    SetRotation(source);
    pixman_image_set_repeat(source, repeat);
    for (auto _ : state) {
        pixman_image_composite32(op, source, nullptr, target, 0, 0, 0, 0, 0, 0, kSide, kSide);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
    pixman_image_unref(source);
    pixman_image_unref(target);
}

void Ours_PyramidBuild(benchmark::State& state)
{
    CGaussianPyramid pyramid;
    for (auto _ : state) {
        pyramid.Build(&Artwork());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

// Lines of every slope across the image, clipped, composited.
void Ours_LinesClipped(benchmark::State& state)
{
    CImage destination(kSide, kSide);
    PaintArtwork(destination, 6);
    CImNav nav(&destination);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-100.0f, float(kSide) + 100.0f);
    std::vector<float> ends(4000);
    for (float& v : ends)
        v = coordinate(random);
    int64_t segments = 0;
    for (auto _ : state) {
        for (size_t i = 0; i + 3 < ends.size(); i += 4)
            DrawLineAAClipped(ends[i], ends[i + 1], ends[i + 2], ends[i + 3], 0xC0FFFFFFu, nav);
        segments += int64_t(ends.size() / 4);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(segments);
}

} // namespace

BENCHMARK(Ours_BlurColour)->ArgsProduct({{4, 16}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Ours_BlurLane)->ArgsProduct({{4, 16}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Pixman_BlurConvolution)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Ours_Rotate)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_RotateOver)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_RotatererRender)->Unit(benchmark::kMillisecond);
// Arguments: OVER instead of SRC, repeating source.
BENCHMARK(Pixman_Rotate)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_PyramidBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_LinesClipped)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    std::vector<sBenchPair> pairs;
    for (const char* radius : {"4", "16"})
        for (const char* threads : {"1", "0"})
            for (const char* blur : {"Ours_BlurColour/", "Ours_BlurLane/"})
                pairs.push_back({std::string(blur) + radius + "/" + threads,
                                 std::string("Pixman_BlurConvolution/") + radius});
    pairs.push_back({"Ours_Rotate", "Pixman_Rotate/0/0"});
    return RunBenchmarksWithRatios(argc, argv, pairs);
}
