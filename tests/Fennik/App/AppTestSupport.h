#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/Window.h"

// The platform application for the tests that make real (off-screen) windows.
class PlatformApp
{
public:
    PlatformApp() { platform::StartPlatformApplication(mArgc, mArgv); }
    ~PlatformApp() { platform::EndPlatformApplication(); }
    PlatformApp(const PlatformApp&) = delete;
    PlatformApp& operator=(const PlatformApp&) = delete;

private:
    char mName[8] = "velmora";
    char* mArgv[2] = {mName, nullptr};
    int mArgc = 1;
};

// Delivers events until the window has painted and then stayed quiet for a while (at
// most two seconds); the rectangles it painted.
inline std::vector<platform::Rect> Settle(platform::Window& window)
{
    std::vector<platform::Rect> painted;
    int32_t quiet = 0;
    for (int32_t round = 0; round < 400 && quiet < 10; ++round) {
        platform::ProcessPendingEvents();
        std::vector<platform::Rect> more = window.TakePaintedRects();
        painted.insert(painted.end(), more.begin(), more.end());
        quiet = painted.empty() || !more.empty() ? 0 : quiet + 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return painted;
}

// What the screen shows of a window's content now.
struct ScreenGrab
{
    explicit ScreenGrab(const platform::Window& window) { pixels = window.GrabContent(width, height); }
    uint32_t operator()(int32_t x, int32_t y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0;
        return pixels[size_t(y) * size_t(width) + size_t(x)] | 0xFF000000u;
    }
    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
};

// With VELMORA_SCREENSHOT_DIR set, keeps a grab as <folder>/<name>.ppm for a person
// to look at.
inline void KeepScreenshot(const char* name, const ScreenGrab& grab)
{
    const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (!folder)
        return;
    std::ofstream out(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
    out << "P6\n" << grab.width << " " << grab.height << "\n255\n";
    for (uint32_t pixel : grab.pixels)
        out << char(pixel >> 16) << char(pixel >> 8) << char(pixel);
}
