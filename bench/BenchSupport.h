#pragma once

// What the benchmarks beside a peer share: a thread limit for a scope, and a
// benchmark main that prints, after the usual table, how many times faster
// ours ran than its peer in this same run: the peer's time over ours, from the
// fastest repetition of each (--benchmark_repetitions=N takes the min of N).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Fennik/Core/CWorkerPool.h"

// The worker pool's thread limit for a scope (1: one core; 0: all cores).
struct ScopedThreadLimit
{
    explicit ScopedThreadLimit(int32_t threads) { CWorkerPool::SetThreadLimit(threads); }
    ~ScopedThreadLimit() { CWorkerPool::SetThreadLimit(0); }
    ScopedThreadLimit(const ScopedThreadLimit&) = delete;
    ScopedThreadLimit& operator=(const ScopedThreadLimit&) = delete;
};

struct sBenchPair
{
    std::string ours;
    std::string peer;
};

class CRatioReporter : public benchmark::ConsoleReporter
{
public:
    explicit CRatioReporter(std::vector<sBenchPair> pairs) : mPairs(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0)
                continue;
            std::string name = run.benchmark_name();
            const std::string suffix = "/real_time";
            if (name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                name.resize(name.size() - suffix.size());
            const double seconds = run.real_accumulated_time / double(run.iterations);
            auto found = mSeconds.find(name);
            if (found == mSeconds.end() || seconds < found->second)
                mSeconds[name] = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        bool heading = false;
        for (const sBenchPair& pair : mPairs) {
            const auto ours = mSeconds.find(pair.ours), peer = mSeconds.find(pair.peer);
            if (ours == mSeconds.end() || peer == mSeconds.end())
                continue;
            if (!heading)
                std::printf("\n%-52s %10s %10s %7s\n", "ours (against peer)", "ours ms", "peer ms", "ratio");
            heading = true;
            std::printf("%-52s %10.2f %10.2f %6.2fx   (%s)\n", pair.ours.c_str(), ours->second * 1e3,
                        peer->second * 1e3, peer->second / ours->second, pair.peer.c_str());
        }
    }

private:
    std::vector<sBenchPair> mPairs;
    std::map<std::string, double> mSeconds;
};

inline int RunBenchmarksWithRatios(int argc, char** argv, std::vector<sBenchPair> pairs)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CRatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
