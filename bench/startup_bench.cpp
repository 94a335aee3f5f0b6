// Start-up to the ready painting beside a plain window of the platform layer.
//
// Ours: a child process runs the program's own start (the application object's Main:
// the platform application, the language choice, resource, string and font files,
// the interface root, the controller with its canvas and tools, the splash, the main
// window of 1024 × 768 and its first painting), with the splash's two seconds taken
// off (the wait sees a clock that has passed them), and quits as soon as the
// painting is ready. The peer: a child process makes the platform application and one
// 1024 × 768 window, shows it, lets the loop run once and ends. Both offscreen, both
// forked from this process (libraries loaded), so each iteration is the start's own
// work. The goal is at most 3 times the peer's time (a ratio of at least 0.33).
// Beside the wall time each reports child_cpu_ms, the processor time the child
// used (user and system), which a busy machine disturbs less.

#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchSupport.h"
#include "platform/EventLoop.h"
#include "platform/Window.h"
#include "shell/CQLRApp.h"
#include "tests/support/FakeClock.h"

namespace {

FakeClock* gClock = nullptr;

// The splash's wait: its time passes at once, and the loop ends once Initialize has
// returned to it.
void PassTheSplash()
{
    gClock->AdvanceMs(CQLRApp::kSplashMilliseconds);
    platform::QuitEventLoop();
}

// Runs the body in a child process and waits for it, adding the child's processor
// time to cpuMs; false when it failed.
template <typename Body>
bool InChild(Body body, double& cpuMs)
{
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0)
        _exit(body());
    int status = 0;
    rusage usage{};
    const bool ended = wait4(pid, &status, 0, &usage) == pid;
    cpuMs += (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
             (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_ProgramStartUp(benchmark::State& state)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LANGUAGE", "en", 1);
    const std::string data = VELMORA_BUILT_DATA;
    double cpuMs = 0;
    for (auto _ : state) {
        const bool ok = InChild(
            [&data] {
                FakeClock clock(uint64_t(1) << 40);
                gClock = &clock;
                CQLRApp::SetWaitStep(PassTheSplash);
                gQLRApp.SetProgramFolder(std::u16string(data.begin(), data.end()));
                char name[] = "velmora";
                char* argv[] = {name, nullptr};
                const int result = CAppMac::Main(&gQLRApp, 1, argv);
                return result == 0 && gQLRApp.GetStartState() == CAppBase::kRunning ? 0 : 1;
            },
            cpuMs);
        if (!ok) {
            state.SkipWithError("the program did not start");
            return;
        }
    }
    state.counters["child_cpu_ms"] = cpuMs / double(state.iterations());
}
BENCHMARK(BM_ProgramStartUp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainWindowStartUp(benchmark::State& state)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    double cpuMs = 0;
    for (auto _ : state) {
        const bool ok = InChild(
            [] {
                int argc = 1;
                char name[] = "peer";
                char* argv[] = {name, nullptr};
                if (!platform::StartPlatformApplication(argc, argv))
                    return 1;
                int result = 1;
                {
                    std::unique_ptr<platform::Window> window = platform::Window::Create(
                        1024, 768, platform::Window::Callbacks{}, platform::Window::Kind::kDocument);
                    if (window) {
                        window->Show(true);
                        platform::ProcessPendingEvents();
                        result = 0;
                    }
                }
                platform::EndPlatformApplication();
                return result;
            },
            cpuMs);
        if (!ok) {
            state.SkipWithError("the window did not open");
            return;
        }
    }
    state.counters["child_cpu_ms"] = cpuMs / double(state.iterations());
}
BENCHMARK(BM_PlainWindowStartUp)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, {{"BM_ProgramStartUp", "BM_PlainWindowStartUp"}});
}
