/*
 * Turns text lists into the platform window's menu bar and passes the bar's events to one
 * receiver. CreateMenuBar starts a recursion in which BuildMenu makes a menu, BuildItems fills it,
 * and an entry that names a submenu calls BuildMenu again. The root is held in mRootMenu and the
 * menus below it in mMenus, each with its list id. That id ties the parts together: RebuildMenu
 * finds a menu by it, and HandleEvent uses it to recognise events. Menus are plain integer
 * handles, so they have to be deleted explicitly through the window.
 */
#include "panes/COSMenuManager.h"

#include <string>

#include "Fennik/App/CAppBase.h"
#include "Fennik/App/CAppMac.h"
#include "Fennik/App/CAppWindow.h"
#include "Fennik/Files/TableText.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Text/CTextList.h"
#include "panes/CVL2Pane.h"
#include "platform/Input.h"
#include "platform/Window.h"

namespace {

// Not an owning pointer: CreateMenuBar sets it and the manager's destructor clears it.
constinit COSMenuManager* gCurrentMenuManager = nullptr;

int32_t IndexOfUnit(const fCString& text, char16_t unit)
{
    for (int32_t i = 0; i < text.GetLength(); ++i) {
        if (text[i] == unit)
            return i;
    }
    return -1;
}

std::u16string ToStd(const fCString& text)
{
    return std::u16string(text.GetText(), size_t(text.GetLength()));
}

fCString SeparatorText()
{
    return TableText(kSeparatorStringID);
}

} // namespace

// The submenu is cut off before the shortcut is looked for, so a "~" after the ">" stays in the
// list name. "*Open~CO>Recent" loses its "*", gives submenu "Recent", then shortcut "CO" and title
// "Open". Only one prefix unit is dropped, so "*+A" has the title "+A".
sMenuEntryMarkup ParseMenuEntry(const fCString& text, const fCString& separatorText, int32_t markupNeedsText)
{
    sMenuEntryMarkup entry;
    fCString rest = text;
    bool prefixed = rest.GetLength() > 0 && (rest[0] == u'*' || rest[0] == u'+');
    if (prefixed)
        rest.DeleteLeft(1);
    else if (text == separatorText) {
        entry.separator = true;
        entry.title = text;
        return entry;
    }
    // The first ">" or "~" is markup; for the popups only when text comes before it.
    const int32_t first = markupNeedsText ? 1 : 0;
    if (int32_t at = IndexOfUnit(rest, u'>'); at >= first) {
        entry.submenu = rest.Mid(at + 1, rest.GetLength() - at - 1);
        rest = rest.Left(at);
    }
    if (int32_t at = IndexOfUnit(rest, u'~'); at >= first) {
        entry.shortcut = rest.Mid(at + 1, rest.GetLength() - at - 1);
        rest = rest.Left(at);
    }
    entry.title = rest;
    return entry;
}

// "CN" gives Command with N, and "CSN" gives Command-Shift with N. "CS" has only two characters,
// so its S is the key and not the Shift mark. The help item also needs a code that passes the
// first test; without one it gets no key.
sMenuShortcut MenuShortcutFor(const fCString& code, int32_t command)
{
    sMenuShortcut shortcut;
    if (code.GetLength() < 2 || code[0] != u'C')
        return shortcut;
    if (command == kHelpMenuCommand) {
        shortcut.key = platform::Window::kMenuKeyHelp;
        return shortcut;
    }
    shortcut.key = code[code.GetLength() - 1];
    shortcut.modifiers = platform::kModifierCommand;
    if (code.GetLength() > 2 && code[1] == u'S')
        shortcut.modifiers |= platform::kModifierShift;
    return shortcut;
}

COSMenuManager::~COSMenuManager()
{
    // A later manager may have become the current one, and it must stay registered when this one
    // goes.
    if (gCurrentMenuManager == this)
        gCurrentMenuManager = nullptr;
    if (platform::Window* window = GetWindow()) {
        for (const sBuiltMenu& built : mMenus)
            window->DeleteMenu(built.menu);
        if (mRootMenu)
            window->DeleteMenu(mRootMenu);
    }
}

platform::Window* COSMenuManager::GetWindow()
{
    CAppWindow* window = GetAppWindow();
    return window ? window->GetPlatformWindow() : nullptr;
}

COSMenuManager* COSMenuManager::GetCurrent()
{
    return gCurrentMenuManager;
}

error COSMenuManager::CreateMenuBar(CTextList* definition, CVL2Pane* receiver)
{
    if (!definition || !receiver)
        return kErrBadParam;
    mReceiver = receiver;
    gCurrentMenuManager = this;
    // BuildMenu leaves mRootMenu at 0 while it works; the finished handle is stored only here. A
    // failed build therefore shows as GetRootMenu() returning 0, not as an error from this method.
    mRootMenu = BuildMenu(definition, 0, 1, 0);
    return kNoErr;
}

int32_t COSMenuManager::BuildMenu(CTextList* list, int32_t word, int32_t asRoot, int32_t existing)
{
    platform::Window* window = GetWindow();
    if (!list || !window)
        return 0;
    int32_t menu = existing;
    if (!menu) {
        // The list id goes in as the menu's tag, by which HandleEvent later recognises the menu.
        menu = window->CreateMenu(uint32_t(list->GetID()));
        if (!menu)
            return 0;
        if (asRoot) {
            if (mRootMenu)
                window->DeleteMenu(mRootMenu);
            mRootMenu = 0;
            mRootList = list->GetID();
            window->SetRootMenu(menu);
        } else if (mMenus.Add(sBuiltMenu{menu, list->GetID(), word})) {
            window->DeleteMenu(menu);
            return 0;
        }
    }
    // On failure a new menu is taken down completely, while an existing one stays with the items
    // made so far, because its handle belongs to the caller. ClearMenu has to come before
    // DropMenu, as the submenus can be reached only through the menu's items.
    if (!BuildItems(window, menu, list, word)) {
        if (!existing) {
            // The submenus built before the failure go with it.
            ClearMenu(window, menu);
            if (asRoot)
                mRootList = 0;
            DropMenu(window, menu);
        }
        return 0;
    }
    return menu;
}

bool COSMenuManager::BuildItems(platform::Window* window, int32_t menu, CTextList* list, int32_t word)
{
    const fCString separatorText = SeparatorText();
    const int32_t count = list->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t command = list->GetID(i);
        sMenuEntryMarkup entry = ParseMenuEntry(list->GetString(i), separatorText);
        // Command ids lie above the signed 32-bit range, so they are negative as int32_t:
        // 3000000122 is held as -1294967174. The cast to uint32_t restores the original number.
        platform::Window::MenuItem item{ToStd(entry.title), uint32_t(command), entry.separator};
        // An item already at this place (a rebuilt menu) is replaced.
        bool made = i < window->CountMenuItems(menu) ? window->SetMenuItem(menu, i, item)
                                                     : window->AppendMenuItem(menu, item) == i;
        // An appended item must land at place i, because the shortcut and submenu calls below
        // address it by its index in the list.
        if (!made) {
            // The toolkit gives no error number to add to the text.
            if (CAppBase* app = GetAppBase(); app && gResources)
                app->ShowErrorMessage(kErrObjectCreation, TableText(kMenuErrorStringID));
            return false;
        }
        if (!entry.shortcut.IsEmpty()) {
            sMenuShortcut shortcut = MenuShortcutFor(entry.shortcut, command);
            if (shortcut.key)
                window->SetMenuItemShortcut(menu, i, shortcut.key, shortcut.modifiers);
        }
        if (!entry.submenu.IsEmpty()) {
            CTextList* sublist = CTextList::CreateFromResName(entry.submenu, nullptr, nullptr);
            if (!sublist)
                return false;
            // The submenu inherits the parent's word, so a whole tree shares one. If this fails,
            // the submenu has already removed itself, and the BuildMenu call that is filling the
            // parent decides what happens to the parent.
            int32_t submenu = BuildMenu(sublist, word, 0, 0);
            if (!submenu)
                return false;
            window->SetMenuItemSubmenu(menu, i, submenu);
        }
    }
    return true;
}

int32_t COSMenuManager::IndexOfMenu(int32_t menu) const
{
    for (int32_t i = 0; i < mMenus.GetCount(); ++i) {
        if (mMenus[i].menu == menu)
            return i;
    }
    return -1;
}

// Removing the record shifts the later ones down, so an index into mMenus does not stay valid
// across this call.
void COSMenuManager::DropMenu(platform::Window* window, int32_t menu)
{
    if (int32_t index = IndexOfMenu(menu); index >= 0)
        mMenus.RemoveAt(index);
    if (menu == mRootMenu)
        mRootMenu = 0;
    window->DeleteMenu(menu);
}

// Works depth first: a submenu is emptied before it is deleted, since its items hold the only
// links to the menus below it. The items of this menu go last for the same reason. The menu itself
// and its record in mMenus remain.
void COSMenuManager::ClearMenu(platform::Window* window, int32_t menu)
{
    const int32_t count = window->CountMenuItems(menu);
    for (int32_t i = 0; i < count; ++i) {
        if (int32_t submenu = window->MenuItemSubmenu(menu, i)) {
            ClearMenu(window, submenu);
            DropMenu(window, submenu);
        }
    }
    window->RemoveAllMenuItems(menu);
}

error COSMenuManager::RebuildMenu(CTextList* list)
{
    platform::Window* window = GetWindow();
    if (!list || !window)
        return kNoErr;
    int32_t index = -1;
    for (int32_t i = 0; i < mMenus.GetCount() && index < 0; ++i) {
        if (mMenus[i].listID == list->GetID())
            index = i;
    }
    if (index < 0)
        return kNoErr;
    // This has to be a copy. Clearing drops submenu records and building adds new ones, so the
    // entry may move: if a submenu's record sits at index 1 and this menu's at 2, this one ends up
    // at 1.
    const sBuiltMenu built = mMenus[index];
    ClearMenu(window, built.menu);
    // Passing the old handle refills the same menu, so the parent item that opens it needs no
    // change. The root menu is not in mMenus and so cannot be rebuilt this way.
    BuildMenu(list, built.word, 0, built.menu);
    return kNoErr;
}

int32_t COSMenuManager::GetMenu(int32_t index) const
{
    return index >= 0 && index < mMenus.GetCount() ? mMenus[index].menu : 0;
}

int32_t COSMenuManager::FindMenuOfList(int32_t listID) const
{
    if (mRootMenu && mRootList == listID)
        return mRootMenu;
    for (const sBuiltMenu& built : mMenus) {
        if (built.listID == listID)
            return built.menu;
    }
    return 0;
}

int32_t COSMenuManager::GetMenuList(int32_t menu) const
{
    // 0 means "no menu" but is also what mRootMenu holds without a bar, so it must not match here.
    if (menu && menu == mRootMenu)
        return mRootList;
    int32_t index = IndexOfMenu(menu);
    return index >= 0 ? mMenus[index].listID : 0;
}

error COSMenuManager::EnableCommand(int32_t enable, int32_t command, int32_t menu)
{
    platform::Window* window = GetWindow();
    if (!menu)
        menu = mRootMenu;
    if (!window || !menu || window->CountMenuItems(menu) < 0)
        return kErrResourceNotFound;
    int32_t found = 0, index = 0;
    if (!window->FindMenuCommand(menu, uint32_t(command), found, index))
        return kNoErr;
    // The search also covers submenus, so the item is addressed through the menu found, which may
    // differ from the one passed in.
    window->SetMenuItemEnabled(found, index, enable != 0);
    return kNoErr;
}

error COSMenuManager::CheckCommand(int32_t check, int32_t command, int32_t menu)
{
    platform::Window* window = GetWindow();
    if (!menu)
        menu = mRootMenu;
    if (!window || !menu || window->CountMenuItems(menu) < 0)
        return kErrResourceNotFound;
    int32_t found = 0, index = 0;
    if (!window->FindMenuCommand(menu, uint32_t(command), found, index))
        return kNoErr;
    window->SetMenuItemChecked(found, index, check != 0);
    return kNoErr;
}

error COSMenuManager::EnableCommands(int32_t enable, const fCArray<int32_t>& commands, int32_t menu)
{
    error first = kNoErr;
    for (int32_t command : commands) {
        error err = EnableCommand(enable, command, menu);
        // An error does not stop the loop: the remaining commands are still tried, and the first
        // error other than kErrHandled is returned.
        if (!first && err != kNoErr && err != kErrHandled)
            first = err;
    }
    return first;
}

error COSMenuManager::CheckCommands(int32_t check, const fCArray<int32_t>& commands, int32_t menu)
{
    error first = kNoErr;
    for (int32_t command : commands) {
        error err = CheckCommand(check, command, menu);
        if (!first && err != kNoErr && err != kErrHandled)
            first = err;
    }
    return first;
}

void COSMenuManager::EnableAllMenus()
{
    if (platform::Window* window = GetWindow()) {
        // mMenus holds submenus of every depth but not the root, which BuildMenu keeps out of the
        // array.
        for (const sBuiltMenu& built : mMenus)
            window->SetMenuEnabled(built.menu, true);
    }
}

void COSMenuManager::DisableAllMenus()
{
    if (platform::Window* window = GetWindow()) {
        for (const sBuiltMenu& built : mMenus)
            window->SetMenuEnabled(built.menu, false);
    }
}

bool COSMenuManager::IsMenuEvent(const sAppEvent& event)
{
    return (event.eventClass == kEventClassCommand && event.kind == kEventCommandProcess &&
            event.attributes == kCommandFromMenu) ||
           (event.eventClass == kEventClassMenu && event.kind == kEventMenuOpening);
}

int32_t COSMenuManager::RouteAppEvent(const sAppEvent& event)
{
    if (!IsMenuEvent(event))
        return 0;
    COSMenuManager* manager = GetCurrent();
    return manager && manager->mReceiver && GetWindow() ? manager->HandleEvent(event) : kErrHandled;
}

int32_t COSMenuManager::HandleEvent(const sAppEvent& event)
{
    // The event kind is tested again because this method is public and can be called without
    // RouteAppEvent.
    if (!mReceiver || !IsMenuEvent(event))
        return 0;
    // Only the menus this manager built carry a list id it knows.
    const int32_t listID = int32_t(event.menuTag);
    if (!FindMenuOfList(listID))
        return 0;
    if (event.eventClass == kEventClassCommand) {
        // The sender here is a number in a pointer's place and must not be dereferenced. The
        // receiver's answers are ignored in both branches.
        mReceiver->HandleMessage(kMsgOSMenuCommand, reinterpret_cast<void*>(intptr_t(listID)),
                                 int64_t(event.command), 1);
    } else {
        mReceiver->ProcessMessage(kMsgOSMenuOpening, this, listID, 1);
    }
    return 0;
}
