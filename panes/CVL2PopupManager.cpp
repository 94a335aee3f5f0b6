/*
 * Runs one popup menu at a time, from opening to answer. ShowPopup stores the owner and the item
 * states, takes back hidden levels of an earlier popup or plans new ones, and makes the layer
 * modal; clicks, keys and messages from the levels then lead to Finish. mLevels holds the current
 * popup's levels, while mOpenStack lists those on screen, root first, and decides whether a popup
 * counts as open. Levels that leave mLevels go to mKept, or to mRetired while an item's click
 * runs. CreateWidget has to succeed before ShowPopup can open anything.
 */
#include "panes/CVL2PopupManager.h"

#include "Fennik/App/CAppBase.h"
#include "Fennik/Core/CBlitLock.h"
#include "Fennik/Text/CTextList.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CWidget.h"
#include "painting/canvas/CanvasMessages.h"
#include "panes/CPaneHost.h"
#include "panes/CVL2Button.h"
#include "panes/CVL2Pane.h"
#include "panes/CVL2PopupMenu.h"
#include "stencils/StencilMessages.h"

namespace {

// Key codes of the framework.
constexpr int32_t kKeyEscape = 27;
constexpr int32_t kKeyEnter = 13;
constexpr int32_t kKeyLeft = -256;
constexpr int32_t kKeyRight = -255;
constexpr int32_t kKeyUp = -254;
constexpr int32_t kKeyDown = -253;
// Submenus open this far beside their item and this far above its top (below its
// bottom for the bottom corners).
constexpr int32_t kSubmenuGap = 5;
constexpr int32_t kSubmenuRise = 10;

// Corners 0 and 2 put the level's left edge on the anchor point (ShowAt takes the width off only
// for 1 and 3), so submenus extend to the right.
bool OpensRight(int32_t corner)
{
    return corner == 0 || corner == 2;
}

// A null source leaves the target empty. The self check is needed because a caller may pass the
// manager's own list, got from GetDisabledIDs, which RemoveAll would empty before the copy.
error CopyIDs(const fCArray<int32_t>* from, fCArray<int32_t>& to)
{
    if (from == &to)
        return kNoErr;
    to.RemoveAll();
    for (int32_t i = 0; from && i < from->count; ++i) {
        if (error err = to.Add((*from)[i]))
            return err;
    }
    return kNoErr;
}

} // namespace

CVL2PopupManager::~CVL2PopupManager()
{
    // With the count raised, DestroyMenus hides the levels and gathers them in mRetired, and the
    // loop below deletes them together.
    ++mInItemClick;
    DestroyMenus();
    --mInItemClick;
    for (CVL2PopupMenu* level : mRetired)
        delete level;
    mRetired.RemoveAll();
}

// Empties the caller's array, which may be mLevels or the array of a kept popup. During an item's
// click the level may still be on the call stack, so it moves to mRetired until DestroyMenus runs
// outside a click or the manager ends.
void CVL2PopupManager::DeleteLevels(fCArray<CVL2PopupMenu*>& levels)
{
    for (CVL2PopupMenu* level : levels) {
        if (mInItemClick == 0) {
            delete level;
        } else {
            level->HideLevel();
            if (mRetired.Add(level))
                delete level;
        }
    }
    levels.RemoveAll();
}

// The list and the corner together identify a kept popup, because the corner decides which arrow
// the rows show. New entries go to the end, so a seventh popup pushes out the one at index 0.
void CVL2PopupManager::KeepLevels()
{
    mOpenStack.RemoveAll();
    mActiveLevel = nullptr;
    if (mLevels.count == 0)
        return;
    auto* kept = new sKeptPopup;
    if (!kept || mKept.Add(kept)) {
        delete kept;
        DeleteLevels(mLevels);
        return;
    }
    kept->listID = mLevels[0]->GetListID();
    kept->corner = mCorner;
    for (CVL2PopupMenu* level : mLevels) {
        level->HideLevel();
        if (kept->levels.Add(level))
            delete level;
    }
    mLevels.RemoveAll();
    while (mKept.count > kKeptPopups) {
        DeleteLevels(mKept[0]->levels);
        delete mKept[0];
        mKept.RemoveAt(0);
    }
}

// Needs mLevels empty, as KeepLevels leaves it, so that the root lands at index 0. A matching
// entry leaves mKept whether its levels are used or not; after false, ShowPopup builds the levels
// from the lists.
bool CVL2PopupManager::TakeKeptLevels(int32_t listID, int32_t corner)
{
    for (int32_t k = 0; k < mKept.count; ++k) {
        sKeptPopup* kept = mKept[k];
        if (kept->listID != listID || kept->corner != corner)
            continue;
        mKept.RemoveAt(k);
        // The lists (and the string table's separator and key names) must still
        // hold the texts the levels were built from.
        bool same = kept->levels.count > 0;
        for (int32_t i = 0; same && i < kept->levels.count; ++i) {
            CVL2PopupMenu* level = kept->levels[i];
            // The root is looked up by resource id, the others by title, which BuildLevel set to
            // the list's name.
            CTextList* list =
                i == 0 ? CTextList::CreateFromRes(listID) : CTextList::CreateFromResName(level->GetTitle());
            same = list && level->BuiltFrom(list);
        }
        if (same) {
            for (CVL2PopupMenu* level : kept->levels) {
                if (mLevels.Add(level)) {
                    same = false;
                    break;
                }
            }
        }
        if (!same) {
            DeleteLevels(mLevels);
            DeleteLevels(kept->levels);
        }
        kept->levels.RemoveAll();
        delete kept;
        return same;
    }
    return false;
}

void CVL2PopupManager::ApplyStates(const fCArray<int32_t>* disabled, const fCArray<int32_t>* checked)
{
    for (CVL2PopupMenu* level : mLevels)
        level->ApplyStates(disabled, checked);
}

error CVL2PopupManager::CreateWidget(CWidget* root)
{
    if (!root)
        root = PaneHost::Backdrop();
    CWidget* layer = CWidget::NewFromRes(kPopupLayerID);
    if (!layer || !root) {
        delete layer;
        return kErrObjectCreation;
    }
    // A failed AddChild can leave the layer in the tree or out of it; the check picks the one way
    // to free it.
    if (error err = root->AddChild(layer, 0)) {
        if (root->IndexOfChild(layer) >= 0)
            root->DeleteChild(layer, 0);
        else
            delete layer;
        return err;
    }
    mLayer = layer;
    layer->SetVisible(0, 0);
    layer->SetLButtonDownProc(LayerClickHandler, this);
    layer->SetKeyDownProc(KeyDownHandler, this);
    return kNoErr;
}

void CVL2PopupManager::DestroyMenus()
{
    mOpenStack.RemoveAll();
    mActiveLevel = nullptr;
    DeleteLevels(mLevels);
    for (sKeptPopup* kept : mKept) {
        DeleteLevels(kept->levels);
        delete kept;
    }
    mKept.RemoveAll();
    if (mInItemClick == 0) {
        for (CVL2PopupMenu* level : mRetired)
            delete level;
        mRetired.RemoveAll();
    }
}

// Another modal entry above the layer is left alone, and without the layer on top nothing happens.
void CVL2PopupManager::PopLayer()
{
    CBackdrop* root = PaneHost::Backdrop();
    if (root && mLayer && root->GetTopModal() == mLayer)
        root->PopModal();
}

error CVL2PopupManager::ShowPopup(fCCmdTarget* owner, int32_t listID, int32_t popupID, fCPoint point,
                                  int32_t corner, const fCArray<int32_t>* disabled,
                                  const fCArray<int32_t>* checked)
{
    if (!owner || !mLayer)
        return kErrObjectCreation;
    // A popup still open is taken down without an answer.
    if (IsOpen())
        PopLayer();
    // Has to run before mCorner changes, since it files the former levels under the old corner.
    // Reopening the same popup can then find its own levels.
    KeepLevels();
    mPopupID = popupID;
    mOwner = owner;
    mCorner = corner;
    // The levels built later take the states from here.
    if (error err = CopyIDs(disabled, mDisabledIDs))
        return err;
    if (error err = CopyIDs(checked, mCheckedIDs))
        return err;

    if (TakeKeptLevels(listID, corner)) {
        ApplyStates(&mDisabledIDs, &mCheckedIDs);
    } else {
        CTextList* list = CTextList::CreateFromRes(listID);
        if (!list)
            return kErrResourceNotFound;
        fCArray<fCString> path;
        if (error err = BuildLevel(list, path)) {
            DeleteLevels(mLevels);
            return err;
        }
    }

    mLayer->BringToFront(0);
    mLayer->SetVisible(1, 0);
    // Heartbeats may still be off from a key press in an earlier popup, and the closing of
    // submenus depends on them.
    mLayer->SetEventMask(kWidgetEventHeartbeat, 0);
    if (CBackdrop* root = PaneHost::Backdrop())
        root->PushModalPassHeartbeat(mLayer);
    CVL2PopupMenu* rootLevel = mLevels[0];
    mLayer->RootToLocal(point);
    // The level's own update draws it: the layer has no pixels of its own.
    if (error err = rootLevel->ShowAt(point, corner, 1))
        return err;
    return mOpenStack.Add(rootLevel);
}

error CVL2PopupManager::BuildLevel(CTextList* list, fCArray<fCString>& path)
{
    if (!list)
        return kErrBadParam;
    auto* level = new CVL2PopupMenu;
    if (!level)
        return kErrObjectCreation;
    // The level is in mLevels before Plan can fail, so the error returns below need no cleanup:
    // ShowPopup deletes what was planned so far.
    if (mLevels.Add(level)) {
        delete level;
        return kErrOutOfMemory;
    }
    level->SetTitle(list->GetName(), list->fCResourceObject::GetID());
    if (error err = level->Plan(this, mLevels.count - 1, mLayer, list, mCorner))
        return err;
    if (mLevels.count == 1) {
        if (error err = level->BuildRows(&mDisabledIDs, &mCheckedIDs))
            return err;
    }
    if (path.Add(list->GetName()))
        return kErrOutOfMemory;
    // Holds one name for each entry that is not a separator, empty where the entry has no submenu.
    const fCArray<fCString>& names = level->GetSubmenuNames();
    for (int32_t i = 0; i < names.count; ++i) {
        const fCString name = names[i];
        if (name.IsEmpty())
            continue;
        // Only names on the way down from the root count. If A names B and C and both name D, D is
        // planned twice; if D names A, that entry is passed over.
        bool building = false;
        for (const fCString& above : path)
            building = building || above == name;
        if (building)
            continue;
        CTextList* submenu = CTextList::CreateFromResName(name);
        if (!submenu)
            return kErrResourceNotFound;
        if (error err = BuildLevel(submenu, path))
            return err;
    }
    path.RemoveAt(path.count - 1);
    return kNoErr;
}

int32_t CVL2PopupManager::OpenIndexOf(const CVL2PopupMenu* level) const
{
    for (int32_t i = 0; i < mOpenStack.count; ++i) {
        if (mOpenStack[i] == level)
            return i;
    }
    return -1;
}

error CVL2PopupManager::OpenSubmenu(CVL2Button* item, const fCString& name)
{
    // The next key then makes the topmost open level active, which is the submenu opened here.
    mActiveLevel = nullptr;
    if (!item || !item->GetWidget())
        return kErrBadParam;
    CVL2PopupMenu* submenu = nullptr;
    for (CVL2PopupMenu* level : mLevels) {
        if (level->GetTitle() == name) {
            submenu = level;
            break;
        }
    }
    if (!submenu || OpenIndexOf(submenu) >= 0)
        return kNoErr;
    CWidget* row = item->GetWidget();
    // With corner 0 and an item from (0, 40) to (120, 60) the anchor is (125, 30) and the flipped
    // point (-5, 30). Corner 3 gives (-5, 70), where the submenu's lower right corner goes.
    const fCRect& rect = row->GetRect();
    fCPoint anchor;
    switch (mCorner) {
    case 0:
        anchor = fCPoint(rect.right + kSubmenuGap, rect.top - kSubmenuRise);
        break;
    case 1:
        anchor = fCPoint(rect.left - kSubmenuGap, rect.top - kSubmenuRise);
        break;
    case 2:
        anchor = fCPoint(rect.right + kSubmenuGap, rect.bottom + kSubmenuRise);
        break;
    case 3:
        anchor = fCPoint(rect.left - kSubmenuGap, rect.bottom + kSubmenuRise);
        break;
    default:
        return kErrBadParam;
    }
    // Where the submenu has no room beside the item it opens on the item's other side.
    fCPoint flipped(mCorner == 1 || mCorner == 3 ? rect.right + kSubmenuGap : rect.left - kSubmenuGap,
                    anchor.y);
    if (CWidget* levelWidget = row->GetParent()) {
        levelWidget->LocalToScreen(anchor);
        levelWidget->LocalToScreen(flipped);
    }
    mLayer->ScreenToLocal(anchor);
    mLayer->ScreenToLocal(flipped);
    item->SetHighlight(1, 1, 1);
    if (error err = submenu->ShowAt(anchor, mCorner, 1))
        return err;
    // ShowAt moves a level that does not fit. If the edge meant for the anchor is elsewhere, that
    // side had no room, and the submenu is shown again from the flipped point. The corner ^ 1
    // swaps left and right but keeps top or bottom: 0 with 1, 2 with 3.
    if (CWidget* shown = submenu->GetMenuWidget()) {
        const bool toLeft = mCorner == 1 || mCorner == 3;
        const int32_t edge = toLeft ? shown->GetRect().right : shown->GetRect().left;
        if (edge != anchor.x)
            if (error err = submenu->ShowAt(flipped, mCorner ^ 1, 1))
                return err;
    }
    return mOpenStack.Add(submenu);
}

error CVL2PopupManager::CloseSubmenus(CVL2PopupMenu* level, CVL2Button* item)
{
    const int32_t index = OpenIndexOf(level);
    if (mOpenStack.count > 1 && index >= 0) {
        // With the root, A and B open and level the root, B is hidden first, then A.
        while (mOpenStack.count > index + 1) {
            CVL2PopupMenu* top = mOpenStack[mOpenStack.count - 1];
            top->HideLevel();
            mOpenStack.RemoveAt(mOpenStack.count - 1);
            if (mActiveLevel == top)
                mActiveLevel = nullptr;
        }
    }
    if (level)
        level->ForgetOpenItem();
    CVL2PopupMenu::ClearItemHighlight(item);
    return kNoErr;
}

// The popup is hidden and the stack emptied before the owner is told, so its handler starts with
// IsOpen answering no. The levels stay in mLevels until the answer is back, because the chosen one
// is the message's sender.
error CVL2PopupManager::Finish(CVL2PopupMenu* level, int32_t entry)
{
    PopLayer();
    if (mLayer)
        mLayer->SetVisible(0, 1);
    for (CVL2PopupMenu* open : mOpenStack)
        open->HideLevel();
    mOpenStack.RemoveAll();
    mActiveLevel = nullptr;

    // An entry of -1 is a dismissal even with a level, so a list entry with that id cannot be
    // reported as a choice.
    const bool chosen = level && entry != -1;
    error answer = kNoErr;
    if (fCCmdTarget* owner = mOwner) {
        void* sender = chosen ? level : nullptr;
        const int64_t arg = chosen ? int64_t(entry) : -1;
        if (auto* pane = dynamic_cast<CVL2Pane*>(owner))
            answer = pane->ProcessMessage(kMsgPopupChoice, sender, arg, 1);
        else
            answer = owner->HandleMessage(kMsgPopupChoice, sender, arg, 1);
    }
    CAppBase* app = GetAppBase();
    if (!app || !app->IsClosing())
        SendToDocumentTarget(kMsgPaneHidden, this, 0);
    if (answer == kNoErr)
        KeepLevels();
    return answer;
}

// A set mActiveLevel also means that the keyboard is in use: PointerMoved clears the keyboard
// highlights only in that case.
CVL2PopupMenu* CVL2PopupManager::TakeActiveLevel()
{
    if (!mActiveLevel && mOpenStack.count > 0)
        mActiveLevel = mOpenStack[mOpenStack.count - 1];
    return mActiveLevel;
}

error CVL2PopupManager::HandleKey(int32_t key)
{
    if (!IsOpen())
        return kNoErr;
    switch (key) {
    case kKeyEscape:
        Finish(nullptr, -1);
        return kNoErr;
    case kKeyEnter:
    case kKeyDown:
    case kKeyUp:
    case kKeyLeft:
    case kKeyRight:
        break;
    default:
        return kNoErr;
    }
    // The pointer-driven closing of submenus pauses until the pointer moves.
    if (mLayer)
        mLayer->ClearEventMask(kWidgetEventHeartbeat);
    CVL2PopupMenu* active = TakeActiveLevel();
    if (!active)
        return kNoErr;
    if (key == kKeyDown || key == kKeyUp) {
        active->MoveKeyboardItem(key == kKeyDown ? 1 : -1);
        return kNoErr;
    }
    CVL2Button* item = active->GetCurrentItem();
    if (key == kKeyEnter) {
        // The current item can be a disabled one, since MoveKeyboardItem does not pass over them.
        if (item && active->IsItemEnabled(item))
            active->ChooseItem(item);
        return kNoErr;
    }
    const int32_t toward = OpensRight(mCorner) ? kKeyRight : kKeyLeft;
    if (key == toward) {
        if (item && active->IsItemEnabled(item) && !active->SubmenuName(item).IsEmpty())
            active->ChooseItem(item);
        return kNoErr;
    }
    // Only the arrow pointing back gets here. Index 0 is the root.
    const int32_t index = OpenIndexOf(active);
    if (index <= 0)
        return kNoErr;
    CVL2PopupMenu* parent = mOpenStack[index - 1];
    {
        CBlitLock lock(PaneHost::Backdrop());
        // CloseSubmenus clears the highlight of the parent's open item, so the parent's keyboard
        // item is highlighted again below. The lock holds back the drawing in between, and the
        // Invalidate after it shows the result.
        CloseSubmenus(parent, parent->GetOpenItem());
        mActiveLevel = parent;
        if (CVL2Button* current = parent->GetKeyboardItem())
            current->SetHighlight(1, 1, 1);
    }
    mLayer->Invalidate(1);
    return kNoErr;
}

void CVL2PopupManager::PointerMoved()
{
    if (mLayer)
        mLayer->SetEventMask(kWidgetEventHeartbeat, 0);
    if (!mActiveLevel)
        return;
    for (CVL2PopupMenu* level : mOpenStack)
        level->ForgetKeyboardItem();
    mActiveLevel = nullptr;
}

error CVL2PopupManager::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t)
{
    // The address is only compared until it is found in mLevels, so a null sender or a level
    // already kept or retired is ignored.
    auto* level = static_cast<CVL2PopupMenu*>(sender);
    bool known = false;
    for (CVL2PopupMenu* built : mLevels)
        known = known || built == level;
    if (!known)
        return kNoErr;
    switch (id) {
    case kMsgPopupChoice:
        return Finish(level, int32_t(arg));
    case kMsgCloseSubmenus:
        return CloseSubmenus(level, MessageArgPointer<CVL2Button>(arg));
    default:
        return kNoErr;
    }
}

error CVL2PopupManager::LayerClickHandler(void* user, CWidget* widget, CWidget*& out, fCPoint& point)
{
    out = widget;
    auto* manager = static_cast<CVL2PopupManager*>(user);
    if (!manager || !manager->IsOpen())
        return kNoErr;
    // A press on a level's frame or a separator is no click outside.
    fCPoint at = point;
    for (CVL2PopupMenu* level : manager->mOpenStack) {
        if (CImWidget* shown = level->GetMenuWidget();
            shown && shown->IsVisible() && shown->GetRect().Contains(at))
            return kNoErr;
    }
    manager->Finish(nullptr, -1);
    return kNoErr;
}

error CVL2PopupManager::KeyDownHandler(void* user, CWidget* widget, CWidget*& out, int32_t key)
{
    out = widget;
    if (auto* manager = static_cast<CVL2PopupManager*>(user))
        return manager->HandleKey(key);
    return kNoErr;
}
