// The cellular noise types: feature points jittered in a grid of cells, objects
// scattered in the cells, per-cell discs and spirals, and crack shapes.
//
// Positions within a cell count in 1/8192 of a cell from its far edge, so every
// distance is a 32-bit integer: a sample's offset from a point of a neighbouring
// cell lies within +-16384 and its square within 2^29.

#include <cmath>

#include "Fennik/Compositing/CNoise.h"
#include "Fennik/Compositing/NoiseMaths.h"

using namespace NoiseMaths;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kCell100 = 0.01f;
constexpr float kCell200 = 0.005f;
constexpr float kCell333 = 0.003f;
// Squared distances of one cell (radius 8192).
constexpr int32_t kOneCell2 = 0x4000000;

// A sample's cell and its position in it, per axis.
struct sCellAxis
{
    uint32_t cell; // the cell index (wrapping arithmetic for the hash)
    int32_t pos;   // -8192..0
};

inline sCellAxis CellAxis(float c, float e)
{
    const float t = c * e;
    const int32_t whole = Trunc(t);
    const int32_t ci = t < 0.0f && whole != INT32_MIN ? whole - 1 : whole;
    int32_t pc = Nearest((t - float(ci) - 1.0f) * 8192.0f);
    // Only a sample past the 32-bit cell range falls outside its cell.
    pc = pc < -8192 ? -8192 : pc > 0 ? 0 : pc;
    return {uint32_t(ci), pc};
}

struct sSample
{
    sCellAxis x, y;
};

inline sSample Sample(float x, float y, float ex, float ey)
{
    return {CellAxis(x, ex), CellAxis(y, ey)};
}

// The neighbour cells in the order of the nine-cell search.
constexpr int8_t kNineCells[9][2] = {{0, 0}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1},
                                     {1, 0}, {1, 1},  {0, 1},   {-1, 1}};

// The offset of object k of cell (i, j); object 0 is the cell's feature point.
inline uint32_t ObjectX(uint32_t i, uint32_t j, uint32_t k)
{
    return (FoldH(i + 33u + 123u * k, j + 77u + 137u * k) >> 3) & 0x1FFFu;
}

inline uint32_t ObjectY(uint32_t i, uint32_t j, uint32_t k)
{
    return (FoldH(j + 77u + 173u * k, i + 33u + 31u * k) >> 3) & 0x1FFFu;
}

struct sOffset
{
    int32_t dx, dy, d2;
};

// The sample's offset from object k of the neighbour cell (di, dj).
inline sOffset ObjectOffset(const sSample& s, int32_t di, int32_t dj, uint32_t k)
{
    const uint32_t i = s.x.cell + uint32_t(di), j = s.y.cell + uint32_t(dj);
    const int32_t dx = s.x.pos - di * 8192 + int32_t(ObjectX(i, j, k));
    const int32_t dy = s.y.pos - dj * 8192 + int32_t(ObjectY(i, j, k));
    return {dx, dy, dx * dx + dy * dy};
}

struct sNearest
{
    int32_t d2;
    int32_t di, dj;
};

// The nearest feature point of the nine cells; a later cell wins only when
// strictly nearer.
inline sNearest NearestFeature(const sSample& s)
{
    sNearest best{INT32_MAX, 0, 0};
    for (const auto& cell : kNineCells) {
        const int32_t d2 = ObjectOffset(s, cell[0], cell[1], 0).d2;
        if (d2 < best.d2)
            best = {d2, cell[0], cell[1]};
    }
    return best;
}

// Calls visit(k, offset) for every object of the nine cells, row by row (dj, then
// di from -1 to 1). count(i, j) gives the cell's count value n, present(n) whether
// the cell holds objects; it then holds n + 1.
template <typename Count, typename Present, typename Visit>
inline void ForEachObject(const sSample& s, Count count, Present present, Visit visit)
{
    for (int32_t dj = -1; dj <= 1; ++dj) {
        for (int32_t di = -1; di <= 1; ++di) {
            const uint32_t i = s.x.cell + uint32_t(di), j = s.y.cell + uint32_t(dj);
            const uint32_t n = count(i, j);
            if (!present(n))
                continue;
            for (uint32_t k = 0; k <= n; ++k)
                visit(i, j, k, ObjectOffset(s, di, dj, k));
        }
    }
}

// Count values: the hash, or the lattice noise, at the cell's point scaled by 28672.
inline uint32_t HashCount(uint32_t i, uint32_t j)
{
    return (FoldH(28672u * (i + 33u), 28672u * (j + 77u)) >> 12) & 0xFu;
}

inline uint32_t LatticeCount(uint32_t i, uint32_t j, int32_t shift, uint32_t mask)
{
    return (L(28672u * (i + 33u), 28672u * (j + 77u)) >> shift) & mask;
}

inline uint32_t Abs(int32_t v)
{
    return v < 0 ? uint32_t(0) - uint32_t(v) : uint32_t(v);
}

} // namespace

uint32_t CNoise::CellBubbles(float x, float y, int32_t shift)
{
    const uint32_t v = uint32_t(NearestFeature(Sample(x, y, kCell100, kCell100)).d2) >> shift;
    return v < 65536u ? 65535u - v : 0u;
}

uint32_t CNoise::Bubbles(float x, float y)
{
    return CellBubbles(x, y, 10);
}

uint32_t CNoise::SparseBubbles(float x, float y)
{
    return CellBubbles(x, y, 9);
}

uint32_t CNoise::Dimples(float x, float y)
{
    const int32_t d2 = NearestFeature(Sample(x, y, kCell100, kCell100)).d2;
    const int32_t v = Nearest(std::sqrt(double(d2)) * 7.0);
    return v < 65536 ? Smooth16(uint32_t(v)) : 65535u;
}

uint32_t CNoise::Voronoi(float x, float y)
{
    return Smooth16(uint32_t(NearestFeature(Sample(x, y, kCell200, kCell200)).d2) >> 11);
}

uint32_t CNoise::VoronoiPlates(float x, float y)
{
    const sSample s = Sample(x, y, kCell200, kCell200);
    const sNearest best = NearestFeature(s);
    return FoldH(s.x.cell + uint32_t(best.di) + 33u, s.y.cell + uint32_t(best.dj) + 77u);
}

// The second-nearest less the nearest squared distance over the nine cells.
int32_t CNoise::FacetGap(float x, float y)
{
    const sSample s = Sample(x, y, kCell200, kCell200);
    const int32_t d1 = ObjectOffset(s, kNineCells[0][0], kNineCells[0][1], 0).d2;
    const int32_t d2 = ObjectOffset(s, kNineCells[1][0], kNineCells[1][1], 0).d2;
    int32_t best = d1;
    int32_t gap = d2 - d1;
    if (gap < 0) {
        gap = d1 - d2;
        best = d2;
    } else if (gap > 0x1FFFFFFE) {
        gap = 0x1FFFFFFF;
    }
    for (int32_t c = 2; c < 9; ++c) {
        const int32_t d = ObjectOffset(s, kNineCells[c][0], kNineCells[c][1], 0).d2;
        const int32_t delta = d - best;
        if (delta < 0) {
            gap = -delta;
            best = d;
        } else if (delta < gap) {
            gap = delta;
        }
    }
    return gap;
}

uint32_t CNoise::Facets(float x, float y)
{
    const int32_t v = Trunc(std::sqrt(double(float(FacetGap(x, y)))) * 6.0);
    return v < 65535 ? uint32_t(v) : 65535u;
}

uint32_t CNoise::SmoothFacets(float x, float y)
{
    const uint32_t gap = uint32_t(FacetGap(x, y)) >> 10;
    return Smooth16(gap < 65535u ? gap : 65535u);
}

uint32_t CNoise::Circles(float x, float y)
{
    const uint32_t X = uint32_t(Nearest(480.0f * x));
    const uint32_t Y = uint32_t(Nearest(480.0f * y));
    const int32_t dx = int32_t(X & 0xFFFFu) - 32767;
    const int32_t dy = int32_t(Y & 0xFFFFu) - 32767;
    // The sum wraps in 32 bits at the cell's far corner, as the squares allow.
    const int32_t r2 = int32_t(uint32_t(dx * dx) + uint32_t(dy * dy));
    if (r2 > 0x3FFFFFFE)
        return 0;
    return FoldH(X >> 16, Y >> 16);
}

uint32_t CNoise::Balls(float x, float y)
{
    const uint32_t X = uint32_t(Nearest(480.0f * x));
    const uint32_t Y = uint32_t(Nearest(480.0f * y));
    const int32_t dx = int32_t(X & 0xFFFFu) - 32767;
    const int32_t dy = int32_t(Y & 0xFFFFu) - 32767;
    const int32_t r2 = int32_t(uint32_t(dx * dx) + uint32_t(dy * dy));
    if (r2 > 0x3FFFFFFF)
        return 0;
    return (FoldH(X >> 16, Y >> 16) * uint32_t(65536 - (r2 >> 14))) >> 16;
}

namespace {

// A spiral per cell of 230.5 units: the cell's hash gives its winding and sense.
template <bool Logarithmic>
inline uint32_t Spiral(float x, float y)
{
    const float u = x / 230.5f, v = y / 230.5f;
    const uint32_t cu = Floor(u), cv = Floor(v);
    const uint32_t c = H(cu, cv);
    const uint32_t h = c ^ (c >> 16);
    const float dx = (u - float(int32_t(cu))) - 0.5f;
    const float dy = (v - float(int32_t(cv))) - 0.5f;
    float a = float((std::atan2(double(dy), double(dx)) + kPi) * double(0.15915494f));
    if ((h & 3u) == 3u)
        a = 1.0f - a;
    const float r2 = dx * dx + dy * dy;
    float value;
    if constexpr (Logarithmic)
        value = r2 == 0.0f ? 0.0f : std::log(r2) * float(h & 0xFFFFu) + a * 65536.0f;
    else
        value = float(std::sqrt(double(r2)) * 5.0) * float(h & 0xFFFFu) + a * 65536.0f;
    uint32_t result = uint32_t(Nearest(value)) & 0xFFFFu;
    return (h & 1u) == 0 ? 65535u - result : result;
}

} // namespace

uint32_t CNoise::Spirals(float x, float y)
{
    return Spiral<false>(x, y);
}

uint32_t CNoise::LogSpirals(float x, float y)
{
    return Spiral<true>(x, y);
}

// An escape-time crack shape on 0..1: z <- z^2 + i from a point turned by p and
// stretched by q.
float CNoise::JuliaCrack(float u, float v, float p, float q)
{
    const float c = 2.0f * p - 1.0f;
    const float side = 1.0f - std::fabs(c);
    float a = (c * u + side * v) * q;
    float b = c * v - side * u;
    auto step = [&a, &b] {
        const float na = a * a - b * b;
        b = 2.0f * a * b + 1.0f;
        a = na;
    };
    for (int32_t i = 0; i < 4; ++i) {
        if (a * a + b * b > 4.0f)
            return 0.0f;
        step();
        step();
        step();
        step();
    }
    step();
    step();
    const float m = a * a + b * b;
    if (m <= 2.0f)
        return 1.0f;
    const float r = float(1.0 - 0.35621 * std::log(std::log(double(m))));
    return r > 1.0f ? 1.0f : r > 0.0f ? r : 0.0f;
}

uint32_t CNoise::Cracks(float x, float y, bool fissures)
{
    const float u = 0.001f * x + 0.5f, v = 0.001f * y + 0.5f;
    const uint32_t cu = uint32_t(Trunc(u)), cv = uint32_t(Trunc(v));
    const float fu = (u - float(int32_t(cu))) - 0.5f;
    const float fv = (v - float(int32_t(cv))) - 0.5f;
    // Each cell's crack comes from its own coordinates, so neighbours agree on it.
    auto crack = [fissures](uint32_t a, uint32_t b, float su, float sv) {
        const float p = float(FoldH(a, b)) / 65535.0f;
        const float q = fissures ? float(FoldH(a, b + 7u)) / 65535.0f * 4.0f + 4.0f : 1.0f;
        return JuliaCrack(su, sv, p, q);
    };
    float value;
    if (((cu + cv) & 1u) == 0) {
        value = crack(cu + 1, cv, fu - 1.0f, fv);
        value = std::fmax(value, crack(cu, cv + 1, fu, fv - 1.0f));
        value = std::fmax(value, crack(cu - 1, cv, fu + 1.0f, fv));
        value = std::fmax(value, crack(cu, cv - 1, fu, fv + 1.0f));
    } else {
        value = crack(cu, cv, fu, fv);
        value = std::fmax(value, crack(cu + 1, cv + 1, fu - 1.0f, fv - 1.0f));
        value = std::fmax(value, crack(cu - 1, cv + 1, fu + 1.0f, fv - 1.0f));
        value = std::fmax(value, crack(cu - 1, cv - 1, fu + 1.0f, fv + 1.0f));
        value = std::fmax(value, crack(cu + 1, cv - 1, fu - 1.0f, fv + 1.0f));
    }
    return uint32_t(Nearest(value * 65535.0f)) & 0xFFFFu;
}

uint32_t CNoise::Fissures(float x, float y)
{
    return Cracks(x, y, true);
}

uint32_t CNoise::Crackles(float x, float y)
{
    return Cracks(x, y, false);
}

uint32_t CNoise::SoftObject(float x, float y)
{
    uint32_t sum = 0;
    ForEachObject(
        Sample(x, y, kCell200, kCell200), [](uint32_t i, uint32_t j) { return LatticeCount(i, j, 13, 7); },
        [](uint32_t n) { return n > 3; },
        [&sum](uint32_t, uint32_t, uint32_t, const sOffset& o) {
            if (o.d2 < kOneCell2)
                sum += uint32_t(Nearest(std::cos(std::sqrt(double(o.d2)) / 8192.0 * kPi) * 2816.0 + 2816.0));
        });
    return sum < 65536u ? sum : 65535u;
}

uint32_t CNoise::CaramelBomb(float x, float y)
{
    int32_t acc = 0;
    ForEachObject(
        Sample(x, y, kCell200, kCell200), [](uint32_t i, uint32_t j) { return LatticeCount(i, j, 14, 3); },
        [](uint32_t n) { return n < 3; },
        [&acc](uint32_t, uint32_t, uint32_t, const sOffset& o) {
            if (o.d2 >= kOneCell2)
                return;
            const int32_t e = Nearest(std::exp(double(float(-o.d2) / 8000000.0f)) * 65535.0);
            acc = e < acc ? acc - e : e - acc;
        });
    return uint32_t(acc) & 0xFFFFu;
}

uint32_t CNoise::TendrilBomb(float x, float y)
{
    const uint32_t X0 = uint32_t(Nearest(9024.0f * x));
    const uint32_t Y0 = uint32_t(Nearest(8023.0f * y));
    int32_t acc = 0;
    ForEachObject(
        Sample(x, y, kCell200, kCell333), [](uint32_t i, uint32_t j) { return LatticeCount(i, j, 13, 7); },
        [](uint32_t n) { return n < 4; },
        [&acc, X0, Y0](uint32_t, uint32_t, uint32_t k, const sOffset& o) {
            if (o.d2 >= kOneCell2)
                return;
            uint32_t t = FN8(int32_t(X0 + uint32_t(o.dx)), int32_t(Y0 + uint32_t(o.dy))) >> 1;
            if (k & 1u)
                t >>= 1;
            // The product may pass 31 bits; it wraps as 32-bit arithmetic does.
            const int32_t shade = int32_t(t * uint32_t(65535 - (o.d2 >> 10))) >> 16;
            acc = int32_t(Abs(acc - shade));
        });
    return uint32_t(acc) & 0xFFFFu;
}

uint32_t CNoise::Corpuscles(float x, float y)
{
    int32_t acc = 0;
    ForEachObject(
        Sample(x, y, kCell200, kCell200), [](uint32_t i, uint32_t j) { return HashCount(i, j); },
        [](uint32_t n) { return n < 3; },
        [&acc](uint32_t i, uint32_t j, uint32_t k, const sOffset& o) {
            const int32_t r = int32_t((FoldH(i + 33u, j + 77u) >> 4) & 0xFFFu) + 4096;
            const int32_t r2 = r * r;
            if (o.d2 >= r2)
                return;
            const int32_t t = Nearest(float(o.d2) / float(r2) * 65536.0f);
            const int32_t w = t * (65536 - t);
            const int32_t s = (k & 1u) ? w >> 18 : w >> 17;
            acc += (s * (65535 - acc)) >> 16;
        });
    return uint32_t(acc) & 0xFFFFu;
}

uint32_t CNoise::RainBomb(float x, float y)
{
    int32_t acc = 0;
    ForEachObject(
        Sample(x, y, kCell200, kCell200), [](uint32_t i, uint32_t j) { return HashCount(i, j); },
        [](uint32_t n) { return n < 3; },
        [&acc](uint32_t i, uint32_t j, uint32_t, const sOffset& o) {
            const int32_t r = int32_t((FoldH(i + 33u, j + 77u) >> 3) & 0x1FFFu) + 4096;
            const int32_t r2 = r * r;
            if (o.d2 >= r2)
                return;
            const float e = std::sqrt(float(o.d2));
            const int32_t amp =
                Nearest(std::sin(double((float(r) - e) * 0.00390625f)) * 134213632.0 / double(r));
            const int32_t t = Nearest(float(o.d2) / float(r2) * 65536.0f);
            const uint32_t u = uint32_t(65536 - t);
            // At the centre u is 65536 and its square wraps to 0 in 32 bits.
            const int32_t u2 = int32_t((u * u) >> 16);
            acc += (u2 * ((((amp * t) >> 16) * u2) >> 16)) >> 15;
        });
    return uint32_t(acc + 32767) & 0xFFFFu;
}

NoiseRunFunction GetCellularNoiseRun(int32_t type)
{
    switch (type) {
    case kBubbles:
        return &SampleNoiseRun<&CNoise::Bubbles>;
    case kSparseBubbles:
        return &SampleNoiseRun<&CNoise::SparseBubbles>;
    case kDimples:
        return &SampleNoiseRun<&CNoise::Dimples>;
    case kCircles:
        return &SampleNoiseRun<&CNoise::Circles>;
    case kSpirals:
        return &SampleNoiseRun<&CNoise::Spirals>;
    case kLogSpirals:
        return &SampleNoiseRun<&CNoise::LogSpirals>;
    case kVoronoi:
        return &SampleNoiseRun<&CNoise::Voronoi>;
    case kVoronoiPlates:
        return &SampleNoiseRun<&CNoise::VoronoiPlates>;
    case kFissures:
        return &SampleNoiseRun<&CNoise::Fissures>;
    case kCrackles:
        return &SampleNoiseRun<&CNoise::Crackles>;
    case kFacets:
        return &SampleNoiseRun<&CNoise::Facets>;
    case kSmoothFacets:
        return &SampleNoiseRun<&CNoise::SmoothFacets>;
    case kSoftObject:
        return &SampleNoiseRun<&CNoise::SoftObject>;
    case kCaramelBomb:
        return &SampleNoiseRun<&CNoise::CaramelBomb>;
    case kTendrilBomb:
        return &SampleNoiseRun<&CNoise::TendrilBomb>;
    case kCorpuscles:
        return &SampleNoiseRun<&CNoise::Corpuscles>;
    case kRainBomb:
        return &SampleNoiseRun<&CNoise::RainBomb>;
    case kBalls:
        return &SampleNoiseRun<&CNoise::Balls>;
    default:
        return nullptr;
    }
}
