// The lattice, gradient and wave noise types.

#include <cmath>

#include "Fennik/Compositing/CNoise.h"
#include "Fennik/Compositing/NoiseMaths.h"

using namespace NoiseMaths;

namespace {

// The unit vectors at the four corners of lattice cell (ix, iy) of Perlin noise.
struct sCellVectors
{
    const CNoise::sUnitVector* v00;
    const CNoise::sUnitVector* v10;
    const CNoise::sUnitVector* v01;
    const CNoise::sUnitVector* v11;
};

inline sCellVectors CellVectors(uint32_t ix, uint32_t iy)
{
    const uint32_t s = Seed();
    const uint32_t column0 = ValueNoise::HashColumn(s, ix);
    const uint32_t column1 = ValueNoise::HashColumn(s, ix + 1);
    auto at = [](uint32_t column, uint32_t row) {
        return &CNoise::sUnitVectors[Fold(ValueNoise::HashPoint(column, row)) & 0xFFF];
    };
    return {at(column0, iy), at(column1, iy), at(column0, iy + 1), at(column1, iy + 1)};
}

// Perlin gradient noise inside a cell: the dots of the four corner vectors with the
// offsets (fx, fy) from the corners (the far corners at 32767, not 32768), blended
// smoothly; sy is the smooth step of fy.
inline uint32_t Gradient(const sCellVectors& v, int32_t fx, int32_t fy, uint32_t sy)
{
    auto dot = [](const CNoise::sUnitVector* u, int32_t ox, int32_t oy) -> int32_t {
        return int32_t((int64_t(ox) * u->s + int64_t(oy) * u->c) >> 15);
    };
    const int32_t d00 = dot(v.v00, fx, fy);
    const int32_t d10 = dot(v.v10, fx - 32767, fy);
    const int32_t d01 = dot(v.v01, fx, fy - 32767);
    const int32_t d11 = dot(v.v11, fx - 32767, fy - 32767);
    const uint32_t sx = Smooth16(uint32_t(2 * fx));
    const uint32_t a = Lerp16(uint32_t(d00 + 32767), uint32_t(d10 + 32767), sx);
    const uint32_t b = Lerp16(uint32_t(d01 + 32767), uint32_t(d11 + 32767), sx);
    return Lerp16(a, b, sy);
}

inline uint32_t P(float x, float y)
{
    const int32_t X = Nearest(x * 204.0f);
    const int32_t Y = Nearest(y * 204.0f);
    const int32_t fy = Y & 0x7FFF;
    return Gradient(CellVectors(uint32_t(X >> 15), uint32_t(Y >> 15)), X & 0x7FFF, fy,
                    Smooth16(uint32_t(2 * fy)));
}

// P along a row of one y: the row's cell and smooth step are made once, and the
// corner vectors of a cell serve every sample until the column cell changes.
class PerlinRow
{
public:
    explicit PerlinRow(float y)
    {
        const int32_t Y = Nearest(y * 204.0f);
        mIy = uint32_t(Y >> 15);
        mFy = Y & 0x7FFF;
        mSy = Smooth16(uint32_t(2 * mFy));
    }
    uint32_t At(float x)
    {
        const int32_t X = Nearest(x * 204.0f);
        const uint32_t ix = uint32_t(X >> 15);
        if (!mValid || ix != mIx) {
            mIx = ix;
            mValid = true;
            mVectors = CellVectors(ix, mIy);
        }
        return Gradient(mVectors, X & 0x7FFF, mFy, mSy);
    }

private:
    uint32_t mIy = 0;
    int32_t mFy = 0;
    uint32_t mSy = 0;
    bool mValid = false;
    uint32_t mIx = 0;
    sCellVectors mVectors{};
};

inline uint32_t PerlinSum(float x, float y)
{
    return 16 * P(x, y) + 8 * P(2.0f * x, 2.0f * y) + 4 * P(4.0f * x, 4.0f * y) + 2 * P(8.0f * x, 8.0f * y) +
           P(16.0f * x, 16.0f * y);
}

// Values below the middle fold upward: u > 65536 (taken as unsigned) is inverted.
inline uint32_t FoldTurbulence(uint32_t u)
{
    if (u > 65536u)
        u = ~u;
    return u & 0xFFFF;
}

// The distance between the largest of three values and the next largest (signed).
inline int32_t Gap(int32_t p, int32_t q, int32_t r)
{
    if (p > q)
        return r >= q ? p - r : p - q;
    return r >= p ? q - r : p - q;
}

// The smooth step between the first two column hashes, by a lattice value.
inline uint32_t SwirlStep(uint32_t t)
{
    return Lerp16(Fold(Hx(0)), Fold(Hx(1)), Smooth16(t));
}

// The two lattice values that bend the Swirls and Bunched samples.
inline void SwirlPair(float x, float y, float k, uint32_t& a, uint32_t& b)
{
    a = L(Nearest(((x + y) + 30000.0f) * k), Nearest(((y + 30000.0f) - x) * k));
    b = L(Nearest(((y + 30000.5f) - x) * k), Nearest(((x + y) + 30000.5f) * k));
}

inline uint32_t SineCarton(uint32_t forSine, uint32_t forCosine)
{
    float v = (std::sin(float(forSine) / 50.0f * 0.02f) * std::cos(float(forCosine) / 57.0f * 0.02f) + 1.0f) *
              32767.0f;
    return uint32_t(Nearest(v)) & 0xFFFF;
}

// A brick edge profile: high at both ends of a 16-bit span, 0 in the middle.
inline int32_t BrickEdge(uint32_t t)
{
    return t < 0x8000u ? 65534 - 2 * int32_t(t) : 2 * int32_t(t) - 65535;
}

} // namespace

uint32_t CNoise::Checkers(float x, float y)
{
    // The correction goes by the coordinate's sign, so an exact negative multiple
    // of 200 lies in the square below it.
    const uint32_t i = uint32_t(Trunc(x / 200.0f)) - (x < 0.0f ? 1u : 0u);
    const uint32_t j = uint32_t(Trunc(y / 200.0f)) - (y < 0.0f ? 1u : 0u);
    return ((i ^ j) & 1u) ? 65535u : 0u;
}

uint32_t CNoise::Carton(float x, float y)
{
    return uint32_t(Nearest((std::sin(0.02f * x) * std::cos(0.02f * y) + 1.0f) * 32767.0f)) & 0xFFFF;
}

uint32_t CNoise::SimpleNoise(float x, float y)
{
    return L(Nearest(1024.0f * x), Nearest(1024.0f * y));
}

uint32_t CNoise::CloudNoise(float x, float y)
{
    return FN8(Nearest(5024.0f * x), Nearest(5024.0f * y)) & 0xFFFF;
}

uint32_t CNoise::Turbulence(float x, float y)
{
    const uint32_t v = FN8(Nearest(5024.0f * x), Nearest(5024.0f * y));
    return FoldTurbulence((v - 32768u) * 2u);
}

uint32_t CNoise::MarbleNoise(float x, float y)
{
    return MarbleFractalNoise(&sNoiseSeed, Nearest(5024.0f * x), Nearest(5024.0f * y)) & 0xFFFF;
}

uint32_t CNoise::Swirls(float x, float y)
{
    uint32_t a, b;
    SwirlPair(x, y, 502.0f, a, b);
    return L(uint32_t(Nearest(524.0f * x)) + 3u * SwirlStep(a),
             uint32_t(Nearest(524.0f * y)) + 3u * SwirlStep(b));
}

uint32_t CNoise::Bunched(float x, float y)
{
    uint32_t a, b;
    SwirlPair(x, y, 102.0f, a, b);
    return L(30u * SwirlStep(a), 30u * SwirlStep(b));
}

uint32_t CNoise::PerlinNoise(float x, float y)
{
    return P(x, y);
}

uint32_t CNoise::PerlinClouds(float x, float y)
{
    return (PerlinSum(x, y) >> 5) & 0xFFFF;
}

uint32_t CNoise::PerlinTurbulence(float x, float y)
{
    return FoldTurbulence((PerlinSum(x, y) >> 4) - 65535u);
}

void CNoise::PerlinTurbulenceRow(const float* xs, float y, int32_t count, uint32_t* out)
{
    PerlinRow octave0(y), octave1(2.0f * y), octave2(4.0f * y), octave3(8.0f * y), octave4(16.0f * y);
    for (int32_t i = 0; i < count; ++i) {
        const float x = xs[i];
        const uint32_t sum = 16 * octave0.At(x) + 8 * octave1.At(2.0f * x) + 4 * octave2.At(4.0f * x) +
                             2 * octave3.At(8.0f * x) + octave4.At(16.0f * x);
        out[i] = FoldTurbulence((sum >> 4) - 65535u);
    }
}

uint32_t CNoise::PerlinMarbleStripe(float x, float y)
{
    const uint32_t c = PerlinClouds(x, y);
    const double v = std::cos(double(x / 20.0f + float(c) / 2550.0f)) * 32767.0 + 32767.0;
    return uint32_t(Nearest(v)) & 0xFFFF;
}

uint32_t CNoise::PerlinPerlin(float x, float y)
{
    const uint32_t a = P(x, y);
    const uint32_t b = P(2.0f * y, 2.0f * x);
    return P(float(a) / 50.0f, float(b) / 57.0f);
}

uint32_t CNoise::Caustics(float x, float y)
{
    const float y1 = y + 100000.0f;
    const int32_t p = int32_t(P(x, y1));
    const int32_t q = int32_t(P(x + y, y1 - x));
    const int32_t r = int32_t(P(2.0f * y1, 2.0f * x));
    const int32_t d = Gap(p, q, r);
    const int32_t v = 3 * (d < 0 ? -d : d);
    return v <= 65535 ? uint32_t(65535 - v) : 0u;
}

uint32_t CNoise::SineCaustics(float x, float y)
{
    const float y1 = y + 100000.0f;
    const int32_t w1 = int32_t(SineCarton(P(x, y), P(y, x)));
    const int32_t w2 = int32_t(SineCarton(P(x + y, y1 - x), P(y1 - x, x + y)));
    const int32_t r = int32_t(P(2.0f * y1, 2.0f * x));
    int32_t d = Gap(w1, w2, r);
    d = d < 0 ? -d : d;
    return d <= 65535 ? uint32_t(65535 - d) : 0u;
}

uint32_t CNoise::Zebresque(float x, float y)
{
    const int32_t X = Nearest(104.0f * x);
    const int32_t Y = Nearest(104.0f * y);
    const uint32_t ux = uint32_t(X);
    uint32_t w = (L(X, Y) + (uint32_t(Y) & 0xFFFFFu) * 8u) & 0xFFFFFu;

    // Each band of stripes picks two of eight edge positions at random.
    const uint32_t band = ((w >> 17) & 7u) * 8u;
    const uint32_t k1 = FoldH(((ux >> 14) & 0x3Fu) + band, 0) & 7u;
    const uint32_t k2 = (k1 + (FoldH(band + k1 + 32u, 0) & 3u) + 1u) & 7u;
    const uint32_t lo = k1 < k2 ? k1 : k2;
    const uint32_t hi = k1 < k2 ? k2 : k1;
    const uint32_t base = band + lo;
    const uint32_t span = ((hi - lo) * 16384u) & 0xFFFF8000u;

    // A wavy edge across x: a cubic over each 0x4000 steps, rising or falling by bit 15.
    const uint32_t f = ux & 0x3FFFu;
    const uint32_t s = (f * f) >> 14;
    const uint32_t edge = (ux & 0x8000u) == 0 ? base * 16384u + ((f * s) >> 13) - 3u * s + 16384u
                                              : base * 16384u + 3u * s - ((f * s) >> 13);
    if (w - edge < span)
        w = span + 2u * edge - w;

    w &= 0x7FFFu;
    if (w > 0x3FFFu)
        w = 0x7FFFu - w;
    return Smooth16(2u * w);
}

uint32_t CNoise::Weave(float x, float y)
{
    const uint32_t a = L(Nearest(4096.0f * x), Nearest(205.0f * y));
    const uint32_t b = L(Nearest(4096.0f * y), Nearest(205.0f * x));
    return (a * b) >> 16;
}

uint32_t CNoise::CircularWave(float x, float y)
{
    const float r2 = (x * x + y * y) / 2000.0f;
    return uint32_t(Nearest(std::cos(std::sqrt(double(r2))) * 32767.0 + 32767.0)) & 0xFFFF;
}

uint32_t CNoise::SineWave(float x, float)
{
    return uint32_t(Nearest(std::sin(double(x / 50.0f)) * 32767.0 + 32767.0)) & 0xFFFF;
}

uint32_t CNoise::Bricks(float x, float y)
{
    uint32_t bx = uint32_t(Trunc(256.0f * x));
    const uint32_t Y = uint32_t(Trunc(512.0f * y));
    // Odd courses are shifted by half a brick.
    if ((Y & 0x1FFFFu) > 0xFFFFu)
        bx += 0x7FFFu;
    bx &= 0xFFFFu;
    const uint32_t by = Y & 0xFFFFu;
    const int32_t ex = BrickEdge(bx), ey = BrickEdge(by);
    const int32_t m = ex > ey ? ex : ey;
    return (65535u - Smooth16(uint32_t(m))) & 0xFFFF;
}

NoiseRunFunction GetPatternNoiseRun(int32_t type)
{
    switch (type) {
    case kCheckers:
        return &SampleNoiseRun<&CNoise::Checkers>;
    case kEggCarton:
        return &SampleNoiseRun<&CNoise::Carton>;
    case kSimpleNoise:
        return &SampleNoiseRun<&CNoise::SimpleNoise>;
    case kCloudNoise:
        return &SampleNoiseRun<&CNoise::CloudNoise>;
    case kTurbulence:
        return &SampleNoiseRun<&CNoise::Turbulence>;
    case kMarbleNoise:
        return &SampleNoiseRun<&CNoise::MarbleNoise>;
    case kSwirls:
        return &SampleNoiseRun<&CNoise::Swirls>;
    case kBunched:
        return &SampleNoiseRun<&CNoise::Bunched>;
    case kPerlinNoise:
        return &SampleNoiseRun<&CNoise::PerlinNoise>;
    case kPerlinClouds:
        return &SampleNoiseRun<&CNoise::PerlinClouds>;
    case kPerlinTurbulence:
        return &SampleNoiseRun<&CNoise::PerlinTurbulence>;
    case kPerlinMarbleStripe:
        return &SampleNoiseRun<&CNoise::PerlinMarbleStripe>;
    case kPerlinPerlin:
        return &SampleNoiseRun<&CNoise::PerlinPerlin>;
    case kCaustics:
        return &SampleNoiseRun<&CNoise::Caustics>;
    case kSineCaustics:
        return &SampleNoiseRun<&CNoise::SineCaustics>;
    case kZebresque:
        return &SampleNoiseRun<&CNoise::Zebresque>;
    case kWeave:
        return &SampleNoiseRun<&CNoise::Weave>;
    case kCircularWave:
        return &SampleNoiseRun<&CNoise::CircularWave>;
    case kSineWave:
        return &SampleNoiseRun<&CNoise::SineWave>;
    case kBricks:
        return &SampleNoiseRun<&CNoise::Bricks>;
    default:
        return nullptr;
    }
}
