#pragma once

#include <cstdint>

#include "Fennik/Core/fErrors.h"
#include "Fennik/Core/fTypes.h"

class fCFRef;
struct fCPoint;
class CVL2Pane;

// What the menu commands need of the main window root beyond messages: its
// document commands and the panes it shows. The shell implements it with a small
// adapter over the root and publishes it as gMenuHost for the root's lifetime.
// Without a host these commands are recognised and do nothing. Each answers an
// error; the menu bar turns 0 into kErrHandled.
class CMenuHost
{
public:
    virtual ~CMenuHost() = default;

    // The document commands. skipPrompt 1: the painting's changes were already
    // answered for (no save prompt). OpenPainting without a file asks for one.
    virtual error NewPainting(int32_t skipPrompt) = 0;
    virtual error OpenPainting(const fCFRef* file, int32_t skipPrompt) = 0;
    // Save (saveAs 0) or Save As (1), with no file and no flags.
    virtual error SavePainting(int32_t saveAs) = 0;
    virtual error ExportImage() = 0;
    virtual error OpenImageAsPainting(int32_t skipPrompt) = 0;
    // Non-zero once New has a pane to show; until then its item is disabled.
    virtual int32_t CanNewPainting() = 0;

    // Panes: the layer transform panel for a layer (-1: the whole painting), the
    // about box, the update results; and the product's web link.
    virtual error ShowLayerTransformPanel(int32_t layer) = 0;
    virtual error ShowAbout() = 0;
    virtual error ShowUpdatePane() = 0;
    virtual error OpenWebLink() = 0;

    // The stencils: lays the ruler over the middle of the canvas view, as the stencil
    // picker's ruler entry will; nothing where there are no stencils.
    virtual error AddRuler() { return kNoErr; }

    // The root's flags that the preferences menu shows and inverts (eMenuRootFlag);
    // without an implementation every flag reads 0 and setting does nothing.
    virtual int32_t GetRootFlag(int32_t) { return 0; }
    virtual void SetRootFlag(int32_t, int32_t) {}
    // The window's default size; the stencils shown (hide 0) or hidden (1) and a
    // stencil image loaded; the tracing image loaded.
    virtual error SetDefaultWindowSize() { return kNoErr; }
    virtual error ShowAllStencils(int32_t, int32_t) { return kNoErr; }
    virtual error LoadStencilImage() { return kNoErr; }
    virtual error LoadTracingImage() { return kNoErr; }
    // After a tracing image's load failed with err: shows why when the picture was
    // refused for its size, true; false, showing nothing, otherwise.
    virtual bool ShowTracingRefusal(error) { return false; }
    // The paper controls for a layer and the tracing controls (their panes' own
    // errors; kErrObjectCreation when there is no such pane).
    virtual error ShowPaperControls(int32_t) { return kErrObjectCreation; }
    virtual error ShowTracingControls() { return kErrObjectCreation; }
    // Shows the stencil picker, or hides it when it is shown.
    virtual error ShowFrisketPicker() { return kNoErr; }
    // The colour picker's view (0-5): shown; -1 while it shows none. Setting selects it.
    virtual int32_t GetColourPickerView() { return -1; }
    virtual error SetColourPickerView(int32_t) { return kNoErr; }
    // Stores an interface language chosen from the language menu (its entry id).
    virtual error SetLanguage(int32_t) { return kNoErr; }
    // The layer information panel for a layer (group 0) or a group (1) beside the
    // point (window root coordinates), with the pane that asked as its owner.
    virtual error ShowLayerInfo(int32_t, CVL2Pane*, const fCPoint&, int32_t) { return kNoErr; }
    // The swatch palette shown, or hidden when it is shown.
    virtual error ToggleSwatches() { return kNoErr; }
};

// The root's flags of GetRootFlag and SetRootFlag.
enum eMenuRootFlag : int32_t
{
    kRootFlagSounds = 0,
    kRootFlagTransitions = 1,
    kRootFlagTablet = 2,
    kRootFlagOption = 3,
    kRootFlagCanvasView = 4,
    // The main window's display-mode word.
    kRootFlagDisplayMode = 5,
    // The new-painting dialog's: the size unit it showed last (0..3), the modified
    // flag saved when it opened, and the command-pending flag it clears on closing.
    kRootFlagSizeUnit = 6,
    kRootFlagSavedModified = 7,
    kRootFlagCommandPending = 8,
};

// The published host, null when none.
extern constinit CMenuHost* gMenuHost;
