#pragma once

#include <cstdint>

#include "Fennik/App/fCWindowRoot.h"

class CBackdrop;

// The window root's side of fCWindowRoot, as a base of CBackdrop: what a window
// (Fennik/App) needs of its root widget, turned into CBackdrop's own operations. The
// message dispatch, the heartbeat, EnableBlit, SetupInterface, OnDetach, the backing
// image and the rollover are CBackdrop's own members of the same names. The window
// set here is the backdrop's window: its update ends in the window's
// CopyWindowPixels and BlitToWindow, and its screen conversions use the window's
// position.
class CBackdropWindowRoot : public fCWindowRoot
{
public:
    void GetLayoutSize(float& width, float& height) override;
    const fCString& GetRootName() override;
    void SetRootWindow(CWindowBase* window) override { mRootWindow = window; }
    // The window the backdrop draws into, or null.
    CWindowBase* GetRootWindow() const { return mRootWindow; }
    void InvalidateAll() override;
    fCCmdTarget* GetCommandTarget() override;

    int32_t GetRootWidth() override;
    int32_t GetRootHeight() override;
    error SetRootSize(int32_t width, int32_t height, int32_t update) override;
    void UpdateWindow() override;

    error RootKeyDown(int32_t key, int32_t& taken) override;
    error RootKeyUp(int32_t key, int32_t& taken) override;
    error RootTimer(int32_t word, int32_t& taken) override;
    error RootPointer(eRootPointerEvent event, fCPoint& point, int32_t& taken) override;
    error RootMouseWheel(fCPoint delta, fCPoint& point, int32_t& taken) override;
    error RootCapturedEvent(fCPoint& point, int64_t data, int32_t phase, int32_t& taken) override;
    fCCmdTarget* GetFocusTarget() override;

    void HideSoftwareCursor() override;
    void ShowSoftwareCursor() override;
    int32_t IsSoftwareCursorShowing() override;
    void UpdateSoftwareCursorPosition() override;

    // Has every window made without a root widget (CMacWindow::MakeWindow) take a
    // plain CBackdrop. The application calls it once at start.
    static void MakeBackdropTheDefaultRoot();

private:
    CBackdrop& Backdrop();
    CWindowBase* mRootWindow = nullptr; // not owned
};
