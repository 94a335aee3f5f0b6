#pragma once

#include <cstdint>

#include "Fennik/Core/fCCmdTarget.h"
#include "painting/stack/CLayerManager.h"

// The stencil messages. Records named here travel as a pointer in the whole 64-bit
// argument (MessageArg).
enum : MessageID
{
    // To the document target: record an undo step before the stencil (argument) changes,
    // before it (0: every stencil) is deleted, and after a stencil was placed.
    kMsgStencilWillChange = 0xFF001066,
    kMsgStencilWillDelete = 0xFF001067,
    kMsgStencilPlaced = 0xFF001068,
    // A stencil was created: argument an sFrisketCreated.
    kMsgStencilCreated = 0xFF001078,
    // Create the default stencil.
    kMsgCreateStencil = 0xFF001079,
    // Argument 0 hides every stencil before a view change, 1 shows them again.
    kMsgStencilsViewChanging = 0xFF00107A,
    // Command or query: an sFrisketMode.
    kMsgStencilMode = 0xFF00107B,
    // Delete the stencil given (0: every stencil), recorded for undo.
    kMsgDeleteStencil = 0xFF00107C,
    // Delete every stencil without undo (a new or opened painting).
    kMsgDeleteAllStencils = 0xFF00107D,
    // Before the canvas size changes: argument an sCanvasResizeNotice.
    kMsgStencilCanvasResize = 0xFF00107E,
    // To the document target from a stencil redrawn with a new shape (sender: the stencil).
    kMsgStencilChanged = 0xFF001083,
    // Queries: any stencil (int32_t), the first stencil (sFrisketQuery), the stencil
    // with an identifier (sFrisketQuery).
    kMsgAnyStencil = 0xFF001084,
    kMsgFirstStencil = 0xFF001085,
    kMsgStencilById = 0xFF001086,
    // Rebuild a stencil's masks (0: every stencil).
    kMsgRebuildStencilMasks = 0xFF001087,
    // Re-create a stencil from its record: argument an sDocumentItemStream.
    kMsgBuildStencil = 0xFF001089,
    // Merge the stencil buffer layer through the paint mask.
    kMsgMergeStencilBuffer = 0xFF00108A,
    kMsgMergeStencilBufferToo = 0xFF001065,
    // Reset a stencil's pivot offset.
    kMsgResetStencilPivot = 0xFF00108B,
    // Command or query: an sFrisketRotation.
    kMsgStencilRotation = 0xFF00108C,
    // Query of the document target: the document's unit setting (int32_t).
    kMsgDocumentUnits = 0xFF001060,
    kMsgDocumentResolution = 0xFF00105F,
    // The controller's canvas (argument: the CCanvas), and a popup menu's choice.
    kMsgSetCanvas = 0xFF001007,
    kMsgPopupChoice = 0xFF00102F,
};

class CFrisketWidget;

struct sFrisketCreated
{
    int32_t index = 0;
    CFrisketWidget* stencil = nullptr;
};

struct sFrisketQuery
{
    int32_t value = 0; // the identifier asked for, or 0
    CFrisketWidget* stencil = nullptr;
};

struct sFrisketMode
{
    CFrisketWidget* stencil = nullptr;
    int32_t mode = 0;
};

struct sFrisketRotation
{
    CFrisketWidget* stencil = nullptr;
    float rotation = 0.0f;
};
