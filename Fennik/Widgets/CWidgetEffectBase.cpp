/*
 * Keeps an effect's opacity and hidden region and passes the repaint that a change calls for to
 * the owning widget. The region is changed first and invalidated second, so a failed change causes
 * no repaint. Without an owner the state is still stored.
 */
#include "Fennik/Widgets/CWidgetEffectBase.h"

#include "Fennik/Widgets/CWidget.h"

error CWidgetEffectBase::PreRender(const fCRect&, CImage*, int32_t)
{
    return kNoErr;
}

error CWidgetEffectBase::NotifyChange(CWidget*, const fCRect&)
{
    return kNoErr;
}

error CWidgetEffectBase::SetOpacity(int32_t opacity, int32_t update)
{
    mOpacity = opacity;
    if (mOwner)
        mOwner->Invalidate(update);
    return kNoErr;
}

error CWidgetEffectBase::Refresh(int32_t update)
{
    mHiddenRegion.Clear();
    if (mOwner)
        mOwner->Invalidate(update);
    return kNoErr;
}

void CWidgetEffectBase::InvalidateOnOwner(const fCRect& rect, int32_t update)
{
    if (!mOwner)
        return;
    fCRect drawn = mOwner->GetDrawnBounds();
    // Moves the drawn bounds into owner-local coordinates: with the owner at 100 and bounds
    // starting at 95, the left edge becomes -5.
    drawn -= fCPoint(mOwner->GetRect().left, mOwner->GetRect().top);
    fCRect r = rect;
    if (r.Intersect(drawn))
        mOwner->InvalidateRect(r, 0);
    if (update)
        mOwner->Update();
}

error CWidgetEffectBase::InvalidateRect(const fCRect& rect, int32_t update)
{
    if (error err = mHiddenRegion.AddRect(rect))
        return err;
    InvalidateOnOwner(rect, update);
    return kNoErr;
}

error CWidgetEffectBase::RevealRect(const fCRect& rect, int32_t update)
{
    if (error err = mHiddenRegion.SubtractRect(rect))
        return err;
    InvalidateOnOwner(rect, update);
    return kNoErr;
}
