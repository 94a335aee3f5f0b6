// The brush samples of CToolBase: sampling the brush at a point of a segment,
// picking paint up from the canvas and smoothing what the brush carries.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "painting/cells/CPaintCellNav.h"
#include "tools/BrushSampling.h"
#include "tools/CToolBase.h"

namespace {

bool Painted(const CBrushSample& s)
{
    return s.colour.GetAlpha() != 0;
}

// Whether two samples are equal in what the smoothing reads (not the thickness),
// with shine and finish below 2^30 so that their weighted sums cannot wrap.
bool SmoothsAlike(const CBrushSample& a, const CBrushSample& b)
{
    static_assert(sizeof(CBrushSample) == 16 && offsetof(CBrushSample, load) == 4 &&
                  offsetof(CBrushSample, thickness) == 6 && offsetof(CBrushSample, shine) == 8 &&
                  offsetof(CBrushSample, finish) == 12 && std::endian::native == std::endian::little);
    // Two words each: colour, load and thickness (masked out); shine and finish.
    uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, &a, 8);
    std::memcpy(&a1, reinterpret_cast<const char*>(&a) + 8, 8);
    std::memcpy(&b0, &b, 8);
    std::memcpy(&b1, reinterpret_cast<const char*>(&b) + 8, 8);
    const uint64_t kColourAndLoad = 0x0000FFFFFFFFFFFFull, kHighBits = 0xC0000000C0000000ull;
    return (((a0 ^ b0) & kColourAndLoad) | (a1 ^ b1) | (a1 & kHighBits)) == 0;
}

// Sample i smoothed from the unsmoothed p (its left neighbour, itself at 0), c and
// n (its right neighbour, itself at the end) into out; the thickness stays.
void SmoothSample(const CBrushSample& p, const CBrushSample c, const CBrushSample& n, int32_t i,
                  CBrushSample& out)
{
    // Three equal colours mix to themselves (to 0 without alpha).
    if (n.colour == p.colour && c.colour == p.colour)
        out.colour = c.colour.GetAlpha() != 0 ? c.colour : CPixel(0u);
    else
        out.colour = Pixel64ToCPixel(MixPixel64(
            MixPixel64(CPixelToPixel64(n.colour), CPixelToPixel64(p.colour)), CPixelToPixel64(c.colour)));

    // The first sample counts itself and its left neighbour as empty, the
    // second its left neighbour.
    const bool cPainted = i > 0 && Painted(c);
    const bool pPainted = i > 1 && Painted(p);
    const bool nPainted = Painted(n);
    auto mix = [&](uint32_t pv, uint32_t cv, uint32_t nv, uint32_t keep) -> uint32_t {
        if (!cPainted) {
            if (pPainted && nPainted)
                return (pv + nv) / 2;
            if (nPainted)
                return nv;
            if (pPainted)
                return pv;
            return keep;
        }
        if (pPainted && nPainted)
            return (pv + 2 * cv + nv) / 4;
        if (nPainted)
            return (2 * cv + nv) / 3;
        if (pPainted)
            return (2 * cv + pv) / 3;
        return keep;
    };
    // With c empty a lone painted neighbour lends half its load.
    if (!cPainted && (pPainted != nPainted))
        out.load = uint16_t((nPainted ? n.load : p.load) / 2);
    else
        out.load = uint16_t(mix(p.load, c.load, n.load, c.load));
    out.shine = mix(p.shine, c.shine, n.shine, c.shine);
    out.finish = mix(p.finish, c.finish, n.finish, c.finish);
}

} // namespace

void CToolBase::SampleBrush(float along, float across, float width, CPaintCell* out, float* taper)
{
    SampleBrushAt(mBrushTable, mPreviousEdge.samples, mCurrentEdge.samples, along, across, width, out, taper);
}

void CToolBase::SampleTaper(float across, float width, float* taper, float* profile)
{
    const float s = across * 119.0f;
    const float n = float(kBrushSamples) / width;
    float t = 0.0f, p = 0.0f;
    if (n <= 1.7f) {
        const sLinearIndex at = BrushLinearIndex(s);
        const float f = kByteFraction[size_t(at.f)];
        const sBrushTableEntry& e0 = mBrushTable[at.i];
        const sBrushTableEntry& e1 = mBrushTable[at.i + 1];
        t = e0.taper + f * (e1.taper - e0.taper);
        p = e0.profile + f * (e1.profile - e0.profile);
    } else {
        VisitBrushFootprint(s, n, [&](int32_t k, float w) {
            t += mBrushTable[k].taper * w;
            p += mBrushTable[k].profile * w;
        });
        t /= n;
        p /= n;
    }
    if (taper)
        *taper = t;
    if (profile)
        *profile = p;
}

float CToolBase::SampleProfile(const float* table, float across, float width)
{
    if (!table)
        return 0.0f;
    const float s = across * 119.0f;
    const float n = float(kBrushSamples) / width;
    if (n <= 1.7f) {
        const sLinearIndex at = BrushLinearIndex(s);
        return table[at.i] + kByteFraction[size_t(at.f)] * (table[at.i + 1] - table[at.i]);
    }
    float sum = 0.0f;
    VisitBrushFootprint(s, n, [&](int32_t k, float w) { sum += table[k] * w; });
    return sum / n;
}

void CToolBase::PickUpPaint(CCanvas* canvas, CStrokeContext* target)
{
    (void)canvas;
    for (int32_t i = 0; i < kBrushSamples; ++i)
        mPreviousEdge.samples[i] = mCurrentEdge.samples[i];
    const fCRPoint w = mCurrentEdge.right - mCurrentEdge.left;
    if (std::sqrt(w.x * w.x + w.y * w.y) - 1.0f < 0.001f)
        return;
    CPaintCellNav* nav = target ? target->layerCells : nullptr;
    const int32_t width = nav ? nav->GetWidth() : 0;
    const int32_t height = nav ? nav->GetHeight() : 0;
    auto cellAt = [nav](int32_t x, int32_t y) {
        const CPaintCell* cell = nav->MoveToCached(x, y);
        return cell ? *cell : CPaintCell{};
    };
    // Neighbouring samples of a narrow brush mostly fall in the same cell: its four
    // cells are read once, and the same fractions give the same blend. Four equal
    // cells (bare paper, an even coat) blend to themselves at any fractions, with
    // the colour 0 where alpha is. The last reads are still the last sample's, so
    // the navigator ends where it did.
    CPaintCell tl{}, tr{}, bl{}, br{}, combined{};
    // Nothing held yet: -2 so that no first cell, (0, 0) included, looks like a
    // step right or down from the held one.
    int32_t heldX = -2, heldY = -2, heldWx = -1, heldWy = -1;
    bool uniform = false;
    const fCRPoint left = mCurrentEdge.left;
    auto pointAt = [left, w](int32_t i) {
        return fCRPoint(left.x + float(i) * w.x / 120.0f, left.y + float(i) * w.y / 120.0f);
    };
    auto outside = [width, height](const fCRPoint& p) {
        return p.x < 0.0f || p.y < 0.0f || int32_t(p.x) >= width - 1 || int32_t(p.y) >= height - 1;
    };
    // Each coordinate of the points is monotone in i (every step rounds
    // monotonically): where both ends lie within [0, size - 1) (no NaN, no
    // coordinate whose truncation would overflow), every point between does, and
    // the test per sample is left out.
    const fCRPoint first = pointAt(0), last = pointAt(kBrushSamples - 1);
    auto within = [width, height](const fCRPoint& p) {
        return p.x >= 0.0f && p.y >= 0.0f && p.x < float(width - 1) && p.y < float(height - 1);
    };
    const bool allInside = within(first) && within(last);
    auto walk = [&]<bool kAllInside>() {
        for (int32_t i = 0; i < kBrushSamples; ++i) {
            const int32_t index = mMirrored ? kBrushSamples - 1 - i : i;
            CBrushSample* sample = &mCurrentEdge.samples[index];
            const fCRPoint p = pointAt(i);
            const int32_t ix = int32_t(p.x), iy = int32_t(p.y);
            if (!kAllInside && outside(p)) {
                PickUpSample(nullptr, sample, index);
                continue;
            }
            const int32_t wx = int32_t((p.x - float(ix)) * 256.0f), wy = int32_t((p.y - float(iy)) * 256.0f);
            if (ix != heldX || iy != heldY) {
                // A step right or down (or both) keeps the shared cells; the reads
                // still end on the bottom-right cell.
                if (iy == heldY && ix == heldX + 1) {
                    tl = tr;
                    bl = br;
                    tr = cellAt(ix + 1, iy);
                    br = cellAt(ix + 1, iy + 1);
                } else if (ix == heldX && iy == heldY + 1) {
                    tl = bl;
                    tr = br;
                    bl = cellAt(ix, iy + 1);
                    br = cellAt(ix + 1, iy + 1);
                } else if (ix == heldX + 1 && iy == heldY + 1) {
                    tl = br;
                    tr = cellAt(ix + 1, iy);
                    bl = cellAt(ix, iy + 1);
                    br = cellAt(ix + 1, iy + 1);
                } else {
                    tl = cellAt(ix, iy);
                    tr = cellAt(ix + 1, iy);
                    bl = cellAt(ix, iy + 1);
                    br = cellAt(ix + 1, iy + 1);
                }
                heldX = ix;
                heldY = iy;
                heldWx = -1;
                uniform = tl == tr && tl == bl && tl == br;
                if (uniform) {
                    combined = tl;
                    if (tl.colour.GetAlpha() == 0)
                        combined.colour = 0u;
                }
            }
            if (!uniform && (wx != heldWx || wy != heldWy)) {
                BilinearPaintCell(combined, tl, tr, bl, br, wx, wy);
                heldWx = wx;
                heldWy = wy;
            }
            PickUpSample(&combined, sample, index);
        }
    };
    if (allInside)
        walk.template operator()<true>();
    else
        walk.template operator()<false>();
}

void CToolBase::SmoothSamples()
{
    // Each sample is mixed from the unsmoothed values of itself and its two
    // neighbours: the one to the left is held back before it is overwritten, the
    // one to the right is not yet written.
    CBrushSample* samples = mCurrentEdge.samples;
    CBrushSample left = samples[0];
    bool sameAsLeft = false;
    for (int32_t i = 0; i < kBrushSamples; ++i) {
        const CBrushSample c = samples[i];
        const bool sameAsRight = i == kBrushSamples - 1 || SmoothsAlike(c, samples[i + 1]);
        CBrushSample& out = samples[i];
        if (i > 0 && sameAsLeft && sameAsRight) {
            // Three equal samples mix to themselves (the colour to 0 without alpha):
            // painted, (v + 2v + v) / 4 and (2v + v) / 3 are v below 2^30; empty,
            // each field keeps its own.
            if (c.colour.GetAlpha() == 0)
                out.colour = 0u;
        } else {
            SmoothSample(left, c, i < kBrushSamples - 1 ? samples[i + 1] : c, i, out);
        }
        left = c;
        sameAsLeft = sameAsRight;
    }
}
