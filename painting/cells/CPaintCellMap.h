#pragma once

#include <cstdint>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImageBase.h"
#include "painting/cells/CPaintCell.h"
#include "painting/cells/CPaintCellTilePool.h"

class CImNav;
class CImNav8;
class CPaintCellNav;
class CRegion;
class fCMemFile;
class fCStream;

// A layer's resize: the new size, and either a resample of the old cells onto it
// or the old cells placed with their top-left corner at the offset.
struct sResizeRequest
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t reserved1 = 0;
    int32_t reserved2 = 0;
    int32_t resample = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    int32_t filter = 0; // 1 linear, anything else smooth
};

// The bytes of a cell plane as the run decoder reads them: a block read from the
// stream, the bytes that arrived and how far the decoder got.
struct sPlaneBytes
{
    const uint8_t* data = nullptr;
    int64_t size = 0;
    int64_t position = 0;
};

// The paint of a layer: one paint cell per canvas pixel, kept sparse in tiles of T × T
// cells (T = kTileSize) made when paint is first written into them. A map of
// width W and height H has (W / T + 1) × (H / T + 1) tile slots, row by row; a
// null slot is an absent tile, whose cells are all empty. Cells are read and
// written through a CPaintCellNav (CPaintCellNav.h).
class CPaintCellMap : public fCBaseObject
{
public:
    // The tile edge, the one place it is set: every other use derives from these.
    static constexpr int32_t kTileShift = 7;
    static constexpr int32_t kTileSize = 1 << kTileShift;
    static constexpr int32_t kTileRowBytes = kTileSize * int32_t(sizeof(CPaintCell));

    // A tile: a kTileSize × kTileSize image of 10-byte cells over a block of its map's pool.
    // Tiles are never loaded from resources and never compressed; the map gives the
    // block back when it deletes the tile.
    class CPaintCellTile : public CImageBase
    {
    public:
        explicit CPaintCellTile(void* cells);
        ~CPaintCellTile() override;
        // The pool block stays the pool's: it is never freed here, and a tile never
        // takes another size.
        void Dispose() override;
        error Create(int32_t width, int32_t height) override;
        error CreateGWorld(int32_t width, int32_t height) override { return Create(width, height); }
        void* GetPoolCells() const { return mPoolCells; }
        // True when every byte of every cell is zero.
        bool IsBlank() const;
        // The cells, row after row (kTileSize a row). Tiles are plain memory that a lock
        // never moves; navigators still lock them.
        CPaintCell* GetCells() { return static_cast<CPaintCell*>(mPixels); }
        const CPaintCell* GetCells() const { return static_cast<const CPaintCell*>(mPixels); }

    private:
        void* mPoolCells;
    };

    // A pixel navigator over one tile.
    class CPaintCellTileNav : public CImNavT<CPaintCell>
    {
    public:
        using CImNavT::CImNavT;
        ~CPaintCellTileNav() override = default;
        // Copies the cell into every cell of the clip.
        void Fill(const CPaintCell& cell);
    };

    CPaintCellMap() = default;
    // Sized at once; a map whose sizing failed is not sized and has no slots.
    CPaintCellMap(int32_t width, int32_t height);
    virtual ~CPaintCellMap();

    CPaintCellMap(const CPaintCellMap&) = delete;
    CPaintCellMap& operator=(const CPaintCellMap&) = delete;

    // Row-block workers of the cell planes (CPaintCellPlanes.cpp). WritePlaneRows
    // writes rowCount rows from firstRow into out, raw or run-length coded;
    // ReadRawPlaneRows reads rowCount raw rows from the stream through the buffer
    // into the cells; DecodeRuns decodes the whole rows the bytes hold from row on,
    // advancing row and telling in consumed the bytes of the completed rows.
    virtual error WritePlaneRows(fCMemFile* out, CPaintCellNav& nav, int32_t channel, int32_t width,
                                 int32_t firstRow, int32_t rowCount, int32_t raw);
    virtual error ReadRawPlaneRows(fCStream* stream, CMemBlock& buffer, CPaintCellNav& nav, int32_t channel,
                                   int32_t width, int32_t firstRow, int32_t rowCount);
    virtual error DecodeRuns(sPlaneBytes& bytes, CPaintCellNav& nav, int32_t channel, int32_t& row,
                             int64_t& consumed);

    // Deletes every tile and gives the map W × H cells, all empty. The same size on
    // a sized map changes nothing. 6 for a negative size; 5 when the slots cannot be
    // had (the map then keeps no tiles).
    error SetSize(int32_t width, int32_t height);
    // The tile in a slot; an empty slot gets a new tile unless noCreate is set.
    // Null for an absent tile kept absent, a slot outside the map or no memory.
    CPaintCellTile* GetTile(int32_t slot, int32_t noCreate)
    {
        if (slot < 0 || uint32_t(slot) >= mTiles.count)
            return nullptr;
        CPaintCellTile* tile = mTiles.data[slot];
        if (tile || noCreate)
            return tile;
        return CreateTile(slot);
    }
    // Deletes every tile (and the reserve).
    void DeleteTiles();
    // Makes count blank tiles ahead, in no slot: the next tiles made in slots take
    // them before any new memory, so writes from one thread that make no more tiles
    // than are reserved cannot fail. 0, or kErrOutOfMemory with none reserved. A
    // reserve replaces the one before; it goes with ReleaseReservedTiles or DeleteTiles.
    error ReserveTiles(int32_t count);
    void ReleaseReservedTiles();
    int32_t GetReservedTiles() const { return mReservedCount; }
    // Deletes the tiles whose cells are all blank.
    void DeleteEmptyTiles();
    // Becomes a copy of source: its size and its tiles that hold anything. 5 when a
    // tile cannot be made (the tiles copied so far stay).
    error CopyFrom(const CPaintCellMap& source);
    // Exchanges sizes, slots, tiles and pools with other. Allocates nothing, so an
    // operation that may fail part-way can keep the cells before it and put them back.
    void SwapTiles(CPaintCellMap& other);
    // Copies a tile's bytes into the tile of a slot, creating it (a new tile is not
    // cleared first: the copy covers it whole). 6 for a slot
    // outside the map; 0 and nothing done without a source or a destination tile.
    error CopyTile(int32_t slot, CPaintCellTile* source);
    // Adds the rectangle of every present tile.
    error AddTileRects(CRegion& region) const;
    // Gives the map a new size, resampling the cells or placing them at an offset.
    // kErrBadParam for a negative size. Any failure answers kErrOutOfMemory and leaves the map as it was.
    error Resize(const sResizeRequest& request);

    // ---- cell planes (CPaintCellPlanes.cpp) ----
    // The exact byte size of the plane of a channel, header included, in its cheaper
    // form; runLength tells which form (0 raw, 1 run-length).
    int64_t EstimatePlaneSize(int32_t channel, int32_t& runLength);
    // Writes one channel of every cell: a header of width, height, channel and the
    // run-length flag, then the rows. 6 for a channel outside 0-4.
    error WritePlane(fCStream* stream, int32_t channel, int32_t raw);
    // Reads a plane of the expected channel into the map; with resize set the map
    // takes the plane's size, otherwise the size must match. Damaged data answers
    // kErrStreamReadWrite and never writes outside the map.
    error ReadPlane(fCStream* stream, int32_t channel, int32_t resize);
    // A plane held whole in memory: its bytes from the header on, the bytes its
    // item gives it, and the bytes from its header to the end of the stream.
    struct sPlaneSpan
    {
        const uint8_t* data = nullptr;
        int64_t size = 0;
        int64_t left = 0;
    };
    // Reads planes 0 to count − 1 held whole in memory as ReadPlane with resize
    // reads them one after another, each filling its item exactly, but a band of
    // tile rows at a time through all planes, so each tile is written while it is
    // in the cache. taken false, and the map untouched, for anything else: read
    // those planes one by one.
    error ReadPlanesInMemory(const sPlaneSpan* planes, int32_t count, bool& taken);
    // Run lengths of the encoder over one row of channel values: the cells from
    // column on equal to the cell at column, and the cells of a literal run there.
    static int32_t CountRepeat(const uint32_t* values, int32_t column, int32_t width, int32_t channel);
    static int32_t CountLiteral(const uint32_t* values, int32_t column, int32_t width, int32_t channel);

    // ---- names under which the layer code reaches the cell operations ----
    static error FillCells(CPaintCellNav& nav, const CPaintCell& cell);
    static error CopyImage(CPaintCellNav& nav, const CImNav& image);
    static error ResampleImage(CPaintCellNav& nav, const CImNav& image);
    static error TileImage(CPaintCellNav& nav, const CImNav& image, int32_t anchor);

    int32_t GetWidth() const { return mBounds.Width(); }
    int32_t GetHeight() const { return mBounds.Height(); }
    const fCRect& GetBounds() const { return mBounds; }
    bool IsSized() const { return mSized != 0; }
    int32_t GetTileCount() const { return int32_t(mTiles.count); }
    int32_t GetTilesPerRow() const { return (mBounds.Width() >> kTileShift) + 1; }
    // The tile of a slot without creating it; null outside the map.
    CPaintCellTile* PeekTile(int32_t slot) const
    {
        return slot >= 0 && uint32_t(slot) < mTiles.count ? mTiles.data[slot] : nullptr;
    }

private:
    CPaintCellTile* CreateTile(int32_t slot);
    // A tile over a block of the pool, zeroed or left for the caller to write whole.
    CPaintCellTile* CreateTile(int32_t slot, bool zeroed);
    void DeleteTile(uint32_t slot);
    // Takes over other's slots, tiles and pool, which other loses; this map's own
    // tiles are deleted. Allocates nothing.
    void TakeTiles(CPaintCellMap& other);

public:
    // The tile storage the map holds (its slabs), whether tiles use it or not.
    int64_t GetPoolBytes() const { return mPool.GetSlabBytes(); }

private:
    CPaintCellTilePool mPool{size_t(kTileSize) * size_t(kTileRowBytes)};
    CMemBlockT<CPaintCellTile*> mTiles;
    CMemBlockT<CPaintCellTile*> mReserved;
    int32_t mReservedCount = 0;
    int32_t mSized = 0;
    fCRect mBounds{0, 0, 0, 0};
};

// Holds an image locked for a scope, unless it is null or compressed.
class CImLocker : public fCBaseObject
{
public:
    CImLocker(CImageBase* image, void** base);
    ~CImLocker();
    CImLocker(const CImLocker&) = delete;
    CImLocker& operator=(const CImLocker&) = delete;

    bool IsLocked() const { return mLocked != 0; }

private:
    CImageBase* mImage = nullptr;
    int32_t mLocked = 0;
};
