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

fCRPoint LayerTransformSource(const sLayerTransform& t, const fCRPoint& p, const fCRPoint& centre)
{
    constexpr float kTwoPi = 6.28318530717958647692f;
    float x = p.x - centre.x - t.offset.x;
    float y = p.y - centre.y - t.offset.y;
    const float angle = -t.rotation * kTwoPi;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float rx = x * c - y * s;
    const float ry = x * s + y * c;
    const float scale = t.scale > 0.0f ? t.scale : 1.0f;
    x = rx / scale;
    y = ry / scale;
    if (t.flipH)
        x = -x;
    if (t.flipV)
        y = -y;
    return fCRPoint(centre.x + x, centre.y + y);
}

error TransformCells(const CPaintCellMap& source, CPaintCellMap& target, const sLayerTransform& t)
{
    const int32_t width = source.GetWidth();
    const int32_t height = source.GetHeight();
    if (target.GetWidth() != width || target.GetHeight() != height)
        return kErrBadParam;
    target.DeleteTiles();
    if (width <= 0 || height <= 0)
        return kNoErr;
    constexpr int32_t kShift = CPaintCellMap::kTileShift;
    constexpr int32_t kMask = CPaintCellMap::kTileSize - 1;
    const int32_t perRow = source.GetTilesPerRow();
    const fCRPoint centre(float(width) * 0.5f, float(height) * 0.5f);
    static const CPaintCell kEmpty{};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const fCRPoint s = LayerTransformSource(t, fCRPoint(float(x) + 0.5f, float(y) + 0.5f), centre);
            const float fx = std::floor(s.x);
            const float fy = std::floor(s.y);
            if (fx < 0.0f || fy < 0.0f || fx >= float(width) || fy >= float(height))
                continue;
            const int32_t sx = int32_t(fx);
            const int32_t sy = int32_t(fy);
            const CPaintCellMap::CPaintCellTile* from =
                source.PeekTile((sy >> kShift) * perRow + (sx >> kShift));
            if (!from || !from->GetCells())
                continue;
            const CPaintCell& cell = from->GetCells()[(sy & kMask) * CPaintCellMap::kTileSize + (sx & kMask)];
            if (std::memcmp(&cell, &kEmpty, sizeof(CPaintCell)) == 0)
                continue;
            CPaintCellMap::CPaintCellTile* to = target.GetTile((y >> kShift) * perRow + (x >> kShift), 0);
            if (!to || !to->GetCells())
                return kErrOutOfMemory;
            to->GetCells()[(y & kMask) * CPaintCellMap::kTileSize + (x & kMask)] = cell;
        }
    }
    return kNoErr;
}
