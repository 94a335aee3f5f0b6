#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCString.h"
#include "panes/PaneMessages.h"

class CTextList;
class CVL2Pane;
struct sAppEvent;
namespace platform {
class Window;
}

// Messages of the menu bar to its receiver. kMsgOSMenuCommand, a command chosen:
// the menu's list id in the sender position (read it back with MenuListOfSender)
// and the command id as the argument, to the receiver's HandleMessage hook.
// kMsgOSMenuOpening, a menu about to open: the manager as sender and the menu's
// list id as the argument, to ProcessMessage.
inline int32_t MenuListOfSender(void* sender)
{
    return int32_t(reinterpret_cast<intptr_t>(sender));
}

// Menu command ids are string ids, 3000000000 + n, as 32-bit entry ids.
constexpr int32_t MenuCommand(uint32_t n)
{
    return int32_t(3000000000u + n);
}

// The command id of the help item, whose shortcut is the help key (F1).
constexpr int32_t kHelpMenuCommand = MenuCommand(122);
// The string whose text (field 0) marks an entry as a separator.
constexpr uint32_t kSeparatorStringID = 3000000083u;
// The text shown when a menu item cannot be made (alert code kErrObjectCreation).
constexpr uint32_t kMenuErrorStringID = 3000000035u;

// One entry of a menu definition, as the menu bar reads it. The text is cut at its
// first ">" (the rest names the text list of a submenu), the left part at its first
// "~" (the rest is a shortcut code); a leading "*" or "+" is dropped and makes the
// entry an ordinary item even when its text is the separator text.
struct sMenuEntryMarkup
{
    fCString title;
    fCString shortcut; // the code after "~", empty for none
    fCString submenu;  // the list name after ">", empty for none
    bool separator = false;
};
// markupNeedsText 1 (the popup menus): a ">" or "~" that is the first unit (after
// the prefix) is text, and so is every later one of its kind.
sMenuEntryMarkup ParseMenuEntry(const fCString& text, const fCString& separatorText,
                                int32_t markupNeedsText = 0);

// A keyboard shortcut of the menu bar: only codes that begin with "C" give one:
// "C" + key is Command (the Ctrl key) with the code's last character, a code of more
// than two characters that begins with "CS" Command-Shift; the help item takes the
// help key without modifiers. key 0: none.
struct sMenuShortcut
{
    char16_t key = 0;
    uint32_t modifiers = 0; // kModifierCommand, kModifierShift of platform/Input.h
};
sMenuShortcut MenuShortcutFor(const fCString& code, int32_t command);

// The menu bar of the main window, built from menu definitions (text lists): each
// entry is an item whose command id is the entry's id; the root definition's
// entries are the bar's titles, each naming the list of its menu after ">". Menus
// are the platform window's (0 is none); every built menu carries the id of its text
// list, by which its events are told apart. Its commands and opening notices go to
// one receiver, the in-window menu bar pane. Main thread only.
//
// The application hands it the platform's menu events: see HandleEvent.
class COSMenuManager : public fCCmdTarget
{
public:
    COSMenuManager() = default;
    // Removes the menus it built from the main window, when that still exists.
    ~COSMenuManager() override;

    // kErrBadParam without a definition or receiver; else stores the receiver and
    // builds the root menu into the main window's bar (no bar when that fails). 0.
    error CreateMenuBar(CTextList* definition, CVL2Pane* receiver);
    // Builds the list's items into a new menu (kept in the menu array, or as the
    // root menu) or into an existing one; submenus are found by name in resource
    // pool 0, or loaded and added to it. The menu, or 0 when a step failed (a failed
    // item is reported with kErrObjectCreation and the text of kMenuErrorStringID).
    int32_t BuildMenu(CTextList* list, int32_t word, int32_t asRoot, int32_t existing);
    // Builds the menu of the list's id again from the list, its submenus anew. 0,
    // also when no such menu was built.
    error RebuildMenu(CTextList* list);

    // The first item with the command in the menu (0: the root menu) and the menus
    // below it is enabled or checked. A command no menu holds: 0; no such menu, or no
    // window: kErrResourceNotFound. The array forms give the first other error.
    error EnableCommand(int32_t enable, int32_t command, int32_t menu);
    error CheckCommand(int32_t check, int32_t command, int32_t menu);
    error EnableCommands(int32_t enable, const fCArray<int32_t>& commands, int32_t menu);
    error CheckCommands(int32_t check, const fCArray<int32_t>& commands, int32_t menu);
    // Every menu below the bar as a whole (the modal panes disable them).
    void EnableAllMenus();
    void DisableAllMenus();

    // For the application's first look at its events (CAppMac::PlatformMessage): a
    // command chosen in one of this manager's menus sends kMsgOSMenuCommand to the
    // receiver, a menu of it about to open kMsgOSMenuOpening. Answers 0 always: the
    // application goes on with its own handling. IsMenuEvent tells the two kinds.
    int32_t HandleEvent(const sAppEvent& event);
    static bool IsMenuEvent(const sAppEvent& event);
    // The application's whole rule, for PlatformMessage to answer: 0 for an event
    // that is not a menu's; kErrHandled for a menu's while no menu bar stands
    // behind it; else the current manager's HandleEvent.
    static int32_t RouteAppEvent(const sAppEvent& event);

    // The manager of the running program's bar (the last made), null without one;
    // for the application's event hook.
    static COSMenuManager* GetCurrent();

    // For tests and the menu bar: the root menu, the menus below it, the list id a
    // menu was built from (0 for none), and the window the menus live in.
    int32_t GetRootMenu() const { return mRootMenu; }
    int32_t CountMenus() const { return mMenus.GetCount(); }
    int32_t GetMenu(int32_t index) const;
    int32_t FindMenuOfList(int32_t listID) const;
    int32_t GetMenuList(int32_t menu) const;
    static platform::Window* GetWindow();

private:
    struct sBuiltMenu
    {
        int32_t menu;
        int32_t listID;
        int32_t word;
    };
    bool BuildItems(platform::Window* window, int32_t menu, CTextList* list, int32_t word);
    void ClearMenu(platform::Window* window, int32_t menu);
    int32_t IndexOfMenu(int32_t menu) const;
    void DropMenu(platform::Window* window, int32_t menu);

    int32_t mRootMenu = 0;
    int32_t mRootList = 0;
    CVL2Pane* mReceiver = nullptr;
    fCArray<sBuiltMenu> mMenus;
};
