#pragma once

#include <cstdint>

#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fErrors.h"

// What the canvas needs of the view that shows it (painting/view's CCanvasView):
// the view state documents record, the view's messages, the placement of a new
// or resized canvas, invalidation and the mapping of view points to the canvas.
// The view publishes itself on its canvas (CCanvas::SetView) for its lifetime.
// Without a view the canvas is headless (documents read without a window, tests):
// zoom 1, angle 0, an empty view rectangle, the view messages pass on to the
// layer manager untouched, nothing is invalidated or drawn, a request renders no
// tile until the display is read, view points are canvas points, the stencils
// adjust no stroke, and nothing is drawn from samples.
class CCanvasViewHost
{
public:
    virtual float GetZoom() const = 0;
    // Turns, in [0, 1).
    virtual float GetAngle() const = 0;
    // The canvas's placement in the view widget.
    virtual const fCRect& GetViewRect() const = 0;
    // Whether a widget shows the canvas.
    virtual int32_t HasViewWidget() const = 0;
    // The messages of the view (zoom, angle, flips, half turn, fit, wheel setting,
    // view position, view to canvas, pane hidden); the canvas then passes every
    // message on to its layer manager.
    virtual void HandleViewMessage(MessageID id, int64_t arg, int32_t perform) = 0;
    // A new painting: the placement 1:1, centred in the window.
    virtual void PlaceNewView() = 0;
    // Attaches the window's view widget, or refits the attached one.
    virtual error AttachNewView() = 0;
    // The canvas takes a new size: before its buffers change, and after.
    virtual void CanvasSizeChanging() = 0;
    virtual void CanvasSizeChanged() = 0;
    // Invalidates rect (zoomed canvas pixels) in the view widget.
    virtual void InvalidateCanvasRect(const fCRect& rect, int32_t redraw) = 0;
    virtual void RedrawView(int32_t redraw) = 0;
    // Root-widget coordinates, and the view widget's own, to canvas coordinates.
    virtual void ViewToCanvas(fCRPoint& point) const = 0;
    virtual void LocalToCanvas(fCRPoint& point) const = 0;
    // The view widget's size; 0 × 0 without a widget.
    virtual fCPoint GetViewSize() const = 0;
    // Whether the view draws the canvas from samples of the render (a large canvas
    // zoomed far out) rather than from the display: the canvas then renders no
    // display tile for it. False without a view.
    virtual bool DrawsSampledView() const = 0;

protected:
    ~CCanvasViewHost() = default;
};
