// Typed reads and writes of 10^7 32-bit values through the file stream, each beside
// one read() or write() of the whole file plus a memcpy loop over a buffer made once.
// Both sides open the same file in every iteration and overwrite it in place, so
// its pages stay in the page cache and no fresh memory enters the figures; each
// benchmark reports the fastest run of each side and ours / peer as "ratio".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFile.h"
#include "StreamBenchSupport.h"
#include "platform/FileManager.h"

namespace {

constexpr size_t kBytes = size_t(kStreamBenchValues) * 4;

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
        PutValues(mBytes.data());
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

void FileReadLong(benchmark::State& state)
{
    BenchFile file;
    ComparePeer(
        state,
        [&] {
            int fd = file.IsMade() ? ::open(file.Path(), O_RDONLY) : -1;
            bool read = fd >= 0 && ::read(fd, file.Bytes(), kBytes) == ssize_t(kBytes);
            if (fd >= 0)
                ::close(fd);
            SumValues(file.Bytes());
            return read;
        },
        [&] {
            fCFile stream;
            bool read = stream.Open(file.Ref(), fCFile::kRead) == kNoErr && ReadValues(&stream);
            return stream.Close() == kNoErr && read;
        });
}

void FileWriteLong(benchmark::State& state)
{
    BenchFile file;
    // Over the values already there: the file keeps its pages.
    ComparePeer(
        state,
        [&] {
            PutValues(file.Bytes());
            int fd = file.IsMade() ? ::open(file.Path(), O_WRONLY) : -1;
            bool written = fd >= 0 && ::write(fd, file.Bytes(), kBytes) == ssize_t(kBytes);
            return fd >= 0 && ::close(fd) == 0 && written;
        },
        [&] {
            fCFile stream;
            bool written = stream.Open(file.Ref(), fCFile::kWrite) == kNoErr && WriteValues(&stream);
            return stream.Close() == kNoErr && written;
        });
}

} // namespace

BENCHMARK(FileReadLong)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(FileWriteLong)->Unit(benchmark::kMillisecond)->Iterations(15);
