#pragma once

#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "shell/CQLRBackdrop.h"

// The panes the root builds at set-up from layouts: tests that load no resources
// leave these slots without a factory, so the set-up runs without them.
inline constexpr ePaneSlot kPanesWithLayouts[] = {
    kPaneBusy,         kPaneProgress,     kPaneSavePrompt,     kPaneStringPrompt,  kPaneNumericEntry,
    kPaneColourPicker, kPaneGrainPicker,  kPaneUpdate,         kPaneCleanBrush,    kPaneToolPicker,
    kPaneToolControls, kPaneLayerStack,   kPaneNewFile,        kPaneTraceControls, kPaneToolbox,
    kPaneLayerInfo,    kPaneLayerInfoAlt, kPaneLayerTransform, kPaneFrisketPicker, kPaneSwatches,
    kPanePaperControls};

// The main window's root without a window, ready for its set-up: the canvas view
// (returned) and the notices its layout brings, 320 x 240, the controller and the
// root as the two targets, no transitions, and none of the panes above.
inline CWidget* PrepareBareRoot(CQLRBackdrop& root, fCCmdTarget& controller)
{
    auto* view = new CCoWidget;
    view->SetID(kCanvasViewID);
    root.AddChild(view, 0);
    for (int32_t id : {kHideNoticeID, kLayerNoticeID}) {
        auto* notice = new CWidget;
        notice->SetID(id);
        notice->SetVisible(0, 0);
        root.AddChild(notice, 0);
    }
    root.SetSize(320, 240, 0);
    fCCmdTarget::SetDocumentTarget(&controller);
    fCCmdTarget::SetInterfaceTarget(&root);
    root.SetTransitionsEnabled(0);
    for (ePaneSlot slot : kPanesWithLayouts)
        root.SetPaneFactory(slot, {});
    return view;
}
