#include "stencils/CWidgetEffectFrisketShadow.h"

#include <algorithm>
#include <cstdint>

#include "Fennik/Compositing/BlurFilters.h"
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
    return t + ((f * (u - t)) >> 8);
}

} // namespace

CWidgetEffectFrisketShadow::CWidgetEffectFrisketShadow()
{
    mOpacity = 180;
}

CWidgetEffectFrisketShadow::~CWidgetEffectFrisketShadow()
{
    delete mMask;
}

int32_t CWidgetEffectFrisketShadow::Margin() const
{
    // Held to the soft effects' largest radius: the margin sizes the mask.
    return int32_t(EffectRadius(mLifted ? mLiftedBlur : mRestingBlur) * 2.7f);
}

// ---- setters ----------------------------------------------------------------------------

error CWidgetEffectFrisketShadow::RebuildThroughOwner(int32_t update)
{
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
    mOwner->SetRenderProc(&DrawNothing, nullptr);
    const int32_t w = mOwner->Width(), h = mOwner->Height();
    if (w <= 0 || h <= 0)
        return kNoErr;
    const int32_t m = Margin();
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
    for (int32_t cy = 0; cy < rows; ++cy) {
        uint8_t* d = mMask->RawRow(r.top + cy) + r.left;
        const CPixel* s[4];
        for (int32_t j = 0; j < 4; ++j)
            s[j] = in.Row(clampY(4 * cy + 2 + j));
        for (int32_t cx = 0; cx < columns; ++cx) {
            uint32_t sum = 0;
            for (int32_t i = 0; i < 4; ++i) {
                const int32_t x = clampX(4 * cx + 2 + i);
                for (int32_t j = 0; j < 4; ++j)
                    sum += s[j][x].GetAlpha();
            }
            d[cx] = uint8_t(sum >> 4);
        }
    }
    in.Release();
    if (!BlurByteBlock(*mMask, EffectRadius(mLiftedBlur) * 0.25f))
        return kErrOutOfMemory;
    return kNoErr;
}

// ---- drawing ----------------------------------------------------------------------------

error CWidgetEffectFrisketShadow::Draw(const fCRect& rect, CImage* target, int32_t opacity)
{
    opacity = EffectDrawOpacity(opacity);
    auto* owner = dynamic_cast<CImWidget*>(mOwner);
    if (opacity == 0 || !mMask || !mMask->HasData() || !owner || mOpacity <= 0)
        return kNoErr;
    CImage* image = owner->Image();
    if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0)
        return kErrOutOfMemory;
    if (mLifted && mMask->IsCompressed())
        return kErrBadParam;
    // The widget's own opacity, taken back out of the combined one.
    const int32_t a = std::min(opacity * 256 / std::min(mOpacity, 256), 255);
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
    const int32_t left = nav.mClip.left - origin.x, top = nav.mClip.top - origin.y;
    const int32_t m = Margin();
    const fCPoint off = Offset();
    const int32_t W = mMask->GetWidth(), H = mMask->GetHeight();
    const sWeightedMixer mix;

    // One pixel; density() gives its shadow density, asked only where it shows.
    const auto lay = [&](CPixel& d, int32_t x, int32_t y, auto density) {
        if (x >= 0 && y >= 0 && x < content.mWidth && y < content.mHeight) {
            CPixel p = content.Row(y)[x];
            if (p.GetAlpha() != 255) {
                CPixel under((density() * effect) >> 8 << 24);
                BlendPixelOver(under, p);
                p = under;
            }
            const uint32_t alpha = ((uint32_t(p) >> 8) * uint32_t(a + 1)) >> 24;
            if (alpha)
                mix.Over(d, CPixel((alpha << 24) | (uint32_t(p) & 0x00FFFFFFu)));
        } else if (const uint32_t v = density()) {
            mix(d, ((uint32_t(opacity) + 1) * v) >> 8, CPixel(0xFF000000u));
        }
    };

    for (int32_t row = 0; row < nav.mHeight; ++row) {
        const int32_t y = top + row;
        CPixel* d = nav.Row(row);
        if (!mLifted) {
            mMask->Seek(left + m - off.x, y + m - off.y);
            // The reader moves on at every pixel, whether its value is used or not.
            for (int32_t col = 0; col < nav.mWidth; ++col) {
                const uint32_t v = mMask->ReadNext();
                lay(d[col], left + col, y, [v] { return v; });
            }
            continue;
        }
        const int32_t Y = y + m - off.y - 4;
        const int32_t my = Y >> 2, fy = (Y & 3) * 64;
        if (my < 0)
            continue;
        if (my >= H - 1)
            break;
        const uint8_t* upper = mMask->RawRow(my);
        const uint8_t* lower = mMask->RawRow(my + 1);
        for (int32_t col = 0; col < nav.mWidth; ++col) {
            const int32_t x = left + col;
            const int32_t X = x + m - off.x - 4;
            const int32_t mx = X >> 2, fx = (X & 3) * 64;
            if (mx < 0)
                continue;
            if (mx >= W - 1)
                break;
            lay(d[col], x, y, [&] {
                const int32_t t = Lerp8(upper[mx], upper[mx + 1], fx);
                const int32_t b = Lerp8(lower[mx], lower[mx + 1], fx);
                return uint32_t(Lerp8(t, b, fy)) & 255u;
            });
        }
    }
    return kNoErr;
}
