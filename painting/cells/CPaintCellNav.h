#pragma once

#include <cstdint>

#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fErrors.h"
#include "painting/cells/CPaintCell.h"
#include "painting/cells/CPaintCellMap.h"

// The one way to read and write paint cells: walks a map row by row across tile
// borders, holding at most one tile locked. Coordinates are relative to the
// covered rectangle's top-left corner. After MoveTo (x, y) each NextCell, SetCell
// or SetChannel steps one cell to the right; a walk stops at the right edge of the
// covered rectangle (further steps give null and write nothing), and a position
// outside the rectangle gives no cell until the next MoveTo.
//
// Reads never create tiles; a write creates its tile only when it carries paint.
// When a tile cannot be made the write is lost and HasFailed() turns true. The
// navigator must not outlive its map, and the map's size must not change while it
// is in use.
class CPaintCellNav : public fCBaseObject
{
public:
    // Covers the map's bounds, or their intersection with rect when one is given.
    explicit CPaintCellNav(CPaintCellMap* map, const fCRect* rect = nullptr);
    CPaintCellNav(CPaintCellMap* map, const fCRect& rect) : CPaintCellNav(map, &rect) {}
    virtual ~CPaintCellNav() { Release(); }

    CPaintCellNav(const CPaintCellNav&) = delete;
    CPaintCellNav& operator=(const CPaintCellNav&) = delete;

    // Unlocks the held tile and forgets the cell.
    virtual void Release()
    {
        if (mCell)
            mTile->Unlock();
        mCell = nullptr;
    }

    // Positions on cell (x, y) without creating its tile: 0, or the lock's error.
    error MoveTo(int32_t x, int32_t y);
    // As MoveTo, keeping the held tile when (x, y) lies in it; the cell, or null
    // where the tile is absent.
    CPaintCell* MoveToCached(int32_t x, int32_t y);
    // MoveTo that keeps the held tile when (x, y) lies in it: the same position,
    // cell and result without unlocking and looking the tile up again.
    error MoveToKeeping(int32_t x, int32_t y) { return MoveToHeld(x, y) ? kNoErr : MoveTo(x, y); }

    // The current cell, then one step right; with noCreate 0 an absent tile is made
    // on the way. Null where no tile is, and past the right edge.
    CPaintCell* NextCell(int32_t noCreate)
    {
        if (mRemaining <= 0)
            return nullptr;
        --mRemaining;
        if (mLeft < 0)
            EnterNextTile(noCreate);
        else if (!mCell && !noCreate)
            FetchTile();
        CPaintCell* cell = mCell;
        --mLeft;
        if (cell)
            ++mCell;
        return cell;
    }

    // The current cell without stepping; null where the tile is absent.
    CPaintCell* GetCell()
    {
        if (mRemaining <= 0)
            return nullptr;
        if (mLeft < 0)
            EnterNextTile(1);
        return mCell;
    }

    // Writes the cell (null: the empty cell) and steps right; the tile is made only
    // for a cell that carries paint.
    void SetCell(const CPaintCell* cell)
    {
        const bool paint = cell && cell->CarriesPaint();
        CPaintCell* target = NextCell(paint ? 0 : 1);
        if (target)
            *target = cell ? *cell : CPaintCell{};
    }

    // Writes one channel (0 the colour word, 1 thickness, 2 wetness, 3 shine, 4
    // finish; the value cut to the channel's width) and steps right; the tile is made
    // only for a value that is not 0, and for the colour only when its alpha is not 0.
    void SetChannel(uint32_t value, int32_t channel)
    {
        const bool paint = channel == 0 ? (value >> 24) != 0 : value != 0;
        CPaintCell* target = NextCell(paint ? 0 : 1);
        if (target)
            SetPaintCellChannel(*target, channel, value);
    }

    // ---- spans: the cells of the current tile row, for loops that move many cells ----

    // The current cell and in count the cells from it to the end of its tile row
    // (or to the right edge), without stepping or creating; null where the tile is
    // absent. A count of 0 means the walk is at its end.
    CPaintCell* SpanAt(int32_t& count)
    {
        if (mRemaining <= 0) {
            count = 0;
            return nullptr;
        }
        if (mLeft < 0)
            EnterNextTile(1);
        count = mLeft + 1 < mRemaining ? mLeft + 1 : mRemaining;
        return mCell;
    }
    // As SpanAt, making the tile when it is absent (null when it cannot be made).
    CPaintCell* MakeSpan(int32_t& count)
    {
        if (mRemaining <= 0) {
            count = 0;
            return nullptr;
        }
        if (mLeft < 0)
            EnterNextTile(0);
        else if (!mCell)
            FetchTile();
        count = mLeft + 1 < mRemaining ? mLeft + 1 : mRemaining;
        return mCell;
    }
    // Steps over n cells of the current span.
    void Skip(int32_t n)
    {
        mLeft -= n;
        mRemaining -= n;
        if (mCell)
            mCell += n;
    }
    // Steps over count cells from the current position, calling read (cells, i, n)
    // for each tile span: cells null where the tile is absent; past the right edge
    // the cells are those of absent tiles.
    template <typename Read>
    void ReadSpans(int32_t count, Read&& read)
    {
        for (int32_t i = 0; i < count;) {
            int32_t n = 0;
            const CPaintCell* cells = SpanAt(n);
            if (n == 0) {
                read(nullptr, i, count - i);
                return;
            }
            n = n < count - i ? n : count - i;
            read(cells, i, n);
            Skip(n);
            i += n;
        }
    }
    // Writes count cells from the current position as count SetCell or SetChannel
    // calls would: makesTile(i) tells whether the i-th write may make its tile, and
    // store(cells, i, n) writes the i-th to (i + n − 1)-th into consecutive cells.
    template <typename MakesTile, typename Store>
    void WriteSpans(int32_t count, MakesTile&& makesTile, Store&& store)
    {
        for (int32_t i = 0; i < count;) {
            int32_t n = 0;
            CPaintCell* cells = SpanAt(n);
            if (n == 0)
                return;
            n = n < count - i ? n : count - i;
            if (!cells) {
                // Up to the first write that makes the tile, nothing is stored.
                int32_t k = 0;
                while (k < n && !makesTile(i + k))
                    ++k;
                Skip(k);
                i += k;
                n -= k;
                if (n == 0)
                    continue;
                int32_t made = 0;
                cells = MakeSpan(made);
                if (!cells) {
                    Skip(n);
                    i += n;
                    continue;
                }
            }
            store(cells, i, n);
            Skip(n);
            i += n;
        }
    }

    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    const fCRect& GetRect() const { return mRect; }
    CPaintCellMap* GetMap() const { return mMap; }
    // True once a tile that a write needed could not be made.
    bool HasFailed() const { return mFailed != 0; }

private:
    // Positions on (x, y) when it lies in the held tile; false (nothing moved)
    // otherwise.
    bool MoveToHeld(int32_t x, int32_t y)
    {
        if (!mCell || x < 0 || y < 0 || x >= mWidth || y >= mHeight)
            return false;
        const int32_t ax = x + mRect.left;
        const int32_t ay = y + mRect.top;
        const int32_t index =
            (ay >> CPaintCellMap::kTileShift) * mTilesPerRow + (ax >> CPaintCellMap::kTileShift);
        if (index != mTileIndex)
            return false;
        mRemaining = mWidth - x;
        mLeft = CPaintCellMap::kTileSize - 1 - (ax & (CPaintCellMap::kTileSize - 1));
        mRowOffset = (ay & (CPaintCellMap::kTileSize - 1)) << CPaintCellMap::kTileShift;
        mCell = mTileBase + mRowOffset + (CPaintCellMap::kTileSize - 1 - mLeft);
        return true;
    }
    // Steps into the tile to the right, at the current row's first cell.
    void EnterNextTile(int32_t noCreate);
    // Makes the current tile and points at the current cell in it.
    void FetchTile();
    // Locks the current tile and points at the cell kTileSize - 1 - left of the current row.
    error LockTile();

    fCRect mRect{0, 0, 0, 0};
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    // Cells of the current tile row to the right of the current cell; negative once
    // the walk has passed the tile's right edge.
    int32_t mLeft = 0;
    int32_t mTileIndex = -1;
    // (y mod kTileSize) × kTileSize: the current row's first cell in the tile.
    int32_t mRowOffset = 0;
    CPaintCellMap* mMap = nullptr;
    CPaintCellMap::CPaintCellTile* mTile = nullptr;
    CPaintCell* mCell = nullptr;
    // The first cell of the locked tile.
    CPaintCell* mTileBase = nullptr;
    // Cells from the current one to the covered rectangle's right edge.
    int32_t mRemaining = 0;
    int32_t mTilesPerRow = 1;
    int32_t mFailed = 0;
};
