#include "tools/CPenNew.h"

#include <algorithm>
#include <cmath>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Core/fGammaTable.h"
#include "Fennik/Files/fCStream.h"
#include "tools/BrushSampling.h"
#include "tools/DryMedia.h"
#include "tools/TaperRow.h"

namespace {

// v within 0..1; NaN gives 0.
float Clamp01(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

} // namespace

CPenNew::CPenNew()
{
    mToolID = kToolPen;
    RebuildBrush();
}

void CPenNew::ResetSettings()
{
    mPureInk = 0;
    mPressureResponse = 0.5f;
    mFlow = 0.5f;
    CToolBase::ResetSettings();
}

float CPenNew::GetBrushWidth(float pressure)
{
    const float c = std::sqrt(1.0f - pressure * pressure);
    const float w =
        (1.0f - c * mPressureResponse) * (GetSize() + 0.01f) * (GetMaxSize() - GetMinSize()) + GetMinSize();
    mLastWidth = w;
    return std::fmax(w, 2.5f);
}

void CPenNew::LoadBrush()
{
    mInkColour = GetColour();
    if (!mPureInk) {
        float h = 0.0f, l = 0.0f, s = 0.0f;
        RGBToHSL(mInkColour, h, l, s);
        if (l > 0.5f) {
            const float f = 2.0f - 2.0f * l;
            const float fade = f / (1.0f + 1.3333333f * (1.0f - f));
            const uint32_t alpha = uint32_t(RoundHalfAway(fade * float(mInkColour.GetAlpha())));
            HSLToRGB(mInkColour, h, 0.5f, s);
            mInkColour = WithAlpha(mInkColour, alpha);
        }
    }
    for (CBrushSample& sample : mCurrentEdge.samples)
        sample = {mInkColour, 0, 0, 0, 0};
}

error CPenNew::WriteToolSettings(fCStream* stream)
{
    error err = stream->WriteFloat(mPressureResponse);
    if (err == kNoErr)
        err = stream->WriteFloat(mFlow);
    if (err == kNoErr)
        err = stream->WriteBool(mPureInk);
    return err;
}

error CPenNew::ReadToolSettings(fCStream* stream)
{
    float response = 0.0f, flow = 0.0f;
    error err = stream->ReadFloat(response);
    if (err == kNoErr)
        err = stream->ReadFloat(flow);
    if (err != kNoErr)
        return err;
    mPressureResponse = Clamp01(response);
    mFlow = Clamp01(flow);
    if (mToolPartLength >= 12) {
        int32_t flag = 0;
        if ((err = stream->ReadBool(flag)) != kNoErr)
            return err;
        mPureInk = flag ? 1 : 0;
    }
    RebuildBrush();
    return kNoErr;
}

void CPenNew::RebuildBrush()
{
    const float bend = 1.0f / (0.2f * mFlow + 0.6f) - 2.0f;
    for (int32_t i = 0; i < kBrushSamples; ++i) {
        float q;
        if (!mPureInk) {
            const float x = (float(i) - 59.5f) / 59.5f;
            q = 1.0f - x * x;
            mBrushTable[i].profile = 1.0f - 0.95f * q / (1.0f - 0.75f * (1.0f - q));
        } else {
            const float x = 0.97f * (float(i) - 59.5f) / 59.5f;
            q = 0.9409f - x * x;
            mBrushTable[i].profile =
                1.0f - 0.95f * q / (1.0f + (1.0f / (0.12f * GetSize() + 0.84f) - 2.0f) * (1.0f - q));
        }
        mBrushTable[i].taper = q / (1.0f + (1.0f - q) * bend);
    }
}

void CPenNew::PickUpSample(const CPaintCell* cell, CBrushSample* sample, int32_t index)
{
    if (!cell)
        return;
    const int32_t k = cell->thickness != 0 ? 120 : mPureInk ? 40 : 20;
    const int32_t m = RoundHalfAwayQuick(float(k) * mFlow * mFlow);
    const CPixel picked = ScaleAlphaTopByte(cell->colour, uint32_t(m + 1));
    int32_t r = RoundHalfAwayQuick(100.0f * mBrushTable[index].profile);
    r = r < 5 ? 5 : r;
    CPixel d = sample->colour;
    // Nothing picked (bare paper) leaves the sample: the blend answers its destination.
    if (picked.GetAlpha() != 0)
        BlendPixelOver(d, picked);
    // Onto an opaque sample the blend is its opaque form (the same select).
    const CPixel ink = ScaleAlpha(mInkColour, uint32_t(r + 1));
    const uint32_t inkAlpha = ink.GetAlpha();
    if (d.GetAlpha() == 255 && inkAlpha != 0 && inkAlpha != 255)
        d = LayerMixKernels::Over32OntoOpaque(ink, d);
    else
        BlendPixelOver(d, ink);
    if (!mPureInk)
        d = WithAlpha(d, (10 * d.GetAlpha() + mInkColour.GetAlpha()) / 11);
    sample->colour = d;
}

void CPenNew::PaintCell(CPaintCell* cell, int32_t weight, const fCRPoint& uv, int32_t coverage, float width)
{
    const float u = uv.x, v = uv.y;
    CPaintCell brush;
    float w = 0.0f;
    SampleBrush(u, mMirrored ? 1.0f - v : v, width, &brush, &w);
    const CPixel ink = brush.colour;
    w = ShapeSegmentEnds(mSegmentKind, w, u, v);

    const float amount = float(coverage) * float(ink.GetAlpha()) * w;
    float m = amount / 256.0f;
    // The thinnest lines fade instead of narrowing below 2.5 pixels.
    if (mLastWidth < 2.5f)
        m = m * mLastWidth / 2.5f;

    const sGrainRange span = LinearGrainRange(u, mPreviousGrainMin, mPreviousGrainMax, mGrainMin, mGrainMax);
    const int32_t range = span.hi - span.lo;
    int32_t e = weight - span.lo;
    e = e > range ? range : e;
    e = e < 0 ? 0 : e;
    const float grain = float(e) / float(range > 1 ? range : 1);

    const float p = MinOf(1.2f * std::sqrt(PressureAlong(u)), 1.0f);

    float a = mPureInk ? w * float(coverage) : amount / 255.0f;
    a = MinOf(a, 210.0f);
    const float q = 0.3f * p + 0.7f;
    float r = MaxOf(q + p * w - 0.7f + grain, 0.0f) / q;
    r = MinOf(r * r * m * MaxOf(p, 0.2f), 210.0f);
    r = r + mFlow * (a - r);
    const int32_t sum = int32_t(ink.GetRed() + ink.GetGreen() + ink.GetBlue());
    if (mPureInk)
        r = r * 1.2142857f;
    else if (sum > 384)
        r = r * (1.0f - float(sum - 384) / 384.0f);

    int32_t flatten = RoundHalfAway(w * float(cell->thickness) * (p - 0.5f) * 0.8f + 0.5f);
    flatten = flatten < 0 ? 0 : flatten > cell->thickness ? cell->thickness : flatten;
    cell->thickness = uint16_t(cell->thickness - flatten);

    const int32_t laid = RoundHalfAway(r);
    CPixel below = 0xFFFFFFFFu;
    BlendPixelOver(below, CPixel(cell->colour));
    if (cell->thickness == 0) {
        SoakUpWetness(cell, laid);
        if (!mPureInk) {
            const int32_t n = RoundHalfAway(w / (3.0f - 2.0f * w) * mFlow * 70.0f);
            cell->colour = ScaleAlpha(cell->colour, uint32_t(256 - n));
        }
    }
    if (laid <= 0)
        return;
    // The darker of ink and paint, channel by channel; pure ink moves back toward
    // itself by j / 256.
    const int32_t j = 256 - RoundHalfAway(128.0f * mFlow);
    uint32_t channels = 0;
    for (int32_t shift = 16; shift >= 0; shift -= 8) {
        const int32_t s = int32_t((uint32_t(ink) >> shift) & 0xFF);
        int32_t d = std::min(s, int32_t((uint32_t(below) >> shift) & 0xFF));
        if (mPureInk)
            d = d + ((j * (s - d)) >> 8);
        channels |= uint32_t(d) << shift;
    }
    DepositPaint(cell, WithAlpha(channels, laid), 128, uint32_t(RoundHalfAway(GetPaintFinish() * 255.0f)),
                 gGammaTable);
}

error CPenNew::ListProperties(fCArray<CToolProperty*>* list)
{
    AppendToolProperty(list, kPropPressureSensitivity, kPropertySlider);
    AppendToolProperty(list, kPropPressureResponse, kPropertySlider);
    AppendToolProperty(list, kPropInkFlow, kPropertySlider);
    AppendToolProperty(list, kPropPureInk, kPropertyCheckBox);
    AppendToolProperty(list, kPropRestoreDefaults, kPropertyButton);
    return kNoErr;
}

error CPenNew::SetProperty(uint32_t id, float value)
{
    switch (id) {
    case kPropPressureResponse:
        mPressureResponse = value;
        break;
    case kPropInkFlow:
        mFlow = value;
        break;
    case kPropPureInk:
        mPureInk = value != 0.0f ? 1 : 0;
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

float CPenNew::GetProperty(uint32_t id)
{
    switch (id) {
    case kPropPressureResponse:
        return mPressureResponse;
    case kPropInkFlow:
        return mFlow;
    case kPropPureInk:
        return mPureInk ? 1.0f : 0.0f;
    case kPropPressureSensitivity:
        return GetCommonValue();
    default:
        return 0.0f;
    }
}

error CPenNew::PaintSegmentQuad(CCanvas* canvas, CStrokeContext* target, fCRect* dirty)
{
    mInSegment = true;
    mPairsReady = false;
    const error err = CToolBase::PaintSegmentQuad(canvas, target, dirty);
    mInSegment = mPairsReady = false;
    mSums.Clear();
    return err;
}

void CPenNew::PaintRow(const sCellRow& row)
{
    if (mInSegment && !mPairsReady) {
        const uint32_t first = mCurrentEdge.samples[0].colour;
        mOneInk = true;
        for (int32_t k = 0; k < kBrushSamples; ++k)
            mOneInk = mOneInk && uint32_t(mCurrentEdge.samples[k].colour) == first &&
                      uint32_t(mPreviousEdge.samples[k].colour) == first;
        // The footprint's sums of one colour give it back to the byte (each product
        // is exact and the sums round far below half a unit); without alpha they
        // give an empty colour.
        mOneInkColour = first >> 24 ? CPixel(first) : CPixel(0u);
        mSums.Begin();
        mPairsReady = true;
    }
    const bool pairs = mPairsReady;
    const bool oneInk = pairs && mOneInk;
    float tapers[sCellRow::kMaxCells];
    if (oneInk)
        TaperRow(mBrushTable, 1.0f, row.uv, mMirrored != 0, row.widths, row.count, tapers);
    // What PaintCell works out for every cell, once for the run.
    const float flow = mFlow;
    const bool pure = mPureInk != 0;
    const bool thin = mLastWidth < 2.5f;
    const float lastWidth = mLastWidth;
    const int32_t j = 256 - RoundHalfAway(128.0f * flow);
    const uint32_t finish = uint32_t(RoundHalfAway(GetPaintFinish() * 255.0f));
    const float p0 = mPreviousEdge.point.pressure, p1 = mCurrentEdge.point.pressure;
    const int32_t kind = mSegmentKind;
    const bool ordinary = kind < kSegmentFirst || kind > kSegmentDab;
    const int32_t previousMin = mPreviousGrainMin, previousMax = mPreviousGrainMax;
    const int32_t grainMin = mGrainMin, grainMax = mGrainMax;

    for (int32_t i = 0; i < row.count; ++i) {
        const float u = row.uv[i].x, v = row.uv[i].y;
        const int32_t coverage = row.coverage[i];
        CPaintCell brush;
        float w = 0.0f;
        // One ink for the segment: the colour is known wherever SampleBrush sums a
        // footprint (more than one sample) at a finite along.
        if (oneInk && float(kBrushSamples) / row.widths[i] > 1.0f && u - u == 0.0f) {
            brush.colour = mOneInkColour;
            w = tapers[i];
        } else if (pairs)
            SampleBrushFromSums(mSums, mBrushTable, mPreviousEdge.samples, mCurrentEdge.samples, u,
                                mMirrored ? 1.0f - v : v, row.widths[i], &brush, &w);
        else
            SampleBrush(u, mMirrored ? 1.0f - v : v, row.widths[i], &brush, &w);
        const CPixel ink = brush.colour;
        if (!ordinary)
            w = ShapeSegmentEnds(kind, w, u, v);

        const float amount = float(coverage) * float(ink.GetAlpha()) * w;
        float m = amount / 256.0f;
        if (thin)
            m = m * lastWidth / 2.5f;

        const sGrainRange span =
            GrainRangeAt(RoundHalfAwayQuick(256.0f * u), previousMin, previousMax, grainMin, grainMax);
        const int32_t range = span.hi - span.lo;
        int32_t e = row.weights[i] - span.lo;
        e = e > range ? range : e;
        e = e < 0 ? 0 : e;
        const float grain = float(e) / float(range > 1 ? range : 1);

        const float p = MinOf(1.2f * std::sqrt(p0 + u * (p1 - p0)), 1.0f);

        float a = pure ? w * float(coverage) : amount / 255.0f;
        a = MinOf(a, 210.0f);
        const float q = 0.3f * p + 0.7f;
        float r = MaxOf(q + p * w - 0.7f + grain, 0.0f) / q;
        r = MinOf(r * r * m * MaxOf(p, 0.2f), 210.0f);
        r = r + flow * (a - r);
        const int32_t sum = int32_t(ink.GetRed() + ink.GetGreen() + ink.GetBlue());
        if (pure)
            r = r * 1.2142857f;
        else if (sum > 384)
            r = r * (1.0f - float(sum - 384) / 384.0f);

        CPaintCell* cell = row.cells[i];
        const int32_t thickness = cell->thickness;
        int32_t flatten = RoundHalfAwayQuick(w * float(thickness) * (p - 0.5f) * 0.8f + 0.5f);
        flatten = flatten < 0 ? 0 : flatten > thickness ? thickness : flatten;
        cell->thickness = uint16_t(thickness - flatten);

        const int32_t laid = RoundHalfAwayQuick(r);
        // The paint over white: the blend onto an opaque destination answers it
        // without alpha, itself at full alpha, else its opaque form.
        const uint32_t paint = cell->colour, paintAlpha = paint >> 24;
        const CPixel below = paintAlpha == 0 ? CPixel(0xFFFFFFFFu)
                             : paintAlpha == 255
                                 ? CPixel(paint)
                                 : CPixel(LayerMixKernels::Over32OntoOpaque(paint, 0xFFFFFFFFu));
        if (cell->thickness == 0) {
            SoakUpWetness(cell, laid);
            if (!pure) {
                const int32_t n = RoundHalfAwayQuick(w / (3.0f - 2.0f * w) * flow * 70.0f);
                cell->colour = ScaleAlpha(cell->colour, uint32_t(256 - n));
            }
        }
        if (laid <= 0)
            continue;
        uint32_t channels = 0;
        for (int32_t shift = 16; shift >= 0; shift -= 8) {
            const int32_t s = int32_t((uint32_t(ink) >> shift) & 0xFF);
            int32_t d = std::min(s, int32_t((uint32_t(below) >> shift) & 0xFF));
            if (pure)
                d = d + ((j * (s - d)) >> 8);
            channels |= uint32_t(d) << shift;
        }
        DepositPaint(cell, WithAlpha(channels, laid), 128, finish, gGammaTable);
    }
}
