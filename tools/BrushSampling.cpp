#include "tools/BrushSampling.h"

#include <cmath>
#include <cstdint>

#include "Fennik/Core/PixelHelpers.h"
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

void SampleBrushFootprint(const sBrushTableEntry* table, const CBrushSample* previous,
                          const CBrushSample* current, float along, float s, float n, CPaintCell* out,
                          float* taper)
{
    float taperSum = 0.0f;
    CBrushPairAccumulator sums;
    VisitBrushFootprint(s, n, [&](int32_t k, float w) {
        taperSum += table[k].taper * w;
        sums.Add(CBrushPairAccumulator::Lanes(current[k], previous[k]), double(w));
    });
    if (taper)
        *taper = taperSum / n;
    if (out)
        *out = sums.MixToCell(1.0 - double(along));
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
