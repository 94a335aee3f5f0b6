/*
 * Blends one 32-bit pixel with integer arithmetic, the mode fixed at compile time so that the
 * choice costs nothing per pixel. Composite hands SoftLight to the layer mixer, returns the base
 * under a fully transparent top, computes Normal on packed channels, and sends red, green and blue
 * of the remaining modes through Channel one at a time.
 */
#pragma once

// The seven compositing modes on one pixel: top s over base d; every result
// keeps the base's alpha. Templates so that the image loops inline them.

#include <cstdint>

#include "Fennik/Compositing/LayerMixKernels.h"
#include "Fennik/Core/CPixel.h"

enum eCompositeMode : uint32_t
{
    kCompositeNormal = 0,
    kCompositeMultiply = 1,
    kCompositeScreen = 2,
    kCompositeOverlay = 3,
    kCompositeDodge = 4,
    kCompositeBurn = 5,
    kCompositeSoftLight = 6,
    kCompositeModeCount = 7
};

namespace CompositeKernels {

template <uint32_t Mode>
inline int32_t Channel(int32_t a, int32_t cs, int32_t cd)
{
    if constexpr (Mode == kCompositeMultiply) {
        const int32_t m = (cd * (cs + 1)) >> 8;
        return a == 255 ? m : cd + ((a * (m - cd)) >> 8);
    } else if constexpr (Mode == kCompositeScreen) {
        const int32_t i = 255 - cd;
        const int32_t m = (i * (256 - cs)) >> 8;
        return 255 - (a == 255 ? m : i + ((a * (m - i)) >> 8));
    } else if constexpr (Mode == kCompositeOverlay) {
        const int32_t f = cd < 128 ? (cd * (cs + 1)) >> 7 : 255 - (((256 - cs) * (255 - cd)) >> 7);
        // The shift divides by 256, so alpha 255 needs its own case: cd 100 with f 200 would
        // otherwise blend to 199.
        return a == 255 ? f : cd + ((a * (f - cd)) >> 8);
    } else if constexpr (Mode == kCompositeDodge)
        return (65536 * cd + (256 - cd) * (cs + 1) * a) >> 16;
    else if constexpr (Mode == kCompositeBurn)
        return (65536 * cd - cd * (256 - cs) * a) >> 16;
    else
        static_assert(Mode == kCompositeMultiply, "not a per-channel compositing mode");
}

template <uint32_t Mode>
inline CPixel Composite(CPixel top, CPixel base)
{
    const uint32_t s = top, d = base;
    const uint32_t a = s >> 24;
    if constexpr (Mode == kCompositeSoftLight)
        return LayerMixKernels::Mix<LayerMixKernels::Kind32, kMixSoftLight>(top, base);
    else {
        if (a == 0)
            return base;
        if constexpr (Mode == kCompositeNormal) {
            // An opaque top skips the blend below, which would turn black over white into 1
            // instead of 0.
            if (a == 255)
                return (d & 0xFF000000u) | (s & 0x00FFFFFFu);
            const uint32_t drb = d & 0x00FF00FF;
            // Red and blue share one word. The 1 added to each difference offsets the rounding
            // down: 100 towards 200 at alpha 128 gives 100 + (101 * 128 >> 8) = 150.
            const uint32_t rb = (drb + ((a * ((s & 0x00FF00FF) - drb + 0x00010001)) >> 8)) & 0x00FF00FF;
            // Green is multiplied in place at bits 8 to 15; the sum stays below 65536, so nothing
            // carries into the base's alpha.
            const uint32_t ag =
                ((d & 0xFF00FF00) + (((s >> 8) & 0xFF) - ((d >> 8) & 0xFF) + 1) * a) & 0xFF00FF00;
            return rb | ag;
        } else {
            const int32_t ia = int32_t(a);
            const uint32_t r = uint32_t(Channel<Mode>(ia, (s >> 16) & 0xFF, (d >> 16) & 0xFF));
            const uint32_t g = uint32_t(Channel<Mode>(ia, (s >> 8) & 0xFF, (d >> 8) & 0xFF));
            const uint32_t b = uint32_t(Channel<Mode>(ia, s & 0xFF, d & 0xFF));
            return (d & 0xFF000000u) | (r << 16) | (g << 8) | b;
        }
    }
}

} // namespace CompositeKernels
