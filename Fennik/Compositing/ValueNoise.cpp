#include "Fennik/Compositing/ValueNoise.h"

using namespace ValueNoise;

const int32_t ValueNoise::kMarbleLevels[17] = {255, 180, 165, 170, 128, 120, 128, 160, 255,
                                               115, 118, 0,   70,  160, 180, 245, 255};

namespace {

// One octave: the four lattice values of cell (ix, iy), interpolated along y
// with weight ty, then along x with weight tx.
inline uint32_t Cell(uint32_t s, uint32_t ix, uint32_t iy, uint32_t tx, uint32_t ty)
{
    const uint32_t h0 = HashColumn(s, ix);
    const uint32_t h1 = HashColumn(s, ix + 1);
    const uint32_t c00 = Fold(HashPoint(h0, iy));
    const uint32_t c01 = Fold(HashPoint(h0, iy + 1));
    const uint32_t c10 = Fold(HashPoint(h1, iy));
    const uint32_t c11 = Fold(HashPoint(h1, iy + 1));
    const uint32_t a = Lerp16(c00, c01, ty);
    const uint32_t b = Lerp16(c10, c11, ty);
    return Lerp16(a, b, tx);
}

inline uint32_t Lattice(uint32_t s, int32_t x, int32_t y)
{
    return Cell(s, uint32_t(x >> 16), uint32_t(y >> 16), Smooth16(uint32_t(x) & 0xFFFF),
                Smooth16(uint32_t(y) & 0xFFFF));
}

// Raw fractions and indices taken with a logical shift.
inline uint32_t LatticeLinear(uint32_t s, int32_t x, int32_t y)
{
    return Cell(s, uint32_t(x) >> 16, uint32_t(y) >> 16, uint32_t(x) & 0xFFFF, uint32_t(y) & 0xFFFF);
}

template <uint32_t (*Octave)(uint32_t, int32_t, int32_t)>
inline int32_t FiveOctaves(uint32_t s, int32_t x, int32_t y)
{
    return int32_t(16 * Octave(s, x >> 4, y >> 4) + 8 * Octave(s, x >> 3, y >> 3) +
                   4 * Octave(s, x >> 2, y >> 2) + 2 * Octave(s, x >> 1, y >> 1) + Octave(s, x, y));
}

inline uint32_t Marble(int32_t sum, uint32_t t)
{
    const int32_t i = sum >> 17;
    return uint32_t(((65536 - int32_t(t)) * kMarbleLevels[i] + int32_t(t) * kMarbleLevels[i + 1]) >> 8);
}

// The corner hash of (a, b, c) extends the point hash by the third index.
inline uint32_t Corner3D(uint32_t column, uint32_t b, uint32_t c)
{
    const uint32_t p = column * (b * kK + kG) * (b + kG);
    return Fold(column ^ p ^ (p * (c * kK + kG) * (c + kG)));
}

uint32_t Lattice3D(uint32_t s, int32_t x, int32_t y, int32_t z)
{
    const uint32_t ix = uint32_t(x >> 16), iy = uint32_t(y >> 16), iz = uint32_t(z >> 16);
    const uint32_t tx = Smooth16(uint32_t(x) & 0xFFFF);
    const uint32_t ty = Smooth16(uint32_t(y) & 0xFFFF);
    const uint32_t tz = Smooth16(uint32_t(z) & 0xFFFF);
    uint32_t alongY[2];
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t column = HashColumn(s, ix + i);
        uint32_t alongZ[2];
        for (uint32_t j = 0; j < 2; ++j)
            alongZ[j] = Lerp16(Corner3D(column, iy + j, iz), Corner3D(column, iy + j, iz + 1), tz);
        alongY[i] = Lerp16(alongZ[0], alongZ[1], ty);
    }
    return Lerp16(alongY[0], alongY[1], tx);
}

// The four folded corner values of the last lattice cell read on this thread, with
// the seed and indices they belong to. Callers step along rows in small steps, so
// most reads fall in the cell before and skip its hashing; the values depend on
// nothing else, so a hit gives what hashing again would.
struct sLatticeCorners
{
    bool valid;
    uint32_t s, ix, iy;
    uint32_t c00, c01, c10, c11;
};
thread_local sLatticeCorners tLastCell{};

// The value at (x, y) from the corners of its cell.
inline uint32_t FromCorners(const sLatticeCorners& cell, int32_t x, int32_t y)
{
    const uint32_t tx = Smooth16(uint32_t(x) & 0xFFFF), ty = Smooth16(uint32_t(y) & 0xFFFF);
    return Lerp16(Lerp16(cell.c00, cell.c01, ty), Lerp16(cell.c10, cell.c11, ty), tx);
}

// Hashes a new cell's corners: out of line, so the frequent path keeps to a few
// registers.
__attribute__((noinline)) uint32_t FromNewCell(sLatticeCorners& cell, uint32_t s, int32_t x, int32_t y)
{
    const uint32_t ix = uint32_t(x >> 16), iy = uint32_t(y >> 16);
    const uint32_t h0 = HashColumn(s, ix);
    const uint32_t h1 = HashColumn(s, ix + 1);
    cell = {true,
            s,
            ix,
            iy,
            Fold(HashPoint(h0, iy)),
            Fold(HashPoint(h0, iy + 1)),
            Fold(HashPoint(h1, iy)),
            Fold(HashPoint(h1, iy + 1))};
    return FromCorners(cell, x, y);
}

} // namespace

uint32_t LatticeNoise(const CRandomState* seed, int32_t x, int32_t y)
{
    const uint32_t s = seed->mX;
    sLatticeCorners& cell = tLastCell;
    if (cell.valid && cell.s == s && cell.ix == uint32_t(x >> 16) && cell.iy == uint32_t(y >> 16))
        return FromCorners(cell, x, y);
    return FromNewCell(cell, s, x, y);
}

int32_t FractalNoise(const CRandomState* seed, int32_t x, int32_t y)
{
    return FiveOctaves<Lattice>(seed->mX, x, y);
}

uint32_t FractalNoise8(const CRandomState* seed, int32_t x, int32_t y)
{
    return (uint32_t(FractalNoise(seed, x, y)) * 17) >> 9;
}

uint32_t MarbleFractalNoise(const CRandomState* seed, int32_t x, int32_t y)
{
    const int32_t sum = FractalNoise(seed, x, y);
    return Marble(sum, Smooth16(uint32_t(sum >> 1) & 0xFFFF));
}

uint32_t FractalNoise8Linear(const CRandomState* seed, int32_t x, int32_t y)
{
    return (uint32_t(FiveOctaves<LatticeLinear>(seed->mX, x, y)) * 17) >> 9;
}

uint32_t MarbleFractalNoiseLinear(const CRandomState* seed, int32_t x, int32_t y)
{
    const int32_t sum = FiveOctaves<LatticeLinear>(seed->mX, x, y);
    return Marble(sum, uint32_t(sum >> 1) & 0xFFFF);
}

uint32_t FractalNoise8In3D(const CRandomState* seed, const int32_t point[3])
{
    const uint32_t s = seed->mX;
    const int32_t x = point[0], y = point[1], z = point[2];
    uint32_t sum = 0;
    for (int shift = 4; shift >= 0; --shift)
        sum += (1u << shift) * Lattice3D(s, x >> shift, y >> shift, z >> shift);
    return (sum * 17) >> 9;
}
