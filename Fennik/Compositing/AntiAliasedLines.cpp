#include "Fennik/Compositing/AntiAliasedLines.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Images/CImNav.h"

namespace {

// Truncation toward zero that saturates at the 32-bit limits.
int64_t TruncToInt(float value)
{
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int64_t(value);
}

// The opaque form weighs in 255ths and moves each channel toward the colour; the
// full form weighs in 256ths and lays the colour over the pixel with the alpha
// the colour's own alpha scaled by the coverage.
struct sOpaqueBlend
{
    static constexpr uint32_t kOne = 255;
    CPixel colour;

    // Coverage k of a partial step times a weight.
    uint32_t Scaled(uint32_t k, uint32_t weight) const { return (k * weight) >> 8; }
    uint32_t Step(uint32_t weight) const { return weight; }
    void Blend(CPixel& pixel, uint32_t alpha) const { LerpPixelColour(pixel, alpha, colour); }
};

struct sFullBlend
{
    static constexpr uint32_t kOne = 256;
    CPixel colour;
    uint32_t alpha = colour.GetAlpha();

    uint32_t Scaled(uint32_t k, uint32_t weight) const { return alpha * k * weight / 65536; }
    uint32_t Step(uint32_t weight) const { return alpha * weight / 256; }
    void Blend(CPixel& pixel, uint32_t a) const { BlendPixelOver(pixel, a, colour); }
};

template <typename Blender>
void DrawLine(float x0, float y0, float x1, float y1, const Blender& blender, CImNav& nav)
{
    if (!nav.IsLocked() || nav.IsEmpty() || nav.mBytesPerPixel != 4)
        return;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return;
    const float dx = x1 - x0, dy = y1 - y0;
    if (dx == 0.0f && dy == 0.0f)
        return;

    // M is the major coordinate, m the minor; the walk goes toward increasing M.
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    float M0 = xMajor ? x0 : y0, m0 = xMajor ? y0 : x0;
    float M1 = xMajor ? x1 : y1, m1 = xMajor ? y1 : x1;
    if (M1 - M0 < 0.0f) {
        std::swap(M0, M1);
        std::swap(m0, m1);
    }
    const float dM = M1 - M0, dm = m1 - m0;
    const int64_t majorSize = xMajor ? nav.mWidth : nav.mHeight;
    const int64_t minorSize = xMajor ? nav.mHeight : nav.mWidth;

    // Pixels of the line outside the navigator are skipped.
    auto plot = [&](int64_t major, int64_t minor, uint32_t alpha) {
        if (major < 0 || major >= majorSize || minor < 0 || minor >= minorSize)
            return;
        CPixel& pixel = xMajor ? nav.Row(int32_t(minor))[major] : nav.Row(int32_t(major))[minor];
        blender.Blend(pixel, alpha);
    };
    // Major pixel `major` at 16.16 minor position m with coverage k (0: a full step).
    constexpr uint32_t kOne = Blender::kOne;
    auto pair = [&](int64_t major, int64_t m, uint32_t k, bool full) {
        const uint32_t f = uint32_t(m >> 8) & 0xFF;
        const int64_t minor = m >> 16;
        plot(major, minor, full ? blender.Step(kOne - f) : blender.Scaled(k, kOne - f));
        if (f)
            plot(major, minor + 1, full ? blender.Step(f) : blender.Scaled(k, f));
    };

    // The slope in 16.16 per major pixel (a negative one one unit nearer zero), the
    // start's minor position in 16.16 and its major position in 24.8.
    int64_t g = RoundHalfAway(dm * 65536.0f / dM);
    if (g < 0)
        g += 1;
    int64_t m = RoundHalfAway(m0 * 65536.0f);
    const int64_t S = RoundHalfAway(M0 * 256.0f);
    const int64_t endMajor = TruncToInt(M1);

    if (dM < 1.0f && (S >> 8) == endMajor) {
        // Within one major pixel: one step with the segment's length as coverage.
        const bool opaqueColumn = kOne == 255 && !xMajor;
        const uint32_t k = uint32_t(RoundHalfAway(dM * (opaqueColumn ? 255.0f : 256.0f)));
        pair(S >> 8, m, k, false);
        return;
    }

    const int64_t first = S >> 8;
    const uint32_t k = kOne - uint32_t(S & 255);
    pair(first, m, k, false);
    m += (g * int64_t(k)) >> 8;

    // Full steps up to and including the end's pixel, only those inside the navigator.
    int64_t major = first + 1;
    if (major < 0) {
        m += g * -major;
        major = 0;
    }
    const int64_t last = endMajor < majorSize - 1 ? endMajor : majorSize - 1;
    for (; major <= last; ++major, m += g)
        pair(major, m, 0, true);

    // The end cap: the next pixel, covered by the end's fraction, its minor position
    // taken afresh from the end point.
    const uint32_t e = uint32_t(RoundHalfAway(M1 * 256.0f)) & 255;
    if (e) {
        const int64_t E = RoundHalfAway(m1 * 256.0f);
        const uint32_t fe = uint32_t(E) & 255;
        plot(endMajor + 1, E >> 8, blender.Scaled(e, kOne - fe));
        if (fe)
            plot(endMajor + 1, (E >> 8) + 1, blender.Scaled(e, fe));
    }
}

// Cohen–Sutherland against 0 … width − 1 by 0 … height − 1. False when nothing of
// the segment is left.
bool ClipSegment(float& x0, float& y0, float& x1, float& y1, int32_t width, int32_t height)
{
    const float right = float(width - 1), bottom = float(height - 1);
    auto code = [&](float x, float y) {
        int32_t c = y > bottom ? 1 : y < 0.0f ? 2 : 0;
        return c | (x > right ? 8 : x < 0.0f ? 4 : 0);
    };
    int32_t c0 = code(x0, y0), c1 = code(x1, y1);
    // Each endpoint needs at most two moves; rounding at a corner could make a point
    // bounce between two edges, so the walk is bounded and then held to the window.
    for (int32_t moves = 0; moves < 16; ++moves) {
        if ((c0 | c1) == 0)
            return true;
        if (c0 & c1)
            return false;
        const bool start = c0 != 0;
        const int32_t c = start ? c0 : c1;
        float x, y;
        if (c & 1) {
            y = bottom;
            x = x0 + (x1 - x0) * (y - y0) / (y1 - y0);
        } else if (c & 2) {
            y = 0.0f;
            x = x0 + (x1 - x0) * (y - y0) / (y1 - y0);
        } else if (c & 8) {
            x = right;
            y = y0 + (y1 - y0) * (x - x0) / (x1 - x0);
        } else {
            x = 0.0f;
            y = y0 + (y1 - y0) * (x - x0) / (x1 - x0);
        }
        if (start) {
            x0 = x;
            y0 = y;
            c0 = code(x0, y0);
        } else {
            x1 = x;
            y1 = y;
            c1 = code(x1, y1);
        }
    }
    auto hold = [](float& v, float high) { v = v < 0.0f ? 0.0f : v > high ? high : v; };
    hold(x0, right);
    hold(x1, right);
    hold(y0, bottom);
    hold(y1, bottom);
    return true;
}

template <typename Blender>
void DrawLineClipped(float x0, float y0, float x1, float y1, const Blender& blender, CImNav& nav)
{
    if (!nav.IsLocked() || nav.IsEmpty())
        return;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return;
    if (ClipSegment(x0, y0, x1, y1, nav.mWidth, nav.mHeight))
        DrawLine(x0, y0, x1, y1, blender, nav);
}

} // namespace

void DrawLineAAOpaque(float x0, float y0, float x1, float y1, CPixel colour, CImNav& destination)
{
    DrawLine(x0, y0, x1, y1, sOpaqueBlend{colour}, destination);
}

void DrawLineAA(float x0, float y0, float x1, float y1, CPixel colour, CImNav& destination)
{
    DrawLine(x0, y0, x1, y1, sFullBlend{colour}, destination);
}

void DrawLineAAOpaqueClipped(float x0, float y0, float x1, float y1, CPixel colour, CImNav& destination)
{
    DrawLineClipped(x0, y0, x1, y1, sOpaqueBlend{colour}, destination);
}

void DrawLineAAClipped(float x0, float y0, float x1, float y1, CPixel colour, CImNav& destination)
{
    DrawLineClipped(x0, y0, x1, y1, sFullBlend{colour}, destination);
}
