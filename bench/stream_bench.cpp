// Typed reads and writes of 10^7 32-bit values on the memory stream, each beside a
// memcpy loop over a plain buffer of the same bytes. Both run in every iteration on
// buffers made once, so fresh pages never enter the figures; each benchmark reports
// the fastest run of each side and ours / peer as "ratio".
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "Fennik/Files/fCMemFile.h"

namespace {

constexpr int32_t kValues = 10000000;

// Times peer and ours once an iteration and reports their fastest runs.
template <typename Peer, typename Ours>
void Compare(benchmark::State& state, Peer peer, Ours ours)
{
    using Clock = std::chrono::steady_clock;
    double peerBest = 1e30, oursBest = 1e30;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        peer();
        Clock::time_point middle = Clock::now();
        ours();
        Clock::time_point end = Clock::now();
        peerBest = std::min(peerBest, std::chrono::duration<double>(middle - start).count());
        oursBest = std::min(oursBest, std::chrono::duration<double>(end - middle).count());
    }
    state.counters["peer_ms"] = peerBest * 1e3;
    state.counters["ours_ms"] = oursBest * 1e3;
    state.counters["ratio"] = oursBest / peerBest;
}

// A memory stream holding the values 0, 1, 2, ... and a plain copy of its bytes.
struct Values
{
    fCMemFile stream;
    std::vector<uint8_t> bytes;

    Values()
    {
        for (int32_t i = 0; i < kValues; ++i)
            stream.WriteLong(i);
        bytes.assign(stream.GetData(), stream.GetData() + stream.GetSize());
    }
};

void MemoryReadLong(benchmark::State& state)
{
    Values values;
    // Through the base class, as the program's readers call a stream.
    fCStream* stream = &values.stream;
    benchmark::DoNotOptimize(stream);
    Compare(
        state,
        [&] {
            const uint8_t* data = values.bytes.data();
            int64_t sum = 0;
            for (int32_t i = 0; i < kValues; ++i) {
                int32_t value;
                std::memcpy(&value, data + 4 * size_t(i), 4);
                sum += value;
            }
            benchmark::DoNotOptimize(sum);
        },
        [&] {
            stream->Rewind();
            int64_t sum = 0;
            int32_t value = 0;
            for (int32_t i = 0; i < kValues && stream->ReadLong(value) == kNoErr; ++i)
                sum += value;
            benchmark::DoNotOptimize(sum);
        });
    state.SetBytesProcessed(state.iterations() * int64_t(kValues) * 4);
}

void MemoryWriteLong(benchmark::State& state)
{
    Values values;
    fCStream* stream = &values.stream;
    benchmark::DoNotOptimize(stream);
    Compare(
        state,
        [&] {
            uint8_t* data = values.bytes.data();
            benchmark::DoNotOptimize(data);
            for (int32_t i = 0; i < kValues; ++i)
                std::memcpy(data + 4 * size_t(i), &i, 4);
            benchmark::ClobberMemory();
        },
        [&] {
            // Over the values already there: the block keeps its size.
            stream->Rewind();
            for (int32_t i = 0; i < kValues && stream->WriteLong(i) == kNoErr; ++i) {
            }
            benchmark::ClobberMemory();
        });
    state.SetBytesProcessed(state.iterations() * int64_t(kValues) * 4);
}

} // namespace

BENCHMARK(MemoryReadLong)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(MemoryWriteLong)->Unit(benchmark::kMillisecond)->Iterations(15);
