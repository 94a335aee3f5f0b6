#include "painting/layers/LayerBlendKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Core/fCPoint.h"

namespace {

// ---- base kernels ----

void ReplaceBase(CPixel& result, CPixel, CPixel source, const sGammaTable&)
{
    result = source;
}

// Over an opaque destination: each channel moved toward the source by its alpha
// (× 257) in the light space; the result is opaque.
void OverOpaqueBase(CPixel& result, CPixel destination, CPixel source, const sGammaTable& gamma)
{
    const int32_t as = int32_t(source.GetAlpha()) * 257;
    if (as == 0) {
        result = destination;
        return;
    }
    if (as == 65535) {
        result = source;
        return;
    }
    uint32_t out = 0xFF000000u;
    for (int32_t shift = 16; shift >= 0; shift -= 8) {
        const int32_t d = gamma.forward[(uint32_t(destination) >> shift) & 0xFF];
        const int32_t s = gamma.forward[(uint32_t(source) >> shift) & 0xFF];
        out |= uint32_t(gamma.inverse[d + ((as * (s - d)) >> 16)]) << shift;
    }
    result = out;
}

// Over a destination with alpha: the shared gamma composite.
void OverAlphaBase(CPixel& result, CPixel destination, CPixel source, const sGammaTable& gamma)
{
    BlendPixelOverGamma(destination, source, gamma);
    result = destination;
}

constexpr BlendKernel kBaseKernels[3] = {ReplaceBase, OverOpaqueBase, OverAlphaBase};

// ---- per-channel functions of the separable modes (s source, d destination, 0-255) ----

inline int32_t Clamp255(int32_t v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

template <int32_t Mode>
inline int32_t ModeChannel(int32_t s, int32_t d)
{
    if constexpr (Mode == 1)
        return std::min(s, d);
    else if constexpr (Mode == 2)
        return std::max(s, d);
    else if constexpr (Mode == 7)
        return (s * d) >> 8;
    else if constexpr (Mode == 8)
        return 255 - (((255 - s) * (255 - d)) >> 8);
    else if constexpr (Mode == 10)
        return d > 127 ? 255 - (((256 - s) * (255 - d)) >> 7) : (d * (s + 1)) >> 7;
    else if constexpr (Mode == 11)
        return s > 127 ? 255 - (((256 - s) * (255 - d)) >> 7) : ((s + 1) * d) >> 7;
    else if constexpr (Mode == 12)
        // The product may be negative: >> is a floor division.
        return (d - (((d - ((d * (d + 1)) >> 8)) * (128 - s)) >> 7)) & 0xFF;
    else if constexpr (Mode == 13)
        return std::abs(s - d);
    else if constexpr (Mode == 14)
        return (s + d - ((s * d) >> 7)) & 0xFF;
    else if constexpr (Mode == 15)
        return s == 255 ? 255 : std::min((d << 8) / (255 - s), 255);
    else if constexpr (Mode == 16)
        return s == 0 ? 0 : std::max(255 - ((255 - d) << 8) / s, 0);
    else if constexpr (Mode == 17)
        return Clamp255(d + s - 255);
    else if constexpr (Mode == 18)
        return std::min(d + s, 255);
    else if constexpr (Mode == 19) {
        if (s > 127)
            return s == 255 ? 255 : Clamp255((d << 7) / (255 - s));
        return s == 0 ? 0 : Clamp255(255 - ((255 - d) << 7) / s);
    } else if constexpr (Mode == 20)
        return Clamp255(d + 2 * s - 255);
    else if constexpr (Mode == 21)
        return 2 * s > 254 ? std::max(d, 2 * s - 255) : std::min(d, 2 * s);
    else if constexpr (Mode == 22)
        return 255 - d <= s ? 255 : 0;
    else
        static_assert(Mode < 0, "not a separable mode");
}

// Every mode but dissolve: a transparent source leaves the destination and a
// transparent destination takes the source; otherwise colourStep (destination,
// source, mode) makes the mode colour (false: the destination stays), which over
// half-transparent paint is moved toward the plain source (the mode shows less),
// and the base kernel lays it on.
template <typename ColourStep>
inline void ModeKernel(CPixel& result, CPixel destination, CPixel source, const sGammaTable& gamma,
                       ColourStep&& colourStep)
{
    if (source.GetAlpha() == 0) {
        result = destination;
        return;
    }
    if (destination.GetAlpha() == 0) {
        result = source;
        return;
    }
    CPixel mode = uint32_t(source) & 0xFF000000u;
    if (!colourStep(destination, source, mode)) {
        result = destination;
        return;
    }
    const uint32_t da = destination.GetAlpha();
    if (da < 255)
        mode = PackedLerp(mode, source, 256 - da);
    gBlendBaseKernel(result, destination, mode, gamma);
}

template <int32_t Mode>
void SeparableKernel(CPixel& result, CPixel destination, CPixel source, const sGammaTable& gamma)
{
    ModeKernel(result, destination, source, gamma, [](CPixel d, CPixel s, CPixel& mode) {
        for (int32_t shift = 16; shift >= 0; shift -= 8) {
            const int32_t channel =
                ModeChannel<Mode>(int32_t((s >> shift) & 0xFF), int32_t((d >> shift) & 0xFF));
            mode = uint32_t(mode) | (uint32_t(channel) << shift);
        }
        return true;
    });
}

// Modes 3 and 4: the source's hue with the destination's lightness and
// saturation, or the destination's hue and lightness with the source's saturation.
// A grey side that would lend no hue (3) or take none (4) leaves the destination.
template <int32_t Mode>
void HSLKernel(CPixel& result, CPixel destination, CPixel source, const sGammaTable& gamma)
{
    ModeKernel(result, destination, source, gamma, [](CPixel d, CPixel s, CPixel& mode) {
        float sh, sl, ss, dh, dl, ds;
        RGBToHSL(s, sh, sl, ss);
        RGBToHSL(d, dh, dl, ds);
        if ((Mode == 3 ? ss : ds) == 0.0f)
            return false;
        if (Mode == 3)
            HSLToRGB(mode, sh, dl, ds);
        else
            HSLToRGB(mode, dh, dl, ss);
        return true;
    });
}

// Modes 5 and 6: the destination's luma with the source's chroma, or the reverse.
template <int32_t Mode>
void YUVKernel(CPixel& result, CPixel destination, CPixel source, const sGammaTable& gamma)
{
    ModeKernel(result, destination, source, gamma, [](CPixel d, CPixel s, CPixel& mode) {
        float sy, su, sv, dy, du, dv;
        RGBToYUV(s, sy, su, sv);
        RGBToYUV(d, dy, du, dv);
        if (Mode == 5)
            YUVToRGB(mode, dy, su, sv);
        else
            YUVToRGB(mode, sy, du, dv);
        return true;
    });
}

// Mode 9: the source, made opaque, where noise + its alpha passes 255, else the
// destination (with the replace base: transparent black).
void DissolveKernel(CPixel& result, CPixel destination, CPixel source, const sGammaTable&)
{
    const uint32_t as = source.GetAlpha();
    if (as == 255) {
        result = source;
        return;
    }
    const uint32_t s = gBlendDissolveSeed;
    uint32_t h = (s * 0x28908BD5u + 0x41C618B1u) * (s + 0x9E3779B9u);
    h ^= h >> 16;
    const uint32_t noise = h & 255;
    const CPixel below = gBlendBaseKernel == ReplaceBase ? CPixel(0u) : destination;
    if (as == 0) {
        result = below;
        return;
    }
    result = noise + as > 255 ? CPixel(uint32_t(source) | 0xFF000000u) : below;
}

// Modes 1-25; 0 is no mode kernel (the base kernel is used directly).
constexpr BlendKernel kModeKernels[26] = {
    nullptr,
    SeparableKernel<1>,
    SeparableKernel<2>,
    HSLKernel<3>,
    HSLKernel<4>,
    YUVKernel<5>,
    YUVKernel<6>,
    SeparableKernel<7>,
    SeparableKernel<8>,
    DissolveKernel,
    SeparableKernel<10>,
    SeparableKernel<11>,
    SeparableKernel<12>,
    SeparableKernel<13>,
    SeparableKernel<14>,
    SeparableKernel<15>,
    SeparableKernel<16>,
    SeparableKernel<17>,
    SeparableKernel<18>,
    SeparableKernel<19>,
    SeparableKernel<20>,
    SeparableKernel<21>,
    SeparableKernel<22>,
    SeparableKernel<8>,  // 23 is 8
    SeparableKernel<17>, // 24 is 17
    SeparableKernel<7>,  // 25 is 7
};

} // namespace

BlendKernel gBlendModeKernel = OverOpaqueBase;
BlendKernel gBlendBaseKernel = OverOpaqueBase;
AlphaCombineProc gAlphaCombine = AlphaCombine<0>;
uint32_t gBlendDissolveSeed = 0;

void SetBlendMode(int32_t mode, int32_t base)
{
    const bool baseSet = base >= 0 && base <= 2;
    if (baseSet)
        gBlendBaseKernel = kBaseKernels[base];
    if (mode >= 1 && mode <= 25)
        gBlendModeKernel = kModeKernels[mode];
    else if (baseSet)
        gBlendModeKernel = gBlendBaseKernel;
}

void SetAlphaCombine(int32_t mode)
{
    gAlphaCombine = mode == 1 ? AlphaCombine<1> : mode == 2 ? AlphaCombine<2> : AlphaCombine<0>;
}

void ResetBlendKernels()
{
    gBlendModeKernel = OverOpaqueBase;
    gBlendBaseKernel = OverOpaqueBase;
    gAlphaCombine = AlphaCombine<0>;
    gBlendDissolveSeed = 0;
}

void RGBToYUV(CPixel pixel, float& y, float& u, float& v)
{
    const float r = float(pixel.GetRed()), g = float(pixel.GetGreen()), b = float(pixel.GetBlue());
    y = std::fmaf(0.114f, b, std::fmaf(0.299f, r, 0.587f * g)) / 255.0f;
    u = std::fmaf(0.436f, b, std::fmaf(-0.147f, r, -0.289f * g)) / 255.0f;
    v = std::fmaf(-0.1f, b, std::fmaf(0.615f, r, -0.515f * g)) / 255.0f;
}

namespace {

inline uint32_t YUVChannel(float value)
{
    return uint32_t(std::clamp(RoundHalfAway(value * 255.0f), 0, 255));
}

} // namespace

void YUVToRGB(CPixel& result, float y, float u, float v)
{
    const float r = std::fmaf(1.139828f, v, std::fmaf(-0.00003945707f, u, y));
    const float g = std::fmaf(-0.5805003f, v, std::fmaf(-0.39461017f, u, y));
    const float b = std::fmaf(-0.00048137625f, v, std::fmaf(2.0319996f, u, y));
    result = (uint32_t(result) & 0xFF000000u) | (YUVChannel(r) << 16) | (YUVChannel(g) << 8) | YUVChannel(b);
}
