#pragma once

#include <cstdint>

#include "Fennik/App/ViewGesture.h"
#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCRect.h"
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CCanvasViewHost.h"
#include "painting/view/CSampledViewCache.h"

class CImNav;
class CImage;
class CRegion;
class CViewInputState;
class CWidget;

// The pointer input of the view widget, which the tools' layer installs (the view
// does not know the tools): the view asks it to let the tool follow the pointer.
class CCanvasPointerRouter
{
public:
    virtual error Hover(CWidget* widget) = 0;

protected:
    ~CCanvasPointerRouter() = default;
};

// The view of a canvas: the widget that shows it, the placement of the canvas in
// the widget, zoom, rotation and flips, direct navigation, the drop shadow and
// the drawing of the display image, the desk and the tracing image into the
// widget. It publishes itself on its canvas for its lifetime (the canvas reaches
// it as a CCanvasViewHost) and must go before its canvas. Main thread only.
class CCanvasView : public CCanvasViewHost
{
public:
    explicit CCanvasView(CCanvas& canvas);
    virtual ~CCanvasView();
    CCanvasView(const CCanvasView&) = delete;
    CCanvasView& operator=(const CCanvasView&) = delete;

    // The view a canvas publishes; null for a headless canvas.
    static CCanvasView* Of(const CCanvas* canvas);
    CCanvas& GetCanvas() const { return mCanvas; }

    // ---- CCanvasViewHost ----
    float GetZoom() const override { return mZoom; }
    float GetAngle() const override { return mAngle; }
    const fCRect& GetViewRect() const override { return mViewRect; }
    int32_t HasViewWidget() const override { return mViewWidget != nullptr; }
    void HandleViewMessage(MessageID id, int64_t arg, int32_t perform) override;
    // The placement of a new painting: 1:1, centred in the main window's widget 5.
    void PlaceNewView() override;
    // A canvas without any window (documents read headless, tests) has nothing to attach.
    error AttachNewView() override;
    void CanvasSizeChanging() override;
    void CanvasSizeChanged() override;
    // Invalidates rect (zoomed canvas pixels) in the view widget.
    void InvalidateCanvasRect(const fCRect& rect, int32_t redraw) override;
    void RedrawView(int32_t redraw) override;
    // Root-widget coordinates to canvas coordinates: the inverse of CanvasToView
    // after the view widget's origin in the root is taken off.
    void ViewToCanvas(fCRPoint& point) const override;
    // Canvas coordinates of a point in the view widget's own coordinates.
    void LocalToCanvas(fCRPoint& point) const override;
    fCPoint GetViewSize() const override;
    // At a box of kSampledViewBox or more (upright, turned or flipped), on a canvas
    // of more pixels than the minimum (4096 × 4096 unless set; a negative value
    // restores it).
    bool DrawsSampledView() const override;

    // ---- view state ----
    CWidget* GetViewWidget() const { return mViewWidget; }
    const fCRect& GetViewAndShadowRect() const { return mViewAndShadowRect; }
    int32_t GetFlipH() const { return mFlipH; }
    int32_t GetFlipV() const { return mFlipV; }
    int32_t IsViewDragging() const { return mViewDragging; }
    void SetViewDragging(int32_t dragging) { mViewDragging = dragging; }
    int32_t GetNavigationEnabled() const { return mNavigationEnabled; }
    void SetNavigationEnabled(int32_t enabled) { mNavigationEnabled = enabled; }
    // The router of the view widget's pointer input (borrowed; null for none).
    void SetPointerRouter(CCanvasPointerRouter* router) { mPointerRouter = router; }
    CCanvasPointerRouter* GetPointerRouter() const { return mPointerRouter; }
    // Canvas coordinates to the view widget's: flips, zoom, rotation about the centre
    // of the placement rectangle, then its top-left.
    void CanvasToView(fCRPoint& point) const;
    // The zoom steps, ascending.
    static const float* GetZoomSteps(int32_t& count);
    // To the next zoom step in (in set) or out, through kMsgSetZoom to the document
    // target between the view-change notices; nothing at either end of the table.
    error StepZoom(int32_t in, int32_t unused = 0);
    // Sets the zoom without clamping, keeping the canvas point under the window's
    // centre in place (or, with the centre outside, the placement's centre).
    void SetZoom(float zoom, int32_t redraw);
    // The angle in turns, stored in [0, 1).
    void SetAngle(float angle, int32_t redraw);
    // Keeps a canvas smaller than the window inside it and a larger one over the
    // window's centre lines, rotated corners allowed for.
    void KeepViewInBounds(int32_t redraw);
    // Moves the placement's top-left corner, then applies the bound rule.
    void SetViewPosition(const fCPoint& topLeft);
    void SetFlip(int32_t horizontal, int32_t flip);
    // Zoom to fit (at most 1), angle 0, centred, no flips.
    error FitView();
    error HalfTurn();
    // Attaches the view widget (null: the main window's widget 5; kErrBadParam when
    // there is none) or, when one is attached, refits the view.
    virtual error AttachView(CWidget* widget);

    // Direct navigation on the view widget: the wheel pans (or zooms with Command, or
    // always when wheel panning is off), a gesture zooms, turns and moves, and the
    // right button (or the primary button with Space, through the input router)
    // drags the view: Option turns, Shift zooms, otherwise it pans.
    error OnMouseWheel(CWidget* widget, CWidget*& out, const fCPoint& point, const fCPoint& delta);
    error OnViewGesture(CWidget* widget, CWidget*& out, const sViewGesture* gesture, int32_t phase);
    error HandleNavigationInput(CWidget* widget, CWidget*& out);
    // The process-wide wheel setting: 1 (the initial value) pans, 0 zooms.
    static int32_t GetWheelPans();
    static void SetWheelPans(int32_t pans);
    // The state the navigation drag polls (borrowed; null: the application's).
    void SetViewInputState(CViewInputState* state) { mViewInput = state; }
    CViewInputState* GetViewInputState() const { return mViewInput; }

    // ---- drawing and shadow ----
    // The view widget's render procedure.
    static error DrawViewProc(void* user, CWidget* widget, const fCRect& rect, CImage* image,
                              int32_t opacity);
    // Draws the part rect (widget coordinates) of the view into target, whose origin
    // is the widget's: the canvas over the desk with its shadow, the tracing image
    // over it, then the tool's outline.
    error DrawView(CImage* target, const fCRect& rect);
    error DrawViewUpright(CImage* target, const fCRect& rect);
    error DrawViewRotated(CImage* target, const fCRect& rect);
    // Lets the rotated drawing use its vector loop (on by default); tests compare the
    // two, which give the same bytes.
    static void UseVectorDrawing(int32_t use);
    // ---- the zoomed-out view of a large canvas (CCanvasViewSampled.cpp) ----
    // Places per side that each view pixel averages, and the least box (display
    // pixels a view pixel's side spans) drawn so.
    static constexpr int32_t kSampledViewPlaces = 2;
    static constexpr int32_t kSampledViewBox = 4;
    static void SetSampledViewMinimum(int64_t pixels);
    // The display cells along one axis that view pixel index averages at step (16.16
    // cells per view pixel), mirrored under flip: kSampledViewPlaces of them.
    static void SampledViewPlaces(int64_t step, int32_t index, int32_t size, int32_t flip, int32_t* places);
    // The canvas cells a view pixel (widget coordinates) of the sampled view
    // averages: kSampledViewPlaces² of them, row by row, upright as
    // SampledViewPlaces lays them, turned spread over the box the turned drawing
    // averages; a place may lie outside the canvas (it then counts as clear).
    void SampledViewCells(int32_t x, int32_t y, int32_t* xs, int32_t* ys) const;
    // The drawing made from the renderer's pixels at those places. What it draws is
    // kept: a change of the canvas re-samples only the view pixels whose places it
    // holds, a scroll reuses what stays in the window.
    error DrawViewSampled(CImage* target, const fCRect& rect);
    // Forgets the kept pixels of the sampled view.
    void DropSampledView() { mSampled.Drop(); }
    const CSampledViewCache& GetSampledView() const { return mSampled; }
    // The desk around the canvas: a texture (borrowed, may be null) tinting a colour.
    void SetDesk(CImage* image, CPixel colour);
    // Moves the placement to the top-left corner (bounded), scrolling the pixels
    // that stay and invalidating only what changes.
    void PanTo(const fCPoint& topLeft);
    // Lays out the drop shadow around the placement and invalidates both.
    void UpdateShadow(int32_t redraw);
    // Invalidates rect (view widget coordinates), cut into bands when rotated.
    void InvalidateViewRect(const fCRect& rect, int32_t redraw);
    // The area of rect (view widget coordinates, the placement's frame) as the view
    // shows it: the rectangle itself upright, else up to ten bands over the rotated
    // outline, covering it (outer) or inside it.
    error RectToViewRegion(const fCRect& rect, CRegion& region, int32_t outer) const;
    // The shadow's opacity 0..255 at a view widget pixel: (profileX · profileY) >> 24.
    uint32_t GetShadowWeight(int32_t x, int32_t y) const;
    const fCRect& GetShadowRect() const { return mShadowRect; }
    const CMemBlockT<uint32_t>& GetShadowProfileX() const { return mShadowProfileX; }
    const CMemBlockT<uint32_t>& GetShadowProfileY() const { return mShadowProfileY; }
    void SetShadow(CPixel colour, float size, const fCPoint& offset);

protected:
    // The main window's root widget: the view widget's root, else the interface target.
    CWidget* GetMainRoot() const;
    void UpdateMainRoot() const;
    void SendViewChanging(int32_t after);
    // The bound rule on the placement alone.
    void BoundViewRect();
    // The view widget's parent in the view widget's own coordinates.
    fCRect WindowAreaInView() const;
    // The view widget's origin in the root widget's coordinates.
    fCPoint ViewOriginInRoot() const;
    CViewInputState& ViewInput();
    static error RButtonDownProc(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error MouseWheelProc(void* user, CWidget* widget, CWidget*& out, fCPoint& point, fCPoint amount);
    static error CapturedEventProc(void* user, CWidget* widget, CWidget*& out, fCPoint& point, int64_t data,
                                   int32_t phase);
    // The last steps of LocalToCanvas: the zoom taken off, then the flips.
    void UnzoomAndUnflip(fCRPoint& point) const;
    error DrawTracingOverlay(CImNav& out, int32_t left, int32_t top);
    // The key of what the sampled view draws now.
    sSampledViewKey SampledViewKey() const;
    // The kept sampled pixels that the change of rect (zoomed canvas pixels) reaches
    // are made again when next drawn.
    void SampledCanvasChanged(const fCRect& zoomedRect);
    // Makes the kept sampled pixels of needed (placement-relative) that are missing.
    error SampleMissing(const sSampledViewKey& key, const fCRect& needed);

    CCanvas& mCanvas;
    CWidget* mViewWidget = nullptr;
    float mZoom = 1.0f;
    float mAngle = 0.0f;
    int32_t mNavigationEnabled = 1;
    fCRect mViewRect{0, 0, 0, 0};
    fCRect mViewAndShadowRect{0, 0, 0, 0};
    int32_t mViewDragging = 0;
    int32_t mFlipH = 0;
    int32_t mFlipV = 0;
    CPixel mShadowColour{0x60000000u};
    float mShadowSize = 4.0f;
    fCPoint mShadowOffset{2, 2};
    CMemBlockT<uint32_t> mShadowProfileX;
    CMemBlockT<uint32_t> mShadowProfileY;
    int32_t mShadowDirty = 1;
    fCRect mShadowRect{0, 0, 0, 0};
    CImage* mDeskImage = nullptr;
    CPixel mDeskColour{0xFF303050u};
    CCanvasPointerRouter* mPointerRouter = nullptr;
    CViewInputState* mViewInput = nullptr;
    CSampledViewCache mSampled;
};
