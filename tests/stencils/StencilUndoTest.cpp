#include <gtest/gtest.h>

#include <vector>

#include "Fennik/Files/fCMemFile.h"
#include "painting/canvas/CStencilHost.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/document/PaintingDocument.h"
#include "painting/layers/CLayer.h"
#include "painting/view/CCanvasView.h"
#include "tests/painting/UndoTestSupport.h"
#include "tests/stencils/StencilTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/tools/replay/StrokeReplay.h"
#include "tools/CPaintRoller.h"
#include "tools/CPenNew.h"
#include "tools/CPencilNew.h"

using namespace stenciltest;

namespace {

// The controller's part in stencil undo: the canvas's stencil hooks ask the manager by
// identifier, and the record requests go into the real history.
class StencilHost : public canvastest::FakeHost, public CStencilHost
{
public:
    void SnapStrokeStart(fCRPoint&) override {}
    bool SnapStrokeSegment(const fCRPoint&, fCArray<fCRPoint>&) override { return false; }
    error AddStencilFromSource(int32_t, uint32_t) override { return kErrBadParam; }
    int32_t GetStencilCount() override { return stencils->GetFrisketCount(); }
    uint32_t GetStencilID(int32_t index) override
    {
        const CFrisketWidget* s = stencils->GetFrisket(index);
        return s ? uint32_t(s->GetIdentifier()) : 0;
    }
    error SaveStencil(uint32_t id, fCStream* stream, int32_t flag) override
    {
        return stencils->SaveFrisketById(int32_t(id), stream, flag);
    }
    error LoadStencil(uint32_t id, fCStream* stream, int64_t length) override
    {
        return stencils->LoadFrisketById(int32_t(id), stream, length);
    }
    error BuildStencil(fCStream* stream, int64_t length, uint32_t id) override
    {
        const int32_t identifier = int32_t(id);
        return stencils->BuildFrisket(stream, length, &identifier, nullptr);
    }
    error RemoveStencil(uint32_t id) override { return stencils->RemoveFrisketById(int32_t(id)); }

    CVL3FrisketManager* stencils = nullptr;
};

class UndoRecorder : public fCCmdTarget
{
public:
    error HandleMessage(MessageID id, void*, int64_t arg, int32_t perform) override
    {
        const auto* s = MessageArgPointer<CFrisketWidget>(arg);
        if (!perform || !history)
            return kNoErr;
        if (id == kMsgRecordStencil && s)
            return history->RecordFrisket(uint32_t(s->GetIdentifier()));
        if (id == kMsgRecordStencils || id == kMsgRecordAllStencils)
            return history->RecordFriskets(s ? uint32_t(s->GetIdentifier()) : 0xFFFFFFFFu,
                                           id == kMsgRecordAllStencils);
        // As the controller passes it on to the window: the buffered paint is merged first.
        if (id == kMsgUndoBeforeReplay && stencils)
            return stencils->HandleMessage(id, nullptr, arg, perform);
        return kNoErr;
    }
    CQLRUndoManager* history = nullptr;
    CVL3FrisketManager* stencils = nullptr;
};

struct Pose
{
    fCRPoint centre;
    float rotation;
    int32_t id;
    bool operator==(const Pose&) const = default;
};

struct StencilUndoTest : ::testing::Test
{
    RulerResources resources;
    StencilHost host;
    CCanvas canvas;
    CCanvasView cview{canvas};
    CBackdrop* root = new CBackdrop;
    CWidget* view = new CWidget;
    CVL3FrisketManager manager;
    CQLRUndoManager history;
    UndoRecorder recorder;

    void SetUp() override
    {
        ASSERT_FALSE(undotest::RuntimeBase().empty());
        host.stencils = &manager;
        canvas.SetHost(&host);
        gStencilHost = &host;
        ASSERT_EQ(canvas.Initialise(), kNoErr);
        root->SetSize(600, 400, 0);
        root->SetVisible(1, 0);
        view->SetVisible(1, 0);
        view->SetID(5);
        root->AddChild(view, 0);
        view->SetSize(600, 400, 0);
        // As the program's canvas widget: what changes in it is drawn whole.
        view->SetOpaqueBlit(1);
        ASSERT_EQ(cview.AttachView(view), kNoErr);
        ASSERT_EQ(canvas.NewCanvas(canvastest::Project(400, 300)), kNoErr);
        manager.SetCanvas(&canvas);
        manager.SetView(view);
        ASSERT_EQ(history.Initialise(400, 300, &canvas), kNoErr);
        recorder.history = &history;
        recorder.stencils = &manager;
        fCCmdTarget::SetDocumentTarget(&recorder);
        root->EnableBlit();
    }
    void TearDown() override
    {
        fCCmdTarget::SetDocumentTarget(nullptr);
        gStencilHost = nullptr;
        history.Clear();
        delete root;
    }

    Pose Now() const
    {
        const CFrisketWidget* s = manager.GetFrisket(0);
        return s ? Pose{s->GetCentre(), s->GetRotation(), s->GetIdentifier()} : Pose{{0, 0}, -1.0f, -1};
    }

    static int32_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        int32_t n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            n += a[i] != b[i];
        return n;
    }
    // Draws what was invalidated, then the whole window afresh: the pixels that differ
    // are what a change left stale on screen.
    int32_t StaleWindowPixels()
    {
        root->Update();
        const std::vector<uint32_t> shown = canvastest::Pixels(root->GetBackingImage());
        root->InvalidateRect(fCRect(0, 0, root->Width(), root->Height()), 1);
        return Differing(shown, canvastest::Pixels(root->GetBackingImage()));
    }
    // The canvas's display against a render of the whole painting.
    int32_t StaleDisplayPixels()
    {
        CImage* display = canvas.GetDisplayImage();
        const std::vector<uint32_t> shown = canvastest::Pixels(display);
        EXPECT_EQ(canvas.RenderLayer(kRenderAllLayers, 0), kNoErr);
        return Differing(shown, canvastest::Pixels(display));
    }
    void ExpectFresh(const char* what, int32_t round = 0)
    {
        EXPECT_EQ(StaleWindowPixels(), 0) << what << " " << round;
        EXPECT_EQ(StaleDisplayPixels(), 0) << what << " " << round;
    }

    // One pencil stroke through canvas points, 20 ms apart, recorded as one step.
    void Stroke(const std::vector<fCRPoint>& points)
    {
        CReplayToolHost toolHost;
        FakeClock clock;
        CPencilNew pencil;
        pencil.ResetSettings();
        stenciltest::PaintStroke(canvas, pencil, clock, points);
    }
    // Points from a to b, n + 1 of them.
    static std::vector<fCRPoint> Line(fCRPoint a, fCRPoint b, int32_t n = 24)
    {
        std::vector<fCRPoint> out;
        for (int32_t i = 0; i <= n; ++i) {
            const float t = float(i) / float(n);
            out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
        }
        return out;
    }
};

TEST_F(StencilUndoTest, PlaceMoveAndDeleteUndoAndRedo)
{
    CFrisketWidget* s = manager.CreateFrisket(nullptr, kFrisketMasksPaint, fCPoint(300, 200));
    ASSERT_NE(s, nullptr);
    fCCmdTarget::SendToDocumentTarget(kMsgRecordStencil, nullptr, MessageArg(s));
    const Pose placed = Now();

    fCCmdTarget::SendToDocumentTarget(kMsgRecordStencils, nullptr, MessageArg(s));
    s->SetCentre({40.0f, -25.0f}, 0);
    s->SetRotation(0.2f, 0, 1);
    const Pose moved = Now();
    ASSERT_NE(moved, placed);

    manager.HandleMessage(kMsgDeleteStencil, nullptr, MessageArg(s), 1);
    ASSERT_EQ(manager.GetFrisketCount(), 0);
    const Pose none = Now();

    const Pose undone[] = {moved, placed, none};
    for (const Pose& expected : undone) {
        ASSERT_EQ(history.ApplyStep(1), kNoErr);
        EXPECT_EQ(Now(), expected);
        EXPECT_LE(manager.GetFrisketCount(), 1);
    }
    const Pose redone[] = {placed, moved, none};
    for (const Pose& expected : redone) {
        ASSERT_EQ(history.ApplyStep(0), kNoErr);
        EXPECT_EQ(Now(), expected);
    }
}

TEST_F(StencilUndoTest, AfterEachUndoAndRedoTheWindowAndTheDisplayAreAFreshDrawing)
{
    // A ruler that masks paint, placed; strokes across it before and after it is
    // turned and moved, each change recorded as the program records it; then every
    // step undone and redone, and both crossed. After each, what the window shows is
    // a fresh drawing of it, and the canvas's display a fresh render of the painting.
    ASSERT_EQ(canvas.RenderLayer(kRenderAllLayers, 0), kNoErr);
    host.undo = &history; // the strokes are recorded too
    CFrisketWidget* s = manager.CreateFrisket(nullptr, kFrisketMasksPaint, fCPoint(300, 200));
    ASSERT_NE(s, nullptr);
    fCCmdTarget::SendToDocumentTarget(kMsgRecordStencil, nullptr, MessageArg(s));
    ExpectFresh("placed");
    Stroke(Line({150.0f, 60.0f}, {250.0f, 240.0f}));
    ExpectFresh("the stroke across");
    sFrisketRotation turn{s, 1.0f / 12.0f};
    ASSERT_EQ(manager.HandleMessage(kMsgStencilRotation, nullptr, MessageArg(&turn), 1), kNoErr);
    ExpectFresh("turned");
    Stroke(Line({120.0f, 210.0f}, {300.0f, 110.0f}));
    ExpectFresh("the stroke across the turned ruler");
    fCCmdTarget::SendToDocumentTarget(kMsgRecordStencils, nullptr, MessageArg(s));
    fCRect before, after;
    s->GetCanvasBounds(before);
    ASSERT_EQ(s->SetCentre(s->GetCentre() + fCRPoint(30.0f, 45.0f), 1), kNoErr);
    s->GetCanvasBounds(after);
    ASSERT_EQ(manager.UpdatePaintMask(before, after), kNoErr);
    ExpectFresh("moved");
    // The ruler's five steps and the two strokes.
    const int32_t steps = 7;

    for (int32_t round = 0; round < 2; ++round) {
        for (int32_t i = 0; i < steps; ++i) {
            ASSERT_EQ(history.ApplyStep(1), kNoErr);
            ExpectFresh("undo", i);
        }
        EXPECT_FALSE(history.CanUndo());
        EXPECT_EQ(manager.GetFrisketCount(), 0);
        for (int32_t i = 0; i < steps; ++i) {
            ASSERT_EQ(history.ApplyStep(0), kNoErr);
            ExpectFresh("redo", i);
        }
    }
    for (const int32_t undo : {1, 1, 0, 1, 1, 0, 0, 1, 0, 0}) {
        ASSERT_EQ(history.ApplyStep(undo), kNoErr);
        ExpectFresh(undo ? "crossed undo" : "crossed redo");
    }
    ASSERT_EQ(manager.GetFrisketCount(), 1);
    EXPECT_EQ(manager.GetFrisket(0)->GetRotation(), 1.0f / 12.0f);
    host.undo = nullptr;
}

TEST_F(StencilUndoTest, RollerStrokesUndoneAndRedoneAtAZoomLeaveAFreshDrawing)
{
    // Roller strokes side by side, each a step, at zooms that filter the view; then
    // each undone and redone. A restored block relights the cells beside it, and the
    // view's filter reads past it: after each, the window and the display are a fresh
    // drawing.
    for (const float zoom : {0.98f, 2.5f}) {
        SCOPED_TRACE(zoom);
        history.Clear();
        ASSERT_EQ(history.Initialise(400, 300, &canvas), kNoErr);
        host.undo = &history; // the strokes are recorded
        auto* layer = static_cast<CLayer*>(canvas.GetLayerManager()->GetLayer(0));
        ASSERT_EQ(layer->ClearCells(), kNoErr);
        // A mid-tone ground, unrecorded: on white paper the light's change is lost
        // in the highlight.
        {
            CPaintCellNav nav(layer->GetCellMap());
            CPaintCell ground{};
            ground.colour = CPixel(0xFF707880u);
            ground.thickness = 80;
            for (int32_t y = 0; y < 300; ++y) {
                nav.MoveTo(0, y);
                for (int32_t x = 0; x < 400; ++x)
                    nav.SetCell(&ground);
            }
        }
        cview.SetZoom(zoom, 0);
        ASSERT_EQ(canvas.RenderLayer(kRenderAllLayers, 0), kNoErr);
        root->InvalidateRect(fCRect(0, 0, root->Width(), root->Height()), 1);
        CReplayToolHost toolHost;
        FakeClock clock;
        CPaintRoller roller;
        roller.ResetSettings();
        const int32_t steps = 5;
        for (int32_t i = 0; i < 4; ++i) {
            const float y = 40.0f + 30.0f * float(i);
            stenciltest::PaintStroke(canvas, roller, clock, Line({30.0f, y}, {330.0f, y + 12.0f * float(i)}));
            ExpectFresh("stroke", i);
        }
        // Paint that ends at the edge of a block of the history, as a tool lays it:
        // the block beside it, saved but unchanged, is not kept in the step.
        canvas.BeginUndoStep();
        {
            CPaintCellNav nav(layer->GetCellMap());
            CStrokeContext source;
            source.layerCells = &nav;
            ASSERT_EQ(canvas.SaveUndoRegion(source, fCRect(20, 200, 49, 231)), kNoErr);
            CPaintCell thick{};
            thick.colour = CPixel(0xFF2050C0u);
            thick.thickness = 600;
            for (int32_t y = 201; y < 230; ++y) {
                nav.MoveTo(21, y);
                for (int32_t x = 21; x < 48; ++x)
                    nav.SetCell(&thick);
            }
        }
        canvas.RenderPainted(fCRect(20, 200, 49, 231), 0);
        ASSERT_EQ(canvas.EndUndoStep(), kNoErr);
        ExpectFresh("paint to a block's edge");
        ASSERT_TRUE(history.CanUndo());
        for (int32_t i = 0; i < steps; ++i) {
            ASSERT_EQ(history.ApplyStep(1), kNoErr);
            ExpectFresh("undo", i);
        }
        for (int32_t i = 0; i < steps; ++i) {
            ASSERT_EQ(history.ApplyStep(0), kNoErr);
            ExpectFresh("redo", i);
        }
        host.undo = nullptr;
    }
}

TEST_F(StencilUndoTest, ADocumentsStencilItemBringsTheRulerBack)
{
    CFrisketWidget* s = manager.CreateFrisket(nullptr, kFrisketMasksAndGuides, fCPoint(200, 150));
    ASSERT_NE(s, nullptr);
    s->SetRotation(0.35f, 0, 1);
    fCMemFile file;
    ASSERT_EQ(s->Save(&file, 1), kNoErr);
    const Pose saved = Now();
    manager.HandleMessage(kMsgCanvasReplacing, nullptr, 0, 1);
    ASSERT_EQ(manager.GetFrisketCount(), 0);

    file.SetFilePos(0);
    sDocumentItemStream item{&file, file.GetSize()};
    ASSERT_EQ(manager.HandleMessage(kMsgReadStencils, nullptr, MessageArg(&item), 1), kNoErr);
    ASSERT_EQ(manager.GetFrisketCount(), 1);
    EXPECT_EQ(Now().centre, saved.centre);
    EXPECT_EQ(Now().rotation, saved.rotation);
    EXPECT_EQ(manager.GetFrisket(0)->GetMode(), kFrisketMasksAndGuides);
    EXPECT_TRUE(manager.GetFrisket(0)->IsVisible());

    // With a stencil there, or from a record of another kind, nothing is made.
    file.SetFilePos(0);
    ASSERT_EQ(manager.HandleMessage(kMsgReadStencils, nullptr, MessageArg(&item), 1), kNoErr);
    EXPECT_EQ(manager.GetFrisketCount(), 1);
    manager.HandleMessage(kMsgCanvasReplacing, nullptr, 0, 1);
    CFrisketWidget other;
    fCMemFile otherFile;
    ASSERT_EQ(other.Save(&otherFile, 1), kNoErr); // kind -1
    otherFile.SetFilePos(0);
    sDocumentItemStream otherItem{&otherFile, otherFile.GetSize()};
    ASSERT_EQ(manager.HandleMessage(kMsgReadStencils, nullptr, MessageArg(&otherItem), 1), kNoErr);
    EXPECT_EQ(manager.GetFrisketCount(), 0);
}

TEST_F(StencilUndoTest, AStrokeAlongAMaskingEdgeShowsThePaintingKept)
{
    // A turned ruler that masks paint and an ink line along its upper long edge,
    // painted through the held-back paint as the program paints. What the display
    // showed right after the stroke is what a fresh drawing shows once the paint is
    // merged, and again after the stroke is undone and redone.
    CFrisketWidget* s = manager.CreateFrisket(nullptr, kFrisketMasksPaint, fCPoint(300, 200));
    ASSERT_NE(s, nullptr);
    sFrisketRotation turn{s, 0.02f};
    ASSERT_EQ(manager.HandleMessage(kMsgStencilRotation, nullptr, MessageArg(&turn), 1), kNoErr);
    ASSERT_EQ(canvas.GetUseScratchLayer(), 1);
    ASSERT_EQ(canvas.RenderLayer(kRenderAllLayers, 0), kNoErr);
    const std::vector<uint32_t> blank = canvastest::Pixels(canvas.GetDisplayImage());
    // Along the edge: in each column, two pixels above the first row the mask covers
    // at least half.
    const std::vector<uint8_t> mask = MaskBytes(canvas.GetStrokeMask());
    const int32_t w = canvas.GetWidth();
    std::vector<fCRPoint> edge;
    for (int32_t x = 110; x <= 300; x += 10)
        for (size_t i = size_t(x); i < mask.size(); i += size_t(w))
            if (mask[i] >= 128) {
                edge.push_back({float(x), float(i / size_t(w)) - 2.0f});
                break;
            }
    ASSERT_EQ(edge.size(), 20u);

    CReplayToolHost toolHost;
    FakeClock clock;
    CPenNew pen;
    pen.ResetSettings();
    pen.SetSize(0.3f);
    stenciltest::PaintStroke(canvas, pen, clock, edge, true);
    const std::vector<uint32_t> shown = canvastest::Pixels(canvas.GetDisplayImage());
    int32_t halfCovered = 0;
    for (size_t i = 0; i < shown.size(); ++i)
        halfCovered += shown[i] != blank[i] && mask[i] != 0 && mask[i] != 255;
    ASSERT_GT(halfCovered, 150) << "the line runs along the edge";

    ASSERT_EQ(manager.ApplyPaintMask(), kNoErr);
    ASSERT_EQ(canvas.RenderLayer(kRenderAllLayers, 0), kNoErr);
    EXPECT_EQ(Differing(shown, canvastest::Pixels(canvas.GetDisplayImage())), 0) << "merged";
    for (const int32_t undo : {1, 0}) {
        ASSERT_EQ(history.ApplyStep(undo), kNoErr);
        ExpectFresh(undo ? "undo" : "redo");
    }
    EXPECT_EQ(Differing(shown, canvastest::Pixels(canvas.GetDisplayImage())), 0) << "redone";
}

TEST_F(StencilUndoTest, HeldPaintOverAnAbsentTileIsKeptAsShown)
{
    // Held-back paint where the layer has no tile: shown faded by the mask, and merged
    // into a tile made for it, so that the display stays as it was.
    CFrisketWidget* s = manager.CreateFrisket(nullptr, kFrisketMasksPaint, fCPoint(300, 200));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(canvas.GetUseScratchLayer(), 1);
    const std::vector<uint8_t> mask = MaskBytes(canvas.GetStrokeMask());
    size_t at = 0;
    while (at < mask.size() && (mask[at] < 64 || mask[at] > 192))
        ++at;
    ASSERT_LT(at, mask.size());
    const int32_t x = int32_t(at % size_t(canvas.GetWidth())), y = int32_t(at / size_t(canvas.GetWidth()));
    auto* layer = static_cast<CLayer*>(canvas.GetLayerManager()->GetLayer(0));
    CPaintCellNav cells(layer->GetCellMap());
    ASSERT_EQ(cells.MoveTo(x, y), kNoErr);
    ASSERT_EQ(cells.GetCell(), nullptr);
    cells.Release();
    {
        CPaintCellNav held(canvas.GetLayerManager()->GetFloatingLayer()->GetCellMap());
        ASSERT_EQ(held.MoveTo(x, y), kNoErr);
        const CPaintCell ink{CPackedPixel(0xFF203060u), 0, 0, 0, 0};
        held.SetCell(&ink);
        held.Release();
    }
    ASSERT_EQ(canvas.RenderLayer(kRenderAllLayers, 0), kNoErr);
    const std::vector<uint32_t> shown = canvastest::Pixels(canvas.GetDisplayImage());
    ASSERT_EQ(manager.ApplyPaintMask(), kNoErr);
    ASSERT_EQ(cells.MoveTo(x, y), kNoErr);
    ASSERT_NE(cells.GetCell(), nullptr);
    EXPECT_NE(cells.GetCell()->colour.GetAlpha(), 0u);
    cells.Release();
    EXPECT_EQ(StaleDisplayPixels(), 0);
    EXPECT_EQ(Differing(shown, canvastest::Pixels(canvas.GetDisplayImage())), 0);
}

} // namespace
