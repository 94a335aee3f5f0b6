#pragma once

#include <cstdint>

#include "Fennik/Core/fErrors.h"
#include "panes/CMenuHost.h"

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
    // 0 until the new-painting pane exists: New stays disabled.
    int32_t CanNewPainting() override { return 0; }
    // The panes these show join with their own work; until then they do nothing.
    error ShowLayerTransformPanel(int32_t) override { return kNoErr; }
    error ShowAbout() override { return kNoErr; }
    error ShowUpdatePane() override { return kNoErr; }
    error OpenWebLink() override { return kNoErr; }
    error AddRuler() override;

private:
    CQLRBackdrop& mRoot;
};
