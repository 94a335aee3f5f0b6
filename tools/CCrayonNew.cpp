#include "tools/CCrayonNew.h"

#include <cmath>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Core/fGammaTable.h"
#include "Fennik/Files/fCStream.h"
#include "tools/BrushSampling.h"
#include "tools/DryMedia.h"

namespace {

using Pair = CBrushPairAccumulator::Pair;
using Lanes = int64_t __attribute__((vector_size(16)));

// Each lane rounded half away from zero and capped at 255; the lanes are never
// negative, where RoundHalfAwayQuick is the truncation of v + 0.5.
Lanes Bytes(Pair v)
{
    const Lanes i = __builtin_convertvector(v + Pair{0.5, 0.5}, Lanes);
    return i > Lanes{255, 255} ? Lanes{255, 255} : i;
}

// CBrushPairAccumulator::MixToCell of the sums (alpha, red, green and blue times
// alpha, shine, finish; the current edge in lane 0) over the weight, two channels
// a lane pair; the thickness is left 0, as the crayon lays none.
CPaintCell MixSums(const Pair* total, double weight, double t)
{
    const Pair zero = {0.0, 0.0};
    const Pair alpha = total[0];
    const auto byAlpha = alpha > zero;
    Pair rn = byAlpha ? total[1] / alpha : zero;
    Pair gn = byAlpha ? total[2] / alpha : zero;
    Pair bn = byAlpha ? total[3] / alpha : zero;
    const Pair w = {weight, weight};
    const bool byWeight = weight > 0.0;
    const Pair an = byWeight ? alpha / w : zero;
    const Pair sn = byWeight ? total[4] / w : zero;
    const Pair fn = byWeight ? total[5] / w : zero;
    // A side without alpha takes the other's colour.
    if (an[0] <= 0.0 || an[1] <= 0.0) {
        const Lanes pick = an[0] <= 0.0 ? Lanes{1, 1} : Lanes{0, 0};
        rn = __builtin_shuffle(rn, pick);
        gn = __builtin_shuffle(gn, pick);
        bn = __builtin_shuffle(bn, pick);
    }
    const Pair T = {t, t};
    auto mix = [&T](Pair x, Pair y) {
        const Pair from = __builtin_shuffle(x, y, Lanes{0, 2});
        const Pair to = __builtin_shuffle(x, y, Lanes{1, 3});
        return Bytes(from + (to - from) * T);
    };
    const Lanes as = mix(an, sn), rg = mix(rn, gn), bf = mix(bn, fn);
    CPaintCell cell{};
    cell.colour = MakePixel(uint32_t(as[0]), uint32_t(rg[0]), uint32_t(rg[1]), uint32_t(bf[0]));
    cell.shine = uint8_t(as[1]);
    cell.finish = uint8_t(bf[1]);
    return cell;
}

} // namespace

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

void CCrayonNew::BuildSampleSums()
{
    mSumsReady = false;
    Pair run[6] = {};
    for (int32_t q = 0; q < 6; ++q)
        mSampleRuns[0][q] = run[q];
    for (int32_t k = 0; k < kBrushSamples; ++k) {
        const CBrushSample& c = mCurrentEdge.samples[k];
        const CBrushSample& p = mPreviousEdge.samples[k];
        // Wider shine or finish values would leave the sums inexact.
        if ((c.shine | c.finish | p.shine | p.finish) > 0xFFu)
            return;
        const double ac = double(c.colour.GetAlpha()), ap = double(p.colour.GetAlpha());
        const Pair term[6] = {
            {ac, ap},
            {double(c.colour.GetRed()) * ac, double(p.colour.GetRed()) * ap},
            {double(c.colour.GetGreen()) * ac, double(p.colour.GetGreen()) * ap},
            {double(c.colour.GetBlue()) * ac, double(p.colour.GetBlue()) * ap},
            {double(c.shine), double(p.shine)},
            {double(c.finish), double(p.finish)},
        };
        for (int32_t q = 0; q < 6; ++q) {
            mSampleTerms[k][q] = term[q];
            run[q] += term[q];
            mSampleRuns[k + 1][q] = run[q];
        }
    }
    mSumsReady = true;
}

void CCrayonNew::SampleFromSums(float along, float across, float width, CPaintCell* out, float* taper)
{
    const float s = across * 119.0f;
    const float n = float(kBrushSamples) / width;
    if (!mSumsReady || n <= 1.0f || !(across >= 0.0f && across <= 1.0f) ||
        !(along >= 0.0f && along <= 1.0f)) {
        CToolBase::SampleBrush(along, across, width, out, taper);
        return;
    }
    const sFootprint f = FootprintAt(s, n);
    *taper = FootprintSum(mBrushTable, f, &sBrushTableEntry::taper) / n;
    Pair total[6] = {};
    double weight = 0.0;
    if (f.first <= f.last) {
        const double w0 = f.wFirst > 0.0f ? double(f.wFirst) : 0.0;
        const Pair* first = mSampleTerms[f.first];
        for (int32_t q = 0; q < 6; ++q)
            total[q] = first[q] * w0;
        weight = w0;
        if (f.last > f.first) {
            const double w1 = f.wLast > 0.0f ? double(f.wLast) : 0.0;
            const Pair* last = mSampleTerms[f.last];
            const Pair* from = mSampleRuns[f.first + 1];
            const Pair* to = mSampleRuns[f.last];
            for (int32_t q = 0; q < 6; ++q)
                total[q] += (to[q] - from[q]) + last[q] * w1;
            weight += double(f.last - f.first - 1) + w1;
        }
    }
    *out = MixSums(total, weight, 1.0 - double(along));
}

error CCrayonNew::RasterizeQuad(CStrokeContext* target, int32_t mode, const fCRPoint& crossing)
{
    BuildSampleSums();
    const error err = CToolBase::RasterizeQuad(target, mode, crossing);
    mSumsReady = false;
    return err;
}

void CCrayonNew::PaintRow(const sCellRow& row)
{
    const int32_t kind = mSegmentKind;
    const bool mirrored = mMirrored != 0;
    const float p0 = mPreviousEdge.point.pressure, dp = mCurrentEdge.point.pressure - p0;
    const int32_t previousMin = mPreviousGrainMin, previousMax = mPreviousGrainMax;
    const int32_t grainMin = mGrainMin, grainMax = mGrainMax;
    const float response = mPressureResponse;
    const float soft = 0.2f * (1.0f - response);
    const float most = 25.0f * response + 230.0f;
    for (int32_t i = 0; i < row.count; ++i) {
        CPaintCell* cell = row.cells[i];
        const float u = row.uv[i].x, v = row.uv[i].y;
        CPaintCell brush;
        float w = 0.0f;
        SampleFromSums(u, mirrored ? 1.0f - v : v, row.widths[i], &brush, &w);
        w = ShapeSegmentEnds(kind, w, u, v);
        const int32_t amount =
            RoundHalfAwayQuick(float(brush.colour.GetAlpha()) * float(row.coverage[i]) * w) >> 8;

        const sGrainRange span =
            GrainRangeAt(RoundHalfAwayQuick(256.0f * u), previousMin, previousMax, grainMin, grainMax);
        const float depth = DepthInGrain(span, row.weights[i], 0.95f, -0.05f);

        const float p = p0 + u * dp;
        const float p2 = p * p;

        SoakUpWetness(cell, amount);
        const float scrape = MinOf(0.8f * p2 * w, 1.0f);
        const float q = soft + 0.2f * p2;
        const float r = MaxOf(q - (depth - scrape), 0.0f);
        const float a = MinOf(r * p2 * float(amount) / q, most);
        const int32_t laid = RoundHalfAwayQuick(a);
        if (laid > 0)
            DepositPaint(cell, WithAlpha(brush.colour, laid), brush.shine, brush.finish, gGammaTable);
        ScrapeThickness(cell, scrape);
    }
}
