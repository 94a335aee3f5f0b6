#pragma once

#include <cstdint>

#include "Fennik/Core/fCPoint.h"

// Where an image of imageWidth × imageHeight pixels lies on a canvas of W × H cells
// in one of the five placements: 0 stretched, 1 fitted inside, 2 filling, 3 scaled
// by the scale control (0..1: half, 1:1, four times) and moved by an offset in
// cells, 4 the same repeated. Steps (image pixels per cell) and the origin (the
// image position of cell (0, 0)) are 16.16 in 64 bits, so images and canvases of
// any size within the pixel limit neither overflow nor divide by zero.
struct sImagePlacement
{
    int64_t stepX = 0;
    int64_t stepY = 0;
    int64_t originX = 0;
    int64_t originY = 0;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    int32_t tiled = 0;
    // False for an empty image or canvas: nothing lies on the image.
    bool valid = false;

    // The 16.16 image position of the canvas point: origin + round(step · coordinate).
    void Map(float x, float y, int64_t& fx, int64_t& fy) const;
    // The pixel (ix, iy) and the 8-bit fractions of a canvas point; false off the
    // image. A repeated image wraps; the last column and row count as outside.
    bool Locate(float x, float y, int32_t& ix, int32_t& iy, uint32_t& wx, uint32_t& wy) const;
};

sImagePlacement MakeImagePlacement(int32_t placement, int32_t imageWidth, int32_t imageHeight,
                                   int32_t canvasWidth, int32_t canvasHeight, const fCPoint& offset,
                                   float scale);
