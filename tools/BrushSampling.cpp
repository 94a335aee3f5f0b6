#include "tools/BrushSampling.h"

#include <cmath>
#include <cstdint>

#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Core/PixelLoops.h"
#include "Fennik/Core/fCPoint.h"

float gBrushFalloff[kFalloffEntries];

namespace {
bool gFalloffBuilt = false;
int32_t gFalloffWeights[kFalloffEntries];
} // namespace

const int32_t* BrushFalloffWeights()
{
    return gFalloffWeights;
}

float GaussianFalloff(float x, float radius)
{
    const float k = 3.5f * x / radius;
    return std::exp(-(k * k) / 2.0f);
}

void BuildFalloffTable()
{
    if (gFalloffBuilt)
        return;
    // The disc's edge, a hair beyond the last index's distance, is the zero.
    const float edge = GaussianFalloff(99.995f, 120.0f);
    for (int32_t d2 = 0; d2 < kFalloffEntries; ++d2)
        gBrushFalloff[d2] = (GaussianFalloff(std::sqrt(float(d2)), 120.0f) - edge) / (1.0f - edge);
    for (int32_t d2 = 0; d2 < kFalloffEntries; ++d2)
        gFalloffWeights[d2] = RoundHalfAway(gBrushFalloff[d2] * 256.0f);
    gFalloffBuilt = true;
}

fCRPoint CatmullRomPoint(float t, const fCRPoint& p0, const fCRPoint& p1, const fCRPoint& p2,
                         const fCRPoint& p3)
{
    auto axis = [t](float a, float b, float c, float d) {
        return 0.5f * (2.0f * b + t * ((c - a) + t * ((2.0f * a - 5.0f * b + 4.0f * c - d) +
                                                      t * (3.0f * b - 3.0f * c - a + d))));
    };
    return {axis(p0.x, p1.x, p2.x, p3.x), axis(p0.y, p1.y, p2.y, p3.y)};
}

CPixel64 MixPixel64(const CPixel64& a, const CPixel64& b)
{
    const uint32_t alphaA = a.GetAlpha(), alphaB = b.GetAlpha();
    if (alphaA && alphaB) {
        const uint32_t sum = alphaA + alphaB;
        const uint32_t alpha = sum / 2;
        // Equal weights: (p·a + q·a) / 2a is (p + q) / 2 exactly, so its floor is too.
        if (alphaA == alphaB) {
            auto half = [](uint32_t p, uint32_t q) { return (p + q) >> 1; };
            return {alpha << 16 | half(a.GetRed(), b.GetRed()),
                    half(a.GetGreen(), b.GetGreen()) << 16 | half(a.GetBlue(), b.GetBlue())};
        }
        // floor(N / S) through a double division, N = p·aA + q·aB < 2^33 and
        // 2 <= S = aA + aB < 2^17 both exact in a double. The quotient Q < 2^16
        // comes back rounded to nearest, off by at most Q·2^-53 < 2^-37. Where Q is
        // an integer that is Q itself; otherwise Q lies at least 1/S > 2^-17 below
        // the next integer, so the rounded value stays below it, and not below
        // floor(Q) (representable, rounding is monotone): truncation gives floor(Q).
        const double divisor = double(sum);
        auto mean = [alphaA, alphaB, divisor](uint32_t p, uint32_t q) {
            return uint32_t(double(uint64_t(p) * alphaA + uint64_t(q) * alphaB) / divisor);
        };
        return {alpha << 16 | mean(a.GetRed(), b.GetRed()),
                mean(a.GetGreen(), b.GetGreen()) << 16 | mean(a.GetBlue(), b.GetBlue())};
    }
    if (alphaA)
        return {(alphaA / 2) << 16 | a.GetRed(), a.gb};
    if (alphaB)
        return {(alphaB / 2) << 16 | b.GetRed(), b.gb};
    return {0, 0};
}

int32_t SampleGrainWrapped(const uint8_t* base, int32_t rowBytes, int32_t width, int32_t height, int64_t x,
                           int64_t y)
{
    if (!base || width <= 0 || height <= 0)
        return 0;
    const int64_t w = width, h = height;
    const int32_t gx = int32_t(((x >> 16) % w + w) % w), gy = int32_t(((y >> 16) % h + h) % h);
    const int32_t fx = int32_t(x >> 8) & 0xFF, fy = int32_t(y >> 8) & 0xFF;
    const int32_t gx1 = gx + 1 < width ? gx + 1 : 0, gy1 = gy + 1 < height ? gy + 1 : 0;
    const uint8_t* row0 = base + ptrdiff_t(gy) * rowBytes;
    const uint8_t* row1 = base + ptrdiff_t(gy1) * rowBytes;
    const int32_t top = row0[gx] + (((row0[gx1] - row0[gx]) * fx) >> 8);
    const int32_t bottom = row1[gx] + (((row1[gx1] - row1[gx]) * fx) >> 8);
    return top + (((bottom - top) * fy) >> 8);
}

void CBrushAccumulator::Add(const CBrushSample& s, double w)
{
    const double alpha = double(s.colour.GetAlpha());
    const double aw = alpha * w;
    a += alpha * w;
    r += double(s.colour.GetRed()) * aw;
    g += double(s.colour.GetGreen()) * aw;
    b += double(s.colour.GetBlue()) * aw;
    thickness += double(s.thickness) * aw;
    shine += double(s.shine) * w;
    finish += double(s.finish) * w;
    weight += w;
    alphaWeight += aw;
}

void CBrushAccumulator::Normalise()
{
    if (alphaWeight > 0.0) {
        r /= alphaWeight;
        g /= alphaWeight;
        b /= alphaWeight;
        thickness /= alphaWeight;
    } else {
        r = g = b = thickness = 0.0;
    }
    if (weight > 0.0) {
        a /= weight;
        shine /= weight;
        finish /= weight;
    } else {
        a = shine = finish = 0.0;
    }
    alphaWeight = a;
    weight = 1.0;
}

void CBrushAccumulator::Lerp(const CBrushAccumulator& other, double t)
{
    CBrushAccumulator from = *this;
    CBrushAccumulator to = other;
    if (from.a <= 0.0) {
        from.r = to.r, from.g = to.g, from.b = to.b, from.thickness = to.thickness;
    } else if (to.a <= 0.0) {
        to.r = from.r, to.g = from.g, to.b = from.b, to.thickness = from.thickness;
    }
    auto mix = [t](double p, double q) { return p + (q - p) * t; };
    a = mix(from.a, to.a);
    r = mix(from.r, to.r);
    g = mix(from.g, to.g);
    b = mix(from.b, to.b);
    thickness = mix(from.thickness, to.thickness);
    shine = mix(from.shine, to.shine);
    finish = mix(from.finish, to.finish);
    alphaWeight = a;
}

CPaintCell CBrushAccumulator::ToCell() const
{
    auto byte = [](double v) {
        const int32_t i = RoundHalfAwayQuick(v);
        return uint32_t(i < 0 ? 0 : i > 255 ? 255 : i);
    };
    CPaintCell cell{};
    const uint32_t alpha = byte(a);
    cell.colour = MakePixel(alpha, byte(r), byte(g), byte(b));
    if (alpha) {
        const int32_t t = RoundHalfAwayQuick(thickness);
        cell.thickness = uint16_t(t < 0 ? 0 : t > 0xFFFF ? 0xFFFF : t);
    }
    cell.shine = uint8_t(byte(shine));
    cell.finish = uint8_t(byte(finish));
    return cell;
}

// VisitBrushFootprint's walk written out, its first visit starting the sums
// (CBrushPairAccumulator::Start: the same sums without adding to 0). Built for the
// wider instruction sets too (the same operations in the same order; no fused
// multiply-add, as everywhere): their three-operand forms drop the copies.
FENNIK_PIXEL_LOOP void SampleBrushFootprint(const sBrushTableEntry* table, const CBrushSample* previous,
                                            const CBrushSample* current, float along, float s, float n,
                                            CPaintCell* out, float* taper)
{
    float taperSum = 0.0f;
    CBrushPairAccumulator sums;
    const float lo = MaxOf(s - n / 2.0f, 0.0f);
    const float hi = MinOf(s + n / 2.0f, float(kBrushSamples));
    if (hi > lo) {
        const int32_t first = int32_t(lo);
        const int32_t whole = int32_t(hi);
        const int32_t last = (float(whole) < hi ? whole + 1 : whole) - 1;
        auto weightOf = [lo, hi](int32_t k) {
            const float right = hi < float(k + 1) ? hi : float(k + 1);
            const float left = lo > float(k) ? lo : float(k);
            return right - left;
        };
        const float w0 = weightOf(first);
        if (w0 > 0.0f) {
            taperSum += table[first].taper * w0;
            sums.Start(CBrushPairAccumulator::Lanes(current[first], previous[first]), double(w0));
        }
        for (int32_t k = first + 1; k < last; ++k) {
            taperSum += table[k].taper;
            sums.Add(CBrushPairAccumulator::Lanes(current[k], previous[k]), 1.0);
        }
        if (last > first) {
            const float w1 = weightOf(last);
            if (w1 > 0.0f) {
                taperSum += table[last].taper * w1;
                sums.Add(CBrushPairAccumulator::Lanes(current[last], previous[last]), double(w1));
            }
        }
    }
    if (taper)
        *taper = taperSum / n;
    if (out)
        *out = sums.MixToCell(1.0 - double(along));
}

namespace {

using Words = uint32_t __attribute__((vector_size(16)));
using Ints = int32_t __attribute__((vector_size(16)));

// LerpPixel's word lerp in four lanes: x + ((y - x) × w >> 8) kept to the bytes of
// 0x00FF00FF. LerpPixel's red and blue word is one such lerp; its alpha and green
// word, (xag + ((yag >> 8) - (xag >> 8)) × w) & 0xFF00FF00, is one of the words
// moved down by 8, moved back up: with d = (y - x) × w = 256 q + r, r below 256,
// (x << 8) + d and ((x + q) << 8) + r agree modulo 2^32, and r lies in the bits
// the mask drops.
inline Words LerpWords(Words x, Words y, uint32_t w)
{
    return (x + (((y - x) * w) >> 8)) & 0x00FF00FFu;
}

// BilinearBrushSample's lerp in four lanes: p + ((q - p) × w >> 8), the shift
// arithmetic; the other operations in unsigned lanes (the same bits as the int32
// ones, without overflow in a lane whose result is left aside).
inline Ints LerpInts(Ints p, Ints q, uint32_t w)
{
    return Ints(Words(p) + Words(Ints((Words(q) - Words(p)) * w) >> 8));
}

// Thickness, shine and finish of a sample as lanes 1 to 3 (lane 0 is its colour,
// which the caller leaves aside).
inline Ints NumberLanes(const CBrushSample& sample)
{
    Words v;
    std::memcpy(&v, &sample, sizeof v);
    return Ints(__builtin_shufflevector(v, v >> 16, 0, 5, 2, 3));
}

} // namespace

FENNIK_PIXEL_LOOP void SampleBrushLinear(const sBrushTableEntry* table, const CBrushSample* previous,
                                         const CBrushSample* current, float along, float s, CPaintCell* out,
                                         float* taper)
{
    const sLinearIndex at = BrushLinearIndex(s);
    if (taper) {
        const float t0 = table[at.i].taper, t1 = table[at.i + 1].taper;
        *taper = t0 + kByteFraction[size_t(at.f)] * (t1 - t0);
    }
    if (!out)
        return;
    const uint32_t fx = uint32_t(at.f), fy = uint32_t(RoundHalfAwayQuick(along * 255.0f));
    const CBrushSample& a = previous[at.i];
    const CBrushSample& b = previous[at.i + 1];
    const CBrushSample& c = current[at.i];
    const CBrushSample& d = current[at.i + 1];
    // BilinearPixelAlpha: a clear corner takes its row partner's colour, a clear
    // row the other row's; four clear corners give 0.
    constexpr uint32_t kColour = 0x00FFFFFFu;
    uint32_t tl = a.colour, tr = b.colour, bl = c.colour, br = d.colour;
    bool topClear = false, bottomClear = false;
    if (!(tl >> 24) || !(tr >> 24)) {
        if (tl >> 24)
            tr = tl & kColour;
        else if (tr >> 24)
            tl = tr & kColour;
        else
            topClear = true;
    }
    if (!(bl >> 24) || !(br >> 24)) {
        if (bl >> 24)
            br = bl & kColour;
        else if (br >> 24)
            bl = br & kColour;
        else
            bottomClear = true;
    }
    uint32_t colour = 0;
    if (!topClear || !bottomClear) {
        if (topClear) {
            tl = bl & kColour;
            tr = br & kColour;
        } else if (bottomClear) {
            bl = tl & kColour;
            br = tr & kColour;
        }
        // BilinearPixel: both rows across by fx (red-blue and alpha-green words of
        // each in one vector), then down by fy.
        const Words corners = {tl, tr, bl, br};
        const Words low = corners & 0x00FF00FFu, high = (corners >> 8) & 0x00FF00FFu;
        const Words left = __builtin_shufflevector(low, high, 0, 4, 2, 6);
        const Words right = __builtin_shufflevector(low, high, 1, 5, 3, 7);
        const Words rows = LerpWords(left, right, fx);
        const Words mixed = LerpWords(rows, __builtin_shufflevector(rows, rows, 2, 3, 2, 3), fy);
        colour = mixed[0] | mixed[1] << 8;
    }
    const Ints top = LerpInts(NumberLanes(a), NumberLanes(b), fx);
    const Ints bottom = LerpInts(NumberLanes(c), NumberLanes(d), fx);
    const Ints mixed = LerpInts(top, bottom, fy);
    CPaintCell cell{};
    cell.colour = colour;
    cell.thickness = colour >> 24 ? uint16_t(mixed[1]) : 0;
    cell.shine = uint8_t(mixed[2]);
    cell.finish = uint8_t(mixed[3]);
    *out = cell;
}

void CBrushPrefixSums::Build(const CBrushSample* previous, const CBrushSample* current)
{
    Pair run[kFields] = {};
    for (int32_t q = 0; q < kFields; ++q)
        mRuns[0][q] = run[q];
    for (int32_t k = 0; k < kBrushSamples; ++k) {
        // Whole numbers, the products exact; the running sums stay below 2^53.
        const CBrushPairAccumulator::sLanes s = CBrushPairAccumulator::Lanes(current[k], previous[k]);
        const Pair term[kFields] = {
            s.alpha, s.r * s.alpha, s.g * s.alpha, s.b * s.alpha, s.thickness * s.alpha, s.shine, s.finish};
        for (int32_t q = 0; q < kFields; ++q) {
            mTerms[k][q] = term[q];
            run[q] += term[q];
            mRuns[k + 1][q] = run[q];
        }
    }
    // Every partial sum of a field is at most its total over the edge.
    const Pair bound = {536870912.0, 536870912.0};
    bool exact = true;
    for (int32_t q = 0; q < kFields; ++q)
        exact = exact && run[q][0] < bound[0] && run[q][1] < bound[1];
    mState = exact ? kReady : kRefused;
}

void SampleBrushFromSums(CBrushPrefixSums& sums, const sBrushTableEntry* table, const CBrushSample* previous,
                         const CBrushSample* current, float along, float across, float width, CPaintCell* out,
                         float* taper)
{
    const float n = float(kBrushSamples) / width;
    if (!(n >= kBrushSumsFrom) || !sums.Use(previous, current)) {
        SampleBrushAt(table, previous, current, along, across, width, out, taper);
        return;
    }
    const sBrushFootprint f = BrushFootprintOf(across * 119.0f, n);
    if (taper) {
        float taperSum = 0.0f;
        if (f.first <= f.last) {
            if (f.wFirst > 0.0f)
                taperSum += table[f.first].taper * f.wFirst;
            for (int32_t k = f.first + 1; k < f.last; ++k)
                taperSum += table[k].taper;
            if (f.last > f.first && f.wLast > 0.0f)
                taperSum += table[f.last].taper * f.wLast;
        }
        *taper = taperSum / n;
    }
    if (out)
        *out = sums.SumsOver(f).MixToCell(1.0 - double(along));
}
