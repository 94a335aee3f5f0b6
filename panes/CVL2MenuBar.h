#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCString.h"
#include "panes/COSMenuManager.h"
#include "panes/CVL2Pane.h"
#include "panes/PaneMessages.h"

class CTextList;

// Text lists of the menus: the in-window bar's titles, the menu bar's definition,
// the menus File, Edit, Tools (with the tool list below it) and Help, and the
// recent documents (rebuilt from the controller's list whenever File opens).
constexpr int32_t kMenuBarTitlesList = 8020;
constexpr int32_t kOSMenuBarList = 8021;
constexpr int32_t kFileMenuList = 8040;
constexpr int32_t kEditMenuList = 8041;
constexpr int32_t kToolsMenuList = 8042;
constexpr int32_t kToolListMenuList = 8043;
constexpr int32_t kHelpMenuList = 8045;
constexpr int32_t kRecentMenuList = 9034;
// The interface languages, filled by the application at start-up.
constexpr int32_t kLanguageMenuList = 54200;

// The in-window menu bar pane: the program's menu centre. It owns the menu bar of
// the main window (COSMenuManager) and receives its events; every menu command ends
// in DoMenuCommand, which sends the controller (document target) and the interface
// root their messages and calls the root's other commands through gMenuHost.
//
// The shell makes it, then calls CreateOSMenu once the main window exists (the
// root's interface set-up), forwards it the root's messages through ProcessMessage,
// publishes a CMenuHost, and answers the application's platform events with
// COSMenuManager::RouteAppEvent (CQLRApp::PlatformMessage).
class CVL2MenuBar : public CVL2Pane
{
public:
    CVL2MenuBar();
    // Deletes the title list and the menu bar.
    ~CVL2MenuBar() override;

    // Creates the menu bar: kErrResourceNotFound without the title list; a bar
    // that cannot be made (no manager, no definition, a failed build) is reported
    // with kErrObjectCreation and the menu error text and leaves the program
    // without it: 0 then.
    error CreateOSMenu();
    // CreateOSMenu's result.
    error Setup() override;
    // 0xFF001031 (a menu command: list id as sender, command id as argument) runs
    // DoMenuCommand; 0xFF001032 (a menu opens: list id as argument) updates the
    // menu bar's states. Other messages: 0.
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;

    // Carries out the command of a menu (list id, entry id): kErrHandled when it was
    // recognised (a command's own result 0 becomes kErrHandled, others are
    // returned), 0 when not.
    error DoMenuCommand(int32_t list, int32_t command);
    // Sets the checked and enabled items of the whole menu bar by the rules of the
    // menu that opens (File, Edit, Tools); 0.
    error UpdateOSMenuStates(int32_t list);
    // Fills the recent-documents list from the controller (at most ten entries,
    // then a separator and the clearing command) and rebuilds its menu; the number
    // of recent entries the controller has.
    int32_t RebuildRecentMenu();

    COSMenuManager* GetOSMenuManager() const { return mOSMenuManager; }

private:
    error OpenRecent(int32_t index);

    CTextList* mTitleList = nullptr;
    COSMenuManager* mOSMenuManager = nullptr;
};
