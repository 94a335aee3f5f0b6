/*
 * Draws pen lines whose ink darkens the paint beneath and presses its thickness flat. LoadBrush
 * fills the current edge with ink, the pick-up methods tint its places with the canvas colour
 * through a memo, and PaintCell or PaintRow lays the result between the two edges. PaintRow
 * samples its cells, hands the arithmetic to PenRunAmounts and then deposits; PaintCell and both
 * PenRunAmounts versions repeat one calculation and have to change together. GetBrushWidth leaves
 * the unclamped width in mLastWidth for the painting code. The brush table depends on flow, pure
 * ink and size, so it has to be rebuilt when they change.
 */
#include "tools/CPenNew.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Limited to x86-64 with a GNU-style compiler, because the code it enables relies on target
// attributes per function and on __builtin_cpu_supports.
#define VELMORA_PEN_AVX2 1
#endif

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Core/fGammaTable.h"
#include "Fennik/Files/fCStream.h"
#include "tools/BrushSampling.h"
#include "tools/CToolBasePickUp.h"
#include "tools/DryMedia.h"
#include "tools/TaperRow.h"

namespace {

// v within 0..1; NaN gives 0.
float Clamp01(float v)
{
    // Testing v > 0 first is what sends NaN to 0, as a comparison with NaN is false.
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// The darker of a and b channel by channel, red to blue, with alpha 0.
inline uint32_t DarkerChannels(uint32_t a, uint32_t b)
{
#if defined(__SSE2__)
    // The unsigned byte minimum compares all four bytes at once and the mask then clears alpha:
    // 0xFF4080C0 and 0x80604020 give 0x00404020, the same as the loop below.
    const __m128i darker = _mm_min_epu8(_mm_cvtsi32_si128(int32_t(a)), _mm_cvtsi32_si128(int32_t(b)));
    return uint32_t(_mm_cvtsi128_si32(darker)) & 0x00FFFFFFu;
#else
    uint32_t channels = 0;
    for (int32_t shift = 16; shift >= 0; shift -= 8)
        channels |= std::min((a >> shift) & 0xFFu, (b >> shift) & 0xFFu) << shift;
    return channels;
#endif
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
    // Pressure has to lie within -1..1 or the root is NaN. The factor in w grows from 1 -
    // mPressureResponse at pressure 0 to 1 at pressure 1; with the default 0.5, pressure 0.6 gives
    // c 0.8 and a factor of 0.6.
    const float c = std::sqrt(1.0f - pressure * pressure);
    const float w =
        (1.0f - c * mPressureResponse) * (GetSize() + 0.01f) * (GetMaxSize() - GetMinSize()) + GetMinSize();
    // Stored before the floor of 2.5 is applied. Painting uses the raw value to weaken lines that
    // would be thinner than that, so the latest call decides the strength.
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
            // Light inks trade lightness for transparency. At l 0.75 f is 0.5 and fade 0.5 /
            // 1.6667 = 0.3, so alpha 200 becomes 60; pure white fades to 0. The colour itself is
            // then set to lightness 0.5.
            const float f = 2.0f - 2.0f * l;
            const float fade = f / (1.0f + 1.3333333f * (1.0f - f));
            const uint32_t alpha = uint32_t(RoundHalfAway(fade * float(mInkColour.GetAlpha())));
            HSLToRGB(mInkColour, h, 0.5f, s);
            mInkColour = WithAlpha(mInkColour, alpha);
        }
    }
    // Just the current edge is loaded; the previous edge keeps its samples. Apart from the colour,
    // the fields start at 0.
    for (CBrushSample& sample : mCurrentEdge.samples)
        sample = {mInkColour, 0, 0, 0, 0};
}

error CPenNew::WriteToolSettings(fCStream* stream)
{
    // The order response, flow, pure ink is the stored layout, and ReadToolSettings has to follow
    // it. The first failing write ends the sequence.
    error err = stream->WriteFloat(mPressureResponse);
    if (err == kNoErr)
        err = stream->WriteFloat(mFlow);
    if (err == kNoErr)
        err = stream->WriteBool(mPureInk);
    return err;
}

error CPenNew::ReadToolSettings(fCStream* stream)
{
    // Both floats go to locals first, so a failure in either leaves the settings unchanged.
    float response = 0.0f, flow = 0.0f;
    error err = stream->ReadFloat(response);
    if (err == kNoErr)
        err = stream->ReadFloat(flow);
    if (err != kNoErr)
        return err;
    mPressureResponse = Clamp01(response);
    mFlow = Clamp01(flow);
    // A shorter tool part has no pure ink flag, and the current value then stays.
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
    // bend goes from -0.333 at flow 0 to -0.75 at flow 1, which widens the taper: q 0.5 gives 0.6
    // at flow 0, 0.7 at flow 0.5 and 0.8 at flow 1.
    const float bend = 1.0f / (0.2f * mFlow + 0.6f) - 2.0f;
    for (int32_t i = 0; i < kBrushSamples; ++i) {
        float q;
        if (!mPureInk) {
            // x runs from -1 to 1 over places 0 to 119, so q is 0 at the ends and almost 1 in the
            // middle. The profile runs the other way, from 1 at the ends to about 0.05, and
            // decides how strongly PickedUpColour renews the ink.
            const float x = (float(i) - 59.5f) / 59.5f;
            q = 1.0f - x * x;
            mBrushTable[i].profile = 1.0f - 0.95f * q / (1.0f - 0.75f * (1.0f - q));
        } else {
            // Scaling by 0.97 lowers the peak of q to 0.9409, the square of 0.97, and still brings
            // it to 0 at the ends. This profile also depends on the size, unlike the one above.
            const float x = 0.97f * (float(i) - 59.5f) / 59.5f;
            q = 0.9409f - x * x;
            mBrushTable[i].profile =
                1.0f - 0.95f * q / (1.0f + (1.0f / (0.12f * GetSize() + 0.84f) - 2.0f) * (1.0f - q));
        }
        mBrushTable[i].taper = q / (1.0f + (1.0f - q) * bend);
    }
}

void CPenNew::KeepPickUpsForInk()
{
    sPickUpMemo& memo = mPickUpMemo;
    uint32_t flow = 0;
    // Flow is compared by its bits, so an unchanged value always matches, even a NaN.
    std::memcpy(&flow, &mFlow, sizeof flow);
    const uint32_t ink = mInkColour, pure = mPureInk ? 1u : 0u;
    if (memo.ink == ink && memo.flow == flow && memo.pure == pure)
        return;
    memo.ink = ink;
    memo.flow = flow;
    memo.pure = pure;
    // Tag 0 marks an empty entry. Clearing the tags is enough, because PickUpAt tests the tag
    // along with the stored colours.
    std::memset(memo.tag, 0, sizeof memo.tag);
}

void CPenNew::PickUpAt(const CPaintCell& cell, CBrushSample* sample, int32_t index)
{
    sPickUpMemo& memo = mPickUpMemo;
    // Only whether there is thickness matters to PickedUpColour, so two tags cover every amount.
    // Both differ from 0, the empty mark.
    const uint8_t tag = cell.thickness != 0 ? 3 : 1;
    const uint32_t in = sample->colour, cellColour = cell.colour;
    // One entry per place, holding its latest pick-up. It pays off where the pen crosses even
    // colour and the sample has settled. The caller must already have checked ink, flow and
    // profile, which this test doesn't cover.
    if (memo.tag[index] == tag && memo.cell[index] == cellColour && memo.in[index] == in) {
        sample->colour = memo.out[index];
        return;
    }
    const uint32_t out = PickedUpColour(cell, in, index);
    sample->colour = out;
    memo.tag[index] = tag;
    memo.cell[index] = cellColour;
    memo.in[index] = in;
    memo.out[index] = out;
}

void CPenNew::PickUpSample(const CPaintCell* cell, CBrushSample* sample, int32_t index)
{
    // Off the layer there is nothing to pick up, and the sample keeps its colour.
    if (!cell)
        return;
    KeepPickUpsForInk();
    uint32_t profile = 0;
    std::memcpy(&profile, &mBrushTable[index].profile, sizeof profile);
    // A rebuilt table can change the profile of some places and not others, so entries are dropped
    // place by place.
    if (mPickUpMemo.profile[index] != profile) {
        mPickUpMemo.profile[index] = profile;
        mPickUpMemo.tag[index] = 0;
    }
    PickUpAt(*cell, sample, index);
}

void CPenNew::PickUpPaint(CCanvas* canvas, CStrokeContext* target)
{
    (void)canvas;
    // What the places share and their profiles are checked once for the edge.
    KeepPickUpsForInk();
    sPickUpMemo& memo = mPickUpMemo;
    uint32_t changed = 0;
    for (int32_t i = 0; i < kBrushSamples; ++i) {
        uint32_t profile = 0;
        std::memcpy(&profile, &mBrushTable[i].profile, sizeof profile);
        // Gathers the differences of all places without branching; the slower loop that drops
        // entries runs just when one of them differs.
        changed |= profile ^ memo.profile[i];
    }
    if (changed != 0) {
        for (int32_t i = 0; i < kBrushSamples; ++i) {
            uint32_t profile = 0;
            std::memcpy(&profile, &mBrushTable[i].profile, sizeof profile);
            if (memo.profile[i] != profile) {
                memo.profile[i] = profile;
                memo.tag[i] = 0;
            }
        }
    }
    // The pick-up reads a cell's colour and thickness alone.
    struct sPick
    {
        static constexpr bool ColourAndThickness() { return true; }
        CPenNew* pen;
        void operator()(const CPaintCell* cell, CBrushSample* sample, int32_t index) const
        {
            if (cell)
                pen->PickUpAt(*cell, sample, index);
        }
    };
    // Nothing in this pass may change ink, flow, pure ink or the table, since the memo is no
    // longer checked against them per cell.
    PickUpPaintWith(target, sPick{this});
}

uint32_t CPenNew::PickedUpColour(const CPaintCell& cell, uint32_t in, int32_t index)
{
    // Thick paint tints the pen most. At flow 0.5 the square makes m 30 for thick paint, and 10 or
    // 5 for bare colour with and without pure ink. Whatever this method reads has to be part of
    // the memo's key: a new input needs a new check there.
    const int32_t k = cell.thickness != 0 ? 120 : mPureInk ? 40 : 20;
    const int32_t m = RoundHalfAwayQuick(float(k) * mFlow * mFlow);
    const CPixel picked = ScaleAlphaTopByte(cell.colour, uint32_t(m + 1));
    // Fresh ink comes back by the profile, strongly at the edges and weakly in the middle. The
    // minimum of 5 makes sure each place drifts back to the ink colour.
    int32_t r = RoundHalfAwayQuick(100.0f * mBrushTable[index].profile);
    r = r < 5 ? 5 : r;
    CPixel d = in;
    // Nothing picked (bare paper) leaves the sample: the blend answers its
    // destination, and onto an opaque sample it is its opaque form (the same
    // select as the general blend makes).
    const uint32_t pickedAlpha = picked.GetAlpha();
    if (d.GetAlpha() == 255 && pickedAlpha != 0 && pickedAlpha != 255)
        d = LayerMixKernels::Over32OntoOpaque(picked, d);
    else if (pickedAlpha != 0)
        BlendPixelOver(d, picked);
    const CPixel ink = ScaleAlpha(mInkColour, uint32_t(r + 1));
    const uint32_t inkAlpha = ink.GetAlpha();
    if (d.GetAlpha() == 255 && inkAlpha != 0 && inkAlpha != 255)
        d = LayerMixKernels::Over32OntoOpaque(ink, d);
    else
        BlendPixelOver(d, ink);
    // Repeated blending would push the alpha up to opaque, so it is drawn back toward the ink's:
    // 255 with ink alpha 60 becomes (2550 + 60) / 11 = 237.
    if (!mPureInk)
        d = WithAlpha(d, (10 * d.GetAlpha() + mInkColour.GetAlpha()) / 11);
    return d;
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
    // The cell's height within the grain range, as a fraction from 0 to 1. An empty range divides
    // by 1 instead of 0 and gives grain 0.
    int32_t e = weight - span.lo;
    e = e > range ? range : e;
    e = e < 0 ? 0 : e;
    const float grain = float(e) / float(range > 1 ? range : 1);

    // Reaches 1 at a pressure of about 0.694, so pressing harder than that adds nothing here.
    const float p = MinOf(1.2f * std::sqrt(PressureAlong(u)), 1.0f);

    // The even amount, which ignores grain and pressure; flow mixes it in below.
    float a = mPureInk ? w * float(coverage) : amount / 255.0f;
    a = MinOf(a, 210.0f);
    const float q = 0.3f * p + 0.7f;
    // The grainy amount before squaring is (0.3 p + p w + grain) / q. With p 1, w 0.5 and grain
    // 0.2 it is 1, so r becomes m; low grain falls below that and high grain rises above it until
    // 210 stops it.
    float r = MaxOf(q + p * w - 0.7f + grain, 0.0f) / q;
    r = MinOf(r * r * m * MaxOf(p, 0.2f), 210.0f);
    // Flow 0 leaves the grainy amount, flow 1 gives the even one.
    r = r + mFlow * (a - r);
    const int32_t sum = int32_t(ink.GetRed() + ink.GetGreen() + ink.GetBlue());
    // The factor stretches the limit of 210 to 255, so pure ink can become opaque. Otherwise inks
    // whose channels sum to more than 384 lay less: a sum of 576 halves the amount.
    if (mPureInk)
        r = r * 1.2142857f;
    else if (sum > 384)
        r = r * (1.0f - float(sum - 384) / 384.0f);

    // Firm strokes press the paint flat: thickness 100 at w 1 and p 1 loses 41. Light pressure
    // makes the value negative, and the clamp turns that into no change.
    int32_t flatten = RoundHalfAway(w * float(cell->thickness) * (p - 0.5f) * 0.8f + 0.5f);
    flatten = flatten < 0 ? 0 : flatten > cell->thickness ? cell->thickness : flatten;
    cell->thickness = uint16_t(cell->thickness - flatten);

    const int32_t laid = RoundHalfAway(r);
    // The paint is blended over white now, because soaking and fading below change the cell's
    // colour and the ink has to be compared with what lay there before.
    CPixel below = 0xFFFFFFFFu;
    BlendPixelOver(below, CPixel(cell->colour));
    // Tests the thickness after flattening, so a cell just pressed to 0 is treated as bare colour
    // at once.
    if (cell->thickness == 0) {
        SoakUpWetness(cell, laid);
        if (!mPureInk) {
            // At w 1 and flow 0.5 n is 35, leaving 221 / 256 of the alpha. The middle of the line
            // fades the old colour most, up to 70 at flow 1.
            const int32_t n = RoundHalfAway(w / (3.0f - 2.0f * w) * mFlow * 70.0f);
            cell->colour = ScaleAlpha(cell->colour, uint32_t(256 - n));
        }
    }
    // Comes after the flattening, soaking and fading, which therefore happen even where no ink is
    // laid.
    if (laid <= 0)
        return;
    // The darker of ink and paint, channel by channel; pure ink moves back toward
    // itself by j / 256.
    const int32_t j = 256 - RoundHalfAway(128.0f * mFlow);
    uint32_t channels = 0;
    for (int32_t shift = 16; shift >= 0; shift -= 8) {
        const int32_t s = int32_t((uint32_t(ink) >> shift) & 0xFF);
        int32_t d = std::min(s, int32_t((uint32_t(below) >> shift) & 0xFF));
        // Flow 0.5 gives j 192: ink 200 over paint 100 starts at 100 and moves to 175. Flow 0
        // restores the ink in full and flow 1 goes halfway.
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
    // Flow and pure ink shape the table. The memo needs no clearing here, as the next pick-up
    // notices the changed settings and profiles by itself.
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
    // Tells PaintRow that the edges stay fixed for a while. mPairsReady is cleared so that the
    // first row prepares the shared values for this segment and not for an earlier one.
    mInSegment = true;
    mPairsReady = false;
    const error err = CToolBase::PaintSegmentQuad(canvas, target, dirty);
    mInSegment = mPairsReady = false;
    mSums.Clear();
    return err;
}

void CPenNew::PaintRow(const sCellRow& row)
{
    // Prepared by the first row, so a segment that paints no row skips the work. Samples, finish
    // and table must then stay as they are until PaintSegmentQuad returns.
    if (mInSegment && !mPairsReady) {
        const uint32_t first = mCurrentEdge.samples[0].colour;
        mOneInk = true;
        // Compares full colours, alpha included, on both edges; one differing place sends the
        // segment to the sums.
        for (int32_t k = 0; k < kBrushSamples; ++k)
            mOneInk = mOneInk && uint32_t(mCurrentEdge.samples[k].colour) == first &&
                      uint32_t(mPreviousEdge.samples[k].colour) == first;
        // The footprint's sums of one colour give it back to the byte (each product
        // is exact and the sums round far below half a unit); without alpha they
        // give an empty colour.
        mOneInkColour = first >> 24 ? CPixel(first) : CPixel(0u);
        mSegmentFinish = uint32_t(RoundHalfAway(GetPaintFinish() * 255.0f));
        mSums.Begin();
        mPairsReady = true;
    }
    const bool pairs = mPairsReady;
    const bool oneInk = pairs && mOneInk;
    // Sized for the largest row, as are the inks below, so row.count may not exceed kMaxCells.
    float tapers[sCellRow::kMaxCells];
    if (oneInk)
        TaperRow(mBrushTable, 1.0f, row.uv, mMirrored != 0, row.widths, row.count, tapers);
    // What PaintCell works out for every cell, once for the run.
    sPenRun& run = mRun;
    run.flow = mFlow;
    run.pure = mPureInk != 0;
    run.lastWidth = mLastWidth;
    run.p0 = mPreviousEdge.point.pressure;
    run.p1 = mCurrentEdge.point.pressure;
    const bool pure = run.pure;
    const int32_t j = 256 - RoundHalfAway(128.0f * mFlow);
    const uint32_t finish = pairs ? mSegmentFinish : uint32_t(RoundHalfAway(GetPaintFinish() * 255.0f));
    const int32_t kind = mSegmentKind;
    // PaintCell calls ShapeSegmentEnds for all kinds. Skipping it here relies on that function
    // leaving the taper alone for kinds outside this span, so a new shaped kind has to be added to
    // the test.
    const bool ordinary = kind < kSegmentFirst || kind > kSegmentDab;
    run.previousMin = mPreviousGrainMin;
    run.previousMax = mPreviousGrainMax;
    run.grainMin = mGrainMin;
    run.grainMax = mGrainMax;
    CPixel inks[sCellRow::kMaxCells];

    // The brush at each cell, its grain and thickness.
    for (int32_t i = 0; i < row.count; ++i) {
        const float u = row.uv[i].x, v = row.uv[i].y;
        CPaintCell brush;
        float w = 0.0f;
        // One ink for the segment: the colour is known wherever SampleBrush sums a
        // footprint (more than one sample) at a finite along.
        if (oneInk && float(kBrushSamples) / row.widths[i] > 1.0f && u - u == 0.0f) {
            // u - u is 0 for finite numbers alone; NaN and infinity give NaN and fall through to
            // the general sampling.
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
        inks[i] = ink;
        run.taper[i] = w;
        run.along[i] = u;
        run.coverage[i] = row.coverage[i];
        run.inkAlpha[i] = int32_t(ink.GetAlpha());
        run.inkSum[i] = int32_t(ink.GetRed() + ink.GetGreen() + ink.GetBlue());
        run.weight[i] = row.weights[i];
        // The thickness of the whole row is read before any cell is written, so a cell may appear
        // just once in a row.
        run.thickness[i] = row.cells[i]->thickness;
    }
    PenRunAmounts(run, row.count);

    for (int32_t i = 0; i < row.count; ++i) {
        CPaintCell* cell = row.cells[i];
        // Written before the bare colour test below, which has to see the flattened thickness as
        // in PaintCell.
        cell->thickness = uint16_t(run.thickness[i] - run.flatten[i]);
        const int32_t laid = run.laid[i];
        // The paint over white: the blend onto an opaque destination answers it
        // without alpha, itself at full alpha, else its opaque form.
        const uint32_t paint = cell->colour, paintAlpha = paint >> 24;
        const CPixel below = paintAlpha == 0 ? CPixel(0xFFFFFFFFu)
                             : paintAlpha == 255
                                 ? CPixel(paint)
                                 : CPixel(LayerMixKernels::Over32OntoOpaque(paint, 0xFFFFFFFFu));
        if (cell->thickness == 0) {
            SoakUpWetness(cell, laid);
            if (!pure)
                cell->colour = ScaleAlpha(cell->colour, uint32_t(256 - run.fade[i]));
        }
        if (laid <= 0)
            continue;
        const CPixel ink = inks[i];
        // From here on the cell's old colour counts through below alone, captured before the fade
        // above.
        uint32_t channels = DarkerChannels(ink, below);
        if (pure) {
            // Pure ink moves back toward itself by j / 256.
            const uint32_t darker = channels;
            channels = 0;
            for (int32_t shift = 16; shift >= 0; shift -= 8) {
                const int32_t s = int32_t((uint32_t(ink) >> shift) & 0xFF);
                const int32_t d = int32_t((darker >> shift) & 0xFF);
                channels |= uint32_t(d + ((j * (s - d)) >> 8)) << shift;
            }
        }
        DepositPaint(cell, WithAlpha(channels, laid), 128, finish, gGammaTable);
    }
}

// The reference arithmetic, one cell at a time; it follows PaintCell step by step. It reads the
// inputs in run and fills flatten, laid and fade without touching a cell, so the depositing stays
// with the caller.
void PenRunAmountsBaseline(sPenRun& run, int32_t count)
{
    const float flow = run.flow, lastWidth = run.lastWidth, p0 = run.p0, p1 = run.p1;
    const bool pure = run.pure, thin = lastWidth < 2.5f;
    for (int32_t i = 0; i < count; ++i) {
        const float w = run.taper[i], u = run.along[i];
        const int32_t coverage = run.coverage[i];
        const float amount = float(coverage) * float(run.inkAlpha[i]) * w;
        float m = amount / 256.0f;
        // The thinnest lines fade instead of narrowing below 2.5 pixels.
        if (thin)
            m = m * lastWidth / 2.5f;
        // The range moves in steps of 1/256 along the segment: u 0.5 gives step 128, midway
        // between the previous range and the current one.
        const sGrainRange span = GrainRangeAt(RoundHalfAwayQuick(256.0f * u), run.previousMin,
                                              run.previousMax, run.grainMin, run.grainMax);
        const int32_t range = span.hi - span.lo;
        int32_t e = run.weight[i] - span.lo;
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
        const int32_t sum = run.inkSum[i];
        if (pure)
            r = r * 1.2142857f;
        else if (sum > 384)
            r = r * (1.0f - float(sum - 384) / 384.0f);

        const int32_t thickness = run.thickness[i];
        int32_t flatten = RoundHalfAwayQuick(w * float(thickness) * (p - 0.5f) * 0.8f + 0.5f);
        run.flatten[i] = flatten < 0 ? 0 : flatten > thickness ? thickness : flatten;
        run.laid[i] = RoundHalfAwayQuick(r);
        // Worked out for each cell, though PaintRow uses it just where no thickness is left and
        // the ink isn't pure.
        run.fade[i] = RoundHalfAwayQuick(w / (3.0f - 2.0f * w) * flow * 70.0f);
    }
}

#ifdef VELMORA_PEN_AVX2
namespace {

// Four 64-bit masks as 32-bit ones, lanes in order.
__attribute__((target("avx2"))) inline __m128i NarrowMask(__m256d mask)
{
    // A mask lane is all ones or all zeros, so its lower half says enough. The permutation gathers
    // those halves, words 0, 2, 4 and 6, in the lower 128 bits.
    const __m256i words =
        _mm256_permutevar8x32_epi32(_mm256_castpd_si256(mask), _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    return _mm256_castsi256_si128(words);
}

// RoundHalfAwayQuick of four floats, through doubles as it takes them: the sum
// and truncation, INT_MAX above the range (the truncation answers INT_MIN there
// and below it), 0 for NaN.
__attribute__((target("avx2"))) inline __m128i RoundHalfAwayQuick4(__m128 x)
{
    // Doubles keep the added half exact. In float, 0.49999997 + 0.5 would round up to 1 and the
    // truncation would give 1 instead of 0.
    const __m256d d = _mm256_cvtps_pd(x), zero = _mm256_setzero_pd(), half = _mm256_set1_pd(0.5);
    const __m256d above = _mm256_cmp_pd(d, zero, _CMP_GT_OQ);
    const __m256d ordered = _mm256_cmp_pd(d, d, _CMP_ORD_Q);
    // The half moves away from zero before truncation: 2.5 becomes 3.0 and then 3, and -2.5
    // becomes -3. Zero takes the subtracting side, and -0.5 truncates to 0.
    const __m256d t = _mm256_blendv_pd(_mm256_sub_pd(d, half), _mm256_add_pd(d, half), above);
    const __m256d big = _mm256_and_pd(above, _mm256_cmp_pd(t, _mm256_set1_pd(2147483647.0), _CMP_GE_OQ));
    __m128i r = _mm256_cvttpd_epi32(t);
    r = _mm_blendv_epi8(r, _mm_set1_epi32(INT32_MAX), NarrowMask(big));
    // Clears the lanes that held NaN, where the truncation left INT_MIN.
    return _mm_and_si128(r, NarrowMask(ordered));
}

__attribute__((target("avx2"))) inline __m256i LoadInts(const int32_t* p)
{
    // An unaligned load, so the arrays in sPenRun need no special alignment.
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) inline __m256i RoundHalfAwayQuick8(__m256 x)
{
    // The low half goes first, which keeps results in the order of the cells.
    return _mm256_setr_m128i(RoundHalfAwayQuick4(_mm256_castps256_ps128(x)),
                             RoundHalfAwayQuick4(_mm256_extractf128_ps(x, 1)));
}

// PenRunAmountsBaseline eight cells at a time. _mm256_min_ps and _mm256_max_ps
// answer their second operand on a tie or NaN, as MinOf and MaxOf do against a
// constant.
__attribute__((target("avx2"))) void PenRunAmountsAvx2(sPenRun& run, int32_t count)
{
    // The operations keep the grouping of the scalar version. Regrouped float products and sums
    // can round differently, and a cell could then get another amount depending on the processor.
    const __m256 flow = _mm256_set1_ps(run.flow), p0 = _mm256_set1_ps(run.p0),
                 dp = _mm256_set1_ps(run.p1 - run.p0);
    const bool pure = run.pure, thin = run.lastWidth < 2.5f;
    const __m256 lastWidth = _mm256_set1_ps(run.lastWidth);
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), limit = _mm256_set1_ps(210.0f);
    const __m256 pointSeven = _mm256_set1_ps(0.7f), half = _mm256_set1_ps(0.5f);
    const __m256i previousMin = _mm256_set1_epi32(run.previousMin),
                  previousMax = _mm256_set1_epi32(run.previousMax);
    const __m256i lowMove = _mm256_set1_epi32(run.grainMin - run.previousMin);
    const __m256i highMove = _mm256_set1_epi32(run.grainMax - run.previousMax);
    // Works in whole groups of eight, so up to seven entries past count are read and written: 13
    // cells touch entries 0 to 15. The arrays need that room, and PaintRow ignores the extra
    // results.
    for (int32_t i = 0; i < count; i += 8) {
        const __m256 w = _mm256_loadu_ps(run.taper + i), u = _mm256_loadu_ps(run.along + i);
        const __m256 coverage = _mm256_cvtepi32_ps(LoadInts(run.coverage + i));
        const __m256 amount =
            _mm256_mul_ps(_mm256_mul_ps(coverage, _mm256_cvtepi32_ps(LoadInts(run.inkAlpha + i))), w);
        // Division by 256 is the exact product by its inverse.
        __m256 m = _mm256_mul_ps(amount, _mm256_set1_ps(1.0f / 256.0f));
        if (thin)
            m = _mm256_div_ps(_mm256_mul_ps(m, lastWidth), _mm256_set1_ps(2.5f));
        // The grain range at along u: each end moved by round(256 u) / 256.
        const __m256i t = RoundHalfAwayQuick8(_mm256_mul_ps(_mm256_set1_ps(256.0f), u));
        // The arithmetic shift rounds down for negative moves too: t 128 with a move of 10 adds 5,
        // with -3 it adds -2.
        const __m256i lo =
            _mm256_add_epi32(previousMin, _mm256_srai_epi32(_mm256_mullo_epi32(t, lowMove), 8));
        const __m256i hi =
            _mm256_add_epi32(previousMax, _mm256_srai_epi32(_mm256_mullo_epi32(t, highMove), 8));
        const __m256i range = _mm256_sub_epi32(hi, lo);
        // The upper limit is applied before the lower one, as in the scalar code, so a negative
        // range also ends at 0.
        const __m256i e = _mm256_max_epi32(
            _mm256_min_epi32(_mm256_sub_epi32(LoadInts(run.weight + i), lo), range), _mm256_setzero_si256());
        const __m256 grain = _mm256_div_ps(_mm256_cvtepi32_ps(e),
                                           _mm256_cvtepi32_ps(_mm256_max_epi32(range, _mm256_set1_epi32(1))));
        // A pressure sum below 0 makes the root NaN, and with one as the second operand the
        // minimum then answers 1.
        const __m256 p = _mm256_min_ps(
            _mm256_mul_ps(_mm256_set1_ps(1.2f), _mm256_sqrt_ps(_mm256_add_ps(p0, _mm256_mul_ps(u, dp)))),
            one);

        __m256 a = pure ? _mm256_mul_ps(w, coverage) : _mm256_div_ps(amount, _mm256_set1_ps(255.0f));
        a = _mm256_min_ps(a, limit);
        const __m256 q = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.3f), p), pointSeven);
        __m256 r = _mm256_add_ps(_mm256_sub_ps(_mm256_add_ps(q, _mm256_mul_ps(p, w)), pointSeven), grain);
        r = _mm256_div_ps(_mm256_max_ps(r, zero), q);
        r = _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(r, r), m), _mm256_max_ps(p, _mm256_set1_ps(0.2f)));
        r = _mm256_min_ps(r, limit);
        r = _mm256_add_ps(r, _mm256_mul_ps(flow, _mm256_sub_ps(a, r)));
        if (pure) {
            r = _mm256_mul_ps(r, _mm256_set1_ps(1.2142857f));
        } else {
            const __m256i over = _mm256_sub_epi32(LoadInts(run.inkSum + i), _mm256_set1_epi32(384));
            const __m256 light = _mm256_castsi256_ps(_mm256_cmpgt_epi32(over, _mm256_setzero_si256()));
            // Computed for all eight lanes, though it holds for light inks alone: a sum of 300
            // would give 1.21875 and strengthen the ink. The blend below picks it just where the
            // sum is above 384.
            const __m256 fall =
                _mm256_sub_ps(one, _mm256_div_ps(_mm256_cvtepi32_ps(over), _mm256_set1_ps(384.0f)));
            r = _mm256_blendv_ps(r, _mm256_mul_ps(r, fall), light);
        }

        const __m256i thickness = LoadInts(run.thickness + i);
        const __m256 f =
            _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(w, _mm256_cvtepi32_ps(thickness)),
                                                      _mm256_sub_ps(p, half)),
                                        _mm256_set1_ps(0.8f)),
                          half);
        // Limits to 0 first and to the thickness second, which matches the scalar clamp because a
        // thickness is never negative.
        const __m256i flatten =
            _mm256_min_epi32(_mm256_max_epi32(RoundHalfAwayQuick8(f), _mm256_setzero_si256()), thickness);
        const __m256 fade = _mm256_mul_ps(
            _mm256_mul_ps(
                _mm256_div_ps(w, _mm256_sub_ps(_mm256_set1_ps(3.0f), _mm256_mul_ps(_mm256_set1_ps(2.0f), w))),
                flow),
            _mm256_set1_ps(70.0f));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(run.flatten + i), flatten);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(run.laid + i), RoundHalfAwayQuick8(r));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(run.fade + i), RoundHalfAwayQuick8(fade));
    }
}

} // namespace
#endif

void PenRunAmounts(sPenRun& run, int32_t count)
{
#ifdef VELMORA_PEN_AVX2
    // The processor is asked once, on the first call, and the answer is kept for the rest of the
    // run. Callers can't tell which version ran, so both have to fill the same three arrays with
    // the same values.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        PenRunAmountsAvx2(run, count);
        return;
    }
#endif
    // Reached when the AVX2 version isn't compiled in or the processor lacks it.
    PenRunAmountsBaseline(run, count);
}
