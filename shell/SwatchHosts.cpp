// The swatch palette as the main window root opens it: made on first use, then
// shown or hidden by the Tools menu's Swatches command and the W key.
#include "panes/CVL2Pane.h"
#include "shell/CQLRBackdrop.h"
#include "shell/InterfaceHosts.h"

namespace {

constexpr uint32_t kStrSwatchesFailed = 3000000197;

} // namespace

error CQLRBackdrop::ToggleSwatches()
{
    if (!EnsurePane(kPaneSwatches, this, this, kStrSwatchesFailed, true))
        return kNoErr;
    CVL2Pane* palette = mPanes[kPaneSwatches];
    if (palette->IsVisible())
        return palette->Close(1, 1, 0);
    // A showing that fails leaves the palette hidden; it was reported.
    if (palette->Show(1, 1, 0, nullptr) != kNoErr)
        palette->Close(0, 1, 0);
    return kNoErr;
}

error CBackdropMenuHost::ToggleSwatches()
{
    return mRoot.ToggleSwatches();
}
