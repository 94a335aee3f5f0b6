// 10^7 32-bit values written to a new file through the file stream, beside the C
// library's buffered fwrite of the same values, and read back the same two ways.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFile.h"
#include "platform/FileManager.h"

namespace {

constexpr int32_t kValues = 10000000;

// A file in the temporary folder, removed at the end of the run.
class BenchFile
{
public:
    BenchFile()
    {
        const char* tmp = std::getenv("TMPDIR");
        mPath = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/velmora-file-bench-" +
                std::to_string(getpid());
        mRef.SetPath(fCString(platform::PathFromBytes(mPath).c_str()));
    }
    ~BenchFile() { std::remove(mPath.c_str()); }
    const char* Path() const { return mPath.c_str(); }
    const fCFRef& Ref() const { return mRef; }

private:
    std::string mPath;
    fCFRef mRef;
};

BenchFile gFile;

void FileWriteLong(benchmark::State& state)
{
    for (auto _ : state) {
        fCFile file;
        if (file.Open(gFile.Ref(), fCFile::kWriteEmptied) != kNoErr) {
            state.SkipWithError("cannot open the file");
            return;
        }
        // Through the base class, as the program's writers call a stream.
        fCStream* stream = &file;
        benchmark::DoNotOptimize(stream);
        for (int32_t i = 0; i < kValues; ++i)
            stream->WriteLong(i);
        if (file.Close() != kNoErr)
            state.SkipWithError("cannot write the file");
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kValues) * 4);
}

void FwriteLong(benchmark::State& state)
{
    for (auto _ : state) {
        std::FILE* file = std::fopen(gFile.Path(), "wb");
        if (!file) {
            state.SkipWithError("cannot open the file");
            return;
        }
        for (int32_t i = 0; i < kValues; ++i)
            std::fwrite(&i, 4, 1, file);
        if (std::fclose(file) != 0)
            state.SkipWithError("cannot write the file");
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kValues) * 4);
}

void FileReadLong(benchmark::State& state)
{
    for (auto _ : state) {
        fCFile file;
        if (file.Open(gFile.Ref(), fCFile::kRead) != kNoErr) {
            state.SkipWithError("cannot open the file");
            return;
        }
        fCStream* stream = &file;
        benchmark::DoNotOptimize(stream);
        int32_t value = 0, sum = 0;
        for (int32_t i = 0; i < kValues; ++i) {
            stream->ReadLong(value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kValues) * 4);
}

void FreadLong(benchmark::State& state)
{
    for (auto _ : state) {
        std::FILE* file = std::fopen(gFile.Path(), "rb");
        if (!file) {
            state.SkipWithError("cannot open the file");
            return;
        }
        int32_t value = 0, sum = 0;
        for (int32_t i = 0; i < kValues; ++i) {
            if (std::fread(&value, 4, 1, file) == 1)
                sum += value;
        }
        benchmark::DoNotOptimize(sum);
        std::fclose(file);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kValues) * 4);
}

} // namespace

BENCHMARK(FileWriteLong)->Unit(benchmark::kMillisecond);
BENCHMARK(FwriteLong)->Unit(benchmark::kMillisecond);
BENCHMARK(FileReadLong)->Unit(benchmark::kMillisecond);
BENCHMARK(FreadLong)->Unit(benchmark::kMillisecond);
