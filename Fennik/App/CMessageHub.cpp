#include "Fennik/App/CMessageHub.h"

error CMessageHub::Broadcast(MessageID id, void* sender, int64_t arg)
{
    // Listeners are not to be added or removed during a broadcast; should one
    // leave anyway, the walk stops at the end of what is left.
    int32_t count = mListeners.GetCount();
    for (int32_t i = 0; i < count && i < mListeners.GetCount(); ++i) {
        if (error answer = mListeners[i]->Broadcast(id, sender, arg))
            return answer;
    }
    return kNoErr;
}

error CMessageHub::AddListener(fCCmdTarget* listener)
{
    return mListeners.Add(listener);
}

void CMessageHub::RemoveListener(fCCmdTarget* listener)
{
    for (int32_t i = 0; i < mListeners.GetCount(); ++i) {
        if (mListeners[i] == listener) {
            mListeners.RemoveAt(i);
            return;
        }
    }
}
