#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Input.h"

namespace platform {

// A rectangle in pixels: left, top, right, bottom (right and bottom outside).
struct Rect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// One input or window event of a platform window, in the framework's terms.
struct WindowEvent
{
    enum class Kind : int32_t
    {
        kMouseDown,
        kMouseUp,
        kMouseMoved,   // no button held
        kMouseDragged, // a button held
        kWheel,
        kText,            // a key press with the text it typed
        kCommand,         // a command: a menu item or the cut, copy and paste keys
        kTabletProximity, // the pen's end changed (eraser or tip)
        kBoundsChanged,   // the content changed size
        kClose,           // the user asked to close the window
        kGesture,         // a trackpad's pinch, turn or pan
    };
    Kind kind = Kind::kMouseMoved;
    // Pointer kinds: the global position (a pen keeps its fractions), the button
    // (1 primary, 2 secondary, 3 middle or other) and the modifier bits of Input.h.
    double globalX = 0.0;
    double globalY = 0.0;
    int32_t button = 0;
    uint32_t modifiers = 0;
    // Pointer kinds from a pen: pressure 0..1, tilt in degrees (-60..60; x to the
    // right, y towards the user), and the pen's end (eraser, also for proximity).
    bool tablet = false;
    double pressure = 0.0;
    double tiltX = 0.0;
    double tiltY = 0.0;
    bool eraser = false;
    // Wheel: the deltas in pixels, positive away from the user and to the right.
    int32_t wheelX = 0;
    int32_t wheelY = 0;
    // Text: the UTF-16 units typed (may be empty), the key's virtual key code (Input.h)
    // and its character code (the first unit when it is below 256, else 0).
    std::u16string text;
    int32_t virtualKey = kNoVirtualKey;
    int32_t charCode = 0;
    // Command: its four-character id ('cut ', 'copy', 'past' or a menu item's).
    uint32_t command = 0;
    // Bounds changed: the new content size.
    int32_t width = 0;
    int32_t height = 0;
    // Gesture (globalX and globalY give where): its phase (0 begin, 1 change, 2 end)
    // and its totals since it began: the scale (1 at the start), the turn in degrees
    // (counterclockwise positive) and the pan in pixels. The system reports steps;
    // the window adds them up.
    int32_t gesturePhase = 0;
    double gestureScale = 1.0;
    double gestureRotation = 0.0;
    double gesturePanX = 0.0;
    double gesturePanY = 0.0;
};

// The pixels a window shows: 32-bit words 0xAARRGGBB (bytes B, G, R, A in memory),
// opaque, rows rowBytes apart. The owner keeps them alive until the next call.
struct WindowPixels
{
    const uint32_t* base = nullptr;
    int64_t rowBytes = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// A top-level window of the program over Qt: a content area, with a menu bar above
// it once menus are added. The framework window (CMacWindow) owns one. The content
// shows the owner's pixels: a repaint copies only the rectangles that were
// invalidated or exposed. Main thread only.
class Window
{
public:
    // What the window tells its owner; user is passed to each.
    struct Callbacks
    {
        void* user = nullptr;
        // Every event; the window stays open on kClose (the owner decides).
        void (*event)(void* user, const WindowEvent& event) = nullptr;
        // The pixels to show; false when there are none (the content is then grey).
        bool (*pixels)(void* user, WindowPixels& out) = nullptr;
    };

    // The usable area of a screen: left, top, right, bottom in global pixels.
    using Area = Rect;

    // Null when there is no platform application or the window cannot be made.
    static std::unique_ptr<Window> Create(int32_t width, int32_t height, const Callbacks& callbacks);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void SetTitle(std::u16string_view title);
    std::u16string Title() const;
    // The content's size and its top-left corner in global pixels. The display
    // server may refuse to place a window (Wayland places them itself).
    void SetContentSize(int32_t width, int32_t height);
    void MoveContentTo(int32_t x, int32_t y);
    // The content area in global pixels.
    Rect ContentRect() const;
    // The usable area (without panels and docks) of the screen that holds most of the
    // window, of the primary screen before it is shown.
    Area ScreenArea() const;
    // The usable area of the primary screen; empty without a platform application.
    static Area PrimaryScreenArea();
    // Shows and raises the window, or hides it.
    void Show(bool show);
    bool IsVisible() const;
    // Full screen: the window covers the whole screen and its menu bar is hidden.
    void SetFullScreen(bool fullScreen);
    bool IsFullScreen() const;
    // Minimises the window, or shows it again.
    void SetMinimised(bool minimised);
    bool IsMinimised() const;
    // True while the pointer is over the window's content.
    bool IsUnderMouse() const;

    // The content rectangle is to be copied from the pixels again (at the next repaint).
    void Invalidate(const Rect& rect);
    // Moves the content's pixels of rect by (dx, dy) on the screen.
    void Scroll(const Rect& rect, int32_t dx, int32_t dy);
    // The rectangles repainted since the last call (what each repaint copied).
    std::vector<Rect> TakePaintedRects();
    // The content's pixels as the screen shows them now (words as in WindowPixels,
    // rows packed); empty when the screen cannot be read. For tests.
    std::vector<uint32_t> GrabContent(int32_t& width, int32_t& height) const;

    // The menu bar: a menu per AddMenu (its index, -1 on failure); an item sends
    // kCommand with its command id. Hidden, it takes no room.
    int32_t AddMenu(std::u16string_view title);
    bool AddMenuItem(int32_t menu, std::u16string_view title, uint32_t command);
    void SetMenuBarVisible(bool visible);
    bool IsMenuBarVisible() const;
    // The height the menu bar takes above the content; 0 without menus or hidden.
    int32_t MenuBarHeight() const;

private:
    class Impl;
    explicit Window(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> mImpl;
};

} // namespace platform
