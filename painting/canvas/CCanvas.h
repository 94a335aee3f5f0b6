#pragma once

#include <cstdint>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Files/eFileType.h"
#include "Fennik/Images/CImage.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/render/CVL3Renderer.h"
#include "painting/stack/CLayerManager.h"
#include "painting/undo/CUndoTarget.h"

class CCanvasHost;
class CCanvasViewHost;
class CLayer;
class CPaintCellMap;
class CRegion;
class CToolBase;
class fCStream;
struct CProjectInfo;
struct CStrokeContext;
struct sImagePlacement;

// The argument of kMsgCanvasSizeChanging, sent before the canvas takes a new size:
// the new size, whether the content is resampled to it, and where the old content's
// top-left lands in the new canvas.
struct sCanvasResizeNotice
{
    fCPoint size{0, 0};
    int32_t resample = 0;
    fCPoint offset{0, 0};
};

// The layer selector of the render requests: all layers as the user sees them, and
// all layers with the transparency kept (the form exported to PNG and PSD).
constexpr int32_t kRenderAllLayers = -1;
constexpr int32_t kRenderTransparent = -2;

// The side of the display tiles that are rendered when first shown or read.
constexpr int32_t kDisplayTile = 256;

// The units of the new-painting dialog's sizes.
enum : int32_t
{
    kUnitPixels = 0,
    kUnitInches = 1,
    kUnitMillimetres = 2,
    kUnitCentimetres = 3,
};

// The tracing values a canvas holds, and so all a document can carry: shown and
// colour picking 0 or 1, a placement of sImagePlacement's five (0..4), opacity, scale
// and the extra value 0..1, and an offset of at most kMaxTracingOffset cells on each
// axis: far past where any picture at any scale still reaches the canvas. A value set
// is held to them (the forms below), so that every painting saves as one that opens.
constexpr int32_t kLastTracingPlacement = 4;
constexpr int32_t kDefaultTracingPlacement = 1;
constexpr int32_t kMaxTracingOffset = 1 << 24;

// A flag: anything but 0 is 1.
constexpr int32_t TracingFlag(int64_t value)
{
    return value != 0 ? 1 : 0;
}
// A placement outside 0..kLastTracingPlacement is the default one.
constexpr int32_t TracingPlacement(int64_t value)
{
    return value >= 0 && value <= kLastTracingPlacement ? int32_t(value) : kDefaultTracingPlacement;
}
// A fraction held to 0..1; NaN is 0, the low end.
constexpr float TracingFraction(float value)
{
    return value >= 1.0f ? 1.0f : value > 0.0f ? value : 0.0f;
}

// A pixel count in the unit at the resolution (pixels per inch); 0 for another unit
// or a resolution that is not positive.
float PixelsToUnits(int32_t pixels, int32_t unit, float resolution);
// A size in the unit as whole pixels, rounded half away from zero; 0 for another unit.
int32_t UnitsToPixels(float value, int32_t unit, float resolution);

// The record of RenderLayerAlone.
struct sRenderLayerAlone
{
    int32_t index = 0;
    CImage* target = nullptr;
    int32_t withPaper = 0;
};

// The sides a canvas accepts. Documents declare the same range, so every painting
// that can be made reopens (the pixel limit bounds both as well); the lower bound is
// that of the cell planes, which store layers in documents and the undo history.
constexpr int32_t kMinCanvasSide = 8;
constexpr int32_t kMaxCanvasSide = 32000;
constexpr bool IsCanvasSide(int32_t side)
{
    return side >= kMinCanvasSide && side <= kMaxCanvasSide;
}

// The painting surface: the layer manager with the layers, the canvas size, the
// display image the layers are rendered into, the per-row dirty spans the tools
// widen and the tracing image. A view (painting/view's CCanvasView) shows it
// and publishes itself for its lifetime; without one the canvas is headless.
//
// The canvas reaches its owner (the controller) through a CCanvasHost and sends its
// requests to the document and interface targets. It implements CUndoTarget for
// the undo history's replay, forwarding the layer-list operations to its layer
// manager. Main thread only.
//
// Sizes: a 32000 × 32000 canvas has a 4 GB display image; every buffer is made
// before the old ones go, so a failed allocation leaves the previous canvas as it
// was and answers the error. The buffers cost what is painted and shown, not what
// is declared: the display image is made unfilled and rendered tile by tile where
// it is shown or read, the stroke mask and the second half image are made on first
// use.
class CCanvas : public fCCmdTarget, public CUndoTarget
{
public:
    CCanvas();
    ~CCanvas() override;

    // The canvas's own messages (a new project, the view and the tracing image); every
    // message then reaches the layer manager, whose answer is the result.
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;

    // Sets the layer manager's undo recording and sizes the default grain to 4 × 4.
    virtual error Initialise();
    void SetHost(CCanvasHost* host);
    CCanvasHost* GetHost() const { return mHost; }
    CVL3Renderer* GetRenderer() const;

    // ---- a new painting ----
    // Builds the canvas for the project: size, buffers, dirty spans, the first layer on
    // the project's paper, the view centred, the tracing image loaded or cleared, and
    // a render. kErrBadParam when a side is outside kMinCanvasSide..kMaxCanvasSide,
    // kErrObjectCreation when a buffer cannot be made (beyond the pixel limit too), kErrOutOfMemory for the
    // dirty spans or the layers; the canvas is then unchanged. An error of the first render comes with the
    // whole new canvas in place.
    virtual error NewCanvas(const CProjectInfo& info);
    // NewCanvas; when a painting larger than 800 × 600 cannot be made for lack of
    // memory, makes one of 800 × 600 instead (and answers its result).
    error NewProject(const CProjectInfo& info);

    // ---- size, buffers and state the tools and documents read ----
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    fCPoint GetSize() const { return fCPoint(mWidth, mHeight); }
    // The display image with every part not rendered yet rendered first: the picture
    // the layers make. With a rectangle (cells, right and bottom exclusive) only that
    // part is rendered. GetDisplayBuffer is the buffer as it stands, for its size and
    // for code that renders into it itself. In transform mode the display shows the
    // pending move; the whole picture (for a save, an export or a print) is the
    // painting as it stands, without it, and the display waits to show the move again.
    CImage* GetDisplayImage();
    CImage* GetDisplayImage(const fCRect& needed);
    CImage* GetDisplayBuffer() const { return mDisplayImage; }
    // Rows top.. of the picture GetDisplayImage would give, into band (32-bit, as wide
    // as the canvas, as many rows as it has and the canvas has from top): rendered
    // tiles are copied, waiting ones rendered into the band alone, so the display
    // keeps waiting and a large painting is read a band at a time. In transform mode
    // every tile is rendered into the band without the pending move.
    error GetDisplayRows(CImage* band, int32_t top);
    // Whether no part of the display waits to be rendered.
    bool IsDisplayRendered() const { return mStaleTiles == 0; }
    CImage* GetHalfImage() const { return mHalfImageA; }
    // Made, cleared, on first use; null when it cannot be made.
    CImage* GetHalfImageB();
    CImage8* GetStrokeMask();
    CImage8* GetDefaultGrain() { return &mDefaultGrain; }
    CLayerManager* GetLayerManager() { return &mLayers; }
    const CLayerManager* GetLayerManager() const { return &mLayers; }
    // The record the renderer reads: size, dirty region, buffers and layers.
    sRenderCanvas GetRenderCanvas();

    int32_t IsProxy() const { return mPreviewKind != 0; }
    void SetProxy(int32_t proxy) { mPreviewKind = proxy ? (mPreviewKind ? mPreviewKind : 1) : 0; }
    // 0 on the document's canvas, 1 on a preview that follows the current tool, 2 on
    // the paper previews; tools draw no brush outline while it is not 0.
    void SetPreviewKind(int32_t kind) { mPreviewKind = kind; }
    int32_t GetPreviewKind() const { return mPreviewKind; }

    CToolBase* GetCurrentTool() const { return mCurrentTool; }
    void SetCurrentTool(CToolBase* tool) { mCurrentTool = tool; }
    CToolBase* GetEraserTool() const { return mEraserTool; }
    virtual void SetEraserTool(CToolBase* tool) { mEraserTool = tool; }
    float GetLastPressure() const { return mLastPressure; }
    void SetLastPressure(float pressure) { mLastPressure = pressure; }
    int32_t IsStroking() const { return mStroking; }
    void SetStroking(int32_t stroking) { mStroking = stroking; }
    int32_t GetUseScratchLayer() const { return mUseScratchLayer; }
    void SetUseScratchLayer(int32_t use) { mUseScratchLayer = use; }
    int32_t GetStencilsOn() const { return mStencilsOn; }
    void SetStencilsOn(int32_t on) { mStencilsOn = on; }
    // While stencils are on and a widget shows the canvas, the stencils (gStencilHost) move a
    // stroke's first position onto a stencil's edge.
    void ApplyFrisketToPoint(fCRPoint& position);
    // While stencils are on and a widget shows the canvas, path receives the stencil-adjusted
    // positions up to position; otherwise position alone. kErrOutOfMemory.
    error ApplyFrisketToPath(const fCRPoint& position, fCArray<fCRPoint>& path);
    int32_t GetOutlineSuppressed() const { return mOutlineSuppressed; }
    void SetOutlineSuppressed(int32_t suppressed) { mOutlineSuppressed = suppressed; }
    // The word the input handler clears at every pointer event.
    int32_t GetPointerWord() const { return mPointerWord; }
    void SetPointerWord(int32_t word) { mPointerWord = word; }

    // ---- the view ----
    // The view that shows the canvas (published by it for its lifetime; null while
    // the canvas is headless, see CCanvasViewHost).
    void SetView(CCanvasViewHost* view) { mView = view; }
    CCanvasViewHost* GetView() const { return mView; }
    // The view's zoom and angle (turns), which strokes and outlines follow: 1 and 0
    // while the canvas is headless.
    float GetViewZoom() const;
    float GetViewAngle() const;

    // Changes the size of the canvas and every layer, recording undo when asked;
    // kErrBadParam, with nothing recorded, for a side IsCanvasSide refuses.
    error ResizeCanvas(const fCPoint& size, int32_t recordUndo);

    // ---- tracing image ----
    // Takes the image over (deleting the old one unless a pool holds it) and redraws.
    error SetTracingImage(CImage* image);
    void ClearTracingImage(int32_t redraw);
    // Loads the image file at path as the new tracing image and hands it to the
    // controller (kMsgSetTracingImage). A path that is a name alone names one of the
    // program's own tracing images; an empty path asks the user. On failure, the code
    // that tells why (the loader's cause, sImageLoadBounds): kErrFileNotFound for
    // nothing at the path (or a name that is none of the program's tracing images),
    // kErrFileOpen for a file that cannot be opened to read, kErrInvalidFile for one
    // that is no picture read here or is damaged, kErrOutOfMemory for a picture above
    // the image pixel limit or a reader's bound or whose pixels need more than the
    // memory free, refused before it is decoded, or when memory ran out; the dialog's
    // code when it failed (kErrHandled: cancelled). The previous tracing image stays
    // on failure.
    error LoadTracingImage(const fCString& path);
    // What the last tracing load learnt of its picture, so that a refusal can name it:
    // the size its file declares (0 before the header was read), the pixel bound it
    // was refused above (0: none) and the format whose reader's own bound that is
    // (empty: a bound of every format), the bytes it needs, its decode counted, and
    // the memory free then (-1: not known).
    struct sTracingLoadSize
    {
        int32_t width = 0;
        int32_t height = 0;
        int64_t needBytes = 0;
        int64_t freeBytes = -1;
        int64_t pixelBound = 0;
        fCString boundFormat;
    };
    const sTracingLoadSize& GetTracingLoadSize() const { return mTracingLoadSize; }
    // 1 shows, 0 hides, 2 toggles through the controller.
    error SetTracingShown(int64_t state);
    // The placement of the tracing image on the canvas.
    sImagePlacement GetTracingPlacementMap() const;
    // The tracing image's colour at a canvas point (bilinear, transparent corners
    // lending their colour); transparent black off the image, without an image or
    // while colour picking is off.
    CPixel SampleTracingAt(const fCRPoint& point) const;
    // The same at a pointer position in root-widget coordinates.
    CPixel SampleTracingImage(const fCPoint& position) const;
    // Makes that colour the current colour (kMsgColour) when it is not transparent; 0.
    error PickColourFromTracing(const fCPoint& position);
    CImage* GetTracingImage() const { return mTracingImage; }
    int32_t IsTracingShown() const { return mTracingShown; }
    int32_t GetTracingPickColour() const { return mTracingPickColour; }
    int32_t GetTracingPlacement() const { return mTracingPlacement; }
    float GetTracingOpacity() const { return mTracingOpacity; }
    float GetTracingExtra() const { return mTracingExtra; }
    float GetTracingScale() const { return mTracingScale; }
    const fCPoint& GetTracingOffset() const { return mTracingOffset; }

    // ---- dirty spans ----
    // Widens the row's span to first..last and the dirty row range to the row; rows
    // outside the canvas are ignored.
    void AddDirtySpan(int32_t row, int32_t first, int32_t last);
    // Widens the dirty row range to top..bottom, clipped to the canvas.
    void AddDirtyRows(int32_t top, int32_t bottom);
    // Widens the dirty column range, clipped to the canvas.
    void AddDirtyColumns(int32_t first, int32_t last);
    // Marks the cells of rect (right and bottom exclusive) dirty: spans, rows and columns.
    void AddDirtyRect(const fCRect& rect);
    // Empties every span of the dirty row range, then the row and column ranges.
    void ClearDirtySpans();
    int32_t GetDirtyTop() const { return mDirtyTop; }
    int32_t GetDirtyBottom() const { return mDirtyBottom; }
    int32_t GetDirtyLeft() const { return mDirtyLeft; }
    int32_t GetDirtyRight() const { return mDirtyRight; }
    // The span of a row: minimum 0x7FFFFFFF and maximum −1 when the row is clean (and
    // for a row outside the canvas).
    int32_t GetDirtyMinX(int32_t row) const;
    int32_t GetDirtyMaxX(int32_t row) const;

    // ---- rendering ----
    // Renders the dirty spans of all layers into the display image, then invalidates
    // rect (canvas cells, right and bottom inclusive) on screen and adds it to the
    // current paint layer's refresh rectangle.
    virtual error RenderDirty(const fCRect& rect, int32_t redraw);
    // RenderDirty with the refresh rectangle added to the paint layer at changed.
    error RenderDirtyOf(const fCRect& rect, int32_t redraw, int32_t changed);
    // The tools' RenderDirty for a stroke: only the current layer changed since the
    // last render, so the renderer may take the other layers from what it kept.
    error RenderRect(const fCRect& rect, int32_t redraw);
    // How far the renderer's light reads around a cell: the slope of a pixel comes
    // from its neighbours' heights, so a change of paint relights the cells beside it.
    static constexpr int32_t kLightReach = 1;
    // cells (right and bottom exclusive) with the cells lit from them, within the canvas.
    fCRect LitReach(const fCRect& cells) const;
    // Renders rect (canvas cells, right and bottom exclusive) of all layers into the
    // display and shows it, for a change of how the paint looks (the stroke mask)
    // rather than of the paint: the layers' previews are left as they are.
    error RenderLook(const fCRect& rect);
    // index < 0: the whole canvas with that selector (kRenderAllLayers,
    // kRenderTransparent). index ≥ 0: that layer alone, shown and opaque for the call.
    virtual error RenderLayer(int32_t index, int32_t flag);
    virtual error RenderLayerAlone(const sRenderLayerAlone& request);
    // Renders the part of the canvas the layer covers: the whole canvas (through a
    // render request to the document target) when whole is set or the layer's paper
    // shows, else each of its tiles; then the layer's whole preview is refreshed.
    virtual error RenderInvalid(CLayer* layer, int32_t whole = 0);

    // ---- layer-transform previews ----
    // The targets of transform mode beside a layer's index: every layer of the
    // painting, and none.
    static constexpr int32_t kTransformPainting = -1;
    static constexpr int32_t kNoTransform = -2;
    // Renders the pending transform's preview of the current layer over the whole
    // canvas, redraws it and shows the transform panel. The renderer's error.
    error ApplyLayerTransform(int64_t arg);
    // What OK of transform mode does: moves the paint of target (a paint layer, a group
    // header, or kTransformPainting for every layer) by the transform as one undo
    // step. The memory of it is checked first (TransformNeedBytes; a refusal is shown
    // and kept as GetMemoryRefusal), and each moved layer's paint is made aside before
    // any layer changes: any failure leaves every layer as it was and records no
    // step. The display is not rendered here.
    error CommitTransform(int32_t target, const sLayerTransform& transform);
    // The memory CommitTransform takes beyond what the painting holds: each moved
    // layer's new paint (the tiles the transform can cover from its painted ones),
    // made while its own stays, and the undo step when the history's folder is held in
    // memory.
    int64_t TransformNeedBytes(int32_t target, const sLayerTransform& transform);
    // Set the pending transform's rotation (turns), its scale (the start scale plus
    // the view drag's canvas x / 1000, within 0.05..20) or its offset (the start
    // offset plus the view drag in canvas cells), render the preview of target (a
    // layer, a group header or kTransformPainting) and redraw.
    error PreviewLayerRotation(int32_t target, float rotation);
    error PreviewLayerScale(int32_t target, float startScale, const fCRPoint& drag);
    error PreviewLayerOffset(int32_t target, const fCRPoint& startOffset, const fCRPoint& drag);

    // ---- export ----
    // Writes the picture to the stream in the file type: the display as shown when an
    // opaque paper lies under everything; else PNG and PSD keep the transparency and
    // other types get the bottom visible layer's paper made opaque. The display is
    // rendered again afterwards. The stream is the caller's (a durable save's).
    // An export whose coder needs more than the memory free is refused before it
    // renders (kErrOutOfMemory, the refusal shown), and the stream stays empty.
    virtual error Export(fCStream* destination, eFileType type);
    error ExportToFile(fCStream* destination, eFileType type) { return Export(destination, type); }

    // ---- memory of whole-painting operations ----
    // The last refusal of an operation (export, merge, flatten) for the memory it
    // needs: the painting's size, the bytes needed and the bytes free then, and its
    // text, which the host showed.
    struct sMemoryRefusal
    {
        int32_t width = 0;
        int32_t height = 0;
        int64_t needBytes = 0;
        int64_t freeBytes = -1;
        fCString text;
    };
    const sMemoryRefusal& GetMemoryRefusal() const { return mMemoryRefusal; }
    // 0 when needBytes (with a reserve for the program's own work) fit in the memory
    // the platform reports free, or it cannot be told; otherwise kErrOutOfMemory, with
    // the refusal kept and shown through the host in the text of textId (its
    // fallback without a table): %1 × %2 the painting's size, %3 the need and %4 the
    // memory free, in MB.
    error CheckMemoryNeed(int64_t needBytes, uint32_t textId, const char16_t* fallback);
    // CheckMemoryNeed for a canvas resize the history records: its step holds every
    // layer, in memory when the history keeps its files there (else nothing is checked).
    error CheckResizeMemory();
    // The bytes every check adds to a need: renders, alerts and panes around it.
    static constexpr int64_t kOperationReserveBytes = int64_t(32) << 20;

    // ---- undo hooks ----
    virtual error SaveUndoRegion(const CStrokeContext& source, const fCRect& rect);
    virtual void BeginUndoStep();
    virtual error EndUndoStep();
    // With at least one layer: asks the controller to select min(index, count − 1).
    virtual error SelectLayer(int32_t index);

    // ---- CUndoTarget: replay of the history ----
    int32_t GetLayerCount() override;
    CLayerBase* GetLayer(int32_t index) override;
    int32_t GetCurrentLayer() override;
    void SetCurrentLayer(int32_t index) override;
    error RemoveLayer(int32_t index) override;
    CLayerBase* InsertLayer(int32_t index, int32_t kind) override;
    error NewLayer(int32_t index) override;
    error MoveLayer(int32_t from, int32_t to) override;
    error MergeLayers(int32_t lower, int32_t upper) override;
    error FlattenLayers() override;
    error MergeGroup(int32_t index) override;
    error AddGroup(int32_t index, int32_t mode) override;
    error RedoStep6(int32_t first, int32_t second) override;
    error RedoTransform(const sLayerTransform& transform, int32_t index) override;
    void SelectNearestPaintLayer() override;
    void UpdateGroups() override;
    fCPoint GetCanvasSize() override { return GetSize(); }
    error SetCanvasSize(int32_t width, int32_t height) override;
    error ResizeCanvas(const sCanvasResizeRecord& record) override;
    void RenderAll() override;
    void RenderPainted(const fCRect& rect, int32_t index) override;
    int32_t GetStencilCount() override;
    uint32_t GetStencilID(int32_t index) override;
    error SaveStencil(uint32_t id, fCStream* stream, int32_t flag) override;
    error LoadStencil(uint32_t id, fCStream* stream, int64_t length) override;
    error BuildStencil(fCStream* stream, int64_t length, uint32_t id) override;
    error RemoveStencil(uint32_t id) override;
    error AddStencilFromSource(int32_t parameter, uint32_t id) override;

protected:
    // The canvas buffers of one size, made together before any replaces the canvas's.
    struct sBuffers
    {
        sBuffers() = default;
        ~sBuffers();
        sBuffers(const sBuffers&) = delete;
        sBuffers& operator=(const sBuffers&) = delete;

        CImage* display = nullptr;
        CImage* halfA = nullptr;
        CImage* halfB = nullptr;
        CImage8* mask = nullptr;
        CMemBlockT<int32_t> minX;
        CMemBlockT<int32_t> maxX;
        CMemBlockT<uint8_t> stale;
    };
    error MakeBuffers(int32_t width, int32_t height, sBuffers& buffers);
    // ---- the display rendered on demand (CCanvasDisplay.cpp) ----
    // Every display tile waits to be rendered: what the layers show has changed.
    void MarkDisplayStale();
    // No display tile waits: the whole display was rendered.
    void ClearDisplayStale();
    // Renders the waiting tiles that meet rect (cells, right and bottom exclusive).
    error RenderStale(const fCRect& rect);
    void TakeBuffers(sBuffers& buffers);
    void DeleteBuffers();
    error HandleTracingMessage(MessageID id, int64_t arg, int32_t perform, int32_t& handled);
    // A view-space drag as a canvas distance: turned back by the angle, over the zoom.
    fCRPoint DragToCanvas(const fCRPoint& drag) const;
    error RenderTransformPreview(int32_t target, int32_t redraw);
    // The entry in transform mode (CCanvasLayerTransform.cpp), a paint layer, a group
    // header or the painting: its layers (a group's are all the paint layers down to
    // its end marker, the painting's every paint layer) stay as they are while the
    // renderer lays them moved by its transform (sMovedLayers), so the display is the
    // one the transform gives. Ending keeps the moved paint as one undo step (keep 1)
    // or leaves the paint as it was.
    error PreviewTransformedLayer(int32_t target);
    // Enters transform mode for target once the least memory OK can take is free: the
    // moved paint as large as it is now, and the undo step where that is in memory.
    error BeginLayerTransform(int32_t target);
    error EndLayerTransform(int32_t keep);
    void DropTransformSnapshot();
    // Renders entry index (or a negative selection) into target with layer shown at
    // full opacity, and paper's paper opaque when given; both are restored after.
    error RenderWithLayerShown(CImage* target, int32_t index, CLayerBase* layer, CLayer* paper);
    // The canvas cells the view widget shows (rect: the view widget coordinates given),
    // a cell more each side; false without a view or while it is drawn from samples.
    bool ShownCells(const fCRect* viewRect, fCRect& shown) const;

public:
    // ---- for the view ----
    // Renders the waiting tiles the view widget shows, or of rect (view widget
    // coordinates) when given; nothing without a view, nor while the view is drawn
    // from samples (it renders its own pixels).
    error RenderShown(const fCRect* viewRect = nullptr);
    // After a change of the current layer: makes the renderer's kept state of the
    // other layers over what the view shows, so that a stroke finds it made.
    error KeepShownLayers();
    // One flag per kDisplayTile-square display tile, row by row: 1 while it waits to
    // be rendered. The sampled view reads the display where it is rendered.
    const CMemBlockT<uint8_t>& GetDisplayStaleTiles() const { return mDisplayStale; }
    // Counts the changes of the whole picture (a render request, a render of the
    // whole display, new buffers); a view keeping what it drew starts again when
    // it moves. Changes of a part come to the view as InvalidateCanvasRect.
    uint32_t GetWholeChanges() const { return mWholeChanges; }
    // The render of the whole canvas a render request asks: the display waits, and
    // what the view shows is rendered now.
    error RenderCanvasRequest();
    // Sends to the document target, or handles the message itself when there is
    // none (a canvas without a controller).
    error SendToDocument(MessageID id, int64_t arg);

protected:
    CCanvasHost* mHost = nullptr;
    int32_t mPreviewKind = 0;
    CCanvasViewHost* mView = nullptr;
    CToolBase* mCurrentTool = nullptr;
    CToolBase* mEraserTool = nullptr;
    float mLastPressure = 0.0f;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    CImage* mDisplayImage = nullptr;
    CImage* mHalfImageA = nullptr;
    CImage* mHalfImageB = nullptr;
    CImage8* mStrokeMask = nullptr;
    int32_t mStroking = 0;
    // One flag per kDisplayTile-square tile of the display: 1 while it waits to be
    // rendered; mStaleTiles counts them.
    CMemBlockT<uint8_t> mDisplayStale;
    int32_t mStaleTiles = 0;
    uint32_t mWholeChanges = 0;
    CMemBlockT<int32_t> mDirtyMinX;
    CMemBlockT<int32_t> mDirtyMaxX;
    int32_t mDirtyTop = 0x7FFFFFFF;
    int32_t mDirtyBottom = -1;
    int32_t mDirtyLeft = 0x7FFFFFFF;
    int32_t mDirtyRight = -1;
    CImage* mTracingImage = nullptr;
    sTracingLoadSize mTracingLoadSize;
    sMemoryRefusal mMemoryRefusal;
    int32_t mTracingShown = 0;
    int32_t mTracingPickColour = 1;
    int32_t mTracingPlacement = kDefaultTracingPlacement;
    float mTracingOpacity = 0.4f;
    float mTracingExtra = 0.0f;
    float mTracingScale = 0.5f;
    fCPoint mTracingOffset{0, 0};
    CImage8 mDefaultGrain;
    int32_t mUseScratchLayer = 0;
    int32_t mStrokeRender = 0; // set while RenderRect renders
    int32_t mStencilsOn = 0;
    int32_t mOutlineSuppressed = 0;
    int32_t mPointerWord = 0;
    CLayerManager mLayers;
    // The entry in transform mode: a layer's index, kTransformPainting, or kNoTransform.
    int32_t mTransformLayer = kNoTransform;
    // The layers it moves, as the renders read them (the transform is the renderer's).
    sMovedLayers mMovedLayers;
};
