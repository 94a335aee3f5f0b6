/*
 * Checks the noise generator from its static pattern functions up through combining, rendering,
 * the stream form and mutation, mostly by recomputing the expected result with small helpers. For
 * a render, WalkOf rebuilds the coordinates, a pattern function gives the value there, Transfer
 * takes it through the gradient, and Blend or a combine function joins it with the pixel that was
 * there before. The patterns depend on the static CNoise::sNoiseSeed, which Render sets from
 * mSeed, so the tests render first and compute their expected values afterwards. The NoiseTest
 * fixture saves and restores the two static random states that the tests assign.
 */
#include "Fennik/Compositing/CNoise.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Fennik/Compositing/NoiseMaths.h"
#include "Fennik/Compositing/ValueNoise.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "tests/Fennik/Images/ImageTestSupport.h"

namespace {

// A 16-bit target with its pixels as a vector.
struct Target
{
    Target(int32_t w, int32_t h) : image(w, h) {}
    CImage16 image;

    // Copies the pixels out row by row without gaps, so pixel (x, y) stands at index y * width +
    // x. The tests take such a copy before a render that works in place, since the old values are
    // gone afterwards.
    std::vector<uint16_t> Pixels()
    {
        std::vector<uint16_t> out;
        CImNav16 nav(&image);
        for (int32_t y = 0; y < nav.mHeight; ++y)
            out.insert(out.end(), nav.Row(y), nav.Row(y) + nav.mWidth);
        return out;
    }
    // Takes values in the order that Pixels returns them and needs at least width * height of
    // them, because the index is not checked.
    void Fill(const std::vector<uint16_t>& values)
    {
        CImNav16 nav(&image);
        size_t k = 0;
        for (int32_t y = 0; y < nav.mHeight; ++y)
            for (int32_t x = 0; x < nav.mWidth; ++x)
                nav.Row(y)[x] = values[k++];
    }
    // The same seed gives the same pixels for the same size, which lets a test start several
    // targets from equal content. The cast keeps the low 16 bits of each 32-bit draw.
    void FillRandom(uint32_t seed)
    {
        std::mt19937 random(seed);
        std::vector<uint16_t> values(size_t(image.GetWidth()) * size_t(image.GetHeight()));
        for (uint16_t& v : values)
            v = uint16_t(random());
        Fill(values);
    }
    // Renders over the whole image with both offsets at 0, the case that WalkOf models with its
    // own - 0.0f terms. With plain set, the noise replaces the pixels and neither the combine mode
    // nor the blend amount takes part.
    error Render(CNoise& noise, float zoom, bool plain)
    {
        CImNav16 nav(&image);
        return noise.Render(&nav, zoom, float(image.GetWidth()), float(image.GetHeight()), 0.0f, 0.0f, plain);
    }
};

// The noise coordinates of every pixel by the renderer's walk: row starts and
// steps from the angle, scale, zoom and pan, summed one addition at a time.
struct Walk
{
    std::vector<float> xs, ys;
};

// Pixel offsets from the image's middle, moved by the pan, are turned by the angle, stretched and
// shifted by 200. With angle 0, scale 0.1, zoom 1, no pan and a width of 64, k1 is 1 / 0.2001,
// about 4.9975, so the first x is -32 * 4.9975 + 200, about 40.08, and each column adds 4.9975.
// The tests compare pixels exactly, so the order of the float operations matters as much as the
// formula.
Walk WalkOf(const CNoise& noise, int32_t w, int32_t h, float zoom)
{
    // The angle counts whole turns, so 0.25 is a quarter turn; the minus sign sets the direction.
    const float phi = noise.mAngle * -6.2831855f;
    const float s = std::sin(phi), c = std::cos(phi);
    // The scale's second member stretches x and its first stretches y. The added 0.0001 keeps the
    // divisor above zero for a scale of 0, where a zoom of 1 gives a step of about 10000 per
    // pixel.
    const float k1 = zoom / (2.0f * noise.mScale.second + 0.0001f);
    const float k2 = zoom / (2.0f * noise.mScale.first + 0.0001f);
    const float px0 = noise.mPan.x / zoom - (float(w) * 0.5f - 0.0f);
    const float py0 = noise.mPan.y / zoom - (float(h) * 0.5f - 0.0f);
    float rowX = c * k1 * px0 - s * k1 * py0 + 200.0f;
    float rowY = s * k2 * px0 + c * k2 * py0 + 200.0f;
    Walk walk;
    for (int32_t row = 0; row < h; ++row) {
        float x = rowX, y = rowY;
        for (int32_t col = 0; col < w; ++col) {
            walk.xs.push_back(x);
            walk.ys.push_back(y);
            // Adding the step again and again collects rounding errors that col * step would not
            // have. The expected coordinates need those same errors, so this must stay a running
            // sum.
            x += c * k1;
            y += s * k2;
        }
        // Row starts are a running sum of their own and do not continue from the end of the
        // previous row, so the error collected along one row does not pass into the next.
        rowX += -s * k1;
        rowY += c * k2;
    }
    return walk;
}

// M(n): a noise value through the gradient's 16-bit table values.
uint32_t Transfer(CNoise& noise, uint32_t n)
{
    // The table has to be built from the gradient's present points before it is read, which is why
    // the noise is not const here.
    noise.mGradient.BuildTable();
    const uint32_t i = (n * 4095) >> 16, f = (n * 4095) & 0xFFFF;
    const uint32_t t0 = noise.mGradient.mTable[i] & 0xFFFF, t1 = noise.mGradient.mTable[i + 1] & 0xFFFF;
    // A falling step makes t1 - t0 wrap around in unsigned arithmetic, and the final mask takes
    // the wrap out again. With t0 = 100, t1 = 50 and f = 32768 the shifted product is 65536 - 25,
    // the sum is 65611, and the mask leaves 75.
    return (t0 + ((f * (t1 - t0)) >> 16)) & 0xFFFF;
}

// The weight w runs from 0 to 65536, where 65536 means the value alone. The two products together
// reach at most 65536 * 65535, which still fits in 32 bits. Pixel 1000, value 3000 and w = 32768
// give 2000.
uint16_t Blend(uint32_t pixel, uint32_t value, uint32_t w)
{
    return uint16_t(((65536 - w) * pixel + w * value) >> 16);
}

// Coordinates that push every type to its edges: far out, on cell borders, and
// values that a damaged setting can produce.
std::vector<float> ExtremeCoordinates()
{
    const float inf = std::numeric_limits<float>::infinity();
    // Among these, 1e-40 is a subnormal float, 2.2e9 lies just past the signed 32-bit range, and
    // 3.4e38 is so near the largest float that doubling it gives infinity. Both signs appear
    // because converting to an integer or a cell index can go wrong on one side only.
    return {0.0f,
            -0.0f,
            -200.0f,
            -199.9f,
            1e-40f,
            -1e-40f,
            230.5f,
            -461.0f,
            100000.0f,
            -100000.0f,
            3.3e6f,
            -3.3e6f,
            4.5e8f,
            -4.5e8f,
            2.2e9f,
            -2.2e9f,
            1e30f,
            -1e30f,
            3.4e38f,
            -3.4e38f,
            inf,
            -inf,
            std::numeric_limits<float>::quiet_NaN()};
}

class NoiseTest : public testing::Test
{
protected:
    // Many tests call the static pattern functions without making a noise of their own, so the
    // unit vectors have to exist before the test body runs.
    void SetUp() override
    {
        mSavedSeed = CNoise::sNoiseSeed;
        mSavedTable = CNoise::sTableRandom;
        CNoise first; // fills the unit vectors
    }
    // Both states are static and outlive a test, so without this a seed set in one test would
    // carry over into the next.
    void TearDown() override
    {
        CNoise::sNoiseSeed = mSavedSeed;
        CNoise::sTableRandom = mSavedTable;
    }
    CRandomState mSavedSeed, mSavedTable;
};

} // namespace

// ---- the noise types -------------------------------------------------------------------

TEST_F(NoiseTest, NameTableRunsFromNoNoiseToNoiseCount)
{
    EXPECT_EQ(std::u16string(CNoise::GetNoiseTypeName(kNoNoise)), u"No Noise");
    EXPECT_EQ(std::u16string(CNoise::GetNoiseTypeName(kCheckers)), u"Checkers");
    EXPECT_EQ(std::u16string(CNoise::GetNoiseTypeName(kPerlinMarbleStripe)), u"Perlin Marble Stripe");
    EXPECT_EQ(std::u16string(CNoise::GetNoiseTypeName(kTendrilBomb)), u"Tendril Bomb");
    EXPECT_EQ(std::u16string(CNoise::GetNoiseTypeName(kBalls)), u"Balls");
    EXPECT_EQ(std::u16string(CNoise::GetNoiseTypeName(kNoiseCount)), u"Noise Count");
    EXPECT_EQ(CNoise::GetNoiseTypeName(-2), nullptr);
    EXPECT_EQ(CNoise::GetNoiseTypeName(39), nullptr);
    // GetNoiseTypeName must not return null inside this range, since a string cannot be built from
    // a null pointer. The types -1 to 38 are 40 values, so 40 entries in the set mean that no name
    // occurs twice.
    std::set<std::u16string> names;
    for (int32_t t = kNoNoise; t <= kNoiseCount; ++t)
        names.insert(CNoise::GetNoiseTypeName(t));
    EXPECT_EQ(names.size(), 40u);
}

TEST_F(NoiseTest, UnitVectorsAreFilledOnceFromTheirOwnRandomState)
{
    // The constructor's first argument goes to mY and its second to mX, as the end of this test
    // shows, so this state starts with mX = 10000.
    CRandomState random(0, 10000);
    for (int32_t k = 0; k < 4096; ++k) {
        // The draw is divided in float and multiplied in double. Doing both in one precision could
        // move a rounded table entry by one, and the comparison is exact.
        const double theta = double(float(random.Step()) / 65535.0f) * double(6.2831855f);
        ASSERT_EQ(CNoise::sUnitVectors[k].s, int32_t(std::lround(std::sin(theta) * 32767.0))) << k;
        ASSERT_EQ(CNoise::sUnitVectors[k].c, int32_t(std::lround(std::cos(theta) * 32767.0))) << k;
    }
    // Later constructions leave the table and the state that Mutate draws from.
    CNoise::sTableRandom = CRandomState(5, 6);
    CNoise again;
    EXPECT_EQ(CNoise::sTableRandom.mX, 6u);
    EXPECT_EQ(CNoise::sTableRandom.mY, 5u);
}

TEST_F(NoiseTest, CheckersSquaresBelowNegativeMultiplesOf200)
{
    // Square -2 (even with square 0 in y) at x = -200, square -1 at -199.9.
    EXPECT_EQ(CNoise::Checkers(-200.0f, 10.0f), 0u);
    // Squares are 200 wide and an even sum of the two indices gives 0. Index -1 with index 0 makes
    // an odd sum, hence 65535. A negative multiple of 200 belongs to the square below it, which a
    // plain floor would not give: floor(-200 / 200) is -1, not -2.
    EXPECT_EQ(CNoise::Checkers(-199.9f, 10.0f), 65535u);
    EXPECT_EQ(CNoise::Checkers(10.0f, 10.0f), 0u);
    EXPECT_EQ(CNoise::Checkers(210.0f, 10.0f), 65535u);
    // Both indices are -1 here and their sum of -2 is even, so the colour matches the square on
    // the other side of the origin.
    EXPECT_EQ(CNoise::Checkers(-0.1f, -0.1f), 0u);
}

TEST_F(NoiseTest, WavesAlongTheirAxes)
{
    // The sine wave must ignore y altogether, while the carton only has to stay at its middle
    // value all along x = 0.
    for (float y : {-1000.0f, 0.0f, 37.5f, 9000.0f}) {
        EXPECT_EQ(CNoise::SineWave(123.0f, y), CNoise::SineWave(123.0f, 0.0f));
        EXPECT_EQ(CNoise::Carton(0.0f, y), 32767u);
    }
    EXPECT_EQ(CNoise::SineWave(0.0f, 5.0f), 32767u);
    // The peak is twice the middle value of 32767, which makes 65534 and not 65535.
    EXPECT_EQ(CNoise::CircularWave(0.0f, 0.0f), 65534u);
}

// Values below the middle of a sum fold upward: the middle gives 0, both ends high.
namespace {
// The argument is a signed distance from the middle held in unsigned form, so a negative one
// appears as a huge number and is inverted. A distance of -2 becomes 1, 0 stays 0, and -65536
// becomes 65535.
uint32_t FoldedTurbulence(uint32_t u)
{
    return (u > 65536u ? ~u : u) & 0xFFFF;
}
} // namespace

TEST_F(NoiseTest, TurbulenceFoldsTheFractalSumAboutItsMiddle)
{
    EXPECT_EQ(FoldedTurbulence((0u - 32768u) * 2u), 65535u);
    EXPECT_EQ(FoldedTurbulence((32768u - 32768u) * 2u), 0u);
    CNoise::sNoiseSeed = CRandomState(0, 0x1234);
    for (float x = 0.0f; x < 400.0f; x += 13.7f) {
        for (float y = -50.0f; y < 300.0f; y += 17.3f) {
            // Turbulence and CloudNoise are two readings of this one sum: the first doubles and
            // folds its distance from 32768, the second takes its low 16 bits. Comparing both with
            // the same v shows that they share the 5024 coordinate scale and the rounding to the
            // nearest integer.
            const uint32_t v = FractalNoise8(&CNoise::sNoiseSeed, NoiseMaths::Nearest(5024.0f * x),
                                             NoiseMaths::Nearest(5024.0f * y));
            ASSERT_EQ(CNoise::Turbulence(x, y), FoldedTurbulence((v - 32768u) * 2u)) << x << ", " << y;
            ASSERT_EQ(CNoise::CloudNoise(x, y), v & 0xFFFF);
        }
    }
}

TEST_F(NoiseTest, PerlinFamilyIsBuiltOnOneGradientNoise)
{
    CNoise::sNoiseSeed = CRandomState(0, 77);
    for (float x = -300.0f; x < 300.0f; x += 41.3f) {
        for (float y = -300.0f; y < 300.0f; y += 37.9f) {
            auto P = &CNoise::PerlinNoise;
            // Five octaves, each at twice the frequency and half the weight of the one before,
            // with weights that add up to 31. When all five stand at 32767 the sum is 1015777, so
            // PerlinClouds gives 1015777 >> 5 = 31743. PerlinTurbulence gets 63486 - 65535 =
            // -2049, which folds to 2048.
            const uint32_t sum = 16 * P(x, y) + 8 * P(2 * x, 2 * y) + 4 * P(4 * x, 4 * y) +
                                 2 * P(8 * x, 8 * y) + P(16 * x, 16 * y);
            ASSERT_EQ(CNoise::PerlinClouds(x, y), (sum >> 5) & 0xFFFF);
            ASSERT_EQ(CNoise::PerlinTurbulence(x, y), FoldedTurbulence((sum >> 4) - 65535u));
            // Noise values become the coordinates of another lookup. The second inner call swaps x
            // and y and doubles them, and the divisors differ, so the two coordinates do not
            // simply follow each other.
            ASSERT_EQ(CNoise::PerlinPerlin(x, y), P(float(P(x, y)) / 50.0f, float(P(2 * y, 2 * x)) / 57.0f));
        }
    }
    // The gradient noise is the middle value on every lattice corner.
    EXPECT_EQ(CNoise::PerlinNoise(0.0f, 0.0f), 32767u);
    // Lattice corners lie 32768 / 204 units apart, about 160.6. The offset from a corner is zero
    // there, so its gradient contributes nothing and the middle value remains.
    EXPECT_EQ(CNoise::PerlinNoise(32768.0f / 204.0f, -32768.0f / 204.0f), 32767u);
}

// The row form looks each lattice cell up once for a run of samples: it must answer
// every sample's own value, across cell edges, backwards, far out and at non-numbers.
TEST_F(NoiseTest, PerlinTurbulenceRowMatchesEachSample)
{
    std::vector<float> xs;
    // The highest octave multiplies x by 16, so it meets a cell edge about every 10 units and this
    // run crosses several. The lower octaves cross theirs at x = 0.
    for (float x = -40.0f; x < 40.0f; x += 0.37f)
        xs.push_back(x);
    // This run goes downward, so cells are left through their lower edge, and at this distance
    // floats are so coarse that the steps are uneven.
    for (float x = 205000.0f; x > 204000.0f; x -= 3.096f)
        xs.push_back(x);
    // Ordinary values follow the non-numbers on purpose: a cell wrongly kept from NaN would spoil
    // the answer for 0.0 after it.
    for (float x : {1e30f, -1e30f, INFINITY, -INFINITY, NAN, 0.0f, 32768.0f / 204.0f})
        xs.push_back(x);
    std::vector<uint32_t> row(xs.size());
    for (uint32_t seed : {0u, 77u, 0xDEADBEEFu}) {
        CNoise::sNoiseSeed = CRandomState(0, int32_t(seed));
        for (float y : {-123.4f, 0.0f, 0.5f, 160.6f, 204512.7f, 1e30f}) {
            CNoise::PerlinTurbulenceRow(xs.data(), y, int32_t(xs.size()), row.data());
            for (size_t i = 0; i < xs.size(); ++i)
                ASSERT_EQ(row[i], CNoise::PerlinTurbulence(xs[i], y)) << seed << ": " << xs[i] << ", " << y;
        }
    }
}

TEST_F(NoiseTest, EveryTypeAnswersSixteenBitsAtAnyCoordinate)
{
    // The patterns return 32-bit values, but the gradient lookup expects 16 bits, so a larger one
    // would reach past the table entries meant for it. The 23 coordinates are tried in all pairs,
    // which puts a non-number or an overflow on one axis against an ordinary value on the other.
    const std::vector<float> coordinates = ExtremeCoordinates();
    for (uint32_t seed : {0u, 0x9E3779B9u, 0xFFFFFFFFu}) {
        CNoise::sNoiseSeed = CRandomState(0, int32_t(seed));
        for (int32_t type = 0; type < kNoiseCount; ++type) {
            CNoise::NoiseFunction f = CNoise::GetNoiseFunction(type);
            ASSERT_NE(f, nullptr);
            for (float x : coordinates)
                for (float y : coordinates)
                    ASSERT_LE(f(x, y), 65535u) << type << " at " << x << ", " << y;
            // An ordinary grid on both sides of zero, with steps that are not round, catches
            // overshoot inside the cells that the extreme list would miss.
            for (float x = -700.0f; x < 700.0f; x += 23.17f)
                for (float y = -700.0f; y < 700.0f; y += 29.3f)
                    ASSERT_LE(f(x, y), 65535u) << type << " at " << x << ", " << y;
        }
    }
}

TEST_F(NoiseTest, EveryTypeDependsOnlyOnPositionAndSeed)
{
    std::vector<std::pair<float, float>> points;
    for (float x = -450.0f; x < 450.0f; x += 61.7f)
        for (float y = -450.0f; y < 450.0f; y += 53.1f)
            points.emplace_back(x, y);
    // Evaluates every type at every point under one seed. The backwards form reverses both loops
    // but stores each result at the same index, type * points + point, so the two forms can be
    // compared directly.
    auto all = [&](uint32_t seed, bool backwards) {
        CNoise::sNoiseSeed = CRandomState(int32_t(seed * 3), int32_t(seed));
        std::vector<uint32_t> out(size_t(kNoiseCount) * points.size());
        for (size_t k = 0; k < points.size(); ++k) {
            const size_t p = backwards ? points.size() - 1 - k : k;
            for (int32_t t = 0; t < kNoiseCount; ++t) {
                const int32_t type = backwards ? kNoiseCount - 1 - t : t;
                out[size_t(type) * points.size() + p] =
                    CNoise::GetNoiseFunction(type)(points[p].first, points[p].second);
            }
        }
        return out;
    };
    const std::vector<uint32_t> a = all(42, false);
    // The result is not needed: this pass under another seed disturbs anything a function may have
    // kept from the first pass, before seed 42 is repeated in reverse order.
    all(7, false);
    EXPECT_EQ(all(42, true), a);
    // Only the first word of the seed counts.
    CNoise::sNoiseSeed = CRandomState(999, 42);
    EXPECT_EQ(CNoise::Voronoi(points[3].first, points[3].second), a[size_t(kVoronoi) * points.size() + 3]);
    // And another seed gives another pattern.
    EXPECT_NE(all(43, false), a);
}

TEST_F(NoiseTest, BubblesPeakOnTheFeaturePoint)
{
    CNoise::sNoiseSeed = CRandomState(0, 5);
    // The feature point of cell (2, 3) of cells 100 wide, from the cell's far edge.
    const uint32_t f = (NoiseMaths::FoldH(2 + 33, 3 + 77) >> 3) & 0x1FFF;
    const uint32_t g = (NoiseMaths::FoldH(3 + 77, 2 + 33) >> 3) & 0x1FFF;
    const float x = (3.0f - float(f) / 8192.0f) * 100.0f;
    const float y = (4.0f - float(g) / 8192.0f) * 100.0f;
    // The point's coordinates have gone through float rounding, so the sample may miss the exact
    // peak by a little. The few units of tolerance allow for that.
    EXPECT_GE(CNoise::Bubbles(x, y), 65535u - 4u);
    EXPECT_GE(CNoise::SparseBubbles(x, y), 65535u - 8u);
}

TEST_F(NoiseTest, CirclesUseHighCellsForNegativeCoordinates)
{
    CNoise::sNoiseSeed = CRandomState(0, 11);
    // At a disc centre the value is the hash of the cell's unsigned indices.
    const float centre = 32767.0f / 480.0f;
    EXPECT_EQ(CNoise::Circles(centre, centre), NoiseMaths::FoldH(0, 0));
    // One cell further down the sample is at step -32769, in cell -1. The hash gets that index as
    // the unsigned 16-bit number 0xFFFF, so passing -1 in 32 bits would name a different cell.
    const float below = (32767.0f - 65536.0f) / 480.0f;
    EXPECT_EQ(CNoise::Circles(below, centre), NoiseMaths::FoldH(0xFFFF, 0));
    // At its centre a ball has its full height of 65536, and multiplying by it and shifting back
    // leaves the hash unchanged.
    EXPECT_EQ(CNoise::Balls(below, centre), (NoiseMaths::FoldH(0xFFFF, 0) * 65536u) >> 16);
    // The cell's corners lie outside the disc.
    EXPECT_EQ(CNoise::Circles(1.0f / 480.0f, 1.0f / 480.0f), 0u);
    EXPECT_EQ(CNoise::Balls(1.0f / 480.0f, 1.0f / 480.0f), 0u);
}

TEST_F(NoiseTest, LogSpiralCentreCountsAsZero)
{
    CNoise::sNoiseSeed = CRandomState(0, 3);
    // The centre of cell (0, 0) of 230.5 units.
    const uint32_t c = NoiseMaths::H(0, 0);
    // The upper half of the hash is folded into the lower, and the lowest bit then decides between
    // the two colours. At the exact centre the distance is 0 and its logarithm is minus infinity,
    // so the outcome there needs a fixed rule, and this pins it.
    const uint32_t h = c ^ (c >> 16);
    const uint32_t expected = (h & 1) == 0 ? 65535u : 0u;
    EXPECT_EQ(CNoise::LogSpirals(115.25f, 115.25f), expected);
}

// ---- combining ------------------------------------------------------------------------

TEST(NoiseCombine, FunctionsOfTheModes)
{
    // Here a is the pixel below, v the noise value and w the weight, with 65536 for full strength.
    struct Case
    {
        NoiseCombineFunction f;
        uint16_t a;
        uint32_t v, w;
        uint16_t expected;
    };
    // Subtracting 5000 from 2000 at half weight gives 1000, which shows that the difference is
    // held at 0 first and weighted afterwards; weighting first would give 0. Overlay changes its
    // formula at the middle: 16384 with 32768 gives 2 * 16384 * 32768 >> 16 = 16384, while 49152
    // takes the inverted form, 65535 - (2 * 16383 * 32767 >> 16) = 49153. Replace ignores its
    // weight, so it returns 7 even at w = 0.
    const Case cases[] = {
        {&CombineLerp, 1000, 3000, 32768, 2000},
        {&CombineLerp, 1000, 3000, 65536, 3000},
        {&CombineAdd, 60000, 10000, 65536, 65535},
        {&CombineAdd, 100, 200, 32768, 200},
        {&CombineSubtract, 5000, 2000, 65536, 3000},
        {&CombineSubtract, 2000, 5000, 65536, 0},
        {&CombineSubtract, 2000, 5000, 32768, 1000},
        {&CombineMultiply, 65535, 32768, 65536, 32767},
        {&CombineDifference, 1000, 4000, 65536, 3000},
        {&CombineInverseDifference, 1000, 4000, 65536, 62535},
        {&CombineAverage, 1001, 2000, 65536, 1500},
        {&CombineAverage, 1000, 2000, 32768, 1250},
        {&CombineMax, 1000, 4000, 65536, 4000},
        {&CombineMin, 1000, 4000, 65536, 1000},
        {&CombineOverlay, 16384, 32768, 65536, 16384},
        {&CombineOverlay, 49152, 32768, 65536, 49153},
        {&CombineReplace, 49152, 7, 0, 7},
        {&CombineLerp, 1234, 60000, 0, 1234},
    };
    for (const Case& c : cases) {
        // The combine functions write their result over the pixel they are given, so each case
        // works on its own copy.
        uint16_t a = c.a;
        c.f(&a, c.v, c.w);
        EXPECT_EQ(a, c.expected) << c.a << " " << c.v << " " << c.w;
    }
}

// ---- settings ---------------------------------------------------------------------------

TEST_F(NoiseTest, ConstructionDefaults)
{
    CNoise noise;
    EXPECT_EQ(noise.mScale.first, 0.1f);
    EXPECT_EQ(noise.mScale.second, 0.1f);
    EXPECT_EQ(noise.mAngle, 0.0f);
    EXPECT_EQ(noise.mSeed.high, 0u);
    EXPECT_EQ(noise.mSeed.low, 0u);
    EXPECT_EQ(noise.mActive, 1);
    EXPECT_EQ(noise.mPan, fCRPoint(0, 0));
    EXPECT_EQ(noise.mBlendAmount, 1.0f);
    EXPECT_EQ(noise.mType, kTurbulence);
    EXPECT_EQ(noise.mCombineMode, kCombineLerp);
    // A new noise counts as changed until its first render, which clears the flag.
    EXPECT_EQ(noise.mChanged, 1);
    EXPECT_EQ(noise.mNoiseFunction, &CNoise::Turbulence);
    EXPECT_EQ(noise.mCombineFunction, &CombineLerp);
    EXPECT_EQ(noise.mGradient.mSixteenBit, 1);
    EXPECT_EQ(noise.mGradient.mPoints.count, 2);
    EXPECT_EQ(uint32_t(noise.mGradient.mPoints[1].colour), 0xFFFFFFFFu);
}

TEST_F(NoiseTest, TypesAndModesPickTheirFunctions)
{
    CNoise noise;
    noise.SetNoiseType(kBricks);
    EXPECT_EQ(noise.mNoiseFunction, &CNoise::Bricks);
    // A type outside 0..37 is stored as given and only its function becomes null. Render relies on
    // that null to leave the target alone.
    for (int32_t t : {-1, 38, 1000, -5}) {
        noise.SetNoiseType(t);
        EXPECT_EQ(noise.mNoiseFunction, nullptr) << t;
        EXPECT_EQ(noise.mType, t);
    }
    // Numbers that name no mode, such as 13 or -77, fall back to CombineReplace, the function that
    // mode -1 has.
    const std::pair<int32_t, NoiseCombineFunction> modes[] = {
        {0, &CombineLerp},     {1, &CombineAdd},        {2, &CombineSubtract},
        {3, &CombineMultiply}, {4, &CombineDifference}, {5, &CombineInverseDifference},
        {6, &CombineAverage},  {7, &CombineMax},        {8, &CombineMin},
        {9, &CombineOverlay},  {10, nullptr},           {12, &CombineReplace},
        {-1, &CombineReplace}, {13, &CombineReplace},   {-77, &CombineReplace}};
    for (auto [mode, f] : modes) {
        noise.SetCombineMode(mode);
        EXPECT_EQ(noise.mCombineFunction, f) << mode;
    }
}

TEST_F(NoiseTest, MaskedModeDrawsItsMaskTypeFromTheNoiseSeed)
{
    CNoise noise;
    noise.SetNoiseType(kSineWave);
    CNoise::sNoiseSeed = CRandomState(17, 4711);
    // Stepping a copy predicts the draw without using it up. Comparing both words of the state
    // afterwards shows that setting the mode takes exactly one step.
    CRandomState expected = CNoise::sNoiseSeed;
    // Multiplying a 16-bit draw by 38 and shifting by 16 maps it evenly onto 0..37: 32768 gives 19
    // and 65535 gives 37, so the result is in range without a modulo.
    const int32_t second = int32_t((expected.Step() * 38) >> 16);
    noise.SetCombineMode(kCombineMasked);
    EXPECT_EQ(noise.mSecondType, second);
    EXPECT_EQ(noise.mSecondFunction, CNoise::GetNoiseFunction(second));
    EXPECT_EQ(noise.mCombineFunction, nullptr);
    EXPECT_EQ(noise.mType, kSineWave);
    EXPECT_EQ(CNoise::sNoiseSeed.mX, expected.mX);
    EXPECT_EQ(CNoise::sNoiseSeed.mY, expected.mY);
}

TEST_F(NoiseTest, SetAngleTurnsThePanWithThePattern)
{
    CNoise noise;
    noise.mPan = fCRPoint(100.0f, 0.0f);
    noise.mChanged = 0;
    noise.SetAngle(0.25f, true); // a quarter turn
    EXPECT_NEAR(noise.mPan.x, 0.0f, 1e-3f);
    EXPECT_NEAR(noise.mPan.y, 100.0f, 1e-3f);
    EXPECT_EQ(noise.mAngle, 0.25f);
    EXPECT_EQ(noise.mChanged, 1);
    // With false the angle returns to 0 but the pan stays where the quarter turn had put it.
    noise.SetAngle(0.0f, false);
    EXPECT_NEAR(noise.mPan.y, 100.0f, 1e-3f);
}

TEST_F(NoiseTest, CopyClampsScaleAndKeepsTheOtherMaskType)
{
    CNoise a, b;
    b.mScale = {1000.0f, 1.0f};
    b.mAngle = 0.3f;
    b.mPan = fCRPoint(5, 6);
    b.mBlendAmount = 0.25f;
    b.mGradient.AddPoint(0xFF808080, 0.5f);
    b.SetNoiseType(kVoronoi);
    CNoise::sNoiseSeed = CRandomState(1, 1);
    b.SetCombineMode(kCombineMasked);
    // The mask type must be set after SetCombineMode, which would otherwise replace it with a
    // drawn one.
    b.mSecondType = kBricks; // a mask type a's own draw will not repeat
    b.mSecondFunction = &CNoise::Bricks;
    b.mSeed = {7, 8};
    b.mActive = 0;
    // This is taken after b's own draw, so the change seen at the end comes from Copy alone.
    const CRandomState before = CNoise::sNoiseSeed;
    a.Copy(b);
    // The first scale may be at most 30 times the second, so 1000 against 1 is cut to 30 while the
    // second stays as it was.
    EXPECT_EQ(a.mScale.first, 30.0f);
    EXPECT_EQ(a.mScale.second, 1.0f);
    EXPECT_EQ(a.mAngle, 0.3f);
    EXPECT_EQ(a.mPan, fCRPoint(5, 6));
    EXPECT_EQ(a.mBlendAmount, 0.25f);
    EXPECT_EQ(a.mGradient.mPoints.count, 3);
    EXPECT_EQ(a.mType, kVoronoi);
    EXPECT_EQ(a.mNoiseFunction, &CNoise::Voronoi);
    EXPECT_EQ(a.mCombineMode, kCombineMasked);
    // Setting the masked mode makes a draw a type of its own, and Copy must then put b's type and
    // function over it. Copying them before the mode would lose them.
    EXPECT_EQ(a.mSecondType, kBricks);
    EXPECT_EQ(a.mSecondFunction, &CNoise::Bricks);
    EXPECT_EQ(a.mSeed.high, 7u);
    EXPECT_EQ(a.mSeed.low, 8u);
    EXPECT_EQ(a.mActive, 0);
    EXPECT_NE(CNoise::sNoiseSeed.mX, before.mX); // the mode consumed one draw
}

// ---- rendering ----------------------------------------------------------------------------

TEST_F(NoiseTest, PlainRenderIsTheTransferredNoiseAtTheWalkedCoordinates)
{
    CNoise noise;
    noise.SetNoiseType(kPerlinClouds);
    noise.mSeed = {0x01020304, 0xA0B0C0D0};
    noise.mAngle = 0.137f;
    noise.mScale = {0.07f, 0.11f};
    noise.mPan = fCRPoint(12.5f, -40.0f);
    // The multiply mode, the blend amount of 0.3 and the random pixels are there to be ignored: a
    // plain render must show none of them.
    noise.SetCombineMode(kCombineMultiply);
    noise.mBlendAmount = 0.3f;
    noise.mGradient.AddPoint(0xFF202020, 0.3f);
    noise.mGradient.mDirty = 1;
    Target target(300, 7); // wider than one run of samples
    target.FillRandom(1);
    ASSERT_EQ(target.Render(noise, 1.5f, true), kNoErr);
    EXPECT_EQ(noise.mChanged, 0);
    // Render loads the shared seed from mSeed, with the low word in mX and the high word in mY.
    // The loop below depends on this, because it calls PerlinClouds directly under that seed.
    EXPECT_EQ(CNoise::sNoiseSeed.mX, 0xA0B0C0D0u);
    EXPECT_EQ(CNoise::sNoiseSeed.mY, 0x01020304u);
    const Walk walk = WalkOf(noise, 300, 7, 1.5f);
    const std::vector<uint16_t> pixels = target.Pixels();
    for (size_t k = 0; k < pixels.size(); ++k)
        ASSERT_EQ(pixels[k], Transfer(noise, CNoise::PerlinClouds(walk.xs[k], walk.ys[k]))) << k;
}

TEST_F(NoiseTest, CombineModesMeetTheValuesBelow)
{
    // The list holds modes that apply one function with one weight to the unshifted pattern.
    // Masking, refraction and displacement vary the weight or the coordinates from pixel to pixel,
    // so a plain render cannot supply their values, and they have tests of their own.
    for (int32_t mode : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13}) {
        CNoise noise;
        noise.SetNoiseType(kSimpleNoise);
        noise.mSeed = {1, 2};
        noise.SetCombineMode(mode);
        noise.mBlendAmount = 0.6f;
        Target plain(40, 9), combined(40, 9);
        ASSERT_EQ(plain.Render(noise, 1.0f, true), kNoErr);
        combined.FillRandom(uint32_t(mode + 10));
        const std::vector<uint16_t> below = combined.Pixels();
        ASSERT_EQ(combined.Render(noise, 1.0f, false), kNoErr);
        const std::vector<uint16_t> values = plain.Pixels(), out = combined.Pixels();
        // Render turns the blend amount into a weight by rounding: 0.6 * 65536 is about 39321.6
        // and becomes 39322, where cutting off would give 39321.
        const uint32_t w = uint32_t(std::lround(0.6f * 65536.0f));
        for (size_t k = 0; k < out.size(); ++k) {
            uint16_t expected = below[k];
            // Calling the noise's own combine function makes this a test of what Render passes to
            // it. The arithmetic of the functions is covered by the case table above.
            noise.mCombineFunction(&expected, values[k], w);
            ASSERT_EQ(out[k], expected) << "mode " << mode << " pixel " << k;
        }
    }
}

TEST_F(NoiseTest, BlendAmountOutsideZeroToOneIsHeldToIt)
{
    CNoise noise;
    noise.SetNoiseType(kCloudNoise);
    Target full(16, 4), over(16, 4), under(16, 4);
    // All three targets start from the same pixels, so any difference between the results comes
    // from the blend amount. A value of 7.5 has to act as 1 and -3 as 0, which keeps the weight
    // within 0..65536.
    full.FillRandom(3);
    over.FillRandom(3);
    under.FillRandom(3);
    const std::vector<uint16_t> below = under.Pixels();
    noise.mBlendAmount = 1.0f;
    full.Render(noise, 1.0f, false);
    noise.mBlendAmount = 7.5f;
    over.Render(noise, 1.0f, false);
    noise.mBlendAmount = -3.0f;
    under.Render(noise, 1.0f, false);
    EXPECT_EQ(over.Pixels(), full.Pixels());
    EXPECT_EQ(under.Pixels(), below);
}

TEST_F(NoiseTest, MaskedModeBlendsOnlyWhereTheMaskIsHigh)
{
    CNoise noise;
    noise.SetNoiseType(kPerlinNoise);
    noise.mSeed = {3, 4};
    noise.mBlendAmount = 0.9f;
    noise.SetCombineMode(kCombineMasked);
    // The type drawn by SetCombineMode is replaced with a known one, so that the expected mask can
    // be computed.
    noise.mSecondType = kSimpleNoise;
    noise.mSecondFunction = &CNoise::SimpleNoise;
    Target target(270, 5);
    target.FillRandom(9);
    const std::vector<uint16_t> below = target.Pixels();
    ASSERT_EQ(target.Render(noise, 2.0f, false), kNoErr);
    const Walk walk = WalkOf(noise, 270, 5, 2.0f);
    const std::vector<uint16_t> out = target.Pixels();
    const uint32_t w = uint32_t(std::lround(0.9f * 65536.0f));
    int32_t kept = 0, blended = 0;
    for (size_t k = 0; k < out.size(); ++k) {
        const uint32_t m = CNoise::SimpleNoise(walk.xs[k], walk.ys[k]);
        if (m <= 0x7000) {
            ASSERT_EQ(out[k], below[k]) << k;
            ++kept;
            continue;
        }
        // Between 0x7000 and 0x9000 the weight rises in a straight line, and the shift by 13
        // divides by the width of that band, 8192. With w = 58982 a mask value of 0x8000 gives
        // 58982 * 4096 >> 13 = 29491, half of w, and at 0x9000 the formula would reach w itself,
        // so there is no jump.
        const uint32_t wk = m >= 0x9000 ? w : (w * (m - 0x7000)) >> 13;
        ASSERT_EQ(out[k], Blend(below[k], Transfer(noise, CNoise::PerlinNoise(walk.xs[k], walk.ys[k])), wk))
            << k;
        ++blended;
    }
    // Without these counts the test would also pass if the mask fell entirely on one side and a
    // branch was never checked.
    EXPECT_GT(kept, 0);
    EXPECT_GT(blended, 0);
}

TEST_F(NoiseTest, DisplaceSamplesAtTheValueBelow)
{
    CNoise noise;
    noise.SetNoiseType(kEggCarton);
    noise.SetCombineMode(kCombineDisplace);
    noise.mBlendAmount = 0.75f;
    Target target(21, 6);
    target.FillRandom(4);
    const std::vector<uint16_t> below = target.Pixels();
    ASSERT_EQ(target.Render(noise, 1.0f, false), kNoErr);
    const Walk walk = WalkOf(noise, 21, 6, 1.0f);
    // The pixel below moves the sample by the same distance on both axes. At this blend amount g
    // is 0.00375, so a pixel of 65535 shifts it by about 245.8 units and a pixel of 0 not at all.
    const float g = 0.75f * 0.005f;
    const uint32_t w = 49152;
    const std::vector<uint16_t> out = target.Pixels();
    for (size_t k = 0; k < out.size(); ++k) {
        const float d = g * float(below[k]);
        ASSERT_EQ(out[k], Blend(below[k], Transfer(noise, CNoise::Carton(walk.xs[k] + d, walk.ys[k] + d)), w))
            << k;
    }
}

TEST_F(NoiseTest, RefractSamplesAlongTheSlopeBelow)
{
    // Width 1 has no horizontal neighbour, width 2 consists of edge columns only, and 33 has inner
    // columns that see both sides.
    for (int32_t width : {1, 2, 33}) {
        CNoise noise;
        noise.SetNoiseType(kSineCaustics);
        noise.SetCombineMode(kCombineRefract);
        noise.mBlendAmount = 0.5f;
        const int32_t height = 5;
        Target target(width, height);
        target.FillRandom(uint32_t(width));
        const std::vector<uint16_t> below = target.Pixels();
        ASSERT_EQ(target.Render(noise, 1.0f, false), kNoErr);
        const Walk walk = WalkOf(noise, width, height, 1.0f);
        const float g = 0.5f * 0.005f;
        // Slopes are read from the pixels as they were before the render. Render writes into the
        // same image, so it has to keep old rows aside, or the row above would already hold new
        // values.
        auto at = [&](int32_t x, int32_t y) { return int32_t(below[size_t(y) * size_t(width) + size_t(x)]); };
        const std::vector<uint16_t> out = target.Pixels();
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                // The vertical slope is lower minus upper, while the horizontal one is left minus
                // right. At a border the missing neighbour is replaced by the pixel itself, so the
                // difference there spans one step and not two.
                const int32_t dv = at(x, y + 1 < height ? y + 1 : y) - at(x, y > 0 ? y - 1 : 0);
                int32_t dh = 0;
                if (width > 1)
                    dh = x == 0           ? at(0, y) - at(1, y)
                         : x == width - 1 ? at(x - 1, y) - at(x, y)
                                          : at(x - 1, y) - at(x + 1, y);
                float ox = 0.0f, oy = 0.0f;
                if (dv != 0 || dh != 0) {
                    const float a = g * float(dv), b = g * float(dh);
                    // The constant is 5000 squared. It keeps the divisor away from zero and lets
                    // the offset grow almost in proportion to the slope: with dv = 65535 and dh =
                    // 0, a is about 163.8 and l about 5002.7, so oy is about 536.
                    const float l = std::sqrt(b * b + a * a + 25000000.0f);
                    ox = b * (16383.0f / l);
                    oy = a * (16383.0f / l);
                }
                const size_t k = size_t(y) * size_t(width) + size_t(x);
                const uint32_t v = CNoise::SineCaustics(walk.xs[k] + ox, walk.ys[k] + oy);
                ASSERT_EQ(out[k], Blend(below[k], Transfer(noise, v), 32768))
                    << width << ": " << x << ", " << y;
            }
        }
    }
}

TEST_F(NoiseTest, LineBufferModesNeedWidthAndMemory)
{
    for (int32_t mode : {int32_t(kCombineRefract), int32_t(kCombineDisplace), 0, 11, -1}) {
        CNoise noise;
        noise.SetCombineMode(mode);
        CImage16 empty;
        CImNav16 nav(&empty);
        // These two modes need a line buffer, and an image without width gives it no size, which
        // Render reports as a lack of memory. Plain renders and the other modes need no such
        // buffer and succeed with nothing to draw.
        const error expected = mode == kCombineRefract || mode == kCombineDisplace ? kErrOutOfMemory : kNoErr;
        EXPECT_EQ(noise.Render(&nav, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, false), expected) << mode;
        EXPECT_EQ(noise.Render(&nav, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, true), kNoErr) << mode;
    }
    CNoise noise;
    noise.SetCombineMode(kCombineRefract);
    Target target(8, 3);
    target.FillRandom(2);
    const std::vector<uint16_t> before = target.Pixels();
    {
        // The target and the copy of its pixels are made before allocations start to fail. The
        // unchanged pixels afterwards show that Render gets its buffer before it writes anything.
        FailingHooks hooks(0);
        EXPECT_EQ(target.Render(noise, 1.0f, false), kErrOutOfMemory);
    }
    EXPECT_EQ(target.Pixels(), before);
}

TEST_F(NoiseTest, NoNoiseFunctionLeavesTheTargetAlone)
{
    for (int32_t type : {-1, 38, 99}) {
        for (bool plain : {false, true}) {
            CNoise noise;
            noise.SetNoiseType(type);
            // Refract would need a line buffer, but a missing noise function must end the render
            // with success and no change, whichever mode is set.
            noise.SetCombineMode(kCombineRefract);
            Target target(9, 4);
            target.FillRandom(5);
            const std::vector<uint16_t> before = target.Pixels();
            EXPECT_EQ(target.Render(noise, 1.0f, plain), kNoErr);
            EXPECT_EQ(target.Pixels(), before);
        }
    }
    CNoise noise;
    EXPECT_EQ(noise.Render(nullptr, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, false), kErrBadParam);
}

TEST_F(NoiseTest, ScaleZeroStillRendersTheFinestPattern)
{
    CNoise noise;
    noise.mScale = {0.0f, 0.0f};
    noise.SetNoiseType(kSimpleNoise);
    Target target(32, 32);
    ASSERT_EQ(target.Render(noise, 1.0f, true), kNoErr);
    const std::vector<uint16_t> pixels = target.Pixels();
    // At scale 0 neighbouring pixels lie about 10000 units apart, so they should be nearly
    // unrelated. Over 500 different values among 1024 pixels rules out a flat or stuck pattern.
    EXPECT_GT(std::set<uint16_t>(pixels.begin(), pixels.end()).size(), 500u);
}

TEST_F(NoiseTest, DamagedSettingsRenderWithoutFault)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int32_t type = 0; type < kNoiseCount; ++type) {
        for (int32_t mode : {0, 10, 11, 12}) {
            CNoise noise;
            noise.SetNoiseType(type);
            noise.SetCombineMode(mode);
            // Twice -0.00005 cancels the 0.0001 that normally keeps the divisor from zero, and
            // with a zoom of 0 the step becomes 0 / 0. Together with the infinite pan this sends
            // non-numbers through the whole walk, and only the return value can be checked.
            noise.mScale = {nan, -0.00005f};
            noise.mPan = fCRPoint(inf, -3e38f);
            noise.mAngle = 1e30f;
            noise.mBlendAmount = nan;
            Target target(5, 3);
            target.FillRandom(6);
            EXPECT_EQ(target.Render(noise, 0.0f, false), kNoErr);
        }
    }
}

TEST_F(NoiseTest, RenderIsRepeatable)
{
    CNoise noise;
    noise.SetNoiseType(kTendrilBomb);
    noise.mSeed = {9, 10};
    Target a(50, 20), b(50, 20);
    a.Render(noise, 1.0f, true);
    // The shared seed is changed between the renders to show that Render starts from mSeed and not
    // from what the last caller left.
    CNoise::sNoiseSeed = CRandomState(1, 2);
    b.Render(noise, 1.0f, true);
    EXPECT_EQ(a.Pixels(), b.Pixels());
}

// ---- the stream form -------------------------------------------------------------------

namespace {

// Bytes of a stream, and little-endian fields read out of them.
struct Bytes
{
    explicit Bytes(fCMemFile& stream) : data(stream.GetData(), stream.GetData() + stream.GetSize()) {}
    std::vector<uint8_t> data;
    // Assembles the value byte by byte, so the check does not depend on the host's byte order or
    // on alignment. The offset must leave four bytes inside the data.
    uint32_t U32(size_t at) const
    {
        return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
               uint32_t(data[at + 3]) << 24;
    }
    uint64_t U64(size_t at) const { return uint64_t(U32(at)) | uint64_t(U32(at + 4)) << 32; }
    float F32(size_t at) const
    {
        uint32_t bits = U32(at);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
};

// Writes a 'nois' record of hand-made items: each is a tag and its payload words,
// with the length taken from the payload unless one is given.
struct Item
{
    uint32_t tag;
    std::vector<uint32_t> words;
    int64_t length = kPayloadLength;
    // The marker for a length that was not given cannot be -1 or another small negative number,
    // because the damaged records use such lengths on purpose.
    static constexpr int64_t kPayloadLength = INT64_MIN;
};

// A negative recordLength asks for the true total. Each item takes 12 bytes of header, a 4-byte
// tag and an 8-byte length, plus its words. The total counts the words really written, even when
// an item states a false length, so the two kinds of damage can be set separately.
void WriteRecord(fCMemFile& stream, const std::vector<Item>& items, int64_t recordLength = -1)
{
    int64_t total = 0;
    for (const Item& item : items)
        total += 12 + int64_t(item.words.size()) * 4;
    stream.WriteULong(FourCC("nois"));
    stream.WriteLongLong(recordLength >= 0 ? recordLength : total);
    for (const Item& item : items) {
        stream.WriteULong(item.tag);
        stream.WriteLongLong(item.length != Item::kPayloadLength ? item.length
                                                                 : int64_t(item.words.size()) * 4);
        for (uint32_t w : item.words)
            stream.WriteULong(w);
    }
    stream.Rewind();
}

uint32_t Bits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

} // namespace

TEST_F(NoiseTest, WriteLaysOutTheTaggedRecord)
{
    CNoise noise;
    noise.mScale = {0.25f, 0.5f};
    noise.mAngle = 0.125f;
    noise.mActive = 0;
    noise.mPan = fCRPoint(3.0f, -4.0f);
    noise.mBlendAmount = 0.75f;
    noise.SetNoiseType(kVoronoi);
    noise.SetCombineMode(kCombineOverlay);
    noise.mSeed = {0x11223344, 0x55667788};
    fCMemFile stream;
    ASSERT_EQ(noise.Write(&stream), kNoErr);
    const Bytes b(stream);
    // With the default two points n is 36. The other 152 bytes are nine item headers of 12 bytes,
    // which make 108, and 44 bytes of payload outside the gradient.
    const size_t n = 20 + 2 * 8; // the gradient's stream form
    ASSERT_EQ(b.data.size(), 12 + 152 + n);
    EXPECT_EQ(b.U32(0), FourCC("nois"));
    EXPECT_EQ(b.data[0], 0x73); // the tag's characters stand reversed
    EXPECT_EQ(b.U64(4), 152 + n);
    const struct
    {
        size_t at;
        uint32_t tag;
        uint64_t length;
    } items[] = {{12, FourCC("scal"), 8},  {32, FourCC("angl"), 4},  {48, FourCC("actv"), 4},
                 {64, FourCC("pann"), 8},  {84, FourCC("blam"), 4},  {100, FourCC("type"), 4},
                 {116, FourCC("blnd"), 4}, {132, FourCC("grad"), n}, {144 + n, FourCC("seed"), 8}};
    for (const auto& item : items) {
        EXPECT_EQ(b.U32(item.at), item.tag) << item.at;
        EXPECT_EQ(b.U64(item.at + 4), item.length) << item.at;
    }
    EXPECT_EQ(b.F32(24), 0.25f);
    EXPECT_EQ(b.F32(28), 0.5f);
    EXPECT_EQ(b.F32(44), 0.125f);
    EXPECT_EQ(b.U32(60), 0u);
    EXPECT_EQ(b.F32(76), 3.0f);
    EXPECT_EQ(b.F32(80), -4.0f);
    EXPECT_EQ(b.F32(96), 0.75f);
    EXPECT_EQ(b.U32(112), uint32_t(kVoronoi));
    EXPECT_EQ(b.U32(128), uint32_t(kCombineOverlay));
    // The gradient's payload opens with a tag of its own, so the same four characters stand at 132
    // as the item and at 144 as its content.
    EXPECT_EQ(b.U32(144), FourCC("grad"));
    // The seed's low word is written first, so reading the eight bytes as one little-endian number
    // puts the high word on top.
    EXPECT_EQ(b.U64(156 + n), 0x1122334455667788u);
}

TEST_F(NoiseTest, StreamRoundTripRestoresTheSettings)
{
    CNoise a;
    a.mScale = {2.0f, 0.5f};
    a.mAngle = 0.7f;
    a.mActive = 0;
    a.mPan = fCRPoint(-12.5f, 99.0f);
    a.mBlendAmount = 0.4f;
    a.SetNoiseType(kRainBomb);
    a.SetCombineMode(kCombineDisplace);
    a.mSeed = {0xDEADBEEF, 0x01234567};
    a.mGradient.AddPoint(0x80102030, 0.4f);
    a.mGradient.mInterpolation = CGradient::kSpline;
    fCMemFile stream;
    ASSERT_EQ(a.Write(&stream), kNoErr);
    stream.Rewind();
    CNoise b;
    // The flag is cleared first because a new noise already has it set, which would hide whether
    // Read sets it.
    b.mChanged = 0;
    ASSERT_EQ(b.Read(&stream), kNoErr);
    // Read must use up exactly its own record, so that whatever follows in a stream can be read
    // next.
    EXPECT_EQ(stream.GetFilePos(), stream.GetSize());
    EXPECT_EQ(b.mScale.first, 2.0f);
    EXPECT_EQ(b.mScale.second, 0.5f);
    EXPECT_EQ(b.mAngle, 0.7f);
    EXPECT_EQ(b.mActive, 0);
    EXPECT_EQ(b.mPan, fCRPoint(-12.5f, 99.0f));
    EXPECT_EQ(b.mBlendAmount, 0.4f);
    EXPECT_EQ(b.mType, kRainBomb);
    EXPECT_EQ(b.mNoiseFunction, &CNoise::RainBomb);
    EXPECT_EQ(b.mCombineMode, kCombineDisplace);
    EXPECT_EQ(b.mCombineFunction, &CombineReplace);
    EXPECT_EQ(b.mSeed.high, 0xDEADBEEFu);
    EXPECT_EQ(b.mSeed.low, 0x01234567u);
    EXPECT_EQ(b.mGradient.mPoints.count, 3);
    EXPECT_EQ(uint32_t(b.mGradient.mPoints[1].colour), 0x80102030u);
    EXPECT_EQ(b.mGradient.mInterpolation, CGradient::kSpline);
    EXPECT_EQ(b.mChanged, 1);
}

TEST_F(NoiseTest, ReadTakesItemsInAnyOrderAndSkipsOthers)
{
    fCMemFile stream;
    WriteRecord(stream,
                {{FourCC("seed"), {0x9, 0x7}},
                 {FourCC("zzzz"), {1, 2, 3}},
                 {FourCC("type"), {uint32_t(kBricks)}},
                 {FourCC("scal"), {Bits(1.0f), Bits(100.0f)}},
                 {FourCC("angl"), {Bits(0.5f), 0xFFFFFFFF}}}); // a longer item is skipped by its length
    CNoise noise;
    ASSERT_EQ(noise.Read(&stream), kNoErr);
    EXPECT_EQ(noise.mSeed.low, 9u);
    EXPECT_EQ(noise.mSeed.high, 7u);
    EXPECT_EQ(noise.mType, kBricks);
    // The first scale is also held from below, at a thirtieth of the second: 1 against 100 rises
    // to 3.33. In the record after this one, 1000 against 1 falls to 30. The second scale is kept
    // in both.
    EXPECT_EQ(noise.mScale.first, 100.0f / 30.0f);
    EXPECT_EQ(noise.mScale.second, 100.0f);
    EXPECT_EQ(noise.mAngle, 0.5f);

    fCMemFile wide;
    WriteRecord(wide, {{FourCC("scal"), {Bits(1000.0f), Bits(1.0f)}}});
    ASSERT_EQ(noise.Read(&wide), kNoErr);
    EXPECT_EQ(noise.mScale.first, 30.0f);
    EXPECT_EQ(noise.mScale.second, 1.0f);
}

TEST_F(NoiseTest, ReadStopsAtTheRecordsEnd)
{
    fCMemFile stream;
    // The stated length of 16 covers only the first item, 12 bytes of header and 4 of payload. The
    // second is present in the stream but belongs to whatever comes next, so the blend amount
    // keeps its default.
    WriteRecord(stream, {{FourCC("angl"), {Bits(0.25f)}}, {FourCC("blam"), {Bits(0.5f)}}}, 16);
    CNoise noise;
    ASSERT_EQ(noise.Read(&stream), kNoErr);
    EXPECT_EQ(noise.mAngle, 0.25f);
    EXPECT_EQ(noise.mBlendAmount, 1.0f);
    EXPECT_EQ(stream.GetFilePos(), 12 + 16);

    fCMemFile empty;
    WriteRecord(empty, {{FourCC("angl"), {Bits(0.25f)}}}, 0);
    CNoise untouched;
    untouched.mChanged = 0;
    EXPECT_EQ(untouched.Read(&empty), kNoErr);
    EXPECT_EQ(untouched.mAngle, 0.0f);
    // A record without items is valid but sets nothing, so it does not count as a change.
    EXPECT_EQ(untouched.mChanged, 0);
}

TEST_F(NoiseTest, ReadRefusesDamagedRecords)
{
    struct Case
    {
        const char* name;
        std::vector<Item> items;
        int64_t recordLength;
        error result;
        // Items take effect as they are read, and an error does not undo the earlier ones. This
        // tells whether the angle came before the damage.
        bool angleApplied;
    };
    // In the case with record length 20 the first item takes 16 bytes, and the 4 that remain
    // cannot hold another header. The length INT64_MAX would overflow if it were simply added to
    // the current position.
    const Case cases[] = {
        {"negative item length",
         {{FourCC("angl"), {Bits(0.25f)}}, {FourCC("blam"), {Bits(0.5f)}, -5}},
         -1,
         kErrInvalidFile,
         true},
        {"item past the stream",
         {{FourCC("angl"), {Bits(0.25f)}}, {FourCC("blam"), {Bits(0.5f)}, 1000}},
         1000,
         kErrInvalidFile,
         true},
        {"item past the record",
         {{FourCC("angl"), {Bits(0.25f)}}, {FourCC("blam"), {Bits(0.5f)}}},
         20,
         kErrInvalidFile,
         true},
        {"huge item length", {{FourCC("blam"), {Bits(0.5f)}, INT64_MAX}}, INT64_MAX, kErrInvalidFile, false},
        {"gradient of version 2",
         {{FourCC("angl"), {Bits(0.25f)}}, {FourCC("grad"), {FourCC("grad"), 2, 0, 0, 0}}},
         -1,
         kErrBadParam,
         true},
    };
    for (const Case& c : cases) {
        fCMemFile stream;
        WriteRecord(stream, c.items, c.recordLength);
        const int64_t size = stream.GetSize();
        CNoise noise;
        EXPECT_EQ(noise.Read(&stream), c.result) << c.name;
        EXPECT_EQ(noise.mAngle, c.angleApplied ? 0.25f : 0.0f) << c.name;
        EXPECT_EQ(noise.mBlendAmount, 1.0f) << c.name;
        // Moving past the end must not make the memory stream grow while a false length is
        // followed.
        EXPECT_EQ(stream.GetSize(), size) << c.name;
    }
    // A header cut short after its tag ends the walk with kErrInvalidFile.
    fCMemFile cut;
    WriteRecord(cut, {{FourCC("angl"), {Bits(0.25f)}}}, 100);
    cut.SetFilePos(cut.GetSize());
    cut.WriteULong(FourCC("blam"));
    cut.Rewind();
    CNoise noise;
    EXPECT_EQ(noise.Read(&cut), kErrInvalidFile);
    EXPECT_EQ(noise.mAngle, 0.25f);

    fCMemFile other;
    other.WriteULong(FourCC("grad"));
    other.WriteLongLong(0);
    other.Rewind();
    CNoise fresh;
    fresh.mChanged = 0;
    // The wrong outer tag is refused before any setting is touched, so the changed flag stays
    // clear.
    EXPECT_EQ(fresh.Read(&other), kErrBadParam);
    EXPECT_EQ(fresh.mChanged, 0);
}

TEST_F(NoiseTest, ReadingMaskedModeDrawsAMaskType)
{
    fCMemFile stream;
    WriteRecord(stream, {{FourCC("blnd"), {uint32_t(kCombineMasked)}}});
    CNoise::sNoiseSeed = CRandomState(3, 3);
    CRandomState expected = CNoise::sNoiseSeed;
    const int32_t second = int32_t((expected.Step() * 38) >> 16);
    // The noise is made after the seed was copied, so the prediction also depends on construction
    // taking no draw from the noise seed.
    CNoise noise;
    ASSERT_EQ(noise.Read(&stream), kNoErr);
    EXPECT_EQ(noise.mCombineMode, kCombineMasked);
    EXPECT_EQ(noise.mSecondType, second);
}

// ---- mutation ---------------------------------------------------------------------------

namespace {

struct Settings
{
    float first, second, angle, panX, panY, blend;
    int32_t type, mode;
    std::vector<std::pair<uint32_t, float>> points;
    // The comparison is exact, floats included, which suits tests that expect either untouched
    // values or the same computation repeated.
    bool operator==(const Settings&) const = default;
};

Settings SettingsOf(const CNoise& n)
{
    Settings s{n.mScale.first, n.mScale.second, n.mAngle,       n.mPan.x, n.mPan.y,
               n.mBlendAmount, n.mType,         n.mCombineMode, {}};
    for (const CGradientPoint& p : n.mGradient.mPoints)
        s.points.emplace_back(p.colour, p.position);
    return s;
}

} // namespace

TEST_F(NoiseTest, MutateWithoutFlagsChangesNothing)
{
    CNoise noise;
    noise.mChanged = 0;
    const Settings before = SettingsOf(noise);
    const CRandomState state = CNoise::sTableRandom;
    EXPECT_EQ(noise.Mutate(0, 1.0f), kNoErr);
    EXPECT_EQ(SettingsOf(noise), before);
    EXPECT_EQ(noise.mChanged, 0);
    EXPECT_EQ(CNoise::sTableRandom.mX, state.mX);
}

TEST_F(NoiseTest, MutateFollowsItsRandomState)
{
    CNoise a, b;
    CNoise::sTableRandom = CRandomState(123, 456);
    // The value 63 sets all six flag bits, so every kind of change takes part and has to draw in
    // the same order both times.
    ASSERT_EQ(a.Mutate(63, 0.6f), kNoErr);
    const CRandomState after = CNoise::sTableRandom;
    CNoise::sTableRandom = CRandomState(123, 456);
    ASSERT_EQ(b.Mutate(63, 0.6f), kNoErr);
    EXPECT_EQ(SettingsOf(a), SettingsOf(b));
    EXPECT_EQ(CNoise::sTableRandom.mX, after.mX);
    // The next mutation goes on from where the last one left the state.
    a.Mutate(63, 0.6f);
    EXPECT_NE(SettingsOf(a), SettingsOf(b));
}

TEST_F(NoiseTest, MutateTypeAloneAlwaysDrawsANewType)
{
    CNoise noise;
    for (int32_t k = 0; k < 50; ++k) {
        CRandomState expected = CNoise::sTableRandom;
        // The prediction uses the first step of the state, so with flag 16 alone nothing may be
        // drawn ahead of the type.
        const int32_t type = int32_t((expected.Step() * 38) >> 16);
        ASSERT_EQ(noise.Mutate(16, 0.0f), kNoErr);
        ASSERT_EQ(noise.mType, type);
        ASSERT_EQ(noise.mNoiseFunction, CNoise::GetNoiseFunction(type));
    }
    // Among other bits it is drawn only with probability amount: never at 0.
    noise.SetNoiseType(kWeave);
    for (int32_t k = 0; k < 50; ++k)
        noise.Mutate(16 | 4, 0.0f);
    EXPECT_EQ(noise.mType, kWeave);
}

TEST_F(NoiseTest, MutateCombineModesRunFromReplaceToDisplace)
{
    CNoise noise;
    std::set<int32_t> modes;
    // Modes -1 to 12 are 14 values, and 400 draws leave ample room for each to turn up. The set is
    // sorted, so its ends are the lowest and highest mode drawn.
    for (int32_t k = 0; k < 400; ++k) {
        ASSERT_EQ(noise.Mutate(32, 1.0f), kNoErr);
        modes.insert(noise.mCombineMode);
        ASSERT_GT(noise.mBlendAmount, 0.0f);
        ASSERT_LE(noise.mBlendAmount, 1.0f);
    }
    EXPECT_EQ(*modes.begin(), -1);
    EXPECT_EQ(*modes.rbegin(), 12);
    EXPECT_EQ(modes.size(), 14u);
}

TEST_F(NoiseTest, MutateKeepsScaleAndAngleInRange)
{
    CNoise noise;
    // The same noise is mutated over and over, with amounts running from 0 to 1 in tenths, so the
    // limits must hold against drift that builds up and not just for one step.
    for (int32_t k = 0; k < 300; ++k) {
        ASSERT_EQ(noise.Mutate(1 | 2 | 4, float(k % 11) / 10.0f), kNoErr);
        ASSERT_GE(noise.mScale.second, 0.0005f);
        ASSERT_GE(noise.mScale.first, noise.mScale.second / 30.0f);
        ASSERT_LE(noise.mScale.first, noise.mScale.second * 30.0f);
        ASSERT_GE(noise.mAngle, -0.5f);
        ASSERT_LE(noise.mAngle, 1.5f);
    }
}

TEST_F(NoiseTest, MutateByZeroKeepsPointsAndStretchesTheGreys)
{
    CNoise noise;
    noise.mGradient.mPoints.RemoveAll();
    noise.mGradient.AddPoint(0xFF000000, 1.0f);
    noise.mGradient.mPoints.InsertAt(0, CGradientPoint{0xFF101010, 0.0f});
    noise.mGradient.AddPoint(0xFF404040, 0.3f);
    noise.mGradient.AddPoint(0xFF202020, 0.6f);
    // Points are kept in order of position, so index 3 is the point at 1.0 that was added first as
    // black.
    noise.mGradient.mPoints[3].colour = 0xFF808080;
    ASSERT_EQ(noise.Mutate(8, 0.0f), kNoErr);
    // Blues 0x10..0x80 stretch over 0..255.
    const std::vector<std::pair<uint32_t, float>> expected = {
        {0xFF000000, 0.0f}, {0xFF6D6D6D, 0.3f}, {0xFF242424, 0.6f}, {0xFFFFFFFF, 1.0f}};
    EXPECT_EQ(SettingsOf(noise).points, expected);
    EXPECT_EQ(noise.mGradient.mDirty, 1);

    // Equal blues are left as the mutation made them.
    CNoise flat;
    // With equal blues the range is 0 and stretching would divide by it.
    flat.mGradient.mPoints[0].colour = 0xFF505050;
    flat.mGradient.mPoints[1].colour = 0xFF505050;
    ASSERT_EQ(flat.Mutate(8, 0.0f), kNoErr);
    EXPECT_EQ(uint32_t(flat.mGradient.mPoints[0].colour), 0xFF505050u);
    EXPECT_EQ(uint32_t(flat.mGradient.mPoints[1].colour), 0xFF505050u);
}

TEST_F(NoiseTest, MutateGradientWithoutMemoryAnswers5AfterTheEarlierSteps)
{
    CNoise noise;
    const float first = noise.mScale.first;
    error err;
    {
        FailingHooks hooks(0);
        // Flag 1 changes the scale before flag 8 needs memory for the gradient. The failure does
        // not take the scale back, but the gradient keeps its two points.
        err = noise.Mutate(1 | 8, 0.5f);
    }
    EXPECT_EQ(err, kErrOutOfMemory);
    EXPECT_NE(noise.mScale.first, first);
    EXPECT_EQ(noise.mGradient.mPoints.count, 2);
}

TEST_F(NoiseTest, MutateFullyRecolours)
{
    CNoise noise;
    noise.mGradient.mSixteenBit = 0;
    noise.mGradient.AddPoint(0xFF00FF00, 0.5f);
    // A copy of the state from before the call, kept only to show at the end that the recolouring
    // drew from it.
    CRandomState random = CNoise::sTableRandom;
    ASSERT_EQ(noise.Mutate(8, 1.0f), kNoErr);
    // Every point's colour moved toward a drawn one; alpha stays opaque.
    for (const CGradientPoint& p : noise.mGradient.mPoints)
        EXPECT_EQ(p.colour.GetAlpha(), 0xFFu);
    EXPECT_NE(CNoise::sTableRandom.mX, random.mX);
}
