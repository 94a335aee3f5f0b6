#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCString.h"

class CTextList;
class CVL2Button;
class CVL2PopupMenu;
class CWidget;

// The one popup menu of the main window: it opens a text list as a menu for an
// owner over a popup layer (resource 6000, a plain widget covering the window),
// opens and closes the submenus, handles the keyboard and tells the owner what was
// chosen. The main window root makes it and calls CreateWidget once; panes reach it
// through PaneHost::PopupManager().
//
// While a popup is open the layer is the window root's input-only modal entry: all
// input goes to it, heartbeats reach the whole tree. The owner gets kMsgPopupChoice
// (through CVL2Pane::ProcessMessage for a pane) with the chosen level as sender
// (its list id tells the menu) and the entry id, or with a null sender and -1 when
// the popup was dismissed (Escape, a click outside the levels). After every close
// the controller gets kMsgPaneHidden, unless the application is closing.
//
// Every level of a popup is planned when it opens: the root list, then depth first
// each list that an entry names as its submenu (two entries naming one list plan
// two levels, and both open the first), so a missing list fails the open. A list
// already being planned above a level is not planned again there, so a list that
// names itself or an ancestor ends the recursion (that entry then opens nothing
// new). Only the root level builds its rows at once; a submenu's level builds them
// when it first opens (or is asked for them), with the popup's states. Built levels stay (hidden) after a
// close when the owner answered non-zero, and go at the next open. Levels are never
// deleted while the click of one of their items is still being handled: they wait
// for the next open or the manager's end.
//
// Levels that go are kept, hidden, for the next open of the same list at the same
// corner (the last few popups): built from the same texts they are taken again, with
// only the disabled and checked states set afresh, so a popup opened again looks as
// one built anew without building its rows, pictures and shadows again.
class CVL2PopupManager : public fCCmdTarget
{
public:
    CVL2PopupManager() = default;
    ~CVL2PopupManager() override;

    // Makes the popup layer from resource 6000 and adds it to the window root (or
    // root, when given). kErrObjectCreation without the layer or a root, else
    // AddChild's error.
    error CreateWidget(CWidget* root = nullptr);

    // Opens the text list (resource id) at the point (window root coordinates) with
    // the level's corner 0-3 on it (see CVL2PopupMenu); disabled and checked ids
    // apply to every level. kErrObjectCreation without an owner or a layer;
    // kErrResourceNotFound when the list or a submenu list cannot be loaded; the
    // build's error (nothing stays built or shown).
    error ShowPopup(fCCmdTarget* owner, int32_t listID, int32_t popupID, fCPoint point, int32_t corner,
                    const fCArray<int32_t>* disabled = nullptr, const fCArray<int32_t>* checked = nullptr);

    // Shows the submenu named for the item beside it: 0 when no level has that
    // title or it is already open; kErrBadParam without an item.
    error OpenSubmenu(CVL2Button* item, const fCString& name);
    // Hides the levels above level (when more than one is open); level forgets its
    // open item and the item's highlight goes.
    error CloseSubmenus(CVL2PopupMenu* level, CVL2Button* item);
    // Ends the popup with a choice (the level and its entry id) or a dismissal
    // (null or -1); the owner's answer.
    error Finish(CVL2PopupMenu* level, int32_t entry);
    // Escape dismisses; Enter chooses the active level's current item when enabled;
    // Down and Up move the keyboard highlight; the arrow toward which submenus open
    // opens the current item's submenu, the other closes the active level (never the
    // root level). Every key counts as handled.
    error HandleKey(int32_t key);
    // The pointer moved over a level: the pointer takes over from the keyboard.
    void PointerMoved();
    // Deletes every level of the popup.
    void DestroyMenus();

    // kMsgPopupChoice from a level: Finish; kMsgCloseSubmenus from a level:
    // CloseSubmenus with the item the argument points to. Others: 0.
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;

    static error LayerClickHandler(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error KeyDownHandler(void* user, CWidget* widget, CWidget*& out, int32_t key);

    // Marks the handling of an item's click (levels are not deleted meanwhile).
    class ItemClickScope
    {
    public:
        explicit ItemClickScope(CVL2PopupManager* manager) : mManager(manager)
        {
            if (mManager)
                ++mManager->mInItemClick;
        }
        ~ItemClickScope()
        {
            if (mManager)
                --mManager->mInItemClick;
        }
        ItemClickScope(const ItemClickScope&) = delete;
        ItemClickScope& operator=(const ItemClickScope&) = delete;

    private:
        CVL2PopupManager* mManager;
    };

    CWidget* GetLayer() const { return mLayer; }
    int32_t IsOpen() const { return mOpenStack.count > 0; }
    int32_t GetPopupID() const { return mPopupID; }
    fCCmdTarget* GetOwner() const { return mOwner; }
    int32_t GetLevelCount() const { return mLevels.count; }
    CVL2PopupMenu* GetLevel(int32_t index) const
    {
        return index >= 0 && index < mLevels.count ? mLevels[index] : nullptr;
    }
    int32_t GetOpenCount() const { return mOpenStack.count; }
    CVL2PopupMenu* GetOpenLevel(int32_t index) const
    {
        return index >= 0 && index < mOpenStack.count ? mOpenStack[index] : nullptr;
    }
    CVL2PopupMenu* GetActiveLevel() const { return mActiveLevel; }
    // The disabled and checked entry ids of the popup last opened.
    const fCArray<int32_t>& GetDisabledIDs() const { return mDisabledIDs; }
    const fCArray<int32_t>& GetCheckedIDs() const { return mCheckedIDs; }

private:
    // Plans a level for the list and, depth first, its submenus' levels (the first
    // level also builds its rows); path holds the names of the lists planned above it.
    error BuildLevel(CTextList* list, fCArray<fCString>& path);
    // The active level, else the topmost open level made active.
    CVL2PopupMenu* TakeActiveLevel();
    int32_t OpenIndexOf(const CVL2PopupMenu* level) const;
    // Takes the layer off the modal stack when it is on top.
    void PopLayer();
    // Deletes the levels (or retires them while an item's click is handled).
    void DeleteLevels(fCArray<CVL2PopupMenu*>& levels);
    // Moves the built levels, hidden, into the kept popups (the oldest goes past
    // kKeptPopups).
    void KeepLevels();
    // Takes the kept levels of the list at the corner when they were built from the
    // texts the lists and string table hold now (else deletes them); true when taken.
    bool TakeKeptLevels(int32_t listID, int32_t corner);
    // Sets every item's disabled and checked state.
    void ApplyStates(const fCArray<int32_t>* disabled, const fCArray<int32_t>* checked);

    // A popup's levels kept after it closed.
    struct sKeptPopup
    {
        int32_t listID = -1;
        int32_t corner = 0;
        fCArray<CVL2PopupMenu*> levels;
    };
    static constexpr int32_t kKeptPopups = 6;
    fCArray<sKeptPopup*> mKept;

    CWidget* mLayer = nullptr;
    int32_t mPopupID = -1;
    fCCmdTarget* mOwner = nullptr;
    fCArray<CVL2PopupMenu*> mLevels;
    int32_t mCorner = 0;
    fCArray<int32_t> mDisabledIDs;
    fCArray<int32_t> mCheckedIDs;
    CVL2PopupMenu* mActiveLevel = nullptr;
    fCArray<CVL2PopupMenu*> mOpenStack;
    // Levels whose deletion waits until no item click is being handled.
    fCArray<CVL2PopupMenu*> mRetired;
    int32_t mInItemClick = 0;
};
