#pragma once

#include "stencils/CFrisketHost.h"

class CQLRBackdrop;

// The main window root as the stencils see it: its popup menu, its string prompt
// and its cursor manager.
class CBackdropFrisketHost : public CFrisketHost
{
public:
    explicit CBackdropFrisketHost(CQLRBackdrop& root) : mRoot(root) {}

    error ShowPopup(fCCmdTarget* owner, int32_t listID, const fCPoint& rootPoint,
                    const fCArray<int32_t>& disabled, const fCArray<int32_t>& checked) override;
    // Only a level of the root's popup manager has a list id.
    int32_t PopupListID(void* level) override;
    error ShowNumberPrompt(fCCmdTarget* owner, const fCPoint& rootPoint, const fCString& initial,
                           uint32_t textID) override;
    void UpdateCursor(CWidget* widget) override;

private:
    CQLRBackdrop& mRoot;
};
