/*
 * Moves paint already on the canvas with a row of brush places that hold a load, a thickness and a
 * colour. RebuildBrush derives a taper and a profile per place; PickUpSample trades paint between
 * a canvas cell and a place, and PaintCellAs scrapes, fills and colours the cells swept between
 * the previous and the current edge. PaintCell and PaintRow both lead into that arithmetic, and
 * RasterizeQuad prepares what its rows share. Knife mode 2 sends segments, width and spacing to
 * the smudge base. The table depends on mode and size, so a change to either needs RebuildBrush
 * before the next stroke.
 */
#include "tools/CPaletteKnifeNew.h"

#include <algorithm>
#include <cmath>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Compositing/ValueNoise.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fGammaTable.h"
#include "Fennik/Files/fCStream.h"
#include "tools/BrushSampleRun.h"
#include "tools/BrushSampling.h"
#include "tools/PaintDeposit.h"
#include "tools/SegmentNoise.h"

namespace {

// The bias curve x / (1 + c (1 - x)).
inline float Bias(float x, float c)
{
    // The ends stay fixed, 0 at 0 and 1 at 1, and c bends what lies between: x 0.5 gives 0.333 for
    // c 1 and 0.667 for c -0.5. c has to stay above -1, or the divisor can reach 0.
    return x / (1.0f + c * (1.0f - x));
}

} // namespace

CPaletteKnifeNew::CPaletteKnifeNew()
{
    mKnifeMode = 0;
    mToolID = kToolPaletteKnife;
    // Runs after mKnifeMode is set, since the mode chooses the table's shape.
    RebuildBrush();
}

void CPaletteKnifeNew::ResetSettings()
{
    // Cleared before the base reset, so IsSmudging already answers for a blade while that reset
    // runs.
    mKnifeMode = 0;
    CSmudgeNew::ResetSettings();
}

float CPaletteKnifeNew::GetBrushWidth(float pressure)
{
    if (IsSmudging())
        return CSmudgeNew::GetBrushWidth(pressure);
    const float min = GetMinSize(), max = GetMaxSize();
    // Pressure moves the size part between 80% and 100%: with size 0.5 and limits 4 and 120 the
    // width is 50.4 at pressure 0 and 62 at pressure 1.
    return min + (max - min) * mSize * ((pressure * 10.0f + 40.0f) / 50.0f);
}

float CPaletteKnifeNew::GetDabSpacing(float width)
{
    return IsSmudging() ? CSmudgeNew::GetDabSpacing(width) : width / 50.0f + 2.0f;
}

error CPaletteKnifeNew::WriteToolSettings(fCStream* stream)
{
    return stream->WriteLong(mKnifeMode);
}

error CPaletteKnifeNew::ReadToolSettings(fCStream* stream)
{
    int32_t mode = 0;
    // A failed read returns before the mode or the table is touched.
    if (error err = stream->ReadLong(mode))
        return err;
    // Values above 2 are kept. They act as symmetric blades, because RebuildBrush tests for 1 and
    // IsSmudging for 2.
    mKnifeMode = mode < 0 ? 1 : mode;
    RebuildBrush();
    return kNoErr;
}

void CPaletteKnifeNew::RebuildBrush()
{
    for (int32_t i = 0; i < kBrushSamples; ++i) {
        sBrushTableEntry& e = mBrushTable[i];
        if (mKnifeMode == 1) {
            // t grows by 1/120 per place. The profile falls from 0.95 at place 0 to about 0.016 at
            // place 119 while the taper climbs from 0 to about 0.93, so the end that picks up
            // least lays most.
            const float t = float(i) * 0.008333334f;
            const float u = t * (t * 0.95f);
            const float w = u * u;
            e.taper = 0.95f * w / (1.0f - 0.8888888f * (1.0f - w));
            e.profile = 0.95f - u;
        } else {
            // c0 runs from -0.94 to 0.94, which keeps s positive: 0.0189 at places 0 and 119,
            // about 0.9025 in the middle. The taper follows it, close to 0 at both ends.
            const float c0 = (float(i) - 59.5f) / 59.5f * 0.94f;
            const float s = 0.9025f - c0 * c0;
            const float k = mSize >= 1.0f ? 1.0f : mSize;
            e.taper = Bias(s, 0.9361702f);
            // The profile is the reverse, lowest in the middle. Size enters here: the outermost
            // places get about 0.64 at size 1 and 0.91 at size 0. Limiting k to 1 keeps the
            // curve's c above -1 for larger sizes.
            e.profile = 1.0f - 0.95f * Bias(s, 1.0f / (0.12f * k + 0.85f) - 2.0f);
        }
    }
}

// ---- picking up ---------------------------------------------------------------------------

void CPaletteKnifeNew::PickUpSample(const CPaintCell* cell, CBrushSample* sample, int32_t index)
{
    const sBrushTableEntry& table = mBrushTable[index];
    const float P = mCurrentEdge.point.pressure;
    // The most thickness a place can keep: 1600 at pressure 1, nothing at pressure 0.
    const float cap = P * 2000.0f * 0.79999995f;
    const uint32_t finish = sample->finish;
    const float s = 0.7f + 0.15f * (finish < 256 ? kByteFraction[finish] : float(finish) / 255.0f);
    // One unit of load is worth 20 of thickness. The sums below use the finer unit, and storeLoad
    // divides back, dropping a remainder under 20.
    const int32_t L20 = 20 * int32_t(sample->load);
    // How much of an amount the place keeps as the thickness it lays.
    auto keep = [&](int32_t x) {
        // At pressure 1 and finish 0 the factor is 0.7 × 1.2 = 0.84, so x 1000 at profile 0.95
        // keeps 798. The outer cap is needed because the factor can pass 1: finish 255 gives 0.85
        // × 1.35 = 1.1475.
        return RoundHalfAwayQuick(
            std::min(cap, std::min(table.profile * float(x), cap) * s * (P * s + 0.5f)));
    };
    // Loads past 16 bits are kept at the largest load (the pile a place can hold).
    auto storeLoad = [sample](int32_t rest) { sample->load = uint16_t(std::clamp(rest / 20, 0, 65535)); };
    auto storeThickness = [sample](int32_t k) { sample->thickness = uint16_t(std::clamp(k, 0, 65535)); };

    if (!cell) {
        // Off the layer the place lives on its load. With the numbers above, load 50 is 1000
        // units: 798 become thickness and 202 go back as load 10.
        const int32_t k = keep(L20);
        const int32_t rest = std::max(L20 - k, 0);
        storeLoad(rest);
        storeThickness(k);
        if (rest > 0 && sample->colour.GetAlpha() != 0)
            sample->colour = WithAlpha(sample->colour, 255);
        return;
    }

    const int32_t alpha = int32_t(cell->colour.GetAlpha());
    if (alpha == 0 && cell->wetness == 0) {
        // Bare paper: no wet paint to take up and no colour (every pick is 0), so
        // the place keeps from its load alone and an empty pick fades its colour.
        const int32_t k = keep(L20);
        storeLoad(std::max(L20 - k, 0));
        storeThickness(k);
        const int32_t A0 = int32_t(sample->colour.GetAlpha()), pick = 0;
        if (k > 0 && A0 != 0) {
            sample->colour = WithAlpha(sample->colour, 255);
        } else if (pick < A0) {
            // With pick 0 this is a fade by a tenth: alpha 200 becomes 180.
            const int32_t m = std::clamp(RoundHalfAwayQuick(0.9f * float(A0) + 0.1f * float(pick)), 0, 255);
            sample->colour = WithAlpha(sample->colour, m);
        }
        return;
    }
    // W is a switch, 256 for wet and 0 for dry, and T is the thickness the cell offers: wet paint
    // of thickness 30 offers 2560, dry paint 0.
    int32_t W = cell->wetness ? 256 : 0;
    int32_t T = W * int32_t(cell->thickness) / 3;
    int32_t pick = RoundHalfAwayQuick(table.profile * float(alpha) * 0.7f);
    if (T == 0) {
        // Nearly opaque colour without an offer still gives a little, by pressure and taper: alpha
        // 255 at pressure 1 and taper 0.83 gives 26. If T stays 0, W becomes 256 so that the fade
        // at the end keeps the sample's alpha.
        if (alpha > 251)
            T = RoundHalfAwayQuick(P * float(alpha) * table.taper * 0.125f);
        if (T == 0)
            W = 256;
    }
    int32_t k = 0, rest = 0;
    // A place holding more than T keeps from the difference and gains no load. A poorer one also
    // stores what it can't keep: load 5 against T 2560 is keep(2660), or 1344 with the numbers
    // above, leaving 1216 + 100 = 1316, stored as load 65.
    if (L20 > T) {
        k = keep(L20 - T);
        rest = std::max(L20 - k, 0);
    } else {
        k = keep(L20 + T);
        rest = std::max(T - k, 0) + L20;
    }
    storeLoad(rest);
    storeThickness(k);
    // An emptied place takes colour by alpha and pressure, without its profile. The test reads the
    // stored values, so it has to follow both stores.
    if (sample->load == 0 && sample->thickness == 0)
        pick = RoundHalfAwayQuick(float(alpha) * 0.5f * P);

    const int32_t A0 = int32_t(sample->colour.GetAlpha());
    CPixel mixed = sample->colour;
    if (pick != 0) {
        int32_t a = 0;
        // The amounts on both sides weaken the pick by up to half: pick 100 gives 100 - 25 / 2 =
        // 88 for L20 300 and T 100, and 100 - 50 / 2 = 75 for 100 and 200. T 0 is handled apart
        // because L20 + T could then be 0.
        if (T == 0)
            a = pick / 2;
        else
            a = std::min(pick - (pick * T / (L20 + T)) / 2, 255);
        if (L20 < T)
            a = pick - (pick * L20 / T) / 2;
        const CPixel src = WithAlpha(cell->colour, a);
        BlendPixelOverGamma(mixed, src, gGammaTable);
        // A clear sample has nothing to mix with, so it takes the cell's values outright and the
        // blend above is dropped.
        if (A0 == 0) {
            sample->shine = cell->shine;
            sample->finish = cell->finish;
            mixed = src;
        } else {
            const int32_t a8 = std::clamp(a, 0, 255);
            // Moves shine toward the cell's by a8 / 256. The added 1 lets a rise of 255 at a8 255
            // arrive in full: (255 × 256) >> 8 = 255.
            sample->shine = uint32_t(int32_t(sample->shine) +
                                     ((a8 * (int32_t(cell->shine) - int32_t(sample->shine) + 1)) >> 8)) &
                            0xFFFFFFu;
            sample->finish = uint32_t(int32_t(sample->finish) +
                                      ((a8 * (int32_t(cell->finish) - int32_t(sample->finish) + 1)) >> 8)) &
                             0xFFFFFFu;
        }
    }
    // A place that keeps thickness carries its colour opaque. Otherwise a pick weaker than the old
    // alpha fades it, and W 0, left when a dry cell supplied T, takes the alpha to 0.
    if (k > 0 && mixed.GetAlpha() != 0) {
        sample->colour = WithAlpha(mixed, 255);
    } else if (pick < A0) {
        const int32_t m = std::clamp(RoundHalfAwayQuick(0.9f * float(A0) + 0.1f * float(pick)), 0, 255);
        sample->colour = WithAlpha(mixed, (W * m) >> 8);
    } else {
        sample->colour = mixed;
    }
}

// ---- painting -----------------------------------------------------------------------------

error CPaletteKnifeNew::PaintFirstSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty)
{
    // Naming CToolBase steps past the smudge base's own version. The mode is read again at each of
    // the three segment calls, so they have to make the same choice.
    return IsSmudging() ? CSmudgeNew::PaintFirstSegment(canvas, target, dirty)
                        : CToolBase::PaintFirstSegment(canvas, target, dirty);
}

error CPaletteKnifeNew::PaintSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty)
{
    return IsSmudging() ? CSmudgeNew::PaintSegment(canvas, target, dirty)
                        : CToolBase::PaintSegment(canvas, target, dirty);
}

error CPaletteKnifeNew::PaintLastSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty)
{
    return IsSmudging() ? CSmudgeNew::PaintLastSegment(canvas, target, dirty)
                        : CToolBase::PaintLastSegment(canvas, target, dirty);
}

CPaletteKnifeNew::sRowTerms CPaletteKnifeNew::RowTerms() const
{
    // A snapshot, which goes stale once an edge, a grain range or mMirrored changes.
    sRowTerms terms;
    terms.mirrored = mMirrored != 0;
    terms.previousMin = mPreviousGrainMin;
    terms.previousMax = mPreviousGrainMax;
    terms.min = mGrainMin;
    terms.max = mGrainMax;
    terms.startPressure = mPreviousEdge.point.pressure;
    terms.pressureRise = mCurrentEdge.point.pressure - mPreviousEdge.point.pressure;
    return terms;
}

template <int32_t Kind>
TOOL_CELL_INLINE void CPaletteKnifeNew::PaintCellAs(const sRowTerms& terms, CBrushSampleRun& brush,
                                                    CPaintCell* cell, int32_t weight, const fCRPoint& uv,
                                                    int32_t coverage, float width)
{
    const float along = uv.x, across = uv.y;
    float place = terms.mirrored ? 1.0f - across : across;
    if constexpr (Kind == kNoiseDab) {
        // A single dab jitters the blade's position a little.
        const int32_t j =
            int32_t(LatticeNoise(&mRandom, OffsetByTravel(RoundHalfAwayQuick(along * 500000.0f)),
                                 RoundHalfAwayQuick(across * 1000000.0f)));
        place += float(j - 32768) / 524287.0f;
        place = place <= 0.0f ? 0.0f : place >= 1.0f ? 1.0f : place;
    }
    // SampleBrush without its call (no tool overrides it), its samples kept along the run.
    CPaintCell B;
    float A = 0.0f;
    brush.At(along, place, width, &B, &A);

    // Ragged ends: noise against a Gaussian rise from the segment's start or end.
    if constexpr (Kind != kNoiseNone) {
        const uint32_t g = LatticeNoise(&mRandom, OffsetByTravel(RoundHalfAwayQuick(along * 40.0f)),
                                        RoundHalfAwayQuick(width * across * 20000.0f));
        // e is near 0.002 at the ragged end and 1 at the other. At the ragged end v can't pass
        // 0.478, below the 0.5 that lays anything, so the stroke's tip stays bare.
        const float x = Kind == kNoiseFadeIn ? (1.0f - along) * 3.5f : along * 3.5f;
        const float e = std::exp(-(x * x) / 2.0f);
        const float v = float(g) / 65535.0f * 0.5f * 0.95f + e;
        // Between 0.5 and 0.73 the taper ramps up: v 0.615 halves it. Where e alone reaches 0.73
        // the noise no longer matters.
        if (v <= 0.5f)
            A = 0.0f;
        else if (v < 0.73f)
            A = A * (v - 0.5f) / 0.23000002f;
    }

    // A clear blade (nothing picked up yet) lays nothing and has no thickness.
    const int32_t Balpha = int32_t(B.colour.GetAlpha());
    const int32_t q = Balpha ? RoundHalfAwayQuick(float(Balpha) * float(coverage) * A) >> 8 : 0;
    const int32_t k = B.thickness ? RoundHalfAwayQuick(0.99f * float(B.thickness)) : 0;

    const float pressure = terms.startPressure + along * terms.pressureRise;
    // An empty blade over colour lying without thickness thins it.
    auto thinBareColour = [&] {
        const int32_t cellAlpha = int32_t(cell->colour.GetAlpha());
        if (cell->thickness == 0 && k == 0 && cellAlpha != 0) {
            // Pressure 1, coverage 255 and A 0.8 give z 10; a clear blade then takes alpha 200
            // down to 192.
            const int32_t z = RoundHalfAwayQuick(pressure * float(coverage) * A / 20.0f);
            cell->colour = WithAlpha(cell->colour, cellAlpha + ((z * (Balpha - cellAlpha + 1)) >> 8));
        }
    };
    if (q == 0) {
        // Nothing is laid, filled or scraped (each is a multiple of q): a thick
        // blade still wets the cell, an empty one over dry colour thins it.
        if (k > 32)
            cell->wetness = 0xFFFF;
        else
            thinBareColour();
        return;
    }

    const sGrainRange range =
        GrainRangeAt(SmoothGrainStep(along), terms.previousMin, terms.previousMax, terms.min, terms.max);
    const int32_t lo = range.lo, hi = range.hi;
    weight = ClampToRange(range, weight);
    const bool wet = cell->wetness != 0;
    // Dry paint raises the surface by half its thickness, wet paint not at all.
    const int32_t level = wet ? weight : weight + (int32_t(cell->thickness) >> 1);

    // The blade stands at lo + k q / 1900, and lower cells are raised toward it: k 1000 and q 190
    // put it 100 above lo, so a level 50 above lo leaves a fill of 50.
    const int32_t fill = std::clamp(lo + (k * q) / 1900 - level, 0, 65535);

    int32_t thickness = cell->thickness;
    if (wet) {
        // Only wet cells are scraped; at least 5 units stay.
        const float P = std::min(pressure, 1.0f);
        // The constants come to q / 256 × coverage / 256. With A 0.5, P 1, q and coverage 128 and
        // thickness 720, the scrape is 0.125 × 1000 = 125.
        const int32_t scrape = RoundHalfAwayQuick(A * P * P * float(q) * float(coverage) * 256.0f *
                                                  5.9604645e-08f * float(thickness + 280));
        if (thickness > 5)
            thickness -= std::clamp(scrape, 0, thickness - 5);
    }

    // For wet paint the thickness left after scraping counts against the fill; for dry paint level
    // already holds half of it.
    const int32_t add = std::max(wet ? fill - thickness : fill, 0);
    thickness = std::min(thickness + ((add * q) >> 8), 65535);
    cell->thickness = uint16_t(thickness);

    int32_t lay = 0;
    if (k > 32) {
        cell->wetness = 0xFFFF;
        lay = q;
    } else {
        // A thin blade lays mostly on high grain. At k 0, q 128 and a level halfway up the range
        // it lays 32; at k 32 a is 1 and b 256, so lay equals q and meets the branch above.
        const float a = float(k) / 32.0f;
        const float b = a * float(256 - q) + float(q);
        const int32_t span = std::max(level < hi ? hi - lo : level - lo, 1);
        lay = RoundHalfAwayQuick(float(q) * b * (a + (1.0f - a) * float(level - lo) / float(span))) >> 8;
        // Reads the thickness written above, so a cell that has just been filled isn't thinned.
        thinBareColour();
    }
    lay = std::clamp(lay, 0, 255);
    if (lay != 0)
        DepositPaint(cell, WithAlpha(B.colour, lay), B.shine, B.finish);
}

void CPaletteKnifeNew::PaintCell(CPaintCell* cell, int32_t weight, const fCRPoint& uv, int32_t coverage,
                                 float width)
{
    // Builds terms and a brush run for a single cell; PaintRow shares them across a row.
    const sRowTerms terms = RowTerms();
    CBrushSampleRun brush(mBrushTable, mPreviousEdge.samples, mCurrentEdge.samples);
    WithSegmentNoise(mSegmentKind, [&]<int32_t Kind>() {
        PaintCellAs<Kind>(terms, brush, cell, weight, uv, coverage, width);
    });
}

error CPaletteKnifeNew::RasterizeQuad(CStrokeContext* target, int32_t mode, const fCRPoint& crossing)
{
    mQuadBrush = CBrushSampleRun(mBrushTable, mPreviousEdge.samples, mCurrentEdge.samples);
    mQuadTerms = RowTerms();
    mQuadClear = true;
    // One place with alpha on either edge is enough to rule out the shortcut for clear blades.
    for (int32_t i = 0; i < kBrushSamples; ++i)
        if (mPreviousEdge.samples[i].colour.GetAlpha() != 0 || mCurrentEdge.samples[i].colour.GetAlpha() != 0)
            mQuadClear = false;
    mInQuad = true;
    const error err = CSmudgeNew::RasterizeQuad(target, mode, crossing);
    // Dropped as soon as the base returns, so a later row can't use this quad's run and terms.
    mInQuad = false;
    return err;
}

TOOL_CELL_INLINE void CPaletteKnifeNew::PaintRowWith(const sRowTerms& terms, CBrushSampleRun& brush,
                                                     const sCellRow& row, bool clear)
{
    WithSegmentNoise(mSegmentKind, [&]<int32_t Kind>() {
        if (clear) {
            // A clear blade samples clear everywhere (no alpha, no thickness): it
            // lays, fills and wets nothing, and only thins colour lying without
            // thickness. Every other cell stays as it is.
            for (int32_t i = 0; i < row.count; ++i) {
                const CPaintCell* cell = row.cells[i];
                // The same condition thinBareColour tests; the two have to change together.
                if (cell->thickness == 0 && cell->colour.GetAlpha() != 0)
                    PaintCellAs<Kind>(terms, brush, row.cells[i], row.weights[i], row.uv[i], row.coverage[i],
                                      row.widths[i]);
            }
            return;
        }
        for (int32_t i = 0; i < row.count; ++i)
            PaintCellAs<Kind>(terms, brush, row.cells[i], row.weights[i], row.uv[i], row.coverage[i],
                              row.widths[i]);
    });
}

void CPaletteKnifeNew::PaintRow(const sCellRow& row)
{
    // The smudging mode paints through the smudge base's segments, never a row.
    if (mInQuad) {
        PaintRowWith(mQuadTerms, mQuadBrush, row, mQuadClear);
        return;
    }
    // A row outside a quad's rasterising gets a run and terms of its own.
    CBrushSampleRun brush(mBrushTable, mPreviousEdge.samples, mCurrentEdge.samples);
    // Passing false is right for a clear blade too, since clear merely skips cells that would stay
    // unchanged.
    PaintRowWith(RowTerms(), brush, row, false);
}

// ---- properties ---------------------------------------------------------------------------

error CPaletteKnifeNew::ListProperties(fCArray<CToolProperty*>* list)
{
    AppendToolProperty(list, kPropPressureSensitivity, kPropertySlider);
    AppendToolProperty(list, kPropKnifeMode, kPropertyRadial, 3, kKnifeModeSelector, kKnifeModeImages);
    AppendToolProperty(list, kPropRestoreDefaults, kPropertyButton);
    return kNoErr;
}

error CPaletteKnifeNew::SetProperty(uint32_t id, float value)
{
    if (id == kPropPressureSensitivity)
        SetCommonValue(value);
    else if (id == kPropKnifeMode)
        mKnifeMode = RoundHalfAway(value);
    // Follows the assignments, so the table is built from the new mode.
    RebuildBrush();
    return kNoErr;
}

float CPaletteKnifeNew::GetProperty(uint32_t id)
{
    if (id == kPropPressureSensitivity)
        return GetCommonValue();
    if (id == kPropKnifeMode)
        return float(mKnifeMode);
    return 0.0f;
}
