// The layer stack's thumbnails over a real canvas, its undo history and real tools:
// after every undo and redo of a painting's steps (strokes on two layers, a roller
// among them, a new layer, a new group with both layers moved into it, a group
// transform and a blend mode), each thumbnail shows what one made afresh shows.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Widgets/CImWidget.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/stack/CLayerManager.h"
#include "painting/stack/StackMessages.h"
#include "painting/undo/UndoMessages.h"
#include "panes/CVL2LayerStack.h"
#include "tests/painting/CanvasTestSupport.h"
#include "tests/painting/UndoTestSupport.h"
#include "tests/panes/PaneTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tools/CChalkNew.h"
#include "tools/CCrayonNew.h"
#include "tools/COilPaintNew.h"
#include "tools/CPaintRoller.h"
#include "tools/CPaletteKnifeNew.h"
#include "tools/CPenNew.h"
#include "tools/CPencilNew.h"
#include "tools/CToolHost.h"
#include "tools/ToolMessages.h"

using namespace canvastest;

namespace {

constexpr int32_t kWidth = 240, kHeight = 160;
constexpr int64_t kAddGroupRequest = 2;
constexpr int64_t kMultiply = 3000000217;

class ToolHost : public CToolHost
{
public:
    ToolHost() { gToolHost = this; }
    ~ToolHost() { gToolHost = nullptr; }
    CPixel GetCurrentColour() override { return colour; }
    float GetPaintFinish() override { return 0.3f; }
    error RunOneTick() override { return kNoErr; }
    void UpdateCursor(CCanvas*, const CStrokePoint&, int32_t) override {}
    CPixel colour{0xFF1F4E9Au};
};

// The controller's part: the canvas (and its layer manager) answers, undo and redo
// replay the history, and a command answered with 0 passes on to the pane.
class Document : public fCCmdTarget
{
public:
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override
    {
        error result = kNoErr;
        if ((id == kMsgUndo || id == kMsgRedo) && perform)
            result = history->ApplyStep(id == kMsgUndo ? 1 : 0);
        else
            result = canvas->HandleMessage(id, sender, arg, perform);
        if (perform && result == kNoErr && pane)
            pane->ProcessMessage(id, sender, arg, perform);
        return result;
    }
    CCanvas* canvas = nullptr;
    CQLRUndoManager* history = nullptr;
    CVL2Pane* pane = nullptr;
};

class ThumbnailUndoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(app.loaded, kNoErr);
        undotest::RuntimeBase();
        canvasHost.undo = &history;
        canvas.SetHost(&canvasHost);
        ASSERT_EQ(canvas.Initialise(), kNoErr);
        ASSERT_EQ(canvas.NewCanvas(Project(kWidth, kHeight)), kNoErr);
        Photograph();
        ASSERT_EQ(history.Initialise(kWidth, kHeight, &canvas), kNoErr);
        document.canvas = &canvas;
        document.history = &history;
        document.pane = &pane;
        fCCmdTarget::SetDocumentTarget(&document);
        ASSERT_EQ(popups.CreateWidget(&host.backdrop), kNoErr);
        host.popups = &popups;
        ASSERT_EQ(pane.CreateRootWidget(&host.backdrop, nullptr), kNoErr);
        CProjectInfo project = Project(kWidth, kHeight);
        ASSERT_EQ(pane.ProcessMessage(kMsgNewProject, nullptr, MessageArg(&project), 1), kNoErr);
        ASSERT_EQ(pane.OnShowing(0, 0, 0), kNoErr);
        ASSERT_TRUE(pane.IsVisible());
        canvas.RenderAll();
    }
    void TearDown() override
    {
        document.pane = nullptr;
        fCCmdTarget::SetDocumentTarget(nullptr);
        history.Clear();
    }

    CLayerManager& Layers() { return *canvas.GetLayerManager(); }
    error Send(MessageID id, int64_t arg) { return fCCmdTarget::SendToDocumentTarget(id, nullptr, arg); }

    // The bottom layer as an imported picture: bands of colour over a gradient.
    void Photograph()
    {
        auto* layer = static_cast<CLayer*>(Layers().GetLayer(0));
        CPaintCellNav nav(layer->GetCellMap());
        for (int32_t y = 0; y < kHeight; ++y) {
            nav.MoveTo(0, y);
            for (int32_t x = 0; x < kWidth; ++x) {
                CPaintCell cell{};
                const uint32_t band = uint32_t(x / 30) % 3;
                cell.colour = MakePixel(255, band == 0 ? 200 : uint32_t(x), band == 1 ? 180 : uint32_t(y),
                                        band == 2 ? 220 : 90);
                cell.thickness = 60;
                nav.SetCell(&cell);
            }
        }
    }

    // A stroke with the tool on the current layer as the canvas input paints one: an
    // undo step, the stroke's points, then the notice that the stroke ended.
    void Stroke(CToolBase& tool, float x0, float y0, float x1, float y1, float size)
    {
        tool.ResetSettings();
        tool.SetSize(size);
        auto* layer = static_cast<CLayer*>(Layers().GetCurrentLayer());
        ASSERT_NE(layer, nullptr);
        CPaintCellNav cells(layer->GetCellMap());
        CImNav8 grain(layer->GetGrainImage() ? layer->GetGrainImage() : canvas.GetDefaultGrain());
        CStrokeContext context;
        context.layerCells = &cells;
        context.grain = &grain;
        context.grainDepth = RoundHalfAway(layer->GetGrainValue2() * 512.0f);
        canvas.BeginUndoStep();
        constexpr int32_t kSteps = 24;
        for (int32_t i = 0; i <= kSteps; ++i) {
            clock.AdvanceMs(16);
            const float t = float(i) / kSteps;
            CStrokePoint point(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, 0.8f, 0.0f, 0.0f, 0);
            error err = i == 0        ? tool.StartStroke(&canvas, &context, &point)
                        : i == kSteps ? tool.EndStroke(&canvas, &context, &point)
                                      : tool.AddStrokePoint(&canvas, &context, &point, 1);
            ASSERT_EQ(err, kNoErr);
        }
        cells.Release();
        ASSERT_EQ(canvas.EndUndoStep(), kNoErr);
        Send(kMsgStrokeEnded, -1);
    }

    // The paint layers whose thumbnail lies more than 1 % (root mean square over the
    // colour channels) from one drawn afresh from the layer's cells, as "layer: %"
    // words. A part drawn alone boxes its cells from its own corner, so a thumbnail
    // refreshed in parts may differ from a fresh one by a little at a stroke's edges.
    std::string StaleThumbnails()
    {
        std::string out;
        for (int32_t i = 0; i < Layers().GetLayerCount(); ++i) {
            CLayerBase* base = Layers().GetLayer(i);
            if (!base || base->GetKind() != kLayerKindPaint)
                continue;
            auto* layer = static_cast<CLayer*>(base);
            CWidget* entry = pane.FindEntry(i);
            auto* thumbnail =
                entry ? dynamic_cast<CImWidget*>(entry->FindWidgetByID(kLayerThumbnailID)) : nullptr;
            if (!thumbnail || !thumbnail->Image()) {
                out += " " + std::to_string(i) + ": no thumbnail";
                continue;
            }
            EXPECT_EQ(layer->RenderImageAll(float(kWidth), float(kHeight)), kNoErr);
            CImNav fresh(layer->GetImage());
            CImNav shown(thumbnail->Image());
            if (shown.mWidth != fresh.mWidth || shown.mHeight != fresh.mHeight || shown.mWidth == 0) {
                out += " " + std::to_string(i) + ": sized apart";
                continue;
            }
            double sum = 0.0;
            for (int32_t y = 0; y < shown.mHeight; ++y)
                for (int32_t x = 0; x < shown.mWidth; ++x) {
                    const CPixel a = shown.Row(y)[x], b = fresh.Row(y)[x];
                    for (const auto& [p, q] :
                         {std::pair{a.GetRed(), b.GetRed()}, std::pair{a.GetGreen(), b.GetGreen()},
                          std::pair{a.GetBlue(), b.GetBlue()}}) {
                        const double d = (double(p) - double(q)) / 255.0;
                        sum += d * d;
                    }
                }
            const double rms = std::sqrt(sum / (3.0 * shown.mWidth * shown.mHeight));
            if (rms > 0.01)
                out += " " + std::to_string(i) + ": " + std::to_string(int(rms * 1000) / 10.0).substr(0, 4) +
                       "%";
        }
        return out;
    }

    MenuApp app;
    FakeClock clock;
    FakePaneHost host;
    CVL2PopupManager popups;
    FakeHost canvasHost;
    CCanvas canvas;
    CCanvasView canvasView{canvas};
    CQLRUndoManager history;
    Document document;
    CVL2LayerStack pane;
    ToolHost tools;
};

TEST_F(ThumbnailUndoTest, EveryThumbnailMatchesAFreshOneAfterEachUndoAndRedo)
{
    COilPaintNew oil;
    CPencilNew pencil;
    CPaletteKnifeNew knife;
    CChalkNew chalk;
    CPenNew pen;
    CCrayonNew crayon;
    CPaintRoller roller;
    std::vector<std::string> steps;
    auto done = [&](const char* name) {
        steps.push_back(name);
        EXPECT_EQ(StaleThumbnails(), "") << "after " << name;
    };

    Stroke(oil, 20, 30, 200, 50, 0.4f);
    done("oil on the picture");
    Stroke(pencil, 30, 120, 210, 90, 0.5f);
    done("pencil on the picture");
    Stroke(knife, 60, 20, 90, 140, 0.5f);
    done("palette knife on the picture");
    ASSERT_EQ(Send(kMsgAddLayerRequest, 0), kNoErr);
    ASSERT_EQ(Layers().GetCurrentLayerIndex(), 1);
    done("new layer");
    tools.colour = CPixel(0xFFC02020u);
    Stroke(chalk, 10, 20, 230, 40, 0.5f);
    done("chalk");
    Stroke(pen, 10, 140, 230, 110, 0.5f);
    done("ink pen");
    Stroke(crayon, 120, 10, 140, 150, 0.5f);
    done("crayon");
    for (const float y : {50.0f, 80.0f, 110.0f}) {
        tools.colour = CPixel(y < 60 ? 0xFF20A040u : y < 90 ? 0xFFE0C020u : 0xFF8020C0u);
        Stroke(roller, 15, y, 225, y + 5, 0.12f);
        done("roller");
    }
    // The group above both layers, then the layers moved into it one at a time.
    ASSERT_EQ(Send(kMsgAddLayerRequest, kAddGroupRequest), kNoErr);
    ASSERT_EQ(Layers().GetLayer(2)->GetKind(), kLayerKindGroupEnd);
    ASSERT_EQ(Layers().GetLayer(3)->GetKind(), kLayerKindGroupOpen);
    done("new group");
    int32_t pair[2] = {1, 2};
    ASSERT_EQ(Send(kMsgMoveLayer, MessageArg(pair)), kNoErr);
    done("stroke layer into the group");
    pair[0] = 0, pair[1] = 1;
    ASSERT_EQ(Send(kMsgMoveLayer, MessageArg(pair)), kNoErr);
    ASSERT_EQ(Layers().GetLayer(0)->GetKind(), kLayerKindGroupEnd);
    ASSERT_EQ(Layers().FindGroupEnd(3), 0);
    done("picture layer into the group");
    ASSERT_EQ(canvas.PreviewLayerOffset(3, fCRPoint(0, 0), fCRPoint(14, 9)), kNoErr);
    ASSERT_EQ(canvas.PreviewLayerRotation(3, 0.06f), kNoErr);
    ASSERT_EQ(Send(kMsgLayerTransformEnded, 1), kNoErr);
    done("group moved and turned");
    sLayerLong blend{2, kMultiply};
    ASSERT_EQ(Send(kMsgBlendModeName, MessageArg(&blend)), kNoErr);
    done("multiply on the top layer");
    // The stroke layer is current, above the picture in the group.
    const int32_t current = Layers().GetCurrentLayerIndex();
    ASSERT_EQ(current, 2);

    for (size_t k = steps.size(); k-- > 0;) {
        ASSERT_TRUE(history.CanUndo()) << steps[k];
        ASSERT_EQ(Send(kMsgUndo, 0), kNoErr);
        EXPECT_EQ(StaleThumbnails(), "") << "after the undo of " << steps[k];
    }
    for (size_t k = 0; k < steps.size(); ++k) {
        ASSERT_TRUE(history.CanRedo()) << steps[k];
        ASSERT_EQ(Send(kMsgRedo, 0), kNoErr);
        EXPECT_EQ(StaleThumbnails(), "") << "after the redo of " << steps[k];
    }
    // The layer current before the undos is current again, and the next stroke
    // lands on it, not on the picture.
    EXPECT_EQ(Layers().GetCurrentLayerIndex(), current);
    auto cellsOf = [&](int32_t index) {
        return undotest::Cells(*static_cast<CLayer*>(Layers().GetLayer(index))->GetCellMap());
    };
    const std::vector<CPaintCell> picture = cellsOf(1);
    Stroke(oil, 20, 80, 220, 80, 0.5f);
    EXPECT_TRUE(undotest::SameCells(cellsOf(1), picture));
}

} // namespace

// A list rebuilt while a layer's preview still has a part to refresh: each new
// thumbnail shows the whole layer with that part drawn, not that part alone.
TEST_F(ThumbnailUndoTest, AListRebuiltWithARefreshPendingShowsWholeLayers)
{
    ASSERT_EQ(StaleThumbnails(), "");
    auto* layer = static_cast<CLayer*>(Layers().GetLayer(0));
    {
        CPaintCellNav nav(layer->GetCellMap());
        CPaintCell red{};
        red.colour = CPixel(0xFFD01010u);
        red.thickness = 60;
        for (int32_t y = 70; y < 84; ++y) {
            nav.MoveTo(0, y);
            for (int32_t x = 0; x < kWidth; ++x)
                nav.SetCell(&red);
        }
    }
    canvas.RenderPainted(fCRect(0, 70, kWidth, 84), 0);
    ASSERT_EQ(pane.RebuildList(1), kNoErr);
    EXPECT_EQ(StaleThumbnails(), "");
}
