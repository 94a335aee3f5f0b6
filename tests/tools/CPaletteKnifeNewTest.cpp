// The knife's pick-up and per-cell rules.

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "painting/cells/CPaintCellNav.h"
#include "tests/tools/replay/ToolGolden.h"
#include "tools/CPaletteKnifeNew.h"

namespace {

class CKnifeProbe : public CPaletteKnifeNew
{
public:
    using CPaletteKnifeNew::mBrushTable;
    using CPaletteKnifeNew::mCurrentEdge;
    using CPaletteKnifeNew::mGrainMax;
    using CPaletteKnifeNew::mGrainMin;
    using CPaletteKnifeNew::mMirrored;
    using CPaletteKnifeNew::mPreviousEdge;
    using CPaletteKnifeNew::mPreviousGrainMax;
    using CPaletteKnifeNew::mPreviousGrainMin;
    using CPaletteKnifeNew::mSegmentKind;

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

// The knife painting its rows cell by cell through PaintCell, which samples the
// brush afresh for every cell and takes no shortcut for a clear blade.
class CKnifeByCells : public CKnifeProbe
{
public:
    void PaintRow(const sCellRow& row) override { CToolBase::PaintRow(row); }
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

// The knife's rows (one brush run and one set of row terms a quad, and the clear
// blade's shortcut) against its cell-by-cell painting, cell for cell: quads over
// bare paper, colour without thickness, wet and dry paint, with a clear blade
// (carrying thickness but no colour), a loaded one and one loaded on one edge,
// for both blades, every kind of segment and a mirrored brush; thin quads as the
// knife paints them, a wide one and a slanted one.
TEST(CPaletteKnifeNew, RowsMatchCellByCell)
{
    constexpr int32_t kW = 160, kH = 120;
    struct sQuad
    {
        fCRPoint a, b, c, d; // previous left and right, current left and right
    };
    const sQuad quads[] = {
        {{40.3f, 8.0f}, {40.3f, 110.0f}, {43.6f, 8.5f}, {43.6f, 110.5f}},
        {{20.0f, 15.0f}, {25.0f, 100.0f}, {70.0f, 12.0f}, {76.0f, 104.0f}},
        {{30.0f, 20.0f}, {110.0f, 90.0f}, {36.5f, 14.0f}, {116.0f, 83.0f}},
    };
    const int32_t kinds[] = {kSegmentOrdinary, kSegmentFirst, kSegmentLast, kSegmentAfterCorner, kSegmentDab};
    auto fill = [](CReplayCanvas& canvas, uint32_t seed) {
        std::mt19937 random(seed);
        CPaintCellNav& cells = *canvas.target.layerCells;
        for (int32_t y = 0; y < kH; ++y) {
            cells.MoveTo(0, y);
            for (int32_t x = 0; x < kW; ++x) {
                CPaintCell* cell = cells.NextCell(0);
                if (!cell)
                    continue;
                const uint32_t r = uint32_t(random());
                const int32_t kind = (x / 5 + y / 9 + int32_t(r & 1)) % 4;
                *cell = CPaintCell{};
                if (kind == 0)
                    continue; // bare paper
                cell->colour = (r & 0x00FFFFFFu) | ((kind == 1 ? (r >> 8) | 1u : 255u) << 24);
                cell->thickness = kind == 1 ? 0 : uint16_t(1 + (r >> 20) % 600);
                cell->wetness = kind == 2 ? 0xFFFF : 0;
                cell->shine = uint8_t(r >> 5);
                cell->finish = uint8_t(r >> 13);
            }
        }
        cells.Release();
    };
    std::mt19937 random(8401);
    int32_t cases = 0, clearCells = 0;
    for (int32_t mode = 0; mode < 2; ++mode)
        for (const sQuad& quad : quads)
            for (int32_t load = 0; load < 3; ++load)
                for (int32_t kind : kinds) {
                    CReplayCanvas fastCanvas, cellCanvas;
                    ASSERT_EQ(MakeWeaveCanvas(fastCanvas, kW, kH, 0.45f), kNoErr);
                    ASSERT_EQ(MakeWeaveCanvas(cellCanvas, kW, kH, 0.45f), kNoErr);
                    const uint32_t seed = uint32_t(random());
                    fill(fastCanvas, seed);
                    fill(cellCanvas, seed);
                    CKnifeProbe fast;
                    CKnifeByCells byCells;
                    CBrushSample previous[kBrushSamples], current[kBrushSamples];
                    for (int32_t i = 0; i < kBrushSamples; ++i)
                        for (CBrushSample* s : {&previous[i], &current[i]}) {
                            const uint32_t r = uint32_t(random());
                            // Clear: colour channels but no alpha; loaded: a few runs of colour.
                            const bool loaded = load == 1 || (load == 2 && s == &current[i]);
                            s->colour =
                                loaded ? 0xFF000000u | (0x102030u * uint32_t(i / 17 + 1)) : r & 0x00FFFFFFu;
                            s->load = uint16_t(r >> 3);
                            s->thickness = uint16_t((r >> 9) % 80);
                            s->shine = (r >> 2) & 0xFF;
                            s->finish = (r >> 11) & 0xFF;
                        }
                    for (CKnifeProbe* knife : {&fast, static_cast<CKnifeProbe*>(&byCells)}) {
                        knife->SetProperty(kPropKnifeMode, float(mode));
                        knife->mMirrored = kind == kSegmentAfterCorner ? 1 : 0;
                        knife->mSegmentKind = kind;
                        knife->mPreviousEdge.left = quad.a;
                        knife->mPreviousEdge.right = quad.b;
                        knife->mCurrentEdge.left = quad.c;
                        knife->mCurrentEdge.right = quad.d;
                        knife->mPreviousEdge.point.pressure = 0.45f;
                        knife->mCurrentEdge.point.pressure = 0.9f;
                        knife->mPreviousGrainMin = 30, knife->mPreviousGrainMax = 180;
                        knife->mGrainMin = 50, knife->mGrainMax = 220;
                        std::memcpy(knife->mPreviousEdge.samples, previous, sizeof previous);
                        std::memcpy(knife->mCurrentEdge.samples, current, sizeof current);
                    }
                    ASSERT_EQ(fast.RasterizeQuad(&fastCanvas.target, -1, fCRPoint()), kNoErr);
                    ASSERT_EQ(byCells.RasterizeQuad(&cellCanvas.target, -1, fCRPoint()), kNoErr);
                    CPaintCellNav& a = *fastCanvas.target.layerCells;
                    CPaintCellNav& b = *cellCanvas.target.layerCells;
                    auto at = [](CPaintCellNav& nav, int32_t x, int32_t y) {
                        const CPaintCell* cell = nav.MoveToCached(x, y);
                        return cell ? *cell : CPaintCell{};
                    };
                    int32_t changed = 0;
                    for (int32_t y = 0; y < kH; ++y)
                        for (int32_t x = 0; x < kW; ++x) {
                            const CPaintCell want = at(b, x, y);
                            const CPaintCell got = at(a, x, y);
                            ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0)
                                << "mode " << mode << " quad " << (&quad - quads) << " load " << load
                                << " kind " << kind << " cell " << x << "," << y;
                        }
                    a.Release();
                    b.Release();
                    ++cases;
                    if (load != 0)
                        continue;
                    // The clear blade does thin colour lying without thickness.
                    CReplayCanvas before;
                    ASSERT_EQ(MakeWeaveCanvas(before, kW, kH, 0.45f), kNoErr);
                    fill(before, seed);
                    CPaintCellNav& c = *before.target.layerCells;
                    for (int32_t y = 0; y < kH; ++y)
                        for (int32_t x = 0; x < kW; ++x) {
                            const CPaintCell was = at(c, x, y);
                            const CPaintCell now = at(a, x, y);
                            changed += std::memcmp(&was, &now, sizeof was) != 0;
                        }
                    c.Release();
                    a.Release();
                    clearCells += changed;
                }
    EXPECT_EQ(cases, 90);
    EXPECT_GT(clearCells, 0);
}
