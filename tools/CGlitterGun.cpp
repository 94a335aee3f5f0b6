#include "tools/CGlitterGun.h"

#include <algorithm>
#include <cmath>

#include "Fennik/Files/fCStream.h"
#include "tools/DabCells.h"
#include "tools/PaintDeposit.h"

namespace {

// How far a flake's colour strays from the chosen colour in each channel, and
// the share of flakes that catch the light white or fall into shadow.
constexpr int32_t kColourSpread = 48;
constexpr uint32_t kWhiteFlakes = 6; // one in six
constexpr uint32_t kDarkFlakes = 9;  // one in nine
// A flake's height above the paint it lands on at its middle, and the tilt across
// it that turns its face toward one light or the other, per pixel. A flake is
// domed a little, so some part of it faces the key light and glints.
constexpr int32_t kFlakeHeightMin = 90;
constexpr int32_t kFlakeHeightRange = 120;
constexpr int32_t kFlakeTilt = 30;
// A flake's radius in pixels at step 0, the growth per step, and how far single
// flakes stray from it (a share, either way).
constexpr float kFlakeRadius = 1.5f;
constexpr float kFlakeRadiusStep = 0.75f;
constexpr float kFlakeSizeSpread = 0.3f;

inline int32_t Channel(uint32_t colour, int32_t shift)
{
    return int32_t((colour >> shift) & 0xFF);
}

} // namespace

CGlitterGun::CGlitterGun()
{
    mToolID = kToolGlitterGun;
}

void CGlitterGun::ResetSettings()
{
    mValue0 = 0.0f;
    mDensity = 0.25f;
    mValue2 = 0.0f;
    mFlakeStep = 0;
    CToolBase::ResetSettings();
}

float CGlitterGun::GetBrushWidth(float pressure)
{
    // A pressure past 1 gives the full width, not the square root of a negative.
    const float c = std::sqrt(std::max(1.0f - pressure * pressure, 0.0f));
    const float min = GetMinSize(), max = GetMaxSize();
    return ((1.0f - c) * 20.0f + 30.0f) * mSize / 50.0f * (max - min) + min;
}

error CGlitterGun::WriteToolSettings(fCStream* stream)
{
    for (float value : {mValue0, mDensity, mValue2})
        if (error err = stream->WriteFloat(value))
            return err;
    return stream->WriteLong(mFlakeStep);
}

error CGlitterGun::ReadToolSettings(fCStream* stream)
{
    float ignored = 0.0f;
    for (int32_t i = 0; i < 3; ++i)
        if (error err = stream->ReadFloat(ignored))
            return err;
    if (mToolPartLength <= 12)
        return kNoErr;
    int32_t step = 0;
    if (error err = stream->ReadLong(step))
        return err;
    mFlakeStep = std::clamp(step, 0, 4);
    return kNoErr;
}

// Each dab throws a few flakes into the disc, denser toward the centre. A flake is
// a small round plate, its radius set by the step and varied a little, its edge
// anti-aliased; opaque, of high shine, raised and domed above the paint with a
// random tilt, so the lights give it a glint and a shaded side.
error CGlitterGun::PaintDab(CCanvas* canvas, CStrokeContext* target, fCRect* dirty)
{
    if (!target || !target->layerCells)
        return kErrBadParam;
    const float pressure = std::clamp(mCurrentEdge.point.pressure, 0.0f, 1.0f);
    const float r = GetBrushWidth(pressure) * 0.5f;
    const fCRPoint c = mCurrentEdge.point.Position();
    const uint32_t dab = ++mDabCount;
    const float radius = kFlakeRadius + kFlakeRadiusStep * float(mFlakeStep);
    const fCRect area = DabRect(*target, c, r + radius * (1.0f + kFlakeSizeSpread) + 2.0f);
    if (area.IsEmpty())
        return kNoErr;
    if (error err = SaveDabCells(canvas, target, area))
        return err;

    const uint32_t chosen = GetColour();
    mFlakeFinish = RoundHalfAway(std::clamp(GetPaintFinish(), 0.0f, 1.0f) * 255.0f);
    // Bigger flakes come fewer, so the step changes the look, not the coverage.
    const float flakeArea = 3.1415927f * radius * radius;
    const float perDab = mDensity * r * (0.5f + 0.5f * pressure) * 2.4f / flakeArea;
    const uint32_t frac = DabHash(dab, 17u, 0u) >> 16;
    const int32_t count = int32_t(perDab) + (float(frac) / 65536.0f < perDab - std::floor(perDab) ? 1 : 0);

    for (int32_t n = 0; n < count; ++n) {
        const uint32_t h0 = DabHash(dab, uint32_t(n), 1u), h1 = DabHash(dab, uint32_t(n), 2u);
        const uint32_t h2 = DabHash(dab, uint32_t(n), 3u), h3 = DabHash(dab, uint32_t(n), 4u);
        // The distance from the centre: r × u^1.5 gathers the flakes inward.
        const float u = float(h0 & 0xFFFF) / 65535.0f;
        const float angle = float(h0 >> 16) / 65536.0f * 6.2831855f;
        const float dist = r * u * std::sqrt(u);
        const float fx = c.x + dist * std::cos(angle), fy = c.y + dist * std::sin(angle);
        const float size = radius * (1.0f + kFlakeSizeSpread * (float(h3 & 0xFFFF) / 32767.5f - 1.0f));

        // The colour: each channel strays around the chosen colour; some flakes
        // glint white, some fall dark.
        int32_t rgb[3];
        for (int32_t k = 0; k < 3; ++k)
            rgb[k] = Channel(chosen, 16 - 8 * k) + int32_t((h1 >> (8 * k)) & 0xFF) * kColourSpread / 128 -
                     kColourSpread;
        const uint32_t kind = h1 >> 24;
        for (int32_t k = 0; k < 3; ++k) {
            if (kind % kWhiteFlakes == 0)
                rgb[k] += (255 - rgb[k]) * 3 / 4;
            else if (kind % kDarkFlakes == 1)
                rgb[k] = rgb[k] * 2 / 3;
            rgb[k] = std::clamp(rgb[k], 0, 255);
        }
        mFlakeColour =
            CPixel(0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]));
        const float height = float(kFlakeHeightMin + int32_t(h2 & 0xFF) * kFlakeHeightRange / 255);
        const float tiltX = float(int32_t((h2 >> 8) & 0xFF) * kFlakeTilt * 2 / 255 - kFlakeTilt);
        const float tiltY = float(int32_t((h2 >> 16) & 0xFF) * kFlakeTilt * 2 / 255 - kFlakeTilt);

        const float reach = size + 1.0f;
        fCRect flake(int32_t(std::floor(fx - reach)), int32_t(std::floor(fy - reach)),
                     int32_t(std::ceil(fx + reach)) + 1, int32_t(std::ceil(fy + reach)) + 1);
        flake.Intersect(area);
        if (flake.IsEmpty())
            continue;
        ForEachDabCell(target, flake, [&](CPaintCell& cell, int32_t x, int32_t y) {
            const float dx = float(x) - fx, dy = float(y) - fy;
            const float d = std::sqrt(dx * dx + dy * dy);
            // The cover falls from full to none over the pixel across the rim.
            const float cover = std::clamp(size + 0.5f - d, 0.0f, 1.0f);
            if (cover <= 0.0f)
                return;
            const float dome = std::fmax(1.0f - (d * d) / (size * size), 0.0f);
            const float lift = (height * (0.6f + 0.4f * dome) + tiltX * dx + tiltY * dy) * cover;
            CGlitterGun::PaintCell(&cell, std::max(RoundHalfAway(lift), 4), fCRPoint(),
                                   RoundHalfAway(cover * 256.0f), 0.0f);
        });
    }
    AddDabDirty(dirty, area);
    return kNoErr;
}

void CGlitterGun::PaintCell(CPaintCell* cell, int32_t weight, const fCRPoint&, int32_t coverage, float)
{
    const uint32_t alpha = uint32_t(std::clamp(coverage, 0, 255));
    DepositPaint(cell, CPixel((uint32_t(mFlakeColour) & 0xFFFFFFu) | alpha << 24), uint32_t(mFlakeShine),
                 uint32_t(mFlakeFinish));
    // The flake rests on the paint below it: dry paint lifts it by its whole height,
    // wet paint lets it sink in halfway.
    const int32_t base = cell->wetness ? int32_t(cell->thickness) / 2 : int32_t(cell->thickness);
    cell->thickness = uint16_t(std::clamp(base + weight, int32_t(cell->thickness), 65535));
}
