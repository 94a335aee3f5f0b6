// The canvas object: its life, the buffers of a new painting, the dirty spans, the
// render requests, the undo hooks and the replay interface of the undo history.
#include "painting/canvas/CCanvas.h"

#include <algorithm>
#include <cstring>

#include "Fennik/Core/fSinCos.h"
#include "Fennik/Images/CRegion.h"
#include "painting/canvas/CCanvasHost.h"
#include "painting/canvas/CCanvasViewHost.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/canvas/CStencilHost.h"
#include "painting/layers/CLayer.h"
#include "painting/undo/CQLRUndoManager.h"

namespace {

// An empty span has its minimum above its maximum, so a loop from one to the other runs zero times
// and the first widening replaces both. AddDirtySpan with 5..9 on a clean row gives
// min(0x7FFFFFFF, 5) = 5 and max(-1, 9) = 9. The row and column ranges of the whole dirty area use
// the same pair.
constexpr int32_t kCleanMin = 0x7FFFFFFF;
constexpr int32_t kCleanMax = -1;

// The paint layer at index of the list, or null.
CLayer* PaintLayerAt(CLayerManager& layers, int32_t index)
{
    CLayerBase* layer = layers.GetLayer(index);
    // The kind is tested before the cast because the list also holds entries that are not CLayer,
    // such as group headers.
    return layer && layer->GetKind() == kLayerKindPaint ? static_cast<CLayer*>(layer) : nullptr;
}

// A new image of the size in plain memory, or null. Unfilled pixels are left as the
// allocator gives them: the untouched pages of a large one cost no memory.
template <typename Image>
Image* NewImage(int32_t width, int32_t height, bool filled = true)
{
    Image* image = new Image;
    if (!image)
        return nullptr;
    const error err = filled ? image->Create(width, height) : image->CreateUnfilled(width, height);
    // An image that reports no error but holds no pixels counts as a failure too, so callers need
    // only test for null.
    if (err != kNoErr || !image->IsAllocated()) {
        delete image;
        return nullptr;
    }
    return image;
}

} // namespace

// Frees whatever the record still owns: the images of a MakeBuffers that stopped halfway, or those
// of a NewCanvas that failed before TakeBuffers. After TakeBuffers the pointers are null and
// nothing is deleted here.
CCanvas::sBuffers::~sBuffers()
{
    delete display;
    delete halfA;
    delete halfB;
    delete mask;
}

CCanvas::CCanvas() = default;

CCanvas::~CCanvas()
{
    DropTransformSnapshot();
    DeleteBuffers();
    // A pooled tracing image belongs to its pool and must outlive the canvas.
    if (mTracingImage && !mTracingImage->GetPooled())
        delete mTracingImage;
}

error CCanvas::Initialise()
{
    // The bound rule measures rotated rectangles through the sine table, which the
    // application builds at start; a canvas without one builds it here.
    if (gSinCosTable[kSinCosEntries / 4].sin == 0.0f)
        BuildSinCosTable();
    // SetHost passes the undo manager on as well, so the host may be set before or after this
    // call.
    mLayers.SetUndoManager(mHost ? mHost->GetUndoManager() : nullptr);
    return mDefaultGrain.SetSize(4, 4);
}

void CCanvas::SetHost(CCanvasHost* host)
{
    mHost = host;
    mLayers.SetUndoManager(host ? host->GetUndoManager() : nullptr);
}

CVL3Renderer* CCanvas::GetRenderer() const
{
    return mHost ? mHost->GetRenderer() : nullptr;
}

sRenderCanvas CCanvas::GetRenderCanvas()
{
    sRenderCanvas canvas;
    canvas.width = mWidth;
    canvas.height = mHeight;
    // The ranges are inclusive. On a clean canvas the first row is 0x7FFFFFFF and the last is -1,
    // which describes no rows.
    canvas.firstRow = mDirtyTop;
    canvas.lastRow = mDirtyBottom;
    canvas.firstColumn = mDirtyLeft;
    canvas.lastColumn = mDirtyRight;
    // The record borrows the canvas's own arrays and images. It must not be kept across
    // TakeBuffers or DeleteBuffers, which replace them.
    canvas.spanMin = mDirtyMinX.data;
    canvas.spanMax = mDirtyMaxX.data;
    canvas.spanRow0 = 0;
    canvas.auxImage = mHalfImageA;
    canvas.defaultGrain = &mDefaultGrain;
    canvas.floatingMask = mUseScratchLayer;
    // Only the scratch layer needs the mask to exist, so only then does GetStrokeMask make it.
    // Otherwise the pointer goes out as it stands, possibly null, and a plain render allocates no
    // mask.
    canvas.maskImage = mUseScratchLayer ? GetStrokeMask() : mStrokeMask;
    canvas.layers = &mLayers;
    canvas.onlyCurrentChanged = mStrokeRender;
    // In transform mode every render shows the moved layers where the transform puts them.
    if (mTransformLayer != kNoTransform) {
        // The transform is fetched again for each record, so a render follows the renderer's
        // latest one. Without a renderer the last one fetched stays.
        if (CVL3Renderer* renderer = GetRenderer())
            mMovedLayers.transform = renderer->GetLayerTransform();
        canvas.moved = &mMovedLayers;
    }
    return canvas;
}

// ---- buffers ----

error CCanvas::MakeBuffers(int32_t width, int32_t height, sBuffers& buffers)
{
    if (width < 1 || height < 1)
        return kErrObjectCreation;
    // Every size is 64-bit inside the images; the halves round toward zero. The
    // display is rendered before any of it is read, and the renderer writes the part
    // of the half image it uses: both are unfilled. The stroke mask and the second
    // half image are made on first use.
    const int32_t halfWidth = width / 2 + 2;
    const int32_t halfHeight = height / 2 + 2;
    buffers.display = NewImage<CImage>(width, height, false);
    // The half image is tried only once the display exists, so the single test of halfA below
    // catches the failure of either.
    if (buffers.display)
        buffers.halfA = NewImage<CImage>(halfWidth, halfHeight, false);
    if (!buffers.halfA)
        return kErrObjectCreation;
    // Tiles are counted rounding up, so a partial tile at the right or bottom edge has its own
    // flag. A 1000 × 600 canvas has 4 × 3 = 12 tiles.
    const int64_t tiles = int64_t((width + kDisplayTile - 1) / kDisplayTile) *
                          int64_t((height + kDisplayTile - 1) / kDisplayTile);
    if (!buffers.minX.Resize(uint32_t(height), 0) || !buffers.maxX.Resize(uint32_t(height), 0) ||
        !buffers.stale.Resize(uint32_t(tiles), 0))
        return kErrOutOfMemory;
    // Every tile starts as waiting, because the unfilled display holds no picture yet. TakeBuffers
    // relies on this when it sets its count.
    std::fill(buffers.stale.data, buffers.stale.data + tiles, uint8_t(1));
    std::fill(buffers.minX.data, buffers.minX.data + height, kCleanMin);
    std::fill(buffers.maxX.data, buffers.maxX.data + height, kCleanMax);
    return kNoErr;
}

// Makes the record's buffers the canvas's own. DeleteBuffers first leaves every member null or
// empty, so the swaps hand those empty values to the record and its destructor has nothing left to
// free.
void CCanvas::TakeBuffers(sBuffers& buffers)
{
    DeleteBuffers();
    std::swap(mDisplayImage, buffers.display);
    std::swap(mHalfImageA, buffers.halfA);
    std::swap(mHalfImageB, buffers.halfB);
    std::swap(mStrokeMask, buffers.mask);
    std::swap(mDirtyMinX.data, buffers.minX.data);
    std::swap(mDirtyMinX.count, buffers.minX.count);
    std::swap(mDirtyMaxX.data, buffers.maxX.data);
    std::swap(mDirtyMaxX.count, buffers.maxX.count);
    std::swap(mDisplayStale.data, buffers.stale.data);
    std::swap(mDisplayStale.count, buffers.stale.count);
    // The number of flags equals the number of waiting tiles only because MakeBuffers set each
    // flag to 1.
    mStaleTiles = int32_t(mDisplayStale.count);
    // DeleteBuffers has already raised the counter once. Readers may rely on it differing from
    // before, not on the size of the step.
    ++mWholeChanges;
    mDirtyTop = mDirtyLeft = kCleanMin;
    mDirtyBottom = mDirtyRight = kCleanMax;
}

void CCanvas::DeleteBuffers()
{
    delete mDisplayImage;
    delete mHalfImageA;
    delete mHalfImageB;
    delete mStrokeMask;
    // Null pointers make a second call harmless, and TakeBuffers needs them for its swaps.
    mDisplayImage = mHalfImageA = mHalfImageB = nullptr;
    mStrokeMask = nullptr;
    mDirtyMinX.Resize(0, 0);
    mDirtyMaxX.Resize(0, 0);
    mDisplayStale.Resize(0, 0);
    mStaleTiles = 0;
    ++mWholeChanges;
    mDirtyTop = mDirtyLeft = kCleanMin;
    mDirtyBottom = mDirtyRight = kCleanMax;
}

// ---- a new painting ----

error CCanvas::NewCanvas(const CProjectInfo& info)
{
    const int32_t w = info.width;
    const int32_t h = info.height;
    if (!IsCanvasSide(w) || !IsCanvasSide(h))
        return kErrBadParam;
    // The large buffers first: when one cannot be made the canvas stays as it was.
    sBuffers buffers;
    if (error err = MakeBuffers(w, h, buffers))
        return err;
    // The layers are reset while the new buffers still belong to the local record, so an error
    // here frees them and leaves the canvas's buffers and size alone.
    if (error err = mLayers.ResetLayers(info.paper, fCPoint(w, h), IsProxy()))
        return err;
    // The old buffers go here. An error returned further down leaves the new canvas in place.
    TakeBuffers(buffers);
    mWidth = w;
    mHeight = h;

    // The view is placed only after the size is stored, since it can read the size back from the
    // canvas.
    if (mView) {
        mView->PlaceNewView();
        if (error err = mView->AttachNewView())
            return err;
    }

    if (!IsProxy()) {
        mTracingPlacement = kDefaultTracingPlacement;
        error first = kNoErr;
        if (info.tracingPath.IsEmpty()) {
            first = SendToDocument(kMsgClearTracingImage, 0);
        } else {
            // The message carries the address of this local string, so the pointer is good only
            // until the send returns.
            fCString path(info.tracingPath);
            first = SendToDocument(kMsgLoadTracingImage, MessageArg(&path));
            // Sent even when the load failed. The load's error takes precedence over this one.
            error shown = SendToDocument(kMsgTracingShown, 1);
            if (!first)
                first = shown;
        }
        if (first)
            return first;
    }
    return HandleMessage(kMsgRenderCanvas, this, 0, 1);
}

error CCanvas::NewProject(const CProjectInfo& info)
{
    const error err = NewCanvas(info);
    // Only a shortage of memory or a buffer that could not be made leads to a second try, and only
    // when at least one side exceeds the default. A failed 4000 × 300 is tried again at the
    // default size; a failed 800 × 600 returns its error at once.
    if ((err != kErrOutOfMemory && err != kErrObjectCreation) ||
        (info.width <= CProjectInfo::kDefaultWidth && info.height <= CProjectInfo::kDefaultHeight))
        return err;
    // The size is left at the record's defaults. Everything the user chose apart from the size is
    // copied over.
    CProjectInfo fallback;
    fallback.name = info.name;
    fallback.paper = info.paper;
    fallback.resolution = info.resolution;
    fallback.tracingPath = info.tracingPath;
    return NewCanvas(fallback);
}

// ---- dirty spans ----

void CCanvas::AddDirtySpan(int32_t row, int32_t first, int32_t last)
{
    // The row is checked against the span array as well as the height, so a canvas without buffers
    // ignores the call.
    if (row < 0 || row >= mHeight || uint32_t(row) >= mDirtyMinX.count)
        return;
    // The columns are neither clipped here nor added to the dirty column range. A caller does both
    // itself, as AddDirtyRect does.
    mDirtyMinX.data[row] = std::min(mDirtyMinX.data[row], first);
    mDirtyMaxX.data[row] = std::max(mDirtyMaxX.data[row], last);
    mDirtyTop = std::min(mDirtyTop, row);
    mDirtyBottom = std::max(mDirtyBottom, row);
}

void CCanvas::AddDirtyRows(int32_t top, int32_t bottom)
{
    top = std::max(top, 0);
    bottom = std::min(bottom, mHeight - 1);
    // Rows wholly outside the canvas end up reversed by the clipping: -5..-1 becomes 0..-1.
    if (top > bottom)
        return;
    // Only the range grows. The rows' own spans stay as they were, so a clean row within the range
    // is still clean.
    mDirtyTop = std::min(mDirtyTop, top);
    mDirtyBottom = std::max(mDirtyBottom, bottom);
}

void CCanvas::AddDirtyColumns(int32_t first, int32_t last)
{
    // Widening comes before clipping, which also works from the clean state. On a canvas 100 wide,
    // -3..120 gives 0..99.
    mDirtyLeft = std::max(0, std::min(mDirtyLeft, first));
    mDirtyRight = std::min(mWidth - 1, std::max(mDirtyRight, last));
}

void CCanvas::AddDirtyRect(const fCRect& rect)
{
    fCRect r = rect;
    if (!r.Intersect(fCRect(0, 0, mWidth, mHeight)))
        return;
    // The rectangle excludes its right and bottom edges while spans include their last column:
    // left 10 and right 20 mark columns 10..19.
    for (int32_t y = r.top; y < r.bottom; ++y)
        AddDirtySpan(y, r.left, r.right - 1);
    AddDirtyColumns(r.left, r.right - 1);
}

void CCanvas::ClearDirtySpans()
{
    // Only rows within the dirty range are reset, which spares a walk over a tall canvas. It holds
    // because AddDirtySpan widens the range with each span; a span written without that would
    // survive. On a clean canvas the last row is -1 and the loop does not run.
    const int32_t last = std::min(mDirtyBottom, int32_t(mDirtyMinX.count) - 1);
    for (int32_t y = std::max(mDirtyTop, 0); y <= last; ++y) {
        mDirtyMinX.data[y] = kCleanMin;
        mDirtyMaxX.data[y] = kCleanMax;
    }
    mDirtyTop = mDirtyLeft = kCleanMin;
    mDirtyBottom = mDirtyRight = kCleanMax;
}

int32_t CCanvas::GetDirtyMinX(int32_t row) const
{
    return row >= 0 && uint32_t(row) < mDirtyMinX.count ? mDirtyMinX.data[row] : kCleanMin;
}

int32_t CCanvas::GetDirtyMaxX(int32_t row) const
{
    return row >= 0 && uint32_t(row) < mDirtyMaxX.count ? mDirtyMaxX.data[row] : kCleanMax;
}

// ---- rendering ----

error CCanvas::RenderDirty(const fCRect& rect, int32_t redraw)
{
    return RenderDirtyOf(rect, redraw, mLayers.GetCurrentLayerIndex());
}

error CCanvas::RenderDirtyOf(const fCRect& rect, int32_t redraw, int32_t changed)
{
    CVL3Renderer* renderer = GetRenderer();
    if (renderer && mDisplayImage) {
        const sRenderCanvas canvas = GetRenderCanvas();
        // A failed render returns before the view is invalidated or a preview marked. The dirty
        // spans are not cleared here on any path; that is left to the callers.
        if (error err = renderer->RenderRegion(mDisplayImage, canvas, 0, kRenderAllLayers, nullptr))
            return err;
    }
    // The incoming rectangle includes its last cells, the view and the layer expect exclusive
    // edges: 10..19 becomes 10..20.
    const fCRect grown(rect.left, rect.top, rect.right + 1, rect.bottom + 1);
    if (mView)
        mView->InvalidateCanvasRect(grown * mView->GetZoom(), redraw);
    // An index that names no paint layer, such as a group header, has no refresh rectangle to
    // widen.
    if (CLayer* layer = PaintLayerAt(mLayers, changed))
        layer->AddRefreshRect(grown);
    return kNoErr;
}

error CCanvas::RenderRect(const fCRect& rect, int32_t redraw)
{
    // GetRenderCanvas copies this flag into the record. It is reset whatever the result, because a
    // later render after a change to another layer must not reuse what the renderer kept.
    mStrokeRender = 1;
    const error err = RenderDirty(rect, redraw);
    mStrokeRender = 0;
    return err;
}

error CCanvas::RenderLayer(int32_t index, int32_t /*flag*/)
{
    CVL3Renderer* renderer = GetRenderer();
    if (!renderer || !mDisplayImage)
        return kNoErr;
    if (index < 0) {
        const error err = renderer->RenderRegion(mDisplayImage, GetRenderCanvas(), 1, index, nullptr);
        // Counted on failure too, since the display may already have been partly written.
        ++mWholeChanges;
        // The tiles stop waiting only after a render that really happened. A suspended renderer
        // can answer without error, and the tiles then keep waiting.
        if (!err && !renderer->IsSuspended())
            ClearDisplayStale();
        return err;
    }
    CLayerBase* layer = mLayers.GetLayer(index);
    if (!layer)
        return kErrBadParam;
    return RenderWithLayerShown(mDisplayImage, index, layer, nullptr);
}

error CCanvas::RenderLayerAlone(const sRenderLayerAlone& request)
{
    const int32_t count = mLayers.GetLayerCount();
    if (!GetRenderer() || !request.target || count == 0)
        return kNoErr;
    // The clamp needs at least one layer, which the test above ensures. With 3 layers, index 7
    // renders layer 2.
    const int32_t index = std::clamp(request.index, 0, count - 1);
    CLayer* paint = request.withPaper ? PaintLayerAt(mLayers, index) : nullptr;
    return RenderWithLayerShown(request.target, index, mLayers.GetLayer(index), paint);
}

error CCanvas::RenderWithLayerShown(CImage* target, int32_t index, CLayerBase* layer, CLayer* paper)
{
    // The layer is changed in place for the render, so its values are saved first. There is no
    // early return between here and the restoring lines, so a failed render puts them back as
    // well.
    const float opacity = layer->GetOpacity();
    const int32_t visible = layer->IsVisible();
    const float paperOpacity = paper ? paper->GetPaperOpacity() : 0.0f;
    layer->SetOpacity(1.0f);
    layer->SetVisible(1);
    if (paper)
        paper->SetPaperOpacity(1.0f);
    CVL3Renderer* renderer = GetRenderer();
    const error err =
        renderer && target ? renderer->RenderRegion(target, GetRenderCanvas(), 1, index, nullptr) : kNoErr;
    // The whole display now holds this render, which its reader wants as it is.
    if (renderer && !err && target == mDisplayImage && !renderer->IsSuspended())
        ClearDisplayStale();
    if (target == mDisplayImage)
        ++mWholeChanges;
    layer->SetOpacity(opacity);
    layer->SetVisible(visible);
    if (paper)
        paper->SetPaperOpacity(paperOpacity);
    return err;
}

error CCanvas::RenderInvalid(CLayer* layer, int32_t whole)
{
    if (!layer)
        return kErrBadParam;
    error result = kNoErr;
    if (whole || layer->GetPaperOpacity() > 0.0f) {
        // The paper covers the whole canvas.
        result = SendToDocument(kMsgRenderCanvas, 0);
    } else {
        CRegion tiles;
        result = layer->AddTileRects(tiles);
        // Each tile is rendered by itself, and the first error ends the loop.
        for (int32_t i = 0; i < tiles.GetCount() && !result; ++i) {
            // With the cells beside the tile, whose light reads its heights.
            const fCRect r = LitReach(tiles.GetRect(i));
            if (r.IsEmpty())
                continue;
            // Without this the spans of the previous tile would be rendered again with each new
            // one.
            ClearDirtySpans();
            AddDirtyRect(r);
            // RenderDirty takes inclusive edges, hence the subtraction. It also marks the current
            // layer's preview, which need not be this layer's.
            result = RenderDirty(fCRect(r.left, r.top, r.right - 1, r.bottom - 1), 0);
        }
        // One message after the last tile stands for the redraw that each RenderDirty was told to
        // leave out.
        if (!result)
            SendToInterfaceTarget(kMsgRenderCanvas, this, 0);
    }
    // Runs even after a failed render, so the preview is still marked for refresh.
    layer->AddRefreshRect(fCRect(0, 0, layer->GetWidth(), layer->GetHeight()));
    return result;
}

// ---- the view ----

float CCanvas::GetViewZoom() const
{
    return mView ? mView->GetZoom() : 1.0f;
}

float CCanvas::GetViewAngle() const
{
    return mView ? mView->GetAngle() : 0.0f;
}

// ---- stencils ----

void CCanvas::ApplyFrisketToPoint(fCRPoint& position)
{
    if (mStencilsOn && mView && mView->HasViewWidget() && gStencilHost)
        gStencilHost->SnapStrokeStart(position);
}

error CCanvas::ApplyFrisketToPath(const fCRPoint& position, fCArray<fCRPoint>& path)
{
    if (mStencilsOn && mView && mView->HasViewWidget() && gStencilHost &&
        gStencilHost->SnapStrokeSegment(position, path))
        return kNoErr;
    // Reached with stencils off or when the snap answers false. Clearing first drops any positions
    // a refused snap left behind.
    path.RemoveAll();
    return path.Add(position);
}

// ---- undo hooks ----

error CCanvas::SaveUndoRegion(const CStrokeContext& source, const fCRect& rect)
{
    // A canvas without a host keeps no history, and painting goes on as if the save had succeeded.
    return mHost ? mHost->SaveRegion(rect, source) : kNoErr;
}

void CCanvas::BeginUndoStep()
{
    if (mHost)
        mHost->BeginBlockStep(kUndoPainting, mLayers.GetCurrentLayerIndex());
}

error CCanvas::EndUndoStep()
{
    if (!mHost)
        return kNoErr;
    // The stroke's paint is laid: blocks it saved and left alone need no record.
    if (CQLRUndoManager* undo = mHost->GetUndoManager())
        undo->LeaveOutUnchangedBlocks();
    // The step is closed last, because the unchanged blocks have to be left out while it is still
    // open.
    return mHost->EndBlockStep();
}

error CCanvas::SelectLayer(int32_t index)
{
    const int32_t count = mLayers.GetLayerCount();
    if (count < 1 || !mHost)
        return kNoErr;
    // Only the upper end is limited. With 3 layers, 5 becomes 2, while -1 is passed on as it is.
    return mHost->SelectLayer(std::min(index, count - 1));
}

// ---- CUndoTarget ----

int32_t CCanvas::GetLayerCount()
{
    return mLayers.GetLayerCount();
}

CLayerBase* CCanvas::GetLayer(int32_t index)
{
    return mLayers.GetLayer(index);
}

int32_t CCanvas::GetCurrentLayer()
{
    return mLayers.GetCurrentLayerIndex();
}

void CCanvas::SetCurrentLayer(int32_t index)
{
    mLayers.SetCurrentLayerIndex(index);
}

error CCanvas::RemoveLayer(int32_t index)
{
    if (index < 0 || index >= mLayers.GetLayerCount())
        return kErrBadParam;
    mLayers.DeleteEntry(index);
    return kNoErr;
}

CLayerBase* CCanvas::InsertLayer(int32_t index, int32_t kind)
{
    return mLayers.InsertEntry(index, kind);
}

error CCanvas::NewLayer(int32_t index)
{
    return mLayers.NewLayer(0, 0, kLayerKindPaint, index);
}

error CCanvas::MoveLayer(int32_t from, int32_t to)
{
    return mLayers.MoveLayer(from, to, 0);
}

error CCanvas::MergeLayers(int32_t lower, int32_t upper)
{
    return mLayers.MergeLayers(lower, upper, 0);
}

error CCanvas::FlattenLayers()
{
    return mLayers.FlattenAll(0);
}

error CCanvas::MergeGroup(int32_t index)
{
    return mLayers.MergeGroup(index, 0);
}

error CCanvas::AddGroup(int32_t index, int32_t mode)
{
    return mLayers.AddGroup(index, mode);
}

// Its undo takes away the layer at second: the redo brings a new one back there.
error CCanvas::RedoStep6(int32_t, int32_t second)
{
    return NewLayer(second);
}

void CCanvas::SelectNearestPaintLayer()
{
    mLayers.SelectNearestPaintLayer(mLayers.GetCurrentLayerIndex());
}

void CCanvas::UpdateGroups()
{
    mLayers.UpdateLayerGroups();
}

error CCanvas::ResizeCanvas(const sCanvasResizeRecord& record)
{
    int32_t size[2] = {};
    // The record holds width then height, each as four bytes with the lowest first: 0x20, 0x03, 0,
    // 0 is 800. Assembling them by hand makes the result independent of the machine's byte order,
    // and the unsigned casts keep the top byte's shift out of the sign bit.
    for (int32_t i = 0; i < 2; ++i)
        size[i] = int32_t(uint32_t(record.bytes[4 * i]) | uint32_t(record.bytes[4 * i + 1]) << 8 |
                          uint32_t(record.bytes[4 * i + 2]) << 16 | uint32_t(record.bytes[4 * i + 3]) << 24);
    // The canvas changes size before the layers, so when it refuses the size the layers are not
    // touched.
    if (error err = SetCanvasSize(size[0], size[1]))
        return err;
    return mLayers.SetSize(fCPoint(size[0], size[1]));
}

void CCanvas::RenderAll()
{
    // The replay interface returns nothing here, so the result of the render request is dropped.
    HandleMessage(kMsgRenderCanvas, this, 0, 1);
}

error CCanvas::RenderLook(const fCRect& rect)
{
    // Spans left from earlier work are dropped, so the render covers this rectangle alone.
    ClearDirtySpans();
    AddDirtyRect(rect);
    error err = kNoErr;
    CVL3Renderer* renderer = GetRenderer();
    if (renderer && mDisplayImage)
        err = renderer->RenderRegion(mDisplayImage, GetRenderCanvas(), 0, kRenderAllLayers, nullptr);
    // Cleared after a failed render too, so the next change starts from a clean state.
    ClearDirtySpans();
    // This rectangle already excludes its right and bottom edges, so it is scaled without the
    // extra cell RenderDirtyOf adds.
    if (!err && mView)
        mView->InvalidateCanvasRect(rect * mView->GetZoom(), 1);
    return err;
}

fCRect CCanvas::LitReach(const fCRect& cells) const
{
    // One cell is added on each side and then cut at the canvas: columns 0..256 on a canvas 1000
    // wide become 0..257. Cells wholly outside give an empty rectangle, which callers must test
    // for.
    fCRect r(cells.left - kLightReach, cells.top - kLightReach, cells.right + kLightReach,
             cells.bottom + kLightReach);
    if (!r.Intersect(fCRect(0, 0, mWidth, mHeight)))
        return fCRect();
    return r;
}

void CCanvas::RenderPainted(const fCRect& rect, int32_t index)
{
    // The cells beside the changed ones are lit from their heights too.
    const fCRect lit = LitReach(rect);
    if (lit.IsEmpty())
        return;
    ClearDirtySpans();
    AddDirtyRect(lit);
    // The preview to refresh is that of the layer the history changed, which need
    // not be the current one.
    RenderDirtyOf(fCRect(lit.left, lit.top, lit.right - 1, lit.bottom - 1), 1, index);
    // The rendered spans would otherwise be rendered again with the next stroke.
    ClearDirtySpans();
}

int32_t CCanvas::GetStencilCount()
{
    // Without a stencil host there are no stencils, so a loop over this count asks for no IDs.
    return gStencilHost ? gStencilHost->GetStencilCount() : 0;
}

uint32_t CCanvas::GetStencilID(int32_t index)
{
    return gStencilHost ? gStencilHost->GetStencilID(index) : 0;
}

error CCanvas::SaveStencil(uint32_t id, fCStream* stream, int32_t flag)
{
    // A missing stencil host is an error here and in the calls below, so replaying a stencil step
    // reports that it could not be done instead of passing over it.
    return gStencilHost ? gStencilHost->SaveStencil(id, stream, flag) : kErrBadParam;
}

error CCanvas::LoadStencil(uint32_t id, fCStream* stream, int64_t length)
{
    return gStencilHost ? gStencilHost->LoadStencil(id, stream, length) : kErrBadParam;
}

error CCanvas::BuildStencil(fCStream* stream, int64_t length, uint32_t id)
{
    return gStencilHost ? gStencilHost->BuildStencil(stream, length, id) : kErrBadParam;
}

error CCanvas::RemoveStencil(uint32_t id)
{
    return gStencilHost ? gStencilHost->RemoveStencil(id) : kErrBadParam;
}

error CCanvas::AddStencilFromSource(int32_t parameter, uint32_t id)
{
    return gStencilHost ? gStencilHost->AddStencilFromSource(parameter, id) : kErrBadParam;
}
