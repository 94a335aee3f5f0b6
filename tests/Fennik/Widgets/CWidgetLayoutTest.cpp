/*
 * Checks how a widget's pixel rectangle is worked out from its WidgetLayoutInfo and its parent's
 * size, and what a changed rectangle sets off. Fields written through GetLayoutInfo do nothing by
 * themselves; AddChild or a later RecalcLayout turns them into a rectangle, and LayOut runs one
 * child through that path for the table tests. The other tests start from a placed widget and
 * follow the consequences: the notices, the coordinates summed through the parents, the hit tests,
 * and the dirty region and copy requests gathered at the root.
 */
#include <gtest/gtest.h>

#include "tests/Fennik/Widgets/WidgetTestSupport.h"

namespace {

// A widget that counts its size and layout notices.
class CountingWidget : public TestWidget
{
public:
    error OnSize() override
    {
        ++sizes;
        return kNoErr;
    }
    error OnRectChanged() override
    {
        ++changes;
        return kNoErr;
    }
    int sizes = 0;
    int changes = 0;
};

// Lays out a child with the given parameters in a parent of the given size.
fCRect LayOut(int32_t parentWidth, int32_t parentHeight, const WidgetLayoutInfo& info,
              int32_t stayInParent = 0)
{
    // The rectangle is copied out before the parent goes out of scope and takes the child with it.
    // The fields and the stay-in-parent flag are set first, so the layout run by AddChild already
    // sees them.
    CWidget parent;
    parent.SetSize(parentWidth, parentHeight, 0);
    auto* child = new TestWidget;
    child->GetLayoutInfo() = info;
    child->SetStayInParent(stayInParent);
    parent.AddChild(child, 0);
    return child->GetRect();
}

// Across, the width is 0.5 * 200 = 100 and centring gives (200 - 100) / 2 = 50, so 50 to 150.
// Down, y counts from the far edge, 100 - 10 = 90, and yAtBottomEdge makes that the bottom, so the
// top is 90 - 20 = 70.
TEST(CWidgetLayout, TheWorkedExample)
{
    WidgetLayoutInfo info;
    info.widthRelative = 1;
    info.width = 0.5f;
    info.height = 20;
    info.xCentred = 1;
    info.y = 10;
    info.yFromFarEdge = 1;
    info.yAtBottomEdge = 1;
    EXPECT_EQ(LayOut(200, 100, info), fCRect(50, 70, 150, 90));
}

TEST(CWidgetLayout, ModesAndRounding)
{
    struct Case
    {
        const char* what;
        int32_t parentWidth;
        WidgetLayoutInfo info;
        int32_t left, right;
    };
    auto with = [](auto set) {
        WidgetLayoutInfo info;
        info.height = 1;
        set(info);
        return info;
    };
    // Some sums behind the edges: an inset width is 200 - 30 = 170; centring gives (101 - 40) / 2
    // = 30.5, so 31; a far edge puts x at 100 - 10 = 90 and may run past the parent. Widths below
    // 0, such as 100 - 150, become 0. The right edge is held to the same limit as the left, so two
    // huge values leave no width.
    const Case cases[] = {
        {"inset", 200, with([](auto& i) { i.widthInset = 1, i.width = 30; }), 0, 170},
        {"inset beats relative", 200, with([](auto& i) { i.widthInset = i.widthRelative = 1, i.width = 30; }),
         0, 170},
        {"centred rounds half up", 101, with([](auto& i) { i.width = 40, i.xCentred = 1; }), 31, 71},
        {"relative 2.5 rounds to 3", 10, with([](auto& i) { i.xRelative = 1, i.x = 0.25f; }), 3, 3},
        {"relative -2.5 rounds to -3", 10, with([](auto& i) { i.xRelative = 1, i.x = -0.25f; }), -3, -3},
        {"0.49 rounds to 0", 10, with([](auto& i) { i.x = 0.49f; }), 0, 0},
        {"-0.49 rounds to 0", 10, with([](auto& i) { i.x = -0.49f; }), 0, 0},
        // The addition of 0.5 is rounded to single precision.
        {"single precision", 10, with([](auto& i) { i.x = 0.49999997f; }), 1, 1},
        {"negative width", 100, with([](auto& i) { i.width = -5; }), 0, 0},
        {"inset beyond the parent", 100, with([](auto& i) { i.widthInset = 1, i.width = 150; }), 0, 0},
        {"far edge", 100, with([](auto& i) { i.x = 10, i.width = 20, i.xFromFarEdge = 1; }), 90, 110},
        {"right edge", 100, with([](auto& i) { i.x = 50, i.width = 20, i.xAtRightEdge = 1; }), 30, 50},
        {"huge values saturate", 100, with([](auto& i) { i.x = 1e30f, i.width = 1e30f; }), 0x3FFFFFFF,
         0x3FFFFFFF},
        {"NaN is 0", 100, with([](auto& i) { i.x = __builtin_nanf(""), i.width = 5; }), 0, 5},
    };
    for (const Case& c : cases) {
        fCRect r = LayOut(c.parentWidth, 50, c.info);
        EXPECT_EQ(r.left, c.left) << c.what;
        EXPECT_EQ(r.right, c.right) << c.what;
    }
}

TEST(CWidgetLayout, StayInParentShiftsAndNeverShrinks)
{
    struct Case
    {
        int32_t x, width, left;
    };
    // 90 + 30 overhangs by 20, so 90 becomes 70. An axis gets one correction at most: {-5, 150}
    // stops at 0 although its right edge still overhangs, while {0, 150} has no negative left edge
    // and is pulled to 100 - 150 = -50.
    const Case cases[] = {{90, 30, 70}, {-5, 30, 0}, {0, 150, -50}, {-5, 150, 0}, {10, 20, 10}};
    for (const Case& c : cases) {
        WidgetLayoutInfo info;
        info.x = float(c.x);
        info.width = float(c.width);
        info.height = 10;
        fCRect r = LayOut(100, 100, info, 1);
        EXPECT_EQ(r.left, c.left) << c.x << " " << c.width;
        EXPECT_EQ(r.Width(), c.width);
    }
    // A centred axis is never shifted.
    WidgetLayoutInfo centred;
    centred.width = 150;
    centred.xCentred = 1;
    EXPECT_EQ(LayOut(100, 100, centred, 1).left, -25);
}

TEST(CWidgetLayout, RootIsPlacedInPixelsOnly)
{
    CWidget root;
    root.SetPosition(3, 4, 0);
    root.SetSize(10, 20, 0);
    EXPECT_EQ(root.GetRect(), fCRect(3, 4, 13, 24));
    // A root has no parent size for a fraction to apply to. RecalcLayout succeeds but leaves the
    // rectangle alone; even read as pixels, 0.5 would have moved the left edge to 1.
    root.GetLayoutInfo().xRelative = 1;
    root.GetLayoutInfo().x = 0.5f;
    EXPECT_EQ(root.RecalcLayout(0), kNoErr);
    EXPECT_EQ(root.GetRect(), fCRect(3, 4, 13, 24));
}

TEST(CWidgetLayout, SizeChangesReachTheChildrenAndMovesDoNot)
{
    CWidget parent;
    parent.SetSize(100, 100, 0);
    auto* child = new CountingWidget;
    child->GetLayoutInfo().widthRelative = 1;
    child->GetLayoutInfo().width = 0.5f;
    child->GetLayoutInfo().height = 10;
    parent.AddChild(child, 0);
    EXPECT_EQ(child->GetRect(), fCRect(0, 0, 50, 10));
    EXPECT_EQ(child->sizes, 1);

    parent.SetSize(60, 100, 0);
    EXPECT_EQ(child->GetRect(), fCRect(0, 0, 30, 10));
    EXPECT_EQ(child->sizes, 2);
    EXPECT_EQ(child->changes, 2);

    // A move alone does not tell OnSize; the same rectangle tells nothing.
    child->SetPosition(5, 5, 0);
    EXPECT_EQ(child->sizes, 2);
    EXPECT_EQ(child->changes, 3);
    EXPECT_EQ(child->GetRect(), fCRect(5, 5, 35, 15));
    child->RecalcLayout(0);
    EXPECT_EQ(child->changes, 3);

    // The same size again lays nothing out anew but still invalidates the widget.
    CBackdrop* root = MakeRoot(50, 50);
    auto* same = new CountingWidget;
    AddAt(root, same, {0, 0, 10, 10});
    const int sizesBefore = same->sizes;
    // Cleared so that the bounds below come from SetSize alone. The getter returns a const region,
    // hence the cast.
    const_cast<CRegion&>(root->GetDirtyRegion()).Clear();
    same->SetSize(10, 10, 0);
    EXPECT_EQ(same->sizes, sizesBefore);
    EXPECT_EQ(root->GetDirtyRegion().GetBounds(), fCRect(0, 0, 10, 10));
    delete root;

    // SetWidth keeps the height's mode; SetSize clears both.
    child->GetLayoutInfo().heightRelative = 1;
    child->GetLayoutInfo().height = 0.5f;
    child->SetWidth(20, 0);
    // The parent is now 60 by 100, so the relative height is 0.5 * 100 = 50 and the bottom 5 + 50
    // = 55.
    EXPECT_EQ(child->GetRect(), fCRect(5, 5, 25, 55));
    child->SetSize(fCPoint(8, 9), 0);
    EXPECT_EQ(child->GetRect(), fCRect(5, 5, 13, 14));
    EXPECT_FALSE(child->GetLayoutInfo().heightRelative);
}

TEST(CWidgetLayout, OffsetPositionPlacesACentredWidgetInPixels)
{
    CWidget parent;
    parent.SetSize(200, 100, 0);
    auto* child = new TestWidget;
    child->GetLayoutInfo().width = 100;
    child->GetLayoutInfo().xCentred = 1;
    parent.AddChild(child, 0);
    EXPECT_EQ(child->GetRect().left, 50);
    // The offset starts from the placed left edge, 50 + 5 = 55, not from the stored x. Centring
    // has to be cleared with it, or the next layout would put the widget back at 50.
    child->OffsetPosition(5, 0, 0);
    EXPECT_EQ(child->GetLayoutInfo().x, 55.0f);
    EXPECT_FALSE(child->GetLayoutInfo().xCentred);
    EXPECT_EQ(child->GetRect().left, 55);
}

TEST(CWidgetLayout, CoordinatesConvertThroughTheParents)
{
    CBackdrop* root = MakeRoot(300, 300);
    root->SetPosition(1000, 1000, 0); // a root's own position never counts
    auto* mid = AddAt(root, new TestWidget, {10, 20, 200, 200});
    auto* leaf = AddAt(mid, new TestWidget, {5, 6, 50, 50});
    // Up from the leaf, (1, 1) + (5, 6) + (10, 20) = (16, 27); going down subtracts the same. The
    // screen conversions leave out the root's position too, so here they agree with the root ones.
    fCPoint p(1, 1);
    leaf->LocalToRoot(p);
    EXPECT_EQ(p, fCPoint(16, 27));
    leaf->RootToLocal(p);
    EXPECT_EQ(p, fCPoint(1, 1));
    fCRect r(0, 0, 2, 2);
    leaf->LocalToParent(r);
    EXPECT_EQ(r, fCRect(5, 6, 7, 8));
    leaf->ParentToLocal(r);
    leaf->LocalToScreen(r);
    EXPECT_EQ(r, fCRect(15, 26, 17, 28));
    leaf->ScreenToLocal(r);
    EXPECT_EQ(r, fCRect(0, 0, 2, 2));
    delete root;
}

TEST(CWidgetLayout, HitTestsCountTheEdgesAndSkipPlainWidgets)
{
    CWidget root;
    root.SetSize(100, 100, 0);
    root.SetVisible(1, 0);
    auto* plain = new CWidget;
    AddAt(&root, plain, {10, 10, 60, 60});
    plain->SetVisible(1, 0);
    auto* solid = AddAt(plain, new TestWidget, {0, 0, 20, 20});
    // The threshold sets the two widgets apart: plain keeps the default 0 and is passed over,
    // though its children are still searched.
    solid->SetOpaqueThreshold(1);

    CWidget* found = nullptr;
    fCPoint edge(30, 30); // the solid child's bottom-right corner in root coordinates
    root.FindWidgetAtPoint(found, edge);
    EXPECT_EQ(found, solid);
    found = nullptr;
    fCPoint plainOnly(50, 50);
    root.FindWidgetAtPoint(found, plainOnly);
    EXPECT_EQ(found, nullptr);

    fCPoint local(20, 20);
    EXPECT_EQ(plain->GetWidgetAt(local), solid);
    // Hiding a widget takes its children out of the search as well.
    plain->SetVisible(0, 0);
    EXPECT_EQ(plain->GetWidgetAt(local), nullptr);
}

TEST(CWidgetLayout, MovingAVisibleWidgetInvalidatesTheOldAndNewPlace)
{
    CBackdrop* root = MakeRoot(100, 100);
    auto* w = AddAt(root, new TestWidget, {10, 10, 20, 20});
    const_cast<CRegion&>(root->GetDirtyRegion()).Clear();
    w->SetPosition(50, 50, 0);
    CRegion expected;
    expected.AddRect({10, 10, 20, 20});
    expected.AddRect({50, 50, 60, 60});
    CRegion dirty;
    // SubtractRegion changes its region, so it works on a copy. An empty remainder shows that
    // nothing outside the two places is dirty, so the gap between them is not redrawn; the bounds
    // show that both places were reached.
    dirty.CopyFrom(root->GetDirtyRegion());
    dirty.SubtractRegion(expected);
    EXPECT_EQ(dirty.GetCount(), 0);
    EXPECT_EQ(root->GetDirtyRegion().GetBounds(), fCRect(10, 10, 60, 60));
    delete root;
}

TEST(CWidgetLayout, BlitOnMoveCopiesWhatNothingHides)
{
    CBackdrop* root = MakeRoot(100, 100);
    auto* w = AddAt(root, new TestWidget, {10, 10, 30, 30});
    w->SetBlitOnMove(1);
    const_cast<CRegion&>(root->GetDirtyRegion()).Clear();
    // The copy fills 15 to 35, which leaves 10 to 15 uncovered.
    w->SetPosition(15, 10, 0);
    ASSERT_EQ(root->GetCopyRequests().count, 1);
    EXPECT_EQ(root->GetCopyRequests()[0].rect, fCRect(10, 10, 30, 30));
    EXPECT_EQ(root->GetCopyRequests()[0].offset, fCPoint(5, 0));
    // Only the strip that the copy cannot fill is drawn anew.
    EXPECT_EQ(root->GetDirtyRegion().GetBounds(), fCRect(10, 10, 15, 30));

    // A sibling in front hides part of the source: that part is drawn, not copied.
    AddAt(root, new TestWidget, {0, 0, 22, 100});
    // The widget now spans 15 to 35 and the sibling covers it up to 22, so only 22 to 35 can be
    // copied. The new request is added after the first.
    w->SetPosition(40, 10, 0);
    ASSERT_EQ(root->GetCopyRequests().count, 2);
    EXPECT_EQ(root->GetCopyRequests()[1].rect, fCRect(22, 10, 35, 30));
    delete root;
}

} // namespace
