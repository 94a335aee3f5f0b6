#pragma once

#include <cstdint>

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

    void Add(const CBrushSample& current, const CBrushSample& previous, double w)
    {
        const Pair wp = {w, w};
        const Pair aw = Pair{double(current.colour.GetAlpha()), double(previous.colour.GetAlpha())} * wp;
        alpha += aw;
        r += Pair{double(current.colour.GetRed()), double(previous.colour.GetRed())} * aw;
        g += Pair{double(current.colour.GetGreen()), double(previous.colour.GetGreen())} * aw;
        b += Pair{double(current.colour.GetBlue()), double(previous.colour.GetBlue())} * aw;
        thickness += Pair{double(current.thickness), double(previous.thickness)} * aw;
        shine += Pair{double(current.shine), double(previous.shine)} * wp;
        finish += Pair{double(current.finish), double(previous.finish)} * wp;
        weight += wp;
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
        // Lane 0 is where the mix starts, lane 1 where it goes; a side without
        // alpha takes the other's colour and thickness.
        double fromR = rn[0], fromG = gn[0], fromB = bn[0], fromT = tn[0];
        double toR = rn[1], toG = gn[1], toB = bn[1], toT = tn[1];
        if (an[0] <= 0.0)
            fromR = toR, fromG = toG, fromB = toB, fromT = toT;
        else if (an[1] <= 0.0)
            toR = fromR, toG = fromG, toB = fromB, toT = fromT;
        auto mix = [t](double p, double q) { return p + (q - p) * t; };
        auto byte = [](double v) {
            const int32_t i = RoundHalfAwayQuick(v);
            return uint32_t(i < 0 ? 0 : i > 255 ? 255 : i);
        };
        CPaintCell cell{};
        const uint32_t a = byte(mix(an[0], an[1]));
        cell.colour = MakePixel(a, byte(mix(fromR, toR)), byte(mix(fromG, toG)), byte(mix(fromB, toB)));
        if (a) {
            const int32_t k = RoundHalfAwayQuick(mix(fromT, toT));
            cell.thickness = uint16_t(k < 0 ? 0 : k > 0xFFFF ? 0xFFFF : k);
        }
        cell.shine = uint8_t(byte(mix(sn[0], sn[1])));
        cell.finish = uint8_t(byte(mix(fn[0], fn[1])));
        return cell;
    }
};
