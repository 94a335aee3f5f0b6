#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fGammaTable.h"

// The kernels that lay one layer pixel on what lies below it when layers are
// composited. A kernel gets the pixel below (destination) and the layer's pixel
// (source, its alpha already scaled by the layer's opacity) and writes the
// result; the final composite runs in the gamma-1.7 light space of the table.
//
// The choice is process-wide: SetBlendMode and SetAlphaCombine store function
// pointers once per layer, and the compositing loops call through them per pixel.
// Compositing runs on the main thread, one layer pass at a time.
using BlendKernel = void (*)(CPixel& result, CPixel destination, CPixel source, const sGammaTable& gamma);
using AlphaCombineProc = int32_t (*)(int32_t a, int32_t b, int32_t weight);

// The kernel of the current blend mode; every mode kernel ends in the base kernel.
extern BlendKernel gBlendModeKernel;
// How the mode's colour is laid onto the destination: base 0 replaces, base 1
// lays it over an opaque destination, base 2 over a destination with alpha.
extern BlendKernel gBlendBaseKernel;
extern AlphaCombineProc gAlphaCombine;
// The per-pixel seed of the dissolve mode, set by the compositing loop before each
// pixel (DissolveSeed).
extern uint32_t gBlendDissolveSeed;

// Selects the mode kernel (modes 1-25; 0 and any other value use the base kernel
// itself) and, for a base kind 0-2, the base kernel. With another base kind the
// base stays, and mode 0 or a value outside 1-25 then changes nothing.
void SetBlendMode(int32_t mode, int32_t base);
// 1: a + floor(w × (b − a + 1) / 256); 2: a + b; anything else: the larger.
void SetAlphaCombine(int32_t mode);
// The height combines of SetAlphaCombine by mode, for loops that choose once.
template <int32_t Mode>
inline int32_t AlphaCombine(int32_t a, int32_t b, int32_t weight)
{
    if constexpr (Mode == 1)
        // 64-bit: paint heights reach 65535 × 256, and more after sums.
        return int32_t(a + ((int64_t(weight) * (int64_t(b) - a + 1)) >> 8));
    else if constexpr (Mode == 2)
        // No limit, wrapping as 32-bit arithmetic does.
        return int32_t(uint32_t(a) + uint32_t(b));
    else
        return a > b ? a : b;
}
// Puts the start values back: mode and base kernel at base 1, the maximum.
void ResetBlendKernels();

// Calls the current mode kernel with copies of the pixels, so result may be
// either of them.
inline void BlendPixelWithCurrentMode(CPixel& result, CPixel destination, CPixel source,
                                      const sGammaTable& gamma)
{
    gBlendModeKernel(result, destination, source, gamma);
}

// The name the renderer and the layer rows use.
inline void ApplyBlendKernel(CPixel& result, CPixel destination, CPixel source, const sGammaTable& gamma)
{
    gBlendModeKernel(result, destination, source, gamma);
}

// The seed of pixel (x, y) of a row width wide in pass k: fixes the dissolve
// pattern of a pass.
constexpr uint32_t DissolveSeed(int32_t x, int32_t y, int32_t width, uint32_t pass)
{
    return uint32_t(x) + uint32_t(width) * uint32_t(y) + pass * 0x9E3779B9u;
}

// The colour of a moved toward b by w / 256 (w 0-256), red with blue and green
// alone, in 32-bit wrapping arithmetic; a's alpha stays.
constexpr CPixel PackedLerp(CPixel a, CPixel b, uint32_t w)
{
    const uint32_t ua = a, ub = b;
    const uint32_t rb =
        ((ua & 0x00FF00FFu) + ((((ub & 0x00FF00FFu) - (ua & 0x00FF00FFu)) * w) >> 8)) & 0x00FF00FFu;
    const uint32_t g =
        ((ua & 0x0000FF00u) + ((((ub & 0x0000FF00u) - (ua & 0x0000FF00u)) * w) >> 8)) & 0x0000FF00u;
    return (ua & 0xFF000000u) | rb | g;
}

inline void RGBBytes(CPixel pixel, int32_t& red, int32_t& green, int32_t& blue)
{
    red = int32_t(pixel.GetRed());
    green = int32_t(pixel.GetGreen());
    blue = int32_t(pixel.GetBlue());
}

// Luma and chroma of the colour bytes, in single precision with fused
// multiply-adds in a fixed order, so every build gives the same bits.
void RGBToYUV(CPixel pixel, float& y, float& u, float& v);
// Sets the colour of result from Y, U and V (each channel × 255, rounded half
// away from zero and clamped); its alpha stays.
void YUVToRGB(CPixel& result, float y, float u, float v);
