#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include "Fennik/Compositing/PixelCompositing.h"
#include "painting/cells/CPaintCellMap.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/undo/CStrokeContext.h"
#include "tests/support/FakeClock.h"
#include "tests/tools/DryToolProbe.h"
#include "tests/tools/PropertyListCheck.h"
#include "tests/tools/replay/ToolGolden.h"
#include "tools/CPenNew.h"
#include "tools/PaintDeposit.h"

namespace {

struct PenProbe : DryToolProbe<CPenNew>
{
    using CPenNew::mInkColour;
    using CPenNew::mLastWidth;
    using CPenNew::mPureInk;

    PenProbe()
    {
        SetPressure(1.0f, 1.0f);
        SetGrain(0, 0);
        GetBrushWidth(1.0f);
    }
};

// The general blend pick-up makes of a cell onto a sample: the cell's colour at
// the flow's share, then the ink at the place's share.
CPixel GeneralPickUp(const PenProbe& pen, const CPaintCell& cell, CPixel sample, int32_t index, float flow,
                     bool pure)
{
    const int32_t k = cell.thickness != 0 ? 120 : pure ? 40 : 20;
    const int32_t m = RoundHalfAwayQuick(float(k) * flow * flow);
    int32_t r = RoundHalfAwayQuick(100.0f * pen.mBrushTable[index].profile);
    r = r < 5 ? 5 : r;
    CPixel expected = sample;
    BlendPixelOver(expected, ScaleAlphaTopByte(cell.colour, uint32_t(m + 1)));
    BlendPixelOver(expected, ScaleAlpha(pen.mInkColour, uint32_t(r + 1)));
    if (!pure)
        expected = WithAlpha(expected, (10 * expected.GetAlpha() + pen.mInkColour.GetAlpha()) / 11);
    return expected;
}

// The paint-over with an explicit alpha, from its formulas (16-bit weights).
CPixel ReferenceComposite(CPixel d, uint32_t alpha, CPixel s)
{
    const uint32_t a = alpha * 257, b = d.GetAlpha() * 257;
    if (a == 0)
        return d;
    if (a == 65535)
        return s;
    if (b == 0)
        return (uint32_t(s) & 0xFFFFFF) | alpha << 24;
    uint32_t out = 0;
    if (b == 65535) {
        out = 0xFF000000u;
        for (int32_t shift = 0; shift < 24; shift += 8) {
            const int32_t cd = int32_t(uint32_t(d) >> shift & 0xFF),
                          cs = int32_t(uint32_t(s) >> shift & 0xFF);
            out |= uint32_t(cd + (((cs - cd + 1) * int32_t(alpha)) >> 8)) << shift;
        }
        return out;
    }
    const uint32_t o = 65535 - (((65535 - b) * (65535 - a)) >> 16);
    const uint32_t wd = (b * (65535 - a)) >> 16;
    for (int32_t shift = 0; shift < 24; shift += 8) {
        const uint64_t sum =
            uint64_t(a) * (uint32_t(s) >> shift & 0xFF) + uint64_t(wd) * (uint32_t(d) >> shift & 0xFF);
        out |= uint32_t((sum * (0x1010101u / o)) >> 24) << shift;
    }
    return out | (o >> 8) << 24;
}

} // namespace

TEST(CompositeColour, MatchesItsFormulasOnRandomColours)
{
    std::mt19937 random(7);
    for (int32_t i = 0; i < 200000; ++i) {
        CPixel d = random(), s = random();
        uint32_t alpha = random() & 0xFF;
        if (i % 7 == 0)
            d = (uint32_t(d) & 0xFFFFFF) | (i % 2 ? 0xFF000000u : 0u);
        if (i % 11 == 0)
            alpha = i % 2 ? 255 : 0;
        const CPixel expected = ReferenceComposite(d, alpha, s);
        CompositeColour(d, alpha, s);
        ASSERT_EQ(uint32_t(d), uint32_t(expected)) << i;
    }
}

TEST(CPenNew, WidthIsReportedAtLeastTwoAndAHalf)
{
    struct Case
    {
        float size, pressure, last, reported;
    } cases[] = {
        {0.5f, 1.0f, 25.5f, 25.5f},   // (size + 0.01) × 50
        {0.5f, 0.0f, 12.75f, 12.75f}, // half at no pressure (response 0.5)
        {0.01f, 1.0f, 1.0f, 2.5f},    // the drawn width stays 2.5
        {0.01f, 0.0f, 0.5f, 2.5f},
    };
    for (const Case& c : cases) {
        PenProbe pen;
        pen.SetSize(c.size);
        EXPECT_FLOAT_EQ(pen.GetBrushWidth(c.pressure), c.reported);
        EXPECT_FLOAT_EQ(pen.mLastWidth, c.last);
    }
    // Under 2.5 pixels the ink fades in proportion instead.
    ScopedToolHost host(0xFF000000u);
    PenProbe wide, thin;
    thin.SetSize(0.01f);
    for (PenProbe* pen : {&wide, &thin}) {
        pen->SetProperty(kPropInkFlow, 0.0f);
        pen->GetBrushWidth(0.5f);
        pen->LoadBrush();
        pen->SetPressure(0.5f, 0.5f);
    }
    const float ratio = float(thin.Paint({}).colour.GetAlpha()) / float(wide.Paint({}).colour.GetAlpha());
    EXPECT_NEAR(ratio, thin.mLastWidth / 2.5f, 0.03f);
}

TEST(CPenNew, InkIsHeldToHalfLightness)
{
    struct Case
    {
        uint32_t colour;
        int32_t pure;
        uint32_t ink;
    } cases[] = {
        {0xFF000000u, 0, 0xFF000000u}, // dark colours stay
        {0xFF804020u, 0, 0xFF804020u},
        {0xFFFFFFFFu, 0, 0x00u},       // white becomes fully transparent
        {0xFFFFFFFFu, 1, 0xFFFFFFFFu}, // unless the ink is pure
    };
    for (const Case& c : cases) {
        ScopedToolHost host(c.colour);
        PenProbe pen;
        pen.SetProperty(kPropPureInk, float(c.pure));
        pen.LoadBrush();
        if (c.ink == 0)
            EXPECT_EQ(pen.mInkColour.GetAlpha(), 0u);
        else
            EXPECT_EQ(uint32_t(pen.mInkColour), c.ink);
        for (const CBrushSample& s : pen.mCurrentEdge.samples) {
            EXPECT_EQ(uint32_t(s.colour), uint32_t(pen.mInkColour));
            EXPECT_EQ(s.load + s.thickness + s.shine + s.finish, 0u);
        }
    }
    // A light red keeps its hue at half lightness and becomes translucent.
    ScopedToolHost host(0xFFFF8080u);
    PenProbe pen;
    pen.LoadBrush();
    EXPECT_EQ(uint32_t(pen.mInkColour) & 0xFFFFFF, 0xFF0000u);
    EXPECT_GT(pen.mInkColour.GetAlpha(), 0u);
    EXPECT_LT(pen.mInkColour.GetAlpha(), 255u);
}

TEST(CPenNew, WhiteInkLaysNothing)
{
    ScopedToolHost host(0xFFFFFFFFu);
    PenProbe pen;
    pen.LoadBrush();
    pen.SetGrain(0, 100);
    for (int32_t weight : {0, 50, 100})
        EXPECT_TRUE(pen.Paint({}, weight).IsBlank());
}

TEST(CPenNew, LightInkLaysLess)
{
    // Channel sums 384 and 450 at the same alpha: the second lays 1 - 66/384 as much.
    PenProbe a, b;
    a.FillSamples(0xFFFF8100u);
    b.FillSamples(0xFFFFC300u);
    const float ratio = float(b.Paint({}).colour.GetAlpha()) / float(a.Paint({}).colour.GetAlpha());
    EXPECT_NEAR(ratio, 1.0f - 66.0f / 384.0f, 0.01f);
    EXPECT_GT(a.Paint({}).colour.GetAlpha(), 100u);
}

TEST(CPenNew, LaidChannelsAreNeverLighterThanThePaintOverWhite)
{
    std::mt19937 random(3);
    for (int32_t i = 0; i < 3000; ++i) {
        PenProbe pen;
        pen.SetProperty(kPropInkFlow, float(random() % 101) / 100.0f);
        pen.FillSamples(random() | 0xFF000000u);
        pen.SetPressure(float(random() % 101) / 100.0f, float(random() % 101) / 100.0f);
        CPaintCell cell{};
        cell.colour = CPixel(random());
        cell.thickness = uint16_t(random() % 3 ? 0 : random() % 2000);
        cell.wetness = uint16_t(random());
        CPixel below = 0xFFFFFFFFu;
        BlendPixelOver(below, CPixel(cell.colour));
        const CPaintCell out =
            pen.Paint(cell, 0, {float(random() % 101) / 100.0f, float(random() % 101) / 100.0f});
        for (int32_t shift = 0; shift < 24; shift += 8)
            ASSERT_LE((uint32_t(out.colour) >> shift) & 0xFF, (uint32_t(below) >> shift) & 0xFF) << i;
        ASSERT_LE(out.thickness, cell.thickness);
    }
}

TEST(CPenNew, ThinPaintDriesAndFadesUnderTheInk)
{
    PenProbe pen;
    pen.FillSamples(0xFF000000u);
    CPaintCell cell{};
    cell.colour = 0xFFC0C0C0u;
    cell.wetness = 60000;
    const CPaintCell out = pen.Paint(cell);
    EXPECT_LT(out.wetness, 60000);
    EXPECT_GT(out.shine, 0); // moving toward the ink's shine 128
    // The thick cell keeps its wetness and loses thickness only at strong pressure.
    cell.thickness = 1000;
    const CPaintCell thick = pen.Paint(cell);
    EXPECT_EQ(thick.wetness, 60000);
    EXPECT_LT(thick.thickness, 1000);
    pen.SetPressure(0.1f, 0.1f);
    EXPECT_EQ(pen.Paint(cell).thickness, 1000);
}

TEST(CPenNew, PickUpTakesMoreFromThickPaint)
{
    ScopedToolHost host(0xFF000000u);
    auto picked = [](uint16_t thickness) {
        PenProbe pen;
        pen.SetProperty(kPropInkFlow, 1.0f);
        pen.LoadBrush();
        CPaintCell cell{};
        cell.colour = 0xFFFFFFFFu;
        cell.thickness = thickness;
        CBrushSample sample = pen.mCurrentEdge.samples[60];
        pen.PickUpSample(&cell, &sample, 60);
        pen.PickUpSample(nullptr, &sample, 60); // no cell: nothing happens
        return int32_t(sample.colour.GetRed());
    };
    EXPECT_GT(picked(0), 0);
    EXPECT_GT(picked(500), picked(0));
}

// Pick-up's blends onto an opaque sample take the opaque form directly: every
// answer must be the general blend's, for every cell, sample, place (the ink's
// share), ink, flow and flag.
TEST(CPenNew, PickUpIsTheGeneralBlendsAnswer)
{
    ScopedToolHost host(0xFF1F4E9Au);
    std::mt19937 random(7);
    auto in = [&random](int32_t lo, int32_t hi) { return lo + int32_t(random() % uint32_t(hi - lo + 1)); };
    auto anyColour = [&random, &in] {
        const uint32_t alpha = in(0, 1) ? 255u : in(0, 3) == 0 ? 0u : uint32_t(in(1, 254));
        return CPixel(alpha << 24 | (uint32_t(random()) & 0xFFFFFF));
    };
    for (int32_t round = 0; round < 40; ++round) {
        PenProbe pen;
        const float flow = float(in(0, 10)) / 10.0f;
        const bool pure = in(0, 1) == 1;
        pen.SetProperty(kPropInkFlow, flow);
        pen.SetProperty(kPropPureInk, pure ? 1.0f : 0.0f);
        pen.mInkColour = anyColour();
        for (int32_t step = 0; step < 200; ++step) {
            CPaintCell cell{};
            cell.colour = anyColour();
            cell.thickness = uint16_t(in(0, 1) ? 0 : in(1, 900));
            const int32_t index = in(0, kBrushSamples - 1);
            CBrushSample sample{};
            sample.colour = anyColour();
            const CPixel expected = GeneralPickUp(pen, cell, sample.colour, index, flow, pure);
            pen.PickUpSample(&cell, &sample, index);
            ASSERT_EQ(uint32_t(sample.colour), uint32_t(expected)) << "round " << round << " step " << step;
        }
    }
}

TEST(CPenNew, SettingsPartAndProperties)
{
    struct Case
    {
        std::initializer_list<uint32_t> part;
        float response, flow;
        int32_t pure; // set to 1 beforehand
    } cases[] = {
        {{FloatBits(0.25f), FloatBits(0.75f), 0}, 0.25f, 0.75f, 0},
        {{FloatBits(2.0f), FloatBits(-1.0f), 7}, 1.0f, 0.0f, 1}, // clamped; any non-zero flag is 1
        {{FloatBits(0.3f), FloatBits(NAN)}, 0.3f, 0.0f, 1},      // no flag word: it stays
    };
    for (const Case& c : cases) {
        PenProbe pen;
        pen.mPureInk = 1;
        fCMemFile stream;
        WriteSettingsRecord(stream, kToolPen, c.part);
        ASSERT_EQ(pen.ReadSettings(&stream), kNoErr);
        EXPECT_FLOAT_EQ(pen.GetProperty(kPropPressureResponse), c.response);
        EXPECT_FLOAT_EQ(pen.GetProperty(kPropInkFlow), c.flow);
        EXPECT_EQ(pen.mPureInk, c.pure);
    }
    PenProbe pen;
    pen.SetProperty(kPropPressureResponse, 0.2f);
    pen.SetProperty(kPropInkFlow, 0.9f);
    pen.SetProperty(kPropPureInk, 0.5f);
    fCMemFile out;
    ASSERT_EQ(pen.WriteSettings(&out), kNoErr);
    out.SetFilePos(0);
    PenProbe back;
    ASSERT_EQ(back.ReadSettings(&out), kNoErr);
    EXPECT_FLOAT_EQ(back.GetProperty(kPropPressureResponse), 0.2f);
    EXPECT_FLOAT_EQ(back.GetProperty(kPropInkFlow), 0.9f);
    EXPECT_FLOAT_EQ(back.GetProperty(kPropPureInk), 1.0f);

    ExpectPropertyList(pen, {{kPropPressureSensitivity, kPropertySlider},
                             {kPropPressureResponse, kPropertySlider},
                             {kPropInkFlow, kPropertySlider},
                             {kPropPureInk, kPropertyCheckBox},
                             {kPropRestoreDefaults, kPropertyButton}});
    pen.ResetSettings();
    EXPECT_FLOAT_EQ(pen.GetProperty(kPropInkFlow), 0.5f);
    EXPECT_FLOAT_EQ(pen.GetProperty(kPropPureInk), 0.0f);
}

// The row loop's wide amounts (eight cells at a time where AVX2 is there) must be
// the one-cell loop's to the bit, for every setting and for the odd inputs: NaN
// and infinite tapers, pressures below 0 (a NaN root), flat grain ranges,
// amounts past the integer range.
TEST(CPenNew, RunAmountsMatchTheOneCellLoop)
{
    std::mt19937 random(84);
    auto unit = [&random] { return float(random() & 0xFFFFFF) / float(0xFFFFFF); };
    auto in = [&random](int32_t lo, int32_t hi) { return lo + int32_t(random() % uint32_t(hi - lo + 1)); };
    const float kOddTapers[] = {0.0f, 1.0f, -0.0f, -1.0f, 1.5f, 1e30f, -1e30f, INFINITY, NAN, 1e-40f};
    for (int32_t round = 0; round < 2000; ++round) {
        sPenRun wide, narrow;
        wide.flow = round % 7 == 0 ? 1.0f : unit();
        wide.lastWidth = round % 3 == 0 ? 2.5f * unit() : 2.5f + 40.0f * unit();
        wide.p0 = round % 5 == 0 ? 1.0f : unit() * 1.2f - 0.1f;
        wide.p1 = round % 5 == 0 ? 1.0f : unit() * 1.2f - 0.1f;
        wide.pure = round % 2 == 1;
        wide.previousMin = in(-40, 200);
        wide.previousMax = round % 9 == 0 ? wide.previousMin : wide.previousMin + in(0, 300);
        wide.grainMin = in(-40, 200);
        wide.grainMax = round % 11 == 0 ? wide.grainMin : wide.grainMin + in(0, 300);
        const int32_t count = round % 4 == 0 ? in(1, 9) : in(1, sPenRun::kCells);
        for (int32_t i = 0; i < ((count + 7) & ~7); ++i) {
            wide.taper[i] = in(0, 9) == 0 ? kOddTapers[in(0, 9)] : unit();
            wide.along[i] = in(0, 19) == 0 ? (in(0, 1) ? NAN : float(in(-2, 3))) : unit();
            wide.coverage[i] = in(0, 1) ? 256 : in(0, 256);
            wide.inkAlpha[i] = in(0, 3) == 0 ? 255 : in(0, 255);
            wide.inkSum[i] = in(0, 765);
            wide.weight[i] = in(0, 19) == 0 ? in(-100000, 100000) : in(-60, 600);
            wide.thickness[i] = in(0, 2) == 0 ? 0 : in(0, 9) == 0 ? 65535 : in(1, 3000);
        }
        narrow = wide;
        PenRunAmounts(wide, count);
        PenRunAmountsBaseline(narrow, count);
        for (int32_t i = 0; i < count; ++i) {
            ASSERT_EQ(wide.laid[i], narrow.laid[i]) << "round " << round << " cell " << i;
            ASSERT_EQ(wide.flatten[i], narrow.flatten[i]) << "round " << round << " cell " << i;
            ASSERT_EQ(wide.fade[i], narrow.fade[i]) << "round " << round << " cell " << i;
        }
    }
}

// The pick-up keeps each place's last answer: over a few cells, samples and places
// that repeat, with the ink, flow and flag changed between calls on the same pen,
// every answer is still the general blend's.
TEST(CPenNew, KeptPickUpsAnswerAsTheBlend)
{
    ScopedToolHost host(0xFF1F4E9Au);
    std::mt19937 random(71);
    auto in = [&random](int32_t lo, int32_t hi) { return lo + int32_t(random() % uint32_t(hi - lo + 1)); };
    const CPixel colours[] = {0u, 0xFF1F4E9Au, 0x80C03010u, 0xFFFFFFFFu, 0x10203040u};
    const CPixel inks[] = {0xFF1F4E9Au, 0xFF102030u, 0x7F406080u};
    PenProbe pen;
    float flow = 0.5f;
    bool pure = false;
    for (int32_t step = 0; step < 6000; ++step) {
        if (in(0, 40) == 0) {
            flow = float(in(0, 4)) / 4.0f;
            pen.SetProperty(kPropInkFlow, flow);
        }
        if (in(0, 60) == 0) {
            pure = !pure;
            pen.SetProperty(kPropPureInk, pure ? 1.0f : 0.0f);
        }
        if (in(0, 30) == 0)
            pen.mInkColour = inks[in(0, 2)];
        CPaintCell cell{};
        cell.colour = colours[in(0, 4)];
        cell.thickness = uint16_t(in(0, 2) == 0 ? in(1, 900) : 0);
        const int32_t index = in(0, 3) * 39;
        CBrushSample sample{};
        sample.colour = colours[in(0, 4)];
        const CPixel expected = GeneralPickUp(pen, cell, sample.colour, index, flow, pure);
        pen.PickUpSample(&cell, &sample, index);
        ASSERT_EQ(uint32_t(sample.colour), uint32_t(expected)) << "step " << step;
    }
}

namespace {

// The pen picking up through the shared walk, PickUpSample called for each sample.
struct PlainPickUpPen : PenProbe
{
    void PickUpPaint(CCanvas* canvas, CStrokeContext* target) override
    {
        CToolBase::PickUpPaint(canvas, target);
    }
};

} // namespace

// The pen's walk with its pick-up inline against the shared walk calling
// PickUpSample: two pens in step over bare paper, even coats with and without
// thickness and random paint, on edges inside the layer, across its sides,
// mirrored and with odd coordinates, the ink, flow, flag and size changed
// between edges and the samples smoothed after each: every sample and the
// navigator's place come out the same.
TEST(CPenNew, EdgePickUpAnswersAsSampleBySample)
{
    ScopedToolHost host(0xFF1F4E9Au);
    std::mt19937 random(29);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int32_t width = 200, height = 150;
    CPaintCellMap map(width, height);
    {
        CPaintCellNav writer(&map);
        for (int32_t y = 0; y < height; ++y) {
            ASSERT_EQ(writer.MoveTo(0, y), kNoErr);
            for (int32_t x = 0; x < width; ++x) {
                CPaintCell cell{};
                if (x >= 60 && x < 100) {
                    // An even coat whose wetness and shine vary, which the pick-up does not read.
                    cell.colour = 0xC0204060u;
                    cell.thickness = y < 75 ? 300 : 0;
                    cell.wetness = uint16_t(random() % 3);
                    cell.shine = uint8_t(random() % 2);
                    // Lone cells of another colour or thickness, each corner of a
                    // sample's four in turn.
                    if ((x * 7 + y * 13) % 29 == 0 && y % 2)
                        cell.thickness = cell.thickness != 0 ? 0 : 200;
                    else if ((x * 7 + y * 13) % 29 == 0)
                        cell.colour = 0xFFE0C020u;
                } else if (x >= 130 && (x / 9 + y / 9) % 2 == 0) {
                    cell.colour = uint32_t(random());
                    cell.thickness = uint16_t(random() % 3 == 0 ? random() % 400 : 0);
                }
                writer.SetCell(&cell);
            }
        }
    }
    const CPixel inks[] = {0xFF1F4E9Au, 0xFF102030u, 0x7F406080u};
    PenProbe fast;
    PlainPickUpPen plain;
    CPaintCellNav fastNav(&map), plainNav(&map);
    for (PenProbe* pen : {static_cast<PenProbe*>(&fast), static_cast<PenProbe*>(&plain)})
        pen->LoadBrush();
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -3.0e9f};
    for (int32_t edge = 0; edge < 3000; ++edge) {
        const int32_t change = int32_t(random() % 30);
        const float flow = float(random() % 5) / 4.0f;
        const CPixel ink = inks[random() % 3];
        const bool inside = edge % 3 != 0;
        auto coordinate = [&](float size) {
            return inside ? unit(random) * (size - 1.001f) : unit(random) * (size + 60.0f) - 30.0f;
        };
        fCRPoint left(coordinate(float(width)), coordinate(float(height)));
        fCRPoint right(left.x + unit(random) * 50.0f - 25.0f, left.y + unit(random) * 50.0f - 25.0f);
        if (edge % 97 == 5)
            left.y = odd[edge / 97 % 3];
        for (PenProbe* pen : {static_cast<PenProbe*>(&fast), static_cast<PenProbe*>(&plain)}) {
            if (change == 0)
                pen->SetProperty(kPropInkFlow, flow);
            else if (change == 1)
                pen->SetProperty(kPropPureInk, pen->mPureInk ? 0.0f : 1.0f);
            else if (change == 2)
                pen->mInkColour = ink;
            else if (change == 3)
                pen->LoadBrush();
            else if (change == 4) // the pure ink's profile follows the size
                pen->SetSize(0.2f + flow * 0.6f);
            pen->mMirrored = edge % 7 == 0;
            pen->mCurrentEdge.left = left;
            pen->mCurrentEdge.right = right;
        }
        CStrokeContext fastTarget, plainTarget;
        fastTarget.layerCells = &fastNav;
        plainTarget.layerCells = &plainNav;
        fast.PickUpPaint(nullptr, &fastTarget);
        plain.PickUpPaint(nullptr, &plainTarget);
        for (int32_t i = 0; i < kBrushSamples; ++i)
            ASSERT_EQ(uint32_t(fast.mCurrentEdge.samples[i].colour),
                      uint32_t(plain.mCurrentEdge.samples[i].colour))
                << "edge " << edge << " sample " << i;
        int32_t count = 0, expectedCount = 0;
        ASSERT_EQ(fastNav.SpanAt(count), plainNav.SpanAt(expectedCount)) << edge;
        ASSERT_EQ(count, expectedCount) << edge;
        fast.SmoothSamples();
        plain.SmoothSamples();
    }
}

namespace {

// The pen as it painted before its runs went across rows: a run a row.
class CPenRowByRow : public CPenNew
{
public:
    bool TakesRunsAcrossRows() override { return false; }
};

constexpr int32_t kRunsWidth = 160, kRunsHeight = 120;

struct sRunsCase
{
    const char* name;
    float size;
    fCRPoint from, to; // the stroke's ends; a wave of 41 points between them
    float wave;        // its height across the stroke
    bool stencil;
};

const sRunsCase kRunsCases[] = {
    {"thin, level", 0.01f, {10.0f, 40.0f}, {150.0f, 40.0f}, 3.0f, false},
    {"narrow, wave", 0.2f, {12.25f, 60.5f}, {148.75f, 70.0f}, 12.0f, false},
    {"bench width", 0.5f, {8.5f, 30.25f}, {152.5f, 90.75f}, 8.0f, false},
    {"bench width, quarter cells", 0.5f, {8.75f, 30.75f}, {152.25f, 90.25f}, 8.0f, false},
    {"wide, upright", 1.0f, {80.3f, 5.0f}, {70.6f, 115.0f}, 10.0f, false},
    {"across the left and top edges", 0.6f, {-20.0f, -15.0f}, {90.0f, 70.0f}, 6.0f, false},
    {"along the right and bottom edges", 0.8f, {40.0f, 118.5f}, {159.5f, 20.0f}, 4.0f, false},
    {"off the layer and back", 0.4f, {-8.0f, 60.0f}, {170.0f, 60.0f}, 20.0f, false},
    {"under the stencil", 0.5f, {8.5f, 50.0f}, {152.5f, 75.0f}, 8.0f, true},
    {"wide under the stencil, over the edge", 1.0f, {30.0f, -10.0f}, {130.0f, 125.0f}, 9.0f, true},
    {"thin under the stencil", 0.05f, {5.0f, 20.0f}, {155.0f, 100.0f}, 5.0f, true},
};

// The case's stroke, and a click, painted by the tool on fresh paper with wet and
// dry paint on its right half; the cells, row after row.
std::vector<CPaintCell> PaintRunsCase(bool rowByRow, const sRunsCase& c)
{
    // The clock first: the tool's timers read it from when they are made.
    FakeClock clock;
    std::unique_ptr<CPenNew> made(rowByRow ? new CPenRowByRow : new CPenNew);
    CPenNew& tool = *made;
    EXPECT_EQ(tool.TakesRunsAcrossRows(), !rowByRow);
    CReplayToolHost host;
    host.colour = 0xFF1F4E9Au;
    host.finish = 0.4f;
    CReplayCanvas canvas;
    EXPECT_EQ(MakeWeaveCanvas(canvas, kRunsWidth, kRunsHeight, 0.45f), kNoErr);
    Underpaint(canvas, kRunsWidth, kRunsHeight, {0xFF3AC3E8u, 0xA02A30B0u, 120, 200},
               [](int32_t x, int32_t y) { return (x * 7 + y * 13) % 300; });
    tool.ResetSettings();
    tool.SetSize(c.size);
    sReplayScript script;
    script.width = kRunsWidth;
    script.height = kRunsHeight;
    std::vector<sReplaySample> stroke;
    const fCRPoint along = c.to - c.from;
    const float length = std::sqrt(along.x * along.x + along.y * along.y);
    for (int32_t i = 0; i <= 40; ++i) {
        const float t = float(i) / 40.0f, bend = c.wave * std::sin(float(i) * 0.3f);
        sReplaySample sample;
        sample.timeMs = 5.0 * i;
        sample.point = CStrokePoint(c.from.x + t * along.x - bend * along.y / length,
                                    c.from.y + t * along.y + bend * along.x / length,
                                    0.35f + 0.6f * std::fabs(std::sin(float(i) * 0.12f)), 1.0f, 0.0f, 0);
        stroke.push_back(sample);
    }
    script.strokes.push_back(stroke);
    sReplaySample click;
    click.timeMs = 1000.0;
    click.point = CStrokePoint(c.to.x * 0.5f + 20.0f, c.from.y * 0.5f + 30.25f, 0.8f, 1.0f, 0.0f, 0);
    script.strokes.push_back({click});
    if (c.stencil)
        EXPECT_EQ(ReplayUnderStencil(canvas, tool, script, &clock,
                                     [](int32_t x, int32_t y) {
                                         return (x / 5) % 3 == 0   ? 255
                                                : (x / 5) % 3 == 1 ? (x * 5 + y * 11) & 0xFF
                                                                   : 0;
                                     }),
                  kNoErr);
    else
        EXPECT_EQ(ReplayStrokes(canvas, tool, script, &clock), kNoErr);
    std::vector<CPaintCell> cells;
    CPaintCellNav& nav = *canvas.target.layerCells;
    for (int32_t y = 0; y < kRunsHeight; ++y) {
        nav.MoveTo(0, y);
        for (int32_t x = 0; x < kRunsWidth; ++x) {
            const CPaintCell* cell = nav.NextCell(1);
            cells.push_back(cell ? *cell : CPaintCell{});
        }
    }
    nav.Release();
    return cells;
}

} // namespace

// Runs that go on across a segment's rows leave every cell as runs of one row do:
// narrow and wide pens, whole and part cells, strokes over the layer's edges and
// off it, a click, and rows broken by a stencil whose undo holder copies tiles.
TEST(CPenNew, RunsAcrossRowsLeaveTheCellsOfRowRuns)
{
    for (const sRunsCase& c : kRunsCases) {
        const std::vector<CPaintCell> across = PaintRunsCase(false, c), rows = PaintRunsCase(true, c);
        ASSERT_EQ(across.size(), rows.size());
        int32_t painted = 0;
        for (size_t i = 0; i < across.size(); ++i) {
            // The left half is bare paper before the strokes.
            painted += int32_t(i % kRunsWidth) < kRunsWidth / 2 && uint32_t(rows[i].colour) != 0 ? 1 : 0;
            ASSERT_TRUE(across[i] == rows[i]) << c.name << " at " << i % kRunsWidth << "," << i / kRunsWidth;
        }
        EXPECT_GT(painted, 0) << c.name;
    }
}
