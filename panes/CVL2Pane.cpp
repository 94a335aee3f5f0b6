#include "panes/CVL2Pane.h"

#include "Fennik/Widgets/CWidget.h"

error CVL2Pane::ProcessMessage(MessageID id, void* sender, int64_t arg, int32_t perform)
{
    error result = HandleMessage(id, sender, arg, perform);
    if (result == kNoErr && id == kMsgWindowResized) {
        if (const fCPoint* previous = MessageArgPointer<const fCPoint>(arg))
            SetPosition(*previous, 0);
    }
    return result;
}

error CVL2Pane::HandleMessage(MessageID, void*, int64_t, int32_t)
{
    return kNoErr;
}

error CVL2Pane::Setup()
{
    return kNoErr;
}

error CVL2Pane::SetPosition(fCPoint, int32_t)
{
    return kNoErr;
}

bool CVL2Pane::IsVisible() const
{
    return mRootWidget && mRootWidget->IsVisible();
}
