#pragma once

#include <cstdint>

#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fTypes.h"
#include "Fennik/Images/CGaussianPyramid.h"
#include "Fennik/Images/ImageScaling.h"

class CImage;

// Drawing a 32-bit image rotated and scaled into another. Positions are walked in
// 16.16 fixed point, so sources and levels are limited to 32767 pixels a side (6
// beyond). Compositing sits above the image layer: the forms that composite take
// the pixel Over function (the layer mix's Over) as an argument.

// Draws source into destination rotated by angle (radians) and scaled by scale about
// the centre (centreX × destination width, centreY × destination height), sampling
// bilinearly with transparent surroundings (CImage::GetPixelBilinear). Without
// composite the samples replace the destination pixels, with it they are laid over
// them by over. out receives the touched area (empty: result 0, out all zero).
// kErrBadParam for a scale of 0 or not finite, and for composite without over; kErrOutOfMemory when an image
// cannot be locked.
error RotateImage(CImage* destination, CImage* source, float angle, float scale, float centreX, float centreY,
                  fCRect& out, int32_t composite, PixelOverFunc over = nullptr);
// RotateImage with the composite flag set.
error RotateImageCopy(CImage* destination, CImage* source, float angle, float scale, float centreX,
                      float centreY, fCRect& out, PixelOverFunc over);

// Renders a source image as an endlessly repeated, rotated and zoomed texture, or
// draws it scaled at a position. Strong reductions read a level of the source's
// Gaussian pyramid, so that the texture does not shimmer.
class CRotaterer : public fCBaseObject
{
public:
    CRotaterer() = default;
    virtual ~CRotaterer();

    CRotaterer(const CRotaterer&) = delete;
    CRotaterer& operator=(const CRotaterer&) = delete;

    // Deletes the previous source unless a resource pool holds it, takes the new one
    // (owning it unless pooled) and rebuilds the pyramid; the build's result.
    error SetSource(CImage* source);
    CImage* GetSource() const { return mSource; }

    // 7.6 z³ + 0.05 for zoom z (z = 0.5 gives 1), times the zoom factor when asked.
    float GetScale(int32_t useZoomFactor) const;

    // Fills rect of destination (null: all of it) with the repeated texture: pixel
    // (x, y) counted from rect's top-left shows source point (sw/2, sh/2) − R(offset
    // × source diagonal) + R(x − width/2 + panX, y − height/2 + panY) / scale, R
    // rotating by −2π × turns. The colours are inverted by the invert amount. kErrDamagedObject when
    // there is no source or no pyramid level for the scale; kErrOutOfMemory when an image cannot be
    // locked.
    error Render(CImage* destination, int32_t useZoomFactor, float width, float height, float panX,
                 float panY, const fCRect* rect);
    // Render over the destination's size with no pan; 0 for a missing destination.
    error RenderAll(CImage* destination, int32_t useZoomFactor, const fCRect* rect);
    // Lays the source, scaled, centred on (a × offset x − c, b × offset y − d), over
    // destination with over. The drawn rectangle is kept (GetLastRect). 0 with
    // nothing drawn when there is no level for the scale; kErrBadParam without over.
    error DrawScaled(CImage* destination, int32_t useZoomFactor, float a, float b, float c, float d,
                     PixelOverFunc over);

    float GetTurns() const { return mTurns; }
    void SetTurns(float turns) { mTurns = turns; }
    float GetOffsetX() const { return mOffsetX; }
    float GetOffsetY() const { return mOffsetY; }
    void SetOffset(float x, float y)
    {
        mOffsetX = x;
        mOffsetY = y;
    }
    float GetZoom() const { return mZoom; }
    void SetZoom(float zoom) { mZoom = zoom; }
    float GetZoomFactor() const { return mZoomFactor; }
    void SetZoomFactor(float factor) { mZoomFactor = factor; }
    // 0 … 1; values outside count as the nearer end.
    float GetInvert() const { return mInvert; }
    void SetInvert(float invert) { mInvert = invert; }
    const fCRect& GetLastRect() const { return mLastRect; }
    const CGaussianPyramid& GetPyramid() const { return mPyramid; }

private:
    // The image to read at scale: the source above 0.5, else the pyramid's level.
    CImage* LevelFor(float scale) const;
    void DropSource();

    float mTurns = 0.0f;
    float mOffsetX = 0.0f;
    float mOffsetY = 0.0f;
    float mZoom = 0.5f;
    float mZoomFactor = 1.0f;
    float mInvert = 0.0f;
    CImage* mSource = nullptr;
    fCRect mLastRect{0, 0, 0, 0};
    CGaussianPyramid mPyramid;
};
