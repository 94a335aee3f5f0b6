#pragma once

#include <cstdint>

#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fTypes.h"

class CBackdrop;
class fCCmdTarget;
struct CPixel;
struct fCPoint;
class CCanvasHost;
class CVL2Pane;
class fCFolderRef;
class CStringPrompt;
class CViewInputState;
class CVL2CursorManager;
class CVL2PopupManager;
class CWidget;

// What the panes and controls need of the main window's root beyond messages: the
// window root they are added to and whose modal stack they use, the transitions
// flag, the modal count and the OS menus, the interface language, the cursor
// manager, the widget under the pointer and the input state that tracking loops
// poll. The shell implements it with a small adapter over the root and publishes
// it as gPaneHost for the root's lifetime.
//
// Without a host: the window root is the main window's root widget when it is a
// CBackdrop, transitions are off, no modal count is
// kept and no menu changes, the language is English (3000000038), no cursor is
// chosen, the widget under the pointer is the main window root's rollover widget,
// the input is the application's, there is no string prompt or popup manager, the
// language code is "EN" and there is no language folder.
class CPaneHost
{
public:
    virtual CBackdrop* GetBackdrop() = 0;
    // Non-zero when panes show and hide with a transition.
    virtual int32_t AreTransitionsEnabled() = 0;
    // Adds delta to the count of modal panes shown; the new count.
    virtual int32_t ChangeModalCount(int32_t delta) = 0;
    // Enables (1) or disables (0) every menu of the OS menu bar.
    virtual void SetOSMenusEnabled(int32_t enabled) = 0;
    // The string id of the interface language, 3000000038 to 3000000052.
    virtual int32_t GetLanguageResourceID() = 0;
    // Null when there is none.
    virtual CVL2CursorManager* GetCursorManager() = 0;
    virtual CWidget* GetWidgetUnderPointer() = 0;
    virtual CViewInputState& GetInput() = 0;
    // The one string prompt the root keeps, which panes show to ask for a line of
    // text (CStringPrompt.h); null when there is none. Hosts without one need not
    // say so.
    virtual CStringPrompt* GetStringPrompt() { return nullptr; }
    // The window's popup menu manager; null when there is none.
    virtual CVL2PopupManager* GetPopupManager() { return nullptr; }
    // The interface language's code as the application keeps it ("EN", "JA", "??"
    // while it follows the system); "EN" for hosts without languages.
    virtual fCString GetLanguageCode() { return fCString(u"EN"); }
    // The current language's folder ("Resources/Languages/<code>"): 0;
    // kErrObjectCreation when it does not exist or the host has none.
    virtual error GetLanguageFolder(fCFolderRef& folder);
    // The controller's canvas host, through which the panes' preview canvases draw
    // (renderer, current tool and colour); null when there is none.
    virtual CCanvasHost* GetCanvasHost() { return nullptr; }
    // While the interface is hidden, a pane that would show itself is registered to
    // come back with it instead: true then; false while the interface shows.
    virtual bool RegisterIfInterfaceHidden(CVL2Pane*) { return false; }
    // The widths of the tool picker's root (left) and the colour picker's (right),
    // which the panes along the top stay between; 0 for a pane that is not there.
    virtual void GetSidePaneWidths(int32_t& left, int32_t& right) { left = right = 0; }
    // The root's floating colour centred on source with the colour, and its grain
    // picker at the point (window root coordinates), each with owner as the pane
    // that gets the answer; kErrObjectCreation for a host without them.
    virtual error ShowFloatingColour(CWidget*, CPixel*, fCCmdTarget*) { return kErrObjectCreation; }
    virtual error ShowGrainPicker(const fCPoint&, fCCmdTarget*) { return kErrObjectCreation; }
    // The root's paper controls for a layer with owner as the pane told when the
    // paper is applied; the pane's error, kErrObjectCreation for a host without it.
    virtual error ShowPaperControls(int32_t, fCCmdTarget*) { return kErrObjectCreation; }

protected:
    ~CPaneHost() = default;
};

// The published host, null when none.
extern constinit CPaneHost* gPaneHost;

// The host's answers, or the defaults above without one.
namespace PaneHost {
CBackdrop* Backdrop();
int32_t TransitionsEnabled();
int32_t ChangeModalCount(int32_t delta);
void SetOSMenusEnabled(int32_t enabled);
int32_t LanguageResourceID();
CVL2CursorManager* CursorManager();
CWidget* WidgetUnderPointer();
CViewInputState& Input();
CStringPrompt* StringPrompt();
CVL2PopupManager* PopupManager();
fCString LanguageCode();
error LanguageFolder(fCFolderRef& folder);
CCanvasHost* CanvasHost();
bool RegisterIfInterfaceHidden(CVL2Pane* pane);
void SidePaneWidths(int32_t& left, int32_t& right);
error ShowFloatingColour(CWidget* source, CPixel* colour, fCCmdTarget* owner);
error ShowGrainPicker(const fCPoint& corner, fCCmdTarget* owner);
error ShowPaperControls(int32_t layer, fCCmdTarget* owner);
// Holds a press on widget until the button is released, the widget modal meanwhile
// so nothing else takes it; true when the pointer was released over the widget.
bool TrackPress(CWidget* widget);
} // namespace PaneHost

// The interface languages' string ids that panes test.
constexpr int32_t kLanguageEnglish = int32_t(3000000038);
constexpr int32_t kLanguageJapanese = int32_t(3000000044);
