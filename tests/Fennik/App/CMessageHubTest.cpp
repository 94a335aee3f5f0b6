/*
 * Checks the order in which receivers are offered a message, and that the first nonzero answer
 * ends the search and becomes the result. The test receivers append a name to one shared log, so
 * the log shows who was asked and the returned number shows who answered. The hub is tested alone
 * first, then behind gApp->SendMessage, which tries the application, its listeners and last the
 * main window's root widget.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Fennik/App/CAppMac.h"
#include "Fennik/App/CAppWindow.h"
#include "Fennik/App/CMessageHub.h"
#include "Fennik/App/fCWindowRoot.h"
#include "tests/Fennik/App/TestWindowRoot.h"

namespace {

// A receiver that notes the ids it is offered and answers as told.
class Listener : public fCCmdTarget
{
public:
    // An answer of 0 passes the message on. The log is held by reference, so it must outlive the
    // listener.
    Listener(std::string n, error a, std::vector<std::string>& l) : name(std::move(n)), answer(a), log(l) {}
    error Broadcast(MessageID, void*, int64_t) override
    {
        log.push_back(name);
        return answer;
    }
    std::string name;
    error answer;
    std::vector<std::string>& log;
};

class CMessageApp : public CAppMac
{
public:
    // Must not run before log is set, as the pointer starts null. Only 0xF1000304 is answered
    // here; other ids return 0 and travel on.
    error Broadcast(MessageID id, void*, int64_t) override
    {
        log->push_back("app");
        return id == 0xF1000304 ? 11 : 0;
    }
    std::vector<std::string>* log = nullptr;
};

// A main window's root widget that answers with the message's argument.
class EchoRoot : public TestWindowRoot
{
public:
    explicit EchoRoot(std::vector<std::string>& l) : log(l) {}
    // The result keeps only the low 32 bits of arg, so lastArg stores the full value for checking.
    int32_t DispatchMessage(MessageID, void*, int64_t arg) override
    {
        log.push_back("window");
        lastArg = arg;
        return int32_t(arg);
    }
    std::vector<std::string>& log;
    int64_t lastArg = 0;
};

} // namespace

TEST(CMessageHub, FirstAnsweringListenerEndsTheBroadcast)
{
    std::vector<std::string> log;
    Listener quiet("quiet", 0, log), first("first", 5, log), second("second", 6, log);
    CMessageHub hub;
    EXPECT_EQ(hub.Broadcast(1, nullptr, 0), 0);
    ASSERT_EQ(hub.AddListener(&quiet), kNoErr);
    ASSERT_EQ(hub.AddListener(&first), kNoErr);
    ASSERT_EQ(hub.AddListener(&second), kNoErr);
    EXPECT_EQ(hub.Broadcast(1, nullptr, 0), 5);
    EXPECT_EQ(log, (std::vector<std::string>{"quiet", "first"}));
}

TEST(CMessageHub, ListenerAddedTwiceAndRemovedOnceStillHears)
{
    std::vector<std::string> log;
    Listener a("a", 0, log), b("b", 0, log), absent("absent", 0, log);
    CMessageHub hub;
    hub.AddListener(&a);
    hub.AddListener(&b);
    hub.AddListener(&a);
    // Drops the earlier of the two entries: a, b, a becomes b, a.
    hub.RemoveListener(&a);
    hub.RemoveListener(&absent);
    EXPECT_EQ(hub.GetListenerCount(), 2);
    hub.Broadcast(1, nullptr, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"b", "a"}));
}

TEST(CAppBase, SendMessageAsksTheAppThenListenersThenTheMainWindow)
{
    std::vector<std::string> log;
    CMessageApp app;
    app.log = &log;
    EXPECT_EQ(gApp->SendMessage(0xF1000304, nullptr, 0), 11); // the application answers
    EXPECT_EQ(log, (std::vector<std::string>{"app"}));

    log.clear();
    // The argument 7 would come back if a root widget were asked, so 0 shows that none was.
    EXPECT_EQ(gApp->SendMessage(0xF1000300, nullptr, 7), 0); // no listeners, no window
    EXPECT_EQ(log, (std::vector<std::string>{"app"}));

    Listener quiet("listener", 0, log);
    app.AddListener(&quiet);
    // A main window without a root widget is not asked.
    CAppWindow* window = new CAppWindow();
    app.SetMainWindow(window);
    log.clear();
    EXPECT_EQ(gApp->SendMessage(0xF1000300, nullptr, 7), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"app", "listener"}));
    auto* root = new EchoRoot(log);
    window->SetRootWidget(root, 0);
    log.clear();
    EXPECT_EQ(gApp->SendMessage(0xF1000300, nullptr, 7), 7);
    EXPECT_EQ(log, (std::vector<std::string>{"app", "listener", "window"}));

    Listener taker("taker", 2, log);
    app.AddListener(&taker);
    log.clear();
    EXPECT_EQ(gApp->SendMessage(0xF1000300, nullptr, 7), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"app", "listener", "taker"}));
    // With taker gone, the next message reaches the window again. Both listeners are locals
    // destroyed before app, so they are unregistered while still alive.
    app.RemoveListener(&taker);
    app.RemoveListener(&quiet);

    // A pointer argument arrives whole, above the low 32 bits too.
    EXPECT_EQ(gApp->SendMessage(0xF1000300, nullptr, int64_t(0x100000007)), 7);
    // The returned 7 is just the low half of 0x100000007; only lastArg can show that the upper
    // bits arrived.
    EXPECT_EQ(root->lastArg, int64_t(0x100000007));
    window->Close();
    EXPECT_EQ(app.GetMainWindow(), nullptr);
}
