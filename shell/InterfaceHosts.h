#pragma once

#include <cstdint>

#include "Fennik/Core/fErrors.h"
#include "painting/view/CViewInputState.h"
#include "panes/CMenuHost.h"
#include "panes/CPaneHost.h"

class CQLRBackdrop;

// The main window root as the menu commands see it, published as gMenuHost while
// the root lives: its document commands and the panes it shows on demand.
class CBackdropMenuHost : public CMenuHost
{
public:
    explicit CBackdropMenuHost(CQLRBackdrop& root) : mRoot(root) {}

    error NewPainting(int32_t skipPrompt) override;
    error OpenPainting(const fCFRef* file, int32_t skipPrompt) override;
    error SavePainting(int32_t saveAs) override;
    error ExportImage() override;
    error OpenImageAsPainting(int32_t skipPrompt) override;
    // 0 without the new-painting pane: New stays disabled.
    int32_t CanNewPainting() override;
    // The root's panes made on first use (nothing while a pane's class does not
    // exist) and its web link.
    error ShowLayerTransformPanel(int32_t layer) override;
    error ShowLayerInfo(int32_t layer, CVL2Pane* owner, const fCPoint& place, int32_t group) override;
    error ShowAbout() override;
    error SetDefaultWindowSize() override;
    error ShowUpdatePane() override;
    error OpenWebLink() override;
    error AddRuler() override;
    // The application keeps the choice for the next start.
    error SetLanguage(int32_t item) override;
    // Transitions and tablet input are the root's; the other flags are kept here
    // until the root keeps them.
    int32_t GetRootFlag(int32_t which) override;
    void SetRootFlag(int32_t which, int32_t value) override;
    error LoadTracingImage() override;
    bool ShowTracingRefusal(error err) override;
    // The colour picker's view; -1 (and nothing set) without the picker.
    int32_t GetColourPickerView() override;
    error SetColourPickerView(int32_t view) override;
    // The root's tracing controls pane (kErrObjectCreation without it) and its
    // stencil picker (ToolboxHosts.cpp).
    error ShowTracingControls() override;
    error ShowFrisketPicker() override;
    // The root's swatch palette (SwatchHosts.cpp).
    error ToggleSwatches() override;
    // The root's paper controls for the layer (CQLRBackdropPapers.cpp).
    error ShowPaperControls(int32_t layer) override;

private:
    CQLRBackdrop& mRoot;
    int32_t mFlags[kRootFlagDisplayMode + 1] = {0, 0, 0, 0, 0, 0};
};

// The main window root as the panes and controls see it, published as gPaneHost
// while the root lives: the root itself as the window root, its transitions flag
// and modal count, the OS menus of its menu bar pane, its cursor manager, its
// rollover widget and the application's input.
class CBackdropPaneHost : public CPaneHost
{
public:
    explicit CBackdropPaneHost(CQLRBackdrop& root) : mRoot(root) {}

    CBackdrop* GetBackdrop() override;
    int32_t AreTransitionsEnabled() override;
    int32_t ChangeModalCount(int32_t delta) override;
    // Through the menu manager of the menu bar pane; nothing without one.
    void SetOSMenusEnabled(int32_t enabled) override;
    // The application's language; English for a language outside the table.
    int32_t GetLanguageResourceID() override;
    CVL2CursorManager* GetCursorManager() override;
    CWidget* GetWidgetUnderPointer() override;
    CViewInputState& GetInput() override { return mInput; }
    // The root's string prompt pane, null until it is made.
    CStringPrompt* GetStringPrompt() override;
    CVL2PopupManager* GetPopupManager() override;
    // The application's code and language folder.
    fCString GetLanguageCode() override;
    error GetLanguageFolder(fCFolderRef& folder) override;
    // The controller's; null without one.
    CCanvasHost* GetCanvasHost() override;
    bool RegisterIfInterfaceHidden(CVL2Pane* pane) override;
    // The root widths of the tool picker and colour picker panes (ToolboxHosts.cpp).
    void GetSidePaneWidths(int32_t& left, int32_t& right) override;
    // The root's floating colour and grain picker (CQLRBackdropPapers.cpp).
    error ShowFloatingColour(CWidget* source, CPixel* colour, fCCmdTarget* owner) override;
    error ShowGrainPicker(const fCPoint& corner, fCCmdTarget* owner) override;
    // The root's paper controls for a layer, answering owner (CQLRBackdropPapers.cpp).
    error ShowPaperControls(int32_t layer, fCCmdTarget* owner) override;

private:
    CQLRBackdrop& mRoot;
    CViewInputState mInput;
};
