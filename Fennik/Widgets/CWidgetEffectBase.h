#pragma once

#include <cstdint>

#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fTypes.h"

class CWidget;

constexpr uint32_t kWidgetEffectTypeID = FourCC("wgfx");

// The base of every visual effect a widget carries (shadows, glows, borders,
// gradients). An effect belongs to one widget, its owner, which keeps it in one of
// its three effect layers, rebuilds it when its shape or size changes and deletes
// it. The extent is the area, in the owner's local coordinates, that the effect may
// cover; the owner's drawn bounds grow to take it in.
class CWidgetEffectBase : public fCBaseObject
{
public:
    CWidgetEffectBase() = default;
    virtual ~CWidgetEffectBase() = default;
    CWidgetEffectBase(const CWidgetEffectBase&) = delete;
    CWidgetEffectBase& operator=(const CWidgetEffectBase&) = delete;

    virtual uint32_t TypeID() const { return kWidgetEffectTypeID; }
    // Recomputes the extent and whatever the effect caches from its owner.
    virtual error Rebuild() = 0;
    // Told that an area of a widget changed (the rectangle in the coordinates of the
    // owner's parent); nothing here.
    virtual error NotifyChange(CWidget* changed, const fCRect& rect);
    // The layer (0-2) that holds the effect; the owner sets it when attaching.
    virtual void SetListIndex(int32_t layer) { mListIndex = layer; }
    virtual int32_t GetListIndex() const { return mListIndex; }
    // Stores the opacity (unclamped) and invalidates the owner, if any.
    virtual error SetOpacity(int32_t opacity, int32_t update);
    virtual int32_t GetOpacity() const { return mOpacity; }

    CWidget* GetOwner() const { return mOwner; }
    void SetOwner(CWidget* owner) { mOwner = owner; }
    const fCRect& GetExtent() const { return mExtent; }

protected:
    CWidget* mOwner = nullptr; // not owned
    fCRect mExtent;            // owner-local; set by Rebuild
    int32_t mOpacity = 255;
    int32_t mListIndex = 0;
};
