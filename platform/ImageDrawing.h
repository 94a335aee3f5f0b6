#pragma once

#include <cstdint>
#include <memory>

// Drawing framework images into windows. A window's backing store implements
// DrawTarget; until windows exist, and in tests, an OffscreenImage stands for one.
namespace platform {

// The locked pixels of a framework image: 32-bit words (alpha in the high byte,
// straight colour), one grey byte a pixel, or one 16-bit value a pixel.
struct PixelRows
{
    const void* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    int32_t depth = 32; // 32, 16 or 8
};

class DrawTarget
{
public:
    virtual ~DrawTarget() = default;
    // Draws the pixels with their top-left corner at (x, y), clipped to the target:
    // 32-bit pixels composited over what is there by their alpha, 8-bit pixels as
    // opaque grey, 16-bit values as premultiplied grey (low byte) with alpha (high byte).
    virtual void DrawPixels(const PixelRows& rows, int32_t x, int32_t y) = 0;
};

// A target in memory: premultiplied ARGB words, all starting as the fill colour.
class OffscreenImage : public DrawTarget
{
public:
    OffscreenImage(int32_t width, int32_t height, uint32_t fill);
    ~OffscreenImage() override;
    OffscreenImage(const OffscreenImage&) = delete;
    OffscreenImage& operator=(const OffscreenImage&) = delete;

    void DrawPixels(const PixelRows& rows, int32_t x, int32_t y) override;

    int32_t Width() const;
    int32_t Height() const;
    // The premultiplied ARGB word at (x, y); 0 outside.
    uint32_t PixelAt(int32_t x, int32_t y) const;

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace platform
