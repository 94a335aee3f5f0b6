// The layer submenu's commands that act on the current layer as the layer panes do.
#include "painting/layers/CLayerBase.h"
#include "painting/stack/StackMessages.h"
#include "panes/CMenuHost.h"
#include "panes/CVL2MenuBar.h"

// Acts on the layer index the document target reports; when that query fails the answer is 0, the
// same as for a command not listed here. A recognised command answers kErrHandled whatever its
// message returned, even when its condition fails and nothing is sent.
error CVL2MenuBar::LayerCommand(int32_t command)
{
    int64_t current = 0;
    if (QueryDocumentTarget(kMsgCurrentLayer, this, MessageArg(&current)))
        return kNoErr;
    const int32_t index = int32_t(current);
    auto pair = [&](MessageID id, int32_t first, int32_t second) {
        int32_t values[2] = {first, second};
        return SendToDocumentTarget(id, this, MessageArg(values));
    };
    // These ids lie above the int32_t range, so they arrive negative: 3000000200 is passed as
    // -1294967096 and matches only after the cast.
    switch (uint32_t(command)) {
    case 3000000200u:
        SendToDocumentTarget(kMsgRemoveLayer, this, index);
        return kErrHandled;
    case 3000000201u:
        pair(kMsgMoveLayer, index, index + 1);
        return kErrHandled;
    case 3000000202u:
        if (index > 0)
            pair(kMsgMergeDown, index, index - 1);
        return kErrHandled;
    case 3000000203u:
        SendToDocumentTarget(kMsgFlattenLayers, this, 0);
        return kErrHandled;
    case 3000000397u: {
        // Move Out of Group: above its group's header the layer leaves the group.
        CLayerInfo info;
        info.spare = index;
        // A paint layer at 3 whose groupIndex is 5 sends the pair 3, 5.
        if (QueryDocumentTarget(kMsgLayerInfo, this, MessageArg(&info)) == kNoErr &&
            info.kind == kLayerKindPaint && info.groupIndex > index)
            pair(kMsgMoveLayer, index, info.groupIndex);
        return kErrHandled;
    }
    case 3000000402u:
        if (gMenuHost)
            gMenuHost->ShowLayerTransformPanel(index);
        return kErrHandled;
    default:
        return kNoErr;
    }
}
