/*
 * Draws one soft shadow for a widget and its descendants, or collects their shapes as a clip for
 * other widgets' shadows; the list index decides which. Rebuild sizes two 8-bit images. At index
 * 0, PreRender gathers shadow masks into the container alpha and blurs them into a reduced shadow,
 * which DrawShadow scales up. At other indexes PreRender fills the container alpha as a clip, and
 * at index 2 Draw walks from the root to the owner, drawing through that clip the shadows that
 * name the owner as a destination. PreRender therefore has to run before Draw.
 */
#include "Fennik/Widgets/CWidgetEffectLayerShadow.h"

#include <algorithm>

#include "Fennik/Compositing/BlurFilters.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/CRLE.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CWidget.h"
#include "Fennik/Widgets/EffectPixelLoops.h"

namespace {

// Puts an image's origin back when a walk returns.
class OriginGuard
{
public:
    // A null image is accepted and makes the guard do nothing.
    explicit OriginGuard(CImageBase* image)
        : mImage(image), mSaved(image ? image->GetOrigin() : fCPoint(0, 0))
    {
    }
    ~OriginGuard()
    {
        if (mImage)
            mImage->SetOrigin(mSaved);
    }
    OriginGuard(const OriginGuard&) = delete;
    OriginGuard& operator=(const OriginGuard&) = delete;

    // The origin is where local (0, 0) lies in the image, so adding a widget's position lets
    // rectangles in that widget's own coordinates address the same pixels.
    void Move(const fCPoint& by)
    {
        if (mImage)
            mImage->SetOrigin(fCPoint(mImage->GetOrigin().x + by.x, mImage->GetOrigin().y + by.y));
    }

private:
    CImageBase* mImage;
    fCPoint mSaved;
};

fCPoint PositionOf(const CWidget* w)
{
    return {w->GetRect().left, w->GetRect().top};
}

int32_t Combined(int32_t widgetOpacity, int32_t opacity)
{
    // Widget opacity 255 leaves the inherited value unchanged; 127 turns 255 into (128 × 255) >> 8
    // = 127.
    return int32_t(((uint32_t(widgetOpacity) + 1) * uint32_t(opacity)) >> 8);
}

// The walks cast an effect to CWidgetEffectShadow only after this test; an empty entry fails it.
bool IsShadowKind(const CWidgetEffectBase* effect)
{
    return effect &&
           (effect->TypeID() == kEffectShadowTypeID || effect->TypeID() == kEffectLayerShadowTypeID);
}

// Combines the mask bytes under the navigator (placed at local rectangle drawn of a
// widget) into it: raise to (o × m) >> 8, or with cut lower to 255 - that.
void CombineMask(CImNav8& nav, const fCRect& drawn, CRLE8* mask, int32_t o, bool cut)
{
    fCRect area = drawn;
    if (!area.Intersect(fCRect(0, 0, mask->GetWidth(), mask->GetHeight())))
        return;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        uint8_t* row = nav.Row(y - drawn.top) + (area.left - drawn.left);
        mask->Seek(area.left, y);
        for (int32_t x = 0; x < area.Width(); ++x) {
            // A full mask at opacity 255 gives (255 × 255) >> 8 = 254, so a cut leaves at most 1.
            // Taking the larger or smaller byte instead of adding keeps overlapping shapes from
            // building up.
            const uint32_t v = (uint32_t(o) * mask->ReadNext()) >> 8;
            row[x] =
                cut ? uint8_t(std::min<uint32_t>(row[x], 255 - v)) : uint8_t(std::max<uint32_t>(row[x], v));
        }
    }
}

} // namespace

CWidgetEffectLayerShadow::~CWidgetEffectLayerShadow()
{
    delete mReducedShadow;
    delete mContainerAlpha;
}

error CWidgetEffectLayerShadow::SetSpeed(int32_t speed)
{
    // mSpeed + 1 is the factor by which the shadow is reduced, 1 to 11 after this clamp. It sets
    // the size of the reduced image, so a change needs a rebuild.
    mSpeed = std::clamp(speed, 0, 10);
    return mOwner ? Rebuild() : kNoErr;
}

void CWidgetEffectLayerShadow::SetIncludeChildren(int32_t include, int32_t update)
{
    mIncludeChildren = include;
    InvalidateOwner(update);
}

error CWidgetEffectLayerShadow::RebuildFromImage(CImage*)
{
    // The image is not needed, as the shapes come from the shadow masks that the walks read.
    return Rebuild();
}

error CWidgetEffectLayerShadow::Rebuild()
{
    if (!mOwner || mOwner->Width() <= 0 || mOwner->Height() <= 0)
        return kNoErr;
    const int32_t sp = GetSpread(), s = mSpeed + 1;
    const int32_t w = mOwner->Width(), h = mOwner->Height();
    mExtent = fCRect(-sp, -sp, w + sp, h + sp);
    const int32_t fullW = w + 2 * sp, fullH = h + 2 * sp;
    const auto size = [](CImage8*& image, int32_t width, int32_t height) -> error {
        if (!image) {
            image = new CImage8(width, height);
            if (!image)
                return kErrOutOfMemory;
            // An image that failed to allocate stays in its member; the next rebuild finds it
            // unallocated and tries SetSize on it.
            return image->IsAllocated() ? kNoErr : kErrOutOfMemory;
        }
        if (image->GetWidth() != width || image->GetHeight() != height || !image->IsAllocated())
            return image->SetSize(width, height);
        return kNoErr;
    };
    // The s extra cells leave room for partial blocks and for the neighbour cells that DrawShadow
    // reads: a full width of 112 at s 3 gives 37 + 3 = 40 cells.
    if (error err = size(mReducedShadow, fullW / s + s, fullH / s + s))
        return err;
    if (error err = size(mContainerAlpha, fullW, fullH))
        return err;
    mExtent = MoveRectSaturated(mExtent, mOffset.x, mOffset.y);
    // No shadow pixels are made here; at index 0 the dirty area is what makes the next PreRender
    // collect and blur.
    return MarkDirty(mExtent);
}

error CWidgetEffectLayerShadow::MarkDirty(const fCRect& rect)
{
    if (!mOwner)
        return kNoErr;
    const int32_t sp = GetSpread();
    // A changed pixel reaches blurred pixels up to the spread away, so the area grows by that much
    // before it is stored.
    const fCRect grown(rect.left - sp, rect.top - sp, rect.right + sp, rect.bottom + sp);
    if (error err = mDirtyRegion.AddRect(grown))
        return err;
    const fCPoint at = PositionOf(mOwner);
    // The region keeps the grown rectangle itself, while the parent gets it shifted by the offset
    // and the owner's position, in its own coordinates.
    mOwner->InvalidateParentRect(
        MoveRectSaturated(grown, int64_t(mOffset.x) + at.x, int64_t(mOffset.y) + at.y), 0);
    return kNoErr;
}

// ---- preparation ------------------------------------------------------------------------

error CWidgetEffectLayerShadow::PreRender(const fCRect& rect, CImage*, int32_t opacity)
{
    if (!mOwner)
        return kNoErr;
    if (GetListIndex() == 0)
        return PrepareMerged(opacity);
    // Other indexes work with the container alpha alone. With the reduced shadow gone, DrawShadow
    // on this effect returns without drawing.
    delete mReducedShadow;
    mReducedShadow = nullptr;
    if (!mContainerAlpha)
        return kNoErr;
    fCRect c = rect;
    if (!c.Intersect(fCRect(0, 0, mContainerAlpha->GetWidth(), mContainerAlpha->GetHeight())))
        return kNoErr;
    {
        // Cleared first because the walk raises bytes and would otherwise keep old coverage. The
        // braces end this navigator before the walk opens its own on the same image.
        CImNav8 nav(mContainerAlpha, c);
        if (!nav.IsLocked())
            return kErrOutOfMemory;
        nav.Fill(0);
    }
    const fCPoint at = PositionOf(mOwner);
    OriginGuard guard(mContainerAlpha);
    // The walk begins by adding the owner's position to the origin, so starting from its negative
    // puts the owner's corner on pixel (0, 0).
    mContainerAlpha->SetOrigin(fCPoint(-at.x, -at.y));
    return CollectContainerShapes(mOwner, c + at, mContainerAlpha, opacity);
}

error CWidgetEffectLayerShadow::PrepareMerged(int32_t opacity)
{
    // With nothing dirty the reduced shadow still holds; with an image missing the pending area is
    // dropped.
    if (!mReducedShadow || !mContainerAlpha || mDirtyRegion.GetCount() == 0) {
        mDirtyRegion.Clear();
        return kNoErr;
    }
    const int32_t sp = GetSpread();
    const fCPoint at = PositionOf(mOwner);
    const fCRect whole(0, 0, mContainerAlpha->GetWidth(), mContainerAlpha->GetHeight());
    for (const fCRect& r : mDirtyRegion) {
        // From the region's coordinates to image pixels: the owner's corner lies at (sp, sp),
        // which leaves the spread as a margin around it.
        fCRect c = MoveRectSaturated(r, sp, sp);
        if (!c.Intersect(whole))
            continue;
        {
            CImNav8 nav(mContainerAlpha, c);
            if (!nav.IsLocked())
                return kErrOutOfMemory;
            nav.Fill(0);
        }
        OriginGuard guard(mContainerAlpha);
        // Becomes (sp, sp) once the walk has added the owner's position. The rectangle passed with
        // it is in the parent's coordinates for the same reason.
        mContainerAlpha->SetOrigin(fCPoint(sp - at.x, sp - at.y));
        if (error err =
                CollectShadowShapes(mOwner, MoveRectSaturated(c, int64_t(at.x) - sp, int64_t(at.y) - sp),
                                    mContainerAlpha, opacity))
            return err;
    }
    // The dirty pieces are all collected before one blur over their bounds, because the blur of
    // one piece reads pixels around it. An error here or above leaves the region dirty for the
    // next call.
    if (error err = ReduceAndBlur(mDirtyRegion.GetBounds()))
        return err;
    mDirtyRegion.Clear();
    return kNoErr;
}

// Averages the container alpha around the dirty bounds b down by s, blurs it and
// copies it into the reduced shadow.
error CWidgetEffectLayerShadow::ReduceAndBlur(const fCRect& b)
{
    const int32_t s = mSpeed + 1, speed = mSpeed;
    const int32_t q = GetSpread() / s;
    // rr is the target in reduced cells and f its source in image pixels, q cells wider on each
    // side for the blur. With s 3, a spread of 6 and b from 9 to 30, rr runs from cell 5 to 12 and
    // f from pixel 9 to 42, which is cells 3 to 14.
    const fCRect rr(q + b.left / s, q + b.top / s, q + (b.right + speed) / s, q + (b.bottom + speed) / s);
    fCRect f(s * (b.left / s), s * (b.top / s), s * (2 * q + (b.right + speed) / s),
             s * (2 * q + (b.bottom + speed) / s));
    if (!f.Intersect(fCRect(0, 0, mContainerAlpha->GetWidth(), mContainerAlpha->GetHeight())))
        return kNoErr;
    // After clipping, f need not be a multiple of s: 40 pixels at s 3 are 13 full blocks and a
    // part, and 40 / 3 + 2 = 15 cells hold them.
    CImage work(f.Width() / s + speed, f.Height() / s + speed);
    CImNav workNav(&work, nullptr);
    CImNav8 alpha(mContainerAlpha, f);
    if (!workNav.IsLocked() || !alpha.IsLocked())
        return kErrOutOfMemory;
    for (int32_t by = 0; by * s < f.Height() && by < workNav.mHeight; ++by)
        for (int32_t bx = 0; bx * s < f.Width() && bx < workNav.mWidth; ++bx) {
            // Blocks cut short by the right or bottom edge average just the pixels they have.
            const int32_t x1 = std::min((bx + 1) * s, f.Width()), y1 = std::min((by + 1) * s, f.Height());
            uint32_t sum = 0, count = 0;
            for (int32_t y = by * s; y < y1; ++y)
                for (int32_t x = bx * s; x < x1; ++x, ++count)
                    sum += alpha.Row(y)[x];
            // Times 257 widens the mean from 0-255 to 0-65535 for the blur; the copy below shifts
            // it back down by 8.
            workNav.Row(by)[bx] = count ? (sum * 257u) / count : 0u;
        }
    // The work image is s times smaller, so the radius shrinks with it.
    if (!BlurNav(workNav, EffectRadius(mRadius) / float(s), 0))
        return kErrOutOfMemory;
    fCRect target = rr;
    if (!target.Intersect(fCRect(0, 0, mReducedShadow->GetWidth(), mReducedShadow->GetHeight())))
        return kNoErr;
    CImNav8 reduced(mReducedShadow, target);
    if (!reduced.IsLocked())
        return kErrOutOfMemory;
    // Finds the work cell that belongs to target.left. Work cell 0 lies q cells before rr.left, or
    // at reduced cell 0 where clipping cut off a negative f.left: b.left -6 with s 3 and q 2 gives
    // 2 - 2 = 0.
    const int32_t wx0 = q + std::min(b.left / s, 0) + (target.left - rr.left);
    const int32_t wy0 = q + std::min(b.top / s, 0) + (target.top - rr.top);
    for (int32_t j = 0; j < reduced.mHeight; ++j)
        for (int32_t i = 0; i < reduced.mWidth; ++i) {
            const int32_t wx = wx0 + i, wy = wy0 + j;
            const bool inside = wx >= 0 && wy >= 0 && wx < workNav.mWidth && wy < workNav.mHeight;
            reduced.Row(j)[i] = inside ? uint8_t(uint32_t(workNav.Row(wy)[wx]) >> 8) : 0;
        }
    return kNoErr;
}

// ---- the walks --------------------------------------------------------------------------

error CWidgetEffectLayerShadow::CollectShadowShapes(CWidget* widget, const fCRect& rect, CImage8* alpha,
                                                    int32_t opacity)
{
    if (!widget->IsVisible())
        return kNoErr;
    fCRect c = rect;
    // rect is in the parent's coordinates. The clipped rectangle passes down the walk, so a
    // child's shape counts only where its ancestors' rectangles, from the owner down, cover it.
    if (!c.Intersect(widget->GetRect()))
        return kNoErr;
    OriginGuard guard(alpha);
    const fCPoint at = PositionOf(widget);
    guard.Move(at);
    const int32_t o = Combined(widget->GetOpacity(), opacity);
    c -= at;
    for (uint32_t entry = 0; entry < 4; ++entry) {
        CWidgetEffectBase* effect = widget->GetEffect(entry);
        if (!IsShadowKind(effect))
            continue;
        CRLE8* mask = static_cast<CWidgetEffectShadow*>(effect)->GetMask();
        if (!mask)
            continue;
        CImNav8 nav(alpha, c);
        if (!nav.IsLocked())
            return kErrOutOfMemory;
        CombineMask(nav, nav.mClip - alpha->GetOrigin(), mask, o, false);
    }
    // An opaque-blit widget adds its own masks, but its children are not visited.
    if (widget->GetOpaqueBlit())
        return kNoErr;
    // Without propagation the children start again from full opacity, and this widget's value does
    // not reach them.
    const int32_t childOpacity = widget->GetPropagateOpacity() ? o : 255;
    for (int32_t i = 0; i < widget->GetChildCount(); ++i)
        if (error err = CollectShadowShapes(widget->GetChild(i), c, alpha, childOpacity))
            return err;
    return kNoErr;
}

error CWidgetEffectLayerShadow::CollectContainerShapes(CWidget* widget, const fCRect& rect, CImage8* alpha,
                                                       int32_t opacity)
{
    if (!widget->IsVisible() || !rect.Intersects(widget->GetDrawnBounds()))
        return kNoErr;
    OriginGuard guard(alpha);
    const fCPoint at = PositionOf(widget);
    guard.Move(at);
    const int32_t o = Combined(widget->GetOpacity(), opacity);
    fCRect c = rect;
    c.Intersect(widget->GetRect());
    c -= at;
    auto* root = dynamic_cast<CBackdrop*>(mOwner->GetRootWidget());
    // Without a CBackdrop at the root, the shadows are stamped with 0xFFFFFFFF.
    const uint32_t cycle = root ? uint32_t(root->GetUpdateCount()) : 0xFFFFFFFFu;
    for (uint32_t entry = 0; entry < 4; ++entry) {
        CWidgetEffectBase* effect = widget->GetEffect(entry);
        if (!IsShadowKind(effect))
            continue;
        auto* shadow = static_cast<CWidgetEffectShadow*>(effect);
        // The stamp comes before the empty test: a widget whose drawn bounds touch rect is marked
        // even when its own rectangle lies outside and adds no pixels.
        shadow->SetInDestHierarchyPendingCycle(cycle);
        if (c.IsEmpty())
            continue;
        CImNav8 nav(alpha, c);
        if (!nav.IsLocked())
            return kErrOutOfMemory;
        // A widget's effects are handled before its children, so the owner's shape is raised first
        // and, with mIncludeChildren 0, its descendants are then cut out of it. An owner byte of
        // 254 under a full child mask at opacity 255 drops to min(254, 1) = 1.
        if (CRLE8* mask = shadow->GetMask())
            CombineMask(nav, nav.mClip - alpha->GetOrigin(), mask, o, !mIncludeChildren && widget != mOwner);
    }
    if (widget->GetOpaqueBlit())
        return kNoErr;
    const int32_t childOpacity = widget->GetPropagateOpacity() ? o : 255;
    for (int32_t i = widget->GetChildCount() - 1; i >= 0; --i)
        if (CWidget* child = widget->GetChild(i))
            if (error err = CollectContainerShapes(child, c, alpha, childOpacity))
                return err;
    return kNoErr;
}

error CWidgetEffectLayerShadow::DrawOverlyingShadows(CWidget* widget, const fCRect& rect, CImage* target,
                                                     CImage8* alpha, int32_t opacity, CWidget* owner)
{
    // Reaching the owner ends the whole walk: this code passes up through each level like an
    // error, and Draw turns it back into success. Widgets that come after the owner are not
    // visited.
    if (widget == owner)
        return kErrHandled;
    if (!widget->IsVisible())
        return kNoErr;
    fCRect drawnPart = rect;
    if (!drawnPart.Intersect(widget->GetDrawnBounds()))
        return kNoErr;
    OriginGuard alphaGuard(alpha);
    OriginGuard targetGuard(target);
    const fCPoint at = PositionOf(widget);
    alphaGuard.Move(at);
    targetGuard.Move(at);
    const int32_t o = Combined(widget->GetOpacity(), opacity);
    const fCRect c = drawnPart - at;
    if (GetListIndex() == 2)
        for (uint32_t entry = 0; entry < 4; ++entry) {
            CWidgetEffectBase* effect = widget->GetEffect(entry);
            if (!IsShadowKind(effect))
                continue;
            auto* shadow = static_cast<CWidgetEffectShadow*>(effect);
            for (int32_t k = 0; k < shadow->DestContainerCount(); ++k) {
                if (shadow->DestContainerID(k) != owner->GetID())
                    continue;
                fCRect d = c;
                if (!d.Intersect(shadow->GetExtent()))
                    continue;
                // The alpha's origin has moved in step with the target's, so the one rectangle d
                // fits both images.
                if (error err = shadow->DrawShadow(d, target, o, alpha))
                    return err;
            }
        }
    // Starts again from rect, because a widget's own shadow may lie outside its rectangle while
    // its children are clipped to it.
    fCRect inner = rect;
    inner.Intersect(widget->GetRect());
    inner -= at;
    const int32_t childOpacity = widget->GetPropagateOpacity() ? o : 255;
    for (int32_t i = 0; i < widget->GetChildCount(); ++i)
        if (error err = DrawOverlyingShadows(widget->GetChild(i), inner, target, alpha, childOpacity, owner))
            return err;
    return kNoErr;
}

// ---- drawing ----------------------------------------------------------------------------

error CWidgetEffectLayerShadow::Draw(const fCRect& rect, CImage* target, int32_t opacity)
{
    const int32_t layer = GetListIndex();
    if (layer == 0)
        return CWidgetEffectShadow::Draw(rect, target, opacity);
    if (layer == 1 || !mOwner)
        return kNoErr;
    delete mReducedShadow;
    mReducedShadow = nullptr;
    if (!mContainerAlpha)
        return kNoErr;
    fCRect c = rect;
    if (!c.Intersect(fCRect(0, 0, mContainerAlpha->GetWidth(), mContainerAlpha->GetHeight())))
        return kNoErr;
    // Finds out whether the alpha can be locked before any origin is moved.
    if (!CImNav8(mContainerAlpha, c).IsLocked())
        return kErrOutOfMemory;
    fCPoint corner(0, 0);
    mOwner->LocalToRoot(corner);
    OriginGuard alphaGuard(mContainerAlpha);
    OriginGuard targetGuard(target);
    // The walk starts in root coordinates, so the alpha's pixel (0, 0) is placed at the owner's
    // corner and root coordinates are used as target pixels.
    mContainerAlpha->SetOrigin(fCPoint(-corner.x, -corner.y));
    target->SetOrigin(fCPoint(0, 0));
    // The walk applies the widgets' opacities itself, starting from 255 at the root; the opacity
    // passed to Draw plays no part in it.
    const error err =
        DrawOverlyingShadows(mOwner->GetRootWidget(), c + corner, target, mContainerAlpha, 255, mOwner);
    return err == kErrHandled ? kNoErr : err;
}

error CWidgetEffectLayerShadow::DrawShadow(const fCRect& rect, CImage* target, int32_t opacity,
                                           CImage8* containerAlpha)
{
    opacity = EffectDrawOpacity(opacity);
    fCRect area = rect;
    // An image without pixels counts as no clip, and the shadow is drawn unclipped.
    if (containerAlpha && !containerAlpha->IsAllocated())
        containerAlpha = nullptr;
    if (containerAlpha) {
        const fCPoint at = containerAlpha->GetOrigin();
        if (!area.Intersect(
                MoveRectSaturated(fCRect(0, 0, containerAlpha->GetWidth(), containerAlpha->GetHeight()),
                                  -int64_t(at.x), -int64_t(at.y))))
            return kNoErr;
    }
    if (!mReducedShadow || opacity == 0)
        return kNoErr;
    // Only inside the extent, where the reduced shadow is defined.
    if (!area.Intersect(
            MoveRectSaturated(fCRect(-GetSpread(), -GetSpread(),
                                     mContainerAlpha ? mContainerAlpha->GetWidth() - GetSpread() : 0,
                                     mContainerAlpha ? mContainerAlpha->GetHeight() - GetSpread() : 0),
                              mOffset.x, mOffset.y)))
        return kNoErr;
    CImNav nav(target, area);
    CImNav8 reduced(mReducedShadow, nullptr);
    if (!nav.IsLocked() || !reduced.IsLocked())
        return kErrOutOfMemory;
    const fCRect drawn = nav.mClip - target->GetOrigin();
    CImNav8 container(containerAlpha, containerAlpha ? &drawn : nullptr);
    // Both navigators are read with the same x and y, so a container part smaller than the
    // target's cannot be used.
    if (containerAlpha &&
        (!container.IsLocked() || container.mWidth < nav.mWidth || container.mHeight < nav.mHeight))
        return kNoErr;
    const int32_t s = mSpeed + 1, sp = GetSpread();
    // The first pixel's place in the full-size shadow, with the offset taken off and the spread
    // added; rlLeft and rlTop give the cell it falls in.
    const int32_t bx = drawn.left + sp - mOffset.x, by = drawn.top + sp - mOffset.y;
    const int32_t rlLeft = bx / s, rlTop = by / s;
    const auto at = [&](int32_t x, int32_t y) -> int32_t {
        x += rlLeft;
        y += rlTop;
        // Interpolation also asks for the next cell, which may lie past the reduced image; such
        // cells read as 0.
        return x >= 0 && y >= 0 && x < reduced.mWidth && y < reduced.mHeight ? reduced.Row(y)[x] : 0;
    };
    const auto split = [](int32_t position, int32_t& index, int32_t& fraction) {
        // Positions before the middle of the first cell take that cell unblended.
        if (position < 1) {
            index = 0;
            fraction = 0;
        } else {
            index = position >> 8;
            fraction = position & 255;
        }
    };
    const auto lerp = [](int32_t a, int32_t b, int32_t f) { return a + ((f * (b - a)) >> 8); };
    const uint32_t o = uint32_t(opacity) + 1;
    const sWeightedMixer mix;
    for (int32_t j = 0; j < nav.mHeight; ++j) {
        int32_t yi = 0, fy = 0;
        split(((by - s / 2 - s * rlTop + j) * 256) / s, yi, fy);
        CPixel* d = nav.Row(j);
        const uint8_t* c = containerAlpha ? container.Row(j) : nullptr;
        for (int32_t i = 0; i < nav.mWidth; ++i) {
            int32_t xi = 0, fx = 0;
            // A cell's value belongs to the middle of its s pixels, hence the s / 2. With s 3 and
            // bx 10, rlLeft is 3 and column 0 hits cell 3 exactly; column 1 lies 256 / 3 = 85
            // parts of 256 towards cell 4.
            split(((bx - s / 2 - s * rlLeft + i) * 256) / s, xi, fx);
            const int32_t top = lerp(at(xi, yi), at(xi + 1, yi), fx);
            const int32_t bottom = lerp(at(xi, yi + 1), at(xi + 1, yi + 1), fx);
            const uint32_t value = uint32_t(lerp(top, bottom, fy)) & 0xFF;
            // At opacity 255 a value of 255 passes the clip byte through: (256 × 256 × 128) >> 16
            // = 128. Without a clip it gives 255.
            const uint32_t weight = c ? (o * (value + 1) * c[i]) >> 16 : (o * value) >> 8;
            mix(d[i], weight, mColour);
        }
    }
    return kNoErr;
}

error CWidgetEffectLayerShadow::MergeContainerAlpha(CImage8* image, const fCRect& rect)
{
    if (!mOwner || !mContainerAlpha || !image)
        return kNoErr;
    fCRect r = rect;
    mOwner->RootToLocal(r);
    // Now in image pixels, with the owner's corner at (spread, spread) as in PrepareMerged.
    r = MoveRectSaturated(r, GetSpread(), GetSpread());
    fCRect c = r;
    if (!c.Intersect(fCRect(0, 0, mContainerAlpha->GetWidth(), mContainerAlpha->GetHeight())))
        return kNoErr;
    CImNav8 from(mContainerAlpha, c);
    // Pixel (0, 0) of image stands for the corner of rect, so the clipped part is measured from
    // there.
    const fCRect mine = c - fCPoint(r.left, r.top);
    CImNav8 to(image, mine);
    if (!from.IsLocked() || !to.IsLocked())
        return kErrOutOfMemory;
    // Keeping the larger byte makes the result the same in whatever order several alphas are
    // merged.
    for (int32_t y = 0; y < std::min(from.mHeight, to.mHeight); ++y)
        for (int32_t x = 0; x < std::min(from.mWidth, to.mWidth); ++x)
            to.Row(y)[x] = std::max(to.Row(y)[x], from.Row(y)[x]);
    return kNoErr;
}
