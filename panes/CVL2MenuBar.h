#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCString.h"
#include "panes/COSMenuManager.h"
#include "panes/CVL2Pane.h"
#include "panes/PaneMessages.h"

class CImage;
class CTextList;
class CTxEdWidget;
class CVL2Button;

// Text lists of the menus: the in-window bar's titles, the menu bar's definition,
// the menus File, Edit, Tools (with the tool list below it) and Help, the recent
// documents (rebuilt from the controller's list whenever File opens), the
// preferences (8091, filled from 8092 at set-up), the layer submenu (9035) with its
// blend modes (9037, 9038) and paint heights (9039), the stencils (50296), the
// colour picker's views (50510), tracing (51790) and the languages (54200).
constexpr int32_t kMenuBarTitlesList = 8020;
constexpr int32_t kOSMenuBarList = 8021;
constexpr int32_t kFileMenuList = 8040;
constexpr int32_t kEditMenuList = 8041;
constexpr int32_t kToolsMenuList = 8042;
constexpr int32_t kToolListMenuList = 8043;
constexpr int32_t kHelpMenuList = 8045;
constexpr int32_t kPrefsMenuList = 8091;
constexpr int32_t kPrefsSourceList = 8092;
constexpr int32_t kRecentMenuList = 9034;
constexpr int32_t kLayerMenuList = 9035;
constexpr int32_t kBlendMenuList = 9037;
constexpr int32_t kGroupBlendMenuList = 9038;
constexpr int32_t kHeightMenuList = 9039;
constexpr int32_t kStencilMenuList = 50296;
constexpr int32_t kPickerMenuList = 50510;
constexpr int32_t kTracingMenuList = 51790;
constexpr int32_t kLanguageMenuList = 54200;

// Widget ids of the bar: the handle, a divider's layout, the menu titles' group,
// the window buttons' holders and buttons, the zoom group with its buttons, read-out
// and field, undo and redo with their holders.
enum : int32_t
{
    kMenuBarHandleID = 8010,
    kMenuBarDividerID = 8024,
    kMenuBarTitlesID = 8030,
    kMenuBarQuitHolderID = 8047,
    kMenuBarSizeHolderID = 8048,
    kMenuBarCollapseHolderID = 8049,
    kMenuBarQuitID = 8051,
    kMenuBarDefaultSizeID = 8052,
    kMenuBarCollapseID = 8053,
    kMenuBarLeftGroupID = 8060,
    kMenuBarZoomOutID = 8062,
    kMenuBarZoomInID = 8063,
    kMenuBarZoomID = 8070,
    kMenuBarZoomFieldID = 8072,
    kMenuBarMiddleGroupID = 8080,
    kMenuBarUndoHolderID = 8081,
    kMenuBarRedoHolderID = 8082,
    kMenuBarUndoID = 8083,
    kMenuBarRedoID = 8084,
};

// The enabled and checked states the rules give a menu's commands: for the
// in-window popups the disabled and checked ids, for the OS menus all four lists
// (an id whose condition fails goes to the opposite list).
struct sMenuStates
{
    fCArray<int32_t> check, uncheck, enable, disable;
};

// The in-window menu bar pane: a bar at the top of the window (zoom buttons and an
// editable zoom read-out, the menu titles, undo and redo, the window buttons) with a
// handle that slides it half out of sight and drags it sideways; and the program's
// menu centre. It opens the menus as popups (CVL2PopupManager), owns the menu bar of
// the main window (COSMenuManager) and receives its events; every menu command ends
// in DoMenuCommand, which sends the controller (document target) and the interface
// root their messages and calls the root's other commands through gMenuHost.
//
// The shell makes it, builds it with CreateRootWidget (which runs Setup), forwards
// it the root's messages through ProcessMessage, publishes a CMenuHost, and answers
// the application's platform events with COSMenuManager::RouteAppEvent.
class CVL2MenuBar : public CVL2Pane
{
public:
    CVL2MenuBar();
    // Deletes the title list, the controls and the menu bar.
    ~CVL2MenuBar() override;

    // Creates the menu bar: kErrResourceNotFound without the title list; a bar
    // that cannot be made (no manager, no definition, a failed build) is reported
    // with kErrObjectCreation and the menu error text and leaves the program
    // without it: 0 then.
    error CreateOSMenu();
    // The images, the preferences list, File's last entries, the menu bar, the
    // width, dividers and controls, the zoom read-out, the bar image, the handle's
    // drag, the place: CreateOSMenu's failure; kErrObjectCreation for a missing
    // image, widget or control. Without a root widget (no layout) only the lists
    // and the menu bar.
    error Setup() override;
    // The menu texts again from the current language folder's "system.fsf", when it
    // has one: each id of the menus' titles and items that the file holds takes the
    // file's text in the application's string table. 0 without such a file; the
    // open or read failure otherwise.
    error ReloadMenuStrings();
    // The bar's messages (the popup's choice, a control pressed or clicked, the OS
    // menus' command and opening, the zoom, a new painting, the history); others 0.
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;
    // Keeps the bar's centre at its fraction of the window's width.
    error SetPosition(fCPoint previousSize, int32_t flag) override;

    // Carries out the command of a menu (list id, entry id): kErrHandled when it was
    // recognised (a command's own result 0 becomes kErrHandled, others are
    // returned), 0 when not.
    error DoMenuCommand(int32_t list, int32_t command);
    // The layer commands of the layer submenu for the current layer (CVL2MenuBarLayer.cpp):
    // delete, move up, merge down, flatten and transform; 0 for any other command.
    error LayerCommand(int32_t command);
    // Opens the menu of a pressed title control (8040, 8041, 8042, 8045) below it:
    // kErrHandled when one opened, else 0.
    error OpenMenu(CVL2Button* control);
    // Sets the checked and enabled items of the whole menu bar by the rules of the
    // menu that opens (File, Edit, Tools, Help); 0.
    error UpdateOSMenuStates(int32_t list);
    // The states of a menu's commands by the rules; inWindow 1 for the popups,
    // 0 for the OS menus (some rules hold for one of them only). File rebuilds the
    // recent menu first.
    void BuildMenuStates(int32_t list, int32_t inWindow, sMenuStates& states);
    // Fills the recent-documents list from the controller (at most ten entries,
    // then a separator and the clearing command) and rebuilds its menu; the number
    // of recent entries the controller has.
    int32_t RebuildRecentMenu();

    // The zoom read-out: zoom x 100 rounded, "%"; 99999 asks the controller (its
    // failing query is returned).
    error SetZoomText(float zoom, int32_t update);
    // Zoom editing: the field shows the zoom and takes the keys; the OS menus are
    // off meanwhile. EndZoomEdit applies a number (an optional "-", digits, at most
    // one ".") / 100, kept within 0.05..8.0; other texts change nothing.
    error StartZoomEdit();
    error EndZoomEdit(int32_t apply);
    int32_t IsEditingZoom() const { return mZoomEditing; }
    // Enables each of undo and redo by the controller's answer (opacity 48 when
    // disabled).
    void UpdateUndoButtons(int32_t update);

    COSMenuManager* GetOSMenuManager() const { return mOSMenuManager; }
    CVL2Button* FindControl(int32_t id) const;
    CWidget* GetZoomText() const { return mZoomText; }
    CTxEdWidget* GetZoomField() const { return mZoomField; }

    static error HandleDragDown(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error ZoomFieldKeyDown(void* user, CWidget* widget, CWidget*& out, int32_t key);
    static int32_t ZoomFieldMessage(void* user, CWidget* widget, MessageID id, void* a, int64_t b);

private:
    error OpenRecent(int32_t index);
    error ButtonAction(int32_t control);
    error AddDivider(int32_t x);
    // Attaches a button to the widget (with the bar as owner) and keeps it.
    error AddButton(CWidget* widget, CVL2Button** made = nullptr);
    error BuildControls();
    error BuildBarImage();
    // Labels the menu titles and lays them out; the group's width.
    int32_t LayOutTitles();
    void PrepareMenuLists();

    CImage* mLeftImage = nullptr;
    CImage* mRightImage = nullptr;
    CImage* mCentreImage = nullptr;
    fCArray<CVL2Button*> mControls;
    CWidget* mZoomText = nullptr;
    CTxEdWidget* mZoomField = nullptr;
    CTextList* mTitleList = nullptr;
    COSMenuManager* mOSMenuManager = nullptr;
    int32_t mZoomEditing = 0;
};
