#pragma once

#include "Fennik/Core/fCCmdTarget.h"
#include "panes/PaneMessages.h"
#include "stencils/StencilMessages.h"
#include "update/UpdateMessages.h"

// The messages the controller and the interface root define. Arguments: "pointer"
// means the whole 64-bit argument carries the address (MessageArg); a query writes
// its answer there. Messages the painting and tool layers define keep their names
// in their own headers (CCanvas.h, PaintingDocument.h, CToolBase.h, CCanvasInput.h).
enum : MessageID
{
    // ---- to the controller (document target) ----
    kMsgInitialise = 0xFF000001,       // perform: builds canvas, tools and renderer
    kMsgTabletInput = 0xFF001055,      // query or perform, pointer to an int32_t
    kMsgResizeCanvas = 0xFF00105E,     // perform, pointer to an sResizeRecord
    kMsgRecordStencilRef = 0xFF001069, // perform
    kMsgRecentMaximum = 0xFF001097,    // query or perform, pointer to an int32_t

    // ---- to the interface root (interface target) ----
    kMsgHideInterface = 0xFF000019,        // perform: hide the panes, show the notice
    kMsgShowInterface = 0xFF00001A,        // perform: the hidden panes come back
    kMsgShowAbout = 0xFF00001B,            // perform
    kMsgDocumentStateChanged = 0xFF001076, // the title follows the name and modified flag
    kMsgNewProjectMade = 0xFF00108E,       // perform
    kMsgSetInterfaceStep = 0xFF00108F,     // pointer to {int32_t index, int32_t value}
};

// Why the save prompt was raised; its answer resumes that command.
enum eSaveReason : int32_t
{
    kSaveReasonQuit = 0,
    kSaveReasonOpen = 1,
    kSaveReasonNew = 2,
    kSaveReasonOpenImage = 3,
    kSaveReasonUpdateQuit = 4,
};
