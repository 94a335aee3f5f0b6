#pragma once

#include <cstdint>

#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fTypes.h"

class fCStream;

// What the layer transform panel keeps: the renderer holds it, undo records it.
struct sLayerTransform
{
    float rotation = 0.0f;
    float scale = 1.0f;
    fCPoint offset{0, 0};
    int32_t flags = 0;
    int32_t spare = 0;
};

// The record in a stream: 24 bytes, field by field, little-endian.
error WriteLayerTransform(fCStream& stream, const sLayerTransform& transform);
error ReadLayerTransform(fCStream& stream, sLayerTransform& transform);
