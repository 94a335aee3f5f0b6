/*
 * Stores paint cells sparsely: a grid of slots, row by row, each holding a tile of 128 x 128 cells
 * or null where there is no tile. The cells of a tile lie in a block taken from the map's pool, so
 * a tile and its block are made and given back together, and tiles move between maps only along
 * with their pool. A reserve of tiles made beforehand is used up before the pool is asked again.
 * Resizing builds a second map and takes over its tiles once everything has succeeded.
 */
#include "painting/cells/CPaintCellMap.h"

#include <algorithm>
#include <cstring>

#include "Fennik/Images/CRegion.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/cells/PaintCellOperations.h"

namespace {

constexpr size_t kTileBytes = size_t(CPaintCellMap::kTileSize) * CPaintCellMap::kTileRowBytes;

} // namespace

// ---- tiles ----

CPaintCellMap::CPaintCellTile::CPaintCellTile(void* cells) : mPoolCells(cells)
{
    // Ten bytes a cell are 80 bits. A tile made without cells stops here with no pixels, and
    // Create then refuses it.
    mDepth = 80;
    if (!cells)
        return;
    mPixels = cells;
    mWidth = kTileSize;
    mHeight = kTileSize;
    mBytesPerPixel = int32_t(sizeof(CPaintCell));
    SetStorageRows(kTileRowBytes);
    mAllocated = 1;
}

CPaintCellMap::CPaintCellTile::~CPaintCellTile()
{
    // Called here because a virtual call from the base destructor would no longer reach this
    // class's Dispose, which keeps pool cells from being treated as the image's own memory.
    Dispose();
}

void CPaintCellMap::CPaintCellTile::Dispose()
{
    // Pool cells are only let go of, not freed; mPoolCells keeps the address. Whoever deletes the
    // tile gives the block back to the pool.
    if (mPixels && mPixels == mPoolCells) {
        mPixels = nullptr;
        mAllocated = 0;
        return;
    }
    CImageBase::Dispose();
}

error CPaintCellMap::CPaintCellTile::Create(int32_t width, int32_t height)
{
    // Nothing is allocated: a tile has one fixed size and gets its cells at construction, so
    // creating it again just clears them.
    if (width != kTileSize || height != kTileSize || !mPixels)
        return kErrBadParam;
    Clear();
    return kNoErr;
}

// Stricter than CPaintCell::CarriesPaint: a cell with a red byte but no alpha or channel still
// makes the tile count as not blank.
bool CPaintCellMap::CPaintCellTile::IsBlank() const
{
    const auto* bytes = static_cast<const uint8_t*>(mPixels);
    if (!bytes)
        return true;
    // Word by word, a tile row at a time (a tile is 163,840 bytes, rows of 1,280):
    // a painted tile shows itself in its first rows.
    static_assert(kTileBytes % kTileRowBytes == 0 && kTileRowBytes % 8 == 0);
    for (size_t row = 0; row < kTileBytes; row += kTileRowBytes) {
        uint64_t any = 0;
        for (size_t i = row; i < row + kTileRowBytes; i += 8) {
            uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            any |= word;
        }
        if (any != 0)
            return false;
    }
    return true;
}

void CPaintCellMap::CPaintCellTileNav::Fill(const CPaintCell& cell)
{
    if (!IsLocked())
        return;
    for (int32_t y = 0; y < mHeight; ++y)
        std::fill_n(Row(y), mWidth, cell);
}

CImLocker::CImLocker(CImageBase* image, void** base)
{
    // Cleared first, so that a caller can test its pointer alone to learn whether the lock was
    // obtained.
    if (base)
        *base = nullptr;
    if (!image || image->IsCompressed() || !base)
        return;
    if (image->Lock(base) == kNoErr && *base) {
        mImage = image;
        mLocked = 1;
    }
}

CImLocker::~CImLocker()
{
    if (mLocked)
        mImage->Unlock();
}

// ---- the map ----

CPaintCellMap::CPaintCellMap(int32_t width, int32_t height)
{
    SetSize(width, height);
}

CPaintCellMap::~CPaintCellMap()
{
    DeleteTiles();
}

error CPaintCellMap::SetSize(int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        return kErrBadParam;
    // The same size keeps the tiles. mSized tells a map already set to 0 x 0 from one that never
    // had a size and still needs its slots.
    if (mSized && width == GetWidth() && height == GetHeight())
        return kNoErr;
    // A slot number depends on the tiles per row, so old tiles would land in wrong places under a
    // new width.
    DeleteTiles();
    // An 800 x 600 map has (6 + 1) x (4 + 1) = 35 slots. The added one covers the partial tile at
    // the edge; an exact multiple such as 128 gets a spare column, and 0 x 0 still has one slot.
    const uint64_t slots = (uint64_t(width >> kTileShift) + 1) * (uint64_t(height >> kTileShift) + 1);
    // Slot numbers are 32-bit signed.
    if (slots > uint64_t(INT32_MAX) || !mTiles.Resize(uint32_t(slots), 1))
        return kErrOutOfMemory;
    mBounds = fCRect(0, 0, width, height);
    mSized = 1;
    return kNoErr;
}

CPaintCellMap::CPaintCellTile* CPaintCellMap::CreateTile(int32_t slot)
{
    return CreateTile(slot, true);
}

CPaintCellMap::CPaintCellTile* CPaintCellMap::CreateTile(int32_t slot, bool zeroed)
{
    // Reserved tiles were zeroed when they were made, so they serve either value of zeroed. The
    // slot must be in range and empty, since its pointer is overwritten.
    if (mReservedCount > 0) {
        CPaintCellTile* tile = mReserved.data[--mReservedCount];
        mTiles.data[slot] = tile;
        return tile;
    }
    void* cells = mPool.Take(zeroed);
    if (!cells)
        return nullptr;
    auto* tile = new CPaintCellTile(cells);
    if (!tile) {
        mPool.Give(cells);
        return nullptr;
    }
    mTiles.data[slot] = tile;
    return tile;
}

void CPaintCellMap::DeleteTile(uint32_t slot)
{
    CPaintCellTile* tile = mTiles.data[slot];
    if (!tile)
        return;
    mTiles.data[slot] = nullptr;
    // Read before the delete, as the address is kept in the tile; the block goes back only after
    // the tile has let go of it.
    void* cells = tile->GetPoolCells();
    delete tile;
    mPool.Give(cells);
}

void CPaintCellMap::DeleteTiles()
{
    // The reserve goes too, because its tiles also lie in blocks of the pool released below.
    ReleaseReservedTiles();
    for (uint32_t i = 0; i < mTiles.count; ++i)
        if (mTiles.data[i])
            DeleteTile(i);
    // A map without tiles holds no storage.
    mPool.Release();
}

error CPaintCellMap::ReserveTiles(int32_t count)
{
    // A new reserve replaces the old one and is made whole or not at all. After success the next
    // count calls of CreateTile need no memory.
    ReleaseReservedTiles();
    if (count <= 0)
        return kNoErr;
    if (!mReserved.Resize(uint32_t(count), 0))
        return kErrOutOfMemory;
    while (mReservedCount < count) {
        void* cells = mPool.Take(true);
        CPaintCellTile* tile = cells ? new CPaintCellTile(cells) : nullptr;
        if (!tile) {
            mPool.Give(cells);
            ReleaseReservedTiles();
            return kErrOutOfMemory;
        }
        mReserved.data[mReservedCount++] = tile;
    }
    return kNoErr;
}

void CPaintCellMap::ReleaseReservedTiles()
{
    while (mReservedCount > 0) {
        CPaintCellTile* tile = mReserved.data[--mReservedCount];
        void* cells = tile->GetPoolCells();
        delete tile;
        mPool.Give(cells);
    }
    mReserved.Resize(0, 0);
    // Storage may go only when no block is out: the tiles in the slots still point into it.
    if (mPool.GetBlocksOut() == 0)
        mPool.Release();
}

void CPaintCellMap::DeleteEmptyTiles()
{
    for (uint32_t i = 0; i < mTiles.count; ++i)
        if (mTiles.data[i] && mTiles.data[i]->IsBlank())
            DeleteTile(i);
    if (mPool.GetBlocksOut() == 0)
        mPool.Release();
}

error CPaintCellMap::CopyFrom(const CPaintCellMap& source)
{
    if (&source == this)
        return kNoErr;
    error err = SetSize(source.GetWidth(), source.GetHeight());
    if (err)
        return err;
    // A map of the same size keeps its slots: its old tiles must not show through
    // where the source has none.
    DeleteTiles();
    const uint32_t count = std::min(mTiles.count, source.mTiles.count);
    for (uint32_t i = 0; i < count; ++i) {
        const CPaintCellTile* from = source.mTiles.data[i];
        // Blank tiles are skipped, so the copy may hold fewer tiles than the source while reading
        // the same.
        if (!from || from->IsBlank())
            continue;
        // The block may hold old bytes, because the copy below overwrites the full tile.
        CPaintCellTile* to = CreateTile(int32_t(i), false);
        if (!to)
            return kErrOutOfMemory;
        std::memcpy(static_cast<void*>(to->GetCells()), from->GetCells(), kTileBytes);
    }
    return kNoErr;
}

error CPaintCellMap::CopyTile(int32_t slot, CPaintCellTile* source)
{
    if (slot < 0 || uint32_t(slot) >= mTiles.count)
        return kErrBadParam;
    if (!source || !source->IsAllocated())
        return kNoErr;
    // A tile of the map's own size is covered whole by the copy.
    const bool whole = source->GetWidth() == kTileSize && source->GetHeight() == kTileSize &&
                       source->GetRowBytes() == kTileRowBytes;
    CPaintCellTile* target = mTiles.data[slot];
    // A source of another size may leave part of the tile unwritten, so the block is then zeroed
    // first.
    if (!target)
        target = CreateTile(slot, !whole);
    if (!target)
        return kNoErr;
    void* from = nullptr;
    void* to = nullptr;
    CImLocker lockSource(source, &from);
    CImLocker lockTarget(target, &to);
    if (!from || !to)
        return kNoErr;
    const size_t sourceBytes = size_t(source->GetHeight()) * size_t(source->GetRowBytes());
    const size_t targetBytes = size_t(target->GetHeight()) * size_t(target->GetRowBytes());
    // Bytes are copied in one run, limited to the smaller of the two; memmove also allows the
    // source to be the tile already in the slot.
    std::memmove(to, from, std::min(sourceBytes, targetBytes));
    return kNoErr;
}

error CPaintCellMap::AddTileRects(CRegion& region) const
{
    const int32_t perRow = GetTilesPerRow();
    for (uint32_t i = 0; i < mTiles.count; ++i) {
        if (!mTiles.data[i])
            continue;
        // With 7 tiles per row, slot 9 is column 2, row 1, giving the rectangle 256, 128 to 384,
        // 256. Rectangles are whole tiles and can reach past the map's bounds.
        const int32_t column = int32_t(i) % perRow;
        const int32_t row = int32_t(i) / perRow;
        error err = region.AddRect(
            fCRect(column * kTileSize, row * kTileSize, (column + 1) * kTileSize, (row + 1) * kTileSize));
        if (err)
            return err;
    }
    return kNoErr;
}

void CPaintCellMap::TakeTiles(CPaintCellMap& other)
{
    // Leaves the slots empty and the reserve gone, so the swaps hand other no tiles. It keeps its
    // bounds but gets this map's slot array, so it is fit only to be destroyed, like the local map
    // in Resize.
    DeleteTiles();
    std::swap(mTiles.data, other.mTiles.data);
    std::swap(mTiles.count, other.mTiles.count);
    // A reserve's tiles are blocks of the pool they go with.
    std::swap(mReserved.data, other.mReserved.data);
    std::swap(mReserved.count, other.mReserved.count);
    std::swap(mReservedCount, other.mReservedCount);
    mPool.Swap(other.mPool);
    mBounds = other.mBounds;
    mSized = other.mSized;
}

void CPaintCellMap::SwapTiles(CPaintCellMap& other)
{
    // Nothing is allocated, so this cannot fail, and each map stays consistent because slots,
    // reserve, pool and bounds change places together.
    std::swap(mTiles.data, other.mTiles.data);
    std::swap(mTiles.count, other.mTiles.count);
    std::swap(mReserved.data, other.mReserved.data);
    std::swap(mReserved.count, other.mReserved.count);
    std::swap(mReservedCount, other.mReservedCount);
    mPool.Swap(other.mPool);
    std::swap(mBounds, other.mBounds);
    std::swap(mSized, other.mSized);
}

error CPaintCellMap::Resize(const sResizeRequest& request)
{
    if (request.width < 0 || request.height < 0)
        return kErrBadParam;
    // An unchanged size ends here, whatever offset or filter the request names.
    if (request.width == GetWidth() && request.height == GetHeight())
        return kNoErr;

    // The new cells are made completely in a map of their own; this map changes
    // only once nothing can fail any more.
    CPaintCellMap resized;
    if (resized.SetSize(request.width, request.height))
        return kErrOutOfMemory;
    {
        // The navs live only inside this block, so they are gone before TakeTiles moves the tiles.
        CPaintCellNav target(&resized);
        error err = kNoErr;
        if (request.resample) {
            // Resampling fits the whole old map to the whole new one; the offset plays no part.
            CPaintCellNav source(this);
            err = ResamplePaintCells(target, source, request.filter == 1);
        } else {
            // The old bounds moved by the offset, the part cut off above and to the
            // left taken from the source's side, then clipped to the new bounds.
            int64_t left = request.offsetX, top = request.offsetY;
            // Worked in 64 bits, as negating or adding to an extreme offset would overflow 32.
            // Width 800 cut to 500 with offset -100: sourceLeft is 100, left 0, right min(700,
            // 500) = 500, so source columns 100 to 600 land at 0 to 500.
            int64_t sourceLeft = 0, sourceTop = 0;
            if (left < 0) {
                sourceLeft = -left;
                left = 0;
            }
            if (top < 0) {
                sourceTop = -top;
                top = 0;
            }
            const int64_t right = std::min<int64_t>(int64_t(request.offsetX) + GetWidth(), request.width);
            const int64_t bottom = std::min<int64_t>(int64_t(request.offsetY) + GetHeight(), request.height);
            // An offset that moves everything out of the new bounds copies nothing and leaves the
            // map empty, without an error.
            if (right > left && bottom > top) {
                const fCRect to{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
                const fCRect from(int32_t(sourceLeft), int32_t(sourceTop),
                                  int32_t(sourceLeft + (right - left)), int32_t(sourceTop + (bottom - top)));
                CPaintCellNav placed(&resized, to);
                CPaintCellNav source(this, from);
                err = CopyPaintCells(placed, source);
                // The copy can return no error while its nav has recorded a failure, so both are
                // checked before this map is replaced.
                if (!err && placed.HasFailed())
                    err = kErrOutOfMemory;
            }
        }
        if (!err && target.HasFailed())
            err = kErrOutOfMemory;
        if (err)
            return err;
    }
    TakeTiles(resized);
    return kNoErr;
}

// ---- the names the layer code uses ----

error CPaintCellMap::FillCells(CPaintCellNav& nav, const CPaintCell& cell)
{
    // This and the three functions after it only forward their arguments and result, and use no
    // member of the map.
    return FillPaintCells(nav, cell);
}

error CPaintCellMap::CopyImage(CPaintCellNav& nav, const CImNav& image)
{
    return CopyImageIntoCells(nav, image);
}

error CPaintCellMap::ResampleImage(CPaintCellNav& nav, const CImNav& image)
{
    return ScaleImageIntoCells(nav, image);
}

error CPaintCellMap::TileImage(CPaintCellNav& nav, const CImNav& image, int32_t anchor)
{
    return TileImageIntoCells(nav, image, anchor);
}
