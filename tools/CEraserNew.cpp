/*
 * Erases paint cell by cell. A pressure-shaped width sets the footprint, a symmetric table built
 * by RebuildBrush gives the strength across it, and each cell's erasing amount grows with the
 * square of the pressure and with the paint's thickness. PaintCell handles every kind of segment,
 * while PaintRow does ordinary segments a run at a time and must keep to the same formula. Both
 * end in EraseFromCell, which alone changes the cell.
 */
#include "tools/CEraserNew.h"

#include <cmath>

#include "Fennik/Files/fCStream.h"
#include "tools/BrushSampling.h"
#include "tools/TaperRow.h"

namespace {

// value - by, not below 0.
template <typename T>
T LessNotBelowZero(T value, int32_t by)
{
    // Both sides are compared as int32_t before narrowing, so an unsigned T cannot wrap: 20 less
    // 30 gives 0.
    return T(int32_t(value) > by ? int32_t(value) - by : 0);
}

// Takes erase off the cell: first its thickness, and what is left of the amount
// from its paint's alpha, wetness, shine and finish.
inline void EraseFromCell(CPaintCell* cell, int32_t erase)
{
    const int32_t before = cell->thickness;
    if (erase <= 0)
        return;
    if (erase < before) {
        cell->thickness = uint16_t(before - erase);
        return;
    }
    cell->thickness = 0;
    // An erase equal to the thickness leaves an excess of 0, so the paint's other values stay as
    // they are until a later pass.
    const int32_t excess = erase - before;
    cell->colour = (uint32_t(cell->colour) & 0x00FFFFFFu) |
                   (uint32_t(LessNotBelowZero(cell->colour.GetAlpha(), excess)) << 24);
    cell->wetness = LessNotBelowZero(cell->wetness, excess);
    cell->shine = LessNotBelowZero(cell->shine, excess);
    cell->finish = LessNotBelowZero(cell->finish, excess);
}

} // namespace

CEraserNew::CEraserNew()
{
    mToolID = kToolEraser;
    RebuildBrush();
}

void CEraserNew::ResetSettings()
{
    mPressureResponse = 0.5f;
    CToolBase::ResetSettings();
}

float CEraserNew::GetBrushWidth(float pressure)
{
    const float c = std::sqrt(1.0f - pressure * pressure);
    const float minimum = GetMinSize();
    // Full pressure makes c 0 and gives the whole width. With a response of 0.5, no pressure still
    // leaves 1 - 0.5 / 1.4, about 0.64 of the range: size 0.5 gives about 33.5 pixels.
    return (1.0f - c * (1.0f - mPressureResponse) / 1.4f) * (GetSize() + 0.01f) * (GetMaxSize() - minimum) +
           minimum;
}

error CEraserNew::WriteToolSettings(fCStream* stream)
{
    return stream->WriteFloat(mPressureResponse);
}

error CEraserNew::ReadToolSettings(fCStream* stream)
{
    // The value is read only to move the stream past it; mPressureResponse keeps its setting.
    float scratch = 0.0f;
    const error err = stream->ReadFloat(scratch);
    if (err == kNoErr)
        RebuildBrush();
    return err;
}

void CEraserNew::RebuildBrush()
{
    // The bend leaves g at 0 and 1 unchanged and lifts what lies between: a response of 0.5 gives
    // -0.67, which turns g = 0.5 into 0.75.
    const float bend = 1.0f / (1.0f - 0.5f * mPressureResponse) - 2.0f;
    for (int32_t i = 0; i < kBrushSamples; ++i) {
        const float g = GaussianFalloff(float(i - 60) / 60.0f, 1.0f);
        mBrushTable[i] = {g / (1.0f + bend * (1.0f - g)), 0.0f};
    }
}

void CEraserNew::PaintCell(CPaintCell* cell, int32_t weight, const fCRPoint& uv, int32_t coverage,
                           float width)
{
    (void)weight;
    const float u = uv.x, v = uv.y;
    float taper = 0.0f;
    SampleTaper(mMirrored ? 1.0f - v : v, width, &taper, nullptr);

    float amount = taper;
    switch (mSegmentKind) {
    case kSegmentDab: {
        // A round dab with a soft rim about 2 pixels wide.
        const float x = 2.0f * (u - 0.5f), y = 2.0f * (v - 0.5f);
        const float r2 = x * x + y * y;
        if (r2 > 1.0f)
            return;
        const float r = std::sqrt(r2);
        // The radius maps onto half the table, the centre to 0.5 and the rim to 0, so mirroring
        // plays no part here.
        SampleTaper(0.5f - 0.5f * r, width, &taper, nullptr);
        // At width 20 the rim fade starts at r = 0.9, and r = 0.95 keeps half the taper.
        amount = 2.0f / width <= 1.0f - r ? taper : width * (1.0f - r) * 0.5f * taper;
        break;
    }
    case kSegmentFirst:
    case kSegmentAfterCorner:
    case kSegmentLast:
    case kSegmentCornerOvershoot: {
        const bool fadeIn = mSegmentKind == kSegmentFirst || mSegmentKind == kSegmentAfterCorner;
        const float g = GaussianFalloff(v - 0.5f, 1.0f) * GaussianFalloff(fadeIn ? 1.0f - u : u, 1.0f);
        // Below 0.3 the falloff scales the taper linearly down to 0, meeting the full taper at 0.3
        // without a step.
        amount = g <= 0.0f ? 0.0f : g >= 0.3f ? taper : taper * g / 0.3f;
        break;
    }
    default:
        break;
    }

    const float p = PressureAlong(u);
    const int32_t before = cell->thickness;
    // The added 280 keeps the amount above 0 on a cell without thickness, so its alpha can still
    // go. With amount 1, coverage 240 and thickness 100, pressure 0.5 takes 95 and leaves 5;
    // pressure 1 takes 380, and the excess of 280 clears the alpha too.
    const int32_t erase = RoundHalfAway(p * p * amount * float(coverage) / 240.0f * float(before + 280));
    EraseFromCell(cell, erase);
}

error CEraserNew::ListProperties(fCArray<CToolProperty*>* list)
{
    AppendToolProperty(list, kPropPressureSensitivity, kPropertySlider);
    AppendToolProperty(list, kPropPressureResponse, kPropertySlider);
    AppendToolProperty(list, kPropRestoreDefaults, kPropertyButton);
    return kNoErr;
}

error CEraserNew::SetProperty(uint32_t id, float value)
{
    if (id == kPropPressureSensitivity)
        SetCommonValue(value);
    return kNoErr;
}

float CEraserNew::GetProperty(uint32_t id)
{
    if (id == kPropPressureSensitivity)
        return GetCommonValue();
    if (id == kPropPressureResponse)
        return mPressureResponse;
    return 0.0f;
}

void CEraserNew::PaintRow(const sCellRow& row)
{
    // The round dab and the faded ends shape each cell: cell by cell.
    if (mSegmentKind >= kSegmentFirst && mSegmentKind <= kSegmentDab) {
        PaintRowOf(this, row);
        return;
    }
    // An ordinary segment erases by the taper alone: the tapers of the whole run
    // first, then each cell as PaintCell does it.
    const int32_t count = row.count;
    // The buffer is fixed, so a run may hold at most kMaxCells cells.
    float taper[sCellRow::kMaxCells];
    TaperRow(mBrushTable, 1.7f, row.uv, mMirrored != 0, row.widths, count, taper);
    const float p0 = mPreviousEdge.point.pressure, p1 = mCurrentEdge.point.pressure;
    for (int32_t i = 0; i < count; ++i) {
        const float p = p0 + row.uv[i].x * (p1 - p0);
        CPaintCell* cell = row.cells[i];
        const int32_t before = cell->thickness;
        // A change to this formula belongs in PaintCell as well, or ordinary segments would erase
        // differently from the ends and dabs.
        const int32_t erase =
            RoundHalfAwayQuick(p * p * taper[i] * float(row.coverage[i]) / 240.0f * float(before + 280));
        EraseFromCell(cell, erase);
    }
}
