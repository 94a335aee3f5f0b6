#pragma once

// The messages of saving and loading (the canvas's own are in CanvasMessages.h). Each
// id is a row of docs/MESSAGES.md, which says who sends it, who receives it, its
// argument and its meaning: a new message is a row there and a constant here.

#include "Fennik/Core/fCCmdTarget.h"

enum : MessageID
{
    kMsgSaveDocument = 0xFF000003,        // argument: the CProjectInfo
    kMsgOpenDocument = 0xFF000004,        // argument: the CProjectInfo
    kMsgExportImage = 0xFF000006,         // argument: the path's fCString* or 0
    kMsgSetResolution = 0xFF00105F,       // argument: a float*
    kMsgSetUnit = 0xFF001060,             // argument: an int32_t*
    kMsgRecentDocument = 0xFF001093,      // argument: the path's fCString*
    kMsgForgetDocument = 0xFF001094,      // argument: the path's fCString*
    kMsgCanvasReplacing = 0xFF00107D,     // to the interface, argument 0
    kMsgCountInterfaceSteps = 0xFF00108D, // query of the interface, argument an int32_t*
    kMsgCountStencils = 0xFF001084,       // query of the interface, argument an int32_t*
    kMsgReadStencils = 0xFF001089,        // argument: an sDocumentItemStream*
    kMsgReadStencilExtra = 0xFF001090,    // argument: an sDocumentItemStream*
};
