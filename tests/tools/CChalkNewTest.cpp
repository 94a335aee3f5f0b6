/*
 * Checks the chalk by painting single cells through a probe and comparing them with values the
 * test works out itself. The probe starts at full pressure on flat grain with a fixed seed, so
 * each test changes only what it studies. The random state lives in the tool and moves on as cells
 * are laid, so the number and order of Paint calls decide what later cells get.
 */
#include <gtest/gtest.h>

#include <random>

#include "tests/tools/DryToolProbe.h"
#include "tests/tools/PropertyListCheck.h"
#include "tools/CChalkNew.h"

namespace {

struct ChalkProbe : DryToolProbe<CChalkNew>
{
    ChalkProbe()
    {
        SetPressure(1.0f, 1.0f);
        SetGrain(0, 0);
        mRandom = CRandomState(1234, 5678);
    }
};

// The chalk's random generator from its formulas.
struct ReferenceRandom
{
    // Each half keeps its carry in the upper 16 bits: the low 16 are multiplied, the old upper 16
    // added back, and all sums wrap at 32 bits.
    uint32_t s0, s1;
    uint32_t Next()
    {
        s0 = 36969u * (s0 & 0xFFFF) + (s0 >> 16) + 214013u;
        s1 = 18000u * (s1 & 0xFFFF) + (s1 >> 16) + 0x9E3779B9u;
        // A draw is 0 to 65535, so (laid * r) >> 16 always comes out below a laid amount above 0.
        return (s0 ^ s1) & 0xFFFF;
    }
};

} // namespace

TEST(CChalkNew, EachLaidCellDrawsTheNextRandomShineAndFinish)
{
    ScopedToolHost host(0xFF506070u, 0.8f);
    ChalkProbe chalk;
    // The state must be copied before the first Paint, or the reference runs a step behind.
    ReferenceRandom reference{chalk.mRandom.mX, chalk.mRandom.mY};
    for (int32_t i = 0; i < 200; ++i) {
        const CPaintCell out = chalk.Paint({}, 0, {float(i % 10) / 10.0f, 0.5f});
        const uint32_t laid = out.colour.GetAlpha();
        // This has to hold before the reference steps: a cell that lays nothing draws no number,
        // and the two generators would part.
        ASSERT_GT(laid, 0u);
        const uint32_t r = reference.Next();
        // Into an empty cell the deposit copies what is laid.
        EXPECT_EQ(out.shine, (laid * r) >> 16);
        // The same draw serves shine and finish. With r = 65535, 0.8 * r rounds to 52428, and >> 8
        // leaves 204.
        EXPECT_EQ(out.finish, uint32_t(std::trunc(0.8f * float(r) + 0.5f)) >> 8);
        EXPECT_EQ(uint32_t(out.colour) & 0xFFFFFF, 0x506070u);
    }
    EXPECT_EQ(chalk.mRandom.mX, reference.s0);
    EXPECT_EQ(chalk.mRandom.mY, reference.s1);
}

TEST(CChalkNew, FixedSeedReproduces)
{
    ScopedToolHost host;
    ChalkProbe a, b, c;
    c.mRandom = CRandomState(1, 2);
    std::mt19937 random(5);
    int32_t differ = 0;
    for (int32_t i = 0; i < 500; ++i) {
        CPaintCell cell{};
        cell.colour = CPixel(random());
        cell.thickness = uint16_t(random() % 500);
        const fCRPoint uv(float(random() % 101) / 100.0f, float(random() % 101) / 100.0f);
        const CPaintCell x = a.Paint(cell, 0, uv), y = b.Paint(cell, 0, uv), z = c.Paint(cell, 0, uv);
        // Both tools share a seed and see the same calls, so they stay in step; a call made on
        // only one of them would break the match.
        ASSERT_EQ(x, y);
        differ += !(x == z);
    }
    EXPECT_GT(differ, 100);
}

TEST(CChalkNew, AlphaAtMost255AndNothingWhereTheAmountIsZero)
{
    std::mt19937 random(9);
    for (int32_t i = 0; i < 3000; ++i) {
        ChalkProbe chalk;
        chalk.SetPressure(float(random() % 101) / 100.0f, float(random() % 101) / 100.0f);
        const int32_t lo = int32_t(random() % 100);
        // The upper bound is lo plus 0 to 99, so the range may be flat but never reversed.
        chalk.SetGrain(lo, lo + int32_t(random() % 100));
        const CPaintCell out = chalk.Paint({}, int32_t(random() % 200), {0.5f, 0.5f});
        ASSERT_LE(out.colour.GetAlpha(), 255u);
    }
    // A single dab lays nothing at its rim: no random number is drawn there.
    ChalkProbe chalk;
    chalk.mSegmentKind = kSegmentDab;
    const CRandomState before = chalk.mRandom;
    CPaintCell cell{};
    cell.colour = 0x80FFFFFFu;
    cell.thickness = 300;
    // The point is 0.5 from the centre, exactly on the rim, and the whole cell must come back as
    // it was, its thickness included.
    EXPECT_EQ(chalk.Paint(cell, 0, {0.0f, 0.5f}), cell);
    EXPECT_EQ(chalk.mRandom.mX, before.mX);
    EXPECT_GT(chalk.Paint({}, 0, {0.5f, 0.5f}).colour.GetAlpha(), 0u);
}

TEST(CChalkNew, ScrapesThicknessAndKeepsItsSamples)
{
    ChalkProbe chalk;
    float taper = 0.0f;
    chalk.SampleTaper(0.5f, 20.0f, &taper, nullptr);
    chalk.SetPressure(0.5f, 0.5f);
    CPaintCell cell{};
    cell.thickness = 1000;
    // The scrape is linear in pressure here. With a taper of 1 it would be 0.4, taking 400 of the
    // 1000 units; the cap at 1 keeps thickness from going below 0.
    const float scrape = std::fmin(0.8f * 0.5f * taper, 1.0f);
    EXPECT_EQ(chalk.Paint(cell).thickness, 1000 - int32_t(std::trunc(1000.0f * scrape + 0.5f)));

    chalk.FillSamples(0xFF112233u);
    chalk.LoadBrush();
    // Loading must leave the samples as they were filled.
    EXPECT_EQ(uint32_t(chalk.mCurrentEdge.samples[5].colour), 0xFF112233u);
    EXPECT_EQ(chalk.PicksUpPaint(), 0);
    EXPECT_FLOAT_EQ(chalk.GetBrushWidth(1.0f), 0.5f * 72.5f + 2.5f);

    ExpectPropertyList(
        chalk, {{kPropPressureSensitivity, kPropertySlider}, {kPropRestoreDefaults, kPropertyButton}});
    fCMemFile out;
    ASSERT_EQ(chalk.WriteSettings(&out), kNoErr);
    EXPECT_EQ(out.Length(), 36);
}
