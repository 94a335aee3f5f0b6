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
    // The main window changed size; the argument is the address of its previous
    // size (fCPoint).
    kMsgWindowResized = 0xFF00103E,
};
