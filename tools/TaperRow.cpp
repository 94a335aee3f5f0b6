/*
 * Computes a row of brush tapers from a table, by linear interpolation where a cell's footprint is
 * narrow and by a box average where it is wide. TaperRow checks the processor on its first call
 * and then uses either the eight-lane loop or the scalar one. The scalar loop defines the result,
 * so a change to its arithmetic or its order must be made in both.
 */
#include "tools/TaperRow.h"

#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VELMORA_TAPER_AVX2 1
#endif

#include "tools/BrushSampling.h"

static_assert(sizeof(sBrushTableEntry) == 2 * sizeof(float),
              "the tapers are read with a stride of two floats");

void TaperRowBaseline(const sBrushTableEntry* table, float linear, const fCRPoint* uv, bool mirrored,
                      const float* widths, int32_t count, float* out)
{
    for (int32_t c = 0; c < count; ++c) {
        const float s = (mirrored ? 1.0f - uv[c].y : uv[c].y) * 119.0f;
        const float n = float(kBrushSamples) / widths[c];
        if (n <= linear) {
            // At brush position 0.5, s is 59.5 and u is 59 × 256 = 15104, which reads entry 59
            // with no fraction. The upper limit 0x76FF gives entry 118 with fraction 255, so the
            // second read stops at entry 119.
            int32_t u = RoundHalfAwayQuick((s - 0.5f) * 256.0f);
            u = u < 0 ? 0 : u > 0x76FF ? 0x76FF : u;
            const float t0 = table[u >> 8].taper, t1 = table[(u >> 8) + 1].taper;
            out[c] = t0 + (float(u & 0xFF) / 255.0f) * (t1 - t0);
            continue;
        }
        // lo is never NaN (MaxOf takes the 0) and at least 0, so floor is the
        // integer part; hi is never NaN and at most 120.
        const float lo = MaxOf(s - n / 2.0f, 0.0f);
        const float hi = MinOf(s + n / 2.0f, float(kBrushSamples));
        // With s = 59.5 and width 60, n is 2 and the box runs from 58.5 to 60.5: first is 58, last
        // is 60, and the weights are 0.5, 1 and 0.5.
        const int32_t first = lo < float(kBrushSamples) ? int32_t(lo) : kBrushSamples;
        const int32_t last = hi > -1.0f ? int32_t(std::ceil(hi)) - 1 : -2;
        float t = 0.0f;
        for (int32_t k = first; k <= last; ++k) {
            const float w = MinOf(hi, float(k + 1)) - MaxOf(lo, float(k));
            if (w > 0.0f)
                t += table[k].taper * w;
        }
        // Dividing by the whole footprint, not by the sum of the weights, counts the part beyond
        // the table as zero: at s = 0 with n = 2 only entry 0 adds, at half weight.
        out[c] = t / n;
    }
}

#ifdef VELMORA_TAPER_AVX2
namespace {

// TaperRowBaseline eight cells at a time, each lane doing the scalar operations
// in their order. _mm256_min_ps and _mm256_max_ps answer their second operand on
// a tie or NaN, as MinOf and MaxOf do with plain comparisons here (lo and hi are
// never NaN).
__attribute__((target("avx2"))) void TaperRowAvx2(const sBrushTableEntry* table, float linear,
                                                  const fCRPoint* uv, bool mirrored, const float* widths,
                                                  int32_t count, float* out)
{
    // Points at the first taper, so a gather scale of 8 bytes steps one table entry.
    const float* taper = &table[0].taper;
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 samples = _mm256_set1_ps(float(kBrushSamples));
    const __m256 limit = _mm256_set1_ps(30463.5f); // RoundHalfAway reaches 0x7700 here
    const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    for (int32_t base = 0; base < count; base += 8) {
        const int32_t lanes = count - base < 8 ? count - base : 8;
        __m256 v, w;
        if (lanes == 8) {
            const float* p = &uv[base].x;
            const __m256 a = _mm256_loadu_ps(p), b = _mm256_loadu_ps(p + 8);
            // The shuffle works within 128-bit halves and yields the y values as 0, 1, 4, 5, 2, 3,
            // 6, 7; order puts them back in sequence.
            v = _mm256_permutevar8x32_ps(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)), order);
            w = _mm256_loadu_ps(widths + base);
        } else {
            alignas(32) float vs[8], ws[8];
            for (int32_t l = 0; l < 8; ++l) {
                // A short last group repeats its last cell, so no lane reads past the inputs and
                // the spare lanes add no longer sums.
                const int32_t j = base + (l < lanes ? l : lanes - 1);
                vs[l] = uv[j].y;
                ws[l] = widths[j];
            }
            v = _mm256_load_ps(vs);
            w = _mm256_load_ps(ws);
        }
        if (mirrored)
            v = _mm256_sub_ps(one, v);
        const __m256 s = _mm256_mul_ps(v, _mm256_set1_ps(119.0f));
        const __m256 n = _mm256_div_ps(samples, w);
        const __m256 isLinear = _mm256_cmp_ps(n, _mm256_set1_ps(linear), _CMP_LE_OQ);
        const int32_t linearLanes = _mm256_movemask_ps(isLinear);
        __m256 result = zero;
        if (linearLanes) {
            // u = RoundHalfAway((s - 0.5) × 256) within 0..0x76FF, from the integer
            // part and the exact fraction.
            const __m256 x = _mm256_mul_ps(_mm256_sub_ps(s, _mm256_set1_ps(0.5f)), _mm256_set1_ps(256.0f));
            // Lanes at or below 0 become 0, as the scalar clamp makes them, and lanes at or past
            // the limit are zeroed here to be replaced by 0x76FF below.
            const __m256 inRange =
                _mm256_and_ps(_mm256_cmp_ps(x, zero, _CMP_GT_OQ), _mm256_cmp_ps(x, limit, _CMP_LT_OQ));
            const __m256 xr = _mm256_and_ps(x, inRange);
            __m256i u = _mm256_cvttps_epi32(xr);
            const __m256 fraction = _mm256_sub_ps(xr, _mm256_cvtepi32_ps(u));
            // A true comparison is -1 as an integer, so subtracting it adds one: 10.5 truncates to
            // 10, leaves 0.5 and becomes 11.
            u = _mm256_sub_epi32(
                u, _mm256_castps_si256(_mm256_cmp_ps(fraction, _mm256_set1_ps(0.5f), _CMP_GE_OQ)));
            u = _mm256_blendv_epi8(u, _mm256_set1_epi32(0x76FF),
                                   _mm256_castps_si256(_mm256_cmp_ps(x, limit, _CMP_GE_OQ)));
            const __m256i i = _mm256_srli_epi32(u, 8);
            const __m256 f = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_and_si256(u, _mm256_set1_epi32(0xFF))),
                                           _mm256_set1_ps(255.0f));
            // These gathers also load for the box lanes; the index is held to 0..118 in every
            // lane, so their unused reads stay in the table.
            const __m256 t0 = _mm256_i32gather_ps(taper, i, 8);
            const __m256 t1 = _mm256_i32gather_ps(taper, _mm256_add_epi32(i, _mm256_set1_epi32(1)), 8);
            result = _mm256_add_ps(t0, _mm256_mul_ps(f, _mm256_sub_ps(t1, t0)));
        }
        if (linearLanes != 0xFF) {
            const __m256 half = _mm256_div_ps(n, _mm256_set1_ps(2.0f));
            const __m256 lo0 = _mm256_sub_ps(s, half), hi0 = _mm256_add_ps(s, half);
            const __m256 lo = _mm256_and_ps(lo0, _mm256_cmp_ps(lo0, zero, _CMP_GT_OQ));
            const __m256 hi = _mm256_blendv_ps(samples, hi0, _mm256_cmp_ps(hi0, samples, _CMP_LT_OQ));
            __m256i first =
                _mm256_cvttps_epi32(_mm256_blendv_ps(samples, lo, _mm256_cmp_ps(lo, samples, _CMP_LT_OQ)));
            const __m256 minusOne = _mm256_set1_ps(-1.0f);
            const __m256 hc = _mm256_blendv_ps(minusOne, hi, _mm256_cmp_ps(hi, minusOne, _CMP_GT_OQ));
            __m256i ceiling = _mm256_cvttps_epi32(hc);
            // Truncation plus one where it fell short is the ceiling: 60.5 gives 60, then 61, and
            // last is 60.
            ceiling = _mm256_sub_epi32(
                ceiling, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(ceiling), hc, _CMP_LT_OQ)));
            __m256i last = _mm256_sub_epi32(ceiling, _mm256_set1_epi32(1));
            // Linear lanes get first 0 and last -1, a run of length 0, so they do not lengthen the
            // loop.
            first = _mm256_andnot_si256(_mm256_castps_si256(isLinear), first);
            last = _mm256_or_si256(last, _mm256_castps_si256(isLinear)); // -1 where linear
            alignas(32) int32_t lengths[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(lengths),
                               _mm256_sub_epi32(_mm256_add_epi32(last, _mm256_set1_epi32(1)), first));
            int32_t longest = 0;
            for (int32_t l = 0; l < 8; ++l)
                longest = lengths[l] > longest ? lengths[l] : longest;
            __m256 t = zero;
            __m256i k = first;
            for (int32_t j = 0; j < longest; ++j) {
                const __m256 kf = _mm256_cvtepi32_ps(k);
                const __m256 weight =
                    _mm256_sub_ps(_mm256_min_ps(hi, _mm256_add_ps(kf, one)), _mm256_max_ps(lo, kf));
                // A lane takes part until k passes its own last; the masked gather loads nothing
                // for the others, whose k may be beyond the table.
                const __m256 take = _mm256_andnot_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(k, last)),
                                                     _mm256_cmp_ps(weight, zero, _CMP_GT_OQ));
                const __m256 tk = _mm256_mask_i32gather_ps(zero, taper, k, take, 8);
                t = _mm256_blendv_ps(t, _mm256_add_ps(t, _mm256_mul_ps(tk, weight)), take);
                k = _mm256_add_epi32(k, _mm256_set1_epi32(1));
            }
            result = _mm256_blendv_ps(_mm256_div_ps(t, n), result, isLinear);
        }
        if (lanes == 8) {
            _mm256_storeu_ps(out + base, result);
        } else {
            // The spare lanes are dropped here, so nothing is written past out[count - 1].
            alignas(32) float rs[8];
            _mm256_store_ps(rs, result);
            for (int32_t l = 0; l < lanes; ++l)
                out[base + l] = rs[l];
        }
    }
}

} // namespace
#endif

void TaperRow(const sBrushTableEntry* table, float linear, const fCRPoint* uv, bool mirrored,
              const float* widths, int32_t count, float* out)
{
#ifdef VELMORA_TAPER_AVX2
    // TaperRowAvx2 is compiled for AVX2 whatever the build's flags, so it may run only behind this
    // check.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        TaperRowAvx2(table, linear, uv, mirrored, widths, count, out);
        return;
    }
#endif
    TaperRowBaseline(table, linear, uv, mirrored, widths, count, out);
}
