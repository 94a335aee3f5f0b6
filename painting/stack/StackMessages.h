#pragma once

// The messages of the layer list: the layer commands and queries that the layer panes,
// the controller and the canvas send, and the notices the manager sends. Each id is a
// row of docs/MESSAGES.md, which says who sends it, who receives it, its argument and
// its meaning: a new message is a row there and a constant here.

#include "Fennik/Core/fCCmdTarget.h"

enum : MessageID
{
    kMsgImportImage = 0xFF000037,
    kMsgDocumentModified = 0xFF00000D,
    kMsgLayerCount = 0xFF001002,
    kMsgCountGroupEntries = 0xFF001003,
    kMsgCurrentLayer = 0xFF001004,
    kMsgCurrentLayerChanged = 0xFF001005,
    kMsgDryLayer = 0xFF001008,
    kMsgWetLayer = 0xFF001009,
    kMsgLayerGrainImage = 0xFF00100A,
    kMsgLayerInfo = 0xFF00100B,
    kMsgLayerOpacity = 0xFF00100C,
    kMsgLayerVisible = 0xFF00100D,
    kMsgRemoveLayer = 0xFF00100F,
    kMsgClearLayer = 0xFF001010,
    kMsgBlendModeName = 0xFF001019,
    kMsgHeightCombineName = 0xFF00101A,
    kMsgLayerName = 0xFF00101B,
    kMsgCopyLayer = 0xFF00101C,
    kMsgGroupKind = 0xFF001020,
    kMsgCanPaste = 0xFF001021,
    kMsgCanRemoveLayer = 0xFF001022,
    kMsgRevealLayer = 0xFF001023,
    kMsgLayerImageSize = 0xFF001033,
    kMsgUpdateLayerImage = 0xFF001034,
    kMsgLayerImage = 0xFF001035,
    // The list requests of the layer panes (CLayerManagerRequests.cpp).
    kMsgAddLayerRequest = 0xFF00100E,
    kMsgMergeDown = 0xFF001011,
    kMsgMoveGroup = 0xFF001012,
    kMsgMoveLayer = 0xFF001013,
    kMsgFlattenLayers = 0xFF001014,
    kMsgMergeGroup = 0xFF001015,
    kMsgAddLayerInGroup = 0xFF001036,
};
