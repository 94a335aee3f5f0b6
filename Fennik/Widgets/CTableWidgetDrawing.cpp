/*
 * Renders table cells into a widget-sized buffer, composes that buffer over the row colours when
 * the window draws, and shifts it when the view scrolls. DrawCell fills a column's scratch image
 * with text or a picture, fades its edges, then copies it into the buffer or lays it over a
 * blurred shadow. This needs scratch images made by CreateCellImages for the present columns and
 * row height. Scroll calls end in VScrollTo, which limits the offset, moves the buffer and renders
 * the strip that came into view.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Fennik/Compositing/BlurFilters.h"
#include "Fennik/Compositing/WidgetMixHooks.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/ImageScaling.h"
#include "Fennik/Images/ImageUtilities.h"
#include "Fennik/Widgets/CTableWidget.h"

namespace {

// bg with red, green and blue moved towards s by weight/256, alpha 255; two channels
// at a time.
uint32_t MoveTowards(uint32_t bg, uint32_t s, uint32_t weight)
{
    const uint32_t rb = bg & 0x00FF00FF;
    const uint32_t g = bg & 0x0000FF00;
    const uint32_t srb = s & 0x00FF00FF;
    const uint32_t sg = s & 0x0000FF00;
    // The 1 added in each lane lets a rising channel reach its end at weight 255: from 0 to 255 it
    // gives (255 * 256) >> 8 = 255. A falling channel borrows from the lane above, but adding rb
    // back repays the borrow, and the mask drops the fraction bits between the lanes.
    const uint32_t outRB = (rb + ((weight * (srb - rb + 0x00010001)) >> 8)) & 0x00FF00FF;
    const uint32_t outG = (g + ((weight * (sg - g + 0x00000100)) >> 8)) & 0x0000FF00;
    return 0xFF000000 | outRB | outG;
}

} // namespace

int32_t CTableWidget::CellWidth(int32_t column) const
{
    int32_t w = mColumns[column].width;
    // A width of 0 stands for the widget's width only while the column is alone. Among several
    // columns it falls through to the minimum of 1, which keeps the scratch images from having no
    // width.
    if (mColumns.count == 1 && w == 0)
        w = Width();
    return std::max(1, w);
}

int32_t CTableWidget::ColumnMargin(int32_t column) const
{
    // The content image is mEdgeBuffer narrower than the cell, so the margin decides on which side
    // the gap falls. For a 100 pixel cell and a buffer of 8, the 92 pixel content covers 8 to 100
    // when left justified, 0 to 92 when right justified and 4 to 96 when centred.
    switch (mColumns[column].justification) {
    case 0:
        return mEdgeBuffer;
    case 1:
        return 0;
    default:
        return mEdgeBuffer / 2;
    }
}

// ---- scratch images -----------------------------------------------------------------------

void CTableWidget::ReleaseCellImages()
{
    for (CImage* image : mContentImages)
        delete image;
    for (CImage* image : mCellImages)
        delete image;
    // The arrays must be emptied along with the deletes, because DrawCell reads
    // mContentImages.count to tell which columns have a scratch image.
    mContentImages.RemoveAll();
    mCellImages.RemoveAll();
}

// Makes two images per column, both one row high: one for the content, without the edge buffer,
// and one as wide as the cell for the shadow. The sizes are fixed here, so a new column width, row
// height or edge buffer needs another call.
error CTableWidget::CreateCellImages()
{
    ReleaseCellImages();
    auto make = [](int32_t width, int32_t height, fCArray<CImage*>& into) -> error {
        auto* image = new CImage(width, height);
        if (!image)
            return kErrOutOfMemory;
        // The constructor returns no error, so a failed allocation is found by checking the size
        // and trying a lock. An image that didn't get into the array has no other owner and is
        // deleted here.
        if (image->GetWidth() != width || image->GetHeight() != height || !CImNav(image).IsLocked() ||
            into.Add(image)) {
            delete image;
            return kErrOutOfMemory;
        }
        return kNoErr;
    };
    for (int32_t i = 0; i < mColumns.count; ++i) {
        const int32_t w = CellWidth(i);
        const int32_t stored = mColumns.count == 1 && mColumns[i].width == 0 ? Width() : mColumns[i].width;
        if (error err = make(std::max(1, stored - mEdgeBuffer), mRowHeight, mContentImages))
            return err;
        if (error err = make(w, mRowHeight, mCellImages))
            return err;
    }
    return kNoErr;
}

// ---- rendering into the buffer ------------------------------------------------------------

error CTableWidget::RenderRect(const fCRect& rect)
{
    if (rect.IsEmpty())
        return kNoErr;
    {
        // The band is made transparent first because cells write only their own pixels, and gaps,
        // margins and removed rows would otherwise keep old ones. The braces end this nav before
        // DrawCell opens its own on the same buffer.
        CImNav nav(&mBuffer, rect);
        if (!nav.IsLocked())
            return kErrOutOfMemory;
        nav.Fill(CPixel(0));
    }
    // ColumnAtXPos gives -1 on both sides of the table. A rect starting left of it is sent to
    // column 0 here, so a -1 afterwards means the rect lies beyond the last column and clearing it
    // was enough.
    int32_t firstColumn = rect.left < 0 ? 0 : ColumnAtXPos(rect.left);
    if (firstColumn < 0)
        return kNoErr;
    for (int32_t row = std::max(0, RowAtYPos(rect.top)); row < mRows.count && RowTop(row) < rect.bottom;
         ++row)
        for (int32_t column = firstColumn; column < mColumns.count && ColumnLeft(column) < rect.right;
             ++column)
            if (error err = DrawCell(row, column, &rect))
                return err;
    return kNoErr;
}

// Draws one cell over whatever the buffer holds; callers clear the area first. The content is
// rendered whole, and only the part inside clip reaches the buffer. The scratch image is shared by
// the column's rows, so it has to be used up before the next cell is drawn.
error CTableWidget::DrawCell(int32_t row, int32_t column, const fCRect* clip)
{
    const int32_t cellLeft = ColumnLeft(column);
    const int32_t cellTop = RowTop(row);
    fCRect cell(cellLeft, cellTop, cellLeft + CellWidth(column), cellTop + mRowHeight);
    if (clip && !cell.Intersect(*clip))
        return kNoErr;
    if (cell.IsEmpty())
        return kNoErr;
    if (column >= mContentImages.count)
        return kErrOutOfMemory;
    CImage* content = mContentImages[column];
    int32_t shadow = 0;
    if (error err = DrawCellContent(row, column, content, mRows[row]->cellColours[column], shadow))
        return err;
    // The unclipped left and top go along with the clipped cell, since they are the origin from
    // which positions inside the content are counted.
    if (shadow)
        return DrawCellShadow(column, cell, cellLeft, cellTop);
    return CopyCellContent(column, cell, cellLeft, cellTop, content);
}

error CTableWidget::DrawCellContent(int32_t row, int32_t column, CImage* content, CPixel colour,
                                    int32_t& shadow)
{
    const CTableColumn& col = mColumns[column];
    const CTableRow* record = mRows[row];
    shadow = 0;
    if (!col.imageColumn) {
        CTextRenderer& renderer = record->selected ? mSelectedRenderer : mRenderer;
        renderer.mJustify = col.justification;
        renderer.mColour = colour;
        // Tells the renderer whether the text is light, by the plain mean of the channels: a grey
        // of 127 counts as light, one of 126 doesn't.
        renderer.mLightText = (colour.GetRed() + colour.GetGreen() + colour.GetBlue()) / 3 > 126 ? 1 : 0;
        renderer.mXOffset = col.contentsOffset.x;
        renderer.mYOffset = col.contentsOffset.y;
        const auto* text = static_cast<const char16_t*>(record->cells[column]);
        if (error err = renderer.Layout(text ? fCString(text) : fCString(), content, 0))
            return err;
        shadow = mUseTextShadow;
    } else {
        // The image still holds the cell drawn before this one, and a picture may cover only part
        // of it or be missing.
        content->Clear();
        auto* image = static_cast<CImage*>(record->cells[column]);
        if (image && image->GetWidth() > 0 && image->GetHeight() > 0) {
            const int32_t cw = content->GetWidth();
            const int32_t ch = content->GetHeight();
            const int32_t iw = image->GetWidth();
            const int32_t ih = image->GetHeight();
            int32_t dw = iw;
            int32_t dh = ih;
            // Pictures are shrunk to fit with their proportions kept, and never enlarged. A 64 x
            // 32 image in a 92 x 16 content takes the smaller factor, 0.5, and becomes 32 x 16. A
            // very thin one can round to 0 in one direction, and then nothing is drawn.
            if (ih > ch || iw > cw) {
                const double s = std::min(double(ch) / ih, double(cw) / iw);
                dw = int32_t(std::lround(s * iw));
                dh = int32_t(std::lround(s * ih));
            }
            const int32_t x = col.justification == 2 ? (cw - dw) / 2 : col.justification == 1 ? cw - dw : 0;
            const int32_t y = (ch - dh) / 2;
            if (dw > 0 && dh > 0) {
                CImNav dst(content, fCRect(x, y, x + dw, y + dh));
                CImNav src(image);
                if (!dst.IsLocked() || !src.IsLocked())
                    return kErrOutOfMemory;
                if (dst.mWidth == dw && dst.mHeight == dh) {
                    error err = dw == iw && dh == ih ? CopyNav(&dst, &src) : ScaleNav(&dst, &src, 0);
                    if (err)
                        return err;
                }
            }
            // Set only when there is a picture, so an empty image cell takes the plain copy and
            // skips the blur.
            shadow = mUseImageShadow;
        }
    }
    // The fades change the content's alpha before any shadow is made from it, so the shadow fades
    // along with the content. They are measured from the edges of the content image, not of the
    // cell.
    if (col.fadeLeft > 0 || col.fadeRight > 0) {
        CImNav nav(content);
        if (!nav.IsLocked())
            return kErrOutOfMemory;
        const int32_t cw = nav.mWidth;
        const int32_t f = col.fadeLeft;
        const int32_t g = col.fadeRight;
        auto scale = [](CPixel& p, uint32_t k) {
            const uint32_t v = p;
            // Scales alpha by (k + 1) / 256 and leaves the colour as it is; k = 255 changes
            // nothing. Where the two ramps overlap, both factors apply.
            p = CPixel((v & 0x00FFFFFF) | (((v >> 8) * (k + 1)) & 0xFF000000));
        };
        for (int32_t y = 0; y < nav.mHeight; ++y) {
            CPixel* line = nav.Row(y);
            // With f = 4 the factors from the left edge are 63, 127, 191 and 255. The right ramp
            // below spans one pixel more: g = 4 gives 255, 191, 127, 63 and 0, so the outermost
            // column vanishes.
            if (f > 0)
                for (int32_t x = 0; x < std::min(f, cw); ++x)
                    scale(line[x], uint32_t(255 * (x + 1) / f));
            if (g > 0)
                for (int32_t x = std::max(0, cw - 1 - g); x <= cw - 1; ++x)
                    scale(line[x], uint32_t(255 * (cw - 1 - x) / g));
        }
    }
    return kNoErr;
}

error CTableWidget::CopyCellContent(int32_t column, const fCRect& cell, int32_t left, int32_t top,
                                    CImage* content)
{
    const int32_t margin = ColumnMargin(column);
    fCRect to(left + margin, top, left + margin + content->GetWidth(), top + content->GetHeight());
    if (!to.Intersect(cell) || !to.Intersect(fCRect(0, 0, mBuffer.GetWidth(), mBuffer.GetHeight())))
        return kNoErr;
    // Both navs must cover the same size, so the clipped target is shifted back by the content's
    // origin. Content placed at x = 108 and clipped to start at 120 is read from its column 12.
    fCRect from = to;
    from.left -= left + margin;
    from.right -= left + margin;
    from.top -= top;
    from.bottom -= top;
    CImNav dst(&mBuffer, to);
    CImNav src(content, from);
    if (!dst.IsLocked() || !src.IsLocked())
        return kErrOutOfMemory;
    return CopyNav(&dst, &src);
}

error CTableWidget::DrawCellShadow(int32_t column, fCRect& clip, int32_t left, int32_t top)
{
    return ComposeCellShadow(column, clip, left, top, mContentImages[column], mCellImages[column]);
}

// Builds the shadow mask in cellImage, blurs it, then writes content over shadow into the buffer,
// replacing what was there. The clip must lie inside the cell at (left, top), because the mask is
// indexed relative to that corner without a check for negative positions.
error CTableWidget::ComposeCellShadow(int32_t column, const fCRect& clip, int32_t left, int32_t top,
                                      CImage* content, CImage* cellImage)
{
    cellImage->Clear();
    const int32_t dx = mShadowOffset.x;
    const int32_t dy = mShadowOffset.y;
    const int32_t w = cellImage->GetWidth() - std::abs(dx) - mEdgeBuffer;
    const int32_t h = content->GetHeight() - std::abs(dy);
    if (w < 1 || h < 1)
        return kNoErr;
    const int32_t margin = ColumnMargin(column);
    CImNav c(content);
    CImNav s(cellImage);
    if (!c.IsLocked() || !s.IsLocked())
        return kErrOutOfMemory;
    // The content's alpha, moved by the shadow offset, as 16-bit values in the low lane.
    const int32_t sx0 = std::max(0, -dx);
    const int32_t sy0 = std::max(0, -dy);
    for (int32_t y = sy0; y < std::min(sy0 + h, c.mHeight); ++y) {
        const int32_t ty = y + dy;
        if (ty < 0 || ty >= s.mHeight)
            continue;
        const CPixel* from = c.Row(y);
        CPixel* to = s.Row(ty);
        for (int32_t x = sx0; x < std::min(sx0 + w, c.mWidth); ++x) {
            const int32_t tx = x + margin + dx;
            // Multiplying by 257 spreads 0 to 255 over 0 to 65535, giving the blur 16 bits to work
            // with; the compose loop shifts the result back down by 8.
            if (tx >= 0 && tx < s.mWidth)
                to[tx] = CPixel(from[x].GetAlpha() * 257);
        }
    }
    if (!BlurNavPair(s, mShadowRadius))
        return kErrOutOfMemory;
    const uint32_t colour = mShadowColour;
    // Holds the shadow's alpha, scaled by the opacity, in bits 16 to 23, so that the product with
    // a coverage of 1 to 256 puts the final alpha in the top byte. Alpha 0x80 at opacity 255 gives
    // 128 under full coverage and 64 under half.
    const uint32_t k =
        ((colour & 0xFFFFFF) | (((colour >> 8) * uint32_t(mShadowOpacity + 1)) & 0xFF000000)) >> 8;
    fCRect area = clip;
    if (!area.Intersect(fCRect(0, 0, mBuffer.GetWidth(), mBuffer.GetHeight())))
        return kNoErr;
    CImNav out(&mBuffer, area);
    if (!out.IsLocked())
        return kErrOutOfMemory;
    const uint32_t shadowRGB = colour & 0x00FFFFFF;
    for (int32_t y = 0; y < out.mHeight; ++y) {
        const int32_t py = area.top + y - top;
        CPixel* line = out.Row(y);
        const CPixel* mask = s.Row(py);
        const CPixel* contentLine = py < c.mHeight ? c.Row(py) : nullptr;
        for (int32_t x = 0; x < out.mWidth; ++x) {
            const int32_t px = area.left + x - left;
            const uint32_t m = px < s.mWidth ? uint32_t(mask[px]) : 0;
            const uint32_t sa = (((m >> 8) + 1) * k) >> 24;
            const uint32_t shadowPixel = (sa << 24) | shadowRGB;
            const int32_t cx = px - margin;
            const bool has = contentLine && cx >= 0 && cx < c.mWidth;
            const uint32_t cp = has ? uint32_t(contentLine[cx]) : 0;
            const uint32_t ca = cp >> 24;
            uint32_t result;
            // The cheap cases come first: no content shows the shadow alone, opaque content or no
            // shadow shows the content alone, and an opaque shadow needs only a plain blend. What
            // remains has both alphas between 1 and 254, so o below can't be 0 when it divides.
            if (!has || ca == 0) {
                result = shadowPixel;
            } else if (ca == 255 || sa == 0) {
                result = cp;
            } else if (sa == 255) {
                result = MoveTowards(shadowPixel, cp, ca);
            } else {
                const uint64_t A = ca * 257;
                const uint64_t B = sa * 257;
                // Content over shadow with unpremultiplied colours: o is the joint alpha, wgt the
                // part of the shadow that shows through, and inv a reciprocal that saves a
                // division per channel. Alphas of 128 and 64 give o = 41089, stored as 160. The
                // min keeps a channel from spilling into its neighbour.
                const uint64_t o = 0xFFFF - (((0xFFFF - B) * (0xFFFF - A)) >> 16);
                const uint64_t wgt = (B * (0xFFFF - A)) >> 16;
                const uint64_t inv = 0x01010101ull / o;
                auto channel = [&](int shift) {
                    const uint64_t cc = (cp >> shift) & 0xFF;
                    const uint64_t sc = (colour >> shift) & 0xFF;
                    return uint32_t(std::min<uint64_t>(255, (inv * (A * cc + wgt * sc)) >> 24)) << shift;
                };
                result = (uint32_t(o >> 8) << 24) | channel(16) | channel(8) | channel(0);
            }
            line[x] = CPixel(result);
        }
    }
    return kNoErr;
}

error CTableWidget::RedrawRow(int32_t row, int32_t update)
{
    // A row out of view has nothing in the buffer to refresh; it is rendered when scrolling
    // exposes it. The requested Update still runs, since earlier calls may have left areas
    // invalid.
    if (!IsRowVisible(row)) {
        if (update)
            Update();
        return kNoErr;
    }
    fCRect band = RowBand(row);
    if (error err = RenderRect(band))
        return err;
    InvalidateLocalRect(band, update);
    return kNoErr;
}

error CTableWidget::RedrawCell(int32_t row, int32_t column, int32_t update)
{
    // A row or column past the end draws nothing, and a cell out of view fails the Intersect
    // below. Either way the call goes on to the requested Update.
    if (row < mRows.count && column < mColumns.count) {
        fCRect rect(ColumnLeft(column), RowTop(row), ColumnLeft(column) + GetColumnWidth(column),
                    RowTop(row) + RowSpan(row));
        if (rect.Intersect(WidgetBounds())) {
            {
                CImNav nav(&mBuffer, rect);
                if (!nav.IsLocked())
                    return kErrOutOfMemory;
                // DrawCell writes no margin pixels when the cell has no shadow, so remains of an
                // earlier shadow have to be cleared here.
                nav.Fill(CPixel(0));
            }
            if (error err = DrawCell(row, column, &rect))
                return err;
            InvalidateLocalRect(rect, 0);
        }
    }
    if (update)
        Update();
    return kNoErr;
}

// ---- composing ----------------------------------------------------------------------------

uint32_t CTableWidget::OpacityColour(CPixel colour, uint32_t a, bool opaque)
{
    const uint32_t c = colour;
    if (opaque)
        return c | 0xFF000000;
    // Here a runs from 1 to 256, so full opacity keeps the alpha exact. Alpha 0x80 with a = 128
    // becomes 0x40.
    return (c & 0x00FFFFFF) | (((c >> 8) * a) & 0xFF000000);
}

CTableWidget::sRowColours CTableWidget::PrepareRowColours(int32_t opacity) const
{
    const uint32_t a = uint32_t(opacity) + 1;
    const bool opaque = GetOpaqueBlit() != 0;
    // The divider keeps its scaled alpha even over an opaque blit.
    return {a,
            OpacityColour(mColour, a, opaque),
            OpacityColour(mAltRowColour, a, opaque),
            OpacityColour(mSelectBackColour, a, opaque),
            OpacityColour(mRolloverColour, a, opaque),
            OpacityColour(mDividerColour, a, false)};
}

void CTableWidget::ComposeLine(CPixel* to, const CPixel* from, int32_t width, uint32_t bg, uint32_t a)
{
    // Over an opaque background the target's old pixels don't matter and are overwritten unread.
    // Otherwise the background is mixed into the target first and the cell pixel over it, in that
    // order.
    if ((bg >> 24) == 255) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t s = from[x];
            const uint32_t sa = (a * (s >> 8)) >> 24;
            to[x] = CPixel(sa == 0 ? bg : sa == 255 ? s : MoveTowards(bg, s, sa));
        }
        return;
    }
    const bool direct = MixHooksAreDefault();
    for (int32_t x = 0; x < width; ++x) {
        const uint32_t s = from[x];
        const CPixel over((s & 0x00FFFFFF) | ((a * (s >> 8)) & 0xFF000000));
        if (direct) {
            LerpPixelColour(to[x], CPixel(bg));
            LerpPixelColour(to[x], over);
        } else {
            MixPixelOver(to[x], CPixel(bg));
            MixPixelOver(to[x], over);
        }
    }
}

error CTableWidget::Render(const fCRect& rect, CImage* image, int32_t opacity)
{
    if (opacity == 0)
        return kNoErr;
    fCRect area = rect;
    if (!area.Intersect(
            fCRect(0, 0, std::min(Width(), mBuffer.GetWidth()), std::min(Height(), mBuffer.GetHeight()))))
        return kNoErr;
    CImNav target(image, area);
    CImNav buffer(&mBuffer, area);
    if (!target.IsLocked() || !buffer.IsLocked())
        return kErrOutOfMemory;
    const sRowColours colours = PrepareRowColours(opacity);
    const int32_t height = std::min(target.mHeight, buffer.mHeight);
    const int32_t width = std::min(target.mWidth, buffer.mWidth);
    for (int32_t y = 0; y < height; ++y) {
        // The buffer is already scrolled, but the stripes are worked out here from mYOffset. They
        // go on below the last row, where there is no selection, rollover or divider. The division
        // needs a row height of at least 1.
        const int32_t row = (area.top + mYOffset + y) / mRowHeight;
        const bool inRows = row >= 0 && row < mRows.count;
        // Counts the lines left in the row, this one included, so 1 marks its last line: with
        // 16-line rows at offset 0, y = 15 gives 16 - 15 = 1. Outside the rows the value is at
        // least 2, which keeps dividers away.
        const int32_t linesLeft = inRows ? RowTop(row + 1) - area.top - y : area.Height() + 1;
        uint32_t bg;
        if (inRows && mRows[row]->selected) {
            bg = colours.selected;
        } else {
            bg = (row & 1) ? colours.fill : colours.alt;
            if (mAutoRollover && row == mRolloverRow && inRows)
                bg = colours.rollover;
        }
        // Tested last, so the divider also replaces the selection and rollover colours on its
        // line.
        if (mUsingDividers && linesLeft == 1)
            bg = colours.divider;
        ComposeLine(target.Row(y), buffer.Row(y), width, bg, colours.a);
    }
    return kNoErr;
}

// ---- scrolling ----------------------------------------------------------------------------

error CTableWidget::ScrollBuffer(int32_t top, int32_t height, int32_t delta, int32_t renderExposed,
                                 int32_t update)
{
    const int32_t H = Height();
    const int32_t width = Width();
    if (delta == 0 || top >= H || top + height + delta <= 0)
        return kNoErr;
    int32_t nt = top + delta;
    int32_t nb = nt + height;
    int32_t b = top + height;
    if (top < 0) {
        nt -= top;
        top = 0;
    }
    if (nb > H) {
        b -= nb - H;
        nb = H;
    }
    if (nt < 0) {
        top -= nt;
        nt = 0;
    }
    if (b > H) {
        nb -= b - H;
        b = H;
    }
    const int32_t n = std::max(0, b - top);
    if (n > 0) {
        // Both bands lie in the same image and overlap when the move is shorter than the band, so
        // this depends on CopyNav coping with overlap in either direction.
        CImNav dst(&mBuffer, fCRect(0, nt, width, nt + n));
        CImNav src(&mBuffer, fCRect(0, top, width, top + n));
        if (!dst.IsLocked() || !src.IsLocked())
            return kErrOutOfMemory;
        if (error err = CopyNav(&dst, &src))
            return err;
    }
    const fCRect exposed = delta < 0 ? fCRect(0, std::max(nb, 0), width, b) : fCRect(0, top, width, nb - n);
    if (renderExposed) {
        if (error err = RenderRect(exposed))
            return err;
    } else if (!exposed.IsEmpty()) {
        CImNav nav(&mBuffer, exposed);
        if (!nav.IsLocked())
            return kErrOutOfMemory;
        nav.Fill(CPixel(0));
    }
    InvalidateLocalRect(delta < 0 ? fCRect(0, nt, width, b) : fCRect(0, top, width, nb), update);
    return kNoErr;
}

error CTableWidget::VScrollTo(int32_t offset, int32_t update)
{
    const int32_t content = ContentHeight();
    // The second limit also covers content shorter than the widget, where content - Height() is
    // negative and the offset becomes 0.
    int32_t next = std::min(offset, content - Height());
    if (next < 1)
        next = 0;
    const int32_t old = mYOffset;
    // The offset has to change before ScrollBuffer runs, because rendering the exposed strip
    // places rows by RowTop, which reads it. Scrolling down makes old - next negative, which moves
    // the pixels up. The target is notified even when the offset stays the same.
    mYOffset = next;
    if (error err = ScrollBuffer(0, content, old - next, 1, update))
        return err;
    return NotifyTarget(kMsgTableScrolled, update);
}

error CTableWidget::VScrollUpOnePixel(int32_t update)
{
    return VScrollTo(mYOffset - 1, update);
}

error CTableWidget::VScrollDownOnePixel(int32_t update)
{
    return VScrollTo(mYOffset + 1, update);
}

error CTableWidget::VScrollUpOneLine(int32_t update)
{
    return VScrollTo(mYOffset - mRowHeight, update);
}

error CTableWidget::VScrollDownOneLine(int32_t update)
{
    return VScrollTo(mYOffset + mRowHeight, update);
}

error CTableWidget::VScrollUpOnePage(int32_t update)
{
    // One row stays in view for orientation: a height of 100 with 16-line rows fits 6, so a page
    // moves 5 rows, or 80 lines. VScrollTo limits the result.
    return VScrollTo(mYOffset - mRowHeight * (Height() / mRowHeight - 1), update);
}

error CTableWidget::VScrollDownOnePage(int32_t update)
{
    return VScrollTo(mYOffset + mRowHeight * (Height() / mRowHeight - 1), update);
}

int32_t CTableWidget::HeightOfRows(int32_t rowCount) const
{
    return (rowCount == -1 ? mRows.count : rowCount) * mRowHeight;
}

error CTableWidget::VScrollToFraction(float fraction, int32_t rowCount, int32_t update)
{
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    const int32_t c = HeightOfRows(rowCount);
    // The fraction applies to the scroll range, not the content height: 0.5 of 320 lines in a view
    // of 100 gives offset 110.
    if (c > Height() && fraction != 0.0f)
        return VScrollTo(int32_t(std::lround(double(fraction) * (c - Height()))), update);
    return VScrollTo(0, update);
}

error CTableWidget::VScrollToTop(int32_t)
{
    return VScrollToFraction(0.0f, -1, 1);
}

error CTableWidget::VScrollToBottom(int32_t)
{
    return VScrollToFraction(1.0f, -1, 1);
}

error CTableWidget::VScrollToThumb(int32_t trackLength, int32_t thumbLength, const fCPoint& thumbPosition,
                                   int32_t update)
{
    if (ContentHeight() > Height() && thumbPosition.y > 0) {
        const int32_t range = trackLength - thumbLength;
        // The thumb's top travels only trackLength - thumbLength: on a track of 100 with a thumb
        // of 40, y = 30 is the middle. A thumb that fills the track has no range, so a positive y
        // means the end.
        float f = range > 0 ? float(thumbPosition.y) / float(range) : 1.0f;
        f = std::clamp(f, 0.0f, 1.0f);
        return VScrollToFraction(f, -1, update);
    }
    return VScrollTo(0, update);
}

float CTableWidget::ScrollFraction(int32_t rowCount)
{
    const int32_t range = HeightOfRows(rowCount) - Height();
    if (range <= 0)
        return 0.0f;
    return std::clamp(float(mYOffset) / float(range), 0.0f, 1.0f);
}

float CTableWidget::VisibleFraction(int32_t rowCount)
{
    if (rowCount == -1)
        rowCount = mRows.count;
    const int32_t bottom = RowBottom(rowCount - 1);
    if (bottom <= 0)
        return 1.0f;
    return std::min(1.0f, float(Height()) / float(bottom));
}

int32_t CTableWidget::ScrollThumbSize(int32_t trackLength) const
{
    const int32_t content = ContentHeight();
    if (content <= Height())
        return trackLength;
    // The product is formed in 64 bits because height times track length could overflow 32. A view
    // of 100 over 320 lines on a track of 100 gives a thumb of 31.
    return int32_t(int64_t(Height()) * trackLength / content);
}

int32_t CTableWidget::ScrollThumbPos(int32_t trackLength, int32_t thumbLength) const
{
    const int32_t content = ContentHeight();
    if (content <= Height())
        return 0;
    const int32_t range = trackLength - thumbLength;
    return int32_t(std::min<int64_t>(range, int64_t(range) * mYOffset / (content - Height())));
}

int32_t CTableWidget::IsRowVisible(int32_t row)
{
    const int32_t top = RowTop(row);
    return top < Height() && top > 1 - RowSpan(row) ? 1 : 0;
}

error CTableWidget::ScrollRowIntoView(int32_t row, int32_t update)
{
    const int32_t H = Height();
    if (ContentHeight() <= H)
        return VScrollTo(0, update);
    const int32_t t = RowTop(row);
    const int32_t span = RowSpan(row);
    // A row cut off at the top is aligned with the top edge, and one reaching past the bottom is
    // aligned with the bottom: at H = 100 and offset 0, row 7 of 16 lines starts at 112, so the
    // offset becomes 28.
    if (t < 0)
        return VScrollTo(mYOffset + t, update);
    if (t + span < H) {
        // The row is already in view. The scroll below only closes a gap under the last row,
        // bringing the end of the content down to the bottom edge.
        if (RowTop(mRows.count) >= H)
            return kNoErr;
        return VScrollTo(ContentHeight() - H, update);
    }
    return VScrollTo(mYOffset + t + span - H, update);
}

error CTableWidget::OnSize()
{
    // Rounds the offset down to a whole row, 40 becoming 32 with 16-line rows, before limiting it
    // to the new height. Offset, buffer and scratch images must all be settled before RenderRect,
    // which uses all three.
    int32_t offset = mRowHeight * (mYOffset / mRowHeight);
    offset = std::min(offset, ContentHeight() - Height());
    mYOffset = std::max(0, offset);
    if (Width() > 0 && Height() > 0) {
        if (error err = mBuffer.SetSize(Width(), Height()))
            return err;
    } else {
        mBuffer.Dispose();
    }
    // A lone column may take its width from the widget, so its scratch images are remade on each
    // resize. Other tables need that only when the number of images doesn't match the columns.
    if (mColumns.count == 1 || mContentImages.count != mColumns.count)
        if (error err = CreateCellImages())
            return err;
    if (error err = RenderRect(WidgetBounds()))
        return err;
    if (error err = NotifyTarget(kMsgTableRowsChanged, 0))
        return err;
    return NotifyTarget(kMsgTableColumnsChanged, 0);
}
