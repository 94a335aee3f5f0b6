/*
 * The parts of the cell walk that change tiles: positioning on a cell, crossing into the tile on
 * the right and making an absent tile. MoveTo turns rectangle coordinates into a tile index, a row
 * offset and mLeft; LockTile turns the last two back into a cell pointer, so both must be set
 * before it runs.
 */
#include "painting/cells/CPaintCellNav.h"

#include <algorithm>

CPaintCellNav::CPaintCellNav(CPaintCellMap* map, const fCRect* rect) : mMap(map)
{
    if (!map)
        return;
    mRect = map->GetBounds();
    if (rect && !mRect.Intersect(*rect))
        mRect = fCRect(mRect.left, mRect.top, mRect.left, mRect.top);
    mWidth = std::max(0, mRect.Width());
    mHeight = std::max(0, mRect.Height());
    mTilesPerRow = map->GetTilesPerRow();
}

error CPaintCellNav::LockTile()
{
    void* base = nullptr;
    error err = mTile->Lock(&base);
    if (err || !base) {
        mCell = nullptr;
        return err ? err : kErrGeneric;
    }
    mTileBase = static_cast<CPaintCell*>(base);
    mCell = mTileBase + mRowOffset + (CPaintCellMap::kTileSize - 1 - mLeft);
    return kNoErr;
}

error CPaintCellNav::MoveTo(int32_t x, int32_t y)
{
    // Release unlocks through mTile, so it has to run before mTile is replaced.
    Release();
    mTile = nullptr;
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) {
        mRemaining = 0;
        return kNoErr;
    }
    const int32_t ax = x + mRect.left;
    const int32_t ay = y + mRect.top;
    mRemaining = mWidth - x;
    // With 128-cell tiles, ax = 130 is column 2 of its tile, which leaves mLeft at 125.
    mLeft = CPaintCellMap::kTileSize - 1 - (ax & (CPaintCellMap::kTileSize - 1));
    mTileIndex = (ay >> CPaintCellMap::kTileShift) * mTilesPerRow + (ax >> CPaintCellMap::kTileShift);
    mRowOffset = (ay & (CPaintCellMap::kTileSize - 1)) << CPaintCellMap::kTileShift;
    mTile = mMap->GetTile(mTileIndex, 1);
    if (!mTile)
        return kNoErr;
    return LockTile();
}

CPaintCell* CPaintCellNav::MoveToCached(int32_t x, int32_t y)
{
    if (!MoveToHeld(x, y))
        MoveTo(x, y);
    return mCell;
}

void CPaintCellNav::EnterNextTile(int32_t noCreate)
{
    Release();
    // mRowOffset stays as it is, so LockTile lands on the first cell of the same row.
    mLeft = CPaintCellMap::kTileSize - 1;
    ++mTileIndex;
    mTile = mMap->GetTile(mTileIndex, noCreate);
    if (mTile)
        LockTile();
    else if (!noCreate)
        mFailed = 1;
}

void CPaintCellNav::FetchTile()
{
    mTile = mMap->GetTile(mTileIndex, 0);
    if (!mTile) {
        mFailed = 1;
        return;
    }
    LockTile();
}
