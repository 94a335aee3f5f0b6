#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCCmdTarget.h"

// The application's list of listeners for application-wide notices: a message
// is offered to each listener in the order they were added until one answers.
// The hub does not own its listeners.
class CMessageHub : public fCCmdTarget
{
public:
    CMessageHub() = default;
    ~CMessageHub() override = default;

    // Offers the message to each listener's Broadcast, earliest added first;
    // answers the first non-zero answer, else 0.
    error Broadcast(MessageID id, void* sender, int64_t arg) override;

    // Appends the listener (a listener added twice is asked twice); 5 when the
    // list cannot grow.
    error AddListener(fCCmdTarget* listener);
    // Removes the first entry of the listener, if any.
    void RemoveListener(fCCmdTarget* listener);

    int32_t GetListenerCount() const { return mListeners.GetCount(); }

private:
    fCArray<fCCmdTarget*> mListeners;
};
