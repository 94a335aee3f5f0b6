#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/ShowStandardAlert.h"
#include "platform/Alert.h"
#include "tests/Fennik/Widgets/WidgetTestSupport.h"
#include "tests/support/FailingAllocations.h"

namespace {

// Counts heartbeats and keeps the last message with its point argument.
class ModalWidget : public TestWidget
{
public:
    error OnHeartbeat() override
    {
        ++beats;
        return kNoErr;
    }
    error Broadcast(MessageID id, void*, int64_t arg) override
    {
        lastMessage = id;
        if (id == kMsgModalLButtonOutside)
            lastPoint = *MessageArgPointer<fCPoint>(arg);
        return 0;
    }
    int beats = 0;
    MessageID lastMessage = 0;
    fCPoint lastPoint;
};

class CBackdropTest : public ::testing::Test
{
protected:
    WidgetTestApp app;
};

TEST_F(CBackdropTest, RootTakesEveryEventAndEveryPoint)
{
    CBackdrop root;
    EXPECT_EQ(root.TypeID(), kBackdropTypeID);
    EXPECT_EQ(root.GetEventMask(), 0xFFFFFFFFu);
    fCPoint anywhere(-50, 7000);
    EXPECT_TRUE(root.OpaquePixel(anywhere));
    EXPECT_EQ(root.GetTopModal(), nullptr);
    EXPECT_FALSE(root.IsBlitEnabled());
    root.EnableBlit();
    EXPECT_TRUE(root.IsBlitEnabled());
    root.SetBlitSuspend(3);
    EXPECT_EQ(root.GetBlitSuspend(), 3);
}

TEST_F(CBackdropTest, InvalidationIsClippedToTheRoot)
{
    CBackdrop* root = MakeRoot(100, 50);
    const_cast<CRegion&>(root->GetDirtyRegion()).Clear();
    root->InvalidateRect({200, 0, 300, 10}, 0);
    root->InvalidateRect({10, 10, 10, 40}, 0);
    EXPECT_EQ(root->GetDirtyRegion().GetCount(), 0);
    root->InvalidateRect({90, 40, 120, 80}, 0);
    ASSERT_EQ(root->GetDirtyRegion().GetCount(), 1);
    EXPECT_EQ(root->GetDirtyRegion().GetRect(0), fCRect(90, 40, 100, 50));

    // A child's rectangle climbs clipped; a hidden parent stops it.
    auto* panel = AddAt(root, new TestWidget, {20, 0, 40, 20});
    auto* inner = AddAt(panel, new TestWidget, {0, 0, 10, 10});
    const_cast<CRegion&>(root->GetDirtyRegion()).Clear();
    inner->InvalidateRect({5, 5, 50, 50}, 0);
    EXPECT_EQ(root->GetDirtyRegion().GetBounds(), fCRect(25, 5, 30, 10));
    const_cast<CRegion&>(root->GetDirtyRegion()).Clear();
    panel->SetVisible(0, 0);
    const_cast<CRegion&>(root->GetDirtyRegion()).Clear();
    inner->InvalidateRect({0, 0, 10, 10}, 0);
    EXPECT_EQ(root->GetDirtyRegion().GetCount(), 0);
    delete root;
}

TEST_F(CBackdropTest, ModalWidgetTakesTheInputAlone)
{
    CBackdrop* root = MakeRoot(200, 200);
    auto* below = new ModalWidget;
    AddAt(root, below, {0, 0, 200, 200});
    below->SetEventMask(0xFFFFFFFF, 0);
    auto* holder = AddAt(root, new TestWidget, {50, 60, 150, 160});
    holder->SetEventMask(0xFFFFFFFF, 0);
    auto* modal = new ModalWidget;
    AddAt(holder, modal, {10, 10, 40, 40});
    modal->SetEventMask(0xFFFFFFFF, 0);

    EXPECT_EQ(root->PushModal(modal), kNoErr);
    EXPECT_EQ(root->GetTopModal(), modal);
    root->DispatchHeartbeat();
    EXPECT_EQ(modal->beats, 1);
    EXPECT_EQ(below->beats, 0);

    // A click outside the modal widget reaches it as a message with the point in its parent's coordinates.
    CWidget* out = nullptr;
    fCPoint click(5, 5);
    EXPECT_EQ(root->DispatchLButtonDown(out, click), kNoErr);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(modal->lastMessage, kMsgModalLButtonOutside);
    EXPECT_EQ(modal->lastPoint, fCPoint(-45, -55));
    EXPECT_EQ(below->lastMessage, 0u);

    // Messages go to the top widget as well.
    root->DispatchMessage(0xFF001000, nullptr, 0);
    EXPECT_EQ(modal->lastMessage, 0xFF001000u);
    EXPECT_EQ(below->lastMessage, 0u);

    root->PopModal();
    EXPECT_EQ(root->PushModalPassHeartbeat(modal), kNoErr);
    root->PassHeartbeat();
    EXPECT_EQ(modal->beats, 2);
    EXPECT_EQ(below->beats, 1);

    // A modal widget that leaves the tree leaves the stack.
    holder->DeleteChild(modal, 0);
    EXPECT_EQ(root->GetTopModal(), nullptr);
    root->PopModal(); // empty: nothing
    delete root;
}

namespace {

// Notes which widget took a press or a move, and where.
std::vector<std::string> gPointer;

error NotePointer(void* name, CWidget* widget, CWidget*& out, fCPoint& point)
{
    gPointer.push_back(std::string(static_cast<const char*>(name)) + " " + std::to_string(point.x) + " " +
                       std::to_string(point.y));
    out = widget;
    return kNoErr;
}

} // namespace

// A capture takes the pointer and nothing else: presses and moves go to it alone (a
// press outside it is not told to it), keys and the heartbeat still reach the modal
// widget under it, and releasing it leaves that entry. The widget under the pointer
// is noted from the whole tree at every event, whatever holds the pointer.
TEST_F(CBackdropTest, CaptureTakesThePointerOnly)
{
    gPointer.clear();
    CBackdrop* root = MakeRoot(200, 200);
    auto* modal = new ModalWidget;
    AddAt(root, modal, {100, 0, 200, 50});
    modal->SetEventMask(0xFFFFFFFF, 0);
    CWidget* pane = AddAt(root, new TestWidget("pane"), {100, 100, 200, 200});
    pane->SetOpaqueThreshold(1);
    CWidget* view = AddAt(root, new TestWidget("view"), {10, 10, 60, 60});
    view->SetOpaqueThreshold(1);
    for (CWidget* w : {pane, view}) {
        w->SetLButtonDownProc(&NotePointer, const_cast<char*>(w == pane ? "pane" : "view"));
        w->SetMouseMoveProc(&NotePointer, const_cast<char*>(w == pane ? "pane" : "view"));
    }

    ASSERT_EQ(root->PushModalPassHeartbeat(modal), kNoErr);
    ASSERT_EQ(root->PushCapture(view), kNoErr);
    EXPECT_EQ(root->GetTopModal(), view);
    CWidget* out = nullptr;
    fCPoint press(150, 150), move(20, 30);
    EXPECT_EQ(root->DispatchLButtonDown(out, press), kNoErr);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(root->GetWidgetUnderMouse(), pane);
    EXPECT_EQ(root->DispatchMouseMove(out, move), kNoErr);
    EXPECT_EQ(out, view);
    EXPECT_EQ(root->GetWidgetUnderMouse(), view);
    EXPECT_EQ(gPointer, std::vector<std::string>{"view 10 20"});
    EXPECT_EQ(modal->lastMessage, 0u);
    // Keys, messages and the heartbeat pass the capture by.
    root->DispatchMessage(0xFF001000, nullptr, 0);
    EXPECT_EQ(modal->lastMessage, 0xFF001000u);
    root->PassHeartbeat();
    EXPECT_EQ(modal->beats, 1);

    // A modal pushed during the capture stays when the capture is released.
    ASSERT_EQ(root->PushModal(pane), kNoErr);
    root->PopCapture();
    EXPECT_EQ(root->GetTopModal(), pane);
    root->PopModal();
    EXPECT_EQ(root->GetTopModal(), modal);
    root->PopCapture(); // none left: nothing
    EXPECT_EQ(root->GetTopModal(), modal);

    // A stack that cannot grow refuses the capture and stays as it was.
    {
        CBackdrop empty;
        {
            FailingAllocations failing;
            EXPECT_EQ(empty.PushCapture(view), kErrOutOfMemory);
        }
        EXPECT_EQ(empty.GetTopModal(), nullptr);
    }
    // A captured widget that leaves the tree takes its entry and the record with it.
    ASSERT_EQ(root->PushCapture(view), kNoErr);
    root->DeleteChild(view, 0);
    EXPECT_EQ(root->GetTopModal(), modal);
    EXPECT_EQ(root->GetWidgetUnderMouse(), nullptr);
    delete root;
}

TEST_F(CBackdropTest, ImageWidgetDefaultsAndOwnership)
{
    CImWidget w;
    EXPECT_EQ(w.TypeID(), kImWidgetTypeID);
    EXPECT_EQ(w.GetColour(), CPixel(0xFFFFFFFF));
    EXPECT_EQ(w.GetBlendMode(), 0);
    EXPECT_EQ(w.Image(), nullptr);
    EXPECT_EQ(w.ImageList(), nullptr);
    EXPECT_EQ(w.ImageIndex(), 0);
    EXPECT_EQ(w.Compressed(), 0);
    w.SetStretchImageOnSet(1);
    EXPECT_EQ(w.StretchImageOnSet(), 1);
    EXPECT_EQ(w.SetSize(fCPoint(12, 34), 0), kNoErr);
    EXPECT_EQ(w.GetRect(), fCRect(0, 0, 12, 34));
}

TEST_F(CBackdropTest, StandardAlertShowsTheTitleAsItsMessage)
{
    struct Shown
    {
        std::u16string title, text;
    } shown;
    platform::SetAlertHook(
        [](std::u16string_view title, std::u16string_view text, void* user) {
            *static_cast<Shown*>(user) = {std::u16string(title), std::u16string(text)};
        },
        &shown);
    EXPECT_EQ(ShowStandardAlert(fCString("details"), fCString("Heading")), kNoErr);
    platform::SetAlertHook(nullptr, nullptr);
    EXPECT_EQ(shown.title, u"Heading");
    EXPECT_EQ(shown.text, u"details");
}

} // namespace
