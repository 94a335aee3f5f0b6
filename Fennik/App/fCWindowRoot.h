#pragma once

#include <cstdint>

#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fTypes.h"

class CImage;
class CWindowBase;

// The pointer events a window hands its root widget.
enum class eRootPointerEvent : int32_t
{
    kMouseMove,
    kLButtonDown,
    kLButtonUp,
    kMButtonDown,
    kMButtonUp,
    kRButtonDown,
    kRButtonUp,
};

// What a window and the application object need of a window's root widget. The
// widget toolkit's window root (CBackdrop) lives above this folder and implements
// it; a window owns its root and deletes it through this interface.
class fCWindowRoot
{
public:
    virtual ~fCWindowRoot() = default;

    // Offers a message to the widget tree (its top modal widget first) until a widget
    // answers; the first non-zero answer, else 0.
    virtual int32_t DispatchMessage(MessageID id, void* sender, int64_t arg) = 0;
    // Delivers the heartbeat to the widget tree.
    virtual error DispatchHeartbeat() = 0;

    // The width and height of the root's layout data, and its name (the default
    // window title).
    virtual void GetLayoutSize(float& width, float& height) = 0;
    virtual const fCString& GetRootName() = 0;
    // The root learns the window it draws into (null when detached).
    virtual void SetRootWindow(CWindowBase* window) = 0;
    // Builds the interface once the platform window exists; 0 on success.
    virtual error SetupInterface() = 0;
    // Lets the root copy its drawing to the window.
    virtual void EnableBlit() = 0;
    // Marks the whole tree for redrawing (the program was shown again).
    virtual void InvalidateAll() = 0;
    // Called before the window deletes its root.
    virtual void OnDetach() {}
    // The root as a receiver of commands (compared with the interface target).
    virtual fCCmdTarget* GetCommandTarget() = 0;

    // ---- size and drawing ------------------------------------------------------------
    // The root's size, which is the window's content size.
    virtual int32_t GetRootWidth() = 0;
    virtual int32_t GetRootHeight() = 0;
    // Resizes the root and its backing image; the root's answer (kErrOutOfMemory when the image
    // cannot be made).
    virtual error SetRootSize(int32_t width, int32_t height, int32_t update) = 0;
    // Redraws the dirty region and copies it to the window now.
    virtual void UpdateWindow() = 0;
    // The image the window shows (window content coordinates), null while there is none.
    virtual CImage* GetBackingImage() { return nullptr; }

    // ---- input -------------------------------------------------------------------------
    // Each hands the event to the widget tree's dispatcher of the same event, its hit
    // widget starting null, and sets taken non-zero when a widget took the event. The
    // dispatcher's answer.
    virtual error RootKeyDown(int32_t key, int32_t& taken) = 0;
    virtual error RootKeyUp(int32_t key, int32_t& taken) = 0;
    virtual error RootTimer(int32_t word, int32_t& taken) = 0;
    virtual error RootPointer(eRootPointerEvent event, fCPoint& point, int32_t& taken) = 0;
    virtual error RootMouseWheel(fCPoint delta, fCPoint& point, int32_t& taken) = 0;
    virtual error RootCapturedEvent(fCPoint& point, int64_t data, int32_t phase, int32_t& taken) = 0;
    // The widget holding the keyboard focus as a command receiver, or null.
    virtual fCCmdTarget* GetFocusTarget() = 0;

    // ---- rollover and software cursor ----------------------------------------------------
    // Finds the widget under the mouse; forgets it (the mouse left the window).
    virtual void UpdateRollover() {}
    virtual void ClearRollover() {}
    // The software cursor the root draws over its widgets.
    virtual void HideSoftwareCursor() {}
    virtual void ShowSoftwareCursor() {}
    virtual int32_t IsSoftwareCursorShowing() { return 0; }
    // Moves the software cursor to the mouse.
    virtual void UpdateSoftwareCursorPosition() {}
};
