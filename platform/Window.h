#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// A top-level window of the program over Qt. For now it is a plain window with a
// title, a content size and a place on the screen; the framework window (CMacWindow)
// owns one. Main thread only.
class Window
{
public:
    // What the window tells its owner.
    struct Callbacks
    {
        void* user = nullptr;
        // The user asked to close the window (its close box, the window manager). The
        // window stays open: the owner decides.
        void (*closeRequested)(void* user) = nullptr;
    };

    // The usable area of the screen the window is on (of the primary screen before it
    // is shown): left, top, right, bottom in global pixels.
    struct Area
    {
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
    };

    // Null when there is no platform application or the window cannot be made.
    static std::unique_ptr<Window> Create(int32_t width, int32_t height, const Callbacks& callbacks);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void SetTitle(std::u16string_view title);
    std::u16string Title() const;
    // The content's size and its top-left corner in global pixels.
    void SetContentSize(int32_t width, int32_t height);
    void MoveContentTo(int32_t x, int32_t y);
    Area ScreenArea() const;
    // Shows and raises the window, or hides it.
    void Show(bool show);
    bool IsVisible() const;

private:
    class Impl;
    explicit Window(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> mImpl;
};

} // namespace platform
