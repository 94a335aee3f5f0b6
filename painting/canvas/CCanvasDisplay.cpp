// The display image rendered on demand: a render of the whole canvas marks every
// display tile as waiting, and a tile is rendered when the view shows it or a reader
// asks for it. A large painting then costs what is shown, not what it declares; the
// stroke mask and the second half image are made when first used.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Fennik/Images/CImNav.h"
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CCanvasViewHost.h"

namespace {

int32_t TileCount(int32_t cells)
{
    return (cells + kDisplayTile - 1) / kDisplayTile;
}

// A new image of the size with zeroed pixels, or null.
template <typename Image>
Image* NewClearImage(int32_t width, int32_t height)
{
    Image* image = new Image;
    if (image && (image->Create(width, height) != kNoErr || !image->IsAllocated())) {
        delete image;
        image = nullptr;
    }
    return image;
}

// Zeroes the pixels of rect (right and bottom exclusive) of a 32-bit image.
void ClearPixels(CImage& image, const fCRect& rect)
{
    void* base = nullptr;
    if (image.Lock(&base) != kNoErr || !base)
        return;
    const int32_t stride = image.GetRowBytes();
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        std::memset(static_cast<uint8_t*>(base) + ptrdiff_t(y) * stride + ptrdiff_t(rect.left) * 4, 0,
                    size_t(rect.right - rect.left) * 4);
    image.Unlock();
}

// Sets canvas to render the whole of rect (right and bottom exclusive), each row
// spanning it; the spans are sized here and must outlive the render.
void RenderWholeRect(sRenderCanvas& canvas, const fCRect& rect, std::vector<int32_t>& spanMin,
                     std::vector<int32_t>& spanMax)
{
    const size_t rows = size_t(rect.bottom - rect.top);
    spanMin.assign(rows, rect.left);
    spanMax.assign(rows, rect.right - 1);
    canvas.firstRow = rect.top;
    canvas.lastRow = rect.bottom - 1;
    canvas.firstColumn = rect.left;
    canvas.lastColumn = rect.right - 1;
    canvas.spanMin = spanMin.data();
    canvas.spanMax = spanMax.data();
    canvas.spanRow0 = rect.top;
}

} // namespace

CImage* CCanvas::GetDisplayImage()
{
    const fCRect whole(0, 0, mWidth, mHeight);
    CVL3Renderer* renderer = GetRenderer();
    if (mTransformLayer == kNoTransform || !renderer || renderer->IsSuspended() || !mDisplayImage)
        return GetDisplayImage(whole);
    // The painting as it stands, without the pending move, which the display shows
    // again when next drawn.
    sRenderCanvas canvas = GetRenderCanvas();
    canvas.moved = nullptr;
    std::vector<int32_t> spanMin, spanMax;
    RenderWholeRect(canvas, whole, spanMin, spanMax);
    renderer->RenderRegion(mDisplayImage, canvas, 0, kRenderAllLayers, nullptr);
    MarkDisplayStale();
    return mDisplayImage;
}

CImage* CCanvas::GetDisplayImage(const fCRect& needed)
{
    RenderStale(needed);
    return mDisplayImage;
}

error CCanvas::GetDisplayRows(CImage* band, int32_t top)
{
    if (!band || !mDisplayImage || band->GetDepth() != 32 || band->GetWidth() < mWidth || top < 0 ||
        top >= mHeight)
        return kErrBadParam;
    const int32_t bottom = int32_t(std::min<int64_t>(int64_t(top) + band->GetHeight(), mHeight));
    CVL3Renderer* renderer = GetRenderer();
    // A suspended renderer draws nothing: the band gets the display as it stands.
    const bool render = renderer && !renderer->IsSuspended();
    // The display shows a pending move that the painting has not made: every tile is
    // rendered without it.
    const bool moving = mTransformLayer != kNoTransform;
    const int32_t tilesX = TileCount(mWidth);
    std::vector<int32_t> spanMin, spanMax;
    {
        CImNav from(mDisplayImage);
        CImNav to(band);
        if (!from.IsLocked() || !to.IsLocked())
            return kErrOutOfMemory;
        spanMin.assign(size_t(bottom - top), 0x7FFFFFFF);
        spanMax.assign(size_t(bottom - top), -1);
        for (int32_t y = top; y < bottom; ++y) {
            const uint8_t* stale = mDisplayStale.data + ptrdiff_t(y / kDisplayTile) * tilesX;
            CPixel* out = to.Row(y - top);
            for (int32_t tx = 0; tx < tilesX; ++tx) {
                const int32_t x0 = tx * kDisplayTile, x1 = std::min(x0 + kDisplayTile, mWidth);
                if (!render || (!stale[tx] && !moving)) {
                    if (stale[tx] && !renderer)
                        std::fill(out + x0, out + x1, CPixel(0u));
                    else
                        std::memcpy(static_cast<void*>(out + x0), from.Row(y) + x0, size_t(x1 - x0) * 4);
                    continue;
                }
                spanMin[size_t(y - top)] = std::min(spanMin[size_t(y - top)], x0);
                spanMax[size_t(y - top)] = x1 - 1;
            }
        }
    }
    // The waiting tiles of the band's rows as a dirty region.
    int32_t first = -1, last = -1, left = mWidth, right = -1;
    for (int32_t y = top; y < bottom; ++y)
        if (spanMin[size_t(y - top)] <= spanMax[size_t(y - top)]) {
            first = first < 0 ? y : first;
            last = y;
            left = std::min(left, spanMin[size_t(y - top)]);
            right = std::max(right, spanMax[size_t(y - top)]);
        }
    if (first < 0)
        return kNoErr;
    sRenderCanvas canvas = GetRenderCanvas();
    canvas.firstRow = first;
    canvas.lastRow = last;
    canvas.firstColumn = left;
    canvas.lastColumn = right;
    canvas.spanMin = spanMin.data();
    canvas.spanMax = spanMax.data();
    canvas.spanRow0 = top;
    canvas.bandTop = top;
    canvas.moved = nullptr;
    return renderer->RenderRegion(band, canvas, 0, kRenderAllLayers, nullptr);
}

CImage* CCanvas::GetHalfImageB()
{
    if (!mHalfImageB && mHalfImageA)
        mHalfImageB = NewClearImage<CImage>(mHalfImageA->GetWidth(), mHalfImageA->GetHeight());
    return mHalfImageB;
}

CImage8* CCanvas::GetStrokeMask()
{
    if (!mStrokeMask && mDisplayImage)
        mStrokeMask = NewClearImage<CImage8>(mWidth, mHeight);
    return mStrokeMask;
}

void CCanvas::MarkDisplayStale()
{
    std::fill(mDisplayStale.data, mDisplayStale.data + mDisplayStale.count, uint8_t(1));
    mStaleTiles = int32_t(mDisplayStale.count);
    ++mWholeChanges;
}

void CCanvas::ClearDisplayStale()
{
    std::fill(mDisplayStale.data, mDisplayStale.data + mDisplayStale.count, uint8_t(0));
    mStaleTiles = 0;
}

error CCanvas::RenderStale(const fCRect& rectIn)
{
    if (mStaleTiles == 0 || !mDisplayImage)
        return kNoErr;
    const fCRect rect(std::max(rectIn.left, 0), std::max(rectIn.top, 0), std::min(rectIn.right, mWidth),
                      std::min(rectIn.bottom, mHeight));
    if (rect.left >= rect.right || rect.top >= rect.bottom)
        return kNoErr;
    CVL3Renderer* renderer = GetRenderer();
    // A suspended renderer draws nothing: the tiles keep waiting.
    if (renderer && renderer->IsSuspended())
        return kNoErr;
    const int32_t tilesX = TileCount(mWidth), tilesY = TileCount(mHeight);
    const int32_t tx0 = rect.left / kDisplayTile, tx1 = (rect.right - 1) / kDisplayTile;
    const int32_t ty0 = rect.top / kDisplayTile, ty1 = (rect.bottom - 1) / kDisplayTile;

    // The repaint keeps the state of the layers other than the current one over what
    // it renders, so that the next stroke finds it made.
    sRenderCanvas repaint = GetRenderCanvas();
    repaint.keepLayers = 1;
    // Everything waiting and everything asked for: one render of the whole canvas.
    if (mStaleTiles == tilesX * tilesY && tx0 == 0 && ty0 == 0 && tx1 == tilesX - 1 && ty1 == tilesY - 1) {
        if (!renderer)
            mDisplayImage->Clear();
        else if (error err = renderer->RenderRegion(mDisplayImage, repaint, 1, kRenderAllLayers, nullptr))
            return err;
        ClearDisplayStale();
        return kNoErr;
    }

    // Each band of tile rows from its first waiting tile to its last, as a dirty region.
    std::vector<int32_t> spanMin, spanMax;
    for (int32_t ty = ty0; ty <= ty1; ++ty) {
        uint8_t* row = mDisplayStale.data + ptrdiff_t(ty) * tilesX;
        int32_t first = -1, last = -1;
        for (int32_t tx = tx0; tx <= tx1; ++tx)
            if (row[tx]) {
                first = first < 0 ? tx : first;
                last = tx;
            }
        if (first < 0)
            continue;
        const fCRect band(first * kDisplayTile, ty * kDisplayTile,
                          std::min((last + 1) * kDisplayTile, mWidth),
                          std::min((ty + 1) * kDisplayTile, mHeight));
        if (!renderer) {
            ClearPixels(*mDisplayImage, band);
        } else {
            sRenderCanvas canvas = repaint;
            RenderWholeRect(canvas, band, spanMin, spanMax);
            if (error err = renderer->RenderRegion(mDisplayImage, canvas, 0, kRenderAllLayers, nullptr))
                return err;
            // Nothing changes between the bands: the next one adds to what this one kept.
            repaint.onlyCurrentChanged = 1;
        }
        for (int32_t tx = first; tx <= last; ++tx)
            if (row[tx]) {
                row[tx] = 0;
                --mStaleTiles;
            }
    }
    return kNoErr;
}

bool CCanvas::ShownCells(const fCRect* viewRect, fCRect& shown) const
{
    // A view drawn from samples renders its own pixels.
    if (!mView || (!viewRect && !mView->HasViewWidget()) || mView->DrawsSampledView())
        return false;
    const fCRect local = viewRect ? *viewRect : fCRect(fCPoint(0, 0), mView->GetViewSize());
    if (local.left >= local.right || local.top >= local.bottom)
        return false;
    // The canvas cells under the area's corners bound what it shows, turned or not;
    // one cell more on each side for the rounding of the zoom.
    float left = 0, top = 0, right = 0, bottom = 0;
    const fCRPoint corners[4] = {{float(local.left), float(local.top)},
                                 {float(local.right), float(local.top)},
                                 {float(local.left), float(local.bottom)},
                                 {float(local.right), float(local.bottom)}};
    for (int32_t i = 0; i < 4; ++i) {
        fCRPoint p = corners[i];
        mView->LocalToCanvas(p);
        left = i ? std::min(left, p.x) : p.x;
        right = i ? std::max(right, p.x) : p.x;
        top = i ? std::min(top, p.y) : p.y;
        bottom = i ? std::max(bottom, p.y) : p.y;
    }
    const auto cell = [](float v) { return v == v ? int32_t(std::clamp(v, -1.0e9f, 1.0e9f)) : 0; };
    shown = fCRect(cell(left) - 1, cell(top) - 1, cell(right) + 2, cell(bottom) + 2);
    return true;
}

error CCanvas::RenderShown(const fCRect* viewRect)
{
    fCRect shown;
    if (mStaleTiles == 0 || !ShownCells(viewRect, shown))
        return kNoErr;
    return RenderStale(shown);
}

error CCanvas::KeepShownLayers()
{
    CVL3Renderer* renderer = GetRenderer();
    fCRect shown;
    // Layers too few for kept state would only be rendered again for nothing.
    if (!renderer || renderer->IsSuspended() || !renderer->HoldsLayerCache() || !mDisplayImage ||
        !ShownCells(nullptr, shown) || !shown.Intersect(fCRect(0, 0, mWidth, mHeight)))
        return kNoErr;
    // The shown cells rendered again over the state kept for the new current layer: the
    // pixels stay as they are, and the next stroke finds the state made. Nothing but the
    // choice of layer has changed since the last render.
    std::vector<int32_t> spanMin, spanMax;
    sRenderCanvas canvas = GetRenderCanvas();
    RenderWholeRect(canvas, shown, spanMin, spanMax);
    canvas.onlyCurrentChanged = 1;
    canvas.keepLayers = 1;
    return renderer->RenderRegion(mDisplayImage, canvas, 0, kRenderAllLayers, nullptr);
}

error CCanvas::RenderCanvasRequest()
{
    MarkDisplayStale();
    return RenderShown();
}
