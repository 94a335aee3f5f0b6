#pragma once

// The building blocks that the noise types share: the lattice hash and value
// noise with the current noise seed, and float-to-integer conversions that stay
// defined for any coordinate (a pan or zoom can push samples far out, and a
// damaged setting can make them infinite or NaN).

#include <cmath>
#include <cstdint>

#include "Fennik/Compositing/CNoise.h"
#include "Fennik/Compositing/ValueNoise.h"
#include "Fennik/Core/fCPoint.h"

namespace NoiseMaths {

// Nearest integer, halves away from zero; saturating, NaN giving 0.
inline int32_t Nearest(float v)
{
    return RoundHalfAway(v);
}

inline int32_t Nearest(double v)
{
    return RoundHalfAwayDouble(v);
}

// Truncated toward zero; saturating, NaN giving 0.
inline int32_t Trunc(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return int32_t(v);
}

// Truncated toward zero, less 1 for a negative value: the cell below.
inline uint32_t Floor(float v)
{
    return uint32_t(Trunc(v)) - (v < 0.0f ? 1u : 0u);
}

inline uint32_t Seed()
{
    return CNoise::sNoiseSeed.mX;
}

// hx(a), the first stage of the hash of lattice column a.
inline uint32_t Hx(uint32_t a)
{
    return ValueNoise::HashColumn(Seed(), a);
}

// H(a, b), the hash of lattice point (a, b).
inline uint32_t H(uint32_t a, uint32_t b)
{
    return ValueNoise::HashPoint(Hx(a), b);
}

inline uint32_t FoldH(uint32_t a, uint32_t b)
{
    return ValueNoise::Fold(H(a, b));
}

// Lattice noise at 16.16 coordinates; 0..65535.
inline uint32_t L(int32_t x, int32_t y)
{
    return LatticeNoise(&CNoise::sNoiseSeed, x, y);
}

// Lattice noise at two integers that may wrap, taken as 16.16 coordinates.
inline uint32_t L(uint32_t x, uint32_t y)
{
    return LatticeNoise(&CNoise::sNoiseSeed, int32_t(x), int32_t(y));
}

// The five-octave sum * 17 >> 9; 0..67455.
inline uint32_t FN8(int32_t x, int32_t y)
{
    return FractalNoise8(&CNoise::sNoiseSeed, x, y);
}

using ValueNoise::Fold;
using ValueNoise::Lerp16;
using ValueNoise::Smooth16;

} // namespace NoiseMaths

// Evaluates one noise type over a run of coordinate pairs. Each type's run is
// made in the file that defines its function, so the call per sample inlines and
// the renderer makes one indirect call per run.
using NoiseRunFunction = void (*)(const float* xs, const float* ys, int32_t count, uint32_t* out);

template <CNoise::NoiseFunction F>
void SampleNoiseRun(const float* xs, const float* ys, int32_t count, uint32_t* out)
{
    for (int32_t i = 0; i < count; ++i)
        out[i] = F(xs[i], ys[i]);
}

// The run function of a type of each file, null for the other file's types.
NoiseRunFunction GetPatternNoiseRun(int32_t type);
NoiseRunFunction GetCellularNoiseRun(int32_t type);
