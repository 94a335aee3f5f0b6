// The brush sampler's fast paths against the plain forms they replace: the
// footprint's visits with float floor and ceil, per-field sums in the scalar
// accumulator, the double rounding and the division by 255, over a table of
// inputs with the edges (both ends of the brush, widths either side of 120, empty,
// negative, infinite and NaN values, full-word shine and finish).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "tools/BrushSampling.h"

namespace {

std::vector<std::pair<int32_t, float>> ReferenceVisits(float s, float n)
{
    std::vector<std::pair<int32_t, float>> visits;
    const float lo = MaxOf(s - n / 2.0f, 0.0f);
    const float hi = MinOf(s + n / 2.0f, float(kBrushSamples));
    // The float forms of floor and ceil; far outside the brush the loop is empty.
    const float firstF = std::floor(lo), lastF = std::ceil(hi) - 1.0f;
    int32_t first = firstF > 1000.0f ? 1000 : int32_t(firstF);
    int32_t last = lastF < -1000.0f ? -1000 : int32_t(lastF);
    first = first < 0 ? 0 : first;
    last = last > kBrushSamples - 1 ? kBrushSamples - 1 : last;
    for (int32_t k = first; k <= last; ++k) {
        const float w = MinOf(hi, float(k + 1)) - MaxOf(lo, float(k));
        if (w > 0.0f)
            visits.emplace_back(k, w);
    }
    return visits;
}

std::vector<std::pair<int32_t, float>> FastVisits(float s, float n)
{
    std::vector<std::pair<int32_t, float>> visits;
    VisitBrushFootprint(s, n, [&](int32_t k, float w) { visits.emplace_back(k, w); });
    return visits;
}

void ReferenceSample(const sBrushTableEntry* table, const CBrushSample* previous, const CBrushSample* current,
                     float along, float across, float width, CPaintCell* out, float* taper)
{
    const float s = across * 119.0f;
    const float n = float(kBrushSamples) / width;
    if (n <= 1.0f) {
        int32_t u = RoundHalfAway((s - 0.5f) * 256.0f);
        u = u < 0 ? 0 : u > 0x76FF ? 0x76FF : u;
        const int32_t i = u >> 8, f = u & 0xFF;
        *taper = table[i].taper + (float(f) / 255.0f) * (table[i + 1].taper - table[i].taper);
        *out = BrushSampleToCell(BilinearBrushSample(previous[i], previous[i + 1], current[i], current[i + 1],
                                                     f, RoundHalfAway(along * 255.0f)));
        return;
    }
    float taperSum = 0.0f;
    CBrushAccumulator now, before;
    for (const auto& [k, w] : ReferenceVisits(s, n)) {
        taperSum += table[k].taper * w;
        now.Add(current[k], double(w));
        before.Add(previous[k], double(w));
    }
    *taper = taperSum / n;
    now.Normalise();
    before.Normalise();
    now.Lerp(before, 1.0 - double(along));
    *out = now.ToCell();
}

uint32_t Bits(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

} // namespace

TEST(BrushSampling, FootprintVisitsMatchTheFloatForm)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float positions[] = {0.0f,  0.3f,   0.5f,  59.5f,  118.7f, 119.0f, 119.5f, 120.0f, -0.25f,
                               -5.0f, 130.0f, 1e30f, -1e30f, inf,    -inf,   nan,    1e-30f, 7.0f};
    const float counts[] = {1.0000001f, 1.5f, 2.0f, 3.1f, 4.705882f, 16.0f, 120.0f, 240.0f, 1e9f, inf, nan};
    for (float s : positions)
        for (float n : counts)
            EXPECT_EQ(FastVisits(s, n), ReferenceVisits(s, n)) << "s " << s << " n " << n;
    std::mt19937 random(84);
    std::uniform_real_distribution<float> place(-2.0f, 122.0f), span(1.0f, 30.0f);
    for (int32_t i = 0; i < 20000; ++i) {
        const float s = place(random), n = span(random);
        ASSERT_EQ(FastVisits(s, n), ReferenceVisits(s, n)) << "s " << s << " n " << n;
    }
}

TEST(BrushSampling, SampleBrushAtMatchesTheScalarSums)
{
    for (int32_t f = 0; f < 256; ++f)
        ASSERT_EQ(Bits(kByteFraction[size_t(f)]), Bits(float(f) / 255.0f)) << f;

    std::mt19937 random(1984);
    sBrushTableEntry table[kBrushSamples];
    // Two brushes: one with shine and finish as the tools keep them (bytes), one
    // with full words for the footprint's sums (the linear read's integer blend
    // is for bytes).
    CBrushSample previous[2][kBrushSamples], current[2][kBrushSamples];
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto word = [&random]() { return uint32_t(random()); };
    const uint32_t edgeWords[] = {0u, 255u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    for (int32_t i = 0; i < kBrushSamples; ++i) {
        table[i].taper = unit(random);
        for (int32_t full = 0; full < 2; ++full)
            for (CBrushSample* edge : {previous[full], current[full]}) {
                CBrushSample& s = edge[i];
                // Runs of transparent samples, so both lanes meet the no-alpha cases.
                const bool clear = (i / 7) % 3 == 0 && (edge == current[full] || i % 2 == 0);
                s.colour = clear ? (word() & 0x00FFFFFFu) : word();
                s.load = uint16_t(word());
                s.thickness = i % 11 == 0 ? 0xFFFF : uint16_t(word());
                s.shine = full && i % 5 == 0 ? edgeWords[(i / 5) % 5] : word() & 0xFF;
                s.finish = full && i % 3 == 0 ? edgeWords[(i / 3) % 5] : word() & 0xFF;
            }
    }
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<float> widths = {0.5f,       1.0f,   7.3f,   25.5f, 38.75f, 60.0f, 119.99999f, 120.0f,
                                 120.00001f, 201.5f, 400.0f, 0.0f,  -3.0f,  inf,   nan};
    std::vector<float> acrosses = {0.0f, 1.0f, 0.5f, 1e-7f, 0.9999999f, -0.2f, 1.3f, nan};
    std::vector<float> alongs = {0.0f, 1.0f, 0.5f, 0.00196f, 0.998f};
    std::uniform_real_distribution<float> anyWidth(1.0f, 250.0f);
    for (int32_t i = 0; i < 40; ++i) {
        widths.push_back(anyWidth(random));
        acrosses.push_back(unit(random));
        alongs.push_back(unit(random));
    }
    for (float width : widths)
        for (float across : acrosses)
            for (float along : alongs)
                for (int32_t full = 0; full < 2; ++full) {
                    if (full && float(kBrushSamples) / width <= 1.0f)
                        continue;
                    const CBrushSample* p = previous[full];
                    const CBrushSample* c = current[full];
                    CPaintCell want{}, got{};
                    float wantTaper = 0.0f, gotTaper = 0.0f;
                    ReferenceSample(table, p, c, along, across, width, &want, &wantTaper);
                    SampleBrushAt(table, p, c, along, across, width, &got, &gotTaper);
                    ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0)
                        << "width " << width << " across " << across << " along " << along << " full "
                        << full;
                    ASSERT_EQ(Bits(gotTaper), Bits(wantTaper)) << "width " << width << " across " << across
                                                               << " along " << along << " full " << full;
                }
}

// The mix by a double division (and by halving where the alphas are equal)
// against the 64-bit integer division it replaces: every pair of a table of
// edge alphas and channels, then random words.
TEST(BrushSampling, MixPixel64MatchesTheIntegerDivision)
{
    auto reference = [](const CPixel64& a, const CPixel64& b) -> CPixel64 {
        const uint32_t alphaA = a.GetAlpha(), alphaB = b.GetAlpha();
        if (alphaA && alphaB) {
            const uint64_t sum = uint64_t(alphaA) + alphaB;
            auto mean = [&](uint32_t p, uint32_t q) {
                return uint32_t((uint64_t(p) * alphaA + uint64_t(q) * alphaB) / sum);
            };
            return {uint32_t(sum / 2) << 16 | mean(a.GetRed(), b.GetRed()),
                    mean(a.GetGreen(), b.GetGreen()) << 16 | mean(a.GetBlue(), b.GetBlue())};
        }
        if (alphaA)
            return {(alphaA / 2) << 16 | a.GetRed(), a.gb};
        if (alphaB)
            return {(alphaB / 2) << 16 | b.GetRed(), b.gb};
        return {0, 0};
    };
    const uint32_t edges[] = {0, 1, 2, 3, 255, 256, 257, 32767, 32768, 65279, 65534, 65535};
    std::vector<CPixel64> pixels;
    for (const uint32_t alpha : edges)
        for (const uint32_t v : edges)
            for (const uint32_t w : {0u, 1u, 65535u})
                pixels.push_back({alpha << 16 | v, w << 16 | (65535 - v)});
    for (const CPixel64& a : pixels)
        for (const CPixel64& b : pixels)
            ASSERT_EQ(MixPixel64(a, b), reference(a, b))
                << std::hex << a.ar << ' ' << a.gb << ' ' << b.ar << ' ' << b.gb;
    std::mt19937 random(6464);
    for (int32_t i = 0; i < 2000000; ++i) {
        const CPixel64 a{uint32_t(random()), uint32_t(random())};
        CPixel64 b{uint32_t(random()), uint32_t(random())};
        // Random words rarely meet equal alphas; a quarter of the pairs do.
        if ((i & 3) == 0)
            b.ar = (a.ar & 0xFFFF0000u) | (b.ar & 0xFFFFu);
        ASSERT_EQ(MixPixel64(a, b), reference(a, b))
            << std::hex << a.ar << ' ' << a.gb << ' ' << b.ar << ' ' << b.gb;
    }
}
