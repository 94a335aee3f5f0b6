#include "Fennik/Widgets/CWidgetEffectBase.h"

#include "Fennik/Widgets/CWidget.h"

error CWidgetEffectBase::NotifyChange(CWidget*, const fCRect&)
{
    return kNoErr;
}

error CWidgetEffectBase::SetOpacity(int32_t opacity, int32_t update)
{
    mOpacity = opacity;
    if (mOwner)
        mOwner->Invalidate(update);
    return kNoErr;
}
