/*
 * Draws a rectangle of one colour whose alpha is the product of a factor per column and a factor
 * per row. Changing the edges, the radius or the size only sets mDirty; Render then has
 * BuildProfiles refill both factor arrays through FillProfile before it mixes any pixel. Since the
 * factors depend on the widget's size, Render draws only when the arrays match it. Widget data
 * goes through the same setters as other callers.
 */
#include "Fennik/Widgets/CShadWidget.h"

#include <algorithm>
#include <cmath>

#include "Fennik/Compositing/WidgetMixHooks.h"
#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/WidgetCreators.h"
#include "Fennik/Widgets/WidgetData.h"

namespace {

// Gives 1 at 0 and about 0.002 at 3.5, so a fall-off that ends near 3.5 fades out almost
// completely.
float Gauss(float f)
{
    return std::exp(-(f * f) / 2.0f);
}

// Fills p[0..n-1] for one axis: the fall-off toward the low and high edges when
// flagged. The automatic profile of a single pixel would divide by zero; it is flat.
void FillProfile(float* p, int32_t n, bool low, bool high, float radius)
{
    std::fill(p, p + n, 1.0f);
    if (!low && !high)
        return;
    if (radius < 0.0f) {
        if (n < 2)
            return;
        // Spreads the curve over all n pixels. With n = 8, k is 0.5: two flagged edges give f from
        // -3.5 to 3.5 with the peak in the middle, and one edge gives f from 0 to 3.5 toward that
        // edge.
        const float k = 3.5f / float(n - 1);
        for (int32_t i = 0; i < n; ++i) {
            if (low && high)
                p[i] = Gauss(2.0f * k * float(i) - 3.5f);
            else if (high)
                p[i] = Gauss(k * float(i));
            else
                p[n - 1 - i] = Gauss(k * float(i));
        }
        return;
    }
    const float e = 3.5f * radius;
    // Radius 4 gives e = 14, a step of 0.25 and 14 pixels of fall-off. The fixed step avoids
    // dividing by zero at radius 0; for e up to 0.5 at most one pixel is written, with factor 1,
    // so the profile stays flat.
    const float step = e > 0.5f ? 3.5f / e : 7.0f;
    const int32_t count = RoundHalfAway(e);
    // A fall-off longer than the space is cut off, not squeezed, so the edge stays more opaque.
    // With both edges flagged each gets half, rounded up: for n = 5, m is 3 and both write pixel
    // 2, each with factor 1, so the overlap does no harm.
    const int32_t m = (low && high) ? std::min(count, (n + 1) / 2) : std::min(n, count);
    for (int32_t i = 0; i < m; ++i) {
        const float g = Gauss(step * float(i));
        if (low)
            p[m - 1 - i] = g;
        if (high)
            p[n - m + i] = g;
    }
}

} // namespace

CShadWidget::CShadWidget()
{
    mType = kShadWidgetTypeID;
    mColour = CPixel(0xFF000000u);
}

void CShadWidget::Changed(int32_t update)
{
    // Set before invalidating, so that a redraw this causes already rebuilds the profiles.
    mDirty = 1;
    InvalidateContent(update);
}

void CShadWidget::SetShadowLocation(uint32_t flags, int32_t update)
{
    mLocation = flags;
    Changed(update);
}

void CShadWidget::AddShadowLocation(uint32_t flags, int32_t update)
{
    mLocation |= flags;
    Changed(update);
}

void CShadWidget::ClearShadowLocation(uint32_t flags, int32_t update)
{
    mLocation &= ~flags;
    Changed(update);
}

void CShadWidget::SetShadowRadius(float radius, int32_t update)
{
    mRadius = radius;
    Changed(update);
}

error CShadWidget::OnSize()
{
    mDirty = 1;
    return kNoErr;
}

error CShadWidget::BuildProfiles()
{
    const int32_t width = Width(), height = Height();
    // mDirty stays set here, which is how Render knows that there is nothing valid to draw.
    if (width < 1 || height < 1)
        return kNoErr;
    // If only the second array fails to resize, mDirty is still set, so the mismatched pair is not
    // used.
    if (!mHorizontal.Resize(uint32_t(width), 1) || !mVertical.Resize(uint32_t(height), 1))
        return kErrOutOfMemory;
    FillProfile(mHorizontal.data, width, mLocation & kShadowLeft, mLocation & kShadowRight, mRadius);
    FillProfile(mVertical.data, height, mLocation & kShadowTop, mLocation & kShadowBottom, mRadius);
    mDirty = 0;
    return kNoErr;
}

error CShadWidget::Render(const fCRect& rect, CImage* image, int32_t opacity)
{
    if (opacity == 0)
        return kNoErr;
    if (mDirty)
        if (error err = BuildProfiles())
            return err;
    // An empty widget has no profiles and draws nothing.
    const int32_t width = int32_t(mHorizontal.count), height = int32_t(mVertical.count);
    // The size comparison also keeps the indexing below within the arrays if the widget's size
    // differs from the one they were built for.
    if (mDirty || width != Width() || height != Height())
        return kNoErr;
    CImNav nav(image, rect);
    if (!nav.IsLocked())
        return kErrOutOfMemory;
    const fCPoint& origin = image->GetOrigin();
    // Turns the clip's corner into widget coordinates, which index the profiles; a partial redraw
    // thus picks the same factors as a full one.
    const int32_t left = nav.mClip.left - origin.x, top = nav.mClip.top - origin.y;
    // The colour's own alpha is dropped; the opacity and the two factors alone decide how dense
    // the shadow is.
    const uint32_t colour = uint32_t(mColour) & 0x00FFFFFFu;
    for (int32_t y = 0; y < nav.mHeight; ++y) {
        const int32_t ly = top + y;
        if (ly < 0 || ly >= height)
            continue;
        const float row = float(opacity) * mVertical.data[ly];
        CPixel* out = nav.Row(y);
        for (int32_t x = 0; x < nav.mWidth; ++x) {
            const int32_t lx = left + x;
            if (lx < 0 || lx >= width)
                continue;
            // Where two fall-offs cross, the factors multiply: opacity 255 with 0.5 and 0.5 gives
            // 63.75, so 64. Factors never exceed 1, so an opacity of 0 to 255 keeps a within the 8
            // bits that the shift leaves room for.
            const uint32_t a = uint32_t(RoundHalfAway(row * mHorizontal.data[lx]));
            MixPixelOver(out[x], CPixel((a << 24) | colour));
        }
    }
    return kNoErr;
}

// ---- widget data ------------------------------------------------------------------------

CShadWidget* CShadWidget::NewFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    return NewWidgetFromRes<CShadWidget>(id, stream, index);
}

CShadWidget* CShadWidget::NewFromResName(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    return NewWidgetFromRes<CShadWidget>(name, stream, index);
}

error CShadWidget::ReadData(fCStream* stream)
{
    CWidgetDataHolder holder;
    return ReadWidgetData(this, stream, &holder);
}

error CShadWidget::ReadDataChunk(uint32_t tag, fCMemFile* data, CWidgetDataHolder* holder)
{
    struct EdgeTag
    {
        uint32_t tag;
        uint32_t edge;
        const char* message;
    };
    static constexpr EdgeTag kEdgeTags[] = {
        {FourCC("swst"), kShadowTop, "ShadWidget swst."},
        {FourCC("swsb"), kShadowBottom, "ShadWidget swsb."},
        {FourCC("swsl"), kShadowLeft, "ShadWidget swsl."},
        {FourCC("swsr"), kShadowRight, "ShadWidget swsr."},
    };
    for (const EdgeTag& edge : kEdgeTags)
        if (tag == edge.tag) {
            int32_t value = 0;
            if (error err = ReadWidgetDataLong(data, value)) {
                ReportError(kErrResourceRead, edge.message);
                return err;
            }
            // Only 1 flags the edge; any other value clears it. The bottom edge is flagged by
            // default, so data without 'swsb' keeps it and must carry a value other than 1 to
            // remove it.
            if (value == 1)
                AddShadowLocation(edge.edge, 0);
            else
                ClearShadowLocation(edge.edge, 0);
            return kNoErr;
        }
    if (tag == FourCC("swrd")) {
        float radius = 0.0f;
        if (error err = ReadWidgetDataFloat(data, radius)) {
            ReportError(kErrResourceRead, "ShadWidget swrd.");
            return err;
        }
        SetShadowRadius(radius, 1);
        return kNoErr;
    }
    return CCoWidget::ReadDataChunk(tag, data, holder);
}
