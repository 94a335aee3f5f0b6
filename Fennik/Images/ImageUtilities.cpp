/*
 * Copies, converts, tiles, stretches and scrolls pixels seen through navigators, which are
 * rectangular views of 8-bit or 32-bit images. The navigator functions do the work row by row and
 * demand locked views, while the image functions test for null and reach them through RunOnImages,
 * RunOnWholeImages or WithPlainDestination. A stretch cuts both images into bands or cells and
 * hands each pair to RunStep, which opens two views and passes them to CopyNav, ScaleNav or
 * TileNav. In the navigator functions an empty destination is a success, tested after the locks
 * but before sizes are compared or used as divisors. No state survives a call, and the first
 * failing step ends a stretch with its error code.
 */
#include "Fennik/Images/ImageUtilities.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Core/fMemory.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/CRLE.h"
#include "Fennik/Images/ImageOperationSupport.h"
#include "Fennik/Images/ImageScaling.h"

namespace {

// A null navigator counts as unlocked, so callers cover both cases with one test before they touch
// a field.
bool IsLocked(const CImNavBase* nav)
{
    return nav && nav->IsLocked();
}

// Reads both navigators without a null test, so callers check them with IsLocked first.
bool SameSize(const CImNavBase* a, const CImNavBase* b)
{
    return a->mWidth == b->mWidth && a->mHeight == b->mHeight;
}

// Copies the rows of src into dst of the same size and depth, from the last row up
// when bottomUp is set.
error CopyRows(CImNavBase* dst, CImNavBase* src, bool bottomUp)
{
    if (!SameSize(dst, src) || dst->mBytesPerPixel != src->mBytesPerPixel)
        return kErrBadParam;
    // One row length serves both sides because the depths were just found equal. The copies use
    // memmove since two views of one image can share a row and overlap sideways.
    const size_t rowBytes = size_t(dst->mWidth) * size_t(src->mBytesPerPixel);
    if (bottomUp) {
        for (int32_t y = dst->mHeight - 1; y >= 0; --y)
            std::memmove(dst->RowAddress(y), src->RowAddress(y), rowBytes);
    } else {
        for (int32_t y = 0; y < dst->mHeight; ++y)
            std::memmove(dst->RowAddress(y), src->RowAddress(y), rowBytes);
    }
    return kNoErr;
}

// Reads dst's rows from the top-left corner of a run-length copy.
template <typename T>
error CopyFromRunLength(CImNavBase* dst, CRunLengthBlock<T>& rle)
{
    // A destination larger than the run-length copy is refused before a pixel is written, while a
    // smaller one takes just the corner it covers.
    if (dst->mWidth > rle.GetWidth() || dst->mHeight > rle.GetHeight())
        return kErrBadParam;
    for (int32_t y = 0; y < dst->mHeight; ++y) {
        // Every row needs its own seek, because a destination narrower than the copy stops reading
        // before the end of the encoded row.
        rle.Seek(0, y);
        rle.ReadRow(reinterpret_cast<T*>(dst->RowAddress(y)), dst->mWidth);
    }
    return kNoErr;
}

// Converts each pixel of src into dst of the same size.
template <typename DstNav, typename SrcNav, typename Convert>
error ConvertRows(DstNav* dst, SrcNav* src, Convert convert)
{
    if (!IsLocked(dst) || !IsLocked(src))
        return kErrBadParam;
    // This comes before the size comparison, so an empty destination succeeds whatever the size of
    // the source.
    if (dst->IsEmpty())
        return kNoErr;
    if (!SameSize(dst, src))
        return kErrBadParam;
    for (int32_t y = 0; y < dst->mHeight; ++y) {
        auto* out = dst->Row(y);
        const auto* in = src->Row(y);
        for (int32_t x = 0; x < dst->mWidth; ++x)
            out[x] = convert(in[x]);
    }
    return kNoErr;
}

// Source row sy of a tiling, repeated along a destination row from source column sx0.
template <typename Pixel>
void TileRowSameDepth(Pixel* out, int32_t dw, const Pixel* row, int32_t sw, int32_t sx0)
{
    // Copies in runs that end at the source's right edge. With sw = 4, sx0 = 1 and dw = 10 the
    // runs are 3, 4 and 3 pixels long. sx0 must lie in 0..sw-1 and sw must be above 0, or the run
    // length would be wrong or the loop would not advance.
    int32_t x = 0;
    int32_t sx = sx0;
    while (x < dw) {
        const int32_t n = std::min(dw - x, sw - sx);
        std::memcpy(out + x, row + sx, size_t(n) * sizeof(Pixel));
        x += n;
        sx = 0;
    }
}

// Same walk as TileRowSameDepth, but pixel by pixel, since each value changes size and cannot be
// copied as a block. The source column wraps to 0 on reaching sw.
template <typename DstPixel, typename SrcPixel, typename Convert>
void TileRowConverting(DstPixel* out, int32_t dw, const SrcPixel* row, int32_t sw, int32_t sx0,
                       Convert convert)
{
    int32_t sx = sx0;
    for (int32_t x = 0; x < dw; ++x) {
        out[x] = DstPixel(convert(uint32_t(row[sx])));
        if (++sx == sw)
            sx = 0;
    }
}

// Rotates one row right by rx pixels into another row (the two rows differ).
inline void CopyRotated(uint8_t* dst, const uint8_t* src, int32_t w, int32_t rx, int32_t b)
{
    // With w = 5 and rx = 2 the row ABCDE becomes DEABC: three pixels go to columns 2..4, then the
    // last two to columns 0..1. With rx = 0 the second copy has no bytes.
    std::memcpy(dst + size_t(rx) * b, src, size_t(w - rx) * b);
    std::memcpy(dst, src + size_t(w - rx) * b, size_t(rx) * b);
}

// One step of a stretch: its destination and source rectangles and how it fills.
enum class StepKind
{
    Copy,
    Scale,
    ScaleSmooth,
    Tile
};

// Runs one cell of a stretch. A reversed rectangle on either side means there is nothing to draw
// and counts as success. The two navigators live only for this call, so each step opens its own
// views.
error RunStep(CImageBase* dst, CImageBase* src, const fCRect& to, const fCRect& from, StepKind kind)
{
    if (to.right < to.left || to.bottom < to.top || from.right < from.left || from.bottom < from.top)
        return kNoErr;
    CImNavBase dstNav(dst, &to);
    CImNavBase srcNav(src, &from);
    if (!dstNav.IsLocked() || !srcNav.IsLocked())
        return kErrObjectCreation;
    switch (kind) {
    case StepKind::Copy:
        return CopyNav(&dstNav, &srcNav);
    case StepKind::Scale:
        return ScaleNav(&dstNav, &srcNav, 0);
    case StepKind::ScaleSmooth:
        return ScaleNav(&dstNav, &srcNav, 1);
    case StepKind::Tile:
        return TileNav(&dstNav, &srcNav, 0);
    }
    return kErrBadParam;
}

} // namespace

error CopyNavPlain(CImNavBase* dst, CImNavBase* src)
{
    if (!IsLocked(dst) || !IsLocked(src) || dst->mImage->IsCompressed())
        return kErrBadParam;
    if (dst->IsEmpty())
        return kNoErr;
    // Rows go from the top down, which suits separate images or a destination lying higher in the
    // same image. A caller with a lower destination in the same image needs CopyNav.
    return CopyRows(dst, src, false);
}

error CopyNav(CImNavBase* dst, CImNavBase* src)
{
    if (!IsLocked(dst) || !IsLocked(src))
        return kErrBadParam;
    if (dst->IsEmpty())
        return kNoErr;
    // Moving rows 0..9 down by 2 must start with row 9 going to row 11; from the top, row 2 would
    // be overwritten before it is read. With equal tops each row moves within itself, so either
    // direction works and the ordinary one is used.
    if (dst->mImage == src->mImage && dst->mClip.top >= src->mClip.top) {
        // A destination lying lower is copied from the bottom row up so that no row
        // is overwritten before it is read.
        return CopyRows(dst, src, dst->mClip.top != src->mClip.top);
    }
    return CopyNavPlain(dst, src);
}

// The image type selects the pixel type of the run-length copy, and the destination depth must
// match it: 4 bytes for CImage, 1 for CImage8. There is no depth conversion, and an uncompressed
// source gives kErrBadParam.
error CopyRLENav(CImNavBase* dst, CImageBase* src)
{
    if (!IsLocked(dst) || !src)
        return kErrBadParam;
    if (dst->IsEmpty())
        return kNoErr;
    if (auto* image = dynamic_cast<CImage*>(src); image && image->IsCompressed() && dst->mBytesPerPixel == 4)
        return CopyFromRunLength(dst, *image->GetRLE());
    if (auto* image = dynamic_cast<CImage8*>(src); image && image->IsCompressed() && dst->mBytesPerPixel == 1)
        return CopyFromRunLength(dst, *image->GetRLE());
    return kErrBadParam;
}

error CopyImage(CImageBase* dst, CImageBase* src)
{
    if (!dst || !src)
        return kErrBadParam;
    // The size common to both images, because CopyRows demands equal views. A 100 × 50 destination
    // and an 80 × 60 source give an area of 80 × 50.
    const fCRect area(0, 0, std::min(dst->GetWidth(), src->GetWidth()),
                      std::min(dst->GetHeight(), src->GetHeight()));
    return RunOnImages(dst, src, &area, CopyNav, CopyRLENav);
}

error ConvertNav8To32(CImNav* dst, CImNav8* src)
{
    return ConvertRows(dst, src, [](uint8_t grey) { return CPixel(GreyToPixel(grey)); });
}

error ConvertNav32To8(CImNav8* dst, CImNav* src)
{
    return ConvertRows(dst, src, [](CPixel pixel) { return uint8_t(PixelToGrey(pixel)); });
}

error TileNav(CImNavBase* dst, CImNavBase* src, int32_t mode)
{
    if (!IsLocked(dst) || !IsLocked(src) || mode < 0 || mode > 4)
        return kErrBadParam;
    const int32_t dw = dst->mWidth, dh = dst->mHeight;
    const int32_t sw = src->mWidth, sh = src->mHeight;
    // The modulo operations below divide by sw and sh, so an empty source has to leave here. It
    // leaves the destination as it is.
    if (dst->IsEmpty() || src->IsEmpty())
        return kNoErr;
    // The source pixel under the destination's top-left corner.
    int32_t x0 = 0, y0 = 0;
    // The remainder lies in 0..sw-1, so x0 does too, as the row helpers require of a starting
    // column. The same holds for y0 and the source height.
    if (mode == 1 || mode == 3)
        x0 = sw - (dw % sw) - 1;
    if (mode == 2 || mode == 3)
        y0 = sh - (dh % sh) - 1;
    if (mode == 4) {
        x0 = sw - (dw % sw) / 2 - 1;
        y0 = sh - (dh % sh) / 2 - 1;
    }
    const int32_t db = dst->mBytesPerPixel, sb = src->mBytesPerPixel;
    int32_t sy = y0;
    for (int32_t y = 0; y < dh; ++y) {
        uint8_t* out = dst->RowAddress(y);
        const uint8_t* row = src->RowAddress(sy);
        if (db == 4 && sb == 4)
            TileRowSameDepth(reinterpret_cast<CPixel*>(out), dw, reinterpret_cast<const CPixel*>(row), sw,
                             x0);
        else if (db == 1 && sb == 1)
            TileRowSameDepth(out, dw, row, sw, x0);
        else if (db == 4 && sb == 1)
            TileRowConverting(reinterpret_cast<CPixel*>(out), dw, row, sw, x0, GreyToPixel);
        else if (db == 1 && sb == 4)
            TileRowConverting(out, dw, reinterpret_cast<const CPixel*>(row), sw, x0, PixelToGrey);
        else
            return kNoErr;
        if (++sy == sh)
            sy = 0;
    }
    return kNoErr;
}

error TileImage(CImageBase* dst, CImageBase* src, int32_t mode)
{
    if (!dst || !src)
        return kErrBadParam;
    return RunOnWholeImages<CImNavBase>(dst, src,
                                        [mode](CImNavBase* d, CImNavBase* s) { return TileNav(d, s, mode); });
}

error StretchImage3Slice(CImageBase* dst, CImageBase* src, int32_t axis, int32_t tile)
{
    if (!dst || !src)
        return kErrBadParam;
    return WithPlainDestination(dst, [&]() -> error {
        const int32_t dw = dst->GetWidth(), dh = dst->GetHeight();
        const int32_t sw = src->GetWidth(), sh = src->GetHeight();
        const StepKind middle = tile ? StepKind::Tile : StepKind::ScaleSmooth;
        error err;
        if (axis == 0) {
            // A third of the source leaves it a middle band, and half the destination keeps the
            // end bands from overlapping. With sh = 30 and dh = 100, t is 10: the ends stay 10
            // rows thick and source rows 10..19 fill destination rows 10..89. With dh = 16, t
            // drops to 8 and the middle is empty.
            const int32_t t = std::min(sh / 3, dh / 2);
            if ((err = RunStep(dst, src, fCRect(0, 0, dw, t), fCRect(0, 0, dw, t), StepKind::ScaleSmooth)))
                return err;
            if ((err = RunStep(dst, src, fCRect(0, dh - t, dw, dh), fCRect(0, sh - t, dw, sh),
                               StepKind::ScaleSmooth)))
                return err;
            if ((err = RunStep(dst, src, fCRect(0, t, dw, dh - t), fCRect(0, t, dw, sh - t), middle)))
                return err;
        } else {
            // Any axis other than 0 slices columns, with the same limits as above applied to the
            // widths.
            const int32_t t = std::min(sw / 3, dw / 2);
            if ((err = RunStep(dst, src, fCRect(0, 0, t, dh), fCRect(0, 0, t, dh), StepKind::ScaleSmooth)))
                return err;
            if ((err = RunStep(dst, src, fCRect(dw - t, 0, dw, dh), fCRect(sw - t, 0, sw, dh),
                               StepKind::ScaleSmooth)))
                return err;
            if ((err = RunStep(dst, src, fCRect(t, 0, dw - t, dh), fCRect(t, 0, sw - t, dh), middle)))
                return err;
        }
        return kNoErr;
    });
}

error StretchImage9Slice(CImageBase* dst, CImageBase* src, int32_t tile)
{
    if (!dst || !src)
        return kErrBadParam;
    return WithPlainDestination(dst, [&]() -> error {
        const int32_t dw = dst->GetWidth(), dh = dst->GetHeight();
        const int32_t sw = src->GetWidth(), sh = src->GetHeight();
        const int32_t cw = std::min(sw / 3, dw / 2);
        const int32_t ch = std::min(sh / 3, dh / 2);
        // Scale passes 0 for smoothing, so edges and middle stay bilinear even when they shrink a
        // lot, unlike the bands of StretchImage3Slice.
        const StepKind fill = tile ? StepKind::Tile : StepKind::Scale;
        struct Step
        {
            fCRect to;
            fCRect from;
            StepKind kind;
        };
        // The nine destination cells meet without overlapping, so their order does not affect the
        // result. The corners go through CopyNav, which rejects differing depths, so non-empty
        // corners need a source and destination of the same depth.
        const Step steps[] = {
            // The corners keep their size.
            {fCRect(0, 0, cw, ch), fCRect(0, 0, cw, ch), StepKind::Copy},
            {fCRect(dw - cw, 0, dw, ch), fCRect(sw - cw, 0, sw, ch), StepKind::Copy},
            {fCRect(0, dh - ch, cw, dh), fCRect(0, sh - ch, cw, sh), StepKind::Copy},
            {fCRect(dw - cw, dh - ch, dw, dh), fCRect(sw - cw, sh - ch, sw, sh), StepKind::Copy},
            // Top, bottom, right and left edges, then the middle from the source's middle third.
            {fCRect(cw, 0, dw - cw, ch), fCRect(cw, 0, sw - cw, ch), fill},
            {fCRect(cw, dh - ch, dw - cw, dh), fCRect(cw, sh - ch, sw - cw, sh), fill},
            {fCRect(dw - cw, ch, dw, dh - ch), fCRect(sw - cw, ch, sw, sh - ch), fill},
            {fCRect(0, ch, cw, dh - ch), fCRect(0, ch, cw, sh - ch), fill},
            {fCRect(cw, ch, dw - cw, dh - ch), fCRect(sw / 3, sh / 3, sw - sw / 3, sh - sh / 3), fill},
        };
        for (const Step& step : steps) {
            if (error err = RunStep(dst, src, step.to, step.from, step.kind))
                return err;
        }
        return kNoErr;
    });
}

error WrapScrollNav(CImNavBase* nav, const fCPoint& offset)
{
    if (!IsLocked(nav))
        return kErrBadParam;
    const int32_t w = nav->mWidth, h = nav->mHeight, b = nav->mBytesPerPixel;
    if (nav->IsEmpty())
        return kNoErr;
    // Brings any offset, negative ones included, into 0..w-1: for w = 5 an offset of -7 gives a
    // remainder of -2, then 3. The 64-bit arithmetic keeps the sums and the negation from
    // overflowing. y is negated because ry names the old row to fetch: with h = 5, moving down by
    // 1 gives ry = 4, so row 1 takes old row 0.
    const int32_t rx = int32_t(((int64_t(offset.x) % w) + w) % w);
    const int32_t ry = int32_t(((-int64_t(offset.y) % h) + h) % h);
    if (ry == 0) {
        if (rx == 0)
            return kNoErr;
        // Rotate each row right by rx, keeping the smaller part aside.
        const int32_t saved = std::min(rx, w - rx);
        // Allocated before any row changes, so running out of memory leaves the picture untouched.
        auto* temp = static_cast<uint8_t*>(fAllocate(size_t(saved) * b));
        if (!temp)
            return kErrOutOfMemory;
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* row = nav->RowAddress(y);
            // Picks the branch whose saved part is the smaller one, matching the size of temp. For
            // w = 5, rx = 3 saves the two left pixels and rx = 2 saves the two right ones. The
            // larger part can overlap its new place, hence memmove.
            if (rx > w / 2) {
                std::memcpy(temp, row, size_t(w - rx) * b);
                std::memmove(row, row + size_t(w - rx) * b, size_t(rx) * b);
                std::memcpy(row + size_t(rx) * b, temp, size_t(w - rx) * b);
            } else {
                std::memcpy(temp, row + size_t(w - rx) * b, size_t(rx) * b);
                std::memmove(row + size_t(rx) * b, row, size_t(w - rx) * b);
                std::memcpy(row, temp, size_t(rx) * b);
            }
        }
        fFree(temp);
        return kNoErr;
    }
    // Destination row j takes the old row (j + ry) mod h, rotated on the way; the
    // rows fall into gcd(h, ry) cycles, each starting at one of the first rows.
    auto* temp = static_cast<uint8_t*>(fAllocate(size_t(w) * b));
    if (!temp)
        return kErrOutOfMemory;
    const size_t rowBytes = size_t(w) * b;
    // With h = 6 and ry = 4 there are 2 cycles: row 0 takes 4, 4 takes 2 and 2 takes 0, then the
    // odd rows do the same. Every row is written exactly once.
    const int32_t cycles = std::gcd(h, ry);
    for (int32_t start = 0; start < cycles; ++start) {
        std::memcpy(temp, nav->RowAddress(start), rowBytes);
        int32_t j = start;
        for (;;) {
            const int32_t k = int32_t((int64_t(j) + ry) % h);
            // The starting row is overwritten first, so the last row of the cycle reads its old
            // content from temp. As ry lies in 1..h-1 here, k differs from j and CopyRotated gets
            // two separate rows.
            const uint8_t* from = k == start ? temp : nav->RowAddress(k);
            CopyRotated(nav->RowAddress(j), from, w, rx, b);
            if (k == start)
                break;
            j = k;
        }
    }
    fFree(temp);
    return kNoErr;
}
