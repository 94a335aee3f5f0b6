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
        kMenuOpening,     // a menu of the menu bar is about to open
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
    // Wheel: the deltas in the framework's wheel units (platform/WheelDelta.h),
    // positive towards the user and to the right.
    int32_t wheelX = 0;
    int32_t wheelY = 0;
    // Text: the UTF-16 units typed (may be empty), the key's virtual key code (Input.h)
    // and its character code (the first unit when it is below 256, else 0).
    std::u16string text;
    int32_t virtualKey = kNoVirtualKey;
    int32_t charCode = 0;
    // Command: its four-character id ('cut ', 'copy', 'past' or a menu item's).
    uint32_t command = 0;
    // Command and menu opening: true when a menu item sent it, with the tag of the
    // menu that holds the item (or of the menu that opens).
    bool fromMenu = false;
    uint32_t menuTag = 0;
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

    // What the window is: a document window with title bar and frame, or a splash
    // screen, a bare picture without title bar or frame that the window manager keeps
    // out of the task list.
    enum class Kind : int32_t
    {
        kDocument,
        kSplash,
    };

    // Null when there is no platform application or the window cannot be made.
    static std::unique_ptr<Window> Create(int32_t width, int32_t height, const Callbacks& callbacks,
                                          Kind kind = Kind::kDocument);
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

    // The menu bar: a menu per AddMenu (its index in the bar, -1 on failure); an item
    // sends kCommand with its command id. Hidden, it takes no room. Both build on the
    // root menu below (made with tag 0 when there is none).
    int32_t AddMenu(std::u16string_view title);
    bool AddMenuItem(int32_t menu, std::u16string_view title, uint32_t command);

    // Menus of the menu bar, named by numbers from 1 that the window gives them (0 is
    // none); a number is never given twice. A menu carries its maker's tag, which its
    // events hand back: a chosen item sends kCommand with the item's command, and a
    // menu about to open sends kMenuOpening, both with fromMenu and the menu's tag.
    // Every item shows its title as it stands ("&" is no mnemonic). The root menu's
    // items are the bar's titles, each opening the menu attached to it.
    struct MenuItem
    {
        std::u16string title;
        uint32_t command = 0;
        bool separator = false;
    };
    // A new empty menu; 0 when it cannot be made.
    int32_t CreateMenu(uint32_t tag);
    // Removes the menu with its items (the menus attached to them stay); the root
    // leaves the bar. Items that opened it open nothing.
    void DeleteMenu(int32_t menu);
    // The menu whose items fill the bar (0: an empty bar); false for an unknown menu.
    bool SetRootMenu(int32_t menu);
    int32_t RootMenu() const;
    // The menu's tag; 0 for an unknown menu.
    uint32_t MenuTag(int32_t menu) const;
    // Items count from 0; -1 for an unknown menu.
    int32_t CountMenuItems(int32_t menu) const;
    // Appends an item, enabled, unchecked, without shortcut or submenu: its index, or -1.
    int32_t AppendMenuItem(int32_t menu, const MenuItem& item);
    // Replaces an item's title, command and kind, keeping the rest; false when the
    // item does not exist.
    bool SetMenuItem(int32_t menu, int32_t index, const MenuItem& item);
    // Removes every item of the menu; false for an unknown menu.
    bool RemoveAllMenuItems(int32_t menu);
    // Attaches a menu that the item opens (0 detaches it); the submenu takes the
    // item's title.
    bool SetMenuItemSubmenu(int32_t menu, int32_t index, int32_t submenu);
    int32_t MenuItemSubmenu(int32_t menu, int32_t index) const;
    // A keyboard shortcut: the key's character (letters in either case name the
    // key), or kMenuKeyHelp for the help key (F1), with kModifierCommand and
    // kModifierShift of Input.h (Command is the Ctrl key). Key 0 removes it.
    static constexpr char16_t kMenuKeyHelp = 5;
    bool SetMenuItemShortcut(int32_t menu, int32_t index, char16_t key, uint32_t modifiers);
    // The first item with the command, in the menu and then in the menus its items
    // open, depth first; false when none has it.
    bool FindMenuCommand(int32_t menu, uint32_t command, int32_t& foundMenu, int32_t& index) const;
    bool SetMenuItemEnabled(int32_t menu, int32_t index, bool enabled);
    bool SetMenuItemChecked(int32_t menu, int32_t index, bool checked);
    // The whole menu (its title where an item opens it) enabled or greyed.
    bool SetMenuEnabled(int32_t menu, bool enabled);

    // What an item shows, for tests: its title as the user sees it, the shortcut as
    // text ("Ctrl+Shift+S", "F1").
    struct MenuItemView
    {
        std::u16string title;
        uint32_t command = 0;
        bool separator = false;
        bool enabled = true;
        bool checked = false;
        std::u16string shortcut;
        int32_t submenu = 0;
    };
    std::vector<MenuItemView> DescribeMenu(int32_t menu) const;
    bool IsMenuEnabled(int32_t menu) const;
    // Test hooks: chooses an item as the user would (a separator or a disabled item
    // sends nothing; false then), and announces a menu as if it opened.
    bool TriggerMenuItem(int32_t menu, int32_t index);
    bool AnnounceMenuOpening(int32_t menu);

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
