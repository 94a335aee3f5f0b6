/*
 * Turns one text list into one level of a popup: a background widget with a row for each entry and
 * a CVL2Button on each row that is not a separator. Plan copies the texts and submenu names
 * without making widgets, BuildRows makes the rows from those copies, and ShowAt builds them if
 * needed before placing the level. Clicks, hovering and heartbeats arrive here and are passed to
 * the manager, which opens submenus and ends the popup. Rows and submenu names are matched by
 * index, so Plan and BuildRows must skip the same entries.
 */
#include "panes/CVL2PopupMenu.h"

#include <algorithm>
#include <memory>

#include "Fennik/Core/CBlitLock.h"
#include "Fennik/Files/TableText.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageUtilities.h"
#include "Fennik/Text/CTextList.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "Fennik/Widgets/WidgetCreators.h"
#include "painting/view/CViewInputState.h"
#include "panes/COSMenuManager.h"
#include "panes/CPaneHost.h"
#include "panes/CVL2Button.h"
#include "panes/CVL2PopupManager.h"
#include "panes/PanePlacement.h"
#include "stencils/StencilMessages.h"

namespace {

// Rows start this far below the level's top; the level ends as far below the last.
constexpr int32_t kLevelMargin = 10;
constexpr int32_t kMinimumWidth = 100;
// A row is its text's width and this much; a shortcut adds its width and a gap.
constexpr int32_t kRowExtra = 30;
constexpr int32_t kShortcutGap = 15;
constexpr int32_t kRightMargin = 10;
// Items highlight at this opacity (buttons elsewhere at 240).
constexpr float kItemHighlightOpacity = 90.0f;
constexpr int32_t kDisabledOpacity = 80;
// The modifier names of the shortcut codes "C", "S" and "A" (field 1).
constexpr uint32_t kCommandNameID = 3000000084u;
constexpr uint32_t kShiftNameID = 3000000085u;
constexpr uint32_t kOptionNameID = 3000000086u;

// The texts besides the list that a level's rows are built from.
fCString BuildNames()
{
    // The line breaks keep the names apart, so text moving from one name to the next still changes
    // the result. BuiltFrom compares it to notice a string table that changed after the rows were
    // planned.
    fCString names = TableText(kSeparatorStringID, 0);
    for (uint32_t id : {kCommandNameID, kShiftNameID, kOptionNameID}) {
        names.AppendUnit(u'\n');
        names.Append(TableText(id, 1));
    }
    return names;
}

bool Contains(const fCArray<int32_t>* ids, int32_t id)
{
    return ids && std::find(ids->begin(), ids->end(), id) != ids->end();
}

uint32_t ModifierNameID(char16_t letter)
{
    switch (letter) {
    case u'C':
        return kCommandNameID;
    case u'S':
        return kShiftNameID;
    case u'A':
        return kOptionNameID;
    default:
        return 0;
    }
}

} // namespace

// The label of a shortcut code: a single key as it is; before the last unit, each
// "C", "S" or "A" names its modifier (a name longer than one unit followed by
// " + ", a one-unit symbol directly); other letters show nothing.
fCString PopupShortcutLabel(const fCString& code)
{
    if (code.GetLength() <= 1)
        return code;
    fCString label;
    // The last unit is the key and is not read as a modifier. With the names "Ctrl" and "Shift",
    // "CSN" becomes "Ctrl + Shift + N", while "XN" becomes "N".
    const int32_t last = code.GetLength() - 1;
    for (int32_t i = 0; i < last; ++i) {
        const uint32_t nameID = ModifierNameID(code[i]);
        if (!nameID)
            continue;
        fCString name = TableText(nameID, 1);
        if (name.GetLength() >= 2 && name[0] == u'%' && name[1] == u'%')
            continue;
        label.Append(name);
        if (name.GetLength() > 1)
            label.Append(fCString(u" + "));
    }
    label.Append(code.Mid(last, 1));
    return label;
}

CVL2PopupMenu::~CVL2PopupMenu()
{
    Clear();
}

error CVL2PopupMenu::Create(CVL2PopupManager* manager, int32_t levelIndex, CWidget* parent, CTextList* list,
                            int32_t corner, const fCArray<int32_t>* disabled, const fCArray<int32_t>* checked)
{
    if (error err = Plan(manager, levelIndex, parent, list, corner))
        return err;
    return BuildRows(disabled, checked);
}

error CVL2PopupMenu::Plan(CVL2PopupManager* manager, int32_t levelIndex, CWidget* parent, CTextList* list,
                          int32_t corner)
{
    if (!manager || !parent)
        return kErrObjectCreation;
    mManager = manager;
    mLevelIndex = levelIndex;
    mCorner = corner;
    // Clear also resets mParent, so it has to run before the parent is stored. After a null list
    // the level is left empty.
    Clear();
    if (!list)
        return kErrBadParam;
    mParent = parent;
    mBuiltNames = BuildNames();
    mSeparator = TableText(kSeparatorStringID, 0);
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        const fCString text = list->GetString(i);
        // Strings that get no row are stored too, so that the indices match the list's and
        // BuiltFrom can compare entry by entry.
        if (mBuiltTexts.Add(text) || mBuiltIDs.Add(list->GetID(i))) {
            Clear();
            return kErrOutOfMemory;
        }
        if (text.IsEmpty() || text[0] == u'%')
            continue;
        // Entries without a submenu add an empty name, so the third entry that is not a separator
        // has index 2 both here and in mItems.
        const sMenuEntryMarkup entry = ParseMenuEntry(text, mSeparator, 1);
        if (!entry.separator && mSubmenuNames.Add(entry.submenu)) {
            Clear();
            return kErrOutOfMemory;
        }
    }
    return kNoErr;
}

error CVL2PopupMenu::EnsureRows()
{
    // The states are read from the manager at this moment, so a submenu opened late gets those of
    // the current popup.
    if (mMenuWidget || !mManager)
        return kNoErr;
    return BuildRows(&mManager->GetDisabledIDs(), &mManager->GetCheckedIDs());
}

error CVL2PopupMenu::BuildRows(const fCArray<int32_t>* disabled, const fCArray<int32_t>* checked)
{
    if (mMenuWidget)
        return kNoErr;
    if (!mParent)
        return kErrBadParam;
    CImWidget* widget = CImWidget::NewFromRes(kPopupLevelID);
    if (!widget)
        return kErrResourceNotFound;
    if (error err = mParent->AddChild(widget, 0)) {
        if (mParent->IndexOfChild(widget) >= 0)
            mParent->DeleteChild(widget, 0);
        else
            delete widget;
        return err;
    }
    // Stored before the first row is made, so that ClearRows can remove the widget and its rows
    // after a failure.
    mMenuWidget = widget;
    widget->SetMessageProc(IgnoreMessage, this);
    widget->SetHeartbeatProc(HeartbeatHandler, this);
    widget->SetMouseMoveProc(MouseMoveHandler, this);
    int32_t y = kLevelMargin;
    int32_t widest = mMenuWidget->Width();
    int32_t widestShortcut = 0;
    fCArray<CWidget*> rows;
    fCArray<CTxWidget*> shortcuts;
    // The row passed in is one that the level widget does not own yet; it is null when there is
    // none or when ClearRows removes it with the level.
    auto fail = [this](CWidget* row, error err) {
        delete row;
        ClearRows();
        return err;
    };

    for (int32_t i = 0; i < mBuiltTexts.count; ++i) {
        const fCString& text = mBuiltTexts[i];
        if (text.IsEmpty() || text[0] == u'%')
            continue;
        const sMenuEntryMarkup entry = ParseMenuEntry(text, mSeparator, 1);
        CWidget* row = nullptr;
        if (entry.separator) {
            row = NewWidgetFromRes<CCoWidget>(kPopupSeparatorID, nullptr, nullptr);
            if (!row)
                return fail(nullptr, kErrObjectCreation);
        } else {
            row = NewWidgetFromRes<CCoWidget>(kPopupItemID, nullptr, nullptr);
            if (!row)
                return fail(nullptr, kErrObjectCreation);
            auto* label = dynamic_cast<CTxWidget*>(row->FindWidgetByID(kPopupItemTextID));
            if (!label)
                return fail(row, kErrResourceNotFound);
            row->SetUserData(0, mBuiltIDs[i]);
            row->SetUserData(1, mItems.count);
            if (!entry.submenu.IsEmpty()) {
                const int32_t arrow = mCorner == 0 || mCorner == 2 ? kPopupArrowRightID : kPopupArrowLeftID;
                if (CWidget* shown = row->FindWidgetByID(arrow))
                    shown->SetVisible(1, 0);
            }
            auto* shortcut = dynamic_cast<CTxWidget*>(row->FindWidgetByID(kPopupShortcutID));
            if (shortcut) {
                if (entry.shortcut.IsEmpty()) {
                    shortcut->SetVisible(0, 0);
                } else {
                    shortcut->SetString(PopupShortcutLabel(entry.shortcut), 1, 0);
                    shortcut->SetVisible(1, 0);
                    widestShortcut = std::max(widestShortcut, shortcut->Width());
                }
            }
            label->SetString(entry.title, 1, 0);
            row->SetWidth(label->Width() + kRowExtra, 0);
            widest = std::max(widest, row->Width());
        }
        if (error err = mMenuWidget->AddChild(row, 0)) {
            if (mMenuWidget->IndexOfChild(row) >= 0)
                mMenuWidget->DeleteChild(row, 0);
            else
                delete row;
            ClearRows();
            return err ? err : kErrObjectCreation;
        }
        rows.Add(row);
        if (!entry.separator) {
            auto* button = new CVL2Button;
            if (!button)
                return fail(nullptr, kErrObjectCreation);
            button->SetHighlightOpacity(kItemHighlightOpacity);
            if (error err = button->Attach(row, this, nullptr)) {
                delete button;
                ClearRows();
                return err;
            }
            if (mItems.Add(button)) {
                delete button;
                ClearRows();
                return kErrOutOfMemory;
            }
            // Recorded before a disabled item is dimmed below, so that ApplyStates can bring the
            // original values back. The values of all items lie in one array, row after row.
            for (int32_t c = 0; c < row->GetChildCount(); ++c) {
                if (mBuiltOpacities.Add(row->GetChild(c)->GetOpacity())) {
                    ClearRows();
                    return kErrOutOfMemory;
                }
            }
            if (Contains(disabled, row->GetUserData(0)))
                SetItemEnabled(button, 0);
            if (Contains(checked, row->GetUserData(0)))
                SetItemChecked(row, 1);
        }
        // Three rows of height 20 stand at 10, 30 and 50; with the lower margin the level is then
        // 80 high.
        row->SetPosition(0, y, 0);
        y += row->Height();
    }

    // Shortcuts share a column as wide as the widest of them. A widest row of 130 and a widest
    // shortcut of 40 make 130 + 40 + 15 = 185, and that shortcut starts at 185 - 10 - 40 = 135.
    int32_t width = widest + (widestShortcut > 0 ? widestShortcut + kShortcutGap : 0);
    width = std::max(width, kMinimumWidth);
    for (CWidget* row : rows) {
        row->SetWidth(width, 0);
        if (CWidget* shortcut = row->FindWidgetByID(kPopupShortcutID))
            shortcut->SetXPosition(width - kRightMargin - shortcut->Width(), 0);
        if (CWidget* arrow = row->FindWidgetByID(kPopupArrowRightID))
            arrow->SetXPosition(width - kRightMargin + 4 - arrow->Width(), 0);
    }
    const int32_t height = y + kLevelMargin;
    // The background is stretched into a picture of the level's size first, which
    // then sizes the level: its shadow is built once, from the final picture.
    CImage* background = CImage::CreateFromRes(kPopupBackgroundID);
    if (background && mMenuWidget->Image()) {
        mMenuWidget->SetStretchImageOnSet(0);
        // The picture belongs to this scope until SetImage succeeds; release then leaves it to the
        // widget, while an earlier return deletes it.
        std::unique_ptr<CImage> picture(new CImage(width, height));
        if (!picture->IsAllocated())
            return kErrOutOfMemory;
        if (error err = StretchImage9Slice(picture.get(), background, 0))
            return err;
        if (error err = mMenuWidget->SetImage(picture.get(), 1, 0))
            return err;
        picture.release();
        return kNoErr;
    }
    return mMenuWidget->SetSize(width, height, 0);
}

void CVL2PopupMenu::Clear()
{
    ClearRows();
    mSubmenuNames.RemoveAll();
    mBuiltTexts.RemoveAll();
    mBuiltIDs.RemoveAll();
    mBuiltNames = fCString();
    mSeparator = fCString();
    mParent = nullptr;
}

// Keeps the texts, ids and parent, so the rows can be built again without a new Plan; Clear drops
// those as well.
void CVL2PopupMenu::ClearRows()
{
    mOpenItem = nullptr;
    mKeyboardItem = nullptr;
    // The controls take their callbacks back while their widgets live.
    for (CVL2Button* item : mItems)
        delete item;
    mItems.RemoveAll();
    mBuiltOpacities.RemoveAll();
    if (mMenuWidget) {
        CWidget* parent = mMenuWidget->GetParent();
        if (parent && parent->IndexOfChild(mMenuWidget) >= 0)
            parent->DeleteChild(mMenuWidget, 0);
        else
            delete mMenuWidget;
        mMenuWidget = nullptr;
    }
}

error CVL2PopupMenu::ShowAt(fCPoint point, int32_t corner, int32_t update)
{
    if (error err = EnsureRows())
        return err;
    if (!mMenuWidget)
        return kErrBadParam;
    mKeyboardItem = nullptr;
    for (CVL2Button* item : mItems)
        item->ResetState();
    // The point is where the given corner goes, so the rows must have their final size by now. For
    // a level of 150 by 80 at (400, 300), corner 1 puts the upper left at (250, 300) and corner 3
    // at (250, 220).
    if (corner == 1 || corner == 3)
        point.x -= mMenuWidget->Width();
    if (corner == 2 || corner == 3)
        point.y -= mMenuWidget->Height();
    mMenuWidget->SetPosition(point, 0);
    // Near an edge the level moves over so that all of it shows.
    PanePlacement::KeepWidgetInside(mMenuWidget, 0);
    mMenuWidget->SetActive(1);
    mMenuWidget->BringToFront(0);
    mMenuWidget->SetVisible(1, update);
    return kNoErr;
}

// Also works for a level that was planned but has no rows yet: it has no items and no widget.
// ShowAt reverses the inactive and hidden state.
void CVL2PopupMenu::HideLevel()
{
    mOpenItem = nullptr;
    mKeyboardItem = nullptr;
    for (CVL2Button* item : mItems) {
        item->ClearHighlight();
        item->ResetState();
    }
    if (mMenuWidget) {
        mMenuWidget->SetActive(0);
        mMenuWidget->SetVisible(0, 1);
    }
}

// The row's user data holds the entry's id. Without an item the result is -1, which Finish reads
// as a dismissal.
int32_t CVL2PopupMenu::EntryID(const CVL2Button* item)
{
    return item && item->GetWidget() ? item->GetWidget()->GetUserData(0) : -1;
}

const fCString& CVL2PopupMenu::SubmenuName(const CVL2Button* item) const
{
    // Returned by reference, so it has to outlive the call.
    static const fCString none;
    if (!item || !item->GetWidget())
        return none;
    const int32_t index = item->GetWidget()->GetUserData(1);
    return index >= 0 && index < mSubmenuNames.count ? mSubmenuNames[index] : none;
}

// Answers exactly 0 or 1, because ApplyStates compares the result directly with its own value.
int32_t CVL2PopupMenu::IsItemEnabled(const CVL2Button* item) const
{
    return item && item->GetWidget() && item->GetWidget()->IsActive() ? 1 : 0;
}

int32_t CVL2PopupMenu::IndexOfItem(const CVL2Button* item) const
{
    for (int32_t i = 0; i < mItems.count; ++i) {
        if (mItems[i] == item)
            return i;
    }
    return -1;
}

// Enabling gives each child full opacity. ApplyStates therefore uses this only to disable, and
// restores the recorded opacities itself when it enables.
void CVL2PopupMenu::SetItemEnabled(CVL2Button* item, int32_t enabled)
{
    CWidget* row = item ? item->GetWidget() : nullptr;
    if (!row)
        return;
    item->SetEnabled(enabled, 1, 0);
    for (int32_t i = 0; i < row->GetChildCount(); ++i) {
        if (CWidget* child = row->GetChild(i))
            child->SetOpacity(enabled ? 255 : kDisabledOpacity, 0);
    }
}

void CVL2PopupMenu::SetItemChecked(CWidget* row, int32_t checked)
{
    if (CWidget* mark = row ? row->FindWidgetByID(kPopupCheckID) : nullptr)
        mark->SetVisible(checked ? 1 : 0, 0);
}

void CVL2PopupMenu::ApplyStates(const fCArray<int32_t>* disabled, const fCArray<int32_t>* checked)
{
    // The running position in mBuiltOpacities. It moves on for unchanged items too: with four
    // children in each row, the third item's values start at 8. This relies on the rows having the
    // same children as when they were built.
    int32_t opacity = 0;
    for (CVL2Button* item : mItems) {
        CWidget* row = item->GetWidget();
        const int32_t children = row ? row->GetChildCount() : 0;
        const int32_t enabled = Contains(disabled, EntryID(item)) ? 0 : 1;
        if (enabled != IsItemEnabled(item)) {
            if (enabled) {
                item->SetEnabled(1, 1, 0);
                for (int32_t c = 0; c < children && opacity + c < mBuiltOpacities.count; ++c)
                    row->GetChild(c)->SetOpacity(mBuiltOpacities[opacity + c], 0);
            } else {
                SetItemEnabled(item, 0);
            }
        }
        opacity += children;
        SetItemChecked(row, Contains(checked, EntryID(item)) ? 1 : 0);
    }
}

// Ids and texts are compared in list order, so an entry that was changed, added or removed rejects
// the level, even one without a row.
bool CVL2PopupMenu::BuiltFrom(CTextList* list) const
{
    if (!list || list->GetCount() != mBuiltTexts.count || !(BuildNames() == mBuiltNames))
        return false;
    for (int32_t i = 0; i < mBuiltTexts.count; ++i) {
        if (list->GetID(i) != mBuiltIDs[i] || !(list->GetString(i) == mBuiltTexts[i]))
            return false;
    }
    return true;
}

void CVL2PopupMenu::ClearItemHighlight(CVL2Button* item)
{
    if (!item)
        return;
    item->SetHighlight(0, 1, 1);
    item->ClearHighlight();
}

error CVL2PopupMenu::OpenItemSubmenu(CVL2Button* item)
{
    // Another item's submenu is closed first. That also makes the level forget its open item, so
    // mOpenItem is set afterwards. For the item already open nothing is closed, and OpenSubmenu
    // leaves its submenu as it is.
    if (mOpenItem && mOpenItem != item)
        mManager->HandleMessage(kMsgCloseSubmenus, this, MessageArg(mOpenItem), 1);
    mOpenItem = item;
    return mManager->OpenSubmenu(item, SubmenuName(item));
}

// An item with a submenu opens it and the popup goes on; another item ends the popup. Callers
// check first that the item is enabled.
error CVL2PopupMenu::ChooseItem(CVL2Button* item)
{
    if (!item || !mManager)
        return kErrBadParam;
    if (!SubmenuName(item).IsEmpty())
        return OpenItemSubmenu(item);
    if (CBackdrop* root = PaneHost::Backdrop())
        root->SetFocusChild(nullptr, nullptr, 0);
    return mManager->HandleMessage(kMsgPopupChoice, this, EntryID(item), 1);
}

// Tries the keyboard item, then the open item, then the item under the pointer. What it finds
// becomes the keyboard item, so keys continue from where the pointer was.
CVL2Button* CVL2PopupMenu::GetCurrentItem()
{
    if (mKeyboardItem)
        return mKeyboardItem;
    if (mOpenItem) {
        // The item is moved, not shared: with mOpenItem null the heartbeat handler has no submenu
        // to close.
        mKeyboardItem = mOpenItem;
        mOpenItem = nullptr;
        return mKeyboardItem;
    }
    CWidget* under = PaneHost::WidgetUnderPointer();
    for (CVL2Button* item : mItems) {
        if (under && (under == item->GetWidget() || under->IsDescendantOf(item->GetWidget()))) {
            mKeyboardItem = item;
            return item;
        }
    }
    return nullptr;
}

void CVL2PopupMenu::SetKeyboardItem(CVL2Button* item)
{
    if (mKeyboardItem && mKeyboardItem != item)
        ClearItemHighlight(mKeyboardItem);
    mKeyboardItem = item;
    if (item)
        item->SetHighlight(1, 1, 1);
}

void CVL2PopupMenu::MoveKeyboardItem(int32_t step)
{
    if (mItems.count == 0)
        return;
    CVL2Button* current = GetCurrentItem();
    // Separators have no button and are passed over; disabled items are not. Without a current
    // item Down starts at the first and Up at the last. Adding the count avoids a negative
    // remainder: with five items, Up from 0 gives (0 - 1 + 5) % 5 = 4.
    int32_t index = IndexOfItem(current);
    if (index < 0)
        index = step > 0 ? 0 : mItems.count - 1;
    else
        index = (index + step + mItems.count) % mItems.count;
    {
        CBlitLock lock(PaneHost::Backdrop());
        if (current && current != mItems[index])
            ClearItemHighlight(current);
        mKeyboardItem = nullptr;
        SetKeyboardItem(mItems[index]);
    }
    // What the lock held back reaches the screen now.
    mMenuWidget->Invalidate(1);
}

void CVL2PopupMenu::ForgetKeyboardItem()
{
    if (mKeyboardItem)
        ClearItemHighlight(mKeyboardItem);
    mKeyboardItem = nullptr;
}

error CVL2PopupMenu::HandleMessage(MessageID id, void* sender, int64_t, int32_t)
{
    // Items send as controls.
    CVL2Button* item = nullptr;
    for (CVL2Button* candidate : mItems) {
        // The item is converted to its CVL2Control base first, because a base can lie at another
        // address than the whole object. A sender that is no item of this level is ignored.
        if (static_cast<void*>(static_cast<CVL2Control*>(candidate)) == sender)
            item = candidate;
    }
    if (!item)
        return kNoErr;
    switch (id) {
    case kMsgControlClicked: {
        if (!IsItemEnabled(item))
            return kNoErr;
        // The owner's answer to the choice can lead to this level being dropped while its button
        // is still handling the click. Within the scope DeleteLevels puts levels in mRetired, so
        // this one outlives the call.
        CVL2PopupManager::ItemClickScope scope(mManager);
        // A command that was carried out answers kErrHandled; the click that chose
        // it ends there, not as an error of the window's event.
        const error err = ChooseItem(item);
        return err == kErrHandled ? kNoErr : err;
    }
    case kMsgPointerEntered:
        // Hovering over an item without a submenu closes nothing here; that is left to the
        // heartbeat handler.
        if (!SubmenuName(item).IsEmpty())
            return OpenItemSubmenu(item);
        return kNoErr;
    default:
        return kNoErr;
    }
}

error CVL2PopupMenu::HeartbeatHandler(void* user, CWidget*)
{
    auto* level = static_cast<CVL2PopupMenu*>(user);
    if (!level || !level->mOpenItem || !level->mManager)
        return kNoErr;
    CWidget* row = level->mOpenItem->GetWidget();
    CWidget* under = PaneHost::WidgetUnderPointer();
    // Over a widget outside this level, such as the open submenu, the submenu stays, so the
    // pointer can cross over to it. Over this level, or over no widget, it closes once the pointer
    // is off the item's row.
    if (under && under != level->mMenuWidget && !under->IsDescendantOf(level->mMenuWidget))
        return kNoErr;
    fCPoint at = PaneHost::Input().GetMousePosition();
    row->ScreenToLocal(at);
    if (at.x >= 0 && at.y >= 0 && at.x < row->Width() && at.y < row->Height())
        return kNoErr;
    return level->mManager->HandleMessage(kMsgCloseSubmenus, level, MessageArg(level->mOpenItem), 1);
}

// Movement over the level hands control back from the keyboard to the pointer.
error CVL2PopupMenu::MouseMoveHandler(void* user, CWidget*, CWidget*&, fCPoint&)
{
    auto* level = static_cast<CVL2PopupMenu*>(user);
    if (level && level->mManager)
        level->mManager->PointerMoved();
    return kNoErr;
}

int32_t CVL2PopupMenu::IgnoreMessage(void*, CWidget*, MessageID, void*, int64_t)
{
    return 0;
}
