#pragma once
// The pane host of the test window programs that show panes: the window's backdrop,
// English, no cursors, transitions as asked, and the string prompt and popup
// manager the program sets (none by default).
#include "Fennik/Widgets/CBackdrop.h"
#include "painting/view/CViewInputState.h"
#include "panes/CPaneHost.h"

class CWindowPaneHost : public CPaneHost
{
public:
    CBackdrop* GetBackdrop() override { return root; }
    int32_t AreTransitionsEnabled() override { return transitions; }
    int32_t ChangeModalCount(int32_t delta) override { return modalCount += delta; }
    void SetOSMenusEnabled(int32_t) override {}
    int32_t GetLanguageResourceID() override { return kLanguageEnglish; }
    CVL2CursorManager* GetCursorManager() override { return nullptr; }
    CWidget* GetWidgetUnderPointer() override { return root ? root->GetRolloverWidget() : nullptr; }
    CViewInputState& GetInput() override { return input; }
    CStringPrompt* GetStringPrompt() override { return prompt; }
    CVL2PopupManager* GetPopupManager() override { return popups; }

    CBackdrop* root = nullptr;
    CStringPrompt* prompt = nullptr;
    CVL2PopupManager* popups = nullptr;
    int32_t transitions = 0;
    int32_t modalCount = 0;
    CViewInputState input;
};
