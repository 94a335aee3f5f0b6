#include "tools/StrokeCoverage.h"

#include <algorithm>

namespace {

constexpr size_t kFirstCapacity = 4096;

inline size_t Slot(const void* cell, size_t mask)
{
    // Cells lie ten bytes apart in rows: a multiplicative hash spreads them.
    const uint64_t key = uint64_t(reinterpret_cast<uintptr_t>(cell));
    return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

} // namespace

void CStrokeCoverage::Clear()
{
    std::fill(mEntries.begin(), mEntries.end(), sEntry());
    mCount = 0;
}

int32_t CStrokeCoverage::Raise(const void* cell, int32_t strength)
{
    if (size_t(mCount + 1) * 2 > mEntries.size())
        Grow();
    const size_t mask = mEntries.size() - 1;
    for (size_t i = Slot(cell, mask);; i = (i + 1) & mask) {
        sEntry& entry = mEntries[i];
        if (entry.cell == cell) {
            const int32_t before = entry.strength;
            entry.strength = std::max(before, strength);
            return before;
        }
        if (!entry.cell) {
            entry.cell = cell;
            entry.strength = strength;
            ++mCount;
            return 0;
        }
    }
}

void CStrokeCoverage::Grow()
{
    std::vector<sEntry> old;
    old.swap(mEntries);
    mEntries.assign(std::max(kFirstCapacity, old.size() * 2), sEntry());
    const size_t mask = mEntries.size() - 1;
    for (const sEntry& entry : old) {
        if (!entry.cell)
            continue;
        size_t i = Slot(entry.cell, mask);
        while (mEntries[i].cell)
            i = (i + 1) & mask;
        mEntries[i] = entry;
    }
}
