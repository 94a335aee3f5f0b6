#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "Fennik/Core/fMemory.h"
#include "painting/cells/CPaintCell.h"
#include "painting/cells/CPaintCellMap.h"
#include "painting/cells/CPaintCellNav.h"

namespace paintcelltest {

// a / b rounded toward minus infinity.
inline int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// A small deterministic generator, so every failure reproduces.
struct Random
{
    uint64_t state;
    explicit Random(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33);
    }
    int32_t Below(int32_t n) { return n <= 0 ? 0 : int32_t(Next() % uint32_t(n)); }
    bool OneIn(int32_t n) { return Below(n) == 0; }
};

// Every cell of a map in one dense array, the model the map is checked against.
struct DenseCells
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<CPaintCell> cells;

    DenseCells() = default;
    DenseCells(int32_t w, int32_t h) : width(w), height(h), cells(size_t(w) * size_t(h), CPaintCell{}) {}
    CPaintCell& At(int32_t x, int32_t y) { return cells[size_t(y) * size_t(width) + size_t(x)]; }
    const CPaintCell& At(int32_t x, int32_t y) const { return cells[size_t(y) * size_t(width) + size_t(x)]; }
};

inline DenseCells ReadAll(CPaintCellMap& map)
{
    DenseCells dense(map.GetWidth(), map.GetHeight());
    CPaintCellNav nav(&map);
    for (int32_t y = 0; y < dense.height; ++y) {
        nav.MoveTo(0, y);
        for (int32_t x = 0; x < dense.width; ++x) {
            const CPaintCell* cell = nav.NextCell(1);
            dense.At(x, y) = cell ? *cell : CPaintCell{};
        }
    }
    return dense;
}

inline void WriteAll(CPaintCellMap& map, const DenseCells& dense)
{
    CPaintCellNav nav(&map);
    for (int32_t y = 0; y < dense.height; ++y) {
        nav.MoveTo(0, y);
        for (int32_t x = 0; x < dense.width; ++x)
            nav.SetCell(&dense.At(x, y));
    }
}

inline CPaintCell RandomCell(Random& random)
{
    CPaintCell cell;
    cell.colour = random.Next();
    cell.thickness = uint16_t(random.Next());
    cell.wetness = uint16_t(random.Next());
    cell.shine = uint8_t(random.Next());
    cell.finish = uint8_t(random.Next());
    return cell;
}

// A painting-like map: empty ground, blobs of a few colours with runs of equal
// cells, some noise, transparent cells with stray colour bits, and channels set
// alone.
inline DenseCells RandomPainting(Random& random, int32_t width, int32_t height)
{
    DenseCells dense(width, height);
    const CPaintCell palette[4] = {RandomCell(random), RandomCell(random), RandomCell(random),
                                   CPaintCell{0x00123456u, 0, 0, 0, 0}};
    const int32_t blobs = 1 + random.Below(6);
    for (int32_t b = 0; b < blobs; ++b) {
        const int32_t x0 = random.Below(width), y0 = random.Below(height);
        const int32_t x1 = std::min(width, x0 + 1 + random.Below(width / 2 + 1));
        const int32_t y1 = std::min(height, y0 + 1 + random.Below(height / 2 + 1));
        const int32_t noise = random.Below(4);
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) {
                CPaintCell cell = palette[(x / 3 + y) % 4];
                if (noise && random.OneIn(noise * 3))
                    cell = RandomCell(random);
                if (random.OneIn(17))
                    cell = CPaintCell{random.Next() & 0x00FFFFFFu, 0, uint16_t(random.Below(3)), 0, 0};
                dense.At(x, y) = cell;
            }
    }
    return dense;
}

// Allocation hooks that fail every request after the first `allowed` ones, for
// the length of a scope.
class FailingAllocations
{
public:
    explicit FailingAllocations(int32_t allowed) : mOld(GetAllocationHooks())
    {
        sLeft = allowed;
        sOld = mOld;
        fAllocationHooks hooks = mOld;
        hooks.allocate = [](size_t bytes) -> void* {
            return sLeft.fetch_sub(1) > 0 ? sOld.allocate(bytes) : nullptr;
        };
        hooks.reallocate = [](void* block, size_t bytes) -> void* {
            return sLeft.fetch_sub(1) > 0 ? sOld.reallocate(block, bytes) : nullptr;
        };
        SetAllocationHooks(hooks);
    }
    ~FailingAllocations() { SetAllocationHooks(mOld); }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

private:
    fAllocationHooks mOld;
    // Counted by every thread that allocates: a document's layers decode on the pool.
    static inline std::atomic<int32_t> sLeft{0};
    static inline fAllocationHooks sOld{};
};

} // namespace paintcelltest
