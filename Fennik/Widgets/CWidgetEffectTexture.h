#pragma once

#include <cstdint>

#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CWidgetEffectBase.h"
#include "Fennik/Widgets/CWidgetEffectGradient.h"

// An image of the owner's size laid onto the target by one of the gradient effect's
// blend modes (multiply by default). Nothing fills the cached image yet, so the
// effect holds its entry and takes part in rebuilding and drawing without changing
// a pixel.
class CWidgetEffectTexture : public CWidgetEffectBase
{
public:
    CWidgetEffectTexture() = default;
    ~CWidgetEffectTexture() override;

    uint32_t TypeID() const override { return kEffectTextureTypeID; }
    error Draw(const fCRect& rect, CImage* target, int32_t opacity) override;
    error Rebuild() override;
    // Sizes the (transparent) cached image to the owner.
    error RebuildFromImage(CImage* image) override;

    CImage* GetCachedImage() const { return mCachedImage; }
    int32_t GetBlendMode() const { return mBlendMode; }

private:
    CImage* mCachedImage = nullptr;
    CImage mTexture; // held, never filled
    int32_t mBlendMode = kEffectBlendMultiply;
    [[maybe_unused]] int32_t mFlag = 1; // held; nothing reads it
};
