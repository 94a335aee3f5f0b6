#pragma once

// The messages of the undo history. Each id is a row of docs/MESSAGES.md, which says
// who sends it, who receives it, its argument and its meaning: a new message is a row
// there and a constant here.

#include "Fennik/Core/fCCmdTarget.h"

enum : MessageID
{
    // To the interface target: the history changed (a step recorded or replayed, cleared).
    kMsgUndoChanged = 0xFF001063,
    // To the document target, from the canvas: a painting step of the layer (argument) was replayed.
    kMsgUndoPaintingReplayed = 0xFF001064,
    // To the document target: a step is about to be replayed.
    kMsgUndoBeforeReplay = 0xFF001065,
};
