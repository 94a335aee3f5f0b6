// Image scaling against pixman, and run-length coding against memcpy, on 4096² images.
// Our scaling runs on one core (the worker pool limited to one thread: the
// argument 1) and on all (0); pixman on one. Buffers are made once per
// benchmark and reused. The table's end gives pixman's time over ours from this
// run; --benchmark_repetitions=15 makes it the min of 15.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON
//   cmake --build build/bench --target image_bench && build/bench/bench/image_bench

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/CRLE.h"
#include "Fennik/Images/ImageScaling.h"

namespace {

// Multiple of 256, so Artwork's 256-pixel cells fit a whole number of times, and of kAreaSide, so
// the box scale is exact. One image is 16,777,216 pixels, or 64 MiB at four bytes each.
constexpr int32_t kSide = 4096;
constexpr int32_t kBilinearSide = 2896; // about 1 / √2: a true bilinear shrink
constexpr int32_t kAreaSide = 1024;     // a quarter: 4 × 4 boxes

// A photograph-like image: smooth gradients with noise, every pixel different.
CImage& Photo()
{
    // Built on the first call and never deleted, so the reference stays valid for each benchmark
    // that shares it. Callers treat it as read-only; writing to it would change the input of the
    // benchmarks run later.
    static CImage* image = [] {
        auto* made = new CImage(kSide, kSide);
        CImNav nav(made);
        // A fixed seed gives the same noise in each run, which keeps timings comparable between
        // runs.
        std::mt19937 random(1);
        for (int32_t y = 0; y < kSide; ++y) {
            CPixel* row = nav.Row(y);
            for (int32_t x = 0; x < kSide; ++x)
                row[x] =
                    MakePixel(255, uint32_t(x >> 4) + (random() & 15), uint32_t(y >> 4) + (random() & 15),
                              uint32_t((x + y) >> 5) + (random() & 15));
        }
        return made;
    }();
    return *image;
}

// Interface art: flat panels, transparent margins, borders and some detail.
CImage& Artwork()
{
    static CImage* image = [] {
        auto* made = new CImage(kSide, kSide);
        CImNav nav(made);
        std::mt19937 random(2);
        for (int32_t y = 0; y < kSide; ++y) {
            CPixel* row = nav.Row(y);
            for (int32_t x = 0; x < kSide; ++x) {
                // Position inside a 256-pixel cell: x = 300 gives cellX 44. The tests below run
                // from the outside in, so their order matters: 0..15 is transparent margin, 16..19
                // border, and 201..231 in both directions the noisy square, which breaks up the
                // runs. What remains is flat per cell: at x = 600, y = 300 it is 0xFF501E80, from
                // 2 * 40 = 0x50 and 1 * 30 = 0x1E.
                const int32_t cellX = x & 255, cellY = y & 255;
                if (cellX < 16 || cellY < 16)
                    row[x] = 0;
                else if (cellX < 20 || cellY < 20)
                    row[x] = 0xFF202020u;
                else if (cellX > 200 && cellX < 232 && cellY > 200 && cellY < 232)
                    row[x] = random() | 0xFF000000u; // an icon's detail
                else
                    row[x] = 0xFF000000u | uint32_t(((x >> 8) * 40) << 16) | uint32_t(((y >> 8) * 30) << 8) |
                             0x80u;
            }
        }
        return made;
    }();
    return *image;
}

// The pixman image borrows the pixels and does not copy them, so the CImage must outlive it. The
// navigator may go at return, because pixman keeps only the base pointer and the stride in bytes.
pixman_image_t* Wrap(CImage& image)
{
    CImNav nav(&image);
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, nav.mWidth, nav.mHeight,
                                    reinterpret_cast<uint32_t*>(nav.GetBase()), nav.mRowBytes);
}

// A pixman transform maps destination coordinates back to the source, so a shrink needs a factor
// above one: source side over destination side.
void SetScale(pixman_image_t* source, int32_t sourceSide, int32_t destinationSide)
{
    pixman_transform_t transform;
    // 16.16 fixed point, rounded down. 4096 to 2896 gives 92691, about 1.41435; 4096 to 1024 gives
    // 262144, exactly 4. The 64-bit step keeps the shift from overflowing for sides of 32768 and
    // up.
    const pixman_fixed_t scale = pixman_fixed_t((int64_t(sourceSide) << 16) / destinationSide);
    pixman_transform_init_scale(&transform, scale, scale);
    pixman_image_set_transform(source, &transform);
    // Samples that fall outside the source take the nearest edge pixel; without this they would be
    // transparent and darken the border.
    pixman_image_set_repeat(source, PIXMAN_REPEAT_PAD);
}

void Ours_Bilinear(benchmark::State& state)
{
    // Holds for the whole function, since it is declared before everything that is timed.
    const ScopedThreadLimit threads(int32_t(state.range(0)));
    CImage destination(kBilinearSide, kBilinearSide);
    CImNav dst(&destination), src(&Photo());
    for (auto _ : state) {
        ScaleNav(&dst, &src, 0);
        // Makes the compiler assume the written pixels are read, so it can't drop a pass whose
        // result nobody uses.
        benchmark::ClobberMemory();
    }
    // Counts destination pixels. The 64-bit product is needed: at 8,386,816 pixels a pass, 32 bits
    // would overflow at the 257th iteration.
    state.SetItemsProcessed(state.iterations() * int64_t(kBilinearSide) * kBilinearSide);
}

void Pixman_Bilinear(benchmark::State& state)
{
    CImage destination(kBilinearSide, kBilinearSide);
    pixman_image_t* source = Wrap(Photo());
    pixman_image_t* target = Wrap(destination);
    // The transform belongs to this pixman image and not to the shared photo, so other benchmarks
    // don't see it.
    SetScale(source, kSide, kBilinearSide);
    pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        // PIXMAN_OP_SRC without a mask replaces the destination instead of blending with it, so
        // each pass does the same work whatever the last one left.
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, 0, 0, 0, 0, 0, 0, kBilinearSide,
                                 kBilinearSide);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kBilinearSide) * kBilinearSide);
    // Frees only pixman's handles; the pixels still belong to the CImages.
    pixman_image_unref(source);
    pixman_image_unref(target);
}

void Ours_Area(benchmark::State& state)
{
    const ScopedThreadLimit threads(int32_t(state.range(0)));
    CImage destination(kAreaSide, kAreaSide);
    CImNav dst(&destination), src(&Photo());
    for (auto _ : state) {
        ScaleNavArea(&dst, &src);
        benchmark::ClobberMemory();
    }
    // Counts source pixels, 16 for each one written, because a box average has to read them all.
    // The item rates therefore don't compare with the bilinear ones.
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

void Ours_AreaAlphaWeighted(benchmark::State& state)
{
    const ScopedThreadLimit threads(int32_t(state.range(0)));
    CImage destination(kAreaSide, kAreaSide);
    CImNav dst(&destination), src(&Photo());
    for (auto _ : state) {
        ScaleNavSmooth(&dst, &src);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

void Pixman_Box(benchmark::State& state)
{
    CImage destination(kAreaSide, kAreaSide);
    pixman_image_t* source = Wrap(Photo());
    pixman_image_t* target = Wrap(destination);
    SetScale(source, kSide, kAreaSide);
    int parameterCount = 0;
    // An impulse for reconstruction and a box for sampling, at scale 4, average 4 × 4 source
    // pixels with equal weights. Zero subsample bits are enough because the scale is a whole
    // number: each destination pixel falls at the same phase.
    pixman_fixed_t* parameters = pixman_filter_create_separable_convolution(
        &parameterCount, pixman_int_to_fixed(kSide / kAreaSide), pixman_int_to_fixed(kSide / kAreaSide),
        PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 0, 0);
    // pixman copies the parameters, so the table can be freed at once. It came from malloc, hence
    // free.
    pixman_image_set_filter(source, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, parameters, parameterCount);
    free(parameters);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, 0, 0, 0, 0, 0, 0, kAreaSide,
                                 kAreaSide);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
    pixman_image_unref(source);
    pixman_image_unref(target);
}

void Ours_BilinearFromRunLength(benchmark::State& state)
{
    // A copy is compressed because Artwork is shared and the run-length benchmarks read its raw
    // pixels. The inner block ends both navigators before Compress changes how the image is
    // stored.
    CImage packed(kSide, kSide);
    {
        CImNav from(&Artwork()), to(&packed);
        for (int32_t y = 0; y < kSide; ++y)
            std::memcpy(to.Row(y), from.Row(y), size_t(kSide) * 4);
    }
    packed.Compress();
    CImage destination(kBilinearSide, kBilinearSide);
    CImNav dst(&destination);
    for (auto _ : state) {
        ScaleRLE(&dst, &packed, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kBilinearSide) * kBilinearSide);
}

// Run-length coding throughput, in bytes of raw pixels.

void Memcpy_Image(benchmark::State& state)
{
    // The vector is zero-filled here, so its memory is already touched before timing starts.
    std::vector<uint32_t> copy(size_t(kSide) * kSide);
    CImNav src(&Artwork());
    for (auto _ : state) {
        // One copy for the whole image relies on rows lying back to back at 16384 bytes each; the
        // stride is not consulted.
        std::memcpy(copy.data(), src.GetBase(), copy.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(copy.size()) * 4);
}

void Ours_Compress(benchmark::State& state)
{
    CImNav src(&Artwork());
    CRLE rle;
    for (auto _ : state) {
        rle.Compress(src);
        benchmark::ClobberMemory();
    }
    // Taken after the loop from the last pass, which packed the same image as the others. The
    // division is done in double, as an integer one would drop the fraction.
    state.counters["ratio"] = double(rle.count) / (double(kSide) * kSide);
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide * 4);
}

// Compression happens once, untimed. Each row is then found with Seek and unpacked by a single
// ReadRow call into its place in a buffer without padding: row 2 starts at pixel 8192.
void Ours_Decompress(benchmark::State& state)
{
    CImNav src(&Artwork());
    CRLE rle;
    rle.Compress(src);
    std::vector<CPixel> out(size_t(kSide) * kSide);
    for (auto _ : state) {
        for (int32_t y = 0; y < kSide; ++y) {
            rle.Seek(0, y);
            rle.ReadRow(out.data() + size_t(y) * kSide, kSide);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide * 4);
}

// Same seeks and same output as Ours_Decompress, but one ReadNext call per pixel, so the gap
// between the two is what reading whole rows saves. The output pointer runs on across rows because
// the buffer has no padding.
void Ours_DecompressValueByValue(benchmark::State& state)
{
    CImNav src(&Artwork());
    CRLE rle;
    rle.Compress(src);
    std::vector<CPixel> out(size_t(kSide) * kSide);
    for (auto _ : state) {
        CPixel* p = out.data();
        for (int32_t y = 0; y < kSide; ++y) {
            rle.Seek(0, y);
            for (int32_t x = 0; x < kSide; ++x)
                *p++ = rle.ReadNext();
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide * 4);
}

} // namespace

// The arguments become part of the names, Ours_Bilinear/1 and Ours_Bilinear/0, which main refers
// to. Wall-clock time is used because the CPU time of the calling thread would miss work done on
// the pool's threads.
BENCHMARK(Ours_Bilinear)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Pixman_Bilinear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Ours_BilinearFromRunLength)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_Area)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Ours_AreaAlphaWeighted)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Pixman_Box)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Memcpy_Image)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_Compress)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_Decompress)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_DecompressValueByValue)->Unit(benchmark::kMillisecond);

// In each pair our benchmark comes first and its peer second. The names must match the registered
// ones, argument included, so renaming a benchmark or changing its Arg means editing this list
// too.
int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv,
                                   {{"Ours_Bilinear/1", "Pixman_Bilinear"},
                                    {"Ours_Bilinear/0", "Pixman_Bilinear"},
                                    {"Ours_Area/1", "Pixman_Box"},
                                    {"Ours_Area/0", "Pixman_Box"},
                                    {"Ours_AreaAlphaWeighted/1", "Pixman_Box"},
                                    {"Ours_AreaAlphaWeighted/0", "Pixman_Box"},
                                    {"Ours_Compress", "Memcpy_Image"},
                                    {"Ours_Decompress", "Memcpy_Image"}});
}
