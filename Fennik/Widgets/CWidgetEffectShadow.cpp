/*
 * Builds soft shadow coverage for an owner widget and mixes it into a target image; the glow
 * reuses that coverage to brighten pixels instead. A rebuild must come before drawing: Rebuild
 * leaves two edge profiles and no shadow image, while RebuildFromImage leaves a blurred alpha
 * image, and the drawing code picks its path by whether mShadowImage is null. Setters store a
 * value and then either invalidate the owner or have it rebuild the effect. Draw goes straight to
 * DrawShadow, or, when destination containers are listed, calls it for the layer shadows found on
 * them with the container alpha temporarily moved into owner-local coordinates.
 */
#include "Fennik/Widgets/CWidgetEffectShadow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Fennik/Compositing/BlurFilters.h"
#include "Fennik/Compositing/WidgetMixHooks.h"
#include "Fennik/Core/fMaths.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/CRLE.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CWidget.h"
#include "Fennik/Widgets/CWidgetEffectLayerShadow.h"
#include "Fennik/Widgets/EffectPixelLoops.h"

float EffectRadius(float radius)
{
    // Written as a negated test because NaN fails every comparison: radius <= 0 would let it
    // through to std::min.
    if (!(radius > 0.0f))
        return 0.0f;
    return std::min(radius, kMaxEffectRadius);
}

int32_t EffectSpread(float radius)
{
    // The default radius 7 gives 15.4, so 15 pixels; the largest radius, 64, gives 140. Image
    // sizes, extents and source offsets all rest on this one value, so they must keep taking it
    // from here.
    return int32_t(EffectRadius(radius) * 2.2f);
}

CWidgetEffectShadow::CWidgetEffectShadow()
{
    mOpacity = 200;
}

CWidgetEffectShadow::~CWidgetEffectShadow()
{
    // Both are owned here and may be null. Pointers handed out by GetShadowImage and GetMask are
    // borrowed, and a rebuild can delete the objects behind them.
    delete mShadowImage;
    delete mOwnerMask;
}

// ---- setters ----------------------------------------------------------------------------

void CWidgetEffectShadow::InvalidateOwner(int32_t update)
{
    if (mOwner)
        mOwner->Invalidate(update);
}

error CWidgetEffectShadow::RebuildThroughOwner(int32_t update)
{
    // Without an owner the setter's new value is just stored and kNoErr returned; a rebuild after
    // attaching picks it up.
    return mOwner ? mOwner->UpdateEffect(this, update) : kNoErr;
}

void CWidgetEffectShadow::SetColour(CPixel colour, int32_t update)
{
    // With 0xFF000000 stored, passing 0x80102030 gives 0xFF102030.
    mColour = (uint32_t(mColour) & 0xFF000000u) | (uint32_t(colour) & 0x00FFFFFFu);
    InvalidateOwner(update);
}

error CWidgetEffectShadow::SetRadius(float radius, int32_t update)
{
    // Stored as given, even when negative or too large; EffectRadius bounds it wherever it is
    // used, so GetRadius can return a value outside that range.
    mRadius = radius;
    return RebuildThroughOwner(update);
}

error CWidgetEffectShadow::SetClipInside(int32_t flag, int32_t update)
{
    mClipInside = flag;
    return RebuildThroughOwner(update);
}

error CWidgetEffectShadow::SetClipOutside(int32_t flag, int32_t update)
{
    mClipOutside = flag;
    return RebuildThroughOwner(update);
}

error CWidgetEffectShadow::SetOffset(const fCPoint& offset, int32_t update)
{
    // Must run before mOffset is overwritten, since the extent moves by the difference: going from
    // 8 to 12 shifts it by 4. The subtraction is done in 64 bits because two 32-bit offsets can
    // differ by more than 32 bits hold.
    mExtent = MoveRectSaturated(mExtent, int64_t(offset.x) - mOffset.x, int64_t(offset.y) - mOffset.y);
    mOffset = offset;
    InvalidateOwner(update);
    return kNoErr;
}

error CWidgetEffectShadow::AddDestContainer(int32_t id, int32_t update)
{
    if (error err = mDestContainers.Add(id))
        return err;
    InvalidateOwner(update);
    return kNoErr;
}

error CWidgetEffectShadow::RemoveDestContainer(int32_t id, int32_t update)
{
    // Walks from the end so that removing an entry does not make the loop skip the one after it.
    for (int32_t i = mDestContainers.count - 1; i >= 0; --i)
        if (mDestContainers[i] == id)
            mDestContainers.RemoveAt(i);
    InvalidateOwner(update);
    return kNoErr;
}

int32_t CWidgetEffectShadow::DestContainerID(int32_t index) const
{
    return index >= 0 && index < mDestContainers.count ? mDestContainers[index] : 0;
}

CRLE8* CWidgetEffectShadow::GetMask()
{
    // A mask made by a rebuild or an earlier call is returned as it stands, so the owner's alpha
    // is fetched here just once until a rebuild replaces or drops it.
    if (mDestContainers.count == 0 || mOwnerMask || !mOwner)
        return mOwnerMask;
    auto* mask = new CRLE8;
    if (!mask)
        return nullptr;
    CImage8 alpha(std::max(mOwner->Width(), 0), std::max(mOwner->Height(), 0));
    // On failure mOwnerMask stays null, so the next call tries again. On success the effect keeps
    // ownership and the caller must not delete the result.
    if (!alpha.IsAllocated() || mOwner->GetAlpha(&alpha) != kNoErr || mask->Compress(alpha) != kNoErr) {
        delete mask;
        return nullptr;
    }
    mOwnerMask = mask;
    return mOwnerMask;
}

// ---- rebuilding -------------------------------------------------------------------------

void CWidgetEffectShadow::PlaceExtent(int32_t w, int32_t h, bool moveByOffset)
{
    // A 100 × 40 owner with spread 15 gives (-15, -15, 115, 55). Pass moveByOffset as false when
    // FinishExtent follows, as that adds the offset itself and the extent would otherwise move
    // twice.
    const int32_t spread = GetSpread();
    mExtent = fCRect(-spread, -spread, w + spread, h + spread);
    if (moveByOffset)
        mExtent = MoveRectSaturated(mExtent, mOffset.x, mOffset.y);
}

void CWidgetEffectShadow::FinishExtent(int32_t w, int32_t h)
{
    mExtent = MoveRectSaturated(mExtent, mOffset.x, mOffset.y);
    // Clipping comes after the move, because the owner's bounds do not move with the shadow. With
    // offset (8, 8) the 100 × 40 example becomes (-7, -7, 123, 63), then (0, 0, 100, 40).
    if (mClipInside) {
        mExtent.left = std::max(mExtent.left, 0);
        mExtent.top = std::max(mExtent.top, 0);
        mExtent.right = std::min(mExtent.right, w);
        mExtent.bottom = std::min(mExtent.bottom, h);
    }
}

error CWidgetEffectShadow::BuildEdgeProfiles(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return kNoErr;
    if (!mHorizontal.Resize(uint32_t(width), 1) || !mVertical.Resize(uint32_t(height), 1))
        return kErrOutOfMemory;
    // Each shoulder covers 3.5 standard deviations over e pixels. Radius 7 gives e = 24.5, a step
    // of 1/7 and a shoulder of 25 values, whose outermost value is about 0.003. For a tiny e the
    // fixed step avoids dividing by zero, and radius 0 gives no shoulder at all, so a hard edge.
    const float e = EffectRadius(mRadius) * 3.5f;
    const float step = e <= 0.5f ? 7.0f : 3.5f / e;
    const int32_t shoulder = int32_t(e + 0.5f); // e is never negative
    for (CMemBlockT<float>* profile : {&mHorizontal, &mVertical}) {
        const int32_t size = int32_t(profile->count);
        float* p = profile->data;
        // A profile of one value is flat: both shoulders meet at their inner end.
        const int32_t n = std::min(shoulder, (size + 1) / 2);
        // i = 0 is the inner end of both shoulders, with the value 1, and they fall off outwards
        // from there. In a profile of 130 with n = 25, indices 24 and 105 get 1 and the values
        // between them are filled below. Capping n at half the size keeps the writes in range for
        // a narrow shadow.
        for (int32_t i = 0; i < n; ++i) {
            const float x = step * float(i);
            const float v = std::exp(-0.5f * (x * x));
            p[n - 1 - i] = v;
            p[size - n + i] = v;
        }
        for (int32_t i = n; i < size - n; ++i)
            p[i] = 1.0f;
    }
    return kNoErr;
}

error CWidgetEffectShadow::Rebuild()
{
    // An owner without area is no error: the previous extent, profiles and image stay as they are.
    if (!mOwner || mOwner->Width() <= 0 || mOwner->Height() <= 0)
        return kNoErr;
    const int32_t w = mOwner->Width(), h = mOwner->Height();
    const int32_t spread = GetSpread();
    PlaceExtent(w, h, false);
    if (mDestContainers.count) {
        if (!mOwnerMask && !(mOwnerMask = new CRLE8))
            return kErrOutOfMemory;
        CImage8 full(w, h);
        CImNav8 nav(&full, nullptr);
        if (!nav.IsLocked())
            return kErrOutOfMemory;
        // In rectangle mode the owner counts as solid, so its mask is 255 throughout rather than
        // its real alpha.
        nav.Fill(255);
        if (error err = mOwnerMask->CompressNav(nav))
            return err;
    } else {
        delete mOwnerMask;
        mOwnerMask = nullptr;
    }
    // Dropping the image is what switches drawing to the profiles; a stale one would go on being
    // drawn in their place.
    delete mShadowImage;
    mShadowImage = nullptr;
    // The profiles include the spread on both sides, so index 0 lies spread pixels outside the
    // owner's edge before the offset is applied.
    if (error err = BuildEdgeProfiles(w + 2 * spread, h + 2 * spread))
        return err;
    FinishExtent(w, h);
    return kNoErr;
}

error CWidgetEffectShadow::RebuildFromImage(CImage* image)
{
    // Without pixels, or with an owner drawn as an opaque block, there is no shape to follow and
    // the rectangle serves.
    if (!image || !mOwner || mOwner->GetOpaqueBlit())
        return Rebuild();
    const int32_t w = mOwner->Width(), h = mOwner->Height();
    if (w <= 0 || h <= 0)
        return kNoErr;
    const int32_t spread = GetSpread();
    PlaceExtent(w, h, false);
    // The margin of one spread on each side gives the blur room to run out past the owner's edges.
    CImage work(w + 2 * spread, h + 2 * spread);
    CImNav workNav(&work, nullptr);
    if (!workNav.IsLocked())
        return kErrOutOfMemory;
    // The owner's alpha as 16-bit coverage in the low half; a smaller image leaves
    // the rest transparent.
    CImNav source(image, nullptr);
    const int32_t cw = std::min(w, source.IsLocked() ? source.mWidth : 0);
    const int32_t ch = std::min(h, source.IsLocked() ? source.mHeight : 0);
    for (int32_t y = 0; y < ch; ++y) {
        const CPixel* s = source.Row(y);
        CPixel* d = workNav.Row(y + spread) + spread;
        for (int32_t x = 0; x < cw; ++x)
            d[x] = s[x].GetAlpha() * 257u;
    }
    // The mask has to be taken before the blur, which overwrites the work image in place. The
    // inner rectangle leaves out the margin, so the mask has the owner's size.
    if (mDestContainers.count) {
        if (!mOwnerMask && !(mOwnerMask = new CRLE8))
            return kErrOutOfMemory;
        const fCRect inner(spread, spread, w + spread, h + spread);
        CImNav innerNav(&work, inner);
        if (error err = mOwnerMask->CompressChannelNav(innerNav, 0))
            return err;
    } else {
        delete mOwnerMask;
        mOwnerMask = nullptr;
    }
    workNav.Release();
    // The coverage lives in the low half only; the high half stays zero.
    if (!BlurImage(&work, EffectRadius(mRadius), 0))
        return kErrOutOfMemory;
    if (mClipOutside) {
        // The owner sits at (spread - offset) in the work image.
        CImNav blurred(&work, nullptr);
        if (!blurred.IsLocked())
            return kErrOutOfMemory;
        // With spread 15 and offset 8 the owner's left edge falls on column 7, because the image
        // is later drawn 8 pixels further right. A large offset can put the owner partly or wholly
        // outside the image; the 64-bit bounds then shrink the loops, down to nothing if need be.
        const int64_t ox = int64_t(spread) - mOffset.x, oy = int64_t(spread) - mOffset.y;
        const int64_t x0 = std::max<int64_t>(ox, 0), x1 = std::min<int64_t>(ox + cw, blurred.mWidth);
        const int64_t y0 = std::max<int64_t>(oy, 0), y1 = std::min<int64_t>(oy + ch, blurred.mHeight);
        for (int64_t y = y0; y < y1; ++y) {
            const CPixel* s = source.Row(int32_t(y - oy));
            CPixel* d = blurred.Row(int32_t(y));
            // The factor runs from 256 for a transparent owner pixel, which leaves the shadow
            // unchanged, to 1 for an opaque one, which turns 0xFFFF into 0x00FF. The cut therefore
            // follows soft edges. It is fixed into the image, so drawing in shape mode does not
            // cut again.
            for (int64_t x = x0; x < x1; ++x)
                d[x] = ((256u - s[x - ox].GetAlpha()) * uint32_t(d[x])) >> 8;
        }
    }
    if (!mShadowImage && !(mShadowImage = new CRLE8))
        return kErrOutOfMemory;
    // From here on a non-null mShadowImage selects shape mode; profiles left by an earlier Rebuild
    // are kept but not read.
    if (error err = mShadowImage->CompressChannel(work, 0))
        return err;
    FinishExtent(w, h);
    return kNoErr;
}

// ---- drawing ----------------------------------------------------------------------------

fCRect CWidgetEffectShadow::SourceArea() const
{
    const int32_t spread = GetSpread();
    int32_t width = 0, height = 0;
    if (mShadowImage) {
        width = mShadowImage->GetWidth();
        height = mShadowImage->GetHeight();
    } else {
        width = int32_t(mHorizontal.count);
        height = int32_t(mVertical.count);
    }
    // For a 100-wide owner with spread 15 and offset 8, the 130 columns lie at -7 to 123. Drawing
    // intersects with this area first, which keeps its profile indices and image positions in
    // range.
    return MoveRectSaturated(fCRect(-spread, -spread, width - spread, height - spread), mOffset.x, mOffset.y);
}

int32_t CWidgetEffectShadow::Pieces(const fCRect& rect, bool clipOwner, fCRect out[4]) const
{
    if (clipOwner && mOwner)
        return SubtractRect(rect, fCRect(0, 0, mOwner->Width(), mOwner->Height()), out);
    out[0] = rect;
    return 1;
}

bool CWidgetEffectShadow::InPendingCycle() const
{
    // The cycle of the window that the owner is drawn in.
    auto* root = mOwner ? dynamic_cast<CBackdrop*>(mOwner->GetRootWidget()) : nullptr;
    // A root that is not a CBackdrop, or a missing owner, counts as not prepared, and Draw then
    // skips the container path.
    return root && mPendingCycle == uint32_t(root->GetUpdateCount());
}

error CWidgetEffectShadow::Draw(const fCRect& rect, CImage* target, int32_t opacity)
{
    opacity = EffectDrawOpacity(opacity);
    if (opacity == 0)
        return kNoErr;
    if (mDestContainers.count == 0)
        return DrawShadow(rect, target, opacity, nullptr);
    if (!InPendingCycle())
        return kNoErr;
    // The owner is known to exist here, since InPendingCycle fails without one. Ids that match no
    // ancestor are skipped, and an id listed twice is drawn twice.
    for (int32_t i = 0; i < mDestContainers.count; ++i) {
        CWidget* container = mOwner->FindAncestorByID(mDestContainers[i]);
        if (!container)
            continue;
        // Finds the container's top left corner in owner-local coordinates by going through the
        // root. For a corner at (-30, -20) the alpha gets origin (30, 20), which DrawShadow
        // negates to place it back at (-30, -20).
        fCPoint corner(0, 0);
        container->LocalToRoot(corner);
        mOwner->RootToLocal(corner);
        for (uint32_t entry = 0; entry < 4; ++entry) {
            CWidgetEffectBase* effect = container->GetEffectLayer1(entry);
            // The type check is what makes the static_cast below valid.
            if (!effect || effect->TypeID() != kEffectLayerShadowTypeID)
                continue;
            CImage8* alpha = static_cast<CWidgetEffectLayerShadow*>(effect)->ContainerAlpha();
            if (!alpha || !alpha->IsAllocated())
                continue;
            const fCPoint saved = alpha->GetOrigin();
            alpha->SetOrigin(fCPoint(-corner.x, -corner.y));
            const error err = DrawShadow(rect, target, opacity, alpha);
            // The alpha belongs to the container's layer shadow, so its origin is put back before
            // an error can return.
            alpha->SetOrigin(saved);
            if (err)
                return err;
        }
    }
    return kNoErr;
}

error CWidgetEffectShadow::DrawShadow(const fCRect& rect, CImage* target, int32_t opacity,
                                      CImage8* containerAlpha)
{
    opacity = EffectDrawOpacity(opacity);
    fCRect area = rect;
    if (containerAlpha && !containerAlpha->IsAllocated())
        containerAlpha = nullptr;
    if (containerAlpha) {
        const fCPoint at = containerAlpha->GetOrigin();
        const fCRect placed =
            MoveRectSaturated(fCRect(0, 0, containerAlpha->GetWidth(), containerAlpha->GetHeight()),
                              -int64_t(at.x), -int64_t(at.y));
        if (!area.Intersect(placed))
            return kNoErr;
    }
    // Only where the profiles or the shadow image reach.
    if (!area.Intersect(SourceArea()))
        return kNoErr;
    // Adding 1 lets opacity 255 become 256, so the shift by 8 keeps full coverage at 255.
    const uint32_t o = uint32_t(opacity) + 1;
    const int32_t spread = GetSpread();
    const bool shape = mShadowImage != nullptr;
    fCRect pieces[4];
    // The rectangle is cut out here in profile mode alone; in shape mode RebuildFromImage has
    // already cut the owner's alpha out of the image.
    const int32_t count = Pieces(area, mClipOutside && !shape, pieces);
    const sWeightedMixer mix;
    const CPixel colour = mColour;
    const CPixel rgb = uint32_t(mColour) & 0x00FFFFFFu;
    for (int32_t k = 0; k < count; ++k) {
        const fCRect& piece = pieces[k];
        CImNav nav(target, piece);
        if (!nav.IsLocked())
            return kErrOutOfMemory;
        if (nav.IsEmpty())
            continue;
        // The navigator may have been clipped by the target: find where it starts.
        const fCPoint origin = target->GetOrigin();
        const int32_t left = nav.mClip.left - origin.x, top = nav.mClip.top - origin.y;
        // Turns an owner-local position into a profile index or image position: with spread 15 and
        // offset 8, local column 0 reads index 7 and column -7 reads index 0.
        const int32_t sx = spread + left - mOffset.x, sy = spread + top - mOffset.y;
        const fCRect drawn(left, top, left + nav.mWidth, top + nav.mHeight);
        CImNav8 container(containerAlpha, containerAlpha ? &drawn : nullptr);
        // The container row is indexed with the target's x and y, so a piece it does not fully
        // cover is skipped rather than read past its end.
        if (containerAlpha &&
            (!container.IsLocked() || container.mWidth < nav.mWidth || container.mHeight < nav.mHeight))
            continue;
        for (int32_t y = 0; y < nav.mHeight; ++y) {
            CPixel* d = nav.Row(y);
            const uint8_t* c = containerAlpha ? container.Row(y) : nullptr;
            if (shape) {
                // One seek per row, then exactly one ReadNext per pixel; skipping a read would
                // shift the rest of the row.
                mShadowImage->Seek(sx, sy + y);
                for (int32_t x = 0; x < nav.mWidth; ++x) {
                    const uint32_t v = mShadowImage->ReadNext();
                    // With opacity 200 and coverage 128, (201 × 128) >> 8 gives 100, and a
                    // container alpha of 255 gives (201 × 129 × 255) >> 16, also 100. The largest
                    // product, 256 × 256 × 255, fits in 32 bits.
                    const uint32_t weight = c ? (o * (v + 1) * c[x]) >> 16 : (o * v) >> 8;
                    mix(d[x], weight, colour);
                }
            } else {
                const float vy = mVertical.data[sy + y];
                const float* hx = mHorizontal.data + sx;
                for (int32_t x = 0; x < nav.mWidth; ++x) {
                    const float p =
                        c ? ((float(o) * vy) / 255.0f) * hx[x] * float(c[x]) : float(o) * vy * hx[x];
                    // The cap is needed because o reaches 256 at full opacity. The computed alpha
                    // replaces the colour's own alpha byte, which plays no part in this mode.
                    const uint32_t a = std::min<uint32_t>(uint32_t(p + 0.5f), 255u);
                    mix.Over(d[x], (a << 24) | rgb);
                }
            }
        }
    }
    return kNoErr;
}

// ---- glow -------------------------------------------------------------------------------

CWidgetEffectGlow::CWidgetEffectGlow()
{
    mOpacity = 100;
    mColour = 0xFFFFFF00u;
    mRadius = 10.0f;
    mOffset = fCPoint(0, 0);
}

// Sums can pass 255, so channels are held in 64 bits and the excess is passed on in the order red,
// green, blue. Adding (200, 200, 0) to (100, 100, 100) gives (300, 300, 100); red's spill makes it
// (255, 322, 122). Green then offers 33 to red, which is full and hands it on, so blue gets 66 and
// the result is (255, 255, 188). The early return leaves the destination's alpha byte as it was.
void GlowAddPixel(CPixel& dst, CPixel colour, uint32_t amount)
{
    const uint32_t d = dst;
    if (amount == 0 || colour.GetAlpha() == 0 || (d & 0x00FFFFFFu) == 0x00FFFFFFu)
        return;
    const uint64_t k = uint64_t(colour.GetAlpha()) * amount;
    int64_t r = ((d >> 16) & 0xFF) + int64_t((colour.GetRed() * k) >> 16);
    int64_t g = ((d >> 8) & 0xFF) + int64_t((colour.GetGreen() * k) >> 16);
    int64_t b = (d & 0xFF) + int64_t((colour.GetBlue() * k) >> 16);
    if (r > 255) {
        const int64_t e = (r - 255) >> 1;
        r = 255;
        g += e;
        b += e;
    }
    // A channel above 255 gives half its excess to the others; red takes no more than
    // fills it, and what it cannot take goes on.
    const auto spill = [&r](int64_t& full, int64_t& other) {
        int64_t e = (full - 255) >> 1;
        r += e;
        if (r > 255) {
            e += r - 255;
            r = 255;
        }
        other += e;
        full = 255;
    };
    if (g > 255)
        spill(g, b);
    if (b > 255) {
        spill(b, g);
        if (g > 255) {
            // Green and blue are both full by now, so all of green's excess goes to red, and a red
            // that fills up as well means plain white.
            r += g - 255;
            g = 255;
            if (r > 254)
                r = g = b = 255;
        }
    }
    dst = 0xFF000000u | uint32_t(std::min<int64_t>(r, 255)) << 16 | uint32_t(std::min<int64_t>(g, 255)) << 8 |
          uint32_t(std::min<int64_t>(b, 255));
}

error CWidgetEffectGlow::Draw(const fCRect& rect, CImage* target, int32_t opacity)
{
    opacity = EffectDrawOpacity(opacity);
    if (opacity == 0)
        return kNoErr;
    fCRect area = rect;
    if (!area.Intersect(SourceArea()))
        return kNoErr;
    // Twice the shadow's scale: opacity 100 gives 202 and opacity 255 gives 512, so an amount may
    // exceed 255. GlowAddPixel deals with the resulting overflow.
    const uint32_t g = 2u * uint32_t(opacity) + 2u;
    const int32_t spread = GetSpread();
    const bool shape = mShadowImage != nullptr;
    fCRect pieces[4];
    // Unlike in DrawShadow, the owner's whole rectangle is left out in shape mode too, even where
    // the owner is transparent.
    const int32_t count = Pieces(area, mClipOutside != 0, pieces);
    for (int32_t k = 0; k < count; ++k) {
        CImNav nav(target, pieces[k]);
        if (!nav.IsLocked())
            return kErrOutOfMemory;
        const fCPoint origin = target->GetOrigin();
        const int32_t sx = spread + nav.mClip.left - origin.x - mOffset.x;
        const int32_t sy = spread + nav.mClip.top - origin.y - mOffset.y;
        for (int32_t y = 0; y < nav.mHeight; ++y) {
            CPixel* d = nav.Row(y);
            if (shape) {
                // ReadNext is evaluated as an argument, so the reader advances even for pixels
                // that GlowAddPixel leaves alone.
                mShadowImage->Seek(sx, sy + y);
                for (int32_t x = 0; x < nav.mWidth; ++x)
                    GlowAddPixel(d[x], mColour, (g * mShadowImage->ReadNext()) >> 8);
            } else {
                const float vy = mVertical.data[sy + y];
                const float* hx = mHorizontal.data + sx;
                for (int32_t x = 0; x < nav.mWidth; ++x)
                    GlowAddPixel(d[x], mColour, uint32_t(float(g) * vy * hx[x] + 0.5f));
            }
        }
    }
    return kNoErr;
}
