#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fCRect.h"

// What the sampled view drew depends on: the view's zoom, turn, flips and the size
// of its placement, the canvas's size, the lighting and the count of whole-picture
// changes. Places are relative to the placement's top-left, so a scroll keeps them.
struct sSampledViewKey
{
    float zoom = 0.0f;
    float angle = 0.0f;
    int32_t flipH = 0;
    int32_t flipV = 0;
    int32_t viewWidth = 0;
    int32_t viewHeight = 0;
    int32_t canvasWidth = 0;
    int32_t canvasHeight = 0;
    int32_t lighting = 0;
    uint32_t wholeChanges = 0;
    const void* renderer = nullptr;

    bool operator==(const sSampledViewKey&) const = default;
};

// The sampled view's pixels kept between drawings: one per view pixel of an area
// (placement-relative), the average of its samples (alpha the part of them on the
// canvas), and whether it still holds what a fresh drawing would make.
struct CSampledViewCache
{
    sSampledViewKey key;
    bool keyed = false;
    fCRect area{0, 0, 0, 0};
    std::vector<CPixel> pixels;
    std::vector<uint8_t> valid;
    // View pixels sampled so far (kept across Drop): what the drawings cost.
    uint64_t made = 0;

    void Drop()
    {
        keyed = false;
        area = fCRect(0, 0, 0, 0);
        pixels = {};
        valid = {};
    }
    size_t Index(int32_t u, int32_t v) const
    {
        return size_t(v - area.top) * size_t(area.right - area.left) + size_t(u - area.left);
    }
    // Ready for key over covered: another key starts again; another area keeps the
    // pixels it shares with the old one.
    void Prepare(const sSampledViewKey& newKey, const fCRect& covered)
    {
        if (!keyed || !(key == newKey)) {
            Drop();
            key = newKey;
            keyed = true;
        }
        if (covered == area)
            return;
        const fCRect old = area;
        std::vector<CPixel> oldPixels = std::move(pixels);
        std::vector<uint8_t> oldValid = std::move(valid);
        area = covered;
        const size_t count = size_t(area.right - area.left) * size_t(area.bottom - area.top);
        pixels.assign(count, CPixel(0u));
        valid.assign(count, 0);
        const int32_t x0 = std::max(old.left, area.left), x1 = std::min(old.right, area.right);
        for (int32_t v = std::max(old.top, area.top); v < std::min(old.bottom, area.bottom) && x0 < x1; ++v) {
            const size_t from = size_t(v - old.top) * size_t(old.right - old.left) + size_t(x0 - old.left);
            std::copy(oldPixels.begin() + ptrdiff_t(from),
                      oldPixels.begin() + ptrdiff_t(from + size_t(x1 - x0)),
                      pixels.begin() + ptrdiff_t(Index(x0, v)));
            std::copy(oldValid.begin() + ptrdiff_t(from),
                      oldValid.begin() + ptrdiff_t(from + size_t(x1 - x0)),
                      valid.begin() + ptrdiff_t(Index(x0, v)));
        }
    }
};
