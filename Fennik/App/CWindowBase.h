#pragma once

#include <cstdint>

#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fTypes.h"

class fCWindowRoot;

// The platform-independent window of the framework: it owns the window's root widget
// and hands it the heartbeat. A window is in the window registry from its
// construction to its destruction. The platform part is CMacWindow.
class CWindowBase : public fCBaseObject
{
public:
    // Registers the window; its fill-screen flag starts set.
    CWindowBase();
    // Unregisters the window and releases its root widget.
    virtual ~CWindowBase();
    CWindowBase(const CWindowBase&) = delete;
    CWindowBase& operator=(const CWindowBase&) = delete;

    // Makes the platform window with a content of width × height (size form) or by
    // placement flags, size and position (placement form). 1 when made, 0 when not.
    virtual int32_t MakeWindow(int32_t width, int32_t height, const fCString& title) = 0;
    virtual int32_t MakeWindow(int32_t placement, const fCRPoint& size, const fCRPoint& position,
                               const fCString& title) = 0;
    // Shows (non-zero) or hides the window; 0.
    virtual error Show(int32_t show) = 0;
    // Disposes of the platform window and deletes this object.
    virtual void Close() = 0;
    // Draws what the system asked to be redrawn.
    virtual void OnPaint() = 0;

    // The root widget becomes the window's root. With an old root and keepSize
    // non-zero the old root is deleted; otherwise it is only detached. A null root
    // leaves the window without one.
    virtual void SetRootWidget(fCWindowRoot* root, int32_t keepSize);
    fCWindowRoot* GetRootWidget() const { return mRootWidget; }
    // The rollover refresh of the root widget; 0.
    virtual error RefreshRollover();
    // The rollover refresh, then the root widget's heartbeat; its answer (0 without a
    // root widget).
    virtual error OnHeartbeat();
    // Deletes the root widget (after its detach hook), clearing the interface target
    // when it was the root; the main window stops being one.
    virtual void ReleaseRootWidget();

    int32_t GetFullScreenMode() const { return mFullScreenMode; }
    void SetFullScreenMode(int32_t mode) { mFullScreenMode = mode; }
    int32_t GetFillScreen() const { return mFillScreen; }
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }

protected:
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    fCWindowRoot* mRootWidget = nullptr;
    int32_t mFullScreenMode = 0;
    int32_t mFillScreen = 1;
};
