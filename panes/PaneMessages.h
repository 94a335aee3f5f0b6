#pragma once

// The messages of the panes and menus. Each id is a row of docs/MESSAGES.md, which says
// who sends it, who receives it, its argument and its meaning: a new message is a row
// there and a constant here.

#include "Fennik/Core/fCCmdTarget.h"

enum : MessageID
{
    // What the menu commands send the controller and the interface root, and the
    // queries of the menu states (each answer an int32_t unless said otherwise).
    kMsgUndo = 0xFF000007,
    kMsgRedo = 0xFF000008,
    kMsgPrint = 0xFF000009, // 0 print, 1 page set-up
    kMsgOpenManual = 0xFF000020,
    kMsgCurrentTool = 0xFF000036, // query: the tool id, 0 for none
    kMsgPasteLayer = 0xFF00101D,
    kMsgCanUndo = 0xFF001061,
    kMsgCanRedo = 0xFF001062,
    kMsgOpenWebPage = 0xFF001073,
    kMsgOpenHelpFile = 0xFF001074,
    kMsgRecentCount = 0xFF001095,
    kMsgRecentEntry = 0xFF001096, // query: an sRecentEntry
    kMsgClearRecent = 0xFF001098,

    // Messages of the menu bar to its receiver. A command chosen: the menu's list id
    // in the sender position (read it back with MenuListOfSender) and the command id
    // as the argument, to the receiver's HandleMessage hook. A menu about to open: the
    // manager as sender and the menu's list id as the argument, to ProcessMessage.
    kMsgOSMenuCommand = 0xFF001031,
    kMsgOSMenuOpening = 0xFF001032,

    // The main window was resized; the argument points at an fCPoint holding the
    // window's previous size. Every pane understands it (SetPosition).
    kMsgWindowResized = 0xFF00103E,
};
