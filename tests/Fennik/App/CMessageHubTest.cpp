#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Fennik/App/CAppBase.h"
#include "Fennik/App/CMessageHub.h"

namespace {

// A receiver that notes the ids it is offered and answers as told.
class Listener : public fCCmdTarget
{
public:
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

class CMessageApp : public CAppBase
{
public:
    void HideSystemCursor() override {}
    void ShowSystemCursor() override {}
    error Broadcast(MessageID id, void*, int64_t) override
    {
        log->push_back("app");
        return id == 0xF1000304 ? 11 : 0;
    }
    int32_t HasMainWindow() override { return window; }
    int32_t DispatchToMainWindow(MessageID, void*, int64_t arg) override
    {
        log->push_back("window");
        return int32_t(arg);
    }
    std::vector<std::string>* log = nullptr;
    int32_t window = 0;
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
    EXPECT_EQ(gApp->SendMessage(0xF1000300, nullptr, 7), 0); // no listeners, no window
    EXPECT_EQ(log, (std::vector<std::string>{"app"}));

    Listener quiet("listener", 0, log);
    app.AddListener(&quiet);
    app.window = 1;
    log.clear();
    EXPECT_EQ(gApp->SendMessage(0xF1000300, nullptr, 7), 7);
    EXPECT_EQ(log, (std::vector<std::string>{"app", "listener", "window"}));

    Listener taker("taker", 2, log);
    app.AddListener(&taker);
    log.clear();
    EXPECT_EQ(gApp->SendMessage(0xF1000300, nullptr, 7), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"app", "listener", "taker"}));
    app.RemoveListener(&taker);
    app.RemoveListener(&quiet);
}
