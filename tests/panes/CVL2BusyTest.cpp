// The busy pane driven by real progress reporters through the application's message
// hub: shown for the busy kind only, the default title, the turning picture, and
// event-loop passes that leave the user's input waiting.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "Fennik/Core/CBlitLock.h"
#include "Fennik/Core/CTimeTrack.h"
#include "Fennik/Core/fCProgress.h"
#include "Fennik/Widgets/CRotaterWidget.h"
#include "Fennik/Widgets/CStaticWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "panes/CVL2Busy.h"
#include "panes/CVL2Progress.h"
#include "tests/panes/PromptTestSupport.h"

namespace {

std::u16string Text(const fCString& s)
{
    return std::u16string(s.GetText() ? s.GetText() : u"", size_t(s.GetLength()));
}

// Counts the event-loop passes of each kind; a pass that took input would deliver
// the click the test queued.
class PassCountingApp : public MenuApp
{
public:
    error RunEventLoopOnce() override
    {
        ++passesWithInput;
        if (queuedClick) {
            queuedClick = false;
            ++clicksDelivered;
        }
        return kNoErr;
    }
    error RunEventLoopOnceWithoutInput() override
    {
        ++passesWithoutInput;
        return kNoErr;
    }
    int32_t passesWithInput = 0;
    int32_t passesWithoutInput = 0;
    bool queuedClick = false;
    int32_t clicksDelivered = 0;
};

class BusyTest : public ::testing::Test
{
protected:
    BusyTest()
    {
        fCWindowRoot* made = app.window->GetRootWidget();
        app.window->SetRootWidget(&host.backdrop, 0);
        delete made;
    }
    ~BusyTest() override
    {
        progress.reset();
        pane.reset();
        app.window->SetRootWidget(nullptr, 0);
    }
    void SetUp() override
    {
        ASSERT_EQ(app.loaded, kNoErr);
        pane = std::make_unique<CVL2Busy>();
        ASSERT_EQ(pane->CreateRootWidget(nullptr, nullptr), kNoErr);
    }
    std::u16string Title()
    {
        return Text(static_cast<CTxWidget*>(pane->GetRootWidget()->FindWidgetByID(kBusyTitleID))->String());
    }
    void Update(const fCProgress& reporter, float fraction)
    {
        app.SendMessage(eProgressUpdate, const_cast<fCProgress*>(&reporter),
                        int64_t(double(fraction) * 16777215.0 + 0.5));
    }

    PassCountingApp app;
    FakePaneHost host;
    std::unique_ptr<CVL2Busy> pane;
    std::unique_ptr<CVL2Progress> progress;
};

TEST_F(BusyTest, ABusyReporterShowsTheTitleAndTheTurningPicture)
{
    CRotaterWidget* picture = pane->GetPicture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->mScale, 0.97f);
    ASSERT_NE(picture->GetEffect(0), nullptr);
    auto* track = dynamic_cast<CTimeTrack*>(picture->GetUserObject(0));
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->mPeriod, 1000.0f);
    EXPECT_EQ(track->mSteps, 360.0f);
    {
        fCProgress reporter(100, fCString(u"Loading the tracing picture"), 1);
        EXPECT_TRUE(pane->IsVisible());
        EXPECT_EQ(Title(), u"Loading the tracing picture");
        CWidget* root = pane->GetRootWidget();
        CWidget* title = root->FindWidgetByID(kBusyTitleID);
        EXPECT_EQ(root->Width(), title->Width() + kBusyTitleRoom + picture->Width());
        // The picture sits at the right end, centred on the pane's height.
        EXPECT_EQ(picture->GetRect().right, root->Width() - kBusyPictureInset);
        EXPECT_EQ(picture->GetRect().top + picture->Height() / 2, root->Height() / 2);
        // The window is frozen under a snapshot behind the pane.
        ASSERT_NE(pane->GetSnapshot(), nullptr);
        EXPECT_GT(host.backdrop.IndexOfChild(pane->GetSnapshot()), host.backdrop.IndexOfChild(root));

        // A reporter that sends no update leaves the picture still.
        EXPECT_EQ(picture->mAngle, 0.0f);
        // Each update turns it to the clock's angle.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        Update(reporter, 0.5f);
        EXPECT_NE(picture->mAngle, 0.0f);
        EXPECT_LT(picture->mAngle, 6.2832f);
    }
    EXPECT_FALSE(pane->IsVisible());
    EXPECT_EQ(pane->GetSnapshot(), nullptr);
}

TEST_F(BusyTest, AnEmptyTitleShowsTheDefaultText)
{
    fCProgress reporter(100, fCString(), 1);
    EXPECT_EQ(Title(), u"Working...");
}

TEST_F(BusyTest, ABarReporterShowsOnlyTheProgressPane)
{
    progress = std::make_unique<CVL2Progress>();
    ASSERT_EQ(progress->CreateRootWidget(nullptr, nullptr), kNoErr);
    {
        fCProgress reporter(100, fCString(u"Saving"), 0);
        EXPECT_FALSE(pane->IsVisible());
        EXPECT_TRUE(progress->IsVisible());
    }
    {
        fCProgress reporter(100, fCString(u"Loading"), 1);
        EXPECT_TRUE(pane->IsVisible());
        EXPECT_FALSE(progress->IsVisible());
    }
}

TEST_F(BusyTest, ThePaneReachesTheScreenWhileTheWindowsBlitsAreHeldBack)
{
    host.backdrop.SetVisible(1, 0);
    host.backdrop.EnableBlit();
    // The operation holds the window's screen updates back (as loading a tracing
    // picture does); the pane over its snapshot is drawn all the same, and so is the
    // window once the pane has gone.
    CBlitLock lock(&host.backdrop);
    const int32_t updates = host.backdrop.GetUpdateCount();
    {
        fCProgress reporter(100, fCString(u"Loading"), 1);
        EXPECT_GT(host.backdrop.GetUpdateCount(), updates);
        EXPECT_TRUE(host.backdrop.GetDirtyRegion().GetCount() == 0);
        EXPECT_EQ(host.backdrop.GetBlitSuspend(), 1);
    }
    EXPECT_TRUE(host.backdrop.GetDirtyRegion().GetCount() == 0);
    EXPECT_EQ(host.backdrop.GetBlitSuspend(), 1);
}

TEST_F(BusyTest, AClickDuringTheOperationWaitsUntilItIsOver)
{
    {
        fCProgress reporter(100, fCString(u"Loading"), 1);
        // The user clicks while the operation runs.
        app.queuedClick = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        Update(reporter, 0.5f);
        EXPECT_GE(app.passesWithoutInput, 2 * kBusyEventPasses);
    }
    // No pass of the busy pane took the click: it is still waiting for the loop.
    EXPECT_EQ(app.passesWithInput, 0);
    EXPECT_EQ(app.clicksDelivered, 0);
    EXPECT_TRUE(app.queuedClick);
}

} // namespace
