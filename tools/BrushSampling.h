#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Core/fCPoint.h"
#include "painting/cells/CPaintCell.h"
#include "tools/CToolBase.h"

// The brush falloff: 10000 floats indexed by a squared distance d2 on a disc of
// radius 100, falloff[d2] = (G(sqrt(d2)) - G(99.995)) / (1 - G(99.995)) with the
// Gaussian G(x) = exp(-(3.5 x / 120)^2 / 2). falloff[0] is 1 and the last entry just
// below 0. Built once (BuildFalloffTable, which the tool base's constructor calls)
// and only read after that.
constexpr int32_t kFalloffEntries = 10000;
extern float gBrushFalloff[kFalloffEntries];
void BuildFalloffTable();
// The falloff as 8-bit weights, RoundHalfAway(falloff[d2] × 256), built with it.
const int32_t* BrushFalloffWeights();
// exp(-(3.5 x / radius)^2 / 2).
float GaussianFalloff(float x, float radius);

// std::fmin and std::fmax as the C library gives them (the smaller or larger, the
// second on a tie, the other where one is NaN), inline: the library calls cost as
// much as a cell's sums.
inline float MinOf(float a, float b)
{
    if (b != b)
        return a;
    if (a != a)
        return b;
    return a < b ? a : b;
}

inline float MaxOf(float a, float b)
{
    if (b != b)
        return a;
    if (a != a)
        return b;
    return a > b ? a : b;
}

// The uniform Catmull-Rom spline through P1 (t = 0) and P2 (t = 1).
fCRPoint CatmullRomPoint(float t, const fCRPoint& p0, const fCRPoint& p1, const fCRPoint& p2,
                         const fCRPoint& p3);

// A brush sample as a cell: its colour, thickness and the low bytes of shine and
// finish; wetness 0.
inline CPaintCell BrushSampleToCell(const CBrushSample& s)
{
    CPaintCell cell{};
    cell.colour = s.colour;
    cell.thickness = s.thickness;
    cell.shine = uint8_t(s.shine);
    cell.finish = uint8_t(s.finish);
    return cell;
}

// The bilinear blend of four samples (a-b and c-d by fx, then by fy, 8-bit
// weights): the colour by BilinearPixelAlpha, the thickness linearly where the
// blended alpha is not 0 (else 0), shine and finish linearly. load is 0.
// Inline: the wide brushes take one for every cell.
inline CBrushSample BilinearBrushSample(const CBrushSample& a, const CBrushSample& b, const CBrushSample& c,
                                        const CBrushSample& d, int32_t fx, int32_t fy)
{
    auto lerp = [](int32_t p, int32_t q, int32_t w) { return p + (((q - p) * w) >> 8); };
    auto bilinear = [&lerp, fx, fy](int32_t p, int32_t q, int32_t r, int32_t s) {
        return lerp(lerp(p, q, fx), lerp(r, s, fx), fy);
    };
    CBrushSample out;
    out.colour = BilinearPixelAlpha(a.colour, b.colour, c.colour, d.colour, uint32_t(fx), uint32_t(fy));
    out.thickness =
        out.colour.GetAlpha() ? uint16_t(bilinear(a.thickness, b.thickness, c.thickness, d.thickness)) : 0;
    out.shine = uint32_t(bilinear(int32_t(a.shine), int32_t(b.shine), int32_t(c.shine), int32_t(d.shine)));
    out.finish =
        uint32_t(bilinear(int32_t(a.finish), int32_t(b.finish), int32_t(c.finish), int32_t(d.finish)));
    return out;
}

// Each 8-bit channel repeated into 16 bits (v × 257).
inline CPixel64 CPixelToPixel64(CPixel p)
{
    return {(p.GetAlpha() * 257u) << 16 | p.GetRed() * 257u,
            (p.GetGreen() * 257u) << 16 | p.GetBlue() * 257u};
}
// Back to 8 bits a channel (the high byte).
inline CPixel Pixel64ToCPixel(const CPixel64& p)
{
    return MakePixel(p.GetAlpha() >> 8, p.GetRed() >> 8, p.GetGreen() >> 8, p.GetBlue() >> 8);
}
// Where both have alpha, the mean alpha and the alpha-weighted mean of each colour
// channel; where one has alpha, that one with half its alpha; otherwise 0.
CPixel64 MixPixel64(const CPixel64& a, const CPixel64& b);

// The 0..255 value of an 8-bit image at a 16.16 position, bilinear with 8-bit
// fractions, wrapping at the image's width and height.
int32_t SampleGrainWrapped(const uint8_t* base, int32_t rowBytes, int32_t width, int32_t height, int64_t x,
                           int64_t y);

// RoundHalfAwayDouble by the integer conversion, which truncates toward zero and
// is exact inside the range checked first: the same results without the
// std::trunc sequence, on every cell of the wide brushes.
inline int32_t RoundHalfAwayQuick(double v)
{
    if (v > 0) {
        const double t = v + 0.5;
        return t >= 2147483647.0 ? INT32_MAX : int32_t(t);
    }
    if (v <= 0) {
        const double t = v - 0.5;
        return t <= -2147483648.0 ? INT32_MIN : int32_t(t);
    }
    return 0;
}

// Sums of brush samples over a footprint: colour and thickness weighted by alpha ×
// weight, shine and finish by weight.
struct CBrushAccumulator
{
    double a = 0.0, r = 0.0, g = 0.0, b = 0.0;
    double thickness = 0.0;
    double shine = 0.0, finish = 0.0;
    double weight = 0.0;
    double alphaWeight = 0.0;

    void Add(const CBrushSample& s, double w);
    // Divides the sums by their weights: channels and thickness by the alpha weight,
    // alpha, shine and finish by the total weight.
    void Normalise();
    // Moves this toward other by t; a side without alpha takes the other's colour.
    void Lerp(const CBrushAccumulator& other, double t);
    // Rounded into a cell; thickness only where alpha is not 0.
    CPaintCell ToCell() const;
};

// Two CBrushAccumulators summed side by side, the current edge's in lane 0 and the
// previous edge's in lane 1, over the same weights: each lane does exactly the
// scalar operations (every product is exact in double; sums keep their order), so
// the results are the same, in half the instructions and divisions.
struct CBrushPairAccumulator
{
    using Pair = double __attribute__((vector_size(16)));
    Pair alpha{}, r{}, g{}, b{}, thickness{}, shine{}, finish{}, weight{};

    // The fields of a current and a previous sample as lane pairs, converted from the
    // samples' words together rather than field by field.
    struct sLanes
    {
        Pair alpha, r, g, b, thickness, shine, finish;
    };
    static sLanes Lanes(const CBrushSample& current, const CBrushSample& previous)
    {
        using Words = uint32_t __attribute__((vector_size(16)));
        static_assert(sizeof(CBrushSample) == 16 && offsetof(CBrushSample, thickness) == 6 &&
                      offsetof(CBrushSample, shine) == 8 && offsetof(CBrushSample, finish) == 12);
        Words c, p;
        std::memcpy(&c, &current, sizeof c);
        std::memcpy(&p, &previous, sizeof p);
        // Colours and thicknesses (above the load) in one, shine and finish in another.
        const Words front = __builtin_shufflevector(c, p, 0, 4, 1, 5);
        const Words back = __builtin_shufflevector(c, p, 2, 6, 3, 7);
        // Lanes 0 and 1 of an integer vector as doubles, by one packed conversion.
        auto low = [](Words v) {
#if defined(__SSE2__)
            return Pair(_mm_cvtepi32_pd(__m128i(v)));
#else
            return Pair{double(int32_t(v[0])), double(int32_t(v[1]))};
#endif
        };
        auto high = [&low](Words v) { return low(__builtin_shufflevector(v, v, 2, 3, 2, 3)); };
        // Shine and finish are full words: converted with the sign bit flipped, then
        // moved back by 2^31, which is exact.
        const Words flipped = back ^ 0x80000000u;
        const Pair bias = {2147483648.0, 2147483648.0};
        return {low(front >> 24),  low((front >> 16) & 0xFFu), low((front >> 8) & 0xFFu), low(front & 0xFFu),
                high(front >> 16), low(flipped) + bias,        high(flipped) + bias};
    }

    void Add(const sLanes& s, double w)
    {
        const Pair wp = {w, w};
        const Pair aw = s.alpha * wp;
        alpha += aw;
        r += s.r * aw;
        g += s.g * aw;
        b += s.b * aw;
        thickness += s.thickness * aw;
        shine += s.shine * wp;
        finish += s.finish * wp;
        weight += wp;
    }
    // Add onto empty sums: the products themselves. Every product is +0 or
    // positive (fields and weights are not negative), which 0 + x leaves as it is.
    void Start(const sLanes& s, double w)
    {
        const Pair wp = {w, w};
        const Pair aw = s.alpha * wp;
        alpha = aw;
        r = s.r * aw;
        g = s.g * aw;
        b = s.b * aw;
        thickness = s.thickness * aw;
        shine = s.shine * wp;
        finish = s.finish * wp;
        weight = wp;
    }
    void Add(const CBrushSample& current, const CBrushSample& previous, double w)
    {
        Add(Lanes(current, previous), w);
    }
    // As CBrushAccumulator's Normalise of each lane, then the current moved toward
    // the previous by t (Lerp) and rounded into a cell (ToCell). Inline, so the sums
    // stay in registers.
    CPaintCell MixToCell(double t) const
    {
        // A lane without weight divides by 0 here; the select drops its result.
        const Pair zero = {0.0, 0.0};
        const auto byAlpha = alpha > zero;
        const auto byWeight = weight > zero;
        const Pair rn = byAlpha ? r / alpha : zero;
        const Pair gn = byAlpha ? g / alpha : zero;
        const Pair bn = byAlpha ? b / alpha : zero;
        const Pair tn = byAlpha ? thickness / alpha : zero;
        const Pair an = byWeight ? alpha / weight : zero;
        const Pair sn = byWeight ? shine / weight : zero;
        const Pair fn = byWeight ? finish / weight : zero;
        // Lane 0 is where the mix starts, lane 1 where it goes: gathered into pairs
        // of channels, each mixed and rounded two at a time. A side without alpha
        // takes the other's colour and thickness.
        Pair fromRG = __builtin_shufflevector(rn, gn, 0, 2), toRG = __builtin_shufflevector(rn, gn, 1, 3);
        Pair fromBT = __builtin_shufflevector(bn, tn, 0, 2), toBT = __builtin_shufflevector(bn, tn, 1, 3);
        const Pair fromAS = __builtin_shufflevector(an, sn, 0, 2),
                   toAS = __builtin_shufflevector(an, sn, 1, 3);
        const Pair toF = __builtin_shufflevector(fn, fn, 1, 1);
        if (an[0] <= 0.0)
            fromRG = toRG, fromBT = toBT;
        else if (an[1] <= 0.0)
            toRG = fromRG, toBT = fromBT;
        const Pair tp = {t, t};
        auto mix = [tp](Pair p, Pair q) { return p + (q - p) * tp; };
        // RoundHalfAwayQuick clamped to 0..limit: at most 0 (or NaN) gives 0, above
        // the limit the limit; in between the same sum and truncation.
        auto round = [zero](Pair v, Pair limit) {
            const Pair half = {0.5, 0.5};
#if defined(__SSE2__) && defined(__x86_64__)
            // maxpd gives its second operand (0) where v is not above it or is NaN,
            // minpd its second (the limit) where the first is not below it: the
            // selects below, as two instructions. The sum is at most 65535.5, so
            // the packed truncation to 32 bits is the scalar one.
            const __m128d c =
                _mm_add_pd(_mm_min_pd(_mm_max_pd(__m128d(v), __m128d(zero)), __m128d(limit)), __m128d(half));
            const uint64_t both = uint64_t(_mm_cvtsi128_si64(_mm_cvttpd_epi32(c)));
            return std::array<uint32_t, 2>{uint32_t(both), uint32_t(both >> 32)};
#else
            const Pair c = (v > zero ? (v < limit ? v : limit) : zero) + half;
            return std::array<uint32_t, 2>{uint32_t(int32_t(c[0])), uint32_t(int32_t(c[1]))};
#endif
        };
        const Pair bytes = {255.0, 255.0}, byteAndThickness = {255.0, 65535.0};
        const auto as = round(mix(fromAS, toAS), bytes);
        const auto rg = round(mix(fromRG, toRG), bytes);
        const auto bt = round(mix(fromBT, toBT), byteAndThickness);
        const auto f = round(mix(fn, toF), bytes);
        CPaintCell cell{};
        cell.colour = MakePixel(as[0], rg[0], rg[1], bt[0]);
        if (as[0])
            cell.thickness = uint16_t(bt[1]);
        cell.shine = uint8_t(as[1]);
        cell.finish = uint8_t(f[0]);
        return cell;
    }
};

// float(f) / 255.0f for f = 0..255, as the division gives it.
inline constexpr auto kByteFraction = [] {
    std::array<float, 256> fractions{};
    for (int32_t f = 0; f < 256; ++f)
        fractions[size_t(f)] = float(f) / 255.0f;
    return fractions;
}();

// The linear read of a 120-entry table at sample position s: u = round((s - 0.5) ×
// 256) kept within 0..0x76FF, so index i and i + 1 stay inside the table.
struct sLinearIndex
{
    int32_t i;
    int32_t f;
};

inline sLinearIndex BrushLinearIndex(float s)
{
    int32_t u = RoundHalfAwayQuick((s - 0.5f) * 256.0f);
    u = u < 0 ? 0 : u > 0x76FF ? 0x76FF : u;
    return {u >> 8, u & 0xFF};
}

// The box footprint of n samples centred on s: each sample k weighs the length of
// [k, k + 1] inside [s - n / 2, s + n / 2], clipped to the brush. The samples inside
// weigh exactly 1 and are visited with the constant, so a visitor's products by it
// fold away; the visits keep their order.
template <typename Visit>
inline void VisitBrushFootprint(float s, float n, Visit&& visit)
{
    const float lo = MaxOf(s - n / 2.0f, 0.0f);
    const float hi = MinOf(s + n / 2.0f, float(kBrushSamples));
    // lo is at least 0 and hi at most 120, neither NaN; without overlap no sample
    // weighs anything.
    if (!(hi > lo))
        return;
    // floor(lo) and ceil(hi) - 1 by truncation: lo lies in [0, 120), hi in (0, 120].
    const int32_t first = int32_t(lo);
    const int32_t whole = int32_t(hi);
    const int32_t last = (float(whole) < hi ? whole + 1 : whole) - 1;
    auto weightOf = [lo, hi](int32_t k) {
        const float right = hi < float(k + 1) ? hi : float(k + 1);
        const float left = lo > float(k) ? lo : float(k);
        return right - left;
    };
    const float w0 = weightOf(first);
    if (w0 > 0.0f)
        visit(first, w0);
    for (int32_t k = first + 1; k < last; ++k)
        visit(k, 1.0f);
    if (last > first) {
        const float w1 = weightOf(last);
        if (w1 > 0.0f)
            visit(last, w1);
    }
}

// The brush sampled over the footprint of n = 120 / width samples centred on s =
// across × 119 (n above 1): the taper's mean and the current edge's paint moved
// toward the previous edge's by 1 - along.
void SampleBrushFootprint(const sBrushTableEntry* table, const CBrushSample* previous,
                          const CBrushSample* current, float along, float s, float n, CPaintCell* out,
                          float* taper);

// The brush read between two samples (n = 120 / width at most 1) at s = across ×
// 119: the taper's linear read, and BilinearBrushSample of the two edges' samples
// there (previous above, current below, down by along) as a cell. Out of line and
// built for the wider instruction sets: the lerps of a row's two samples run as
// lanes, each the scalar integer operations.
void SampleBrushLinear(const sBrushTableEntry* table, const CBrushSample* previous,
                       const CBrushSample* current, float along, float s, CPaintCell* out, float* taper);

// CToolBase::SampleBrush without the virtual call: the brush at (along, across) of a
// segment for the given width, from the tool's taper table and its previous and
// current edge. A tool's row loop may call it directly:
//     SampleBrushAt(mBrushTable, mPreviousEdge.samples, mCurrentEdge.samples, u, across,
//                   width, &cell, &taper);
inline void SampleBrushAt(const sBrushTableEntry* table, const CBrushSample* previous,
                          const CBrushSample* current, float along, float across, float width,
                          CPaintCell* out, float* taper)
{
    const float s = across * 119.0f;
    const float n = float(kBrushSamples) / width;
    if (!(n <= 1.0f)) {
        SampleBrushFootprint(table, previous, current, along, s, n, out, taper);
        return;
    }
    SampleBrushLinear(table, previous, current, along, s, out, taper);
}

// The box footprint VisitBrushFootprint walks, as its ends: samples first to last,
// the first weighing wFirst and the last wLast (0 where the walk leaves it out),
// every one between them 1. No samples where last < first.
struct sBrushFootprint
{
    int32_t first = 0;
    int32_t last = -1;
    float wFirst = 0.0f;
    float wLast = 0.0f;
};

inline sBrushFootprint BrushFootprintOf(float s, float n)
{
    sBrushFootprint f;
    const float lo = MaxOf(s - n / 2.0f, 0.0f);
    const float hi = MinOf(s + n / 2.0f, float(kBrushSamples));
    if (!(hi > lo))
        return f;
    f.first = int32_t(lo);
    const int32_t whole = int32_t(hi);
    f.last = (float(whole) < hi ? whole + 1 : whole) - 1;
    auto weightOf = [lo, hi](int32_t k) {
        const float right = hi < float(k + 1) ? hi : float(k + 1);
        const float left = lo > float(k) ? lo : float(k);
        return right - left;
    };
    const float w0 = weightOf(f.first);
    f.wFirst = w0 > 0.0f ? w0 : 0.0f;
    if (f.last > f.first) {
        const float w1 = weightOf(f.last);
        f.wLast = w1 > 0.0f ? w1 : 0.0f;
    }
    return f;
}

// A segment's footprint sums taken from running sums of its two edges' samples,
// built once per segment. The walk's sums are exact in double: 8-bit channels and
// alpha, and products by float weights that are multiples of 2^-24 wherever a
// footprint has more than one sample (the partial ends of a footprint of floats up
// to 120; a lone sample's product is exact by its width), at most 120 terms. So
// every partial sum is exact and any order gives the same sums, as long as each
// field's total over an edge stays below 2^29 (53 bits above 2^-24): thickness ×
// alpha and the 32-bit shine and finish are checked, and a segment beyond that is
// left to the walk (Ready false). A segment's sums cost about as much as a few
// hundred cells' walks over two or three samples, so they are built on demand,
// for the first cell whose footprint is wide enough to gain by them.
class CBrushPrefixSums
{
public:
    using Pair = CBrushPairAccumulator::Pair;

    // The current edge's samples in lane 0, the previous edge's in lane 1.
    void Build(const CBrushSample* previous, const CBrushSample* current);
    bool Ready() const { return mState == kReady; }
    // A segment starts: its edges are built into sums when first asked for.
    void Begin() { mState = kPending; }
    // No segment: every cell walks its footprint.
    void Clear() { mState = kOff; }
    // Whether the sums stand for the walk, building them from the edges first
    // where the segment has not yet.
    bool Use(const CBrushSample* previous, const CBrushSample* current)
    {
        if (mState == kPending)
            Build(previous, current);
        return mState == kReady;
    }
    // The sums CBrushPairAccumulator::Add gives over the footprint.
    CBrushPairAccumulator SumsOver(const sBrushFootprint& f) const
    {
        CBrushPairAccumulator sums;
        if (f.first > f.last)
            return sums;
        Pair total[kFields];
        const Pair w0 = {double(f.wFirst), double(f.wFirst)};
        const Pair* first = mTerms[f.first];
        for (int32_t q = 0; q < kFields; ++q)
            total[q] = first[q] * w0;
        Pair weight = w0;
        if (f.last > f.first) {
            const Pair w1 = {double(f.wLast), double(f.wLast)};
            const Pair* last = mTerms[f.last];
            const Pair* from = mRuns[f.first + 1];
            const Pair* to = mRuns[f.last];
            for (int32_t q = 0; q < kFields; ++q)
                total[q] += (to[q] - from[q]) + last[q] * w1;
            const double inside = double(f.last - f.first - 1);
            weight += Pair{inside, inside} + w1;
        }
        sums.alpha = total[0];
        sums.r = total[1];
        sums.g = total[2];
        sums.b = total[3];
        sums.thickness = total[4];
        sums.shine = total[5];
        sums.finish = total[6];
        sums.weight = weight;
        return sums;
    }

private:
    static constexpr int32_t kFields = 7;
    // Per sample alpha; red, green, blue and thickness times alpha; shine; finish.
    // mRuns[k] sums the samples below k.
    Pair mTerms[kBrushSamples][kFields] = {};
    Pair mRuns[kBrushSamples + 1][kFields] = {};
    enum : uint8_t
    {
        kOff,
        kPending,
        kReady,
        kRefused
    } mState = kOff;
};

// From this many samples a footprint reads the segment's sums; narrower ones walk.
constexpr float kBrushSumsFrom = 6.0f;

// SampleBrushAt with the paint's sums read from sums (of the same edges) for
// footprints of kBrushSumsFrom samples or more: the same cell and taper to the bit.
// The taper's float sum keeps the walk. Out of line, as SampleBrush is: the row
// loops that call it stay small.
void SampleBrushFromSums(CBrushPrefixSums& sums, const sBrushTableEntry* table, const CBrushSample* previous,
                         const CBrushSample* current, float along, float across, float width, CPaintCell* out,
                         float* taper);
