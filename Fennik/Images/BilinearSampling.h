#pragma once

// The bilinear reads of 32-bit images that inner loops share: the blend of four
// pixels (SSE2 where the machine has it, same bytes as BilinearPixel) and the
// sample of CImage::GetPixelBilinear with its inner pixels read directly.

#include <cstdint>

#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// BilinearPixel of four pixels: across by fx, then down by fy. Each channel is
// a + floor(f × (b − a) / 256), which is (a × (256 − f) + b × f) >> 8, so the SSE2
// form works all four channels of a pair of pixels in 16-bit lanes at once.
inline CPixel BilinearBlend(CPixel tl, CPixel tr, CPixel bl, CPixel br, uint32_t fx, uint32_t fy)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i upper = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int32_t(uint32_t(tl))),
                                                               _mm_cvtsi32_si128(int32_t(uint32_t(tr)))),
                                            zero);
    const __m128i lower = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int32_t(uint32_t(bl))),
                                                               _mm_cvtsi32_si128(int32_t(uint32_t(br)))),
                                            zero);
    // Left pixels in the low four lanes, right pixels in the high four.
    const __m128i wx = _mm_unpacklo_epi64(_mm_set1_epi16(int16_t(256 - fx)), _mm_set1_epi16(int16_t(fx)));
    const __m128i u = _mm_mullo_epi16(upper, wx), l = _mm_mullo_epi16(lower, wx);
    const __m128i top = _mm_srli_epi16(_mm_add_epi16(u, _mm_srli_si128(u, 8)), 8);
    const __m128i bottom = _mm_srli_epi16(_mm_add_epi16(l, _mm_srli_si128(l, 8)), 8);
    const __m128i wy = _mm_unpacklo_epi64(_mm_set1_epi16(int16_t(256 - fy)), _mm_set1_epi16(int16_t(fy)));
    const __m128i v = _mm_mullo_epi16(_mm_unpacklo_epi64(top, bottom), wy);
    const __m128i result = _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_si128(v, 8)), 8);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(result, result)));
#else
    return BilinearPixel(tl, tr, bl, br, fx, fy);
#endif
}

// The bilinear read of CImage::GetPixelBilinear at 16.16 positions already known to
// fit the source: inner samples take their four pixels directly, samples at the
// edges go through the image's own read.
inline CPixel SampleBilinear(const CImNav& src, int64_t u, int64_t v)
{
    const int64_t ix = u >> 16, iy = v >> 16;
    if (ix < -1 || iy < -1 || ix >= src.mWidth || iy >= src.mHeight)
        return 0u;
    if (ix >= 0 && iy >= 0 && ix + 1 < src.mWidth && iy + 1 < src.mHeight) {
        const CPixel* upper = src.Row(int32_t(iy)) + ix;
        const CPixel* lower = src.Row(int32_t(iy) + 1) + ix;
        const uint32_t fx = uint32_t(u >> 8) & 0xFF, fy = uint32_t(v >> 8) & 0xFF;
        // Four pixels with alpha blend plainly; transparent ones lend no colour.
        if ((upper[0] >> 24) && (upper[1] >> 24) && (lower[0] >> 24) && (lower[1] >> 24))
            return BilinearBlend(upper[0], upper[1], lower[0], lower[1], fx, fy);
        return BilinearPixelAlpha(upper[0], upper[1], lower[0], lower[1], fx, fy);
    }
    CPixel result;
    CImage::GetPixelBilinear(result, src, int32_t(u), int32_t(v));
    return result;
}
