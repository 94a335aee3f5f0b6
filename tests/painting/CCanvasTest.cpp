#include <gtest/gtest.h>

#include <memory>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CImWidget.h"
#include "painting/cells/CPaintCellNav.h"
#include "tests/painting/CanvasTestSupport.h"
#include "tests/painting/UndoTestSupport.h"
#include "tests/support/CapturedAlerts.h"
#include "tests/support/FailingAllocations.h"

using namespace canvastest;

namespace {

using CanvasTest = CanvasFixture;

void PaintCells(CCanvas& canvas, const fCRect& r, const CPaintCell& cell)
{
    auto* layer = static_cast<CLayer*>(canvas.GetLayerManager()->GetLayer(0));
    CPaintCellNav nav(layer->GetCellMap());
    for (int32_t y = r.top; y < r.bottom; ++y) {
        nav.MoveTo(r.left, y);
        for (int32_t x = r.left; x < r.right; ++x)
            nav.SetCell(&cell);
    }
}

CPaintCell Red()
{
    CPaintCell cell{};
    cell.colour = CPixel(0xFFFF0000u);
    cell.thickness = 400;
    return cell;
}

} // namespace

TEST_F(CanvasTest, NewCanvasMakesTheBuffersOfTheSize)
{
    ASSERT_EQ(canvas.NewCanvas(Project(101, 60)), kNoErr);
    EXPECT_EQ(canvas.GetSize(), fCPoint(101, 60));
    EXPECT_EQ(canvas.GetDisplayImage()->GetWidth(), 101);
    EXPECT_EQ(canvas.GetDisplayImage()->GetHeight(), 60);
    EXPECT_EQ(canvas.GetStrokeMask()->GetWidth(), 101);
    EXPECT_EQ(canvas.GetHalfImage()->GetWidth(), 52);
    EXPECT_EQ(canvas.GetHalfImage()->GetHeight(), 32);
    EXPECT_EQ(canvas.GetHalfImageB()->GetWidth(), 52);
    EXPECT_EQ(canvas.GetDefaultGrain()->GetWidth(), 4);
    EXPECT_EQ(canvas.GetLayerManager()->GetLayerCount(), 1);
    EXPECT_EQ(canvas.GetLayerManager()->GetLayer(0)->GetSize(), fCPoint(101, 60));
    EXPECT_EQ(canvasView.GetZoom(), 1.0f);
    EXPECT_EQ(canvasView.GetAngle(), 0.0f);
    EXPECT_EQ(canvasView.GetViewRect(), fCRect(0, 0, 101, 60));
    EXPECT_EQ(canvas.GetDirtyTop(), 0x7FFFFFFF);
    EXPECT_EQ(canvas.GetDirtyBottom(), -1);
    for (int32_t y : {0, 59}) {
        EXPECT_EQ(canvas.GetDirtyMinX(y), 0x7FFFFFFF);
        EXPECT_EQ(canvas.GetDirtyMaxX(y), -1);
    }
    // The first render shows the paper.
    EXPECT_EQ(PixelAt(canvas.GetDisplayImage(), 50, 30).GetAlpha(), 255u);
}

// The sides a document may declare are the sides a canvas accepts.
TEST_F(CanvasTest, NewCanvasRefusesASideOutsideTheDocumentRange)
{
    ASSERT_EQ(canvas.NewCanvas(Project(40, 30)), kNoErr);
    CImage* display = canvas.GetDisplayImage();
    struct Case
    {
        int32_t w, h;
    } cases[] = {{0, 0}, {-5, 0}, {5, 0}, {0, 7}, {32001, 1}, {1, 32001}, {INT32_MIN, 10}};
    for (const Case& c : cases) {
        EXPECT_EQ(canvas.NewCanvas(Project(c.w, c.h)), kErrBadParam) << c.w << " x " << c.h;
        EXPECT_EQ(canvas.GetSize(), fCPoint(40, 30));
        EXPECT_EQ(canvas.GetDisplayImage(), display);
    }
}

TEST_F(CanvasTest, FailedAllocationLeavesThePreviousCanvas)
{
    ASSERT_EQ(canvas.NewCanvas(Project(64, 48)), kNoErr);
    PaintCells(canvas, fCRect(3, 3, 9, 9), Red());
    CImage* display = canvas.GetDisplayImage();
    CLayerBase* layer = canvas.GetLayerManager()->GetLayer(0);
    CLayer* floating = canvas.GetLayerManager()->GetFloatingLayer();
    const std::vector<uint32_t> before = Pixels(display);
    // The n-th allocation fails, for every n until the new canvas is made. A failure
    // before the new canvas is complete leaves the old one; one after it (the first
    // render) leaves the whole new one, never a mixture.
    error err = kErrOutOfMemory;
    int64_t granted = 0;
    for (; err && granted < 400; ++granted) {
        {
            FailingAllocations failing(granted);
            err = canvas.NewCanvas(Project(2000, 1500));
        }
        if (!err)
            break;
        EXPECT_TRUE(err == kErrObjectCreation || err == kErrOutOfMemory) << err;
        if (canvas.GetSize() != fCPoint(64, 48)) {
            ASSERT_EQ(canvas.GetSize(), fCPoint(2000, 1500));
            ASSERT_EQ(canvas.GetDisplayImage()->GetWidth(), 2000);
            ASSERT_EQ(canvas.GetStrokeMask()->GetHeight(), 1500);
            ASSERT_EQ(canvas.GetLayerManager()->GetLayerCount(), 1);
            ASSERT_EQ(canvas.GetLayerManager()->GetLayer(0)->GetSize(), fCPoint(2000, 1500));
            ASSERT_EQ(canvas.GetLayerManager()->GetFloatingLayer()->GetSize(), fCPoint(2000, 1500));
            ASSERT_EQ(canvas.GetDirtyMinX(1499), 0x7FFFFFFF);
            ASSERT_EQ(canvas.NewCanvas(Project(64, 48)), kNoErr);
            PaintCells(canvas, fCRect(3, 3, 9, 9), Red());
            ASSERT_EQ(canvas.RenderLayer(kRenderAllLayers, 0), kNoErr);
            display = canvas.GetDisplayImage();
            layer = canvas.GetLayerManager()->GetLayer(0);
            floating = canvas.GetLayerManager()->GetFloatingLayer();
            continue;
        }
        ASSERT_EQ(canvas.GetDisplayImage(), display);
        ASSERT_EQ(canvas.GetLayerManager()->GetLayerCount(), 1);
        ASSERT_EQ(canvas.GetLayerManager()->GetLayer(0), layer);
        ASSERT_EQ(canvas.GetLayerManager()->GetFloatingLayer(), floating);
        ASSERT_EQ(Pixels(display), before);
    }
    EXPECT_EQ(err, kNoErr);
    EXPECT_GT(granted, 10);
    EXPECT_EQ(canvas.GetSize(), fCPoint(2000, 1500));
}

TEST_F(CanvasTest, NewProjectFallsBackToTheDefaultSize)
{
    ASSERT_EQ(canvas.NewCanvas(Project(64, 48)), kNoErr);
    // Only blocks of the 4000 × 3000 display image fail.
    FailingAllocations failing(FailingAllocations::Rule{0, true, false, size_t(4000) * 3000 * 4});
    EXPECT_EQ(canvas.NewProject(Project(4000, 3000)), kNoErr);
    EXPECT_EQ(canvas.GetSize(), fCPoint(800, 600));
}

TEST_F(CanvasTest, DirtySpansWidenAndClear)
{
    ASSERT_EQ(canvas.NewCanvas(Project(50, 40)), kNoErr);
    canvas.AddDirtyColumns(-7, 80);
    EXPECT_EQ(canvas.GetDirtyLeft(), 0);
    EXPECT_EQ(canvas.GetDirtyRight(), 49);
    canvas.AddDirtySpan(5, 10, 12);
    canvas.AddDirtySpan(5, 8, 11);
    canvas.AddDirtySpan(9, 20, 30);
    canvas.AddDirtySpan(40, 0, 3); // outside: ignored
    canvas.AddDirtySpan(-1, 0, 3);
    EXPECT_EQ(canvas.GetDirtyMinX(5), 8);
    EXPECT_EQ(canvas.GetDirtyMaxX(5), 12);
    EXPECT_EQ(canvas.GetDirtyTop(), 5);
    EXPECT_EQ(canvas.GetDirtyBottom(), 9);
    canvas.ClearDirtySpans();
    for (int32_t y : {5, 9}) {
        EXPECT_EQ(canvas.GetDirtyMinX(y), 0x7FFFFFFF);
        EXPECT_EQ(canvas.GetDirtyMaxX(y), -1);
    }
    EXPECT_EQ(canvas.GetDirtyTop(), 0x7FFFFFFF);
    EXPECT_EQ(canvas.GetDirtyLeft(), 0x7FFFFFFF);
    EXPECT_EQ(canvas.GetDirtyBottom(), -1);
    EXPECT_EQ(canvas.GetDirtyRight(), -1);
    // With no dirty row only the bounds are reset.
    canvas.ClearDirtySpans();
    EXPECT_EQ(canvas.GetDirtyTop(), 0x7FFFFFFF);
}

TEST_F(CanvasTest, RenderDirtyRendersOnlyTheDirtySpans)
{
    ASSERT_EQ(canvas.NewCanvas(Project(60, 40)), kNoErr);
    const std::vector<uint32_t> paper = Pixels(canvas.GetDisplayImage());
    PaintCells(canvas, fCRect(0, 0, 60, 40), Red());
    canvas.ClearDirtySpans();
    canvas.AddDirtyRect(fCRect(10, 5, 20, 15));
    ASSERT_EQ(canvas.RenderDirty(fCRect(10, 5, 19, 14), 0), kNoErr);
    const std::vector<uint32_t> after = Pixels(canvas.GetDisplayImage());
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 60; ++x) {
            const size_t i = size_t(y) * 60 + x;
            const bool inside = x >= 10 && x < 20 && y >= 5 && y < 15;
            EXPECT_EQ(after[i] != paper[i], inside) << x << "," << y;
        }
    // The whole render catches up.
    ASSERT_EQ(canvas.RenderLayer(kRenderAllLayers, 0), kNoErr);
    EXPECT_NE(Pixels(canvas.GetDisplayImage())[0], paper[0]);
}

// A render request leaves the display waiting; what is read is rendered tile by tile
// and comes out as one render of the whole canvas would make it, lit paint and
// partial tiles at the edges included.
TEST_F(CanvasTest, DisplayRendersWhereReadAsAWholeRenderWould)
{
    ASSERT_EQ(canvas.NewCanvas(Project(600, 300)), kNoErr);
    CPaintCell thin = Red();
    thin.colour = CPixel(0xC02060A0u);
    thin.thickness = 90;
    PaintCells(canvas, fCRect(20, 30, 580, 60), Red());
    PaintCells(canvas, fCRect(240, 0, 270, 300), thin);
    PaintCells(canvas, fCRect(500, 250, 600, 300), Red());
    ASSERT_EQ(canvas.HandleMessage(kMsgRenderCanvas, nullptr, 1, 1), kNoErr);
    EXPECT_FALSE(canvas.IsDisplayRendered());

    for (const fCRect& part : {fCRect(250, 40, 260, 50), fCRect(590, 290, 600, 300), fCRect(0, 0, 300, 10),
                               fCRect(-20, 270, 700, 400)})
        canvas.GetDisplayImage(part);
    EXPECT_FALSE(canvas.IsDisplayRendered());
    canvas.GetDisplayImage(fCRect(0, 0, 600, 300));
    EXPECT_TRUE(canvas.IsDisplayRendered());
    const std::vector<uint32_t> tiled = Pixels(canvas.GetDisplayBuffer());

    ASSERT_EQ(canvas.RenderLayer(kRenderAllLayers, 0), kNoErr);
    EXPECT_EQ(Pixels(canvas.GetDisplayBuffer()), tiled);
}

// The display's repaint after a render request, read in bands of display tiles, keeps
// the renderer's state of the layers other than the current one over what the read
// rendered: a stroke's render across it then makes no tile, and the display holds the
// bytes of a whole render.
TEST_F(CanvasTest, RepaintKeepsTheOtherLayersForTheNextStroke)
{
    ASSERT_EQ(canvas.NewCanvas(Project(600, 300)), kNoErr);
    CLayerManager* layers = canvas.GetLayerManager();
    for (int32_t i = 1; i <= 5; ++i) {
        auto* layer = static_cast<CLayer*>(canvas.InsertLayer(i, kLayerKindPaint));
        ASSERT_NE(layer, nullptr);
        layer->SetPaperOpacity(0.0f);
        CPaintCell cell = Red();
        cell.colour = CPixel(i % 2 ? 0xFF2080C0u : 0xA0C08020u);
        CPaintCellNav nav(layer->GetCellMap());
        for (int32_t y = 0; y < 300; ++y)
            for (int32_t x = (y / 20 + i) % 3 * 20; x < 600; x += 60) {
                nav.MoveTo(x, y);
                for (int32_t k = 0; k < 20; ++k)
                    nav.SetCell(&cell);
            }
    }
    layers->SetCurrentLayerIndex(3);
    ASSERT_EQ(canvas.HandleMessage(kMsgRenderCanvas, nullptr, 1, 1), kNoErr);
    // A corner first; then the rest in one read, a band of display tiles at a time.
    canvas.GetDisplayImage(fCRect(0, 280, 100, 300));
    canvas.GetDisplayImage(fCRect(0, 0, 600, 300));
    const size_t kept = host.renderer.GetLayerCacheBytes();
    EXPECT_GT(kept, 0u);

    // A stroke along the middle, rendered as the tools render it.
    auto* current = static_cast<CLayer*>(layers->GetLayer(3));
    CPaintCell paint = Red();
    paint.colour = CPixel(0xE0306090u);
    for (int32_t x = 10; x < 590; x += 40) {
        const fCRect dab(x, 140, x + 12, 152);
        {
            CPaintCellNav nav(current->GetCellMap());
            for (int32_t y = dab.top; y < dab.bottom; ++y) {
                nav.MoveTo(dab.left, y);
                for (int32_t k = dab.left; k < dab.right; ++k)
                    nav.SetCell(&paint);
            }
        }
        canvas.AddDirtyRect(fCRect(dab.left - 1, dab.top - 1, dab.right + 1, dab.bottom + 1));
        ASSERT_EQ(canvas.RenderRect(fCRect(dab.left - 1, dab.top - 1, dab.right, dab.bottom), 0), kNoErr);
        canvas.ClearDirtySpans();
    }
    EXPECT_EQ(host.renderer.GetLayerCacheBytes(), kept);
    const std::vector<uint32_t> stroked = Pixels(canvas.GetDisplayBuffer());
    ASSERT_EQ(canvas.RenderLayer(kRenderAllLayers, 0), kNoErr);
    EXPECT_EQ(Pixels(canvas.GetDisplayBuffer()), stroked);
}

TEST_F(CanvasTest, RenderLayerAlonePutsTheLayerBack)
{
    ASSERT_EQ(canvas.NewCanvas(Project(30, 20)), kNoErr);
    auto* layer = static_cast<CLayer*>(canvas.GetLayerManager()->GetLayer(0));
    layer->SetOpacity(0.25f);
    layer->SetVisible(0);
    layer->SetPaperOpacity(0.5f);
    CImage target(30, 20);
    ASSERT_EQ(canvas.RenderLayerAlone({7, &target, 1}), kNoErr);
    EXPECT_EQ(layer->GetOpacity(), 0.25f);
    EXPECT_EQ(layer->IsVisible(), 0);
    EXPECT_EQ(layer->GetPaperOpacity(), 0.5f);
    EXPECT_EQ(PixelAt(&target, 3, 3).GetAlpha(), 255u);
}

TEST_F(CanvasTest, RenderInvalidRendersTheLayersTiles)
{
    ASSERT_EQ(canvas.NewCanvas(Project(300, 200)), kNoErr);
    auto* layer = static_cast<CLayer*>(canvas.GetLayerManager()->GetLayer(0));
    layer->SetPaperOpacity(0.0f);
    ASSERT_EQ(canvas.RenderLayer(kRenderAllLayers, 0), kNoErr);
    const std::vector<uint32_t> before = Pixels(canvas.GetDisplayImage());
    PaintCells(canvas, fCRect(130, 10, 140, 20), Red());
    ASSERT_EQ(canvas.RenderInvalid(layer), kNoErr);
    const std::vector<uint32_t> after = Pixels(canvas.GetDisplayImage());
    // The cell tile under the paint was rendered; nothing outside it changed.
    constexpr int32_t T = CPaintCellMap::kTileSize;
    const int32_t left = 130 / T * T;
    EXPECT_NE(after[size_t(15) * 300 + 135], before[size_t(15) * 300 + 135]);
    for (int32_t y = 0; y < 200; y += 7)
        for (int32_t x = 0; x < 300; x += 7)
            if (x < left || x >= left + T || y >= T) {
                EXPECT_EQ(after[size_t(y) * 300 + x], before[size_t(y) * 300 + x]) << x << "," << y;
            }
    EXPECT_EQ(layer->GetRefreshRect(), fCRect(0, 0, 300, 200));
}

TEST_F(CanvasTest, UndoHooksGoThroughTheHost)
{
    ASSERT_EQ(canvas.NewCanvas(Project(30, 20)), kNoErr);
    canvas.BeginUndoStep();
    CStrokeContext source;
    EXPECT_EQ(canvas.SaveUndoRegion(source, fCRect(1, 2, 3, 4)), kNoErr);
    EXPECT_EQ(canvas.EndUndoStep(), kNoErr);
    ASSERT_EQ(host.begun.size(), 1u);
    EXPECT_EQ(host.begun[0], std::make_pair(int32_t(kUndoPainting), 0));
    ASSERT_EQ(host.saved.size(), 1u);
    EXPECT_EQ(host.saved[0], fCRect(1, 2, 3, 4));
    EXPECT_EQ(host.ended, 1);
    canvas.SelectLayer(5);
    EXPECT_EQ(host.selected, std::vector<int32_t>{0});
}

TEST_F(CanvasTest, PreviewKindIsTheProxyFlag)
{
    EXPECT_EQ(canvas.GetPreviewKind(), 0);
    EXPECT_FALSE(canvas.IsProxy());
    canvas.SetPreviewKind(2);
    EXPECT_TRUE(canvas.IsProxy());
    canvas.SetProxy(1);
    EXPECT_EQ(canvas.GetPreviewKind(), 2);
    canvas.SetProxy(0);
    EXPECT_EQ(canvas.GetPreviewKind(), 0);
}

// A painting step recorded through the canvas is undone and redone through the
// canvas's replay interface, and the display follows.
TEST_F(CanvasTest, UndoHistoryReplaysThroughTheCanvas)
{
    undotest::RuntimeBase();
    CQLRUndoManager history;
    host.undo = &history;
    canvas.SetHost(&host);
    ASSERT_EQ(canvas.NewCanvas(Project(40, 30)), kNoErr);
    ASSERT_EQ(history.Initialise(40, 30, &canvas), kNoErr);
    const std::vector<uint32_t> blank = Pixels(canvas.GetDisplayImage());

    auto* layer = static_cast<CLayer*>(canvas.GetLayerManager()->GetLayer(0));
    canvas.BeginUndoStep();
    {
        CPaintCellNav nav(layer->GetCellMap());
        CStrokeContext source;
        source.layerCells = &nav;
        ASSERT_EQ(canvas.SaveUndoRegion(source, fCRect(5, 5, 15, 12)), kNoErr);
    }
    PaintCells(canvas, fCRect(5, 5, 15, 12), Red());
    ASSERT_EQ(canvas.EndUndoStep(), kNoErr);
    ASSERT_EQ(canvas.RenderLayer(kRenderAllLayers, 0), kNoErr);
    const std::vector<uint32_t> painted = Pixels(canvas.GetDisplayImage());
    ASSERT_NE(painted, blank);

    ASSERT_EQ(history.ApplyStep(1), kNoErr);
    EXPECT_EQ(Pixels(canvas.GetDisplayImage()), blank);
    ASSERT_EQ(history.ApplyStep(0), kNoErr);
    EXPECT_EQ(Pixels(canvas.GetDisplayImage()), painted);
    history.Clear();
}

// With the undo folder full, a step that cannot be written leaves the screen and
// the layers in agreement: a stroke is taken back from both, a layer change is kept
// and the history before it dropped, and undo and redo still agree afterwards.
TEST_F(CanvasTest, UnrecordedStepsLeaveScreenAndLayersAgreeing)
{
    undotest::RuntimeBase();
    // In a child: files may not grow past a limit, as on a full disk.
    undotest::ExpectChildPasses([&] {
        int code = 0;
        {
            CapturedAlerts alerts;
            CQLRUndoManager history;
            host.undo = &history;
            canvas.SetHost(&host);
            if (canvas.NewCanvas(Project(64, 48)) || history.Initialise(64, 48, &canvas))
                _exit(1);
            CLayerManager& layers = *canvas.GetLayerManager();
            auto* layer = static_cast<CLayer*>(layers.GetLayer(0));
            // The shown pixels are those a whole new render of the layers gives.
            auto agree = [&]() {
                const std::vector<uint32_t> shown = Pixels(canvas.GetDisplayImage());
                canvas.RenderLayer(kRenderAllLayers, 0);
                return Pixels(canvas.GetDisplayImage()) == shown;
            };
            // A stroke as the tools lay one: saved, painted, drawn, ended.
            auto stroke = [&](const fCRect& r, const CPaintCell& cell) {
                canvas.BeginUndoStep();
                {
                    CPaintCellNav nav(layer->GetCellMap());
                    CStrokeContext source;
                    source.layerCells = &nav;
                    canvas.SaveUndoRegion(source, r);
                }
                PaintCells(canvas, r, cell);
                canvas.RenderPainted(r, 0);
                return canvas.EndUndoStep();
            };
            const std::vector<CPaintCell> blank = undotest::Cells(*layer->GetCellMap());
            if (stroke(fCRect(4, 4, 30, 20), Red()))
                _exit(1);
            const std::vector<CPaintCell> first = undotest::Cells(*layer->GetCellMap());
            const std::vector<uint32_t> firstShown = Pixels(canvas.GetDisplayImage());
            struct rlimit limit = {rlim_t(history.GetPosition() + 20), RLIM_INFINITY};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(3);

            CPaintCell blue = Red();
            blue.colour = CPixel(0xFF0000FFu);
            if (stroke(fCRect(20, 10, 60, 40), blue) != kErrStreamReadWrite)
                code |= 4;
            if (!undotest::SameCells(undotest::Cells(*layer->GetCellMap()), first))
                code |= 8;
            if (Pixels(canvas.GetDisplayImage()) != firstShown || !agree())
                code |= 16;
            // The history walks as before: the first stroke undoes and redoes.
            history.ApplyStep(1);
            if (!undotest::SameCells(undotest::Cells(*layer->GetCellMap()), blank) || !agree())
                code |= 32;
            history.ApplyStep(0);
            if (!undotest::SameCells(undotest::Cells(*layer->GetCellMap()), first) || !agree())
                code |= 64;

            // A layer added below cannot be recorded: it stays, and the stroke's step,
            // which names layer 0, can no longer be undone into the new layer.
            layers.NewLayer(1, 1, kLayerKindPaint, 0);
            if (layers.GetLayerCount() != 2 || layers.GetLayer(1) != layer || history.CanUndo())
                code |= 128;
            history.ApplyStep(1);
            auto* added = static_cast<CLayer*>(layers.GetLayer(0));
            if (!undotest::SameCells(undotest::Cells(*layer->GetCellMap()), first) ||
                !undotest::SameCells(undotest::Cells(*added->GetCellMap()), blank) || !agree())
                code |= 256;
            // Each failure told the painter once.
            if (alerts.count != 2)
                code |= 512;
            history.Clear();
            host.undo = nullptr;
            canvas.SetHost(&host);
        }
        return code;
    });
}

TEST_F(CanvasTest, WithoutStencilsThePathIsThePointAlone)
{
    fCArray<fCRPoint> path;
    ASSERT_EQ(path.Add(fCRPoint(1, 1)), kNoErr);
    ASSERT_EQ(canvas.ApplyFrisketToPath(fCRPoint(5, 6), path), kNoErr);
    ASSERT_EQ(path.GetCount(), 1);
    EXPECT_EQ(path[0], fCRPoint(5, 6));
    canvas.SetStencilsOn(1); // no view: nothing to snap to
    fCRPoint p(7, 8);
    canvas.ApplyFrisketToPoint(p);
    EXPECT_EQ(p, fCRPoint(7, 8));
    ASSERT_EQ(canvas.ApplyFrisketToPath(fCRPoint(2, 3), path), kNoErr);
    EXPECT_EQ(path.GetCount(), 1);
}

// The layer panes ask for a layer's preview by message: the layer list draws it into
// the pane's image widget, which redraws what changed. While the canvas paints through
// the floating layer, the current layer's preview takes it and the stroke mask.
TEST_F(CanvasTest, LayerPreviewReachesThePanesImageWidget)
{
    ASSERT_EQ(canvas.NewCanvas(Project(64, 48)), kNoErr);
    PaintCells(canvas, fCRect(0, 0, 64, 24), Red());
    fCPoint size(32, 24);
    ASSERT_EQ(canvas.HandleMessage(kMsgLayerImageSize, nullptr, MessageArg(&size), 1), kNoErr);
    CLayer* layer = static_cast<CLayer*>(canvas.GetLayerManager()->GetLayer(0));

    std::unique_ptr<CBackdrop> root(new CBackdrop);
    ASSERT_EQ(root->SetSize(100, 100, 0), kNoErr);
    auto* thumb = new CImWidget;
    root->AddChild(thumb, 0);
    CImage* image = new CImage;
    ASSERT_EQ(image->Create(32, 24), kNoErr);
    ASSERT_EQ(thumb->SetImage(image, 1, 0), kNoErr);
    thumb->SetVisible(1, 0);
    const_cast<CRegion&>(root->GetDirtyRegion()).Clear();

    sLayerImageRecord record{thumb->Image(), -1, 0, nullptr, nullptr};
    ASSERT_EQ(canvas.HandleMessage(kMsgUpdateLayerImage, nullptr, MessageArg(&record), 1), kNoErr);
    thumb->InvalidateLocalRect(record.updated, 0);
    EXPECT_EQ(Pixels(thumb->Image()), Pixels(layer->GetImage()));
    EXPECT_EQ(uint32_t(PixelAt(thumb->Image(), 5, 3)) & 0x00FFFFFFu, 0x00FF0000u);
    EXPECT_NE(uint32_t(PixelAt(thumb->Image(), 5, 20)) & 0x00FFFFFFu, 0x00FF0000u);
    EXPECT_EQ(root->GetDirtyRegion().GetBounds(), fCRect(0, 0, 32, 24));
    EXPECT_EQ(record.floating, nullptr);

    canvas.SetUseScratchLayer(1);
    ASSERT_EQ(canvas.HandleMessage(kMsgUpdateLayerImage, nullptr, MessageArg(&record), 1), kNoErr);
    EXPECT_EQ(record.floating, canvas.GetLayerManager()->GetFloatingLayer());
    EXPECT_EQ(record.mask, canvas.GetStrokeMask());

    // An index outside the list draws nothing.
    const_cast<CRegion&>(root->GetDirtyRegion()).Clear();
    sLayerImageRecord outside{thumb->Image(), 3, 0, nullptr, nullptr};
    EXPECT_EQ(canvas.HandleMessage(kMsgUpdateLayerImage, nullptr, MessageArg(&outside), 1), kNoErr);
    EXPECT_TRUE(outside.updated.IsEmpty());
    EXPECT_EQ(root->GetDirtyRegion().GetCount(), 0);
}
