#pragma once

#include <cmath>
#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/PixelHelpers.h"

// The geometry the dial's pie and the selector's disc share. Positions on the
// circle are turns t from 0 to 1: 0 at the top, growing clockwise (0.25 right, 0.5
// bottom, 0.75 left). The disc of a W × H image has radius R = min(W, H) / 2 − 2
// about (W / 2, H / 2) and a one-pixel soft rim; colour edges are smoothed over a
// half-width of 0.008 / exp(r / R) turns, so they stay crisp near the rim and soften
// toward the centre where a turn covers few pixels.
namespace RadialDisc {

// A full turn in radians, as the dials have always written it.
constexpr float kTwoPi = 6.2831855f;

// Half away from zero.
inline int32_t Round(float value)
{
    return value > 0.0f ? int32_t(value + 0.5f) : int32_t(value - 0.5f);
}

// The turn of a point of a W × H widget (whole pixel coordinates, no half-pixel
// offset).
inline float TurnAt(int32_t width, int32_t height, int32_t x, int32_t y)
{
    const float dx = float(width) / 2.0f - float(x);
    const float dy = float(y) - float(height) / 2.0f;
    return std::atan2(dx, dy) / kTwoPi + 0.5f;
}

// a + (b − a) × w / 256 per channel.
inline CPixel Lerp(CPixel a, CPixel b, int32_t w)
{
    CPixel out;
    LerpPixel(out, a, b, uint32_t(w));
    return out;
}

// The colour with its alpha scaled by the rim's edge alpha (0..255).
inline uint32_t Pack(uint32_t colour, int32_t edge)
{
    return (colour & 0x00FFFFFFu) | (((colour >> 8) * uint32_t(edge + 1)) & 0xFF000000u);
}

// One pixel's place on the disc; inside is false beyond the rim.
struct sDiscPoint
{
    bool inside = false;
    float dx = 0.0f, dy = 0.0f; // centre minus the pixel: positive left and up
    float r = 0.0f;             // distance from the centre
    int32_t edge = 255;         // the rim's alpha
    float t = 0.0f;             // the turn
    float e = 0.0f;             // the smoothing half-width, 0 at the centre
};

struct sDisc
{
    sDisc(int32_t width, int32_t height)
        : halfW(float(width) / 2.0f), halfH(float(height) / 2.0f),
          R(float(width < height ? width : height) / 2.0f - 2.0f)
    {
    }

    sDiscPoint At(int32_t x, int32_t y) const
    {
        sDiscPoint p;
        p.dx = halfW - float(x);
        p.dy = halfH - float(y);
        const float d2 = p.dx * p.dx + p.dy * p.dy;
        // A disc too small for a radius draws nothing.
        if (R <= 0.0f || d2 > (R + 1.0f) * (R + 1.0f))
            return p;
        p.inside = true;
        p.r = std::sqrt(d2);
        if (d2 >= R * R) {
            const int32_t a = Round(255.0f - 255.0f * (p.r - R));
            p.edge = a < 0 ? 0 : a > 255 ? 255 : a;
        }
        p.t = std::atan2(p.dx, -p.dy) / kTwoPi + 0.5f;
        p.e = p.r > 0.0f ? 0.008f / std::exp(p.r / R) : 0.0f;
        return p;
    }

    float halfW, halfH, R;
};

} // namespace RadialDisc
