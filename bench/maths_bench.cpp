// Our quicksorts beside qsort and std::sort, and the packed pixel mix beside a
// channel-by-channel mix, on the same data in one run.
#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Core/fMaths.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// The fixed seed yields the same keys on every call, so the three sorts get identical input. Keys
// lie in 0 to distinct - 1, and distinct must be above zero because it is the divisor.
std::vector<int32_t> MakeKeys(int64_t count, int32_t distinct)
{
    std::mt19937 random(3);
    std::vector<int32_t> keys(static_cast<size_t>(count));
    for (auto& k : keys)
        k = int32_t(random() % uint32_t(distinct));
    return keys;
}

// Compares rather than subtracts, since x - y can overflow for keys far apart. The third parameter
// is the context pointer, passed as null here.
int32_t CompareCallback(void* a, void* b, void*)
{
    int32_t x = *static_cast<int32_t*>(a), y = *static_cast<int32_t*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

int CompareQsort(const void* a, const void* b)
{
    int32_t x = *static_cast<const int32_t*>(a), y = *static_cast<const int32_t*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

void BM_SortElements(benchmark::State& state)
{
    auto keys = MakeKeys(state.range(0), int32_t(state.range(1)));
    for (auto _ : state) {
        // Sorting works in place, so each pass needs a fresh unsorted copy. The copy is timed,
        // equally in all three benchmarks.
        auto v = keys;
        // The 4 is the element size in bytes and must match int32_t.
        SortElements(v.data(), int32_t(v.size()), 4, CompareCallback, nullptr);
        benchmark::DoNotOptimize(v.data());
    }
}

void BM_Qsort(benchmark::State& state)
{
    auto keys = MakeKeys(state.range(0), int32_t(state.range(1)));
    for (auto _ : state) {
        auto v = keys;
        std::qsort(v.data(), v.size(), 4, CompareQsort);
        benchmark::DoNotOptimize(v.data());
    }
}

void BM_StdSort(benchmark::State& state)
{
    auto keys = MakeKeys(state.range(0), int32_t(state.range(1)));
    for (auto _ : state) {
        auto v = keys;
        // The comparison is known at compile time here, while the other two sorts receive theirs
        // as a function pointer.
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.data());
    }
}

// {count, distinct keys}: random keys and many equal keys.
#define SORT_ARGS Args({1 << 20, 1 << 30})->Args({1 << 20, 4})->Unit(benchmark::kMillisecond)
// Both runs sort 1048576 keys. With 4 distinct values, each occurs about 262144 times, which tests
// how partitioning copes with equal keys.
BENCHMARK(BM_SortElements)->SORT_ARGS;
BENCHMARK(BM_Qsort)->SORT_ARGS;
BENCHMARK(BM_StdSort)->SORT_ARGS;

std::vector<CPixel> MakePixels(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<CPixel> p(n);
    for (auto& x : p)
        x = uint32_t(random());
    return p;
}

void BM_LerpPixelRow(benchmark::State& state)
{
    auto a = MakePixels(4096, 1), b = MakePixels(4096, 2);
    std::vector<CPixel> out(4096);
    for (auto _ : state) {
        // The weight follows the index through 0 to 255, sixteen times over the 4096 pixels.
        for (size_t i = 0; i < out.size(); ++i)
            LerpPixel(out[i], a[i], b[i], uint32_t(i & 255));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 4096);
}

void BM_ChannelLerpRow(benchmark::State& state)
{
    auto a = MakePixels(4096, 1), b = MakePixels(4096, 2);
    std::vector<CPixel> out(4096);
    for (auto _ : state) {
        for (size_t i = 0; i < out.size(); ++i) {
            int32_t w = int32_t(i & 255);
            uint32_t r = 0;
            for (int s = 0; s < 32; s += 8) {
                int32_t ca = int32_t((a[i] >> s) & 255), cb = int32_t((b[i] >> s) & 255);
                // Dividing by 256 with a top weight of 255 never quite reaches the second pixel:
                // from 0 to 255 at weight 255 gives 65025 >> 8 = 254. Negative differences round
                // downwards: from 255 to 0 at weight 1, -255 >> 8 is -1, giving 254.
                r |= uint32_t((ca + (((cb - ca) * w) >> 8)) & 255) << s;
            }
            out[i] = r;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 4096);
}

BENCHMARK(BM_LerpPixelRow);
BENCHMARK(BM_ChannelLerpRow);

} // namespace
