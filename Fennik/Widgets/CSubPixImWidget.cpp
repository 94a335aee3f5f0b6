/*
 * Splits a fractional position into a whole pixel, where the widget is placed, and a remainder, by
 * which its picture is shifted. The position setters store the floats, grow the rectangle and hand
 * the floored position to CWidget; the resulting size change reaches OnSize, which sizes mImage
 * and calls RenderShifted. That method reads the untouched source in mSource and writes the mixed
 * pixels into mImage, so repeated moves never blur an already shifted picture. FloorToPixel and
 * Fraction must round the same way, since together they stand for one position.
 */
#include "Fennik/Widgets/CSubPixImWidget.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/ImageScaling.h"
#include "Fennik/Widgets/WidgetImagePixels.h"

namespace {

// The whole-pixel part of a position, rounded down so that a negative fraction
// shifts from the pixel to the left; saturated to the 32-bit range, NaN giving 0.
int32_t FloorToPixel(float v)
{
    // NaN is the one value that differs from itself, and converting it to an integer would be
    // undefined.
    if (!(v == v))
        return 0;
    // The clamp works in double because a float cannot hold INT32_MAX exactly. 3.75 gives 3 and
    // -0.25 gives -1.
    return int32_t(std::clamp(std::floor(double(v)), double(INT32_MIN), double(INT32_MAX)));
}

// The fraction in 1/256 steps, 0-255.
uint32_t Fraction(float v)
{
    if (!(v == v))
        return 0;
    // For 2.5 the product is 640, and its low byte is 128, half a pixel. For -0.25 it is -64,
    // whose low byte is 192; with the floor of -1 that makes -1 + 192/256 = -0.25. The clamp keeps
    // the conversion to 64 bits in range.
    return uint32_t(int64_t(std::clamp(std::floor(double(v) * 256.0), -1e15, 1e15)) & 0xFF);
}

} // namespace

CSubPixImWidget::~CSubPixImWidget()
{
    ReleaseSource(nullptr);
}

void CSubPixImWidget::ReleaseSource(const CImage* keep)
{
    // A pooled image is not deleted here, nor is the one passed as keep, which lets SetImage set
    // the current source again.
    if (mSource && mSource != keep && !mSource->GetPooled())
        delete mSource;
    mSource = nullptr;
}

error CSubPixImWidget::SetSize(int32_t width, int32_t height, int32_t update)
{
    return CWidget::SetSize(width + 1, height + 1, update);
}

error CSubPixImWidget::SetPosition(int32_t x, int32_t y, int32_t update)
{
    return SetSubPixelPosition(float(x), float(y), update);
}

error CSubPixImWidget::SetXPosition(int32_t x, int32_t update)
{
    return SetSubPixelX(float(x), update);
}

error CSubPixImWidget::SetYPosition(int32_t y, int32_t update)
{
    return SetSubPixelY(float(y), update);
}

error CSubPixImWidget::OffsetPosition(int32_t dx, int32_t dy, int32_t)
{
    return OffsetSubPixelPosition(float(dx), float(dy));
}

// Each setter grows the rectangle by a pixel first, so that the layout sees a new
// size and OnSize renders the picture for the new fraction.
error CSubPixImWidget::SetSubPixelPosition(float x, float y, int32_t update)
{
    mX = x;
    mY = y;
    GrowRect(1, 0);
    // The call is qualified because an unqualified one with whole numbers would come back through
    // this class's own override.
    return CWidget::SetPosition(FloorToPixel(x), FloorToPixel(y), update);
}

error CSubPixImWidget::SetSubPixelPosition(const fCRPoint& point, int32_t update)
{
    return SetSubPixelPosition(point.x, point.y, update);
}

error CSubPixImWidget::SetSubPixelX(float x, int32_t update)
{
    mX = x;
    GrowRect(1, 0);
    return CWidget::SetXPosition(FloorToPixel(x), update);
}

error CSubPixImWidget::SetSubPixelY(float y, int32_t update)
{
    mY = y;
    GrowRect(0, 1);
    return CWidget::SetYPosition(FloorToPixel(y), update);
}

error CSubPixImWidget::OffsetSubPixelPosition(float dx, float dy)
{
    return OffsetSubPixelPosition(fCRPoint{dx, dy}, 1);
}

error CSubPixImWidget::OffsetSubPixelPosition(const fCRPoint& offset, int32_t update)
{
    // The sum uses the stored floats, not the pixel position, so small steps add up: 10.75 moved
    // by 0.5 is 11.25, which is pixel 11 with fraction 64.
    return SetSubPixelPosition(mX + offset.x, mY + offset.y, update);
}

error CSubPixImWidget::SetImage(CImage* image, int32_t sizeToImage, int32_t update)
{
    if (!image)
        return kErrBadParam;
    if (!mStretchImageOnSet) {
        ReleaseSource(image);
        mSource = image;
    } else {
        // The scaled copy is finished before the old source is released, so a failure here keeps
        // the old picture and leaves the passed image undeleted. On success only the copy is kept.
        CImage* scaled = new CImage(Width(), Height());
        if (!scaled || !scaled->IsAllocated()) {
            delete scaled;
            return kErrOutOfMemory;
        }
        if (error err = ScaleImage(scaled, image, 1)) {
            delete scaled;
            return err;
        }
        ReleaseSource(nullptr);
        if (!image->GetPooled())
            delete image;
        mSource = scaled;
    }
    if (sizeToImage)
        return SizeToImage(update);
    if (IsVisible())
        InvalidateContent(0);
    if (update)
        Update();
    return kNoErr;
}

error CSubPixImWidget::SizeToImage(int32_t update)
{
    if (!mSource)
        return kNoErr;
    return CWidget::SetSize(mSource->GetWidth() + 1, mSource->GetHeight() + 1, update);
}

error CSubPixImWidget::OnSize()
{
    if (Width() <= 0 || Height() <= 0)
        return kNoErr;
    bool changed = false;
    if (error err = SizeWidgetImage(mImage, Width(), Height(), changed))
        return err;
    return RenderShifted();
}

error CSubPixImWidget::RenderShifted()
{
    if (!mSource || !mSource->IsAllocated() || !mImage)
        return kNoErr;
    // Both origins are set to zero while the navigators are made, so that rows and columns count
    // from the images' corners. They are put back before the lock test, so the error return leaves
    // them unchanged too.
    const fCPoint savedD = mImage->GetOrigin(), savedS = mSource->GetOrigin();
    mImage->SetOrigin(fCPoint(0, 0));
    mSource->SetOrigin(fCPoint(0, 0));
    CImNav dst(mImage, nullptr), src(mSource, nullptr);
    mImage->SetOrigin(savedD);
    mSource->SetOrigin(savedS);
    if (!dst.IsLocked() || !src.IsLocked())
        return kErrOutOfMemory;
    const int32_t w = src.mWidth, h = src.mHeight;
    // One destination column and row beyond the source is included, to hold what the shift pushes
    // out. A source 10 wide in an image 11 wide gives lastX 10, and that column mixes source
    // column 9 with transparency.
    const int32_t lastX = std::min(dst.mWidth - 1, w), lastY = std::min(dst.mHeight - 1, h);
    const uint32_t fx = Fraction(mX), fy = Fraction(mY);
    if (fx == 0 && fy == 0) {
        // A whole-pixel position: the source as it is, the extra column and row clear.
        for (int32_t y = 0; y < std::min(dst.mHeight, h); ++y)
            std::memcpy(dst.Row(y), src.Row(y), size_t(std::min(dst.mWidth, w)) * sizeof(CPixel));
        for (int32_t y = 0; y < dst.mHeight; ++y)
            dst.Row(y)[dst.mWidth - 1] = CPixel(0x00FFFFFFu);
        std::fill(dst.Row(dst.mHeight - 1), dst.Row(dst.mHeight - 1) + dst.mWidth, CPixel(0x00FFFFFFu));
        return kNoErr;
    }
    auto at = [&](int32_t x, int32_t y) {
        return x >= 0 && y >= 0 && x < w && y < h ? src.Row(y)[x] : CPixel(0u);
    };
    // The weights toward the right and lower neighbours; transparent neighbours lend
    // their partners' colour, so edges fade only in alpha.
    const uint32_t wx = 256 - fx, wy = 256 - fy;
    for (int32_t y = 0; y <= lastY; ++y) {
        CPixel* row = dst.Row(y);
        for (int32_t x = 0; x <= lastX; ++x)
            row[x] = BilinearPixelAlpha(at(x - 1, y - 1), at(x, y - 1), at(x - 1, y), at(x, y), wx, wy);
    }
    return kNoErr;
}
