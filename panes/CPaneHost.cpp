/*
 * Gives panes and controls free functions that reach the window root whether or not a host is
 * published. Each function reads gPaneHost when it is called, so publishing or clearing the host
 * takes effect at the next call. Backdrop, WidgetUnderPointer and Input fall back to the
 * application's own objects; the rest fall back to fixed answers or do nothing. TrackPress is
 * built on those three and runs its own tick loop, so it returns only once the button is up.
 */
#include "panes/CPaneHost.h"

#include "Fennik/App/CAppWindow.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "painting/view/CViewInputState.h"

constinit CPaneHost* gPaneHost = nullptr;

error CPaneHost::GetLanguageFolder(fCFolderRef&)
{
    return kErrObjectCreation;
}

namespace PaneHost {

CBackdrop* Backdrop()
{
    if (gPaneHost)
        return gPaneHost->GetBackdrop();
    CAppWindow* window = GetAppWindow();
    return window ? dynamic_cast<CBackdrop*>(window->GetRootWidget()) : nullptr;
}

int32_t TransitionsEnabled()
{
    return gPaneHost ? gPaneHost->AreTransitionsEnabled() : 0;
}

int32_t ChangeModalCount(int32_t delta)
{
    return gPaneHost ? gPaneHost->ChangeModalCount(delta) : 0;
}

void SetOSMenusEnabled(int32_t enabled)
{
    if (gPaneHost)
        gPaneHost->SetOSMenusEnabled(enabled);
}

int32_t LanguageResourceID()
{
    // The ids exceed int32_t, so 3000000038 is held as -1294967258; compare with the kLanguage
    // constants, not with the unsigned literal.
    return gPaneHost ? gPaneHost->GetLanguageResourceID() : kLanguageEnglish;
}

CVL2CursorManager* CursorManager()
{
    return gPaneHost ? gPaneHost->GetCursorManager() : nullptr;
}

CWidget* WidgetUnderPointer()
{
    if (gPaneHost)
        return gPaneHost->GetWidgetUnderPointer();
    CBackdrop* root = Backdrop();
    return root ? root->GetRolloverWidget() : nullptr;
}

bool TrackPress(CWidget* widget)
{
    CBackdrop* backdrop = Backdrop();
    // A failed push, or no backdrop, does not stop the tracking: the press is still followed,
    // without the widget being modal.
    const bool pushed = backdrop && backdrop->PushModal(widget) == kNoErr;
    CViewInputState& input = Input();
    while (input.IsButtonDown())
        input.RunOneTick();
    // A key that answered meanwhile may have taken the modal entries, the widget's too.
    if (pushed && backdrop->GetTopModal() == widget)
        backdrop->PopModal();
    return WidgetUnderPointer() == widget;
}

CViewInputState& Input()
{
    if (gPaneHost)
        return gPaneHost->GetInput();
    // One instance for the whole program, so callers without a host all poll the same state.
    static constinit CViewInputState application;
    return application;
}

CStringPrompt* StringPrompt()
{
    return gPaneHost ? gPaneHost->GetStringPrompt() : nullptr;
}

CVL2PopupManager* PopupManager()
{
    return gPaneHost ? gPaneHost->GetPopupManager() : nullptr;
}

fCString LanguageCode()
{
    return gPaneHost ? gPaneHost->GetLanguageCode() : fCString(u"EN");
}

error LanguageFolder(fCFolderRef& folder)
{
    return gPaneHost ? gPaneHost->GetLanguageFolder(folder) : kErrObjectCreation;
}

CCanvasHost* CanvasHost()
{
    return gPaneHost ? gPaneHost->GetCanvasHost() : nullptr;
}

bool RegisterIfInterfaceHidden(CVL2Pane* pane)
{
    return gPaneHost && gPaneHost->RegisterIfInterfaceHidden(pane);
}

void SidePaneWidths(int32_t& left, int32_t& right)
{
    // Cleared first so that both are defined without a host.
    left = right = 0;
    if (gPaneHost)
        gPaneHost->GetSidePaneWidths(left, right);
}

error ShowFloatingColour(CWidget* source, CPixel* colour, fCCmdTarget* owner)
{
    return gPaneHost ? gPaneHost->ShowFloatingColour(source, colour, owner) : kErrObjectCreation;
}

error ShowGrainPicker(const fCPoint& corner, fCCmdTarget* owner)
{
    return gPaneHost ? gPaneHost->ShowGrainPicker(corner, owner) : kErrObjectCreation;
}

error ShowPaperControls(int32_t layer, fCCmdTarget* owner)
{
    return gPaneHost ? gPaneHost->ShowPaperControls(layer, owner) : kErrObjectCreation;
}

} // namespace PaneHost
