/*
 * Rebuilds the picture lazily: several changes between two renders cost one BuildImage, whose
 * override has to clear mDirty or the next Render builds again; a new size builds at once.
 */
#include "panes/CDiscImageWidget.h"

error CDiscImageWidget::Render(const fCRect& rect, CImage* image, int32_t opacity)
{
    if (mDirty)
        BuildImage();
    return CImWidget::Render(rect, image, opacity);
}

error CDiscImageWidget::OnSize()
{
    error err = CImWidget::OnSize();
    mDirty = 1;
    BuildImage();
    return err;
}

void CDiscImageWidget::Changed(int32_t redraw)
{
    mDirty = 1;
    Invalidate(redraw);
}

error CDiscImageWidget::SetColour(CPixel& field, const CPixel* colour, int32_t redraw)
{
    if (colour)
        field = *colour;
    Changed(redraw);
    return kNoErr;
}
