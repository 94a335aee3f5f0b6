#pragma once

#include <algorithm>
#include <cstdint>

#include "Fennik/Compositing/WidgetMixHooks.h"
#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fCRect.h"

// What the effect loops share: rectangles moved by offsets that come from widget data,
// and the two mix hooks taken once per loop.

// rect moved by (dx, dy), each edge held to +-0x3FFFFFFF, so that widths and
// differences of the result never overflow 32 bits.
inline fCRect MoveRectSaturated(const fCRect& rect, int64_t dx, int64_t dy)
{
    const auto move = [](int32_t v, int64_t d) {
        return int32_t(std::clamp<int64_t>(int64_t(v) + d, -0x3FFFFFFF, 0x3FFFFFFF));
    };
    return fCRect(move(rect.left, dx), move(rect.top, dy), move(rect.right, dx), move(rect.bottom, dy));
}

// MixPixelOver and MixPixelWeighted for one loop: while both hooks hold their start
// values the inline mix is called directly, with no pointer call per pixel.
struct sWeightedMixer
{
    bool direct = MixHooksAreDefault();

    void operator()(CPixel& dst, uint32_t weight, CPixel src) const
    {
        if (direct)
            LerpPixelColour(dst, weight, src);
        else
            MixPixelWeighted(dst, weight, src);
    }
    void Over(CPixel& dst, CPixel src) const
    {
        if (direct)
            LerpPixelColour(dst, src);
        else
            MixPixelOver(dst, src);
    }
};
