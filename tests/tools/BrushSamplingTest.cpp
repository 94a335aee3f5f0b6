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

// The footprint's sums from a segment's running sums against the walk: the raw
// sums bit for bit, and SampleBrushFromSums against SampleBrushAt, over edges of
// bytes with clear and opaque runs, thickness and shine at the exactness bound, all
// empty, and edges beyond the bound (where the sums stand aside).
TEST(BrushSampling, PrefixSumsMatchTheFootprintWalk)
{
    std::mt19937 random(2084);
    auto word = [&random]() { return uint32_t(random()); };
    sBrushTableEntry table[kBrushSamples];
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (sBrushTableEntry& entry : table)
        entry.taper = unit(random);

    struct sEdges
    {
        const char* name;
        bool ready;
        CBrushSample previous[kBrushSamples], current[kBrushSamples];
    };
    std::vector<sEdges> sets(5);
    sets[0].name = "bytes", sets[0].ready = true;
    sets[1].name = "at the bound", sets[1].ready = true;
    sets[2].name = "empty", sets[2].ready = true;
    sets[3].name = "thick", sets[3].ready = false;
    sets[4].name = "full-word shine", sets[4].ready = false;
    for (int32_t i = 0; i < kBrushSamples; ++i)
        for (int32_t e = 0; e < 2; ++e) {
            CBrushSample& b = e ? sets[0].current[i] : sets[0].previous[i];
            // Clear runs, opaque runs and anything between, differing by edge.
            const int32_t run = (i / 9 + e) % 3;
            const uint32_t alpha = run == 0 ? 0u : run == 1 ? 255u : word() & 0xFF;
            b.colour = (alpha << 24) | (word() & 0x00FFFFFFu);
            b.load = uint16_t(word());
            b.thickness = uint16_t(word() % 4000);
            b.shine = word() & 0xFF;
            b.finish = word() & 0xFF;

            // Every field's total just below 2^29: 120 × 255 × 17544 and 120 × 4473924.
            CBrushSample& m = e ? sets[1].current[i] : sets[1].previous[i];
            m.colour = 0xFF000000u | (word() & 0x00FFFFFFu);
            m.thickness = uint16_t(17544 - (word() & 1));
            m.shine = 4473924u - (word() & 7);
            m.finish = 4473924u - (word() & 7);

            CBrushSample& t = e ? sets[3].current[i] : sets[3].previous[i];
            t = b;
            t.colour = 0xFF000000u | t.colour;
            t.thickness = uint16_t(0xFFFF - (word() & 0xFF));

            CBrushSample& w = e ? sets[4].current[i] : sets[4].previous[i];
            w = b;
            w.shine = i % 4 == 0 ? 0xFFFFFFFFu : word();
        }
    // sets[2] stays all zero.

    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Widths either side of one sample (120), 1.7 and 2 samples, where the sums
    // take over (kBrushSumsFrom), wider than the brush, odd and degenerate ones.
    std::vector<float> widths = {119.99999f, 120.0f,     120.00001f, 70.58823f, 70.588234f, 60.0f, 59.99999f,
                                 20.0f,      19.999998f, 20.000002f, 1.0f,      0.5f,       0.0f,  -3.0f,
                                 inf,        nan,        33.3f,      3.7f,      11.0f};
    std::vector<float> acrosses = {0.0f, 1.0f, 0.5f, 1e-7f, 0.9999999f, 1e-30f, -0.2f, 1.3f, nan};
    std::vector<float> alongs = {0.0f, 1.0f, 0.5f, 0.00196f, 0.998f, nan};
    std::uniform_real_distribution<float> anyWidth(1.0f, 130.0f), narrow(0.8f, 20.0f);
    for (int32_t i = 0; i < 30; ++i) {
        widths.push_back(anyWidth(random));
        widths.push_back(narrow(random));
        const float v = unit(random);
        // Both sides of a mirrored brush.
        acrosses.push_back(v);
        acrosses.push_back(1.0f - v);
        alongs.push_back(unit(random));
    }

    CBrushPrefixSums sums;
    for (const sEdges& set : sets) {
        sums.Build(set.previous, set.current);
        ASSERT_EQ(sums.Ready(), set.ready) << set.name;
        for (float width : widths)
            for (float across : acrosses) {
                const float n = float(kBrushSamples) / width;
                if (set.ready && !(n <= 1.0f)) {
                    // The raw sums, before the mix rounds them away.
                    CBrushPairAccumulator walk;
                    VisitBrushFootprint(across * 119.0f, n, [&](int32_t k, float w) {
                        walk.Add(set.current[k], set.previous[k], double(w));
                    });
                    const CBrushPairAccumulator read = sums.SumsOver(BrushFootprintOf(across * 119.0f, n));
                    using Pair = CBrushPairAccumulator::Pair;
                    const Pair CBrushPairAccumulator::*fields[] = {
                        &CBrushPairAccumulator::alpha,     &CBrushPairAccumulator::r,
                        &CBrushPairAccumulator::g,         &CBrushPairAccumulator::b,
                        &CBrushPairAccumulator::thickness, &CBrushPairAccumulator::shine,
                        &CBrushPairAccumulator::finish,    &CBrushPairAccumulator::weight};
                    for (size_t q = 0; q < std::size(fields); ++q)
                        for (int32_t lane = 0; lane < 2; ++lane)
                            ASSERT_EQ((walk.*fields[q])[lane], (read.*fields[q])[lane])
                                << set.name << " width " << width << " across " << across << " field " << q
                                << " lane " << lane;
                }
                // The linear read's integer blend is for byte-wide shine and finish.
                const bool wide = &set == &sets[1] || &set == &sets[4];
                for (float along : alongs) {
                    if (wide && n <= 1.0f)
                        break;
                    CPaintCell want{}, got{};
                    float wantTaper = 0.0f, gotTaper = 0.0f;
                    SampleBrushAt(table, set.previous, set.current, along, across, width, &want, &wantTaper);
                    SampleBrushFromSums(sums, table, set.previous, set.current, along, across, width, &got,
                                        &gotTaper);
                    ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0)
                        << set.name << " width " << width << " across " << across << " along " << along;
                    ASSERT_EQ(Bits(gotTaper), Bits(wantTaper))
                        << set.name << " width " << width << " across " << across << " along " << along;
                }
            }
    }
}

// The footprint's written-out walk (its first visit starting the sums, the
// clamped rounding by max and min, the builds for wider instruction sets) and the
// linear read's lanes against the scalar forms, where the painting tools meet them
// most: footprints of one to four samples and reads between two, at random places,
// over random brushes with clear samples, edges of the channels, thickness near
// its limit and full-word shine, and alongs that put the mix on a rounding tie,
// beyond the segment or NaN.
TEST(BrushSampling, NarrowFootprintsMatchTheScalarSums)
{
    std::mt19937 random(4242);
    auto word = [&random]() { return uint32_t(random()); };
    sBrushTableEntry table[kBrushSamples];
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (sBrushTableEntry& entry : table)
        entry.taper = unit(random);
    // Brushes of random words; of few values, so neighbours often agree and the
    // means are whole numbers that a mix by one half puts on a tie; and one of
    // samples alike on both edges.
    const uint8_t channelEdges[] = {0, 1, 127, 128, 254, 255};
    CBrushSample previous[3][kBrushSamples], current[3][kBrushSamples];
    for (int32_t i = 0; i < kBrushSamples; ++i)
        for (int32_t e = 0; e < 2; ++e) {
            CBrushSample& any = e ? current[0][i] : previous[0][i];
            any.colour = (word() % 4 == 0) ? (word() & 0x00FFFFFFu) : word();
            any.load = uint16_t(word());
            any.thickness = word() % 5 == 0 ? uint16_t(0xFFFF - (word() & 3)) : uint16_t(word());
            any.shine = word() % 7 == 0 ? word() : word() & 0xFF;
            any.finish = word() % 7 == 0 ? word() : word() & 0xFF;

            CBrushSample& few = e ? current[1][i] : previous[1][i];
            auto edge = [&]() { return uint32_t(channelEdges[word() % std::size(channelEdges)]); };
            // Runs of clear samples, on each edge at other places, so reads meet
            // a clear row, a clear corner and both rows painted.
            const uint32_t alpha = (i / 5) % 3 == e ? 0u : edge();
            few.colour = alpha << 24 | edge() << 16 | edge() << 8 | edge();
            few.thickness = uint16_t(edge() * 257);
            few.shine = edge();
            few.finish = edge();

            CBrushSample& alike = e ? current[2][i] : previous[2][i];
            alike = previous[1][(i / 4) * 4 % kBrushSamples];
        }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::uniform_real_distribution<float> place(-0.01f, 1.01f), samples(1.01f, 4.0f), part(0.2f, 1.0f);
    const float tieAlongs[] = {0.5f, 0.25f, 0.75f, 0.0f, 1.0f, -0.3f, 1.2f, nan};
    for (int32_t i = 0; i < 400000; ++i) {
        // The linear read's integer blend is for byte-wide shine and finish.
        const bool linear = i % 2 != 0;
        const int32_t set = linear ? 1 + (i / 2) % 2 : (i / 2) % 3;
        const float width = float(kBrushSamples) / (linear ? part(random) : samples(random));
        const float across = place(random);
        const float along = i % 4 == 0 ? tieAlongs[word() % std::size(tieAlongs)] : unit(random);
        CPaintCell want{}, got{};
        float wantTaper = 0.0f, gotTaper = 0.0f;
        ReferenceSample(table, previous[set], current[set], along, across, width, &want, &wantTaper);
        SampleBrushAt(table, previous[set], current[set], along, across, width, &got, &gotTaper);
        ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0)
            << "set " << set << " width " << width << " across " << across << " along " << along;
        ASSERT_EQ(Bits(gotTaper), Bits(wantTaper))
            << "set " << set << " width " << width << " across " << across << " along " << along;
    }
}
