#pragma once

#include <cmath>
#include <cstdint>

#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fTypes.h"

class fCStream;

// The renderer's transform of one layer, which the transform tools change and the
// layer transform panel and undo keep: rotation in turns about the canvas centre,
// scale, offset in canvas pixels, and the mirror flags (non-zero: the layer is
// mirrored left to right, top to bottom). 24 bytes, copied as a whole.
struct sLayerTransform
{
    float rotation = 0.0f;
    float scale = 1.0f;
    fCRPoint offset{0.0f, 0.0f};
    uint32_t flipH = 0;
    uint32_t flipV = 0;

    bool IsIdentity() const
    {
        return rotation == 0.0f && scale == 1.0f && offset.x == 0.0f && offset.y == 0.0f && !flipH && !flipV;
    }
    bool operator==(const sLayerTransform&) const = default;
};
static_assert(sizeof(sLayerTransform) == 24);

// The record in a stream: 24 bytes, field by field, little-endian.
error WriteLayerTransform(fCStream& stream, const sLayerTransform& transform);
error ReadLayerTransform(fCStream& stream, sLayerTransform& transform);

class CPaintCellMap;

// The point of the untransformed layer whose paint shows at point p of the canvas:
// the transform is applied about the canvas centre as mirror (H, V), scale, rotation
// (turns, clockwise on screen), then offset; this is its inverse.
fCRPoint LayerTransformSource(const sLayerTransform& transform, const fCRPoint& p, const fCRPoint& centre);

// LayerTransformSource with the turn's sine and cosine taken once: the same float
// steps in the same order, so each point gives the same bits.
struct sLayerTransformSource
{
    sLayerTransformSource(const sLayerTransform& transform, const fCRPoint& centre);
    fCRPoint operator()(const fCRPoint& p) const
    {
        float x = p.x - cx - ox;
        float y = p.y - cy - oy;
        const float rx = x * c - y * s;
        const float ry = x * s + y * c;
        x = rx / scale;
        y = ry / scale;
        if (flipH)
            x = -x;
        if (flipV)
            y = -y;
        return fCRPoint(cx + x, cy + y);
    }
    // The cell of the untransformed layer whose paint shows in cell (x, y) of a
    // width × height map, as TransformCells takes it; false when it lies outside.
    bool Cell(int32_t x, int32_t y, int32_t width, int32_t height, int32_t& sx, int32_t& sy) const
    {
        const fCRPoint p = (*this)(fCRPoint(float(x) + 0.5f, float(y) + 0.5f));
        const float fx = std::floor(p.x);
        const float fy = std::floor(p.y);
        if (fx < 0.0f || fy < 0.0f || fx >= float(width) || fy >= float(height))
            return false;
        sx = int32_t(fx);
        sy = int32_t(fy);
        return true;
    }

    float cx, cy, ox, oy, c, s, scale;
    bool flipH, flipV;
};
// Fills target (emptied first) with source's paint moved by the transform, each
// cell taken from the nearest source cell; cells from outside the source stay empty.
// Both maps must have the same size: kErrBadParam otherwise.
error TransformCells(const CPaintCellMap& source, CPaintCellMap& target, const sLayerTransform& transform);
