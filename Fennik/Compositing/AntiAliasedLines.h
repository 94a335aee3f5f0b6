#pragma once

#include "Fennik/Core/CPixel.h"

class CImNav;

// One-pixel-wide anti-aliased lines between sub-pixel points (pixel (c, r) covers
// [c, c + 1) × [r, r + 1)), drawn the way of Wu's algorithm: one pixel at a time
// along the major axis, each step's coverage split between the two pixels that
// straddle the line on the minor axis.
//
// Every form draws only inside the navigator: a pixel of the line that falls outside
// is skipped, so a segment that leaves the navigator draws its inside part. The
// clipping forms first cut the segment to the navigator (Cohen–Sutherland), so that
// their end caps sit on the edges. Coordinates that are not finite draw nothing.

// Treats the destination as opaque: its alpha is kept and the colour's own alpha is
// ignored; each channel moves toward the colour by the pixel's coverage.
void DrawLineAAOpaque(float x0, float y0, float x1, float y1, CPixel colour, CImNav& destination);
// Lays the colour, its alpha scaled by the pixel's coverage, over a destination of
// any alpha with the layer mix's Over.
void DrawLineAA(float x0, float y0, float x1, float y1, CPixel colour, CImNav& destination);
void DrawLineAAOpaqueClipped(float x0, float y0, float x1, float y1, CPixel colour, CImNav& destination);
void DrawLineAAClipped(float x0, float y0, float x1, float y1, CPixel colour, CImNav& destination);
