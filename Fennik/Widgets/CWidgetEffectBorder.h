#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Widgets/CWidgetEffectBase.h"

// The edge masks of the border's colour and pattern setters.
enum : int32_t
{
    kBorderEdgeTop = 1,
    kBorderEdgeBottom = 2,
    kBorderEdgeLeft = 4,
    kBorderEdgeRight = 8,
};

// A bevel around the owner: a one-pixel line along each side of its rectangle, each
// side in its own colour (light top and left, dark bottom and right by default). The
// width and the per-edge dash patterns are kept for callers to read back; the line
// drawn is always solid and one pixel wide.
class CWidgetEffectBorder : public CWidgetEffectBase
{
public:
    CWidgetEffectBorder() = default;
    ~CWidgetEffectBorder() override = default;

    uint32_t TypeID() const override { return kEffectBorderTypeID; }
    error Draw(const fCRect& rect, CImage* target, int32_t opacity) override;
    error Rebuild() override;
    error RebuildFromImage(CImage* image) override;

    // Each setter stores its value and rebuilds through the owner when there is one.
    virtual error SetBorderThickness(float width, int32_t update);
    virtual float BorderThickness() const { return mWidth; }
    virtual error SetEdgePattern(int32_t edges, uint32_t pattern, int32_t update);
    virtual error SetEdgeColour(int32_t edges, const CPixel& colour, int32_t update);
    virtual error SetTopLeftColour(CPixel colour, int32_t update);
    virtual error SetBottomRightColour(CPixel colour, int32_t update);

    CPixel GetEdgeColour(int32_t edge) const;
    uint32_t GetEdgePattern(int32_t edge) const;

private:
    error RebuildThroughOwner(int32_t update);

    CPixel mTop{0xA0FFFFFFu};
    CPixel mLeft{0xA0FFFFFFu};
    CPixel mBottom{0x80000000u};
    CPixel mRight{0x80000000u};
    float mWidth = 0.0f;
    uint32_t mTopPattern = 0xFFFFFFFFu;
    uint32_t mLeftPattern = 0xFFFFFFFFu;
    uint32_t mRightPattern = 0xFFFFFFFFu;
    uint32_t mBottomPattern = 0xFFFFFFFFu;
};
