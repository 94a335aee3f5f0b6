#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/fCMemFile.h"

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CCoWidget.h"

// A visible colour widget of the given size.
inline CCoWidget* MakeColourWidget(uint32_t colour, int32_t width, int32_t height)
{
    auto* w = new CCoWidget;
    w->SetVisible(1, 0);
    w->SetSize(width, height, 0);
    w->SetColour(CPixel(colour), 0);
    return w;
}

// Pixel (x, y) of an image as a word; 0 without pixels there.
inline uint32_t PixelAt(CImage* image, int32_t x, int32_t y)
{
    if (!image)
        return 0;
    const fCPoint saved = image->GetOrigin();
    image->SetOrigin(fCPoint(0, 0));
    CImNav nav(image, fCRect(x, y, x + 1, y + 1));
    image->SetOrigin(saved);
    return nav.IsLocked() && !nav.IsEmpty() ? uint32_t(nav.Row(0)[0]) : 0;
}

// The number of pixels whose alpha is not 0.
inline int32_t CountVisible(CImage* image)
{
    CImNav nav(image, nullptr);
    int32_t count = 0;
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x)
            count += nav.Row(y)[x].GetAlpha() != 0;
    return count;
}

// Reads a widget data block into a widget through its ReadData.
inline error ReadBlock(CWidget& widget, const std::vector<uint8_t>& bytes)
{
    CMemBlock block(uint32_t(bytes.size()), 0);
    std::memcpy(block.data, bytes.data(), bytes.size());
    fCMemFile stream(&block);
    return widget.ReadData(&stream);
}

// An opaque picture whose red steps by 6 a column and green by 6 a row, blue 0x40.
inline CImage* MakeRamp(int32_t w, int32_t h)
{
    auto* image = new CImage(w, h);
    CImNav nav(image, nullptr);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            nav.Row(y)[x] = CPixel(0xFF000040u | uint32_t(x * 6) << 16 | uint32_t(y * 6) << 8);
    return image;
}
