/*
 * Checks the pencil tool in three ways: against formulas worked out in the tests, through its
 * settings and properties, and by replaying a whole stroke on a canvas and counting the rows it
 * painted. The lean links much of it: it widens the brush, reshapes the taper table, weakens the
 * deposit and lets the edge turn. The looped cases build a new tool each time, so no setting
 * carries over from one to the next. Tests that compare a painted cell create a ScopedToolHost
 * first, since the deposit takes its colour and finish from there, and set the pressure before
 * calling Paint.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/FakeClock.h"
#include "tests/tools/DryToolProbe.h"
#include "tests/tools/PropertyListCheck.h"
#include "tests/tools/replay/StrokeReplay.h"
#include "tools/CPencilNew.h"

namespace {

// Opens two members so that a test can set the lean or the flag directly, without passing through
// SetProperty.
struct PencilProbe : DryToolProbe<CPencilNew>
{
    using CPencilNew::mLean;
    using CPencilNew::mModeFlag;
};

// The laid alpha over flat grain (depth 0) at the middle of an ordinary segment,
// from the formulas: colour alpha 255, coverage 256, pressure response 0.5.
int32_t ExpectedFlatAlpha(float taper, float pressure, float lean, float size)
{
    // The response is full from pressure 0.8 on; 0.4 gives 0.5.
    const float p = std::fmin(pressure * 1.25f, 1.0f);
    // Rounded at 8 fractional bits and then cut to a whole number, so a half goes down: taper 0.5
    // gives 32640 >> 8 = 127, not 128. The deposit test compares exactly, so this order matters.
    const int32_t a8 = int32_t(std::trunc(255.0f * taper * 256.0f + 0.5f)) >> 8;
    const float t = p * taper;
    const float k = t * (1.0f - 0.3f * lean);
    float a = t * float(a8) * k;
    // The factor is 8 × 0.1 + 0.2 = 1 at size 0.1, so the deposit has no jump there; at size 0.01
    // it is down to 0.28.
    if (size <= 0.1f)
        a *= 8.0f * size + 0.2f;
    // For pressures from 0 up pf lies between 0.2 and 0.4, so the division in the next step never
    // meets zero.
    const float pf = 0.2f * p + 0.2f;
    a = a + 0.5f * a * (pf - (0.0f - 0.9f * t) / pf - 1.0f);
    // Worked through for pressure 0.4, taper 1, lean 0 and size 0.5: p = t = 0.5, a = 0.5 × 255 ×
    // 0.5 = 63.75, pf = 0.3, the bracket is 0.3 + 1.5 - 1 = 0.8, so a becomes 63.75 × 1.4 = 89.25
    // and the result 89. At full pressure the same steps reach about 465, which is why the clamp
    // is needed.
    const int32_t r = int32_t(std::trunc(a + 0.5f));
    return r < 0 ? 0 : r > 255 ? 255 : r;
}

} // namespace

// The widths follow (6 × size + 2 + 0.3 × pressure) × (1 + 2 × lean / 0.75), where the lean part
// stops growing at 0.75. The last case is (6 + 2 + 0.3) × 3 = 24.9.
TEST(CPencilNew, BrushWidth)
{
    struct Case
    {
        float size, lean, pressure, width;
    } cases[] = {
        {0.5f, 0.0f, 1.0f, 5.3f},                       // 6 × 0.5 + 0.3 + 2
        {0.05f, 0.0f, 0.0f, 2.6f},                      // size below 0.1 counts as 0.1
        {0.5f, 0.5f, 0.0f, 5.0f * (1.0f + 1.3333334f)}, // widens with the lean
        {0.5f, 0.75f, 0.0f, 15.0f},                     // three times from 0.75 on
        {1.0f, 1.0f, 1.0f, 24.9f},
    };
    for (const Case& c : cases) {
        PencilProbe pencil;
        pencil.SetSize(c.size);
        pencil.mLean = c.lean;
        EXPECT_NEAR(pencil.GetBrushWidth(c.pressure), c.width, 1e-4f) << c.size << " " << c.lean;
    }
}

TEST(CPencilNew, TaperFollowsTheLean)
{
    PencilProbe pencil;
    // The strict comparison keeps the first of several equal peaks. On a flat top it would only
    // name the left end, so the flat profile at lean 1 is checked by value instead.
    auto peak = [&pencil] {
        int32_t at = 0;
        for (int32_t i = 0; i < kBrushSamples; ++i)
            if (pencil.mBrushTable[i].taper > pencil.mBrushTable[at].taper)
                at = i;
        return at;
    };
    EXPECT_EQ(peak(), 60);
    EXPECT_FLOAT_EQ(pencil.mBrushTable[0].taper, 0.2f);
    EXPECT_FLOAT_EQ(pencil.mBrushTable[60].taper, 1.0f);
    pencil.SetProperty(kPropLean, 0.5f); // peak at 60 - 32
    EXPECT_EQ(peak(), 28);
    pencil.SetProperty(kPropLean, 1.0f); // a flat 0.5 between ramps
    EXPECT_FLOAT_EQ(pencil.mBrushTable[12].taper, 0.8f * 0.5f + 0.2f);
    EXPECT_FLOAT_EQ(pencil.mBrushTable[60].taper, 0.8f * 0.5f + 0.2f);
    EXPECT_FLOAT_EQ(pencil.mBrushTable[0].taper, 0.2f);
}

TEST(CPencilNew, DepositOverFlatGrain)
{
    ScopedToolHost host(0xFF204060u, 0.5f);
    struct Case
    {
        float size, lean, pressure;
    } cases[] = {
        {0.5f, 0.0f, 1.0f}, {0.5f, 0.0f, 0.4f},  {0.5f, 0.6f, 1.0f},  {0.2f, 0.0f, 0.7f},
        {0.1f, 0.0f, 1.0f}, {0.05f, 0.0f, 1.0f}, {0.01f, 0.3f, 0.9f}, {0.11f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        PencilProbe pencil;
        pencil.SetSize(c.size);
        pencil.SetProperty(kPropLean, c.lean);
        pencil.SetPressure(c.pressure, c.pressure);
        pencil.SetGrain(50, 50);
        float taper = 0.0f;
        // The taper is read back from the tool, because setting the lean has reshaped its table.
        // The expected alpha thus tests the deposit formula alone, and matches exactly only while
        // Paint reads the same taper.
        pencil.SampleTaper(0.5f, 20.0f, &taper, nullptr);
        // Painting on an empty cell leaves the deposit's own alpha, with no older paint mixed in.
        const CPaintCell cell = pencil.Paint({});
        // GetSize, not c.size, so that a size limited by SetSize enters the formula as the tool
        // holds it.
        const int32_t alpha = ExpectedFlatAlpha(taper, c.pressure, c.lean, pencil.GetSize());
        EXPECT_EQ(int32_t(cell.colour.GetAlpha()), alpha) << c.size << " " << c.lean << " " << c.pressure;
        if (alpha > 0) {
            EXPECT_EQ(uint32_t(cell.colour) & 0xFFFFFF, 0x204060u);
            EXPECT_EQ(cell.finish, 128);                   // round(0.5 × 255)
            EXPECT_EQ(cell.shine, (128 * 105 >> 8) + 150); // the pencil's graphite sheen
        }
    }
    // The thinnest pencil is also the faintest: 8 × 0.05 + 0.2 of the 0.1 deposit.
    PencilProbe a, b;
    a.SetSize(0.1f);
    b.SetSize(0.05f);
    for (PencilProbe* p : {&a, &b}) {
        // Light pressure keeps both alphas below 255. At full pressure both would be clamped to
        // 255 and the ratio would read 1 instead of 0.6.
        p->SetPressure(0.4f, 0.4f);
        p->SetGrain(0, 0);
    }
    const float ratio = float(b.Paint({}).colour.GetAlpha()) / float(a.Paint({}).colour.GetAlpha());
    EXPECT_NEAR(ratio, 0.6f / 1.0f, 0.02f);
}

TEST(CPencilNew, GrainDepthDecidesWhereGraphiteLands)
{
    ScopedToolHost host;
    PencilProbe pencil;
    ExpectLightPressureCatchesOnlyTheTops(pencil, 200);
}

TEST(CPencilNew, FlattensPaintNeverBelowZero)
{
    ScopedToolHost host;
    for (uint16_t thickness : {0, 1, 50, 1000, 30000, 65535}) {
        for (float pressure : {0.2f, 1.0f}) {
            PencilProbe pencil;
            pencil.SetPressure(pressure, pressure);
            CPaintCell cell{};
            cell.colour = 0xFF808080u;
            cell.thickness = thickness;
            cell.wetness = 0xFFFF;
            const CPaintCell out = pencil.Paint(cell);
            // Thickness is unsigned, so a subtraction gone below zero would show up as a huge
            // value here. Thin paint tests this hardest: by the formula at the end of this test,
            // full pressure at taper 1 takes about 300 from a thickness of 1.
            EXPECT_LE(out.thickness, thickness);
            if (thickness > 0 && pressure == 1.0f) {
                EXPECT_LT(out.thickness, thickness) << thickness;
            }
            // The graphite dries what it covers.
            EXPECT_LT(out.wetness, 0xFFFF);
        }
    }
    // Full pressure over the thickest paint flattens it to nothing, not by a
    // wrapped amount.
    PencilProbe pencil;
    pencil.SetPressure(1.0f, 1.0f);
    CPaintCell cell{};
    cell.thickness = 65535;
    const CPaintCell out = pencil.Paint(cell);
    float taper = 0.0f;
    pencil.SampleTaper(0.5f, 20.0f, &taper, nullptr);
    // At taper 1 this is about 70203, more than the 65535 there is, so 0 is expected; wrapped to
    // 16 bits it would be 60868. Below a taper of about 0.934 some paint remains and the second
    // branch applies.
    const double flatten = 256.0 * taper / 240.0 * (65535 + 280);
    EXPECT_EQ(out.thickness, flatten >= 65535 ? 0 : 65535 - int32_t(flatten + 0.5));
}

// Both limits are exclusive: a lean of 0.1 and an altitude of 0.95 do not turn the edge yet, while
// 0.94 with enough lean does.
TEST(CPencilNew, LeaningEdgeOnlyWhenTiltedAndLeaning)
{
    struct Case
    {
        float lean, altitude;
        bool turns;
    } cases[] = {
        {0.0f, 0.5f, false}, {0.1f, 0.5f, false}, {0.5f, 0.95f, false},
        {0.5f, 1.0f, false}, {0.5f, 0.94f, true},
    };
    for (const Case& c : cases) {
        PencilProbe pencil;
        pencil.mLean = c.lean;
        // Mirroring and corner start at 1 because a turned edge clears both; a value still at 1
        // shows that the stroke's own edge was used.
        pencil.mMirrored = 1;
        pencil.mCurrentEdge.point.altitude = c.altitude;
        pencil.mCurrentEdge.point.corner = 1;
        pencil.mCurrentEdge.normal = {0.0f, 1.0f};
        pencil.PaintSegment(nullptr, nullptr, nullptr);
        EXPECT_EQ(pencil.mMirrored, c.turns ? 0 : 1) << c.lean << " " << c.altitude;
        EXPECT_EQ(pencil.mCurrentEdge.point.corner, c.turns ? 0 : 1);
        // The edge's own normal is back after the segment.
        EXPECT_EQ(pencil.mCurrentEdge.normal.y, 1.0f);
    }
}

TEST(CPencilNew, SettingsPart)
{
    // Written: lean, pressure response, flag word.
    PencilProbe pencil;
    pencil.SetProperty(kPropLean, 0.4f);
    fCMemFile out;
    ASSERT_EQ(pencil.WriteSettings(&out), kNoErr);
    // 36 bytes belong to the base record: id, base length, 24 bytes of base fields and the tool
    // part's length. The pencil adds three words of 4 bytes.
    EXPECT_EQ(out.Length(), 36 + 12);

    struct Case
    {
        std::initializer_list<uint32_t> part;
        float lean;
        int32_t flag; // the flag after reading, set beforehand
    } cases[] = {
        {{FloatBits(0.7f), FloatBits(0.9f), 1}, 0.7f, 0},   // a full part leaves the flag 0
        {{FloatBits(0.3f), FloatBits(0.9f)}, 0.3f, 1},      // no flag word: the flag stays
        {{FloatBits(-2.0f), FloatBits(0.1f), 0}, -2.0f, 0}, // the lean is not clamped
        {{FloatBits(NAN), FloatBits(0.1f)}, 0.0f, 1},       // but a lean that is no number reads as 0
    };
    for (const Case& c : cases) {
        PencilProbe in;
        // Starting from 1 tells a flag that was cleared apart from one that was never touched.
        in.mModeFlag = 1;
        fCMemFile stream;
        WriteSettingsRecord(stream, kToolPencil, c.part);
        ASSERT_EQ(in.ReadSettings(&stream), kNoErr);
        EXPECT_FLOAT_EQ(in.GetProperty(kPropLean), c.lean);
        EXPECT_EQ(in.mModeFlag, c.flag);
        EXPECT_FLOAT_EQ(in.GetProperty(kPropPressureResponse), 0.5f); // skipped
        // Short or full, the part is consumed to its end, so whatever follows in the stream is
        // read from the right place.
        EXPECT_EQ(stream.GetFilePos(), stream.Length());
    }
}

TEST(CPencilNew, Properties)
{
    PencilProbe pencil;
    ExpectPropertyList(pencil, {{kPropPressureSensitivity, kPropertySlider},
                                {kPropPressureResponse, kPropertySlider},
                                {kPropLean, kPropertySlider},
                                {kPropPencilMode, kPropertyCheckBox},
                                {kPropRestoreDefaults, kPropertyButton}});
    EXPECT_EQ(pencil.ListProperties(nullptr), kNoErr);

    pencil.SetProperty(kPropPressureSensitivity, 0.8f);
    pencil.SetProperty(kPropLean, 0.6f);
    pencil.SetProperty(kPropPressureResponse, 0.1f); // not settable
    pencil.SetProperty(kPropPencilMode, 1.0f);       // nor this
    EXPECT_FLOAT_EQ(pencil.GetProperty(kPropPressureSensitivity), 0.8f);
    EXPECT_FLOAT_EQ(pencil.GetProperty(kPropLean), 0.6f);
    EXPECT_FLOAT_EQ(pencil.GetProperty(kPropPressureResponse), 0.5f);
    EXPECT_FLOAT_EQ(pencil.GetProperty(kPropPencilMode), 0.0f);
    // Ink flow is not in the pencil's list, and a property it lacks reads as 0.
    EXPECT_FLOAT_EQ(pencil.GetProperty(kPropInkFlow), 0.0f);
    pencil.ResetSettings();
    EXPECT_FLOAT_EQ(pencil.GetProperty(kPropLean), 0.0f);
    EXPECT_FLOAT_EQ(pencil.GetProperty(kPropPressureSensitivity), 0.5f);
    EXPECT_EQ(pencil.UsesArcLengthSpacing(), 0);
    EXPECT_EQ(pencil.IgnoresPauses(), 1);
    EXPECT_FLOAT_EQ(pencil.GetDabSpacing(4.0f), 2.0f);
}

// A tilted, leaning pencil turns its edge to the pen's lean: leaning across a
// horizontal stroke it paints a broad band, leaning along it a thin one, and
// upright it keeps the stroke's own edge.
TEST(CPencilNew, LeaningEdgeTurnsToTheAzimuth)
{
    // Draws a level stroke at y = 50 from x = 40 to 157 and returns how many rows are painted in
    // column 100, well away from both ends of the stroke.
    auto bandHeight = [](float lean, float altitude, float azimuth) {
        FakeClock clock;
        CReplayToolHost host;
        CReplayCanvas replay;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
        // lambda returns a number.
        EXPECT_EQ(replay.Make(200, 100), kNoErr);
        sReplayScript script;
        script.width = 200;
        script.height = 100;
        std::vector<sReplaySample> stroke;
        for (int32_t i = 0; i < 40; ++i)
            stroke.push_back(
                {double(i) * 8.0, CStrokePoint(40.0f + 3.0f * float(i), 50.0f, 1.0f, altitude, azimuth, 0)});
        script.strokes.push_back(stroke);
        CPencilNew pencil;
        pencil.SetSize(1.0f);
        pencil.SetProperty(kPropLean, lean);
        EXPECT_EQ(ReplayStrokes(replay, pencil, script, &clock), kNoErr);
        int32_t rows = 0;
        for (int32_t y = 0; y < 100; ++y) {
            const CPaintCell* cell = replay.target.layerCells->MoveToCached(100, y);
            rows += cell && cell->colour.GetAlpha() != 0;
        }
        return rows;
    };
    const int32_t upright = bandHeight(0.8f, 1.0f, 0.5f);
    const int32_t across = bandHeight(0.8f, 0.6f, 0.5f);
    const int32_t along = bandHeight(0.8f, 0.6f, 0.25f);
    // The lower bound of 15 stays well under the full 24.9, so faint or unpainted rows at the
    // band's borders do not fail the test.
    EXPECT_GE(upright, 15); // 3 × 8.3 pixels wide, the stroke's own edge
    EXPECT_GE(across, 15);
    EXPECT_GE(along, 1);
    EXPECT_LE(along, 3);
}
