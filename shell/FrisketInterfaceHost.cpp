/*
 * Passes the stencils' requests for menus, prompts and cursors to the main window root's own
 * parts, looked up afresh on each call. The menu level that later sends a choice is turned back
 * into its list id by PopupListID. A missing popup manager or prompt counts as success, so kNoErr
 * does not prove that anything opened.
 */
#include "shell/FrisketInterfaceHost.h"

#include "panes/CPaneHost.h"
#include "panes/CStringPrompt.h"
#include "panes/CVL2PopupManager.h"
#include "panes/CVL2PopupMenu.h"
#include "shell/CQLRBackdrop.h"

error CBackdropFrisketHost::ShowPopup(fCCmdTarget* owner, int32_t listID, const fCPoint& rootPoint,
                                      const fCArray<int32_t>& disabled, const fCArray<int32_t>& checked)
{
    CVL2PopupManager* popups = mRoot.GetPopupManager();
    if (!popups)
        return kNoErr;
    return popups->ShowPopup(owner, listID, 0, rootPoint, 0, &disabled, &checked);
}

int32_t CBackdropFrisketHost::PopupListID(void* level)
{
    CVL2PopupManager* popups = mRoot.GetPopupManager();
    if (!popups || !level)
        return -1;
    for (int32_t i = 0; i < popups->GetLevelCount(); ++i) {
        CVL2PopupMenu* menu = popups->GetLevel(i);
        // The sender may be the menu's own address or that of its fCCmdTarget base, which can
        // differ, so both are compared; level itself is never dereferenced.
        if (static_cast<void*>(menu) == level || static_cast<void*>(static_cast<fCCmdTarget*>(menu)) == level)
            return menu->GetListID();
    }
    return -1;
}

error CBackdropFrisketHost::ShowNumberPrompt(fCCmdTarget* owner, const fCPoint& rootPoint,
                                             const fCString& initial, uint32_t textID)
{
    CStringPrompt* prompt = PaneHost::StringPrompt();
    if (!prompt)
        return kNoErr;
    CStringPrompt::CStringPromptSetup setup(int32_t(textID), rootPoint, initial, 1, fCString());
    return prompt->Show(1, 1, MessageArg(&setup), owner);
}

void CBackdropFrisketHost::UpdateCursor(CWidget* widget)
{
    mRoot.GetCursorManager().UpdateCursor(widget, nullptr, 1);
}
