#pragma once

#include <cstdint>

#include "Fennik/Images/CGaussianPyramid.h"
#include "Fennik/Widgets/CImWidget.h"

constexpr uint32_t kRotaterWidgetTypeID = FourCC("rtwg");

// An image widget that shows a source image turned by an angle and scaled, centred
// in its rectangle: the source is fitted to the widget's width and multiplied by the
// scale. Reductions of 2x or more read a level of the source's Gaussian pyramid, so
// the picture does not alias. The owner writes mAngle (radians, clockwise on screen)
// and mScale, sets mDirty and invalidates the widget; the picture is computed again
// before the next drawing.
class CRotaterWidget : public CImWidget
{
public:
    CRotaterWidget() { mType = kRotaterWidgetTypeID; }
    ~CRotaterWidget() override;

    uint32_t TypeID() const override { return kRotaterWidgetTypeID; }
    // Brings the picture up to date first when dirty.
    error Render(const fCRect& rect, CImage* image, int32_t opacity) override;
    // The image widget's filling step (after a new size): the rotated picture at once.
    error FillImageWithColour() override { return UpdateRotatedImage(); }

    // Takes the image (owned unless pooled), expanded when compressed, and builds its
    // pyramid; 6 for null. Setting the current source again keeps it.
    error SetSourceImage(CImage* image, int32_t update);
    error RebuildPyramid(int32_t update);
    // Turns the source into the image when both have pixels; success clears dirty.
    error UpdateRotatedImage();
    error RotateSource();

    CImage* GetSourceImage() const { return mSource; }
    const CGaussianPyramid& GetPyramid() const { return mPyramid; }

    int32_t mDirty = 1;
    float mAngle = 0.0f;
    float mScale = 1.0f;

private:
    CImage* mSource = nullptr;
    CGaussianPyramid mPyramid;
};
