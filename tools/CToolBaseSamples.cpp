// The brush samples of CToolBase: sampling the brush at a point of a segment,
// picking paint up from the canvas and smoothing what the brush carries.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Fennik/Core/PixelLoops.h"
#include "painting/cells/CPaintCellMap.h"
#include "painting/cells/CPaintCellNav.h"
#include "tools/BrushSampling.h"
#include "tools/CToolBase.h"
#include "tools/CToolBasePickUp.h"

namespace {

bool Painted(const CBrushSample& s)
{
    return s.colour.GetAlpha() != 0;
}

// Whether two samples are equal in what the smoothing reads (not the thickness),
// with shine and finish below 2^30 so that their weighted sums cannot wrap.
[[maybe_unused]] bool SmoothsAlike(const CBrushSample& a, const CBrushSample& b)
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
// Inline in both of its loops: it is most of the smoothing of a varied edge.
[[gnu::always_inline]] inline void SmoothSample(const CBrushSample& p, const CBrushSample c,
                                                const CBrushSample& n, int32_t i, CBrushSample& out)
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

// Bit i of alike: sample i smooths alike with sample i + 1 (the last with
// itself); bit i of clear: sample i has no alpha. Two words, samples 0..63 and
// 64..119.
void MarkAlikeSamples(const CBrushSample* samples, uint64_t alike[2], uint64_t clear[2])
{
    alike[0] = alike[1] = clear[0] = clear[1] = 0;
    auto set = [](uint64_t* bits, int32_t i) { bits[i >> 6] |= uint64_t(1) << (i & 63); };
#if defined(__SSE2__)
    // SmoothsAlike on a whole sample: the colour and load bytes and the upper
    // word compared, the high bits of shine and finish zero. Eight pairs at a
    // time: where all are alike (a run of one sample, as under a pen), their
    // eight bits are set at once and the nine samples share one alpha.
    const __m128i compared = _mm_set_epi64x(-1, 0x0000FFFFFFFFFFFFll);
    const __m128i high = _mm_set_epi64x(int64_t(0xC0000000C0000000ull), 0);
    const __m128i zero = _mm_setzero_si128();
    auto load = [samples](int32_t i) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i));
    };
    auto alikeTest = [&](__m128i a, __m128i b) {
        return _mm_or_si128(_mm_and_si128(_mm_xor_si128(a, b), compared), _mm_and_si128(a, high));
    };
    int32_t i = 0;
    __m128i a = load(0);
    for (; i + 8 <= kBrushSamples - 1; i += 8) {
        __m128i d[8];
        __m128i any = zero;
        for (int32_t k = 0; k < 8; ++k) {
            const __m128i b = load(i + k + 1);
            d[k] = alikeTest(a, b);
            any = _mm_or_si128(any, d[k]);
            a = b;
        }
        const bool clearRun = samples[i].colour.GetAlpha() == 0;
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xFFFF) {
            alike[i >> 6] |= uint64_t(0xFF) << (i & 63);
            if (clearRun)
                clear[i >> 6] |= uint64_t(0xFF) << (i & 63);
            continue;
        }
        for (int32_t k = 0; k < 8; ++k) {
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(d[k], zero)) == 0xFFFF)
                set(alike, i + k);
            if (samples[i + k].colour.GetAlpha() == 0)
                set(clear, i + k);
        }
    }
    for (; i < kBrushSamples - 1; ++i) {
        const __m128i b = load(i + 1);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(alikeTest(a, b), zero)) == 0xFFFF)
            set(alike, i);
        if (samples[i].colour.GetAlpha() == 0)
            set(clear, i);
        a = b;
    }
#else
    for (int32_t i = 0; i < kBrushSamples - 1; ++i) {
        if (SmoothsAlike(samples[i], samples[i + 1]))
            set(alike, i);
        if (samples[i].colour.GetAlpha() == 0)
            set(clear, i);
    }
#endif
    set(alike, kBrushSamples - 1);
    if (samples[kBrushSamples - 1].colour.GetAlpha() == 0)
        set(clear, kBrushSamples - 1);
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
    PickUpPaintWith(target, [this](const CPaintCell* cell, CBrushSample* sample, int32_t index) {
        PickUpSample(cell, sample, index);
    });
}

// Each lane computes what the scalar walk does, in the same order of the same
// float operations (no contraction), so the points are bit for bit its points.
FENNIK_PIXEL_LOOP void EdgeCellsWithin(fCRPoint left, fCRPoint w, sEdgeCells& out)
{
    for (int32_t i = 0; i < kBrushSamples; ++i) {
        const float px = left.x + float(i) * w.x / 120.0f, py = left.y + float(i) * w.y / 120.0f;
        const int32_t ix = int32_t(px), iy = int32_t(py);
        out.x[i] = ix;
        out.y[i] = iy;
        out.wx[i] = int32_t((px - float(ix)) * 256.0f);
        out.wy[i] = int32_t((py - float(iy)) * 256.0f);
    }
}

void CToolBase::SmoothSamples()
{
    // Each sample is mixed from the unsmoothed values of itself and its two
    // neighbours. A sample alike with both neighbours mixes to itself (the colour
    // to 0 without alpha): painted, (v + 2v + v) / 4 and (2v + v) / 3 are v below
    // 2^30; empty, each field keeps its own. The others are mixed first, left to
    // right, the last one's unsmoothed value held back for its right neighbour
    // (a passed-over sample is still unsmoothed then); the passed-over ones lose
    // a colour without alpha last.
    CBrushSample* samples = mCurrentEdge.samples;
    uint64_t alike[2], clear[2];
    MarkAlikeSamples(samples, alike, clear);
    // Bit i: samples i - 1, i and i + 1 alike (never the first).
    const uint64_t passed[2] = {alike[0] & (alike[0] << 1), alike[1] & ((alike[1] << 1) | (alike[0] >> 63))};
    const uint64_t used[2] = {~uint64_t(0), (uint64_t(1) << (kBrushSamples - 64)) - 1};
    const uint64_t mixed[2] = {~passed[0] & used[0], ~passed[1] & used[1]};
    if (std::popcount(mixed[0]) + std::popcount(mixed[1]) > kBrushSamples / 8) {
        // Many to mix (oil, crayon): one pass in order, each sample's unsmoothed
        // value held for its right neighbour.
        CBrushSample left = samples[0];
        for (int32_t i = 0; i < kBrushSamples; ++i) {
            const CBrushSample c = samples[i];
            if (mixed[i >> 6] >> (i & 63) & 1)
                SmoothSample(left, c, i < kBrushSamples - 1 ? samples[i + 1] : c, i, samples[i]);
            left = c;
        }
    } else {
        // Few: only those, found by their bits.
        CBrushSample held{};
        int32_t heldAt = -2;
        for (int32_t word = 0; word < 2; ++word) {
            for (uint64_t bits = mixed[word]; bits != 0; bits &= bits - 1) {
                const int32_t i = word * 64 + std::countr_zero(bits);
                const CBrushSample c = samples[i];
                const CBrushSample& left = i == 0 ? c : heldAt == i - 1 ? held : samples[i - 1];
                SmoothSample(left, c, i < kBrushSamples - 1 ? samples[i + 1] : c, i, samples[i]);
                held = c;
                heldAt = i;
            }
        }
    }
    for (int32_t word = 0; word < 2; ++word)
        for (uint64_t bits = passed[word] & clear[word]; bits != 0; bits &= bits - 1)
            samples[word * 64 + std::countr_zero(bits)].colour = 0u;
}
