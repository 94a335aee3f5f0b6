// The layer-transform previews: the pending transform of a layer (in transform
// mode, see CCanvasLayerTransform.cpp) or of the whole canvas, while the transform
// panel is shown.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Core/CWorkerPool.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CCanvasHost.h"
#include "painting/canvas/CCanvasViewHost.h"
#include "painting/cells/CPaintCellMap.h"
#include "painting/layers/CLayer.h"
#include "platform/LargeMemory.h"

namespace {

constexpr float kTwoPi = 6.2831855f;

// A new image of the size, or null.
CImage* NewImage(int32_t width, int32_t height)
{
    auto* image = new CImage;
    if (image->Create(width, height) != kNoErr || !image->IsAllocated()) {
        delete image;
        return nullptr;
    }
    return image;
}

// What a preview picture shows of a paint layer: nothing, paint and paper, its
// paint alone (a moved layer: its paper stays in place), or its paper alone.
enum class eShown
{
    kHidden,
    kShown,
    kPaintOnly,
    kPaperOnly,
};

} // namespace

void CCanvas::DropTransformPreview()
{
    delete mPreviewBelow;
    delete mPreviewMoved;
    delete mPreviewAbove;
    mPreviewBelow = mPreviewMoved = mPreviewAbove = nullptr;
}

error CCanvas::MakeTransformPreview(int32_t target)
{
    DropTransformPreview();
    CVL3Renderer* renderer = GetRenderer();
    const int32_t count = mLayers.GetLayerCount();
    if (!renderer || !mDisplayImage || target < 0 || target >= count || mTransformKept.count == 0)
        return kNoErr;
    // The moved entries: the layer, or the group from its end marker to its header.
    int32_t first = target;
    if (mLayers.GetLayer(target)->GetKind() != kLayerKindPaint) {
        first = mLayers.FindGroupEnd(target);
        if (first < 0)
            return kNoErr;
    }
    bool paintAbove = false;
    for (int32_t i = target + 1; i < count && !paintAbove; ++i)
        paintAbove = mLayers.GetLayer(i)->GetKind() == kLayerKindPaint;
    // The pictures take the memory of two or three displays; without it the cells
    // move at each preview as before.
    const int64_t bytes = int64_t(mWidth) * mHeight * 4 * (paintAbove ? 3 : 2);
    const int64_t available = platform::AvailableMemoryBytes();
    if (available >= 0 && bytes > available / 2)
        return kNoErr;
    CImage* below = NewImage(mWidth, mHeight);
    CImage* moved = below ? NewImage(mWidth, mHeight) : nullptr;
    CImage* above = moved && paintAbove ? NewImage(mWidth, mHeight) : nullptr;
    if (!moved || (paintAbove && !above)) {
        delete below;
        delete moved;
        delete above;
        return kNoErr;
    }

    // Each picture is a render of the whole canvas with some paint layers hidden; the
    // layers' visibility, paper and cells are put back after, and the layer previews
    // are not asked to change for it.
    struct sSaved
    {
        CLayer* layer;
        int32_t visible;
        float paper;
    };
    std::vector<sSaved> saved;
    for (int32_t i = 0; i < count; ++i)
        if (CLayer* layer = mLayers.GetLayer(i)->GetKind() == kLayerKindPaint
                                ? dynamic_cast<CLayer*>(mLayers.GetLayer(i))
                                : nullptr)
            saved.push_back({layer, layer->IsVisible(), layer->GetPaperOpacity()});
    const int32_t layersChanged = gLayerPreviewSettings.layersChanged;
    std::vector<int32_t> emptied;
    auto render = [&](CImage* image, int32_t layerArg, auto shownOf) {
        size_t k = 0;
        for (int32_t i = 0; i < count; ++i) {
            if (mLayers.GetLayer(i)->GetKind() != kLayerKindPaint)
                continue;
            const sSaved& s = saved[k++];
            eShown shown = shownOf(i);
            // A layer without paper shows nothing under the others.
            if (shown == eShown::kPaperOnly && !(s.paper > 0.0f))
                shown = eShown::kHidden;
            if (shown == eShown::kPaperOnly)
                emptied.push_back(i);
            s.layer->SetVisible(shown == eShown::kHidden ? 0 : s.visible);
            s.layer->SetPaperOpacity(shown == eShown::kPaintOnly ? 0.0f : s.paper);
            if (shown == eShown::kPaperOnly)
                s.layer->GetCellMap()->DeleteTiles();
        }
        // The renderer reads the visibility the groups give each entry.
        mLayers.UpdateLayerGroups();
        sRenderCanvas canvas = GetRenderCanvas();
        canvas.onlyCurrentChanged = 0;
        return renderer->RenderRegion(image, canvas, 1, layerArg, nullptr);
    };
    error err = render(below, kRenderAllLayers, [&](int32_t i) {
        return i < first ? eShown::kShown : i <= target ? eShown::kPaperOnly : eShown::kHidden;
    });
    // The emptied layers' cells back as they were kept.
    for (const sKeptPaint& kept : mTransformKept)
        if (std::find(emptied.begin(), emptied.end(), kept.index) != emptied.end())
            if (error copyErr =
                    static_cast<CLayer*>(mLayers.GetLayer(kept.index))->GetCellMap()->CopyFrom(*kept.cells);
                copyErr && !err)
                err = copyErr;
    if (!err)
        err = render(moved, kRenderAllLayers - 1, [&](int32_t i) {
            return i >= first && i <= target ? eShown::kPaintOnly : eShown::kHidden;
        });
    if (!err && above)
        err = render(above, kRenderAllLayers - 1,
                     [&](int32_t i) { return i > target ? eShown::kShown : eShown::kHidden; });
    for (const sSaved& s : saved) {
        s.layer->SetVisible(s.visible);
        s.layer->SetPaperOpacity(s.paper);
    }
    mLayers.UpdateLayerGroups();
    gLayerPreviewSettings.layersChanged = layersChanged;
    if (err) {
        delete below;
        delete moved;
        delete above;
        return err;
    }
    mPreviewBelow = below;
    mPreviewMoved = moved;
    mPreviewAbove = above;
    return kNoErr;
}

error CCanvas::ShowTransformPreview(const sLayerTransform& transform)
{
    if (!mPreviewBelow || !mDisplayImage || mDisplayImage->GetWidth() != mWidth ||
        mDisplayImage->GetHeight() != mHeight || mPreviewBelow->GetWidth() != mWidth ||
        mPreviewBelow->GetHeight() != mHeight)
        return kNoErr;
    CImNav display(mDisplayImage), below(mPreviewBelow), moved(mPreviewMoved);
    CImNav above(mPreviewAbove);
    if (!display.IsLocked() || !below.IsLocked() || !moved.IsLocked() || (mPreviewAbove && !above.IsLocked()))
        return kErrOutOfMemory;
    const bool withAbove = mPreviewAbove != nullptr;
    const int32_t width = mWidth, height = mHeight;
    // The source point of each pixel, as LayerTransformSource gives it, stepped
    // along the row: each pixel shows the moved picture's pixel its cell comes from
    // at OK (but where rounding puts a point on a cell's very edge).
    const double angle = -double(transform.rotation) * double(kTwoPi);
    const double scale = transform.scale > 0.0f ? double(transform.scale) : 1.0;
    const double mirrorX = transform.flipH ? -1.0 : 1.0, mirrorY = transform.flipV ? -1.0 : 1.0;
    const double c = std::cos(angle) / scale, s = std::sin(angle) / scale;
    const double cx = double(width) * 0.5, cy = double(height) * 0.5;
    auto rows = [&](int32_t begin, int32_t end) {
        for (int32_t y = begin; y < end; ++y) {
            const CPixel* under = below.Row(y);
            const CPixel* over = withAbove ? above.Row(y) : nullptr;
            CPixel* out = display.Row(y);
            const double py = double(y) + 0.5 - cy - double(transform.offset.y);
            const double px = 0.5 - cx - double(transform.offset.x);
            double sx = cx + mirrorX * (px * c - py * s), sy = cy + mirrorY * (px * s + py * c);
            const double stepX = mirrorX * c, stepY = mirrorY * s;
            for (int32_t x = 0; x < width; ++x, sx += stepX, sy += stepY) {
                CPixel p = under[x];
                if (sx >= 0.0 && sy >= 0.0 && sx < double(width) && sy < double(height)) {
                    const CPixel m = moved.Row(int32_t(sy))[int32_t(sx)];
                    const uint32_t alpha = m.GetAlpha();
                    if (alpha == 0xFF)
                        p = m;
                    else if (alpha != 0)
                        BlendPixelOver(p, m);
                }
                if (over) {
                    const uint32_t alpha = over[x].GetAlpha();
                    if (alpha == 0xFF)
                        p = over[x];
                    else if (alpha != 0)
                        BlendPixelOver(p, over[x]);
                }
                out[x] = p;
            }
        }
    };
    ParallelRows(height, rows, MinRowsForWidth(width));
    // The whole display now holds the preview.
    ClearDisplayStale();
    ++mWholeChanges;
    return kNoErr;
}

fCRPoint CCanvas::DragToCanvas(const fCRPoint& drag) const
{
    fCRPoint d = drag;
    d.Rotate(-GetViewAngle() * kTwoPi);
    if (const float zoom = GetViewZoom(); zoom != 0.0f) {
        d.x /= zoom;
        d.y /= zoom;
    }
    return d;
}

error CCanvas::RenderTransformPreview(int32_t target, int32_t redraw)
{
    if (target >= 0) {
        if (error err = PreviewTransformedLayer(target))
            return err;
    } else if (CVL3Renderer* renderer = GetRenderer(); renderer && mDisplayImage) {
        sRenderCanvas canvas = GetRenderCanvas();
        const fCRect whole(0, 0, mWidth, mHeight);
        if (error err = renderer->RenderTransformPreview(mDisplayImage, &canvas, &whole, target, 0))
            return err;
    }
    if (mView)
        mView->InvalidateCanvasRect(fCRect(0, 0, mWidth, mHeight) * mView->GetZoom(), redraw);
    return kNoErr;
}

error CCanvas::ApplyLayerTransform(int64_t)
{
    const int32_t current = mLayers.GetCurrentLayerIndex();
    const error err = RenderTransformPreview(current, 1);
    if (!err && mHost)
        mHost->ShowLayerTransformPanel(current);
    mLayers.SetCurrentLayerIndex(current);
    return err;
}

error CCanvas::PreviewLayerRotation(int32_t target, float rotation)
{
    if (CVL3Renderer* renderer = GetRenderer()) {
        sLayerTransform transform = renderer->GetLayerTransform();
        transform.rotation = rotation;
        renderer->SetLayerTransform(transform);
    }
    return RenderTransformPreview(target, 1);
}

error CCanvas::PreviewLayerScale(int32_t target, float startScale, const fCRPoint& drag)
{
    if (CVL3Renderer* renderer = GetRenderer()) {
        sLayerTransform transform = renderer->GetLayerTransform();
        transform.scale = std::clamp(startScale + DragToCanvas(drag).x / 1000.0f, 0.05f, 20.0f);
        renderer->SetLayerTransform(transform);
    }
    return RenderTransformPreview(target, 1);
}

error CCanvas::PreviewLayerOffset(int32_t target, const fCRPoint& startOffset, const fCRPoint& drag)
{
    if (CVL3Renderer* renderer = GetRenderer()) {
        sLayerTransform transform = renderer->GetLayerTransform();
        transform.offset = startOffset + DragToCanvas(drag);
        renderer->SetLayerTransform(transform);
    }
    return RenderTransformPreview(target, 1);
}
