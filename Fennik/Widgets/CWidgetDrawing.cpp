// The drawing road of CWidget: the ordinary back-to-front Draw, the occluding
// front-to-back DrawOpaque with DrawWidgetInto, the effect layers and the
// preparation pass.
#include <algorithm>

#include "Fennik/Core/fMaths.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CWidget.h"
#include "Fennik/Widgets/CWidgetEffectBase.h"

namespace {

// Moves an image's origin for a scope and puts it back on every return.
class OriginShift
{
public:
    OriginShift(CImage* image, const fCPoint& by) : mImage(image), mSaved(image->GetOrigin())
    {
        mImage->SetOrigin(mSaved + by);
    }
    ~OriginShift() { mImage->SetOrigin(mSaved); }
    OriginShift(const OriginShift&) = delete;
    OriginShift& operator=(const OriginShift&) = delete;

private:
    CImage* mImage;
    fCPoint mSaved;
};

// A widget's opacity under an incoming one, in unsigned 32-bit arithmetic.
int32_t Effective(int32_t opacity, int32_t incoming)
{
    return int32_t(((uint32_t(opacity) + 1) * uint32_t(incoming)) >> 8);
}

fCRect Clipped(fCRect r, const fCRect& c)
{
    r.Intersect(c);
    return r;
}

} // namespace

// The walk of Draw and of the preparation pass: the visibility test, the clips, the
// origin shift and the opacities; step(layer 0-2, E) runs the three effect steps,
// content(C, o) the content step and child(widget, C, q) each child, back to front.
template <typename EffectStep, typename ContentStep, typename ChildStep>
error CWidget::WalkDraw(const fCRect& rect, CImage* image, int32_t opacity, EffectStep step,
                        ContentStep content, ChildStep child)
{
    if (!mVisible || !rect.Intersects(mDrawnBounds))
        return kNoErr;
    const fCPoint position = Position();
    const fCRect e = Clipped(rect, mDrawnBounds) - position;
    const fCRect c = Clipped(rect, mRect) - position;
    OriginShift shift(image, position);
    const int32_t o = Effective(mOpacity, opacity);

    if (error err = step(0, e, o))
        return err;
    if (!c.IsEmpty())
        if (error err = content(c, o))
            return err;
    if (error err = step(1, e, o))
        return err;
    if (!c.IsEmpty()) {
        const int32_t q = mPropagateOpacity ? o : 255;
        for (int32_t i = mChildren.count - 1; i >= 0; --i)
            if (CWidget* w = ChildAt(i))
                if (error err = child(w, c, q))
                    return err;
    }
    return step(2, e, o);
}

error CWidget::Draw(const fCRect& rect, CImage* image, int32_t opacity)
{
    return WalkDraw(
        rect, image, opacity,
        [&](int32_t layer, const fCRect& e, int32_t o) {
            return layer == 0   ? DrawEffects(e, image, o)
                   : layer == 1 ? DrawEffectsLayer1(e, image, o)
                                : DrawEffectsLayer2(e, image, o);
        },
        [&](const fCRect& c, int32_t o) { return DrawContent(c, image, o); },
        [&](CWidget* w, const fCRect& c, int32_t q) { return w->Draw(c, image, q); });
}

error CWidget::DrawChildrenFrom(const fCRect& rect, CImage* image, int32_t opacity, int32_t start)
{
    for (int32_t i = start; i >= 0; --i)
        if (CWidget* child = ChildAt(i))
            if (error err = child->Draw(rect, image, opacity))
                return err;
    return DrawEffectsLayer2(rect, image, opacity);
}

error CWidget::DrawOpaque(const fCRect& rect, CImage* image, int32_t opacity, fCRect& covered)
{
    if (!mVisible || mOpaquePass || !rect.Intersects(mDrawnBounds))
        return kNoErr;
    const fCPoint position = Position();
    const fCRect local = Clipped(rect, mDrawnBounds) - position;
    OriginShift shift(image, position);
    const int32_t q = mPropagateOpacity ? Effective(mOpacity, opacity) : 255;
    const int32_t last = mChildren.count - 1;

    // Front to back: the first child that makes something final ends the walk; only
    // the children in front of it and the layer-2 effects are drawn over that area.
    for (int32_t i = 0; i <= last; ++i) {
        CWidget* child = ChildAt(i);
        if (!child || !child->mRect.Intersects(local))
            continue;
        if (error err = child->DrawOpaque(Clipped(child->mRect, local), image, 255, covered))
            return err;
        if (!covered.IsEmpty()) {
            child->LocalToParent(covered);
            return DrawChildrenFrom(covered, image, q, i - 1);
        }
    }

    // An area drawn opaquely: the content at full opacity, then what lies over it.
    auto drawOpaqueArea = [&](const fCRect& area) -> error {
        if (error err = DrawContent(area, image, 255))
            return err;
        if (error err = DrawEffectsLayer1(area, image, q))
            return err;
        if (error err = DrawChildrenFrom(area, image, q, last))
            return err;
        covered = area;
        return kNoErr;
    };
    if (mOpaqueBlit)
        return drawOpaqueArea(local);

    // The first opaque rectangle in the way is drawn as if the widget were opaque-blit
    // and reported as covered; DrawWidgetInto draws the bands around it, where the
    // next opaque rectangle is met in turn. Reporting only what was drawn keeps the
    // widgets in front from being laid twice over the see-through parts.
    for (const fCRect& r : mOpaqueRegion) {
        const fCRect x = Clipped(r, local);
        if (x.IsEmpty())
            continue;
        struct PassGuard
        {
            CWidget* w;
            ~PassGuard()
            {
                w->mOpaquePass = 0;
                w->mOpaqueBlit = 0;
            }
        } guard{this};
        mOpaquePass = 1;
        mOpaqueBlit = 1;
        return drawOpaqueArea(x);
    }
    return kNoErr;
}

error CWidget::DrawWidgetInto(const fCRect& rect, CWidget* widget, CImage* image)
{
    fCRect covered;
    if (error err = widget->DrawOpaque(rect, image, 255, covered))
        return err;
    if (covered.IsEmpty())
        return widget->Draw(rect, image, 255);
    covered += widget->Position();
    fCRect pieces[4];
    const int32_t count = SubtractRect(rect, covered, pieces);
    // covered lies inside rect, so every piece is smaller than rect; should it not,
    // the ordinary road draws the rest rather than recursing on the same rectangle.
    if (count == 1 && pieces[0] == rect)
        return widget->Draw(rect, image, 255);
    for (int32_t i = 0; i < count; ++i)
        if (error err = DrawWidgetInto(pieces[i], widget, image))
            return err;
    return kNoErr;
}

// ---- effects ----------------------------------------------------------------------------

error CWidget::DrawEffects(const fCRect& rect, CImage* image, int32_t opacity)
{
    return RenderEffects(mEffects[0], rect, image, opacity);
}

error CWidget::DrawEffectsLayer1(const fCRect& rect, CImage* image, int32_t opacity)
{
    return RenderEffects(mEffects[1], rect, image, opacity);
}

error CWidget::DrawEffectsLayer2(const fCRect& rect, CImage* image, int32_t opacity)
{
    return RenderEffects(mEffects[2], rect, image, opacity);
}

namespace {

// Calls fn(effect, clip, opacity) for each effect of a layer whose extent meets rect,
// entries 0 to 3; the first error ends the walk.
template <typename Fn>
error ForEachEffectIn(CWidgetEffectBase* const layer[4], const fCRect& rect, int32_t opacity, Fn fn)
{
    for (int32_t i = 0; i < 4; ++i) {
        CWidgetEffectBase* effect = layer[i];
        if (!effect)
            continue;
        const fCRect clip = Clipped(effect->GetExtent(), rect);
        if (clip.IsEmpty())
            continue;
        if (error err = fn(effect, clip, Effective(opacity, effect->GetOpacity())))
            return err;
    }
    return kNoErr;
}

} // namespace

error CWidget::RenderEffects(CWidgetEffectBase* const layer[4], const fCRect& rect, CImage* image,
                             int32_t opacity)
{
    return ForEachEffectIn(layer, rect, opacity,
                           [image](CWidgetEffectBase* effect, const fCRect& clip, int32_t o) -> error {
                               // Drawn outside the hidden region only.
                               const CRegion& hidden = effect->GetHiddenRegion();
                               if (hidden.GetCount() == 0 || !hidden.GetBounds().Intersects(clip))
                                   return effect->Draw(clip, image, o);
                               CRegion shown;
                               if (error err = shown.AddRect(clip))
                                   return err;
                               if (error err = shown.SubtractRegion(hidden))
                                   return err;
                               for (const fCRect& r : shown)
                                   if (error err = effect->Draw(r, image, o))
                                       return err;
                               return kNoErr;
                           });
}

// ---- the preparation pass ---------------------------------------------------------------

error CWidget::PreDrawPass(const fCRect& rect, CImage* image, int32_t opacity)
{
    return WalkDraw(
        rect, image, opacity,
        [&](int32_t layer, const fCRect& e, int32_t o) {
            return PreRenderEffects(mEffects[layer], e, image, o);
        },
        [&](const fCRect& c, int32_t o) { return PreRender(c, image, o); },
        [&](CWidget* w, const fCRect& c, int32_t q) { return w->PreDrawPass(c, image, q); });
}

error CWidget::PreRenderEffects(CWidgetEffectBase* const layer[4], const fCRect& rect, CImage* image,
                                int32_t opacity)
{
    return ForEachEffectIn(layer, rect, opacity,
                           [image](CWidgetEffectBase* effect, const fCRect& clip, int32_t o) {
                               return effect->PreRender(clip, image, o);
                           });
}

error CWidget::FillAlphaMask(CImage8* mask, uint8_t value) const
{
    if (!mask || !mask->IsAllocated() || mask->IsCompressed())
        return kNoErr;
    const fCRect area(0, 0, std::min(Width(), mask->GetWidth()), std::min(Height(), mask->GetHeight()));
    if (area.IsEmpty())
        return kNoErr;
    CImNav8 nav(mask, area);
    if (!nav.IsLocked())
        return kErrOutOfMemory;
    nav.Fill(value);
    return kNoErr;
}
