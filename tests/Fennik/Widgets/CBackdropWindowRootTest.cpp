#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Fennik/App/CAppWindow.h"
#include "Fennik/Widgets/CBackdrop.h"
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
