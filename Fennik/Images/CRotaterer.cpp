/*
 * Draws one 32-bit image into another by walking the destination's pixels and reading the source
 * at the matching 16.16 position, so a scale or angle leaves no holes. RotateImage does one
 * bounded, rotated copy and keeps no state. The CRotaterer methods share the source, its pyramid
 * and the zoom and offset settings: GetScale turns the zoom into a scale, LevelFor picks the image
 * to read for it, and Render or DrawScaled walks that image. SetSource has to come first, since
 * without a source there is no level to read.
 */
#include "Fennik/Images/CRotaterer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Images/BilinearSampling.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"

namespace {

// The largest side a 16.16 position can address.
constexpr int32_t kMaxFixedSide = 32767;

constexpr float kTwoPi = 6.28318530717958647692f;

// Truncation toward zero that saturates at the 32-bit limits (not a number gives 0).
int32_t TruncToInt(float value)
{
    // Not a number is the one value that differs from itself; converting it to an integer would be
    // undefined.
    if (!(value == value))
        return 0;
    // The float 2147483647.0f is really 2^31, the first value that no longer fits, so >= is the
    // exact test.
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}

// value × 65536 rounded half away from zero, as a wide integer for the walks.
int64_t ToFixed(float value)
{
    return RoundHalfAway(value * 65536.0f);
}

// Where pixel (0, 0) of a navigator made for rect lies in rect's own coordinates:
// the navigator may have been clipped, and the image's origin moves rectangles.
fCPoint NavStart(const CImNav& nav, const CImageBase& image, const fCRect& rect)
{
    // With the origin at 0, a rect whose left is −10 and a clip that starts at 0 give x = 10: the
    // first pixel held is the rect's column 10.
    const fCPoint& origin = image.GetOrigin();
    return fCPoint(nav.mClip.left - origin.x - rect.left, nav.mClip.top - origin.y - rect.top);
}

bool FitsFixed(const CImNav& nav)
{
    // 32767 × 65536 = 2147418112 still fits a signed 32-bit integer; one pixel more would not.
    return nav.mWidth <= kMaxFixedSide && nav.mHeight <= kMaxFixedSide;
}

// Each colour channel c moved toward 255 − c by k / 256 (+1 rounding), alpha kept;
// k = 255 gives the inverted colour itself.
inline CPixel InvertBy(CPixel p, int32_t k)
{
    // The exclusive or turns each colour channel c into 255 − c and leaves the alpha byte alone.
    const uint32_t inverted = uint32_t(p) ^ 0x00FFFFFFu;
    // The blend below would not quite arrive: for c = 255 and k = 255 it gives 255 + ((−254 × 255)
    // >> 8) = 1, not 0.
    if (k >= 255)
        return inverted;
    uint32_t out = uint32_t(p) & 0xFF000000u;
    for (int32_t shift = 0; shift <= 16; shift += 8) {
        const int32_t c = int32_t((uint32_t(p) >> shift) & 0xFF);
        const int32_t target = 255 - c;
        // For c = 200 and k = 128 the target is 55: (−144 × 128) >> 8 = −72, which gives 128.
        out |= uint32_t(c + (((target - c + 1) * k) >> 8)) << shift;
    }
    return out;
}

// Keeps a 16.16 position of a repeating texture within one period.
inline void Wrap(int64_t& position, int64_t period)
{
    // One correction is enough only because callers keep each step shorter than a period.
    if (position >= period)
        position -= period;
    else if (position < 0)
        position += period;
}

} // namespace

// ---------------------------------------------------------------------------
// RotateImage

error RotateImage(CImage* destination, CImage* source, float angle, float scale, float centreX, float centreY,
                  fCRect& out, int32_t composite, PixelOverFunc over)
{
    // Cleared first, so that the returns before the area is known report an empty one.
    out = fCRect(0, 0, 0, 0);
    if (scale == 0.0f || !std::isfinite(scale) || (composite && !over))
        return kErrBadParam;
    if (!destination || !source)
        return kErrOutOfMemory;

    const float s = std::sin(angle), c = std::cos(angle);
    const float inv = 1.0f / scale;
    const float hw = scale * float(source->GetWidth()) / 2.0f;
    const float hh = scale * float(source->GetHeight()) / 2.0f;
    // Half the bounding box of the rotated picture: opposite corners mirror each other, so two
    // corners decide each axis. A 200 × 100 source at scale 1 and a quarter turn has hw = 100 and
    // hh = 50, giving ex = 50 and ey = 100.
    const float ex = std::max(std::fabs(c * hw - s * hh), std::fabs(c * hw + s * hh));
    const float ey = std::max(std::fabs(s * hw + c * hh), std::fabs(c * hh - s * hw));

    const float width = float(destination->GetWidth()), height = float(destination->GetHeight());
    const float px = width * centreX, py = height * centreY;
    // Two pixels of margin leave room for the soft bilinear edge and for rounding. The bounds are
    // limited to the destination before they are rounded, so a picture wholly outside ends with
    // left >= right or top >= bottom.
    const fCRect area(
        RoundHalfAway(std::max(px - ex - 2.0f, 0.0f)), RoundHalfAway(std::max(py - ey - 2.0f, 0.0f)),
        RoundHalfAway(std::min(px + ex + 2.0f, width)), RoundHalfAway(std::min(py + ey + 2.0f, height)));
    if (area.left >= area.right || area.top >= area.bottom)
        return kNoErr;
    out = area;

    CImNav dst(destination, area);
    CImNav src(source);
    if (!dst.IsLocked() || !src.IsLocked())
        return kErrOutOfMemory;
    if (!FitsFixed(src))
        return kErrBadParam;
    if (dst.IsEmpty())
        return kNoErr;

    // The source position of the first pixel the navigator holds, and the steps per
    // column and per row, in 16.16.
    const fCPoint start = NavStart(dst, *destination, area);
    // The walk runs backwards, from destination to source: the distance from the centre is
    // rotated, divided by the scale and added to the source's middle. At the centre itself a
    // source 100 wide gives u0 = 49.5, between columns 49 and 50.
    const float x0 = float(area.left + start.x) - px, y0 = float(area.top + start.y) - py;
    const float u0 = float(source->GetWidth()) / 2.0f - 0.5f + inv * (c * x0 - s * y0);
    const float v0 = float(source->GetHeight()) / 2.0f - 0.5f + inv * (s * x0 + c * y0);
    const int64_t rowU = ToFixed(u0), rowV = ToFixed(v0);
    // Rounding a step costs up to half of 1/65536, so over 4096 steps it can add up to 1/32 of a
    // source pixel.
    const int64_t stepUx = ToFixed(inv * c), stepVx = ToFixed(inv * s);
    const int64_t stepUy = ToFixed(-inv * s), stepVy = ToFixed(inv * c);

    // Tiles of the destination keep the source rows they read in the cache, whatever
    // the angle; every position is the start plus whole steps, so the order of the
    // walk does not change it.
    constexpr int32_t kTile = 64;
    // The writer is a parameter so that the choice between replacing and compositing is made once,
    // outside the pixel loop.
    auto walk = [&](auto write) {
        for (int32_t ty = 0; ty < dst.mHeight; ty += kTile)
            for (int32_t tx = 0; tx < dst.mWidth; tx += kTile) {
                const int32_t endY = std::min(ty + kTile, dst.mHeight),
                              endX = std::min(tx + kTile, dst.mWidth);
                for (int32_t y = ty; y < endY; ++y) {
                    CPixel* row = dst.Row(y);
                    int64_t u = rowU + y * stepUy + tx * stepUx, v = rowV + y * stepVy + tx * stepVx;
                    for (int32_t x = tx; x < endX; ++x) {
                        write(row[x], SampleBilinear(src, u, v));
                        u += stepUx;
                        v += stepVx;
                    }
                }
            }
    };
    if (composite)
        walk([over](CPixel& pixel, CPixel sample) { pixel = over(sample, pixel); });
    else
        walk([](CPixel& pixel, CPixel sample) { pixel = sample; });
    return kNoErr;
}

error RotateImageCopy(CImage* destination, CImage* source, float angle, float scale, float centreX,
                      float centreY, fCRect& out, PixelOverFunc over)
{
    // The flag is always set here, so RotateImage refuses a null over with kErrBadParam.
    return RotateImage(destination, source, angle, scale, centreX, centreY, out, 1, over);
}

// ---------------------------------------------------------------------------
// CRotaterer

CRotaterer::~CRotaterer()
{
    DropSource();
}

void CRotaterer::DropSource()
{
    // A pooled image belongs to its pool and is only let go of.
    if (mSource && !mSource->GetPooled())
        delete mSource;
    mSource = nullptr;
}

error CRotaterer::SetSource(CImage* source)
{
    // Setting the current source again must not drop it, as that could delete the image about to
    // be used; its pyramid is still rebuilt.
    if (source != mSource) {
        DropSource();
        mSource = source;
    }
    // The source is already taken at this point, so it stays owned even when the build fails.
    return mPyramid.Build(source);
}

float CRotaterer::GetScale(int32_t useZoomFactor) const
{
    // The 0.05 keeps zoom 0 from giving scale 0, by which the drawing methods divide; zoom 1 gives
    // 7.65.
    const float scale = 7.6f * (mZoom * mZoom * mZoom) + 0.05f;
    return useZoomFactor ? scale * mZoomFactor : scale;
}

CImage* CRotaterer::LevelFor(float scale) const
{
    if (!mSource)
        return nullptr;
    // Above 0.5 neighbouring destination pixels lie less than two source pixels apart, which the
    // two-by-two bilinear sample still spans.
    if (scale > 0.5f)
        return mSource;
    return mPyramid.GetLevel(scale);
}

error CRotaterer::Render(CImage* destination, int32_t useZoomFactor, float width, float height, float panX,
                         float panY, const fCRect* rect)
{
    const float scale = GetScale(useZoomFactor);
    CImage* level = LevelFor(scale);
    // Past this check mSource is not null, since LevelFor gives no level without one.
    if (!level)
        return kErrDamagedObject;
    CImNav dst(destination, rect);
    CImNav tex(level);
    if (!dst.IsLocked() || !tex.IsLocked())
        return kErrOutOfMemory;
    // An empty texture would make the periods below 0, and the remainders divide by them.
    if (tex.IsEmpty())
        return kErrDamagedObject;
    if (!FitsFixed(tex))
        return kErrBadParam;
    if (dst.IsEmpty())
        return kNoErr;

    const float theta = -kTwoPi * mTurns;
    const float s = std::sin(theta), c = std::cos(theta);
    const float inv = 1.0f / scale;
    const float sw = float(mSource->GetWidth()), sh = float(mSource->GetHeight());
    // Offsets are fractions of the diagonal: for a 300 × 400 source it is 500, so an offset of 0.1
    // moves by 50 source pixels.
    const float diagonal = std::sqrt(sw * sw + sh * sh);
    const float ox = diagonal * mOffsetX, oy = diagonal * mOffsetY;
    float invX = inv, invY = inv;
    // A level has its own size, so the steps shrink by its ratio on each axis: a level 100 wide
    // for a source 400 wide quarters invX.
    if (level != mSource) {
        invX = inv * float(tex.mWidth) / sw;
        invY = inv * float(tex.mHeight) / sh;
    }

    // The texture point of the navigator's first pixel, in level pixels, within one period.
    const fCRect frame = rect ? *rect : fCRect(0, 0, destination->GetWidth(), destination->GetHeight());
    const fCPoint first = rect ? NavStart(dst, *destination, frame) : fCPoint(0, 0);
    const float a = float(first.x) - width / 2.0f + panX, b = float(first.y) - height / 2.0f + panY;
    const float pointX = sw / 2.0f - (c * ox - s * oy) + inv * (c * a - s * b);
    const float pointY = sh / 2.0f - (s * ox + c * oy) + inv * (s * a + c * b);
    const int64_t periodU = int64_t(tex.mWidth) << 16, periodV = int64_t(tex.mHeight) << 16;
    // fmod keeps the sign, so a negative point gets one size added. That sum can round up to the
    // size itself (−1e-9 + 100 is 100 as a float), which the remainder then brings back to 0.
    auto startOf = [](float point, float toLevel, int32_t size, int64_t period) {
        float p = std::fmod(point * toLevel, float(size));
        if (!std::isfinite(p))
            p = 0.0f;
        if (p < 0.0f)
            p += float(size);
        int64_t fixed = int64_t(p * 65536.0f) % period;
        return fixed < 0 ? fixed + period : fixed;
    };
    // invX / inv is the factor from source pixels to level pixels, 1 when the source itself is
    // read.
    const int64_t rowU = startOf(pointX, invX / inv, tex.mWidth, periodU);
    const int64_t rowV = startOf(pointY, invY / inv, tex.mHeight, periodV);
    // Steps within one period, so that one correction per step keeps the walk inside.
    const int64_t stepUx = ToFixed(c * invX) % periodU, stepVx = ToFixed(s * invY) % periodV;
    const int64_t stepUy = ToFixed(-s * invX) % periodU, stepVy = ToFixed(c * invY) % periodV;

    const float invert = std::clamp(mInvert, 0.0f, 1.0f);
    // clamp passes not a number through, so it is caught here and means no inversion; 0.5 gives k
    // = 128.
    const int32_t k = mInvert == mInvert ? RoundHalfAway(invert * 255.0f) : 0;
    const int32_t lastX = tex.mWidth - 1, lastY = tex.mHeight - 1;

    // In tiles, as in RotateImage; the position of a tile row's first pixel is the
    // start plus whole steps, reduced once, which is where the stepwise walk arrives.
    constexpr int32_t kTile = 64;
    // A tile's start can lie many periods away, so this takes a full remainder where Wrap corrects
    // by one period.
    auto reduce = [](int64_t p, int64_t period) {
        p %= period;
        return p < 0 ? p + period : p;
    };
    auto walk = [&](auto finish) {
        for (int32_t ty = 0; ty < dst.mHeight; ty += kTile)
            for (int32_t tx = 0; tx < dst.mWidth; tx += kTile) {
                const int32_t endY = std::min(ty + kTile, dst.mHeight),
                              endX = std::min(tx + kTile, dst.mWidth);
                for (int32_t y = ty; y < endY; ++y) {
                    CPixel* row = dst.Row(y);
                    int64_t u = reduce(rowU + y * stepUy + tx * stepUx, periodU);
                    int64_t v = reduce(rowV + y * stepVy + tx * stepVx, periodV);
                    for (int32_t x = tx; x < endX; ++x) {
                        // The neighbours past the last column and row are column 0 and row 0.
                        const int32_t ix = int32_t(u >> 16), iy = int32_t(v >> 16);
                        const int32_t nextX = ix == lastX ? 0 : ix + 1;
                        const CPixel* upper = tex.Row(iy);
                        const CPixel* lower = tex.Row(iy == lastY ? 0 : iy + 1);
                        // The weights are the top 8 bits of the fraction: u = 2.75 is 180224,
                        // shifted by 8 it is 704, and the low byte is 192, or 0.75 × 256.
                        row[x] = finish(BilinearBlend(upper[ix], upper[nextX], lower[ix], lower[nextX],
                                                      uint32_t(u >> 8) & 0xFF, uint32_t(v >> 8) & 0xFF));
                        u += stepUx;
                        Wrap(u, periodU);
                        v += stepVx;
                        Wrap(v, periodV);
                    }
                }
            }
    };
    if (k == 0)
        walk([](CPixel sample) { return sample; });
    else
        walk([k](CPixel sample) { return InvertBy(sample, k); });
    return kNoErr;
}

error CRotaterer::RenderAll(CImage* destination, int32_t useZoomFactor, const fCRect* rect)
{
    if (!destination)
        return kNoErr;
    // The view keeps the whole destination's size even with a smaller rect, but is counted from
    // rect's corner, so its centre lies half a destination away from there.
    return Render(destination, useZoomFactor, float(destination->GetWidth()), float(destination->GetHeight()),
                  0.0f, 0.0f, rect);
}

error CRotaterer::DrawScaled(CImage* destination, int32_t useZoomFactor, float a, float b, float c, float d,
                             PixelOverFunc over)
{
    const float scale = GetScale(useZoomFactor);
    CImage* level = LevelFor(scale);
    // Unlike in Render, having nothing to draw is no error here, and the last rectangle stays as
    // it was.
    if (!level)
        return kNoErr;
    if (!over)
        return kErrBadParam;
    if (!destination)
        return kErrOutOfMemory;

    const int32_t sw = mSource->GetWidth(), sh = mSource->GetHeight();
    const float centreX = a * mOffsetX - c, centreY = b * mOffsetY - d;
    // The half extents run between the centres of the outer pixels, and the + 1 below makes the
    // far side exclusive: 101 columns at scale 1 about 200 fill 150 up to 251.
    const float hx = scale * float(sw - 1) / 2.0f, hy = scale * float(sh - 1) / 2.0f;
    const fCRect rect(std::max(TruncToInt(centreX - hx), 0), std::max(TruncToInt(centreY - hy), 0),
                      std::min(TruncToInt(centreX + hx + 1.0f), destination->GetWidth()),
                      std::min(TruncToInt(centreY + hy + 1.0f), destination->GetHeight()));
    if (rect.left >= rect.right || rect.top >= rect.bottom) {
        mLastRect = fCRect(0, 0, 0, 0);
        return kNoErr;
    }
    // Kept before the locks, so it is set even when one of them fails.
    mLastRect = rect;

    CImNav dst(destination, rect);
    CImNav src(level);
    if (!dst.IsLocked() || !src.IsLocked())
        return kErrOutOfMemory;
    if (!FitsFixed(src))
        return kErrBadParam;
    if (dst.IsEmpty())
        return kNoErr;

    float invX = 1.0f / scale, invY = 1.0f / scale;
    if (level != mSource) {
        invX *= float(src.mWidth - 1) / float(sw - 1);
        invY *= float(src.mHeight - 1) / float(sh - 1);
    }
    // Clipping at the left or top moves the start into the image: 101 columns at scale 1 about 20
    // would begin at −30, so with left at 0 the walk starts at 50.5 − 20 = 30.5.
    const float u0 = std::max(float(src.mWidth) / 2.0f - invX * (centreX - float(rect.left)), -1.0f);
    const float v0 = std::max(float(src.mHeight) / 2.0f - invY * (centreY - float(rect.top)), -1.0f);
    const int64_t stepU = ToFixed(invX), stepV = ToFixed(invY);
    // If the navigator holds less than rect, its first pixel is this many whole steps further on.
    const fCPoint first = NavStart(dst, *destination, rect);
    int64_t v = ToFixed(v0) + first.y * stepV;
    const int64_t rowU = ToFixed(u0) + first.x * stepU;
    // Without rotation v is constant along a row and u restarts at the same value, so the walk
    // needs no tiles.
    for (int32_t y = 0; y < dst.mHeight; ++y, v += stepV) {
        CPixel* row = dst.Row(y);
        int64_t u = rowU;
        for (int32_t x = 0; x < dst.mWidth; ++x, u += stepU)
            row[x] = over(SampleBilinear(src, u, v), row[x]);
    }
    return kNoErr;
}
