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
    delete mCachedImage;
    mCachedImage = nullptr;
    if (mOwner && mOwner->Width() > 0 && mOwner->Height() > 0)
        mExtent = fCRect(0, 0, mOwner->Width(), mOwner->Height());
    return kNoErr;
}

error CWidgetEffectTexture::RebuildFromImage(CImage* image)
{
    if (!image || !mOwner || mOwner->GetOpaqueBlit())
        return Rebuild();
    const int32_t w = mOwner->Width(), h = mOwner->Height();
    if (w <= 0 || h <= 0)
        return kNoErr;
    mExtent = fCRect(0, 0, w, h);
    if (!mCachedImage && !(mCachedImage = new CImage))
        return kErrOutOfMemory;
    if (error err = mCachedImage->SetSize(w, h))
        return err;
    CImNav cache(mCachedImage, nullptr);
    CImNav owner(image, nullptr);
    if (!cache.IsLocked() || !owner.IsLocked())
        return kErrOutOfMemory;
    return kNoErr;
}

error CWidgetEffectTexture::Draw(const fCRect& rect, CImage* target, int32_t opacity)
{
    CImNav nav(target, rect);
    if (EffectDrawOpacity(opacity) == 0)
        return kNoErr;
    if (!nav.IsLocked())
        return kErrOutOfMemory;
    if (!mCachedImage || nav.IsEmpty())
        return kNoErr;
    CImNav cache(mCachedImage, nav.mClip - target->GetOrigin());
    if (!cache.IsLocked())
        return kErrOutOfMemory;
    const int32_t n = std::min(nav.mWidth, cache.mWidth);
    for (int32_t y = 0; y < std::min(nav.mHeight, cache.mHeight); ++y)
        BlendEffectRow(mBlendMode, opacity, nav.Row(y), cache.Row(y), n);
    return kNoErr;
}
