#pragma once

#include <cstdint>

#include "Fennik/Compositing/LayerMixKernels.h"
#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fGammaTable.h"

// Small functions that lay one CPixel on another, used a pixel at a time by the
// paint cells, blend kernels, layers, canvas and widget drawing.

// Alpha, red, green and blue of a pixel word.
inline void UnpackPixel(const CPixel& pixel, int32_t& alpha, int32_t& red, int32_t& green, int32_t& blue)
{
    alpha = int32_t(pixel.GetAlpha());
    red = int32_t(pixel.GetRed());
    green = int32_t(pixel.GetGreen());
    blue = int32_t(pixel.GetBlue());
}

// Moves the colour of dst toward src by weight / 256, keeping dst's alpha; at
// weight 255 dst becomes src, all four bytes.
inline void LerpPixelColour(CPixel& dst, uint32_t weight, CPixel src)
{
    if (weight == 0)
        return;
    if (weight == 255) {
        dst = src;
        return;
    }
    // Red with blue in one word; green in the other, whose alpha the added product cannot reach.
    const uint32_t d = dst, s = src;
    const uint32_t drb = d & 0x00FF00FF;
    const uint32_t rb = (drb + ((weight * ((s & 0x00FF00FF) - drb + 0x00010001)) >> 8)) & 0x00FF00FF;
    const uint32_t ag =
        ((d & 0xFF00FF00) + (((s >> 8) & 0xFF) - ((d >> 8) & 0xFF) + 1) * weight) & 0xFF00FF00;
    dst = rb | ag;
}

inline void LerpPixelColour(CPixel& dst, CPixel src)
{
    LerpPixelColour(dst, src.GetAlpha(), src);
}

// The framework's single-pixel composite, the start value of gPixelBlendProc, in the
// pointer form: the colour laid over the pixel by its alpha, the pixel's alpha kept.
inline void CompositeColourOver(CPixel* pixel, const CPixel* colour)
{
    LerpPixelColour(*pixel, *colour);
}

// out becomes first moved toward second by second's alpha.
inline void MixPixelBySourceAlpha(CPixel& out, CPixel first, CPixel second)
{
    out = first;
    LerpPixelColour(out, second);
}

// Lays src, with its alpha replaced by alpha, over dst.
inline void BlendPixelOver(CPixel& dst, uint32_t alpha, CPixel src)
{
    if (alpha == 0)
        return;
    const uint32_t colour = uint32_t(src) & 0x00FFFFFF;
    if (alpha == 255)
        dst = src;
    else if (dst.GetAlpha() == 0)
        dst = (alpha << 24) | colour;
    else
        dst = LayerMixKernels::Over32((alpha << 24) | colour, dst);
}

// The plain (8-bit space) paint-over with an explicit alpha 0..255, under the
// name the pen's code gives it: BlendPixelOver above. With a = alpha × 257 and
// b = dst alpha × 257: nothing at a = 0; a copy of src, its own alpha included,
// at 65535; src's colour with the alpha over a transparent dst; an opaque dst
// moved toward src by the alpha; otherwise out = 65535 - ((65535 - b)(65535 - a)
// >> 16), wd = (b (65535 - a)) >> 16, each channel ((a src + wd dst) ×
// (0x1010101 / out)) >> 24 and the alpha out >> 8.
inline void CompositeColour(CPixel& dst, uint32_t alpha, CPixel src)
{
    BlendPixelOver(dst, alpha, src);
}

inline void BlendPixelOver(CPixel& dst, CPixel src)
{
    dst = LayerMixKernels::Over32(src, dst);
}

// Lays src over dst in the light space of the gamma table.
inline void BlendPixelOverGamma(CPixel& dst, CPixel src, const sGammaTable& table)
{
    const uint32_t alpha = 257 * src.GetAlpha();
    if (alpha == 0)
        return;
    const uint32_t beta = 257 * dst.GetAlpha();
    if (alpha == 65535 || beta == 0) {
        dst = src;
        return;
    }
    const uint16_t* L = table.forward;
    const uint8_t* G = table.inverse;
    const uint32_t s = src, d = dst;
    uint32_t channels[3];
    if (beta == 65535) {
        for (int i = 0, shift = 16; i < 3; ++i, shift -= 8) {
            const int32_t ld = L[(d >> shift) & 0xFF], ls = L[(s >> shift) & 0xFF];
            channels[i] = G[ld + ((int32_t(alpha) * (ls - ld)) >> 16)];
        }
        dst = 0xFF000000u | (channels[0] << 16) | (channels[1] << 8) | channels[2];
        return;
    }
    const uint32_t A = 65535 - (((65535 - beta) * (65535 - alpha)) >> 16);
    const uint32_t W = (beta * (65536 - alpha)) >> 16;
    // alpha + W never exceeds A, so the index stays within 0..4095.
    for (int i = 0, shift = 16; i < 3; ++i, shift -= 8)
        channels[i] = G[(alpha * L[(s >> shift) & 0xFF] + W * L[(d >> shift) & 0xFF]) / A];
    dst = ((A >> 8) << 24) | (channels[0] << 16) | (channels[1] << 8) | channels[2];
}

// Hue (0..1), lightness and saturation of a pixel's colour, in single precision.
void RGBToHSL(const CPixel& pixel, float& hue, float& lightness, float& saturation);
// Sets the pixel's colour from hue, lightness and saturation; its alpha stays.
void HSLToRGB(CPixel& pixel, float hue, float lightness, float saturation);

// How the widget drawing code lays a pixel. At start the two LerpPixelColour
// forms (they keep the destination's alpha, right for an opaque backing); a
// renderer drawing into a buffer with transparency swaps in the BlendPixelOver
// forms for the length of its drawing and puts the previous ones back.
using PixelBlendProc = void (*)(CPixel& dst, CPixel src);
using PixelBlendAlphaProc = void (*)(CPixel& dst, uint32_t alpha, CPixel src);
extern PixelBlendProc gPixelBlendProc;
extern PixelBlendAlphaProc gPixelBlendAlphaProc;
// Puts the start values back.
void ResetPixelBlendProcs();
