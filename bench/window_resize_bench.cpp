// One step of a size-grip drag on a 2560 × 1440 main window root beside its floor:
// allocating and clearing the same two images (the 32-bit backing image and the
// 8-bit stencil mask) with calloc.
//
// The root's step makes the new backing image and stencil mask, resizes the canvas
// view, keeps the painting under the view's centre and tells the stencils and the
// panes. Steps alternate between 2560 × 1440 and 2559 × 1439, as a drag does, so
// every step reallocates. The goal is at most 1.5 times calloc's time, so that grip
// drags stay smooth.

#include <cstdlib>

#include "BenchSupport.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/layers/LayerBlendKernels.h"
#include "shell/CQLRBackbone.h"
#include "shell/CQLRBackdrop.h"
#include "shell/ShellMessages.h"
#include "tests/support/CapturedAlerts.h"

namespace {

constexpr int32_t kWidth = 2560, kHeight = 1440;

// The main window's root and the controller without a window, as the program wires
// them, with a 1024 × 768 painting.
struct sRoot
{
    sRoot()
    {
        ResetBlendKernels();
        auto* view = new CCoWidget;
        view->SetID(kCanvasViewID);
        root.AddChild(view, 0);
        for (int32_t id : {kHideNoticeID, kLayerNoticeID}) {
            auto* notice = new CWidget;
            notice->SetID(id);
            notice->SetVisible(0, 0);
            root.AddChild(notice, 0);
        }
        ok = root.SetSize(kWidth, kHeight, 0) == kNoErr;
        fCCmdTarget::SetDocumentTarget(&backbone);
        fCCmdTarget::SetInterfaceTarget(&root);
        // Without the program's resources the panes with layouts cannot be built.
        for (ePaneSlot slot : {kPaneProgress, kPaneSavePrompt, kPaneStringPrompt})
            root.SetPaneFactory(slot, {});
        ok = ok && root.SetupInterface() == kNoErr;
        CProjectInfo info;
        info.width = 1024;
        info.height = 768;
        info.name = u"Bench";
        ok = ok && fCCmdTarget::SendToDocumentTarget(kMsgNewProject, nullptr, MessageArg(&info)) == kNoErr;
    }
    ~sRoot()
    {
        fCCmdTarget::SetDocumentTarget(nullptr);
        fCCmdTarget::SetInterfaceTarget(nullptr);
    }

    CapturedAlerts alerts;
    CQLRBackbone backbone;
    CQLRBackdrop root;
    bool ok = false;
};

void Root_ResizeStep(benchmark::State& state)
{
    sRoot bench;
    if (!bench.ok) {
        state.SkipWithError("the root could not be set up");
        return;
    }
    int32_t step = 0;
    for (auto _ : state) {
        ++step;
        if (bench.root.SetSize(kWidth - (step & 1), kHeight - (step & 1), 0) != kNoErr) {
            state.SkipWithError("the resize failed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 5);
}

// The floor: the two images of the new size cleared by calloc, the old ones freed.
void Calloc_TwoImages(benchmark::State& state)
{
    int32_t step = 0;
    void* backing = std::calloc(size_t(kWidth) * kHeight, 4);
    void* mask = std::calloc(size_t(kWidth) * kHeight, 1);
    for (auto _ : state) {
        ++step;
        const size_t pixels = size_t(kWidth - (step & 1)) * size_t(kHeight - (step & 1));
        void* newBacking = std::calloc(pixels, 4);
        void* newMask = std::calloc(pixels, 1);
        benchmark::DoNotOptimize(newBacking);
        benchmark::DoNotOptimize(newMask);
        std::free(backing);
        std::free(mask);
        backing = newBacking;
        mask = newMask;
    }
    std::free(backing);
    std::free(mask);
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 5);
}

} // namespace

BENCHMARK(Root_ResizeStep)->Unit(benchmark::kMillisecond);
BENCHMARK(Calloc_TwoImages)->Unit(benchmark::kMillisecond);
