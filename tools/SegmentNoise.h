#pragma once

#include <cstdint>

#include "Fennik/Compositing/ValueNoise.h"
#include "tools/CToolBase.h"

// The noise a segment's kind puts on the cells of the brushes that rag their ends.
enum : int32_t
{
    kNoiseNone = 0, // an ordinary segment
    kNoiseFadeIn,   // a first segment or the restart behind a corner: ragged start
    kNoiseFadeOut,  // a last segment or the overshoot past a corner: ragged end
    kNoiseDab,      // a single dab
};

inline int32_t NoiseOf(int32_t segmentKind)
{
    switch (segmentKind) {
    case kSegmentOrdinary:
        return kNoiseNone;
    case kSegmentDab:
        return kNoiseDab;
    case kSegmentFirst:
    case kSegmentAfterCorner:
        return kNoiseFadeIn;
    default:
        return kNoiseFadeOut;
    }
}

// Runs paint.operator()<Noise>() with the segment kind's noise as a constant, so a
// cell loop is compiled once per noise with no branch on it per cell.
template <typename Paint>
inline void WithSegmentNoise(int32_t segmentKind, Paint&& paint)
{
    switch (NoiseOf(segmentKind)) {
    case kNoiseNone:
        return paint.template operator()<kNoiseNone>();
    case kNoiseFadeIn:
        return paint.template operator()<kNoiseFadeIn>();
    case kNoiseFadeOut:
        return paint.template operator()<kNoiseFadeOut>();
    default:
        return paint.template operator()<kNoiseDab>();
    }
}

// LatticeNoise(seed, x, y) for reads that keep to one lattice column, as the oil's
// pick-up reads its samples at one x: the column's two hashes are kept while the
// seed and column stay, and the four corners while the lattice row does too. The
// same values as LatticeNoise; any seed and point may be read.
class CLatticeColumnRun
{
public:
    uint32_t At(uint32_t seed, int32_t x, int32_t y)
    {
        using namespace ValueNoise;
        const uint32_t ix = uint32_t(x >> 16), iy = uint32_t(y >> 16);
        if (!mColumn || seed != mSeed || ix != mX) {
            mSeed = seed;
            mX = ix;
            mH0 = HashColumn(seed, ix);
            mH1 = HashColumn(seed, ix + 1);
            mColumn = true;
            mRow = false;
        }
        if (!mRow || iy != mY) {
            mY = iy;
            mC00 = Fold(HashPoint(mH0, iy));
            mC01 = Fold(HashPoint(mH0, iy + 1));
            mC10 = Fold(HashPoint(mH1, iy));
            mC11 = Fold(HashPoint(mH1, iy + 1));
            mRow = true;
        }
        const uint32_t tx = Smooth16(uint32_t(x) & 0xFFFF), ty = Smooth16(uint32_t(y) & 0xFFFF);
        return Lerp16(Lerp16(mC00, mC01, ty), Lerp16(mC10, mC11, ty), tx);
    }

private:
    bool mColumn = false, mRow = false;
    uint32_t mSeed = 0, mX = 0, mY = 0, mH0 = 0, mH1 = 0;
    uint32_t mC00 = 0, mC01 = 0, mC10 = 0, mC11 = 0;
};
