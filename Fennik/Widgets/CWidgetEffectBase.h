#pragma once

#include <cstdint>

#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fTypes.h"
#include "Fennik/Images/CRegion.h"

class CImage;
class CWidget;

// The type codes of the effect kinds, which FindEffect selects by.
constexpr uint32_t kWidgetEffectTypeID = FourCC("wgfx");
constexpr uint32_t kEffectShadowTypeID = FourCC("shfx");
constexpr uint32_t kEffectGlowTypeID = FourCC("glfx");
constexpr uint32_t kEffectCutoutTypeID = FourCC("ctfx");
constexpr uint32_t kEffectBorderTypeID = FourCC("bdfx");
constexpr uint32_t kEffectGradientTypeID = 0x67726678;
constexpr uint32_t kEffectTextureTypeID = FourCC("txtr");
constexpr uint32_t kEffectLayerShadowTypeID = FourCC("lsfx");

// The base of every visual effect a widget carries (shadows, glows, borders,
// gradients). An effect belongs to one widget, its owner, which keeps it in one of
// its three effect layers, rebuilds it when its shape or size changes and deletes
// it. The extent is the area, in the owner's local coordinates, that the effect may
// cover; the owner's drawn bounds grow to take it in. The hidden region holds
// owner-local rectangles inside which the effect is not drawn (a pane confines a
// gradient to a band that way).
class CWidgetEffectBase : public fCBaseObject
{
public:
    CWidgetEffectBase() = default;
    virtual ~CWidgetEffectBase() = default;
    CWidgetEffectBase(const CWidgetEffectBase&) = delete;
    CWidgetEffectBase& operator=(const CWidgetEffectBase&) = delete;

    virtual uint32_t TypeID() const { return kWidgetEffectTypeID; }
    // Draws the effect inside an owner-local rectangle of the target, whose origin
    // stands at the owner's top-left.
    virtual error Draw(const fCRect& rect, CImage* target, int32_t opacity) = 0;
    // The preparation pass before a frame is drawn; nothing here.
    virtual error PreRender(const fCRect& rect, CImage* target, int32_t opacity);
    // Recomputes the extent and whatever the effect caches from its owner.
    virtual error Rebuild() = 0;
    // The same from an image of the owner's pixels whose alpha is its shape.
    virtual error RebuildFromImage(CImage* image) = 0;
    // Told that an area of a widget changed (the rectangle in the coordinates of the
    // owner's parent); nothing here.
    virtual error NotifyChange(CWidget* changed, const fCRect& rect);
    // The layer (0-2) that holds the effect; the owner sets it when attaching.
    virtual void SetListIndex(int32_t layer) { mListIndex = layer; }
    virtual int32_t GetListIndex() const { return mListIndex; }
    // Stores the opacity (unclamped) and invalidates the owner, if any.
    virtual error SetOpacity(int32_t opacity, int32_t update);
    virtual int32_t GetOpacity() const { return mOpacity; }

    // Empties the hidden region and invalidates the owner.
    error Refresh(int32_t update);
    // Hides an owner-local rectangle (adds it to the hidden region) or shows it again,
    // and invalidates what of it lies inside the owner's drawn bounds. 0, or 5 with the
    // region unchanged when it cannot grow.
    error InvalidateRect(const fCRect& rect, int32_t update);
    error RevealRect(const fCRect& rect, int32_t update);

    CWidget* GetOwner() const { return mOwner; }
    void SetOwner(CWidget* owner) { mOwner = owner; }
    const fCRect& GetExtent() const { return mExtent; }
    const CRegion& GetHiddenRegion() const { return mHiddenRegion; }

protected:
    // Invalidates rect (owner-local) clipped to the owner's drawn bounds, then updates.
    void InvalidateOnOwner(const fCRect& rect, int32_t update);

    CWidget* mOwner = nullptr; // not owned
    fCRect mExtent;            // owner-local; set by Rebuild
    int32_t mOpacity = 255;
    CRegion mHiddenRegion; // owner-local
    int32_t mListIndex = 0;
};
