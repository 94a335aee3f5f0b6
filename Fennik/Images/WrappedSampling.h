#pragma once

#include <cstdint>

#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Core/fErrors.h"

class CImage;

// The pixel rows of a 32-bit image for the samplers of PixelHelpers.h. 0, or the
// lock's failure (a compressed image or one without pixels) with rows empty.
// Loops that sample many times take the rows once.
error GetPixelRows(CImage& image, sPixelRows& rows);

// The wrapping bilinear sample of an image at a 16.16 position (see
// PixelHelpers.h); an image whose pixels cannot be had samples as 0.
void SampleImageWrapped(CPixel& out, CImage& image, int32_t x, int32_t y);
