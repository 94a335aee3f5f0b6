#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Widgets/CImWidget.h"

// An image widget that draws its own picture (the dial's pie, the selector's disc):
// after any change (Changed) the picture is drawn again (BuildImage) before it is
// next shown, and at once when the widget gets a new size, so its shape (and the
// shadow effects built from it) is right from the start.
class CDiscImageWidget : public CImWidget
{
public:
    error Render(const fCRect& rect, CImage* image, int32_t opacity) override;
    // The new image is drawn at once.
    error OnSize() override;
    // Draws the picture into the widget's image and clears the dirty mark.
    virtual error BuildImage() = 0;
    int32_t IsDirty() const { return mDirty; }

protected:
    // Marks the picture for drawing; redraw is the invalidation's update flag.
    void Changed(int32_t redraw);
    // Takes the colour when one is given, then Changed: 0.
    error SetColour(CPixel& field, const CPixel* colour, int32_t redraw);

    int32_t mDirty = 1;
};
