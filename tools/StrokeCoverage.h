#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The strongest pass each cell has had in the current stroke, for a tool whose
// deposit must not build up where its own stroke overlaps itself: the band of a
// wide brush folds over itself on the inside of a bend, and without a record the
// cells there would take the paint twice.
//
// Cells are known by their place on the layer. The record is a plane of strengths
// for each tile of cells the stroke touches, taken on the first touch from planes
// kept from earlier strokes (made only when the stroke touches more tiles than
// those kept), and cleared at the stroke's end: a cell costs an index and a
// compare, a stroke only the tiles it touched. Between strokes at most
// kKeptPlanes planes stay, so one long stroke over a large painting does not hold
// its planes for the rest of the session.
class CStrokeCoverage
{
public:
    // The tile of the record: 128 × 128 cells, as the cell maps' tiles.
    static constexpr int32_t kTileShift = 7;
    static constexpr int32_t kTileSize = 1 << kTileShift;
    // The planes kept for the next stroke (32 KiB each): a wide roller's stroke
    // across a 2048 × 2048 painting touches fewer.
    static constexpr size_t kKeptPlanes = 128;

    CStrokeCoverage() = default;
    CStrokeCoverage(const CStrokeCoverage&) = delete;
    CStrokeCoverage& operator=(const CStrokeCoverage&) = delete;

    // Forgets every cell, clearing the touched planes and keeping up to kKeptPlanes
    // of them for the next stroke.
    void Clear();
    // Forgets every cell and gives back all storage (a new painting).
    void Release();
    // The strength the cell at (x, y) had before in this stroke (0 for none);
    // records the larger of that and the new strength (0 to 65535). A cell at a
    // negative place is not recorded.
    int32_t Raise(int32_t x, int32_t y, int32_t strength)
    {
        if ((x | y) < 0)
            return 0;
        const uint32_t tx = uint32_t(x) >> kTileShift, ty = uint32_t(y) >> kTileShift;
        if (tx >= mTilesAcross || ty >= mTilesDown)
            Widen(tx, ty);
        uint16_t*& plane = mGrid[size_t(ty) * mTilesAcross + tx];
        if (!plane)
            plane = Take(ty * mTilesAcross + tx);
        uint16_t& cell = plane[(uint32_t(y & (kTileSize - 1)) << kTileShift) | uint32_t(x & (kTileSize - 1))];
        const int32_t before = cell;
        if (strength > before)
            cell = uint16_t(strength < 65535 ? strength : 65535);
        return before;
    }
    // The tiles the stroke under way has touched.
    int32_t GetTilesTouched() const { return int32_t(mTouched.size()); }
    // The bytes of storage the record holds.
    size_t GetBytesHeld() const;

private:
    // A cleared plane for the tile at slot, recorded as touched.
    uint16_t* Take(uint32_t slot);
    // Grows the grid to take the tile (tx, ty), keeping the touched tiles' planes.
    void Widen(uint32_t tx, uint32_t ty);

    // The plane of each tile touched in this stroke, null for the others; row after row.
    std::vector<uint16_t*> mGrid;
    uint32_t mTilesAcross = 0, mTilesDown = 0;
    // The slots touched in this stroke, in order; the i-th holds mPlanes[i].
    std::vector<uint32_t> mTouched;
    // Every plane made, the first mTouched.size() in use.
    std::vector<std::unique_ptr<uint16_t[]>> mPlanes;
};
