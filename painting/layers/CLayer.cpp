/*
 * Keeps a layer's paint as cells in tiles that may be absent, and fills, wets, measures and
 * composites them over the paper colour. Paper settings come in by message: HandleMessage passes
 * them to ExchangePaperInfo, and ApplyCanvasInfo turns them into grain values and a grain map.
 * SetPaintThickness and LoadImageAsPaint then read that map through CGrainRelief to give opaque
 * paint its relief. Both split the work by whole tile rows, so that no two workers write the same
 * tile. The grain image is owned by the layer unless it is pooled, a rule that SetGrainImage,
 * CopyFrom and DeleteGrainImage share.
 */
#include "painting/layers/CLayer.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Core/CWorkerPool.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fGammaTable.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/ImageUtilities.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/layers/CCanvasInfo.h"
#include "painting/layers/LayerBlendKernels.h"

namespace {

// A cell is opaque enough to count as fully covered at this alpha.
constexpr uint32_t kOpaqueAlpha = 253;
// The shine of fully covering paint. LoadCell scales it for thinner cover: alpha 128 gives 128 *
// 250 / 256 = 125.
constexpr uint8_t kLoadedShine = 250;

// Calls visit (cell, x) for every cell of every present tile of row y.
template <typename Visit>
void ForPresentCells(CPaintCellNav& nav, int32_t y, int32_t width, Visit&& visit)
{
    // Absent tiles arrive as spans with null cells and are passed over, so visiting a row adds no
    // tiles. The row is relative to the navigator's own area, which matters for the bands in
    // SetPaintThickness.
    nav.MoveTo(0, y);
    nav.ReadSpans(width, [&](const CPaintCell* cells, int32_t i, int32_t n) {
        if (!cells)
            return;
        // The spans point at the map's own cells, so what visit writes lands directly in the
        // layer.
        CPaintCell* writable = const_cast<CPaintCell*>(cells);
        for (int32_t k = 0; k < n; ++k)
            visit(writable[k], i + k);
    });
}

// The grain's relief under opaque paint: the thickness of loaded paint at least
// minimum thick over the grain, per cell, the grain stepped as the layer's values say.
class CGrainRelief
{
public:
    // The grain must be locked and not empty, since its size is a divisor below, and it must
    // outlive this object, which keeps a reference to it. After construction the tables are only
    // read, so several workers can share one relief.
    CGrainRelief(const CImNav8& grain, float value2, float value4, int32_t minimum, int32_t width)
        : mGrain(grain), mDepth(RoundHalfAway(value2 * 512.0f)), mStep(GrainStep(value4)),
          mWidth(grain.mWidth), mHeight(grain.mHeight), mColumns(size_t(width) * 3)
    {
        // For a positive depth the brightest grain pixel becomes the level that gets exactly the
        // minimum, and darker ones get more. With value2 0.5 the depth is 256; for a brightest
        // pixel of 200 and a minimum of 10 the base is 210, so grain 200 yields 10 and grain 50
        // yields 160. For a negative depth the reference stays 0 and the base is the minimum.
        int32_t reference = 0;
        if (mDepth >= 0)
            for (int32_t y = 0; y < mHeight; ++y)
                for (int32_t x = 0; x < mWidth; ++x)
                    reference = std::max<int32_t>(reference, grain.Row(y)[x]);
        // In 64 bits: depth comes from the paper's settings, which a document carries.
        mBase = int64_t(minimum) + ((int64_t(mDepth) * reference) >> 8);
        // The grain column of each x, its neighbour and the weight between them.
        for (int32_t x = 0; x < width; ++x) {
            // Positions are 16.16 fixed point and wrap at the grain's width, so the grain repeats.
            // With a step of 1.5 and a width of 4, x = 3 lands on 4.5, which wraps to 0.5: column
            // 0, neighbour 1, weight 128 of 256.
            const int64_t px = (int64_t(x) * mStep) % (int64_t(mWidth) << 16);
            const int32_t gx = int32_t(px >> 16);
            mColumns[size_t(x) * 3] = gx;
            mColumns[size_t(x) * 3 + 1] = gx + 1 < mWidth ? gx + 1 : 0;
            mColumns[size_t(x) * 3 + 2] = int32_t(px >> 8) & 0xFF;
        }
    }

    // The grain rows and weight of canvas row y.
    struct sRow
    {
        const uint8_t* row0;
        const uint8_t* row1;
        int32_t fy;
    };
    sRow Row(int32_t y) const
    {
        // The same stepping and wrapping as for the columns, worked out once per canvas row. The
        // last grain row blends into row 0, so the repeats join without a step.
        const int64_t py = (int64_t(y) * mStep) % (int64_t(mHeight) << 16);
        const int32_t gy = int32_t(py >> 16);
        return {mGrain.Row(gy), mGrain.Row(gy + 1 < mHeight ? gy + 1 : 0), int32_t(py >> 8) & 0xFF};
    }
    uint16_t Thickness(const sRow& row, int32_t x) const
    {
        const int32_t* column = &mColumns[size_t(x) * 3];
        const int32_t gx = column[0], gx1 = column[1], fx = column[2];
        // Blends along both rows, then between them, with weights out of 256: values 100 and 200
        // at weight 128 give 150.
        const int32_t upper = row.row0[gx] + (((row.row0[gx1] - row.row0[gx]) * fx) >> 8);
        const int32_t lower = row.row1[gx] + (((row.row1[gx1] - row.row1[gx]) * fx) >> 8);
        int32_t v = upper + (((lower - upper) * row.fy) >> 8);
        // A negative depth turns the grain over, so bright grain gets the thicker paint and a
        // value of 255 gets the minimum.
        if (mDepth < 0)
            v = 255 - v;
        return uint16_t(mBase - ((int64_t(mDepth) * v) >> 8));
    }

private:
    const CImNav8& mGrain;
    int32_t mDepth;
    // Grain pixels per canvas pixel in 16.16 fixed point, from GrainStep; 65536 is one to one.
    int64_t mStep;
    int32_t mWidth;
    int32_t mHeight;
    int64_t mBase = 0;
    // Three entries for each x: grain column, right-hand neighbour and blend weight.
    std::vector<int32_t> mColumns;
};

// Loaded paint on a cell without the grain's relief: thicker than minimum where it
// covers, its shine by its cover, wet.
inline void LoadCell(CPaintCell& cell, int32_t minimum)
{
    const uint32_t alpha = cell.colour.GetAlpha();
    if (alpha < kOpaqueAlpha) {
        // Partly covering paint keeps its thickness; just its shine follows the alpha.
        cell.shine = uint8_t(alpha * kLoadedShine / 256);
    } else {
        cell.thickness = uint16_t(std::max<int32_t>(cell.thickness, minimum));
        cell.shine = kLoadedShine;
    }
    // Applies at any alpha, so blank cells inside a present tile become wet too.
    cell.wetness = 0xFFFF;
    cell.finish = 0;
}

} // namespace

// Turns the grain value into the step that CGrainRelief uses, with f as the enlargement of the
// grain. A value of 0 gives f = 0.5 and a step of 131072, 0.5 gives 1 and 65536, and 1 gives 4 and
// 16384. The two branches meet at 0.5, so the size does not jump there.
int32_t GrainStep(float grainValue4)
{
    const float g = grainValue4 * grainValue4;
    const float f = g < 0.25f ? 2.0f * g + 0.5f : ((g - 0.25f) / 0.75f) * 3.0f + 1.0f;
    return RoundHalfAway(65536.0f / f);
}

CLayer::CLayer()
{
    mKind = kLayerKindPaint;
    mBlendMode = 0;
    mVisible = 1;
}

CLayer::~CLayer()
{
    DeleteGrainImage();
}

// An unpooled image belongs to this layer and is deleted, after ForgetGrainImage has been told
// while the pointer is still valid. A pooled one is just let go. The pointer ends up null either
// way, so a second call does nothing.
void CLayer::DeleteGrainImage()
{
    if (mGrainImage && !mGrainImage->GetPooled()) {
        ForgetGrainImage(mGrainImage);
        delete mGrainImage;
    }
    mGrainImage = nullptr;
}

error CLayer::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform)
{
    // The sender of this message has to be a CCanvasInfo, as the cast does not check it.
    if (id == kMsgPaperSettings)
        return ExchangePaperInfo(static_cast<CCanvasInfo*>(sender), perform);
    return CLayerBase::HandleMessage(id, sender, arg, perform);
}

error CLayer::ResizeCells(const sResizeRequest& request)
{
    return mCells.Resize(request);
}

error CLayer::SetSize(int32_t width, int32_t height)
{
    if (error err = mCells.SetSize(width, height))
        return err;
    // The preview image takes its size from the shared preview settings, not from the cells. When
    // either side is below 1 it keeps the size it had.
    const fCPoint& preview = gLayerPreviewSettings.previewSize;
    if (preview.x >= 1 && preview.y >= 1)
        return SetImageSize(preview.x, preview.y);
    return kNoErr;
}

error CLayer::SetImageSize(int32_t width, int32_t height)
{
    if (error err = mImage.SetSize(width, height))
        return err;
    RefreshAll();
    return kNoErr;
}

error CLayer::CopyFrom(CLayerBase* base)
{
    if (GetKind() != kLayerKindPaint || !base || base->GetKind() != GetKind())
        return kErrBadParam;
    CLayer* other = static_cast<CLayer*>(base);
    // Sizing comes first, so a failure here leaves the paper values, grain and cells of this layer
    // uncopied.
    if (error err = SetSize(other->GetWidth(), other->GetHeight()))
        return err;
    mPaperColour = other->mPaperColour;
    mGrainValue1 = other->mGrainValue1;
    mGrainValue2 = other->mGrainValue2;
    mGrainValue3 = other->mGrainValue3;
    mGrainValue4 = other->mGrainValue4;
    mGrainValue5 = other->mGrainValue5;
    mOpacity = other->mOpacity;
    mPaperOpacity = other->mPaperOpacity;
    mBlendMode = other->mBlendMode;
    mVisible = other->mVisible;
    mPaperShown = other->mPaperShown;
    mHeightCombine = other->mHeightCombine;
    CImage8* grain = other->mGrainImage;
    if (!grain) {
        DeleteGrainImage();
    } else if (grain != mGrainImage) {
        // This may hand the image to the document, so whether it is pooled can be judged only
        // after the call.
        SetGrainImage(grain);
        if (!grain->GetPooled()) {
            // No pool took the image (no document around): two layers owning one
            // image would both delete it, so this layer keeps a copy of its own.
            CImage8* copy = new CImage8;
            error err = copy ? copy->SetSize(grain->GetWidth(), grain->GetHeight()) : kErrOutOfMemory;
            if (!err) {
                CImNav8 target(copy);
                CImNav8 source(grain);
                err = CopyNav(&target, &source);
            }
            // The pointer still names the other layer's image. It is cleared before the error
            // exit, or this layer would later delete an image it does not own.
            mGrainImage = nullptr;
            if (err) {
                delete copy;
                return err;
            }
            mGrainImage = copy;
        }
    }
    // The settings and the grain have already been taken over by now, and a failure here does not
    // restore them.
    if (error err = mCells.CopyFrom(other->mCells))
        return err;
    RefreshAll();
    return RenderImageAll(float(GetWidth()), float(GetHeight()));
}

void CLayer::SetPaperColour(const CPixel& colour)
{
    mPaperColour = colour;
    // Flags the change without drawing; SetPaperOpacity does the same.
    gLayerPreviewSettings.layersChanged = 1;
}

void CLayer::SetPaperOpacity(float opacity)
{
    mPaperOpacity = LayerFraction(opacity);
    gLayerPreviewSettings.layersChanged = 1;
}

void CLayer::SetGrainImage(CImage8* image)
{
    // Setting the current image again must stop here, because DeleteGrainImage would free the very
    // image about to be stored.
    if (image == mGrainImage)
        return;
    DeleteGrainImage();
    mGrainImage = image;
    // An unpooled image is offered to the document, which may pool it. If it stays unpooled, this
    // layer owns it and deletes it later.
    if (image && !image->GetPooled())
        SendToDocumentTarget(kMsgAdoptGrainImage, this, MessageArg(image));
}

error CLayer::ClearCells()
{
    mCells.DeleteTiles();
    return RenderImageAll(float(GetWidth()), float(GetHeight()));
}

error CLayer::TrimCells()
{
    mCells.DeleteEmptyTiles();
    return RenderImageAll(float(GetWidth()), float(GetHeight()));
}

error CLayer::DryCells()
{
    CPaintCellNav nav(&mCells);
    for (int32_t y = 0; y < GetHeight(); ++y)
        ForPresentCells(nav, y, GetWidth(), [](CPaintCell& cell, int32_t) { cell.wetness = 0; });
    return kNoErr;
}

error CLayer::WetCells()
{
    CPaintCellNav nav(&mCells);
    for (int32_t y = 0; y < GetHeight(); ++y)
        ForPresentCells(nav, y, GetWidth(), [](CPaintCell& cell, int32_t) {
            // Blank cells keep their wetness, unlike in LoadCell, which wets them as well.
            if (!cell.IsBlank())
                cell.wetness = 0xFFFF;
        });
    return kNoErr;
}

// Without a usable grain, each present cell goes through LoadCell. With one, the layer must first
// prove opaque everywhere; a single absent tile or thin cell ends the call with nothing changed
// and no error.
error CLayer::SetPaintThickness(int32_t minimum)
{
    const int32_t width = GetWidth();
    const int32_t height = GetHeight();
    if (width <= 0 || height <= 0)
        return kNoErr;
    // Bands of whole tile rows on the worker pool, each through a navigator of its
    // own; every cell's result depends on that cell alone.
    constexpr int32_t kShift = CPaintCellMap::kTileShift;
    // Rounds up to whole tile rows; a height that is an exact multiple of the tile size gets no
    // extra row.
    const int32_t tileRows = ((height - 1) >> kShift) + 1;
    auto forBands = [&](auto&& band) {
        ParallelRows(tileRows, [&](int32_t begin, int32_t end) {
            const int32_t top = begin << kShift, bottom = std::min(end << kShift, height);
            // The navigator covers just this band, so its rows count from 0 at top. Cells are
            // therefore addressed by y - top, while the grain is looked up by the canvas row y.
            CPaintCellNav nav(&mCells, fCRect(0, top, width, bottom));
            band(nav, top, bottom);
        });
    };

    if (mGrainImage) {
        // Opaque: every cell present and covered.
        std::atomic<bool> opaque{true};
        forBands([&](CPaintCellNav& nav, int32_t top, int32_t bottom) {
            bool covered = true;
            // The shared flag lets the other bands stop early once one has found a gap. The order
            // of that read does not matter, since the verdict is taken after ParallelRows has
            // returned.
            for (int32_t y = top; y < bottom && covered && opaque.load(std::memory_order_relaxed); ++y) {
                nav.MoveTo(0, y - top);
                nav.ReadSpans(width, [&](const CPaintCell* cells, int32_t, int32_t n) {
                    // A null span is an absent tile and counts as uncovered.
                    for (int32_t k = 0; covered && k < n; ++k)
                        covered = cells && cells[k].colour.GetAlpha() >= kOpaqueAlpha;
                    covered = covered && cells;
                });
            }
            if (!covered)
                opaque = false;
        });
        if (!opaque)
            return kNoErr;
        CImNav8 grain(mGrainImage);
        if (grain.IsLocked() && !grain.IsEmpty()) {
            const CGrainRelief relief(grain, mGrainValue2, mGrainValue4, minimum, width);
            forBands([&](CPaintCellNav& nav, int32_t top, int32_t bottom) {
                for (int32_t y = top; y < bottom; ++y) {
                    const CGrainRelief::sRow row = relief.Row(y);
                    ForPresentCells(nav, y - top, width, [&](CPaintCell& cell, int32_t x) {
                        // Paint that is already thicker stays as it is, so repeating the call with
                        // the same values changes no thickness.
                        cell.thickness = std::max(cell.thickness, relief.Thickness(row, x));
                        cell.shine = kLoadedShine;
                        cell.wetness = 0xFFFF;
                        cell.finish = 0;
                    });
                }
            });
            return kNoErr;
        }
    }

    forBands([&](CPaintCellNav& nav, int32_t top, int32_t bottom) {
        for (int32_t y = top; y < bottom; ++y)
            ForPresentCells(nav, y - top, width,
                            [minimum](CPaintCell& cell, int32_t) { LoadCell(cell, minimum); });
    });
    return kNoErr;
}

error CLayer::LoadImageAsPaint(const CImNav& image, int32_t minimum)
{
    const int32_t width = GetWidth();
    const int32_t height = GetHeight();
    if (!image.IsLocked() || image.mWidth != width || image.mHeight != height || width <= 0 || height <= 0)
        return kErrBadParam;
    // The layer must hold no tiles yet, because the loop below writes a tile's cells from its
    // first covered pixel on and counts on those before it being blank.
    for (int32_t slot = 0; slot < mCells.GetTileCount(); ++slot)
        if (mCells.PeekTile(slot))
            return kErrBadParam;
    // The grain's relief counts only under a picture opaque everywhere.
    CImNav8 grainNav(mGrainImage);
    const bool grain = mGrainImage && grainNav.IsLocked() && !grainNav.IsEmpty();
    std::atomic<bool> opaque{true};
    if (mGrainImage)
        ParallelRows(
            height,
            [&](int32_t begin, int32_t end) {
                for (int32_t y = begin; y < end && opaque.load(std::memory_order_relaxed); ++y) {
                    const CPixel* row = image.Row(y);
                    for (int32_t x = 0; x < width; ++x)
                        if (row[x].GetAlpha() < kOpaqueAlpha) {
                            // The break leaves this row; the loop conditions then end the rows
                            // still to come, in this and the other workers.
                            opaque = false;
                            break;
                        }
                }
            },
            MinRowsForWidth(width));
    // With a grain under a picture not opaque everywhere the paint is the picture's
    // colour alone; with the grain under an opaque one it follows the relief.
    const bool colourOnly = mGrainImage && !opaque;
    std::unique_ptr<CGrainRelief> relief;
    // Built once before the workers start and then shared by them read-only.
    if (grain && opaque)
        relief = std::make_unique<CGrainRelief>(grainNav, mGrainValue2, mGrainValue4, minimum, width);

    // Tile by tile, each written once. As the cell-by-cell copy did, a tile is made
    // by its first pixel (row by row) with any cover; the pixels before it in the
    // tile stay empty cells, which the loading then wets as any cell of a tile.
    constexpr int32_t kShift = CPaintCellMap::kTileShift, kSize = CPaintCellMap::kTileSize;
    const int32_t tilesPerRow = mCells.GetTilesPerRow();
    const int32_t tileRows = ((height - 1) >> kShift) + 1, tileColumns = ((width - 1) >> kShift) + 1;
    std::atomic<bool> failed{false};
    ParallelRows(tileRows, [&](int32_t begin, int32_t end) {
        for (int32_t ty = begin; ty < end; ++ty) {
            const int32_t top = ty << kShift, bottom = std::min(top + kSize, height);
            for (int32_t tx = 0; tx < tileColumns; ++tx) {
                const int32_t left = tx << kShift, right = std::min(left + kSize, width);
                // The first covered pixel, as (row, column) in the tile.
                int32_t firstY = bottom, firstX = right;
                // firstY stays at bottom while nothing is found, which doubles as the stop
                // condition and as the mark of an empty tile.
                for (int32_t y = top; y < bottom && firstY == bottom; ++y) {
                    const CPixel* row = image.Row(y);
                    for (int32_t x = left; x < right; ++x)
                        if (row[x].GetAlpha() != 0) {
                            firstY = y;
                            firstX = x;
                            break;
                        }
                }
                // A tile with no cover at all is never asked for, so transparent areas of the
                // picture add no tiles.
                if (firstY == bottom)
                    continue;
                CPaintCellMap::CPaintCellTile* tile = mCells.GetTile((ty * tilesPerRow) + tx, 0);
                if (!tile || !tile->GetCells()) {
                    // The flag is shared and the loop goes on, so tiles that could be made are
                    // still filled and stay in the layer although the call then reports an error.
                    failed = true;
                    continue;
                }
                CPaintCell* cells = tile->GetCells();
                for (int32_t y = top; y < bottom; ++y) {
                    const CPixel* row = image.Row(y);
                    CPaintCell* out = cells + ptrdiff_t(y - top) * kSize;
                    // With the first covered pixel at row 5, column 9 of a tile, rows 0 to 4 copy
                    // nothing, row 5 starts at column 9 and later rows start at the left edge.
                    const int32_t from = y < firstY ? right : y == firstY ? firstX : left;
                    for (int32_t x = from; x < right; ++x)
                        out[x - left] = CPaintCell{row[x], 0, 0, 0, 0};
                    // The cells keep zero thickness, shine and wetness, as they were written just
                    // above.
                    if (colourOnly)
                        continue;
                    if (relief) {
                        const CGrainRelief::sRow grainRow = relief->Row(y);
                        // A relief exists only under a picture opaque everywhere, so no blank
                        // cells can be among these.
                        for (int32_t x = left; x < right; ++x) {
                            CPaintCell& cell = out[x - left];
                            cell.thickness = std::max(cell.thickness, relief->Thickness(grainRow, x));
                            cell.shine = kLoadedShine;
                            cell.wetness = 0xFFFF;
                            cell.finish = 0;
                        }
                    } else {
                        for (int32_t x = left; x < right; ++x)
                            LoadCell(out[x - left], minimum);
                    }
                }
            }
        }
    });
    return failed ? kErrOutOfMemory : kNoErr;
}

// Makes two passes: the first finds the box around the covered cells, the second copies their
// alpha into it. The caller owns the result and gets in origin the layer position of its pixel (0,
// 0). With cover from x = 10 to 19 and a margin of 2, origin.x is 8, the width is 14, and cell 10
// lands in column 2. Without cover the result is null and origin is left alone.
CImage8* CLayer::MakeAlphaImage(int32_t margin, fCPoint& origin)
{
    const int32_t width = GetWidth();
    const int32_t height = GetHeight();
    int32_t minX = width, minY = height, maxX = -1, maxY = -1;
    CPaintCellNav nav(&mCells);
    for (int32_t y = 0; y < height; ++y)
        ForPresentCells(nav, y, width, [&](CPaintCell& cell, int32_t x) {
            if (cell.colour.GetAlpha() == 0)
                return;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        });
    if (maxX < 0)
        return nullptr;
    origin = fCPoint(minX - margin, minY - margin);
    CImage8* image = new CImage8;
    if (!image)
        return nullptr;
    // Computed in 64 bits, so a large margin cannot overflow before the range check. A negative
    // margin shrinks the box and is refused once nothing remains.
    const int64_t w = int64_t(maxX) - minX + 1 + 2 * int64_t(margin);
    const int64_t h = int64_t(maxY) - minY + 1 + 2 * int64_t(margin);
    if (w < 1 || h < 1 || w > INT32_MAX || h > INT32_MAX || image->SetSize(int32_t(w), int32_t(h))) {
        delete image;
        return nullptr;
    }
    CImNav8 pixels(image);
    if (!pixels.IsLocked() || pixels.IsEmpty()) {
        delete image;
        return nullptr;
    }
    for (int32_t y = minY; y <= maxY; ++y)
        ForPresentCells(nav, y, width, [&](CPaintCell& cell, int32_t x) {
            const int64_t px = int64_t(x) - minX + margin, py = int64_t(y) - minY + margin;
            // With a negative margin the outer covered cells fall outside the image: at -1, the
            // cell at minX would land in column -1.
            if (cell.colour.GetAlpha() != 0 && px >= 0 && py >= 0 && px < w && py < h)
                pixels.Row(int32_t(py))[px] = uint8_t(cell.colour.GetAlpha());
        });
    return image;
}

CPixel CLayer::ScaledPaperColour() const
{
    // The added 1 makes full opacity 256, the same full scale that CompositeRow uses for its own
    // factor; 0.5 gives 128 + 1 = 129.
    return ScalePixelAlpha(mPaperColour, uint32_t(RoundHalfAway(mPaperOpacity * 255.0f)) + 1u);
}

// Draws one row of paper and paint into destination, which must hold at least the layer's width in
// pixels. A hidden layer, a zero opacity or a row outside the layer leaves it untouched.
void CLayer::CompositeRow(float factor, uint32_t k, int32_t y, CPixel* destination)
{
    if (GetKind() != kLayerKindPaint || !destination)
        return;
    const int32_t a = RoundHalfAway(mOpacity * 256.0f * factor);
    if (a == 0 || !IsVisible() || !IsShownInTree() || GetTreeOpacity() == 0.0f)
        return;
    if (y < 0 || y >= GetHeight())
        return;
    ::SetBlendMode(GetBlendMode(), 2);
    const CPixel paper = ScaledPaperColour();
    const int32_t width = GetWidth();
    const bool dissolve = GetBlendMode() == kBlendModeDissolve;
    CPaintCellNav nav(&mCells);
    nav.MoveTo(0, y);
    nav.ReadSpans(width, [&](const CPaintCell* cells, int32_t i, int32_t n) {
        for (int32_t j = 0; j < n; ++j) {
            // Starts from the paper, lays the cell's colour over it, and only then applies the
            // layer's opacity to both together. Where a tile is absent, the paper alone is drawn.
            CPixel c = paper;
            if (cells)
                BlendPixelOverGamma(c, cells[j].colour, gGammaTable);
            c = ScalePixelAlpha(c, uint32_t(a));
            if (c.GetAlpha() == 0)
                continue;
            const int32_t x = i + j;
            // The seed travels through a global, so it has to be set before the blend of each
            // pixel.
            if (dissolve)
                gBlendDissolveSeed = DissolveSeed(x, y, width, k);
            BlendPixelWithCurrentMode(destination[x], destination[x], c, gGammaTable);
        }
    });
}

void CLayer::AddRefreshRect(const fCRect& rect)
{
    // An empty rectangle is replaced rather than joined, so its coordinates cannot stretch the
    // area.
    if (!mRefreshRect.IsEmpty())
        mRefreshRect.Union(rect);
    else
        mRefreshRect = rect;
}

error CLayer::ApplyCanvasInfo(const CCanvasInfo& info)
{
    // A paper file's values are outside bytes: they are held as any value set is.
    SetGrainValue4(info.grainValue4);
    // Setting a colour flags the layers as changed, so an equal one is passed over; the opacity
    // below is treated alike.
    if (uint32_t(mPaperColour) != uint32_t(info.paperColour))
        SetPaperColour(info.paperColour);
    SetGrainValue1(info.grainValue1);
    SetGrainValue3(info.grainValue3);
    SetGrainValue5(info.grainValue5);
    SetGrainValue2(info.grainValue2);
    const float opacity = float(info.paperOpacity) / 255.0f;
    if (mPaperOpacity != opacity)
        SetPaperOpacity(opacity);
    // The map is a new image that passes to the layer. When none can be made, the layer keeps the
    // grain it had.
    if (CImage8* grain = info.MakeGrainMap()) {
        // A shared grain stays out of the document's pool while the layer takes it.
        const int32_t pooled = grain->GetPooled();
        if (info.shareGrain)
            grain->SetPooled(1);
        SetGrainImage(grain);
        if (info.shareGrain)
            grain->SetPooled(pooled);
    }
    // The name comes last, so an error here is returned with the other values already in force.
    return mPaperName.Assign(info.paperName);
}

// Works in both directions: with perform zero the layer's values are copied out to info, otherwise
// info is applied, the preview is rendered and the document is asked to draw the canvas. A null
// info is accepted and does nothing.
error CLayer::ExchangePaperInfo(CCanvasInfo* info, int32_t perform)
{
    if (!info)
        return kNoErr;
    if (!perform) {
        info->grainValue4 = mGrainValue4;
        info->paperColour = mPaperColour;
        info->grainValue1 = mGrainValue1;
        info->grainValue3 = mGrainValue3;
        info->grainValue5 = mGrainValue5;
        info->grainValue2 = mGrainValue2;
        info->paperOpacity = RoundHalfAway(mPaperOpacity * 255.0f);
        // The image is lent, not copied, so info must not be used for its grain after this layer
        // has dropped it.
        info->grainImage = mGrainImage;
        return info->paperName.Assign(mPaperName);
    }
    if (error err = ApplyCanvasInfo(*info))
        return err;
    RenderImageAll(float(GetWidth()), float(GetHeight()));
    return SendToDocumentTarget(kMsgRenderCanvas, this, 0);
}
