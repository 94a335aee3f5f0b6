// The progress pane driven by real progress reporters through the application's
// message hub: shown for the bar kind only, the percentage and the bar, the width
// from the title, and event-loop passes that never take user input.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Fennik/Core/CBlitLock.h"
#include "Fennik/Core/fCProgress.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CStaticWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "panes/CVL2Progress.h"
#include "tests/panes/PromptTestSupport.h"

namespace {

std::u16string Text(const fCString& s)
{
    return std::u16string(s.GetText() ? s.GetText() : u"", size_t(s.GetLength()));
}

// Counts the event-loop passes of each kind instead of running them.
class PassCountingApp : public MenuApp
{
public:
    error RunEventLoopOnce() override
    {
        ++passesWithInput;
        return kNoErr;
    }
    error RunEventLoopOnceWithoutInput() override
    {
        ++passesWithoutInput;
        return kNoErr;
    }
    int32_t passesWithInput = 0;
    int32_t passesWithoutInput = 0;
};

class ProgressTest : public ::testing::Test
{
protected:
    ProgressTest()
    {
        fCWindowRoot* made = app.window->GetRootWidget();
        app.window->SetRootWidget(&host.backdrop, 0);
        delete made;
    }
    ~ProgressTest() override
    {
        pane.reset();
        app.window->SetRootWidget(nullptr, 0);
    }
    void SetUp() override
    {
        ASSERT_EQ(app.loaded, kNoErr);
        pane = std::make_unique<CVL2Progress>();
        ASSERT_EQ(pane->CreateRootWidget(nullptr, nullptr), kNoErr);
    }
    CWidget* Widget(int32_t id) { return pane->GetRootWidget()->FindWidgetByID(id); }
    std::u16string Percent() { return Text(static_cast<CTxWidget*>(Widget(kProgressPercentID))->String()); }
    std::u16string Title() { return Text(static_cast<CTxWidget*>(Widget(kProgressTitleID))->String()); }
    int32_t BarWidth() { return Widget(kProgressBarID)->Width(); }
    int32_t BarLength() { return Widget(kProgressBarID)->GetUserData(0); }
    void Update(const fCProgress& reporter, float fraction)
    {
        app.SendMessage(eProgressUpdate, const_cast<fCProgress*>(&reporter),
                        int64_t(double(fraction) * 16777215.0 + 0.5));
    }

    PassCountingApp app;
    FakePaneHost host;
    std::unique_ptr<CVL2Progress> pane;
};

TEST_F(ProgressTest, AReporterShowsUpdatesAndHidesThePane)
{
    {
        fCProgress reporter(100, fCString(u"Saving Painting"), 0);
        EXPECT_TRUE(pane->IsVisible());
        EXPECT_EQ(Title(), u"Saving Painting");
        EXPECT_EQ(Percent(), u"0%");
        EXPECT_EQ(BarWidth(), 0);
        // The window is frozen under a snapshot behind the pane.
        ASSERT_NE(pane->GetSnapshot(), nullptr);
        EXPECT_EQ(pane->GetSnapshot()->Width(), host.backdrop.Width());
        EXPECT_GT(host.backdrop.IndexOfChild(pane->GetSnapshot()),
                  host.backdrop.IndexOfChild(pane->GetRootWidget()));

        // The first update at 30% shows 30% at once; the bar shows the left part of
        // the full-length fill.
        Update(reporter, 0.3f);
        EXPECT_EQ(Percent(), u"30%");
        EXPECT_EQ(BarWidth(), int32_t(0.3f * float(BarLength()) + 0.5f));
        CImage* bar = static_cast<CImWidget*>(Widget(kProgressBarID))->Image();
        ASSERT_NE(bar, nullptr);
        bar->Decompress();
        EXPECT_EQ(CImNav(bar, nullptr).Row(2)[BarWidth() / 2].GetAlpha(), 255u);

        // Fractions beyond the ends are held at them.
        EXPECT_EQ(pane->SetProgressValue(1.7f, 1), kNoErr);
        EXPECT_EQ(pane->GetShownFraction(), 1.0f);
        EXPECT_EQ(Percent(), u"100%");
        EXPECT_EQ(BarWidth(), BarLength());
        pane->SetProgressValue(-0.5f, 1);
        EXPECT_EQ(pane->GetShownFraction(), 0.0f);
        EXPECT_EQ(Percent(), u"0%");
    }
    EXPECT_FALSE(pane->IsVisible());
    EXPECT_EQ(pane->GetSnapshot(), nullptr);
    EXPECT_EQ(host.backdrop.GetChildCount(), 1);
}

TEST_F(ProgressTest, EveryPassLeavesTheUsersInputWaiting)
{
    fCProgress reporter(100, fCString(u"Opening"), 0);
    EXPECT_GE(app.passesWithoutInput, 2 * kBusyEventPasses);
    Update(reporter, 0.5f);
    const int32_t passes = app.passesWithoutInput;
    EXPECT_GE(passes, 3 * kBusyEventPasses);
    // The same fraction again: nothing drawn, no pass.
    Update(reporter, 0.5f);
    EXPECT_EQ(pane->SetProgressValue(pane->GetShownFraction(), 1), kNoErr);
    EXPECT_EQ(app.passesWithoutInput, passes);
    // No pass ever takes the user's input while an operation runs.
    EXPECT_EQ(app.passesWithInput, 0);
}

TEST_F(ProgressTest, TheTitleDecidesTheWidth)
{
    {
        fCProgress reporter(100, fCString(), 0);
        EXPECT_EQ(Title(), u"Working...");
        EXPECT_EQ(pane->GetRootWidget()->Width(), kProgressMinWidth);
    }
    {
        fCProgress reporter(100, fCString(u"Short"), 0);
        EXPECT_EQ(pane->GetRootWidget()->Width(), kProgressMinWidth);
    }
    {
        fCProgress reporter(100, fCString(u"Merging every visible layer of the painting into one"), 0);
        const int32_t width = pane->GetRootWidget()->Width();
        EXPECT_GT(width, kProgressMinWidth);
        EXPECT_GT(width, Widget(kProgressTitleID)->Width() + 30);
        // The track follows the width; the bar's full length is the track's inside.
        EXPECT_EQ(BarLength(), Widget(kProgressTrackID)->Width() - 6);
        EXPECT_TRUE(Widget(kProgressTrackID)->IsVisible());
    }
}

TEST_F(ProgressTest, ABusyReporterShowsNothing)
{
    fCProgress reporter(100, fCString(u"Loading"), 1);
    EXPECT_FALSE(pane->IsVisible());
    Update(reporter, 0.4f);
    EXPECT_FALSE(pane->IsVisible());
    EXPECT_EQ(app.passesWithoutInput, 0);
}

TEST_F(ProgressTest, ThePaneReachesTheScreenWhileTheWindowsBlitsAreHeldBack)
{
    host.backdrop.SetVisible(1, 0);
    host.backdrop.EnableBlit();
    // The operation holds the window's screen updates back (as loading a tracing
    // picture does): the pane, each percentage and the window once the pane has gone
    // are drawn all the same.
    CBlitLock lock(&host.backdrop);
    int32_t updates = host.backdrop.GetUpdateCount();
    {
        fCProgress reporter(100, fCString(u"Loading"), 0);
        EXPECT_GT(host.backdrop.GetUpdateCount(), updates);
        EXPECT_TRUE(host.backdrop.GetDirtyRegion().GetCount() == 0);
        updates = host.backdrop.GetUpdateCount();
        Update(reporter, 0.9f);
        EXPECT_GT(host.backdrop.GetUpdateCount(), updates);
        EXPECT_TRUE(host.backdrop.GetDirtyRegion().GetCount() == 0);
    }
    EXPECT_FALSE(pane->IsVisible());
    EXPECT_TRUE(host.backdrop.GetDirtyRegion().GetCount() == 0);
    EXPECT_EQ(host.backdrop.GetBlitSuspend(), 1);
}

} // namespace
