#pragma once

// The messages of the layers, which they send to the document target. Each id is a row
// of docs/MESSAGES.md, which says who sends it, who receives it, its argument and its
// meaning: a new message is a row there and a constant here.

#include "Fennik/Core/fCCmdTarget.h"

enum : MessageID
{
    kMsgRenderCanvas = 0xFF001001,
    kMsgPaperSettings = 0xFF001006,
    // A layer adopted a grain image (argument: the CImage8): the layer manager adds
    // it to the document's image pool and marks it pool-held.
    kMsgAdoptGrainImage = 0xFF001024,
    // Query (argument: a sGrainImageQuery): is the image one of the pool's?
    kMsgQueryGrainImage = 0xFF001025,
    // To the interface target: the layer list is about to change.
    kMsgLayersChanging = 0xFF00108A,
};
