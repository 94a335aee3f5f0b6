// The brush samples of CToolBase: sampling the brush at a point of a segment,
// picking paint up from the canvas and smoothing what the brush carries.

#include <cmath>

#include "painting/cells/CPaintCellNav.h"
#include "tools/BrushSampling.h"
#include "tools/CToolBase.h"

namespace {

// The linear read of a 120-entry table at sample position s: u = round((s - 0.5) ×
// 256) kept within 0..0x76FF, so index i and i + 1 stay inside the table.
struct sLinearIndex
{
    int32_t i;
    int32_t f;
};

sLinearIndex LinearIndex(float s)
{
    int32_t u = RoundHalfAway((s - 0.5f) * 256.0f);
    u = u < 0 ? 0 : u > 0x76FF ? 0x76FF : u;
    return {u >> 8, u & 0xFF};
}

// The box footprint of n samples centred on s: each sample k weighs the length of
// [k, k + 1] inside [s - n / 2, s + n / 2], clipped to the brush.
template <typename Visit>
void VisitFootprint(float s, float n, Visit&& visit)
{
    const float lo = MaxOf(s - n / 2.0f, 0.0f);
    const float hi = MinOf(s + n / 2.0f, float(kBrushSamples));
    int32_t first = int32_t(std::floor(lo));
    int32_t last = int32_t(std::ceil(hi)) - 1;
    first = first < 0 ? 0 : first;
    last = last > kBrushSamples - 1 ? kBrushSamples - 1 : last;
    for (int32_t k = first; k <= last; ++k) {
        const float w = MinOf(hi, float(k + 1)) - MaxOf(lo, float(k));
        if (w > 0.0f)
            visit(k, w);
    }
}

bool Painted(const CBrushSample& s)
{
    return s.colour.GetAlpha() != 0;
}

} // namespace

void CToolBase::SampleBrush(float along, float across, float width, CPaintCell* out, float* taper)
{
    const float s = across * 119.0f;
    const float n = float(kBrushSamples) / width;
    if (n <= 1.0f) {
        const sLinearIndex at = LinearIndex(s);
        const float t0 = mBrushTable[at.i].taper, t1 = mBrushTable[at.i + 1].taper;
        if (taper)
            *taper = t0 + (float(at.f) / 255.0f) * (t1 - t0);
        if (out) {
            const CBrushSample* p = mPreviousEdge.samples;
            const CBrushSample* c = mCurrentEdge.samples;
            *out = BrushSampleToCell(BilinearBrushSample(p[at.i], p[at.i + 1], c[at.i], c[at.i + 1], at.f,
                                                         RoundHalfAway(along * 255.0f)));
        }
        return;
    }
    float taperSum = 0.0f;
    CBrushPairAccumulator sums;
    VisitFootprint(s, n, [&](int32_t k, float w) {
        taperSum += mBrushTable[k].taper * w;
        sums.Add(mCurrentEdge.samples[k], mPreviousEdge.samples[k], w);
    });
    if (taper)
        *taper = taperSum / n;
    if (out)
        *out = sums.MixToCell(1.0 - double(along));
}

void CToolBase::SampleTaper(float across, float width, float* taper, float* profile)
{
    const float s = across * 119.0f;
    const float n = float(kBrushSamples) / width;
    float t = 0.0f, p = 0.0f;
    if (n <= 1.7f) {
        const sLinearIndex at = LinearIndex(s);
        const float f = float(at.f) / 255.0f;
        const sBrushTableEntry& e0 = mBrushTable[at.i];
        const sBrushTableEntry& e1 = mBrushTable[at.i + 1];
        t = e0.taper + f * (e1.taper - e0.taper);
        p = e0.profile + f * (e1.profile - e0.profile);
    } else {
        VisitFootprint(s, n, [&](int32_t k, float w) {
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
        const sLinearIndex at = LinearIndex(s);
        return table[at.i] + (float(at.f) / 255.0f) * (table[at.i + 1] - table[at.i]);
    }
    float sum = 0.0f;
    VisitFootprint(s, n, [&](int32_t k, float w) { sum += table[k] * w; });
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
        CPaintCell combined;
        BilinearPaintCell(combined, cellAt(ix, iy), cellAt(ix + 1, iy), cellAt(ix, iy + 1),
                          cellAt(ix + 1, iy + 1), int32_t((p.x - float(ix)) * 256.0f),
                          int32_t((p.y - float(iy)) * 256.0f));
        PickUpSample(&combined, sample, index);
    }
}

void CToolBase::SmoothSamples()
{
    CBrushSample before[kBrushSamples];
    for (int32_t i = 0; i < kBrushSamples; ++i)
        before[i] = mCurrentEdge.samples[i];
    for (int32_t i = 0; i < kBrushSamples; ++i) {
        const CBrushSample& c = before[i];
        const CBrushSample& p = before[i > 0 ? i - 1 : i];
        const CBrushSample& n = before[i < kBrushSamples - 1 ? i + 1 : i];
        CBrushSample& out = mCurrentEdge.samples[i];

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
}
