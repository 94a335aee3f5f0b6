#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Widgets/CWidgetEffectBase.h"

class CRLE8;

// An inner shadow that makes the owner look cut into the surface: the inside of the
// owner's shape darkens along the edges that face away from the offset (with the
// default offset (1, 1) the top and left ones). It keeps the owner's alpha and the
// cut-out coverage as 8-bit run-length images of the owner's size and draws only
// inside the owner.
class CWidgetEffectCutout : public CWidgetEffectBase
{
public:
    CWidgetEffectCutout() = default;
    ~CWidgetEffectCutout() override;

    uint32_t TypeID() const override { return kEffectCutoutTypeID; }
    error Draw(const fCRect& rect, CImage* target, int32_t opacity) override;
    error Rebuild() override;
    error RebuildFromImage(CImage* image) override;

    // Keeps the colour's alpha byte and takes red, green and blue; invalidates the owner.
    void SetColour(CPixel colour, int32_t update);
    // The owner rebuilds the effect.
    error SetRadius(float radius, int32_t update);
    // Rebuilds the cut-out from the owner mask (nothing before the first rebuild) and
    // invalidates the owner when that worked.
    error SetOffset(const fCPoint& offset, int32_t update);
    // The cut-out from the owner mask; 0 at once while there is none.
    error BuildCutout();

    CPixel GetColour() const { return mColour; }
    float GetRadius() const { return mRadius; }
    fCPoint GetOffset() const { return mOffset; }
    CRLE8* GetCutoutImage() const { return mCutout; }
    CRLE8* GetOwnerMask() const { return mOwnerMask; }

private:
    error FillOwnerMask(CImage* image);

    CRLE8* mCutout = nullptr;
    CRLE8* mOwnerMask = nullptr;
    CPixel mColour{0xFF000000u};
    float mRadius = 1.0f;
    fCPoint mOffset{1, 1};
};
