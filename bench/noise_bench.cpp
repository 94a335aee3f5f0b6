// Procedural noise renders of 512 x 512 16-bit pixels against libnoise's coherent
// noise modules filling the same pixels: Perlin Clouds (five octaves of gradient
// noise) beside libnoise's five-octave Perlin, Voronoi beside its Voronoi module,
// and the lattice Cloud Noise, the refract mode and the masked mode on their own.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON
//   cmake --build build/bench --target noise_bench && build/bench/bench/noise_bench

#include <benchmark/benchmark.h>
#include <libnoise/noise.h>

#include <cstdint>

#include "Fennik/Compositing/CNoise.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"

namespace {

constexpr int32_t kSide = 512;

void RenderOurs(benchmark::State& state, int32_t type, int32_t mode, bool plain)
{
    CNoise noise;
    noise.SetNoiseType(type);
    noise.SetCombineMode(mode);
    noise.mBlendAmount = 0.7f;
    CImage16 image(kSide, kSide);
    for (auto _ : state) {
        CImNav16 nav(&image);
        noise.Render(&nav, 1.0f, float(kSide), float(kSide), 0.0f, 0.0f, plain);
        benchmark::DoNotOptimize(nav.Row(kSide / 2)[kSide / 2]);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

// libnoise's module sampled at every pixel and mapped to 16 bits.
void RenderPeer(benchmark::State& state, noise::module::Module& module)
{
    CImage16 image(kSide, kSide);
    for (auto _ : state) {
        CImNav16 nav(&image);
        for (int32_t y = 0; y < kSide; ++y) {
            uint16_t* row = nav.Row(y);
            for (int32_t x = 0; x < kSide; ++x) {
                double v = module.GetValue(x * 0.02, y * 0.02, 0.5);
                v = v < -1.0 ? -1.0 : v > 1.0 ? 1.0 : v;
                row[x] = uint16_t((v + 1.0) * 32767.5);
            }
        }
        benchmark::DoNotOptimize(nav.Row(kSide / 2)[kSide / 2]);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_PerlinClouds_Ours(benchmark::State& state)
{
    RenderOurs(state, kPerlinClouds, kCombineLerp, true);
}

void BM_Perlin5Octaves_libnoise(benchmark::State& state)
{
    noise::module::Perlin perlin;
    perlin.SetOctaveCount(5);
    perlin.SetNoiseQuality(noise::QUALITY_STD);
    RenderPeer(state, perlin);
}

void BM_Voronoi_Ours(benchmark::State& state)
{
    RenderOurs(state, kVoronoi, kCombineLerp, true);
}

void BM_Voronoi_libnoise(benchmark::State& state)
{
    noise::module::Voronoi voronoi;
    voronoi.EnableDistance(true);
    RenderPeer(state, voronoi);
}

void BM_CloudNoise_Ours(benchmark::State& state)
{
    RenderOurs(state, kCloudNoise, kCombineLerp, true);
}

void BM_CloudNoiseLerp_Ours(benchmark::State& state)
{
    RenderOurs(state, kCloudNoise, kCombineLerp, false);
}

void BM_CloudNoiseRefract_Ours(benchmark::State& state)
{
    RenderOurs(state, kCloudNoise, kCombineRefract, false);
}

void BM_CloudNoiseMasked_Ours(benchmark::State& state)
{
    RenderOurs(state, kCloudNoise, kCombineMasked, false);
}

} // namespace

BENCHMARK(BM_PerlinClouds_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Perlin5Octaves_libnoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Voronoi_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Voronoi_libnoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloudNoise_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloudNoiseLerp_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloudNoiseRefract_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloudNoiseMasked_Ours)->Unit(benchmark::kMillisecond);
