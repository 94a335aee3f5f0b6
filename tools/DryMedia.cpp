#include "tools/DryMedia.h"

#include <cmath>

#include "Fennik/Core/fCPoint.h"
#include "tools/CToolBase.h"

namespace {

// exp(-(3.5 x)^2 / 2): a Gaussian that has nearly vanished at |x| = 1.
float Bell(float x)
{
    const float s = 3.5f * x;
    return std::exp(-(s * s) / 2.0f);
}

} // namespace

float ShapeSegmentEnds(int32_t segmentKind, float amount, float u, float v)
{
    const float ev = Bell(v - 0.5f);
    float g = 0.0f, lo = 0.0f, hi = 0.3f;
    switch (segmentKind) {
    case kSegmentDab:
        g = Bell(u - 0.5f) * ev;
        lo = 0.3f;
        hi = 0.63f;
        break;
    case kSegmentFirst: {
        const float c = std::fmin(std::fmax(1.35f - 1.5f * u, 0.0f), 1.0f);
        g = ev * Bell(c);
        break;
    }
    case kSegmentLast:
        g = ev * Bell(std::fmax(1.5f * u - 0.35f, 0.0f));
        break;
    case kSegmentAfterCorner:
        g = ev * Bell(1.0f - u);
        break;
    case kSegmentCornerOvershoot:
        g = ev * Bell(u);
        break;
    default:
        return amount;
    }
    if (g <= lo)
        return 0.0f;
    if (g < hi)
        return amount * (g - lo) / (hi - lo);
    return amount;
}
