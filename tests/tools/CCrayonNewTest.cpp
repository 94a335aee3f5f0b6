/*
 * Holds the crayon to worked numbers for what it lays, scrapes, loads and picks up, and holds its
 * row code to a plain baseline bit for bit. In the row test, samples on both edges become terms
 * and runs through BuildSampleSums, are gathered into sums for a block of cells, and are then
 * mixed into colour, shine and finish. The terms describe the samples as they stood at the build,
 * so it must run again after the samples change. The random inputs come from fixed seeds, which
 * makes a failing round repeatable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "tests/tools/DryToolProbe.h"
#include "tests/tools/PropertyListCheck.h"
#include "tools/CCrayonNew.h"

namespace {

struct CrayonProbe : DryToolProbe<CCrayonNew>
{
    CrayonProbe()
    {
        SetPressure(1.0f, 1.0f);
        SetGrain(0, 0);
        FillSamples(0xFF2060A0u, 230, 0);
    }
    using CCrayonNew::BuildSampleSums;
    using CCrayonNew::mOneColour;
    using CCrayonNew::mOneColourPixel;
    using CCrayonNew::mSampleRuns;
    using CCrayonNew::mSampleTerms;
};

// Compares the bytes rather than the values: a NaN matches an identical NaN, which == would deny,
// and 0.0 differs from -0.0, which == would let pass.
bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Random samples on both edges: one colour on all of them or any colours (some
// without alpha), any shine and finish.
void RandomSamples(CrayonProbe& tool, std::mt19937& random, bool oneColour)
{
    // Drawn once for both edges, so that every sample can share it; about a quarter of the time
    // its alpha is cleared.
    const uint32_t colour = random() % 4 == 0 ? random() & 0x00FFFFFFu : random();
    for (CBrushSample* samples : {tool.mCurrentEdge.samples, tool.mPreviousEdge.samples})
        for (int32_t k = 0; k < kBrushSamples; ++k) {
            // Separate draws make it practically impossible for all samples to agree by chance,
            // which the row test needs when it expects mOneColour to be false.
            samples[k].colour = oneColour ? colour : (random() % 5 == 0 ? random() & 0x00FFFFFFu : random());
            samples[k].shine = random() & 0xFF;
            samples[k].finish = random() & 0xFF;
        }
}

// A run of cells across and beyond the brush: widths from under a sample to the
// whole brush, some along or across outside 0..1, and now and then NaN.
sCellRow RandomRow(std::mt19937& random)
{
    std::uniform_real_distribution<float> spread(-0.1f, 1.1f), width(0.5f, 300.0f);
    sCellRow row;
    // The count runs from 1 to kMaxCells, so a row is never empty.
    row.count = int32_t(random() % sCellRow::kMaxCells) + 1;
    for (int32_t i = 0; i < row.count; ++i) {
        row.uv[i] = fCRPoint(spread(random), spread(random));
        // 120 over a whole number gives widths such as 120, 60 or 40 exactly, values the even
        // spread would hardly ever hit.
        row.widths[i] = random() % 8 == 0 ? 120.0f / float(random() % 120 + 1) : width(random);
        if (random() % 64 == 0)
            row.uv[i].y = std::nanf("");
        if (random() % 64 == 0)
            row.widths[i] = std::nanf("");
    }
    return row;
}

} // namespace

TEST(CCrayonNew, BrushWidthAndTables)
{
    CrayonProbe crayon;
    // This is 36.25 + 2.5 = 38.75 at full pressure. With none, the first part shrinks to four
    // fifths, 29 + 2.5 = 31.5, so the brush never narrows to nothing.
    EXPECT_FLOAT_EQ(crayon.GetBrushWidth(1.0f), 50.0f / 50.0f * 0.5f * 72.5f + 2.5f);
    EXPECT_FLOAT_EQ(crayon.GetBrushWidth(0.0f), 40.0f / 50.0f * 0.5f * 72.5f + 2.5f);
    EXPECT_FLOAT_EQ(crayon.mBrushTable[60].taper, 0.9025f);
    EXPECT_NEAR(crayon.mBrushTable[0].taper, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(crayon.GetDabSpacing(8.0f), 2.6f);
}

TEST(CCrayonNew, FlatGrainLaysWhereverTheBrushHasPaint)
{
    // hi = lo: the height in the grain is -0.05, so even light pressure lays colour.
    for (float pressure : {0.1f, 0.3f, 1.0f}) {
        CrayonProbe crayon;
        crayon.SetPressure(pressure, pressure);
        crayon.SetGrain(40, 40);
        for (int32_t weight : {0, 40, 90})
            EXPECT_GT(crayon.Paint({}, weight).colour.GetAlpha(), 0u) << pressure << " " << weight;
    }
}

TEST(CCrayonNew, LightPressureCatchesOnlyTheTopsOfTheGrain)
{
    CrayonProbe crayon;
    ExpectLightPressureCatchesOnlyTheTops(crayon, 100);
}

TEST(CCrayonNew, LaidAlphaNeverExceeds243)
{
    std::mt19937 random(11);
    int32_t most = 0;
    for (int32_t i = 0; i < 5000; ++i) {
        // A fresh crayon each round keeps earlier strokes from affecting the result.
        CrayonProbe crayon;
        crayon.SetPressure(float(random() % 101) / 100.0f, float(random() % 101) / 100.0f);
        const int32_t lo = int32_t(random() % 100);
        // About a third of the rounds get hi = lo, the flat grain; the rest get a range up to 99
        // wide.
        crayon.SetGrain(lo, lo + int32_t(random() % 3 ? random() % 100 : 0));
        const CPaintCell out = crayon.Paint({}, int32_t(random() % 200),
                                            {float(random() % 101) / 100.0f, 0.5f}, int32_t(random() % 257));
        most = std::max(most, int32_t(out.colour.GetAlpha()));
    }
    // Equality checks both sides: no round may pass 243, and at least one must reach it, so a
    // crayon that lays too little fails as well.
    EXPECT_EQ(most, 243);
}

TEST(CCrayonNew, ScrapesThicknessByTheFraction)
{
    struct Case
    {
        // The cases include the largest thickness a cell can hold, a cell with nothing to scrape,
        // and a crayon without pressure, which must leave the thickness alone.
        float pressure;
        uint16_t thickness;
    } cases[] = {{1.0f, 1000}, {1.0f, 65535}, {0.5f, 1000}, {0.0f, 1000}, {1.0f, 0}};
    for (const Case& c : cases) {
        CrayonProbe crayon;
        crayon.SetPressure(c.pressure, c.pressure);
        float w = 0.0f;
        crayon.SampleTaper(0.5f, 20.0f, &w, nullptr);
        // Pressure counts squared, so half pressure scrapes a quarter as much. With p = 0.5 and w
        // = 0.9 the fraction is 0.18, which takes 180 of 1000 units and leaves 820.
        const float scrape = std::fmin(0.8f * c.pressure * c.pressure * w, 1.0f);
        CPaintCell cell{};
        cell.colour = 0xFF808080u;
        cell.thickness = c.thickness;
        cell.wetness = 0xFFFF;
        const CPaintCell out = crayon.Paint(cell);
        EXPECT_EQ(out.thickness, c.thickness - int32_t(std::trunc(float(c.thickness) * scrape + 0.5f)))
            << c.pressure << " " << c.thickness;
        // Wetness must fall even where the thickness is 0, so drying does not depend on there
        // being something to scrape.
        if (c.pressure > 0.0f) {
            EXPECT_LT(out.wetness, 0xFFFF);
        }
    }
}

TEST(CCrayonNew, LoadingKeepsATraceOfWhatTheSamplesCarried)
{
    ScopedToolHost host(0xFF0000FFu, 1.0f);
    CrayonProbe crayon;
    crayon.FillSamples(0xFFFF0000u, 0, 0);
    crayon.LoadBrush();
    const CBrushSample& s = crayon.mCurrentEdge.samples[30];
    // About 70 % of the red stays over the blue.
    EXPECT_GT(s.colour.GetRed(), 200u);
    EXPECT_GT(s.colour.GetBlue(), 40u);
    EXPECT_EQ(s.colour.GetAlpha(), 255u);
    EXPECT_EQ(s.load, 0);
    EXPECT_EQ(s.thickness, 0);
    // What is laid is scaled by 180/256, about 0.7: 255 * 180 >> 8 is 179.
    EXPECT_EQ(s.finish, uint32_t((255 * 180) >> 8));
    // Here 255 * 25 >> 8 gives 24, 24 + 230 is 254, and 254 * 180 >> 8 is 178. Each shift drops
    // its fraction, so the order of the steps matters.
    EXPECT_EQ(s.shine, uint32_t(((((255 * 25) >> 8) + 230) * 180) >> 8));
    // Empty samples simply take the colour.
    CrayonProbe clean;
    // With alpha 0 there is no old colour to keep, so the result is exactly the host's blue and
    // not a blend.
    clean.FillSamples(0u);
    clean.LoadBrush();
    EXPECT_EQ(uint32_t(clean.mCurrentEdge.samples[0].colour), 0xFF0000FFu);
}

TEST(CCrayonNew, FirstSegmentPicksUpMoreStrongly)
{
    ScopedToolHost host(0xFF000000u);
    auto picked = [](int32_t kind) {
        // Each call builds its own crayon, so one segment kind cannot leave paint behind for the
        // next.
        CrayonProbe crayon;
        crayon.FillSamples(0xFF000000u);
        crayon.mSegmentKind = kind;
        crayon.SetPressure(0.5f, 0.5f);
        CPaintCell cell{};
        cell.colour = 0xFFFFFFFFu;
        // A copy is picked up into, leaving the tool's own sample as filled.
        CBrushSample sample = crayon.mCurrentEdge.samples[60];
        crayon.PickUpSample(&cell, &sample, 60);
        // The sample starts black and the cell is white, so the red channel directly measures how
        // much was picked up.
        return int32_t(sample.colour.GetRed());
    };
    EXPECT_GT(picked(kSegmentOrdinary), 0);
    EXPECT_GT(picked(kSegmentFirst), picked(kSegmentOrdinary));
}

TEST(CCrayonNew, SettingsPartAndProperties)
{
    CrayonProbe crayon;
    fCMemFile out;
    ASSERT_EQ(crayon.WriteSettings(&out), kNoErr);
    // The crayon writes four bytes more than the 36 the chalk writes.
    EXPECT_EQ(out.Length(), 36 + 4);
    fCMemFile in;
    // The record carries 0.9 for the response. Reading must succeed and still leave 0.5 in place.
    WriteSettingsRecord(in, kToolCrayon, {FloatBits(0.9f)});
    ASSERT_EQ(crayon.ReadSettings(&in), kNoErr);
    EXPECT_FLOAT_EQ(crayon.GetProperty(kPropPressureResponse), 0.5f); // skipped
    // The response stays at 0.5 after this call, while the sensitivity takes its new value.
    crayon.SetProperty(kPropPressureResponse, 0.1f);
    crayon.SetProperty(kPropPressureSensitivity, 0.7f);
    EXPECT_FLOAT_EQ(crayon.GetProperty(kPropPressureResponse), 0.5f);
    EXPECT_FLOAT_EQ(crayon.GetProperty(kPropPressureSensitivity), 0.7f);
    ExpectPropertyList(crayon, {{kPropPressureSensitivity, kPropertySlider},
                                {kPropPressureResponse, kPropertySlider},
                                {kPropRestoreDefaults, kPropertyButton}});
}

// The row loop's sums and mixes, four cells at a time, against the baseline and
// the one-cell mix to the bit, on every path: colour or shine and finish alone,
// ready or not, mirrored, cells off the sums' reach, runs of any length.
TEST(CCrayonNew, RowSumsAndMixesMatchTheBaseline)
{
    std::mt19937 random(84);
    CrayonProbe tool;
    int32_t offReachSeen = 0, oneColourSeen = 0;
    for (int32_t round = 0; round < 300; ++round) {
        const bool oneColour = round % 3 == 0;
        RandomSamples(tool, random, oneColour);
        // Must follow RandomSamples: gathering reads only the terms and runs built here, so
        // without it the round would test the previous samples.
        tool.BuildSampleSums();
        ASSERT_EQ(tool.mOneColour, oneColour);
        oneColourSeen += tool.mOneColour;
        const sCellRow row = RandomRow(random);
        // Every 17th round is not ready. Since 3 and 17 share no factor, that falls on one-colour
        // rounds (0, 51) as well as mixed ones (17, 34).
        const bool mirrored = random() % 2 == 0, ready = round % 17 != 0;
        for (int32_t start = 0; start < row.count; start += sCrayonSums::kCells) {
            const int32_t count = std::min(row.count - start, sCrayonSums::kCells);
            // Rounds the count up to whole groups of four: 5 cells give (5 + 3) & ~3 = 8 lanes.
            // The spare lanes must match the baseline too, but their off flags are not compared.
            const int32_t lanes = (count + 3) & ~3;
            for (const bool colour : {true, false}) {
                sCrayonSums fast, slow;
                bool fastOff[sCrayonSums::kCells], slowOff[sCrayonSums::kCells];
                GatherCrayonSums(tool.mSampleTerms, tool.mSampleRuns, row, start, count, mirrored, ready,
                                 colour, &fast, fastOff);
                GatherCrayonSumsBaseline(tool.mSampleTerms, tool.mSampleRuns, row, start, count, mirrored,
                                         ready, colour, &slow, slowOff);
                for (int32_t i = 0; i < lanes; ++i) {
                    if (i < count) {
                        ASSERT_EQ(fastOff[i], slowOff[i]) << "cell " << start + i;
                        offReachSeen += fastOff[i];
                    }
                    ASSERT_TRUE(SameBits(fast.weight[i], slow.weight[i])) << "cell " << start + i;
                    ASSERT_TRUE(SameBits(fast.t[i], slow.t[i])) << "cell " << start + i;
                    // Without colour, sums 0 to 7 are left out of the comparison and only 8 to 11
                    // have to agree.
                    for (int32_t q = colour ? 0 : 8; q < 12; ++q)
                        ASSERT_TRUE(SameBits(fast.q[q][i], slow.q[q][i]))
                            << "cell " << start + i << " sum " << q;
                }
                // Mixing needs the colour sums, so the pass without them ends here.
                if (!colour)
                    continue;
                CPaintCell mixed[sCrayonSums::kCells];
                const CPixel one = tool.mOneColourPixel;
                // When all samples share a colour the mix is handed that colour. The result must
                // still equal the one-cell mix, which works from the sums alone.
                MixCrayonSums(fast, count, tool.mOneColour ? &one : nullptr, mixed);
                for (int32_t i = 0; i < count; ++i) {
                    const CPaintCell expected = MixCrayonSumsAt(fast, i);
                    ASSERT_EQ(uint32_t(mixed[i].colour), uint32_t(expected.colour)) << "cell " << start + i;
                    ASSERT_EQ(mixed[i].shine, expected.shine) << "cell " << start + i;
                    ASSERT_EQ(mixed[i].finish, expected.finish) << "cell " << start + i;
                }
                // The full mix of the same sums, whatever the colours.
                MixCrayonSums(fast, count, nullptr, mixed);
                for (int32_t i = 0; i < count; ++i)
                    ASSERT_EQ(uint32_t(mixed[i].colour), uint32_t(MixCrayonSumsAt(fast, i).colour));
            }
        }
    }
    // These counts guard the test itself: had no cell been off reach or no round of one colour,
    // the comparisons would pass without touching those paths.
    EXPECT_GT(offReachSeen, 0);
    EXPECT_GT(oneColourSeen, 0);
}

// The cell terms four cells at a time against the one-cell baseline, to the bit:
// any along (some outside 0..1 or NaN), tapers up to over 1 and below 0, NaN,
// grain ranges flat and wide, pressure rising or falling.
TEST(CCrayonNew, CellTermsMatchTheBaseline)
{
    std::mt19937 random(1984);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), wide(-0.2f, 1.3f);
    int32_t laidSeen = 0;
    for (int32_t round = 0; round < 400; ++round) {
        sCrayonRowTerms terms;
        terms.p0 = unit(random);
        // The change in pressure is an end value less p0, so the end stays within 0..1: p0 = 0.8
        // and an end of 0.3 give -0.5.
        terms.dp = unit(random) - terms.p0;
        terms.previousMin = int32_t(random() % 200);
        // The previous range is flat every fifth round and the current one every seventh, so every
        // 35th round has both flat.
        terms.previousMax = terms.previousMin + (round % 5 == 0 ? 0 : int32_t(random() % 400));
        terms.grainMin = int32_t(random() % 200);
        terms.grainMax = terms.grainMin + (round % 7 == 0 ? 0 : int32_t(random() % 400));
        const float response = round % 11 == 0 ? 1.0f : unit(random);
        // A response of 1 gives soft = 0 and most = 255; a response near 0 gives about 0.2 and
        // 230.
        terms.soft = 0.2f * (1.0f - response);
        terms.most = 25.0f * response + 230.0f;
        const int32_t count = int32_t(random() % sCrayonSums::kCells) + 1;
        CPaintCell brushes[sCrayonSums::kCells] = {};
        float w[sCrayonSums::kCells];
        fCRPoint uv[sCrayonSums::kCells];
        int32_t coverage[sCrayonSums::kCells], weights[sCrayonSums::kCells];
        for (int32_t i = 0; i < count; ++i) {
            brushes[i].colour = CPixel(uint32_t(random()));
            w[i] = random() % 32 == 0 ? std::nanf("") : wide(random);
            uv[i] = fCRPoint(random() % 32 == 0 ? std::nanf("") : wide(random), unit(random));
            coverage[i] = int32_t(random() % 257);
            // The weights run from -50 to 649 and the grain ranges lie within 0 to 598, so cells
            // fall below, inside and above them.
            weights[i] = int32_t(random() % 700) - 50;
        }
        int32_t amountFast[sCrayonSums::kCells], amountSlow[sCrayonSums::kCells];
        int32_t laidFast[sCrayonSums::kCells], laidSlow[sCrayonSums::kCells];
        float scrapeFast[sCrayonSums::kCells], scrapeSlow[sCrayonSums::kCells];
        CrayonCellTerms(terms, brushes, w, uv, coverage, weights, count, amountFast, scrapeFast, laidFast);
        CrayonCellTermsBaseline(terms, brushes, w, uv, coverage, weights, count, amountSlow, scrapeSlow,
                                laidSlow);
        for (int32_t i = 0; i < count; ++i) {
            ASSERT_EQ(amountFast[i], amountSlow[i]) << "round " << round << " cell " << i;
            ASSERT_EQ(laidFast[i], laidSlow[i]) << "round " << round << " cell " << i;
            // A byte comparison, because a NaN scrape would never equal itself.
            ASSERT_EQ(std::memcmp(&scrapeFast[i], &scrapeSlow[i], sizeof(float)), 0)
                << "round " << round << " cell " << i;
            laidSeen += laidSlow[i] > 0;
        }
    }
    EXPECT_GT(laidSeen, 100);
}
