#pragma once

#include <cstdint>

#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fTypes.h"

class CImage;

// Pixel steps shared by the widgets that generate their own pictures (rounded
// rectangle, transition, sub-pixel and rotated image widgets).

// ⌊16777216 / (a + 1)⌋ for every alpha a.
inline constexpr auto kReciprocals = [] {
    struct
    {
        uint32_t v[256];
        constexpr uint32_t operator[](int32_t i) const { return v[i]; }
    } table{};
    for (uint32_t a = 0; a < 256; ++a)
        table.v[a] = 16777216u / (a + 1);
    return table;
}();

// Moves colour p toward colour q by t/255 in premultiplied space: t = 0 gives p,
// t = 255 gives q. A transparent end lends only its alpha, so colour never bleeds
// toward black; the result is unpremultiplied again with a reciprocal table step.
inline uint32_t MixPremultiplied(uint32_t p, uint32_t q, int32_t t)
{
    if (t <= 0)
        return p;
    if (t >= 255)
        return q;
    const int32_t k = 257 * t + 1;
    const int32_t pa = int32_t(p >> 24), qa = int32_t(q >> 24);
    if (pa == 0)
        return (q & 0x00FFFFFFu) | (uint32_t((int64_t(k) * qa) >> 16) << 24);
    if (qa == 0)
        return (p & 0x00FFFFFFu) | (uint32_t((int64_t(pa) * (65536 - k)) >> 16) << 24);
    // The shifts of negative differences take the floor, as the blend requires.
    if ((pa & qa) == 255) {
        // Both opaque: premultiplying and dividing again leave each channel as it is.
        uint32_t out = 0xFF000000u;
        for (int shift = 0; shift <= 16; shift += 8) {
            const int32_t pc = int32_t((p >> shift) & 0xFF), qc = int32_t((q >> shift) & 0xFF);
            out |= uint32_t((pc + ((k * (qc - pc)) >> 16)) & 0xFF) << shift;
        }
        return out;
    }
    const int32_t a = (pa + int32_t((int64_t(k) * (qa - pa)) >> 16)) & 0xFF;
    const uint32_t d = kReciprocals[a];
    uint32_t out = uint32_t(a) << 24;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t pc = (int32_t((p >> shift) & 0xFF) * (pa + 1)) >> 8;
        const int32_t qc = (int32_t((q >> shift) & 0xFF) * (qa + 1)) >> 8;
        const uint32_t m = uint32_t(pc + int32_t((int64_t(k) * (qc - pc)) >> 16)) & 0xFF;
        out |= (((d * m) >> 16) & 0xFF) << shift;
    }
    return out;
}

// The pixel with its alpha scaled by f/256 (f 1 to 256; 256 keeps it, 1 clears it).
inline uint32_t ScaleAlpha(uint32_t p, uint32_t f)
{
    return (p & 0x00FFFFFFu) | (((p >> 8) * f) & 0xFF000000u);
}

// Each colour channel moved toward c by t/256 (t 0-255, floor division); the alpha stays.
inline uint32_t TintPixel(uint32_t p, int32_t t, uint32_t c)
{
    uint32_t out = p & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t pc = int32_t((p >> shift) & 0xFF);
        const int32_t cc = int32_t((c >> shift) & 0xFF);
        out |= uint32_t((pc + ((t * (cc - pc + 1)) >> 8)) & 0xFF) << shift;
    }
    return out;
}

// The image widget's content step: the image's (read from its run-length form when
// compressed) pixels laid over rect (local coordinates) of the target with opacity o through the
// weighted mix hook, or copied with opaqueBlit. Only the part the image covers is
// drawn. 5 when a navigator cannot be locked; 0 with nothing to draw.
error RenderWidgetImage(CImage* image, const fCRect& rect, CImage* target, int32_t opacity,
                        int32_t opaqueBlit);

// The image widget's sizing step: makes image width x height, or resizes it when its
// size differs (new pixels). changed tells whether it was made or resized; an image of
// that size stays. 0 for a size of 0 (nothing made); 5 when the pixels cannot be had.
error SizeWidgetImage(CImage*& image, int32_t width, int32_t height, bool& changed);
