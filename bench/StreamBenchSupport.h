#pragma once

// What the stream and file benchmarks share: the peer's memcpy loops over 32-bit
// values and the timing of peer and ours side by side in one run.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

#include <benchmark/benchmark.h>

#include "Fennik/Files/fCStream.h"

constexpr int32_t kStreamBenchValues = 10000000;

// The values 0, 1, 2, ... as 32-bit little-endian bytes.
inline void PutValues(uint8_t* data)
{
    benchmark::DoNotOptimize(data);
    for (int32_t i = 0; i < kStreamBenchValues; ++i)
        std::memcpy(data + 4 * size_t(i), &i, 4);
    benchmark::ClobberMemory();
}

inline void SumValues(const uint8_t* data)
{
    int64_t sum = 0;
    for (int32_t i = 0; i < kStreamBenchValues; ++i) {
        int32_t value;
        std::memcpy(&value, data + 4 * size_t(i), 4);
        sum += value;
    }
    benchmark::DoNotOptimize(sum);
}

// The values read and written through the base class, as the program's readers and
// writers call a stream; false when a value failed.
inline bool ReadValues(fCStream* stream)
{
    benchmark::DoNotOptimize(stream);
    int64_t sum = 0;
    int32_t value = 0;
    int32_t i = 0;
    for (; i < kStreamBenchValues && stream->ReadLong(value) == kNoErr; ++i)
        sum += value;
    benchmark::DoNotOptimize(sum);
    return i == kStreamBenchValues;
}

inline bool WriteValues(fCStream* stream)
{
    benchmark::DoNotOptimize(stream);
    int32_t i = 0;
    for (; i < kStreamBenchValues && stream->WriteLong(i) == kNoErr; ++i) {
    }
    benchmark::ClobberMemory();
    return i == kStreamBenchValues;
}

// Runs peer and ours once an iteration, each answering false when it failed, and
// reports the fastest run of each and ours / peer as "ratio".
template <typename Peer, typename Ours>
void ComparePeer(benchmark::State& state, Peer peer, Ours ours)
{
    using Clock = std::chrono::steady_clock;
    double peerBest = 1e30, oursBest = 1e30;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        bool peerDone = peer();
        Clock::time_point middle = Clock::now();
        bool oursDone = ours();
        Clock::time_point end = Clock::now();
        if (!peerDone || !oursDone) {
            state.SkipWithError("the peer or ours failed");
            return;
        }
        peerBest = std::min(peerBest, std::chrono::duration<double>(middle - start).count());
        oursBest = std::min(oursBest, std::chrono::duration<double>(end - middle).count());
    }
    state.counters["peer_ms"] = peerBest * 1e3;
    state.counters["ours_ms"] = oursBest * 1e3;
    state.counters["ratio"] = oursBest / peerBest;
    state.SetBytesProcessed(state.iterations() * int64_t(kStreamBenchValues) * 4);
}
