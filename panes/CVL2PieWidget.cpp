/*
 * Turns points on a dial into values and the current value into the pixels of a disc. A pointer
 * position goes through ValueAtPoint to SetValue, which limits and stores it and reports the
 * change. BuildImage later reads the same range, gap and colours and applies the gap mapping the
 * other way round, so the drawn edge lies where the pointer chose it.
 */
#include "panes/CVL2PieWidget.h"

#include <algorithm>

#include "Fennik/Images/CImNav.h"
#include "panes/RadialDiscMaths.h"

using namespace RadialDisc;

float CVL2PieWidget::ValueAtPoint(const fCPoint& point) const
{
    float t = TurnAt(Width(), Height(), point.x, point.y);
    if (mGap > 0.0f) {
        // With a gap of 0.08, turn 0.5 stays (0.5 - 0.04) / 0.92 = 0.5. Turn 0.02 falls below 0
        // and turn 0.98 above 1, so each half of the gap gives the nearer end of the range. The
        // lower limit on the divisor covers a gap of 1.
        t = (t - mGap / 2.0f) / std::max(1.0f - mGap, 0.00001f);
        t = std::clamp(t, 0.0f, 1.0f);
    }
    return t * (mMaximum - mMinimum) + mMinimum;
}

error CVL2PieWidget::SetValue(float value, int32_t redraw)
{
    mValue = std::clamp(value, mMinimum, mMaximum);
    Changed(redraw);
    return kNoErr;
}

float CVL2PieWidget::SetValueFromPoint(const fCPoint& point, int32_t redraw)
{
    const float value = ValueAtPoint(point);
    SetValue(value, redraw);
    return value;
}

error CVL2PieWidget::SetRange(float minimum, float maximum, int32_t redraw)
{
    // Written as a negation so that NaN limits are refused too; BuildImage divides by the
    // difference.
    if (!(minimum < maximum))
        return kErrBadParam;
    mMinimum = minimum;
    mMaximum = maximum;
    mValue = std::clamp(mValue, mMinimum, mMaximum);
    Changed(redraw);
    return kNoErr;
}

error CVL2PieWidget::SetGap(float gap, int32_t redraw)
{
    mGap = std::clamp(gap, 0.0f, 1.0f);
    Changed(redraw);
    return kNoErr;
}

error CVL2PieWidget::SetFillColour(const CPixel* colour, int32_t redraw)
{
    return SetColour(mFillColour, colour, redraw);
}

error CVL2PieWidget::SetGapColour(const CPixel* colour, int32_t redraw)
{
    return SetColour(mGapColour, colour, redraw);
}

// Each pixel starts as the fill colour; the edge at the value p gives way to the
// widget colour after it, and the gap's two edges (1 − h and h) give way to the gap
// colour, each edge a linear blend across 2e turns.
error CVL2PieWidget::BuildImage()
{
    if (!mImage)
        return kNoErr;
    mImage->Decompress();
    CImNav nav(mImage, nullptr);
    if (!nav.IsLocked() || mImage->GetWidth() <= 0 || mImage->GetHeight() <= 0)
        return kErrOutOfMemory;
    const int32_t W = mImage->GetWidth(), H = mImage->GetHeight();
    const sDisc disc(W, H);
    const float g = mGap;
    const float f = (mValue - mMinimum) / (mMaximum - mMinimum);
    const float h = g / 2.0f;
    // A fraction of 0.25 with a gap of 0.08 puts the edge at 0.25 * 0.92 + 0.04 = 0.27 turns.
    const float p = f * (1.0f - g) + h;
    const CPixel own = GetColour(), fill = mFillColour, gap = mGapColour;
    for (int32_t y = 0; y < H; ++y) {
        CPixel* row = nav.Row(y);
        for (int32_t x = 0; x < W; ++x) {
            const sDiscPoint at = disc.At(x, y);
            if (!at.inside) {
                row[x] = CPixel(0u);
                continue;
            }
            const float t = at.t, e = at.e;
            CPixel c = fill;
            if (g == 0.0f) {
                if (f - e < t)
                    c = t < f + e ? Lerp(own, fill, Round((f + e - t) * 255.0f / (2.0f * e))) : own;
            } else {
                // The weight of the fill falls from 255 at p - e through about 128 at p to 0 at p
                // + e.
                if (p - e < t)
                    c = t < p + e ? Lerp(own, c, Round((p + e - t) * 255.0f / (2.0f * e))) : own;
                // The gap's edges are blended after the value's, over its result, so the gap
                // colour wins where they meet at either end of the arc.
                const float end = 1.0f - h;
                if (end - e < t)
                    c = t < end + e ? Lerp(gap, c, Round((end + e - t) * 255.0f / (2.0f * e))) : gap;
                if (t < h + e)
                    c = t > h - e ? Lerp(c, gap, Round((h + e - t) * 255.0f / (2.0f * e))) : gap;
            }
            row[x] = CPixel(Pack(uint32_t(c), at.edge));
        }
    }
    mDirty = 0;
    return kNoErr;
}
