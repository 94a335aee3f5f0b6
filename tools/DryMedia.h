#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fCPoint.h"
#include "tools/BrushSampling.h"
#include "tools/CToolBase.h"
#include "tools/PaintDeposit.h"

// What the dry media (pencil, pen, crayon, chalk) share when they paint one cell:
// how the ends of a stroke and a single dab shape the brush's amount, and where a
// cell's grain weight lies within the grain range measured under the brush.

// The brush amount at (u along, v across) of a segment of the kind, the ends
// fading in and out: g is a Gaussian across the brush times one along it (for a
// single dab a round spot); the amount is 0 where g <= lo, scaled by
// (g - lo) / (hi - lo) below hi and whole above (lo 0, hi 0.3; lo 0.3, hi 0.63 for
// the dab). An ordinary segment (or any unknown kind) keeps the amount.
float ShapeEndsOfSegment(int32_t segmentKind, float amount, float u, float v);
// An ordinary segment keeps the amount without the Gaussians' cost.
inline float ShapeSegmentEnds(int32_t segmentKind, float amount, float u, float v)
{
    return segmentKind >= kSegmentFirst && segmentKind <= kSegmentDab
               ? ShapeEndsOfSegment(segmentKind, amount, u, v)
               : amount;
}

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
    cell->thickness = uint16_t(cell->thickness - RoundHalfAwayQuick(float(cell->thickness) * scrape));
}

// ---- the row loops' brush reads -------------------------------------------------------
// The tools' row loops read the brush table as CToolBase::SampleTaper does, inline
// and for the rasteriser's cells (across within 0..1): the same float operations in
// the same order, so the same results.

// floor and ceil of a float within the 32-bit range, without the library calls.
inline int32_t FloorToInt(float x)
{
    const int32_t i = int32_t(x);
    return float(i) > x ? i - 1 : i;
}
inline int32_t CeilToInt(float x)
{
    const int32_t i = int32_t(x);
    return float(i) < x ? i + 1 : i;
}

// The box footprint of n samples centred on s, clipped to the brush: samples first
// to last, the first weighing wFirst and the last wLast, every one between them 1
// (each weight min(hi, k + 1) - max(lo, k), as the base's footprint walk takes it).
struct sFootprint
{
    int32_t first = 0;
    int32_t last = -1;
    float wFirst = 0.0f;
    float wLast = 0.0f;
};
inline sFootprint FootprintAt(float s, float n)
{
    const float lo = MaxOf(s - n / 2.0f, 0.0f);
    const float hi = MinOf(s + n / 2.0f, float(kBrushSamples));
    sFootprint f;
    f.first = FloorToInt(lo);
    f.last = CeilToInt(hi) - 1;
    f.first = f.first < 0 ? 0 : f.first;
    f.last = f.last > kBrushSamples - 1 ? kBrushSamples - 1 : f.last;
    // lo and hi are never NaN here, where MinOf and MaxOf are plain comparisons.
    auto lower = [](float a, float b) { return a < b ? a : b; };
    auto higher = [](float a, float b) { return a > b ? a : b; };
    f.wFirst = lower(hi, float(f.first + 1)) - higher(lo, float(f.first));
    f.wLast = lower(hi, float(f.last + 1)) - higher(lo, float(f.last));
    return f;
}

// The sum of table[k] × weight over the footprint, in the footprint walk's order
// (samples of no weight left out).
inline float FootprintSum(const sBrushTableEntry* table, const sFootprint& f, float sBrushTableEntry::*field)
{
    float sum = 0.0f;
    if (f.first > f.last)
        return sum;
    if (f.wFirst > 0.0f)
        sum += table[f.first].*field * f.wFirst;
    if (f.first == f.last)
        return sum;
    for (int32_t k = f.first + 1; k < f.last; ++k)
        sum += table[k].*field * 1.0f;
    if (f.wLast > 0.0f)
        sum += table[f.last].*field * f.wLast;
    return sum;
}

// CToolBase::SampleTaper of the table at across (0..1) for the width; profile may
// be null.
inline void TaperAt(const sBrushTableEntry* table, float across, float width, float* taper, float* profile)
{
    const float s = across * 119.0f;
    const float n = float(kBrushSamples) / width;
    if (n <= 1.7f) {
        int32_t at = RoundHalfAwayQuick((s - 0.5f) * 256.0f);
        at = at < 0 ? 0 : at > 0x76FF ? 0x76FF : at;
        const int32_t i = at >> 8;
        const float f = float(at & 0xFF) / 255.0f;
        const sBrushTableEntry& e0 = table[i];
        const sBrushTableEntry& e1 = table[i + 1];
        *taper = e0.taper + f * (e1.taper - e0.taper);
        if (profile)
            *profile = e0.profile + f * (e1.profile - e0.profile);
        return;
    }
    const sFootprint f = FootprintAt(s, n);
    *taper = FootprintSum(table, f, &sBrushTableEntry::taper) / n;
    if (profile)
        *profile = FootprintSum(table, f, &sBrushTableEntry::profile) / n;
}
