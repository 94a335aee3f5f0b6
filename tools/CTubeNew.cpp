#include "tools/CTubeNew.h"

#include <algorithm>
#include <cmath>

#include "Fennik/Core/fCPoint.h"
#include "tools/BrushSampling.h"
#include "tools/DryMedia.h"
#include "tools/PaintDeposit.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// The share of the colour laid onto wet paint: the rest is the wet paint showing
// through, the little the tube's ribbon picks up.
constexpr int32_t kWetCover = 248;

// The ribbon's height at its two ends, as a share of the full ridge.
constexpr float kEndHeight = 0.4f;

// The ridge's height per pixel of ribbon width, in thickness units: the thickest
// impasto of the tools, whose rounded flanks are steep enough for the lights to
// show a lit side, a shaded side and a highlight along the crest.
constexpr float kRidgePerPixel = 45.0f;
constexpr float kMaxRidge = 6000.0f;

float SmoothStep(float t)
{
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    return t * t * (3.0f - 2.0f * t);
}

// The ribbon comes down to the paper at its edges and its two ends no steeper than
// this, in thickness units per pixel (about 30 degrees in the lit view): the
// semicircle's flank, or the ends' cliff, would be lit as a hard black line.
constexpr float kFlankSlope = 200.0f;

// The ridge's height held under the flank at distances in pixels from the
// ribbon's edge across, from its start and to its end.
float FlankAt(float height, float inside, float fromStart, float toEnd)
{
    const float nearest = MaxOf(MinOf(inside, MinOf(fromStart, toEnd)), 0.0f);
    // A soft minimum of the two (their 4-norm's), so the ribbon stays round where
    // they meet and its crest keeps its height.
    const float flank = kFlankSlope * nearest;
    const float h2 = height * height, f2 = flank * flank;
    const float both = std::sqrt(std::sqrt(h2 * h2 + f2 * f2));
    return both > 0.0f ? height * flank / both : 0.0f;
}

} // namespace

float CTubeNew::RidgeHeight(float width)
{
    return MinOf(kRidgePerPixel * width, kMaxRidge);
}

CTubeNew::CTubeNew()
{
    mToolID = kToolPaintTube;
}

CTubeNew::~CTubeNew() = default;

void CTubeNew::ResetSettings()
{
    CToolBase::ResetSettings();
}

float CTubeNew::GetBrushWidth(float pressure)
{
    const float p = pressure;
    const float minimum = GetMinSize();
    // Outside -1..1 the root would be of a negative number; it counts as 0 there.
    const float curve = (1.0f - std::sqrt(std::fmax(1.0f - p * p, 0.0f))) * 30.0f + 20.0f;
    return minimum + (GetMaxSize() - minimum) * GetSize() * curve / 50.0f;
}

void CTubeNew::RebuildBrush()
{
    for (int32_t i = 0; i < kBrushSamples; ++i) {
        mRaisedCosine[i] = 0.5f - 0.5f * std::cos(2.0f * kPi * float(i) / 119.0f);
        const float x = float(i - 60);
        mBrushTable[i].profile = std::sqrt(3600.0f - x * x) / 60.0f;
        mBrushTable[i].taper = 1.0f;
    }
    const float w = std::fmin(GetBrushWidth(1.0f), 110.0f);
    const int32_t n = RoundHalfAway((w / 10.0f) * (w / 120.0f));
    for (int32_t i = 0; i < n && i < kBrushSamples / 2; ++i) {
        mBrushTable[i].taper = float(i) / float(n);
        mBrushTable[kBrushSamples - 1 - i].taper = float(i) / float(n);
    }
}

void CTubeNew::PaintCell(CPaintCell* cell, int32_t weight, const fCRPoint& uv, int32_t coverage, float width)
{
    const float u = uv.x;
    const float across = mMirrored ? 1.0f - uv.y : uv.y;
    float taper = 0.0f, profile = 0.0f;
    SampleTaper(across, width, &taper, &profile);

    float height = 0.0f, edge = 0.0f;
    if (mSegmentKind == kSegmentDab) {
        // A single squeeze: a round blob, domed like the ribbon's cross-section.
        const float x = 2.0f * u - 1.0f, y = 2.0f * across - 1.0f;
        const float r2 = x * x + y * y;
        if (r2 >= 1.0f)
            return;
        const float dome = std::sqrt(1.0f - r2);
        height = RidgeHeight(width) * dome * kEndHeight * 1.5f;
        edge = MinOf(1.0f, 4.0f * dome);
    } else {
        // Along the stroke the ribbon swells over its first width of path and sinks
        // over the last segment.
        const float path = mTravelled + u * mLastStep;
        float along = kEndHeight + (1.0f - kEndHeight) * SmoothStep(path / MaxOf(width, 1.0f));
        if (mSegmentKind == kSegmentLast)
            along *= kEndHeight + (1.0f - kEndHeight) * SmoothStep(1.0f - u);
        // The edge is anti-aliased by the cell's distance from it across the
        // ribbon: the cells the rasteriser visits lie inside the brush edge, and
        // the paint's cover ramps up over the outermost pixel and a half of them.
        const float inside = MinOf(across, 1.0f - across) * width;
        const float toEnd = mSegmentKind == kSegmentLast ? (1.0f - u) * mLastStep : width;
        // The lead-in of half a width behind the first point rises from its back.
        const float fromStart = path + (mSegmentKind == kSegmentFirst ? u : 1.0f) * 0.5f * width;
        // The rounded cross-section, lowered by the shoulders of a wide ribbon.
        height = FlankAt(RidgeHeight(width) * profile * taper * along, inside, fromStart, toEnd);
        edge = std::clamp((inside - 0.25f) / 1.25f, 0.0f, 1.0f) * MinOf(1.0f, 4.0f * profile * taper);
    }
    const int32_t cover = RoundHalfAway(float(coverage) * edge);
    if (cover <= 0)
        return;

    const CBrushSample& sample = mCurrentEdge.samples[RoundHalfAway(across * 119.0f)];
    const bool wet = cell->wetness != 0;
    // Thick paint fills the grain: its top stays level over the paper's valleys.
    const sGrainRange range =
        GrainRangeAt(SmoothGrainStep(u), mPreviousGrainMin, mPreviousGrainMax, mGrainMin, mGrainMax);
    const int32_t d = ClampToRange(range, weight);
    const int32_t ridge = RoundHalfAway(height) + (range.hi - d);
    const int32_t thickness = int32_t(cell->thickness);
    int32_t target = 0;
    if (wet) {
        // Wet paint is pushed aside, not piled on: the ribbon's own height wins.
        target = std::max(thickness, ridge);
    } else {
        target = thickness + ridge;
    }
    const int32_t grown = thickness + (((target - thickness) * cover) >> 8);
    cell->thickness = uint16_t(std::clamp(grown, 0, 65535));
    cell->wetness = 0xFFFF;

    const int32_t alpha = (int32_t(sample.colour.GetAlpha()) * cover * (wet ? kWetCover : 256)) >> 16;
    const uint32_t finish = uint32_t(RoundHalfAway(GetPaintFinish() * 255.0f));
    if (alpha > 0)
        DepositPaint(cell, (uint32_t(std::min(alpha, 255)) << 24) | (uint32_t(sample.colour) & 0x00FFFFFFu),
                     255, finish);
}

void CTubeNew::PaintRow(const sCellRow& row)
{
    if (mSegmentKind == kSegmentDab) {
        PaintRowOf(this, row);
        return;
    }
    const bool mirrored = mMirrored != 0;
    const bool last = mSegmentKind == kSegmentLast;
    const bool first = mSegmentKind == kSegmentFirst;
    const float travelled = mTravelled, step = mLastStep;
    const int32_t previousMin = mPreviousGrainMin, previousMax = mPreviousGrainMax;
    const int32_t grainMin = mGrainMin, grainMax = mGrainMax;
    const uint32_t finish = uint32_t(RoundHalfAwayQuick(GetPaintFinish() * 255.0f));
    for (int32_t i = 0; i < row.count; ++i) {
        const float u = row.uv[i].x;
        const float across = mirrored ? 1.0f - row.uv[i].y : row.uv[i].y;
        const float width = row.widths[i];
        float taper = 0.0f, profile = 0.0f;
        TaperAt(mBrushTable, across, width, &taper, &profile);

        // As PaintCell's ribbon: the swell along, the rounded cross-section, the
        // anti-aliased edge.
        const float path = travelled + u * step;
        float along = kEndHeight + (1.0f - kEndHeight) * SmoothStep(path / MaxOf(width, 1.0f));
        if (last)
            along *= kEndHeight + (1.0f - kEndHeight) * SmoothStep(1.0f - u);
        const float inside = MinOf(across, 1.0f - across) * width;
        const float toEnd = last ? (1.0f - u) * step : width;
        const float fromStart = path + (first ? u : 1.0f) * 0.5f * width;
        const float height = FlankAt(MinOf(kRidgePerPixel * width, kMaxRidge) * profile * taper * along,
                                     inside, fromStart, toEnd);
        const float edge =
            std::clamp((inside - 0.25f) / 1.25f, 0.0f, 1.0f) * MinOf(1.0f, 4.0f * profile * taper);
        const int32_t cover = RoundHalfAwayQuick(float(row.coverage[i]) * edge);
        if (cover <= 0)
            continue;

        CPaintCell* cell = row.cells[i];
        const CBrushSample& sample = mCurrentEdge.samples[RoundHalfAwayQuick(across * 119.0f)];
        const bool wet = cell->wetness != 0;
        const sGrainRange range =
            GrainRangeAt(SmoothGrainStep(u), previousMin, previousMax, grainMin, grainMax);
        const int32_t d = ClampToRange(range, row.weights[i]);
        const int32_t ridge = RoundHalfAwayQuick(height) + (range.hi - d);
        const int32_t thickness = int32_t(cell->thickness);
        const int32_t target = wet ? std::max(thickness, ridge) : thickness + ridge;
        const int32_t grown = thickness + (((target - thickness) * cover) >> 8);
        cell->thickness = uint16_t(std::clamp(grown, 0, 65535));
        cell->wetness = 0xFFFF;

        const int32_t alpha = (int32_t(sample.colour.GetAlpha()) * cover * (wet ? kWetCover : 256)) >> 16;
        if (alpha > 0)
            DepositPaint(cell,
                         (uint32_t(std::min(alpha, 255)) << 24) | (uint32_t(sample.colour) & 0x00FFFFFFu),
                         255, finish);
    }
}
