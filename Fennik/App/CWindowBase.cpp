/*
 * Runs the platform-independent side of a window: it holds one root widget, passes input to it and
 * keeps the full-screen state. Input arrives in the On... methods, is written to the optional
 * event log, and goes to the root if there is one; errors the root returns from input are reported
 * here, not returned to the caller. Pointer buttons and moves share ForwardPointer, while keys,
 * timer, wheel and captured events call the root directly. The log file and the default root maker
 * are shared by all windows. Teardown runs in a fixed order: unregister, stop being the main
 * window, then release the root.
 */
#include "Fennik/App/CWindowBase.h"

#include "Fennik/App/CAppBase.h"
#include "Fennik/App/CAppMac.h"
#include "Fennik/App/CAppWindow.h"
#include "Fennik/App/fCWindowRoot.h"
#include "Fennik/Core/CTickDue.h"
#include "Fennik/Core/fErrorReporter.h"

#include <cstdio>
#include <memory>

#include "platform/Input.h"

namespace {

struct FileCloser
{
    // unique_ptr calls its deleter only for a non-null pointer, so fclose never receives null
    // here.
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The test hook's file; closed when the program ends.
std::unique_ptr<std::FILE, FileCloser> gEventLog;

// Shared by all windows and read only when MakeDefaultRoot runs, so a maker set later does not
// affect windows that already have a root.
CWindowBase::RootMaker gDefaultRootMaker = nullptr;

} // namespace

bool CWindowBase::SetEventLog(const char* path)
{
    // The old file is closed before the new one is opened, so the same path can be given again. If
    // the open fails, logging stays off.
    gEventLog.reset();
    if (!path || !*path)
        return true;
    gEventLog.reset(std::fopen(path, "w"));
    return gEventLog != nullptr;
}

void CWindowBase::LogEvent(const char* name, int32_t a, int32_t b, int32_t c, int32_t d)
{
    if (!gEventLog)
        return;
    std::fprintf(gEventLog.get(), "%s %d %d %d %d\n", name, int(a), int(b), int(c), int(d));
    // Flushed after each line, so the log can be read while the program runs and keeps its last
    // events if the program dies.
    std::fflush(gEventLog.get());
}

CWindowBase::CWindowBase()
{
    CAppBase::RegisterWindow(this, 1);
}

CWindowBase::~CWindowBase()
{
    CAppBase::RegisterWindow(this, 0);
    // No longer the main window: what the root does while it goes (its panes let go
    // of the menu bar) finds no main window, which may be half destroyed already.
    CAppBase* app = GetAppBase();
    if (app && app->GetMainWindow() && static_cast<CWindowBase*>(app->GetMainWindow()) == this)
        app->SetMainWindow(nullptr);
    // A virtual call in a destructor runs this class's version, so an override in a derived class
    // is not reached from here.
    ReleaseRootWidget();
}

CAppWindow* GetAppWindow()
{
    CAppBase* app = GetAppBase();
    return app ? app->GetMainWindow() : nullptr;
}

void CWindowBase::SetRootWidget(fCWindowRoot* root, int32_t keepSize)
{
    // Setting the current root again must do nothing: with keepSize the code below would delete
    // the very root it is asked to keep.
    if (mRootWidget == root)
        return;
    if (mRootWidget && keepSize) {
        fCWindowRoot* old = mRootWidget;
        // The size is read while the old root still exists, because it is deleted before the new
        // one is sized.
        int32_t width = old->GetRootWidth();
        int32_t height = old->GetRootHeight();
        // Cleared before the old root is detached and deleted, so code that asks this window for
        // its root meanwhile gets null, not a dying object.
        mRootWidget = nullptr;
        old->SetRootWindow(nullptr);
        delete old;
        mRootWidget = root;
        if (root) {
            root->SetRootWindow(this);
            root->SetRootSize(width, height, 1);
        }
        return;
    }
    // On this path the old root is detached but not deleted; whoever holds it must dispose of it.
    if (mRootWidget)
        mRootWidget->SetRootWindow(nullptr);
    mRootWidget = root;
    if (root)
        root->SetRootWindow(this);
}

void CWindowBase::SetDefaultRootMaker(RootMaker maker)
{
    gDefaultRootMaker = maker;
}

bool CWindowBase::MakeDefaultRoot()
{
    // Having no maker counts as success; only a maker that returns null makes this fail.
    if (mRootWidget || !gDefaultRootMaker)
        return true;
    fCWindowRoot* root = gDefaultRootMaker();
    if (!root)
        return false;
    SetRootWidget(root, 0);
    return true;
}

fCPoint CWindowBase::GetMousePosition() const
{
    const CAppMac* app = dynamic_cast<const CAppMac*>(GetAppBase());
    return app ? app->GetMousePosition() : fCPoint();
}

void CWindowBase::ReleaseRootWidget()
{
    if (fCWindowRoot* root = mRootWidget) {
        // The hook runs while the root is still attached and still the window's root, so it can
        // use both.
        root->OnDetach();
        // The interface target is shared beyond this window, so it would be left pointing at a
        // deleted object if the root still held it.
        if (fCCmdTarget::GetInterfaceTarget() &&
            fCCmdTarget::GetInterfaceTarget() == root->GetCommandTarget())
            fCCmdTarget::SetInterfaceTarget(nullptr);
        mRootWidget = nullptr;
        // Detached first: nothing the root does while it goes reaches this window,
        // which may be half destroyed already.
        root->SetRootWindow(nullptr);
        delete root;
    }
}

void CWindowBase::SetFullScreen(int32_t mode)
{
    if (mode == mFullScreenMode)
        return;
    // Stored before the calls below, so code they run already sees the new mode.
    mFullScreenMode = mode;
    SetSystemUIMode(mode);
    if (mFillScreen) {
        // A named variable is needed because SetPlacement takes the size by non-const reference
        // and may write to it.
        fCRPoint size(-1.0f, -1.0f);
        SetPlacement(1, size, fCRPoint(-1.0f, -1.0f), 1);
    }
}

// ---- heartbeat and input -------------------------------------------------------------------

error CWindowBase::SetBounds(const fCRect& bounds, int32_t update)
{
    // Right and bottom are exclusive: left 10 and right 110 give a width of 100, and equal edges
    // give 0, which is refused.
    const int32_t width = bounds.right - bounds.left;
    const int32_t height = bounds.bottom - bounds.top;
    if (width < 1 || height < 1)
        return kErrBadParam;
    return SetWindowRect(bounds.left, bounds.top, width, height, update);
}

error CWindowBase::RefreshRollover()
{
    if (mRootWidget) {
        if (IsMouseInWindow())
            mRootWidget->UpdateRollover();
        else
            mRootWidget->ClearRollover();
    }
    return kNoErr;
}

error CWindowBase::OnHeartbeat()
{
    RefreshRollover();
    if (!mRootWidget) {
        CTickDue::Idle();
        return kNoErr;
    }
    return mRootWidget->DispatchHeartbeat();
}

void CWindowBase::ReportDispatchError(error err)
{
    if (err)
        ReportError(err, nullptr);
}

void CWindowBase::OnKeyDown(int32_t key)
{
    // LogEvent checks for the log itself; this outer test saves looking up the latch and modifiers
    // when nothing is logged.
    if (gEventLog) {
        CAppMac* app = dynamic_cast<CAppMac*>(GetAppBase());
        LogEvent("KeyDown", key, app ? app->GetCommandKeyLatch() : 0, int32_t(platform::CurrentModifiers()));
    }
    // Stays 0 when there is no root, so the function keys below still work on a window without
    // one.
    int32_t taken = 0;
    if (mRootWidget)
        ReportDispatchError(mRootWidget->RootKeyDown(key, taken));
    if (taken)
        return;
    switch (key) {
    case kKeyF7:
        // Integer arguments select the pixel overload; written as floats, they would be taken as
        // fractions of the screen area.
        SetSize(5000, 5000, 1);
        break;
    case kKeyF8:
        SetSizeRelative(0.8f, 0.8f, 1);
        break;
    case kKeyF11:
        if (gApp) {
            if (gApp->IsHeartbeatActive())
                gApp->SuspendHeartbeat();
            else
                gApp->ResumeHeartbeat();
        }
        break;
    default:
        break;
    }
}

void CWindowBase::OnKeyUp(int32_t key)
{
    LogEvent("KeyUp", key);
    int32_t taken = 0;
    if (mRootWidget)
        ReportDispatchError(mRootWidget->RootKeyUp(key, taken));
}

void CWindowBase::OnTimer(int32_t word)
{
    LogEvent("Timer", word);
    int32_t taken = 0;
    if (mRootWidget)
        ReportDispatchError(mRootWidget->RootTimer(word, taken));
}

void CWindowBase::ForwardPointer(eRootPointerEvent event, const fCPoint& point, bool refreshRollover)
{
    // Indexed by the enum's value, so the order must match eRootPointerEvent: kRButtonDown is 5
    // and picks "RButtonDown". A new event needs its name at the same place.
    static const char* const kNames[] = {"MouseMove", "LButtonDown", "LButtonUp", "MButtonDown",
                                         "MButtonUp", "RButtonDown", "RButtonUp"};
    LogEvent(kNames[int32_t(event)], point.x, point.y);
    if (refreshRollover)
        RefreshRollover();
    if (!mRootWidget)
        return;
    int32_t taken = 0;
    // The root takes the point by non-const reference; the copy keeps its changes from reaching
    // the caller's point.
    fCPoint p = point;
    ReportDispatchError(mRootWidget->RootPointer(event, p, taken));
}

void CWindowBase::OnLButtonDown(const fCPoint& point)
{
    ForwardPointer(eRootPointerEvent::kLButtonDown, point, true);
}

void CWindowBase::OnLButtonUp(const fCPoint& point)
{
    ForwardPointer(eRootPointerEvent::kLButtonUp, point, false);
}

void CWindowBase::OnMButtonDown(const fCPoint& point)
{
    ForwardPointer(eRootPointerEvent::kMButtonDown, point, true);
}

void CWindowBase::OnMButtonUp(const fCPoint& point)
{
    ForwardPointer(eRootPointerEvent::kMButtonUp, point, false);
}

void CWindowBase::OnRButtonDown(const fCPoint& point)
{
    ForwardPointer(eRootPointerEvent::kRButtonDown, point, true);
}

void CWindowBase::OnRButtonUp(const fCPoint& point)
{
    ForwardPointer(eRootPointerEvent::kRButtonUp, point, false);
}

void CWindowBase::OnMouseMove(const fCPoint& point)
{
    ForwardPointer(eRootPointerEvent::kMouseMove, point, false);
}

void CWindowBase::OnMouseWheel(const fCPoint& delta, const fCPoint& point)
{
    LogEvent("Wheel", delta.x, delta.y, point.x, point.y);
    if (!mRootWidget)
        return;
    int32_t taken = 0;
    fCPoint p = point;
    ReportDispatchError(mRootWidget->RootMouseWheel(delta, p, taken));
}

void CWindowBase::OnCapturedEvent(const fCPoint& point, int64_t data, int32_t phase)
{
    // The data argument is not logged, so point (10, 20) in phase 1 gives "Captured 10 20 1 0".
    LogEvent("Captured", point.x, point.y, phase);
    if (!mRootWidget)
        return;
    int32_t taken = 0;
    fCPoint p = point;
    ReportDispatchError(mRootWidget->RootCapturedEvent(p, data, phase, taken));
}

void CWindowBase::OnSize(int32_t width, int32_t height)
{
    LogEvent("Size", width, height);
    if (!mRootWidget || width < 8)
        return;
    // An unchanged size returns early, which spares the root from resizing its backing image for
    // nothing.
    if (width == mRootWidget->GetRootWidth() && height == mRootWidget->GetRootHeight())
        return;
    if (error err = mRootWidget->SetRootSize(width, height, 1)) {
        ReportError(err, "Window SetSize failed. Offscreen buffer error.");
        if (CAppBase* app = GetAppBase())
            app->DoSystemQuit();
    }
}
