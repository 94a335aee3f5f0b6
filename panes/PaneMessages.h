#pragma once

#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Widgets/WidgetMessages.h"

// The messages the panes send or receive that no lower layer defines. "pointer"
// means the whole 64-bit argument carries the address (MessageArg); a query writes
// its answer there. C: the controller (document target); R: the interface root;
// P: a pane.
enum : MessageID
{
    kMsgUndo = 0xFF000007,          // C perform
    kMsgRedo = 0xFF000008,          // C perform
    kMsgPrint = 0xFF000009,         // C perform, value: 1 page set-up, 0 print
    kMsgOpenManual = 0xFF000020,    // R perform
    kMsgCurrentToolID = 0xFF000036, // C query, pointer to an int32_t (0: no tool)
    kMsgPasteLayer = 0xFF00101D,    // C perform, null sender
    kMsgOSMenuCommand = 0xFF001031, // P: a menu item was chosen (see COSMenuManager.h)
    kMsgOSMenuOpening = 0xFF001032, // P: a menu is about to open (see COSMenuManager.h)
    kMsgCanUndo = 0xFF001061,       // C query, pointer to an int32_t
    kMsgCanRedo = 0xFF001062,       // C query, pointer to an int32_t
    kMsgOpenWebPage = 0xFF001073,   // R perform
    kMsgOpenHelpFile = 0xFF001074,  // R perform
    kMsgRecentCount = 0xFF001095,   // C query, pointer to an int32_t
    kMsgRecentEntry = 0xFF001096,   // C query, pointer to an sRecentEntry
    kMsgClearRecent = 0xFF001098,   // C perform
};

// The record of kMsgRecentEntry: the path receives the entry at the index (empty
// outside the list).
struct sRecentEntry
{
    int32_t index = 0;
    fCString path;
};
