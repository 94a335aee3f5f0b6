#pragma once

#include <cmath>
#include <cstdint>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CWidget.h"
#include "Fennik/Widgets/CWidgetEffectBase.h"
#include "tests/Fennik/Widgets/WidgetTestSupport.h"

// A widget drawn from its own image whose alpha is its shape, rebuilding its effects
// from that image, as image widgets do.
class ShapeWidget : public TestWidget
{
public:
    // A disc of the given size: opaque inside, transparent outside.
    ShapeWidget(int32_t width, int32_t height, uint32_t colour) : mImage(width, height)
    {
        SetSize(width, height, 0);
        CImNav nav(&mImage, nullptr);
        const float cx = width / 2.0f, cy = height / 2.0f, r = std::min(cx, cy);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
                nav.Row(y)[x] = dx * dx + dy * dy <= r * r ? colour : 0u;
            }
    }
    error UpdateEffect(CWidgetEffectBase* effect, int32_t update) override
    {
        if (!effect)
            return kNoErr;
        if (error err = effect->RebuildFromImage(&mImage))
            return err;
        UpdateEffectBounds();
        Invalidate(update);
        return kNoErr;
    }
    error Render(const fCRect& rect, CImage* image, int32_t opacity) override
    {
        CImNav to(image, rect);
        CImNav from(&mImage, rect);
        for (int32_t y = 0; y < std::min(to.mHeight, from.mHeight); ++y)
            for (int32_t x = 0; x < std::min(to.mWidth, from.mWidth); ++x) {
                const CPixel s = from.Row(y)[x];
                LerpPixelColour(to.Row(y)[x], (s.GetAlpha() * uint32_t(opacity + 1)) >> 8, s);
            }
        return kNoErr;
    }
    CImage mImage;
};

// A filled image of the given size.
inline void FillImage(CImage& image, uint32_t colour)
{
    CImNav nav(&image, nullptr);
    nav.Fill(CPixel(colour));
}

inline uint32_t Pixel(CImage& image, int32_t x, int32_t y)
{
    CImNav nav(&image, nullptr);
    return nav.Row(y)[x];
}

// The weighted mix of the hooks' start form.
inline uint32_t Mixed(uint32_t d, uint32_t w, uint32_t s)
{
    CPixel p(d);
    LerpPixelColour(p, w, CPixel(s));
    return p;
}
