#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fErrors.h"

class fCCmdTarget;
class CWidget;

// What the stencils need of the interface above them: the window's popup menu,
// its number prompt and the cursor. The main window root gives the manager one.
class CFrisketHost
{
public:
    virtual ~CFrisketHost() = default;
    // Opens the text list as a menu at a root point for owner, which gets the
    // choice as kMsgPopupChoice with the menu level as sender.
    virtual error ShowPopup(fCCmdTarget* owner, int32_t listID, const fCPoint& rootPoint,
                            const fCArray<int32_t>& disabled, const fCArray<int32_t>& checked) = 0;
    // The text list id of the menu level that sent a choice, or -1.
    virtual int32_t PopupListID(void* level) = 0;
    // Opens the window's number prompt for owner at a root point; the typed text
    // comes back as kMsgStencilPromptText.
    virtual error ShowNumberPrompt(fCCmdTarget* owner, const fCPoint& rootPoint, const fCString& initial,
                                   uint32_t textID) = 0;
    // Shows the cursor the widget under the pointer asks for.
    virtual void UpdateCursor(CWidget* /*widget*/) {}
};
