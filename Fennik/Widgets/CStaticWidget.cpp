#include "Fennik/Widgets/CStaticWidget.h"

#include <cstring>

#include "Fennik/Core/CScopedValue.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/WidgetPixels.h"

namespace {

// The window root's redraw of one rectangle of its backing image: its preparation
// pass, then its tree drawn front to back, which reaches the static widget's Render.
error RedrawRootRect(CBackdrop* root, const fCRect& rect)
{
    CImage* backing = root->GetBackingImage();
    if (!backing)
        return kErrOutOfMemory;
    if (error err = root->PreDrawPass(rect, backing, 255))
        return err;
    return root->DrawInto(rect);
}

} // namespace

error CStaticWidget::Render(const fCRect& rect, CImage* target, int32_t opacity)
{
    // While capturing, a widget captured before copies the new background too: its
    // old image must not stand in for what now lies beneath.
    if (mCapturing) {
        if (!target || !target->IsAllocated())
            return kErrOutOfMemory;
        if (!mImage)
            return kNoErr;
        fCRect area = TargetArea(rect, target);
        if (!area.Intersect(fCRect(0, 0, mImage->GetWidth(), mImage->GetHeight())))
            return kNoErr;
        CImNav from(target, area);
        CImNav to(mImage, area);
        if (!from.IsLocked() || !to.IsLocked())
            return kErrOutOfMemory;
        for (int32_t y = 0; y < to.mHeight; ++y)
            std::memcpy(to.Row(y), from.Row(y), size_t(to.mWidth) * sizeof(CPixel));
        return kNoErr;
    }
    if (mCaptured)
        return CImWidget::Render(rect, target, opacity);
    return kNoErr;
}

error CStaticWidget::CaptureBackground()
{
    CScopedValue capturing;
    capturing.Set(&mCapturing, 1, 0);
    CWidget* parent = GetParent();
    auto* root = dynamic_cast<CBackdrop*>(GetRootWidget());
    // A tree whose root is not a window root has no picture to capture.
    if (!parent || !root)
        return kNoErr;
    fCRect area = GetRect();
    parent->LocalToRoot(area);
    if (error err = RedrawRootRect(root, area))
        return err;
    mCaptured = 1;
    SetOpaqueBlit(1);
    return kNoErr;
}
