#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Fennik/App/CAppMac.h"
#include "Fennik/App/CAppWindow.h"
#include "Fennik/App/CMacWindow.h"
#include "Fennik/App/WindowLists.h"
#include "Fennik/Core/CTickDue.h"
#include "tests/support/FakeClock.h"

namespace {

std::vector<std::string>* gLog = nullptr;

void Note(const std::string& entry)
{
    if (gLog)
        gLog->push_back(entry);
}

// A window that notes what the tick asks of it and can act during its heartbeat.
class FakeWindow : public CMacWindow
{
public:
    explicit FakeWindow(std::string n) : name(std::move(n)) {}
    int32_t MakeWindow(int32_t, int32_t, const fCString&) override { return 1; }
    int32_t MakeWindow(int32_t, const fCRPoint&, const fCRPoint&, const fCString&) override { return 1; }
    error Show(int32_t) override { return kNoErr; }
    void Close() override
    {
        Note(name + ".close");
        delete this;
    }
    void OnPaint() override { Note(name + ".paint"); }
    error RefreshRollover() override
    {
        Note(name + ".rollover");
        return rolloverAnswer;
    }
    error OnHeartbeat() override
    {
        Note(name + ".heartbeat");
        if (duringHeartbeat)
            duringHeartbeat();
        return kNoErr;
    }
    std::string name;
    error rolloverAnswer = kNoErr;
    std::function<void()> duringHeartbeat;
};

class TickApp : public CAppMac
{
public:
    error Heartbeat() override
    {
        Note("app.heartbeat");
        if (duringHeartbeat)
            duringHeartbeat();
        return heartbeatAnswer;
    }
    bool IsUpdatePending() override { return updatePending; }
    void CleanUpFinishedSounds() override { ++cleanUps; }
    void PollSockets() override { Note("sockets"); }
    void SetSocketPolling(int32_t on) { mSocketPolling = on; }
    void SetClosing() { mClosing = 1; }

    error heartbeatAnswer = kNoErr;
    bool updatePending = false;
    int32_t cleanUps = 0;
    std::function<void()> duringHeartbeat;
};

// An application with a main window (no platform window) and the log in place.
class Tick : public testing::Test
{
protected:
    void SetUp() override
    {
        gLog = &log;
        main = new CAppWindow();
        app.SetMainWindow(main);
    }
    void TearDown() override
    {
        for (int32_t i = gWindowRegistry->GetCount() - 1; i >= 0; --i) {
            if (i < gWindowRegistry->GetCount())
                (*gWindowRegistry)[i]->Close();
        }
        gLog = nullptr;
    }
    std::vector<std::string> log;
    TickApp app;
    CAppWindow* main = nullptr;
};

} // namespace

TEST_F(Tick, InactiveHeartbeatStopsAfterTheSocketPoll)
{
    new FakeWindow("a");
    app.SetSocketPolling(1);
    EXPECT_EQ(app.OnTick(0), kErrHandled);
    EXPECT_EQ(log, (std::vector<std::string>{"sockets"}));
    EXPECT_EQ(app.RunOneTick(), kNoErr);

    app.ResumeHeartbeat();
    log.clear();
    EXPECT_EQ(app.OnTick(0), kNoErr);
    EXPECT_EQ(log, (std::vector<std::string>{"sockets", "app.heartbeat", "a.rollover", "a.heartbeat"}));
}

TEST_F(Tick, SoundsAreCleanedEvery256thTickWhateverTheState)
{
    for (int i = 0; i < 255; ++i)
        app.OnTick(0);
    EXPECT_EQ(app.cleanUps, 0);
    app.OnTick(0);
    EXPECT_EQ(app.cleanUps, 1);
    app.SetClosing();
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(app.OnTick(0), kNoErr);
    EXPECT_EQ(app.cleanUps, 2);
    EXPECT_EQ(app.GetTickCount(), 512u);
}

TEST_F(Tick, StepsRunInOrderAndTheFirstErrorEndsTheTick)
{
    auto* a = new FakeWindow("a");
    auto* b = new FakeWindow("b");
    app.ResumeHeartbeat();
    app.updatePending = true;
    EXPECT_EQ(app.OnTick(0), kNoErr);
    // The main window (no platform window) paints nothing and has no root widget.
    EXPECT_EQ(log, (std::vector<std::string>{"a.paint", "b.paint", "app.heartbeat", "a.rollover",
                                             "b.rollover", "a.heartbeat", "b.heartbeat"}));

    app.updatePending = false;
    a->rolloverAnswer = kErrGeneric;
    log.clear();
    EXPECT_EQ(app.OnTick(0), kErrGeneric);
    EXPECT_EQ(log, (std::vector<std::string>{"app.heartbeat", "a.rollover"}));

    app.heartbeatAnswer = kErrBusy;
    log.clear();
    EXPECT_EQ(app.OnTick(0), kErrBusy);
    EXPECT_EQ(log, (std::vector<std::string>{"app.heartbeat"}));
    // RunOneTick passes errors on.
    EXPECT_EQ(app.RunOneTick(), kErrBusy);

    // Closing: the repaint still happens, nothing after it.
    app.updatePending = true;
    app.SetClosing();
    log.clear();
    EXPECT_EQ(app.OnTick(0), kNoErr);
    EXPECT_EQ(log, (std::vector<std::string>{"a.paint", "b.paint"}));
    (void)b;
}

TEST_F(Tick, WithoutAMainWindowNoWindowIsVisited)
{
    new FakeWindow("a");
    app.SetMainWindow(nullptr);
    app.ResumeHeartbeat();
    app.updatePending = true;
    EXPECT_EQ(app.OnTick(0), kNoErr);
    EXPECT_EQ(log, (std::vector<std::string>{"app.heartbeat"}));
    app.SetMainWindow(main);
}

TEST_F(Tick, WindowsClosedDuringTheTickAreNeverTouchedAgain)
{
    // a closes b and itself during its heartbeat; c comes after them. Under the
    // address sanitizer any later touch of a or b is a fault.
    auto* a = new FakeWindow("a");
    auto* b = new FakeWindow("b");
    new FakeWindow("c");
    a->duringHeartbeat = [a, b] {
        b->Close();
        a->Close();
    };
    app.ResumeHeartbeat();
    EXPECT_EQ(app.OnTick(0), kNoErr);
    EXPECT_EQ(gWindowRegistry->GetCount(), 2); // the main window and c
    log.clear();
    EXPECT_EQ(app.OnTick(0), kNoErr);
    EXPECT_EQ(log, (std::vector<std::string>{"app.heartbeat", "c.rollover", "c.heartbeat"}));
}

TEST_F(Tick, TheApplicationHeartbeatClosingEveryWindowEndsTheTick)
{
    new FakeWindow("a");
    app.duringHeartbeat = [this] {
        app.SetMainWindow(nullptr);
        TearDown();
        gLog = &log;
    };
    app.ResumeHeartbeat();
    EXPECT_EQ(app.OnTick(0), kNoErr);
    EXPECT_EQ(log, (std::vector<std::string>{"app.heartbeat", "a.close"}));
}

TEST_F(Tick, AWindowMadeDuringTheTickIsReachedFromTheNextTick)
{
    auto* a = new FakeWindow("a");
    a->duringHeartbeat = [a] {
        new FakeWindow("new");
        a->duringHeartbeat = nullptr;
    };
    app.ResumeHeartbeat();
    app.OnTick(0);
    EXPECT_EQ(log, (std::vector<std::string>{"app.heartbeat", "a.rollover", "a.heartbeat"}));
    log.clear();
    app.OnTick(0);
    EXPECT_EQ(log, (std::vector<std::string>{"app.heartbeat", "a.rollover", "new.rollover", "a.heartbeat",
                                             "new.heartbeat"}));
}

TEST_F(Tick, TheTimerSkipsATickInsideATick)
{
    int32_t nested = 0;
    app.duringHeartbeat = [this, &nested] {
        EXPECT_EQ(app.IsInTick(), 1);
        app.HeartbeatTimerProc(); // a timer firing inside a modal loop of the tick
        ++nested;
    };
    app.ResumeHeartbeat();
    app.HeartbeatTimerProc();
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(app.GetTickCount(), 1u);
    EXPECT_EQ(app.IsInTick(), 0);
}

TEST_F(Tick, RegisteringTwiceAndUnregisteringOnceRemovesTheWindow)
{
    auto* a = new FakeWindow("a");
    int32_t before = gWindowRegistry->GetCount();
    ASSERT_EQ(CAppBase::RegisterWindow(a, 1), kNoErr);
    EXPECT_EQ(gWindowRegistry->GetCount(), before + 1);
    EXPECT_EQ(CAppBase::RegisterWindow(a, 0), kNoErr);
    EXPECT_EQ(gWindowRegistry->GetCount(), before - 1);
    EXPECT_EQ(CAppBase::RegisterWindow(a, 0), kNoErr); // absent: nothing changes
    EXPECT_EQ(CAppBase::RegisterWindow(a, 1), kNoErr);
}

TEST_F(Tick, QuitClosesEveryWindowLastToFirst)
{
    auto* a = new FakeWindow("a");
    new FakeWindow("b");
    ASSERT_EQ(CAppBase::RegisterWindow(a, 1), kNoErr); // a is listed twice
    new FakeWindow("c");
    app.DoSystemQuit();
    EXPECT_EQ(log, (std::vector<std::string>{"c.close", "a.close", "b.close"}));
    EXPECT_EQ(app.IsClosing(), 1);
    EXPECT_EQ(gWindowRegistry->GetCount(), 0);
    EXPECT_EQ(app.GetMainWindow(), nullptr);
}

// What the last tick of the timer asks of the loop: nothing without animations (the
// loop then waits for input), the next heartbeat while anything says so or says
// nothing, the earliest time asked for otherwise.
TEST_F(Tick, TheTimerAsksForTheNextTickOnlyWhenSomethingIsDue)
{
    FakeClock clock;
    auto* a = new FakeWindow("a");
    // The fake window's heartbeat says nothing: it keeps the heartbeat.
    app.ResumeHeartbeat();
    app.HeartbeatTimerProc();
    EXPECT_EQ(app.GetHeartbeatDelay(), 0);
    a->Close();

    struct Case
    {
        const char* name;
        std::function<void()> beat; // the application's heartbeat
        bool polling;
        int64_t delay;
    } cases[] = {
        {"idle", [] { CTickDue::Idle(); }, false, -1},
        {"says nothing", [] {}, false, 0},
        {"animating", [] { CTickDue::Now(); }, false, 0},
        {"a blink", [] { CTickDue::InMilliseconds(250); }, false, 250},
        {"the earliest",
         [] {
             CTickDue::InMilliseconds(900);
             CTickDue::InMilliseconds(40);
         },
         false, 40},
        {"sockets", [] { CTickDue::Idle(); }, true, 0},
    };
    for (const Case& c : cases) {
        app.duringHeartbeat = c.beat;
        app.SetSocketPolling(c.polling);
        app.HeartbeatTimerProc();
        EXPECT_EQ(app.GetHeartbeatDelay(), c.delay) << c.name;
    }
    // Time passes: the delay counts down to the time asked for, never before it.
    app.duringHeartbeat = [] { CTickDue::InMilliseconds(250); };
    app.SetSocketPolling(0);
    app.HeartbeatTimerProc();
    clock.AdvanceMicros(100500);
    EXPECT_EQ(CTickDue::DelayMilliseconds(), 150);
    clock.AdvanceMs(200);
    EXPECT_EQ(CTickDue::DelayMilliseconds(), 0);

    // A tick inside the tick (a modal loop) lost the outer one's answers.
    bool nested = false;
    app.duringHeartbeat = [this, &nested] {
        if (nested) {
            CTickDue::Idle();
            return;
        }
        nested = true;
        CTickDue::Now();
        app.OnTick(0);
    };
    app.HeartbeatTimerProc();
    EXPECT_EQ(app.GetHeartbeatDelay(), 0);
}

// Resuming the heartbeat outside a tick wakes the loop.
TEST_F(Tick, ResumingTheHeartbeatWakesTheLoop)
{
    static int32_t wakes = 0;
    wakes = 0;
    CTickDue::SetWake([] { ++wakes; });
    app.ResumeHeartbeat();
    CTickDue::SetWake(nullptr);
    EXPECT_EQ(wakes, 1);
}
