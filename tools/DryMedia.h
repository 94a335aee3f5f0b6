#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fCPoint.h"
#include "tools/PaintDeposit.h"

// What the dry media (pencil, pen, crayon, chalk) share when they paint one cell:
// how the ends of a stroke and a single dab shape the brush's amount, and where a
// cell's grain weight lies within the grain range measured under the brush.

// The brush amount at (u along, v across) of a segment of the kind, the ends
// fading in and out: g is a Gaussian across the brush times one along it (for a
// single dab a round spot); the amount is 0 where g <= lo, scaled by
// (g - lo) / (hi - lo) below hi and whole above (lo 0, hi 0.3; lo 0.3, hi 0.63 for
// the dab). An ordinary segment (or any unknown kind) keeps the amount.
float ShapeSegmentEnds(int32_t segmentKind, float amount, float u, float v);

// The grain range under the brush at u along the segment: the previous edge's
// range moved toward the current one's by round(256 u) / 256.
inline sGrainRange LinearGrainRange(float u, int32_t previousMin, int32_t previousMax, int32_t min,
                                    int32_t max)
{
    return GrainRangeAt(RoundHalfAway(256.0f * u), previousMin, previousMax, min, max);
}

// Where the weight lies in the grain: top on the highest grain under the brush,
// top - 1 in the lowest places, and flat everywhere over a range of nothing.
inline float DepthInGrain(const sGrainRange& range, int32_t weight, float top, float flat)
{
    return range.hi == range.lo
               ? flat
               : top - float(ClampToRange(range, weight) - range.lo) / float(range.hi - range.lo);
}
// Takes amount / 256 of the cell's wetness away, as dry media soak it up.
inline void SoakUpWetness(CPaintCell* cell, int32_t amount)
{
    cell->wetness = uint16_t(cell->wetness - ((amount * cell->wetness) >> 8));
}
// Takes the scrape's share (0..1) of the cell's thickness away.
inline void ScrapeThickness(CPaintCell* cell, float scrape)
{
    cell->thickness = uint16_t(cell->thickness - RoundHalfAway(float(cell->thickness) * scrape));
}
