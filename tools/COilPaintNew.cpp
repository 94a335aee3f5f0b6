/*
 * Carries oil paint on a row of brush samples and lays it on canvas cells along a stroke.
 * RebuildBrush shapes the brush table that pick-up and painting both read, and LoadBrush fills the
 * current edge's samples. PickUpSample then turns part of a sample's load into the thickness to
 * lay and mixes in colour from the cell below. The paint methods meet in PaintCellAs, which reads
 * the brush between the previous and current edges, so the samples must be up to date before a
 * segment is painted. RasterizeQuad shares its row setup with PaintRow through two pointers that
 * are set only during the base call.
 */
#include "tools/COilPaintNew.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Compositing/ValueNoise.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Files/fCStream.h"
#include "tools/BrushSampleRun.h"
#include "tools/BrushSampling.h"
#include "tools/PaintDeposit.h"
#include "tools/SegmentNoise.h"

namespace {

// The property list, in the pane's order.
struct sPropertyEntry
{
    uint32_t id;
    int32_t kind;
};
constexpr sPropertyEntry kOilProperties[] = {
    {kPropPressureSensitivity, kPropertySlider},
    {kPropThinners, kPropertySlider},
    {kPropLoading, kPropertySlider},
    {kPropDryBrush, kPropertyCheckBox},
    {kPropCleanOnReload, kPropertyCheckBox},
    {kPropRestoreDefaults, kPropertyButton},
};

// RoundHalfAway by the quick conversion: the same results, fewer instructions.
inline int32_t RoundQuick(float v)
{
    return RoundHalfAwayQuick(v);
}

// A 16.16 noise coordinate from a float, wrapping like the 32-bit sums it stands for.
int32_t NoiseCoordinate(float v)
{
    return RoundQuick(v);
}

// v moved toward the cell's value by weight / 256; the sample keeps 24 bits.
uint32_t StepTowardCell(uint32_t v, uint32_t cellValue, int32_t weight)
{
    // The 24-bit mask keeps the value non-negative as a signed number, so the difference below may
    // go either way. The + 1 offsets the shift's rounding down: a value already equal to the
    // cell's stays put for weights under 256. For example 250 toward 100 at weight 128 gives 250 +
    // ((128 * -149) >> 8) = 175.
    const int32_t value = int32_t(v & 0xFFFFFF);
    return uint32_t(value + ((weight * (int32_t(cellValue) - value + 1)) >> 8)) & 0xFFFFFF;
}

// Not normalised: 1 at x = 0, about 0.22 at 1.75 and 0.002 at 3.5, the distances the dab and the
// stroke ends use at their edges.
float Gaussian(float x)
{
    return std::exp(-(x * x) / 2.0f);
}

} // namespace

COilPaintNew::COilPaintNew()
{
    mToolID = kToolOilBrush;
    mCleanOnReload = 1;
}

COilPaintNew::~COilPaintNew() = default;

void COilPaintNew::ResetSettings()
{
    mLoading = 0.5f;
    mThinning = 0.25f;
    mDryFlag = 0;
    mCleanOnReload = 1;
    CToolBase::ResetSettings();
}

float COilPaintNew::GetBrushWidth(float pressure)
{
    // A stroke that ends before any point was added still carries the pipeline's
    // -10000 starting maximum; no pressure is below 0.
    const float p = pressure > 0.0f ? pressure : 0.0f;
    const float maximum = 120.0f, minimum = 1.6f;
    // A quarter circle over the pressure, 0 at p = 0 and 1 at p = 1, so width grows fast under a
    // light touch. The fmax keeps the root's argument from going below 0.
    const float c = std::sqrt(std::fmax(1.0f - (p - 1.0f) * (p - 1.0f), 0.0f));
    const float w0 = minimum * (1.0f + p);
    const float wh = 0.25f * maximum * (p + c);
    const float w1 = p * maximum / 2.5f + c * maximum / 1.66667f;
    const float s = GetSize();
    // Two straight pieces over the size that meet at wh when the size is 0.5. At full pressure w0
    // is 3.2, wh 60 and w1 120, so size 0.75 gives 90.
    float w = s >= 0.5f ? wh + 2.0f * (s - 0.5f) * (w1 - wh) : w0 + 2.0f * s * (wh - w0);
    if (mTravelled < 50.0f && mLoading > 0.0f) {
        // The logarithm is 0 up to 2.5 pixels of travel and reaches 1 at 50, where the ramp ends
        // without a jump. At 10 pixels it is ln 4 / ln 20, about 0.46, so a width of 60 becomes
        // about 28. The inner fmax also keeps log away from 0.
        const double ramp = std::log(std::fmax(double(mTravelled) / 2.5, 1.0)) / std::log(20.0);
        w = float(std::fmax(1.0, double(w) * ramp));
    }
    return w;
}

void COilPaintNew::LoadBrush()
{
    const CPixel colour = GetColour();
    const uint32_t colourAlpha = colour.GetAlpha();
    const uint32_t finish = uint32_t(RoundHalfAway(GetPaintFinish() * 255.0f));
    // Loading 0.5 gives 13750; full loading gives 55000, which still fits the 16-bit load. This
    // relies on mLoading staying within 0..1, which both SetProperty and ReadToolSettings enforce.
    const uint16_t load = uint16_t(RoundHalfAway(mLoading * mLoading * 55000.0f));
    for (CBrushSample& sample : mCurrentEdge.samples) {
        CPixel c = sample.colour;
        if (mLoading <= 0.0f) {
            // With no loading, a brush that is neither cleaned nor due a reload keeps its old
            // colour but gets load 0, so it can still smear what it carries.
            if (mCleanOnReload || mNeedsReload)
                c = 0u;
        } else {
            if (mNeedsReload)
                c = colour;
            else
                LerpPixelAlpha(c, colour, 50);
            // A brush that is not cleaned may hold faint samples after the blend; they are brought
            // up to the colour's alpha. A sample with alpha 0 has no colour worth keeping and
            // takes the new one whole.
            if (!mCleanOnReload && c.GetAlpha() < colourAlpha)
                c = c.GetAlpha() == 0 ? colour : WithAlpha(c, int32_t(colourAlpha));
        }
        sample.colour = c;
        sample.load = load;
        sample.thickness = 0;
        sample.shine = 250;
        sample.finish = finish;
    }
}

error COilPaintNew::WriteToolSettings(fCStream* stream)
{
    // The order is the stored format: ReadToolSettings reads the same two floats by position. A
    // failed first write skips the second and returns its error.
    error err = stream->WriteFloat(mThinning);
    if (err == kNoErr)
        err = stream->WriteFloat(mLoading);
    return err;
}

error COilPaintNew::ReadToolSettings(fCStream* stream)
{
    // Both values go into locals, so a failed read leaves mLoading and the brush table as they
    // were.
    float unused = 0.0f, loading = 0.0f;
    error err = stream->ReadFloat(unused);
    if (err == kNoErr)
        err = stream->ReadFloat(loading);
    if (err != kNoErr)
        return err;
    // NaN fails both tests and so reads as 1, like any value past the top.
    mLoading = loading <= 0.0f ? 0.0f : loading < 1.0f ? loading : 1.0f;
    RebuildBrush();
    return kNoErr;
}

void COilPaintNew::RebuildBrush()
{
    const float s = std::fmin(GetSize(), 1.0f);
    // The number of samples each end's ramp takes: 60 at size 0, 20 at 0.5 and 12 at size 1, so a
    // larger brush has a wider full-strength middle.
    const float n = 120.0f / (8.0f * s + 2.0f);
    for (int32_t i = 0; i < kBrushSamples; ++i) {
        // A soft-edged bowl: about 0.053 in the middle, 1 at both ends.
        const float x = 0.95f * float(i - 60) / 60.0f;
        const float q = 0.9025f - x * x;
        mBrushTable[i].profile = 1.0f - 0.95f * q / (1.0f - 0.9690722f * (1.0f - q));
        const float t = std::fmin(float(i < 60 ? i : 119 - i) / n, 1.0f);
        // Bends the straight ramp so it climbs steeply from the end: t = 0 stays 0, 0.5 becomes
        // 0.95 and 1 stays 1. The profile above uses the same kind of curve.
        mBrushTable[i].taper = t / (1.0f - 0.9473684f * (1.0f - t));
    }
    // This value holds until the next PickUpPaint, which writes the same field with the pressure
    // taken into account.
    mNoiseScale = 7100.0f * GetSize() + 28400.0f;
}

void COilPaintNew::PickUpPaint(CCanvas* canvas, CStrokeContext* target)
{
    // Must come before the base call, because PickUpSample reads the scale to place each sample in
    // the noise. PaintCellAs reads it again later. Size 0.5 at pressure 0.5 gives 15975 + 10650 =
    // 26625.
    mNoiseScale = 10650.0f * (1.0f + GetSize()) + 21300.0f * mCurrentEdge.point.pressure;
    CToolBase::PickUpPaint(canvas, target);
}

void COilPaintNew::PickUpSample(const CPaintCell* cell, CBrushSample* sample, int32_t index)
{
    const float pressure = mCurrentEdge.point.pressure;
    const float profile = mBrushTable[index].profile;
    const float taper = mBrushTable[index].taper;

    // Each place of the brush releases by its own noise: bristle streaks.
    const float n = float(mBristleNoise.At(mRandom.mX, int32_t(uint32_t(mTravel) * 256u),
                                           NoiseCoordinate(float(index) * mNoiseScale))) /
                    65535.0f;
    // Thinning closes part of the gap between the noise and 1, so thinner paint streaks less: at
    // 0.25 the lowest release is 0.2 instead of 0. The finish then closes up to half of what gap
    // is left.
    const float a = n + 0.8f * mThinning * (1.0f - n);
    // The finish's low byte / 255 from the table: no division on every sample.
    const float r = a + 0.5f * kByteFraction[sample->finish & 0xFF] * (1.0f - a);
    const float t2 = MinOf(2.0f * mThinning, 1.0f);
    // Load is kept in steps of 20 of the units used here, which lets 16 bits hold up to 1310700.
    // The same factor is divided out in storeLoad.
    const int32_t brushLoad = 20 * int32_t(sample->load);
    const float cap = pressure * 2000.0f * (1.3f - t2);
    auto release = [&](int32_t amount) {
        // The cap is applied twice because the last factor can reach 1.5 at full pressure. With
        // thinning 0.25 and pressure 1 the cap is 1600; a middle sample with load 13750 has 275000
        // to draw on, passes the cap, and at r = 0.5 lays 1600 * 0.5 * 1 = 800. Its load falls to
        // 274200 / 20 = 13710.
        const float laid = MinOf(profile * float(amount), cap) * r * (pressure * r + 0.5f);
        return RoundQuick(MinOf(laid, cap));
    };
    // The load is 16 bits; taking up a thick wet pile could pass that, so it stops at the top.
    auto storeLoad = [sample](int64_t amount) {
        sample->load = uint16_t(std::clamp<int64_t>(amount / 20, 0, 65535));
    };
    auto storeThickness = [sample](int32_t amount) {
        sample->thickness = uint16_t(std::clamp(amount, 0, 65535));
    };

    // With no cell there is nothing to take up: the sample still releases paint and loses load,
    // but its colour, shine and finish stay.
    if (!cell) {
        const int32_t laid = release(brushLoad);
        storeLoad(std::max(brushLoad - laid, 0));
        storeThickness(laid);
        return;
    }

    const int32_t k = cell->wetness == 0 ? 0 : 256;
    const float g = 0.8f * r + 0.2f;
    // Puts wet thickness on the scale of brushLoad, about 85 per unit, so the two can be compared:
    // 300 becomes 25600. Dry paint counts as 0.
    const int32_t wet = (k * int32_t(cell->thickness)) / 3;
    const int32_t cellAlpha = int32_t(cell->colour.GetAlpha());
    // Ra follows the profile, weakest in the middle of the brush, and sets how much colour is
    // mixed in. Rb follows the taper, strongest in the middle, and is the alpha an almost empty
    // sample may grow toward.
    const int32_t Ra = RoundQuick(profile * float(cellAlpha) * g);
    const int32_t Rb = RoundQuick(taper * float(cellAlpha) * g);
    int32_t laid = 0;
    // The less the brush outweighs the wet paint below, the less it releases. Equal amounts go to
    // the other branch, including 0 against 0, where nothing is laid and the load stays 0.
    if (wet < brushLoad) {
        laid = release(brushLoad - wet);
        storeLoad(std::max(brushLoad - laid, 0));
    } else {
        // The brush takes up wet paint.
        laid = release(brushLoad + wet);
        storeLoad(int64_t(std::max(wet - laid, 0)) + brushLoad);
    }
    storeThickness(laid);

    // Colour pick-up.
    CPixel D = sample->colour;
    // Taken before any blend changes D, since the shine, finish and alpha steps below need to know
    // what the sample held on arrival.
    const int32_t A0 = int32_t(D.GetAlpha());
    const CPixel c = cell->colour;
    bool dryPick = false;
    auto takeShineAndFinish = [&](int32_t weight) {
        if (A0 == 0) {
            // An empty sample has no paint of its own to mix with, so it takes the cell's values
            // outright rather than a step from stale ones.
            sample->shine = cell->shine;
            sample->finish = cell->finish;
        } else {
            sample->shine = StepTowardCell(sample->shine, cell->shine, weight);
            sample->finish = StepTowardCell(sample->finish, cell->finish, weight);
        }
    };
    if (mLoading <= 0.0f && wet == 0) {
        // A dry brush over dry paint or none.
        if (Ra > 0) {
            dryPick = true;
            const int32_t m = RoundQuick(float(Ra) * mThinning);
            BlendPixelOverGamma(D, ScaleAlphaTopByte(c, uint32_t(256 - m)), gGammaTable);
            takeShineAndFinish(m);
        }
    } else if (wet > 0 && Ra > 0) {
        const int64_t q = brushLoad < wet ? (int64_t(Ra) * brushLoad) / wet
                                          : (int64_t(Ra) * wet) / (int64_t(brushLoad) + wet);
        // Takes off up to about half of Ra, depending on how load and wet paint compare. With Ra
        // 200, brushLoad 1000 and wet 4000, q is 50 and a2 is 175; an empty brush gives q = 0 and
        // picks up the full 200.
        const int32_t a2 = Ra - int32_t(q / 2);
        BlendPixelOverGamma(D, WithAlpha(c, a2), gGammaTable);
        takeShineAndFinish(a2);
    }

    // The alpha the sample carries on.
    const int32_t alpha = int32_t(D.GetAlpha());
    // A sample that laid nothing, or has no colour, drifts toward what lies under it instead of
    // keeping the blend's alpha.
    if (laid < 1 || alpha == 0) {
        if (Ra < A0) {
            // Starts from the alpha before the blend and fades 7% of the way to Ra: 200 over an Ra
            // of 100 becomes 193.
            D = WithAlpha(D, RoundQuick(0.93f * float(A0) + 0.07f * float(Ra)));
        } else if (Rb >= alpha) {
            if (alpha == 0)
                D = uint32_t(c) & 0x00FFFFFFu;
            // Grows by the thinning's share of the gap: from 0 toward an Rb of 200 at thinning
            // 0.25 gives 50. For a sample with alpha 0 the cell's colour was put in first, so the
            // new alpha does not show an old one.
            const int32_t grown = alpha + RoundQuick(float(Rb - alpha) * mThinning);
            D = WithAlpha(D, std::min(grown, 255));
        }
    } else if (dryPick) {
        // Reached at loading 0 when the sample still had load to lay, such as paint taken up from
        // a wet cell earlier.
        D = WithAlpha(D, std::min(RoundQuick(g * taper * float(cellAlpha)), 255));
    }
    sample->colour = D;
}

struct COilPaintNew::sRowTerms
{
    bool mirrored = false;
    float t2 = 0.0f;          // the thinning's share, min(2 thinning, 1)
    float heightScale = 0.0f; // how much of the brush's thickness is laid, 1 - 0.8 t2
    int32_t previousMin = 0, previousMax = 0, min = 0, max = 0; // the grain ranges
};

COilPaintNew::sRowTerms COilPaintNew::RowTerms() const
{
    sRowTerms terms;
    terms.mirrored = mMirrored != 0;
    terms.t2 = MinOf(2.0f * mThinning, 1.0f);
    // At thinning 0.25, t2 is 0.5 and 0.6 of the thickness is laid; from thinning 0.5 up the share
    // stays at 0.2.
    terms.heightScale = 1.0f - 0.8f * terms.t2;
    terms.previousMin = mPreviousGrainMin;
    terms.previousMax = mPreviousGrainMax;
    terms.min = mGrainMin;
    terms.max = mGrainMax;
    return terms;
}

template <int32_t Kind>
TOOL_CELL_INLINE void COilPaintNew::PaintCellAs(const sRowTerms& terms, CBrushSampleRun& brush,
                                                CPaintCell* cell, int32_t weight, const fCRPoint& uv,
                                                int32_t coverage, float width)
{
    const float u = uv.x;
    const float v = uv.y;
    float across = terms.mirrored ? 1.0f - v : v;
    if constexpr (Kind == kNoiseDab) {
        const uint32_t N =
            LatticeNoise(&mRandom, OffsetByTravel(RoundQuick(u * 500000.0f)), RoundQuick(v * 1000000.0f));
        // Shifts the reading place by at most about 1/16 of the brush width, so a dab's bristle
        // marks waver. The clamp keeps it on the brush.
        across = std::clamp(across + (float(N) - 32768.0f) / 524287.0f, 0.0f, 1.0f);
    }

    // SampleBrush without its call (no tool overrides it), its samples kept along the run.
    CPaintCell S;
    float Wt = 0.0f;
    brush.At(u, across, width, &S, &Wt);
    const float t2 = terms.t2;

    if constexpr (Kind != kNoiseNone) {
        float val = 0.0f, lo = 0.5f, hi = 0.73f;
        if constexpr (Kind == kNoiseDab) {
            const float L2 = mLoading * mLoading;
            const float scale = width * mNoiseScale;
            const uint32_t N = LatticeNoise(&mRandom, OffsetByTravel(RoundQuick((0.8f * width + 40.0f) * u)),
                                            NoiseCoordinate(scale * v * (2.0f - 1.5f * t2 * L2)));
            const float gauss = Gaussian((u - 0.5f) * 3.5f) * Gaussian((v - 0.5f) * 3.5f);
            // At loading 0.5 the limits are 0.325 and 0.555. In the dab's centre gauss is 1 and
            // val is above 0.8, so paint is always full there; at a corner gauss is about 0.05 and
            // val stays under lo, so nothing is laid. Between them the noise decides, which makes
            // the outline ragged.
            lo = 0.3f * (1.0f - L2) + 0.1f;
            hi = lo + 0.23f;
            val = MinOf(0.5f * t2 + float(N) / 65535.0f, 1.0f) * lo + gauss - 0.2f;
            // Impasto: ridges of folded noise raise the dab; a deep trough thins it.
            const float X = scale * u, Y = scale * v;
            const int32_t N3 =
                int32_t(FractalNoise8(&mRandom, NoiseCoordinate(1.5f * X), NoiseCoordinate(4.0f * Y)));
            const int32_t N4 =
                int32_t(FractalNoise8(&mRandom, NoiseCoordinate(5.0f * X), NoiseCoordinate(10.0f * Y)));
            const int32_t fold = (32768 - std::abs(N3 - 32768)) >> 1;
            // The fold peaks at 16384 where the noise is 32768, giving a ridge of 8192 - 512 =
            // 7680; folds up to 4096 give none. At loading 0.5 and thinning 0.25 that peak adds
            // 0.25 * 7680 * 0.6 = 1152 to h.
            const int32_t ridge = std::max(((fold * fold) >> 15) - 512, 0);
            const float h = 60.0f + L2 * float(ridge) * terms.heightScale - float(N4) / 256.0f;
            if (h < 0.0f)
                Wt = MaxOf(Wt + h / 100.0f, 0.0f);
            // Replaces the thickness read from the brush, so a dab's relief comes from the noise
            // alone. Negative heights have already lowered Wt and are stored as 0.
            S.thickness = uint16_t(std::clamp(RoundQuick(h), 0, 65535));
        } else {
            // Ragged ends: the paint fades in on a first segment and out on a last one.
            const uint32_t N = LatticeNoise(&mRandom, OffsetByTravel(RoundQuick(40.0f * u)),
                                            NoiseCoordinate(width * mNoiseScale * v));
            // At the faded end e is about 0.002, and the noise adds at most 0.475, so val stays
            // under 0.5 and no paint is laid. Within about the last fifth of the segment on the
            // other side e alone passes 0.73 and the paint is full.
            const float e = Kind == kNoiseFadeIn ? Gaussian((1.0f - u) * 3.5f) : Gaussian(3.5f * u);
            val = e + 0.475f * float(N) / 65535.0f;
        }
        if (val <= lo)
            Wt = 0.0f;
        else if (val < hi)
            Wt = Wt * (val - lo) / (hi - lo);
    }

    int32_t A = RoundQuick(float(S.colour.GetAlpha()) * float(coverage) * Wt) >> 8;
    const bool wet = cell->wetness != 0;
    const int32_t thickness = int32_t(cell->thickness);

    // The paper grain under this point, between its lowest and highest value under
    // the brush; dry paint below raises the brush by half its thickness.
    const sGrainRange range =
        GrainRangeAt(SmoothGrainStep(u), terms.previousMin, terms.previousMax, terms.min, terms.max);
    const int32_t d = ClampToRange(range, weight);
    // The wetness read above is the state before this pass; the cell's own field is changed
    // further down.
    const int32_t dRaised = wet ? d : d + (thickness >> 1);
    const int32_t H = RoundQuick(terms.heightScale * float(S.thickness));

    // Wet paint under the brush is pushed toward the new height, dry paint built on.
    const int32_t x = std::clamp(range.lo + (H * A) / 1900 - dRaised, 0, 65535);
    // Moves by (A + 1) / 256 of the way. With lo 40, dRaised 60, H 1000 and A 190, x is 40 + 100 -
    // 60 = 80: wet paint of 120 sinks to 90, while dry paint of 40 grows to 99. An x of 0 adds
    // nothing to dry paint but still presses wet paint down.
    const int32_t grown = thickness + (((wet ? x - thickness : x) * (A + 1)) >> 8);
    cell->thickness = uint16_t(std::clamp(grown, 0, 65535));
    if (H > 10)
        cell->wetness = 0xFFFF;

    if (H <= 32) {
        // Thin paint settles into the grain: it covers less where the paper is high.
        const float f = float(H) / 32.0f;
        const float e = float(dRaised - range.lo);
        // Above the range the span equals e, so e / span stops at 1; the minimum of 1 avoids
        // dividing by 0 on flat grain.
        const float span = float(std::max(range.hi > dRaised ? range.hi - range.lo : dRaised - range.lo, 1));
        const float q = f * float(256 - A) + float(A);
        // At H = 32 the factor is 256 and A is unchanged, so there is no jump to thicker paint.
        // Below that, cover rises with e / span: H 16 and A 128 give 48 at the bottom of the range
        // and 96 at its top.
        A = RoundQuick(float(A) * (f * q + q * (e / span) * (1.0f - f))) >> 8;
    }
    if (A > 0)
        DepositPaint(cell, WithAlpha(S.colour, A), S.shine, S.finish);
}

void COilPaintNew::PaintCell(CPaintCell* cell, int32_t weight, const fCRPoint& uv, int32_t coverage,
                             float width)
{
    const sRowTerms terms = RowTerms();
    CBrushSampleRun brush(mBrushTable, mPreviousEdge.samples, mCurrentEdge.samples);
    WithSegmentNoise(mSegmentKind, [&]<int32_t Kind>() {
        PaintCellAs<Kind>(terms, brush, cell, weight, uv, coverage, width);
    });
}

void COilPaintNew::PaintRow(const sCellRow& row)
{
    auto paint = [&](const sRowTerms& terms, CBrushSampleRun& brush) {
        // The kind is chosen once outside the loop, so each cell runs code already fixed for the
        // segment.
        WithSegmentNoise(mSegmentKind, [&]<int32_t Kind>() {
            for (int32_t i = 0; i < row.count; ++i)
                PaintCellAs<Kind>(terms, brush, row.cells[i], row.weights[i], row.uv[i], row.coverage[i],
                                  row.widths[i]);
        });
    };
    // Both quad pointers are set and cleared together, so testing one is enough.
    if (mQuadBrush) {
        paint(*mQuadTerms, *mQuadBrush);
        return;
    }
    CBrushSampleRun brush(mBrushTable, mPreviousEdge.samples, mCurrentEdge.samples);
    paint(RowTerms(), brush);
}

error COilPaintNew::RasterizeQuad(CStrokeContext* target, int32_t mode, const fCRPoint& crossing)
{
    // A quad's rows are many and short at small sizes: what they share is made once.
    const sRowTerms terms = RowTerms();
    CBrushSampleRun brush(mBrushTable, mPreviousEdge.samples, mCurrentEdge.samples);
    // These point at locals of this call, so they must be cleared before it returns; the error is
    // held in err so that a failed quad clears them too.
    mQuadTerms = &terms;
    mQuadBrush = &brush;
    const error err = CToolBase::RasterizeQuad(target, mode, crossing);
    mQuadTerms = nullptr;
    mQuadBrush = nullptr;
    return err;
}

error COilPaintNew::ListProperties(fCArray<CToolProperty*>* list)
{
    for (const sPropertyEntry& entry : kOilProperties)
        AppendToolProperty(list, entry.id, entry.kind);
    return kNoErr;
}

error COilPaintNew::SetProperty(uint32_t id, float value)
{
    switch (id) {
    case kPropLoading:
        // The slider's range; a larger value would overflow the 16-bit load.
        mLoading = value <= 0.0f ? 0.0f : value < 1.0f ? value : 1.0f;
        break;
    case kPropCleanOnReload:
        SetCleanOnReload(value != 0.0f);
        break;
    case kPropPressureSensitivity:
        SetCommonValue(value);
        break;
    default:
        break;
    }
    RebuildBrush();
    return kNoErr;
}

float COilPaintNew::GetProperty(uint32_t id)
{
    switch (id) {
    case kPropPressureSensitivity:
        return GetCommonValue();
    case kPropThinners:
        return mThinning;
    case kPropLoading:
        return mLoading;
    case kPropCleanOnReload:
        return mCleanOnReload ? 1.0f : 0.0f;
    case kPropDryBrush:
        return mDryFlag ? 1.0f : 0.0f;
    // The restore button holds no value and reads as 0, like an unknown id.
    default:
        return 0.0f;
    }
}
