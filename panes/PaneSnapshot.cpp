/*
 * Supports panes shown during a long operation: a captured picture of the window is laid under the
 * pane, and drawing is driven by hand while the main thread is busy. A snapshot that was taken is
 * ended with DropWindowSnapshot, which also clears the caller's pointer.
 */
#include "panes/PaneSnapshot.h"

#include "Fennik/App/CAppBase.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CStaticWidget.h"
#include "panes/CPaneHost.h"

CStaticWidget* TakeWindowSnapshot()
{
    CBackdrop* window = PaneHost::Backdrop();
    if (!window)
        return nullptr;
    auto* snapshot = new CStaticWidget;
    if (!snapshot || window->AddChild(snapshot, 0) != kNoErr) {
        delete snapshot;
        return nullptr;
    }
    snapshot->SetSize(window->Width(), window->Height(), 0);
    snapshot->SetVisible(1, 0);
    snapshot->CaptureBackground();
    return snapshot;
}

void DropWindowSnapshot(CStaticWidget*& snapshot)
{
    if (!snapshot)
        return;
    if (CWidget* parent = snapshot->GetParent())
        parent->DeleteChild(snapshot, 0);
    else
        delete snapshot;
    snapshot = nullptr;
}

void UpdateThroughBlitLock()
{
    CBackdrop* window = PaneHost::Backdrop();
    if (!window)
        return;
    // The earlier value is put back after the update, so the operation's own hold on the blits
    // continues as before.
    const int32_t held = window->GetBlitSuspend();
    window->SetBlitSuspend(0);
    window->Update();
    window->SetBlitSuspend(held);
}

void RunBusyEventPasses()
{
    CAppBase* app = GetAppBase();
    if (!app)
        return;
    for (int32_t i = 0; i < kBusyEventPasses; ++i)
        app->RunEventLoopOnceWithoutInput();
}

error TakeEveryKey(void*, CWidget* widget, CWidget*& out, int32_t)
{
    out = widget;
    return kNoErr;
}
