/*
 * Keeps the strongest strength per cell during a stroke, in zeroed tile planes found through a
 * grid. mTouched and mPlanes run in step: the i-th touched slot uses the i-th plane, and Take,
 * Widen and Clear rely on that pairing.
 */
#include "tools/StrokeCoverage.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kPlaneCells = size_t(CStrokeCoverage::kTileSize) * CStrokeCoverage::kTileSize;

} // namespace

void CStrokeCoverage::Clear()
{
    // The planes past those kept go back rather than being cleared.
    if (mPlanes.size() > kKeptPlanes) {
        mPlanes.resize(kKeptPlanes);
        mPlanes.shrink_to_fit();
    }
    for (size_t i = 0; i < mTouched.size(); ++i) {
        // Touched tiles past the kept planes have nothing left to zero, but their grid slots still
        // point at freed planes and must be nulled.
        if (i < mPlanes.size())
            std::memset(mPlanes[i].get(), 0, kPlaneCells * sizeof(uint16_t));
        mGrid[mTouched[i]] = nullptr;
    }
    if (mTouched.capacity() > kKeptPlanes)
        std::vector<uint32_t>().swap(mTouched);
    mTouched.clear();
}

void CStrokeCoverage::Release()
{
    std::vector<uint16_t*>().swap(mGrid);
    // Zero extents send the next Raise through Widen, which builds the grid again.
    mTilesAcross = mTilesDown = 0;
    std::vector<uint32_t>().swap(mTouched);
    std::vector<std::unique_ptr<uint16_t[]>>().swap(mPlanes);
}

size_t CStrokeCoverage::GetBytesHeld() const
{
    return mPlanes.size() * kPlaneCells * sizeof(uint16_t) + mPlanes.capacity() * sizeof(mPlanes[0]) +
           mGrid.capacity() * sizeof(mGrid[0]) + mTouched.capacity() * sizeof(mTouched[0]);
}

uint16_t* CStrokeCoverage::Take(uint32_t slot)
{
    const size_t i = mTouched.size();
    // Kept planes were zeroed by Clear and a new one starts zeroed, so a tile begins at strength 0
    // either way.
    if (i == mPlanes.size())
        mPlanes.emplace_back(new uint16_t[kPlaneCells]());
    mTouched.push_back(slot);
    return mPlanes[i].get();
}

void CStrokeCoverage::Widen(uint32_t tx, uint32_t ty)
{
    const uint32_t across = std::max(mTilesAcross, tx + 1), down = std::max(mTilesDown, ty + 1);
    std::vector<uint16_t*> grid(size_t(across) * down, nullptr);
    for (size_t i = 0; i < mTouched.size(); ++i) {
        const uint32_t slot = mTouched[i];
        const uint32_t x = slot % mTilesAcross, y = slot / mTilesAcross;
        // Slots are renumbered for the new width: slot 5 in a grid 4 across is tile (1, 1), which
        // becomes slot 7 at 6 across.
        mTouched[i] = y * across + x;
        grid[mTouched[i]] = mPlanes[i].get();
    }
    mGrid.swap(grid);
    mTilesAcross = across;
    mTilesDown = down;
}
