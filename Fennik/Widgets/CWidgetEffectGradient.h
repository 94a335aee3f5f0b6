#pragma once

#include <cstdint>
#include <functional>

#include "Fennik/Compositing/CGradient.h"
#include "Fennik/Core/CPixel.h"
#include "Fennik/Widgets/CWidgetEffectBase.h"

class CImNav;

// The blend modes of the gradient and texture effects; other values leave the
// target unchanged.
enum : int32_t
{
    kEffectBlendNormal = 0,
    kEffectBlendMultiply = 1,
    kEffectBlendScreen = 2,
    kEffectBlendOverlay = 3,
    kEffectBlendScreenWeighted = 4,
    kEffectBlendMultiplyWeighted = 5,
    kEffectBlendSoftLight = 6,
    kEffectBlendModeCount = 7,
};

// Lays n source pixels onto n target pixels by a blend mode, each weighted by its
// alpha scaled by the opacity, ((opacity + 1) × (S >> 8)) >> 24. Red, green and blue
// change; the target's alpha never does.
void BlendEffectRow(int32_t mode, int32_t opacity, CPixel* dst, const CPixel* src, int32_t n);

// What the gradient and texture effects share: a cached image of the owner's size.
// Drops the cache and makes the extent the owner's rectangle, when it has one.
void DropCachedImage(const CWidget* owner, CImage*& cache, fCRect& extent);
// The start of a rebuild from the owner's image: without an image, or for an
// opaque-blit owner, the cache is dropped (the plain rectangle); otherwise it is made
// (when missing) the owner's size, cleared, and the extent the owner's rectangle.
// True when the cache is ready to fill; false with err 0 (nothing to do) or the error.
bool PrepareCachedImage(const CWidget* owner, CImage* image, CImage*& cache, fCRect& extent, error& err);
// A rebuild from the owner's image: prepares the cache, then hands it and the image,
// both locked, to fill (none leaves the cache transparent). 5 when either cannot be
// locked; fill's code.
error RebuildCachedImage(const CWidget* owner, CImage* image, CImage*& cache, fCRect& extent,
                         const std::function<error(CImNav& cache, CImNav& image)>& fill);
// Lays the cache's pixels under drawn (owner-local, the navigator's area) onto nav.
error BlendCachedImage(int32_t mode, int32_t opacity, CImNav& nav, CImage* cache, const fCRect& drawn);

// A colour gradient over the owner's rectangle: linear at an angle, radial or
// conical around a centre, laid on by one of seven blend modes. For an image or mask
// owner the gradient takes the owner's shape, built once into a cached image. The
// fields are open: panes set them, add points to the gradient and call the owner's
// UpdateEffect.
class CWidgetEffectGradient : public CWidgetEffectBase
{
public:
    enum : int32_t
    {
        kLinear = 0,
        kRadial = 1,
        kConical = 2,
    };

    CWidgetEffectGradient();
    ~CWidgetEffectGradient() override;

    uint32_t TypeID() const override { return kEffectGradientTypeID; }
    error Draw(const fCRect& rect, CImage* target, int32_t opacity) override;
    // Drops the cached image; the extent becomes the owner's rectangle.
    error Rebuild() override;
    // Builds the gradient with the owner's alpha into the cached image.
    error RebuildFromImage(CImage* image) override;

    // The gradient colours of row y (extent coordinates), columns x0 .. x0 + n - 1;
    // false (nothing written) for a type outside 0-2.
    bool GradientRow(int32_t y, int32_t x0, int32_t n, CPixel* out);

    CImage* mCachedImage = nullptr;
    CGradient mGradient{CPixel(0xFF000000u), CPixel(0xFFFFFFFFu)};
    float mAngle = 0.0f; // turns
    int32_t mType = kLinear;
    float mCentreX = 0.5f; // fractions of the extent
    float mCentreY = 0.5f;
    int32_t mBlendMode = kEffectBlendNormal;
};
