#include "panes/CVL3RadWidget.h"

#include <algorithm>
#include <cmath>

#include "Fennik/Core/fMaths.h"
#include "Fennik/Images/CImNav.h"
#include "panes/RadialDiscMaths.h"

using namespace RadialDisc;

namespace {

// The multiply mix of a colour over c, weighted by its alpha α: each channel becomes
// c × m / 256, or c + α × (c × m / 256 − c) / 256 (an arithmetic shift) below full
// alpha; c keeps its alpha.
uint32_t MultiplyOver(uint32_t m, uint32_t c)
{
    const int32_t alpha = int32_t(m >> 24);
    uint32_t out = c & 0xFF000000u;
    for (int32_t shift = 0; shift < 24; shift += 8) {
        const int32_t cc = int32_t((c >> shift) & 0xFF);
        const int32_t full = (cc * int32_t((m >> shift) & 0xFF)) >> 8;
        const int32_t mixed = alpha >= 255 ? full : cc + ((alpha * (full - cc)) >> 8);
        out |= uint32_t(mixed & 0xFF) << shift;
    }
    return out;
}

// The highlight colour with its alpha scaled by w / 256 (w limited to 0..256).
uint32_t ScaleAlpha(uint32_t colour, int32_t w)
{
    const uint32_t weight = uint32_t(std::clamp(w, 0, 256));
    return (colour & 0x00FFFFFFu) | ((weight * (colour >> 8)) & 0xFF000000u);
}

} // namespace

int32_t CVL3RadWidget::SegmentAtPoint(const fCPoint& point) const
{
    return int32_t(TurnAt(Width(), Height(), point.x, point.y) * float(mCount));
}

error CVL3RadWidget::SetSelection(int32_t index, int32_t redraw)
{
    mSelection = std::clamp(index, 0, mCount - 1);
    Changed(redraw);
    return kNoErr;
}

error CVL3RadWidget::SetSelectionFraction(float fraction)
{
    return SetSelection(int32_t(float(mCount) * fraction), 1);
}

int32_t CVL3RadWidget::SetSelectionFromPoint(const fCPoint& point, int32_t redraw)
{
    const int32_t segment = SegmentAtPoint(point);
    SetSelection(segment, redraw);
    return segment;
}

error CVL3RadWidget::SetHighlight(int32_t index, int32_t redraw)
{
    mHighlight = std::clamp(index, -1, mCount - 1);
    Changed(redraw);
    return kNoErr;
}

error CVL3RadWidget::SetSegmentCount(int32_t count, int32_t redraw)
{
    if (count < kMinSegments || count > kMaxSegments)
        return kErrBadParam;
    mCount = count;
    mSelection = std::clamp(mSelection, 0, count - 1);
    // A highlight past the new count would be drawn nowhere; it is limited alike.
    mHighlight = std::clamp(mHighlight, -1, count - 1);
    Changed(redraw);
    return kNoErr;
}

error CVL3RadWidget::SetMarkerSize(float size, int32_t redraw)
{
    if (!(size >= 1.0f && size < 1000.0f))
        return kErrBadParam;
    mMarkerSize = size;
    Changed(redraw);
    return kNoErr;
}

error CVL3RadWidget::SetMarkerInset(float inset, int32_t redraw)
{
    if (!(inset >= -1000.0f && inset < 1000.0f))
        return kErrBadParam;
    mMarkerInset = inset;
    Changed(redraw);
    return kNoErr;
}

error CVL3RadWidget::SetSelectionColour(const CPixel* colour, int32_t redraw)
{
    return SetColour(mSelectionColour, colour, redraw);
}

error CVL3RadWidget::SetDividerColour(const CPixel* colour, int32_t redraw)
{
    return SetColour(mDividerColour, colour, redraw);
}

error CVL3RadWidget::SetHighlightColour(const CPixel* colour, int32_t redraw)
{
    return SetColour(mHighlightColour, colour, redraw);
}

error CVL3RadWidget::SetMarkerColour(const CPixel* colour, int32_t redraw)
{
    return SetColour(mMarkerColour, colour, redraw);
}

void CVL3RadWidget::MarkerCentre(float& dx, float& dy) const
{
    const int32_t W = mImage ? mImage->GetWidth() : Width();
    const int32_t H = mImage ? mImage->GetHeight() : Height();
    const sDisc disc(W, H);
    float theta = kTwoPi * (float(mSelection) + 0.5f) / float(mCount);
    if (theta < 0.0f)
        theta += kTwoPi;
    const float rho = disc.R - mMarkerInset;
    float sine = 0.0f, cosine = 1.0f;
    LookupSinCos(theta, sine, cosine);
    dx = -sine * rho;
    dy = cosine * rho;
}

// Per pixel: the widget colour, the selected segment's fill blended in across 2e at
// each of its edges, every divider within 2e of the pixel's turn, the marker with a
// one-pixel soft edge, then the highlight multiplied over with its alpha faded in
// across its segment's edges. Only the dividers near a pixel's turn can touch it, so
// the divider loop visits those alone, in the same order as a loop over them all.
error CVL3RadWidget::BuildImage()
{
    if (!mImage)
        return kNoErr;
    mImage->Decompress();
    CImNav nav(mImage, nullptr);
    if (!nav.IsLocked() || mImage->GetWidth() <= 0 || mImage->GetHeight() <= 0)
        return kErrOutOfMemory;
    const int32_t W = mImage->GetWidth(), H = mImage->GetHeight();
    const sDisc disc(W, H);
    const int32_t n = mCount, s = mSelection, h = mHighlight;
    const float a0 = float(s) / float(n), a1 = float(s + 1) / float(n);
    const float h0 = float(h) / float(n), h1 = float(h + 1) / float(n);
    const bool highlighted = h >= 0 && h < n;
    float mx = 0.0f, my = 0.0f;
    MarkerCentre(mx, my);
    const float m = mMarkerSize / 2.0f;
    const CPixel own = GetColour(), selection = mSelectionColour, divider = mDividerColour;
    const CPixel marker = mMarkerColour;
    const uint32_t highlight = mHighlightColour;

    for (int32_t y = 0; y < H; ++y) {
        CPixel* row = nav.Row(y);
        for (int32_t x = 0; x < W; ++x) {
            const sDiscPoint at = disc.At(x, y);
            if (!at.inside) {
                row[x] = CPixel(0u);
                continue;
            }
            const float t = at.t, e = at.e;
            const float i = e > 0.0f ? 1.0f / (2.0f * e) : 0.0f;
            CPixel c = own;
            if (a0 - e < t && t < a1 + e) {
                if (t < a0 + e)
                    c = Lerp(selection, c, Round(i * (a0 + e - t) * 255.0f));
                else if (t > a1 - e)
                    c = Lerp(c, selection, Round(i * (a1 + e - t) * 255.0f));
                else
                    c = selection;
            }
            auto applyDivider = [&](int32_t k) {
                const float b = float(k) / float(n);
                float tt = t;
                if (k == 0 && t - 1.0f > b - 2.0f * e)
                    tt = t - 1.0f;
                if (b - 2.0f * e < tt && tt < b + 2.0f * e) {
                    if (tt < b)
                        c = Lerp(divider, c, Round(i * (b - tt) * 255.0f));
                    else
                        c = Lerp(c, divider, Round(i * (b + 2.0f * e - tt) * 255.0f));
                }
            };
            applyDivider(0);
            const int32_t first = std::max(1, int32_t((t - 2.0f * e) * float(n)) - 1);
            const int32_t last = std::min(n - 1, int32_t((t + 2.0f * e) * float(n)) + 1);
            for (int32_t k = first; k <= last; ++k)
                applyDivider(k);
            const float qx = mx - at.dx, qy = my - at.dy;
            const float q = qx * qx + qy * qy;
            if (q < (m + 1.0f) * (m + 1.0f))
                c = q > m * m ? Lerp(marker, c, Round((std::sqrt(q) - m) * 255.0f)) : marker;
            if (highlighted && h0 - e < t && t < h1 + e) {
                uint32_t hc = highlight;
                if (t < h0 + e)
                    hc = ScaleAlpha(hc, 256 - Round(i * (h0 + e - t) * 256.0f));
                else if (t > h1 - e)
                    hc = ScaleAlpha(hc, Round(i * (h1 + e - t) * 256.0f));
                c = CPixel(MultiplyOver(hc, uint32_t(c)));
            }
            row[x] = CPixel(Pack(uint32_t(c), at.edge));
        }
    }
    mDirty = 0;
    return kNoErr;
}
