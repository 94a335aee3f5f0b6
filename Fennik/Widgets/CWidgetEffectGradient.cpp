/*
 * Computes gradient colours row by row from a 4096-entry colour table and blends them onto a
 * target. Draw has two paths: without a cached image it makes each row afresh with GradientRow,
 * and with one it blends the pixels that RebuildFromImage made from the gradient and the owner's
 * alpha. Both end in BlendEffectRow, which picks the blend mode once per row. The cache helpers
 * are free functions that take the cache pointer and the extent by reference; dropping the cache
 * sends Draw back to the first path.
 */
#include "Fennik/Widgets/CWidgetEffectGradient.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CWidget.h"
#include "Fennik/Widgets/CWidgetEffectShadow.h"

namespace {

constexpr float kTwoPi = float(2.0 * std::numbers::pi);

// Halves away from zero; NaN gives 0 and the result is held to +-2^40, so that
// damaged settings give defined table steps.
int64_t RoundAway(double v)
{
    if (!(v == v))
        return 0;
    v = std::clamp(v, -1099511627776.0, 1099511627776.0);
    return int64_t(v < 0 ? v - 0.5 : v + 0.5);
}

inline CPixel TableEntry(const CPixel* table, int64_t index)
{
    // Positions before or past the table take its end colours.
    return table[std::clamp<int64_t>(index, 0, 4095)];
}

// One channel of a blend mode; d and s are 0-255, w the weight 0-255.
inline int32_t BlendChannel(int32_t mode, int32_t d, int32_t s, int32_t w)
{
    switch (mode) {
    // Source 255 leaves d as it is and 0 gives black. With d 200 and s 100, m is (200 × 101) >> 8
    // = 78, and weight 128 goes half way, to 139.
    case kEffectBlendMultiply: {
        const int32_t m = (d * (s + 1)) >> 8;
        return w == 255 ? m : d + ((w * (m - d)) >> 8);
    }
    case kEffectBlendScreen: {
        const int32_t di = 255 - d, si = 255 - s;
        const int32_t m = (di * (si + 1)) >> 8;
        return w == 255 ? 255 - m : 255 - (di + ((w * (m - di)) >> 8));
    }
    case kEffectBlendOverlay: {
        // Dark targets take a doubled multiply and light ones a doubled screen; source 128 leaves
        // d unchanged in both, as in (100 × 129) >> 7 = 100.
        const int32_t t = d < 128 ? (d * (s + 1)) >> 7 : 255 - ((((255 - s) + 1) * (255 - d)) >> 7);
        // Full weight returns t itself, because the weighted form can stop one short when t is
        // above d: with d 100 and t 200, 100 + ((255 × 100) >> 8) is 199.
        return w == 255 ? t : d + ((w * (t - d)) >> 8);
    }
    case kEffectBlendScreenWeighted:
        // The weight is part of one 16.16 sum, so full weight needs no case of its own: d 100, s
        // 127 and w 255 give 177.
        return int32_t((int64_t(d) * 65536 + int64_t(w) * (256 - d) * (s + 1)) >> 16);
    case kEffectBlendMultiplyWeighted:
        return int32_t((int64_t(d) * 65536 - int64_t(w) * d * (256 - s)) >> 16);
    default: // soft light; the right shift floors the signed quotient
        // Source 128 leaves d alone. At weight 255, d 128 becomes 192 with s 255 and 64 with s 0.
        return d - ((((w + 1) * (128 - s) + 1) * (d - ((d * (d + 1)) >> 8))) >> 15);
    }
}

template <int32_t Mode>
void BlendRowIn(uint32_t o, CPixel* dst, const CPixel* src, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t s = src[i];
        // s >> 8 keeps alpha as the top byte of 24 bits, so the product still fits 32 bits for o
        // up to 256, and its top byte is the weight.
        const int32_t w = int32_t((o * (s >> 8)) >> 24);
        // Soft light still runs at weight 0, since its floored quotient can move a channel by one:
        // d 128 with s 255 becomes 129.
        if (Mode != kEffectBlendSoftLight && w == 0)
            continue;
        const uint32_t d = dst[i];
        if constexpr (Mode == kEffectBlendNormal) {
            if (w == 255)
                dst[i] = (d & 0xFF000000u) | (s & 0x00FFFFFFu);
            else
                LerpPixelColour(dst[i], uint32_t(w), CPixel(s));
        } else {
            uint32_t out = d & 0xFF000000u;
            for (int32_t shift = 0; shift <= 16; shift += 8) {
                const int32_t c =
                    BlendChannel(Mode, int32_t((d >> shift) & 0xFF), int32_t((s >> shift) & 0xFF), w);
                out |= uint32_t(std::clamp(c, 0, 255)) << shift;
            }
            dst[i] = out;
        }
    }
}

} // namespace

void BlendEffectRow(int32_t mode, int32_t opacity, CPixel* dst, const CPixel* src, int32_t n)
{
    const uint32_t o = uint32_t(EffectDrawOpacity(opacity)) + 1;
    switch (mode) {
    case kEffectBlendNormal:
        return BlendRowIn<kEffectBlendNormal>(o, dst, src, n);
    case kEffectBlendMultiply:
        return BlendRowIn<kEffectBlendMultiply>(o, dst, src, n);
    case kEffectBlendScreen:
        return BlendRowIn<kEffectBlendScreen>(o, dst, src, n);
    case kEffectBlendOverlay:
        return BlendRowIn<kEffectBlendOverlay>(o, dst, src, n);
    case kEffectBlendScreenWeighted:
        return BlendRowIn<kEffectBlendScreenWeighted>(o, dst, src, n);
    case kEffectBlendMultiplyWeighted:
        return BlendRowIn<kEffectBlendMultiplyWeighted>(o, dst, src, n);
    case kEffectBlendSoftLight:
        return BlendRowIn<kEffectBlendSoftLight>(o, dst, src, n);
    default:
        return;
    }
}

CWidgetEffectGradient::CWidgetEffectGradient() = default;

CWidgetEffectGradient::~CWidgetEffectGradient()
{
    delete mCachedImage;
}

bool CWidgetEffectGradient::GradientRow(int32_t y, int32_t x0, int32_t n, CPixel* out)
{
    if (mType < kLinear || mType > kConical)
        return false;
    // Brings the table up to date after a change to the gradient; this must come before the table
    // reads below.
    if (mGradient.mDirty)
        mGradient.BuildTable();
    const CPixel* table = mGradient.mTable;
    const int32_t w = mExtent.Width(), h = mExtent.Height();
    if (mType == kLinear && mAngle == 0.0f) {
        std::fill(out, out + n, mGradient.GetColour(y, h));
        return true;
    }
    if (mType == kLinear) {
        // 16.16 table steps per pixel along (-sin, cos), the table's middle at the centre.
        const float theta = mAngle * kTwoPi;
        const float sine = std::sin(theta), cosine = std::cos(theta);
        // The rectangle's length measured along the gradient direction, so that the table spans it
        // from end to end at a slant too.
        const float length = std::fabs(cosine * float(h)) + std::fabs(sine * float(w));
        const int64_t dx = length > 0.0f ? RoundAway((-sine / length) * 65535.0f * 4095.0f) : 0;
        const int64_t dy = length > 0.0f ? RoundAway((cosine / length) * 65535.0f * 4095.0f) : 0;
        // 4095 × 32768 is the table's middle in 16.16. For a quarter turn and a width of 100, dx
        // is about -40.95 entries per pixel: column 0 starts at entry 4094 and column 50 is at
        // 2047.
        const int64_t start = 4095 * 32768 - (dy * h) / 2 - (dx * w) / 2;
        int64_t at = start + int64_t(x0) * dx + int64_t(y) * dy;
        for (int32_t i = 0; i < n; ++i, at += dx)
            out[i] = TableEntry(table, at >> 16);
        return true;
    }
    const int64_t cx = RoundAway(mCentreX * float(w)), cy = RoundAway(mCentreY * float(h));
    const int64_t ry = int64_t(y) - cy;
    if (mType == kRadial) {
        const float fx = std::max(mCentreX, 1.0f - mCentreX) * float(w);
        const float fy = std::max(mCentreY, 1.0f - mCentreY) * float(h);
        // Reaches the corner farthest from the centre. A 60 by 80 extent centred at 0.5 has radius
        // 50, so the centre is entry 0, distance 10 is entry 819 and a corner is 4095.
        const double radius = std::sqrt(double(fx) * fx + double(fy) * fy);
        const double scale = radius > 0.0 ? 4095.0 / radius : 0.0;
        for (int32_t i = 0; i < n; ++i) {
            const int64_t rx = int64_t(x0) + i - cx;
            // In double: exact for any real extent, and a damaged centre cannot overflow.
            out[i] = TableEntry(
                table, RoundAway(std::sqrt(double(rx) * double(rx) + double(ry) * double(ry)) * scale));
        }
        return true;
    }
    // At angle 0 the seam points straight up and the colours run clockwise: a pixel level with the
    // centre on its right gets entry 1024, a quarter of the table.
    float phi = ((1.0f - mAngle) - 0.25f) * kTwoPi;
    if (phi > kTwoPi)
        phi -= kTwoPi;
    else if (phi < 0.0f)
        phi += kTwoPi;
    // Half a turn more lifts atan2's range of -pi to pi to zero or above, so one wrap of alpha is
    // enough while mAngle is between 0 and 1. The factor 651.7395 then takes a full turn to 4095.
    phi += float(std::numbers::pi);
    for (int32_t i = 0; i < n; ++i) {
        float alpha = std::atan2(float(ry), float(int64_t(x0) + i - cx)) + phi;
        if (alpha > kTwoPi)
            alpha -= kTwoPi;
        out[i] = TableEntry(table, RoundAway(alpha * 651.7395f));
    }
    return true;
}

void DropCachedImage(const CWidget* owner, CImage*& cache, fCRect& extent)
{
    delete cache;
    // Draw tests this pointer to choose its path, and the destructor deletes it, so it must not
    // keep the old address.
    cache = nullptr;
    if (owner && owner->Width() > 0 && owner->Height() > 0)
        extent = fCRect(0, 0, owner->Width(), owner->Height());
}

bool PrepareCachedImage(const CWidget* owner, CImage* image, CImage*& cache, fCRect& extent, error& err)
{
    err = kNoErr;
    if (!image || !owner || owner->GetOpaqueBlit()) {
        DropCachedImage(owner, cache, extent);
        return false;
    }
    const int32_t w = owner->Width(), h = owner->Height();
    // An owner without area keeps its old cache and extent; false with no error tells the caller
    // to stop quietly.
    if (w <= 0 || h <= 0)
        return false;
    extent = fCRect(0, 0, w, h);
    // The else branch also serves a cache just made, so a new one gets its size here too.
    if (!cache && !(cache = new CImage))
        err = kErrOutOfMemory;
    else
        err = cache->SetSize(w, h);
    return err == kNoErr;
}

error RebuildCachedImage(const CWidget* owner, CImage* image, CImage*& cache, fCRect& extent,
                         const std::function<error(CImNav& cache, CImNav& image)>& fill)
{
    error err = kNoErr;
    if (!PrepareCachedImage(owner, image, cache, extent, err))
        return err;
    CImNav to(cache, nullptr);
    CImNav from(image, nullptr);
    if (!to.IsLocked() || !from.IsLocked())
        return kErrOutOfMemory;
    return fill ? fill(to, from) : kNoErr;
}

error BlendCachedImage(int32_t mode, int32_t opacity, CImNav& nav, CImage* cache, const fCRect& drawn)
{
    CImNav from(cache, drawn);
    if (!from.IsLocked())
        return kErrOutOfMemory;
    // The two navigators are clipped separately, so only their common part is blended.
    const int32_t n = std::min(nav.mWidth, from.mWidth);
    for (int32_t y = 0; y < std::min(nav.mHeight, from.mHeight); ++y)
        BlendEffectRow(mode, opacity, nav.Row(y), from.Row(y), n);
    return kNoErr;
}

error CWidgetEffectGradient::Rebuild()
{
    DropCachedImage(mOwner, mCachedImage, mExtent);
    return kNoErr;
}

error CWidgetEffectGradient::RebuildFromImage(CImage* image)
{
    return RebuildCachedImage(mOwner, image, mCachedImage, mExtent, [this](CImNav& cache, CImNav& owner) {
        for (int32_t y = 0; y < cache.mHeight; ++y) {
            CPixel* row = cache.Row(y);
            // An unknown type stops at the first row and leaves the cache transparent.
            if (!GradientRow(y, 0, cache.mWidth, row))
                return kNoErr;
            // A smaller owner image leaves the rest of the extent transparent.
            const CPixel* alpha = y < owner.mHeight ? owner.Row(y) : nullptr;
            for (int32_t x = 0; x < cache.mWidth; ++x) {
                const uint32_t m = alpha && x < owner.mWidth ? alpha[x].GetAlpha() : 0;
                const uint32_t s = row[x];
                // Owner alpha 255 keeps the gradient's alpha, 127 turns 255 into (255 × 128) >> 8
                // = 127, and 0 clears it.
                row[x] = (s & 0x00FFFFFFu) | (((s >> 8) * (m + 1)) & 0xFF000000u);
            }
        }
        return kNoErr;
    });
}

error CWidgetEffectGradient::Draw(const fCRect& rect, CImage* target, int32_t opacity)
{
    opacity = EffectDrawOpacity(opacity);
    if (opacity == 0)
        return kNoErr;
    CImNav nav(target, rect);
    if (!nav.IsLocked())
        return kErrOutOfMemory;
    if (nav.IsEmpty() || mBlendMode < 0 || mBlendMode >= kEffectBlendModeCount)
        return kNoErr;
    const fCPoint origin = target->GetOrigin();
    // Owner-local coordinates serve the cache and GradientRow alike, since the extent starts at
    // (0, 0).
    const fCRect drawn = nav.mClip - origin;
    if (mCachedImage)
        return BlendCachedImage(mBlendMode, opacity, nav, mCachedImage, drawn);
    CMemBlockT<CPixel> row(uint32_t(nav.mWidth));
    if (!row.data)
        return kErrOutOfMemory;
    for (int32_t y = 0; y < nav.mHeight; ++y) {
        if (!GradientRow(drawn.top + y, drawn.left, nav.mWidth, row.data))
            return kNoErr;
        BlendEffectRow(mBlendMode, opacity, nav.Row(y), row.data, nav.mWidth);
    }
    return kNoErr;
}
