// The canvas's drop shadow and the areas it asks its widget to redraw.
#include <algorithm>
#include <cmath>

#include "Fennik/Images/CRegion.h"
#include "Fennik/Widgets/CWidget.h"
#include "painting/view/CCanvasView.h"

namespace {

// mAngle counts whole turns, so this factor gives the rotation calls their angle: a quarter turn,
// 0.25, becomes 1.5707964.
constexpr float kTwoPi = 6.2831855f;
// How many horizontal strips stand in for a turned rectangle. More strips follow its slanted sides
// more closely but add more rectangles to the region.
constexpr int32_t kRegionBands = 10;

// The shift drops the half pixel, so a span of 0 to 5 has its centre at 2, not 2.5.
// InvalidateCanvasRect and RectToViewRegion both turn about this point and must agree on it.
fCRPoint CentreOf(const fCRect& r)
{
    return fCRPoint(float((r.left + r.right) >> 1), float((r.top + r.bottom) >> 1));
}

// The falloff of one side: weights[i] = round(exp(−(3.5 / s · i)² / 2) · full) on
// the e entries at each end, full in the middle.
void BuildProfile(uint32_t* weights, int32_t count, float size, uint32_t full)
{
    const float s = std::max(0.5f, size * 3.5f);
    const int32_t e = std::min(RoundHalfAway(size * 3.5f), (count + 1) / 2);
    std::fill(weights, weights + count, full);
    // Writes outwards from the middle to both ends at once, i = 0 being the full weight. With size
    // 2 and count 20, s and e are 7, so entry 13 + i mirrors entry 6 - i, and the outermost (i =
    // 6, t = 3) gets about 1.1% of full. The cap on e keeps the two halves from overwriting each
    // other; for an odd count they meet on the one middle entry.
    for (int32_t i = 0; i < e; ++i) {
        const float t = 3.5f / s * float(i);
        const uint32_t w = uint32_t(std::lround(std::exp(-t * t / 2.0f) * float(full)));
        weights[count - e + i] = w;
        weights[e - 1 - i] = w;
    }
}

} // namespace

// Places the shadow in the unturned space of mViewRect, rebuilds its profiles if they are marked
// dirty, then invalidates canvas and shadow together. Whatever changes the width or height of the
// view has to set mShadowDirty first, or the profiles keep their old lengths.
void CCanvasView::UpdateShadow(int32_t redraw)
{
    if (mViewRect.Width() <= 0 || mViewRect.Height() <= 0)
        return;
    fCRPoint offset(mShadowOffset);
    // Turned back by the canvas's angle because RectToViewRegion later turns the whole rectangle
    // forward; the shadow thus keeps its direction on screen while the canvas turns.
    offset.Rotate(-mAngle * kTwoPi);
    // The margin is shorter than the falloff of 3.5 times the size. With size 10 the rectangle
    // grows by 24 on each side and the falloff is 35 long, so its inner 11 pixels lie within the
    // offset canvas area.
    const int32_t m = int32_t(mShadowSize * 2.4f);
    mShadowRect = mViewRect + fCPoint(offset);
    mShadowRect =
        fCRect(mShadowRect.left - m, mShadowRect.top - m, mShadowRect.right + m, mShadowRect.bottom + m);

    const int32_t w = mShadowRect.Width(), h = mShadowRect.Height();
    if (mShadowDirty && w >= 1 && h >= 1) {
        // On failure mShadowDirty stays set, so the next call tries the profiles again.
        if (!mShadowProfileX.Resize(uint32_t(w), 0) || !mShadowProfileY.Resize(uint32_t(h), 0)) {
            mShadowRect = mViewRect;
            return;
        }
        BuildProfile(mShadowProfileX.data, w, mShadowSize, 65536);
        // Only the vertical profile carries the colour's alpha, so the product of the two counts
        // it once. Alpha 255 gives a peak of 65535, and GetShadowWeight turns 65536 * 65535 >> 24
        // back into 255.
        BuildProfile(mShadowProfileY.data, h, mShadowSize, mShadowColour.GetAlpha() * 257u);
        mShadowDirty = 0;
    }
    mViewAndShadowRect = mViewRect | mShadowRect;
    InvalidateViewRect(mViewAndShadowRect, 0);
    if (redraw)
        UpdateMainRoot();
}

// Takes a place in the same unturned space as mShadowRect and answers the shadow's alpha there, 0
// to 255. The bounds come from the profiles' own lengths, so profiles not yet built answer 0.
uint32_t CCanvasView::GetShadowWeight(int32_t x, int32_t y) const
{
    const int32_t col = x - mShadowRect.left, row = y - mShadowRect.top;
    if (col < 0 || row < 0 || uint32_t(col) >= mShadowProfileX.count ||
        uint32_t(row) >= mShadowProfileY.count)
        return 0;
    return uint32_t((uint64_t(mShadowProfileX.data[col]) * mShadowProfileY.data[row]) >> 24);
}

// rect is in view pixels relative to the placement's top-left, before flips and turn; no zoom is
// applied to it here. It is widened, mirrored, moved to the placement, clipped and then turned, in
// that order.
void CCanvasView::InvalidateCanvasRect(const fCRect& rect, int32_t redraw)
{
    // Comes before the early returns, so the change is passed on even when nothing is on screen to
    // redraw.
    SampledCanvasChanged(rect);
    if (mViewRect.IsEmpty() || !mViewWidget)
        return;
    // Scaled, a view pixel is filtered from the cells around its place (bilinear
    // reads the next cell, a box its neighbours' edges): a changed cell reaches a cell's
    // width and a rounded pixel further.
    const int32_t reach = mZoom == 1.0f ? 0 : int32_t(std::ceil(mZoom)) + 1;
    fCRect r(rect.left - reach, rect.top - reach, rect.right + reach, rect.bottom + reach);
    const int32_t vw = mViewRect.Width(), vh = mViewRect.Height();
    // Mirroring swaps the edges so that left stays below right: in a view 100 wide, 10 to 30
    // becomes 70 to 90. It works on placement-relative places and so must precede the shift by
    // mViewRect.
    if (mFlipH)
        r = fCRect(vw - r.right, r.top, vw - r.left, r.bottom);
    if (mFlipV)
        r = fCRect(r.left, vh - r.bottom, r.right, vh - r.top);
    r += fCPoint(mViewRect.left, mViewRect.top);
    if (!r.Intersect(mViewRect))
        return;
    // One box around the four turned corners is invalidated here, unlike the strips of
    // InvalidateViewRect. The box is larger than the turned area but needs no region.
    if (mAngle != 0.0f) {
        const fCRPoint c = CentreOf(mViewRect);
        const float a = mAngle * kTwoPi;
        float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
        for (const fCRPoint& corner :
             {fCRPoint(float(r.left), float(r.top)), fCRPoint(float(r.right), float(r.top)),
              fCRPoint(float(r.right), float(r.bottom)), fCRPoint(float(r.left), float(r.bottom))}) {
            fCRPoint p = corner;
            p.RotateAbout(c, a);
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
        const fCRect& area = mViewWidget->GetRect();
        const float w1 = float(area.Width() - 1), h1 = float(area.Height() - 1);
        r = fCRect(RoundHalfAway(std::clamp(minX - 0.5f, 0.0f, w1)),
                   RoundHalfAway(std::clamp(minY - 0.5f, 0.0f, h1)),
                   RoundHalfAway(std::clamp(maxX + 1.0f, 0.0f, w1)),
                   RoundHalfAway(std::clamp(maxY + 1.0f, 0.0f, h1)));
    }
    mViewWidget->InvalidateLocalRect(r, 0);
    if (redraw)
        UpdateMainRoot();
}

// Turns rect about the view's centre, not its own, and fills region with one rectangle per strip.
// A nonzero outer makes the strips cover the turned shape; zero keeps them inside it. Without a
// widget the region is left empty and the answer is still kNoErr; without a turn rect is added
// unclipped.
error CCanvasView::RectToViewRegion(const fCRect& rect, CRegion& region, int32_t outer) const
{
    region.Clear();
    if (!mViewWidget)
        return kNoErr;
    if (mAngle == 0.0f)
        return region.AddRect(rect);
    const fCRPoint c = CentreOf(mViewRect);
    fCRPoint p[4] = {
        fCRPoint(float(rect.left), float(rect.top)), fCRPoint(float(rect.right), float(rect.top)),
        fCRPoint(float(rect.right), float(rect.bottom)), fCRPoint(float(rect.left), float(rect.bottom))};
    float minY = 1e30f, maxY = -1e30f;
    for (fCRPoint& q : p) {
        q.RotateAbout(c, mAngle * kTwoPi);
        minY = std::min(minY, q.y);
        maxY = std::max(maxY, q.y);
    }
    const int32_t height = std::max(mViewWidget->GetRect().Height(), 0);
    const int32_t top = std::clamp(int32_t(std::floor(minY - 0.5f)), 0, height);
    const int32_t bottom = std::clamp(int32_t(std::ceil(maxY + 1.0f)), 0, height);
    // The span [lo, hi] where the rotated outline crosses the line y; false when it
    // does not reach it.
    auto crossing = [&p](float y, float& lo, float& hi) {
        lo = 1e30f, hi = -1e30f;
        for (int32_t i = 0; i < 4; ++i) {
            const fCRPoint& a = p[i];
            const fCRPoint& b = p[(i + 1) & 3];
            if ((y < a.y && y < b.y) || (y > a.y && y > b.y))
                continue;
            // A level edge has no single crossing and would divide by zero, so it contributes both
            // of its ends.
            const float x = a.y == b.y ? std::min(a.x, b.x) : a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
            const float x2 = a.y == b.y ? std::max(a.x, b.x) : x;
            lo = std::min(lo, x), hi = std::max(hi, x2);
        }
        return lo <= hi;
    };
    for (int32_t band = 0; band < kRegionBands; ++band) {
        // Neighbouring strips share the same computed edge, so rounding leaves no gap or overlap:
        // a height of 25 starts with 0 to 2, then 2 to 5. Heights under 10 make some strips empty,
        // which are skipped.
        const int32_t y0 = top + (bottom - top) * band / kRegionBands;
        const int32_t y1 = top + (bottom - top) * (band + 1) / kRegionBands;
        if (y1 <= y0)
            continue;
        float lo0, hi0, lo1, hi1;
        const bool at0 = crossing(float(y0), lo0, hi0);
        const bool at1 = crossing(float(y1), lo1, hi1);
        fCRect r;
        if (outer) {
            float lo = 1e30f, hi = -1e30f;
            if (at0)
                lo = std::min(lo, lo0), hi = std::max(hi, hi0);
            if (at1)
                lo = std::min(lo, lo1), hi = std::max(hi, hi1);
            // A corner between the strip's two lines can stick out further than the outline does
            // on either line, so it has to widen the span too.
            for (const fCRPoint& q : p)
                if (q.y >= float(y0) && q.y <= float(y1))
                    lo = std::min(lo, q.x), hi = std::max(hi, q.x);
            if (lo > hi)
                continue;
            r = fCRect(int32_t(std::floor(lo)) - 1, y0, int32_t(std::ceil(hi)) + 1, y1);
        } else {
            if (!at0 || !at1)
                continue;
            // The shape is convex, so what is inside it on both lines is inside all the way
            // between them. Spans 10.4 to 50.6 and 14.2 to 54.9 give 15 to 50.
            r = fCRect(int32_t(std::ceil(std::max(lo0, lo1))), y0, int32_t(std::floor(std::min(hi0, hi1))),
                       y1);
        }
        if (!r.IsEmpty())
            if (error err = region.AddRect(r))
                return err;
    }
    return kNoErr;
}

// Asks for covering strips, so no edge of the turned rectangle keeps old pixels. If the region
// fails nothing is invalidated, but a requested redraw still runs.
void CCanvasView::InvalidateViewRect(const fCRect& rect, int32_t redraw)
{
    CRegion region;
    if (mViewWidget && RectToViewRegion(rect, region, 1) == kNoErr)
        for (const fCRect& r : region)
            mViewWidget->InvalidateLocalRect(r, 0);
    if (redraw)
        UpdateMainRoot();
}

void CCanvasView::SetShadow(CPixel colour, float size, const fCPoint& offset)
{
    mShadowColour = colour;
    mShadowSize = size;
    mShadowOffset = offset;
    // Has to be set before UpdateShadow, which otherwise keeps the old profiles. With an empty
    // view it stays set until a later call can build them.
    mShadowDirty = 1;
    UpdateShadow(0);
}
