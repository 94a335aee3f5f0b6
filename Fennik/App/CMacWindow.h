#pragma once

#include <memory>

#include "Fennik/App/CWindowBase.h"
#include "platform/Window.h"

// Placement flags of MakeWindow and SetPlacement.
enum : int32_t
{
    kPlaceFillScreen = 0x01,
    kPlaceCentreH = 0x02,
    kPlaceCentreV = 0x04,
    kPlacePositionRelative = 0x08, // position as fractions of the screen area
    kPlaceSizeRelative = 0x10,     // size as fractions of the screen area (held to 0..1)
    kPlaceResizable = 0x20,
};

// The framework key code for a key: the framework's codes for Escape (27), keypad
// Enter (13), forward delete (127), F1 to F16 (-248 + n - 1), Home, End, Page Up,
// Page Down and the arrows (see CMacWindow.cpp), else the character code unchanged.
int32_t TranslateKeyCode(int32_t charCode, int32_t virtualKey);

// The framework window on the platform: a top-level window of platform/Window.h that
// shows its root widget's backing image and turns the platform's events into the
// window operations of CWindowBase. Placement works in the usable area of the screen
// (panels and docks left out). A size or position of -1 keeps the current one.
class CMacWindow : public CWindowBase
{
public:
    CMacWindow();
    // Forgets the platform window (Close disposes of it).
    ~CMacWindow() override;

    // Both forms suspend the heartbeat (the caller resumes it). The size form makes a
    // window of the given content size (cut to the screen area) centred by SetSize;
    // the placement form places it by ComputeWindowRect and receives the window's
    // events. A window without a root widget takes one from the default root maker
    // (a plain CBackdrop once the widget toolkit registered it). 1 when made; 0 after
    // reporting kErrObjectCreation "CMacWindow MakeWindow failed." when the platform
    // window cannot be made; also 0 (the platform window disposed of, this object
    // kept) when the maker makes no root or the size form's size is empty.
    int32_t MakeWindow(int32_t width, int32_t height, const fCString& title) override;
    int32_t MakeWindow(int32_t placement, const fCRPoint& size, const fCRPoint& position,
                       const fCString& title) override;
    // kErrBadParam for a size below 1. A size of at least the screen area fills it
    // (from the global origin) and hides the menu bar; otherwise the window is centred
    // on the global origin's screen area. The root widget takes the new size.
    error SetSize(int32_t width, int32_t height, int32_t update) override;
    error SetSizeRelative(float width, float height, int32_t update) override;
    // Without a platform window: 0 and nothing happens. Showing also updates the
    // root widget's drawing.
    error Show(int32_t show) override;
    error SetWindowIcon() override { return kNoErr; }
    // Shows the system cursor, disposes of the platform window, deletes the object.
    void Close() override;
    // The platform title; 0, or 1 when there is no platform window.
    error SetWindowTitle(const fCString& title) override;
    fCString WindowTitle() const override;
    error Move(int32_t x, int32_t y, int32_t update) override;
    error SetPositionRelative(float x, float y, int32_t update) override;
    fCPoint GetWindowPosition() const override;
    fCRect GetWindowRect() const override;
    error Centre(int32_t update) override;
    // SetSize, then Move; the first failure of the two, else 0.
    error SetWindowRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t update) override;
    // The platform window takes the size and the corner as they stand (neither cut
    // to the screen nor centred), and the root widget the size. The display server may
    // keep the window where it is (Wayland); the size is taken.
    error SetBounds(const fCRect& bounds, int32_t update) override;
    // Computes the rectangle, switches the full-screen mode, gives the platform window
    // the rectangle and the root widget its size; 0.
    error SetPlacement(int32_t flags, fCRPoint& size, const fCRPoint& position, int32_t update) override;
    // The content rectangle (global) for the placement flags, size and position, and
    // in mode the full-screen mode to apply. Sets the fill-screen flag. A size-relative
    // size is held to 0..1 and written back.
    fCRect ComputeWindowRect(int32_t flags, fCRPoint& size, const fCRPoint& position, int32_t& mode) override;
    // Non-zero: the window covers the whole screen without panels or menu bar.
    void SetSystemUIMode(int32_t mode) override;
    void OnPaint() override {}
    int32_t IsMouseInWindow() override;
    void OnGetFocus() {}
    static void DeleteObject(fCBaseObject* object) { delete object; }

    // The root's update: these rectangles of its backing image reach the screen.
    void BlitToWindow(const fCRect& rect) override;
    void CopyWindowPixels(const fCRect& rect, const fCPoint& offset) override;

    // Minimises (collapse non-zero) or restores the window; 0.
    error Collapse(int32_t collapse);
    int32_t IsCollapsed() const;

    // The window event handler: one platform event becomes the window operations.
    // kEventHandled (0) or kEventNotHandled (-9874, the platform's handling goes on).
    int32_t HandleWindowEvent(const platform::WindowEvent& event);

    bool HasPlatformWindow() const { return mWindow != nullptr; }
    platform::Window* GetPlatformWindow() const { return mWindow.get(); }

    // The usable area (normalised) of the screen that holds the greatest part of the
    // main window, else of the primary screen; empty without a platform application.
    static fCRect MainScreenArea();

protected:
    // The usable screen area (normalised) and the menu bar's height that placement
    // works with: MainScreenArea. Tests give their own.
    virtual fCRect ScreenArea() const;
    virtual int32_t MenuBarHeight() const;
    // Makes the platform window of a content size (at least 1 × 1) with the title;
    // withEvents has its events reach the window operations. 1, or 0 after reporting
    // kErrObjectCreation "CMacWindow MakeWindow failed.".
    int32_t Make(int32_t width, int32_t height, const fCString& title, bool withEvents,
                 platform::Window::Kind kind = platform::Window::Kind::kDocument);

private:
    void HandlePointer(const platform::WindowEvent& event, fCPoint& point);
    static void OnPlatformEvent(void* user, const platform::WindowEvent& event);
    static bool OnPixels(void* user, platform::WindowPixels& out);

    std::unique_ptr<platform::Window> mWindow;
    bool mReceivesEvents = false;
};
