#include "tools/CAirBrushNew.h"

#include <algorithm>
#include <cmath>

#include "Fennik/Files/fCStream.h"
#include "tools/DabCells.h"
#include "tools/PaintDeposit.h"

namespace {

// The spray's strength at the centre of one dab at full pressure, out of 255.
// Successive dabs overlap about sixteen times (the spacing is a sixteenth of the
// width), so a steady pass at full pressure nearly covers the centre line and
// lighter pressure leaves a tint.
constexpr float kDabFlow = 80.0f;
// The mist is matte and thin: the shine it lays and the thickness it adds at most
// per dab.
constexpr uint32_t kSprayShine = 48;
constexpr int32_t kSprayThickness = 2;

} // namespace

CAirBrushNew::CAirBrushNew()
{
    mToolID = kToolAirbrush;
}

void CAirBrushNew::ResetSettings()
{
    mTaper = 0.0f;
    mSprayValue = 0.0f;
    mPauseFlag = 0;
    CToolBase::ResetSettings();
}

float CAirBrushNew::GetBrushWidth(float)
{
    const float min = GetMinSize(), max = GetMaxSize();
    float f = 0.0f;
    if (mTaper > 0.001f) {
        f = std::clamp(mTravelled / (mSize * 4000.0f * (mTaper + 0.015f)), 0.0f, 1.0f);
        if (f >= 1.0f)
            return 0.0f;
    }
    const float width = min + (1.0f - f) * (max - min) * mSize;
    return width <= 3.0f ? 3.0f : width;
}

error CAirBrushNew::WriteToolSettings(fCStream* stream)
{
    if (error err = stream->WriteFloat(mSprayValue))
        return err;
    if (error err = stream->WriteFloat(mTaper))
        return err;
    return stream->WriteBool(mPauseFlag);
}

error CAirBrushNew::ReadToolSettings(fCStream* stream)
{
    float spray = 0.0f, taper = 0.0f;
    int32_t pause = 0;
    if (error err = stream->ReadFloat(spray))
        return err;
    if (error err = stream->ReadFloat(taper))
        return err;
    return stream->ReadBool(pause);
}

error CAirBrushNew::PaintFirstSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty)
{
    mMid = mCurrentEdge.point.Position();
    mLastMid = mMid;
    mDabCount = uint32_t(mTravel) * 7919u;
    return SprayDab(canvas, target, dirty);
}

error CAirBrushNew::PaintSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty)
{
    mLastMid = mMid;
    mMid = mCurrentEdge.point.Position();
    return SprayDab(canvas, target, dirty);
}

error CAirBrushNew::PaintLastSegment(CCanvas* canvas, CStrokeContext* target, fCRect* dirty)
{
    return PaintSegment(canvas, target, dirty);
}

error CAirBrushNew::SprayDab(CCanvas* canvas, CStrokeContext* target, fCRect* dirty)
{
    if (!target || !target->layerCells)
        return kErrBadParam;
    const float pressure = std::clamp(mCurrentEdge.point.pressure, 0.0f, 1.0f);
    const float r = GetBrushWidth(pressure) * 0.5f;
    const fCRPoint c = mCurrentEdge.point.Position();
    const fCRect rect = DabRect(*target, c, r);
    ++mDabCount;
    if (rect.IsEmpty() || pressure <= 0.0f)
        return kNoErr;
    if (error err = SaveDabCells(canvas, target, rect))
        return err;
    mDabColour = GetColour();
    mDabFinish = RoundHalfAway(std::clamp(GetPaintFinish(), 0.0f, 1.0f) * 255.0f);
    const float scale = 100.0f / r;
    const float flow = kDabFlow * pressure;
    const uint32_t dab = mDabCount;
    ForEachDabCell(target, rect, [&](CPaintCell& cell, int32_t x, int32_t y) {
        const float ox = float(x) - c.x, oy = float(y) - c.y;
        const float f = DabFalloff(ox, oy, scale);
        if (f <= 0.0f)
            return;
        // Droplets: each cell of each dab gets its own share of the mist.
        const int32_t speckle = int32_t(DabHash(uint32_t(x), uint32_t(y), dab) >> 24);
        const int32_t weight = RoundHalfAway(f * flow * 256.0f / 255.0f);
        CAirBrushNew::PaintCell(&cell, weight, fCRPoint(std::sqrt(ox * ox + oy * oy) / r, 0.0f), speckle,
                                r * 2.0f);
    });
    AddDabDirty(dirty, rect);
    return kNoErr;
}

void CAirBrushNew::PaintCell(CPaintCell* cell, int32_t weight, const fCRPoint&, int32_t coverage, float)
{
    // The droplet size varies from 0.4 to 1.6 of the mean.
    const int32_t a = (weight * (102 + ((coverage * 307) >> 8))) >> 8;
    if (a <= 0)
        return;
    const int32_t alpha = std::min(a, 255);
    DepositPaint(cell, CPixel((uint32_t(mDabColour) & 0xFFFFFFu) | uint32_t(alpha) << 24), kSprayShine,
                 uint32_t(mDabFinish));
    const int32_t add = (alpha * kSprayThickness + 127) / 255;
    cell->thickness = uint16_t(std::min(int32_t(cell->thickness) + add, 65535));
}
