// The view of a large canvas zoomed far out, upright or turned. Averaging every
// display pixel of each view pixel's box would render the whole canvas to show a
// window of it; instead each view pixel averages a few places spread over its box,
// and only those pixels are rendered (each exactly as the whole render has it). The
// work and the buffers then follow the window, not the canvas. What is drawn is
// kept until the view moves or the canvas changes under it, so a redraw, a stroke
// or a scroll costs what changed. Nearer zooms, smaller canvases and every reader
// of the picture (export, saving, printing) keep the display as it was.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Core/CWorkerPool.h"
#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Images/CImNav.h"
#include "painting/canvas/CCanvas.h"
#include "painting/render/CVL3Renderer.h"
#include "painting/view/CCanvasView.h"
#include "painting/view/ShadowProfile.h"

namespace {

// Canvases of more pixels than this are drawn from samples when zoomed out far
// enough; tests lower it.
int64_t gSampledViewMinimum = int64_t(4096) * 4096;
// View rows whose samples are made at a time.
constexpr int32_t kSampledBandRows = 32;

constexpr double kTwoPi = 6.2831855;
constexpr int32_t kPlaceCount = CCanvasView::kSampledViewPlaces * CCanvasView::kSampledViewPlaces;

int32_t TileCount(int32_t cells)
{
    return (cells + kDisplayTile - 1) / kDisplayTile;
}

// The turned view's inverse transform for a key, as the turned drawing makes it.
struct sTurn
{
    double c = 1.0, s = 0.0, zoom = 1.0, fx = 1.0, fy = 1.0;
    int64_t boxStep = 0, boxSide = 1;

    explicit sTurn(const sSampledViewKey& key)
    {
        const double a = -double(key.angle * float(kTwoPi));
        c = std::cos(a);
        s = std::sin(a);
        zoom = key.zoom;
        fx = key.flipH ? -1.0 : 1.0;
        fy = key.flipV ? -1.0 : 1.0;
        boxStep = std::llround(65536.0 / zoom);
        boxSide = std::max<int64_t>(boxStep >> 16, 1);
    }
};

// The places of view pixel (u, v) (placement-relative) under key, row by row.
void PlacesOf(const sSampledViewKey& key, const sTurn& turn, int32_t u, int32_t v, int32_t* xs, int32_t* ys)
{
    constexpr int32_t n = CCanvasView::kSampledViewPlaces;
    if (key.angle == 0.0f) {
        const int64_t step = RoundHalfAway(65536.0f / key.zoom);
        int32_t columns[n], rows[n];
        CCanvasView::SampledViewPlaces(step, u, key.canvasWidth, key.flipH, columns);
        CCanvasView::SampledViewPlaces(step, v, key.canvasHeight, key.flipV, rows);
        for (int32_t k = 0; k < n; ++k)
            for (int32_t m = 0; m < n; ++m) {
                xs[k * n + m] = columns[m];
                ys[k * n + m] = rows[k];
            }
        return;
    }
    // The box's centre from the pixel centre's offset to the placement's centre (the
    // image's centre lies at size / 2 − 0.5), then the box the turned drawing takes.
    const double du = u + 0.5 - double(key.viewWidth >> 1), dv = v + 0.5 - double(key.viewHeight >> 1);
    const int64_t px = std::llround(
        (key.canvasWidth / 2.0 - 0.5 + (turn.c * du - turn.s * dv) / turn.zoom * turn.fx) * 65536.0);
    const int64_t py = std::llround(
        (key.canvasHeight / 2.0 - 0.5 + (turn.s * du + turn.c * dv) / turn.zoom * turn.fy) * 65536.0);
    const int64_t ax = (px - turn.boxStep / 2 + 32768) >> 16, ay = (py - turn.boxStep / 2 + 32768) >> 16;
    for (int32_t k = 0; k < n; ++k)
        for (int32_t m = 0; m < n; ++m) {
            xs[k * n + m] = int32_t(
                std::clamp<int64_t>(ax + (int64_t(2 * m + 1) * turn.boxSide) / (2 * n), -1, key.canvasWidth));
            ys[k * n + m] = int32_t(std::clamp<int64_t>(ay + (int64_t(2 * k + 1) * turn.boxSide) / (2 * n),
                                                        -1, key.canvasHeight));
        }
}

} // namespace

void CCanvasView::SetSampledViewMinimum(int64_t pixels)
{
    gSampledViewMinimum = pixels < 0 ? int64_t(4096) * 4096 : pixels;
}

void CCanvasView::SampledViewPlaces(int64_t step, int32_t index, int32_t size, int32_t flip, int32_t* places)
{
    // The box of display cells the plain average takes (DrawViewUpright), and the
    // middles of its kSampledViewPlaces equal parts.
    const int32_t a = int32_t(std::clamp<int64_t>((int64_t(index) * step) >> 16, 0, size - 1));
    const int32_t b = int32_t(std::clamp<int64_t>((int64_t(index + 1) * step) >> 16, a + 1, size));
    for (int32_t k = 0; k < kSampledViewPlaces; ++k) {
        const int32_t p = a + int32_t((int64_t(2 * k + 1) * (b - a)) / (2 * kSampledViewPlaces));
        places[k] = flip ? size - 1 - p : p;
    }
}

bool CCanvasView::DrawsSampledView() const
{
    if (!(mZoom > 0.0f) || int64_t(mCanvas.GetWidth()) * mCanvas.GetHeight() <= gSampledViewMinimum)
        return false;
    return RoundHalfAway(65536.0f / mZoom) >= int64_t(kSampledViewBox) << 16;
}

sSampledViewKey CCanvasView::SampledViewKey() const
{
    sSampledViewKey key;
    key.zoom = mZoom;
    key.angle = mAngle;
    key.flipH = mFlipH;
    key.flipV = mFlipV;
    key.viewWidth = mViewRect.Width();
    key.viewHeight = mViewRect.Height();
    key.canvasWidth = mCanvas.GetWidth();
    key.canvasHeight = mCanvas.GetHeight();
    CVL3Renderer* renderer = mCanvas.GetRenderer();
    key.lighting = renderer ? renderer->GetLighting() : 0;
    key.wholeChanges = mCanvas.GetWholeChanges();
    key.renderer = renderer;
    return key;
}

void CCanvasView::SampledViewCells(int32_t x, int32_t y, int32_t* xs, int32_t* ys) const
{
    const sSampledViewKey key = SampledViewKey();
    PlacesOf(key, sTurn(key), x - mViewRect.left, y - mViewRect.top, xs, ys);
}

void CCanvasView::SampledCanvasChanged(const fCRect& zoomedRect)
{
    if (!mSampled.keyed || mSampled.area.IsEmpty())
        return;
    const sSampledViewKey& key = mSampled.key;
    if (!(SampledViewKey() == key) || !(key.zoom > 0.0f)) {
        mSampled.Drop();
        return;
    }
    // The canvas cells the rectangle came from (each edge was scaled and rounded),
    // two more each side for the light, which reads the neighbours' heights.
    const double z = key.zoom;
    const double cl = std::floor((zoomedRect.left - 1.0) / z) - 2,
                 ct = std::floor((zoomedRect.top - 1.0) / z) - 2;
    const double cr = std::ceil((zoomedRect.right + 1.0) / z) + 2,
                 cb = std::ceil((zoomedRect.bottom + 1.0) / z) + 2;
    if (cr <= 0 || cb <= 0 || cl >= key.canvasWidth || ct >= key.canvasHeight)
        return;
    // The view pixels whose places may lie there, then each of them tried.
    const sTurn turn(key);
    double u0, u1, v0, v1;
    if (key.angle == 0.0f) {
        u0 = (key.flipH ? key.canvasWidth - cr : cl) * z, u1 = (key.flipH ? key.canvasWidth - cl : cr) * z;
        v0 = (key.flipV ? key.canvasHeight - cb : ct) * z, v1 = (key.flipV ? key.canvasHeight - ct : cb) * z;
    } else {
        u0 = v0 = 1e18, u1 = v1 = -1e18;
        const double g = double(turn.boxSide) + 2;
        for (const double X : {cl - g, cr + g})
            for (const double Y : {ct - g, cb + g}) {
                const double a = (X - key.canvasWidth / 2.0 + 0.5) * z * turn.fx;
                const double b = (Y - key.canvasHeight / 2.0 + 0.5) * z * turn.fy;
                const double u = turn.c * a + turn.s * b - 0.5 + (key.viewWidth >> 1);
                const double v = -turn.s * a + turn.c * b - 0.5 + (key.viewHeight >> 1);
                u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
            }
    }
    const fCRect& area = mSampled.area;
    const int32_t ua = int32_t(std::clamp(std::floor(u0) - 3, double(area.left), double(area.right)));
    const int32_t ub = int32_t(std::clamp(std::ceil(u1) + 3, double(area.left), double(area.right)));
    const int32_t va = int32_t(std::clamp(std::floor(v0) - 3, double(area.top), double(area.bottom)));
    const int32_t vb = int32_t(std::clamp(std::ceil(v1) + 3, double(area.top), double(area.bottom)));
    int32_t xs[kPlaceCount], ys[kPlaceCount];
    for (int32_t v = va; v < vb; ++v)
        for (int32_t u = ua; u < ub; ++u) {
            uint8_t& valid = mSampled.valid[mSampled.Index(u, v)];
            if (!valid)
                continue;
            PlacesOf(key, turn, u, v, xs, ys);
            for (int32_t k = 0; k < kPlaceCount && valid; ++k)
                if (xs[k] >= cl && xs[k] < cr && ys[k] >= ct && ys[k] < cb)
                    valid = 0;
        }
}

error CCanvasView::DrawViewSampled(CImage* target, const fCRect& rect)
{
    CImNav out(target, rect);
    CImNav display(mCanvas.GetDisplayBuffer());
    CImNav deskNav(mDeskImage);
    if (!out.IsLocked() || !display.IsLocked())
        return kErrOutOfMemory;
    if (out.IsEmpty() || display.IsEmpty())
        return kNoErr;
    const bool deskImage = deskNav.IsLocked() && !deskNav.IsEmpty();
    const fCPoint origin = target->GetOrigin();
    const int32_t left = out.mClip.left - origin.x, top = out.mClip.top - origin.y;
    const int32_t width = out.mWidth, height = out.mHeight;
    const fCRect view = mViewRect;
    const bool turned = mAngle != 0.0f;
    auto deskAt = [&](int32_t x, int32_t y) {
        CPixel p = mDeskColour;
        if (deskImage) {
            const int32_t w = deskNav.mWidth, h = deskNav.mHeight;
            TintPixel(p, deskNav.Row(((y % h) + h) % h)[((x % w) + w) % w], mDeskColour);
        }
        return p;
    };

    // The view pixels with samples: those of the placement upright, every one turned
    // (its box may reach the canvas), placement-relative.
    fCRect needed(left, top, left + width, top + height);
    if (!turned && !needed.Intersect(view))
        needed = fCRect(0, 0, 0, 0);
    needed -= fCPoint(view.left, view.top);

    if (!needed.IsEmpty()) {
        // Kept over the window and what this drawing needs.
        fCRect covered = needed;
        if (mViewWidget)
            covered.Union(fCRect(fCPoint(0, 0), GetViewSize()) - fCPoint(view.left, view.top));
        const sSampledViewKey key = SampledViewKey();
        mSampled.Prepare(key, covered);
        if (error err = SampleMissing(key, needed))
            return err;
    }

    if (!turned) {
        const int32_t x0 = std::clamp(view.left, left, left + width),
                      x1 = std::clamp(view.right, left, left + width);
        const int32_t y0 = std::clamp(view.top, top, top + height),
                      y1 = std::clamp(view.bottom, top, top + height);
        // Around the canvas: the desk and the shadow, as the upright drawing lays them.
        auto drawRows = [&](int32_t begin, int32_t end) {
            for (int32_t j = begin; j < end; ++j) {
                CPixel* row = out.Row(j);
                const int32_t y = top + j;
                const bool rowInView = y >= y0 && y < y1;
                for (int32_t i = 0; i < width; ++i) {
                    const int32_t x = left + i;
                    if (rowInView && x >= x0 && x < x1)
                        continue;
                    CPixel p = deskAt(x, y);
                    if (const uint32_t weight = GetShadowWeight(x, y))
                        LerpPixelColour(p, weight, mShadowColour);
                    row[i] = p;
                }
                if (rowInView && x0 < x1)
                    std::copy_n(&mSampled.pixels[mSampled.Index(x0 - view.left, y - view.top)], x1 - x0,
                                row + (x0 - left));
            }
        };
        ParallelRows(height, drawRows, MinRowsForWidth(width));
        return DrawTracingOverlay(out, left, top);
    }

    // Turned: each pixel's samples over the desk and the shadow by the part of them
    // on the canvas, as the turned drawing lays its boxes.
    const double a = -double(mAngle * float(kTwoPi));
    const double c = std::cos(a), s = std::sin(a);
    const double cx = double((view.left + view.right) >> 1), cy = double((view.top + view.bottom) >> 1);
    const double dx = left + 0.5 - cx, dy = top + 0.5 - cy;
    const int64_t shadowRightX = std::llround(c * 65536.0), shadowRightY = std::llround(s * 65536.0);
    const int64_t shadowStartX = std::llround((cx + c * dx - s * dy - mShadowRect.left) * 65536.0 - 32768.0);
    const int64_t shadowStartY = std::llround((cy + s * dx + c * dy - mShadowRect.top) * 65536.0 - 32768.0);
    auto drawRows = [&](int32_t begin, int32_t end) {
        for (int32_t j = begin; j < end; ++j) {
            CPixel* row = out.Row(j);
            const CPixel* kept = &mSampled.pixels[mSampled.Index(left - view.left, top + j - view.top)];
            const int64_t sx = shadowStartX - shadowRightY * j, sy = shadowStartY + shadowRightX * j;
            for (int32_t i = 0; i < width; ++i) {
                const CPixel sample = kept[i];
                if (sample.GetAlpha() == 255) {
                    row[i] = sample;
                    continue;
                }
                CPixel p = deskAt(left + i, top + j);
                const uint32_t weight =
                    uint32_t((uint64_t(ProfileAt(mShadowProfileX, sx + shadowRightX * i)) *
                              ProfileAt(mShadowProfileY, sy + shadowRightY * i)) >>
                             24);
                if (weight)
                    LerpPixelColour(p, weight, mShadowColour);
                LerpPixelColour(p, sample);
                row[i] = p;
            }
        }
    };
    ParallelRows(height, drawRows, MinRowsForWidth(width));
    return DrawTracingOverlay(out, left, top);
}

error CCanvasView::SampleMissing(const sSampledViewKey& key, const fCRect& needed)
{
    CImNav display(mCanvas.GetDisplayBuffer());
    if (!display.IsLocked())
        return kErrOutOfMemory;
    const sTurn turn(key);
    const bool turned = key.angle != 0.0f;
    const int32_t canvasWidth = key.canvasWidth, canvasHeight = key.canvasHeight;
    CVL3Renderer* renderer = mCanvas.GetRenderer();
    const uint8_t* staleTiles = mCanvas.GetDisplayStaleTiles().data;
    // A suspended renderer draws nothing: the display shows as it stands, and what
    // is drawn from it is not kept.
    const bool render = renderer && !renderer->IsSuspended();
    const int32_t tilesX = TileCount(canvasWidth);
    const int32_t rowWidth = needed.right - needed.left;

    // Kept from one drawing to the next (the view draws on one thread).
    static thread_local std::vector<int32_t> pixels, xs, ys, renderXs, renderYs, renderAt;
    static thread_local std::vector<CPixel> samples, rendered;
    for (int32_t band = needed.top; band < needed.bottom; band += kSampledBandRows) {
        const int32_t bandEnd = std::min(band + kSampledBandRows, needed.bottom);
        // The band's pixels still to make, and their places.
        pixels.clear();
        for (int32_t v = band; v < bandEnd; ++v) {
            const uint8_t* valid = &mSampled.valid[mSampled.Index(needed.left, v)];
            for (int32_t i = 0; i < rowWidth; ++i)
                if (!valid[i])
                    pixels.push_back((v - needed.top) * rowWidth + i);
        }
        if (pixels.empty())
            continue;
        const size_t placeCount = pixels.size() * kPlaceCount;
        xs.resize(placeCount);
        ys.resize(placeCount);
        samples.resize(placeCount);
        renderXs.clear();
        renderYs.clear();
        renderAt.clear();
        // The buffers are this thread's: the workers reach them through pointers.
        const int32_t* const todo = pixels.data();
        int32_t* const placeX = xs.data();
        int32_t* const placeY = ys.data();
        auto placeRows = [&](int32_t begin, int32_t end) {
            for (int32_t p = begin; p < end; ++p) {
                const int32_t v = needed.top + todo[p] / rowWidth, u = needed.left + todo[p] % rowWidth;
                PlacesOf(key, turn, u, v, placeX + ptrdiff_t(p) * kPlaceCount,
                         placeY + ptrdiff_t(p) * kPlaceCount);
            }
        };
        ParallelRows(int32_t(pixels.size()), placeRows, 4096);
        // Rendered tiles hold the render already; a waiting one asks the renderer.
        for (size_t k = 0; k < placeCount; ++k) {
            const int32_t x = xs[k], y = ys[k];
            if (x < 0 || y < 0 || x >= canvasWidth || y >= canvasHeight) {
                samples[k] = CPixel(0u);
                continue;
            }
            const bool stale = staleTiles[ptrdiff_t(y / kDisplayTile) * tilesX + x / kDisplayTile] != 0;
            if (stale && render) {
                renderXs.push_back(x);
                renderYs.push_back(y);
                renderAt.push_back(int32_t(k));
            } else {
                // Without a renderer a waiting tile is clear.
                samples[k] = !renderer && stale ? CPixel(0u) : display.Row(y)[x];
            }
        }
        if (!renderAt.empty()) {
            rendered.resize(renderAt.size());
            if (error err =
                    renderer->RenderPoints(rendered.data(), mCanvas.GetRenderCanvas(), kRenderAllLayers,
                                           renderXs.data(), renderYs.data(), int32_t(renderAt.size())))
                return err;
            for (size_t k = 0; k < renderAt.size(); ++k)
                samples[size_t(renderAt[k])] = rendered[k];
        }
        // Upright, each view pixel is the plain average of its samples' colours,
        // opaque; turned, weighted by their alphas, its alpha the part on the canvas.
        for (size_t p = 0; p < pixels.size(); ++p) {
            const CPixel* q = &samples[p * kPlaceCount];
            CPixel result;
            if (!turned) {
                uint32_t red = 0, green = 0, blue = 0;
                for (int32_t k = 0; k < kPlaceCount; ++k)
                    red += q[k].GetRed(), green += q[k].GetGreen(), blue += q[k].GetBlue();
                result = CPixel(0xFF000000u | (red / kPlaceCount) << 16 | (green / kPlaceCount) << 8 |
                                blue / kPlaceCount);
            } else {
                uint32_t alpha = 0, red = 0, green = 0, blue = 0;
                for (int32_t k = 0; k < kPlaceCount; ++k) {
                    const uint32_t qa = q[k].GetAlpha();
                    alpha += qa;
                    red += qa * q[k].GetRed(), green += qa * q[k].GetGreen(), blue += qa * q[k].GetBlue();
                }
                result = alpha == 0 ? CPixel(0u)
                                    : CPixel((alpha / kPlaceCount) << 24 | (red / alpha) << 16 |
                                             (green / alpha) << 8 | blue / alpha);
            }
            const int32_t v = needed.top + pixels[p] / rowWidth, u = needed.left + pixels[p] % rowWidth;
            const size_t index = mSampled.Index(u, v);
            mSampled.pixels[index] = result;
            mSampled.valid[index] = render || !renderer ? 1 : 0;
            ++mSampled.made;
        }
    }
    return kNoErr;
}
