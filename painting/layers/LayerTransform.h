#pragma once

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
// Fills target (emptied first) with source's paint moved by the transform, each
// cell taken from the nearest source cell; cells from outside the source stay empty.
// Both maps must have the same size: kErrBadParam otherwise.
error TransformCells(const CPaintCellMap& source, CPaintCellMap& target, const sLayerTransform& transform);
