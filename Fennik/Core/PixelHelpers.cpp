/*
 * Samples a tiled image by wrapping the position to a cell and blending it with its right and
 * lower neighbours.
 */
#include "Fennik/Core/PixelHelpers.h"

void SampleImageWrapped(CPixel& out, const sPixelRows& image, int32_t x, int32_t y)
{
    if (!image.pixels || image.width <= 0 || image.height <= 0) {
        out = 0u;
        return;
    }
    // The shift rounds down: x = -0x8000 gives cell -1, wrapped to the last column, with fx = 128,
    // halfway to column 0.
    int32_t ix = (x >> 16) % image.width;
    if (ix < 0)
        ix += image.width;
    int32_t iy = (y >> 16) % image.height;
    if (iy < 0)
        iy += image.height;
    int32_t nextX = ix + 1 == image.width ? 0 : ix + 1;
    int32_t nextY = iy + 1 == image.height ? 0 : iy + 1;
    const CPixel* row = image.pixels + ptrdiff_t(iy) * image.rowPixels;
    const CPixel* below = image.pixels + ptrdiff_t(nextY) * image.rowPixels;
    uint32_t fx = uint32_t(x >> 8) & 255u;
    uint32_t fy = uint32_t(y >> 8) & 255u;
    out = BilinearPixelAlpha(row[ix], row[nextX], below[ix], below[nextX], fx, fy);
}
