#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/PixelHelpers.h"
#include "painting/cells/CPaintCell.h"
#include "tools/BrushSampling.h"
#include "tools/CToolBase.h"
#include "tools/PaintDeposit.h"

// SampleBrushAt for the cells of one run of a segment, whose edges do not change
// while it lasts. Where the brush is wide enough for the linear read (at most one
// sample a cell), the cells of a row mostly read the same two neighbouring samples
// of each edge: their four samples are kept with BilinearPixelAlpha's
// transparent-corner fix-up done and the fields that are equal on all four noted,
// so a cell blends only what differs (a blend of four equal values is that value).
// Narrower brushes read their footprint, and where the footprint's samples differ
// only in thickness the mix is left out (EvenFootprint). The same cell and taper
// to the bit; out and taper are both written.
class CBrushSampleRun
{
public:
    CBrushSampleRun(const sBrushTableEntry* table, const CBrushSample* previous, const CBrushSample* current)
        : mTable(table), mPrevious(previous), mCurrent(current)
    {
    }

    TOOL_CELL_INLINE void At(float along, float across, float width, CPaintCell* out, float* taper)
    {
        const float s = across * 119.0f;
        const float n = float(kBrushSamples) / width;
        if (!(n <= 1.0f)) {
            if (!EvenFootprint(along, s, n, out, taper))
                SampleBrushFootprint(mTable, mPrevious, mCurrent, along, s, n, out, taper);
            return;
        }
        const sLinearIndex at = BrushLinearIndex(s);
        if (at.i != mIndex)
            Hold(at.i);
        *taper = mTaper0 + kByteFraction[size_t(at.f)] * (mTaper1 - mTaper0);
        const int32_t fx = at.f, fy = RoundHalfAwayQuick(along * 255.0f);
        auto lerp = [](int32_t p, int32_t q, int32_t w) { return p + (((q - p) * w) >> 8); };
        auto bilinear = [&lerp, fx, fy](const int32_t* v) {
            return lerp(lerp(v[0], v[1], fx), lerp(v[2], v[3], fx), fy);
        };
        CPaintCell cell{};
        if (mColourKind == kClear)
            cell.colour = 0u;
        else if (mColourKind == kSame)
            cell.colour = mColours[0];
        else
            cell.colour =
                BilinearPixel(mColours[0], mColours[1], mColours[2], mColours[3], uint32_t(fx), uint32_t(fy));
        if (cell.colour.GetAlpha())
            cell.thickness = uint16_t(mSameThickness ? mThickness[0] : bilinear(mThickness));
        cell.shine = uint8_t(mSameShine ? mShine[0] : bilinear(mShine));
        cell.finish = uint8_t(mSameFinish ? mFinish[0] : bilinear(mFinish));
        *out = cell;
    }

private:
    enum : uint8_t
    {
        kBlend,
        kSame,
        kClear
    };

    // The footprint's cell where every sample of both edges under it carries the
    // same colour and byte-wide shine and finish (as a brush loaded with one colour
    // does), only the thickness differing. Their sums are exact (whole numbers
    // times weights that are multiples of 2^-24, far below 2^53), so each channel's
    // sum divided by its weight is that channel itself and mixing it with itself
    // leaves it: the mix reduces to the thickness, summed and divided in the walk's
    // order. False (nothing written) for any other footprint or an along that is
    // not finite.
    TOOL_CELL_INLINE bool EvenFootprint(float along, float s, float n, CPaintCell* out, float* taper)
    {
        if (!(along - along == 0.0f))
            return false;
        const sBrushFootprint f = BrushFootprintOf(s, n);
        if (f.first > f.last)
            return false;
        // Neighbouring cells lie over nearly the same samples: a stretch found even
        // is kept, grown up to kReach samples past the footprint on each side, and
        // joined to the stretch held before where the two overlap (they share a
        // sample, so they are one even stretch).
        if (f.first < mEvenFirst || f.last > mEvenLast) {
            if (!Even(f.first, f.last))
                return false;
            const CBrushSample& x = mCurrent[f.first];
            int32_t first = f.first, last = f.last;
            while (first > 0 && first > f.first - kReach && EvenWith(x, first - 1))
                --first;
            while (last < kBrushSamples - 1 && last < f.last + kReach && EvenWith(x, last + 1))
                ++last;
            if (first <= mEvenLast && last >= mEvenFirst) {
                first = first < mEvenFirst ? first : mEvenFirst;
                last = last > mEvenLast ? last : mEvenLast;
            }
            mEvenFirst = first, mEvenLast = last;
        }
        const CBrushSample& x = mCurrent[f.first];
        if (x.colour.GetAlpha() == 0) {
            // A clear footprint: no colour or thickness, only the taper to sum.
            float taperSum = 0.0f;
            bool any = false;
            if (f.wFirst > 0.0f)
                taperSum += mTable[f.first].taper * f.wFirst, any = true;
            for (int32_t k = f.first + 1; k < f.last; ++k)
                taperSum += mTable[k].taper, any = true;
            if (f.last > f.first && f.wLast > 0.0f)
                taperSum += mTable[f.last].taper * f.wLast, any = true;
            if (!any)
                return false;
            *taper = taperSum / n;
            CPaintCell cell{};
            cell.shine = uint8_t(x.shine);
            cell.finish = uint8_t(x.finish);
            *out = cell;
            return true;
        }
        const double alpha = double(x.colour.GetAlpha());
        float taperSum = 0.0f;
        double alphaSum = 0.0, currentSum = 0.0, previousSum = 0.0;
        bool any = false;
        auto visit = [&](int32_t k, float w) {
            taperSum += mTable[k].taper * w;
            const double aw = alpha * double(w);
            alphaSum += aw;
            currentSum += double(mCurrent[k].thickness) * aw;
            previousSum += double(mPrevious[k].thickness) * aw;
            any = true;
        };
        if (f.wFirst > 0.0f)
            visit(f.first, f.wFirst);
        for (int32_t k = f.first + 1; k < f.last; ++k)
            visit(k, 1.0f);
        if (f.last > f.first && f.wLast > 0.0f)
            visit(f.last, f.wLast);
        if (!any)
            return false;
        *taper = taperSum / n;
        CPaintCell cell{};
        if (alpha > 0.0) {
            cell.colour = x.colour;
            const double from = currentSum / alphaSum, to = previousSum / alphaSum;
            const double v = from + (to - from) * (1.0 - double(along));
            const double c = (v > 0.0 ? (v < 65535.0 ? v : 65535.0) : 0.0) + 0.5;
            cell.thickness = uint16_t(uint32_t(int32_t(c)));
        }
        cell.shine = uint8_t(x.shine);
        cell.finish = uint8_t(x.finish);
        *out = cell;
        return true;
    }

    // How far past a footprint an even stretch is grown at once.
    static constexpr int32_t kReach = 32;

    // Whether samples first to last of both edges carry sample first's colour and
    // its shine and finish, those byte-wide.
    bool Even(int32_t first, int32_t last) const
    {
        const CBrushSample& x = mCurrent[first];
        if (x.shine > 255 || x.finish > 255)
            return false;
        for (int32_t k = first; k <= last; ++k)
            if (!EvenWith(x, k))
                return false;
        return true;
    }

    // Whether sample k of both edges carries x's colour, shine and finish.
    bool EvenWith(const CBrushSample& x, int32_t k) const
    {
        auto same = [&x](const CBrushSample& y) {
            return y.colour == x.colour && y.shine == x.shine && y.finish == x.finish;
        };
        return same(mCurrent[k]) && same(mPrevious[k]);
    }

    // The four samples at index i (the previous edge's i and i + 1 on top, the
    // current edge's below), fixed up as BilinearPixelAlpha does.
    void Hold(int32_t i)
    {
        mIndex = i;
        mTaper0 = mTable[i].taper;
        mTaper1 = mTable[i + 1].taper;
        const CBrushSample* s[4] = {&mPrevious[i], &mPrevious[i + 1], &mCurrent[i], &mCurrent[i + 1]};
        for (int32_t k = 0; k < 4; ++k) {
            mThickness[k] = int32_t(s[k]->thickness);
            mShine[k] = int32_t(s[k]->shine);
            mFinish[k] = int32_t(s[k]->finish);
        }
        auto same = [](const int32_t* v) { return v[0] == v[1] && v[0] == v[2] && v[0] == v[3]; };
        mSameThickness = same(mThickness);
        mSameShine = same(mShine);
        mSameFinish = same(mFinish);

        CPixel tl = s[0]->colour, tr = s[1]->colour, bl = s[2]->colour, br = s[3]->colour;
        if (!FillClearCorners(tl, tr, bl, br)) {
            mColourKind = kClear;
            return;
        }
        mColours[0] = tl, mColours[1] = tr, mColours[2] = bl, mColours[3] = br;
        mColourKind = tl == tr && tl == bl && tl == br ? kSame : kBlend;
    }

    const sBrushTableEntry* mTable;
    const CBrushSample* mPrevious;
    const CBrushSample* mCurrent;
    int32_t mIndex = -1;
    // The stretch of samples found even (none at first).
    int32_t mEvenFirst = kBrushSamples, mEvenLast = -1;
    float mTaper0 = 0.0f, mTaper1 = 0.0f;
    uint8_t mColourKind = kBlend;
    bool mSameThickness = false, mSameShine = false, mSameFinish = false;
    CPixel mColours[4] = {};
    int32_t mThickness[4] = {}, mShine[4] = {}, mFinish[4] = {};
};
