// An idle window of the platform layer and nothing else: the peer of the idle
// program's cost (scripts/idle_cost). It shows one 1024 × 768 window, runs the event
// loop without a heartbeat and ends on SIGTERM.
#include <memory>

#include "platform/EventLoop.h"
#include "platform/Window.h"

int main(int argc, char** argv)
{
    if (!platform::StartPlatformApplication(argc, argv))
        return 1;
    int result = 1;
    {
        std::unique_ptr<platform::Window> window = platform::Window::Create(
            1024, 768, platform::Window::Callbacks{}, platform::Window::Kind::kDocument);
        if (window) {
            window->SetTitle(u"Idle window");
            window->Show(true);
            platform::EventLoopHandlers handlers;
            handlers.appEvent = [](void*, platform::AppEvent event) {
                if (event == platform::AppEvent::kQuitCommand)
                    platform::QuitEventLoop();
            };
            result = platform::RunEventLoop(handlers) ? 0 : 1;
        }
    }
    platform::EndPlatformApplication();
    return result;
}
