// Typed reads and writes of 10^7 32-bit values on the memory stream, each beside a
// memcpy loop over a plain buffer of the same bytes. Both run in every iteration on
// buffers made once, so fresh pages never enter the figures; each benchmark reports
// the fastest run of each side and ours / peer as "ratio".
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "Fennik/Files/fCMemFile.h"
#include "StreamBenchSupport.h"

namespace {

// A memory stream holding the values 0, 1, 2, ... and a plain copy of its bytes.
struct Values
{
    fCMemFile stream;
    std::vector<uint8_t> bytes;

    Values()
    {
        WriteValues(&stream);
        bytes.assign(stream.GetData(), stream.GetData() + stream.GetSize());
    }
};

void MemoryReadLong(benchmark::State& state)
{
    Values values;
    ComparePeer(
        state, [&] { return SumValues(values.bytes.data()), true; },
        [&] { return values.stream.Rewind() == kNoErr && ReadValues(&values.stream); });
}

void MemoryWriteLong(benchmark::State& state)
{
    Values values;
    // Over the values already there: the block keeps its size.
    ComparePeer(
        state, [&] { return PutValues(values.bytes.data()), true; },
        [&] { return values.stream.Rewind() == kNoErr && WriteValues(&values.stream); });
}

} // namespace

BENCHMARK(MemoryReadLong)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(MemoryWriteLong)->Unit(benchmark::kMillisecond)->Iterations(15);
