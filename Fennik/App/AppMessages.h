#pragma once

// The messages of the application layer. Each id is a row of docs/MESSAGES.md, which
// says who sends it, who receives it, its argument and its meaning: a new message is a
// row there and a constant here.

#include "Fennik/Core/fCCmdTarget.h"

enum : MessageID
{
    // The Edit commands of a window's menu keys, to the focused widget.
    kMsgCut = 0xF000000A,
    kMsgCopy = 0xF000000B,
    kMsgPaste = 0xF000000C,
    // Hands the program a document opened while it runs; the argument is the address
    // of an fCString with the document's full path (empty when the file does not
    // exist).
    kMsgDocumentsOpened = 0xF1000304,
};
