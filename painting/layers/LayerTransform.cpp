/*
 * Keeps a layer's transform in a stream and moves a layer's cells by it. The move runs backwards:
 * each target cell asks the inverse mapping which source cell shows there, so enlarging leaves no
 * gaps between copied cells. Writer and reader must keep the same field order, since the record
 * carries no tags.
 */
#include "painting/layers/LayerTransform.h"

#include <cmath>
#include <cstring>

#include "Fennik/Files/fCStream.h"
#include "painting/cells/CPaintCellMap.h"

error WriteLayerTransform(fCStream& stream, const sLayerTransform& t)
{
    error err = stream.WriteFloat(t.rotation);
    if (!err)
        err = stream.WriteFloat(t.scale);
    if (!err)
        err = stream.WriteFloat(t.offset.x);
    if (!err)
        err = stream.WriteFloat(t.offset.y);
    if (!err)
        err = stream.WriteLong(int32_t(t.flipH));
    if (!err)
        err = stream.WriteLong(int32_t(t.flipV));
    return err;
}

error ReadLayerTransform(fCStream& stream, sLayerTransform& t)
{
    int32_t h = 0, v = 0;
    // The floats land in t as they are read, so a failure part way leaves t partly changed; the
    // flags are set only after all reads succeed.
    error err = stream.ReadFloat(t.rotation);
    if (!err)
        err = stream.ReadFloat(t.scale);
    if (!err)
        err = stream.ReadFloat(t.offset.x);
    if (!err)
        err = stream.ReadFloat(t.offset.y);
    if (!err)
        err = stream.ReadLong(h);
    if (!err)
        err = stream.ReadLong(v);
    if (!err) {
        t.flipH = h ? 1u : 0u;
        t.flipV = v ? 1u : 0u;
    }
    return err;
}

sLayerTransformSource::sLayerTransformSource(const sLayerTransform& t, const fCRPoint& centre)
{
    constexpr float kTwoPi = 6.28318530717958647692f;
    cx = centre.x;
    cy = centre.y;
    ox = t.offset.x;
    oy = t.offset.y;
    // Negated to undo the turn: rotation 0.25 gives c ≈ 0, s ≈ -1, so a point 10 right of the
    // centre reads from 10 above it.
    const float angle = -t.rotation * kTwoPi;
    c = std::cos(angle);
    s = std::sin(angle);
    // Zero, negative or NaN becomes 1, as the mapping divides by it.
    scale = t.scale > 0.0f ? t.scale : 1.0f;
    flipH = t.flipH != 0;
    flipV = t.flipV != 0;
}

fCRPoint LayerTransformSource(const sLayerTransform& t, const fCRPoint& p, const fCRPoint& centre)
{
    return sLayerTransformSource(t, centre)(p);
}

error TransformCells(const CPaintCellMap& source, CPaintCellMap& target, const sLayerTransform& t)
{
    const int32_t width = source.GetWidth();
    const int32_t height = source.GetHeight();
    // Checked before emptying, so a mismatch leaves target untouched; equal sizes also let perRow
    // index both maps.
    if (target.GetWidth() != width || target.GetHeight() != height)
        return kErrBadParam;
    target.DeleteTiles();
    if (width <= 0 || height <= 0)
        return kNoErr;
    constexpr int32_t kShift = CPaintCellMap::kTileShift;
    constexpr int32_t kMask = CPaintCellMap::kTileSize - 1;
    const int32_t perRow = source.GetTilesPerRow();
    // With width 4 and flipH, cell 0 samples 0.5, mirrors about 2 to 3.5 and takes cell 3.
    const sLayerTransformSource inverse(t, fCRPoint(float(width) * 0.5f, float(height) * 0.5f));
    static const CPaintCell kEmpty{};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            int32_t sx, sy;
            if (!inverse.Cell(x, y, width, height, sx, sy))
                continue;
            const CPaintCellMap::CPaintCellTile* from =
                source.PeekTile((sy >> kShift) * perRow + (sx >> kShift));
            if (!from || !from->GetCells())
                continue;
            const CPaintCell& cell = from->GetCells()[(sy & kMask) * CPaintCellMap::kTileSize + (sx & kMask)];
            // Skipped before GetTile, so blank cells ask for no target tile.
            if (std::memcmp(&cell, &kEmpty, sizeof(CPaintCell)) == 0)
                continue;
            CPaintCellMap::CPaintCellTile* to = target.GetTile((y >> kShift) * perRow + (x >> kShift), 0);
            // Cells already copied stay in target on this failure.
            if (!to || !to->GetCells())
                return kErrOutOfMemory;
            to->GetCells()[(y & kMask) * CPaintCellMap::kTileSize + (x & kMask)] = cell;
        }
    }
    return kNoErr;
}
