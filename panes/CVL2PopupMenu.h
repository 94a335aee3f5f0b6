#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCString.h"

class CImWidget;
class CTextList;
class CVL2Button;
class CVL2PopupManager;
class CWidget;

// Widget and resource ids of a popup level: the level (6001) with its nine-slice
// background (6002); an item row (6010) with its text (6011), shortcut (6012), the
// submenu arrows for menus opening right (6013) and left (6015), the check mark
// (6017); a separator row (6030).
enum : int32_t
{
    kPopupLayerID = 6000,
    kPopupLevelID = 6001,
    kPopupBackgroundID = 6002,
    kPopupItemID = 6010,
    kPopupItemTextID = 6011,
    kPopupShortcutID = 6012,
    kPopupArrowRightID = 6013,
    kPopupArrowLeftID = 6015,
    kPopupCheckID = 6017,
    kPopupSeparatorID = 6030,
};

// The label a popup shows for a shortcut code: a single unit as it is; before the
// last unit (the key), each "C", "S" or "A" names its modifier by field 1 of
// 3000000084, 3000000085 or 3000000086 (a name longer than one unit followed by
// " + ", a one-unit symbol directly before what follows); other letters show nothing.
fCString PopupShortcutLabel(const fCString& code);

// One level of a popup menu: an image widget with one row per entry of a text list.
// Rows keep their entry id as user word 0 and the index of their submenu name as
// user word 1; each item row carries a push button whose owner is the level. The
// entry texts' markup: the first ">" with text before it starts the name of a
// submenu's list, then the first "~" with text before it starts a shortcut code
// ("C", "S", "A" and a key: the modifier's name, " + " and the key); an empty text
// or one beginning with "%" is skipped; the separator text (3000000083) alone is a
// separator row. The corner (0-3) is the corner of the level that sits on the point
// it is shown at: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right; submenus
// open to the right for corners 0 and 2, to the left for 1 and 3.
class CVL2PopupMenu : public fCCmdTarget
{
public:
    CVL2PopupMenu() = default;
    // Clear.
    ~CVL2PopupMenu() override;

    // Plans the level (Plan) and builds its rows at once (BuildRows).
    error Create(CVL2PopupManager* manager, int32_t levelIndex, CWidget* parent, CTextList* list,
                 int32_t corner, const fCArray<int32_t>* disabled, const fCArray<int32_t>* checked);
    // Takes the list's texts and the names of its submenus' lists without building
    // anything to show: the rows wait for BuildRows. kErrObjectCreation without a
    // manager or parent, kErrBadParam without a list.
    error Plan(CVL2PopupManager* manager, int32_t levelIndex, CWidget* parent, CTextList* list,
               int32_t corner);
    // Builds the level's widget from resource 6001 into the parent and fills it with
    // one row per planned entry (see the class comment), sized at least 100 wide, the
    // widest text + 30, plus the widest shortcut + 15 when there is one; disabled and
    // checked (optional) hold entry ids. 0 when already built. kErrResourceNotFound
    // without the layout or a row's text widget, kErrObjectCreation for a row that
    // cannot be made or added (the level then shows nothing, its plan stays).
    error BuildRows(const fCArray<int32_t>* disabled, const fCArray<int32_t>* checked);
    // Builds the rows with the manager's current states when not built yet.
    error EnsureRows();
    bool IsBuilt() const { return mMenuWidget != nullptr; }
    // Deletes the level's widget and its item controls.
    void Clear();

    // Places the level with its corner on the point (its parent's coordinates) and
    // shows it (its rows built first when they wait); the keyboard item and every
    // item's look are reset.
    error ShowAt(fCPoint point, int32_t corner, int32_t update);
    // Hides the level, its open item and every highlight forgotten.
    void HideLevel();

    // A click or Enter on an item: an item with a submenu opens it (closing another
    // open one first); any other item is chosen (kMsgPopupChoice to the manager).
    error ChooseItem(CVL2Button* item);
    // The keyboard item; else the open item, which becomes the keyboard item; else
    // the enabled or disabled item under the pointer, likewise; else null.
    CVL2Button* GetCurrentItem();
    // Moves the keyboard highlight one item down (step 1) or up (-1), wrapping;
    // without a current item Down takes the first item and Up the last.
    void MoveKeyboardItem(int32_t step);
    void SetKeyboardItem(CVL2Button* item);
    // Clears the keyboard item's highlight and forgets it.
    void ForgetKeyboardItem();
    void ForgetOpenItem() { mOpenItem = nullptr; }

    // Disabled rows take no pointer events and show their children at opacity 80.
    void SetItemEnabled(CVL2Button* item, int32_t enabled);
    void SetItemChecked(CWidget* row, int32_t checked);
    // Sets every item's state for a new open of a kept level: disabled and checked as
    // the ids say, an enabled row's children at the opacity they were built with.
    void ApplyStates(const fCArray<int32_t>* disabled, const fCArray<int32_t>* checked);
    // True when the level was built from these texts: the list's entries and ids,
    // the separator text and the key names of the shortcut labels.
    bool BuiltFrom(CTextList* list) const;

    // kMsgControlClicked from an item chooses it; kMsgPointerEntered opens an item's
    // submenu. Others: 0.
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;

    // Closes the open submenu once the pointer moves to another row of this level.
    static error HeartbeatHandler(void* user, CWidget* widget);
    // The pointer takes over from the keyboard.
    static error MouseMoveHandler(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static int32_t IgnoreMessage(void* user, CWidget* widget, MessageID id, void* a, int64_t b);

    // The list's name (submenus are found by it) and resource id.
    void SetTitle(const fCString& title, int32_t listID)
    {
        mTitle = title;
        mListID = listID;
    }
    int32_t GetLevelIndex() const { return mLevelIndex; }
    int32_t GetListID() const { return mListID; }
    const fCString& GetTitle() const { return mTitle; }
    // The level's widget and items: a level whose rows wait builds them when asked.
    CImWidget* GetMenuWidget()
    {
        EnsureRows();
        return mMenuWidget;
    }
    int32_t GetItemCount()
    {
        EnsureRows();
        return mItems.count;
    }
    CVL2Button* GetItem(int32_t index)
    {
        EnsureRows();
        return index >= 0 && index < mItems.count ? mItems[index] : nullptr;
    }
    // The submenu list names of the items, in their order (empty: none).
    const fCArray<fCString>& GetSubmenuNames() const { return mSubmenuNames; }
    CVL2Button* GetOpenItem() const { return mOpenItem; }
    CVL2Button* GetKeyboardItem() const { return mKeyboardItem; }
    // The entry id of an item, and the name of its submenu's list (empty: none).
    static int32_t EntryID(const CVL2Button* item);
    const fCString& SubmenuName(const CVL2Button* item) const;
    int32_t IsItemEnabled(const CVL2Button* item) const;

    // Clears an item's pinned highlight and shows its idle look.
    static void ClearItemHighlight(CVL2Button* item);

private:
    // Deletes the widget and the item controls; the plan stays.
    void ClearRows();
    // Opens the item's submenu, closing another open one first.
    error OpenItemSubmenu(CVL2Button* item);
    int32_t IndexOfItem(const CVL2Button* item) const;

    int32_t mLevelIndex = -1;
    int32_t mListID = -1;
    fCString mTitle;
    CImWidget* mMenuWidget = nullptr;
    CWidget* mParent = nullptr;
    CVL2PopupManager* mManager = nullptr;
    fCArray<CVL2Button*> mItems;
    int32_t mCorner = 0;
    fCArray<fCString> mSubmenuNames;
    CVL2Button* mOpenItem = nullptr;
    CVL2Button* mKeyboardItem = nullptr;
    // What the level was built from (see BuiltFrom), and each item row's children's
    // opacities as built, row after row.
    fCArray<fCString> mBuiltTexts;
    fCArray<int32_t> mBuiltIDs;
    fCString mBuiltNames;
    fCString mSeparator;
    fCArray<int32_t> mBuiltOpacities;
};
