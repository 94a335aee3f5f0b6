/*
 * Casts a black shadow from the alpha of the owner's image and lays that image over it in the same
 * pass. A setter that alters the current state's blur, or switches the state, asks the owner to
 * update the effect; RebuildFromImage then turns the image into mMask and mExtent, which Draw
 * reads. mLifted decides which blur and offset apply and also how the mask is stored, so the mask
 * has to be built for the state it is drawn in. A changed offset only moves the extent, because
 * Draw applies the offset while looking up the mask.
 */
#include "stencils/CWidgetEffectFrisketShadow.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Fennik/Compositing/BlurFilters.h"
#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Core/PixelLoops.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/CRLE.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CWidgetEffectShadow.h"
#include "Fennik/Widgets/EffectPixelLoops.h"
#include "stencils/FrisketShadowBlur.h"

namespace {

// The owner's render procedure while the effect draws its content.
error DrawNothing(void*, CWidget*, const fCRect&, CImage*, int32_t)
{
    return kNoErr;
}

// t moved toward u by f / 256, the product's shift flooring.
int32_t Lerp8(int32_t t, int32_t u, int32_t f)
{
    // Flooring shows when u is below t: from 10 toward 5 at f = 64 the product is -320, which
    // shifts to -2 and gives 8.
    return t + ((f * (u - t)) >> 8);
}

// Lays a row of content pixels over the target, each by its alpha scaled by a1 / 256
// (LerpPixelColour's sums with its two special weights chosen, not branched to, so
// that the loop runs several pixels at a time).
FENNIK_PIXEL_LOOP void LayContentRow(CPixel* target, const CPixel* content, int32_t n, uint32_t a1)
{
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t p = content[i];
        // The bits below the alpha take part in the product and can carry into the weight. With a1
        // at most 256 the product still fits 32 bits, and an opaque pixel at 256 keeps weight 255.
        const uint32_t w = ((p >> 8) * a1) >> 24;
        const uint32_t s = (w << 24) | (p & 0x00FFFFFFu);
        const uint32_t d = target[i];
        const uint32_t drb = d & 0x00FF00FFu;
        // Red and blue move together in one word. A negative difference wraps around, and adding
        // drb and masking cancels the wrap, so neither channel disturbs the other.
        const uint32_t rb = (drb + ((w * ((s & 0x00FF00FFu) - drb + 0x00010001u)) >> 8)) & 0x00FF00FFu;
        const uint32_t ag =
            ((d & 0xFF00FF00u) + (((s >> 8) & 0xFFu) - ((d >> 8) & 0xFFu) + 1u) * w) & 0xFF00FF00u;
        // Full weight has to copy the source: the sums would take 200 toward 100 only as far as
        // 101. They also leave the target's alpha byte as it was, whereas s brings alpha 255.
        const uint32_t mixed = w == 255u ? s : (rb | ag);
        target[i] = CPixel(w == 0u ? d : mixed);
    }
}

} // namespace

CWidgetEffectFrisketShadow::CWidgetEffectFrisketShadow()
{
    mOpacity = 180;
}

CWidgetEffectFrisketShadow::~CWidgetEffectFrisketShadow()
{
    // The effect owns the mask, which is created by the first build; GetMask only lends it out.
    // Deleting null is harmless when nothing was built.
    delete mMask;
}

// RebuildFromImage sizes the mask by this value and Draw calls it again to locate the mask's
// origin, so a new blur for the current state needs a rebuild before the next draw. A radius of 7
// gives 18.
int32_t CWidgetEffectFrisketShadow::Margin() const
{
    // Held to the soft effects' largest radius: the margin sizes the mask.
    return int32_t(EffectRadius(mLifted ? mLiftedBlur : mRestingBlur) * 2.7f);
}

// ---- setters ----------------------------------------------------------------------------

error CWidgetEffectFrisketShadow::RebuildThroughOwner(int32_t update)
{
    // Without an owner the new setting is merely stored and counts as success. A failed update
    // returns before the redraw.
    if (!mOwner)
        return kNoErr;
    if (error err = mOwner->UpdateEffect(this, 0))
        return err;
    if (update)
        mOwner->Update();
    return kNoErr;
}

error CWidgetEffectFrisketShadow::SetRestingBlur(float radius, int32_t update)
{
    mRestingBlur = radius;
    // While lifted, the mask does not depend on this radius, so storing it is enough; SetLifted
    // rebuilds when the state returns to rest.
    if (!mLifted)
        return RebuildThroughOwner(update);
    if (update && mOwner)
        mOwner->Update();
    return kNoErr;
}

error CWidgetEffectFrisketShadow::SetLiftedBlur(float radius, int32_t update)
{
    mLiftedBlur = radius;
    if (mLifted)
        return RebuildThroughOwner(update);
    if (update && mOwner)
        mOwner->Update();
    return kNoErr;
}

error CWidgetEffectFrisketShadow::SetLifted(int32_t lifted, int32_t update)
{
    // Reduced to 0 or 1 so that another nonzero value while already lifted is not taken for a
    // change and does not cause a rebuild.
    lifted = lifted ? 1 : 0;
    if (lifted != mLifted) {
        mLifted = lifted;
        return RebuildThroughOwner(update);
    }
    if (update && mOwner)
        mOwner->Update();
    return kNoErr;
}

error CWidgetEffectFrisketShadow::SetOffset(fCPoint& stored, const fCPoint& offset, int32_t current,
                                            int32_t update)
{
    if (current) {
        // The extent already contains the old offset, so it moves by the difference and must do so
        // before stored is overwritten. From (8, 8) to (20, 8) it shifts by (12, 0). The 64-bit
        // subtraction cannot overflow.
        mExtent = MoveRectSaturated(mExtent, int64_t(offset.x) - stored.x, int64_t(offset.y) - stored.y);
        stored = offset;
        if (mOwner)
            mOwner->Invalidate(update);
        return kNoErr;
    }
    stored = offset;
    if (update && mOwner)
        mOwner->Update();
    return kNoErr;
}

error CWidgetEffectFrisketShadow::SetRestingOffset(const fCPoint& offset, int32_t update)
{
    return SetOffset(mRestingOffset, offset, !mLifted, update);
}

error CWidgetEffectFrisketShadow::SetLiftedOffset(const fCPoint& offset, int32_t update)
{
    return SetOffset(mLiftedOffset, offset, mLifted, update);
}

// ---- building ---------------------------------------------------------------------------

error CWidgetEffectFrisketShadow::RebuildFromImage(CImage* image)
{
    if (!image || !dynamic_cast<CImWidget*>(mOwner))
        return Rebuild();
    // Draw lays the image itself, so the owner's own rendering is silenced; otherwise the content
    // would be painted a second time.
    mOwner->SetRenderProc(&DrawNothing, nullptr);
    const int32_t w = mOwner->Width(), h = mOwner->Height();
    if (w <= 0 || h <= 0)
        return kNoErr;
    const int32_t m = Margin();
    // Starts around the unshifted owner and takes the offset once the mask is built. A 100 × 50
    // owner with margin 18 gives (-18, -18, 118, 68), then (-10, -10, 126, 76) for offset (8, 8).
    mExtent = fCRect(-m, -m, w + m, h + m);
    if (error err = mLifted ? BuildLifted(image, w, h, m) : BuildResting(image, w, h, m))
        return err;
    mExtent = MoveRectSaturated(mExtent, Offset().x, Offset().y);
    return kNoErr;
}

error CWidgetEffectFrisketShadow::BuildResting(CImage* source, int32_t w, int32_t h, int32_t m)
{
    CImage work(w + 2 * m, h + 2 * m);
    CImNav out(&work);
    if (!work.IsAllocated() || !out.IsLocked())
        return kErrOutOfMemory;
    out.Fill(CPixel(0u));
    // The alpha in both low bytes: the blur works on the channels as 16-bit values.
    CImNav in(source);
    // The copy is held to the smaller of owner and image, which keeps its writes inside the padded
    // work image.
    const int32_t cw = std::min(w, in.IsLocked() ? in.mWidth : 0);
    const int32_t ch = std::min(h, in.IsLocked() ? in.mHeight : 0);
    for (int32_t y = 0; y < ch; ++y) {
        const CPixel* s = in.Row(y);
        CPixel* d = out.Row(y + m) + m;
        for (int32_t x = 0; x < cw; ++x)
            d[x] = CPixel(s[x].GetAlpha() * 257u);
    }
    in.Release();
    out.Release();
    if (!BlurImage(&work, EffectRadius(mRestingBlur), 0))
        return kErrOutOfMemory;
    if (!mMask && !(mMask = new CRLE8))
        return kErrOutOfMemory;
    return mMask->CompressChannel(work, 0);
}

error CWidgetEffectFrisketShadow::BuildLifted(CImage* source, int32_t w, int32_t h, int32_t m)
{
    const int32_t W = (w + 2 * m) / 4, H = (h + 2 * m) / 4;
    if (!mMask && !(mMask = new CRLE8))
        return kErrOutOfMemory;
    // A block of the right size is reused, but it holds the last blurred shadow and must be
    // cleared, since the loops below fill only the inner cells. A compressed mask left from the
    // resting state is created anew.
    if (mMask->IsCompressed() || mMask->GetWidth() != W || mMask->GetHeight() != H) {
        if (error err = mMask->Create(W, H))
            return err;
    } else if (mMask->HasData()) {
        std::fill(mMask->data, mMask->data + mMask->count, uint8_t(0));
    }
    if (!mMask->HasData())
        return kErrOutOfMemory;

    CImNav in(source);
    if (!in.IsLocked())
        return kErrOutOfMemory;
    const int32_t sw = in.mWidth, sh = in.mHeight;
    if (sw < 3 || sh < 3)
        return kNoErr; // too small to cast a shadow: the mask stays zeroed
    // 4 × 4 sums a mask byte, every read held to the source.
    const fCRect r(m / 4, m / 4, (w + m) / 4 - 1, (h + m) / 4 - 1);
    const int32_t columns = std::min(std::max(r.right - r.left, 0), W - r.left);
    const int32_t rows = std::min(std::max(r.bottom - r.top, 0), H - r.top);
    const auto clampX = [sw](int32_t x) { return std::min(std::max(x, 0), sw - 1); };
    const auto clampY = [sh](int32_t y) { return std::min(std::max(y, 0), sh - 1); };
    // Each band of four source rows is first summed down its columns.
    std::vector<uint32_t> columnSums(size_t(sw), 0u);
    for (int32_t cy = 0; cy < rows; ++cy) {
        uint8_t* d = mMask->RawRow(r.top + cy) + r.left;
        const CPixel* s0 = in.Row(clampY(4 * cy + 2));
        const CPixel* s1 = in.Row(clampY(4 * cy + 3));
        const CPixel* s2 = in.Row(clampY(4 * cy + 4));
        const CPixel* s3 = in.Row(clampY(4 * cy + 5));
        uint32_t* sums = columnSums.data();
        for (int32_t x = 0; x < sw; ++x)
            sums[x] = (uint32_t(s0[x]) >> 24) + (uint32_t(s1[x]) >> 24) + (uint32_t(s2[x]) >> 24) +
                      (uint32_t(s3[x]) >> 24);
        // The windows start two pixels into the source, matching the shift in Draw's lookup. Near
        // the right edge the clamped form repeats the last column instead of reading past the
        // sums.
        for (int32_t cx = 0; cx < columns; ++cx) {
            const int32_t x = 4 * cx + 2;
            const uint32_t sum = x + 3 < sw ? sums[x] + sums[x + 1] + sums[x + 2] + sums[x + 3]
                                            : sums[clampX(x)] + sums[clampX(x + 1)] + sums[clampX(x + 2)] +
                                                  sums[clampX(x + 3)];
            // Sixteen alphas add up to at most 4080, so the average fits a byte; eight opaque
            // pixels of sixteen give 2040 >> 4 = 127.
            d[cx] = uint8_t(sum >> 4);
        }
    }
    in.Release();
    // The radius is counted in mask cells, each four pixels wide, so 7 becomes 1.75.
    if (!BlurByteBlock(*mMask, EffectRadius(mLiftedBlur) * 0.25f))
        return kErrOutOfMemory;
    return kNoErr;
}

// ---- drawing ----------------------------------------------------------------------------

error CWidgetEffectFrisketShadow::Draw(const fCRect& rect, CImage* target, int32_t opacity)
{
    opacity = EffectDrawOpacity(opacity);
    auto* owner = dynamic_cast<CImWidget*>(mOwner);
    // The test for a positive mOpacity also protects the division by it below.
    if (opacity == 0 || !mMask || !mMask->HasData() || !owner || mOpacity <= 0)
        return kNoErr;
    CImage* image = owner->Image();
    if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0)
        return kErrOutOfMemory;
    if (mLifted && mMask->IsCompressed())
        return kErrBadParam;
    // The widget's own opacity, taken back out of the combined one.
    const int32_t a = std::min(opacity * 256 / std::min(mOpacity, 256), 255);
    // Shadow under content is weighted by effect first and then, together with the content, by a.
    // For mOpacity 180 and a combined opacity of 90, a is 90 * 256 / 180 = 128.
    const uint32_t effect = uint32_t(std::min(mOpacity, 255));

    fCRect area = rect;
    if (!area.Intersect(mExtent))
        return kNoErr;
    CImNav nav(target, area);
    CImNav content(image);
    if (!nav.IsLocked() || !content.IsLocked())
        return kErrOutOfMemory;
    if (nav.IsEmpty())
        return kNoErr;
    const fCPoint origin = target->GetOrigin();
    // Owner-local position of the first clipped pixel; the content's own pixel (0, 0) lies at
    // local (0, 0).
    const int32_t left = nav.mClip.left - origin.x, top = nav.mClip.top - origin.y;
    const int32_t m = Margin();
    const fCPoint off = Offset();
    const int32_t W = mMask->GetWidth(), H = mMask->GetHeight();
    const sWeightedMixer mix;
    const uint32_t black = 0xFF000000u;
    std::vector<uint8_t> densities(size_t(nav.mWidth));

    for (int32_t row = 0; row < nav.mHeight; ++row) {
        const int32_t y = top + row;
        CPixel* d = nav.Row(row);
        // The columns that have a density: every one at rest (the mask is read in
        // order along the row); lifted, those whose 2 × 2 window lies in the mask.
        int32_t c0 = 0, c1 = nav.mWidth;
        // Lines the mask up with the windows BuildLifted summed. With margin 18 and no offset,
        // cell 4 was summed from source column 2 onward, and local column 2 gives 2 + 18 - 4 = 16,
        // the start of cell 4.
        const int32_t base = left + m - off.x - 4;
        const uint8_t* upper = nullptr;
        const uint8_t* lower = nullptr;
        int32_t fy = 0;
        if (!mLifted) {
            // The extent's left edge meets mask column 0: with margin 18 and offset 8, -10 + 18 -
            // 8 = 0.
            mMask->Seek(left + m - off.x, y + m - off.y);
            mMask->ReadRow(densities.data(), nav.mWidth);
        } else {
            const int32_t Y = y + m - off.y - 4;
            const int32_t my = Y >> 2;
            if (my < 0)
                continue;
            if (my >= H - 1)
                break;
            // The low two bits are the position between two mask rows in quarters: Y = 17 lies in
            // row 4 with weight 64.
            fy = (Y & 3) * 64;
            upper = mMask->RawRow(my);
            lower = mMask->RawRow(my + 1);
            c0 = std::clamp(-base, 0, nav.mWidth);
            // Stops where mx would reach W - 1, because density also reads the cell at mx + 1.
            c1 = std::clamp(4 * (W - 1) - base, c0, nav.mWidth);
        }
        const auto density = [&](int32_t col) -> uint32_t {
            if (!mLifted)
                return densities[size_t(col)];
            const int32_t X = base + col;
            const int32_t mx = X >> 2, fx = (X & 3) * 64;
            const int32_t t = Lerp8(upper[mx], upper[mx + 1], fx);
            const int32_t b = Lerp8(lower[mx], lower[mx + 1], fx);
            return uint32_t(Lerp8(t, b, fy)) & 255u;
        };
        // Outside the content only the shadow, where it has density.
        const auto shade = [&](int32_t from, int32_t to) {
            // Adding 1 to the opacity lets 255 pass the density unchanged, as 256 * v >> 8 is v.
            for (int32_t col = from; col < to; ++col)
                if (const uint32_t v = density(col))
                    mix(d[col], ((uint32_t(opacity) + 1) * v) >> 8, CPixel(black));
        };
        // On rows outside the content both bounds stay at c1, so the first shade call covers the
        // whole span and the last one nothing. For left = -10, a content width of 100 and 136
        // columns at rest, the content takes 10 to 110.
        int32_t k0 = c1, k1 = c1;
        if (y >= 0 && y < content.mHeight) {
            k0 = std::clamp(-left, c0, c1);
            k1 = std::clamp(content.mWidth - left, k0, c1);
        }
        shade(c0, k0);
        // The content, put over the shadow where it is not opaque, then laid over
        // the target by its alpha times the widget's opacity. Runs of opaque pixels
        // need no shadow under them and go to the row loop whole.
        const CPixel* s = k1 > k0 ? content.Row(y) + left : nullptr;
        const auto one = [&](int32_t col) {
            CPixel p = s[col];
            // The shadow becomes a black pixel whose alpha is density times effect / 256, so 200
            // at 180 gives 140, and the content is blended onto it. Opaque pixels skip the density
            // lookup.
            if (p.GetAlpha() != 255) {
                CPixel under((density(col) * effect) >> 8 << 24);
                BlendPixelOver(under, p);
                p = under;
            }
            // Must remain the same expression as the weight in LayContentRow, or pixels would
            // differ depending on which path drew them.
            const uint32_t alpha = ((uint32_t(p) >> 8) * uint32_t(a + 1)) >> 24;
            if (alpha)
                mix.Over(d[col], CPixel((alpha << 24) | (uint32_t(p) & 0x00FFFFFFu)));
        };
        for (int32_t col = k0; col < k1;) {
            int32_t run = col;
            while (mix.direct && run < k1) {
                const int32_t end = std::min(run + 16, k1);
                uint32_t all = 0xFFFFFFFFu;
                for (int32_t i = run; i < end; ++i)
                    all &= uint32_t(s[i]);
                // The combined alpha byte is 255 only if each pixel of the block is opaque, so one
                // comparison settles up to 16 pixels.
                if ((all >> 24) != 255u)
                    break;
                run = end;
            }
            if (run > col) {
                LayContentRow(d + col, s + col, run - col, uint32_t(a + 1));
                col = run;
                continue;
            }
            // A block that failed the test is drawn whole, pixel by pixel, before testing resumes.
            // This also guarantees that col advances when mix.direct is off.
            for (const int32_t end = std::min(col + 16, k1); col < end; ++col)
                one(col);
        }
        shade(k1, c1);
    }
    return kNoErr;
}
