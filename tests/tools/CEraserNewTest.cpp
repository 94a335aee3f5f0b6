/*
 * Checks how the eraser spends its strength on a cell. The amount grows with pressure squared and
 * with the brush's taper; it takes thickness first, and only the excess comes off alpha, wetness,
 * shine and finish, while the colour channels stay. Paint returns the changed cell and leaves its
 * argument alone, so one starting cell can be compared at several places. Pressure and segment
 * kind stay set on the probe between calls, so they must be set before the paint they are meant
 * for.
 */
#include <gtest/gtest.h>

#include "tests/tools/DryToolProbe.h"
#include "tests/tools/PropertyListCheck.h"
#include "tools/CEraserNew.h"

namespace {

struct EraserProbe : DryToolProbe<CEraserNew>
{
    EraserProbe() { SetPressure(1.0f, 1.0f); }
};

// The finish of 90 is well below the alpha and shine of 200, so it runs out first and shows
// whether each value stops at 0 by itself.
CPaintCell Cell(uint16_t thickness)
{
    CPaintCell cell{};
    cell.colour = 0xC8336699u;
    cell.thickness = thickness;
    cell.wetness = 40000;
    cell.shine = 200;
    cell.finish = 90;
    return cell;
}

} // namespace

TEST(CEraserNew, ThicknessGoesFirstThenThePaint)
{
    EraserProbe eraser;
    float taper = 0.0f;
    eraser.SampleTaper(0.5f, 20.0f, &taper, nullptr);
    struct Case
    {
        uint16_t thickness;
        float pressure;
    } cases[] = {{5000, 1.0f}, {300, 1.0f}, {100, 1.0f}, {0, 1.0f}, {0, 0.5f}, {0, 0.0f}, {65535, 1.0f}};
    for (const Case& c : cases) {
        eraser.SetPressure(c.pressure, c.pressure);
        const CPaintCell before = Cell(c.thickness);
        const CPaintCell out = eraser.Paint(before);
        // The added 280 lets the eraser work on a cell without thickness. With a taper of 1,
        // thickness 0 and pressure 0.5, 0.25 * 256 / 240 * 280 is about 74.7, so E = 75.
        const int32_t E = int32_t(
            std::trunc(c.pressure * c.pressure * taper * 256.0f / 240.0f * float(c.thickness + 280) + 0.5f));
        // The colour channels always stay.
        EXPECT_EQ(uint32_t(out.colour) & 0xFFFFFF, 0x336699u);
        // When E equals the thickness the cell takes the path below with X = 0: the thickness is
        // used up and nothing else changes. A cell of thickness 0 under no pressure goes the same
        // way.
        if (E < c.thickness) {
            // A thick cell loses thickness only.
            EXPECT_EQ(out.thickness, c.thickness - E) << c.thickness;
            EXPECT_EQ(out.colour.GetAlpha(), before.colour.GetAlpha());
            EXPECT_EQ(out.wetness, before.wetness);
            EXPECT_EQ(out.shine, before.shine);
            continue;
        }
        // A thin cell loses the excess from alpha, wetness, shine and finish.
        const int32_t X = E - c.thickness;
        EXPECT_EQ(out.thickness, 0);
        EXPECT_EQ(int32_t(out.colour.GetAlpha()), std::max(200 - X, 0)) << c.thickness << " " << c.pressure;
        EXPECT_EQ(out.wetness, 40000 - X);
        EXPECT_EQ(out.shine, std::max(200 - X, 0));
        EXPECT_EQ(out.finish, std::max(90 - X, 0));
    }
}

TEST(CEraserNew, ErasingGrowsWithPressureSquared)
{
    EraserProbe eraser;
    auto erased = [&eraser](float p) {
        eraser.SetPressure(p, p);
        // The ratio below is a quarter only while thickness remains at both pressures. A cell
        // scraped to 0 at full pressure would cap the loss at 60000 and spoil it.
        return 60000 - eraser.Paint(Cell(60000), 0, {0.5f, 0.5f}, 128).thickness;
    };
    EXPECT_NEAR(float(erased(0.5f)) / float(erased(1.0f)), 0.25f, 0.001f);
    EXPECT_EQ(erased(0.0f), 0);
}

TEST(CEraserNew, NothingOutsideTheDabCircle)
{
    EraserProbe eraser;
    eraser.mSegmentKind = kSegmentDab;
    const CPaintCell cell = Cell(0);
    // The last point is only just outside the circle: 0.25 + 0.0001 against 0.25.
    for (fCRPoint uv :
         {fCRPoint(0.0f, 0.0f), fCRPoint(1.0f, 1.0f), fCRPoint(0.9f, 0.9f), fCRPoint(0.0f, 0.5f - 0.01f)})
        if ((uv.x - 0.5f) * (uv.x - 0.5f) + (uv.y - 0.5f) * (uv.y - 0.5f) > 0.25f) {
            EXPECT_EQ(eraser.Paint(cell, 0, uv), cell) << uv.x << " " << uv.y;
        }
    EXPECT_LT(eraser.Paint(cell, 0, {0.5f, 0.5f}).colour.GetAlpha(), cell.colour.GetAlpha());
    // The rim is soft: less erased near the circle than at the centre.
    const int32_t centre = eraser.Paint(Cell(5000), 0, {0.5f, 0.5f}).thickness;
    // This point is 0.49 from the centre, still inside the circle of radius 0.5.
    const int32_t rim = eraser.Paint(Cell(5000), 0, {0.5f, 0.99f}).thickness;
    EXPECT_GT(rim, centre);
}

TEST(CEraserNew, EndsFadeInAndOut)
{
    EraserProbe eraser;
    const CPaintCell cell = Cell(5000);
    eraser.mSegmentKind = kSegmentFirst;
    // At the start g is about 0.002, so a hundredth of the amount.
    const int32_t start = cell.thickness - eraser.Paint(cell, 0, {0.0f, 0.5f}).thickness;
    const int32_t end = cell.thickness - eraser.Paint(cell, 0, {1.0f, 0.5f}).thickness;
    EXPECT_GT(start, 0);
    EXPECT_LT(start * 50, end);
    eraser.mSegmentKind = kSegmentLast;
    EXPECT_LT(eraser.Paint(cell, 0, {0.0f, 0.5f}).thickness, cell.thickness);
    // More thickness left at 0.9 than at 0.1 means the last segment erases less towards its end.
    EXPECT_GT(eraser.Paint(cell, 0, {0.9f, 0.5f}).thickness, eraser.Paint(cell, 0, {0.1f, 0.5f}).thickness);
}

TEST(CEraserNew, WidthTablesAndSettings)
{
    EraserProbe eraser;
    EXPECT_FLOAT_EQ(eraser.GetBrushWidth(1.0f), 0.51f * 99.0f + 1.0f);
    // At full pressure the width is 51.49. Without pressure the factor 1 - 0.5 / 1.4 is about
    // 0.643, which still leaves about 33.5.
    EXPECT_FLOAT_EQ(eraser.GetBrushWidth(0.0f), (1.0f - 0.5f / 1.4f) * 0.51f * 99.0f + 1.0f);
    EXPECT_FLOAT_EQ(eraser.mBrushTable[60].taper, 1.0f);
    EXPECT_LT(eraser.mBrushTable[0].taper, 0.01f);
    EXPECT_FLOAT_EQ(eraser.GetDabSpacing(24.0f), 3.0f);
    fCMemFile in;
    WriteSettingsRecord(in, kToolEraser, {FloatBits(0.1f)});
    // The record holds 0.1, and the read succeeds without changing the response from 0.5.
    ASSERT_EQ(eraser.ReadSettings(&in), kNoErr);
    EXPECT_FLOAT_EQ(eraser.GetProperty(kPropPressureResponse), 0.5f);
    ExpectPropertyList(eraser, {{kPropPressureSensitivity, kPropertySlider},
                                {kPropPressureResponse, kPropertySlider},
                                {kPropRestoreDefaults, kPropertyButton}});
}
