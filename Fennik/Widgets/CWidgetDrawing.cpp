// The drawing road of CWidget: the ordinary back-to-front Draw, the occluding
// front-to-back DrawOpaque with DrawWidgetInto, the effect layers and the
// preparation pass.
#include "Fennik/Core/fMaths.h"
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

error CWidget::Draw(const fCRect& rect, CImage* image, int32_t opacity)
{
    if (!mVisible || !rect.Intersects(mDrawnBounds))
        return kNoErr;
    const fCPoint position = Position();
    const fCRect e = Clipped(rect, mDrawnBounds) - position;
    const fCRect c = Clipped(rect, mRect) - position;
    OriginShift shift(image, position);
    const int32_t o = Effective(mOpacity, opacity);

    if (error err = DrawEffects(e, image, o))
        return err;
    if (!c.IsEmpty())
        if (error err = DrawContent(c, image, o))
            return err;
    if (error err = DrawEffectsLayer1(e, image, o))
        return err;
    if (!c.IsEmpty()) {
        const int32_t q = mPropagateOpacity ? o : 255;
        for (int32_t i = mChildren.count - 1; i >= 0; --i)
            if (CWidget* child = GetChild(i))
                if (error err = child->Draw(c, image, q))
                    return err;
    }
    return DrawEffectsLayer2(e, image, o);
}

error CWidget::DrawChildrenFrom(const fCRect& rect, CImage* image, int32_t opacity, int32_t start)
{
    for (int32_t i = start; i >= 0; --i)
        if (CWidget* child = GetChild(i))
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
        CWidget* child = GetChild(i);
        if (!child || !child->mRect.Intersects(local))
            continue;
        if (error err = child->DrawOpaque(Clipped(child->mRect, local), image, 255, covered))
            return err;
        if (!covered.IsEmpty()) {
            child->LocalToParent(covered);
            return DrawChildrenFrom(covered, image, q, i - 1);
        }
    }

    if (mOpaqueBlit) {
        if (error err = DrawContent(local, image, 255))
            return err;
        if (error err = DrawEffectsLayer1(local, image, q))
            return err;
        if (error err = DrawChildrenFrom(local, image, q, last))
            return err;
        covered = local;
        return kNoErr;
    }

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
        if (error err = DrawContent(x, image, 255))
            return err;
        if (error err = DrawEffectsLayer1(x, image, q))
            return err;
        if (error err = DrawChildrenFrom(x, image, q, last))
            return err;
        covered = x;
        return kNoErr;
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

error CWidget::RenderEffects(CWidgetEffectBase* const layer[4], const fCRect& rect, CImage* image,
                             int32_t opacity)
{
    for (int32_t i = 0; i < 4; ++i) {
        CWidgetEffectBase* effect = layer[i];
        if (!effect)
            continue;
        const fCRect clip = Clipped(effect->GetExtent(), rect);
        if (clip.IsEmpty())
            continue;
        const int32_t o = Effective(opacity, effect->GetOpacity());
        const CRegion& hidden = effect->GetHiddenRegion();
        if (hidden.GetCount() == 0 || !hidden.GetBounds().Intersects(clip)) {
            if (error err = effect->Draw(clip, image, o))
                return err;
            continue;
        }
        CRegion shown;
        if (error err = shown.AddRect(clip))
            return err;
        if (error err = shown.SubtractRegion(hidden))
            return err;
        for (const fCRect& r : shown)
            if (error err = effect->Draw(r, image, o))
                return err;
    }
    return kNoErr;
}

// ---- the preparation pass ---------------------------------------------------------------

error CWidget::PrepareDraw(const fCRect& rect, CImage* image, int32_t opacity)
{
    if (!mVisible || !rect.Intersects(mDrawnBounds))
        return kNoErr;
    const fCPoint position = Position();
    const fCRect e = Clipped(rect, mDrawnBounds) - position;
    const fCRect c = Clipped(rect, mRect) - position;
    OriginShift shift(image, position);
    const int32_t o = Effective(mOpacity, opacity);

    if (error err = PrepareEffects(mEffects[0], e, image, o))
        return err;
    if (!c.IsEmpty())
        if (error err = PrepareContent(c, image, o))
            return err;
    if (error err = PrepareEffects(mEffects[1], e, image, o))
        return err;
    if (!c.IsEmpty()) {
        const int32_t q = mPropagateOpacity ? o : 255;
        for (int32_t i = mChildren.count - 1; i >= 0; --i)
            if (CWidget* child = GetChild(i))
                if (error err = child->PrepareDraw(c, image, q))
                    return err;
    }
    return PrepareEffects(mEffects[2], e, image, o);
}

error CWidget::PrepareEffects(CWidgetEffectBase* const layer[4], const fCRect& rect, CImage* image,
                              int32_t opacity)
{
    for (int32_t i = 0; i < 4; ++i) {
        CWidgetEffectBase* effect = layer[i];
        if (!effect)
            continue;
        const fCRect clip = Clipped(effect->GetExtent(), rect);
        if (clip.IsEmpty())
            continue;
        if (error err = effect->Prepare(clip, image, Effective(opacity, effect->GetOpacity())))
            return err;
    }
    return kNoErr;
}
