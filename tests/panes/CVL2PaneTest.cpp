// The pane base on the sample pane of the program's resources, in a root of its own:
// the show and hide hooks and their answers, the modal count and the OS menus,
// transitions, the slide handle and the slide heartbeat.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Widgets/CTransitionWidget.h"
#include "painting/canvas/CanvasMessages.h"
#include "panes/PanePlacement.h"
#include "tests/panes/PaneTestSupport.h"
#include "tests/support/FailingAllocations.h"
#include "tests/support/FakeClock.h"

namespace {

constexpr fCRPoint kLeft{40.0f, 100.0f};
constexpr fCRPoint kRight{400.0f, 100.0f};

// Records the commands that reach the controller.
class RecordingController : public fCCmdTarget
{
public:
    RecordingController() { SetDocumentTarget(this); }
    ~RecordingController() override { SetDocumentTarget(nullptr); }
    error HandleMessage(MessageID id, void* sender, int64_t, int32_t perform) override
    {
        if (perform)
            commands.push_back({id, sender});
        return kNoErr;
    }
    std::vector<std::pair<MessageID, void*>> commands;
};

class PaneTest : public ::testing::Test
{
protected:
    std::unique_ptr<SamplePane> MakePane(int32_t modal, fCRPoint state0 = kLeft, fCRPoint state1 = kRight)
    {
        auto pane = std::make_unique<SamplePane>(modal, state0, state1);
        EXPECT_EQ(pane->CreateRootWidget(nullptr, nullptr), kNoErr);
        return pane;
    }
    int32_t TransitionCount()
    {
        int32_t count = 0;
        for (int32_t i = 0; i < host.backdrop.GetChildCount(); ++i)
            count += dynamic_cast<CTransitionWidget*>(host.backdrop.GetChild(i)) != nullptr;
        return count;
    }

    MenuApp app;
    FakeClock clock;
    FakePaneHost host;
    RecordingController controller;
};

TEST_F(PaneTest, BuildsTheRootInTheWindowRootWithItsHandleAndAnimators)
{
    ASSERT_EQ(app.loaded, kNoErr);
    auto pane = MakePane(0);
    CWidget* root = pane->GetRootWidget();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetParent(), &host.backdrop);
    EXPECT_EQ(pane->GetHandleWidget(), root->FindWidgetByID(kSampleHandleID));
    // The positions differ in x only: one animator, for x.
    EXPECT_NE(dynamic_cast<CTimeStep*>(root->GetUserObject(0)), nullptr);
    EXPECT_EQ(root->GetUserObject(1), nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(root->GetProc(eHeartbeatProc)),
              reinterpret_cast<void*>(&CVL2Pane::SlideHeartbeat));

    // Equal positions: no animators, the plain heartbeat, and a slide that only
    // stores the state and asks its hook.
    auto still = MakePane(0, kLeft, kLeft);
    CWidget* stillRoot = still->GetRootWidget();
    EXPECT_EQ(stillRoot->GetUserObject(0), nullptr);
    EXPECT_EQ(stillRoot->GetUserObject(1), nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(stillRoot->GetProc(eHeartbeatProc)),
              reinterpret_cast<void*>(&CVL2Pane::HeartbeatHandler));
    EXPECT_EQ(still->SetSlideState(1, 1), kNoErr);
    EXPECT_EQ(still->GetSlideState(), 1);
    EXPECT_EQ(still->calls, std::vector<std::string>{"slide start"});
    EXPECT_EQ(stillRoot->GetRect().left, 40);

    // What cannot be built.
    struct BadPane : SamplePane
    {
        BadPane(int32_t resource, int32_t handle, uint32_t kind) : SamplePane(0, kLeft, kRight)
        {
            mResourceID = resource;
            mHandleID = handle;
            mRootKind = kind;
        }
    };
    EXPECT_EQ(BadPane(-1, -1, FourCC("rrwg")).CreateRootWidget(nullptr, nullptr), kErrResourceNotFound);
    EXPECT_EQ(BadPane(kSamplePaneID, -1, FourCC("xxxx")).CreateRootWidget(nullptr, nullptr),
              kErrResourceNotFound);
    EXPECT_EQ(BadPane(987654, -1, FourCC("rrwg")).CreateRootWidget(nullptr, nullptr), kErrResourceNotFound);
    EXPECT_EQ(BadPane(kSamplePaneID, 4242, FourCC("rrwg")).CreateRootWidget(nullptr, nullptr),
              kErrResourceNotFound);
}

// Each hook's answer, on a modal pane without transitions: what Show or Hide
// answers, whether the root is visible after it, the hooks called and the modal
// count and menus left behind.
TEST_F(PaneTest, ShowAndHideFollowTheirHooksAnswers)
{
    struct Case
    {
        const char* name;
        bool hide; // the hook belongs to Hide (the pane is shown first)
        error showing, hiding, hideResult;
        error expected;
        int32_t visible;
        std::vector<std::string> calls; // of the step under test
        int32_t modalCount;
    };
    const Case cases[] = {
        {"show 0", false, 0, 0, 0, kNoErr, 1, {"showing", "show complete"}, 1},
        {"show 2", false, 2, 0, 0, kNoErr, 0, {"showing"}, 1},
        {"show 6", false, 6, 0, 0, 6, 0, {"showing"}, 0},
        {"hide 0", true, 0, 0, 0, kNoErr, 0, {"hiding", "hide result", "hide complete"}, 0},
        {"hide 2", true, 0, 2, 0, kNoErr, 1, {"hiding"}, 0},
        {"hide 6", true, 0, 6, 0, 6, 1, {"hiding"}, 0},
        {"hide result 3", true, 0, 0, 3, kNoErr, 0, {"hiding", "hide result"}, 0},
        {"hide result 6", true, 0, 0, 6, 6, 0, {"hiding", "hide result"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.modalCount = 0;
        host.menusEnabled = 1;
        auto pane = MakePane(1);
        pane->showingAnswer = c.showing;
        pane->hidingAnswer = c.hiding;
        pane->hideResultAnswer = c.hideResult;
        error result;
        if (c.hide) {
            ASSERT_EQ(pane->Show(1, 1, 0, nullptr), kNoErr);
            pane->calls.clear();
            result = pane->Hide(1, 1, 0);
        } else {
            result = pane->Show(1, 1, 0, nullptr);
        }
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(pane->IsVisible(), c.visible != 0);
        EXPECT_EQ(pane->calls, c.calls);
        EXPECT_EQ(host.modalCount, c.modalCount);
        // The menus are disabled exactly while the count is positive.
        EXPECT_EQ(host.menusEnabled, c.modalCount > 0 ? 0 : 1);
        // A shown modal root is the modal stack's top.
        EXPECT_EQ(host.backdrop.GetTopModal(), pane->IsVisible() ? pane->GetRootWidget() : nullptr);
        while (host.backdrop.GetTopModal())
            host.backdrop.PopModal();
    }
}

TEST_F(PaneTest, ShowingTheShownOrHidingTheHiddenDoesNothing)
{
    auto pane = MakePane(1);
    EXPECT_EQ(pane->Hide(1, 1, 0), kNoErr);
    EXPECT_TRUE(pane->calls.empty());
    EXPECT_EQ(host.modalCount, 0);
    EXPECT_TRUE(controller.commands.empty());

    ASSERT_EQ(pane->Show(1, 1, 0, nullptr), kNoErr);
    pane->calls.clear();
    EXPECT_EQ(pane->Show(1, 1, 0, nullptr), kNoErr);
    EXPECT_TRUE(pane->calls.empty());
    EXPECT_EQ(host.modalCount, 1);

    // A hide tells the controller, with the pane as sender.
    EXPECT_EQ(pane->Hide(1, 1, 0), kNoErr);
    ASSERT_EQ(controller.commands.size(), 1u);
    EXPECT_EQ(controller.commands[0].first, kMsgPaneHidden);
    EXPECT_EQ(controller.commands[0].second, pane.get());

    // A pane without a root answers 2.
    SamplePane unbuilt(0, kLeft, kRight);
    EXPECT_EQ(unbuilt.Show(1, 1, 0, nullptr), kErrHandled);
    EXPECT_EQ(unbuilt.Hide(1, 1, 0), kErrHandled);
}

TEST_F(PaneTest, TheMenusComeBackWhenTheLastModalPaneHides)
{
    auto first = MakePane(1);
    auto second = MakePane(1);
    ASSERT_EQ(first->Show(1, 1, 0, nullptr), kNoErr);
    ASSERT_EQ(second->Show(1, 1, 0, nullptr), kNoErr);
    EXPECT_EQ(host.modalCount, 2);
    EXPECT_EQ(host.backdrop.GetTopModal(), second->GetRootWidget());
    ASSERT_EQ(second->Hide(1, 1, 0), kNoErr);
    EXPECT_EQ(host.menusEnabled, 0);
    EXPECT_EQ(host.backdrop.GetTopModal(), first->GetRootWidget());
    ASSERT_EQ(first->Hide(1, 1, 0), kNoErr);
    EXPECT_EQ(host.menusEnabled, 1);
    EXPECT_EQ(host.modalCount, 0);
    EXPECT_EQ(host.backdrop.GetTopModal(), nullptr);

    // A pane whose OnShowing failed leaves the count and the menus as they were;
    // one whose OnShowing answered 2 stays counted until its Hide.
    auto failing = MakePane(1);
    failing->showingAnswer = kErrObjectCreation;
    EXPECT_EQ(failing->Show(1, 1, 0, nullptr), kErrObjectCreation);
    EXPECT_EQ(host.modalCount, 0);
    EXPECT_EQ(host.menusEnabled, 1);
}

TEST_F(PaneTest, TransitionsPlayOnlyWhileTheFlagIsOn)
{
    // Off: animate 1 is an immediate show.
    auto pane = MakePane(1);
    ASSERT_EQ(pane->Show(1, 1, 0, nullptr), kNoErr);
    EXPECT_TRUE(pane->IsVisible());
    EXPECT_EQ(TransitionCount(), 0);
    EXPECT_EQ(pane->calls.back(), "show complete");
    ASSERT_EQ(pane->Hide(1, 1, 0), kNoErr);
    EXPECT_EQ(pane->calls.back(), "hide complete");

    // On: the root waits under a transition 30 pixels larger on every side, which
    // holds the input while it plays and ends after the show time.
    host.transitions = 1;
    pane->calls.clear();
    ASSERT_EQ(pane->Show(1, 1, 0, nullptr), kNoErr);
    EXPECT_FALSE(pane->IsVisible());
    ASSERT_EQ(TransitionCount(), 1);
    auto* transition = dynamic_cast<CTransitionWidget*>(host.backdrop.GetTopModal());
    ASSERT_NE(transition, nullptr);
    const fCRect& root = pane->GetRootWidget()->GetRect();
    EXPECT_EQ(transition->GetRect(),
              fCRect(root.left - 30, root.top - 30, root.right + 30, root.bottom + 30));
    EXPECT_EQ(pane->calls, std::vector<std::string>{"showing"});
    clock.AdvanceMs(200);
    host.backdrop.PassHeartbeat();
    EXPECT_EQ(TransitionCount(), 1);
    clock.AdvanceMs(250);
    host.backdrop.PassHeartbeat();
    EXPECT_EQ(TransitionCount(), 0);
    EXPECT_TRUE(pane->IsVisible());
    EXPECT_EQ(host.backdrop.GetTopModal(), pane->GetRootWidget());
    EXPECT_EQ(pane->calls.back(), "show complete");

    // The hide: the root goes at once, the completion after the hide time.
    pane->calls.clear();
    ASSERT_EQ(pane->Hide(1, 1, 0), kNoErr);
    EXPECT_FALSE(pane->IsVisible());
    EXPECT_EQ(TransitionCount(), 1);
    EXPECT_EQ(pane->calls, (std::vector<std::string>{"hiding", "hide result"}));
    clock.AdvanceMs(300);
    host.backdrop.PassHeartbeat();
    EXPECT_EQ(TransitionCount(), 0);
    EXPECT_EQ(pane->calls.back(), "hide complete");
    EXPECT_EQ(host.backdrop.GetTopModal(), nullptr);
    EXPECT_EQ(host.modalCount, 0);

    // A transition widget that cannot be made: the change happens at once and the
    // completion hooks still run (the design skipped them).
    pane->calls.clear();
    {
        FailingAllocations noTransition(FailingAllocations::Rule{0, true, false, sizeof(CTransitionWidget)});
        ASSERT_EQ(pane->Show(1, 1, 0, nullptr), kNoErr);
        EXPECT_TRUE(pane->IsVisible());
        EXPECT_EQ(host.backdrop.GetTopModal(), pane->GetRootWidget());
        ASSERT_EQ(pane->Hide(1, 1, 0), kNoErr);
        EXPECT_FALSE(pane->IsVisible());
    }
    EXPECT_EQ(TransitionCount(), 0);
    EXPECT_EQ(pane->calls, (std::vector<std::string>{"showing", "show complete", "hiding", "hide result",
                                                     "hide complete"}));
}

TEST_F(PaneTest, AResizeReachesSetPositionUnlessTheHookTookIt)
{
    auto pane = MakePane(0);
    fCPoint previous(640, 480);
    EXPECT_EQ(pane->ProcessMessage(kMsgWindowResized, nullptr, MessageArg(&previous), 1), kNoErr);
    EXPECT_EQ(pane->calls, std::vector<std::string>{"position"});
    pane->calls.clear();
    pane->messageAnswer = kErrHandled;
    EXPECT_EQ(pane->ProcessMessage(kMsgWindowResized, nullptr, MessageArg(&previous), 1), kErrHandled);
    EXPECT_TRUE(pane->calls.empty());
}

// The least move that keeps a box inside the area; a box larger than the area keeps
// its top-left edge on the area's.
TEST(PanePlacement, KeepInsideMovesTheLeastDistance)
{
    const fCRect area(0, 0, 800, 600);
    struct Case
    {
        fCPoint topLeft, size, expected;
    };
    const Case cases[] = {
        {{100, 100}, {200, 100}, {100, 100}}, // inside: stays
        {{700, 100}, {200, 100}, {600, 100}}, // past the right edge
        {{-30, 550}, {200, 100}, {0, 500}},   // past the left and the bottom edges
        {{100, -20}, {200, 100}, {100, 0}},   // above the top
        {{600, 580}, {200, 20}, {600, 580}},  // touching the corner: inside
        {{50, 50}, {900, 700}, {0, 0}},       // larger than the area: its start
        {{-50, 50}, {900, 100}, {0, 50}},
    };
    for (const Case& c : cases) {
        const fCPoint at = PanePlacement::KeepInside(c.topLeft, c.size, area);
        EXPECT_EQ(at.x, c.expected.x) << c.topLeft.x << "," << c.topLeft.y;
        EXPECT_EQ(at.y, c.expected.y) << c.topLeft.x << "," << c.topLeft.y;
    }
    // An area that does not start at the origin.
    const fCPoint at = PanePlacement::KeepInside({0, 0}, {10, 10}, fCRect(20, 30, 100, 100));
    EXPECT_EQ(at.x, 20);
    EXPECT_EQ(at.y, 30);
}

// A pane that does not slide is moved inside the window as it shows and after a
// resize; a sliding pane stands where its positions put it, partly outside.
TEST_F(PaneTest, AStillPaneIsKeptInsideTheWindow)
{
    auto still = MakePane(0, {760.0f, 580.0f}, {760.0f, 580.0f});
    CWidget* root = still->GetRootWidget();
    ASSERT_GT(root->Width(), 40);
    ASSERT_GT(root->Height(), 20);
    ASSERT_EQ(root->GetRect().left, 760);
    ASSERT_EQ(still->Show(0, 0, 0, nullptr), kNoErr);
    EXPECT_EQ(root->GetRect().right, 800);
    EXPECT_EQ(root->GetRect().bottom, 600);

    // The window shrinks: the shown pane follows its edges in.
    host.backdrop.SetSize(500, 400, 0);
    fCPoint previous(800, 600);
    EXPECT_EQ(still->ProcessMessage(kMsgWindowResized, nullptr, MessageArg(&previous), 1), kNoErr);
    EXPECT_EQ(root->GetRect().right, 500);
    EXPECT_EQ(root->GetRect().bottom, 400);

    auto sliding = MakePane(0, {760.0f, 580.0f}, {-20.0f, 580.0f});
    ASSERT_EQ(sliding->Show(0, 0, 0, nullptr), kNoErr);
    EXPECT_EQ(sliding->GetRootWidget()->GetRect().left, 760);
    EXPECT_EQ(sliding->GetRootWidget()->GetRect().top, 580);
}

// A press on the handle nudges the pane 3 pixels while it is held; released some
// pixels beyond the handle's right edge, 4 still toggles the slide, 5 puts the pane
// back where it rests.
TEST_F(PaneTest, TheHandleSlidesThePaneOnAClickWithinFourPixels)
{
    for (int32_t beyond : {4, 5}) {
        SCOPED_TRACE(beyond);
        auto pane = MakePane(0);
        ASSERT_EQ(pane->Show(0, 1, 0, nullptr), kNoErr);
        pane->calls.clear();
        CWidget* root = pane->GetRootWidget();
        fCRect area = pane->GetHandleWidget()->GetRect();
        root->LocalToRoot(area);
        host.input.heldTicks = 2;
        // Released beyond the held handle's right edge (the edge pixel itself is
        // inside).
        int32_t heldAt = -1;
        host.input.onTick = [&] {
            heldAt = root->GetRect().left;
            fCRect held = pane->GetHandleWidget()->GetRect();
            root->LocalToRoot(held);
            host.input.pointer = fCPoint(held.right + beyond, held.top + 5);
        };
        host.input.pointer = fCPoint(area.left + 5, area.top + 5);
        CWidget* out = nullptr;
        fCPoint at = host.input.pointer;
        ASSERT_EQ(host.backdrop.DispatchLButtonDown(out, at), kNoErr);
        host.input.onTick = nullptr;
        EXPECT_EQ(out, pane->GetHandleWidget());
        EXPECT_EQ(heldAt, 43);
        EXPECT_EQ(host.input.ticks, 2);
        host.input.ticks = 0;
        EXPECT_EQ(host.backdrop.GetTopModal(), nullptr);
        auto* animator = dynamic_cast<CTimeStep*>(root->GetUserObject(0));
        ASSERT_NE(animator, nullptr);
        if (beyond == 4) {
            EXPECT_EQ(pane->GetSlideState(), 1);
            EXPECT_EQ(pane->calls, std::vector<std::string>{"slide start"});
            EXPECT_EQ(animator->mTarget, kRight.x);
            EXPECT_EQ(animator->mRunning, 1);
            // The heartbeat walks the pane over; arrival is told once.
            clock.AdvanceMs(100);
            host.backdrop.PassHeartbeat();
            EXPECT_GT(root->GetRect().left, 43);
            EXPECT_LT(root->GetRect().left, 400);
            clock.AdvanceMs(1000);
            host.backdrop.PassHeartbeat();
            host.backdrop.PassHeartbeat();
            EXPECT_EQ(root->GetRect().left, 400);
            EXPECT_EQ(pane->calls, (std::vector<std::string>{"slide start", "slide done"}));
        } else {
            EXPECT_EQ(pane->GetSlideState(), 0);
            EXPECT_TRUE(pane->calls.empty());
            EXPECT_EQ(root->GetRect().left, 40);
        }
    }
}

} // namespace
