// One step of a stencil drag on a 3840 × 2160 window with a canvas of the same size
// placed 1:1: a mode-1 ruler 1000 pixels long, slightly turned, moved by one pixel
// (SetCentre), its widget refreshed (Refresh: rectangle, outline and the ruler's
// picture) and both masks rebuilt from the old areas to the new ones, beside the same
// Refresh alone; and the same for a turn by 1/1000 of a turn, where the ruler's
// picture is drawn again. The whole step should stay well under one 10 ms heartbeat.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "bench/BenchSupport.h"
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/view/CCanvasView.h"
#include "stencils/CFrisketWidget.h"
#include "stencils/CVL3FrisketManager.h"
#include "stencils/StencilMessages.h"

namespace {

constexpr int32_t kViewWidth = 3840;
constexpr int32_t kViewHeight = 2160;

struct sScene
{
    CBackdrop* root = new CBackdrop;
    CWidget* view = new CWidget;
    CCanvas canvas;
    CCanvasView cview{canvas};
    CVL3FrisketManager manager;
    CImage8 guide;
    CFrisketWidget* ruler = nullptr;

    sScene()
    {
        root->SetSize(kViewWidth, kViewHeight, 0);
        root->SetVisible(1, 0);
        view->SetID(5);
        view->SetVisible(1, 0);
        root->AddChild(view, 0);
        view->SetSize(kViewWidth, kViewHeight, 0);
        canvas.Initialise();
        CProjectInfo info;
        info.width = kViewWidth;
        info.height = kViewHeight;
        canvas.NewCanvas(info);
        cview.AttachView(view);
        guide.Create(kViewWidth, kViewHeight);
        CImNav8 all(&guide);
        all.Fill(0);
        manager.SetCanvas(&canvas);
        manager.SetView(view);
        manager.SetGuideMask(&guide);
        ruler =
            manager.CreateFrisket(nullptr, kFrisketMasksAndGuides, fCPoint(kViewWidth / 2, kViewHeight / 2));
        if (ruler) {
            ruler->SetScale(1.0f, 0, 0);
            ruler->SetLength(1000.0f, 0);
            ruler->SetRotation(0.02f, 0, 1);
        }
    }
    ~sScene()
    {
        manager.HandleMessage(kMsgCanvasReplacing, nullptr, 0, 1);
        delete root;
    }
};

sScene& Scene()
{
    static sScene* scene = new sScene;
    return *scene;
}

void Ours_DragStep(benchmark::State& state)
{
    sScene& s = Scene();
    if (!s.ruler) {
        state.SkipWithError("no ruler");
        return;
    }
    float dx = 1.0f;
    for (auto _ : state) {
        const fCRect oldRect = s.ruler->GetRect();
        fCRect oldBounds, newBounds;
        s.ruler->GetCanvasBounds(oldBounds);
        fCRPoint c = s.ruler->GetCentre();
        c.x += dx;
        dx = -dx;
        s.ruler->SetCentre(c, 0);
        s.ruler->Refresh(0);
        s.ruler->GetCanvasBounds(newBounds);
        s.manager.UpdatePaintMask(oldBounds, newBounds);
        s.manager.UpdateGuideMask(oldRect, s.ruler->GetRect());
        benchmark::ClobberMemory();
    }
}

void Ours_RefreshAlone(benchmark::State& state)
{
    sScene& s = Scene();
    if (!s.ruler) {
        state.SkipWithError("no ruler");
        return;
    }
    float dx = 1.0f;
    for (auto _ : state) {
        fCRPoint c = s.ruler->GetCentre();
        c.x += dx;
        dx = -dx;
        s.ruler->SetCentre(c, 0);
        s.ruler->Refresh(0);
        benchmark::ClobberMemory();
    }
}

// A turn step: the ruler's picture is drawn again.
void TurnStep(benchmark::State& state, bool masks)
{
    sScene& s = Scene();
    if (!s.ruler) {
        state.SkipWithError("no ruler");
        return;
    }
    float dr = 0.001f;
    for (auto _ : state) {
        const fCRect oldRect = s.ruler->GetRect();
        fCRect oldBounds, newBounds;
        s.ruler->GetCanvasBounds(oldBounds);
        s.ruler->SetRotation(s.ruler->GetRotation() + dr, 1, 0);
        dr = -dr;
        s.ruler->Refresh(0);
        if (masks) {
            s.ruler->GetCanvasBounds(newBounds);
            s.manager.UpdatePaintMask(oldBounds, newBounds);
            s.manager.UpdateGuideMask(oldRect, s.ruler->GetRect());
        }
        benchmark::ClobberMemory();
    }
    state.counters["paint mask"] = s.canvas.GetStrokeMask() ? 1 : 0;
}

void Ours_TurnStep(benchmark::State& state)
{
    TurnStep(state, true);
}

void Ours_TurnRefreshAlone(benchmark::State& state)
{
    TurnStep(state, false);
}

} // namespace

BENCHMARK(Ours_TurnStep)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_TurnRefreshAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_DragStep)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_RefreshAlone)->Unit(benchmark::kMillisecond);
