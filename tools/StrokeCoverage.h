#pragma once

#include <cstdint>
#include <vector>

// The strongest pass each cell has had in the current stroke, for a tool whose
// deposit must not build up where its own stroke overlaps itself: the band of a
// wide brush folds over itself on the inside of a bend, and without a record the
// cells there would take the paint twice.
//
// Cells are known by their address, which stays put for a stroke. Open addressing
// with linear probing: no allocation per cell, the table doubling when half full.
class CStrokeCoverage
{
public:
    // Forgets every cell, keeping the table's storage for the next stroke.
    void Clear();
    // The strength a cell had before in this stroke (0 for none); records the
    // larger of that and the new strength.
    int32_t Raise(const void* cell, int32_t strength);
    int32_t GetCount() const { return mCount; }

private:
    struct sEntry
    {
        const void* cell = nullptr;
        int32_t strength = 0;
    };
    void Grow();

    std::vector<sEntry> mEntries;
    int32_t mCount = 0;
};
