#include "tools/CPaintRoller.h"

#include <algorithm>
#include <cmath>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Compositing/ValueNoise.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Files/fCStream.h"
#include "tools/BrushSampleRun.h"
#include "tools/PaintDeposit.h"

namespace {

// The film's thickness over dry paint, in thickness units, before the sample's
// own 0..3.
constexpr int32_t kFilmThickness = 5;
// How much of the wet paint under it the roller takes up at a step, of 256.
constexpr int32_t kWetPickUp = 6;
// How far the tops of the grain take more paint than its valleys, of 256.
constexpr int32_t kGrainContrast = 56;
// The depth of the nap's mottle, of 256.
constexpr int32_t kNapContrast = 20;
// The cover a loaded roller lays in one pass, of 255: a rolled coat covers most
// of what is under it at once and hides it after a few passes.
constexpr int32_t kFilmCover = 150;
// The sample alpha of one load (a fifth of the colour): a sample carrying at
// least this much lays the full film, one carrying less a share of it.
constexpr int32_t kLoadAlpha = 50;

} // namespace

CPaintRoller::CPaintRoller()
{
    mToolID = kToolPaintRoller;
    mCommonValue = 0.25f;
    mCleanOnReload = 1;
}

CPaintRoller::~CPaintRoller() = default;

void CPaintRoller::ResetSettings()
{
    mSecondValue = 0.5f;
    mCleanOnReload = 1;
    mLoading = 0.5f;
    CToolBase::ResetSettings();
    mCommonValue = 0.25f;
}

float CPaintRoller::GetBrushWidth(float pressure)
{
    (void)pressure;
    return 3.0f + (400.0f - 3.0f) * GetSize();
}

void CPaintRoller::LoadBrush()
{
    // A fifth of the colour over what the roller carries.
    const CPixel film = ScaleAlphaTopByte(GetColour(), 51);
    const uint32_t finish = uint32_t(RoundHalfAway(GetPaintFinish() * 255.0f));
    const int32_t load =
        RoundHalfAway((9550.0f - 6685.0f * std::fmin(GetSize(), 1.0f)) * mLoading * mLoading);
    for (CBrushSample& sample : mCurrentEdge.samples) {
        BlendPixelOverGamma(sample.colour, film, gGammaTable);
        mRandom.Step();
        const uint32_t R = mRandom.mX ^ mRandom.mY;
        sample.load = uint16_t(std::clamp(load, 0, 65535));
        sample.thickness = uint16_t(R & 3);
        sample.shine = 250;
        sample.finish = finish;
    }
}

error CPaintRoller::StartStroke(CCanvas* canvas, CStrokeContext* target, CStrokePoint* first)
{
    mCoverage.Clear();
    mStroking = true;
    return CToolBase::StartStroke(canvas, target, first);
}

error CPaintRoller::EndStroke(CCanvas* canvas, CStrokeContext* target, CStrokePoint* last)
{
    const error err = CToolBase::EndStroke(canvas, target, last);
    mStroking = false;
    mCoverage.Clear();
    return err;
}

void CPaintRoller::ResetForNewPainting()
{
    CToolBase::ResetForNewPainting();
    mCoverage.Release();
}

error CPaintRoller::WriteToolSettings(fCStream* stream)
{
    error err = stream->WriteFloat(mSecondValue);
    if (err == kNoErr)
        err = stream->WriteFloat(mLoading);
    return err;
}

error CPaintRoller::ReadToolSettings(fCStream* stream)
{
    float unused = 0.0f;
    error err = stream->ReadFloat(unused);
    if (err == kNoErr)
        err = stream->ReadFloat(unused);
    return err;
}

void CPaintRoller::RebuildBrush()
{
    for (int32_t i = 0; i < kBrushSamples; ++i) {
        const float f = i < 5 ? float(i) / 5.0f : i > 115 ? float(119 - i) / 5.0f : 1.0f;
        const float g = 0.97f * f;
        mBrushTable[i].taper = 0.96f * g / (1.0f - 0.97959185f * (1.0f - g));
        mBrushTable[i].profile = 1.0f - 0.94f * g / (1.0f - 0.98989904f * (1.0f - g));
    }
    mNoiseScale = 710.0f * GetSize() + 2840.0f;
}

void CPaintRoller::PickUpSample(const CPaintCell* cell, CBrushSample* sample, int32_t index)
{
    (void)index;
    // Only wet paint comes away on the roller; it tints the film a little.
    if (!cell || cell->wetness == 0)
        return;
    const CPixel picked = ScaleAlpha(cell->colour, kWetPickUp);
    if (picked.GetAlpha() == 0)
        return;
    CPixel colour = sample->colour;
    BlendPixelOverGamma(colour, picked, gGammaTable);
    sample->colour = colour;
}

struct CPaintRoller::sRowTerms
{
    bool mirrored = false;
    // The grain ranges of the two edges.
    int32_t previousMin = 0, previousMax = 0, min = 0, max = 0;
    // The path's length at the segment's start, and the segment's length.
    float travelledBefore = 0.0f;
    float step = 0.0f;
    float noiseScale = 0.0f;
};

CPaintRoller::sRowTerms CPaintRoller::RowTerms() const
{
    sRowTerms terms;
    terms.mirrored = mMirrored != 0;
    terms.previousMin = mPreviousGrainMin;
    terms.previousMax = mPreviousGrainMax;
    terms.min = mGrainMin;
    terms.max = mGrainMax;
    terms.travelledBefore = mTravelled - mLastStep;
    terms.step = mLastStep;
    terms.noiseScale = mNoiseScale;
    return terms;
}

TOOL_CELL_INLINE void CPaintRoller::PaintCellAs(const sRowTerms& terms, CLatticeNoiseRun& napNoise,
                                                CBrushSampleRun& brush, CPaintCell* cell, int32_t weight,
                                                const fCRPoint& uv, int32_t coverage, float width,
                                                const int32_t* at)
{
    // Without coverage the roller's strength is 0 and the cell stays as it is.
    if (coverage == 0)
        return;
    const float u = uv.x;
    const float across = terms.mirrored ? 1.0f - uv.y : uv.y;
    // SampleBrush without its call (no tool overrides it), its samples kept along the run.
    CPaintCell S;
    float taper = 0.0f;
    brush.At(u, across, width, &S, &taper);

    // Only what this pass adds to the cell's strongest earlier pass of the stroke; a
    // cell with nothing to add is left before its grain and nap are worked out.
    const int32_t full = RoundHalfAwayQuick(float(coverage) * taper);
    const int32_t strength = at ? full - mCoverage.Raise(at[0], at[1], full) : full;
    if (strength <= 0)
        return;

    // The roller presses on the tops of the grain: a cell in a valley takes less.
    const sGrainRange range =
        GrainRangeAt(SmoothGrainStep(u), terms.previousMin, terms.previousMax, terms.min, terms.max);
    const int32_t d = ClampToRange(range, weight);
    const int32_t grain =
        range.hi > range.lo ? 256 - kGrainContrast + (kGrainContrast * (d - range.lo)) / (range.hi - range.lo)
                            : 256;

    // The nap's faint mottle, fixed to the path so strokes do not shimmer.
    const float along = terms.travelledBefore + u * terms.step;
    const uint32_t N = napNoise.At(RoundHalfAwayQuick(along * terms.noiseScale * 0.25f),
                                   RoundHalfAwayQuick(uv.y * width * terms.noiseScale));
    const int32_t nap = 256 - kNapContrast + int32_t((uint32_t(kNapContrast) * N) >> 16);

    // The samples' alpha says how far the roller is tinted toward its colour; the
    // film it lays covers by the load, so a freshly loaded roller lays a coat.
    const int32_t film = kFilmCover * std::min(int32_t(S.colour.GetAlpha()), kLoadAlpha) / kLoadAlpha;
    const int32_t alpha = (((film * strength) >> 8) * grain * nap) >> 16;

    // A thin even film: wet paint is rolled flat toward it, dry paint gains a
    // little at each pass.
    const int32_t thickness = int32_t(cell->thickness);
    const int32_t height = kFilmThickness + int32_t(S.thickness);
    int32_t grown = thickness;
    if (cell->wetness != 0)
        grown = thickness + (((height - thickness) * strength) >> 10);
    else
        grown = thickness + ((height * strength) >> 8) / 4;
    cell->thickness = uint16_t(std::clamp(grown, 0, 65535));
    if (strength > 0)
        cell->wetness = 0xFFFF;
    if (alpha > 0)
        DepositPaint(cell, (uint32_t(std::min(alpha, 255)) << 24) | (uint32_t(S.colour) & 0x00FFFFFFu),
                     S.shine, S.finish);
}

void CPaintRoller::PaintCell(CPaintCell* cell, int32_t weight, const fCRPoint& uv, int32_t coverage,
                             float width)
{
    CLatticeNoiseRun nap(&mRandom);
    CBrushSampleRun brush(mBrushTable, mPreviousEdge.samples, mCurrentEdge.samples);
    PaintCellAs(RowTerms(), nap, brush, cell, weight, uv, coverage, width, nullptr);
}

void CPaintRoller::PaintRow(const sCellRow& row)
{
    const sRowTerms terms = RowTerms();
    CLatticeNoiseRun nap(&mRandom);
    CBrushSampleRun brush(mBrushTable, mPreviousEdge.samples, mCurrentEdge.samples);
    if (!mStroking || row.pieceCount == 0) {
        for (int32_t i = 0; i < row.count; ++i)
            PaintCellAs(terms, nap, brush, row.cells[i], row.weights[i], row.uv[i], row.coverage[i],
                        row.widths[i], nullptr);
        return;
    }
    for (int32_t k = 0; k < row.pieceCount; ++k) {
        const sCellRow::sPiece& piece = row.pieces[k];
        const int32_t end = k + 1 < row.pieceCount ? row.pieces[k + 1].first : row.count;
        int32_t at[2] = {piece.x, piece.y};
        for (int32_t i = piece.first; i < end; ++i, ++at[0])
            PaintCellAs(terms, nap, brush, row.cells[i], row.weights[i], row.uv[i], row.coverage[i],
                        row.widths[i], at);
    }
}
