// The heartbeat's pace: every 10 ms while the handlers ask for the next one; once at
// the time they ask for; with no time, not until an event arrives (another timer
// firing, a signal), and then at once. The bounds on lateness are loose: the machine
// may be busy; what must hold is that nothing beats between.
#include <gtest/gtest.h>

#include <QTimer>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include "platform/EventLoop.h"
#include "tests/platform/PlatformAppTest.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t Ms(Clock::duration d)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

struct sPace
{
    std::vector<Clock::time_point> beats;
    Clock::time_point timerFired, signalled;
    int64_t delay = 0;
    std::thread signaller;
};

class EventLoopPace : public PlatformAppTest
{
};

} // namespace

TEST_F(EventLoopPace, TheHeartbeatSleepsUntilItIsDueOrAnEventComes)
{
    sPace pace;
    platform::EventLoopHandlers handlers;
    handlers.user = &pace;
    // Three beats at the 10 ms pace, one 300 ms later, then none until an event: a
    // timer set at the start for 700 ms, then a SIGTERM (kTerminate) at 1100 ms.
    handlers.heartbeat = [](void* user) {
        auto& p = *static_cast<sPace*>(user);
        p.beats.push_back(Clock::now());
        const size_t n = p.beats.size();
        p.delay = n < 3 ? 0 : n == 3 ? 300 : -1;
        if (n == 6)
            platform::QuitEventLoop();
    };
    handlers.openApplication = [](void* user) {
        auto& p = *static_cast<sPace*>(user);
        QTimer::singleShot(700, [&p] { p.timerFired = Clock::now(); });
        // From another thread, so that no timer of this one wakes the loop.
        p.signaller = std::thread([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            std::raise(SIGTERM);
        });
    };
    handlers.heartbeatDelay = [](void* user) { return static_cast<sPace*>(user)->delay; };
    handlers.appEvent = [](void* user, platform::AppEvent event) {
        if (event == platform::AppEvent::kTerminate)
            static_cast<sPace*>(user)->signalled = Clock::now();
    };
    const bool ran = platform::RunEventLoop(handlers);
    // A loop that ended early must not leave the signal to end the test program.
    std::signal(SIGTERM, SIG_IGN);
    if (pace.signaller.joinable())
        pace.signaller.join();
    std::signal(SIGTERM, SIG_DFL);
    ASSERT_TRUE(ran);

    const std::vector<Clock::time_point>& b = pace.beats;
    ASSERT_EQ(b.size(), 6u);
    EXPECT_LT(Ms(b[2] - b[0]), 1000);
    // Never before its time, and not long after.
    EXPECT_GE(Ms(b[3] - b[2]), 300);
    EXPECT_LT(Ms(b[3] - b[2]), 1300);
    // The timer woke the heartbeat; nothing beat while waiting for it.
    ASSERT_NE(pace.timerFired, Clock::time_point());
    EXPECT_GE(b[4], pace.timerFired);
    EXPECT_LT(Ms(b[4] - pace.timerFired), 1000);
    // So did the signal.
    ASSERT_NE(pace.signalled, Clock::time_point());
    EXPECT_GE(b[5], pace.signalled);
    EXPECT_LT(Ms(b[5] - pace.signalled), 1000);
}

// Without the delay handler the heartbeat keeps its 10 ms pace.
TEST_F(EventLoopPace, WithoutTheDelayHandlerTheHeartbeatKeepsItsPace)
{
    sPace pace;
    platform::EventLoopHandlers handlers;
    handlers.user = &pace;
    handlers.heartbeat = [](void* user) {
        auto& p = *static_cast<sPace*>(user);
        p.beats.push_back(Clock::now());
        if (p.beats.size() == 10)
            platform::QuitEventLoop();
    };
    ASSERT_TRUE(platform::RunEventLoop(handlers));
    EXPECT_EQ(pace.beats.size(), 10u);
}
