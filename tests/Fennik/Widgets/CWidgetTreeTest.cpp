/*
 * Tests who owns what in the widget tree and how the tree is searched, reordered and taken apart.
 * A widget takes over the children, effects and user objects it accepts and deletes them with
 * itself; what it refuses or detaches is left to the caller. CountedObject and FixedEffect make
 * such deletions countable. Searches go down from the front child or up from the parent, and calls
 * that find nothing to change still return normally. The CWidgetEffects tests cover the effect
 * lists and the drawn bounds built from them.
 */
#include <gtest/gtest.h>

#include "Fennik/Widgets/CWidgetEffectBase.h"
#include "tests/Fennik/Widgets/WidgetTestSupport.h"

namespace {

// A user object that reports its deletion.
class CountedObject : public fCCmdTarget
{
public:
    explicit CountedObject(int& deleted) : mDeleted(deleted) {}
    ~CountedObject() override { ++mDeleted; }

private:
    // Refers to the test's own counter, which must outlive the object.
    int& mDeleted;
};

TEST(CWidgetTree, NewWidgetHasTheDefaults)
{
    CWidget w;
    EXPECT_EQ(w.TypeID(), kWidgetTypeID);
    EXPECT_EQ(w.GetType(), kWidgetTypeID);
    EXPECT_EQ(w.GetEventMask(), 0x80u);
    EXPECT_FALSE(w.IsVisible());
    EXPECT_TRUE(w.IsActive());
    EXPECT_TRUE(w.CanGetFocus());
    EXPECT_EQ(w.GetOpacity(), 255);
    EXPECT_EQ(w.GetOpaqueThreshold(), 0);
    EXPECT_TRUE(w.GetPropagateOpacity());
    EXPECT_FALSE(w.GetOpaqueBlit());
    EXPECT_FALSE(w.GetBlitOnMove());
    EXPECT_EQ(w.GetRect(), fCRect());
    // Without a parent the widget is its own root, and CountWidgets includes the widget itself.
    EXPECT_EQ(w.GetRootWidget(), &w);
    EXPECT_EQ(w.CountWidgets(), 1);
    EXPECT_EQ(w.GetChild(0), nullptr);
    EXPECT_EQ(w.GetProc(eKeyDownProc), nullptr);
    EXPECT_EQ(w.GetProc(15), nullptr);
    EXPECT_EQ(w.GetEffect(0), nullptr);
}

TEST(CWidgetTree, ChildrenAreAddedInFrontAndReordered)
{
    CWidget root;
    auto* a = new TestWidget("A");
    auto* b = new TestWidget("B");
    auto* c = new TestWidget("C");
    // AddChild puts the new child in front, and ChildOrder names the children from the front, so
    // adding A, B, C reads CBA.
    root.AddChild(a, 0);
    root.AddChild(b, 0);
    root.AddChild(c, 0);
    EXPECT_EQ(ChildOrder(&root), "CBA");
    EXPECT_EQ(a->GetParent(), &root);

    c->SendToBack(0);
    EXPECT_EQ(ChildOrder(&root), "BAC");
    a->BringToFront(0);
    EXPECT_EQ(ChildOrder(&root), "ABC");

    // Behind means right after the other child in front-to-back order: with A taken out, BC
    // becomes BCA.
    root.MoveChildBehind(a, c, 0);
    EXPECT_EQ(ChildOrder(&root), "BCA");
    root.MoveChildInFront(a, b, 0);
    EXPECT_EQ(ChildOrder(&root), "ABC");
    // Out of range, null, the same widget or a stranger: nothing moves.
    TestWidget stranger("X");
    root.MoveChildToFront(3, 0);
    root.MoveChildToBack(-1, 0);
    root.MoveChildInFront(a, a, 0);
    root.MoveChildInFront(&stranger, a, 0);
    root.MoveChildBehind(nullptr, a, 0);
    EXPECT_EQ(ChildOrder(&root), "ABC");
    EXPECT_EQ(root.IndexOfChild(&stranger), -1);
    stranger.BringToFront(0); // no parent: nothing
}

TEST(CWidgetTree, SearchesAreDepthFirstFromTheFront)
{
    CWidget root;
    root.SetID(7);
    auto* back = new TestWidget("back", 1);
    auto* front = new TestWidget("", 2);
    root.AddChild(back, 0);
    // The child added last is searched first, which decides between the two widgets with id 5.
    root.AddChild(front, 0);
    auto* deepFront = new TestWidget("deep", 5);
    auto* deepBack = new TestWidget("deep", 5);
    front->AddChild(deepFront, 0);
    back->AddChild(deepBack, 0);
    auto* sameAsRoot = new TestWidget("root", 7);
    back->AddChild(sameAsRoot, 0);

    EXPECT_EQ(root.FindWidgetByID(7), &root); // its own id beats a descendant's
    EXPECT_EQ(root.FindWidgetByID(5), deepFront);
    EXPECT_EQ(root.FindWidgetByID(99), nullptr);
    // The nameless front child is skipped, its child is still searched.
    EXPECT_EQ(root.FindWidgetByName(fCString("deep")), deepFront);
    EXPECT_EQ(root.FindWidgetByName(fCString("")), nullptr);
    EXPECT_EQ(root.CountWidgets(), 6);

    EXPECT_EQ(deepBack->GetRootWidget(), &root);
    // Upward tests start at the parent, so a widget is not its own descendant and the root's own
    // id 7 does not count as an ancestor's; FindWidgetByID above does start with the widget
    // itself.
    EXPECT_TRUE(deepBack->IsDescendantOf(&root));
    EXPECT_FALSE(deepBack->IsDescendantOf(deepBack));
    EXPECT_FALSE(root.HasAncestorWithID(7));
    EXPECT_TRUE(sameAsRoot->HasAncestorWithID(7));
    EXPECT_EQ(deepBack->FindAncestorByName(fCString("back")), back);
    EXPECT_FALSE(deepFront->HasAncestorNamed(fCString("")));
    EXPECT_EQ(deepFront->FindAncestorByID(2), front);
}

TEST(CWidgetTree, NearestAncestorWinsByName)
{
    CWidget root;
    root.SetName(fCString("pane"));
    auto* mid = new TestWidget("pane");
    auto* leaf = new TestWidget("leaf");
    root.AddChild(mid, 0);
    mid->AddChild(leaf, 0);
    // The climb meets mid before the root of the same name.
    EXPECT_EQ(leaf->FindAncestorByName(fCString("pane")), mid);
}

TEST(CWidgetTree, CountWidgetsCountsTheSubtree)
{
    CWidget root;
    auto* one = new CWidget;
    auto* two = new CWidget;
    root.AddChild(one, 0);
    root.AddChild(two, 0);
    for (int i = 0; i < 3; ++i)
        two->AddChild(new CWidget, 0);
    EXPECT_EQ(root.CountWidgets(), 6);
    EXPECT_EQ(one->CountWidgets(), 1);
}

TEST(CWidgetTree, UserDataAndObjectsTakeIndexesZeroToSeven)
{
    CWidget w;
    // The setter returns 1 when it stored the value and 0 for an index above 7; the largest
    // unsigned index is refused as well, not wrapped.
    EXPECT_EQ(w.SetUserData(7, 42), 1);
    EXPECT_EQ(w.GetUserData(7), 42);
    EXPECT_EQ(w.SetUserData(8, 1), 0);
    EXPECT_EQ(w.GetUserData(8), 0);
    EXPECT_EQ(w.SetUserData(0xFFFFFFFF, 1), 0);

    int deleted = 0;
    {
        CWidget owner;
        auto* first = new CountedObject(deleted);
        EXPECT_EQ(owner.SetUserObject(0, first), 1);
        EXPECT_EQ(owner.GetUserObject(0), first);
        // A refused object stays with the caller, so it may live on the stack.
        CountedObject refused(deleted);
        EXPECT_EQ(owner.SetUserObject(8, &refused), 0);
        EXPECT_EQ(owner.GetUserObject(8), nullptr);
        owner.SetUserObject(7, new CountedObject(deleted));
        // Deletes the objects at 0 and 7 and empties their entries, so the destructor cannot
        // delete them again. The one set afterwards, at 3, is left for the destructor.
        owner.ReleaseUserObjects();
        EXPECT_EQ(deleted, 2);
        EXPECT_EQ(owner.GetUserObject(0), nullptr);
        owner.SetUserObject(3, new CountedObject(deleted));
    }
    EXPECT_EQ(deleted, 4); // the destructor's object, then the refused one on the stack
}

TEST(CWidgetTree, DeleteAndDetachRemoveOnlyDirectChildren)
{
    CBackdrop* root = MakeRoot(100, 100);
    auto* a = AddAt(root, new TestWidget("A", 1), {0, 0, 10, 10});
    auto* b = AddAt(root, new TestWidget("B", 2), {20, 20, 30, 30});
    auto* c = AddAt(root, new TestWidget("C", 3), {40, 40, 50, 50});
    auto* grandchild = new TestWidget("G", 4);
    a->AddChild(grandchild, 0);

    // Unlike FindWidgetByID, the delete calls look at direct children only. They return kNoErr
    // whether or not a child was found, so the child count is the real check.
    EXPECT_EQ(root->DeleteChildByID(4, 0), kNoErr); // not a direct child
    EXPECT_EQ(root->GetChildCount(), 3);
    EXPECT_EQ(root->DeleteChildByName(fCString("B"), 0), kNoErr);
    EXPECT_EQ(ChildOrder(root), "CA");
    // Detaching hands ownership back, so c is deleted by hand below; GetParent cannot tell whether
    // a widget is still a child.
    EXPECT_EQ(root->DetachChild(c, 0), kNoErr);
    EXPECT_EQ(ChildOrder(root), "A");
    EXPECT_EQ(c->GetParent(), root); // a detached child keeps naming its parent
    delete c;

    TestWidget stranger;
    EXPECT_EQ(root->DeleteChild(&stranger, 0), kNoErr);
    EXPECT_EQ(root->DeleteChildAt(5, 0), kNoErr);
    EXPECT_EQ(root->DeleteAllChildren(0), kNoErr);
    EXPECT_EQ(root->GetChildCount(), 0);
    (void)b;
    delete root;
}

TEST(CWidgetTree, DeletingAVisibleChildInvalidatesWhereItWas)
{
    CBackdrop* root = MakeRoot(100, 100);
    AddAt(root, new TestWidget("A"), {10, 10, 20, 20});
    auto* hidden = AddAt(root, new TestWidget("H"), {50, 50, 60, 60});
    hidden->SetVisible(0, 0);
    root->GetDirtyRegion();
    // Cleared after the hiding, so that only the deletions below can add to the region.
    const_cast<CRegion&>(root->GetDirtyRegion()).Clear();

    root->DeleteChild(hidden, 0);
    EXPECT_EQ(root->GetDirtyRegion().GetCount(), 0);
    // With H gone, A has moved up to index 0.
    root->DeleteChildAt(0, 0);
    ASSERT_EQ(root->GetDirtyRegion().GetCount(), 1);
    EXPECT_EQ(root->GetDirtyRegion().GetRect(0), fCRect(10, 10, 20, 20));
    delete root;
}

TEST(CWidgetTree, RemovingNothingStillUpdatesWhenAsked)
{
    struct CountingRoot : CWidget
    {
        void Update() override { ++updates; }
        int updates = 0;
    } root;
    auto* hidden = new TestWidget;
    root.AddChild(hidden, 0);
    hidden->SetVisible(0, 0);
    TestWidget stranger;
    // The first two calls change nothing but still reach the root's Update; the stranger has no
    // parent to update, so the count is 2, not 3.
    root.DeleteChild(&stranger, 1);
    root.DetachChildAt(7, 1);
    stranger.BringToFront(1);
    EXPECT_EQ(root.updates, 2);
    root.DeleteChild(hidden, 1);
    EXPECT_EQ(root.updates, 3);
    EXPECT_EQ(root.DeleteAllChildren(1), kNoErr);
    EXPECT_EQ(root.updates, 4);
}

TEST(CWidgetTree, DestructorDeletesChildrenEffectsAndUserObjects)
{
    int effectsDeleted = 0;
    int objectsDeleted = 0;
    auto* w = new TestWidget;
    w->AddChild(new TestWidget, 0);
    // One effect goes into each of the three lists, which have separate entries, and all report to
    // one counter.
    w->AttachEffect(new FixedEffect({0, 0, 1, 1}, &effectsDeleted), 0, 0);
    w->AttachEffectLayer1(new FixedEffect({0, 0, 1, 1}, &effectsDeleted), 3, 0);
    w->AttachEffectLayer2(new FixedEffect({0, 0, 1, 1}, &effectsDeleted), 1, 0);
    w->SetUserObject(2, new CountedObject(objectsDeleted));
    delete w;
    EXPECT_EQ(effectsDeleted, 3);
    EXPECT_EQ(objectsDeleted, 1);
}

TEST(CWidgetEffects, AttachReplacesRebuildsAndGrowsTheDrawnBounds)
{
    CWidget root;
    auto* w = AddAt(&root, new TestWidget, {10, 20, 30, 40});
    int deleted = 0;
    auto* first = new FixedEffect({-5, -5, 5, 5}, &deleted);
    EXPECT_EQ(w->AttachEffect(first, 0, 0), kNoErr);
    EXPECT_EQ(first->GetOwner(), w);
    EXPECT_EQ(first->GetListIndex(), 0);
    // Effect rectangles are relative to the widget: {-5, -5, 5, 5} at (10, 20) is (5, 15, 15, 25),
    // joined with the widget's own (10, 20, 30, 40).
    EXPECT_EQ(w->GetDrawnBounds(), fCRect(5, 15, 30, 40));
    auto* over = new FixedEffect({0, 0, 25, 26}, &deleted, FourCC("over"));
    EXPECT_EQ(w->AttachEffectLayer1(over, 2, 0), kNoErr);
    EXPECT_EQ(over->GetListIndex(), 1);
    EXPECT_EQ(w->GetDrawnBounds(), fCRect(5, 15, 35, 46));

    EXPECT_EQ(w->GetEffect(0), first);
    EXPECT_EQ(w->GetEffectLayer1(2), over);
    EXPECT_EQ(w->GetEffect(4), nullptr);
    EXPECT_EQ(w->GetEffectLayer2(0xFFFFFFFF), nullptr);
    FixedEffect refused({});
    EXPECT_EQ(w->AttachEffect(&refused, 4, 0), kErrBadParam); // the caller keeps it

    // An occupied entry's effect is deleted; deleting an empty entry does nothing.
    EXPECT_EQ(w->AttachEffect(new FixedEffect({0, 0, 1, 1}, &deleted), 0, 0), kNoErr);
    EXPECT_EQ(deleted, 1);
    w->DeleteEffectLayer2(0);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(w->FindEffect(FourCC("over")), over);
    w->RemoveAllEffects();
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(w->GetDrawnBounds(), fCRect(10, 20, 35, 46)); // removing alone does not recompute
    w->UpdateEffectBounds();
    EXPECT_EQ(w->GetDrawnBounds(), w->GetRect());
}

TEST(CWidgetEffects, FindEffectClimbsToTheAncestors)
{
    CWidget root;
    auto* parent = AddAt(&root, new TestWidget, {0, 0, 10, 10});
    auto* child = AddAt(parent, new TestWidget, {0, 0, 5, 5});
    auto* effect = new FixedEffect({}, nullptr, FourCC("shfx"));
    parent->AttachEffect(effect, 1, 0);
    // The effect sits on the parent and the child has none; if the climb ends at the root without
    // a match, the result is null.
    EXPECT_EQ(child->FindEffect(FourCC("shfx")), effect);
    EXPECT_EQ(child->FindEffect(FourCC("glfx")), nullptr);
}

TEST(CWidgetEffects, EffectBaseDefaults)
{
    FixedEffect effect({});
    CWidgetEffectBase& base = effect;
    // The qualified call skips virtual dispatch, so the base class's own TypeID answers, whatever
    // FixedEffect returns.
    EXPECT_EQ(base.CWidgetEffectBase::TypeID(), kWidgetEffectTypeID);
    EXPECT_EQ(base.GetOpacity(), 255);
    EXPECT_EQ(base.GetOwner(), nullptr);
    EXPECT_EQ(base.NotifyChange(nullptr, {}), kNoErr);
    EXPECT_EQ(base.SetOpacity(300, 1), kNoErr); // stored unclamped, no owner to invalidate
    EXPECT_EQ(base.GetOpacity(), 300);
    base.SetListIndex(2);
    EXPECT_EQ(base.GetListIndex(), 2);
}

} // namespace
