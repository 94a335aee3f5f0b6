// Strokes guided by stencils: a stroke that starts inside a guiding stencil moves to
// the nearest outside edge of the guide mask, and its later points slide along that
// edge toward the pointer. Everything here works in window pixels on the guide mask.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Widgets/CWidget.h"
#include "painting/canvas/CCanvas.h"
#include "painting/view/CCanvasView.h"
#include "stencils/CFrisketWidget.h"
#include "stencils/CVL3FrisketManager.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr uint8_t kInside = 128;
// Where a stroke goes when no outside pixel exists: far off every canvas.
constexpr float kSentinel = -10000.0f;
constexpr float kRulerLimit = 1e8f;
constexpr float kFarAway = 1e20f;

// Toward zero; NaN and values beyond the 32-bit range land far outside any mask.
int32_t TruncPixel(float v)
{
    if (!(v > -1e9f && v < 1e9f))
        return INT32_MIN;
    return int32_t(v);
}

float Distance2(const fCRPoint& a, float x, float y)
{
    const float dx = a.x - x, dy = a.y - y;
    return dx * dx + dy * dy;
}

// A ruler's long edges in window pixels, the trigonometry done once per search.
struct sRulerFrame
{
    fCRect rect;
    fCRPoint centre;
    float cosA = 1.0f, sinA = 0.0f;
    float halfLength = 0.0f, halfThickness = 0.0f;

    float EdgeDistance(const fCRPoint& p, bool clampToLength) const
    {
        if (p.x < float(rect.left) || p.x > float(rect.right) || p.y < float(rect.top) ||
            p.y > float(rect.bottom))
            return -1.0f;
        return BandDistance(p, clampToLength);
    }

    // As EdgeDistance, over the whole length of the band the ruler's thickness sweeps.
    float BandDistance(const fCRPoint& p, bool clampToLength) const
    {
        // Into the ruler's own frame (turned back by the view's and the ruler's angle).
        const float dx = p.x - centre.x, dy = p.y - centre.y;
        const float vx = cosA * dx + sinA * dy;
        const float vy = -sinA * dx + cosA * dy;
        if ((clampToLength && std::fabs(vx) > halfLength) || std::fabs(vy) > halfThickness)
            return -1.0f;
        const float ey = vy < 0.0f ? -halfThickness : halfThickness;
        const float ex = cosA * vx - sinA * ey + centre.x;
        const float eyw = sinA * vx + cosA * ey + centre.y;
        return Distance2(p, ex, eyw);
    }
};

constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Eight bytes all 128 or more.
bool AllInside8(const uint8_t* p)
{
    uint64_t word;
    std::memcpy(&word, p, 8);
    return (word & kHighBits) == kHighBits;
}

// Every byte of the rectangle (edges included) 128 or more.
bool AllInside(const CImNav8& mask, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    for (int32_t y = y0; y <= y1; ++y) {
        const uint8_t* row = mask.Row(y);
        int32_t x = x0;
        for (; x + 8 <= x1 + 1; x += 8)
            if (!AllInside8(row + x))
                return false;
        for (; x <= x1; ++x)
            if (row[x] < kInside)
                return false;
    }
    return true;
}

// Columns known to hold only inside bytes over a range of rows; retry is the column
// from which a new block may be tried after one that was not all inside.
struct sInsideBlock
{
    int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    int32_t retry = 0;

    bool Covers(int32_t x, int32_t from, int32_t to) const
    {
        return x >= x0 && x <= x1 && from >= y0 && to <= y1;
    }
};

bool IsGuidingRuler(const CFrisketWidget* s)
{
    return s && s->GetKind() == kFrisketKindRuler &&
           (s->GetMode() == kFrisketMasksAndGuides || s->GetMode() == kFrisketGuides);
}

sRulerFrame FrameOf(const CVL3FrisketManager& manager, const CFrisketWidget& s)
{
    sRulerFrame frame;
    frame.rect = s.GetRect();
    const float z = manager.GetZoom();
    frame.halfThickness = std::max(z * s.GetScale() * 65.0f, 2.0f) / 2.0f;
    frame.halfLength = std::max(z * s.GetScale() * s.GetLength(), 10.0f) / 2.0f;
    fCRPoint half(0.0f, 0.0f);
    if (const CCanvas* canvas = manager.GetCanvas())
        half = fCRPoint(float(canvas->GetWidth()) / 2.0f, float(canvas->GetHeight()) / 2.0f);
    frame.centre = manager.CanvasToViewPoint(s.GetCentre() + half);
    const float a = (manager.GetViewAngle() + s.GetRotation()) * kTwoPi;
    frame.cosA = std::cos(a);
    frame.sinA = std::sin(a);
    return frame;
}

// Near and Far of the refine table: how far into a pixel the edge lies from a
// neighbour d brighter than it.
float Near(int32_t d)
{
    return d <= 128 ? 0.5f : float(d - 128) / 256.0f;
}

float Far(int32_t d)
{
    return d <= 128 ? 0.5f : 1.0f - float(d - 128) / 256.0f;
}

// The offset along one axis from the lower (L) and upper (R) neighbour of byte v;
// a missing neighbour is passed as -1.
float EdgeOffset(int32_t l, int32_t v, int32_t r)
{
    if (l < 0) {
        if (r < 0)
            return 0.5f;
        return r < v ? 0.5f + float(v - r) / 256.0f : Far(r - v);
    }
    if (l > v) {
        if (r < 0)
            return Near(l - v);
        if (r > v)
            return 0.5f;
        const float b = Near(l - v);
        return b + (1.0f - b) * float(v - r) / 128.0f;
    }
    if (r < 0)
        return 0.5f - float(v - l) / 256.0f;
    if (r < v)
        return 0.5f + float(l - r) / 128.0f;
    return Far(r - v) * (1.0f - float(v - l) / 128.0f);
}

} // namespace

CImage8* CVL3FrisketManager::GuidingMask() const
{
    if (!mCanvas || !CanvasViewWidget() || !mView || !mGuideMask)
        return nullptr;
    if (mGuideMask->GetWidth() <= 0 || mGuideMask->GetHeight() <= 0)
        return nullptr;
    return mGuideMask;
}

fCRPoint CVL3FrisketManager::CanvasToWindow(const fCRPoint& point) const
{
    fCRPoint p = point;
    CanvasView()->CanvasToView(p);
    // The canvas maps into its own widget; the mask covers the stencils' view.
    fCPoint from(0, 0), to(0, 0);
    CanvasViewWidget()->LocalToRoot(from);
    mView->LocalToRoot(to);
    return {p.x + float(from.x - to.x) + 0.5f, p.y + float(from.y - to.y) + 0.5f};
}

fCRPoint CVL3FrisketManager::WindowToCanvas(const fCRPoint& point) const
{
    fCPoint origin(0, 0);
    mView->LocalToRoot(origin);
    fCRPoint p(point.x - 0.5f + float(origin.x), point.y - 0.5f + float(origin.y));
    if (const CCanvasView* view = CanvasView())
        view->ViewToCanvas(p);
    return p;
}

float CVL3FrisketManager::RulerEdgeDistance(const CFrisketWidget* s, const fCRPoint& p,
                                            bool clampToLength) const
{
    if (!IsGuidingRuler(s))
        return -1.0f;
    return FrameOf(*this, *s).EdgeDistance(p, clampToLength);
}

void CVL3FrisketManager::RefineEdgePoint(fCRPoint& p, const CImNav8& mask)
{
    const int32_t x = TruncPixel(p.x), y = TruncPixel(p.y);
    const int32_t w = mask.mWidth, h = mask.mHeight;
    if (x < 0 || y < 0 || x >= w || y >= h)
        return;
    const uint8_t* row = mask.Row(y);
    const int32_t v = row[x];
    if (v >= kInside)
        return;
    const int32_t left = x > 0 ? row[x - 1] : -1;
    const int32_t right = x < w - 1 ? row[x + 1] : -1;
    const int32_t above = y > 0 ? mask.Row(y - 1)[x] : -1;
    const int32_t below = y < h - 1 ? mask.Row(y + 1)[x] : -1;
    p = fCRPoint(float(x) + EdgeOffset(left, v, right), float(y) + EdgeOffset(above, v, below));
}

void CVL3FrisketManager::SnapStrokeStart(fCRPoint& point)
{
    CImage8* mask = GuidingMask();
    if (!mask)
        return;
    CImNav8 nav(mask);
    if (nav.IsLocked())
        SnapStart(point, nav);
}

void CVL3FrisketManager::SnapStart(fCRPoint& point, const CImNav8& mask)
{
    fCRPoint best(kSentinel, kSentinel);
    const fCRPoint q = CanvasToWindow(point);
    mLastSnapped = q;
    const int32_t w = mask.mWidth, h = mask.mHeight;
    const int32_t ix = TruncPixel(q.x), iy = TruncPixel(q.y);
    if (ix < 0 || iy < 0 || ix >= w || iy >= h || mask.Row(iy)[ix] < kInside)
        return;

    // Inside a ruler the search skips the band beyond its ends, so the stroke lands on
    // one of its long edges; of several rulers the one with the nearest long edge.
    sRulerFrame ruler;
    bool haveRuler = false;
    float nearest = kRulerLimit;
    for (const CFrisketWidget* s : mStencils) {
        if (!s->IsVisible())
            continue;
        const float d = RulerEdgeDistance(s, q, true);
        if (d >= 0.0f && d < nearest) {
            nearest = d;
            haveRuler = true;
            ruler = FrameOf(*this, *s);
        }
    }

    // Square rings around the start, one pixel wider each time, until the best
    // distance found is below what any further ring could offer.
    float bestD = kFarAway;
    bool found = false, stop = false;
    int32_t k = 0;
    int32_t x0 = ix - 1, x1 = ix + 1, y0 = iy - 1, y1 = iy + 1;
    auto consider = [&](int32_t x, int32_t y, uint8_t value) {
        if (value >= kInside)
            return;
        // The band beyond the ruler's ends is skipped over its whole length, not only
        // within the ruler's rectangle, so a start near an end cannot slip past it.
        if (haveRuler && ruler.BandDistance(fCRPoint(float(x), float(y)), false) >= 0.0f)
            return;
        found = true;
        const float d = Distance2(q, float(x), float(y));
        if (d < bestD) {
            bestD = d;
            best = fCRPoint(float(x), float(y));
        }
    };
    // Inside bytes never count, so runs of them are passed over in words, and a ring's
    // columns are passed over while a block of the next 64 columns is known inside.
    auto scanRow = [&](int32_t y, int32_t from, int32_t to) {
        const uint8_t* row = mask.Row(y);
        for (int32_t x = from; x <= to;) {
            if (x + 8 <= to + 1 && AllInside8(row + x)) {
                x += 8;
                continue;
            }
            consider(x, y, row[x]);
            ++x;
        }
    };
    sInsideBlock leftBlock, rightBlock;
    auto scanColumn = [&](int32_t x, int32_t from, int32_t to, sInsideBlock& block, int32_t outward) {
        if (block.Covers(x, from, to))
            return;
        // Near rings cost little one by one; blocks pay off once the rings are wide.
        if (k >= 8 && (outward < 0 ? x <= block.retry : x >= block.retry)) {
            const int32_t bx0 = outward < 0 ? std::max(x - 63, 0) : x;
            const int32_t bx1 = outward < 0 ? x : std::min(x + 63, w - 1);
            const int32_t by0 = std::max(from - 64, 0), by1 = std::min(to + 64, h - 1);
            if (AllInside(mask, bx0, by0, bx1, by1)) {
                block = sInsideBlock{bx0, by0, bx1, by1, block.retry};
                return;
            }
            block.retry = x + 64 * outward;
        }
        for (int32_t y = from; y <= to; ++y)
            consider(x, y, mask.Row(y)[x]);
    };
    leftBlock.retry = INT32_MAX;
    rightBlock.retry = INT32_MIN;
    for (;;) {
        for (int32_t pass = 0; pass < 2; ++pass) {
            const int32_t y = pass ? y1 : y0;
            if (y >= 0 && y < h)
                scanRow(y, std::max(x0, 0), std::min(x1, w - 1));
            const int32_t x = pass ? x1 : x0;
            if (x >= 0 && x < w)
                scanColumn(x, std::max(y0, 0), std::min(y1, h - 1), pass ? rightBlock : leftBlock,
                           pass ? 1 : -1);
        }
        --x0;
        ++x1;
        --y0;
        ++y1;
        if (found && bestD < float(k) * float(k))
            stop = true;
        ++k;
        if ((y0 < 0 && x0 < 0 && y1 >= h && x1 >= w) || (found && stop))
            break;
    }
    if (found)
        RefineEdgePoint(best, mask);
    mLastSnapped = best;
    point = WindowToCanvas(best);
}

error CVL3FrisketManager::SnapStrokeSegment(const fCRPoint& next, fCArray<fCRPoint>& path)
{
    CImage8* image = GuidingMask();
    if (!image)
        return kNoErr;
    CImNav8 mask(image);
    if (!mask.IsLocked())
        return kNoErr;
    const int32_t w = mask.mWidth, h = mask.mHeight;
    int32_t ix = TruncPixel(mLastSnapped.x), iy = TruncPixel(mLastSnapped.y);
    if (ix < 0 || iy < 0 || ix >= w || iy >= h)
        return kNoErr;
    if (mask.Row(iy)[ix] >= kInside) {
        // The stroke's last point lies inside a stencil now (one moved under it): it
        // starts again from the nearest edge.
        fCRPoint p = WindowToCanvas(mLastSnapped);
        SnapStart(p, mask);
        return path.Add(p);
    }

    const int32_t appendedBefore = path.count;
    const fCRPoint t = CanvasToWindow(next);
    float bestD = Distance2(t, mLastSnapped.x, mLastSnapped.y);
    // Each step moves to the neighbour whose edge point is nearest the pointer, as long
    // as that brings it closer; bestD strictly decreases, so the walk ends.
    for (;;) {
        const int32_t x0 = std::max(ix - 1, 0), x1 = std::min(ix + 1, w - 1);
        const int32_t y0 = std::max(iy - 1, 0), y1 = std::min(iy + 1, h - 1);
        bool found = false, touching = false;
        fCRPoint best;
        for (int32_t y = y0; y <= y1; ++y) {
            const uint8_t* row = mask.Row(y);
            for (int32_t x = x0; x <= x1; ++x) {
                if (x == ix && y == iy)
                    continue;
                if (row[x] >= kInside) {
                    touching = true;
                    continue;
                }
                fCRPoint r{float(x), float(y)};
                RefineEdgePoint(r, mask);
                const float d = Distance2(t, r.x, r.y);
                if (d < bestD) {
                    best = r;
                    bestD = d;
                    ix = x;
                    iy = y;
                    found = true;
                }
            }
        }
        if (!found) {
            if (path.count > appendedBefore)
                return kNoErr;
            if (touching)
                return path.Add(WindowToCanvas(mLastSnapped));
            mLastSnapped = t;
            return path.Add(next);
        }
        if (touching) {
            mLastSnapped = best;
            if (error err = path.Add(WindowToCanvas(best)))
                return err;
        }
    }
}
