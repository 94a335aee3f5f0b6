/*
 * Drives the canvas's input router along scripted pointer paths and checks what each drag or
 * stroke leaves in the canvas, its view and the host. A test loads a path with Drag and calls the
 * router, whose own reads then advance the path until the button reads as up. One fixture makes
 * the canvas its own document target for zooming, moving, rotating and painting; the other adds a
 * widget tree and puts a recording target in front of the canvas for colour sampling. Both set the
 * shared document target to an object that dies with the test, so TearDown has to clear it. The
 * router's static helpers are also checked directly with fixed numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Fennik/TabletIO/CTabletState.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/view/CCanvasView.h"
#include "platform/Alert.h"
#include "tests/painting/CanvasTestSupport.h"
#include "tests/tools/ViewTool.h"
#include "tests/tools/replay/StrokeReplay.h"
#include "tests/tools/replay/TestTool.h"
#include "tools/CCanvasInput.h"
#include "tools/CPencilNew.h"
#include "tools/CSampleTool.h"
#include "tools/CToolProperty.h"

namespace {

// A drag as a list of pointer positions: the button is down until the last one
// has been read; Shift is held when asked.
class CScriptedInput : public CCanvasInputState
{
public:
    // Becomes 0 only when a read goes past the end of the path. With three positions, reads one to
    // three return them and leave mNext at 0, 1 and 2; the fourth repeats the last position and
    // sets mNext to 3, which releases the button. Before the first Drag the path is empty and the
    // button is up.
    int32_t IsButtonDown() override { return mNext < mPath.size() ? 1 : 0; }
    int32_t IsKeyDown(int32_t code) override
    {
        return code == kKeyShift ? shift : code == kKeySpace ? space : 0;
    }
    fCPoint GetMousePosition() override
    {
        // The index is clamped to the last position, so reading on after the release is harmless
        // to the script. The path must hold at least one position.
        const fCPoint at = mPath[std::min(mRead, mPath.size() - 1)];
        // mNext trails mRead by one read, so the first read, which is the press itself, does not
        // count as a step.
        if (mRead > 0)
            mNext = mRead;
        ++mRead;
        return at;
    }
    // A mouse sample at the next position of the path, with the curve's bias 0.5.
    int32_t GetSample(CTabletSample& sample) override
    {
        // Samples and plain position reads draw on the same script: either one moves the path on
        // by a step.
        const fCPoint at = GetMousePosition();
        sample = CTabletSample();
        sample.x = float(at.x);
        sample.y = float(at.y);
        sample.pressure = 0.5f;
        return 1;
    }
    error RunOneTick() override
    {
        ++ticks;
        return kNoErr;
    }
    void FlushMouseEvents() override { ++flushes; }
    void Drag(std::vector<fCPoint> path)
    {
        mPath = std::move(path);
        // Both counters restart, so one input object can play several drags in a test.
        mRead = mNext = 0;
    }

    int32_t shift = 0;
    int32_t space = 0;
    int32_t ticks = 0;
    int32_t flushes = 0;

private:
    // The counters index this path: mRead is the number of reads so far, mNext the index of the
    // latest read after the first, which IsButtonDown compares with the length.
    std::vector<fCPoint> mPath;
    size_t mRead = 0;
    size_t mNext = 0;
};

// A canvas that is its own document target, as a canvas without a controller.
struct InputFixture : ::testing::Test
{
    void SetUp() override
    {
        canvas.SetHost(&host);
        ASSERT_EQ(canvas.Initialise(), kNoErr);
        ASSERT_EQ(canvas.NewCanvas(canvastest::Project(200, 100)), kNoErr);
        fCCmdTarget::SetDocumentTarget(&canvas);
    }
    void TearDown() override
    {
        fCCmdTarget::SetDocumentTarget(nullptr);
        // The temporary tool dies at the end of this statement, so the call matters only through
        // state kept outside the tool object. It runs after every test because some tests set this
        // property to 0.
        CViewTool(kToolMove).SetProperty(kPropViewToolMode, -2.0f);
    }
    // Declared before the canvas so that it is destroyed after it; the view and the router below
    // are likewise built on members declared above them.
    canvastest::FakeHost host;
    CCanvas canvas;
    CCanvasView cview{canvas};
    // Counts cells with any alpha, walking each row with the navigator. A null cell counts as
    // unpainted. The layer at the index must be a CLayer, since the cast is unchecked.
    int32_t PaintedCells(int32_t layer = 0)
    {
        auto* paint = static_cast<CLayer*>(canvas.GetLayerManager()->GetLayer(layer));
        CPaintCellNav nav(paint->GetCellMap());
        int32_t count = 0;
        for (int32_t y = 0; y < canvas.GetHeight(); ++y) {
            nav.MoveTo(0, y);
            for (int32_t x = 0; x < canvas.GetWidth(); ++x)
                if (const CPaintCell* cell = nav.NextCell(1); cell && cell->colour.GetAlpha())
                    ++count;
        }
        return count;
    }
    error Stroke(CToolBase* tool)
    {
        canvas.SetCurrentTool(tool);
        // The path starts at the same point that is passed to HandleInput below, so the press and
        // the first read agree.
        input.Drag({{20, 20}, {60, 40}, {100, 60}, {140, 70}, {140, 70}});
        CWidget* out = nullptr;
        return router.HandleInput(nullptr, out, fCPoint(20, 20));
    }

    CReplayToolHost toolHost;
    CScriptedInput input;
    CCanvasInput router{&canvas, &input};
};

// The interface target's answer to the stroke's first message.
class CStrokeVeto : public fCCmdTarget
{
public:
    // Only the stroke's first message gets the chosen answer; all others succeed, so a cancelled
    // stroke can be traced to that one reply.
    error HandleMessage(MessageID id, void*, int64_t, int32_t) override
    {
        ++seen;
        return id == kMsgStrokeStarting ? answer : kNoErr;
    }
    error answer = 0;
    int32_t seen = 0;
};

} // namespace

TEST_F(InputFixture, ZoomDragOf250PixelsDoublesTheZoom)
{
    CViewTool zoom(kToolZoom);
    // The first read is the start; each later read is one step of the loop.
    input.Drag({{100, 50}, {350, 50}, {350, 50}});
    // The path covers 350 - 100 = 250 pixels, and the view must end at the value ZoomStep gives
    // for 1.0 and 250.
    ASSERT_EQ(router.ZoomToolDrag(&zoom), kNoErr);
    EXPECT_FLOAT_EQ(cview.GetZoom(), 2.0f);
    EXPECT_EQ(cview.IsViewDragging(), 0);
    EXPECT_FLOAT_EQ(CCanvasInput::ZoomStep(1.0f, 250), 2.0f);
    // From 7.0 the same 250 pixels give 8.0, not the 14.0 of a doubling. From 0.06, 240 pixels the
    // other way give 0.05, so the result stays above zero.
    EXPECT_FLOAT_EQ(CCanvasInput::ZoomStep(7.0f, 250), 8.0f);
    EXPECT_FLOAT_EQ(CCanvasInput::ZoomStep(0.06f, -240), 0.05f);
}

TEST_F(InputFixture, ShiftMoveOfLayersKeepsTheLargerComponent)
{
    CViewTool move(kToolMove);
    ASSERT_EQ(move.SetProperty(kPropViewToolMode, 0.0f), kNoErr);
    input.shift = 1;
    input.Drag({{10, 10}, {40, -30}, {40, -30}});
    ASSERT_EQ(router.MoveToolDrag(&move), kNoErr);
    // The pointer moves by (40 - 10, -30 - 10) = (30, -40). The vertical part is larger in size,
    // so the horizontal part is dropped.
    EXPECT_EQ(host.renderer.GetLayerTransform().offset, fCPoint(0, -40));
    EXPECT_EQ(CCanvasInput::KeepMajorAxis(fCRPoint(30, -40)), fCRPoint(0, -40));
    // The sizes are compared without their signs: -50 outweighs 40.
    EXPECT_EQ(CCanvasInput::KeepMajorAxis(fCRPoint(-50, 40)), fCRPoint(-50, 0));
}

TEST_F(InputFixture, ShiftRotateOfLayersStepsBy24thsOfATurn)
{
    CViewTool rotate(kToolRotate);
    ASSERT_EQ(rotate.SetProperty(kPropViewToolMode, 0.0f), kNoErr);
    input.shift = 1;
    // Seen from (100, 50), the middle of a 200 by 100 area, these points go through a quarter turn
    // at a radius of about 45 to 50 pixels.
    input.Drag({{150, 50}, {140, 73}, {121, 90}, {100, 97}, {100, 97}});
    ASSERT_EQ(router.RotateToolDrag(&rotate), kNoErr);
    const float v = host.renderer.GetLayerTransform().rotation;
    EXPECT_NE(v, 0.0f);
    // Rotation is in turns, so a snapped value times 24 is a whole number. The test asks for some
    // non-zero step, not for a particular angle.
    EXPECT_FLOAT_EQ(v * 24.0f, std::round(v * 24.0f));
    // Rounds to the nearest step with halves going away from zero: 0.02 × 24 = 0.48 gives 0, while
    // 1/48 is exactly half a step and gives 1/24, or -1/24 when negative.
    EXPECT_FLOAT_EQ(CCanvasInput::SnapRotation(0.02f), 0.0f);
    EXPECT_FLOAT_EQ(CCanvasInput::SnapRotation(1.0f / 48.0f), 1.0f / 24.0f);
    EXPECT_FLOAT_EQ(CCanvasInput::SnapRotation(-1.0f / 48.0f), -1.0f / 24.0f);
}

TEST_F(InputFixture, TheLastColumnAndRowCountAsOutsideForTheSampler)
{
    EXPECT_EQ(CCanvasInput::IsOnCanvas(canvas, fCRPoint(0, 0)), 1);
    // The limits are width - 1 = 199 and height - 1 = 99, both excluded, and fractions are kept:
    // 198.9 is on the canvas and 199 is not.
    EXPECT_EQ(CCanvasInput::IsOnCanvas(canvas, fCRPoint(198.9f, 98.9f)), 1);
    EXPECT_EQ(CCanvasInput::IsOnCanvas(canvas, fCRPoint(199, 50)), 0);
    EXPECT_EQ(CCanvasInput::IsOnCanvas(canvas, fCRPoint(50, 99)), 0);
    // A position just left of zero must not be truncated to column 0 before the test.
    EXPECT_EQ(CCanvasInput::IsOnCanvas(canvas, fCRPoint(-0.5f, 50)), 0);
}

TEST(CCanvasInput, MousePressureTable)
{
    // The initial curve (c = k = 0.5) gives f = 0.5.
    EXPECT_FLOAT_EQ(CCanvasInput::CurveBias(0.5f, 0.5f), 0.5f);
    // The oil brush's values fit 0.5 + f / 2: 0.75 at 0.5 and 1.0 at 1.0. The last argument makes
    // no difference to it at 0.5.
    EXPECT_FLOAT_EQ(CCanvasInput::MousePressure(kToolOilBrush, 0.5f, 0), 0.75f);
    EXPECT_FLOAT_EQ(CCanvasInput::MousePressure(kToolOilBrush, 0.5f, 1), 0.75f);
    EXPECT_FLOAT_EQ(CCanvasInput::MousePressure(kToolCrayon, 0.25f, 0), 0.525f);
    // For the crayon the last argument does matter: at 0.25 it gives 0.51 instead of 0.525.
    EXPECT_FLOAT_EQ(CCanvasInput::MousePressure(kToolCrayon, 0.25f, 1), 0.51f);
    EXPECT_FLOAT_EQ(CCanvasInput::MousePressure(kToolPencil, 0.25f, 0), 0.525f);
    // Pencil and crayon can go above 1. With the last argument set, the crayon already gives 1.224
    // at 0.6.
    EXPECT_FLOAT_EQ(CCanvasInput::MousePressure(kToolPencil, 1.0f, 0), 1.224f);
    EXPECT_FLOAT_EQ(CCanvasInput::MousePressure(kToolCrayon, 0.6f, 1), 1.224f);
    EXPECT_FLOAT_EQ(CCanvasInput::MousePressure(kToolOilBrush, 1.0f, 1), 1.0f);
}

TEST_F(InputFixture, ToolMessagesSetAndClearTheCurrentTool)
{
    struct CToolHostWithTool : canvastest::FakeHost
    {
        CToolBase* GetCurrentTool() override { return tool; }
        CToolBase* tool = nullptr;
    } toolHost;
    CViewTool zoom(kToolZoom);
    toolHost.tool = &zoom;
    canvas.SetHost(&toolHost);
    // The message carries no tool, so the canvas has to take it from its host's GetCurrentTool.
    canvas.HandleMessage(kMsgSelectTool, nullptr, 0, 1);
    EXPECT_EQ(canvas.GetCurrentTool(), &zoom);
    canvas.HandleMessage(kMsgToolCleared, nullptr, 0, 1);
    EXPECT_EQ(canvas.GetCurrentTool(), nullptr);
    // The local host goes out of scope before the canvas does, so the fixture's host is put back.
    canvas.SetHost(&host);
}

TEST_F(InputFixture, AMouseStrokePaintsTheCurrentLayerInOneUndoStep)
{
    CTestTool tool;
    ASSERT_EQ(Stroke(&tool), kNoErr);
    EXPECT_GT(PaintedCells(), 100);
    ASSERT_EQ(host.begun.size(), 1u);
    EXPECT_EQ(host.ended, 1);
    EXPECT_EQ(tool.GetStrokeCount(), 1);
    // f = 0.5 gives any other tool 1.0, and the last point keeps it.
    EXPECT_FLOAT_EQ(canvas.GetLastPressure(), 1.0f);
    // The stroke must leave the canvas ready for the next one: no stroke open, navigation enabled
    // and the mouse events flushed exactly once.
    EXPECT_EQ(canvas.IsStroking(), 0);
    EXPECT_EQ(cview.GetNavigationEnabled(), 1);
    EXPECT_EQ(input.flushes, 1);
}

// The pencil's word (its mode flag) would make it paint nothing: the router clears
// it before every stroke, and the stroke paints.
TEST_F(InputFixture, TheRouterClearsThePencilsWordBeforeAStroke)
{
    CPencilNew pencil;
    pencil.ResetSettings();
    // Set after the reset and asserted at once, so the 0 found afterwards can only come from the
    // stroke.
    pencil.SetToolWord(1);
    ASSERT_EQ(pencil.GetToolWord(), 1);
    ASSERT_EQ(Stroke(&pencil), kNoErr);
    EXPECT_EQ(pencil.GetToolWord(), 0);
    EXPECT_GT(PaintedCells(), 0);
}

TEST_F(InputFixture, TheEraserEndPaintsWithTheEraserTool)
{
    CTestTool pencil, eraser;
    canvas.SetEraserTool(&eraser);
    gEraserInProximity = 1;
    const error err = Stroke(&pencil);
    // The flag is global. It is cleared before the assertion because a failing ASSERT returns from
    // the test and would leave it set for the tests that follow.
    gEraserInProximity = 0;
    ASSERT_EQ(err, kNoErr);
    EXPECT_EQ(pencil.GetStrokeCount(), 0);
    EXPECT_EQ(eraser.GetStrokeCount(), 1);
}

TEST_F(InputFixture, AnAnswerToTheStrokeStartCancelsTheStroke)
{
    CStrokeVeto veto;
    veto.answer = kErrCancelled;
    fCCmdTarget::SetInterfaceTarget(&veto);
    CTestTool tool;
    const error err = Stroke(&tool);
    // The veto lives on this stack frame, so it is unregistered before any check can end the test.
    fCCmdTarget::SetInterfaceTarget(nullptr);
    EXPECT_EQ(err, kErrCancelled);
    // The refusal has to come before the undo step is opened and before any cell is written.
    EXPECT_TRUE(host.begun.empty());
    EXPECT_EQ(PaintedCells(), 0);
}

TEST_F(InputFixture, AStrokeOnAGroupHeaderPaintsTheNearestPaintLayerBelow)
{
    ASSERT_NE(canvas.InsertLayer(1, 1), nullptr);
    canvas.SetCurrentLayer(1);
    CTestTool tool;
    ASSERT_EQ(Stroke(&tool), kNoErr);
    // The stroke moves the current layer itself from 1 to 0, and does not merely redirect the
    // paint.
    EXPECT_EQ(canvas.GetCurrentLayer(), 0);
    EXPECT_GT(PaintedCells(0), 100);
}

TEST_F(InputFixture, WithoutLayersOrToolNothingIsPainted)
{
    CWidget* out = nullptr;
    input.Drag({{20, 20}, {30, 30}});
    // This canvas has a layer but no tool, which counts as nothing to do and not as an error. The
    // empty canvas below has a tool but no layers, and that does return an error.
    EXPECT_EQ(router.HandleInput(nullptr, out, fCPoint(20, 20)), kNoErr);
    EXPECT_TRUE(host.begun.empty());
    CCanvas empty;
    CCanvasView emptyView(empty);
    CCanvasInput emptyRouter(&empty, &input);
    CTestTool tool;
    empty.SetCurrentTool(&tool);
    EXPECT_EQ(emptyRouter.HandleInput(nullptr, out, fCPoint(0, 0)), kErrOutOfMemory);
}

namespace {

// The controller for the sampler: records the colours and values it is sent and
// passes every other message to the canvas.
class CSampleRecorder : public fCCmdTarget
{
public:
    explicit CSampleRecorder(CCanvas& canvas) : mCanvas(canvas) {}
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override
    {
        // A colour arrives packed in the argument itself, whereas a value arrives as a pointer, so
        // the float is copied out while the message is being handled.
        if (id == kMsgColour) {
            colours.push_back(uint32_t(arg));
            return kNoErr;
        }
        if (id == kMsgColourValue) {
            values.push_back(*MessageArgPointer<float>(arg));
            return kNoErr;
        }
        return mCanvas.HandleMessage(id, sender, arg, perform);
    }
    std::vector<uint32_t> colours;
    std::vector<float> values;

private:
    CCanvas& mCanvas;
};

struct ColourHost : canvastest::FakeHost
{
    CPixel GetCurrentColour() override { return colour; }
    CPixel colour{0xFF102030u};
};

void CountAlert(std::u16string_view, std::u16string_view, void* user)
{
    // The user pointer must be an int32_t that outlives the hook; the fixture passes its own
    // counter and removes the hook first in TearDown.
    ++*static_cast<int32_t*>(user);
}

// A root of 300 × 200 with the view widget over all of it and a 200 × 100 canvas.
struct SamplerFixture : ::testing::Test
{
    void SetUp() override
    {
        root->SetSize(300, 200, 0);
        root->SetVisible(1, 0);
        view->SetID(5);
        view->SetOpaqueThreshold(1);
        root->AddChild(view, 0);
        view->SetSize(300, 200, 0);
        view->SetVisible(1, 0);
        canvas.SetHost(&host);
        ASSERT_EQ(canvas.Initialise(), kNoErr);
        ASSERT_EQ(cview.AttachView(view), kNoErr);
        ASSERT_EQ(canvas.NewCanvas(canvastest::Project(200, 100)), kNoErr);
        fCCmdTarget::SetDocumentTarget(&recorder);
        platform::SetAlertHook(&CountAlert, &alerts);
    }
    void TearDown() override
    {
        platform::SetAlertHook(nullptr, nullptr);
        fCCmdTarget::SetDocumentTarget(nullptr);
        // Only the root is deleted here; the view widget was handed to it with AddChild.
        delete root;
    }
    // The root point of a canvas cell.
    fCPoint At(float x, float y)
    {
        // CanvasToView converts the point in place. The result is rounded to whole pixels because
        // the script holds integer positions.
        fCRPoint p(x, y);
        cview.CanvasToView(p);
        return fCPoint(RoundHalfAway(p.x), RoundHalfAway(p.y));
    }

    ColourHost host;
    CBackdrop* root = new CBackdrop;
    CCoWidget* view = new CCoWidget;
    CCanvas canvas;
    CCanvasView cview{canvas};
    CSampleRecorder recorder{canvas};
    CScriptedInput input;
    CCanvasInput router{&canvas, &input};
    int32_t alerts = 0;
};

} // namespace

TEST_F(SamplerFixture, PressingOnTheDeskMakesTheColourTheDesks)
{
    // Five columns left of the canvas. The press changes the root widget's background to the
    // host's current colour and sends no colour message.
    input.Drag({At(-5, 10)});
    ASSERT_EQ(router.SampleColourDrag(), kNoErr);
    EXPECT_EQ(uint32_t(root->GetBackgroundColour()), 0xFF102030u);
    EXPECT_EQ(alerts, 0);
    EXPECT_TRUE(recorder.colours.empty());
    // The last column counts as the desk; this colour's bytes also raise error 26.
    host.colour = CPixel(0x40FF07FEu);
    input.Drag({At(199, 10)});
    ASSERT_EQ(router.SampleColourDrag(), kNoErr);
    // The alert does not stop the change: the background takes the new colour and exactly one
    // alert is counted.
    EXPECT_EQ(uint32_t(root->GetBackgroundColour()), 0x40FF07FEu);
    EXPECT_EQ(alerts, 1);
}

TEST_F(SamplerFixture, ADragOnTheCanvasSendsThePaintedColour)
{
    // Paint the left half of the canvas with an opaque colour.
    auto* layer = static_cast<CLayer*>(canvas.GetLayerManager()->GetLayer(0));
    CPaintCell cell{};
    cell.colour = CPixel(0xFF2080C0u);
    cell.finish = 51;
    CPaintCellNav nav(layer->GetCellMap(), fCRect(0, 0, 100, 100));
    ASSERT_EQ(CPaintCellMap::FillCells(nav, cell), kNoErr);
    // The cells were written directly into the map, so the layer is rendered before sampling.
    canvas.RenderLayer(kRenderAllLayers, 0);
    // Unlit (displayed colour off) the sampler reads the cell and its value.
    CSampleTool tool;
    ASSERT_EQ(tool.SetProperty(kPropSampleLit, 0.0f), kNoErr);
    fCArray<CToolBase*> tools;
    ASSERT_EQ(tools.Add(&tool), kNoErr);
    struct CToolListAnswer : CSampleRecorder
    {
        using CSampleRecorder::CSampleRecorder;
        error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override
        {
            // The argument points to a pointer, through which the list is handed back; everything
            // else goes to the recorder.
            if (id == kMsgToolList) {
                *MessageArgPointer<fCArray<CToolBase*>*>(arg) = list;
                return kNoErr;
            }
            return CSampleRecorder::HandleMessage(id, sender, arg, perform);
        }
        fCArray<CToolBase*>* list = nullptr;
    } controller(canvas);
    controller.list = &tools;
    fCCmdTarget::SetDocumentTarget(&controller);
    input.Drag({At(50, 50), At(50, 50), At(150, 50), At(150, 50)});
    ASSERT_EQ(router.SampleColourDrag(), kNoErr);
    // Each place appears twice in the path, yet only two colours are sent, so an unchanged sample
    // is not repeated. The second comes from the unpainted right half.
    ASSERT_EQ(controller.colours.size(), 2u);
    EXPECT_EQ(controller.colours[0], 0xFF2080C0u);
    EXPECT_NE(controller.colours[1], 0xFF2080C0u);
    ASSERT_EQ(controller.values.size(), 2u);
    // The cell's finish byte is sent as a fraction of 255: 51 / 255 = 0.2.
    EXPECT_FLOAT_EQ(controller.values[0], 51.0f / 255.0f);
}

TEST_F(SamplerFixture, SpaceWithThePrimaryButtonPansTheView)
{
    const fCRect before = cview.GetViewRect();
    input.space = 1;
    // The first step stays within the 3-pixel threshold; the drag then follows the
    // pointer from where it was.
    input.Drag({{100, 80}, {102, 81}, {110, 90}, {120, 95}});
    CWidget* out = nullptr;
    ASSERT_EQ(router.HandleInput(view, out, fCPoint(100, 80)), kNoErr);
    EXPECT_EQ(out, view);
    // The whole movement from the press counts: (120 - 100, 95 - 80) = (20, 15). Measuring from
    // the first step at (102, 81) would give only (18, 14).
    EXPECT_EQ(cview.GetViewRect(), before + fCPoint(20, 15));
    EXPECT_EQ(cview.IsViewDragging(), 0);
    EXPECT_EQ(cview.GetNavigationEnabled(), 1);
    EXPECT_TRUE(recorder.colours.empty());
}
