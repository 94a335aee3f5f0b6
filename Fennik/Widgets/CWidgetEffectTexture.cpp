/*
 * Keeps an image sized from its owner and blends it onto the target; Rebuild drops that cache,
 * RebuildFromImage makes it anew, and Draw leaves the target alone while there is none.
 */
#include "Fennik/Widgets/CWidgetEffectTexture.h"

#include <algorithm>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Widgets/CWidget.h"
#include "Fennik/Widgets/CWidgetEffectShadow.h"

CWidgetEffectTexture::~CWidgetEffectTexture()
{
    delete mCachedImage;
}

error CWidgetEffectTexture::Rebuild()
{
    DropCachedImage(mOwner, mCachedImage, mExtent);
    return kNoErr;
}

error CWidgetEffectTexture::RebuildFromImage(CImage* image)
{
    // Nothing is written yet: the cache stays transparent.
    return RebuildCachedImage(mOwner, image, mCachedImage, mExtent, nullptr);
}

error CWidgetEffectTexture::Draw(const fCRect& rect, CImage* target, int32_t opacity)
{
    CImNav nav(target, rect);
    if (EffectDrawOpacity(opacity) == 0)
        return kNoErr;
    // An opacity that comes to nothing has already returned, so a failed lock is not reported for
    // it.
    if (!nav.IsLocked())
        return kErrOutOfMemory;
    if (!mCachedImage || nav.IsEmpty())
        return kNoErr;
    return BlendCachedImage(mBlendMode, opacity, nav, mCachedImage, nav.mClip - target->GetOrigin());
}
