#include "stencils/FrisketShadowBlur.h"

#include <algorithm>
#include <cmath>

#include "Fennik/Images/CRLE.h"

namespace {

// Filters n values at p, spaced by stride, in place.
void BlurLine(uint8_t* p, int32_t n, intptr_t stride, int32_t step, int32_t frac, int32_t round)
{
    if (n <= 0 || step <= 0)
        return;
    const int32_t first = p[0], end = p[intptr_t(n - 1) * stride];
    if (n < step) {
        while (step > n)
            step >>= 1;
        frac = 65536;
    }
    auto at = [&](int32_t j) -> uint8_t& { return p[intptr_t(j) * stride]; };
    // The first pass, weighted by the fraction: each phase on its own.
    // Without weight (radius a power of two) the first pass leaves every value.
    const int32_t w = frac >> 2, c = 65536 - 2 * w;
    for (int32_t i = 0; w != 0 && i < step; ++i) {
        int32_t previous = first;
        for (int32_t j = i; j < n; j += step) {
            const int32_t old = at(j);
            const int32_t next = j + step < n ? int32_t(at(j + step)) : end;
            at(j) = uint8_t((w * (previous + next) + c * old) >> 16);
            previous = old;
        }
    }
    for (int32_t d = step >> 1; d >= 1; d >>= 1) {
        for (int32_t i = 0; i < d; ++i) {
            int32_t previous = first;
            for (int32_t j = i; j < n; j += d) {
                const int32_t old = at(j);
                const int32_t next = j + d < n ? int32_t(at(j + d)) : end;
                at(j) = uint8_t((previous + 2 * old + next + round) >> 2);
                previous = old;
            }
        }
    }
}

} // namespace

int32_t BlurByteBlock(CRLE8& block, float radius)
{
    if (block.IsCompressed())
        return 0;
    if (radius < 0.000001f || !block.HasData())
        return 1;
    const float f = std::log2(radius) + 1.0f;
    const int32_t k = int32_t(f);
    if (k < 0 || k > 30)
        return 1;
    const int32_t step = 1 << k;
    // Between radius 0.25 and 0.5 the fraction is negative and its weights would push
    // bytes out of range: no first pass then.
    const int32_t frac = std::max(int32_t((f - float(k)) * 65536.0f), 0);
    const int32_t w = block.GetWidth(), h = block.GetHeight();
    for (int32_t y = 0; y < h; ++y)
        BlurLine(block.RawRow(y), w, 1, step, frac, 2);
    for (int32_t x = 0; x < w; ++x)
        BlurLine(block.RawRow(0) + x, h, w, step, frac, 0);
    return 1;
}
