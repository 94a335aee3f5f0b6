// The memory a save of a painting takes at its peak, over the painting's cells: a
// square painting of two paint layers of dense paint (one cell in three clear) and a
// tracing image of noise as large, saved through the durable save to a file, with
// plenty of memory free and with 64 MiB free (the memory reading pointed at a tree
// of its own). Reports "rss_MB" (the resident peak above the size before the save:
// VmHWM after the peak is reset, less VmRSS), "hooked_MB" (the most held through the
// allocation hooks above what was held before), "cells_MB" (one layer's cells) and
// "bytes" (the file), per side (argument 0) and memory (argument 1: 0 plenty, 1 short).
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON
//   cmake --build build/bench --target save_memory_bench && build/bench/bench/save_memory_bench

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Fennik/Images/CImNav.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/document/PaintingDocument.h"
#include "platform/LargeMemory.h"
#include "tests/painting/DocumentTestSupport.h"
#include "tests/support/CountedAllocations.h"
#include "tests/support/TempFolder.h"

namespace {

TempFolder gFolder;
ScopedEnvironment gCacheHome("XDG_CACHE_HOME", (gFolder / "cache").string());

// A painting of side x side: two paint layers of the same dense paint, the tracing
// image noise.
std::unique_ptr<doctest::FakeController> Painting(int32_t side)
{
    auto controller = std::make_unique<doctest::FakeController>();
    if (controller->NewPainting(side, side))
        return nullptr;
    CLayerManager& layers = *controller->canvas.GetLayerManager();
    if (!layers.InsertEntry(1, kLayerKindPaint))
        return nullptr;
    uint64_t seed = 7;
    const auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(seed >> 33);
    };
    for (int32_t i = 0; i < layers.GetLayerCount(); ++i) {
        CPaintCellNav nav(static_cast<CLayer*>(layers.GetLayer(i))->GetCellMap());
        for (int32_t y = 0; y < side; ++y) {
            nav.MoveTo(0, y);
            for (int32_t x = 0; x < side; ++x) {
                const uint32_t r = next();
                CPaintCell cell{};
                if (r % 3) {
                    cell.colour = 0xFF000000u | r;
                    cell.thickness = uint16_t(r >> 8);
                    cell.shine = uint8_t(r >> 3);
                }
                nav.SetCell(&cell);
            }
        }
    }
    auto* tracing = new CImage;
    if (tracing->Create(side, side)) {
        delete tracing;
        return nullptr;
    }
    {
        CImNav nav(tracing);
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x)
                nav.Row(y)[x] = CPixel(0xFF000000u | next());
    }
    if (controller->canvas.HandleMessage(kMsgSetTracingImage, nullptr, MessageArg(tracing), 1) ||
        controller->canvas.HandleMessage(kMsgRenderCanvas, nullptr, 1, 1))
        return nullptr;
    return controller;
}

void BM_SaveMemory(benchmark::State& state)
{
    const int32_t side = int32_t(state.range(0));
    const bool shortMemory = state.range(1) != 0;
    std::unique_ptr<doctest::FakeController> controller = Painting(side);
    if (!controller) {
        state.SkipWithError("no painting");
        return;
    }
    TempFolder fake;
    std::filesystem::create_directories(fake / "proc");
    std::ofstream(fake / "proc/meminfo") << "MemAvailable: " << (64 << 10) << " kB\n";
    if (shortMemory)
        platform::SetMemoryInfoRoot(fake.Path().string());
    const fCString path = PathText(gFolder / "save.velmora");
    int64_t rssKB = 0, hooked = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream("/proc/self/clear_refs") << "5";
        const int64_t before = StatusKB("VmRSS");
        error err = kNoErr;
        {
            const CountedAllocations counted;
            state.ResumeTiming();
            err = SaveDocumentCopy(*controller, path);
            state.PauseTiming();
        }
        if (err)
            state.SkipWithError("save failed");
        rssKB = std::max(rssKB, StatusKB("VmHWM") - before);
        hooked = std::max(hooked, CountedAllocations::Peak());
        state.ResumeTiming();
    }
    platform::SetMemoryInfoRoot(std::string());
    state.counters["rss_MB"] = double(rssKB) / 1024.0;
    state.counters["hooked_MB"] = double(hooked) / (1024.0 * 1024.0);
    state.counters["cells_MB"] = double(side) * side * sizeof(CPaintCell) / (1024.0 * 1024.0);
    state.counters["bytes"] = double(std::filesystem::file_size(gFolder / "save.velmora"));
}
BENCHMARK(BM_SaveMemory)
    ->ArgsProduct({{1000, 2000, 4000}, {0, 1}})
    ->ArgNames({"side", "short"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

} // namespace
