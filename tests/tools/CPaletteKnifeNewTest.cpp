// The knife's pick-up and per-cell rules.

#include <gtest/gtest.h>

#include "tools/CPaletteKnifeNew.h"

namespace {

class CKnifeProbe : public CPaletteKnifeNew
{
public:
    using CPaletteKnifeNew::mBrushTable;
    using CPaletteKnifeNew::mCurrentEdge;
    using CPaletteKnifeNew::mGrainMax;
    using CPaletteKnifeNew::mGrainMin;
    using CPaletteKnifeNew::mPreviousEdge;
    using CPaletteKnifeNew::mPreviousGrainMax;
    using CPaletteKnifeNew::mPreviousGrainMin;

    CKnifeProbe()
    {
        mCurrentEdge.point.pressure = 1.0f;
        mPreviousEdge.point.pressure = 1.0f;
        mPreviousGrainMin = mPreviousGrainMax = mGrainMin = mGrainMax = 0;
    }
    // Every place of both edges carries the sample.
    void Load(const CBrushSample& s)
    {
        for (int32_t i = 0; i < kBrushSamples; ++i)
            mCurrentEdge.samples[i] = mPreviousEdge.samples[i] = s;
    }
};

CPaintCell Cell(uint32_t colour, uint16_t thickness, uint16_t wetness)
{
    CPaintCell cell{};
    cell.colour = colour;
    cell.thickness = thickness;
    cell.wetness = wetness;
    cell.shine = 90;
    return cell;
}

} // namespace

// An empty knife lays, fills and scrapes nothing, whatever it passes over.
TEST(CPaletteKnifeNew, EmptyKnifeChangesNothing)
{
    CKnifeProbe knife;
    const CPaintCell cells[] = {CPaintCell{}, Cell(0xFF4080C0, 300, 0xFFFF), Cell(0xFF4080C0, 300, 0)};
    for (const CPaintCell& before : cells)
        for (float across : {0.1f, 0.5f, 0.9f}) {
            CPaintCell cell = before;
            knife.PaintCell(&cell, 40, fCRPoint(0.5f, across), 256, 30.0f);
            EXPECT_EQ(cell, before) << across;
        }
}

// A loaded knife scrapes wet paint down to 5 units and leaves dry paint's height.
TEST(CPaletteKnifeNew, ScrapesOnlyWetCells)
{
    CKnifeProbe knife;
    knife.Load({0xFF204060, 0, 0, 200, 0});
    CPaintCell wet = Cell(0xFFC08040, 400, 0xFFFF), dry = Cell(0xFFC08040, 400, 0);
    knife.PaintCell(&wet, 0, fCRPoint(0.5f, 0.5f), 256, 30.0f);
    knife.PaintCell(&dry, 0, fCRPoint(0.5f, 0.5f), 256, 30.0f);
    EXPECT_EQ(wet.thickness, 5);
    EXPECT_EQ(dry.thickness, 400);
    EXPECT_EQ(dry.wetness, 0);
    // A knife carrying no thickness lays its colour where the surface stands
    // above the grain: on the dry paint, not in the scraped wet cell.
    EXPECT_EQ(uint32_t(wet.colour), 0xFFC08040u);
    EXPECT_NE(uint32_t(dry.colour), 0xFFC08040u);
}

// More than 32 units of carried thickness make the cell fully wet.
TEST(CPaletteKnifeNew, ThickCarriedPaintWetsTheCell)
{
    CKnifeProbe knife;
    knife.Load({0xFF204060, 0, 100, 200, 0});
    CPaintCell dry = Cell(0xFFC08040, 10, 0);
    knife.PaintCell(&dry, 0, fCRPoint(0.5f, 0.5f), 256, 30.0f);
    EXPECT_EQ(dry.wetness, 0xFFFF);
    EXPECT_GT(dry.thickness, 10);

    knife.Load({0xFF204060, 0, 30, 200, 0});
    CPaintCell thin = Cell(0xFFC08040, 10, 0);
    knife.PaintCell(&thin, 0, fCRPoint(0.5f, 0.5f), 256, 30.0f);
    EXPECT_EQ(thin.wetness, 0);
}

// Worked by hand for the middle place of the mode-0 blade at size 0.5 (profile
// 0.060045) and full pressure.
TEST(CPaletteKnifeNew, PickUpOffTheLayerAndFromWetPaint)
{
    CKnifeProbe knife;
    EXPECT_NEAR(knife.mBrushTable[59].profile, 0.060045f, 1e-5f);

    // Off the layer: keep(20000) = round(1200.9 × 0.7 × 1.2) = 1009 stays as the
    // thickness, the rest of the load in steps of 20, and the sample turns opaque.
    CBrushSample off{0x40102030, 1000, 0, 0, 0};
    knife.PickUpSample(nullptr, &off, 59);
    EXPECT_EQ(off.thickness, 1009);
    EXPECT_EQ(off.load, (20000 - 1009) / 20);
    EXPECT_EQ(uint32_t(off.colour), 0xFF102030u);

    // An empty place over wet paint 30 high: T = 2560, k = keep(2560) = 129, the
    // rest 2431 is loaded, and the place takes the cell's colour, opaque, and shine.
    CBrushSample empty{};
    const CPaintCell wet = Cell(0xFF4080C0, 30, 0xFFFF);
    knife.PickUpSample(&wet, &empty, 59);
    EXPECT_EQ(empty.thickness, 129);
    EXPECT_EQ(empty.load, 2431 / 20);
    EXPECT_EQ(uint32_t(empty.colour), 0xFF4080C0u);
    EXPECT_EQ(empty.shine, 90u);
}

TEST(CPaletteKnifeNew, BladeTablesByMode)
{
    CKnifeProbe knife;
    // Mode 0 is symmetric about the middle of the blade.
    for (int32_t i = 0; i < 60; ++i) {
        EXPECT_FLOAT_EQ(knife.mBrushTable[i].taper, knife.mBrushTable[119 - i].taper);
        EXPECT_FLOAT_EQ(knife.mBrushTable[i].profile, knife.mBrushTable[119 - i].profile);
    }
    // Mode 1 lays most at the far end and picks up most at the near end.
    knife.SetProperty(kPropKnifeMode, 1.0f);
    EXPECT_FLOAT_EQ(knife.mBrushTable[0].taper, 0.0f);
    EXPECT_FLOAT_EQ(knife.mBrushTable[0].profile, 0.95f);
    EXPECT_GT(knife.mBrushTable[119].taper, knife.mBrushTable[60].taper);
    EXPECT_LT(knife.mBrushTable[119].profile, knife.mBrushTable[60].profile);
}
