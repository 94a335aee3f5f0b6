#pragma once

#include <cstdint>

#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fTypes.h"

class CWindowBase;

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
};
