#pragma once

#include <memory>

#include "Fennik/App/CWindowBase.h"

namespace platform {
class Window;
}

// The framework window on the platform: a top-level window of platform/Window.h.
// Asking to close it (its close box) is the application's quit command.
class CMacWindow : public CWindowBase
{
public:
    CMacWindow();
    // Forgets the platform window (Close disposes of it).
    ~CMacWindow() override;

    // Both forms suspend the heartbeat (the caller resumes it) and make the window
    // with its content size cut to the screen's usable area. The placement form
    // centres the window horizontally (flag 2) and vertically (flag 4) in that area;
    // a size of -1 keeps the remembered size. 1 when made; 0 after reporting
    // kErrCreateFailed when the platform window cannot be made.
    int32_t MakeWindow(int32_t width, int32_t height, const fCString& title) override;
    int32_t MakeWindow(int32_t placement, const fCRPoint& size, const fCRPoint& position,
                       const fCString& title) override;
    // Without a platform window: 0 and nothing happens.
    error Show(int32_t show) override;
    // Shows the system cursor, disposes of the platform window, deletes the object.
    void Close() override;
    void OnPaint() override {}

    // The platform title; 0.
    error SetWindowTitle(const fCString& title);
    fCString WindowTitle() const;
    bool HasPlatformWindow() const { return mWindow != nullptr; }

private:
    int32_t Make(int32_t width, int32_t height, const fCString& title, bool centreX, bool centreY);
    static void OnCloseRequested(void* user);
    std::unique_ptr<platform::Window> mWindow;
};
