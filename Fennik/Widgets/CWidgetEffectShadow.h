#pragma once

#include <cstdint>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Widgets/CWidgetEffectBase.h"

class CImage8;
class CRLE8;

// The largest blur radius the soft effects work with: the spread (2.2 × radius) grows
// every cached image and profile, so a radius from widget data is held to this.
constexpr float kMaxEffectRadius = 64.0f;

// A radius as the soft effects use it: negative and NaN give 0, and it is held to
// kMaxEffectRadius.
float EffectRadius(float radius);
// The spread of a radius: 2.2 × radius in single precision, truncated.
int32_t EffectSpread(float radius);
// A drawing opacity held to 0-255 (an effect's own opacity is stored unclamped).
inline int32_t EffectDrawOpacity(int32_t opacity)
{
    return opacity < 0 ? 0 : opacity > 255 ? 255 : opacity;
}

// A soft, coloured, offset shadow of the owner. In rectangle mode (a plain widget
// or one drawn as an opaque block) the coverage of a pixel is the product of two
// edge profiles, one across the width and one down the height, each flat in the
// middle with Gaussian shoulders. In shape mode (RebuildFromImage with the owner's
// pixels) the owner's alpha is blurred once into an 8-bit run-length image. Either
// way the shadow reaches the spread (2.2 × radius) beyond the owner before the
// offset moves it.
//
// A shadow may be given destination containers: ancestors (by resource id) that
// carry a layer shadow. It then falls only on them, through their container alpha,
// and only in the update cycles their layer shadows have prepared.
class CWidgetEffectShadow : public CWidgetEffectBase
{
public:
    CWidgetEffectShadow();
    ~CWidgetEffectShadow() override;

    uint32_t TypeID() const override { return kEffectShadowTypeID; }
    error Draw(const fCRect& rect, CImage* target, int32_t opacity) override;
    error Rebuild() override;
    error RebuildFromImage(CImage* image) override;

    // Draws the shadow inside rect, through a container alpha when one with pixels is
    // given (its origin places it in owner-local coordinates).
    virtual error DrawShadow(const fCRect& rect, CImage* target, int32_t opacity, CImage8* containerAlpha);
    // Appends a container id (a duplicate too) and invalidates the owner; 5 when the
    // list cannot grow.
    virtual error AddDestContainer(int32_t id, int32_t update);
    // Removes every occurrence of the id and invalidates the owner.
    virtual error RemoveDestContainer(int32_t id, int32_t update);
    virtual int32_t DestContainerCount() const { return mDestContainers.count; }
    // The id at index; 0 outside 0 .. count - 1.
    virtual int32_t DestContainerID(int32_t index) const;
    virtual void SetInDestHierarchyPendingCycle(uint32_t cycle) { mPendingCycle = cycle; }
    // Fills the two edge profiles for a W × H shadow; 5 when they cannot be sized.
    virtual error BuildEdgeProfiles(int32_t width, int32_t height);

    // Keeps the colour's alpha byte and takes red, green and blue; invalidates the owner.
    void SetColour(CPixel colour, int32_t update);
    // The radius and clip flags change the shape: the owner rebuilds the effect.
    error SetRadius(float radius, int32_t update);
    error SetClipInside(int32_t flag, int32_t update);
    error SetClipOutside(int32_t flag, int32_t update);
    // Moves the extent by the change of offset and invalidates the owner; the owner's
    // drawn bounds follow at its next UpdateEffect.
    error SetOffset(const fCPoint& offset, int32_t update);
    // The owner's alpha while destination containers are listed (made here when
    // missing); without containers the mask as it is (normally null).
    CRLE8* GetMask();

    CPixel GetColour() const { return mColour; }
    float GetRadius() const { return mRadius; }
    fCPoint GetOffset() const { return mOffset; }
    int32_t GetClipInside() const { return mClipInside; }
    int32_t GetClipOutside() const { return mClipOutside; }
    int32_t GetSpread() const { return EffectSpread(mRadius); }
    const CMemBlockT<float>& HorizontalProfile() const { return mHorizontal; }
    const CMemBlockT<float>& VerticalProfile() const { return mVertical; }
    CRLE8* GetShadowImage() const { return mShadowImage; }

protected:
    // Rebuilds through the owner when there is one (the shape changed).
    error RebuildThroughOwner(int32_t update);
    // The extent (-spread, -spread, w + spread, h + spread) moved by the offset and
    // clipped to the owner when clip inside is set.
    void PlaceExtent(int32_t w, int32_t h, bool moveByOffset);
    void FinishExtent(int32_t w, int32_t h);
    // Invalidates the owner when there is one.
    void InvalidateOwner(int32_t update);
    // Whether the owner's root is in the update cycle the containers prepared.
    bool InPendingCycle() const;
    // The pieces of rect to draw: rect less the owner when clipOwner is set.
    int32_t Pieces(const fCRect& rect, bool clipOwner, fCRect out[4]) const;
    // Where the profiles or the shadow image lie in owner-local coordinates.
    fCRect SourceArea() const;

    CRLE8* mShadowImage = nullptr;
    CPixel mColour{0xFF000000u};
    float mRadius = 7.0f;
    fCPoint mOffset{8, 8};
    int32_t mClipInside = 0;
    int32_t mClipOutside = 0;
    CMemBlockT<float> mHorizontal;
    CMemBlockT<float> mVertical;
    uint32_t mPendingCycle = 0xFFFFFFFFu;
    CRLE8* mOwnerMask = nullptr;
    fCArray<int32_t> mDestContainers;
};

// The glow: the shadow's soft shape brightening what lies under it with its colour
// (GlowAddPixel); it ignores destination containers.
class CWidgetEffectGlow : public CWidgetEffectShadow
{
public:
    CWidgetEffectGlow();
    ~CWidgetEffectGlow() override = default;

    uint32_t TypeID() const override { return kEffectGlowTypeID; }
    error Draw(const fCRect& rect, CImage* target, int32_t opacity) override;
};

// Adds colour × (colour alpha × amount / 65536) to each channel of an opaque result;
// a channel's excess over 255 spills half into the others, so a bright glow on a
// bright pixel saturates toward white. Nothing for amount 0, colour alpha 0 or a
// white destination.
void GlowAddPixel(CPixel& dst, CPixel colour, uint32_t amount);
