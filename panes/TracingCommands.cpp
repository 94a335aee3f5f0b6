/*
 * Turns tracing menu commands into messages to the document target. Show leaves the flipping to
 * the receiver, while colour picking is queried first and then sent inverted.
 */
#include "panes/TracingCommands.h"

#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fErrors.h"
#include "painting/canvas/CanvasMessages.h"

error ToggleTracingPickColour(void* sender)
{
    int32_t value = 0;
    if (error err = fCCmdTarget::QueryDocumentTarget(kMsgTracingPickColour, sender, MessageArg(&value)))
        return err;
    // Any non-zero state counts as on and becomes 0.
    int32_t inverted = value == 0 ? 1 : 0;
    return fCCmdTarget::SendToDocumentTarget(kMsgTracingPickColour, sender, MessageArg(&inverted));
}

error DoTracingCommand(int32_t command, void* sender)
{
    error err = kNoErr;
    switch (command) {
    case kTracingCmdClear:
        err = fCCmdTarget::SendToDocumentTarget(kMsgClearTracingImage, sender, 0);
        break;
    case kTracingCmdShow:
        // 2: the opposite of what it is now.
        err = fCCmdTarget::SendToDocumentTarget(kMsgTracingShown, sender, 2);
        break;
    case kTracingCmdPickColour:
        err = ToggleTracingPickColour(sender);
        break;
    default:
        return kNoErr;
    }
    // Success becomes kErrHandled, which sets a command that ran apart from the kNoErr of an
    // unknown one.
    return err ? err : kErrHandled;
}
