// The oil brush, the paint tube and the paint roller: their widths, tables,
// loading, exchange with the canvas, cells and settings.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Compositing/ValueNoise.h"
#include "Fennik/Files/fCMemFile.h"
#include "tests/painting/PaintCellTestSupport.h"
#include "tests/tools/DryToolProbe.h"
#include "tests/tools/PropertyListCheck.h"
#include "tools/COilPaintNew.h"
#include "tools/CPaintRoller.h"
#include "tools/CToolHost.h"
#include "tools/CTubeNew.h"
#include "tools/PaintDeposit.h"

namespace {

// The colour and finish these tests paint with, published for one test.
struct HostScope : ScopedToolHost
{
    // The tests derive their expected values from these two arguments: the samples must carry
    // 0xFFC03020, and a finish of 0.4 becomes 102 of 255.
    HostScope() : ScopedToolHost(0xFFC03020u, 0.4f) {}
};

// A probe that starts from the tool's default settings and opens the members the
// paint tools' tests read.
template <typename Tool>
struct Open : DryToolProbe<Tool>
{
    using CToolBase::mNeedsReload;
    using CToolBase::mTravelled;
    using CToolBase::SampleBrush;

    // Several tests read mBrushTable or the samples straight after construction, so the default
    // settings must be in force before a test body begins.
    Open() { Tool::ResetSettings(); }
    // Both edges carry the same samples, so SampleBrush reads them unblended.
    void SetSamples(const CBrushSample& s)
    {
        // The edges belong to a base that depends on Tool, so their names need this-> to be looked
        // up when the template is instantiated.
        for (int32_t i = 0; i < kBrushSamples; ++i)
            this->mCurrentEdge.samples[i] = this->mPreviousEdge.samples[i] = s;
    }
};

} // namespace

// ---- the oil brush --------------------------------------------------------------------

TEST(COilPaintNew, ConstructionAndProperties)
{
    // A plain object rather than the Open probe: the probe resets its settings, which would hide
    // what the constructor itself sets.
    COilPaintNew oil;
    EXPECT_EQ(oil.GetToolID(), kToolOilBrush);
    EXPECT_EQ(oil.GetCleanOnReload(), 1);
    EXPECT_FLOAT_EQ(oil.GetLoading(), 0.5f);
    EXPECT_FLOAT_EQ(oil.GetMinSize(), 1.6f);
    EXPECT_FLOAT_EQ(oil.GetMaxSize(), 120.0f);
    EXPECT_FLOAT_EQ(oil.GetDabSpacing(40.0f), 4.6f);
    EXPECT_EQ(oil.UsesPaintLoading(), 1);
    EXPECT_EQ(oil.PicksUpPaint(), 1);

    // The check compares entry by entry, so the order counts as well as the set of properties.
    ExpectPropertyList(oil, {{kPropPressureSensitivity, kPropertySlider},
                             {kPropThinners, kPropertySlider},
                             {kPropLoading, kPropertySlider},
                             {kPropDryBrush, kPropertyCheckBox},
                             {kPropCleanOnReload, kPropertyCheckBox},
                             {kPropRestoreDefaults, kPropertyButton}});
    // A null list is a valid argument and still reports success.
    EXPECT_EQ(oil.ListProperties(nullptr), kNoErr);

    // Loading, clean on reload and the common value are settable; thinning and the
    // dry flag are reported only.
    oil.SetProperty(kPropLoading, 0.8f);
    // The value differs from the built-in 0.25, so the read below can tell an ignored write from
    // an accepted one.
    oil.SetProperty(kPropThinners, 0.9f);
    oil.SetProperty(kPropDryBrush, 1.0f);
    oil.SetProperty(kPropCleanOnReload, 0.0f);
    oil.SetProperty(kPropPressureSensitivity, 0.3f);
    EXPECT_FLOAT_EQ(oil.GetProperty(kPropLoading), 0.8f);
    EXPECT_FLOAT_EQ(oil.GetProperty(kPropThinners), 0.25f);
    EXPECT_FLOAT_EQ(oil.GetProperty(kPropDryBrush), 0.0f);
    EXPECT_FLOAT_EQ(oil.GetProperty(kPropCleanOnReload), 0.0f);
    EXPECT_FLOAT_EQ(oil.GetProperty(kPropPressureSensitivity), 0.3f);
    EXPECT_FLOAT_EQ(oil.GetProperty(kPropLean), 0.0f);

    // Loading, clean on reload and the common value were all moved off their defaults above, so
    // each has to be restored here.
    oil.ResetSettings();
    EXPECT_FLOAT_EQ(oil.GetLoading(), 0.5f);
    EXPECT_EQ(oil.GetCleanOnReload(), 1);
    EXPECT_FLOAT_EQ(oil.GetCommonValue(), 0.5f);
}

TEST(COilPaintNew, BrushTables)
{
    Open<COilPaintNew> oil;
    // A soft bowl: about 0.053 in the middle, 1 at both ends.
    EXPECT_NEAR(oil.mBrushTable[60].profile, 0.0526f, 0.001f);
    EXPECT_NEAR(oil.mBrushTable[0].profile, 1.0f, 1e-5f);
    // Size 0.5: n = 20, so the taper reaches 1 at sample 20 and 99.
    EXPECT_FLOAT_EQ(oil.mBrushTable[0].taper, 0.0f);
    // The two ramps mirror each other: sample 99 is 119 - 20. Sample 100 is 19 steps from the far
    // end and so still on the ramp.
    EXPECT_FLOAT_EQ(oil.mBrushTable[20].taper, 1.0f);
    EXPECT_FLOAT_EQ(oil.mBrushTable[99].taper, 1.0f);
    EXPECT_LT(oil.mBrushTable[100].taper, 1.0f);
    // Halfway up the ramp, at 10 / 20 = 0.5, the taper is already 0.5 / 0.5263 = 0.95: the ramp
    // climbs faster than a straight line.
    EXPECT_NEAR(oil.mBrushTable[10].taper, 0.5f / (1.0f - 0.9473684f * 0.5f), 1e-6f);
}

TEST(COilPaintNew, BrushWidthBySizeAndPressure)
{
    Open<COilPaintNew> oil;
    // Far past the first fifty pixels, so the narrowing at the start of a stroke cannot disturb
    // the widths.
    oil.mTravelled = 1000.0f;
    // Below size 0.5 the width goes from w0 to wh by twice the size: 0.01 gives a share of 0.02,
    // and 0.25 gives a half. At size 1 and full pressure it is 48 + 72 = 120, the maximum size.
    struct Case
    {
        float size, pressure, width;
    } cases[] = {
        {0.5f, 1.0f, 60.0f},                                                      // wh = 0.25 × 120 × 2
        {1.0f, 1.0f, 48.0f + 120.0f / 1.66667f},                                  // w1
        {0.01f, 0.5f, 2.4f + 0.02f * (30.0f * (0.5f + std::sqrt(0.75f)) - 2.4f)}, // near w0 = 1.6 × 1.5
        {0.25f, 0.0f, 1.6f * 0.5f}, // halfway from w0 = 1.6 to wh = 0
    };
    for (const Case& c : cases) {
        oil.SetSize(c.size);
        oil.mTravelled = 1000.0f;
        EXPECT_NEAR(oil.GetBrushWidth(c.pressure), c.width, 1e-3f) << c.size << " " << c.pressure;
    }
}

TEST(COilPaintNew, FirstFiftyPixelsAreNarrowerButAtLeastOnePixel)
{
    Open<COilPaintNew> oil;
    oil.mTravelled = 100.0f;
    const float full = oil.GetBrushWidth(1.0f);
    float last = 0.0f;
    // The distances stop just short of 50, where the full width is reached. Neighbouring widths
    // may be equal, because the shortest distances can share the one-pixel floor.
    for (float travelled : {0.0f, 1.0f, 2.5f, 5.0f, 20.0f, 40.0f, 49.9f}) {
        oil.mTravelled = travelled;
        const float w = oil.GetBrushWidth(1.0f);
        EXPECT_GE(w, 1.0f) << travelled;
        EXPECT_LT(w, full) << travelled;
        EXPECT_GE(w, last) << travelled;
        last = w;
    }
    oil.mTravelled = 20.0f;
    // The factor is log(0.4 × travelled) / log(20). At 20 pixels that is log(8) / log(20) = 0.694,
    // or about 41.6 of the full 60; at 50 pixels it is exactly 1, so the width joins the full one
    // without a step.
    EXPECT_NEAR(oil.GetBrushWidth(1.0f), full * std::log(8.0) / std::log(20.0), 1e-3);
    oil.mTravelled = 50.0f;
    EXPECT_FLOAT_EQ(oil.GetBrushWidth(1.0f), full);
    // A dry brush starts at full width.
    oil.SetProperty(kPropLoading, 0.0f);
    oil.mTravelled = 0.0f;
    EXPECT_FLOAT_EQ(oil.GetBrushWidth(1.0f), full);
}

TEST(COilPaintNew, LoadingFillsTheSamples)
{
    // LoadBrush takes the colour and finish from the published host, so the scope has to exist
    // before the call and outlive it.
    HostScope scope;
    Open<COilPaintNew> oil;
    // With clean on reload at its default of 1, a requested reload replaces the samples outright,
    // so the colour must match exactly and not as a blend.
    oil.mNeedsReload = 1;
    oil.LoadBrush();
    for (const CBrushSample& s : oil.mCurrentEdge.samples) {
        EXPECT_EQ(uint32_t(s.colour), 0xFFC03020u);
        EXPECT_EQ(s.load, 13750); // 0.25 × 55000
        EXPECT_EQ(s.thickness, 0);
        EXPECT_EQ(s.shine, 250u);
        EXPECT_EQ(s.finish, 102u); // round(0.4 × 255)
    }
    // Without a reload a dirty brush blends toward the colour by 50 / 256.
    oil.mNeedsReload = 0;
    oil.SetSamples({0xFF0000FFu, 0, 0, 0, 0});
    oil.LoadBrush();
    // The expected colour is computed with the blending function itself, so its rounding is
    // included. Red goes from 0 to about 192 × 50 / 256 = 37.
    CPixel want = 0xFF0000FFu;
    LerpPixelAlpha(want, 0xFFC03020u, 50);
    EXPECT_EQ(uint32_t(oil.mCurrentEdge.samples[7].colour), uint32_t(want));
}

TEST(COilPaintNew, LoadingZeroGivesADryBrush)
{
    HostScope scope;
    Open<COilPaintNew> oil;
    oil.SetProperty(kPropLoading, 0.0f);
    // Colour and load start non-zero, so the zeros expected below can come only from the cleaning.
    oil.SetSamples({0xFF0000FFu, 900, 40, 250, 3});
    oil.LoadBrush();
    for (const CBrushSample& s : oil.mCurrentEdge.samples) {
        EXPECT_EQ(uint32_t(s.colour), 0u); // cleaned on reload
        EXPECT_EQ(s.load, 0);
    }
    // PaintCell reads both edges of the segment. Without this copy the previous edge would still
    // hold the blue and the load of 900, and the empty cell would be painted.
    for (int32_t i = 0; i < kBrushSamples; ++i)
        oil.mPreviousEdge.samples[i] = oil.mCurrentEdge.samples[i];

    // Over an empty cell the dry brush lays nothing.
    oil.SetGrain(0, 0);
    oil.mTravelled = 100.0f;
    CPaintCell empty{};
    // The arguments after the cell are the grain weight, the position along and across the
    // segment, the coverage out of 256, and the width.
    oil.PaintCell(&empty, 0, {0.5f, 0.5f}, 256, 40.0f);
    EXPECT_TRUE(empty.IsBlank());

    // Over dry paint it picks the colour up and carries no load.
    const CPaintCell dry{0xFF10A040u, 30, 0, 90, 20};
    // PickUpSample changes the sample it is given, so the test works on a copy and puts it back on
    // both edges afterwards.
    CBrushSample sample = oil.mCurrentEdge.samples[60];
    oil.mCurrentEdge.point.pressure = 1.0f;
    oil.PickUpSample(&dry, &sample, 60);
    EXPECT_EQ(sample.load, 0);
    EXPECT_EQ(sample.thickness, 0);
    // The brush was fully transparent, so the blend has nothing to mix in and the cell's red,
    // green and blue arrive unchanged.
    EXPECT_EQ(uint32_t(sample.colour) & 0x00FFFFFFu, 0x10A040u);
    EXPECT_GT(sample.colour.GetAlpha(), 0u);
    EXPECT_EQ(sample.shine, 90u); // copied from the cell: the brush carried nothing
    EXPECT_EQ(sample.finish, 20u);

    // And lays only that picked-up colour, thin paint on the tops of the grain alone.
    oil.SetSamples(sample);
    oil.SetGrain(0, 100);
    // At zero thickness the paint laid scales with the cell's place in the grain range: (0 - 0) /
    // 100 = 0 in the valley and (100 - 0) / 100 = 1 on the top.
    CPaintCell valley{}, top{};
    oil.PaintCell(&valley, 0, {0.5f, 0.5f}, 256, 40.0f);
    oil.PaintCell(&top, 100, {0.5f, 0.5f}, 256, 40.0f);
    EXPECT_TRUE(valley.IsBlank());
    EXPECT_EQ(uint32_t(top.colour) & 0x00FFFFFFu, 0x10A040u);
    EXPECT_GT(top.colour.GetAlpha(), 0u);
}

// The exchange of one sample with a cell, written again from the formulas: release
// by noise, finish and pressure; the load given or taken up; the colour picked up
// wet or dry; the alpha carried on.
namespace {

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. The sum is formed in double because
// in float the largest value below 0.5, plus 0.5, would round up to 1.
int32_t R(float v)
{
    return v > 0.0f ? int32_t(double(v) + 0.5) : int32_t(double(v) - 0.5);
}

CBrushSample ReferencePickUp(const CPaintCell& cell, CBrushSample s, int32_t i, float profile, float taper,
                             float P, float loading, uint32_t travel, float noiseScale,
                             const CRandomState& random)
{
    // Thinning is a constant because the tool does not let a property or a stored setting change
    // it.
    const float thinning = 0.25f;
    // Noise scaled to 0..1, read along the stroke by travel and across it by sample index. The
    // unsigned product wraps in a defined way if travel is large.
    const float n = float(LatticeNoise(&random, int32_t(travel * 256u), R(float(i) * noiseScale))) / 65535.0f;
    // Thinning lifts the release from 0..1 to 0.2..1, since 0.8 × 0.25 = 0.2: noise of 0.5 gives
    // 0.6. The finish then closes up to half of the remaining gap to 1, so 0.6 becomes 0.8 at
    // finish 255.
    const float a = n + 0.8f * thinning * (1.0f - n);
    const float r = a + 0.5f * (float(s.finish) / 255.0f) * (1.0f - a);
    const float t2 = 0.5f;
    // The exchange is worked out in twentieths of a load unit, which keeps small releases from
    // vanishing. The result is divided by 20 when it is stored.
    const int32_t B = 20 * s.load;
    const float cap = P * 2000.0f * (1.3f - t2);
    // The amount released, limited twice. The factor r × (P × r + 0.5) can reach 1.5, so at P = 1
    // an amount already capped at 1600 could grow to 2400 without the second limit. This also
    // keeps the result within the 16-bit thickness.
    auto Rel = [&](int32_t x) {
        return R(std::fmin(std::fmin(profile * float(x), cap) * r * (P * r + 0.5f), cap));
    };
    // Wetness counts as all or nothing here: any value but zero makes the cell's whole thickness
    // available, and zero makes W zero.
    const int32_t k = cell.wetness ? 256 : 0;
    const float g = 0.8f * r + 0.2f;
    const int32_t W = k * cell.thickness / 3;
    const int32_t ca = int32_t(cell.colour.GetAlpha());
    // Two strengths of the cell's colour: Ra follows the bowl-shaped profile and governs pick-up,
    // Rb follows the taper and governs how far the brush's alpha may rise.
    const int32_t Ra = R(profile * float(ca) * g), Rb = R(taper * float(ca) * g);
    int32_t Rr, Bp;
    // The brush holds more than the wet pile: it releases from the difference, and its load falls
    // by that amount.
    if (W < B) {
        Rr = Rel(B - W);
        Bp = std::max(B - Rr, 0);
    } else {
        // The pile is at least as large: the release comes from both together, but the brush keeps
        // its own B and adds whatever of W was not laid. Its load therefore cannot fall in this
        // branch.
        Rr = Rel(B + W);
        Bp = std::max(W - Rr, 0) + B;
    }
    s.load = uint16_t(std::min(Bp / 20, 65535));
    s.thickness = uint16_t(Rr);
    CPixel D = s.colour;
    // The alpha before any pick-up. It is kept apart because D is blended below, while the later
    // steps still need to know whether the brush began empty and how opaque it was.
    const int32_t A0 = int32_t(D.GetAlpha());
    const uint32_t c = cell.colour;
    bool dry = false;
    // An empty brush takes the cell's shine and finish whole, as it has none to mix with.
    // Otherwise they move by m / 256. The added 1 lets a rise arrive: from 100 to 200 at m = 255
    // the step is 255 × 101 >> 8 = 100. Equal values stay put, because m is below 256.
    auto move = [&](int32_t m) {
        if (A0 == 0) {
            s.shine = cell.shine;
            s.finish = cell.finish;
        } else {
            s.shine = uint32_t(int32_t(s.shine) + ((m * (int32_t(cell.shine) - int32_t(s.shine) + 1)) >> 8));
            s.finish =
                uint32_t(int32_t(s.finish) + ((m * (int32_t(cell.finish) - int32_t(s.finish) + 1)) >> 8));
        }
    };
    // Dry paint is picked up only by a brush set to no loading at all. A loaded brush over dry
    // paint skips both branches and keeps its colour, shine and finish.
    if (loading == 0.0f && W == 0) {
        if (Ra > 0) {
            dry = true;
            const int32_t m = R(float(Ra) * thinning);
            // Shifting c first drops blue and leaves room for the product in 32 bits. The top byte
            // is then the cell's alpha scaled by (256 - m) / 256: alpha 255 at m = 64 gives 191.
            const uint32_t alpha = ((c >> 8) * uint32_t(256 - m)) >> 24;
            BlendPixelOverGamma(D, (alpha << 24) | (c & 0xFFFFFF), gGammaTable);
            move(m);
        }
    } else if (W > 0 && Ra > 0) {
        // The brush's own load weakens the pick-up. With Ra = 200, B = 1000 and W = 4000, q is 50
        // and a2 is 175. With the loads exchanged, q is 200 × 1000 / 5000 = 40 and a2 is 180. A
        // brush without load gets the full Ra.
        const int64_t q = B < W ? int64_t(Ra) * B / W : int64_t(Ra) * W / (int64_t(B) + W);
        const int32_t a2 = Ra - int32_t(q / 2);
        BlendPixelOverGamma(D, (uint32_t(a2) << 24) | (c & 0xFFFFFF), gGammaTable);
        move(a2);
    }
    // Replaces the alpha alone, capped at 255 so that it cannot spill out of its byte, and leaves
    // the colour channels as the blend left them.
    auto setAlpha = [&D](int32_t alpha) {
        D = (uint32_t(std::min(alpha, 255)) << 24) | (uint32_t(D) & 0xFFFFFF);
    };
    // Nothing was laid, or the brush has no visible colour. Over a weaker cell the alpha decays
    // slowly: A0 = 200 and Ra = 100 give 193. Otherwise it climbs a quarter of the way to Rb: from
    // 100 toward 180 gives 120.
    if (Rr < 1 || D.GetAlpha() == 0) {
        if (Ra < A0)
            setAlpha(R(0.93f * float(A0) + 0.07f * float(Ra)));
        else if (Rb >= int32_t(D.GetAlpha())) {
            const int32_t alpha = int32_t(D.GetAlpha());
            // A transparent sample may hold any colour in its low bytes. It takes the cell's
            // colour first, or raising the alpha would reveal a colour that was never picked up.
            if (alpha == 0)
                D = c & 0xFFFFFF;
            setAlpha(alpha + R(float(Rb - alpha) * thinning));
        }
    } else if (dry) {
        // After a dry pick-up that also laid paint, the blended alpha is discarded and set from
        // the cell's alpha, the taper and the release.
        setAlpha(R(g * taper * float(ca)));
    }
    s.colour = D;
    return s;
}

// One cell painted, written again from the formulas: the brush here (the base's
// SampleBrush), the shaping of ends and dabs, thickness against the grain, wetness,
// thin paint in the grain and the deposit.
CPaintCell ReferencePaint(Open<COilPaintNew>& oil, CPaintCell cell, int32_t weight, float u, float v,
                          int32_t coverage, float width, float noiseScale)
{
    // The comparison is exact, so the noise has to come from the same random state as the tool's
    // own.
    const CRandomState random(0, 0);
    const int32_t travel = oil.GetTravel();
    const int32_t kind = oil.mSegmentKind;
    const float L2 = oil.GetLoading() * oil.GetLoading(), t2 = 0.5f;
    // A mirrored brush reads its samples from the other end, while v itself stays unmirrored for
    // the noise and the shaping below.
    float across = oil.GetMirrored() ? 1.0f - v : v;
    if (kind == kSegmentDab) {
        // Noise shifts the place across a dab by up to about 1/16 of the width, since 32768 /
        // 524287 = 0.0625. The clamp keeps it on the brush.
        const float N = float(LatticeNoise(&random, R(u * 500000.0f) + travel, R(v * 1000000.0f)));
        across = std::clamp(across + (N - 32768.0f) / 524287.0f, 0.0f, 1.0f);
    }
    CPaintCell S;
    float Wt = 0.0f;
    // This step uses the tool's own sampler, so the comparison covers everything after it but does
    // not check the sampling independently.
    oil.SampleBrush(u, across, width, &S, &Wt);
    auto gauss = [](float x) { return std::exp(-(x * x) / 2.0f); };
    if (kind != kSegmentOrdinary) {
        // val decides the coverage: nothing up to lo, everything from hi, and a linear ramp
        // between. An ordinary segment skips the shaping and keeps the sampled weight.
        float val, lo = 0.5f, hi = 0.73f;
        if (kind == kSegmentDab) {
            const float N = float(LatticeNoise(&random, R((0.8f * width + 40.0f) * u) + travel,
                                               R(width * noiseScale * v * (2.0f - 1.5f * t2 * L2))));
            // More loading lowers the threshold and so enlarges the dab: loading 0.5 gives lo =
            // 0.3 × 0.75 + 0.1 = 0.325, and full loading gives 0.1. In the middle val is at least
            // 0.88 and always covers; in the corners it stays under lo and never does.
            lo = 0.3f * (1.0f - L2) + 0.1f;
            hi = lo + 0.23f;
            val = std::fmin(0.5f * t2 + N / 65535.0f, 1.0f) * lo +
                  gauss((u - 0.5f) * 3.5f) * gauss((v - 0.5f) * 3.5f) - 0.2f;
            const float X = width * noiseScale * u, Y = width * noiseScale * v;
            const int32_t N3 = int32_t(FractalNoise8(&random, R(1.5f * X), R(4.0f * Y)));
            const int32_t N4 = int32_t(FractalNoise8(&random, R(5.0f * X), R(10.0f * Y)));
            // Folds the noise about its midpoint to make crests: N3 = 32768 gives half = 16384 and
            // a ridge of 8192 - 512 = 7680, while values near either end give 0.
            const int32_t half = (32768 - std::abs(N3 - 32768)) >> 1;
            const int32_t ridge = std::max(((half * half) >> 15) - 512, 0);
            // Between the crests h can drop below zero, and there it opens gaps: h = -50 takes 0.5
            // off the weight. The thickness is held at zero, since a negative value would wrap to
            // a huge one in 16 bits.
            const float h = 60.0f + L2 * float(ridge) * (1.0f - 0.8f * t2) - float(N4) / 256.0f;
            if (h < 0.0f)
                Wt = std::fmax(Wt + h / 100.0f, 0.0f);
            S.thickness = uint16_t(std::max(R(h), 0));
        } else {
            const float N = float(LatticeNoise(&random, R(40.0f * u) + travel, R(width * noiseScale * v)));
            // Kinds 0 and 3 are strongest at u = 1, the others at u = 0. At the weak end the bell
            // is about 0.002, so even the strongest noise reaches only 0.477, below lo = 0.5, and
            // that end is always bare. The noise frays the stretch between.
            const float e = kind == 0 || kind == 3 ? gauss((1.0f - u) * 3.5f) : gauss(3.5f * u);
            val = e + 0.475f * N / 65535.0f;
        }
        if (val <= lo)
            Wt = 0.0f;
        else if (val < hi)
            Wt = Wt * (val - lo) / (hi - lo);
    }
    // A coverage of 256 stands for the whole cell: 255 × 256 × 1 >> 8 returns 255.
    int32_t A = R(float(S.colour.GetAlpha()) * float(coverage) * Wt) >> 8;
    const int32_t k = cell.wetness ? 256 : 0;
    // A smooth step from 0 to 256 along the segment carries the grain range from one edge to the
    // next. At u = 0.5 it is 128, so limits of 20..140 and 40..100 meet at 30..120.
    const int32_t t = R(256.0f * u * u * (3.0f - 2.0f * u));
    const int32_t lo = oil.mPreviousGrainMin + ((t * (oil.mGrainMin - oil.mPreviousGrainMin)) >> 8);
    const int32_t hi = oil.mPreviousGrainMax + ((t * (oil.mGrainMax - oil.mPreviousGrainMax)) >> 8);
    const int32_t d = std::clamp(weight, lo, hi);
    // Dry paint raises the surface by half its thickness, so 30 adds 15. Wet paint adds nothing,
    // because the brush pushes through it.
    const int32_t d2 = d + ((int32_t(cell.thickness) * (256 - k)) >> 9);
    const int32_t H = R(0.6f * float(S.thickness));
    // The paint fills up to a level above the lowest grain, so a cell gets less the higher it
    // stands. On flat grain, H = 240 and A = 255 give 240 × 255 / 1900 = 32; a cell above the
    // level gets 0.
    const int32_t x = std::clamp(lo + (H * A) / 1900 - d2, 0, 65535);
    // Wet and dry cells differ here: at A = 255 a wet cell ends at x itself, while a dry one keeps
    // its thickness and gains x on top. The + 1 turns A = 255 into a full step of 256.
    cell.thickness = uint16_t(std::clamp(
        int32_t(cell.thickness) + (((x - ((k * int32_t(cell.thickness)) >> 8)) * (A + 1)) >> 8), 0, 65535));
    if (H > 10)
        cell.wetness = 0xFFFF;
    // Thin paint favours the tops of the grain. At H = 32, f is 1 and q is 256, so A comes out
    // unchanged and the rule joins thicker paint without a jump. At H = 0 the amount depends
    // wholly on the cell's height in the grain.
    if (H <= 32) {
        const float f = float(H) / 32.0f;
        const float e = float(d2 - lo);
        // A cell standing above the range is measured against its own height, which gives a ratio
        // of 1. The minimum of 1 prevents a division by zero on flat grain.
        const float span = float(std::max(hi > d2 ? hi - lo : d2 - lo, 1));
        const float q = f * float(256 - A) + float(A);
        A = R(float(A) * (f * q + q * (e / span) * (1.0f - f))) >> 8;
    }
    // With no alpha left, colour, shine and finish stay as they are, though thickness and wetness
    // may already have changed above.
    if (A > 0)
        DepositPaint(&cell, (uint32_t(A) << 24) | (uint32_t(S.colour) & 0xFFFFFF), S.shine, S.finish);
    return cell;
}

} // namespace

TEST(COilPaintNew, PickUpFollowsTheFormulas)
{
    // A fixed seed makes the run repeatable, so the round number printed by a failure leads back
    // to the same inputs.
    paintcelltest::Random random(4900);
    auto word = [&random] { return random.Next() ^ (random.Next() << 16); };
    // The second pass, with no loading, is the one that reaches the dry pick-up branch.
    for (float loading : {0.5f, 0.0f}) {
        Open<COilPaintNew> oil;
        oil.SetProperty(kPropLoading, loading);
        oil.SetTravel(int32_t(word() & 0xFFFF));
        for (int32_t n = 0; n < 20000; ++n) {
            const int32_t index = random.Below(kBrushSamples);
            oil.mCurrentEdge.point.pressure = float(random.Below(1001)) / 1000.0f;
            const float noiseScale = 10650.0f * 1.5f + 21300.0f * oil.mCurrentEdge.point.pressure;
            // A third of the cells have no thickness and about half are dry, so the case without
            // wet paint arises in both ways.
            CPaintCell cell{word(), uint16_t(random.Below(3) == 0 ? 0 : random.Below(2000)),
                            uint16_t(random.Below(2) ? 0xFFFF : 0), uint8_t(word()), uint8_t(word())};
            if (random.OneIn(5))
                cell.colour = uint32_t(cell.colour) & 0x00FFFFFFu;
            // One brush sample in four is transparent but keeps random colour bytes, which
            // exercises the paths for an empty brush.
            CBrushSample sample{random.OneIn(4) ? CPixel(word() & 0x00FFFFFFu) : CPixel(word()),
                                uint16_t(random.Below(3000)), 0, uint32_t(random.Below(256)),
                                uint32_t(random.Below(256))};
            // The reference has to run first, because PickUpSample overwrites the sample in place.
            const CBrushSample want =
                ReferencePickUp(cell, sample, index, oil.mBrushTable[index].profile,
                                oil.mBrushTable[index].taper, oil.mCurrentEdge.point.pressure, loading,
                                uint32_t(oil.GetTravel()), noiseScale, CRandomState(0, 0));
            // It must follow the new pressure of this round, or the tool would use the noise scale
            // of the round before.
            oil.PickUpPaint(nullptr, nullptr); // sets the noise scale from size and pressure
            oil.PickUpSample(&cell, &sample, index);
            ASSERT_EQ(uint32_t(sample.colour), uint32_t(want.colour)) << n;
            ASSERT_EQ(sample.load, want.load) << n;
            ASSERT_EQ(sample.thickness, want.thickness) << n;
            ASSERT_EQ(sample.shine, want.shine) << n;
            ASSERT_EQ(sample.finish, want.finish) << n;
        }
    }
}

TEST(COilPaintNew, PaintCellFollowsTheFormulas)
{
    paintcelltest::Random random(4901);
    auto word = [&random] { return random.Next() ^ (random.Next() << 16); };
    Open<COilPaintNew> oil;
    oil.mTravelled = 200.0f;
    oil.SetTravel(1234);
    for (int32_t i = 0; i < kBrushSamples; ++i) {
        // The two edges get different samples, so an error in blending along the segment would
        // show. SetSamples would make them alike.
        oil.mPreviousEdge.samples[i] = {word(), 0, uint16_t(random.Below(400)), uint32_t(random.Below(256)),
                                        uint32_t(random.Below(256))};
        oil.mCurrentEdge.samples[i] = {word(), 0, uint16_t(random.Below(400)), uint32_t(random.Below(256)),
                                       uint32_t(random.Below(256))};
    }
    oil.mCurrentEdge.point.pressure = 0.7f;
    oil.PickUpPaint(nullptr, nullptr); // the noise scale of size 0.5 at pressure 0.7
    const float noiseScale = 10650.0f * 1.5f + 21300.0f * 0.7f;
    // The edges have different ranges, and the weights drawn below run from 0 to 159, past both
    // ends, so the clamping to the grain range is tested too.
    oil.mPreviousGrainMin = 20;
    oil.mPreviousGrainMax = 140;
    oil.mGrainMin = 40;
    oil.mGrainMax = 100;
    int32_t changed = 0;
    for (int32_t n = 0; n < 30000; ++n) {
        // Draws the kinds -1 to 4, so ordinary segments, dabs and both directions of stroke end
        // are mixed.
        oil.mSegmentKind = random.Below(6) - 1;
        oil.SetMirrored(random.Below(2));
        const float u = float(random.Below(1001)) / 1000.0f, v = float(random.Below(1001)) / 1000.0f;
        const int32_t weight = random.Below(160), coverage = random.Below(257);
        const float width = 2.0f + float(random.Below(2000)) / 10.0f;
        CPaintCell cell{random.OneIn(3) ? 0u : word(), uint16_t(random.Below(600)),
                        uint16_t(random.Below(2) ? 0xFFFF : 0), uint8_t(word()), uint8_t(word())};
        const CPaintCell want = ReferencePaint(oil, cell, weight, u, v, coverage, width, noiseScale);
        // Counts the cells whose colour the reference changes. The check after the loop then shows
        // that the exact comparisons were not mostly of untouched cells.
        changed += uint32_t(want.colour) != uint32_t(cell.colour);
        oil.PaintCell(&cell, weight, {u, v}, coverage, width);
        ASSERT_EQ(cell, want) << n << " kind " << oil.GetSegmentKind();
    }
    // Most of the cells took paint.
    EXPECT_GT(changed, 15000);
}

TEST(COilPaintNew, OffCanvasSampleOnlyLosesLoad)
{
    Open<COilPaintNew> oil;
    oil.mCurrentEdge.point.pressure = 0.8f;
    for (int32_t index : {0, 30, 60, 119}) {
        CBrushSample sample{0x80405060u, 2000, 0, 200, 30};
        oil.PickUpSample(nullptr, &sample, index);
        EXPECT_LT(sample.load, 2000) << index;
        EXPECT_GT(sample.thickness, 0) << index;
        EXPECT_EQ(uint32_t(sample.colour), 0x80405060u);
        EXPECT_EQ(sample.shine, 200u);
        EXPECT_EQ(sample.finish, 30u);
        // What left the brush is what this place lays: load × 20 - released, / 20.
        EXPECT_EQ(sample.load, (40000 - sample.thickness) / 20);
    }
}

TEST(COilPaintNew, WetPaintIsTakenUp)
{
    Open<COilPaintNew> oil;
    // Full pressure limits the release to 1600, so at least 51200 - 1600 + 2000 = 51600 stays on
    // the brush, a load of 2580 against the 100 it started with.
    oil.mCurrentEdge.point.pressure = 1.0f;
    // A thick wet pile (W = 256 × 600 / 3 = 51200) above the brush's load (B = 2000).
    const CPaintCell wet{0xFF2040E0u, 600, 0xFFFF, 250, 0};
    CBrushSample sample{0xFFE02010u, 100, 0, 250, 0};
    oil.PickUpSample(&wet, &sample, 60);
    EXPECT_GT(sample.load, 100);
    // The colour moved toward the wet paint's.
    EXPECT_LT(sample.colour.GetRed(), 0xE0u);
    EXPECT_GT(sample.colour.GetBlue(), 0x10u);
    // The same over dry paint leaves the brush's load falling.
    const CPaintCell dry{0xFF2040E0u, 600, 0, 250, 0};
    CBrushSample drySample{0xFFE02010u, 100, 0, 250, 0};
    oil.PickUpSample(&dry, &drySample, 60);
    EXPECT_LE(drySample.load, 100);
}

TEST(COilPaintNew, ThickPaintLeavesTheCellWet)
{
    Open<COilPaintNew> oil;
    oil.SetGrain(0, 0);
    oil.mTravelled = 100.0f;
    struct Case
    {
        uint16_t sampleThickness; // H = round(0.6 × this)
        uint16_t wetnessAfter;
    } cases[] = {{19, 0x1234}, {17, 0x1234}, {18, 0xFFFF}, {400, 0xFFFF}};
    for (const Case& c : cases) {
        oil.SetSamples({0xFF3050A0u, 0, c.sampleThickness, 250, 0});
        CPaintCell cell{0xFFFFFFFFu, 10, 0x1234, 0, 0};
        oil.PaintCell(&cell, 0, {0.5f, 0.5f}, 256, 40.0f);
        // Thickness 17 gives 10.2, rounded to 10, and 18 gives 10.8, rounded to 11, so these two
        // lie on either side of the limit.
        const int32_t H = int32_t(std::lround(0.6 * c.sampleThickness));
        EXPECT_EQ(cell.wetness, H > 10 ? 0xFFFF : 0x1234) << c.sampleThickness;
        EXPECT_NE(uint32_t(cell.colour), 0xFFFFFFFFu);
    }
}

TEST(COilPaintNew, SettingsKeepLoadingNotThinning)
{
    COilPaintNew oil;
    oil.ResetSettings();
    // A value other than the default, so a loading that was not written could not pass unnoticed.
    oil.SetProperty(kPropLoading, 0.7f);
    fCMemFile stream;
    ASSERT_EQ(oil.WriteSettings(&stream), kNoErr);
    // The tool part is thinning, then loading.
    ASSERT_EQ(stream.SetFilePos(36), kNoErr);
    float thinning = 0.0f, loading = 0.0f;
    ASSERT_EQ(stream.ReadFloat(thinning), kNoErr);
    ASSERT_EQ(stream.ReadFloat(loading), kNoErr);
    EXPECT_FLOAT_EQ(thinning, 0.25f);
    EXPECT_FLOAT_EQ(loading, 0.7f);

    // A stored thinning is skipped; the loading is clamped.
    for (float stored : {0.9f, 1.5f, -2.0f}) {
        // The same stream is reused: the two floats are overwritten in place, and the bytes before
        // them stay as WriteSettings left them.
        ASSERT_EQ(stream.SetFilePos(36), kNoErr);
        ASSERT_EQ(stream.WriteFloat(0.75f), kNoErr);
        ASSERT_EQ(stream.WriteFloat(stored), kNoErr);
        COilPaintNew other;
        other.ResetSettings();
        ASSERT_EQ(stream.SetFilePos(0), kNoErr);
        ASSERT_EQ(other.ReadSettings(&stream), kNoErr);
        EXPECT_FLOAT_EQ(other.GetLoading(), stored < 0.0f ? 0.0f : stored > 1.0f ? 1.0f : stored);
        EXPECT_FLOAT_EQ(other.GetThinning(), 0.25f);
    }

    // A short tool part is a stream error, returned unchanged.
    fCMemFile shortStream;
    // One float is enough for thinning but leaves nothing for loading. The failed read must also
    // leave the tool's loading at 0.7.
    ASSERT_EQ(shortStream.WriteFloat(0.5f), kNoErr);
    ASSERT_EQ(shortStream.SetFilePos(0), kNoErr);
    EXPECT_NE(oil.ReadToolSettings(&shortStream), kNoErr);
    EXPECT_FLOAT_EQ(oil.GetLoading(), 0.7f);
}

// ---- the paint tube ---------------------------------------------------------------------

TEST(CTubeNew, WidthSpacingAndTapers)
{
    Open<CTubeNew> tube;
    EXPECT_EQ(tube.GetToolID(), kToolPaintTube);
    // At full pressure the width is 4 + 71 × size, so size 10 gives 714. Without pressure the size
    // part shrinks to 0.4 of that. Spacing is an eighth of the width plus 1.6: 39.5 gives 6.5375.
    struct Case
    {
        float size, pressure, width, spacing;
        int32_t n;
    } cases[] = {
        {0.5f, 1.0f, 39.5f, 6.5375f, 1},
        {10.0f, 1.0f, 714.0f, 714.0f * 0.125f + 1.6f, 10},
        {0.5f, 0.0f, 4.0f + 0.4f * 71.0f * 0.5f, (4.0f + 0.4f * 71.0f * 0.5f) * 0.125f + 1.6f, 1},
    };
    for (const Case& c : cases) {
        tube.SetSize(c.size);
        const float w = tube.GetBrushWidth(c.pressure);
        EXPECT_NEAR(w, c.width, 1e-3f) << c.size;
        EXPECT_NEAR(tube.GetDabSpacing(w), c.spacing, 1e-4f) << c.size;
        for (int32_t i = 0; i < kBrushSamples; ++i) {
            // The distance to the nearer end, so both ramps share one formula. With n = 10,
            // samples 3 and 116 both have a taper of 0.3; with n = 1 just the two end samples are
            // 0.
            const int32_t edge = i < 60 ? i : 119 - i;
            const float want = edge < c.n ? float(edge) / float(c.n) : 1.0f;
            EXPECT_FLOAT_EQ(tube.mBrushTable[i].taper, want) << c.size << " " << i;
        }
    }
    // The semicircle and the raised cosine.
    EXPECT_FLOAT_EQ(tube.mBrushTable[60].profile, 1.0f);
    EXPECT_FLOAT_EQ(tube.mBrushTable[0].profile, 0.0f);
    // The semicircle is centred on sample 60, not between 59 and 60, so it is 0 at sample 0 but
    // still sqrt(3600 - 59²) / 60 = 0.18 at sample 119.
    EXPECT_FLOAT_EQ(tube.mBrushTable[119].profile, std::sqrt(119.0f) / 60.0f);
    EXPECT_NEAR(tube.GetRaisedCosine()[0], 0.0f, 1e-6f);
    EXPECT_NEAR(tube.GetRaisedCosine()[119], 0.0f, 1e-6f);
    EXPECT_GT(tube.GetRaisedCosine()[59], 0.999f);
    ExpectPropertyList(tube, {});
}

TEST(CTubeNew, RibbonIsThickRoundedAndPure)
{
    HostScope scope;
    Open<CTubeNew> tube;
    tube.SetSamples({0xFF2060C0u, 0, 5, 0, 0});
    tube.SetGrain(0, 0);
    tube.mTravelled = 500.0f;
    const float width = 39.5f;
    // Across the ribbon: highest in the middle, falling to the edges.
    int32_t previous = -1;
    for (float v : {0.5f, 0.6f, 0.75f, 0.9f, 0.98f}) {
        CPaintCell cell{};
        tube.PaintCell(&cell, 0, {0.5f, v}, 256, width);
        EXPECT_EQ(cell.wetness, 0xFFFF);
        if (previous >= 0) {
            EXPECT_LT(cell.thickness, previous) << v;
        }
        previous = cell.thickness;
        // Up to 0.9 the ribbon hides everything with its exact colour. Nearer the edge only
        // thickness and wetness are checked.
        if (v <= 0.9f) {
            EXPECT_EQ(uint32_t(cell.colour), 0xFF2060C0u) << v;
            EXPECT_EQ(cell.shine, 255);
        }
    }
    CPaintCell middle{};
    tube.PaintCell(&middle, 0, {0.5f, 0.5f}, 256, width);
    // The box-filtered semicircle at a width under 120 samples is just below 1.
    EXPECT_NEAR(middle.thickness, CTubeNew::RidgeHeight(width), CTubeNew::RidgeHeight(width) * 0.02f);

    // Over wet paint only a little of it mixes in; over dry paint none.
    CPaintCell wet{0xFFF0F000u, 40, 0xFFFF, 100, 0};
    tube.PaintCell(&wet, 0, {0.5f, 0.5f}, 256, width);
    EXPECT_NE(uint32_t(wet.colour), 0xFF2060C0u);
    EXPECT_LT(std::abs(int32_t(wet.colour.GetBlue()) - 0xC0), 24);
    CPaintCell dry{0xFFF0F000u, 40, 0, 100, 0};
    tube.PaintCell(&dry, 0, {0.5f, 0.5f}, 256, width);
    EXPECT_EQ(uint32_t(dry.colour), 0xFF2060C0u);
    // On dry paint the ribbon sits on top, so the cell ends with the old 40 plus what the same
    // pass leaves on an empty cell.
    EXPECT_EQ(dry.thickness, 40 + middle.thickness);

    // The ribbon thins where it starts.
    tube.mTravelled = 0.0f;
    CPaintCell start{};
    tube.PaintCell(&start, 0, {0.0f, 0.5f}, 256, width);
    EXPECT_LT(start.thickness, middle.thickness / 2);
}

// ---- the paint roller -------------------------------------------------------------------

TEST(CPaintRoller, ResetAndTables)
{
    Open<CPaintRoller> roller;
    EXPECT_EQ(roller.GetToolID(), kToolPaintRoller);
    // Moves the value off its default first, so the reset has something to undo.
    roller.SetCommonValue(0.9f);
    roller.ResetSettings();
    EXPECT_FLOAT_EQ(roller.GetCommonValue(), 0.25f);
    EXPECT_EQ(roller.GetCleanOnReload(), 1);
    EXPECT_FLOAT_EQ(roller.GetBrushWidth(0.1f), 3.0f + 397.0f * 0.5f);
    EXPECT_FLOAT_EQ(roller.GetDabSpacing(100.0f), 13.5f);
    EXPECT_FLOAT_EQ(roller.GetCornerOvershoot(), 0.4f);
    EXPECT_FLOAT_EQ(roller.GetStartLeadIn(), 0.4f);
    // Flat across, with five-sample ramps at both ends.
    EXPECT_FLOAT_EQ(roller.mBrushTable[0].taper, 0.0f);
    EXPECT_FLOAT_EQ(roller.mBrushTable[119].taper, 0.0f);
    EXPECT_FLOAT_EQ(roller.mBrushTable[5].taper, roller.mBrushTable[60].taper);
    EXPECT_LT(roller.mBrushTable[3].taper, roller.mBrushTable[60].taper);
    EXPECT_NEAR(roller.mBrushTable[0].profile, 1.0f, 1e-6f);
    EXPECT_LT(roller.mBrushTable[60].profile, 0.1f);
}

TEST(CPaintRoller, EachStrokeTintsAFifthTowardTheColour)
{
    HostScope scope;
    // Changed after the scope was published, yet before LoadBrush runs, which reads the colour at
    // that moment.
    scope.colour = 0xFF0080FFu;
    Open<CPaintRoller> roller;
    roller.SetSamples({});
    // The first load: a fifth of the colour on a clean roller.
    roller.LoadBrush();
    CPixel expected = 0u;
    // The film is the colour at a fifth of full alpha, 51 of 255. The whole-number shift turns
    // 50.8 into 50, or 0x32.
    const CPixel film = 0x320080FFu; // alpha (0xFF0080 × 51) >> 24 = 50
    BlendPixelOverGamma(expected, film, gGammaTable);
    EXPECT_EQ(uint32_t(roller.mCurrentEdge.samples[0].colour), uint32_t(film));
    // Each further load lays another fifth over what the roller carries.
    for (int32_t stroke = 1; stroke < 4; ++stroke) {
        roller.LoadBrush();
        // The reference takes one more film for each load, so it stays in step with the roller
        // through all four.
        BlendPixelOverGamma(expected, film, gGammaTable);
        for (const CBrushSample& s : roller.mCurrentEdge.samples)
            ASSERT_EQ(uint32_t(s.colour), uint32_t(expected)) << stroke;
    }
    // 1 - 0.8^4 of the way.
    EXPECT_NEAR(expected.GetAlpha(), 255.0 * (1.0 - std::pow(1.0 - 50.0 / 255.0, 4.0)), 2.0);
    for (const CBrushSample& s : roller.mCurrentEdge.samples) {
        // (9550 - 3342.5) × 0.25 = 1551.875, rounded to 1552.
        EXPECT_EQ(s.load, std::lround((9550.0 - 6685.0 * 0.5) * 0.25));
        EXPECT_LE(s.thickness, 3);
        EXPECT_EQ(s.shine, 250u);
        EXPECT_EQ(s.finish, 102u);
    }
}

TEST(CPaintRoller, BandIsFlatAndThinAndPicksUpWetPaint)
{
    HostScope scope;
    Open<CPaintRoller> roller;
    roller.SetSamples({0x330080FFu, 1500, 2, 250, 0});
    roller.SetGrain(0, 0);
    roller.mTravelled = 300.0f;
    const float width = 200.0f;
    // Across the middle of the band every cell is coated alike, but for the nap:
    // one pass covers white by more than half.
    for (float v : {0.2f, 0.5f, 0.8f}) {
        CPaintCell cell{0xFFFFFFFFu, 0, 0, 0, 0};
        roller.PaintCell(&cell, 0, {0.5f, v}, 256, width);
        // The roller's colour has no red, so the fall from 0xFF measures how much of the white is
        // covered. The tolerance of 6 leaves room for the nap.
        EXPECT_NEAR(cell.colour.GetRed(), 0xA2, 6) << v;
        EXPECT_LE(cell.thickness, 4);
        EXPECT_EQ(cell.wetness, 0xFFFF);
    }
    // Thick wet paint is rolled flatter.
    CPaintCell thick{0xFF00FF00u, 300, 0xFFFF, 0, 0};
    roller.PaintCell(&thick, 0, {0.5f, 0.5f}, 256, width);
    EXPECT_LT(thick.thickness, 300);
    EXPECT_GT(thick.thickness, 200);

    // Wet paint comes away on the roller; dry paint and the canvas's edge do not.
    CBrushSample sample{0x330080FFu, 1500, 2, 250, 0};
    const CPaintCell dry{0xFFFF0000u, 30, 0, 0, 0};
    // Both calls must leave the sample as it was, which also gives the wet pick-up below a known
    // start.
    roller.PickUpSample(&dry, &sample, 60);
    roller.PickUpSample(nullptr, &sample, 60);
    EXPECT_EQ(uint32_t(sample.colour), 0x330080FFu);
    const CPaintCell wet{0xFFFF0000u, 30, 0xFFFF, 0, 0};
    roller.PickUpSample(&wet, &sample, 60);
    EXPECT_GT(sample.colour.GetRed(), 0u);
    EXPECT_GT(sample.colour.GetAlpha(), 0x33u);
}

TEST(CPaintRoller, SettingsPartIsReadAndIgnored)
{
    CPaintRoller roller;
    roller.ResetSettings();
    fCMemFile stream;
    ASSERT_EQ(roller.WriteSettings(&stream), kNoErr);
    // The tool part starts with its length at 32, followed by two four-byte floats at 36 and 40,
    // hence a length of 8.
    ASSERT_EQ(stream.SetFilePos(32), kNoErr);
    int32_t length = 0;
    float second = 0.0f, loading = 0.0f;
    ASSERT_EQ(stream.ReadLong(length), kNoErr);
    ASSERT_EQ(stream.ReadFloat(second), kNoErr);
    ASSERT_EQ(stream.ReadFloat(loading), kNoErr);
    EXPECT_EQ(length, 8);
    EXPECT_FLOAT_EQ(second, 0.5f);
    EXPECT_FLOAT_EQ(loading, 0.5f);
    ASSERT_EQ(stream.SetFilePos(40), kNoErr);
    // Overwrites the stored loading with a value the roller could not hold by default. Reading
    // must still succeed and leave 0.5 in place.
    ASSERT_EQ(stream.WriteFloat(0.1f), kNoErr);
    ASSERT_EQ(stream.SetFilePos(0), kNoErr);
    ASSERT_EQ(roller.ReadSettings(&stream), kNoErr);
    EXPECT_FLOAT_EQ(roller.GetLoading(), 0.5f);
}
