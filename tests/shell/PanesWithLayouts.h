#pragma once

#include "shell/CQLRBackdrop.h"

// The panes the root builds at set-up from layouts: tests that load no resources
// leave these slots without a factory, so the set-up runs without them.
inline constexpr ePaneSlot kPanesWithLayouts[] = {
    kPaneBusy,         kPaneProgress,     kPaneSavePrompt,     kPaneStringPrompt,  kPaneNumericEntry,
    kPaneColourPicker, kPaneGrainPicker,  kPaneUpdate,         kPaneCleanBrush,    kPaneToolPicker,
    kPaneToolControls, kPaneLayerStack,   kPaneNewFile,        kPaneTraceControls, kPaneToolbox,
    kPaneLayerInfo,    kPaneLayerInfoAlt, kPaneLayerTransform, kPaneFrisketPicker, kPaneSwatches,
    kPanePaperControls};
