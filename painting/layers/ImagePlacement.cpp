/*
 * Fixes once how canvas cells step across an image, then answers lookups point by point.
 * MakeImagePlacement derives steps and origin; Locate sends a point through Map and splits the
 * result into pixel and fractions.
 */
#include "painting/layers/ImagePlacement.h"

#include <algorithm>
#include <cmath>

#include "painting/layers/CLayer.h"

namespace {

// Rounds halves away from zero: 2.5 gives 3, -2.5 gives -3.
int64_t RoundProduct(int64_t step, float coordinate)
{
    const double v = double(float(step) * coordinate);
    return int64_t(v < 0.0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

int64_t Wrap(int64_t v, int64_t n)
{
    // The remainder keeps the dividend's sign: -1 % 10 is -1, wrapped to 9.
    v %= n;
    return v < 0 ? v + n : v;
}

} // namespace

sImagePlacement MakeImagePlacement(int32_t placement, int32_t iw, int32_t ih, int32_t W, int32_t H,
                                   const fCPoint& offset, float scale)
{
    sImagePlacement p;
    p.imageWidth = iw;
    p.imageHeight = ih;
    p.tiled = placement == 4;
    // Leaves valid false and comes before the divisions by W and H.
    if (iw < 1 || ih < 1 || W < 1 || H < 1)
        return p;
    const int64_t fullX = int64_t(iw) << 16, fullY = int64_t(ih) << 16;
    if (placement == 0) {
        p.stepX = fullX / W;
        p.stepY = fullY / H;
    } else if (placement == 1 || placement == 2) {
        const int64_t kx = fullX / W, ky = fullY / H;
        // A 200 × 100 image on 100 × 100 cells has steps 2 and 1: the larger shows it whole, the
        // smaller crops its width.
        p.stepX = p.stepY = placement == 1 ? std::max(kx, ky) : std::min(kx, ky);
        p.originX = (fullX - p.stepX * W) / 2;
        p.originY = (fullY - p.stepY * H) / 2;
    } else {
        p.stepX = p.stepY = GrainStep(scale);
        p.originX = (fullX - p.stepX * W) / 2 - p.stepX * offset.x;
        p.originY = (fullY - p.stepY * H) / 2 - p.stepY * offset.y;
    }
    p.valid = true;
    return p;
}

void sImagePlacement::Map(float x, float y, int64_t& fx, int64_t& fy) const
{
    fx = originX + RoundProduct(stepX, x);
    fy = originY + RoundProduct(stepY, y);
}

bool sImagePlacement::Locate(float x, float y, int32_t& ix, int32_t& iy, uint32_t& wx, uint32_t& wy) const
{
    if (!valid)
        return false;
    int64_t fx, fy;
    Map(x, y, fx, fy);
    // The shift floors, so -0.5 becomes pixel -1, not 0.
    int64_t px = fx >> 16, py = fy >> 16;
    if (tiled) {
        px = Wrap(px, imageWidth);
        py = Wrap(py, imageHeight);
    }
    // Keeps ix + 1 and iy + 1 inside the image.
    if (px < 0 || py < 0 || px >= imageWidth - 1 || py >= imageHeight - 1)
        return false;
    ix = int32_t(px);
    iy = int32_t(py);
    wx = uint32_t(fx >> 8) & 0xFF;
    wy = uint32_t(fy >> 8) & 0xFF;
    return true;
}
