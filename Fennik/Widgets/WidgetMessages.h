#pragma once

// The messages of the widget layer. Each id is a row of docs/MESSAGES.md, which says
// who sends it, who receives it, its argument and its meaning: a new message is a row
// there and a constant here.

#include "Fennik/Core/fCCmdTarget.h"

enum : MessageID
{
    // The focus messages the window root sends through the application; the widget
    // concerned travels as the sender.
    kMsgFocusGained = 0xF0000000,
    kMsgFocusLost = 0xF0000001,
    // A text entry field's Return and Escape, through the application; the field
    // travels as the sender.
    kMsgTextCommit = 0xF0000003,
    kMsgTextCancel = 0xF0000004,
    // The messages a modal widget receives for a button press that nothing under it
    // took; the argument is the address of the press point in its parent's
    // coordinates.
    kMsgModalLButtonOutside = 0xF0000005,
    kMsgModalMButtonOutside = 0xF0000006,
    kMsgModalRButtonOutside = 0xF0000007,
    // What a table tells its message target (the table is the sender): rows or the
    // row height changed, columns changed, the scroll offset changed (argument: the
    // update flag of the call, or 0), a click changed the selection (0), and a left
    // press before and after the selection was handled (→ CTableCell).
    kMsgTableRowsChanged = 0xF0100001,
    kMsgTableColumnsChanged = 0xF0100002,
    kMsgTableScrolled = 0xF0100003,
    kMsgTableSelectionChanged = 0xF0100005,
    kMsgTableClickBefore = 0xF0100006,
    kMsgTableClickAfter = 0xF0100007,
    // The main window changed size; the argument is the address of its previous
    // size (fCPoint).
    kMsgWindowResized = 0xFF00103E,
};
