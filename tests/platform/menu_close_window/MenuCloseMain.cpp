// A window whose menu's one item, Close (also Ctrl+W), destroys the window and ends
// the program: what File > Quit does in the real program. Prints "ready" once the
// window shows and "closed" once the window is gone and the loop has ended.
#include <cstdio>
#include <memory>

#include "platform/EventLoop.h"
#include "platform/Input.h"
#include "platform/Window.h"

namespace {

constexpr uint32_t kCloseCommand = 1;

std::unique_ptr<platform::Window> gWindow;

void OnEvent(void*, const platform::WindowEvent& event)
{
    if (event.kind != platform::WindowEvent::Kind::kCommand || event.command != kCloseCommand)
        return;
    gWindow.reset();
    platform::QuitEventLoop();
}

void OnStart(void*)
{
    platform::Window::Callbacks callbacks;
    callbacks.event = &OnEvent;
    gWindow = platform::Window::Create(400, 300, callbacks);
    if (!gWindow) {
        platform::QuitEventLoop();
        return;
    }
    gWindow->SetTitle(u"Menu window");
    const int32_t file = gWindow->AddMenu(u"File");
    const int32_t menu = gWindow->MenuItemSubmenu(gWindow->RootMenu(), file);
    const int32_t close = gWindow->AppendMenuItem(menu, {u"Close", kCloseCommand});
    gWindow->SetMenuItemShortcut(menu, close, u'W', platform::kModifierCommand);
    gWindow->Show(true);
    std::printf("ready\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (!platform::StartPlatformApplication(argc, argv))
        return 2;
    platform::EventLoopHandlers handlers;
    handlers.openApplication = &OnStart;
    const bool ran = platform::RunEventLoop(handlers);
    const bool closed = !gWindow;
    gWindow.reset();
    platform::EndPlatformApplication();
    if (!ran || !closed)
        return 1;
    std::printf("closed\n");
    return 0;
}
