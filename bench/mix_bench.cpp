// The 28 mix modes over two 4096² images, against pixman's operators and memcpy.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON
//   cmake --build build/bench --target mix_bench && build/bench/bench/mix_bench
//
// Both sides composite in place, the source image onto the destination image
// (dest = f(source, dest)), so each reads two images and writes one; the
// destination is restored from a copy outside the timed part before each run.
// Pixels are random with random alpha: every case of every mode is taken. Over
// also runs with a source like a painted layer (opaque discs with soft edges on
// a clear background, where whole stretches are opaque or transparent), onto an
// opaque canvas and onto another such layer, and with a layer painted in one
// cell of four (as a layer with a few strokes is) onto an opaque canvas.
// pixman works on premultiplied pixels, so its images hold the premultiplied
// form of the same pixels. memcpy copies one image: the bandwidth limit.
//
// Ours runs on one core (the worker pool limited to one thread) and, for Over,
// on all cores; pixman runs on one. The table's end gives pixman's time over
// ours from this run: --benchmark_repetitions=15 makes it the min of 15.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Fennik/Compositing/CLayerMix.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Images/CAlphaCoverage.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"

namespace {

constexpr int32_t kSide = 4096;

const char* const kModeNames[kMixModeCount] = {
    "Over",       "Under",         "Into",        "Replace",        "Dissolve",
    "Multiply",   "MultiplyNorm",  "Screen",      "ScreenNorm",     "Lighten",
    "Darken",     "Dodge",         "Burn",        "SoftLight",      "HardLight",
    "Procedural", "ProceduralInv", "Extrapolate", "ExtrapolateInv", "Overlay",
    "Difference", "DifferenceInv", "Similarity",  "SimilarityInv",  "Hue",
    "Saturation", "Brightness",    "Colour"};

// 16 bits a channel, for the 64-bit mixers.
class CImageWide : public CImageBase
{
public:
    CImageWide(int32_t width, int32_t height)
    {
        mDepth = 64;
        Create(width, height);
    }
};

// The two operands of one pixel kind and a pristine copy of the destination.
template <class Image>
struct Operands
{
    Image source{kSide, kSide};
    Image dest{kSide, kSide};
    std::vector<uint8_t> saved;

    explicit Operands(uint64_t seed)
    {
        FillRandom(source, seed);
        FillRandom(dest, seed + 1);
        CImNavT<uint8_t> nav(&dest);
        saved.assign(nav.GetBase(), nav.GetBase() + size_t(nav.mRowBytes) * size_t(nav.mHeight));
    }

    void Restore()
    {
        CImNavT<uint8_t> nav(&dest);
        std::memcpy(nav.GetBase(), saved.data(), saved.size());
    }
};

Operands<CImage>& Pixels()
{
    static auto* operands = new Operands<CImage>(1);
    return *operands;
}

enum eContent
{
    kRandom,        // random pixels onto random pixels
    kLayerOnCanvas, // a painted layer onto an opaque canvas
    kLayerOnLayer,  // a painted layer onto a painted layer with the discs elsewhere
    kSparseOnCanvas // a layer painted in one 256² cell of four onto an opaque canvas
};

const char* const kContentNames[] = {"random", "painted layer on canvas", "painted layer on layer",
                                     "sparsely painted layer on canvas"};

Operands<CImage>& Painted(eContent content)
{
    auto make = [](eContent kind) {
        auto* made = new Operands<CImage>(1);
        PaintLayer(made->source, 0);
        if (kind == kSparseOnCanvas) {
            // Paint lies where strokes went: most of a layer stays clear.
            CImNav source(&made->source);
            for (int32_t y = 0; y < kSide; ++y)
                for (int32_t x = 0; x < kSide; ++x)
                    if (((x >> 8) + (y >> 8)) % 4 != 0)
                        source.Row(y)[x] = CPixel(0);
        }
        if (kind != kLayerOnLayer) {
            CImNav dest(&made->dest);
            for (int32_t y = 0; y < kSide; ++y)
                for (int32_t x = 0; x < kSide; ++x)
                    dest.Row(y)[x] = CPixel(uint32_t(dest.Row(y)[x]) | 0xFF000000u);
        } else
            PaintLayer(made->dest, 100);
        CImNavT<uint8_t> nav(&made->dest);
        made->saved.assign(nav.GetBase(), nav.GetBase() + size_t(nav.mRowBytes) * size_t(nav.mHeight));
        return made;
    };
    static auto* canvas = make(kLayerOnCanvas);
    static auto* layers = make(kLayerOnLayer);
    static auto* sparse = make(kSparseOnCanvas);
    return content == kLayerOnCanvas ? *canvas : content == kLayerOnLayer ? *layers : *sparse;
}

Operands<CImage>& Content(eContent content)
{
    return content == kRandom ? Pixels() : Painted(content);
}

Operands<CImageWide>& Wide()
{
    static auto* operands = new Operands<CImageWide>(3);
    return *operands;
}

// Checks on a sample that the whole-image result is the per-pixel function's:
// the benchmark build is the optimised one, whose loops the tests do not run.
template <class Pixel, class Func>
void CheckSample(const Pixel* source, const Pixel* before, const Pixel* after, Func f, const char* what)
{
    for (size_t i = 0; i < 4096; i += 7) {
        const Pixel want = f(source[i], before[i]);
        if (std::memcmp(&after[i], &want, sizeof(Pixel)) != 0) {
            std::fprintf(stderr, "mix_bench: %s differs from its pixel function at %zu\n", what, i);
            std::abort();
        }
    }
}

void Mix32(benchmark::State& state, uint32_t mode, eContent content, int32_t threads)
{
    Operands<CImage>& ops = Content(content);
    const ScopedThreadLimit limit(threads);
    CImNav source(&ops.source), dest(&ops.dest);
    for (auto _ : state) {
        state.PauseTiming();
        ops.Restore();
        state.ResumeTiming();
        if (CLayerMix::MixImages(&dest, &source, &dest, mode) != kNoErr)
            state.SkipWithError("mix failed");
    }
    if (mode != kMixDissolve)
        CheckSample(source.GetBase(), reinterpret_cast<const CPixel*>(ops.saved.data()), dest.GetBase(),
                    CLayerMix::GetMixFunc(mode), kModeNames[mode]);
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}

void MixMono(benchmark::State& state, uint32_t mode)
{
    Operands<CImage>& ops = Pixels();
    const ScopedThreadLimit limit(1);
    CImNav source(&ops.source), dest(&ops.dest);
    for (auto _ : state) {
        state.PauseTiming();
        ops.Restore();
        state.ResumeTiming();
        if (CLayerMix::MixImagesMono(&dest, &source, &dest, mode) != kNoErr)
            state.SkipWithError("mix failed");
    }
    if (mode != kMixDissolve)
        CheckSample(reinterpret_cast<const uint32_t*>(source.GetBase()),
                    reinterpret_cast<const uint32_t*>(ops.saved.data()),
                    reinterpret_cast<const uint32_t*>(dest.GetBase()), CLayerMix::GetMixFuncMono(mode),
                    kModeNames[mode]);
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}

void Mix64(benchmark::State& state, uint32_t mode)
{
    Operands<CImageWide>& ops = Wide();
    const ScopedThreadLimit limit(1);
    CImNav64 source(&ops.source), dest(&ops.dest);
    for (auto _ : state) {
        state.PauseTiming();
        ops.Restore();
        state.ResumeTiming();
        if (CLayerMix::MixImages64(&dest, &source, &dest, mode) != kNoErr)
            state.SkipWithError("mix failed");
    }
    if (mode != kMixDissolve)
        CheckSample(source.GetBase(), reinterpret_cast<const CPixel64*>(ops.saved.data()), dest.GetBase(),
                    CLayerMix::GetMixFunc64(mode), kModeNames[mode]);
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 8);
}

// pixman's images over premultiplied copies of the same pixels.
struct PixmanOperands
{
    std::vector<uint32_t> source, dest, saved;
    pixman_image_t* sourceImage;
    pixman_image_t* destImage;

    explicit PixmanOperands(Operands<CImage>& ops)
    {
        CImNav s(&ops.source);
        source.resize(size_t(kSide) * kSide);
        saved.resize(source.size());
        for (size_t i = 0; i < source.size(); ++i) {
            source[i] = Premultiply(s.GetBase()[i]);
            saved[i] = Premultiply(reinterpret_cast<const uint32_t*>(ops.saved.data())[i]);
        }
        dest = saved;
        sourceImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, source.data(), kSide * 4);
        destImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, dest.data(), kSide * 4);
    }
};

PixmanOperands& Pixman(eContent content)
{
    static PixmanOperands* made[4] = {};
    if (!made[content])
        made[content] = new PixmanOperands(Content(content));
    return *made[content];
}

void PixmanOp(benchmark::State& state, pixman_op_t op, eContent content)
{
    PixmanOperands& ops = Pixman(content);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(ops.dest.data(), ops.saved.data(), ops.saved.size() * 4);
        state.ResumeTiming();
        pixman_image_composite32(op, ops.sourceImage, nullptr, ops.destImage, 0, 0, 0, 0, 0, 0, kSide, kSide);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}

enum eOurs
{
    kPlainOver,   // MixImages
    kCoveredOver, // OverImage, the source's coverage measured beforehand
    kOpaqueCopies // only the source's opaque stretches copied: the writes any Over makes
};

const char* const kOursNames[] = {"", ", coverage known", ", opaque stretches copied alone"};

// The floor under any Over on this content: the opaque source stretches must be
// written whatever the method.
void CopyOpaqueStretches(CImNav& dest, CImNav& source, const CAlphaCoverage& coverage)
{
    for (int32_t y = 0; y < source.mHeight; ++y) {
        const uint8_t* states = coverage.Row(y);
        for (int32_t k = 0; k < coverage.StretchesPerRow(); ++k)
            if (states[k] == CAlphaCoverage::kOpaque)
                std::memcpy(dest.Row(y) + k * CAlphaCoverage::kStretch,
                            source.Row(y) + k * CAlphaCoverage::kStretch,
                            sizeof(CPixel) * CAlphaCoverage::kStretch);
    }
}

// Over and pixman's OVER on the same content, one after the other in every
// iteration, so that both meet the same load on a shared machine; the counters
// give the fastest time of each and their ratio. A known coverage (as the
// owner of a layer keeps it) is measured once before the timed runs; the time
// of measuring is reported apart.
void OverBesidePixman(benchmark::State& state, eContent content, int32_t threads, eOurs ours)
{
    Operands<CImage>& ops = Content(content);
    PixmanOperands& peer = Pixman(content);
    CImNav source(&ops.source), dest(&ops.dest);
    double oursBest = 1e9, peerBest = 1e9;
    using Clock = std::chrono::steady_clock;
    CAlphaCoverage coverage;
    double measureBest = 1e9;
    if (ours != kPlainOver)
        for (int32_t i = 0; i < 5; ++i) {
            const ScopedThreadLimit limit(threads);
            const Clock::time_point start = Clock::now();
            if (coverage.Measure(source) != kNoErr)
                state.SkipWithError("measure failed");
            measureBest = std::min(measureBest, std::chrono::duration<double>(Clock::now() - start).count());
        }
    for (auto _ : state) {
        ops.Restore();
        const Clock::time_point start = Clock::now();
        {
            const ScopedThreadLimit limit(threads);
            error result = kNoErr;
            if (ours == kPlainOver)
                result = CLayerMix::MixImages(&dest, &source, &dest, kMixOver);
            else if (ours == kCoveredOver)
                result = CLayerMix::OverImage(&dest, &source, coverage);
            else
                CopyOpaqueStretches(dest, source, coverage);
            if (result != kNoErr)
                state.SkipWithError("mix failed");
        }
        const double oursTime = std::chrono::duration<double>(Clock::now() - start).count();
        std::memcpy(peer.dest.data(), peer.saved.data(), peer.saved.size() * 4);
        const Clock::time_point peerStart = Clock::now();
        pixman_image_composite32(PIXMAN_OP_OVER, peer.sourceImage, nullptr, peer.destImage, 0, 0, 0, 0, 0, 0,
                                 kSide, kSide);
        const double theirs = std::chrono::duration<double>(Clock::now() - peerStart).count();
        state.SetIterationTime(oursTime);
        oursBest = std::min(oursBest, oursTime);
        peerBest = std::min(peerBest, theirs);
    }
    if (ours != kOpaqueCopies)
        CheckSample(source.GetBase(), reinterpret_cast<const CPixel*>(ops.saved.data()), dest.GetBase(),
                    CLayerMix::GetMixFunc(kMixOver), "Over");
    state.counters["ours_ms"] = oursBest * 1e3;
    state.counters["pixman_ms"] = peerBest * 1e3;
    state.counters["ratio"] = peerBest / oursBest;
    if (ours != kPlainOver)
        state.counters["measure_ms"] = measureBest * 1e3;
}

void Memcpy(benchmark::State& state, size_t bytesPerPixel)
{
    std::vector<uint8_t> from(size_t(kSide) * kSide * bytesPerPixel, 1), to(from.size(), 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(from.size()));
}

struct PixmanPeer
{
    const char* name;
    pixman_op_t op;
};

// pixman's operators with a counterpart among the mix modes (see the names).
const PixmanPeer kPeers[] = {
    {"OVER (Over)", PIXMAN_OP_OVER},
    {"MULTIPLY (Multiply)", PIXMAN_OP_MULTIPLY},
    {"SCREEN (Screen)", PIXMAN_OP_SCREEN},
    {"OVERLAY (Overlay)", PIXMAN_OP_OVERLAY},
    {"DARKEN (Darken)", PIXMAN_OP_DARKEN},
    {"LIGHTEN (Lighten)", PIXMAN_OP_LIGHTEN},
    {"COLOR_DODGE (Dodge)", PIXMAN_OP_COLOR_DODGE},
    {"COLOR_BURN (Burn)", PIXMAN_OP_COLOR_BURN},
    {"HARD_LIGHT (HardLight)", PIXMAN_OP_HARD_LIGHT},
    {"SOFT_LIGHT (SoftLight)", PIXMAN_OP_SOFT_LIGHT},
    {"DIFFERENCE (Difference)", PIXMAN_OP_DIFFERENCE},
    {"EXCLUSION (SimilarityInv)", PIXMAN_OP_EXCLUSION},
    {"HSL_HUE (Hue)", PIXMAN_OP_HSL_HUE},
    {"HSL_SATURATION (Saturation)", PIXMAN_OP_HSL_SATURATION},
    {"HSL_LUMINOSITY (Brightness)", PIXMAN_OP_HSL_LUMINOSITY},
    {"HSL_COLOR (Colour)", PIXMAN_OP_HSL_COLOR},
};

// The pairs whose ratio is printed: each mix mode against its pixman operator.
std::vector<sBenchPair> gPairs;

const bool kRegistered = [] {
    auto timed = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); };
    timed(benchmark::RegisterBenchmark("memcpy/4 bytes a pixel", Memcpy, size_t(4)));
    for (uint32_t mode = 0; mode < kMixModeCount; ++mode)
        timed(benchmark::RegisterBenchmark((std::string("CPixel/") + kModeNames[mode]).c_str(), Mix32, mode,
                                           kRandom, 1));
    for (const PixmanPeer& peer : kPeers) {
        const std::string name = std::string("pixman/") + peer.name;
        timed(benchmark::RegisterBenchmark(name.c_str(), PixmanOp, peer.op, kRandom));
        const std::string mode(std::strchr(peer.name, '(') + 1, std::strchr(peer.name, ')'));
        gPairs.push_back({"CPixel/" + mode, name});
    }
    // Over on random and painted content, on one core and on all, beside pixman on one.
    for (eContent content : {kRandom, kLayerOnCanvas, kLayerOnLayer, kSparseOnCanvas})
        for (eOurs ours : {kPlainOver, kCoveredOver, kOpaqueCopies})
            for (int32_t threads : {1, 0}) {
                if ((content == kRandom && ours != kPlainOver) || (ours == kOpaqueCopies && threads != 1))
                    continue;
                const std::string name = std::string("Over beside pixman/") + kContentNames[content] +
                                         kOursNames[ours] + (threads == 1 ? ", one core" : ", all cores");
                benchmark::RegisterBenchmark(name.c_str(), OverBesidePixman, content, threads, ours)
                    ->Unit(benchmark::kMillisecond)
                    ->UseManualTime()
                    ->MinTime(1.0);
            }
    for (uint32_t mode = 0; mode < kMixModeCount; ++mode)
        timed(benchmark::RegisterBenchmark((std::string("Mono/") + kModeNames[mode]).c_str(), MixMono, mode));
    timed(benchmark::RegisterBenchmark("memcpy/8 bytes a pixel", Memcpy, size_t(8)));
    for (uint32_t mode = 0; mode < kMixModeCount; ++mode)
        timed(
            benchmark::RegisterBenchmark((std::string("CPixel64/") + kModeNames[mode]).c_str(), Mix64, mode));
    return true;
}();

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, gPairs);
}
