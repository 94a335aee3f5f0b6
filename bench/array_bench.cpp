// Appending one element at a time: fCArray::Add against std::vector::push_back,
// for 32-bit numbers and for strings. Growth steps differ (a quarter of the count,
// at most 2048 elements, against doubling), so long arrays show the cost of the
// fixed step.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCString.h"

namespace {

void ArrayAddNumbers(benchmark::State& state)
{
    const int32_t n = int32_t(state.range(0));
    for (auto _ : state) {
        fCArray<int32_t> a;
        for (int32_t i = 0; i < n; ++i)
            a.Add(i);
        benchmark::DoNotOptimize(a.data);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void VectorPushBackNumbers(benchmark::State& state)
{
    const int32_t n = int32_t(state.range(0));
    for (auto _ : state) {
        std::vector<int32_t> v;
        for (int32_t i = 0; i < n; ++i)
            v.push_back(i);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

const char16_t kText[] = u"a layer name of some length";

void ArrayAddStrings(benchmark::State& state)
{
    const int32_t n = int32_t(state.range(0));
    const fCString text(kText);
    for (auto _ : state) {
        fCArray<fCString> a;
        for (int32_t i = 0; i < n; ++i)
            a.Add(text);
        benchmark::DoNotOptimize(a.data);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void VectorPushBackStrings(benchmark::State& state)
{
    const int32_t n = int32_t(state.range(0));
    const std::u16string text(kText);
    for (auto _ : state) {
        std::vector<std::u16string> v;
        for (int32_t i = 0; i < n; ++i)
            v.push_back(text);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The same element type in the standard container: the container's own share.
void VectorPushBackFCStrings(benchmark::State& state)
{
    const int32_t n = int32_t(state.range(0));
    const fCString text(kText);
    for (auto _ : state) {
        std::vector<fCString> v;
        for (int32_t i = 0; i < n; ++i)
            v.push_back(text);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

BENCHMARK(ArrayAddNumbers)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(VectorPushBackNumbers)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(ArrayAddStrings)->Arg(64)->Arg(4096)->Arg(1 << 16);
BENCHMARK(VectorPushBackStrings)->Arg(64)->Arg(4096)->Arg(1 << 16);
BENCHMARK(VectorPushBackFCStrings)->Arg(64)->Arg(4096)->Arg(1 << 16);
