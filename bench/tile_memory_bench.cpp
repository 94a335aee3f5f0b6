// What a 4000 × 3000 paint layer holds at the map's tile size: a layer painted in
// brush-stroke bands over about 13 % of its cells, a layer painted whole, and the
// five layers of document_bench's painting (soft discs on a 256-pixel grid that
// each layer shifts; only the cells that carry paint are written, as a reader
// makes them). Each reports "pool_MB" (the tile slabs), "heap_MB" (everything the
// map took from the heap: slabs, slots and tile objects), "rss_MB" (what the maps
// added to the resident size, slabs mapped on their own included), "tiles" and "painted"
// (the fraction of cells written); the time is the painting of the cells, on one
// thread.
//
//   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON
//   cmake --build build/rel --target tile_memory_bench && build/rel/bench/tile_memory_bench

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "painting/cells/CPaintCellMap.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/cells/CPaintCellTilePool.h"

namespace {

constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;

int64_t HeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return int64_t(info.uordblks) + int64_t(info.hblkhd);
}

int64_t ResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return 0;
}

// Writes cell over columns x0..x1 of row y, clipped to the map; the cells written.
int64_t PaintRun(CPaintCellNav& nav, int32_t x0, int32_t x1, int32_t y, const CPaintCell& cell)
{
    x0 = std::max(x0, 0);
    x1 = std::min(x1, kWidth - 1);
    if (y < 0 || y >= kHeight || x0 > x1)
        return 0;
    nav.MoveTo(x0, y);
    for (int32_t x = x0; x <= x1; ++x)
        nav.SetCell(&cell);
    return x1 - x0 + 1;
}

// Round dabs of radius 21 every 4 pixels along ten wavy strokes: six across the
// canvas, four on the diagonals.
void PaintBands(CPaintCellMap& map)
{
    CPaintCellNav nav(&map);
    constexpr int32_t kRadius = 21;
    const CPaintCell cell{0xFF305070u, 400, 0xFFFF, 90, 0};
    auto dab = [&](float cx, float cy) {
        for (int32_t dy = -kRadius; dy <= kRadius; ++dy) {
            const int32_t half = int32_t(std::sqrt(float(kRadius * kRadius - dy * dy)));
            PaintRun(nav, int32_t(cx) - half, int32_t(cx) + half, int32_t(cy) + dy, cell);
        }
    };
    for (int32_t s = 0; s < 6; ++s)
        for (float x = 0; x < kWidth; x += 4)
            dab(x, 250.0f + 500.0f * float(s) + 90.0f * std::sin(x / 350.0f + float(s)));
    for (int32_t s = 0; s < 4; ++s) {
        const float x0 = s < 2 ? 0.0f : float(kWidth), dir = s < 2 ? 1.0f : -1.0f;
        const float y0 = 300.0f + 1200.0f * float(s % 2);
        for (float t = 0; t < 4000.0f; t += 4)
            dab(x0 + dir * t * 0.8f, y0 + t * 0.45f + 60.0f * std::sin(t / 250.0f));
    }
}

void PaintWhole(CPaintCellMap& map)
{
    CPaintCellNav nav(&map);
    const CPaintCell cell{0xFF305070u, 400, 0xFFFF, 90, 0};
    for (int32_t y = 0; y < kHeight; ++y)
        PaintRun(nav, 0, kWidth - 1, y, cell);
}

// document_bench's layer: the cells its discs cover, nothing where they leave none.
void PaintDiscs(CPaintCellMap& map, int32_t shift)
{
    CPaintCellNav nav(&map);
    const CPaintCell cell{0xFF305070u, 400, 0xFFFF, 90, 0};
    for (int32_t y = 0; y < kHeight; ++y) {
        int32_t start = -1;
        for (int32_t x = 0; x <= kWidth; ++x) {
            const int32_t dx = ((x + shift) & 255) - 128, dy = ((y + shift * 3) & 255) - 128;
            const bool paint = x < kWidth && 9000 + 600 - (dx * dx + dy * dy) > 0;
            if (paint && start < 0)
                start = x;
            if (!paint && start >= 0) {
                PaintRun(nav, start, x - 1, y, cell);
                start = -1;
            }
        }
    }
}

int64_t PaintedCells(CPaintCellMap& map)
{
    int64_t painted = 0;
    CPaintCellNav nav(&map);
    for (int32_t y = 0; y < kHeight; ++y) {
        nav.MoveTo(0, y);
        for (int32_t x = 0; x < kWidth; ++x) {
            const CPaintCell* cell = nav.NextCell(1);
            painted += cell && uint32_t(cell->colour) != 0;
        }
    }
    return painted;
}

int32_t PresentTiles(const CPaintCellMap& map)
{
    int32_t tiles = 0;
    for (int32_t slot = 0; slot < map.GetTileCount(); ++slot)
        tiles += map.PeekTile(slot) != nullptr;
    return tiles;
}

template <typename Paint>
void MeasureLayers(benchmark::State& state, int32_t layers, Paint&& paint)
{
    ScopedThreadLimit threads(1);
    int64_t pool = 0, heap = 0, resident = 0, painted = 0;
    int32_t tiles = 0;
    for (auto _ : state) {
        // Slabs the last maps left would serve these without adding to the size.
        state.PauseTiming();
        CPaintCellTilePool::FreeSpareSlabs();
        const int64_t before = HeapBytes(), residentBefore = ResidentBytes();
        state.ResumeTiming();
        std::vector<std::unique_ptr<CPaintCellMap>> maps;
        for (int32_t i = 0; i < layers; ++i) {
            maps.push_back(std::make_unique<CPaintCellMap>(kWidth, kHeight));
            paint(*maps.back(), i);
        }
        state.PauseTiming();
        heap = HeapBytes() - before;
        resident = ResidentBytes() - residentBefore;
        pool = tiles = painted = 0;
        for (auto& map : maps) {
            pool += map->GetPoolBytes();
            tiles += PresentTiles(*map);
            painted += PaintedCells(*map);
        }
        maps.clear();
        state.ResumeTiming();
    }
    state.counters["tile"] = CPaintCellMap::kTileSize;
    state.counters["pool_MB"] = double(pool) / (1024.0 * 1024.0);
    state.counters["heap_MB"] = double(heap) / (1024.0 * 1024.0);
    state.counters["rss_MB"] = double(resident) / (1024.0 * 1024.0);
    state.counters["tiles"] = tiles;
    state.counters["painted"] = double(painted) / (double(kWidth) * kHeight * layers);
}

void BM_LayerMemory_Bands(benchmark::State& state)
{
    MeasureLayers(state, 1, [](CPaintCellMap& map, int32_t) { PaintBands(map); });
}

void BM_LayerMemory_Whole(benchmark::State& state)
{
    MeasureLayers(state, 1, [](CPaintCellMap& map, int32_t) { PaintWhole(map); });
}

void BM_LayerMemory_DocumentFiveLayers(benchmark::State& state)
{
    MeasureLayers(state, 5, [](CPaintCellMap& map, int32_t i) { PaintDiscs(map, i * 37); });
}

} // namespace

BENCHMARK(BM_LayerMemory_Bands)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LayerMemory_Whole)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LayerMemory_DocumentFiveLayers)->Unit(benchmark::kMillisecond)->Iterations(3);
