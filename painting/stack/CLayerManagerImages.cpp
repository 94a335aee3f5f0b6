// Images into the current paint layer: replacing its cells, or painting over them.

#include <algorithm>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Core/fGammaTable.h"
#include "Fennik/Images/CImNav.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/layers/ImagePlacement.h"
#include "painting/stack/CLayerManager.h"

namespace {

constexpr int32_t kPaintBodyThickness = 60;

// Halves go away from zero: -2.5 becomes -3. A bare cast would pull the negative edges of an
// oversized picture toward zero.
int32_t Round(double v)
{
    return int32_t(v < 0 ? v - 0.5 : v + 0.5);
}

// The cell rectangle clipped to the map.
fCRect Clip(const fCRect& r, int32_t w, int32_t h)
{
    return fCRect(std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, w), std::min(r.bottom, h));
}

// The image part resampled onto the cell rectangle.
error ResampleInto(CPaintCellMap* map, const fCRect& cells, CImage* image, const fCRect& part)
{
    // No area is not an error. A 1000 by 1 picture fitted into 100 by 100 cells is a tenth of a
    // cell high, both its edges round to row 50, and the layer simply stays blank.
    if (cells.IsEmpty() || part.IsEmpty())
        return kNoErr;
    CPaintCellNav nav(map, cells);
    CImNav source(image, part);
    if (!source.IsLocked())
        return kErrOutOfMemory;
    const error err = CPaintCellMap::ResampleImage(nav, source);
    return err ? err : nav.HasFailed() ? kErrOutOfMemory : kNoErr;
}

} // namespace

// A layer without width or height also gives null with kNoErr. Callers return err as they get it,
// so having nothing to draw on counts as success and only an entry of another kind as a failure.
CLayer* CLayerManager::CurrentPaintLayer(error& err)
{
    err = kNoErr;
    if (mCurrent < 0 || mCurrent >= mLayers.GetCount())
        return nullptr;
    CLayer* layer = PaintLayer(mCurrent);
    if (!layer)
        err = kErrBadParam;
    else if (layer->GetWidth() <= 0 || layer->GetHeight() <= 0)
        return nullptr;
    return layer;
}

// Works in the order check, keep, notify, write, so the early returns leave the cells untouched.
// Records no undo step, unlike PaintImageIntoCurrentLayer.
error CLayerManager::ImportImageIntoCurrentLayer(CImage* image, int32_t mode, int32_t paintBody)
{
    error err;
    CLayer* layer = CurrentPaintLayer(err);
    if (!layer || !image)
        return err;
    const int32_t w = layer->GetWidth(), h = layer->GetHeight();
    CImNav whole(image);
    // WriteImageIntoLayer divides by the picture's width and height, so an empty picture has to
    // stop here.
    if (!whole.IsLocked() || whole.IsEmpty())
        return kErrOutOfMemory;
    CPaintCellMap* map = layer->GetCellMap();
    // A picture can fail part-way (a tile that cannot be made): the cells before it
    // are kept aside and put back, so a failed import leaves the layer as it was. A
    // layer without paint (the usual case) needs no copy: it is emptied again.
    bool painted = false;
    for (int32_t slot = 0; slot < map->GetTileCount() && !painted; ++slot)
        painted = map->PeekTile(slot) != nullptr;
    CPaintCellMap kept;
    if (painted && (err = kept.CopyFrom(*map)))
        return err;
    SendToInterfaceTarget(kMsgLayersChanging, this, 0);
    err = WriteImageIntoLayer(layer, image, whole, mode, paintBody);
    if (err) {
        if (painted)
            map->SwapTiles(kept);
        else
            map->DeleteTiles();
        return err;
    }
    map->DeleteEmptyTiles();
    layer->SetVisible(1);
    layer->AddRefreshRect(fCRect(0, 0, w, h));
    UpdateLayerGroups();
    return kNoErr;
}

// Takes one of three routes: the loaded paint pass, a plain copy when the sizes match, or a
// placement by mode. With matching sizes the mode is never looked at.
error CLayerManager::WriteImageIntoLayer(CLayer* layer, CImage* image, const CImNav& whole, int32_t mode,
                                         int32_t paintBody)
{
    const int32_t w = layer->GetWidth(), h = layer->GetHeight();
    const int32_t W = image->GetWidth(), H = image->GetHeight();
    CPaintCellMap* map = layer->GetCellMap();
    error err = kNoErr;
    bool loaded = false;
    if (W == w && H == h && paintBody) {
        // A layer without paint takes the picture as loaded paint in one pass.
        err = layer->LoadImageAsPaint(whole, kPaintBodyThickness);
        // kErrBadParam is taken as the layer declining this pass, and the copy below does the work
        // instead. Another error counts as loaded, which skips the other routes and carries it to
        // the return at the end.
        loaded = err != kErrBadParam;
        if (!loaded)
            err = kNoErr;
    }
    if (!loaded && W == w && H == h) {
        CPaintCellNav nav(map);
        err = CPaintCellMap::CopyImage(nav, whole);
        if (!err && nav.HasFailed())
            err = kErrOutOfMemory;
    } else if (!loaded) {
        {
            // Old paint would otherwise show in the margins that a fitted or centred picture
            // leaves. The inner block ends this nav before the placement opens its own on the same
            // map.
            CPaintCellNav nav(map);
            CPaintCellMap::FillCells(nav, CPaintCell{});
            if (nav.HasFailed())
                return kErrOutOfMemory;
        }
        const double rW = double(w) / W, rH = double(h) / H;
        const fCRect all(0, 0, W, H);
        switch (mode) {
        case 0:
            err = ResampleInto(map, fCRect(0, 0, w, h), image, all);
            break;
        case 1:
            err = rW <= rH ? ResampleInto(map, fCRect(0, Round((h - rW * H) / 2), w, Round((h + rW * H) / 2)),
                                          image, all)
                           : ResampleInto(map, fCRect(Round((w - rH * W) / 2), 0, Round((w + rH * W) / 2), h),
                                          image, all);
            break;
        case 2:
            // The larger ratio fills the layer; the image's middle part is taken.
            if (rW <= rH)
                err = ResampleInto(map,
                                   Clip(fCRect(Round((w - rH * W) / 2), 0, Round((w + rH * W) / 2), h), w, h),
                                   image, fCRect(Round((W - w / rH) / 2), 0, Round((W + w / rH) / 2), H));
            else
                err = ResampleInto(map,
                                   Clip(fCRect(0, Round((h - rW * H) / 2), w, Round((h + rW * H) / 2)), w, h),
                                   image, fCRect(0, Round((H - h / rW) / 2), W, Round((H + h / rW) / 2)));
            break;
        case 3: {
            // The two rectangles use the same offset with opposite signs, so after clipping they
            // have equal size and can be copied unscaled. A picture 300 wide on 100 cells gives
            // cells 0 to 100 and picture columns 100 to 200.
            const fCRect cells =
                Clip(fCRect(w / 2 - W / 2, h / 2 - H / 2, w / 2 - W / 2 + W, h / 2 - H / 2 + H), w, h);
            const fCRect part =
                Clip(fCRect(W / 2 - w / 2, H / 2 - h / 2, W / 2 - w / 2 + w, H / 2 - h / 2 + h), W, H);
            if (!cells.IsEmpty() && !part.IsEmpty()) {
                CPaintCellNav nav(map, cells);
                CImNav source(image, part);
                err = source.IsLocked() ? CPaintCellMap::CopyImage(nav, source) : kErrOutOfMemory;
                if (!err && nav.HasFailed())
                    err = kErrOutOfMemory;
            }
            break;
        }
        case 4: {
            CPaintCellNav nav(map);
            err = CPaintCellMap::TileImage(nav, whole, 4);
            if (!err && nav.HasFailed())
                err = kErrOutOfMemory;
            break;
        }
        default:
            break;
        }
    }
    if (err)
        return err;
    if (paintBody && !loaded)
        return layer->SetPaintThickness(kPaintBodyThickness);
    return kNoErr;
}

// Walks the layer's cells and maps each back to a picture position in 16.16 fixed point, so a step
// of 65536 is one picture pixel per cell. Placement, tiles and undo step all come before the first
// blended cell.
error CLayerManager::PaintImageIntoCurrentLayer(CImage* image, int32_t mode, const fCPoint& offset,
                                                float scale)
{
    error err;
    CLayer* layer = CurrentPaintLayer(err);
    if (!layer || !image)
        return err;
    const int32_t w = layer->GetWidth(), h = layer->GetHeight();
    CImNav source(image);
    if (!source.IsLocked() || source.IsEmpty())
        return kErrOutOfMemory;
    const int64_t W = source.mWidth, H = source.mHeight;
    const sImagePlacement placement =
        MakeImagePlacement(mode, source.mWidth, source.mHeight, w, h, offset, scale);
    if (!placement.valid)
        return kNoErr;
    const int64_t stepX = placement.stepX, stepY = placement.stepY;
    int64_t originX = placement.originX, originY = placement.originY;
    const bool repeat = mode == 4;
    if (repeat) {
        // The remainder keeps the sign in C++, so a start at -250 pixels on a picture 100 wide
        // gives -50, then 50 after the addition. The loops below take one remainder each and need
        // a start that is not negative.
        originX = ((originX % (W << 16)) + (W << 16)) % (W << 16);
        originY = ((originY % (H << 16)) + (H << 16)) % (H << 16);
    }

    CPaintCellMap* map = layer->GetCellMap();
    // Every tile the picture can reach is made before the undo step and the first
    // cell: a tile that cannot be had leaves the layer as it was (the tiles made for
    // it are blank and go again), and once they are all there no write can fail.
    const auto reach = [repeat](int64_t origin, int64_t step, int32_t cells, int64_t side, int32_t& first,
                                int32_t& last) {
        // Without repeat the range starts crossed, so when no cell reaches the picture last stays
        // -1 and the tile loops do not run.
        first = repeat ? 0 : cells;
        last = repeat ? cells - 1 : -1;
        for (int32_t i = 0; i < cells && !repeat; ++i) {
            const int64_t at = (origin + step * i) >> 16;
            // Pixel -1 counts because such a cell still blends with pixel 0, its right or lower
            // neighbour. The shift rounds down, so a position of -0.25 gives -1.
            if (at >= -1 && at <= side - 1) {
                first = std::min(first, i);
                last = std::max(last, i);
            }
        }
    };
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    reach(originX, stepX, w, W, left, right);
    reach(originY, stepY, h, H, top, bottom);
    constexpr int32_t kShift = CPaintCellMap::kTileShift;
    const int32_t tilesPerRow = map->GetTilesPerRow();
    for (int32_t ty = top >> kShift; ty <= bottom >> kShift; ++ty)
        for (int32_t tx = left >> kShift; tx <= right >> kShift; ++tx)
            if (!map->GetTile(ty * tilesPerRow + tx, 0)) {
                map->DeleteEmptyTiles();
                return kErrOutOfMemory;
            }
    // The step has to hold the cells as they were, so it is recorded before any blending.
    if ((err = RecordPaintStep(layer, mCurrent, fCRect(0, 0, mCanvasSize.x, mCanvasSize.y)))) {
        map->DeleteEmptyTiles();
        return err;
    }

    CPaintCellNav nav(map);
    for (int32_t y = 0; y < h; ++y) {
        int64_t py = originY + stepY * y;
        if (repeat)
            py %= H << 16;
        const int64_t iy = py >> 16;
        // The next 8 bits are the fraction in 256ths: position 3.25 is 212992, giving pixel 3 and
        // fraction 64.
        const uint32_t fy = uint32_t(py >> 8) & 0xFF;
        nav.MoveTo(0, y);
        // Each pass must take exactly one NextCell, skipped cells included, or the rest of the row
        // shifts.
        for (int32_t x = 0; x < w; ++x) {
            int64_t px = originX + stepX * x;
            if (repeat)
                px %= W << 16;
            const int64_t ix = px >> 16;
            const uint32_t fx = uint32_t(px >> 8) & 0xFF;
            // Neighbours outside the image count as absent (not when repeating).
            const auto inside = [&](int64_t cx, int64_t cy) {
                return cx >= 0 && cx < W && cy >= 0 && cy < H;
            };
            const auto pixel = [&](int64_t cx, int64_t cy) {
                if (repeat) {
                    // ix + 1 can equal W; wrapping it to 0 blends the last column with the first
                    // across the seam.
                    cx %= W;
                    cy %= H;
                }
                return source.Row(int32_t(cy))[cx];
            };
            const bool l = repeat || inside(ix, iy) || inside(ix, iy + 1);
            const bool r = repeat || inside(ix + 1, iy) || inside(ix + 1, iy + 1);
            const bool t = repeat || inside(ix, iy) || inside(ix + 1, iy);
            const bool b = repeat || inside(ix, iy + 1) || inside(ix + 1, iy + 1);
            if (!(l && t) && !(r && b) && !(l && b) && !(r && t)) {
                nav.NextCell(1);
                continue;
            }
            // Missing columns or rows repeat their neighbour; the alpha then takes
            // only the part of the cell that lies inside.
            const int64_t x0 = l ? ix : ix + 1, x1 = r ? ix + 1 : ix;
            const int64_t y0 = t ? iy : iy + 1, y1 = b ? iy + 1 : iy;
            CPixel sample =
                BilinearPixelAlpha(pixel(x0, y0), pixel(x1, y0), pixel(x0, y1), pixel(x1, y1), fx, fy);
            // Coverage in 256ths. With the left column missing, fx 192 gives 193, about three
            // quarters. The axes multiply: a missing lower row with fy 64 then gives 193 * 192 /
            // 256 = 144. Adding 1 lets fx 255 reach the full 256.
            uint32_t part = 256;
            if (!l)
                part = part * (fx + 1) / 256;
            else if (!r)
                part = part * (256 - fx) / 256;
            if (!t)
                part = part * (fy + 1) / 256;
            else if (!b)
                part = part * (256 - fy) / 256;
            if (part < 256)
                sample = CPixel((uint32_t(sample) & 0x00FFFFFFu) | ((sample.GetAlpha() * part / 256) << 24));
            const uint32_t alpha = sample.GetAlpha();
            CPaintCell* cell = nav.NextCell(alpha == 0 ? 1 : 0);
            if (!cell || alpha == 0)
                continue;
            CPixel colour = cell->colour;
            BlendPixelOverGamma(colour, sample, gGammaTable);
            cell->colour = colour;
            cell->wetness = 0xFFFF;
            // Old paint gives way by the coverage: alpha 128 halves its thickness. The new paint's
            // body comes from SetPaintThickness after the loop.
            cell->thickness = uint16_t(cell->thickness * (256 - alpha) / 256);
            cell->shine = uint8_t(cell->shine * (256 - alpha) / 256);
            cell->finish = uint8_t(cell->finish * (256 - alpha) / 256);
        }
    }
    // The nav lets go of the map before tiles are deleted from it.
    nav.Release();
    map->DeleteEmptyTiles();
    if ((err = layer->SetPaintThickness(kPaintBodyThickness)))
        return err;
    layer->SetVisible(1);
    layer->AddRefreshRect(fCRect(0, 0, w, h));
    UpdateLayerGroups();
    return kNoErr;
}
