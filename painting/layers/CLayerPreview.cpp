// The layer's preview for the layers panel.
#include <algorithm>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/ImageUtilities.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/layers/CLayer.h"

namespace {

// Below this step (16.16 cells per preview pixel) the preview samples bilinearly.
constexpr int32_t kBilinearStepLimit = 0x14000;

// The cell at (x, y), or the empty cell outside the map or in an absent tile.
CPaintCell CellAt(CPaintCellNav& nav, int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= nav.GetWidth() || y >= nav.GetHeight())
        return CPaintCell{};
    // The cell is returned by value because BilinearColour makes four calls on one navigator, and
    // each call moves it.
    const CPaintCell* cell = nav.MoveToCached(x, y);
    return cell ? *cell : CPaintCell{};
}

// Mixes the cell at (cx, cy) with its right and lower neighbours; fx and fy run from 0 to 255. At
// the map's edge the neighbours come in as empty cells.
CPixel BilinearColour(CPaintCellNav& nav, int32_t cx, int32_t cy, uint32_t fx, uint32_t fy)
{
    return BilinearPixelAlpha(CellAt(nav, cx, cy).colour, CellAt(nav, cx + 1, cy).colour,
                              CellAt(nav, cx, cy + 1).colour, CellAt(nav, cx + 1, cy + 1).colour, fx, fy);
}

// Outside the mask the value is 0, which means none of the other layer shows there.
uint32_t MaskAt(const CImNav8& mask, int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= mask.mWidth || y >= mask.mHeight)
        return 0;
    return mask.Row(y)[x];
}

} // namespace

// The point is ignored: the whole preview is marked and redrawn at the layer's own size.
error CLayer::RefreshImage(const fCPoint&)
{
    RefreshAll();
    return RenderImageAll(float(GetWidth()), float(GetHeight()));
}

// Turns the record into a request for UpdateThumbnail. Just the size of rect counts, as the
// layer's size, not its position. The updated area stays empty when there is no image or the
// update fails.
error CLayer::UpdateImage(sLayerImageRecord& record, const fCRect& rect)
{
    record.updated = fCRect(0, 0, 0, 0);
    if (!record.image)
        return kNoErr;
    sPreviewRequest request;
    request.target = record.image;
    request.whole = record.whole;
    request.other = record.floating;
    request.mask = record.mask;
    if (error err = UpdateThumbnail(request, float(rect.Width()), float(rect.Height())))
        return err;
    record.updated = request.updated;
    return kNoErr;
}

error CLayer::RenderImageAll(float layerWidth, float layerHeight)
{
    return RenderImage(fCRect(0, 0, mImage.GetWidth(), mImage.GetHeight()), layerWidth, layerHeight, nullptr,
                       nullptr);
}

// Draws a part of the preview from the cells, over a checkerboard and, if shown, the paper. Small
// steps between samples are interpolated, larger ones averaged over a box of cells. With a mask,
// the other layer's colour is mixed in by the mask's value.
error CLayer::RenderImage(const fCRect& rectIn, float sw, float sh, CImage8* maskImage, CLayer* other)
{
    const int32_t W = mImage.GetWidth(), H = mImage.GetHeight();
    // The size tests are written as negated comparisons so that a NaN is turned away too. An image
    // or map without size is no error; there is just nothing to draw.
    if (W <= 0 || H <= 0 || !mCells.IsSized() || GetWidth() <= 0 || GetHeight() <= 0 || !(sw >= 2.0f) ||
        !(sh >= 2.0f))
        return kNoErr;
    fCRect rect = rectIn;
    if (!rect.Intersect(fCRect(0, 0, W, H)))
        return kNoErr;
    CImNav preview(&mImage, rect);
    if (!preview.IsLocked())
        return kErrOutOfMemory;

    CImNav8 mask(maskImage);
    // The sizes must match exactly because the box average reads the mask and the other layer at
    // this layer's cell positions, with no bounds check on the mask.
    const bool useMask = maskImage && mask.IsLocked() && other && other->GetWidth() == GetWidth() &&
                         other->GetHeight() == GetHeight() && mask.mWidth == GetWidth() &&
                         mask.mHeight == GetHeight();
    CPaintCellNav cells(&mCells);
    CPaintCellNav otherCells(useMask ? &other->mCells : &mCells);

    // px is preview pixels per cell, and the step is its inverse in 16.16. A preview 128 wide for
    // a layer 1024 wide gives px = 0.125 and a step of 524288, or 8 cells.
    const float px = float(W) / sw, py = float(H) / sh;
    const int32_t stepX = RoundHalfAway(65536.0f / px), stepY = RoundHalfAway(65536.0f / py);

    // A checker size read from settings is held to a sensible square.
    const int32_t S = std::clamp(gLayerPreviewSettings.checkerSize, 1, 4096);
    const CPixel first(gLayerPreviewSettings.checkerFirst), second(gLayerPreviewSettings.checkerSecond);
    CPixel paper = mPaperColour;
    if (mPaperOpacity < 1.0f)
        paper = ScaledPaperColour();

    // One axis below the limit is enough: at 1.25 cells per pixel or less a box would often hold a
    // single cell.
    const bool bilinear = stepX <= kBilinearStepLimit || stepY <= kBilinearStepLimit;
    // The checker is anchored to the preview, not to the rectangle, so a partly redrawn area joins
    // its surroundings. With S = 8, H = 100 and top = 6 the phase is 56 % 16 = 8, the same as row
    // 6 gets in a full draw (2 + 6).
    const int32_t rowPhase0 = (H / 2 + rect.top) % (2 * S);
    const int32_t colPhase0 = (W / 2 + rect.left) % (2 * S);
    const int64_t originX = RoundHalfAway((float(rect.left) / px) * 65536.0f);
    const int32_t mapW = GetWidth(), mapH = GetHeight();

    for (int32_t y = 0; y < preview.mHeight; ++y) {
        CPixel* out = preview.Row(y);
        const int32_t rowPhase = (rowPhase0 + y) % (2 * S);
        const int32_t cy16 = RoundHalfAway((float(rect.top) / py + float(y) / py) * 65536.0f);
        // Boxes are placed from the preview's corner, not the rectangle's: a part drawn
        // alone then matches the whole preview drawn at once.
        const int64_t boxTop = (int64_t(rect.top + y) * stepY) >> 16;
        // A box ends where the next row's begins, so no cell is skipped or counted twice. A step
        // of 2.5 cells gives rows 0..1, then 2..4.
        const int64_t boxBottom = (int64_t(rect.top + y + 1) * stepY) >> 16;
        for (int32_t x = 0; x < preview.mWidth; ++x) {
            const int32_t colPhase = (colPhase0 + x) % (2 * S);
            CPixel background = (rowPhase < S) == (colPhase < S) ? first : second;
            if (mPaperShown)
                LerpPixelColour(background, paper);

            CPixel colour(0u);
            if (bilinear) {
                // 64 bits hold the 16.16 position across wide layers. The upper part is the cell
                // and the next 8 bits the fraction: 0x28000 gives cell 2 and fraction 128.
                const int64_t cx16 = originX + int64_t(x) * stepX;
                const int32_t cx = int32_t(cx16 >> 16), cy = cy16 >> 16;
                const uint32_t fx = uint32_t(cx16 >> 8) & 0xFF, fy = uint32_t(cy16 >> 8) & 0xFF;
                colour = BilinearColour(cells, cx, cy, fx, fy);
                // The mask is interpolated at the same point and with the same fractions as the
                // colours, so its edge stays as smooth as the paint. A result of 0 saves the four
                // reads from the other layer.
                if (useMask) {
                    const uint32_t top =
                        MaskAt(mask, cx, cy) +
                        (((int32_t(MaskAt(mask, cx + 1, cy)) - int32_t(MaskAt(mask, cx, cy))) *
                          int32_t(fx)) >>
                         8);
                    const uint32_t bottom =
                        MaskAt(mask, cx, cy + 1) +
                        (((int32_t(MaskAt(mask, cx + 1, cy + 1)) - int32_t(MaskAt(mask, cx, cy + 1))) *
                          int32_t(fx)) >>
                         8);
                    const int32_t m = int32_t(top) + (((int32_t(bottom) - int32_t(top)) * int32_t(fy)) >> 8);
                    if (m != 0)
                        LerpPixelAlpha(colour, BilinearColour(otherCells, cx, cy, fx, fy), m);
                }
            } else {
                const int64_t left = (int64_t(rect.left + x) * stepX) >> 16;
                const int64_t right = (int64_t(rect.left + x + 1) * stepX) >> 16;
                // Colours are summed weighted by alpha, so transparent cells do not tint the
                // average. One cell of alpha 200 and red 100 among four gives A = 200 and R =
                // 20000, hence alpha 200 / 4 = 50 and red 20000 / 200 = 100.
                uint64_t A = 0, R = 0, G = 0, B = 0, count = 0;
                const int32_t x0 = int32_t(std::max<int64_t>(left, 0)),
                              x1 = int32_t(std::min<int64_t>(right, mapW));
                for (int64_t cy = boxTop; cy < boxBottom && cy < mapH; ++cy) {
                    if (cy < 0 || x0 >= x1)
                        continue;
                    // The whole row is counted before its spans are read, since an absent tile
                    // returns early below but must still thin the average alpha.
                    count += uint64_t(x1 - x0);
                    // Absent tiles hold no paint: the row is read a tile span at a time.
                    cells.MoveTo(x0, int32_t(cy));
                    cells.ReadSpans(x1 - x0, [&](const CPaintCell* span, int32_t at, int32_t n) {
                        if (!span)
                            return;
                        for (int32_t j = 0; j < n; ++j) {
                            const int64_t cx = x0 + at + j;
                            const CPaintCell* cell = span + j;
                            CPixel c = cell->colour;
                            if (useMask) {
                                const uint32_t m = mask.Row(int32_t(cy))[cx];
                                const CPaintCell* o =
                                    m ? otherCells.MoveToCached(int32_t(cx), int32_t(cy)) : nullptr;
                                if (o)
                                    LerpPixelAlpha(c, o->colour, int32_t(m));
                            }
                            const uint32_t a = c.GetAlpha();
                            A += a;
                            R += a * c.GetRed();
                            G += a * c.GetGreen();
                            B += a * c.GetBlue();
                        }
                    });
                }
                // Guards the divisions by A; a box with no paint, or one wholly outside the map,
                // stays transparent. Where A is not 0, count is at least 1.
                if (A != 0)
                    colour =
                        MakePixel(uint32_t(A / count), uint32_t(R / A), uint32_t(G / A), uint32_t(B / A));
            }
            LerpPixelColour(background, colour);
            out[x] = background;
        }
    }
    return kNoErr;
}

// Brings the preview up to date from the pending cells, then copies the changed part to the
// target. request.updated reports what was copied and stays empty when nothing was.
error CLayer::UpdateThumbnail(sPreviewRequest& request, float layerWidth, float layerHeight)
{
    if (gLayerPreviewSettings.layersChanged)
        RefreshAll();
    request.updated = fCRect(0, 0, 0, 0);
    CImage* target = request.target;
    if (!target || target->GetWidth() <= 0 || target->GetHeight() <= 0)
        return kNoErr;
    // Held in 64 bits because pixel counts are multiplied by cell positions below.
    const int64_t W = mImage.GetWidth(), H = mImage.GetHeight();
    const int64_t w = GetWidth(), h = GetHeight();
    // An empty map has nothing to scale from.
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0) {
        mRefreshRect = fCRect(0, 0, 0, 0);
        return kNoErr;
    }
    const fCRect preview(0, 0, int32_t(W), int32_t(H));
    const fCRect& r = mRefreshRect;
    // Maps the pending cells to preview pixels, one pixel wider on each side to cover rounding and
    // interpolated neighbours. For a layer 1000 wide and a preview of 100, cells 205..395 become
    // 20 - 1 = 19 to 39 + 1 = 40.
    fCRect pending(int32_t(W * r.left / w - 1), int32_t(H * r.top / h - 1), int32_t(W * r.right / w + 1),
                   int32_t(H * r.bottom / h + 1));
    // The empty test must come first: the added pixels would make an empty rectangle two pixels
    // wide. Intersect also clips pending to the preview.
    const bool drawn = !r.IsEmpty() && pending.Intersect(preview);
    // r refers to this same field, so pending and drawn have to be worked out before it is
    // emptied.
    mRefreshRect = fCRect(0, 0, 0, 0);
    // The pending part is drawn from the cells first; a target that wants the whole
    // preview (a new one) or has nothing pending gets all of it.
    if (drawn)
        if (error err = RenderImage(pending, layerWidth, layerHeight, request.mask, request.other))
            return err;
    fCRect rect = drawn && !request.whole ? pending : preview;
    if (!rect.Intersect(fCRect(0, 0, target->GetWidth(), target->GetHeight())))
        return kNoErr;
    // The same rectangle is used in both images: the copy does not scale, and a smaller target
    // gets just the part that fits.
    CImNav source(&mImage, rect);
    CImNav destination(target, rect);
    if (!source.IsLocked() || !destination.IsLocked())
        return kErrOutOfMemory;
    error err = CopyNav(&destination, &source);
    // Set after the copy has succeeded, so a failed copy reports no updated area.
    if (!err)
        request.updated = rect;
    return err;
}
