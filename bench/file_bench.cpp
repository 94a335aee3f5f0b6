// Typed reads and writes of 10^7 32-bit values through the file stream, each beside
// one read() or write() of the whole file plus a memcpy loop over a buffer made once.
// Both sides open the same file in every iteration and overwrite it in place, so
// its pages stay in the page cache and no fresh memory enters the figures; each
// benchmark reports the fastest run of each side and ours / peer as "ratio".
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFile.h"
#include "platform/FileManager.h"

namespace {

constexpr int32_t kValues = 10000000;
constexpr size_t kBytes = size_t(kValues) * 4;

// A file of the values 0, 1, 2, ... in the temporary folder, removed at the end.
class BenchFile
{
public:
    BenchFile()
    {
        const char* tmp = std::getenv("TMPDIR");
        mPath = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/velmora-file-bench-" +
                std::to_string(getpid());
        mRef.SetPath(fCString(platform::PathFromBytes(mPath).c_str()));
        mBytes.resize(kBytes);
        for (int32_t i = 0; i < kValues; ++i)
            std::memcpy(mBytes.data() + 4 * size_t(i), &i, 4);
        int fd = ::open(mPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        mMade = fd >= 0 && ::write(fd, mBytes.data(), kBytes) == ssize_t(kBytes);
        if (fd >= 0)
            ::close(fd);
    }
    ~BenchFile() { std::remove(mPath.c_str()); }
    bool IsMade() const { return mMade; }
    const char* Path() const { return mPath.c_str(); }
    const fCFRef& Ref() const { return mRef; }
    // A buffer the size of the file, for the peer.
    uint8_t* Bytes() { return mBytes.data(); }

private:
    std::string mPath;
    fCFRef mRef;
    std::vector<uint8_t> mBytes;
    bool mMade = false;
};

// Times peer and ours once an iteration and reports their fastest runs; either
// side answers false when it failed.
template <typename Peer, typename Ours>
void Compare(benchmark::State& state, Peer peer, Ours ours)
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
            state.SkipWithError("the file could not be read or written");
            return;
        }
        peerBest = std::min(peerBest, std::chrono::duration<double>(middle - start).count());
        oursBest = std::min(oursBest, std::chrono::duration<double>(end - middle).count());
    }
    state.counters["peer_ms"] = peerBest * 1e3;
    state.counters["ours_ms"] = oursBest * 1e3;
    state.counters["ratio"] = oursBest / peerBest;
}

void FileReadLong(benchmark::State& state)
{
    BenchFile file;
    if (!file.IsMade()) {
        state.SkipWithError("cannot make the file");
        return;
    }
    Compare(
        state,
        [&] {
            int fd = ::open(file.Path(), O_RDONLY);
            bool read = fd >= 0 && ::read(fd, file.Bytes(), kBytes) == ssize_t(kBytes);
            if (fd >= 0)
                ::close(fd);
            const uint8_t* data = file.Bytes();
            int64_t sum = 0;
            for (int32_t i = 0; i < kValues; ++i) {
                int32_t value;
                std::memcpy(&value, data + 4 * size_t(i), 4);
                sum += value;
            }
            benchmark::DoNotOptimize(sum);
            return read;
        },
        [&] {
            fCFile stream;
            if (stream.Open(file.Ref(), fCFile::kRead) != kNoErr)
                return false;
            // Through the base class, as the program's readers call a stream.
            fCStream* base = &stream;
            benchmark::DoNotOptimize(base);
            int64_t sum = 0;
            int32_t value = 0;
            for (int32_t i = 0; i < kValues && base->ReadLong(value) == kNoErr; ++i)
                sum += value;
            benchmark::DoNotOptimize(sum);
            return stream.Close() == kNoErr;
        });
    state.SetBytesProcessed(state.iterations() * int64_t(kBytes));
}

void FileWriteLong(benchmark::State& state)
{
    BenchFile file;
    if (!file.IsMade()) {
        state.SkipWithError("cannot make the file");
        return;
    }
    Compare(
        state,
        [&] {
            uint8_t* data = file.Bytes();
            benchmark::DoNotOptimize(data);
            for (int32_t i = 0; i < kValues; ++i)
                std::memcpy(data + 4 * size_t(i), &i, 4);
            benchmark::ClobberMemory();
            int fd = ::open(file.Path(), O_WRONLY);
            bool written = fd >= 0 && ::write(fd, data, kBytes) == ssize_t(kBytes);
            return fd >= 0 && ::close(fd) == 0 && written;
        },
        [&] {
            fCFile stream;
            if (stream.Open(file.Ref(), fCFile::kWrite) != kNoErr)
                return false;
            fCStream* base = &stream;
            benchmark::DoNotOptimize(base);
            for (int32_t i = 0; i < kValues && base->WriteLong(i) == kNoErr; ++i) {
            }
            return stream.Close() == kNoErr;
        });
    state.SetBytesProcessed(state.iterations() * int64_t(kBytes));
}

} // namespace

BENCHMARK(FileReadLong)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(FileWriteLong)->Unit(benchmark::kMillisecond)->Iterations(15);
