#pragma once

// What the benchmarks beside a peer share: a thread limit for a scope, and a
// benchmark main that prints, after the usual table, how many times faster
// ours ran than its peer in this same run: the peer's time over ours, from the
// fastest repetition of each (--benchmark_repetitions=N takes the min of N).
// With repetitions it also prints ours over the peer per repetition (the first
// of ours against the first of the peer, and so on) as min/median/max.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Fennik/Core/CWorkerPool.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"

// The worker pool's thread limit for a scope (1: one core; 0: all cores).
struct ScopedThreadLimit
{
    explicit ScopedThreadLimit(int32_t threads) { CWorkerPool::SetThreadLimit(threads); }
    ~ScopedThreadLimit() { CWorkerPool::SetThreadLimit(0); }
    ScopedThreadLimit(const ScopedThreadLimit&) = delete;
    ScopedThreadLimit& operator=(const ScopedThreadLimit&) = delete;
};

// Content shared by the pixel benchmarks: a linear congruential sequence,
// random words, premultiplication for pixman, and painted layers.

inline uint32_t Next(uint64_t& state)
{
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t(state >> 32);
}

inline void FillRandom(CImageBase& image, uint64_t seed)
{
    CImNavT<uint32_t> nav(&image);
    const int32_t words = nav.mWidth * nav.mBytesPerPixel / 4;
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < words; ++x)
            nav.Row(y)[x] = Next(seed);
}

inline uint32_t Premultiply(uint32_t p)
{
    const uint32_t a = p >> 24;
    auto channel = [a](uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (channel((p >> 16) & 0xFF) << 16) | (channel((p >> 8) & 0xFF) << 8) |
           channel(p & 0xFF);
}

// Opaque discs of radius 100 on a 256-pixel grid, with a 3-pixel soft edge;
// shift moves the grid.
inline void PaintLayer(CImage& image, int32_t shift)
{
    CImNav nav(&image);
    uint64_t seed = 5 + uint64_t(shift);
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x) {
            const int32_t dx = ((x + shift) & 255) - 128, dy = ((y + shift) & 255) - 128;
            const int32_t distance = dx * dx + dy * dy;
            const int32_t edge = (10000 + 600 - distance) * 255 / 1200;
            const uint32_t alpha = uint32_t(std::clamp(edge, 0, 255));
            nav.Row(y)[x] = (alpha << 24) | (Next(seed) & 0x00FFFFFF);
        }
}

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
            mRepetitions[name].push_back(seconds);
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
                std::printf("\n%-52s %10s %10s %7s  %-20s\n", "ours (against peer)", "ours ms", "peer ms",
                            "ratio", "ours/peer min/med/max");
            heading = true;
            std::printf("%-52s %10.2f %10.2f %6.2fx  %-20s (%s)\n", pair.ours.c_str(), ours->second * 1e3,
                        peer->second * 1e3, peer->second / ours->second, Spread(pair).c_str(),
                        pair.peer.c_str());
        }
    }

private:
    // Ours over the peer for each repetition both ran, as "min/median/max".
    std::string Spread(const sBenchPair& pair) const
    {
        const std::vector<double>& ours = mRepetitions.at(pair.ours);
        const std::vector<double>& peer = mRepetitions.at(pair.peer);
        std::vector<double> ratios;
        for (size_t i = 0; i < ours.size() && i < peer.size(); ++i)
            ratios.push_back(ours[i] / peer[i]);
        if (ratios.size() < 2)
            return "-";
        std::sort(ratios.begin(), ratios.end());
        char text[64];
        std::snprintf(text, sizeof text, "%.2f/%.2f/%.2f", ratios.front(), ratios[ratios.size() / 2],
                      ratios.back());
        return text;
    }

    std::vector<sBenchPair> mPairs;
    std::map<std::string, double> mSeconds;
    std::map<std::string, std::vector<double>> mRepetitions;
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
