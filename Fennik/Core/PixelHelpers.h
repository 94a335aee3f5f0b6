#pragma once

#include <cstddef>
#include <cstdint>

#include "Fennik/Core/CPixel.h"

// Bit-exact mixing, tinting and sampling of packed 32-bit colours, shared by the
// painting, tool and image code. Pure integer functions, cheap enough for
// per-pixel loops.

// out = a mixed toward b by w / 256 (w from 0, all a, to 256, all b), two
// channels per 32-bit operation. Each channel is a + floor((b - a) * w / 256).
inline void LerpPixel(CPixel& out, const CPixel& a, const CPixel& b, uint32_t w)
{
    uint32_t rbA = a & 0x00FF00FFu;
    uint32_t agA = a & 0xFF00FF00u;
    uint32_t rbB = b & 0x00FF00FFu;
    uint32_t agB = b & 0xFF00FF00u;
    uint32_t rb = (rbA + (((rbB - rbA) * w) >> 8)) & 0x00FF00FFu;
    uint32_t ag = (agA + ((agB >> 8) - (agA >> 8)) * w) & 0xFF00FF00u;
    out = rb | ag;
}

// out = a mixed toward b by w / 256 (w 0..256) where both have alpha; where one
// side is fully transparent, the other's colour with its alpha faded by the
// weight (b's by w, a's by 256 - w); a where both are transparent. Used to fade
// between two layers' cells.
inline void LerpPixelFade(CPixel& out, const CPixel& a, const CPixel& b, int32_t w)
{
    const uint32_t weight = w < 0 ? 0u : w > 256 ? 256u : uint32_t(w);
    const uint32_t alphaA = a.GetAlpha();
    const uint32_t alphaB = b.GetAlpha();
    if (alphaA && alphaB)
        LerpPixel(out, a, b, weight);
    else if (alphaA)
        out = (a & 0x00FFFFFFu) | (((alphaA * (256u - weight)) >> 8) << 24);
    else if (alphaB)
        out = (b & 0x00FFFFFFu) | (((alphaB * weight) >> 8) << 24);
    else
        out = a;
}

// dst mixed toward src by w / 256, where a fully transparent side lends no
// colour: toward a transparent src only the alpha fades, from a transparent dst
// the colour is src's with its alpha scaled by w. Weights outside 0..256 are
// taken as the nearer end.
inline void LerpPixelAlpha(CPixel& dst, const CPixel& src, int32_t w)
{
    LerpPixelFade(dst, dst, src, w);
}

// colour multiplied channel by channel by tint, weighted by tint's alpha; the
// alpha of colour is kept.
inline void TintPixel(CPixel& out, const CPixel& tint, const CPixel& colour)
{
    int32_t A = int32_t(tint.GetAlpha());
    if (A == 0) {
        out = colour;
        return;
    }
    uint32_t result = colour & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        int32_t T = int32_t((tint >> shift) & 0xFF);
        int32_t c = int32_t((colour >> shift) & 0xFF);
        int32_t m = ((T + 1) * c) >> 8;
        int32_t v = A == 255 ? m : c + ((A * (m - c)) >> 8);
        result |= uint32_t(v & 0xFF) << shift;
    }
    out = result;
}

// The bilinear blend of four colours (top-left, top-right, bottom-left,
// bottom-right) with 8-bit weights: across by fx, then down by fy.
inline CPixel BilinearPixel(CPixel tl, CPixel tr, CPixel bl, CPixel br, uint32_t fx, uint32_t fy)
{
    CPixel top, bottom, out;
    LerpPixel(top, tl, tr, fx);
    LerpPixel(bottom, bl, br, fx);
    LerpPixel(out, top, bottom, fy);
    return out;
}

// The corners as BilinearPixelAlpha blends them: a fully transparent corner
// takes the colour of its row partner, and a fully transparent row that of the
// other row, keeping alpha 0, so no dark fringe shows at the edge of paint.
// False when all four are transparent.
inline bool FillClearCorners(CPixel& tl, CPixel& tr, CPixel& bl, CPixel& br)
{
    constexpr uint32_t kColour = 0x00FFFFFFu;
    bool topClear = false;
    bool bottomClear = false;
    if (!tl.GetAlpha() || !tr.GetAlpha()) {
        if (tl.GetAlpha())
            tr = tl & kColour;
        else if (tr.GetAlpha())
            tl = tr & kColour;
        else
            topClear = true;
    }
    if (!bl.GetAlpha() || !br.GetAlpha()) {
        if (bl.GetAlpha())
            br = bl & kColour;
        else if (br.GetAlpha())
            bl = br & kColour;
        else
            bottomClear = true;
    }
    if (topClear && bottomClear)
        return false;
    if (topClear) {
        tl = bl & kColour;
        tr = br & kColour;
    } else if (bottomClear) {
        bl = tl & kColour;
        br = tr & kColour;
    }
    return true;
}

// As BilinearPixel over the corners FillClearCorners gives; four transparent
// corners give 0.
inline CPixel BilinearPixelAlpha(CPixel tl, CPixel tr, CPixel bl, CPixel br, uint32_t fx, uint32_t fy)
{
    if (!FillClearCorners(tl, tr, bl, br))
        return 0u;
    return BilinearPixel(tl, tr, bl, br, fx, fy);
}

// The pixels of a 32-bit image as the samplers read them: rows of rowPixels
// pixels, the first at pixels.
struct sPixelRows
{
    const CPixel* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowPixels = 0;
};

// The bilinear sample of an image that repeats in both directions, at a
// position in 16.16 fixed point; transparent pixels lend no colour. An image
// without pixels samples as 0.
void SampleImageWrapped(CPixel& out, const sPixelRows& image, int32_t x, int32_t y);
