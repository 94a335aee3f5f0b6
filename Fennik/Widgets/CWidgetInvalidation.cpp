// Invalidation, moving pixels by copying, the opaque region and effect hosting of
// CWidget: what the tree and its layout need of the drawing side.
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CWidget.h"
#include "Fennik/Widgets/CWidgetEffectBase.h"

namespace {

// Clips a region to c; a c without area leaves nothing (CRegion keeps the region then).
void ClipRegion(CRegion& region, const fCRect& c)
{
    if (c.IsEmpty() || !region.IntersectRect(c))
        region.Clear();
}

fCRect Clipped(fCRect r, const fCRect& c)
{
    r.Intersect(c);
    return r;
}

} // namespace

error CWidget::Render(const fCRect&, CImage*, int32_t)
{
    return kNoErr;
}

error CWidget::PreRender(const fCRect&, CImage*, int32_t)
{
    return kNoErr;
}

error CWidget::DrawContent(const fCRect& rect, CImage* image, int32_t opacity)
{
    const sProcEntry& entry = mProcs[eRenderProc];
    if (entry.proc)
        return ProcAt<WidgetRenderProc>(eRenderProc)(entry.user, this, rect, image, opacity);
    return Render(rect, image, opacity);
}

void CWidget::SetPropagateOpacity(int32_t flag, int32_t update)
{
    mPropagateOpacity = flag;
    InvalidateContent(update);
}

// ---- invalidation ---------------------------------------------------------------------------

void CWidget::Update()
{
    if (mParent)
        mParent->Update();
}

void CWidget::InvalidateRect(const fCRect& rect, int32_t update)
{
    if (!mParent)
        return;
    // Stays empty when this widget or its parent is hidden. Otherwise rect is shifted into the
    // parent's coordinates, in which mDrawnBounds lies: for a 100 by 50 widget at (30, 10) without
    // effects, (80, 0, 120, 20) becomes (110, 10, 150, 30) and is cut to (110, 10, 130, 30).
    fCRect r;
    if (mVisible && mParent->IsVisible()) {
        r = Clipped(rect + Position(), mDrawnBounds);
        r.Intersect(fCRect(0, 0, mParent->Width(), mParent->Height()));
    }
    // A rectangle climbs level by level, clipped at each, and stops at a hidden widget.
    if (!r.IsEmpty())
        mParent->InvalidateRect(r, update);
    else if (update)
        mParent->Update();
}

void CWidget::InvalidateParentRect(const fCRect& rect, int32_t update)
{
    if (!mParent) {
        InvalidateRect(rect - Position(), update);
        return;
    }
    // Neither clipped to mDrawnBounds nor dropped when this widget is hidden, so ScrollRegion can
    // redraw an area that the widget does not cover.
    fCRect r = Clipped(rect, fCRect(0, 0, mParent->Width(), mParent->Height()));
    if (!r.IsEmpty())
        mParent->InvalidateRect(r, update);
    else if (update)
        mParent->Update();
}

void CWidget::InvalidateLocalRect(const fCRect& rect, int32_t update)
{
    if (!mParent)
        return;
    // Clipped to mRect and not to mDrawnBounds, so what effects draw beyond the widget stays out.
    fCRect r = Clipped(rect + Position(), mRect);
    if (r.IsEmpty()) {
        if (update)
            mParent->Update();
    } else if (IsPlain()) {
        InvalidateVisibleParts(r - Position(), update);
    } else {
        mParent->InvalidateRect(r, update);
    }
}

void CWidget::InvalidateSelf(int32_t update)
{
    const fCRect bounds = mDrawnBounds - Position();
    if (mOpaqueBlit)
        InvalidateRect(bounds, update);
    else
        InvalidateVisibleParts(bounds, update);
}

void CWidget::InvalidateVisibleParts(const fCRect& rect, int32_t update)
{
    bool hasEffect = false;
    for (const auto& layer : mEffects)
        for (const CWidgetEffectBase* effect : layer)
            hasEffect = hasEffect || effect;

    if (mOpaqueBlit || hasEffect) {
        InvalidateRect(rect, 0);
    } else {
        // A plain widget draws nothing itself: only its opaque region and what its
        // children show inside the rectangle need drawing anew.
        for (const fCRect& opaque : mOpaqueRegion)
            if (opaque.Intersects(rect))
                InvalidateRect(opaque, 0);
        auto visitArea = [&](const fCRect& area) {
            for (int32_t i = 0; i < GetChildCount(); ++i) {
                CWidget* child = GetChild(i);
                if (!child)
                    continue;
                // Both rectangles are in this widget's coordinates. With area (0, 0, 50, 50) and a
                // child at (40, 40) whose drawn bounds are (40, 40, 90, 90), the overlap is (40,
                // 40, 50, 50); a plain child goes on with (0, 0, 10, 10) in its own coordinates.
                fCRect x = Clipped(child->mDrawnBounds, area);
                if (x.IsEmpty())
                    continue;
                if (child->IsPlain())
                    child->InvalidateVisibleParts(x - child->Position(), 0);
                else
                    InvalidateRect(x, 0);
            }
        };
        // The see-through region is first filled by AddOpaqueRect, so while it is empty the search
        // covers the whole rectangle. Otherwise the parts under opaque rectangles can be left out,
        // as those were marked above.
        if (mSeeThroughRegion.GetCount() == 0) {
            visitArea(rect);
        } else {
            for (const fCRect& seeThrough : mSeeThroughRegion) {
                fCRect area = Clipped(seeThrough, rect);
                if (!area.IsEmpty())
                    visitArea(area);
            }
        }
    }
    if (update)
        Update();
}

void CWidget::Invalidate(int32_t update)
{
    if (IsPlain())
        InvalidateSelf(update);
    else
        InvalidateRect(mDrawnBounds - Position(), update);
}

void CWidget::InvalidateContent(int32_t update)
{
    // For a widget that is not plain this leaves out the margin that effects add to mDrawnBounds,
    // which Invalidate includes.
    if (IsPlain())
        InvalidateSelf(update);
    else
        InvalidateRect(fCRect(0, 0, Width(), Height()), update);
}

// ---- the opaque region ----------------------------------------------------------------------

error CWidget::AddOpaqueRect(const fCRect& rect)
{
    // From the first opaque rectangle on, the two regions together cover the drawn bounds.
    if (mOpaqueRegion.GetCount() == 0) {
        mSeeThroughRegion.Clear();
        if (error err = mSeeThroughRegion.AddRect(mDrawnBounds - Position()))
            return err;
    }
    if (error err = mOpaqueRegion.AddRect(rect))
        return err;
    // For drawn bounds of 100 by 100 at the widget's corner, adding (0, 0, 100, 40) leaves (0, 40,
    // 100, 100) see-through.
    return mSeeThroughRegion.SubtractRect(rect);
}

error CWidget::RemoveOpaqueRect(const fCRect& rect)
{
    if (error err = mOpaqueRegion.SubtractRect(rect))
        return err;
    return mSeeThroughRegion.AddRect(rect);
}

void CWidget::ClearOpaqueRegion()
{
    mOpaqueRegion.Clear();
    mSeeThroughRegion.Clear();
}

// ---- moving pixels by copying ---------------------------------------------------------------

error CWidget::ScrollRect(const fCRect& rect, const fCPoint& to)
{
    if (!mParent)
        return kNoErr;
    CRegion region;
    if (error err = region.AddRect(rect))
        return err;
    // The top left corner of rect lands on to: from (10, 20) to (10, 5) gives the offset (0, -15).
    return ScrollRegion(region, to - fCPoint(rect.left, rect.top));
}

error CWidget::ScrollRegion(const CRegion& region, const fCPoint& offset)
{
    if (!mParent)
        return kNoErr;
    const fCRect bounds(0, 0, mParent->Width(), mParent->Height());
    const fCPoint back(-offset.x, -offset.y);

    // The destination inside the parent.
    CRegion kept;
    if (error err = kept.CopyFrom(region))
        return err;
    // Clipped before and after the shift, since source and destination must both lie in the
    // parent. In a parent 100 high, rows 0 to 100 moved down by 30 become 30 to 130, are cut to 30
    // to 100 and go back as source rows 0 to 70.
    ClipRegion(kept, bounds);
    kept.Offset(offset);
    ClipRegion(kept, bounds);
    // Only what is unobscured at both its source and its destination is copied.
    CRegion obscured;
    if (error err = GetObscuringRegion(obscured, fCPoint()))
        return err;
    if (error err = kept.SubtractRegion(obscured))
        return err;
    kept.Offset(back);
    if (error err = kept.SubtractRegion(obscured))
        return err;
    if (error err = BlitRegion(kept, offset))
        return err;

    // Everything else of the old and the new area is drawn anew.
    CRegion redraw;
    if (error err = redraw.CopyFrom(region))
        return err;
    redraw.Offset(offset);
    if (error err = redraw.AddRegion(region))
        return err;
    // Moved to the destination, because that is where the copies supply pixels. In the example
    // above, old and new area span rows 0 to 130; without 30 to 100, rows 0 to 30 and 100 to 130
    // remain, and InvalidateParentRect cuts off the latter.
    kept.Offset(offset);
    if (error err = redraw.SubtractRegion(kept))
        return err;
    for (const fCRect& r : redraw)
        InvalidateParentRect(r, 0);
    return kNoErr;
}

error CWidget::GetObscuringRegion(CRegion& region, const fCPoint& offset)
{
    // The recursion ends at the root. With the parent at (20, 10) the offset falls by that much,
    // so a rectangle that begins at (25, 15) in the grandparent is added at (5, 5).
    if (!mParent)
        return kNoErr;
    for (int32_t i = 0; i < mParent->GetChildCount(); ++i) {
        CWidget* sibling = mParent->GetChild(i);
        // A lower index lies further in front, so the siblings after this widget cannot cover it.
        if (!sibling || sibling == this)
            break;
        if (!sibling->IsVisible())
            continue;
        // A plain widget hides nothing by itself, only its children do.
        if (!sibling->IsPlain()) {
            if (error err = region.AddRect(sibling->mDrawnBounds + offset))
                return err;
            continue;
        }
        // Nephews are in the sibling's coordinates, hence its position is added. They count with
        // their whole drawn bounds, plain or not.
        for (int32_t j = 0; j < sibling->GetChildCount(); ++j) {
            CWidget* nephew = sibling->GetChild(j);
            if (nephew && nephew->IsVisible())
                if (error err = region.AddRect(nephew->mDrawnBounds + sibling->Position() + offset))
                    return err;
        }
    }
    // The parent's front siblings are in the grandparent's coordinates: the offset
    // brings them into this widget's parent's.
    return mParent->GetObscuringRegion(region, offset - mParent->Position());
}

error CWidget::BlitRegion(const CRegion& region, const fCPoint& offset)
{
    fCArray<fCRect> pending;
    if (error err = region.GetRects(pending))
        return err;
    auto* root = dynamic_cast<CBackdrop*>(GetRootWidget());
    while (pending.count > 0) {
        // A copy goes first when its destination overwrites no source still to be copied.
        int32_t pick = 0;
        // With rows 0 to 10 and 10 to 20 moved down by 10, the first would land on the second, so
        // the second is copied first. If no candidate is free, pick stays 0; one entry leaves on
        // each pass, so the loop ends.
        for (int32_t i = 0; i < pending.count; ++i) {
            const fCRect dest = pending[i] + offset;
            bool overwrites = false;
            for (int32_t j = 0; j < pending.count && !overwrites; ++j)
                overwrites = j != i && dest.Intersects(pending[j]);
            if (!overwrites) {
                pick = i;
                break;
            }
        }
        fCRect r = pending[pick];
        pending.RemoveAt(pick);
        // The rectangle is in the parent's coordinates and has to be brought to the root's; the
        // offset is a difference and holds in both.
        if (mParent)
            mParent->LocalToRoot(r);
        // A tree whose root is not a window root has no window to copy in; a copy that
        // cannot be queued is left to the redraw.
        if (root)
            root->AddCopyRequest(r, offset);
    }
    return kNoErr;
}

// ---- effects ----------------------------------------------------------------------------

error CWidget::AttachEffectToLayer(int32_t layer, CWidgetEffectBase* effect, int32_t entry, int32_t update)
{
    if (!effect || entry < 0 || entry > 3)
        return kErrBadParam;
    // Deletes what the entry held, so effect must not be the one already attached there. Once
    // stored, the new effect belongs to the widget.
    DeleteEffectOfLayer(layer, entry);
    mEffects[layer][entry] = effect;
    effect->SetListIndex(layer);
    effect->SetOwner(this);
    // The owner is set first because a Rebuild may use it, as the texture effect's does. On
    // failure the effect stays attached, so the caller must not delete it.
    if (error err = UpdateEffect(effect, 0))
        return err;
    UpdateEffectBounds();
    Invalidate(update);
    return kNoErr;
}

error CWidget::AttachEffect(CWidgetEffectBase* effect, int32_t entry, int32_t update)
{
    return AttachEffectToLayer(0, effect, entry, update);
}

error CWidget::AttachEffectLayer1(CWidgetEffectBase* effect, int32_t entry, int32_t update)
{
    return AttachEffectToLayer(1, effect, entry, update);
}

error CWidget::AttachEffectLayer2(CWidgetEffectBase* effect, int32_t entry, int32_t update)
{
    return AttachEffectToLayer(2, effect, entry, update);
}

error CWidget::UpdateEffect(CWidgetEffectBase* effect, int32_t update)
{
    if (!effect)
        return kNoErr;
    // Rebuild comes first: it can change the extent from which UpdateEffectBounds works out
    // mDrawnBounds, and that in turn bounds what Invalidate marks.
    if (error err = effect->Rebuild())
        return err;
    UpdateEffectBounds();
    Invalidate(update);
    return kNoErr;
}

error CWidget::UpdateAllEffects()
{
    for (int32_t entry = 0; entry < 4; ++entry)
        for (int32_t layer = 0; layer < 3; ++layer)
            if (mEffects[layer][entry])
                if (error err = UpdateEffect(mEffects[layer][entry], 0))
                    return err;
    return kNoErr;
}

void CWidget::UpdateEffectBounds()
{
    fCRect all;
    for (int32_t entry = 0; entry < 4; ++entry)
        for (int32_t layer = 0; layer < 3; ++layer) {
            const CWidgetEffectBase* effect = mEffects[layer][entry];
            if (!effect || effect->GetExtent().IsEmpty())
                continue;
            if (all.IsEmpty())
                all = effect->GetExtent();
            else
                all.Union(effect->GetExtent());
        }
    // Extents are relative to the widget's corner and can only enlarge the bounds. For a 100 by 50
    // widget at (30, 10) with the joint extent (-5, -5, 110, 60), the drawn bounds run from (25,
    // 5) to (140, 70).
    mDrawnBounds = mRect;
    if (!all.IsEmpty()) {
        const fCPoint p = Position();
        mDrawnBounds.left = std::min(p.x, p.x + all.left);
        mDrawnBounds.top = std::min(p.y, p.y + all.top);
        mDrawnBounds.right = std::max(mRect.right, p.x + all.right);
        mDrawnBounds.bottom = std::max(mRect.bottom, p.y + all.bottom);
    }
}

error CWidget::NotifyEffectsOfChange(CWidget* changed, const fCRect& rect)
{
    if (!mParent || !mVisible)
        return kNoErr;
    // Layers 0 and 1 hear of the change before the children, layer 2 after them. The widget's own
    // effects get rect in the parent's coordinates; for the children it is made local.
    for (int32_t entry = 0; entry < 4; ++entry)
        for (int32_t layer = 0; layer < 2; ++layer)
            if (CWidgetEffectBase* effect = mEffects[layer][entry])
                if (error err = effect->NotifyChange(changed, rect))
                    return err;
    const fCRect local = rect - Position();
    for (int32_t i = 0; i < GetChildCount(); ++i)
        if (CWidget* child = GetChild(i))
            child->NotifyEffectsOfChange(changed, local);
    for (CWidgetEffectBase* effect : mEffects[2])
        if (effect)
            if (error err = effect->NotifyChange(changed, rect))
                return err;
    return kNoErr;
}

void CWidget::DeleteEffectOfLayer(int32_t layer, int32_t entry)
{
    if (entry < 0 || entry > 3)
        return;
    // mDrawnBounds still includes the deleted effect's extent until UpdateEffectBounds runs, as it
    // does when AttachEffectToLayer replaces an effect.
    delete mEffects[layer][entry];
    mEffects[layer][entry] = nullptr;
}

void CWidget::DeleteEffect(int32_t entry)
{
    DeleteEffectOfLayer(0, entry);
}

void CWidget::DeleteEffectLayer1(int32_t entry)
{
    DeleteEffectOfLayer(1, entry);
}

void CWidget::DeleteEffectLayer2(int32_t entry)
{
    DeleteEffectOfLayer(2, entry);
}

void CWidget::RemoveAllEffects()
{
    for (int32_t layer = 0; layer < 3; ++layer)
        for (int32_t entry = 0; entry < 4; ++entry)
            DeleteEffectOfLayer(layer, entry);
}

CWidgetEffectBase* CWidget::FindEffect(uint32_t type)
{
    // The widget's own effects come first, then those of its ancestors from the nearest up, so the
    // result may belong to another widget and be deleted by it.
    for (const auto& layer : mEffects)
        for (CWidgetEffectBase* effect : layer)
            if (effect && effect->TypeID() == type)
                return effect;
    return mParent ? mParent->FindEffect(type) : nullptr;
}
