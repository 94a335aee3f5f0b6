// The update check's reply parser on a 1 MiB body with 20 000 news items, beside a
// plain scan of the same bytes for every "%%" (memchr and a compare), in the same run.
// Goal: under 30 ms, and at most 10 times the scan.
//
// Each parse makes about 3 MB of result text and frees it again. By default glibc
// hands that memory back to the system after every iteration and the next one
// faults it in anew, which on a loaded virtual machine costs more than the parse;
// the warm-heap run keeps it (M_TRIM_THRESHOLD), as a running program's heap does
// between checks, and so measures the parser itself.
#include <cstdint>
#include <cstring>
#include <malloc.h>
#include <string>

#include "BenchSupport.h"
#include "Fennik/Files/fCMemFile.h"
#include "update/CVLUTransferManager.h"

namespace {

std::string MakeBody()
{
    std::string body = "Results:[uptodate:NO,LatestVer:2.5,UpdateURL:http://example/%%]News:[";
    const size_t limit = size_t(CVLUTransferManager::kResultsLimit);
    const size_t items = 20000;
    const size_t room = limit - body.size() - 3;
    const size_t each = room / items - 2;
    for (size_t i = 0; i < items; ++i) {
        std::string text = "News item " + std::to_string(i) + " ";
        text.resize(each, 'n');
        body += text + "%%";
    }
    body += "]";
    body.resize(limit, ' ');
    return body;
}

// Answers every message; the list is not kept.
class Sink : public fCCmdTarget
{
public:
    error HandleMessage(MessageID, void*, int64_t, int32_t) override { return kNoErr; }
};

void ParseRepeatedly(benchmark::State& state)
{
    const std::string bytes = MakeBody();
    fCMemFile body;
    body.WriteBytes(bytes.data(), int64_t(bytes.size()));
    Sink sink;
    fCCmdTarget::SetDocumentTarget(&sink);
    for (auto _ : state) {
        CVLUTransferManager manager;
        manager.mState = 1;
        if (manager.ParseResults(body) != kNoErr)
            state.SkipWithError("the body was refused");
    }
    fCCmdTarget::SetDocumentTarget(nullptr);
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}

void BM_ParseResults_Ours(benchmark::State& state)
{
    ParseRepeatedly(state);
}
BENCHMARK(BM_ParseResults_Ours)->Unit(benchmark::kMillisecond);

void BM_ParseResults_OursWarmHeap(benchmark::State& state)
{
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    ParseRepeatedly(state);
    mallopt(M_TRIM_THRESHOLD, 128 << 10);
}
BENCHMARK(BM_ParseResults_OursWarmHeap)->Unit(benchmark::kMillisecond);

void BM_ParseResults_ScanForTerminators(benchmark::State& state)
{
    const std::string bytes = MakeBody();
    for (auto _ : state) {
        size_t found = 0;
        const char* p = bytes.data();
        const char* end = p + bytes.size();
        while (p + 1 < end) {
            const char* hit = static_cast<const char*>(std::memchr(p, '%', size_t(end - p - 1)));
            if (!hit)
                break;
            if (hit[1] == '%') {
                ++found;
                p = hit + 2;
            } else {
                p = hit + 1;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(BM_ParseResults_ScanForTerminators)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv,
                                   {{"BM_ParseResults_Ours", "BM_ParseResults_ScanForTerminators"},
                                    {"BM_ParseResults_OursWarmHeap", "BM_ParseResults_ScanForTerminators"}});
}
