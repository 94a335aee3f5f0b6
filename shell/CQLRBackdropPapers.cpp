// The root's paper panes: the paper controls of a layer, which the layer menu, the
// layer stack and the layer information pane open, and the grain picker and floating
// colour that the paper panes open for themselves.
#include "Fennik/Core/fCPoint.h"
#include "panes/CVL2Pane.h"
#include "shell/CQLRBackdrop.h"
#include "shell/InterfaceHosts.h"

error CQLRBackdrop::ShowPaperControls(int32_t layer, fCCmdTarget* newOwner)
{
    CVL2Pane* pane = GetPaneBuilt(kPanePaperControls);
    if (!pane)
        return kErrObjectCreation;
    const error err = pane->Show(0, 1, int64_t(layer), newOwner);
    return err == kErrHandled ? kNoErr : err;
}

error CQLRBackdrop::ShowGrainPicker(const fCPoint& corner, fCCmdTarget* newOwner)
{
    CVL2Pane* pane = GetPaneBuilt(kPaneGrainPicker);
    if (!pane)
        return kErrObjectCreation;
    fCPoint place = corner;
    const error err = pane->Show(1, 1, MessageArg(&place), newOwner);
    return err == kErrHandled ? kNoErr : err;
}

error CBackdropMenuHost::ShowPaperControls(int32_t layer)
{
    return mRoot.ShowPaperControls(layer, nullptr);
}

error CBackdropPaneHost::ShowFloatingColour(CWidget* source, CPixel* colour, fCCmdTarget* owner)
{
    return mRoot.AddFloatingColour(source, colour, owner);
}

error CBackdropPaneHost::ShowGrainPicker(const fCPoint& corner, fCCmdTarget* owner)
{
    return mRoot.ShowGrainPicker(corner, owner);
}

error CBackdropPaneHost::ShowPaperControls(int32_t layer, fCCmdTarget* owner)
{
    return mRoot.ShowPaperControls(layer, owner);
}
