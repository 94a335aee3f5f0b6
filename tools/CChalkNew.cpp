/*
 * Paints a dry stroke whose surface speckles, because a random draw sets the shine and finish of
 * each cell that receives paint. The constructor fills a table with the taper across the brush.
 * PaintCell treats a single cell and PaintRow a run of them with the same formulas, so a change to
 * one belongs in the other. Both blend the previous and current stroke points by u and advance one
 * shared random state in painting order.
 */
#include "tools/CChalkNew.h"

#include <cmath>

#include "Fennik/Core/fGammaTable.h"
#include "tools/BrushSampling.h"
#include "tools/DryMedia.h"

CChalkNew::CChalkNew()
{
    mToolID = kToolChalk;
    RebuildBrush();
}

float CChalkNew::GetBrushWidth(float pressure)
{
    // Pressure must not exceed 1, or the root is NaN. At size 1, pressure 0 gives 0.8 × 72.5 + 2.5
    // = 60.5 pixels and full pressure 75.
    const float c = std::sqrt(1.0f - pressure * pressure);
    const float minimum = GetMinSize();
    return ((1.0f - c) * 10.0f + 40.0f) * GetSize() / 50.0f * (GetMaxSize() - minimum) + minimum;
}

void CChalkNew::RebuildBrush()
{
    for (int32_t i = 0; i < kBrushSamples; ++i) {
        // x starts at -0.95 and is 0 at sample 60, so the taper climbs from about 0 to 0.9025 and
        // falls again.
        const float x = 0.95f * float(i - 60) / 60.0f;
        mBrushTable[i] = {0.9025f - x * x, 0.0f};
    }
}

void CChalkNew::PaintCell(CPaintCell* cell, int32_t weight, const fCRPoint& uv, int32_t coverage, float width)
{
    const float u = uv.x, v = uv.y;
    float taper = 0.0f;
    SampleTaper(mMirrored ? 1.0f - v : v, width, &taper, nullptr);
    taper = ShapeSegmentEnds(mSegmentKind, taper, u, v);
    const CPixel colour = GetColour();
    const int32_t a8 = RoundHalfAway(float(colour.GetAlpha()) * taper * float(coverage)) >> 8;

    const sGrainRange span = LinearGrainRange(u, mPreviousGrainMin, mPreviousGrainMax, mGrainMin, mGrainMax);
    const float depth = DepthInGrain(span, weight, 0.95f, -0.05f);

    const float p = PressureAlong(u);

    SoakUpWetness(cell, a8);
    const float scrape = MinOf(0.8f * p * taper, 1.0f);
    const float q = MinOf(0.2f * p + 0.2f, 1.0f);
    // With p 1 and taper 0.9, scrape is 0.72 and q 0.4. Depth 0.95 leaves r 0.17 and lays 85 of an
    // a8 of 200; depth -0.05 would lay 585, which the cap holds at 255.
    const float r = MaxOf(q - (depth - scrape), 0.0f);
    int32_t laid = RoundHalfAway(r * p * float(a8) / q);
    laid = laid > 255 ? 255 : laid;
    if (laid > 0) {
        // Bare cells draw nothing and leave the random sequence alone.
        const uint32_t random = mRandom.Step();
        DepositPaint(cell, WithAlpha(colour, laid), (uint32_t(laid) * random) >> 16,
                     uint32_t(RoundHalfAway(GetPaintFinish() * float(random))) >> 8, gGammaTable);
    }
    // Runs even where no chalk was laid.
    ScrapeThickness(cell, scrape);
}

error CChalkNew::ListProperties(fCArray<CToolProperty*>* list)
{
    AppendToolProperty(list, kPropPressureSensitivity, kPropertySlider);
    AppendToolProperty(list, kPropRestoreDefaults, kPropertyButton);
    return kNoErr;
}

error CChalkNew::SetProperty(uint32_t id, float value)
{
    // Other ids are ignored and still answer kNoErr.
    if (id == kPropPressureSensitivity)
        SetCommonValue(value);
    return kNoErr;
}

float CChalkNew::GetProperty(uint32_t id)
{
    return id == kPropPressureSensitivity ? GetCommonValue() : 0.0f;
}

void CChalkNew::PaintRow(const sCellRow& row)
{
    const int32_t kind = mSegmentKind;
    const bool mirrored = mMirrored != 0;
    // u 0 is the previous edge and u 1 the current one: pressures 0.4 and 0.8 give 0.6 halfway.
    const float p0 = mPreviousEdge.point.pressure, dp = mCurrentEdge.point.pressure - p0;
    const int32_t previousMin = mPreviousGrainMin, previousMax = mPreviousGrainMax;
    const int32_t grainMin = mGrainMin, grainMax = mGrainMax;
    // The colour and finish stay put while a row is painted.
    const CPixel colour = GetColour();
    const float alpha = float(colour.GetAlpha());
    const float finish = GetPaintFinish();
    for (int32_t i = 0; i < row.count; ++i) {
        CPaintCell* cell = row.cells[i];
        const float u = row.uv[i].x, v = row.uv[i].y;
        float taper = 0.0f;
        TaperAt(mBrushTable, mirrored ? 1.0f - v : v, row.widths[i], &taper, nullptr);
        taper = ShapeSegmentEnds(kind, taper, u, v);
        const int32_t a8 = RoundHalfAwayQuick(alpha * taper * float(row.coverage[i])) >> 8;

        const sGrainRange span =
            GrainRangeAt(RoundHalfAwayQuick(256.0f * u), previousMin, previousMax, grainMin, grainMax);
        const float depth = DepthInGrain(span, row.weights[i], 0.95f, -0.05f);

        const float p = p0 + u * dp;

        SoakUpWetness(cell, a8);
        const float scrape = MinOf(0.8f * p * taper, 1.0f);
        const float q = MinOf(0.2f * p + 0.2f, 1.0f);
        const float r = MaxOf(q - (depth - scrape), 0.0f);
        int32_t laid = RoundHalfAwayQuick(r * p * float(a8) / q);
        laid = laid > 255 ? 255 : laid;
        if (laid > 0) {
            const uint32_t random = mRandom.Step();
            DepositPaint(cell, WithAlpha(colour, laid), (uint32_t(laid) * random) >> 16,
                         uint32_t(RoundHalfAwayQuick(finish * float(random))) >> 8, gGammaTable);
        }
        ScrapeThickness(cell, scrape);
    }
}
