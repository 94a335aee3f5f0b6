// The brush sampled along a run of cells (CBrushSampleRun, the oil's and roller's
// row loops) against SampleBrushAt cell by cell: edges with clear, opaque and mixed
// runs, one edge clear, an evenly loaded brush (every field equal, or all but the
// thickness, as the oil's footprints mostly are), equal thickness or shine under
// differing colours, an even brush with full-word shine (left to the mix); runs
// that creep across one pair of samples, jump about and cross between the linear
// read and the footprint. And the oil's pick-up noise against LatticeNoise.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "tools/BrushSampleRun.h"
#include "tools/BrushSampling.h"
#include "tools/SegmentNoise.h"

namespace {

uint32_t Bits(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

struct sEdges
{
    const char* name;
    CBrushSample previous[kBrushSamples] = {};
    CBrushSample current[kBrushSamples] = {};
};

std::vector<sEdges> EdgeSets(std::mt19937& random)
{
    auto word = [&random]() { return uint32_t(random()); };
    std::vector<sEdges> sets(7);
    sets[0].name = "mixed runs";
    sets[1].name = "even load";
    sets[2].name = "previous edge clear";
    sets[3].name = "even but thickness";
    sets[4].name = "colour varies, rest even";
    sets[5].name = "sparse differences";
    sets[6].name = "even, full-word shine"; // footprints only
    const CBrushSample even = {0xC81F4E9Au, 1234, 3, 250, 128};
    for (int32_t i = 0; i < kBrushSamples; ++i)
        for (int32_t e = 0; e < 2; ++e) {
            auto at = [&](sEdges& set) -> CBrushSample& { return e ? set.current[i] : set.previous[i]; };
            CBrushSample& m = at(sets[0]);
            const int32_t run = (i / 5 + e) % 4;
            const uint32_t alpha = run == 0 ? 0u : run == 1 ? 255u : word() & 0xFF;
            m.colour = (alpha << 24) | (run == 3 ? 0x00123456u : word() & 0x00FFFFFFu);
            m.load = uint16_t(word());
            m.thickness = run == 3 ? 7 : uint16_t(word());
            m.shine = run == 3 ? 250 : word() & 0xFF;
            m.finish = word() & 0xFF;

            at(sets[1]) = even;
            at(sets[1]).load = uint16_t(word()); // the load is not sampled

            at(sets[2]) = m;
            if (!e)
                at(sets[2]).colour = word() & 0x00FFFFFFu;

            at(sets[3]) = even;
            at(sets[3]).thickness = uint16_t(word() & 3);

            at(sets[4]) = even;
            at(sets[4]).colour = 0xFF000000u | (word() & 0x00FFFFFFu);

            at(sets[5]) = even;
            if (word() % 9 == 0)
                at(sets[5]).colour = word();
            if (word() % 13 == 0)
                at(sets[5]).finish = word() & 0xFF;

            at(sets[6]) = at(sets[3]);
            at(sets[6]).shine = 0x80000000u + 7u;
        }
    return sets;
}

} // namespace

TEST(BrushSampleRun, MatchesSampleBrushAtCellByCell)
{
    std::mt19937 random(8484);
    sBrushTableEntry table[kBrushSamples];
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (sBrushTableEntry& entry : table)
        entry.taper = unit(random);
    const std::vector<sEdges> sets = EdgeSets(random);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Widths of the roller's range, either side of the linear read, and odd ones.
    const float widths[] = {400.0f, 201.5f, 120.0f, 119.99997f, 60.0f, 3.0f, 1e9f, nan};
    for (const sEdges& set : sets)
        for (float width : widths)
            for (int32_t run = 0; run < 40; ++run) {
                // The linear read's integer blend is for byte-wide shine and finish.
                if (&set == &sets[6] && float(kBrushSamples) / width <= 1.0f)
                    break;
                CBrushSampleRun brush(table, set.previous, set.current);
                // A row creeps across (a few fractions of a sample a cell) or jumps.
                float across = unit(random), along = unit(random);
                const float creep = (unit(random) - 0.5f) * 0.01f;
                for (int32_t cell = 0; cell < 64; ++cell) {
                    if (run % 4 == 3)
                        across = unit(random);
                    else
                        across += creep;
                    along += 0.17f;
                    if (along > 1.0f)
                        along -= 1.0f;
                    const float a = across < 0.0f ? 0.0f : across > 1.0f ? 1.0f : across;
                    const float u = run % 8 == 1 && cell % 5 == 0 ? (cell % 2 ? 1.0f : 0.0f) : along;
                    CPaintCell want{}, got{};
                    float wantTaper = 0.0f, gotTaper = 0.0f;
                    SampleBrushAt(table, set.previous, set.current, u, a, width, &want, &wantTaper);
                    brush.At(u, a, width, &got, &gotTaper);
                    ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0)
                        << set.name << " width " << width << " run " << run << " cell " << cell << " across "
                        << a << " along " << u;
                    ASSERT_EQ(Bits(gotTaper), Bits(wantTaper))
                        << set.name << " width " << width << " run " << run << " cell " << cell;
                }
            }
}

// The oil's pick-up noise read down one lattice column against LatticeNoise:
// edges of one column, a column change, a seed change, negative and wrapping
// coordinates, and reads that jump between rows and back.
TEST(LatticeColumnRun, MatchesLatticeNoise)
{
    std::mt19937 random(84084);
    CLatticeColumnRun run;
    CRandomState seed;
    for (int32_t edge = 0; edge < 200; ++edge) {
        if (edge % 50 == 0)
            seed.Step();
        const int32_t x = edge % 7 == 0 ? int32_t(random()) : int32_t(uint32_t(edge * 6) * 256u);
        const float scale = 20000.0f + float(random() % 40000);
        for (int32_t i = 0; i < kBrushSamples; ++i) {
            const int32_t y =
                i % 17 == 16 ? int32_t(random()) : int32_t(float(i) * scale) - (edge % 3) * 70000;
            ASSERT_EQ(run.At(seed.mX, x, y), LatticeNoise(&seed, x, y)) << "edge " << edge << " sample " << i;
        }
    }
}
