#pragma once

#include <cstdint>

#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/TabletIO/CTabletSample.h"
#include "painting/canvas/CCanvas.h"
#include "painting/view/CCanvasView.h"
#include "painting/view/CViewInputState.h"
#include "tools/ToolMessages.h"

class CToolBase;
class CVL2CursorManager;
class CWidget;
struct CStrokePoint;

// The input state the router polls while a stroke or a drag runs: the application's
// (the windows' last events and the tablet state) unless a test puts its own in.
// The canvas's navigation drag polls the same state.
class CCanvasInputState : public CViewInputState
{
public:
    // The tablet state's sample through the pressure curve: 0 with a pen sample
    // (window content coordinates), 1 for the mouse (global coordinates).
    virtual int32_t GetSample(CTabletSample& sample);
    virtual void FlushMouseEvents();
};

// The pointer-input router of a canvas's view widget: it installs itself as the
// widget's left-button and mouse-move handlers and decides between the colour
// sampler, the view tools (move, rotate, zoom) and painting with the canvas's
// current tool. A stroke turns the pointer or pen into stroke points in canvas
// coordinates for the tool's StartStroke, AddStrokePoint and EndStroke, inside one
// undo step. It lives with the tools (above the canvas), so the canvas stays free of
// the tool classes. Main thread only.
class CCanvasInput final : public CCanvasPointerRouter
{
public:
    // The state is borrowed; null: the application's.
    explicit CCanvasInput(CCanvas* canvas, CCanvasInputState* state = nullptr);
    ~CCanvasInput();
    CCanvasInput(const CCanvasInput&) = delete;
    CCanvasInput& operator=(const CCanvasInput&) = delete;

    // Installs the handlers on the widget (the canvas's view widget when null) and
    // becomes the canvas's pointer router; kErrBadParam without a widget.
    error Attach(CWidget* widget = nullptr);

    // The main window's cursor manager (borrowed; null for none): its pointer style
    // chooses the press's pointer, and it updates the cursor during move and zoom
    // drags.
    void SetCursorManager(CVL2CursorManager* manager) { mCursors = manager; }

    // The left-button press: sampler, view tool or a stroke.
    error HandleInput(CWidget* widget, CWidget*& out, const fCPoint& point);
    // The tool follows the pointer between strokes.
    error Hover(CWidget* widget) override;

    // The four drags; each follows the pointer until the primary button is up.
    error MoveToolDrag(CToolBase* tool);
    error RotateToolDrag(CToolBase* tool);
    error ZoomToolDrag(CToolBase* tool);
    error SampleColourDrag();

    // The pressure a mouse gives the tool from the curve's bias f: which is 0 for a
    // stroke's first point and 1 for later ones.
    static float MousePressure(int32_t toolID, float f, int32_t which);
    // The bias of the pressure curve at level c and shape k.
    static float CurveBias(float c, float k);
    // One zoom-drag step: the zoom times (1 + 0.004 dx), within 0.05..8.
    static float ZoomStep(float zoom, int32_t dx);
    // Keeps only the larger component of a drag (x when |x| > |y|).
    static fCRPoint KeepMajorAxis(const fCRPoint& drag);
    // A rotation in turns to the nearest 1/24 turn, halves away from zero.
    static float SnapRotation(float turns);
    // 1 when the canvas point lies on the canvas for the sampler: 0 ≤ x < width − 1
    // and 0 ≤ y < height − 1.
    static int32_t IsOnCanvas(const CCanvas& canvas, const fCRPoint& point);

private:
    static error LButtonDownProc(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error MouseMoveProc(void* user, CWidget* widget, CWidget*& out, fCPoint& point);

    enum eWhich : int32_t
    {
        kFirstPoint,
        kLaterPoint,
        kLastPoint,
        kHoverPoint,
    };
    // A stroke point in root-widget coordinates as the tool gets it.
    void ReadPoint(CWidget* widget, CToolBase* tool, eWhich which, CStrokePoint& point);
    error Paint(CWidget* widget, CToolBase* tool);
    // The pointer in the root widget's coordinates.
    fCPoint RootMousePosition(CWidget* widget);
    // The pending layer transform's target, or -2 for the view.
    int32_t ViewToolTarget() const;

    CCanvas* mCanvas;
    // The canvas's view when the router is made (null: a headless canvas, which
    // takes no input).
    CCanvasView* mView;
    CCanvasInputState mDefaultState;
    CCanvasInputState* mState;
    CVL2CursorManager* mCursors = nullptr;
};
