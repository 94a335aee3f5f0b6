// The canvas's input router: the left-button press on the view widget becomes a
// colour sample, a view-tool drag or a stroke of the current tool.
#include "tools/CCanvasInput.h"

#include <algorithm>
#include <cmath>

#include "Fennik/App/CAppMac.h"
#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/TabletIO/CTabletState.h"
#include "Fennik/TabletIO/PressureCurve.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CWidget.h"
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CCanvasHost.h"
#include "painting/canvas/PaintingText.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/layers/CLayer.h"
#include "painting/view/CCanvasView.h"
#include "tools/CToolBase.h"
#include "tools/CTransToolBase.h"
#include "tools/CVL2CursorManager.h"

namespace {

// View angles and layer rotations here are in turns, while atan2 and RotateAbout work in radians;
// this factor converts between them.
constexpr float kTwoPi = 6.28318530717958647692f;

// Shown when no paint layer can take a stroke.
constexpr uint32_t kStringNoPaintLayer = 3000000069;

// The view tools' target for the view itself.
constexpr int32_t kTargetView = -2;

// Keeps a flag set for a scope and puts the old value back.
template <class Owner>
class CFlagHolder
{
public:
    // The initialiser reads the old value before the body writes the new one, so nested holders
    // unwind correctly and a flag that was already 1 goes back to 1, not to 0.
    CFlagHolder(Owner& canvas, int32_t (Owner::*get)() const, void (Owner::*set)(int32_t), int32_t value)
        : mCanvas(canvas), mSet(set), mOld((canvas.*get)())
    {
        (canvas.*set)(value);
    }
    ~CFlagHolder() { (mCanvas.*mSet)(mOld); }
    CFlagHolder(const CFlagHolder&) = delete;
    CFlagHolder& operator=(const CFlagHolder&) = delete;

private:
    // Held by reference, so the owner has to outlive the holder.
    Owner& mCanvas;
    void (Owner::*mSet)(int32_t);
    int32_t mOld;
};

// Opens the canvas's undo step and ends it when it goes, unless ended before.
class CUndoStepGuard
{
public:
    explicit CUndoStepGuard(CCanvas& canvas) : mCanvas(canvas) { canvas.BeginUndoStep(); }
    ~CUndoStepGuard()
    {
        // Covers the early error returns in a stroke. The result of EndUndoStep is dropped here,
        // so a path that wants it calls End() instead.
        if (mOpen)
            mCanvas.EndUndoStep();
    }
    error End()
    {
        // Cleared before the call, so the destructor doesn't end the step a second time even when
        // EndUndoStep fails.
        mOpen = false;
        return mCanvas.EndUndoStep();
    }
    CUndoStepGuard(const CUndoStepGuard&) = delete;
    CUndoStepGuard& operator=(const CUndoStepGuard&) = delete;

private:
    CCanvas& mCanvas;
    bool mOpen = true;
};

CBackdrop* RootOf(CWidget* widget)
{
    // Gives null for a null widget and also when the root is of another class, so callers test the
    // result before using it.
    return widget ? dynamic_cast<CBackdrop*>(widget->GetRootWidget()) : nullptr;
}

// The grain step of a layer's grain scale v: s = v²; s ≥ 0.25 maps to 1..4, below to
// 0.5..1; the step is 65536 / s.
int32_t StrokeGrainStep(float v)
{
    // The two branches meet at s = 0.25, where both give 1. v = 1 gives 4 and a step of 16384, v =
    // 0.5 gives 1 and 65536, v = 0 gives 0.5 and 131072; the divisor therefore never drops below
    // 0.5.
    float s = v * v;
    s = s >= 0.25f ? ((s - 0.25f) / 0.75f) * 3.0f + 1.0f : 2.0f * s + 0.5f;
    return RoundHalfAway(65536.0f / s);
}

// The layer's grain image, else that of the nearest paint layer below it that has
// one, else the canvas's default grain.
CImage8* StrokeGrain(CCanvas& canvas, int32_t index)
{
    CLayerManager* layers = canvas.GetLayerManager();
    // The cast to CLayer is valid only after the kind test, as other kinds share just the base
    // class. A negative index skips the loop and yields the default grain.
    for (int32_t i = index; i >= 0; --i) {
        CLayerBase* base = layers->GetLayer(i);
        if (base && base->GetKind() == 0) {
            if (CImage8* grain = static_cast<CLayer*>(base)->GetGrainImage())
                return grain;
        }
    }
    return canvas.GetDefaultGrain();
}

} // namespace

// ---- the application's input state ------------------------------------------------------------

int32_t CCanvasInputState::GetSample(CTabletSample& sample)
{
    CAppBase* app = GetAppBase();
    CTabletState* tablet = app ? app->GetTabletState() : nullptr;
    // Without a tablet the mouse stands in: a screen position, the curve's value as pressure, and
    // a result of 1. ReadPoint takes that non-zero result as the sign to convert from screen
    // coordinates and reshape the pressure.
    if (!tablet) {
        const fCPoint at = GetMousePosition();
        sample.x = float(at.x);
        sample.y = float(at.y);
        sample.pressure = CTabletState::CurveValue();
        // HandleInput swaps in the eraser tool while this flag is set, so it must not stay set
        // when there is no tablet.
        gEraserInProximity = 0;
        return 1;
    }
    return tablet->GetSample(sample);
}

// The :: in the body is needed: without it the name would resolve to this method and recurse for
// ever.
void CCanvasInputState::FlushMouseEvents()
{
    ::FlushMouseEvents();
}

// ---- set-up and the pure rules ---------------------------------------------------------------------

CCanvasInput::CCanvasInput(CCanvas* canvas, CCanvasInputState* state)
    : mCanvas(canvas), mView(CCanvasView::Of(canvas)), mState(state ? state : &mDefaultState)
{
    // The navigation drag that Space hands over polls the same state.
    if (mView)
        mView->SetViewInputState(mState);
}

CCanvasInput::~CCanvasInput()
{
    if (!mView)
        return;
    // The router and the input state are cleared only while they are still this object's own, so
    // one installed later by someone else is left in place.
    if (mView->GetPointerRouter() == this)
        mView->SetPointerRouter(nullptr);
    if (mView->GetViewInputState() == mState)
        mView->SetViewInputState(nullptr);
}

error CCanvasInput::Attach(CWidget* widget)
{
    if (!mView)
        return kErrBadParam;
    // A null widget means the view's own widget. With neither, nothing has been installed when the
    // error is returned.
    if (!widget)
        widget = mView->GetViewWidget();
    if (!widget)
        return kErrBadParam;
    // Both procs are static, so `this` travels as the user pointer and they cast it back to reach
    // HandleInput and Hover.
    widget->SetLButtonDownProc(&CCanvasInput::LButtonDownProc, this);
    widget->SetMouseMoveProc(&CCanvasInput::MouseMoveProc, this);
    widget->SetEventMask(kWidgetEventLButton | kWidgetEventMouseMove, 1);
    mView->SetPointerRouter(this);
    return kNoErr;
}

error CCanvasInput::LButtonDownProc(void* user, CWidget* widget, CWidget*& out, fCPoint& point)
{
    return static_cast<CCanvasInput*>(user)->HandleInput(widget, out, point);
}

error CCanvasInput::MouseMoveProc(void* user, CWidget* widget, CWidget*&, fCPoint&)
{
    return static_cast<CCanvasInput*>(user)->Hover(widget);
}

float CCanvasInput::CurveBias(float c, float k)
{
    // Keeps 0 at 0 and 1 at 1, and bends the curve so that c = 0.5 gives k: with k = 0.25, 0.5 /
    // (2 × 0.5 + 1) = 0.25. k = 0.5 leaves c unchanged. k must not be 0.
    return c / ((1.0f / k - 2.0f) * (1.0f - c) + 1.0f);
}

float CCanvasInput::MousePressure(int32_t toolID, float f, int32_t which)
{
    // In each case the two halves meet at f = 0.5: 0.75 for the oil brush, 0.975 for the pencil,
    // 1.0 for other tools. The oil brush tops out at 1, the others at 1.224, so the result may
    // exceed 1.
    if (toolID == kToolOilBrush)
        return f < 0.5f ? f * 1.4f + 0.05f : std::min((2.0f * f - 1.0f) * 0.25f + 0.75f, 1.0f);
    if (toolID == kToolPencil)
        return f < 0.5f ? f * 1.8f + 0.075f : std::min((2.0f * f - 1.0f) * 0.274f + 0.975f, 1.224f);
    // The upper half is steep here: the cap of 1.224 is reached at about f = 0.54.
    if (f >= 0.5f)
        return std::min((2.0f * f - 1.0f) * 2.74f + 1.0f, 1.224f);
    // A first point starts slightly firmer, 0.05 against 0.02 at f = 0; both lines reach 1.0 at f
    // = 0.5.
    return which == kFirstPoint ? f * 1.9f + 0.05f : f * 1.96f + 0.02f;
}

float CCanvasInput::ZoomStep(float zoom, int32_t dx)
{
    // One pixel changes the zoom by 0.4 % of its current value, so 25 pixels to the right take 1.0
    // to 1.1. The clamp also stops a large leftward jump from giving a zero or negative zoom.
    return std::clamp(zoom + zoom * 0.004f * float(dx), 0.05f, 8.0f);
}

fCRPoint CCanvasInput::KeepMajorAxis(const fCRPoint& drag)
{
    fCRPoint d = drag;
    // A tie keeps the vertical part: (5, 5) becomes (0, 5), while (10, -3) becomes (10, 0).
    if (std::fabs(d.x) <= std::fabs(d.y))
        d.x = 0.0f;
    else
        d.y = 0.0f;
    return d;
}

float CCanvasInput::SnapRotation(float turns)
{
    // Steps of 1/24 turn, which is 15 degrees: 0.1 turn is 2.4 steps, rounds to 2 and gives
    // 0.0833.
    return float(RoundHalfAway(turns * 24.0f)) / 24.0f;
}

int32_t CCanvasInput::IsOnCanvas(const CCanvas& canvas, const fCRPoint& p)
{
    // Takes canvas coordinates, after ViewToCanvas. The last column and row count as outside: a
    // canvas 100 wide accepts x from 0 up to, but not including, 99.
    return p.x >= 0.0f && p.x < float(canvas.GetWidth() - 1) && p.y >= 0.0f &&
                   p.y < float(canvas.GetHeight() - 1)
               ? 1
               : 0;
}

int32_t CCanvasInput::ViewToolTarget() const
{
    return CTransToolBase::GetViewToolMode();
}

fCPoint CCanvasInput::RootMousePosition(CWidget* widget)
{
    // The result is in the root widget's coordinates, or stays in screen coordinates when there is
    // no widget or root.
    fCPoint at = mState->GetMousePosition();
    if (CWidget* root = widget ? widget->GetRootWidget() : nullptr)
        root->ScreenToLocal(at);
    return at;
}

// ---- reading a stroke point -----------------------------------------------------------------------

void CCanvasInput::ReadPoint(CWidget* widget, CToolBase* tool, eWhich which, CStrokePoint& point)
{
    point = CStrokePoint(0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0);
    CTabletSample sample;
    const int32_t mouse = mState->GetSample(sample);
    point.x = sample.x;
    point.y = sample.y;
    point.pressure = sample.pressure;
    point.altitude = sample.tiltFactor;
    // The view's angle is taken off so that the tilt direction is relative to the canvas and not
    // to the turned view.
    point.azimuth = sample.tiltDirection - mCanvas->GetViewAngle();
    point.flag = sample.word;
    const int32_t id = tool ? tool->GetToolID() : 0;
    if (mouse) {
        // Global coordinates into the root widget's, where a pen sample already is.
        fCPoint at(RoundHalfAway(point.x), RoundHalfAway(point.y));
        if (CWidget* root = widget ? widget->GetRootWidget() : nullptr)
            root->ScreenToLocal(at);
        point.x = float(at.x);
        point.y = float(at.y);
        // The mouse button is already up at the last point, so the pressure saved from the
        // previous point is used again. It has been through MousePressure once and must not be
        // mapped twice. A hover point keeps the raw value.
        if (which == kLastPoint)
            point.pressure = mCanvas->GetLastPressure();
        else if (which != kHoverPoint)
            point.pressure = MousePressure(id, point.pressure, which);
    } else if (which == kLastPoint && id == kToolPencil) {
        // With a pen, only the pencil reuses the saved pressure at the end; other tools get the
        // pressure sampled as the pen lifts.
        point.pressure = mCanvas->GetLastPressure();
    }
}

// Turns the root coordinates that ReadPoint leaves into canvas coordinates. Without a view the
// point passes through unchanged.
static void MapPoint(const CCanvas& canvas, CStrokePoint& point)
{
    fCRPoint at(point.x, point.y);
    if (const CCanvasView* view = CCanvasView::Of(&canvas))
        view->ViewToCanvas(at);
    point.x = at.x;
    point.y = at.y;
}

// ---- the router ---------------------------------------------------------------------------------------

error CCanvasInput::HandleInput(CWidget* widget, CWidget*& out, const fCPoint& point)
{
    CCanvas& canvas = *mCanvas;
    canvas.SetLastPressure(0.0f);
    canvas.SetPointerWord(0);
    if (CBackdrop* root = RootOf(widget))
        root->SetCursorByIndex(mCursors && mCursors->GetPointerStyle() ? kCursorPointerAlt : kCursorPointer);
    out = widget;
    if (!mView)
        return kNoErr;
    // Navigation is off for the whole press and regains its former value on any return. The Space
    // branch switches it on again for its own call, and the holder undoes that too.
    CFlagHolder navigation(*mView, &CCanvasView::GetNavigationEnabled, &CCanvasView::SetNavigationEnabled, 0);

    // Space with the primary button navigates as the right button does.
    if (mState->IsKeyDown(kKeySpace)) {
        mView->SetNavigationEnabled(1);
        return mView->HandleNavigationInput(widget, out);
    }
    // Tested after Space and before the tool, so Space wins when both keys are down, and Option
    // samples a colour whatever the current tool is.
    if (mState->IsKeyDown(kKeyOption))
        return SampleColourDrag();
    CToolBase* tool = canvas.GetCurrentTool();
    if (tool) {
        switch (tool->GetToolID()) {
        case kToolMove:
            return MoveToolDrag(tool);
        case kToolRotate:
            return RotateToolDrag(tool);
        case kToolZoom:
            return ZoomToolDrag(tool);
        case kToolColourSampler:
            return SampleColourDrag();
        default:
            break;
        }
        // Comes after the switch, so the view tools and the sampler keep working with the pen's
        // eraser end. The pressure curve below is then set from the tool that will really paint.
        if (gEraserInProximity && canvas.GetEraserTool())
            tool = canvas.GetEraserTool();
        SetPressureCurveLevel(std::clamp(tool->GetCommonValue(), 0.0f, 1.0f));
    }
    (void)point;
    return Paint(widget, tool);
}

error CCanvasInput::Paint(CWidget* widget, CToolBase* tool)
{
    CCanvas& canvas = *mCanvas;
    CLayerManager* layers = canvas.GetLayerManager();
    if (layers->GetLayerCount() == 0)
        return kErrOutOfMemory;
    CLayerBase* current = layers->GetCurrentLayer();
    if (!current)
        return kNoErr;
    if (current->GetKind() != 0) {
        current = layers->SelectNearestPaintLayer(layers->GetCurrentLayerIndex());
        if (!current) {
            ReportError(kErrBadParam, PaintingText(kStringNoPaintLayer).ToSystemText());
            return kNoErr;
        }
    }
    // A hidden layer takes no stroke; the interface is told, and its answer becomes the result.
    if (!current->IsShownInTree())
        return fCCmdTarget::SendToInterfaceTarget(kMsgLayerNotPaintable, nullptr, 0);

    auto* layer = static_cast<CLayer*>(current);
    const int32_t w = canvas.GetWidth(), h = canvas.GetHeight();
    CImage* display = canvas.GetDisplayBuffer();
    CPaintCellMap* cells = layer->GetCellMap();
    CLayer* scratch = layers->GetFloatingLayer();
    const bool useScratch = canvas.GetUseScratchLayer() != 0;
    // The display buffer and the cell map must match the canvas size exactly, and scratch mode
    // needs its floating layer. Otherwise the press is dropped without an error.
    if (!display || display->GetWidth() != w || display->GetHeight() != h || !cells ||
        cells->GetBounds() != fCRect(0, 0, w, h) || (useScratch && !scratch))
        return kNoErr;

    CPaintCellNav layerCells(cells);
    CImNav8 grain(StrokeGrain(canvas, layers->GetCurrentLayerIndex()));
    CPaintCellNav* scratchCells = nullptr;
    CImNav8* mask = nullptr;
    // Without scratch mode this navigator is merely built on the layer's own cells and goes
    // unused: scratchCells and mask stay null, which tells the tool to work without them.
    CPaintCellNav scratchNav(useScratch ? scratch->GetCellMap() : cells);
    CImNav8 maskNav(useScratch ? canvas.GetStrokeMask() : nullptr);
    if (!grain.IsLocked() || (useScratch && !maskNav.IsLocked()))
        return kErrOutOfMemory;
    if (useScratch) {
        scratchCells = &scratchNav;
        mask = &maskNav;
    }
    // Holds plain pointers to the navigators above, so they have to stay in scope until EndStroke
    // has returned.
    CStrokeContext context;
    context.layerCells = &layerCells;
    context.scratchCells = scratchCells;
    context.grain = &grain;
    context.strokeMask = mask;
    context.grainDepth = RoundHalfAway(layer->GetGrainValue2() * 512.0f);
    context.grainStep = StrokeGrainStep(layer->GetGrainValue4());

    CWidget* root = widget ? widget->GetRootWidget() : nullptr;
    // Runs before StartStroke, so a colour picked from the tracing image is in place when the
    // stroke begins.
    if (canvas.GetTracingPickColour() && canvas.GetTracingImage()) {
        fCPoint at = mState->GetMousePosition();
        if (root)
            root->ScreenToLocal(at);
        canvas.PickColourFromTracing(at);
    }

    CStrokePoint first;
    ReadPoint(widget, tool, kFirstPoint, first);
    MapPoint(canvas, first);
    if (!tool)
        return kNoErr;
    // Hover does nothing while this flag is set. Being declared before the undo guard, it is
    // released after it, so the undo step closes with the canvas still marked as stroking.
    CFlagHolder stroking(canvas, &CCanvas::IsStroking, &CCanvas::SetStroking, 1);
    // The pencil's mode flag would paint nothing; every stroke starts with it clear.
    if (tool->GetToolID() == kToolPencil)
        tool->SetToolWord(0);

    // A non-zero answer refuses the stroke. It is asked before the undo step opens, so a refusal
    // leaves no step behind.
    if (error answer = fCCmdTarget::SendToInterfaceTarget(kMsgStrokeStarting, &canvas, 0))
        return answer;
    CUndoStepGuard undo(canvas);
    if (error err = tool->StartStroke(&canvas, &context, &first))
        return err;
    // The first pass runs even when the button is already up: a click gives a first,
    // a second and a last point.
    do {
        CStrokePoint next;
        ReadPoint(widget, tool, kLaterPoint, next);
        // Sent before MapPoint, so listeners receive the point in root widget coordinates, while
        // the tool gets canvas coordinates.
        fCCmdTarget::SendToInterfaceTarget(kMsgStrokePoint, &canvas, MessageArg(&next));
        MapPoint(canvas, next);
        // ReadPoint takes this value back for the last point, so it must be stored on each pass.
        canvas.SetLastPressure(next.pressure);
        // A failure leaves without EndStroke or the stroke-ended message; the guards still close
        // the undo step and clear the stroking flag.
        if (error err = tool->AddStrokePoint(&canvas, &context, &next, 1))
            return err;
        mState->RunOneTick();
    } while (mState->IsButtonDown());

    CStrokePoint last;
    ReadPoint(widget, tool, kLastPoint, last);
    MapPoint(canvas, last);
    canvas.SetLastPressure(last.pressure);
    if (error err = tool->EndStroke(&canvas, &context, &last))
        return err;
    mState->FlushMouseEvents();
    // The undo step is closed before listeners hear of the end of the stroke. They are told even
    // if closing failed, and that error is returned afterwards.
    const error ended = undo.End();
    fCCmdTarget::SendToDocumentTarget(kMsgStrokeEnded, &canvas, -1);
    return ended;
}

error CCanvasInput::Hover(CWidget* widget)
{
    CToolBase* tool = mCanvas->GetCurrentTool();
    // Pointer tracking would interfere with the stroke loop, which ticks the application between
    // points, so it stops while a stroke runs.
    if (mCanvas->IsStroking() || !tool)
        return kNoErr;
    CStrokePoint point;
    ReadPoint(widget, tool, kHoverPoint, point);
    MapPoint(*mCanvas, point);
    return tool->TrackPointer(mCanvas, &point);
}

// ---- the view-tool drags ------------------------------------------------------------------------------

namespace {

struct sViewDrag
{
    CCanvas& canvas;
    CWidget* view;
    fCPoint start;
};

void SendViewChanging(CCanvas& canvas, int32_t after)
{
    // The drags call this with 0 before the loop and 1 after it. They keep the loop's error in a
    // variable first, so the closing message goes out after a failed step as well.
    fCCmdTarget::SendToDocumentTarget(kMsgViewChanging, &canvas, after);
}

// The loop of every drag: while the primary button is down, each new pointer
// position (from position()) goes to step with the previous one, and the
// application runs one tick per pass. step's error ends the loop and is returned.
template <class Position, class Step>
error FollowPointer(CCanvasInputState& state, fCPoint last, Position position, Step step)
{
    // The button is tested before the first position is read, so a press that is already released
    // makes no step. A resting pointer causes no step either, only ticks.
    while (state.IsButtonDown()) {
        const fCPoint m = position();
        if (m != last) {
            if (error err = step(m, last))
                return err;
            last = m;
        }
        state.RunOneTick();
    }
    return kNoErr;
}

} // namespace

error CCanvasInput::MoveToolDrag(CToolBase*)
{
    CCanvas& canvas = *mCanvas;
    CCanvasView& canvasView = *mView;
    CFlagHolder dragging(canvasView, &CCanvasView::IsViewDragging, &CCanvasView::SetViewDragging, 1);
    CPointerCapture capture(RootOf(canvasView.GetViewWidget()), canvasView.GetViewWidget());
    if (mCursors)
        mCursors->UpdateCursor(canvasView.GetViewWidget(), nullptr, 1);
    // Read once, so the target cannot change in the middle of a drag.
    const int32_t target = ViewToolTarget();
    CVL3Renderer* renderer = canvas.GetRenderer();
    const fCRPoint startOffset = renderer ? renderer->GetLayerTransform().offset : fCRPoint(0, 0);
    const fCPoint start = mState->GetMousePosition();
    SendViewChanging(canvas, 0);
    const error result = FollowPointer(
        *mState, start, [&] { return mState->GetMousePosition(); },
        [&](const fCPoint& m, const fCPoint& last) -> error {
            if (target == kTargetView) {
                const fCRect& view = canvasView.GetViewRect();
                // The view rectangle has already moved with earlier steps, so only the latest
                // movement is added: left = 100 and a pointer going from 40 to 47 give 107.
                canvasView.PanTo(fCPoint(view.left + m.x - last.x, view.top + m.y - last.y));
                return kNoErr;
            }
            // A layer is placed from its starting offset plus the whole drag. Nothing accumulates,
            // and pressing or releasing Shift midway simply recomputes the offset.
            fCRPoint d(float(m.x - start.x), float(m.y - start.y));
            if (mState->IsKeyDown(kKeyShift))
                d = KeepMajorAxis(d);
            return canvas.PreviewLayerOffset(target, startOffset, d);
        });
    canvasView.UpdateShadow(1);
    SendViewChanging(canvas, 1);
    return result;
}

error CCanvasInput::ZoomToolDrag(CToolBase*)
{
    CCanvas& canvas = *mCanvas;
    CCanvasView& canvasView = *mView;
    CFlagHolder dragging(canvasView, &CCanvasView::IsViewDragging, &CCanvasView::SetViewDragging, 1);
    CPointerCapture capture(RootOf(canvasView.GetViewWidget()), canvasView.GetViewWidget());
    if (mCursors)
        mCursors->UpdateCursor(canvasView.GetViewWidget(), nullptr, 1);
    const int32_t target = ViewToolTarget();
    CVL3Renderer* renderer = canvas.GetRenderer();
    const float startScale = renderer ? renderer->GetLayerTransform().scale : 1.0f;
    const fCPoint start = mState->GetMousePosition();
    SendViewChanging(canvas, 0);
    const error result = FollowPointer(
        *mState, start, [&] { return mState->GetMousePosition(); },
        [&](const fCPoint& m, const fCPoint& last) -> error {
            if (target != kTargetView)
                return canvas.PreviewLayerScale(target, startScale,
                                                fCRPoint(float(m.x - start.x), float(m.y - start.y)));
            canvasView.UpdateShadow(0);
            // The view zooms step by step from its current zoom, while a layer's scale is worked
            // out from the start of the drag.
            float zoom = ZoomStep(canvasView.GetZoom(), m.x - last.x);
            // At either limit the clamped zoom stops changing, and no message is sent.
            if (zoom != canvasView.GetZoom())
                fCCmdTarget::SendToDocumentTarget(kMsgSetZoom, &canvas, MessageArg(&zoom));
            return kNoErr;
        });
    SendViewChanging(canvas, 1);
    canvasView.UpdateShadow(1);
    return result;
}

error CCanvasInput::RotateToolDrag(CToolBase*)
{
    CCanvas& canvas = *mCanvas;
    CCanvasView& canvasView = *mView;
    CFlagHolder dragging(canvasView, &CCanvasView::IsViewDragging, &CCanvasView::SetViewDragging, 1);
    CWidget* view = canvasView.GetViewWidget();
    CWidget* root = view ? view->GetRootWidget() : nullptr;
    CPointerCapture capture(RootOf(view), view);
    const int32_t target = ViewToolTarget();
    CVL3Renderer* renderer = canvas.GetRenderer();
    const sLayerTransform transform = renderer ? renderer->GetLayerTransform() : sLayerTransform();

    const fCRect& rect = canvasView.GetViewRect();
    fCRPoint pivot(float(rect.left + rect.right) * 0.5f, float(rect.top + rect.bottom) * 0.5f);
    if (target != kTargetView) {
        // The layer's offset is in canvas units, so it is scaled by the zoom and turned by the
        // view's angle to find the layer's centre on screen.
        fCRPoint offset(transform.offset.x * canvasView.GetZoom(), transform.offset.y * canvasView.GetZoom());
        offset.RotateAbout(fCRPoint(0.0f, 0.0f), canvasView.GetAngle() * kTwoPi);
        // When the root is less than 10/9 of the view rectangle in either direction, the pivot is
        // the root's centre. With a rectangle 900 wide the limit is 1000, so a root 999 wide
        // qualifies.
        pivot = pivot + offset;
    } else if (root && (root->Width() < rect.Width() * 10 / 9 || root->Height() < rect.Height() * 10 / 9)) {
        pivot = fCRPoint(float(root->Width()) * 0.5f, float(root->Height()) * 0.5f);
    }
    // The pivot is in root coordinates, so the pointer must be as well; the move and zoom drags
    // use only differences and can stay in screen coordinates.
    const fCPoint start = RootMousePosition(view);
    // Measured from the pointer to the pivot. The same direction is used for a1, so the half turn
    // this adds cancels in the difference.
    const float a0 = std::atan2(pivot.y - float(start.y), pivot.x - float(start.x));
    // Copied because SetAngle changes the live angle; each step adds the whole sweep to this start
    // value.
    const float angle0 = canvasView.GetAngle();
    const float r0 = transform.rotation;
    SendViewChanging(canvas, 0);
    const error result = FollowPointer(
        *mState, start, [&] { return RootMousePosition(view); },
        [&](const fCPoint& m, const fCPoint&) -> error {
            const float a1 = std::atan2(pivot.y - float(m.y), pivot.x - float(m.x));
            if (target == kTargetView) {
                canvasView.UpdateShadow(0);
                canvasView.SetAngle(angle0 + (a1 - a0) / kTwoPi, 1);
                return kNoErr;
            }
            // A layer turns with the opposite sign to the view: a sweep of a quarter turn takes r0
            // = 0 to -0.25. Shift snaps the final rotation, not the sweep, so the layer lands on
            // multiples of 15 degrees from zero.
            float v = r0 - (a1 - a0) / kTwoPi;
            if (mState->IsKeyDown(kKeyShift))
                v = SnapRotation(v);
            return canvas.PreviewLayerRotation(target, v);
        });
    SendViewChanging(canvas, 1);
    canvasView.UpdateShadow(1);
    return result;
}

// ---- the colour sampler ---------------------------------------------------------------------------

error CCanvasInput::SampleColourDrag()
{
    CCanvas& canvas = *mCanvas;
    CCanvasView& canvasView = *mView;
    CWidget* view = canvasView.GetViewWidget();
    CBackdrop* root = RootOf(view);
    fCPoint at = RootMousePosition(view);
    fCRPoint point(float(at.x), float(at.y));
    canvasView.ViewToCanvas(point);
    // A press that starts off the canvas samples nothing: it gives the root the current colour as
    // background, or opaque black without a host. Leaving the canvas later in a drag is handled
    // inside the loop.
    if (!IsOnCanvas(canvas, point)) {
        const CPixel colour = canvas.GetHost() ? canvas.GetHost()->GetCurrentColour() : CPixel(0xFF000000u);
        if (root)
            root->SetBackgroundColour(colour, 1);
        if (view)
            view->InvalidateParentRect(view->GetRect(), 1);
        if ((uint32_t(colour) & 0x00FFFFFFu) == 0x00FF07FEu)
            ReportError(kErrBadTaste, nullptr);
        return kNoErr;
    }
    // The sampler's settings, from the controller's sampler tool.
    int32_t currentOnly = 0, displayed = 1;
    // Stays null if nobody answers the query; the defaults above then apply.
    fCArray<CToolBase*>* tools = nullptr;
    fCCmdTarget::QueryDocumentTarget(kMsgToolList, &canvas, MessageArg(&tools));
    if (CToolBase* sampler = tools ? FindToolByID(*tools, kToolColourSampler) : nullptr) {
        currentOnly = sampler->GetProperty(kPropCurrentLayerOnly) != 0.0f;
        displayed = sampler->GetProperty(kPropSampleLit) != 0.0f;
    }
    CVL3Renderer* renderer = canvas.GetRenderer();
    if (!renderer)
        return kNoErr;
    CPointerCapture capture(root, view);
    // The starting position (-1, -1) differs from a pointer inside the window, so a plain click
    // samples on the first pass without any movement.
    return FollowPointer(
        *mState, fCPoint(-1, -1), [&] { return RootMousePosition(view); },
        [&](const fCPoint& m, const fCPoint&) -> error {
            // A copy, so that m is still the pointer's position for GetPixel whatever GetWidgetAt
            // does with its argument.
            fCPoint probe = m;
            CWidget* under = root ? root->GetWidgetAt(probe) : nullptr;
            fCRPoint p(float(m.x), float(m.y));
            canvasView.ViewToCanvas(p);
            // Outside the canvas, or over another widget lying on it, the colour comes from the
            // pixel on screen. With no root, `under` is null and the colour sent is 0.
            if (!IsOnCanvas(canvas, p) || under != view) {
                const CPixel pixel = root ? root->GetPixel(m) : CPixel(0u);
                fCCmdTarget::SendToDocumentTarget(kMsgColour, &canvas, int64_t(uint32_t(pixel)));
                return kNoErr;
            }
            // The display around the point is rendered before it is read.
            const fCPoint at(int32_t(p.x), int32_t(p.y));
            // Nine by nine pixels centred on the point: x = 100 asks for 96 up to, but not
            // including, 105.
            CImage* display = canvas.GetDisplayImage(fCRect(at.x - 4, at.y - 4, at.x + 5, at.y + 5));
            const CPaintCell cell =
                renderer->SampleCanvasPoint(display, canvas.GetRenderCanvas(), p, currentOnly, displayed);
            // A fully transparent cell sends nothing, so the last colour sent stands. Otherwise
            // the alpha is forced to opaque.
            if (cell.colour.GetAlpha() != 0) {
                const uint32_t colour = uint32_t(cell.colour) | 0xFF000000u;
                fCCmdTarget::SendToDocumentTarget(kMsgColour, &canvas, int64_t(colour));
                // The finish goes along only when the lit display is not being sampled, scaled
                // from 0..255 to 0..1.
                if (!displayed) {
                    float value = float(cell.finish) / 255.0f;
                    fCCmdTarget::SendToDocumentTarget(kMsgColourValue, &canvas, MessageArg(&value));
                }
            }
            return kNoErr;
        });
}
