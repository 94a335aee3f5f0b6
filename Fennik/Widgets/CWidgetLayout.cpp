// Layout, size and position setters, coordinate conversions and hit tests of CWidget.
#include <cmath>

#include "Fennik/Widgets/CWidget.h"

namespace {

// Every edge of a laid-out rectangle stays within this bound, so that any width,
// height or difference of two edges fits in 32 bits whatever the layout data holds.
constexpr int64_t kCoordinateLimit = 0x3FFFFFFF;

int32_t ClampCoordinate(int64_t v)
{
    return int32_t(v < -kCoordinateLimit ? -kCoordinateLimit : v > kCoordinateLimit ? kCoordinateLimit : v);
}

// Float to pixels, halves away from zero. The addition of 0.5 is rounded to single
// precision before the truncation, as layouts have always been computed (so
// 0.49999997 gives 1). Values beyond the coordinate range saturate and NaN gives 0.
int64_t RoundLayout(float f)
{
    float v = f > 0 ? f + 0.5f : f - 0.5f;
    if (!(v == v))
        return 0;
    if (v >= float(kCoordinateLimit))
        return kCoordinateLimit;
    if (v <= -float(kCoordinateLimit))
        return -kCoordinateLimit;
    return int64_t(std::trunc(v));
}

// One dimension: the parent's extent less an inset, a fraction of it, or pixels.
int64_t AxisSize(int64_t parent, float size, int32_t relative, int32_t inset)
{
    if (inset)
        return parent - RoundLayout(size);
    if (relative)
        return RoundLayout(float(parent) * size);
    return RoundLayout(size);
}

// One coordinate, from the axis's position fields and modes; size is the widget's
// extent on the axis before a negative one is taken as 0.
int64_t AxisPosition(int64_t parent, int64_t size, float position, int32_t relative, int32_t fromFarEdge,
                     int32_t atFarEdge, int32_t centred)
{
    if (centred)
        return RoundLayout(float(parent - size) * 0.5f);
    int64_t v = relative ? RoundLayout(float(parent) * position) : RoundLayout(position);
    if (fromFarEdge)
        v = parent - v;
    if (atFarEdge)
        v -= size;
    return v;
}

// The shift that brings [low, high) inside [0, parent): a widget is moved, never
// shrunk, and a centred axis is never moved.
int64_t StayInParentShift(int64_t low, int64_t high, int64_t parent, int32_t centred)
{
    if (centred)
        return 0;
    if (low < 0)
        return -low;
    if (high > parent)
        return parent - high;
    return 0;
}

bool HasArea(const fCRect& r)
{
    return r.Width() != 0 && r.Height() != 0;
}

// The layout's size and place in a parent's extent, a negative size taken as 0.
struct sLaidOut
{
    int64_t x, y, w, h;
};

sLaidOut LayOut(const WidgetLayoutInfo& info, int64_t pw, int64_t ph)
{
    int64_t w = AxisSize(pw, info.width, info.widthRelative, info.widthInset);
    int64_t h = AxisSize(ph, info.height, info.heightRelative, info.heightInset);
    int64_t x =
        AxisPosition(pw, w, info.x, info.xRelative, info.xFromFarEdge, info.xAtRightEdge, info.xCentred);
    int64_t y =
        AxisPosition(ph, h, info.y, info.yRelative, info.yFromFarEdge, info.yAtBottomEdge, info.yCentred);
    return {x, y, std::max<int64_t>(w, 0), std::max<int64_t>(h, 0)};
}

} // namespace

fCRect LayoutRectIn(const WidgetLayoutInfo& info, int32_t width, int32_t height)
{
    const sLaidOut r = LayOut(info, width, height);
    return fCRect(ClampCoordinate(r.x), ClampCoordinate(r.y), ClampCoordinate(r.x + r.w),
                  ClampCoordinate(r.y + r.h));
}

error CWidget::RecalcLayout(int32_t update)
{
    const WidgetLayoutInfo& info = mLayout;
    int64_t pw = 0;
    int64_t ph = 0;
    if (mParent) {
        pw = mParent->Width();
        ph = mParent->Height();
    } else if (info.HasAnyMode()) {
        // A root is placed in pixels only.
        return kNoErr;
    }

    const sLaidOut laid = LayOut(info, pw, ph);
    int64_t x = laid.x;
    int64_t y = laid.y;
    int64_t right = x + laid.w;
    int64_t bottom = y + laid.h;
    if (mParent && mStayInParent) {
        int64_t dx = StayInParentShift(x, right, pw, info.xCentred);
        int64_t dy = StayInParentShift(y, bottom, ph, info.yCentred);
        x += dx;
        right += dx;
        y += dy;
        bottom += dy;
    }
    const fCRect newRect(ClampCoordinate(x), ClampCoordinate(y), ClampCoordinate(right),
                         ClampCoordinate(bottom));

    if (newRect == mRect) {
        if (update)
            Update();
        return kNoErr;
    }

    const fCRect oldRect = mRect;
    const fCRect oldDrawn = mDrawnBounds;
    const bool plain = IsPlain();
    if (plain && mVisible)
        InvalidateSelf(0);

    mRect = newRect;
    const bool sameSize = newRect.Width() == oldRect.Width() && newRect.Height() == oldRect.Height();
    if (sameSize) {
        mDrawnBounds += fCPoint(newRect.left - oldRect.left, newRect.top - oldRect.top);
    } else {
        mDrawnBounds = newRect;
        if (error err = OnSize())
            return err;
        if (error err = UpdateAllEffects())
            return err;
        for (int32_t i = 0; i < GetChildCount(); ++i)
            if (CWidget* child = GetChild(i))
                if (error err = child->RecalcLayout(0))
                    return err;
    }

    if (mVisible) {
        if (plain)
            InvalidateSelf(0);
        if (mBlitOnMove && sameSize) {
            if (error err = ScrollRect(oldRect, Position()))
                return err;
            // Only the parts of the effects outside the widget need drawing anew.
            CRegion edges;
            if (error err = edges.AddRect(oldDrawn))
                return err;
            if (error err = edges.AddRect(mDrawnBounds))
                return err;
            if (error err = edges.SubtractRect(oldRect))
                return err;
            if (error err = edges.SubtractRect(mRect))
                return err;
            for (const fCRect& r : edges)
                InvalidateParentRect(r, 0);
        } else if (!plain) {
            if (HasArea(oldDrawn))
                InvalidateParentRect(oldDrawn, 0);
            if (HasArea(mDrawnBounds))
                InvalidateParentRect(mDrawnBounds, 0);
        }
        if (HasArea(oldRect))
            NotifyEffectsOfChange(this, oldRect);
        if (HasArea(mRect))
            NotifyEffectsOfChange(this, mRect);
    }

    if (error err = OnRectChanged())
        return err;
    if (update)
        Update();
    return kNoErr;
}

error CWidget::OnSize()
{
    return kNoErr;
}

error CWidget::OnRectChanged()
{
    return kNoErr;
}

// ---- size and position setters ------------------------------------------------------------

error CWidget::SetSize(int32_t width, int32_t height, int32_t update)
{
    mLayout.width = float(width);
    mLayout.widthRelative = mLayout.widthInset = 0;
    mLayout.height = float(height);
    mLayout.heightRelative = mLayout.heightInset = 0;
    return LayOutResized(update);
}

error CWidget::SetWidth(int32_t width, int32_t update)
{
    mLayout.width = float(width);
    mLayout.widthRelative = mLayout.widthInset = 0;
    return LayOutResized(update);
}

error CWidget::SetHeight(int32_t height, int32_t update)
{
    mLayout.height = float(height);
    mLayout.heightRelative = mLayout.heightInset = 0;
    return LayOutResized(update);
}

// The end of the size setters: the widget is invalidated even when nothing moved.
error CWidget::LayOutResized(int32_t update)
{
    if (error err = RecalcLayout(0))
        return err;
    Invalidate(0);
    if (update)
        Update();
    return kNoErr;
}

error CWidget::SetPosition(int32_t x, int32_t y, int32_t update)
{
    mLayout.x = float(x);
    mLayout.y = float(y);
    mLayout.xRelative = mLayout.yRelative = 0;
    mLayout.xCentred = mLayout.yCentred = 0;
    return RecalcLayout(update);
}

error CWidget::SetXPosition(int32_t x, int32_t update)
{
    mLayout.x = float(x);
    mLayout.xRelative = mLayout.xCentred = 0;
    return RecalcLayout(update);
}

error CWidget::SetYPosition(int32_t y, int32_t update)
{
    mLayout.y = float(y);
    mLayout.yRelative = mLayout.yCentred = 0;
    return RecalcLayout(update);
}

error CWidget::OffsetPosition(int32_t dx, int32_t dy, int32_t update)
{
    return SetPosition(mRect.left + dx, mRect.top + dy, update);
}

// ---- coordinate conversions --------------------------------------------------------------

void CWidget::LocalToParent(fCPoint& point) const
{
    point += Position();
}

void CWidget::LocalToParent(fCRect& rect) const
{
    rect += Position();
}

void CWidget::ParentToLocal(fCPoint& point) const
{
    point = point - Position();
}

void CWidget::ParentToLocal(fCRect& rect) const
{
    rect -= Position();
}

// Root coordinates are the root's local coordinates: its own position never counts.
void CWidget::LocalToRoot(fCPoint& point) const
{
    if (mParent) {
        LocalToParent(point);
        mParent->LocalToRoot(point);
    }
}

void CWidget::LocalToRoot(fCRect& rect) const
{
    if (mParent) {
        LocalToParent(rect);
        mParent->LocalToRoot(rect);
    }
}

void CWidget::RootToLocal(fCPoint& point) const
{
    if (mParent) {
        mParent->RootToLocal(point);
        ParentToLocal(point);
    }
}

void CWidget::RootToLocal(fCRect& rect) const
{
    if (mParent) {
        mParent->RootToLocal(rect);
        ParentToLocal(rect);
    }
}

// The screen conversions climb like the root ones; the window root takes the last step.
void CWidget::LocalToScreen(fCPoint& point) const
{
    if (mParent) {
        LocalToParent(point);
        mParent->LocalToScreen(point);
    }
}

void CWidget::LocalToScreen(fCRect& rect) const
{
    if (mParent) {
        LocalToParent(rect);
        mParent->LocalToScreen(rect);
    }
}

void CWidget::ScreenToLocal(fCPoint& point) const
{
    if (mParent) {
        mParent->ScreenToLocal(point);
        ParentToLocal(point);
    }
}

void CWidget::ScreenToLocal(fCRect& rect) const
{
    if (mParent) {
        mParent->ScreenToLocal(rect);
        ParentToLocal(rect);
    }
}

// ---- hit tests ----------------------------------------------------------------------------

int32_t CWidget::OpaquePixel(fCPoint&)
{
    return mOpaqueThreshold != 0;
}

error CWidget::GetAlpha(CImage8*)
{
    return kNoErr;
}

void CWidget::FindWidgetAtPoint(CWidget*& result, fCPoint& point)
{
    if (!mVisible || !mActive || !ContainsPoint(point))
        return;
    fCPoint local = point - Position();
    for (int32_t i = 0; i < GetChildCount() && !result; ++i)
        if (CWidget* child = GetChild(i))
            child->FindWidgetAtPoint(result, local);
    if (!result && OpaquePixel(local))
        result = this;
}

CWidget* CWidget::GetWidgetAt(fCPoint& point)
{
    if (!mVisible || !mActive || !fCRect(0, 0, Width(), Height()).Contains(point))
        return nullptr;
    for (int32_t i = 0; i < GetChildCount(); ++i) {
        CWidget* child = GetChild(i);
        if (!child)
            continue;
        fCPoint childPoint = point - child->Position();
        if (CWidget* found = child->GetWidgetAt(childPoint))
            return found;
    }
    return OpaquePixel(point) ? this : nullptr;
}
