#include <gtest/gtest.h>

#include <string>

#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/ShowStandardAlert.h"
#include "platform/Alert.h"
#include "tests/Fennik/Widgets/WidgetTestSupport.h"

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
