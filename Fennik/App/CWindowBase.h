#pragma once

#include <cstdint>

#include "Fennik/App/fCWindowRoot.h"
#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fTypes.h"

class CAppWindow;

// The framework key codes the window itself acts on when no widget takes them: F7
// fills the screen, F8 takes 80 % of it, F11 stops or restarts the heartbeat.
constexpr int32_t kKeyF7 = -242;
constexpr int32_t kKeyF8 = -241;
constexpr int32_t kKeyF11 = -238;

// The platform-independent window of the framework: it owns the window's root widget,
// passes every input event to it, resizes it with the window, and keeps the full-screen
// and fill-screen state. A window is in the window registry from its construction to
// its destruction. The platform part is CMacWindow, whose event handler calls the
// input operations here.
class CWindowBase : public fCBaseObject
{
public:
    // Registers the window; its fill-screen flag starts set.
    CWindowBase();
    // Unregisters the window and releases its root widget.
    virtual ~CWindowBase();
    CWindowBase(const CWindowBase&) = delete;
    CWindowBase& operator=(const CWindowBase&) = delete;

    // ---- the platform window (CMacWindow) ----------------------------------------------------
    // Makes the platform window with a content of width × height (size form) or by
    // placement flags, size and position (placement form). 1 when made, 0 when not.
    virtual int32_t MakeWindow(int32_t width, int32_t height, const fCString& title) = 0;
    virtual int32_t MakeWindow(int32_t placement, const fCRPoint& size, const fCRPoint& position,
                               const fCString& title) = 0;
    // Content size in pixels, or as fractions of the screen area.
    virtual error SetSize(int32_t width, int32_t height, int32_t update) = 0;
    virtual error SetSizeRelative(float width, float height, int32_t update) = 0;
    error SetSize(float width, float height, int32_t update)
    {
        return SetSizeRelative(width, height, update);
    }
    // Shows (non-zero) or hides the window; 0.
    virtual error Show(int32_t show) = 0;
    virtual error SetWindowIcon() = 0;
    // Disposes of the platform window and deletes this object.
    virtual void Close() = 0;
    // The title: not kept here; the platform window keeps it.
    virtual error SetWindowTitle(const fCString& /*title*/) { return kNoErr; }
    virtual fCString WindowTitle() const { return fCString(); }
    // Moves the content's top-left corner to a global point, or to fractions of the
    // screen area.
    virtual error Move(int32_t x, int32_t y, int32_t update) = 0;
    virtual error SetPosition(const fCPoint& point, int32_t /*update*/) { return Move(point.x, point.y, 1); }
    virtual error SetPositionRelative(float x, float y, int32_t update) = 0;
    virtual error SetPosition(const fCRPoint& point, int32_t /*update*/)
    {
        return SetPositionRelative(point.x, point.y, 1);
    }
    // The content's global top-left corner and rectangle.
    virtual fCPoint GetWindowPosition() const = 0;
    virtual fCRect GetWindowRect() const = 0;
    virtual error CenterWindow(int32_t /*update*/) { return Centre(1); }
    virtual error Centre(int32_t update) = 0;
    virtual error SetWindowRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t update) = 0;
    // The content's rectangle in global pixels, size and corner at once (a drag of
    // the window's size grip): SetWindowRect here. kErrBadParam for an empty one.
    virtual error SetBounds(const fCRect& bounds, int32_t update);
    // Placement by flags, size and position (see CMacWindow).
    virtual error SetPlacement(int32_t flags, fCRPoint& size, const fCRPoint& position, int32_t update) = 0;
    virtual fCRect ComputeWindowRect(int32_t flags, fCRPoint& size, const fCRPoint& position,
                                     int32_t& mode) = 0;
    // The full-screen mode: the desktop's panels and the menu bar are hidden while it
    // is on. Nothing when unchanged; a screen-filling window is placed again.
    virtual void SetFullScreen(int32_t mode);
    virtual void SetSystemUIMode(int32_t mode) = 0;
    // Draws what the system asked to be redrawn.
    virtual void OnPaint() = 0;
    // 1 while the mouse is over this window.
    virtual int32_t IsMouseInWindow() = 0;

    // ---- root widget -------------------------------------------------------------------------------
    // The root widget becomes the window's root. With an old root and keepSize
    // non-zero the old root is deleted and the new one takes its size; otherwise the
    // old one is only detached. A null root leaves the window without one.
    virtual void SetRootWidget(fCWindowRoot* root, int32_t keepSize);
    fCWindowRoot* GetRootWidget() const { return mRootWidget; }
    // Deletes the root widget (after its detach hook), clearing the interface target
    // when it was the root; the main window stops being one.
    virtual void ReleaseRootWidget();
    // Copies the rectangle (content coordinates) of the root's backing image to the
    // screen, and moves window pixels by an offset: the root's update ends here.
    virtual void BlitToWindow(const fCRect& /*rect*/) {}
    virtual void CopyWindowPixels(const fCRect& /*rect*/, const fCPoint& /*offset*/) {}
    // The application's mouse position (CAppMac::GetMousePosition) in global
    // coordinates, for the root's rollover and software cursor; (0, 0) without one.
    virtual fCPoint GetMousePosition() const;

    // What makes the root of a window made without one: the widget toolkit (above
    // this folder) registers it; null leaves such windows without a root.
    using RootMaker = fCWindowRoot* (*)();
    static void SetDefaultRootMaker(RootMaker maker);

    // ---- heartbeat and input ---------------------------------------------------------------------
    // The rollover refresh of the root widget: the widget under the mouse while the
    // mouse is over the window, else none; 0.
    virtual error RefreshRollover();
    // The rollover refresh, then the root widget's heartbeat; its answer (0 without a
    // root widget), not reported.
    virtual error OnHeartbeat();
    // The root widget's key dispatch; a key no widget took may act on the window
    // (kKeyF7, kKeyF8, kKeyF11).
    virtual void OnKeyDown(int32_t key);
    // Forwarded to the root widget's dispatcher of the same event; its error is
    // reported. The button-down events refresh the rollover first.
    virtual void OnKeyUp(int32_t key);
    virtual void OnTimer(int32_t word);
    virtual void OnLButtonDown(const fCPoint& point);
    virtual void OnLButtonUp(const fCPoint& point);
    virtual void OnMButtonDown(const fCPoint& point);
    virtual void OnMButtonUp(const fCPoint& point);
    virtual void OnMouseWheel(const fCPoint& delta, const fCPoint& point);
    virtual void OnMouseMove(const fCPoint& point);
    virtual void OnRButtonDown(const fCPoint& point);
    virtual void OnRButtonUp(const fCPoint& point);
    virtual void OnCapturedEvent(const fCPoint& point, int64_t data, int32_t phase);
    // The content has a new size: the root widget follows (widths below 8 are ignored).
    // A root that cannot resize its backing image ends the program.
    virtual void OnSize(int32_t width, int32_t height);
    virtual void SetSysKeyOverride(int32_t /*override*/) {}
    virtual int32_t SysKeyOverride() { return 0; }

    // A test hook: every input operation above writes one line (its name and
    // arguments, the command-key latch for keys) to the file, which is made anew. An
    // empty path ends the log. False when the file cannot be made.
    static bool SetEventLog(const char* path);

    int32_t GetFullScreenMode() const { return mFullScreenMode; }
    void SetFullScreenMode(int32_t mode) { mFullScreenMode = mode; }
    int32_t GetFillScreen() const { return mFillScreen; }
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }

protected:
    // Reports a dispatcher's error (no detail text).
    static void ReportDispatchError(error err);
    // Writes one line to the event log when there is one.
    static void LogEvent(const char* name, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0);
    void ForwardPointer(eRootPointerEvent event, const fCPoint& point, bool refreshRollover);
    // Gives a window without a root widget one from the default root maker; false
    // when the maker makes none. Without a maker the window stays without a root.
    bool MakeDefaultRoot();

    int32_t mWidth = 0;
    int32_t mHeight = 0;
    fCWindowRoot* mRootWidget = nullptr;
    int32_t mFullScreenMode = 0;
    int32_t mFillScreen = 1;
};

// The application's main window, or null while there is none (or no application).
CAppWindow* GetAppWindow();
