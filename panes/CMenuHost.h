#pragma once

#include <cstdint>

#include "Fennik/Core/fErrors.h"
#include "Fennik/Core/fTypes.h"

class fCFRef;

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

    // The language menu's choice (an entry id of its list): saved for the next start.
    virtual error SetLanguage(int32_t /*item*/) { return kNoErr; }
};

// The published host, null when none.
extern constinit CMenuHost* gMenuHost;
