#pragma once

#include <cstdint>

#include "Fennik/Core/CRandomState.h"
#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCRect.h"

class CCanvas;
class CCanvasView;
class CFrisketHost;
class CViewInputState;
struct sCanvasResizeNotice;
class CFrisketWidget;
class CImage8;
class CImNav8;
class CWidget;
class fCStream;

// The widget id of the canvas view under the widget given to Attach.
constexpr int32_t kFrisketViewID = 7;
// The stencil picker pane; random placement keeps away from it.
constexpr int32_t kStencilPickerID = 52000;

// Owns the stencils over the canvas view: creates and places them, keeps their list,
// answers the messages about them, keeps the paint and guide masks current and
// follows the canvas when it is resized. The interface root holds one and passes it
// every message it does not handle itself.
//
// Window space is the canvas view widget's coordinates (the stencils are its
// children); the canvas origin is the top-left of the canvas placement in it.
class CVL3FrisketManager : public fCCmdTarget
{
public:
    CVL3FrisketManager();
    ~CVL3FrisketManager() override;

    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;

    // The canvas view is widget's descendant with kFrisketViewID; its event mask gains
    // the captured-event bit.
    error Attach(CWidget* widget);
    // Makes the widget the stencils' view (for a layout without widget 7).
    void SetView(CWidget* view);
    // Sets the canvas (message 0xFF001007 does the same).
    void SetCanvas(CCanvas* canvas) { mCanvas = canvas; }
    CCanvas* GetCanvas() const { return mCanvas; }
    CWidget* GetView() const { return mView; }
    // The guide mask: an 8-bit image over the view, owned by the interface root.
    void SetGuideMask(CImage8* mask) { mGuideMask = mask; }
    CImage8* GetGuideMask() const { return mGuideMask; }

    // ---- creating and removing ----
    // A new ruler at a view point ((-1, -1): random, (-2, -2): the pointer), or null:
    // while a stencil exists, without canvas or view, and for an image.
    CFrisketWidget* CreateFrisket(CImage8* image, int32_t mode, const fCPoint& position);
    // Poses, lists, shows and masks a new stencil.
    error SetupFrisket(CFrisketWidget* stencil, float scale, float rotation, const fCRPoint& centre);
    // Called by a stencil's destructor: hides it, rebuilds the masks over it and unlists it.
    error RemoveFrisket(CFrisketWidget* stencil);
    int32_t IndexOfFrisket(const CFrisketWidget* stencil) const;
    CFrisketWidget* FindFrisketById(int32_t id) const;
    int32_t GetFrisketCount() const { return mStencils.count; }
    CFrisketWidget* GetFrisket(int32_t index) const
    {
        return index >= 0 && index < mStencils.count ? mStencils[index] : nullptr;
    }
    // Re-creates a stencil from its record at the stream (length bytes), with the
    // identifier given (null: a new one). 0 with null out when the record is of another
    // kind or a stencil exists already; a damaged record's error.
    error BuildFrisket(fCStream* stream, int64_t length, const int32_t* id, CFrisketWidget** out);
    error OnCanvasResize(const sCanvasResizeNotice& notice);

    // ---- what the canvas's stencil hooks ask, by identifier ----
    // Writes the record of the stencil (kErrBadParam when none has the identifier).
    error SaveFrisketById(int32_t id, fCStream* stream, int32_t withImage);
    // Reads a record into the stencil, then shows or hides it as the record says,
    // refreshes it and rebuilds its masks from its old areas to its new ones.
    error LoadFrisketById(int32_t id, fCStream* stream, int64_t length);
    // Deletes the stencil without recording it (kErrBadParam when none has the identifier).
    error RemoveFrisketById(int32_t id);
    // Frees the rulers' shared glyph images (the main window root, when it goes).
    void ReleaseGlyphCache();

    // ---- coordinates (canvas flips ignored) ----
    fCRPoint ViewToCanvasPoint(const fCRPoint& point) const;
    fCRPoint CanvasToViewPoint(const fCRPoint& point) const;
    // The top-left of the canvas placement in the view's coordinates.
    fCPoint GetCanvasOrigin() const;
    float GetZoom() const;
    float GetViewAngle() const;
    // The canvas's view and its widget; null while the canvas is headless.
    CCanvasView* CanvasView() const;
    CWidget* CanvasViewWidget() const;

    // ---- the masks ----
    // Merges the stencil buffer layer into the current paint layer through the paint
    // mask, and renders the merged tiles again.
    error ApplyPaintMask();
    // Rebuilds the paint mask (canvas pixels) over newArea and the parts of oldArea
    // outside it, and renders those areas again.
    error UpdatePaintMask(const fCRect& oldArea, const fCRect& newArea);
    // Renders a canvas area (clipped to the canvas) into the display and shows it,
    // for a change of the paint mask (the paint itself is as it was).
    void RenderCanvasArea(const fCRect& area);
    // Rebuilds the guide mask (window pixels) likewise.
    error UpdateGuideMask(const fCRect& oldArea, const fCRect& newArea);
    // Both masks over the stencil's own areas, as its mode asks.
    error UpdateMasksFor(CFrisketWidget* stencil);

    // ---- guiding strokes ----
    // Window points here are the view's pixels with 0.5 added: a canvas point p is at
    // CanvasToView(p) + (0.5, 0.5), flips included, and mask pixel (x, y) is the
    // point (x, y). The guide mask's bytes of 128 and more are inside a stencil.

    // Moves a stroke's first point (canvas coordinates) to the nearest outside pixel of
    // the guide mask, refined to its sub-pixel edge, when it starts inside a guiding
    // stencil; inside a ruler the band beyond its ends is skipped, so the point lands
    // on a long edge. With no outside pixel at all the point goes far off every canvas.
    void SnapStrokeStart(fCRPoint& point);
    // Appends to path the canvas points by which a stroke slides along a guiding
    // edge toward next, one per step, or next itself when no stencil is near.
    // Nothing is appended without a canvas, view, guide mask or lock, or when the
    // last snapped point lies outside the window. 0, or kErrOutOfMemory with the
    // points appended so far kept.
    error SnapStrokeSegment(const fCRPoint& next, fCArray<fCRPoint>& path);
    // The squared window distance from p to the nearer long edge of ruler s, or -1:
    // s is not a guiding ruler, p lies outside its widget's rectangle or across its
    // thickness, or (with clampToLength) beyond its ends.
    float RulerEdgeDistance(const CFrisketWidget* s, const fCRPoint& p, bool clampToLength) const;
    // Moves an outside pixel's point to where the mask's edge crosses it, from its
    // neighbours' bytes; an inside or off-mask point is left alone.
    static void RefineEdgePoint(fCRPoint& p, const CImNav8& mask);
    const fCRPoint& GetLastSnapped() const { return mLastSnapped; }

    // ---- the pointer ----
    // The three procedures SetupFrisket installs on each stencil (user: the manager).
    // The left press is declined (out untouched) unless a view tool, placing, a
    // ruler's end or a navigation key asks for it.
    static error TrackFrisketDrag(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error OnFrisketRightButton(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    // data points to an sViewGesture (the window's pinch, turn and pan); phase 0
    // begins, 2 ends, others change.
    static error OnFrisketGesture(void* user, CWidget* widget, CWidget*& out, fCPoint& point, int64_t data,
                                  int32_t phase);
    // The input the drags poll: the one set, else the canvas's, else the application's.
    void SetInputState(CViewInputState* input) { mInput = input; }
    CViewInputState& Input() const;
    // The pointer in the view's coordinates.
    fCPoint PointerInView() const;
    // The current tool (0 when none answers).
    int32_t CurrentTool() const;
    void SetHost(CFrisketHost* host) { mHost = host; }
    CFrisketHost* GetHost() const { return mHost; }

    int32_t IsPlacing() const { return mPlacing; }
    void SetPlacing(int32_t placing) { mPlacing = placing; }
    CRandomState& GetRandomState() { return mRandom; }

private:
    error HandleModeMessage(int64_t arg, int32_t perform);
    error HandleRotationMessage(int64_t arg, int32_t perform);
    error HandleFlipMessage(MessageID id, int64_t arg, int32_t perform);
    error ShowAll(int32_t show);
    error DeleteStencils(int64_t arg);
    error OnWindowResized();
    void UpdateView();
    // Destroys the stencil (its destructor unlists it) and its pin.
    void DeleteFrisket(CFrisketWidget* stencil);
    // The guide mask when a stroke can be guided: a canvas with its view widget, a
    // view and a mask with pixels.
    CImage8* GuidingMask() const;
    fCRPoint CanvasToWindow(const fCRPoint& point) const;
    fCRPoint WindowToCanvas(const fCRPoint& point) const;
    void SnapStart(fCRPoint& point, const CImNav8& mask);

    CCanvas* mCanvas = nullptr;
    fCArray<CFrisketWidget*> mStencils;
    fCRPoint mLastSnapped{0.0f, 0.0f};
    CRandomState mRandom{0, 0};
    CWidget* mView = nullptr;
    int32_t mPlacing = 0;
    CImage8* mGuideMask = nullptr;
    CViewInputState* mInput = nullptr;
    CFrisketHost* mHost = nullptr;
    // What a gesture noted at its start.
    struct sGestureStart
    {
        fCRPoint centre{0.0f, 0.0f};
        float scale = 1.0f;
        float rotation = 0.0f;
        fCRect bounds;
        fCRect rect;
        int32_t recorded = 0;
    } mGesture;
};
