#pragma once

#include <cstdint>

#include "Fennik/Compositing/ValueNoise.h"
#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fGammaTable.h"
#include "painting/cells/CPaintCell.h"
#include "tools/BrushSampling.h"

// The paint-over operations that every medium laying colour into a cell shares
// (oil brush, tube, roller, pencil, pen, crayon, chalk, palette knife).
//
// Colour is mixed in the light space of the gamma-1.7 table: an 8-bit channel c
// becomes L(c) = forward[c] (12 bits), mixing is linear there, and inverse[] maps
// back. With 16-bit weights a = laid alpha × 257 and b = cell alpha × 257 the
// Porter-Duff "over" gives the result coverage
//     out = 1 - (1 - a)(1 - b)
// and each channel the coverage-weighted mean
//     c = (a L(src) + b (1 - a) L(dst)) / out,
// so the weight left to the cell is wd = b (1 - a). Shine and finish travel with
// the colour by the same weights. The two ends are exact: laying at full alpha or
// onto an empty cell copies, and laying onto a fully covered cell moves it toward
// the colour by a alone (MixColourInLight).

// a + ((s (b - a)) >> 16) kept to 16 bits, s the smoothstep 3f² - 2f³ of the
// 16-bit fraction f. The lattice noise interpolates its corners this way.
inline uint32_t SmoothLerp16(uint32_t a, uint32_t b, uint32_t f)
{
    return ValueNoise::Lerp16(a, b, ValueNoise::Smooth16(f & 0xFFFF));
}

// A tool's work on one cell, inlined into its row loop (the compiler otherwise keeps
// it a call per cell).
#define TOOL_CELL_INLINE inline __attribute__((always_inline))

// LatticeNoise for a run of nearby points: the four lattice values of the last
// lattice cell are kept, as neighbouring cells of a row mostly fall in one. The
// same values as LatticeNoise(seed, x, y).
class CLatticeNoiseRun
{
public:
    explicit CLatticeNoiseRun(const CRandomState* seed) : mSeed(seed->mX) {}

    uint32_t At(int32_t x, int32_t y)
    {
        const uint32_t ix = uint32_t(x >> 16), iy = uint32_t(y >> 16);
        if (!mValid || ix != mX || iy != mY) {
            using namespace ValueNoise;
            const uint32_t h0 = HashColumn(mSeed, ix), h1 = HashColumn(mSeed, ix + 1);
            mC00 = Fold(HashPoint(h0, iy));
            mC01 = Fold(HashPoint(h0, iy + 1));
            mC10 = Fold(HashPoint(h1, iy));
            mC11 = Fold(HashPoint(h1, iy + 1));
            mX = ix;
            mY = iy;
            mValid = true;
        }
        const uint32_t tx = ValueNoise::Smooth16(uint32_t(x) & 0xFFFF);
        const uint32_t ty = ValueNoise::Smooth16(uint32_t(y) & 0xFFFF);
        return ValueNoise::Lerp16(ValueNoise::Lerp16(mC00, mC01, ty), ValueNoise::Lerp16(mC10, mC11, ty), tx);
    }

private:
    uint32_t mSeed;
    bool mValid = false;
    uint32_t mX = 0, mY = 0;
    uint32_t mC00 = 0, mC01 = 0, mC10 = 0, mC11 = 0;
};

// Moves an opaque colour toward the source's colour by the source's alpha in
// light space; the result is opaque. Alpha 0 leaves it, alpha 255 copies the
// source (its alpha too).
inline void MixColourInLight(CPixel& destination, CPixel source, const sGammaTable& table = gGammaTable)
{
    const int32_t a = int32_t(source.GetAlpha()) * 257;
    if (a == 0)
        return;
    if (a == 65535) {
        destination = source;
        return;
    }
    const uint16_t* L = table.forward;
    const uint32_t d = destination, s = source;
    uint32_t out = 0xFF000000u;
    for (int32_t shift = 16; shift >= 0; shift -= 8) {
        const int32_t ld = L[(d >> shift) & 0xFF];
        const int32_t ls = L[(s >> shift) & 0xFF];
        out |= uint32_t(table.inverse[ld + ((a * (ls - ld)) >> 16)]) << shift;
    }
    destination = out;
}

// The colour with its alpha replaced, clamped to 0..255.
inline CPixel WithAlpha(CPixel colour, int32_t alpha)
{
    return (uint32_t(colour) & 0x00FFFFFFu) | (uint32_t(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha) << 24);
}

// The colour with its alpha scaled by factor / 256 as the top byte of
// (colour >> 8) × factor (the red byte can carry one into it); factor 0..256.
inline CPixel ScaleAlphaTopByte(CPixel colour, uint32_t factor)
{
    return WithAlpha(colour, int32_t(((uint32_t(colour) >> 8) * factor) >> 24));
}
// The colour with its alpha scaled by factor / 256 (alpha × factor >> 8).
inline CPixel ScaleAlpha(CPixel colour, uint32_t factor)
{
    return WithAlpha(colour, int32_t((colour.GetAlpha() * factor) >> 8));
}

// Lays the colour, whose alpha is the amount laid, with the shine and finish
// bytes over the cell. Thickness and wetness are the caller's. Inline: the tools'
// row loops lay paint in nearly every cell.
inline void DepositPaint(CPaintCell* cell, CPixel colour, uint32_t shine, uint32_t finish,
                         const sGammaTable& table = gGammaTable)
{
    const uint32_t a = colour.GetAlpha() * 257;
    if (a == 0)
        return;
    const uint32_t b = cell->colour.GetAlpha() * 257;
    if (a == 65535 || b == 0) {
        cell->colour = colour;
        cell->shine = uint8_t(shine);
        cell->finish = uint8_t(finish);
        return;
    }
    if (b == 65535) {
        CPixel mixed = cell->colour;
        MixColourInLight(mixed, colour, table);
        cell->colour = mixed;
        // floor(a (v - cell v) / 65536) in signed arithmetic: a fall rounds down too.
        cell->shine = uint8_t(cell->shine + ((int32_t(a) * (int32_t(shine & 0xFF) - cell->shine)) >> 16));
        cell->finish = uint8_t(cell->finish + ((int32_t(a) * (int32_t(finish & 0xFF) - cell->finish)) >> 16));
        return;
    }
    // a + wd never exceeds out, so every index stays within the table.
    const uint32_t wd = (b * (65535 - a)) >> 16;
    const uint32_t out = 65535 - (((65535 - b) * (65535 - a)) >> 16);
    const uint16_t* L = table.forward;
    const uint32_t s = colour, d = cell->colour;
    uint32_t result = (out >> 8) << 24;
    for (int32_t shift = 16; shift >= 0; shift -= 8)
        result |= uint32_t(table.inverse[(a * L[(s >> shift) & 0xFF] + wd * L[(d >> shift) & 0xFF]) / out])
                  << shift;
    cell->colour = result;
    cell->shine = uint8_t((a * (shine & 0xFF) + wd * cell->shine) / out);
    cell->finish = uint8_t((a * (finish & 0xFF) + wd * cell->finish) / out);
}

// colour becomes LerpPixel of colour and other by the 8-bit weight.
inline void LerpPixelInPlace(CPixel& colour, CPixel other, uint32_t weight)
{
    LerpPixel(colour, colour, other, weight);
}

// The grain range under the brush at a point of a segment: the previous edge's
// range (t = 0) moved toward the current edge's (t = 256) by t / 256, each end
// a + floor(t (b - a) / 256).
struct sGrainRange
{
    int32_t lo = 0;
    int32_t hi = 0;
};
inline sGrainRange GrainRangeAt(int32_t t, int32_t previousMin, int32_t previousMax, int32_t min, int32_t max)
{
    return {previousMin + ((t * (min - previousMin)) >> 8), previousMax + ((t * (max - previousMax)) >> 8)};
}

// The weight within the range (a range of nothing gives lo).
inline int32_t ClampToRange(const sGrainRange& range, int32_t weight)
{
    return weight < range.lo ? range.lo : weight > range.hi ? range.hi : weight;
}

// round(256 u² (3 - 2u)): the smoothstep weight of the range at along = u.
inline int32_t SmoothGrainStep(float u)
{
    return RoundHalfAwayQuick(256.0f * u * u * (3.0f - 2.0f * u));
}
