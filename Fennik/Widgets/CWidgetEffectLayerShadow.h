#pragma once

#include <cstdint>

#include "Fennik/Images/CRegion.h"
#include "Fennik/Widgets/CWidgetEffectShadow.h"

class CImage8;

// A shadow that works on a container and the widgets inside it. What it does depends
// on the owner's layer that holds it:
// - layer 0: one merged drop shadow of the shadow-carrying widgets of the owner's
//   subtree: their masks are collected into the container alpha, averaged down by
//   speed + 1, blurred once and drawn back enlarged, so that overlapping widgets cast
//   one shadow. Only the dirty region is collected again, in the preparation pass.
// - layer 1: the owner is a destination container: the preparation pass builds the
//   container alpha (the owner's shape with, or cut by, its descendants' shapes) and
//   tells the shadows under it that they may draw in this cycle; it draws nothing.
// - layer 2: the owner is a destination container for the shadows of the widgets in
//   front of it, which it draws itself over its children.
class CWidgetEffectLayerShadow : public CWidgetEffectShadow
{
public:
    CWidgetEffectLayerShadow() = default;
    ~CWidgetEffectLayerShadow() override;

    uint32_t TypeID() const override { return kEffectLayerShadowTypeID; }
    error Draw(const fCRect& rect, CImage* target, int32_t opacity) override;
    error PreRender(const fCRect& rect, CImage* target, int32_t opacity) override;
    // Sizes the reduced shadow and the container alpha and marks the extent dirty.
    error Rebuild() override;
    // The image is not read.
    error RebuildFromImage(CImage* image) override;
    // Draws the reduced shadow, enlarged bilinearly in 8.8 fixed point.
    error DrawShadow(const fCRect& rect, CImage* target, int32_t opacity, CImage8* containerAlpha) override;

    CImage8* ContainerAlpha() const { return mContainerAlpha; }
    CImage8* ReducedShadow() const { return mReducedShadow; }
    // Schedules an owner-local area (grown by the spread) for collection at the next
    // preparation pass and invalidates where its shadow falls.
    error MarkDirty(const fCRect& rect);
    const CRegion& GetDirtyRegion() const { return mDirtyRegion; }
    int32_t Speed() const { return mSpeed; }
    // Holds the speed to 0-10 and rebuilds when attached.
    error SetSpeed(int32_t speed);
    // Raises each byte of an 8-bit image (covering rect, root coordinates) to the
    // container alpha under it.
    error MergeContainerAlpha(CImage8* image, const fCRect& rect);
    void SetIncludeChildren(int32_t include, int32_t update);
    int32_t GetIncludeChildren() const { return mIncludeChildren; }

    // The three walks (rect in the widget's parent's coordinates).
    error CollectShadowShapes(CWidget* widget, const fCRect& rect, CImage8* alpha, int32_t opacity);
    error CollectContainerShapes(CWidget* widget, const fCRect& rect, CImage8* alpha, int32_t opacity);
    error DrawOverlyingShadows(CWidget* widget, const fCRect& rect, CImage* target, CImage8* alpha,
                               int32_t opacity, CWidget* owner);

private:
    error PrepareMerged(int32_t opacity);
    error ReduceAndBlur(const fCRect& bounds);

    CImage8* mContainerAlpha = nullptr;
    CImage8* mReducedShadow = nullptr;
    CRegion mDirtyRegion; // owner-local
    int32_t mSpeed = 0;
    int32_t mIncludeChildren = 1;
};
