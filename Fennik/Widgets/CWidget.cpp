/*
 * Maintains the widget tree: adding, ordering, finding and removing children, and taking a widget
 * apart. The child array runs from front to back, with index 0 in front, and a widget deletes the
 * children still in it when it goes. The public removal calls end in RemoveChildAt, which clears
 * the focus links into the departing subtree before the child leaves the array, while reordering
 * leaves those links alone. Changes mark the affected area as invalid first and update the window
 * at most once, at the end.
 */
#include "Fennik/Widgets/CWidget.h"

#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CWidgetEffectBase.h"

namespace {

// Names match when both have text and hold the same code units.
bool NamesMatch(const fCString& a, const fCString& b)
{
    // Without the length tests two unnamed widgets would match, and a search for an empty name
    // would stop at the first of them.
    return a.length > 0 && b.length > 0 && a == b;
}

} // namespace

CWidget::CWidget()
{
    mType = kWidgetTypeID;
}

CWidget::~CWidget()
{
    // The interface root forgets the widget it records as focused; the captured
    // widget is a process-wide record that must not outlive its widget.
    if (auto* root = dynamic_cast<CBackdrop*>(fCCmdTarget::GetInterfaceTarget()))
        root->ForgetFocusedWidget(this);
    if (GetCapturedWidget() == this)
        ClearCapturedWidget();

    // This runs while the children and the widget's own effects still exist, as both are deleted
    // below.
    NotifyEffectsOfChange(this, mRect);

    for (int32_t i = 0; i < mChildren.count; ++i)
        delete mChildren[i];
    mChildren.RemoveAll();

    for (int32_t layer = 0; layer < 3; ++layer)
        for (int32_t entry = 0; entry < 4; ++entry)
            DeleteEffectOfLayer(layer, entry);
    ReleaseUserObjects();
}

int32_t CWidget::SetUserData(uint32_t index, int32_t word)
{
    // The index is unsigned, so a negative argument turns into a huge number and is refused as
    // well.
    if (index > 7)
        return 0;
    mUserData[index] = word;
    return 1;
}

int32_t CWidget::SetUserObject(uint32_t index, fCCmdTarget* object)
{
    if (index > 7)
        return 0;
    // The slot owns the object, which ReleaseUserObjects later deletes, so the same object must
    // not sit in two slots or be deleted elsewhere.
    mUserObjects[index] = object;
    return 1;
}

void CWidget::ReleaseUserObjects()
{
    // Iterating by reference lets the slot itself be cleared, so a second call finds only nulls
    // and does nothing.
    for (fCCmdTarget*& object : mUserObjects) {
        delete object;
        object = nullptr;
    }
}

CWidget* CWidget::GetRootWidget()
{
    CWidget* w = this;
    while (w->mParent)
        w = w->mParent;
    // A widget without a parent is its own root, so the result is not null.
    return w;
}

// ---- children -------------------------------------------------------------------------

CWidget* CWidget::GetChild(int32_t index) const
{
    return index >= 0 && index < mChildren.count ? mChildren[index] : nullptr;
}

int32_t CWidget::IndexOfChild(const CWidget* child) const
{
    for (int32_t i = 0; i < mChildren.count; ++i)
        if (mChildren[i] == child)
            return i;
    // The -1 can be passed straight on: the move and delete calls check the range and treat it as
    // nothing to do.
    return -1;
}

int32_t CWidget::CountWidgets() const
{
    // The widget counts itself: with two children, one of which has a child of its own, the result
    // is 4.
    int32_t n = 1;
    for (int32_t i = 0; i < mChildren.count; ++i)
        n += mChildren[i]->CountWidgets();
    return n;
}

void CWidget::ShowChangedChild(CWidget* child, int32_t update)
{
    // A plain child invalidates itself; for others the whole area they were last drawn in is
    // marked.
    if (child->IsPlain()) {
        child->InvalidateSelf(0);
    } else {
        fCRect bounds = child->mDrawnBounds;
        InvalidateRect(bounds, 0);
    }
    if (update)
        Update();
}

error CWidget::AddChild(CWidget* child, int32_t update)
{
    // If the insertion fails, the child stays with the caller. If the layout below fails, the
    // child is already in the array and belongs to this widget, though nothing is redrawn.
    if (error err = mChildren.InsertAt(0, child))
        return err;
    // The parent is set before the layout, so the child is already linked into the tree when it is
    // placed.
    child->SetParent(this);
    if (error err = child->RecalcLayout(0))
        return err;
    ShowChangedChild(child, update);
    return kNoErr;
}

void CWidget::MoveChild(int32_t from, int32_t to, int32_t update)
{
    // The index is not checked here; MoveChildToFront and MoveChildToBack do that before calling.
    CWidget* child = mChildren[from];
    mChildren.RemoveAt(from);
    // The array had room for the child a moment ago, so this cannot fail.
    mChildren.InsertAt(to, child);
    ShowChangedChild(child, update);
}

void CWidget::MoveChildToFront(int32_t index, int32_t update)
{
    if (index >= 0 && index < mChildren.count)
        MoveChild(index, 0, update);
}

void CWidget::MoveChildToBack(int32_t index, int32_t update)
{
    if (index >= 0 && index < mChildren.count)
        MoveChild(index, mChildren.count - 1, update);
}

void CWidget::BringToFront(int32_t update)
{
    if (mParent)
        mParent->MoveChildToFront(mParent->IndexOfChild(this), update);
}

void CWidget::SendToBack(int32_t update)
{
    if (mParent)
        mParent->MoveChildToBack(mParent->IndexOfChild(this), update);
}

// Moves child next to reference: directly in front of it (behind 0) or behind it (1).
void CWidget::PlaceChildBeside(CWidget* child, CWidget* reference, int32_t behind, int32_t update)
{
    if (!child || !reference || child == reference)
        return;
    int32_t from = IndexOfChild(child);
    if (from < 0 || IndexOfChild(reference) < 0)
        return;
    mChildren.RemoveAt(from);
    // The reference is looked up again because the removal may have shifted it. Moving A behind C
    // in A B C D leaves B C D with C at 1, so A goes in at 2 and the order is B C A D.
    mChildren.InsertAt(IndexOfChild(reference) + behind, child);
    ShowChangedChild(child, update);
}

void CWidget::MoveChildInFront(CWidget* child, CWidget* reference, int32_t update)
{
    PlaceChildBeside(child, reference, 0, update);
}

void CWidget::MoveChildBehind(CWidget* child, CWidget* reference, int32_t update)
{
    PlaceChildBeside(child, reference, 1, update);
}

CWidget* CWidget::FindWidgetByID(int32_t id)
{
    // The search is depth first with the widget itself first and children from front to back, so
    // among equal IDs the first one met wins.
    if (mID == id)
        return this;
    for (int32_t i = 0; i < mChildren.count; ++i)
        if (CWidget* found = mChildren[i]->FindWidgetByID(id))
            return found;
    return nullptr;
}

CWidget* CWidget::FindWidgetByName(fCString name)
{
    if (NamesMatch(mName, name))
        return this;
    for (int32_t i = 0; i < mChildren.count; ++i)
        if (CWidget* found = mChildren[i]->FindWidgetByName(name))
            return found;
    return nullptr;
}

// ---- ancestors --------------------------------------------------------------------------

CWidget* CWidget::FindAncestorByName(const fCString& name) const
{
    // The walk starts at the parent, so a widget is not found as its own ancestor.
    for (CWidget* w = mParent; w; w = w->mParent)
        if (NamesMatch(w->mName, name))
            return w;
    return nullptr;
}

CWidget* CWidget::FindAncestorByID(int32_t id) const
{
    for (CWidget* w = mParent; w; w = w->mParent)
        if (w->mID == id)
            return w;
    return nullptr;
}

int32_t CWidget::HasAncestorNamed(const fCString& name) const
{
    return FindAncestorByName(name) != nullptr;
}

int32_t CWidget::HasAncestorWithID(int32_t id) const
{
    return FindAncestorByID(id) != nullptr;
}

int32_t CWidget::IsDescendantOf(const CWidget* widget) const
{
    // A widget is not its own descendant, and null gives 0 because the walk ends before comparing
    // it.
    for (const CWidget* w = mParent; w; w = w->mParent)
        if (w == widget)
            return 1;
    return 0;
}

// ---- removing children ---------------------------------------------------------------

CWidget* CWidget::RemoveChildAt(int32_t index)
{
    // The index must be valid. The child is returned alive, and the caller then has to delete it
    // or keep it.
    CWidget* child = mChildren[index];
    // The focus path must not lead into the subtree that leaves: every link from this
    // widget up that continues the path to the child is cleared, and the root forgets
    // its records of the subtree.
    const CWidget* next = child;
    // If the root's focus link leads to a panel and the panel's to the child, both are cleared;
    // the walk stops at the first widget whose link points elsewhere, so another branch keeps its
    // focus.
    for (CWidget* w = this; w && w->mFocusChild == next; next = w, w = w->mParent)
        w->mFocusChild = nullptr;
    if (auto* root = dynamic_cast<CBackdrop*>(GetRootWidget()))
        root->ForgetSubtree(child);
    mChildren.RemoveAt(index);
    return child;
}

// Removes the child at index, deleting it or handing it to the caller, and redraws
// where it was; an index outside the array removes nothing.
void CWidget::TakeOutChild(int32_t index, bool deleteIt, int32_t update)
{
    if (index < 0 || index >= mChildren.count) {
        if (update)
            Update();
        return;
    }
    // Bounds and visibility are read now because the child may be deleted before the redraw.
    fCRect bounds = mChildren[index]->mDrawnBounds;
    int32_t visible = mChildren[index]->IsVisible();
    CWidget* child = RemoveChildAt(index);
    if (deleteIt)
        delete child;
    if (visible)
        InvalidateRect(bounds, update);
    else if (update)
        Update();
}

error CWidget::DeleteChildAt(int32_t index, int32_t update)
{
    TakeOutChild(index, true, update);
    return kNoErr;
}

error CWidget::DetachChildAt(int32_t index, int32_t update)
{
    TakeOutChild(index, false, update);
    return kNoErr;
}

error CWidget::DeleteChild(CWidget* child, int32_t update)
{
    // A widget that is not a child gives index -1, so nothing is removed, the update still happens
    // and the result is kNoErr.
    return DeleteChildAt(IndexOfChild(child), update);
}

error CWidget::DetachChild(CWidget* child, int32_t update)
{
    return DetachChildAt(IndexOfChild(child), update);
}

error CWidget::DeleteChildByName(const fCString& name, int32_t update)
{
    for (int32_t i = 0; i < mChildren.count; ++i)
        if (NamesMatch(mChildren[i]->mName, name))
            return DeleteChildAt(i, update);
    // No match is not an error; the index -1 only carries out the requested update.
    return DeleteChildAt(-1, update);
}

error CWidget::DeleteChildByID(int32_t id, int32_t update)
{
    for (int32_t i = 0; i < mChildren.count; ++i)
        if (mChildren[i]->mID == id)
            return DeleteChildAt(i, update);
    return DeleteChildAt(-1, update);
}

error CWidget::DeleteAllChildren(int32_t update)
{
    const int32_t count = mChildren.count;
    // Going from the last index down, 2, 1, 0 for three children, keeps the remaining indices
    // valid, and the window is updated once afterwards.
    for (int32_t k = 0; k < count; ++k)
        if (error err = DeleteChildAt(count - 1 - k, 0))
            return err;
    if (update)
        Update();
    return kNoErr;
}

void CWidget::DestroyChildren()
{
    // Unlike DeleteAllChildren this redraws nothing. Each child leaves the array, with its focus
    // links cleared, before it is deleted, and the count is read anew on each pass.
    while (mChildren.count > 0)
        delete RemoveChildAt(mChildren.count - 1);
    mChildren.RemoveAll();
}
