// A program with one window: a canvas view (widget 5) on a plain backdrop, showing a
// 400 × 300 painting, with the pencil as the current tool and the input router on
// the view. After every stroke it appends to the file VELMORA_CANVAS_LOG names:
//   stroke <painted cells> <left> <top> <right> <bottom> <last pressure>
// with the painted cells' bounds in the window's coordinates, and after every view
// change (the wheel, the navigation drag):
//   view <zoom> <left> <top>
// with the canvas's placement in the view widget.
#include <cstdio>
#include <cstdlib>

#include "Fennik/TabletIO/CTabletState.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CBackdropWindowRoot.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CCanvasHost.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/layers/CLayer.h"
#include "painting/layers/LayerBlendKernels.h"
#include "painting/view/CCanvasView.h"
#include "shell/CQLRApp.h"
#include "tools/CCanvasInput.h"
#include "tools/CPencilNew.h"
#include "tools/CToolHost.h"

namespace {

class CWindowCanvasHost : public CCanvasHost, public CToolHost
{
public:
    CVL3Renderer* GetRenderer() override { return &renderer; }
    CPixel GetCurrentColour() override { return CPixel(0xFF102040u); }
    float GetPaintFinish() override { return 0.0f; }
    error RunOneTick() override { return kNoErr; }
    void UpdateCursor(CCanvas*, const CStrokePoint&, int32_t) override {}
    error EndBlockStep() override
    {
        Report();
        return kNoErr;
    }

    void Report();

    CVL3Renderer renderer;
    CCanvas* canvas = nullptr;
};

void CWindowCanvasHost::Report()
{
    const char* path = std::getenv("VELMORA_CANVAS_LOG");
    if (!path || !canvas)
        return;
    auto* layer = static_cast<CLayer*>(canvas->GetLayerManager()->GetLayer(0));
    int32_t count = 0;
    fCRect bounds(0x7FFFFFFF, 0x7FFFFFFF, -1, -1);
    CPaintCellNav nav(layer->GetCellMap());
    for (int32_t y = 0; y < canvas->GetHeight(); ++y) {
        nav.MoveTo(0, y);
        for (int32_t x = 0; x < canvas->GetWidth(); ++x) {
            const CPaintCell* cell = nav.NextCell(1);
            if (!cell || !cell->colour.GetAlpha())
                continue;
            ++count;
            bounds.left = std::min(bounds.left, x);
            bounds.top = std::min(bounds.top, y);
            bounds.right = std::max(bounds.right, x);
            bounds.bottom = std::max(bounds.bottom, y);
        }
    }
    fCRPoint a(float(bounds.left), float(bounds.top)), b(float(bounds.right), float(bounds.bottom));
    CCanvasView* view = CCanvasView::Of(canvas);
    view->CanvasToView(a);
    view->CanvasToView(b);
    fCPoint origin(0, 0);
    view->GetViewWidget()->LocalToRoot(origin);
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "stroke %d %d %d %d %d %.3f\n", count, int(a.x) + origin.x, int(a.y) + origin.y,
                     int(b.x) + origin.x, int(b.y) + origin.y, double(canvas->GetLastPressure()));
        std::fclose(file);
    }
}

// The document target: passes every message to the canvas and logs the view after
// each change.
class CViewLog : public fCCmdTarget
{
public:
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override
    {
        const error err = canvas->HandleMessage(id, sender, arg, perform);
        const char* path = std::getenv("VELMORA_CANVAS_LOG");
        if (id == kMsgViewChanging && arg == 1 && path) {
            if (FILE* file = std::fopen(path, "a")) {
                const CCanvasView* view = CCanvasView::Of(canvas);
                const fCRect& r = view->GetViewRect();
                std::fprintf(file, "view %.4f %d %d\n", double(view->GetZoom()), r.left, r.top);
                std::fclose(file);
            }
        }
        return err;
    }

    CCanvas* canvas = nullptr;
};

// The interface target: logs each request to show or hide the panes.
class CInterfaceLog : public fCCmdTarget
{
public:
    error HandleMessage(MessageID id, void*, int64_t, int32_t) override
    {
        const char* path = std::getenv("VELMORA_CANVAS_LOG");
        if (id == kMsgTogglePanes && path) {
            if (FILE* file = std::fopen(path, "a")) {
                std::fprintf(file, "toggle panes\n");
                std::fclose(file);
            }
        }
        return kNoErr;
    }
};

class CCanvasWindowApp : public CQLRApp
{
public:
    ~CCanvasWindowApp() override
    {
        fCCmdTarget::SetDocumentTarget(nullptr);
        fCCmdTarget::SetInterfaceTarget(nullptr);
    }
    error Initialize(const fCString&) override
    {
        CBackdropWindowRoot::MakeBackdropTheDefaultRoot();
        auto* root = new CBackdrop;
        if (!root)
            return kErrOutOfMemory;
        if (error err = CreateMainWindow(root, -1, 6, fCRPoint(640, 480), fCRPoint(-1, -1), nullptr, 1)) {
            delete root;
            return err;
        }
        // The view is a solid-colour widget, as in the layouts: a plain widget
        // invalidates only its effects and children, not what its render procedure draws.
        auto* view = new CCoWidget;
        view->SetID(5);
        // A widget hit-tests as opaque only with a threshold; the layouts set one.
        view->SetOpaqueThreshold(1);
        root->AddChild(view, 0);
        view->SetPosition(20, 20, 0);
        view->SetSize(600, 440, 0);
        // A pane in front of the view's bottom-right corner (window 560, 400 to 600, 440).
        auto* pane = new CCoWidget;
        pane->SetOpaqueThreshold(1);
        pane->SetColour(CPixel(0xFF6080A0u), 0);
        root->AddChild(pane, 0);
        pane->SetPosition(560, 400, 0);
        pane->SetSize(40, 40, 0);
        pane->BringToFront(0);

        ResetBlendKernels();
        mHost.renderer.SetupLights();
        mHost.canvas = &mCanvas;
        gToolHost = &mHost;
        mCanvas.SetHost(&mHost);
        mViewLog.canvas = &mCanvas;
        fCCmdTarget::SetDocumentTarget(&mViewLog);
        fCCmdTarget::SetInterfaceTarget(&mInterfaceLog);
        if (error err = mCanvas.Initialise())
            return err;
        if (error err = mCanvasView.AttachView(view))
            return err;
        CProjectInfo info;
        info.width = 400;
        info.height = 300;
        if (error err = mCanvas.NewCanvas(info))
            return err;
        mCanvas.SetCurrentTool(&mPencil);
        if (error err = mInput.Attach())
            return err;
        root->Invalidate(1);
        ResumeHeartbeat();
        return kNoErr;
    }

private:
    CWindowCanvasHost mHost;
    CCanvas mCanvas;
    CCanvasView mCanvasView{mCanvas};
    CViewLog mViewLog;
    CInterfaceLog mInterfaceLog;
    CPencilNew mPencil;
    CCanvasInput mInput{&mCanvas};
};

CCanvasWindowApp gCanvasWindowApp;

} // namespace

int main(int argc, char** argv)
{
    return CAppMac::Main(&gCanvasWindowApp, argc, argv);
}
