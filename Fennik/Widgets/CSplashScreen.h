#pragma once

#include <cstdint>

#include "Fennik/App/CAppWindow.h"
#include "Fennik/Widgets/CBackdrop.h"

class CImage;
class CSplashWindow;

constexpr uint32_t kSplashScreenTypeID = FourCC("spls");

// The picture the program shows while it starts: a window root whose only child is
// the content widget handed to Open, in a window without title bar or frame. Open
// places, builds, shows and draws it at once; CloseWindow ends it. Main thread only.
class CSplashScreen : public CBackdrop
{
public:
    CSplashScreen() = default;
    // The window is left alone: it owns the splash screen, not the other way round.
    ~CSplashScreen() override = default;

    uint32_t TypeID() const override { return kSplashScreenTypeID; }
    // Once attached to its window: draws every dirty rectangle into the backing image
    // and copies each to the window, then empties the dirty region and counts the
    // pass. A drawing error is reported and ends the update with the region kept.
    // No modal test, no window-to-window copies and no software cursor.
    void Update() override;
    // Shows (non-zero) or hides the window; 0, and nothing without a window.
    virtual error ShowWindow(int32_t show);
    // Closes the window, which deletes it and with it this splash screen (and the
    // content widget); 0, and nothing without a window.
    virtual error CloseWindow();
    // The splash screen's key dispatch.
    virtual error BackdropPassKeyDown(CWidget*& handled, int32_t key);
    // One rectangle of the backing image to the same place of the window.
    void CopyRectToWindow(const fCRect& rect);
    CSplashWindow* GetWindow() const { return mWindow; }

    // The window's global content rectangle: the layout (the widget's own when null)
    // applied as a widget's layout is in its parent, with the usable area of the
    // screen that holds most of the main window (else of the primary screen) as the
    // parent, moved by that area's top-left corner.
    static void ComputeWindowRect(fCRect& out, CWidget* widget, const WidgetLayoutInfo* layout);

    // Places the window by ComputeWindowRect, makes the splash screen of that size
    // (with opaque, on opaque black), makes the window (title null: "Splash Screen";
    // it is never shown), adds the content as the only child, shows the window when
    // asked, draws, and lets the event loop run once so that the window appears. Null
    // on failure: the content then stays the caller's, no window or splash screen is
    // left, and a heartbeat that was running runs again.
    static CSplashScreen* Open(CWidget* content, const char* title, const WidgetLayoutInfo* layout,
                               int32_t opaque, int32_t show);

    // Test hooks: where ComputeWindowRect takes the screen area from (null: the
    // platform's), and a step of Open (2 to 6) that fails as if it ran out of room
    // (0: none).
    using ScreenAreaSource = fCRect (*)();
    static void SetScreenAreaSource(ScreenAreaSource source);
    static void SetFailingStep(int32_t step);

private:
    CSplashWindow* mWindow = nullptr; // owns this splash screen
};

// The window of a splash screen: it owns its root (the splash screen), hands keys to
// its dispatch, and keeps the root's size whatever the window does.
class CSplashWindow : public CAppWindow
{
public:
    CSplashWindow() = default;
    // The root's close hook, then the root deleted (CWindowBase::ReleaseRootWidget).
    ~CSplashWindow() override;

    // The splash screen's key dispatch; an error is reported. The main window's own
    // keys (full screen, heartbeat) do nothing here.
    void OnKeyDown(int32_t key) override;
    // The root keeps its size.
    void OnSize(int32_t /*width*/, int32_t /*height*/) override {}
    // Suspends the heartbeat (the application resumes it) and makes a splash window
    // (no title bar or frame) with its content at bounds (global). False after
    // reporting kErrObjectCreation "CMacWindow MakeWindow failed."; the heartbeat
    // then runs again if it ran before.
    virtual bool MakeWindow(const fCRect& bounds, const fCString& title);
    using CMacWindow::MakeWindow;
};

// Makes every pixel of the image opaque, keeping its colour; kErrOutOfMemory when
// the image has no pixels.
error MakeImageOpaque(CImage* image);
