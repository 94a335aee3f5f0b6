/*
 * Routes messages to two process-wide targets. The senders and queries differ only in the target
 * pointer and the perform flag, and call HandleMessage directly, so the receiver has finished when
 * they return.
 */
#include "Fennik/Core/fCCmdTarget.h"

namespace {

// Constant-initialised: null before any static constructor runs.
constinit fCCmdTarget* gInterfaceTarget = nullptr;
constinit fCCmdTarget* gDocumentTarget = nullptr;

// An unset target and a receiver that answers 0 look the same to the sender.
error Deliver(fCCmdTarget* target, MessageID id, void* sender, int64_t arg, int32_t perform)
{
    return target ? target->HandleMessage(id, sender, arg, perform) : 0;
}

} // namespace

error fCCmdTarget::Broadcast(MessageID, void*, int64_t)
{
    return 0;
}

error fCCmdTarget::HandleMessage(MessageID, void*, int64_t, int32_t)
{
    return 0;
}

error fCCmdTarget::SendToInterfaceTarget(MessageID id, void* sender, int64_t arg)
{
    return Deliver(gInterfaceTarget, id, sender, arg, 1);
}

error fCCmdTarget::SendToDocumentTarget(MessageID id, void* sender, int64_t arg)
{
    return Deliver(gDocumentTarget, id, sender, arg, 1);
}

error fCCmdTarget::QueryInterfaceTarget(MessageID id, void* sender, int64_t arg)
{
    return Deliver(gInterfaceTarget, id, sender, arg, 0);
}

error fCCmdTarget::QueryDocumentTarget(MessageID id, void* sender, int64_t arg)
{
    return Deliver(gDocumentTarget, id, sender, arg, 0);
}

// Only the pointer is stored, so a target must be replaced or cleared before it is destroyed, or
// later messages would reach a dead object.
void fCCmdTarget::SetInterfaceTarget(fCCmdTarget* target)
{
    gInterfaceTarget = target;
}

void fCCmdTarget::SetDocumentTarget(fCCmdTarget* target)
{
    gDocumentTarget = target;
}

fCCmdTarget* fCCmdTarget::GetInterfaceTarget()
{
    return gInterfaceTarget;
}

fCCmdTarget* fCCmdTarget::GetDocumentTarget()
{
    return gDocumentTarget;
}
