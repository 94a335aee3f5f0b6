#include <gtest/gtest.h>

#include <functional>

#include "Fennik/Core/CTickDue.h"
#include "tests/Fennik/Widgets/WidgetTestSupport.h"

namespace {

// A widget that writes the events it handles into a shared log and claims those it is told to.
class LoggingWidget : public TestWidget
{
public:
    LoggingWidget(const char* name, std::string& log) : TestWidget(name), mLog(log) {}

    error OnKeyDown(CWidget*& out, int32_t) override { return Handle("key", out); }
    error OnTimer(CWidget*& out, int32_t) override { return Handle("timer", out); }
    error OnLButtonDown(CWidget*& out, fCPoint&) override { return Handle("down", out); }
    error OnMouseMove(CWidget*& out, fCPoint&) override { return Handle("move", out); }
    error OnHeartbeat() override
    {
        CWidget* out = nullptr;
        error err = Handle("beat", out);
        if (onHeartbeat)
            onHeartbeat(this);
        return err;
    }
    error OnCapturedEvent(CWidget*& out, fCPoint& point, int64_t, int32_t phase) override
    {
        lastPoint = point;
        lastPhase = phase;
        return Handle("captured", out);
    }
    error Broadcast(MessageID, void*, int64_t arg) override
    {
        CWidget* out = nullptr;
        Handle("message", out);
        return claims ? int32_t(arg) : 0;
    }

    bool claims = false;
    fCPoint lastPoint;
    int32_t lastPhase = -1;
    std::function<void(LoggingWidget*)> onHeartbeat;

private:
    error Handle(const char* what, CWidget*& out)
    {
        mLog += GetName() == fCString("") ? std::string("?") : std::string(1, char(GetName().GetText()[0]));
        mLog += std::string(":") + what + " ";
        if (claims)
            out = this;
        return kNoErr;
    }
    std::string& mLog;
};

// A plain container that counts the updates that reach it, as a window root would.
class UpdateCountingRoot : public CWidget
{
public:
    void Update() override { ++updates; }
    int updates = 0;
};

class CWidgetEvents : public ::testing::Test
{
protected:
    WidgetTestApp app;
    std::string log;

    // A root (all event bits) with two visible children A (index 0) and B.
    LoggingWidget* Add(CWidget* parent, const char* name, const fCRect& r, uint32_t mask = 0xFFFFFFFF)
    {
        auto* w = new LoggingWidget(name, log);
        AddAt(parent, w, r);
        w->SetEventMask(mask, 0);
        w->SetOpaqueThreshold(1);
        return w;
    }
};

TEST_F(CWidgetEvents, MaskGatesASubtreeUntilTheAncestorsOpenThePath)
{
    CWidget root;
    root.SetSize(100, 100, 0);
    root.SetVisible(1, 0);
    auto* parent = Add(&root, "P", {0, 0, 100, 100}, 0);
    auto* child = Add(parent, "C", {0, 0, 50, 50}, kWidgetEventMouseMove);
    CWidget* out = nullptr;
    fCPoint p(10, 10);
    root.DispatchMouseMove(out, p);
    EXPECT_EQ(log, "");
    child->SetEventMask(kWidgetEventMouseMove, 1);
    EXPECT_TRUE(root.GetEventMask() & kWidgetEventMouseMove);
    root.DispatchMouseMove(out, p);
    EXPECT_EQ(log, "C:move P:move ");
}

TEST_F(CWidgetEvents, ProcSettersSetOnlyTheirOwnBit)
{
    CWidget root;
    auto* mid = new CWidget;
    auto* leaf = new CWidget;
    root.AddChild(mid, 0);
    mid->AddChild(leaf, 0);
    leaf->SetLButtonUpProc([](void*, CWidget*, CWidget*&, fCPoint&) -> error { return kNoErr; }, nullptr);
    EXPECT_EQ(leaf->GetEventMask(), 0x90u);
    EXPECT_NE(leaf->GetProc(eLButtonUpProc), nullptr);
    EXPECT_EQ(mid->GetEventMask(), 0x80u);
    leaf->SetRenderProc([](void*, CWidget*, const fCRect&, CImage*, int32_t) -> error { return kNoErr; },
                        nullptr);
    EXPECT_EQ(leaf->GetEventMask(), 0x90u);
    leaf->SetLButtonUpProc(nullptr, nullptr); // the bit stays
    EXPECT_EQ(leaf->GetEventMask(), 0x90u);

    leaf->SetEventMask(0x10, 1);
    EXPECT_EQ(mid->GetEventMask(), 0x90u);
    EXPECT_EQ(root.GetEventMask(), 0x90u);
    leaf->ClearEventMask(0x10);
    EXPECT_EQ(leaf->GetEventMask(), 0x80u);
    EXPECT_EQ(mid->GetEventMask(), 0x90u);
}

TEST_F(CWidgetEvents, RecursiveSettersFollowTheBit)
{
    CWidget root;
    auto* open = new CWidget;
    auto* closed = new CWidget;
    root.AddChild(open, 0);
    root.AddChild(closed, 0);
    auto* below = new CWidget;
    closed->AddChild(below, 0);
    root.SetEventMask(kWidgetEventTimer, 0);
    open->SetEventMask(kWidgetEventTimer, 0);
    below->SetEventMask(kWidgetEventTimer, 0);
    auto proc = [](void*, CWidget*, CWidget*&, int32_t) -> error { return kNoErr; };
    root.SetTimerProcRecursive(proc, nullptr, 1);
    EXPECT_EQ(root.GetProc(eTimerProc), nullptr); // skipped itself
    EXPECT_NE(open->GetProc(eTimerProc), nullptr);
    EXPECT_EQ(closed->GetProc(eTimerProc), nullptr);
    EXPECT_EQ(below->GetProc(eTimerProc), nullptr); // its parent lacks the bit
}

TEST_F(CWidgetEvents, OverlappingChildrenAreAskedFrontFirst)
{
    CWidget root;
    root.SetSize(100, 100, 0);
    root.SetVisible(1, 0);
    root.SetEventMask(0xFFFFFFFF, 0);
    auto* b = Add(&root, "B", {20, 20, 80, 80});
    auto* a = Add(&root, "A", {0, 0, 50, 50});
    a->SetCanGetFocus(0);
    b->SetCanGetFocus(0);
    a->claims = b->claims = true;
    CWidget* out = nullptr;
    fCPoint p(30, 30);
    root.DispatchLButtonDown(out, p);
    EXPECT_EQ(out, a);
    EXPECT_EQ(log, "A:down ");

    // A does not cover the point: B gets it.
    a->SetOpaqueThreshold(0);
    out = nullptr;
    log.clear();
    root.DispatchLButtonDown(out, p);
    EXPECT_EQ(out, b);
    EXPECT_EQ(log, "B:down ");

    // Nobody claims: each hit widget hears it, front to back.
    a->SetOpaqueThreshold(1);
    a->claims = b->claims = false;
    out = nullptr;
    log.clear();
    root.DispatchLButtonDown(out, p);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(log, "A:down B:down ");

    // The right and bottom edges are inside.
    log.clear();
    fCPoint edge(80, 80);
    root.DispatchLButtonDown(out, edge);
    EXPECT_EQ(log, "B:down ");
}

TEST_F(CWidgetEvents, LeftPressGivesTheFocusAndClaims)
{
    CBackdrop* root = MakeRoot(100, 100);
    auto* w = Add(root, "W", {0, 0, 50, 50});
    CWidget* out = nullptr;
    fCPoint p(10, 10);
    EXPECT_EQ(root->DispatchLButtonDown(out, p), kNoErr);
    EXPECT_EQ(out, w);
    EXPECT_EQ(root->GetFocusWidget(), w);
    EXPECT_TRUE(w->HasFocus());

    // Without can-get-focus the press passes on, here to the root, which takes it.
    w->SetCanGetFocus(0);
    out = nullptr;
    root->DispatchLButtonDown(out, p);
    EXPECT_EQ(out, root);
    delete root;
}

TEST_F(CWidgetEvents, WheelProcAndHandlerTakeTheirArgumentsInTheirOrder)
{
    CWidget root;
    root.SetSize(100, 100, 0);
    root.SetVisible(1, 0);
    root.SetEventMask(kWidgetEventWheel, 0);
    auto* w = AddAt(&root, new TestWidget, {10, 10, 50, 50});
    w->SetOpaqueThreshold(1);
    struct Seen
    {
        fCPoint point, amount;
    } seen;
    w->SetMouseWheelProc(
        [](void* user, CWidget* widget, CWidget*& out, fCPoint& point, fCPoint amount) -> error {
            *static_cast<Seen*>(user) = {point, amount};
            out = widget;
            return kNoErr;
        },
        &seen);
    CWidget* out = nullptr;
    fCPoint p(15, 20);
    root.DispatchMouseWheel(out, fCPoint(0, -3), p);
    EXPECT_EQ(out, w);
    EXPECT_EQ(seen.point, fCPoint(5, 10));
    EXPECT_EQ(seen.amount, fCPoint(0, -3));
}

TEST_F(CWidgetEvents, KeysBubbleUpTheFocusPath)
{
    CBackdrop* root = MakeRoot(100, 100);
    auto* rootLogger = Add(root, "R", {0, 0, 100, 100});
    auto* a = Add(rootLogger, "A", {0, 0, 100, 100});
    auto* b = Add(a, "B", {0, 0, 50, 50});
    Add(a, "X", {50, 50, 60, 60}); // not on the path
    b->SetFocus(0);
    CWidget* out = nullptr;
    EXPECT_EQ(root->DispatchKeyDown(out, 'k'), kNoErr);
    EXPECT_EQ(log, "B:key A:key R:key ");
    EXPECT_EQ(out, nullptr);

    a->claims = true;
    log.clear();
    root->DispatchKeyDown(out, 'k');
    EXPECT_EQ(log, "B:key A:key ");
    EXPECT_EQ(out, a);
    delete root;
}

TEST_F(CWidgetEvents, FocusChangesAreAnnouncedInOrder)
{
    CBackdrop* root = MakeRoot(100, 100);
    auto* a = Add(root, "A", {0, 0, 10, 10});
    auto* b = Add(root, "B", {20, 0, 30, 10});
    a->SetFocus(1);
    ASSERT_EQ(app.sent.size(), 2u);
    EXPECT_EQ(app.sent[0].id, kMsgFocusLost);
    EXPECT_EQ(app.sent[0].sender, nullptr);
    EXPECT_EQ(app.sent[1].id, kMsgFocusGained);
    EXPECT_EQ(app.sent[1].sender, a);

    a->SetFocus(1); // already focused: nothing
    EXPECT_EQ(app.sent.size(), 2u);

    b->SetFocus(0); // without notify only the loss is told
    ASSERT_EQ(app.sent.size(), 3u);
    EXPECT_EQ(app.sent[2].id, kMsgFocusLost);
    EXPECT_EQ(app.sent[2].sender, a);
    EXPECT_TRUE(b->HasFocus());
    EXPECT_FALSE(a->HasFocus()); // its old link is not on the root's path

    // Hidden or inactive widgets take no focus.
    a->SetActive(0);
    a->SetFocus(1);
    EXPECT_EQ(root->GetFocusWidget(), b);
    delete root;
}

TEST_F(CWidgetEvents, LeavingTheTreeClearsTheFocusPath)
{
    CBackdrop* root = MakeRoot(100, 100);
    fCCmdTarget::SetInterfaceTarget(root);
    auto* panel = Add(root, "P", {0, 0, 100, 100});
    auto* field = Add(panel, "F", {0, 0, 10, 10});

    // Deleting the focused widget.
    field->SetFocus(1);
    panel->DeleteChild(field, 0);
    EXPECT_EQ(root->GetFocusWidget(), nullptr);
    EXPECT_EQ(panel->GetFocusChild(), nullptr);
    EXPECT_EQ(root->GetFocusChild(), nullptr);
    // The whole path is gone: keys reach the root alone.
    CWidget* out = nullptr;
    EXPECT_EQ(root->DispatchKeyDown(out, 'k'), kNoErr);
    EXPECT_EQ(log, "");

    // Detaching an ancestor of the focused widget.
    field = Add(panel, "F", {0, 0, 10, 10});
    field->SetFocus(1);
    root->DetachChild(panel, 0);
    EXPECT_EQ(root->GetFocusWidget(), nullptr);
    EXPECT_EQ(root->GetFocusChild(), nullptr);
    EXPECT_EQ(panel->GetFocusChild(), field); // the detached subtree keeps its own links
    delete panel;

    // A widget deleted directly clears the interface root's record.
    auto* lone = Add(root, "L", {0, 0, 10, 10});
    lone->SetFocus(0);
    root->DetachChild(lone, 0);
    lone->SetParent(nullptr);
    root->SetFocusChild(nullptr, lone, 0);
    EXPECT_EQ(root->GetFocusWidget(), lone);
    delete lone;
    EXPECT_EQ(root->GetFocusWidget(), nullptr);

    fCCmdTarget::SetInterfaceTarget(nullptr);
    delete root;
}

TEST_F(CWidgetEvents, CapturedWidgetTakesEveryLaterPhase)
{
    CBackdrop* root = MakeRoot(200, 200);
    auto* panel = Add(root, "P", {50, 50, 150, 150});
    auto* knob = Add(panel, "K", {10, 10, 20, 20});
    knob->claims = true;
    CWidget* out = nullptr;

    // A later phase with nothing captured does nothing.
    fCPoint far(190, 5);
    root->DispatchCapturedEvent(out, far, 0, 1);
    EXPECT_EQ(log, "");

    fCPoint press(65, 65);
    root->DispatchCapturedEvent(out, press, 7, 0);
    EXPECT_EQ(CWidget::GetCapturedWidget(), knob);
    EXPECT_EQ(knob->lastPoint, fCPoint(5, 5));

    // Far outside, whatever the masks say, in the knob's own coordinates.
    knob->ClearEventMask(kWidgetEventCaptured);
    out = nullptr;
    log.clear();
    root->DispatchCapturedEvent(out, far, 7, 2);
    EXPECT_EQ(log, "K:captured ");
    EXPECT_EQ(knob->lastPoint, fCPoint(130, -55));
    EXPECT_EQ(knob->lastPhase, 2);

    // Deleting the captured widget clears the record.
    panel->DeleteChild(knob, 0);
    EXPECT_EQ(CWidget::GetCapturedWidget(), nullptr);
    log.clear();
    root->DispatchCapturedEvent(out, far, 7, 3);
    EXPECT_EQ(log, "");
    delete root;
}

TEST_F(CWidgetEvents, TimersGoFrontFirstUntilClaimed)
{
    CWidget root;
    root.SetVisible(1, 0);
    root.SetEventMask(kWidgetEventTimer, 0);
    auto* b = Add(&root, "B", {0, 0, 1, 1});
    auto* a = Add(&root, "A", {0, 0, 1, 1});
    CWidget* out = nullptr;
    root.DispatchTimer(out, 5);
    EXPECT_EQ(log, "A:timer B:timer ");
    a->claims = true;
    log.clear();
    root.DispatchTimer(out, 5);
    EXPECT_EQ(log, "A:timer ");
    (void)b;
}

TEST_F(CWidgetEvents, MessagesGoToTheWidgetFirstAndCarryPointers)
{
    CWidget root;
    root.SetVisible(1, 0);
    auto* b = Add(&root, "B", {0, 0, 1, 1});
    auto* a = Add(&root, "A", {0, 0, 1, 1});
    auto* inner = Add(a, "I", {0, 0, 1, 1});
    EXPECT_EQ(root.DispatchMessage(0xFF001000, nullptr, 0), 0);
    EXPECT_EQ(log, "A:message I:message B:message ");

    // A pointer travels whole in both argument words.
    int64_t value = 0;
    struct Seen
    {
        void* a;
        int64_t b;
    } seen{};
    inner->SetMessageProc(
        [](void* user, CWidget*, MessageID, void* a, int64_t b) {
            *static_cast<Seen*>(user) = {a, b};
            return int32_t(9);
        },
        &seen);
    EXPECT_EQ(root.DispatchMessage(0xFF001000, &root, MessageArg(&value)), 9);
    EXPECT_EQ(seen.a, &root);
    EXPECT_EQ(MessageArgPointer<int64_t>(seen.b), &value);
    (void)b;
}

TEST_F(CWidgetEvents, HeartbeatGoesBackFirstAndStopsWithTheMainWindow)
{
    CWidget root;
    root.SetVisible(1, 0);
    root.SetEventMask(kWidgetEventHeartbeat, 0);
    auto* b = Add(&root, "B", {0, 0, 1, 1});
    auto* a = Add(&root, "A", {0, 0, 1, 1});
    root.DispatchHeartbeat();
    EXPECT_EQ(log, "B:beat A:beat ");

    b->onHeartbeat = [this](LoggingWidget*) { app.mainWindow = 0; };
    log.clear();
    root.DispatchHeartbeat();
    EXPECT_EQ(log, "B:beat ");

    // A tree that beats while no main window exists (the splash screen's) is not stopped.
    b->onHeartbeat = nullptr;
    log.clear();
    root.DispatchHeartbeat();
    EXPECT_EQ(log, "B:beat A:beat ");
    (void)a;
}

// Each heartbeat handler says when it next needs a tick; one that says nothing (a
// handler that does not know of it) keeps the heartbeat running.
TEST_F(CWidgetEvents, HeartbeatHandlersSayWhenTheyNextNeedATick)
{
    CWidget root;
    root.SetVisible(1, 0);
    root.SetEventMask(kWidgetEventHeartbeat, 0);
    auto* b = Add(&root, "B", {0, 0, 1, 1});
    auto* a = Add(&root, "A", {0, 0, 1, 1});
    auto* plain = AddAt(&root, new TestWidget, {0, 0, 1, 1});
    plain->SetEventMask(kWidgetEventHeartbeat, 0);
    const struct
    {
        const char* name;
        std::function<void(LoggingWidget*)> a, b;
        uint64_t next;
    } cases[] = {
        {"all idle", [](LoggingWidget*) { CTickDue::Idle(); }, [](LoggingWidget*) { CTickDue::Idle(); },
         CTickDue::kNever},
        {"one says nothing", [](LoggingWidget*) { CTickDue::Idle(); }, nullptr, 0},
        {"one animates", [](LoggingWidget*) { CTickDue::Now(); }, [](LoggingWidget*) { CTickDue::Idle(); },
         0},
        {"the earliest time", [](LoggingWidget*) { CTickDue::At(7000); },
         [](LoggingWidget*) { CTickDue::At(5000); }, 5000},
    };
    for (const auto& c : cases) {
        a->onHeartbeat = c.a;
        b->onHeartbeat = c.b;
        CTickDue::Begin();
        EXPECT_EQ(root.DispatchHeartbeat(), kNoErr);
        EXPECT_EQ(CTickDue::Next(), c.next) << c.name;
    }
    // A proc that says nothing keeps the heartbeat too.
    a->onHeartbeat = b->onHeartbeat = [](LoggingWidget*) { CTickDue::Idle(); };
    plain->SetHeartbeatProc([](void*, CWidget*) -> error { return kNoErr; }, nullptr);
    CTickDue::Begin();
    EXPECT_EQ(root.DispatchHeartbeat(), kNoErr);
    EXPECT_EQ(CTickDue::Next(), 0u);
}

TEST_F(CWidgetEvents, ShowingAndHidingInvalidateAndUpdate)
{
    UpdateCountingRoot root;
    root.SetSize(100, 100, 0);
    root.SetVisible(1, 0);
    auto* w = AddAt(&root, new TestWidget, {0, 0, 10, 10});
    root.updates = 0;
    w->SetVisible(1, 0);
    EXPECT_EQ(root.updates, 0);
    w->SetVisible(0, 1);
    w->SetVisible(0, 1);
    EXPECT_EQ(root.updates, 2);
    EXPECT_FALSE(w->IsVisible());
    w->SetOpacity(100, 0);
    EXPECT_EQ(w->GetOpacity(), 100);
}

// Handlers that delete widgets while the heartbeat walks the tree: the walk must
// neither read freed widgets nor index past the children (run under AddressSanitizer).
TEST_F(CWidgetEvents, HeartbeatHandlersMayDeleteSiblingsTheFocusedAndTheCaptured)
{
    CBackdrop* root = MakeRoot(100, 100);
    fCCmdTarget::SetInterfaceTarget(root);
    LoggingWidget* w[5];
    for (int i = 0; i < 5; ++i)
        w[4 - i] = Add(root, "01234" + (4 - i), {i * 10, 0, i * 10 + 10, 10});
    // Index 4 beats first, deletes its siblings in front of it but index 0, then itself:
    // the walk goes on with index 0 and never reads the freed widgets.
    w[4]->onHeartbeat = [root](LoggingWidget* self) {
        while (root->GetChildCount() > 2)
            root->DeleteChildAt(1, 0);
        root->DeleteChild(self, 0);
    };
    EXPECT_EQ(root->DispatchHeartbeat(), kNoErr);
    EXPECT_EQ(log, "4:beat 0:beat ");
    ASSERT_EQ(root->GetChildCount(), 1);
    EXPECT_EQ(root->GetChild(0), w[0]);
    root->DeleteChildAt(0, 0);
    Add(root, "a", {0, 0, 10, 10});
    Add(root, "b", {10, 0, 20, 10});

    // The focused and the captured widget delete themselves in their heartbeat.
    CWidget* focused = root->GetChild(0);
    CWidget* captured = root->GetChild(1);
    focused->SetFocus(1);
    static_cast<LoggingWidget*>(captured)->claims = true;
    CWidget* out = nullptr;
    fCPoint press = captured->GetRect().Size() / 2 + fCPoint(captured->GetRect().left, 0);
    root->DispatchCapturedEvent(out, press, 0, 0);
    ASSERT_EQ(CWidget::GetCapturedWidget(), captured);
    auto deleteSelf = [root](LoggingWidget* self) { root->DeleteChild(self, 0); };
    static_cast<LoggingWidget*>(focused)->onHeartbeat = deleteSelf;
    static_cast<LoggingWidget*>(captured)->onHeartbeat = deleteSelf;
    EXPECT_EQ(root->DispatchHeartbeat(), kNoErr);
    EXPECT_EQ(root->GetChildCount(), 0);
    EXPECT_EQ(root->GetFocusWidget(), nullptr);
    EXPECT_EQ(CWidget::GetCapturedWidget(), nullptr);

    // Keys and later phases then find nothing stale.
    out = nullptr;
    EXPECT_EQ(root->DispatchKeyDown(out, 'k'), kNoErr);
    EXPECT_EQ(root->DispatchCapturedEvent(out, press, 0, 1), kNoErr);
    EXPECT_EQ(out, nullptr);

    // A timer handler that deletes every later sibling: the front-first walk stops in time.
    auto* first = Add(root, "T", {0, 0, 10, 10});
    for (int i = 0; i < 3; ++i)
        Add(root, "U", {0, 0, 10, 10})->SendToBack(0);
    first->BringToFront(0);
    first->SetTimerProc(
        [](void* user, CWidget* self, CWidget*&, int32_t) -> error {
            auto* parent = static_cast<CWidget*>(user);
            while (parent->GetChildCount() > 1)
                parent->DeleteChild(parent->GetChild(1) == self ? parent->GetChild(0) : parent->GetChild(1),
                                    0);
            return kNoErr;
        },
        root);
    EXPECT_EQ(root->DispatchTimer(out, 0), kNoErr);
    EXPECT_EQ(root->GetChildCount(), 1);

    fCCmdTarget::SetInterfaceTarget(nullptr);
    delete root;
}

} // namespace
