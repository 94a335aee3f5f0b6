#pragma once

#include <cstdint>

#include "Fennik/Core/CRandomState.h"

// Value noise on a hashed integer lattice. Positions are signed 16.16 fixed
// point: the upper 16 bits (arithmetic shift) are the lattice index, the lower
// 16 the fraction. Only the seed's x word is read; nothing is written.

// Smooth interpolation of the four lattice values around (x, y): 0..65535.
uint32_t LatticeNoise(const CRandomState* seed, int32_t x, int32_t y);
// Five octaves weighted 16, 8, 4, 2, 1 (coarsest heaviest): 0..2031585.
int32_t FractalNoise(const CRandomState* seed, int32_t x, int32_t y);
// FractalNoise * 17 >> 9: 0..67454 (can exceed 16 bits; callers fold or clamp).
uint32_t FractalNoise8(const CRandomState* seed, int32_t x, int32_t y);
// The fractal sum walked through 17 marble levels with smooth steps: 0..65280.
uint32_t MarbleFractalNoise(const CRandomState* seed, int32_t x, int32_t y);

// Forms with raw (unsmoothed) fractions and unsigned lattice indices.
uint32_t FractalNoise8Linear(const CRandomState* seed, int32_t x, int32_t y);
uint32_t MarbleFractalNoiseLinear(const CRandomState* seed, int32_t x, int32_t y);
// Five octaves over a point (x, y, z) on a three-dimensional lattice.
uint32_t FractalNoise8In3D(const CRandomState* seed, const int32_t point[3]);

namespace ValueNoise {

constexpr uint32_t kK = 214013u;
constexpr uint32_t kG = 0x9E3779B9u;
constexpr uint32_t kMh = 0xD5B132B9u;
constexpr uint32_t kAh = 0x41C618B1u;

// The column stage of the lattice hash.
constexpr uint32_t HashColumn(uint32_t s, uint32_t a)
{
    return ((s + a * kK) * kMh + kAh) * (a + kG);
}

// The hash of lattice point (a, b) from its column stage.
constexpr uint32_t HashPoint(uint32_t column, uint32_t b)
{
    return column ^ (column * (b * kK + kG) * (b + kG));
}

constexpr uint32_t Fold(uint32_t h)
{
    return (h ^ (h >> 16)) & 0xFFFF;
}

// 3t^2 - 2t^3 in 16-bit fixed point; the product stays below 2^32 for t < 65536.
constexpr uint32_t Smooth16(uint32_t t)
{
    return (((t * t) >> 16) * (0x30000u - 2 * t)) >> 16;
}

// p + floor(t (q - p) / 65536), computed in wrapping unsigned arithmetic.
constexpr uint32_t Lerp16(uint32_t p, uint32_t q, uint32_t t)
{
    return (p + ((t * (q - p)) >> 16)) & 0xFFFF;
}

// The 17 marble levels.
extern const int32_t kMarbleLevels[17];

} // namespace ValueNoise
