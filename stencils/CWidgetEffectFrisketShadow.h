#pragma once

#include <cstdint>

#include "Fennik/Core/fCPoint.h"
#include "Fennik/Widgets/CWidgetEffectBase.h"

class CRLE8;

// A stencil's drop shadow, which also draws the stencil: building it gives the owner
// a render procedure that draws nothing, and Draw lays the owner's image over the
// shadow in one pass. Resting, the owner's alpha blurred at full size and kept run-
// length encoded; lifted (while the stencil is dragged), a quarter-size uncompressed
// block of 4 × 4 averages, blurred in place and read back bilinearly. The extent is
// the owner grown by the margin (blur × 2.7, truncated) and moved by the offset of
// the current state.
class CWidgetEffectFrisketShadow : public CWidgetEffectBase
{
public:
    CWidgetEffectFrisketShadow();
    ~CWidgetEffectFrisketShadow() override;

    // Content and shadow inside rect (owner-local). 0 with nothing drawn without a
    // mask or an image-widget owner; 5 when the owner has no image or a navigator
    // cannot be locked; 6 for a lifted draw over a compressed mask. Runs of opaque
    // content (no shadow under them) are laid a row at a time while the mix hooks
    // hold their start values; everything else goes pixel by pixel, to the same bytes.
    error Draw(const fCRect& rect, CImage* target, int32_t opacity) override;
    // Does nothing.
    error Rebuild() override { return kNoErr; }
    // Builds the mask of the current state from the owner's image; 5 when memory or
    // the blur fails. Without an image or an image-widget owner: Rebuild.
    error RebuildFromImage(CImage* image) override;

    // A blur or state change of the current state rebuilds through the owner (its
    // error returned); update then redraws the owner.
    error SetRestingBlur(float radius, int32_t update);
    error SetLiftedBlur(float radius, int32_t update);
    error SetLifted(int32_t lifted, int32_t update);
    // The current state's offset moves the extent and invalidates the owner.
    error SetRestingOffset(const fCPoint& offset, int32_t update);
    error SetLiftedOffset(const fCPoint& offset, int32_t update);

    float GetRestingBlur() const { return mRestingBlur; }
    float GetLiftedBlur() const { return mLiftedBlur; }
    fCPoint GetRestingOffset() const { return mRestingOffset; }
    fCPoint GetLiftedOffset() const { return mLiftedOffset; }
    int32_t IsLifted() const { return mLifted; }
    // The margin of the current state: its blur × 2.7, truncated.
    int32_t Margin() const;
    CRLE8* GetMask() const { return mMask; }

private:
    error RebuildThroughOwner(int32_t update);
    error SetOffset(fCPoint& stored, const fCPoint& offset, int32_t current, int32_t update);
    error BuildResting(CImage* source, int32_t w, int32_t h, int32_t m);
    error BuildLifted(CImage* source, int32_t w, int32_t h, int32_t m);
    const fCPoint& Offset() const { return mLifted ? mLiftedOffset : mRestingOffset; }

    CRLE8* mMask = nullptr;
    float mRestingBlur = 7.0f;
    float mLiftedBlur = 7.0f;
    fCPoint mRestingOffset{8, 8};
    fCPoint mLiftedOffset{8, 8};
    int32_t mLifted = 0;
};
