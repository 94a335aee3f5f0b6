// The upright view of a large canvas zoomed far out. Averaging every display pixel
// of each view pixel's box would render the whole canvas to show a window of it;
// instead each view pixel averages a few places spread over its box, and only
// those pixels are rendered (each exactly as the whole render has it). The work
// and the buffers then follow the window, not the canvas. Nearer zooms, smaller
// canvases and every reader of the picture (export, saving, printing) keep the
// display as it was.
#include <algorithm>
#include <memory>
#include <vector>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Core/CWorkerPool.h"
#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Images/CImNav.h"
#include "painting/canvas/CCanvas.h"
#include "painting/render/CVL3Renderer.h"
#include "painting/view/CCanvasView.h"

namespace {

// Canvases of more pixels than this are drawn from samples when zoomed out far
// enough; tests lower it.
int64_t gSampledViewMinimum = int64_t(4096) * 4096;
// View rows whose samples are made at a time.
constexpr int32_t kSampledBandRows = 64;

int32_t TileCount(int32_t cells)
{
    return (cells + kDisplayTile - 1) / kDisplayTile;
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
    if (mAngle != 0.0f || !(mZoom > 0.0f) ||
        int64_t(mCanvas.GetWidth()) * mCanvas.GetHeight() <= gSampledViewMinimum)
        return false;
    return RoundHalfAway(65536.0f / mZoom) >= int64_t(kSampledViewBox) << 16;
}

error CCanvasView::DrawViewSampled(CImage* target, const fCRect& rect)
{
    const int32_t canvasWidth = mCanvas.GetWidth(), canvasHeight = mCanvas.GetHeight();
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
    const int32_t x0 = std::clamp(view.left, left, left + width),
                  x1 = std::clamp(view.right, left, left + width);
    const int32_t y0 = std::clamp(view.top, top, top + height),
                  y1 = std::clamp(view.bottom, top, top + height);

    // Around the canvas: the desk and the shadow, as the upright drawing lays them.
    auto drawDesk = [&](int32_t begin, int32_t end) {
        for (int32_t j = begin; j < end; ++j) {
            CPixel* row = out.Row(j);
            const int32_t y = top + j;
            const bool rowInView = y >= y0 && y < y1;
            for (int32_t i = 0; i < width; ++i) {
                const int32_t x = left + i;
                if (rowInView && x >= x0 && x < x1)
                    continue;
                CPixel p = mDeskColour;
                if (deskImage) {
                    const int32_t w = deskNav.mWidth, h = deskNav.mHeight;
                    TintPixel(p, deskNav.Row(((y % h) + h) % h)[((x % w) + w) % w], mDeskColour);
                }
                if (const uint32_t weight = GetShadowWeight(x, y))
                    LerpPixelColour(p, weight, mShadowColour);
                row[i] = p;
            }
        }
    };
    ParallelRows(height, drawDesk, MinRowsForWidth(width));
    if (x0 >= x1 || y0 >= y1)
        return DrawTracingOverlay(out, left, top);

    constexpr int32_t n = kSampledViewPlaces;
    const int64_t step = RoundHalfAway(65536.0f / mZoom);
    const int32_t columnCount = (x1 - x0) * n;
    std::vector<int32_t> columns(static_cast<size_t>(columnCount)),
        columnTile(static_cast<size_t>(columnCount));
    for (int32_t x = x0; x < x1; ++x)
        SampledViewPlaces(step, x - view.left, canvasWidth, mFlipH, &columns[size_t(x - x0) * n]);
    for (int32_t i = 0; i < columnCount; ++i)
        columnTile[size_t(i)] = columns[size_t(i)] / kDisplayTile;
    std::vector<int32_t> rows(size_t(kSampledBandRows) * n);
    // Kept from one drawing to the next (the view draws on one thread).
    static thread_local std::vector<CPixel> samples;
    samples.resize(size_t(columnCount) * rows.size());
    CVL3Renderer* renderer = mCanvas.GetRenderer();
    const uint8_t* staleTiles = mCanvas.GetDisplayStaleTiles().data;
    // A suspended renderer draws nothing: the display shows as it stands.
    const bool render = renderer && !renderer->IsSuspended();
    const int32_t tilesX = TileCount(canvasWidth);

    for (int32_t band = y0; band < y1; band += kSampledBandRows) {
        const int32_t bandEnd = std::min(band + kSampledBandRows, y1);
        const int32_t rowCount = (bandEnd - band) * n;
        for (int32_t y = band; y < bandEnd; ++y)
            SampledViewPlaces(step, y - view.top, canvasHeight, mFlipV, &rows[size_t(y - band) * n]);
        // Rendered tiles hold the render already; any waiting one asks for the samples.
        bool waiting = false;
        for (int32_t r = 0; r < rowCount && !waiting; ++r) {
            const uint8_t* stale = staleTiles + ptrdiff_t(rows[size_t(r)] / kDisplayTile) * tilesX;
            for (int32_t i = 0; i < columnCount && !waiting; ++i)
                waiting = stale[columnTile[size_t(i)]] != 0;
        }
        if (waiting && render) {
            if (error err = renderer->RenderSamples(samples.data(), columnCount, mCanvas.GetRenderCanvas(),
                                                    kRenderAllLayers, columns.data(), columnCount,
                                                    rows.data(), rowCount))
                return err;
        } else {
            for (int32_t r = 0; r < rowCount; ++r) {
                const int32_t y = rows[size_t(r)];
                const uint8_t* stale = staleTiles + ptrdiff_t(y / kDisplayTile) * tilesX;
                const CPixel* from = display.Row(y);
                CPixel* to = &samples[size_t(r) * size_t(columnCount)];
                // Without a renderer a waiting tile is clear.
                for (int32_t i = 0; i < columnCount; ++i)
                    to[i] = !renderer && stale[columnTile[size_t(i)]] ? CPixel(0u) : from[columns[size_t(i)]];
            }
        }
        // Each view pixel is the plain average of its samples' colours, opaque.
        for (int32_t y = band; y < bandEnd; ++y) {
            CPixel* row = out.Row(y - top) + (x0 - left);
            const CPixel* first = &samples[size_t(y - band) * n * size_t(columnCount)];
            for (int32_t x = 0; x < x1 - x0; ++x) {
                uint32_t red = 0, green = 0, blue = 0;
                for (int32_t k = 0; k < n; ++k)
                    for (int32_t m = 0; m < n; ++m) {
                        const CPixel q = first[size_t(k) * size_t(columnCount) + size_t(x) * n + m];
                        red += q.GetRed(), green += q.GetGreen(), blue += q.GetBlue();
                    }
                row[x] =
                    CPixel(0xFF000000u | (red / (n * n)) << 16 | (green / (n * n)) << 8 | blue / (n * n));
            }
        }
    }
    return DrawTracingOverlay(out, left, top);
}
