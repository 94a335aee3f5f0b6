// A burst of 30 auto-repeated zoom-key presses (F16, then F15 on the way back) on a
// 3840 × 2160 painting in a 2560 × 1440 main window root, from the first press to
// the redrawn window image, beside its peer: one zoom change sent to the controller
// and the same redraw. The presses of a burst wait in the window's queue as they do
// when the program is busy, so the root sums them and redraws once; the goal is at
// most 1.2 times the peer. Both redraw into the root's backing image (no window).

#include "BenchSupport.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/layers/LayerBlendKernels.h"
#include "platform/Input.h"
#include "shell/CQLRBackbone.h"
#include "shell/CQLRBackdrop.h"
#include "shell/ShellMessages.h"
#include "tests/support/CapturedAlerts.h"

namespace {

constexpr int32_t kWidth = 2560, kHeight = 1440;
constexpr int32_t kBurst = 30;
constexpr int32_t kF15 = -234, kF16 = -233;
constexpr int32_t kVirtualF15 = 113, kVirtualF16 = 106;

// The main window's root and the controller without a window, with a 4K painting.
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
        for (ePaneSlot slot : {kPaneProgress, kPaneSavePrompt, kPaneStringPrompt})
            root.SetPaneFactory(slot, {});
        ok = ok && root.SetupInterface() == kNoErr;
        CProjectInfo info;
        info.width = 3840;
        info.height = 2160;
        info.name = u"Bench";
        ok = ok && fCCmdTarget::SendToDocumentTarget(kMsgNewProject, nullptr, MessageArg(&info)) == kNoErr;
        root.EnableBlit();
        SetZoom(0.3f);
        root.Update();
    }
    ~sRoot()
    {
        fCCmdTarget::SetDocumentTarget(nullptr);
        fCCmdTarget::SetInterfaceTarget(nullptr);
    }
    void SetZoom(float zoom) { fCCmdTarget::SendToDocumentTarget(kMsgSetZoom, nullptr, MessageArg(&zoom)); }

    CapturedAlerts alerts;
    CQLRBackbone backbone;
    CQLRBackdrop root;
    bool ok = false;
};

// The burst as the window hands it on: each press with the ones behind it waiting.
void ViewKeys_ZoomBurst(benchmark::State& state)
{
    sRoot bench;
    if (!bench.ok) {
        state.SkipWithError("the root could not be set up");
        return;
    }
    int32_t round = 0;
    for (auto _ : state) {
        const bool in = (round++ & 1) == 0;
        for (int32_t i = 0; i < kBurst; ++i)
            platform::NoteWaitingKeyPress({in ? kVirtualF16 : kVirtualF15, 0});
        for (int32_t i = 0; i < kBurst; ++i) {
            platform::TakeWaitingKeyPress();
            CWidget* out = nullptr;
            bench.root.OnKeyDown(out, in ? kF16 : kF15);
        }
        // Without a main window the blit lock is never given back, so the redraw the
        // last press asked for runs here.
        bench.root.SetBlitSuspend(0);
        bench.root.Update();
    }
}

// The peer: the zoom the burst ends at, sent once with the window's drawing held
// back, and the one redraw.
void ViewKeys_OneZoomAndRender(benchmark::State& state)
{
    sRoot bench;
    if (!bench.ok) {
        state.SkipWithError("the root could not be set up");
        return;
    }
    int32_t round = 0;
    for (auto _ : state) {
        const bool in = (round++ & 1) == 0;
        // The change itself draws nothing: only the one redraw after it counts.
        bench.root.SetBlitSuspend(1);
        fCCmdTarget::SendToDocumentTarget(kMsgViewChanging, nullptr, 0);
        bench.SetZoom(in ? 0.3f + kBurst * 0.04f : 0.3f);
        fCCmdTarget::SendToDocumentTarget(kMsgViewChanging, nullptr, 1);
        bench.root.GetCanvasView()->Invalidate(0);
        bench.root.SetBlitSuspend(0);
        bench.root.Update();
    }
}

} // namespace

BENCHMARK(ViewKeys_ZoomBurst)->Unit(benchmark::kMillisecond);
BENCHMARK(ViewKeys_OneZoomAndRender)->Unit(benchmark::kMillisecond);
