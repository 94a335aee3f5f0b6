/*
 * Darkens the inside of a widget's shape along its edges. A rebuild stores the owner's alpha, or a
 * full rectangle, as a run-length mask. BuildCutout blurs a padded copy of that mask, reads it
 * shifted by the offset and keeps mask times inverted blur as the coverage that Draw lays on in
 * the effect's colour. A new offset reuses the stored mask and a new colour comes in at Draw, so
 * neither needs the owner's image again.
 */
#include "Fennik/Widgets/CWidgetEffectCutout.h"

#include <algorithm>

#include "Fennik/Compositing/BlurFilters.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/CRLE.h"
#include "Fennik/Widgets/CWidget.h"
#include "Fennik/Widgets/CWidgetEffectShadow.h"
#include "Fennik/Widgets/EffectPixelLoops.h"

CWidgetEffectCutout::~CWidgetEffectCutout()
{
    delete mCutout;
    delete mOwnerMask;
}

void CWidgetEffectCutout::SetColour(CPixel colour, int32_t update)
{
    mColour = (uint32_t(mColour) & 0xFF000000u) | (uint32_t(colour) & 0x00FFFFFFu);
    if (mOwner)
        mOwner->Invalidate(update);
}

error CWidgetEffectCutout::SetRadius(float radius, int32_t update)
{
    mRadius = radius;
    return mOwner ? mOwner->UpdateEffect(this, update) : kNoErr;
}

error CWidgetEffectCutout::SetOffset(const fCPoint& offset, int32_t update)
{
    mOffset = offset;
    error err = BuildCutout();
    if (err == kNoErr && mOwner)
        mOwner->Invalidate(update);
    return err;
}

// The owner mask from the alpha of image (a full rectangle without one); the part of
// the owner that a smaller image does not reach is transparent.
error CWidgetEffectCutout::FillOwnerMask(CImage* image)
{
    const int32_t w = mOwner->Width(), h = mOwner->Height();
    if (!mOwnerMask && !(mOwnerMask = new CRLE8))
        return kErrOutOfMemory;
    CImage8 alpha(w, h);
    CImNav8 nav(&alpha, nullptr);
    if (!nav.IsLocked())
        return kErrOutOfMemory;
    if (!image) {
        nav.Fill(255);
    } else {
        CImNav source(image, nullptr);
        // An image that cannot be locked counts as 0 by 0, which leaves the mask transparent and
        // reports no error.
        const int32_t cw = std::min(w, source.IsLocked() ? source.mWidth : 0);
        const int32_t ch = std::min(h, source.IsLocked() ? source.mHeight : 0);
        for (int32_t y = 0; y < ch; ++y)
            for (int32_t x = 0; x < cw; ++x)
                nav.Row(y)[x] = uint8_t(source.Row(y)[x].GetAlpha());
    }
    return mOwnerMask->CompressNav(nav);
}

error CWidgetEffectCutout::Rebuild()
{
    if (!mOwner || mOwner->Width() <= 0 || mOwner->Height() <= 0)
        return kNoErr;
    mExtent = fCRect(0, 0, mOwner->Width(), mOwner->Height());
    if (error err = FillOwnerMask(nullptr))
        return err;
    return BuildCutout();
}

error CWidgetEffectCutout::RebuildFromImage(CImage* image)
{
    // An opaque-blit owner gets the full-rectangle mask, whatever alpha its image holds.
    if (!image || !mOwner || mOwner->GetOpaqueBlit())
        return Rebuild();
    if (mOwner->Width() <= 0 || mOwner->Height() <= 0)
        return kNoErr;
    mExtent = fCRect(0, 0, mOwner->Width(), mOwner->Height());
    if (error err = FillOwnerMask(image))
        return err;
    return BuildCutout();
}

error CWidgetEffectCutout::BuildCutout()
{
    if (!mOwnerMask)
        return kNoErr;
    if (!mCutout && !(mCutout = new CRLE8))
        return kErrOutOfMemory;
    const int32_t w = mOwnerMask->GetWidth(), h = mOwnerMask->GetHeight();
    const int32_t s = EffectSpread(mRadius);
    // The margin of s on each side gives the blur room to run out past the owner's edges, and the
    // shifted reads below can land in it.
    CImage work(w + 2 * s, h + 2 * s);
    CImage8 inner(w, h);
    {
        CImNav workNav(&work, nullptr);
        CImNav8 m(&inner, nullptr);
        if (!workNav.IsLocked() || !m.IsLocked())
            return kErrOutOfMemory;
        for (int32_t y = 0; y < h; ++y) {
            mOwnerMask->Seek(0, y);
            mOwnerMask->ReadRow(m.Row(y), w);
            CPixel* d = workNav.Row(y + s) + s;
            // Coverage 0-255 becomes 0-65535 in the pixel's low 16 bits: 255 × 257 = 65535, and
            // 128 gives 0x8080.
            for (int32_t x = 0; x < w; ++x)
                d[x] = uint32_t(m.Row(y)[x]) * 0x101u;
        }
    }
    if (!BlurImage(&work, EffectRadius(mRadius), 0))
        return kErrOutOfMemory;
    CImNav blurred(&work, nullptr);
    CImNav8 m(&inner, nullptr);
    if (!blurred.IsLocked() || !m.IsLocked())
        return kErrOutOfMemory;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = m.Row(y);
        // With offset (1, 1), pixel (0, 0) reads the blur at (s - 1, s - 1), diagonally outside
        // the owner's corner, where coverage is low and the cut-out strong. The 64-bit sums keep
        // an extreme offset from overflowing.
        const int64_t sy = int64_t(y) + s - mOffset.y;
        for (int32_t x = 0; x < w; ++x) {
            const int64_t sx = int64_t(x) + s - mOffset.x;
            if (sx < 0 || sy < 0 || sx >= blurred.mWidth || sy >= blurred.mHeight) {
                row[x] = 255;
                continue;
            }
            const uint32_t b = uint32_t(blurred.Row(int32_t(sy))[sx]) & 0xFFFFu;
            // row[x] still holds the owner's coverage and is replaced in place. Coverage 255 over
            // a blur of 0 gives (256 × 65535) >> 16 = 255, over 0x8080 it gives 127, and coverage
            // 0 stays 0.
            row[x] = uint8_t(((uint32_t(row[x]) + 1) * (0xFFFFu - b)) >> 16);
        }
    }
    return mCutout->CompressNav(m);
}

error CWidgetEffectCutout::Draw(const fCRect& rect, CImage* target, int32_t opacity)
{
    opacity = EffectDrawOpacity(opacity);
    if (opacity == 0)
        return kNoErr;
    fCRect area = rect;
    if (!mCutout || !area.Intersect(fCRect(0, 0, mCutout->GetWidth(), mCutout->GetHeight())))
        return kNoErr;
    CImNav nav(target, area);
    if (!nav.IsLocked())
        return kErrOutOfMemory;
    const fCPoint origin = target->GetOrigin();
    const int32_t left = nav.mClip.left - origin.x, top = nav.mClip.top - origin.y;
    // One more than the opacity, so that 255 passes coverage through unchanged: (256 × 200) >> 8 =
    // 200, while opacity 127 gives 100.
    const uint32_t o = uint32_t(opacity) + 1;
    const sWeightedMixer mix;
    for (int32_t y = 0; y < nav.mHeight; ++y) {
        CPixel* d = nav.Row(y);
        // ReadNext goes on from the seek position, so each row needs its own seek to the clip's
        // left column.
        mCutout->Seek(left, top + y);
        for (int32_t x = 0; x < nav.mWidth; ++x)
            mix(d[x], (o * mCutout->ReadNext()) >> 8, mColour);
    }
    return kNoErr;
}
