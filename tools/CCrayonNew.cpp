#include "tools/CCrayonNew.h"

#include <cmath>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Core/fGammaTable.h"
#include "Fennik/Files/fCStream.h"
#include "tools/BrushSampling.h"
#include "tools/DryMedia.h"

CCrayonNew::CCrayonNew()
{
    mToolID = kToolCrayon;
    RebuildBrush();
}

void CCrayonNew::ResetSettings()
{
    mPressureResponse = 0.5f;
    CToolBase::ResetSettings();
}

float CCrayonNew::GetBrushWidth(float pressure)
{
    const float c = std::sqrt(1.0f - pressure * pressure);
    const float minimum = GetMinSize();
    return ((1.0f - c) * 10.0f + 40.0f) * GetSize() / 50.0f * (GetMaxSize() - minimum) + minimum;
}

void CCrayonNew::LoadBrush()
{
    const CPixel colour = GetColour();
    const int32_t finish = RoundHalfAway(GetPaintFinish() * 255.0f);
    const int32_t shineTarget = ((finish * 25) >> 8) + 230;
    for (CBrushSample& sample : mCurrentEdge.samples) {
        CPixel d = colour;
        BlendPixelOverGamma(d, ScaleAlphaTopByte(sample.colour, 181), gGammaTable);
        sample.colour = d;
        sample.load = 0;
        sample.thickness = 0;
        sample.finish =
            uint32_t(int32_t(sample.finish) + (((finish - int32_t(sample.finish)) * 180) >> 8)) & 0xFF;
        sample.shine =
            uint32_t(int32_t(sample.shine) + (((shineTarget - int32_t(sample.shine)) * 180) >> 8)) & 0xFF;
    }
}

error CCrayonNew::WriteToolSettings(fCStream* stream)
{
    return stream->WriteFloat(mPressureResponse);
}

error CCrayonNew::ReadToolSettings(fCStream* stream)
{
    float scratch = 0.0f;
    return stream->ReadFloat(scratch);
}

void CCrayonNew::RebuildBrush()
{
    const float s = std::fmin(GetSize(), 1.0f);
    const float bend = 1.0f / (0.12f * s + 0.84f) - 2.0f;
    for (int32_t i = 0; i < kBrushSamples; ++i) {
        const float x = 0.95f * float(i - 60) / 60.0f;
        const float q = 0.9025f - x * x;
        mBrushTable[i].taper = q;
        mBrushTable[i].profile = 1.0f - 0.95f * q / (1.0f + bend * (1.0f - q));
    }
}

void CCrayonNew::PickUpSample(const CPaintCell* cell, CBrushSample* sample, int32_t index)
{
    if (!cell)
        return;
    const float pressure = mCurrentEdge.point.pressure;
    const int32_t k = mSegmentKind == kSegmentFirst ? 200 : 128;
    const int32_t m = RoundHalfAway(float(k) * pressure);
    const float p2 = pressure * pressure;
    int32_t n = RoundHalfAway(255.0f * p2 * p2 * pressure * mBrushTable[index].taper);
    n = n < 3 ? 3 : n > 255 ? 255 : n;

    CPixel d = sample->colour;
    BlendPixelOverGamma(d,
                        ScaleAlpha(cell->colour, uint32_t(m < 0     ? 0
                                                          : m > 255 ? 255
                                                                    : m) +
                                                     1),
                        gGammaTable);
    BlendPixelOverGamma(d, ScaleAlpha(GetColour(), uint32_t(n + 1)), gGammaTable);
    sample->colour = d;

    const int32_t finish = RoundHalfAway(GetPaintFinish() * 255.0f);
    sample->finish =
        uint32_t(int32_t(sample->finish) + (((finish - int32_t(sample->finish)) * (n + 1)) >> 8)) & 0xFF;
    sample->shine =
        uint32_t(int32_t(sample->shine) + (((230 - int32_t(sample->shine)) * (n + 1)) >> 8)) & 0xFF;
}

void CCrayonNew::PaintCell(CPaintCell* cell, int32_t weight, const fCRPoint& uv, int32_t coverage,
                           float width)
{
    const float u = uv.x, v = uv.y;
    CPaintCell brush;
    float w = 0.0f;
    SampleBrush(u, mMirrored ? 1.0f - v : v, width, &brush, &w);
    w = ShapeSegmentEnds(mSegmentKind, w, u, v);
    const int32_t amount = RoundHalfAway(float(brush.colour.GetAlpha()) * float(coverage) * w) >> 8;

    // Height in the grain: 0.95 on the tops, -0.05 in the lowest places, and
    // -0.05 everywhere over a flat range.
    const sGrainRange span = LinearGrainRange(u, mPreviousGrainMin, mPreviousGrainMax, mGrainMin, mGrainMax);
    const float depth = DepthInGrain(span, weight, 0.95f, -0.05f);

    const float p = PressureAlong(u);
    const float p2 = p * p;

    SoakUpWetness(cell, amount);
    const float scrape = MinOf(0.8f * p2 * w, 1.0f);
    const float q = 0.2f * (1.0f - mPressureResponse) + 0.2f * p2;
    const float r = MaxOf(q - (depth - scrape), 0.0f);
    const float a = MinOf(r * p2 * float(amount) / q, 25.0f * mPressureResponse + 230.0f);
    const int32_t laid = RoundHalfAway(a);
    if (laid > 0)
        DepositPaint(cell, WithAlpha(brush.colour, laid), brush.shine, brush.finish, gGammaTable);
    ScrapeThickness(cell, scrape);
}

error CCrayonNew::ListProperties(fCArray<CToolProperty*>* list)
{
    AppendToolProperty(list, kPropPressureSensitivity, kPropertySlider);
    AppendToolProperty(list, kPropPressureResponse, kPropertySlider);
    AppendToolProperty(list, kPropRestoreDefaults, kPropertyButton);
    return kNoErr;
}

error CCrayonNew::SetProperty(uint32_t id, float value)
{
    if (id == kPropPressureSensitivity)
        SetCommonValue(value);
    return kNoErr;
}

float CCrayonNew::GetProperty(uint32_t id)
{
    if (id == kPropPressureSensitivity)
        return GetCommonValue();
    if (id == kPropPressureResponse)
        return mPressureResponse;
    return 0.0f;
}

void CCrayonNew::PaintRow(const sCellRow& row)
{
    PaintRowOf(this, row);
}
