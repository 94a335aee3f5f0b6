#pragma once

#include <cstdint>

#include "tools/CToolBase.h"

// The noise a segment's kind puts on the cells of the brushes that rag their ends.
enum : int32_t
{
    kNoiseNone = 0, // an ordinary segment
    kNoiseFadeIn,   // a first segment or the restart behind a corner: ragged start
    kNoiseFadeOut,  // a last segment or the overshoot past a corner: ragged end
    kNoiseDab,      // a single dab
};

inline int32_t NoiseOf(int32_t segmentKind)
{
    switch (segmentKind) {
    case kSegmentOrdinary:
        return kNoiseNone;
    case kSegmentDab:
        return kNoiseDab;
    case kSegmentFirst:
    case kSegmentAfterCorner:
        return kNoiseFadeIn;
    default:
        return kNoiseFadeOut;
    }
}

// Runs paint.operator()<Noise>() with the segment kind's noise as a constant, so a
// cell loop is compiled once per noise with no branch on it per cell.
template <typename Paint>
inline void WithSegmentNoise(int32_t segmentKind, Paint&& paint)
{
    switch (NoiseOf(segmentKind)) {
    case kNoiseNone:
        return paint.template operator()<kNoiseNone>();
    case kNoiseFadeIn:
        return paint.template operator()<kNoiseFadeIn>();
    case kNoiseFadeOut:
        return paint.template operator()<kNoiseFadeOut>();
    default:
        return paint.template operator()<kNoiseDab>();
    }
}
