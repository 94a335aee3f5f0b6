#include "tools/CSmudgeNew.h"

#include <algorithm>
#include <cmath>

#include "Fennik/Core/PixelHelpers.h"
#include "tools/BrushSampling.h"
#include "tools/DabCells.h"
#include "tools/PaintDeposit.h"

namespace {

constexpr int32_t kGrid = CSmudgeNew::kSmudgeGrid;
constexpr int32_t kHalfGrid = kGrid / 2;
static_assert(kGrid * kGrid <= CSmudgeNew::kSmudgeRecords);

// The carried paint fades by e^(-distance / (kFadeRadii × radius)) as the brush
// travels; the share of the patch replaced by what lies under it at each dab.
constexpr float kFadeRadii = 3.0f;
constexpr float kPickUpShare = 0.4f;
// The share of the patch spent at each dab where nothing is picked up.
constexpr float kSpentShare = 0.15f;

// Moves the cell toward the carried paint by w / 256 in light space, the colours
// weighted by their cover: the cover moves toward the carried paint's, and over
// dry paint never below what was there.
void SmearCell(CPaintCell& cell, const CBrushSample& carried, int32_t w)
{
    const int32_t cellAlpha = int32_t(cell.colour.GetAlpha());
    const int32_t carriedAlpha = int32_t(carried.colour.GetAlpha());
    if (cellAlpha == 0) {
        cell.colour = WithAlpha(carried.colour, (carriedAlpha * w) >> 8);
        cell.shine = uint8_t(carried.shine);
        cell.finish = uint8_t(carried.finish);
        return;
    }
    const int32_t towards = carriedAlpha * w, stays = cellAlpha * (256 - w);
    const int32_t share =
        towards + stays > 0 ? (towards * 255 + (towards + stays) / 2) / (towards + stays) : 0;
    CPixel colour = WithAlpha(cell.colour, 255);
    MixColourInLight(colour, WithAlpha(carried.colour, share));
    int32_t alpha = cellAlpha + (((carriedAlpha - cellAlpha) * w) >> 8);
    if (!cell.wetness)
        alpha = std::max(alpha, cellAlpha);
    cell.colour = WithAlpha(colour, alpha);
    cell.shine = StepPaintChannel(cell.shine, uint8_t(carried.shine), w);
    cell.finish = StepPaintChannel(cell.finish, uint8_t(carried.finish), w);
}

} // namespace

CSmudgeNew::CSmudgeNew()
{
    mToolID = kToolSmudge;
}

float CSmudgeNew::GetBrushWidth(float)
{
    const float min = GetMinSize(), max = GetMaxSize();
    const float width = min + (max - min) * mSize;
    return width <= 3.0f ? 3.0f : width;
}

float CSmudgeNew::GetDabSpacing(float width)
{
    return std::trunc(width * 0.0625f + 1.0f);
}

error CSmudgeNew::PaintFirstSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty)
{
    mMid = mCurrentEdge.point.Position();
    mLastMid = mMid;
    mLastDab = mMid;
    for (CBrushSample& s : mCarried)
        s = CBrushSample{};
    return SmudgeDab(canvas, target, dirty, 0);
}

error CSmudgeNew::PaintSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty)
{
    mLastMid = mMid;
    mMid = mCurrentEdge.point.Position();
    return SmudgeDab(canvas, target, dirty, 1);
}

error CSmudgeNew::PaintLastSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty)
{
    return PaintSegment(canvas, target, dirty);
}

// The patch is laid by its offset from the dab's centre: sample (i, j) sits at
// ((i - 15) g, (j - 15) g) with g = 2r / 30, so paint picked up at one dab is laid
// one dab further along at the same offset, and the smear follows the stroke.
error CSmudgeNew::SmudgeDab(CCanvas* canvas, CStrokeContext* target, fCRect* dirty, int32_t lay)
{
    if (!target || !target->layerCells)
        return kErrBadParam;
    const fCRPoint c = mCurrentEdge.point.Position();
    const float pressure = std::clamp(mCurrentEdge.point.pressure, 0.0f, 1.0f);
    const float r = std::max(HalfWidth(pressure), 1.0f);
    const float g = 2.0f * r / float(kGrid - 1);
    const float scale = 100.0f / r;
    const fCRect rect = DabRect(*target, c, r);
    if (rect.IsEmpty())
        return kNoErr;

    if (lay) {
        // The fade with the distance since the last dab.
        const float dx = c.x - mLastDab.x, dy = c.y - mLastDab.y;
        const float fade = std::exp(-std::sqrt(dx * dx + dy * dy) / (kFadeRadii * r));
        for (CBrushSample& s : mCarried)
            s.load = uint16_t(RoundHalfAway(float(s.load) * fade));

        if (error err = SaveDabCells(canvas, target, rect))
            return err;
        // A firmer press lays more of what the brush carries.
        const float strength = 0.55f + 0.45f * pressure;
        ForEachDabCell(target, rect, [&](CPaintCell& cell, int32_t x, int32_t y) {
            const float ox = float(x) - c.x, oy = float(y) - c.y;
            const float f = DabFalloff(ox, oy, scale);
            if (f <= 0.0f)
                return;
            const float gx = std::clamp(ox / g + float(kHalfGrid), 0.0f, float(kGrid - 1));
            const float gy = std::clamp(oy / g + float(kHalfGrid), 0.0f, float(kGrid - 1));
            const int32_t ix = std::min(int32_t(gx), kGrid - 2), iy = std::min(int32_t(gy), kGrid - 2);
            const int32_t fx = RoundHalfAway((gx - float(ix)) * 256.0f);
            const int32_t fy = RoundHalfAway((gy - float(iy)) * 256.0f);
            const CBrushSample* s = &mCarried[iy * kGrid + ix];
            const CBrushSample carried = BilinearBrushSample(s[0], s[1], s[kGrid], s[kGrid + 1], fx, fy);
            const float load = (float(s[0].load) * float(256 - fx) * float(256 - fy) +
                                float(s[1].load) * float(fx) * float(256 - fy) +
                                float(s[kGrid].load) * float(256 - fx) * float(fy) +
                                float(s[kGrid + 1].load) * float(fx) * float(fy)) /
                               (65536.0f * 65535.0f);
            // The cell moves toward the carried paint by w / 256: a smear mixes what
            // it carries into what lies there and never covers more than either did.
            const int32_t w = std::min(RoundHalfAway(f * load * strength * 256.0f), 256);
            const int32_t carriedAlpha = int32_t(carried.colour.GetAlpha());
            const int32_t laid = (carriedAlpha * w) >> 8;
            if (laid <= 0)
                return;
            SmearCell(cell, carried, w);
            if (cell.wetness) {
                // Wet paint is pushed: its height moves toward the carried paint's.
                cell.thickness = StepPaintChannel(cell.thickness, carried.thickness, laid + 1);
            } else {
                // Over dry paint the carried paint is a thin film on top.
                cell.thickness = uint16_t(
                    std::min(int32_t(cell.thickness) + ((int32_t(carried.thickness) * laid) >> 10), 65535));
            }
        });
        AddDabDirty(dirty, rect);
    }

    // Picks up the wet paint under each sample of the patch; dry or empty cells
    // give nothing.
    CPaintCellNav& nav = *target->layerCells;
    const int32_t width = nav.GetWidth(), height = nav.GetHeight();
    for (int32_t j = 0; j < kGrid; ++j)
        for (int32_t i = 0; i < kGrid; ++i) {
            CBrushSample& picked = mPicked[j * kGrid + i];
            picked = CBrushSample{};
            const float ox = float(i - kHalfGrid) * g, oy = float(j - kHalfGrid) * g;
            const int32_t x = RoundHalfAway(c.x + ox), y = RoundHalfAway(c.y + oy);
            if (x < 0 || y < 0 || x >= width || y >= height || DabFalloff(ox, oy, scale) <= 0.0f)
                continue;
            const CPaintCell* cell = nav.MoveToCached(x, y);
            if (!cell || !cell->wetness || cell->colour.GetAlpha() == 0)
                continue;
            picked.colour = cell->colour;
            picked.thickness = cell->thickness;
            picked.shine = cell->shine;
            picked.finish = cell->finish;
            picked.load = cell->wetness;
        }
    nav.Release();

    // The patch takes in what it picked up: the first dab takes it whole.
    const float share = lay ? kPickUpShare : 1.0f;
    for (int32_t k = 0; k < kGrid * kGrid; ++k) {
        CBrushSample& carried = mCarried[k];
        const CBrushSample& picked = mPicked[k];
        // Over dry or empty cells nothing is picked up: what the patch laid there
        // is spent, so the smear runs out over bare paper.
        if (picked.load == 0) {
            if (lay)
                carried.load = uint16_t(RoundHalfAway(float(carried.load) * (1.0f - kSpentShare)));
            continue;
        }
        const float oldLoad = float(carried.load) * (1.0f - share);
        const float newLoad = float(picked.load) * share;
        const float total = oldLoad + newLoad;
        const int32_t w = RoundHalfAway(newLoad / total * 256.0f);
        if (carried.colour.GetAlpha() == 0) {
            carried = picked;
        } else if (picked.colour.GetAlpha() != 0) {
            CPixel colour = carried.colour;
            LerpPixelAlpha(colour, picked.colour, uint32_t(std::min(w, 255)));
            carried.colour = colour;
            carried.thickness = StepPaintChannel(carried.thickness, picked.thickness, w);
            carried.shine = StepPaintChannel(carried.shine, picked.shine, w);
            carried.finish = StepPaintChannel(carried.finish, picked.finish, w);
        }
        carried.load = uint16_t(std::min(RoundHalfAway(total), 65535));
    }
    mLastDab = c;
    return kNoErr;
}
