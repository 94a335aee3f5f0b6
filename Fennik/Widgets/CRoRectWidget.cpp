/*
 * Paints an anti-aliased rounded rectangle, with its optional border and title band, straight into
 * the widget's own image. The setters store a value and pass on to Rebuild, which drops the old
 * image and has OnSize make a new one, whose filling step is BuildImage. BuildImage works in
 * layers, fill first, then the top band, the bottom and side bands and last the corners; each
 * paints over or blends with the one before, so their order matters. Reading widget data uses the
 * same setters with rebuild 0, so no picture is generated per chunk.
 */
#include "Fennik/Widgets/CRoRectWidget.h"

#include <algorithm>
#include <cmath>

#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Widgets/WidgetCreators.h"
#include "Fennik/Widgets/WidgetData.h"
#include "Fennik/Widgets/WidgetImagePixels.h"

namespace {

// A coverage 0-1 as an 8-bit weight, halves away from zero.
int32_t Weight(float f)
{
    // A coverage of 0.5 gives 127.5 and so 128; 0 and 1 give exactly 0 and 255, which keeps edges
    // on whole pixels free of any blend.
    return RoundHalfAway(f * 255.0f);
}

} // namespace

error CRoRectWidget::BuildImage()
{
    if (!mImage)
        return kNoErr;
    // The pixels are written directly below, so a picture left compressed by an earlier build has
    // to be expanded first.
    if (mImage->IsCompressed())
        if (error err = mImage->Decompress())
            return err;
    const fCPoint saved = mImage->GetOrigin();
    // The origin is zero only while the accessor is set up. It is put back before the lock check,
    // so the failure return leaves it restored too.
    mImage->SetOrigin(fCPoint(0, 0));
    {
        CImNav nav(mImage, nullptr);
        mImage->SetOrigin(saved);
        if (!nav.IsLocked())
            return kErrOutOfMemory;
        const int32_t w = nav.mWidth, h = nav.mHeight;
        const uint32_t fill = uint32_t(mColour), border = uint32_t(mBorderColour);
        const float bw = mBorderWidth, tbh = mTitleBarHeight, radius = mRadius;
        // Both helpers ignore positions outside the image, so the bands and the mirrored corners
        // need no clipping of their own in a tiny widget.
        auto fillRow = [&](int32_t y, uint32_t c) {
            if (y >= 0 && y < h)
                std::fill(nav.Row(y), nav.Row(y) + w, CPixel(c));
        };
        auto set = [&](int32_t x, int32_t y, uint32_t c) {
            if (x >= 0 && x < w && y >= 0 && y < h)
                nav.Row(y)[x] = CPixel(c);
        };
        nav.Fill(CPixel(fill));

        // Top band: the border or the taller title band, its last row mixed by its fraction.
        const float t = std::min(std::max(bw, tbh), float(h - 2) - bw);
        // With height 100, border 3 and title band 20.5, t is min(20.5, 95) = 20.5: rows 0 to 19
        // are solid and row 20 takes the border colour at weight 128. The limit keeps two rows
        // free between the top band and the bottom border.
        const int32_t it = int32_t(t);
        if (t > 0.0f) {
            for (int32_t y = 0; y < it; ++y)
                fillRow(y, border);
            if (it <= h - 1)
                fillRow(it, MixPremultiplied(fill, border, Weight(t - float(it))));
        }
        // Bottom band and the side bands between the two.
        const float bs = float(h) - bw;
        // Height 100 and border 2.5 put the bottom edge at 97.5: rows 98 and 99 are solid and row
        // 97 gets weight 128. A whole border of 3 puts it at 97, where the same formula gives row
        // 97 weight 255, so three rows are solid.
        const float e = t < bs ? bs : t;
        const int32_t ie = t < bs ? int32_t(bs) : it;
        if (bw > 0.0f) {
            for (int32_t y = ie + 1; y < h; ++y)
                fillRow(y, border);
            fillRow(ie, MixPremultiplied(fill, border, Weight(float(ie + 1) - e)));
            const int32_t s = std::min(int32_t(bw), w - 2);
            for (int32_t y = std::max(it, 0); y <= std::min(ie, h - 1); ++y) {
                for (int32_t x = 0; x < s; ++x) {
                    set(x, y, border);
                    set(w - 1 - x, y, border);
                }
                // The fractional column is mixed into the colour the row already has, so the
                // blended top and bottom rows keep their shade. A row is uniform between its side
                // bands, so the value read at s also serves the mirrored column. Skipped when the
                // two side borders would meet.
                if (bw < float(w - 1) - bw && s >= 0 && s < w) {
                    const uint32_t c =
                        MixPremultiplied(uint32_t(nav.Row(y)[s]), border, Weight(bw - float(s)));
                    set(s, y, c);
                    set(w - 1 - s, y, c);
                }
            }
        }

        if (radius > 0.0f && mCornerFlags != 0) {
            // Distances are measured from the arc's centre, radius pixels in from both edges. The
            // border ring starts at inner and is solid beyond outer; the one pixel between them is
            // the blend.
            const float inner = radius - bw, outer = radius - bw + 1.0f;
            const int32_t n = std::min(int32_t(radius) + 2, std::min(w, h) >> 1);
            const int32_t titleRows = int32_t(tbh);
            const uint32_t titleEdge = MixPremultiplied(fill, border, Weight(tbh - float(titleRows)));
            // The interior colour of a corner pixel in row y: the title band's where it lies.
            auto interior = [&](int32_t y) {
                // A title band no taller than the border lies wholly under it, so the interior is
                // plain fill.
                if (!(bw < tbh))
                    return fill;
                return y < titleRows ? border : y == titleRows ? titleEdge : fill;
            };
            for (int32_t j = 0; j <= n; ++j) {
                const uint32_t topInterior = interior(j), bottomInterior = interior(h - 1 - j);
                for (int32_t i = 0; i <= n; ++i) {
                    // Beyond the radius dx or dy is 0 and the distance becomes that to a straight
                    // edge, so the ring joins the bands without a step: with radius 20 and border
                    // 3, column 3 lies at 17, which is inner, and stays interior.
                    const float dx = std::max(radius - float(i), 0.0f),
                                dy = std::max(radius - float(j), 0.0f);
                    const float d2 = dx * dx + dy * dy;
                    // Entry k belongs to corner flag 1 << k, so one distance serves all four
                    // corners by mirroring; this order must match the flag values.
                    const int32_t xs[4] = {i, w - 1 - i, i, w - 1 - i};
                    const int32_t ys[4] = {j, j, h - 1 - j, h - 1 - j};
                    // With radius 20, pixel (5, 5) has d2 = 225 + 225 = 450, above 441, and
                    // becomes fully transparent.
                    if (d2 > (radius + 1.0f) * (radius + 1.0f)) {
                        for (int k = 0; k < 4; ++k)
                            if (mCornerFlags & (1u << k))
                                set(xs[k], ys[k], 0);
                        continue;
                    }
                    // The bands leave a square inner edge, which is repainted here as an arc. A
                    // border at least as wide as the radius has no inner arc and keeps the square
                    // edge.
                    if (bw > 0.0f && bw < radius) {
                        uint32_t top = topInterior, bottom = bottomInterior;
                        if (d2 >= inner * inner) {
                            if (d2 <= outer * outer) {
                                // The level is the interior's share: 255 at inner, falling to 0 at
                                // outer.
                                const int32_t level = 255 - Weight(std::sqrt(d2) - inner);
                                top = MixPremultiplied(border, topInterior, level);
                                bottom = MixPremultiplied(border, bottomInterior, level);
                            } else {
                                top = bottom = border;
                            }
                        }
                        for (int k = 0; k < 4; ++k)
                            if (mCornerFlags & (1u << k))
                                set(xs[k], ys[k], k < 2 ? top : bottom);
                    }
                    if (d2 > radius * radius) {
                        // Trims the outer edge by scaling alpha alone, after the ring is painted
                        // so that the border is trimmed too. With radius 20, pixel (6, 5) lies at
                        // 20.52, so c is 123 and an alpha of 255 becomes 123. Multiplying by c + 1
                        // lets c = 255 keep the alpha unchanged, and the product still fits in 32
                        // bits.
                        const uint32_t c = uint32_t(Weight(radius + 1.0f - std::sqrt(d2)));
                        for (int k = 0; k < 4; ++k)
                            if ((mCornerFlags & (1u << k)) && xs[k] >= 0 && xs[k] < w && ys[k] >= 0 &&
                                ys[k] < h) {
                                const uint32_t p = uint32_t(nav.Row(ys[k])[xs[k]]);
                                set(xs[k], ys[k], (p & 0x00FFFFFFu) | ((((p >> 8) * (c + 1)) >> 24) << 24));
                            }
                    }
                }
            }
        } else {
            return kNoErr;
        }
    }
    // The accessor's scope has ended, so it no longer holds the pixels when they are compressed.
    return mImage->Compress();
}

error CRoRectWidget::Rebuild(int32_t rebuild, int32_t update)
{
    // With rebuild 0 the old picture stays, so several values can be set with 0 and the last one
    // with 1 to generate the picture once.
    if (rebuild) {
        delete mImage;
        // Null before OnSize, so an error there cannot leave a pointer to the deleted image.
        mImage = nullptr;
        if (error err = OnSize())
            return err;
        // The effects follow the new picture, so they come after OnSize; an error in either
        // returns before anything is invalidated.
        if (error err = UpdateAllEffects())
            return err;
        Invalidate(0);
    }
    if (IsVisible())
        InvalidateContent(0);
    if (update)
        Update();
    return kNoErr;
}

error CRoRectWidget::SetRadius(float radius, int32_t rebuild, int32_t update)
{
    mRadius = radius;
    return Rebuild(rebuild, update);
}

error CRoRectWidget::SetBorderWidth(float width, int32_t rebuild, int32_t update)
{
    mBorderWidth = width;
    return Rebuild(rebuild, update);
}

error CRoRectWidget::SetTitleBarHeight(float height, int32_t rebuild, int32_t update)
{
    mTitleBarHeight = height;
    return Rebuild(rebuild, update);
}

error CRoRectWidget::SetBorderColour(const CPixel& colour, int32_t rebuild, int32_t update)
{
    mBorderColour = colour;
    return Rebuild(rebuild, update);
}

error CRoRectWidget::SetCornerFlags(uint32_t flags, int32_t rebuild, int32_t update)
{
    mCornerFlags = flags;
    return Rebuild(rebuild, update);
}

error CRoRectWidget::AddCornerFlags(uint32_t flags, int32_t rebuild, int32_t update)
{
    mCornerFlags |= flags;
    return Rebuild(rebuild, update);
}

error CRoRectWidget::ClearCornerFlags(uint32_t flags, int32_t rebuild, int32_t update)
{
    mCornerFlags &= ~flags;
    return Rebuild(rebuild, update);
}

error CRoRectWidget::SetFillColour(const CPixel& colour, int32_t rebuild, int32_t update)
{
    // The colour is stored with update 0, leaving the redraw to Rebuild once the picture matches
    // the colour.
    CCoWidget::SetColour(colour, 0);
    return Rebuild(rebuild, update);
}

// ---- widget data ------------------------------------------------------------------------

CRoRectWidget* CRoRectWidget::NewFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    return NewWidgetFromRes<CRoRectWidget>(id, stream, index);
}

CRoRectWidget* CRoRectWidget::NewFromResName(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    return NewWidgetFromRes<CRoRectWidget>(name, stream, index);
}

error CRoRectWidget::ReadData(fCStream* stream)
{
    CWidgetDataHolder holder;
    return ReadWidgetData(this, stream, &holder);
}

error CRoRectWidget::ReadDataChunk(uint32_t tag, fCMemFile* data, CWidgetDataHolder* holder)
{
    struct FloatTag
    {
        uint32_t tag;
        // These point to virtual setters, so a call through them still reaches an override in a
        // derived class.
        error (CRoRectWidget::*set)(float, int32_t, int32_t);
        const char* message;
    };
    static constexpr FloatTag kFloatTags[] = {
        {FourCC("rrad"), &CRoRectWidget::SetRadius, "RoRectWidget rrad."},
        {FourCC("rbwd"), &CRoRectWidget::SetBorderWidth, "RoRectWidget rbwd."},
        {FourCC("rtbh"), &CRoRectWidget::SetTitleBarHeight, "RoRectWidget rtbh."},
    };
    struct CornerTag
    {
        uint32_t tag;
        uint32_t corner;
        const char* message;
    };
    static constexpr CornerTag kCornerTags[] = {
        {FourCC("rctl"), kCornerTopLeft, "RoRectWidget rctl."},
        {FourCC("rctr"), kCornerTopRight, "RoRectWidget rctr."},
        {FourCC("rcbl"), kCornerBottomLeft, "RoRectWidget rcbl."},
        {FourCC("rcbr"), kCornerBottomRight, "RoRectWidget rcbr."},
    };
    for (const FloatTag& item : kFloatTags)
        if (tag == item.tag) {
            float value = 0.0f;
            if (error err = ReadWidgetDataFloat(data, value)) {
                ReportError(kErrResourceRead, item.message);
                return err;
            }
            return (this->*item.set)(value, 0, 0);
        }
    for (const CornerTag& item : kCornerTags)
        if (tag == item.tag) {
            int32_t value = 0;
            if (error err = ReadWidgetDataLong(data, value)) {
                ReportError(kErrResourceRead, item.message);
                return err;
            }
            // Only the value 1 rounds the corner; 0, 2 or -1 all square it. A corner without a
            // chunk keeps its flag, which is set by default.
            return value == 1 ? AddCornerFlags(item.corner, 0, 0) : ClearCornerFlags(item.corner, 0, 0);
        }
    if (tag == FourCC("rbcl")) {
        int32_t colour = 0;
        if (error err = ReadWidgetDataLong(data, colour)) {
            ReportError(kErrResourceRead, "RoRectWidget rbcl.");
            return err;
        }
        return SetBorderColour(CPixel(uint32_t(colour)), 0, 0);
    }
    return CCoWidget::ReadDataChunk(tag, data, holder);
}
