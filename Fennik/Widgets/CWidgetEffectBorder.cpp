/*
 * Draws a border of one-pixel lines along the owner's four sides, each blended in its own colour.
 * The setters store their values and go through RebuildThroughOwner, which hands the effect to the
 * owner's UpdateEffect; without an owner the values are simply kept. Rebuild takes the extent from
 * the owner's size, and Draw finds the right and bottom sides by that extent, so it must be
 * current before drawing.
 */
#include "Fennik/Widgets/CWidgetEffectBorder.h"

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CWidget.h"
#include "Fennik/Widgets/CWidgetEffectShadow.h"
#include "Fennik/Widgets/EffectPixelLoops.h"

error CWidgetEffectBorder::RebuildThroughOwner(int32_t update)
{
    return mOwner ? mOwner->UpdateEffect(this, update) : kNoErr;
}

error CWidgetEffectBorder::SetBorderThickness(float width, int32_t update)
{
    mWidth = width;
    return RebuildThroughOwner(update);
}

error CWidgetEffectBorder::SetEdgePattern(int32_t edges, uint32_t pattern, int32_t update)
{
    if (edges & kBorderEdgeTop)
        mTopPattern = pattern;
    if (edges & kBorderEdgeBottom)
        mBottomPattern = pattern;
    if (edges & kBorderEdgeLeft)
        mLeftPattern = pattern;
    if (edges & kBorderEdgeRight)
        mRightPattern = pattern;
    return RebuildThroughOwner(update);
}

error CWidgetEffectBorder::SetEdgeColour(int32_t edges, const CPixel& colour, int32_t update)
{
    if (edges & kBorderEdgeTop)
        mTop = colour;
    if (edges & kBorderEdgeBottom)
        mBottom = colour;
    if (edges & kBorderEdgeLeft)
        mLeft = colour;
    if (edges & kBorderEdgeRight)
        mRight = colour;
    return RebuildThroughOwner(update);
}

error CWidgetEffectBorder::SetTopLeftColour(CPixel colour, int32_t update)
{
    return SetEdgeColour(kBorderEdgeTop | kBorderEdgeLeft, colour, update);
}

error CWidgetEffectBorder::SetBottomRightColour(CPixel colour, int32_t update)
{
    return SetEdgeColour(kBorderEdgeBottom | kBorderEdgeRight, colour, update);
}

CPixel CWidgetEffectBorder::GetEdgeColour(int32_t edge) const
{
    // Takes one edge at a time: a combined mask such as top and left matches no case and gives the
    // right edge's colour.
    switch (edge) {
    case kBorderEdgeTop:
        return mTop;
    case kBorderEdgeBottom:
        return mBottom;
    case kBorderEdgeLeft:
        return mLeft;
    default:
        return mRight;
    }
}

uint32_t CWidgetEffectBorder::GetEdgePattern(int32_t edge) const
{
    switch (edge) {
    case kBorderEdgeTop:
        return mTopPattern;
    case kBorderEdgeBottom:
        return mBottomPattern;
    case kBorderEdgeLeft:
        return mLeftPattern;
    default:
        return mRightPattern;
    }
}

error CWidgetEffectBorder::Rebuild()
{
    // An owner without width or height leaves the previous extent standing.
    if (mOwner && mOwner->Width() > 0 && mOwner->Height() > 0)
        mExtent = fCRect(0, 0, mOwner->Width(), mOwner->Height());
    return kNoErr;
}

error CWidgetEffectBorder::RebuildFromImage(CImage*)
{
    // The image is not needed, as the extent depends on the owner's size alone.
    return Rebuild();
}

error CWidgetEffectBorder::Draw(const fCRect& rect, CImage* target, int32_t opacity)
{
    opacity = EffectDrawOpacity(opacity);
    if (opacity == 0)
        return kNoErr;
    CImNav nav(target, rect);
    if (!nav.IsLocked())
        return kErrOutOfMemory;
    if (nav.IsEmpty())
        return kNoErr;
    const auto scaled = [opacity](CPixel c) {
        // Scales the alpha and keeps the colour bits. For 0x80112233 at opacity 127, 0x801122
        // times 128 is 0x40089100, so alpha 0x80 becomes 0x40. The shift comes first so that a
        // factor of up to 256 still fits 32 bits.
        return CPixel((uint32_t(c) & 0x00FFFFFFu) |
                      (((uint32_t(c) >> 8) * uint32_t(opacity + 1)) & 0xFF000000u));
    };
    // A side is drawn only where the navigator really starts or ends at it (the
    // target may have clipped the rectangle).
    const fCPoint origin = target->GetOrigin();
    // Back to owner-local coordinates. If the target clips the area to start at x = 5, column 0 of
    // the navigator is x = 5 and must not get the left line.
    const fCRect drawn = nav.mClip - origin;
    const sWeightedMixer mix;
    const auto column = [&](int32_t x, CPixel c) {
        for (int32_t y = 0; y < nav.mHeight; ++y)
            mix.Over(nav.Row(y)[x], c);
    };
    const auto row = [&](int32_t y, CPixel c) {
        for (int32_t x = 0; x < nav.mWidth; ++x)
            mix.Over(nav.Row(y)[x], c);
    };
    // The order shows at the corners, where two sides blend over the same pixel: top lies over
    // left, right over top, and bottom over both left and right.
    if (rect.left == 0 && drawn.left == 0)
        column(0, scaled(mLeft));
    if (rect.top == 0 && drawn.top == 0)
        row(0, scaled(mTop));
    if (rect.right == mExtent.right && drawn.right == mExtent.right)
        column(nav.mWidth - 1, scaled(mRight));
    if (rect.bottom == mExtent.bottom && drawn.bottom == mExtent.bottom)
        row(nav.mHeight - 1, scaled(mBottom));
    return kNoErr;
}
