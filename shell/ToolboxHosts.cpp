// What the tool box and the tracing controls ask of the main window root: its two
// panes that the tool box opens and the widths of the side panes it stays between.
#include "Fennik/Widgets/CWidget.h"
#include "panes/CVL2Pane.h"
#include "shell/CQLRBackdrop.h"
#include "shell/InterfaceHosts.h"

error CBackdropMenuHost::ShowTracingControls()
{
    CVL2Pane* pane = mRoot.GetPaneBuilt(kPaneTraceControls);
    if (!pane)
        return kErrObjectCreation;
    return pane->Show(1, 1, 0, nullptr);
}

error CBackdropMenuHost::ShowFrisketPicker()
{
    return mRoot.ShowFrisketPicker();
}

void CBackdropPaneHost::GetSidePaneWidths(int32_t& left, int32_t& right)
{
    const auto width = [this](ePaneSlot slot) {
        CVL2Pane* pane = mRoot.GetPane(slot);
        CWidget* root = pane ? pane->GetRootWidget() : nullptr;
        return root ? root->Width() : 0;
    };
    // The tool picker sits in the bottom-left corner and the tool settings column
    // starts below the top strip, so the strip's left end is the window's edge; it
    // stays clear of the in-window menu bar in the top centre from there.
    left = 0;
    right = width(kPaneColourPicker);
}
