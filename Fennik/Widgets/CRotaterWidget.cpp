/*
 * Turns and scales a source image into the widget's own image by visiting destination pixels and
 * looking up where each one falls in the source. SetSourceImage stores the source and
 * RebuildPyramid makes its reductions and sets mDirty; while that is set, Render calls
 * UpdateRotatedImage before drawing. RotateSource does the work: it chooses the source or a
 * pyramid level, limits itself to the box around the turned outline and samples bilinearly.
 */
#include "Fennik/Widgets/CRotaterWidget.h"

#include <algorithm>
#include <cmath>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/WidgetImagePixels.h"

namespace {

// A 16.16 fixed-point value, halves away from zero.
int32_t Fixed(float v)
{
    return RoundHalfAway(v * 65536.0f);
}

} // namespace

CRotaterWidget::~CRotaterWidget()
{
    if (mSource && !mSource->GetPooled())
        delete mSource;
}

error CRotaterWidget::Render(const fCRect& rect, CImage* image, int32_t opacity)
{
    if (mDirty)
        if (error err = UpdateRotatedImage())
            return err;
    return CImWidget::Render(rect, image, opacity);
}

error CRotaterWidget::SetSourceImage(CImage* image, int32_t update)
{
    if (!image)
        return kErrBadParam;
    // The comparison keeps the current source alive when it is set again; otherwise the image
    // about to be used would be deleted.
    if (mSource && mSource != image && !mSource->GetPooled())
        delete mSource;
    mSource = image;
    if (image->IsCompressed())
        if (error err = image->Decompress())
            return err;
    return RebuildPyramid(update);
}

error CRotaterWidget::RebuildPyramid(int32_t update)
{
    if (mSource && mSource->IsAllocated()) {
        if (error err = mPyramid.Build(mSource))
            return err;
        mDirty = 1;
        InvalidateContent(0);
    }
    if (update)
        Update();
    return kNoErr;
}

error CRotaterWidget::UpdateRotatedImage()
{
    if (!mImage || !mImage->IsAllocated() || !mSource || !mSource->IsAllocated())
        return kNoErr;
    const error err = RotateSource();
    // Cleared on success alone, so a failed turn, or one skipped above for lack of pixels, is
    // tried again at the next drawing.
    if (err == kNoErr)
        mDirty = 0;
    return err;
}

error CRotaterWidget::RotateSource()
{
    if (!mSource || !mSource->IsAllocated() || !mImage)
        return kNoErr;
    // Only the box is written below, so the old picture must go first; the early returns after
    // this leave a cleared image.
    mImage->Clear();
    const int32_t wd = mImage->GetWidth(), hd = mImage->GetHeight();
    const int32_t w0 = mSource->GetWidth(), h0 = mSource->GetHeight();
    if (wd <= 0 || hd <= 0 || w0 <= 0 || h0 <= 0)
        return kNoErr;
    // A widget 100 wide with a source 400 wide and scale 1 gives s = 0.25, so a pyramid level is
    // read.
    const float s = float(wd) / float(w0) * mScale;
    CImage* level = mSource;
    if (s <= 0.5f) {
        level = mPyramid.GetLevel(s);
        if (!level)
            return kNoErr;
    }
    const float wl = float(level->GetWidth()), hl = float(level->GetHeight());

    // The turned outline's half extents give the destination box, 2 pixels wider each way.
    const float sn = std::sin(-mAngle), cs = std::cos(-mAngle);
    const float hw = s * float(w0) / 2.0f, hh = s * float(h0) / 2.0f;
    // Two corners are enough, as the other two are their negatives with the same absolute values.
    const float halfW = std::max(std::fabs(cs * -hw - sn * hh), std::fabs(cs * hw - sn * hh));
    const float halfH = std::max(std::fabs(sn * hw + cs * hh), std::fabs(sn * -hw + cs * hh));
    const float cx = float(wd) / 2.0f, cy = float(hd) / 2.0f;
    const fCRect box(RoundHalfAway(std::max(cx - halfW - 2.0f, 0.0f)),
                     RoundHalfAway(std::max(cy - halfH - 2.0f, 0.0f)),
                     RoundHalfAway(std::min(cx + halfW + 2.0f, float(wd))),
                     RoundHalfAway(std::min(cy + halfH + 2.0f, float(hd))));
    if (box.IsEmpty())
        return kNoErr;

    float ix = 1.0f / s, iy = 1.0f / s;
    if (level != mSource) {
        // Steps count in pixels of the chosen level: with s = 0.25 and a level 100 wide from a
        // source 400 wide, ix is 4 * 0.25 = 1. Each axis uses its own size ratio.
        ix = (1.0f / s) * (wl / float(w0));
        iy = (1.0f / s) * (hl / float(h0));
    }
    {
        CImNav out(mImage, box);
        CImNav in(level, nullptr);
        if (!out.IsLocked() || !in.IsLocked())
            return kErrOutOfMemory;
        // The inverse walk in 16.16 fixed point, additions only; the sums wrap as the
        // 32-bit steps do, and far positions read transparent.
        const uint32_t dudx = uint32_t(Fixed(cs * ix)), dvdx = uint32_t(Fixed(sn * iy));
        const uint32_t dudy = uint32_t(Fixed(-sn * ix)), dvdy = uint32_t(Fixed(cs * iy));
        const float ox = cx - float(box.left), oy = cy - float(box.top);
        // The position for the box's first pixel. Unsigned, because signed overflow is undefined
        // in C++ while unsigned sums wrap.
        uint32_t u = uint32_t(Fixed((wl / 2.0f - 0.5f) - ix * (cs * ox - sn * oy)));
        uint32_t v = uint32_t(Fixed((hl / 2.0f - 0.5f) - iy * (sn * ox + cs * oy)));
        for (int32_t j = 0; j < out.mHeight; ++j, u += dudy, v += dvdy) {
            CPixel* row = out.Row(j);
            uint32_t ru = u, rv = v;
            for (int32_t i = 0; i < out.mWidth; ++i, ru += dudx, rv += dvdx)
                CImage::GetPixelBilinear(row[i], in, int32_t(ru), int32_t(rv));
        }
    }
    // An error here keeps mDirty set, so the turn is repeated.
    if (error err = UpdateAllEffects())
        return err;
    Invalidate(0);
    return kNoErr;
}
