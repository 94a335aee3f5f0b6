#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Fennik/App/CAppWindow.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "tests/Fennik/App/AppTestSupport.h"
#include "tests/Fennik/Widgets/WidgetTestSupport.h"

namespace {

std::vector<std::string> gSeen;

error NotePress(void*, CWidget*, CWidget*& out, fCPoint& point)
{
    gSeen.push_back("press " + std::to_string(point.x) + " " + std::to_string(point.y));
    out = nullptr;
    return kNoErr;
}

error TakeKey(void*, CWidget* widget, CWidget*& out, int32_t key)
{
    gSeen.push_back("key " + std::to_string(key));
    out = widget;
    return kNoErr;
}

} // namespace

// A window holds a CBackdrop as its root through fCWindowRoot: input, size and the
// focus widget go through the backdrop's own operations.
TEST(CBackdropWindowRoot, AWindowDrivesItsBackdrop)
{
    gSeen.clear();
    WidgetTestApp app;
    CAppWindow window;
    CBackdrop* root = MakeRoot(200, 100);
    CWidget* child = AddAt(root, new TestWidget("child"), fCRect(10, 10, 60, 50));
    child->SetLButtonDownProc(&NotePress, nullptr);
    child->SetKeyDownProc(&TakeKey, nullptr);
    child->SetEventMask(0x11, 0);
    child->SetOpaqueThreshold(1); // a plain widget covers its rectangle

    window.SetRootWidget(root, 0);
    EXPECT_EQ(root->GetRootWindow(), &window);
    fCWindowRoot* asRoot = root;
    EXPECT_EQ(asRoot->GetRootWidth(), 200);
    EXPECT_EQ(asRoot->GetCommandTarget(), static_cast<fCCmdTarget*>(root));

    window.OnLButtonDown(fCPoint(20, 30));
    EXPECT_EQ(gSeen, (std::vector<std::string>{"press 10 20"}));

    // The focused widget takes keys and receives the edit commands.
    child->SetFocus(0);
    EXPECT_EQ(asRoot->GetFocusTarget(), static_cast<fCCmdTarget*>(child));
    int32_t taken = 0;
    EXPECT_EQ(asRoot->RootKeyDown(-242, taken), kNoErr);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(gSeen.back(), "key -242");

    // The window's size reaches the backdrop.
    window.OnSize(300, 150);
    EXPECT_EQ(root->Width(), 300);
    EXPECT_EQ(root->Height(), 150);
    window.OnSize(7, 10); // too narrow: ignored
    EXPECT_EQ(root->Width(), 300);

    // Releasing the root deletes the backdrop and its tree.
    window.ReleaseRootWidget();
    EXPECT_EQ(window.GetRootWidget(), nullptr);
}

// A changed size-box flag asks the window to take the backdrop's screen rectangle
// with the flag, and answers what the window answers; an unchanged one asks nothing.
TEST(CBackdropWindowRoot, SizeBoxAsksTheWindowForTheBackdropsRectangle)
{
    struct CRectWindow : CAppWindow
    {
        error SetWindowRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t flag) override
        {
            asked.push_back({x, y, w, h, flag});
            return answer;
        }
        std::vector<std::vector<int32_t>> asked;
        error answer = kNoErr;
    };
    WidgetTestApp app;
    CRectWindow window;
    CBackdrop* root = MakeRoot(240, 120);
    window.SetRootWidget(root, 0);
    fCPoint origin(0, 0);
    root->LocalToScreen(origin);
    EXPECT_EQ(root->SetSizeBox(1), kNoErr);
    EXPECT_TRUE(window.asked.empty());
    window.answer = kErrBadParam;
    EXPECT_EQ(root->SetSizeBox(0), kErrBadParam);
    EXPECT_EQ(root->GetSizeBox(), 0);
    EXPECT_EQ(window.asked, (std::vector<std::vector<int32_t>>{{origin.x, origin.y, 240, 120, 0}}));
    window.ReleaseRootWidget();
}

namespace {

// Windows made without a root widget take the default root maker's; the maker is
// forgotten again at the end.
struct RootMakerScope
{
    explicit RootMakerScope(CWindowBase::RootMaker maker = nullptr)
    {
        if (maker)
            CWindowBase::SetDefaultRootMaker(maker);
        else
            CBackdropWindowRoot::MakeBackdropTheDefaultRoot();
    }
    ~RootMakerScope() { CWindowBase::SetDefaultRootMaker(nullptr); }
};

} // namespace

// A real (off-screen) window with a backdrop root: the backdrop's update reaches the
// screen through the window, and a change repaints its own rectangle and nothing else.
TEST(CBackdropWindowRoot, OnlyTheDirtyRectangleReachesTheScreen)
{
    PlatformApp platformApp;
    WidgetTestApp app;
    auto* window = new CAppWindow;
    auto* root = new CBackdrop;
    root->SetBackgroundColour(CPixel(0xFF204060u), 0);
    CCoWidget* left = AddColour(root, fCRect(20, 10, 50, 30), 0xFFE03020u);
    CCoWidget* right = AddColour(root, fCRect(60, 40, 80, 60), 0xFF20C040u);
    window->SetRootWidget(root, 0);
    ASSERT_EQ(window->MakeWindow(0, fCRPoint(120, 80), fCRPoint(0, 0), fCString(u"Backdrop")), 1);
    EXPECT_EQ(root->Width(), 120);
    EXPECT_EQ(root->Height(), 80);
    root->EnableBlit();
    window->Show(1);
    platform::Window* platformWindow = window->GetPlatformWindow();
    ASSERT_FALSE(Settle(*platformWindow).empty());

    ScreenGrab shown(*platformWindow);
    ASSERT_EQ(shown.width, 120);
    ASSERT_EQ(shown.height, 80);
    EXPECT_EQ(shown(0, 0), 0xFF204060u);
    EXPECT_EQ(shown(25, 15), 0xFFE03020u);
    EXPECT_EQ(shown(70, 50), 0xFF20C040u);

    // A changed widget: its rectangle alone is blitted and repainted.
    left->SetColour(CPixel(0xFF3050F0u), 1);
    std::vector<platform::Rect> painted = Settle(*platformWindow);
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0].left, 20);
    EXPECT_EQ(painted[0].top, 10);
    EXPECT_EQ(painted[0].right, 50);
    EXPECT_EQ(painted[0].bottom, 30);
    shown = ScreenGrab(*platformWindow);
    EXPECT_EQ(shown(20, 10), 0xFF3050F0u);
    EXPECT_EQ(shown(49, 29), 0xFF3050F0u);
    EXPECT_EQ(shown(50, 29), 0xFF204060u);
    EXPECT_EQ(shown(70, 50), 0xFF20C040u);

    // A change without an update waits in the dirty region; the next update shows it.
    right->SetColour(CPixel(0xFFF0F0F0u), 0);
    EXPECT_TRUE(Settle(*platformWindow).empty());
    EXPECT_EQ(ScreenGrab(*platformWindow)(70, 50), 0xFF20C040u);
    root->Update();
    painted = Settle(*platformWindow);
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0].left, 60);
    EXPECT_EQ(painted[0].bottom, 60);
    shown = ScreenGrab(*platformWindow);
    EXPECT_EQ(shown(70, 50), 0xFFF0F0F0u);
    KeepScreenshot("backdrop_update", shown);
    window->Close();
}

// Without a root of its own a window takes a plain backdrop, sized to its content;
// a maker that makes none leaves the window object to its caller.
TEST(CBackdropWindowRoot, AWindowWithoutARootTakesAPlainBackdrop)
{
    PlatformApp platformApp;
    WidgetTestApp app;
    {
        RootMakerScope backdrops;
        auto* window = new CAppWindow;
        ASSERT_EQ(window->MakeWindow(0, fCRPoint(64, 48), fCRPoint(0, 0), fCString(u"Plain")), 1);
        auto* root = dynamic_cast<CBackdrop*>(window->GetRootWidget());
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->GetRootWindow(), window);
        EXPECT_EQ(root->Width(), 64);
        EXPECT_EQ(root->Height(), 48);
        ASSERT_NE(root->GetBackingImage(), nullptr);
        window->Close();
    }
    {
        RootMakerScope none([]() -> fCWindowRoot* { return nullptr; });
        auto* window = new CAppWindow;
        EXPECT_EQ(window->MakeWindow(64, 48, fCString(u"None")), 0);
        EXPECT_FALSE(window->HasPlatformWindow());
        EXPECT_EQ(window->GetRootWidget(), nullptr);
        window->Close();
    }
}
