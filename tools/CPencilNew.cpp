/*
 * Paints a dry pencil line whose strength depends on pressure, lean and how deep each cell lies in
 * the paper's grain. Lean sets both the stroke's width and the taper table across it, so the table
 * has to be rebuilt whenever lean changes. Each segment call goes through PaintLeaning, which may
 * turn the segment's edges for a tilted pencil before the base class paints it. Cells are then
 * painted in runs by PaintRow, or one at a time by PaintCell for a single dab; both soak up
 * wetness, flatten the paint and then deposit colour.
 */
#include "tools/CPencilNew.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Fennik/Core/fGammaTable.h"
#include "Fennik/Files/fCStream.h"
#include "tools/BrushSampling.h"
#include "tools/DryMedia.h"
#include "tools/TaperRow.h"

CPencilNew::CPencilNew()
{
    mToolID = kToolPencil;
    RebuildBrush();
}

void CPencilNew::ResetSettings()
{
    mModeFlag = 0;
    mLean = 0.0f;
    mPressureResponse = 0.5f;
    CToolBase::ResetSettings();
}

// Sizes below 0.1 get no narrower; the cell work lays them fainter instead. With size 0.5 and
// pressure 1, w = 3 + 0.3 + 2 = 5.3. Lean widens that steadily up to three times, 15.9, at 0.75,
// where the two formulas meet, so the width doesn't jump.
float CPencilNew::GetBrushWidth(float pressure)
{
    const float s = std::fmax(GetSize(), 0.1f);
    const float w = s * (8.0f - 2.0f) + 0.3f * pressure + 2.0f;
    return mLean >= 0.75f ? 3.0f * w : w * (1.0f + 2.6666667f * mLean);
}

// ReadToolSettings takes the values in this same order, so the two must change together. The first
// failed write stops the rest and its error is returned.
error CPencilNew::WriteToolSettings(fCStream* stream)
{
    error err = stream->WriteFloat(mLean);
    if (err == kNoErr)
        err = stream->WriteFloat(mPressureResponse);
    if (err == kNoErr)
        err = stream->WriteBool(mModeFlag);
    return err;
}

error CPencilNew::ReadToolSettings(fCStream* stream)
{
    // Read into locals, so that a failure in either float leaves the current lean and table
    // untouched.
    float lean = 0.0f, scratch = 0.0f;
    error err = stream->ReadFloat(lean);
    if (err == kNoErr)
        err = stream->ReadFloat(scratch);
    if (err != kNoErr)
        return err;
    // A damaged lean would spread NaN through every width and taper.
    mLean = std::isfinite(lean) ? lean : 0.0f;
    if (mToolPartLength >= 12) {
        if ((err = stream->ReadBool(mModeFlag)) != kNoErr)
            return err;
        mModeFlag = 0;
    }
    RebuildBrush();
    return kNoErr;
}

void CPencilNew::RebuildBrush()
{
    for (int32_t i = 0; i < kBrushSamples; ++i) {
        const float x = float(i);
        float f;
        // One peak, moving from x = 60 with no lean to x = 12 at 0.75, and falling to 0 at x =
        // 119.
        if (mLean <= 0.75f) {
            const float e = 60.0f - 64.0f * mLean;
            f = x <= e ? x / e : 1.0f - (x - e) / (119.0f - e);
        } else {
            // Starts from the shape the other branch ends with: just past 0.75, q is near 1 and
            // the peak at 12 is near 1. As lean reaches 1, q falls to 0 and the peak sinks into a
            // plateau of 0.5 from x = 12 to 107, with a short fall after it.
            const float q = 1.0f - 4.0f * (mLean - 0.75f);
            const float h = 0.5f * q + 0.5f;
            const float m = 119.0f - 12.0f * (1.0f - q);
            if (x <= 12.0f)
                f = h * x / 12.0f;
            else if (x <= m)
                f = h + ((1.0f - q) * 0.5f - h) * (1.0f - (m - x) / (m - 12.0f));
            else
                f = (1.0f - q) * 0.5f * (1.0f - (x - m) / (120.0f - m));
        }
        // Lifts the shape from 0..1 to 0.2..1, so the table itself never reaches zero at the
        // edges.
        mBrushTable[i].taper = 0.8f * f + 0.2f;
    }
}

template <typename Paint>
error CPencilNew::PaintLeaning(Paint&& paint)
{
    // An upright pencil, or one with hardly any lean, keeps the normals the stroke gave its edges.
    if (mLean <= 0.1f || mCurrentEdge.point.altitude >= 0.95f)
        return paint();
    // The azimuth counts in whole turns: 0.25 gives 2.5π, a normal of (1, 0).
    const float a = (1.5f - mCurrentEdge.point.azimuth) * 2.0f * std::numbers::pi_v<float>;
    mEdgeNormal = fCRPoint(std::sin(a), std::cos(a));
    // Both edges take the pencil's direction for this segment only. The stroke's own normals are
    // put back afterwards, also when painting fails.
    const fCRPoint previous = mPreviousEdge.normal, current = mCurrentEdge.normal;
    mPreviousEdge.normal = mEdgeNormal;
    mCurrentEdge.normal = mEdgeNormal;
    mCurrentEdge.point.corner = 0;
    mMirrored = 0;
    const error err = paint();
    mPreviousEdge.normal = previous;
    mCurrentEdge.normal = current;
    return err;
}

error CPencilNew::PaintFirstSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty)
{
    mMid = mCurrentEdge.point.Position();
    mLastMid = mMid;
    return PaintLeaning([&] { return CToolBase::PaintFirstSegment(canvas, target, dirty); });
}

error CPencilNew::PaintSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty)
{
    return PaintLeaning([&] { return CToolBase::PaintSegment(canvas, target, dirty); });
}

error CPencilNew::PaintLastSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty)
{
    return PaintLeaning([&] { return CToolBase::PaintLastSegment(canvas, target, dirty); });
}

void CPencilNew::PaintCell(CPaintCell* cell, int32_t weight, const fCRPoint& uv, int32_t coverage,
                           float width)
{
    const float u = uv.x, v = uv.y;
    const CPixel colour = GetColour();
    const int32_t finish = RoundHalfAway(GetPaintFinish() * 255.0f);

    float taper = 0.0f;
    SampleTaper(mMirrored ? 1.0f - v : v, width, &taper, nullptr);
    // The dab tapers by distance from its centre: the position is 0.4 in the middle and negative
    // beyond a radius of 0.4.
    if (mSegmentKind == kSegmentDab) {
        const float r = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f));
        SampleTaper(0.4f - r, width, &taper, nullptr);
    }
    taper = ShapeSegmentEnds(mSegmentKind, taper, u, v);
    const int32_t a8 = RoundHalfAway(float(colour.GetAlpha()) * taper * float(coverage)) >> 8;

    // Depth in the grain: 1 in the lowest places under the brush, 0 on the tops.
    const sGrainRange span = LinearGrainRange(u, mPreviousGrainMin, mPreviousGrainMax, mGrainMin, mGrainMax);
    const float depth = DepthInGrain(span, weight, 1.0f, 0.0f);

    // With a response of 0.5 the scale is 1.25, so a pressure of 0.8 already counts as full.
    const float p = MinOf(PressureAlong(u) * (1.0f + 0.5f * mPressureResponse), 1.0f);

    SoakUpWetness(cell, a8);
    // Flattening thick paint; an amount past 16 bits takes all of it (it saturates
    // rather than wrapping to a small amount).
    const int32_t flatten =
        RoundHalfAway(float(coverage) * p * p * taper / 240.0f * float(cell->thickness + 280));
    // The clamp keeps the unsigned thickness from wrapping below zero. With coverage 256, p 0.125,
    // taper 1 and thickness 20, flatten is 4 / 240 × 300 = 5, leaving 15; at p 0.25 it is 20,
    // leaving none.
    cell->thickness = uint16_t(cell->thickness - std::clamp(flatten, 0, int32_t(cell->thickness)));

    const float t = p * taper;
    const float k = t * (1.0f - 0.3f * mLean);
    float a = t * float(a8) * k;
    // Light strokes mostly miss the low places. With a8 100, t and k 0.5, a top gets 25, while a
    // place of depth 0.8 gets 25 × 0.8 × 0.5 = 10.
    if (k < depth)
        a = a * depth * k;
    // The factor is 1 at size 0.1 and 0.2 at size 0, so the fading starts without a step.
    if (GetSize() <= 0.1f)
        a = a * (8.0f * GetSize() + 0.2f);
    // Response adds contrast between tops and hollows. At p and t 1 and response 0.5, a top is
    // scaled by 1.825 and the deepest place by 0.575. The 0.2 keeps the divisor above zero when p
    // is 0.
    const float pf = 0.2f * p + 0.2f;
    a = a + mPressureResponse * a * (pf - (depth - 0.9f * t) / pf - 1.0f);
    int32_t laid = RoundHalfAway(a);
    // The response step can turn the amount negative: p and t 0.5, response 0.5 and depth 1 scale
    // it by about -0.27, and nothing is laid.
    laid = laid < 0 ? 0 : laid > 255 ? 255 : laid;
    if (laid > 0)
        DepositPaint(cell, WithAlpha(colour, laid), uint32_t(((finish * 105) >> 8) + 150), uint32_t(finish),
                     gGammaTable);
}

error CPencilNew::ListProperties(fCArray<CToolProperty*>* list)
{
    AppendToolProperty(list, kPropPressureSensitivity, kPropertySlider);
    AppendToolProperty(list, kPropPressureResponse, kPropertySlider);
    AppendToolProperty(list, kPropLean, kPropertySlider);
    AppendToolProperty(list, kPropPencilMode, kPropertyCheckBox);
    AppendToolProperty(list, kPropRestoreDefaults, kPropertyButton);
    return kNoErr;
}

error CPencilNew::SetProperty(uint32_t id, float value)
{
    if (id == kPropPressureSensitivity)
        SetCommonValue(value);
    else if (id == kPropLean)
        mLean = value;
    RebuildBrush();
    return kNoErr;
}

float CPencilNew::GetProperty(uint32_t id)
{
    switch (id) {
    case kPropPressureSensitivity:
        return GetCommonValue();
    case kPropPressureResponse:
        return mPressureResponse;
    case kPropLean:
        return mLean;
    case kPropPencilMode:
        return mModeFlag ? 1.0f : 0.0f;
    default:
        return 0.0f;
    }
}

// Repeats PaintCell's arithmetic with the run's constants taken out of the loop. A change to
// either has to be made in both, or dabs would no longer match the rest of the stroke.
void CPencilNew::PaintRow(const sCellRow& row)
{
    // The single dab samples the taper a second time at each cell: cell by cell.
    if (mSegmentKind == kSegmentDab) {
        PaintRowOf(this, row);
        return;
    }
    // What PaintCell works out for every cell, once for the run.
    const CPixel colour = GetColour();
    const float alpha = float(colour.GetAlpha());
    const int32_t finish = RoundHalfAway(GetPaintFinish() * 255.0f);
    const uint32_t shine = uint32_t(((finish * 105) >> 8) + 150);
    const float size = GetSize();
    const bool thin = size <= 0.1f;
    const float thinScale = 8.0f * size + 0.2f;
    const float pressureScale = 1.0f + 0.5f * mPressureResponse;
    const float leanScale = 1.0f - 0.3f * mLean;
    const float response = mPressureResponse;
    const float p0 = mPreviousEdge.point.pressure, p1 = mCurrentEdge.point.pressure;
    // Only the kinds from kSegmentFirst to kSegmentDab have ends to shape; others use the table's
    // taper directly.
    const bool ordinary = mSegmentKind < kSegmentFirst || mSegmentKind > kSegmentDab;

    const int32_t count = row.count;
    // Fixed size, so row.count must not exceed kMaxCells.
    float tapers[sCellRow::kMaxCells];
    TaperRow(mBrushTable, 1.7f, row.uv, mMirrored != 0, row.widths, count, tapers);
    for (int32_t i = 0; i < count; ++i) {
        const float u = row.uv[i].x;
        const float taper = ordinary ? tapers[i] : ShapeSegmentEnds(mSegmentKind, tapers[i], u, row.uv[i].y);
        const int32_t coverage = row.coverage[i];
        const int32_t a8 = RoundHalfAwayQuick(alpha * taper * float(coverage)) >> 8;
        const sGrainRange span = GrainRangeAt(RoundHalfAwayQuick(256.0f * u), mPreviousGrainMin,
                                              mPreviousGrainMax, mGrainMin, mGrainMax);
        const float depth = DepthInGrain(span, row.weights[i], 1.0f, 0.0f);
        // Pressure runs evenly between the edges: from 0.2 to 0.6, u = 0.5 gives 0.4, or 0.5 after
        // a scale of 1.25.
        const float p = MinOf((p0 + u * (p1 - p0)) * pressureScale, 1.0f);

        CPaintCell* cell = row.cells[i];
        SoakUpWetness(cell, a8);
        const int32_t flatten =
            RoundHalfAwayQuick(float(coverage) * p * p * taper / 240.0f * float(cell->thickness + 280));
        cell->thickness = uint16_t(cell->thickness - std::clamp(flatten, 0, int32_t(cell->thickness)));

        const float t = p * taper;
        const float k = t * leanScale;
        float a = t * float(a8) * k;
        if (k < depth)
            a = a * depth * k;
        if (thin)
            a = a * thinScale;
        const float pf = 0.2f * p + 0.2f;
        a = a + response * a * (pf - (depth - 0.9f * t) / pf - 1.0f);
        int32_t laid = RoundHalfAwayQuick(a);
        laid = laid < 0 ? 0 : laid > 255 ? 255 : laid;
        if (laid > 0)
            DepositPaint(cell, WithAlpha(colour, laid), shine, uint32_t(finish), gGammaTable);
    }
}
