#pragma once

// The messages of the stencils that no lower layer defines. Each id is a row of
// docs/MESSAGES.md (who sends it, who receives it, its argument and meaning); the
// stencil manager also answers messages of the layers below (the canvas's view and
// size notices, the undo history's and layer list's merge points, the document's
// stencil item), under their own names. Records travel as a pointer in the whole
// 64-bit argument (MessageArg).

#include <cstdint>

#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Widgets/WidgetMessages.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/document/DocumentMessages.h"
#include "painting/layers/LayerMessages.h"
#include "painting/stack/StackMessages.h"
#include "painting/undo/UndoMessages.h"
#include "tools/ToolMessages.h"

enum : MessageID
{
    kMsgPopupChoice = 0xFF00102F,
    kMsgRecordStencils = 0xFF001066,
    kMsgRecordAllStencils = 0xFF001067,
    kMsgRecordStencil = 0xFF001068,
    kMsgStencilCreated = 0xFF001078,
    kMsgCreateStencil = 0xFF001079,
    kMsgStencilMode = 0xFF00107B,
    kMsgDeleteStencil = 0xFF00107C,
    kMsgStencilChanged = 0xFF001083,
    kMsgFirstStencil = 0xFF001085,
    kMsgStencilById = 0xFF001086,
    kMsgRebuildStencilMasks = 0xFF001087,
    kMsgResetStencilPivot = 0xFF00108B,
    kMsgStencilRotation = 0xFF00108C,
    kMsgStencilFlipH = 0xFF001080,
    kMsgStencilFlipV = 0xFF001081,
    kMsgStencilImageOption = 0xFF001082,
    kMsgStencilVisibility = 0xFF001088,
    kMsgStencilPromptText = 0xFF001042,
    kMsgStencilToolQuery = 0xFF000036,
};

class CFrisketWidget;

// kMsgStencilCreated: the new stencil and its index in the manager's list.
struct sFrisketCreated
{
    int32_t index = 0;
    CFrisketWidget* stencil = nullptr;
};

// kMsgFirstStencil (value receives 0) and kMsgStencilById (value: the identifier).
struct sFrisketQuery
{
    int32_t value = 0;
    CFrisketWidget* stencil = nullptr;
};

// kMsgStencilMode: the stencil (null: every stencil) and the mode.
struct sFrisketMode
{
    CFrisketWidget* stencil = nullptr;
    int32_t mode = 0;
};

// kMsgStencilRotation: the stencil and its rotation in turns.
struct sFrisketRotation
{
    CFrisketWidget* stencil = nullptr;
    float rotation = 0.0f;
};

// kMsgStencilFlipH, kMsgStencilFlipV, kMsgStencilImageOption: the stencil and the
// value asked for.
struct sFrisketFlag
{
    CFrisketWidget* stencil = nullptr;
    int32_t value = 0;
};
