// The brush samples of CToolBase: sampling the brush at a point of a segment,
// picking paint up from the canvas and smoothing what the brush carries.

#include <cmath>

#include "painting/cells/CPaintCellNav.h"
#include "tools/BrushSampling.h"
#include "tools/CToolBase.h"

namespace {

bool Painted(const CBrushSample& s)
{
    return s.colour.GetAlpha() != 0;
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
    int32_t heldX = -1, heldY = -1, heldWx = -1, heldWy = -1;
    bool uniform = false;
    for (int32_t i = 0; i < kBrushSamples; ++i) {
        const int32_t index = mMirrored ? kBrushSamples - 1 - i : i;
        CBrushSample* sample = &mCurrentEdge.samples[index];
        const fCRPoint p(mCurrentEdge.left.x + float(i) * w.x / 120.0f,
                         mCurrentEdge.left.y + float(i) * w.y / 120.0f);
        const int32_t ix = int32_t(p.x), iy = int32_t(p.y);
        if (p.x < 0.0f || p.y < 0.0f || ix >= width - 1 || iy >= height - 1) {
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
}

void CToolBase::SmoothSamples()
{
    // Each sample is mixed from the unsmoothed values of itself and its two
    // neighbours: the one to the left and this one are held back before they are
    // overwritten, the one to the right is not yet written.
    CBrushSample* samples = mCurrentEdge.samples;
    CBrushSample left = samples[0], here = samples[0];
    for (int32_t i = 0; i < kBrushSamples; ++i) {
        const CBrushSample c = here;
        const CBrushSample& p = left;
        const CBrushSample& n = i < kBrushSamples - 1 ? samples[i + 1] : c;
        CBrushSample& out = samples[i];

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
        left = c;
        here = n;
    }
}
