/*
 * Fades the brush amount at stroke ends, corners and single dabs: the segment kind picks a falloff
 * g and its two thresholds, and one shared ramp turns g into the amount.
 */
#include "tools/DryMedia.h"

#include <cmath>

#include "tools/BrushSampling.h"
#include "tools/CToolBase.h"

float ShapeEndsOfSegment(int32_t segmentKind, float amount, float u, float v)
{
    const float ev = GaussianFalloff(v - 0.5f, 1.0f);
    float g = 0.0f, lo = 0.0f, hi = 0.3f;
    switch (segmentKind) {
    case kSegmentDab:
        g = GaussianFalloff(u - 0.5f, 1.0f) * ev;
        lo = 0.3f;
        hi = 0.63f;
        break;
    case kSegmentFirst: {
        // c stays 1 up to u = 0.23 and reaches 0 at u = 0.9.
        const float c = MinOf(MaxOf(1.35f - 1.5f * u, 0.0f), 1.0f);
        g = ev * GaussianFalloff(c, 1.0f);
        break;
    }
    case kSegmentLast:
        g = ev * GaussianFalloff(MaxOf(1.5f * u - 0.35f, 0.0f), 1.0f);
        break;
    case kSegmentAfterCorner:
        g = ev * GaussianFalloff(1.0f - u, 1.0f);
        break;
    case kSegmentCornerOvershoot:
        g = ev * GaussianFalloff(u, 1.0f);
        break;
    default:
        return amount;
    }
    if (g <= lo)
        return 0.0f;
    // With lo 0 and hi 0.3, g = 0.15 halves the amount.
    if (g < hi)
        return amount * (g - lo) / (hi - lo);
    return amount;
}
