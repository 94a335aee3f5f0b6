#include "tools/StrokeCoverage.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kPlaneCells = size_t(CStrokeCoverage::kTileSize) * CStrokeCoverage::kTileSize;

} // namespace

void CStrokeCoverage::Clear()
{
    for (size_t i = 0; i < mTouched.size(); ++i) {
        std::memset(mPlanes[i].get(), 0, kPlaneCells * sizeof(uint16_t));
        mGrid[mTouched[i]] = nullptr;
    }
    mTouched.clear();
}

uint16_t* CStrokeCoverage::Take(uint32_t slot)
{
    const size_t i = mTouched.size();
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
        mTouched[i] = y * across + x;
        grid[mTouched[i]] = mPlanes[i].get();
    }
    mGrid.swap(grid);
    mTilesAcross = across;
    mTilesDown = down;
}
