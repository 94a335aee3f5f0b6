#include <gtest/gtest.h>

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
};

} // namespace

TEST(CCrayonNew, BrushWidthAndTables)
{
    CrayonProbe crayon;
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
        CrayonProbe crayon;
        crayon.SetPressure(float(random() % 101) / 100.0f, float(random() % 101) / 100.0f);
        const int32_t lo = int32_t(random() % 100);
        crayon.SetGrain(lo, lo + int32_t(random() % 3 ? random() % 100 : 0));
        const CPaintCell out = crayon.Paint({}, int32_t(random() % 200),
                                            {float(random() % 101) / 100.0f, 0.5f}, int32_t(random() % 257));
        most = std::max(most, int32_t(out.colour.GetAlpha()));
    }
    EXPECT_EQ(most, 243);
}

TEST(CCrayonNew, ScrapesThicknessByTheFraction)
{
    struct Case
    {
        float pressure;
        uint16_t thickness;
    } cases[] = {{1.0f, 1000}, {1.0f, 65535}, {0.5f, 1000}, {0.0f, 1000}, {1.0f, 0}};
    for (const Case& c : cases) {
        CrayonProbe crayon;
        crayon.SetPressure(c.pressure, c.pressure);
        float w = 0.0f;
        crayon.SampleTaper(0.5f, 20.0f, &w, nullptr);
        const float scrape = std::fmin(0.8f * c.pressure * c.pressure * w, 1.0f);
        CPaintCell cell{};
        cell.colour = 0xFF808080u;
        cell.thickness = c.thickness;
        cell.wetness = 0xFFFF;
        const CPaintCell out = crayon.Paint(cell);
        EXPECT_EQ(out.thickness, c.thickness - int32_t(std::trunc(float(c.thickness) * scrape + 0.5f)))
            << c.pressure << " " << c.thickness;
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
    EXPECT_EQ(s.finish, uint32_t((255 * 180) >> 8));
    EXPECT_EQ(s.shine, uint32_t(((((255 * 25) >> 8) + 230) * 180) >> 8));
    // Empty samples simply take the colour.
    CrayonProbe clean;
    clean.FillSamples(0u);
    clean.LoadBrush();
    EXPECT_EQ(uint32_t(clean.mCurrentEdge.samples[0].colour), 0xFF0000FFu);
}

TEST(CCrayonNew, FirstSegmentPicksUpMoreStrongly)
{
    ScopedToolHost host(0xFF000000u);
    auto picked = [](int32_t kind) {
        CrayonProbe crayon;
        crayon.FillSamples(0xFF000000u);
        crayon.mSegmentKind = kind;
        crayon.SetPressure(0.5f, 0.5f);
        CPaintCell cell{};
        cell.colour = 0xFFFFFFFFu;
        CBrushSample sample = crayon.mCurrentEdge.samples[60];
        crayon.PickUpSample(&cell, &sample, 60);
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
    EXPECT_EQ(out.Length(), 36 + 4);
    fCMemFile in;
    WriteSettingsRecord(in, kToolCrayon, {FloatBits(0.9f)});
    ASSERT_EQ(crayon.ReadSettings(&in), kNoErr);
    EXPECT_FLOAT_EQ(crayon.GetProperty(kPropPressureResponse), 0.5f); // skipped
    crayon.SetProperty(kPropPressureResponse, 0.1f);
    crayon.SetProperty(kPropPressureSensitivity, 0.7f);
    EXPECT_FLOAT_EQ(crayon.GetProperty(kPropPressureResponse), 0.5f);
    EXPECT_FLOAT_EQ(crayon.GetProperty(kPropPressureSensitivity), 0.7f);
    ExpectPropertyList(crayon, {{kPropPressureSensitivity, kPropertySlider},
                                {kPropPressureResponse, kPropertySlider},
                                {kPropRestoreDefaults, kPropertyButton}});
}
