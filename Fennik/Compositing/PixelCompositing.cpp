/*
 * Holds the process-wide blend pointers that widget drawing calls through, and converts a pixel's
 * colour to and from hue, lightness and saturation. RGBToHSL works from the largest and smallest
 * channel. HSLToRGB rebuilds those two bounds and reads the three channels off one hue curve, a
 * third of a turn apart. The conversions use only their arguments, not the pointers.
 */
#include "Fennik/Compositing/PixelCompositing.h"

#include <algorithm>
#include <cmath>

PixelBlendProc gPixelBlendProc = static_cast<PixelBlendProc>(&LerpPixelColour);
PixelBlendAlphaProc gPixelBlendAlphaProc = static_cast<PixelBlendAlphaProc>(&LerpPixelColour);

void ResetPixelBlendProcs()
{
    gPixelBlendProc = static_cast<PixelBlendProc>(&LerpPixelColour);
    gPixelBlendAlphaProc = static_cast<PixelBlendAlphaProc>(&LerpPixelColour);
}

void RGBToHSL(const CPixel& pixel, float& hue, float& lightness, float& saturation)
{
    const float r = float(pixel.GetRed()) * 0.003921569f;
    const float g = float(pixel.GetGreen()) * 0.003921569f;
    const float b = float(pixel.GetBlue()) * 0.003921569f;
    const float high = std::max(std::max(r, g), b);
    const float low = std::min(std::min(r, g), b);
    lightness = (high + low) * 0.5f;
    // Grey has no hue; leaving here also keeps d and the divisors below from being zero.
    if (high == low) {
        saturation = 0.0f;
        hue = 0.0f;
        return;
    }
    const float d = high - low;
    saturation = lightness < 0.5f ? d / (high + low) : d / (2.0f - high - low);
    float h;
    if (high == r)
        h = (g - b) / d;
    else if (high == g)
        h = (b - r) / d + 2.0f;
    else
        h = (r - g) / d + 4.0f;
    h *= 0.16666667f;
    // Magenta (255, 0, 255) gives h = -1, scaled to -0.167, which wraps to 0.833.
    if (h < 0.0f)
        h += 1.0f;
    hue = h;
}

namespace {

// x * 255 rounded half away from zero, kept to a byte for inputs outside 0..1.
uint32_t ToChannel(float scaled)
{
    const float rounded = std::round(scaled);
    // Negated so that NaN also gives 0 and never reaches the integer cast.
    if (!(rounded > 0.0f))
        return 0;
    return rounded >= 255.0f ? 255u : uint32_t(rounded);
}

float HueChannel(float p, float q, float t)
{
    // One turn is enough for a hue in 0..1, since HSLToRGB shifts it by at most a third.
    if (t > 1.0f)
        t -= 1.0f;
    else if (t < 0.0f)
        t += 1.0f;
    if (t < 0.16666667f)
        return p + (q - p) * t * 6.0f;
    if (t < 0.5f)
        return q;
    if (t < 0.6666667f)
        return p + (q - p) * (0.6666667f - t) * 6.0f;
    return p;
}

} // namespace

void HSLToRGB(CPixel& pixel, float hue, float lightness, float saturation)
{
    uint32_t r, g, b;
    if (saturation == 0.0f) {
        r = g = b = ToChannel(lightness * 255.0f);
    } else {
        // q and p are the largest and smallest channel: lightness 0.5 with saturation 1 gives 1
        // and 0.
        const float q = lightness <= 0.5f ? lightness * (1.0f + saturation)
                                          : lightness + saturation - lightness * saturation;
        const float p = 2.0f * lightness - q;
        // The added 0.4 makes fractions from .1 upward round up.
        r = ToChannel(HueChannel(p, q, hue + 0.33333334f) * 255.0f + 0.4f);
        g = ToChannel(HueChannel(p, q, hue) * 255.0f + 0.4f);
        b = ToChannel(HueChannel(p, q, hue - 0.33333334f) * 255.0f + 0.4f);
    }
    pixel = (uint32_t(pixel) & 0xFF000000u) | (r << 16) | (g << 8) | b;
}
