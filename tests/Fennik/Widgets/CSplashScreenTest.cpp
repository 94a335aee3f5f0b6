#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Fennik/Widgets/CCoWidget.h"
#include "Fennik/Widgets/CSplashScreen.h"
#include "tests/Fennik/App/AppTestSupport.h"
#include "tests/Fennik/Widgets/WidgetTestSupport.h"
#include "tests/support/CapturedAlerts.h"

namespace {

fCRect gArea(0, 0, 1024, 768);

fCRect InjectedArea()
{
    return gArea;
}

// Every test gets the injected screen area and no failing step, and gives both back.
struct SplashScope
{
    explicit SplashScope(const fCRect& area = fCRect(0, 0, 1024, 768))
    {
        gArea = area;
        CSplashScreen::SetScreenAreaSource(&InjectedArea);
    }
    ~SplashScope()
    {
        CSplashScreen::SetScreenAreaSource(nullptr);
        CSplashScreen::SetFailingStep(0);
    }
};

// A content widget that tells when it is deleted, centred with a fixed size.
struct Content : TestWidget
{
    explicit Content(bool* gone, int32_t width = 400, int32_t height = 300)
        : TestWidget("content"), mGone(gone)
    {
        WidgetLayoutInfo& info = GetLayoutInfo();
        info.width = float(width);
        info.height = float(height);
        info.xCentred = info.yCentred = 1;
    }
    ~Content() override
    {
        if (mGone)
            *mGone = true;
    }
    bool* mGone;
};

std::vector<int32_t> gKeys;

error TakeKey(void*, CWidget* widget, CWidget*& out, int32_t key)
{
    gKeys.push_back(key);
    out = widget;
    return kNoErr;
}

} // namespace

// The window's place is the layout applied to the screen area, moved by its corner.
TEST(CSplashScreen, ComputeWindowRectLaysTheContentOutOnTheScreenArea)
{
    struct Case
    {
        fCRect area;
        WidgetLayoutInfo layout;
        fCRect expected;
    };
    WidgetLayoutInfo centred;
    centred.width = 400;
    centred.height = 300;
    centred.xCentred = centred.yCentred = 1;
    WidgetLayoutInfo corner; // half the width, anchored 10 pixels from the right edge
    corner.width = 0.5f;
    corner.widthRelative = 1;
    corner.height = 100;
    corner.x = 10;
    corner.xFromFarEdge = corner.xAtRightEdge = 1;
    corner.y = 20;
    WidgetLayoutInfo negative;
    negative.width = -5;
    negative.height = 50;
    const Case cases[] = {
        {fCRect(0, 0, 1024, 768), centred, fCRect(312, 234, 712, 534)},
        {fCRect(0, 24, 1024, 792), centred, fCRect(312, 258, 712, 558)},
        {fCRect(1024, 768, 0, 0), centred, fCRect(312, 234, 712, 534)}, // corners reversed
        {fCRect(100, 0, 1124, 768), corner, fCRect(602, 20, 1114, 120)},
        {fCRect(0, 0, 1024, 768), negative, fCRect(0, 0, 0, 50)},
    };
    SplashScope scope;
    for (const Case& c : cases) {
        gArea = c.area;
        fCRect out;
        CSplashScreen::ComputeWindowRect(out, nullptr, &c.layout);
        EXPECT_EQ(out, c.expected) << c.expected.left << "," << c.expected.top;
    }
    // Without a layout, the widget's own.
    gArea = fCRect(0, 0, 1024, 768);
    Content content(nullptr);
    fCRect out;
    CSplashScreen::ComputeWindowRect(out, &content, nullptr);
    EXPECT_EQ(out, fCRect(312, 234, 712, 534));
}

// Open builds the window at the computed place with the splash as its root and the
// content as its only child, drawn on opaque black; CloseWindow takes all of it away.
TEST(CSplashScreen, OpenShowsTheContentOnOpaqueBlackAndCloseEndsIt)
{
    WidgetTestApp app;
    PlatformApp platformApp;
    SplashScope scope(fCRect(0, 0, 1024, 768));
    for (int32_t opaque : {1, 0}) {
        bool gone = false;
        auto* content = new Content(&gone);
        AddColour(content, fCRect(10, 10, 50, 40), 0xFF20A040);
        app.heartbeat = 1;
        CSplashScreen* splash = CSplashScreen::Open(content, nullptr, nullptr, opaque, 1);
        ASSERT_NE(splash, nullptr);
        CSplashWindow* window = splash->GetWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->GetRootWidget(), static_cast<fCWindowRoot*>(splash));
        EXPECT_EQ(content->GetParent(), splash);
        EXPECT_EQ(splash->Width(), 400);
        EXPECT_EQ(splash->Height(), 300);
        EXPECT_EQ(window->GetWindowRect(), fCRect(312, 234, 712, 534));
        EXPECT_TRUE(window->GetPlatformWindow()->IsVisible());
        EXPECT_EQ(window->WindowTitle(), fCString("Splash Screen"));
        // Drawn at once: nothing left dirty, the content over the background.
        EXPECT_EQ(splash->GetDirtyRegion().GetCount(), 0);
        EXPECT_EQ(uint32_t(splash->GetPixel(fCPoint(20, 20))), 0xFF20A040u);
        EXPECT_EQ(uint32_t(splash->GetPixel(fCPoint(200, 200))), opaque ? 0xFF000000u : 0xFF303050u);
        // The heartbeat stays suspended until the application resumes it.
        EXPECT_EQ(app.heartbeat, 0);

        EXPECT_EQ(splash->CloseWindow(), kNoErr);
        EXPECT_TRUE(gone);
    }
}

TEST(CSplashScreen, ShowAndCloseWithoutAWindowDoNothing)
{
    CSplashScreen splash;
    EXPECT_EQ(splash.ShowWindow(1), kNoErr);
    EXPECT_EQ(splash.CloseWindow(), kNoErr);
    EXPECT_EQ(splash.GetWindow(), nullptr);
}

// Keys reach the splash's focused widget and nothing else; the window's own keys and
// its size changes leave the splash as it is.
TEST(CSplashScreen, KeysGoToTheFocusWidgetAndTheRootKeepsItsSize)
{
    WidgetTestApp app;
    PlatformApp platformApp;
    SplashScope scope;
    gKeys.clear();
    auto* content = new Content(nullptr);
    content->SetEventMask(0x11, 0); // keys pass on to its children
    CWidget* field = AddAt(content, new TestWidget("field"), fCRect(10, 10, 60, 30));
    field->SetKeyDownProc(&TakeKey, nullptr);
    field->SetEventMask(0x11, 0);
    CSplashScreen* splash = CSplashScreen::Open(content, "Title", nullptr, 1, 1);
    ASSERT_NE(splash, nullptr);
    CSplashWindow* window = splash->GetWindow();
    field->SetFocus(0);

    app.heartbeat = 1;
    for (int32_t key : {int32_t('a'), kKeyF7, kKeyF8, kKeyF11})
        window->OnKeyDown(key);
    EXPECT_EQ(gKeys, (std::vector<int32_t>{'a', kKeyF7, kKeyF8, kKeyF11}));
    // Taken or not, the window keys act on nothing: an untaken F11 leaves the
    // heartbeat and F7 the window's size.
    field->SetKeyDownProc(nullptr, nullptr);
    window->OnKeyDown(kKeyF11);
    window->OnKeyDown(kKeyF7);
    EXPECT_EQ(app.heartbeat, 1);
    EXPECT_EQ(window->GetWindowRect(), fCRect(312, 234, 712, 534));

    window->OnSize(800, 600);
    EXPECT_EQ(splash->Width(), 400);
    EXPECT_EQ(splash->Height(), 300);
    splash->CloseWindow();
}

// Without a platform window the failure is reported and the heartbeat runs on; a
// failure at any step leaves the content the caller's and nothing else behind (the
// sanitizer sees a leak or a dangling root).
TEST(CSplashScreen, AFailedOpenLeavesNothingAndTheHeartbeatRunning)
{
    WidgetTestApp app;
    SplashScope scope;
    bool gone = false;
    Content content(&gone);
    {
        CapturedAlerts alerts;
        app.heartbeat = 1;
        EXPECT_EQ(CSplashScreen::Open(&content, nullptr, nullptr, 1, 1), nullptr);
        EXPECT_EQ(alerts.count, 1);
        EXPECT_TRUE(alerts.Saw(u"CMacWindow MakeWindow failed."));
        EXPECT_EQ(app.heartbeat, 1);
        EXPECT_EQ(content.GetParent(), nullptr);
    }
    PlatformApp platformApp;
    for (int32_t step = 2; step <= 6; ++step) {
        CapturedAlerts alerts;
        CSplashScreen::SetFailingStep(step);
        app.heartbeat = 1;
        EXPECT_EQ(CSplashScreen::Open(&content, nullptr, nullptr, 1, 1), nullptr) << step;
        EXPECT_EQ(app.heartbeat, 1) << step;
        EXPECT_EQ(content.GetParent(), nullptr) << step;
        EXPECT_FALSE(gone) << step;
        EXPECT_EQ(alerts.count, 0) << step;
    }
}
