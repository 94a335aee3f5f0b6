#pragma once

// The messages of the tools, the canvas input router and the cursor manager. Each id is
// a row of docs/MESSAGES.md, which says who sends it, who receives it, its argument and
// its meaning: a new message is a row there and a constant here.

#include "Fennik/Core/fCCmdTarget.h"

enum : MessageID
{
    // The messages a tool answers (HandleMessage). The argument points at the data.
    kMsgToolSize = 0xFF000027,           // float: SetSize, or the size as a query
    kMsgToolMinSize = 0xFF000015,        // float answer: GetMinSize
    kMsgToolMaxSize = 0xFF000016,        // float answer: GetMaxSize
    kMsgListToolProperties = 0xFF001050, // fCArray<CToolProperty*>: ListProperties
    kMsgToolProperty = 0xFF001051,       // sToolPropertyValue: SetProperty, or GetProperty as a query
    kMsgResetToolSettings = 0xFF001052,  // ResetSettings

    // Messages of the input router: to the interface target before a stroke (a
    // non-zero answer cancels it) and with every later point (argument: the point in
    // view coordinates), to the document target when a stroke has ended (argument -1),
    // and to the interface target when the layer cannot be painted.
    kMsgStrokePoint = 0xFF00000F,
    kMsgStrokeStarting = 0xFF000010,
    kMsgStrokeEnded = 0xFF000011,
    kMsgLayerNotPaintable = 0xFF001099,
    // The controller's tool list: the argument points at an fCArray<CToolBase*>
    // pointer that the answer fills.
    kMsgToolList = 0xFF00104F,
    // The value that goes with a sampled colour: the argument points at a float.
    kMsgColourValue = 0xFF001056,

    // The messages of the cursor manager. Each argument points at a 32-bit value,
    // except kMsgCanvasChanged, whose argument is the canvas pointer itself.
    kMsgPointerMode = 0xFF001040,   // pointer instead of the brush outline
    kMsgPointerStyle = 0xFF001041,  // cursor kCursorPointerAlt instead of kCursorPointer
    kMsgCanvasChanged = 0xFF001007, // the controller's canvas (null while replacing it)
    kMsgCursorQuery = 0xFF00103F,   // which cursor the sender (a widget) wants
};
