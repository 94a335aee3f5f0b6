#pragma once

#include <cstdint>

#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fTypes.h"

// A message id: a 32-bit word whose high bits name the family.
using MessageID = uint32_t;

// Message-id families.
enum : MessageID
{
    eFrameworkMessage = 0xFF000000, // 0xFF0000nn
    eAppMessage = 0xFF001000,       // 0xFF0010nn
    eUpdaterMessage = 0xFF0F0000,   // 0xFF0F00nn
    eSystemMessage = 0xF0000000,    // 0xF00000nn
    eNotifyMessage = 0xF1000300,    // 0xF10003nn
};

// The 64-bit message argument carries a value directly, or a whole pointer to the
// value that the receiver reads (perform 1) or writes its answer to (perform 0).
template <typename T>
inline int64_t MessageArg(T* pointer)
{
    return int64_t(reinterpret_cast<intptr_t>(pointer));
}

template <typename T>
inline T* MessageArgPointer(int64_t arg)
{
    return reinterpret_cast<T*>(intptr_t(arg));
}

// The base of every object that takes part in the command traffic. A message is
// an id, the sending object and a 64-bit argument, delivered to one of the two
// process-wide targets (the interface root and the document controller) either
// as a command (perform 1) or as a query (perform 0) whose receiver writes its
// answer through the pointer in the argument.
class fCCmdTarget : public fCBaseObject
{
public:
    fCCmdTarget() = default;
    fCCmdTarget(const fCCmdTarget&) = delete;
    fCCmdTarget& operator=(const fCCmdTarget&) = delete;
    virtual ~fCCmdTarget() = default;

    // Offers a message to listeners; the message hub overrides it. The base takes nothing.
    virtual error Broadcast(MessageID id, void* sender, int64_t arg);

    // Acts on the ids the receiver knows; for any other id a receiver passes the
    // message to its base class, which ends here with 0.
    virtual error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform);

    // The four senders: the message goes to the named target's HandleMessage with
    // the id, sender and argument unchanged. They answer the target's result, or 0
    // without touching anything when the target is not set. Static, so they serve
    // command targets and any other sender alike.
    static error SendToInterfaceTarget(MessageID id, void* sender, int64_t arg);
    static error SendToDocumentTarget(MessageID id, void* sender, int64_t arg);
    static error QueryInterfaceTarget(MessageID id, void* sender, int64_t arg);
    static error QueryDocumentTarget(MessageID id, void* sender, int64_t arg);

    // The two process-wide targets, null until the application sets them.
    static void SetInterfaceTarget(fCCmdTarget* target);
    static void SetDocumentTarget(fCCmdTarget* target);
    static fCCmdTarget* GetInterfaceTarget();
    static fCCmdTarget* GetDocumentTarget();
};
