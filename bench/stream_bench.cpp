// Typed writes and reads on the memory stream beside a std::vector + memcpy peer:
// 10^7 32-bit values appended, then read back from the start.
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "Fennik/Files/fCMemFile.h"

namespace {

constexpr int32_t kValues = 10000000;

// Through the base class, as the program's writers call a stream.
void FillStream(fCStream* stream)
{
    for (int32_t i = 0; i < kValues; ++i)
        stream->WriteLong(i);
}

void FillVector(std::vector<uint8_t>& bytes)
{
    for (int32_t i = 0; i < kValues; ++i) {
        size_t at = bytes.size();
        bytes.resize(at + 4);
        std::memcpy(bytes.data() + at, &i, 4);
    }
}

void MemFileWriteLong(benchmark::State& state)
{
    for (auto _ : state) {
        fCMemFile stream;
        fCStream* base = &stream;
        benchmark::DoNotOptimize(base);
        FillStream(base);
        benchmark::DoNotOptimize(stream.GetData());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kValues) * 4);
}

void VectorWriteLong(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<uint8_t> bytes;
        FillVector(bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kValues) * 4);
}

void MemFileReadLong(benchmark::State& state)
{
    fCMemFile stream;
    FillStream(&stream);
    fCStream* base = &stream;
    benchmark::DoNotOptimize(base);
    for (auto _ : state) {
        base->Rewind();
        int64_t sum = 0;
        int32_t value = 0;
        while (base->ReadLong(value) == 0)
            sum += value;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kValues) * 4);
}

void VectorReadLong(benchmark::State& state)
{
    std::vector<uint8_t> bytes;
    FillVector(bytes);
    for (auto _ : state) {
        int64_t sum = 0;
        size_t position = 0;
        while (position + 4 <= bytes.size()) {
            int32_t value;
            std::memcpy(&value, bytes.data() + position, 4);
            position += 4;
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kValues) * 4);
}

} // namespace

BENCHMARK(MemFileWriteLong)->Unit(benchmark::kMillisecond);
BENCHMARK(VectorWriteLong)->Unit(benchmark::kMillisecond);
BENCHMARK(MemFileReadLong)->Unit(benchmark::kMillisecond);
BENCHMARK(VectorReadLong)->Unit(benchmark::kMillisecond);
