/*
 * Fills, recolours, copies, resamples and blends paint cells, and brings images into them. The
 * operations on navigators go row by row and make a tile only where a write needs one. The two
 * scaling operations first build an sAxisTable for each direction, then either mix four source
 * values per target cell or, once a direction shrinks to half or less, average whole boxes through
 * BoxAverage. A tile that cannot be made does not stop the work: the image copy returns an error
 * for it, while the other navigator operations leave it to the caller to ask HasFailed().
 */
#include "painting/cells/PaintCellOperations.h"

#include <algorithm>
#include <atomic>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Core/CWorkerPool.h"
#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Images/CImNav.h"
#include "painting/cells/CPaintCellNav.h"

namespace {

// Row y of the navigator into cells; cells of absent tiles read as empty.
void ReadCellRow(CPaintCellNav& nav, int32_t y, CPaintCell* out)
{
    // ReadSpans starts at the navigator's current position, so the row has to be set first. It
    // covers the full width, so out must hold GetWidth() cells.
    nav.MoveTo(0, y);
    nav.ReadSpans(nav.GetWidth(), [out](const CPaintCell* cells, int32_t x, int32_t n) {
        if (cells)
            std::copy_n(cells, n, out + x);
        else
            std::fill_n(out + x, n, CPaintCell{});
    });
}

// Writes count cells into row y as SetCell would, one tile span at a time.
void WriteCellRow(CPaintCellNav& nav, int32_t y, const CPaintCell* cells, int32_t count)
{
    // Cells of the row beyond count keep what they hold. An unpainted cell still overwrites one in
    // an existing tile; it only never causes a tile to be made.
    nav.MoveTo(0, y);
    nav.WriteSpans(
        count, [cells](int32_t i) { return cells[i].CarriesPaint(); },
        [cells](CPaintCell* to, int32_t i, int32_t n) { std::copy_n(cells + i, n, to); });
}

// The resampling grid of one direction, 16.16 fixed point. Shrinking by 2 or
// more takes box averages; otherwise each target position samples between two
// source positions, centred on the cells.
struct sResampleAxis
{
    // Source cells per target cell: 50 cells made into 100 give 0x8000, 100 made into 50 give
    // 0x20000. The target size must not be 0, which the callers rule out beforehand.
    int64_t ratio = 0;
    int64_t offset = 0;

    sResampleAxis(int32_t sourceSize, int32_t targetSize)
    {
        ratio = (int64_t(sourceSize) << 16) / targetSize;
        // Equal sizes give ratio 0x10000 and offset 0, so each target position falls exactly on
        // its own source cell with weight 0. At ratio 0x8000 both branches give 0x8000, so the
        // offset does not jump where they meet.
        offset = ratio > 0x7FFF ? 0x10000 - ratio : 0x8000;
    }
    bool IsBilinear() const { return ratio <= 0x1FFFF; }
};

// Where target position i samples: the two source indexes and the weight of the
// second. A position before the first source cell takes the first cell twice, one
// at or past the last takes the last twice.
struct sSample
{
    int32_t first;
    int32_t second;
    int32_t weight;
};

sSample BilinearSample(const sResampleAxis& axis, int32_t i, int32_t sourceSize, bool linear)
{
    // Two source cells made into four have ratio and offset 0x8000, so s is -0x8000, 0, 0x8000 and
    // 0x10000. The index pairs are then (0, 0), (0, 1), (0, 1) and (1, 1), and the third position
    // mixes its pair with linear weight 128.
    const int64_t s = int64_t(i) * axis.ratio - axis.offset;
    // The shift rounds down, so a position just before the first cell gives -1 and not 0, which is
    // what the test for index < 0 relies on.
    const int64_t index = s >> 16;
    sSample sample;
    if (index < 0) {
        sample.first = sample.second = 0;
    } else if (index >= sourceSize - 1) {
        sample.first = sample.second = sourceSize - 1;
    } else {
        sample.first = int32_t(index);
        sample.second = int32_t(index) + 1;
    }
    if (linear) {
        // The top eight bits of the fraction, so the weight runs from 0 to 255 and never reaches
        // 256. For a clamped position it has no bearing on which cells are read, as both indexes
        // are the same.
        sample.weight = int32_t((s >> 8) & 255);
    } else {
        // 256 × (3t² − 2t³), in 64 bits: near t = 1 the product passes 32 bits.
        const uint64_t f = uint64_t(s) & 0xFFFF;
        // The curve keeps the middle and pulls the rest towards the nearer cell: a fraction of
        // 0x8000 gives 128 as the linear weight does, while 0x4000 gives 40 where the linear
        // weight is 64.
        sample.weight = int32_t((((f * f) >> 16) * (0x30000 - 2 * f)) >> 24);
    }
    return sample;
}

// The source span [first, last) that box target position i averages.
void BoxSpan(const sResampleAxis& axis, int32_t i, int32_t& first, int32_t& last)
{
    // Ten source cells made into four have ratio 0x28000 and give the spans [0, 2), [2, 5), [5, 7)
    // and [7, 10): each starts where the one before ended, so no cell is counted twice.
    first = int32_t((int64_t(i) * axis.ratio) >> 16);
    // Boxes are used in both directions as soon as one of them needs them, so the other may be
    // enlarging. Two cells made into four would then give the empty span [0, 0); taking at least
    // one cell keeps the count that the sums are divided by above 0.
    last = std::max(first + 1, int32_t((int64_t(i + 1) * axis.ratio) >> 16));
}

// Box sums of one target cell, 64-bit: a strong shrink of a large canvas passes 32 bits.
struct sCellSum
{
    uint64_t alpha, red, green, blue;
    uint64_t thickness, wetness, shine, finish;

    void AddColour(CPixel colour)
    {
        // Colours are weighted by their alpha, so the colour left in a fully transparent pixel
        // does not tint the mean.
        const uint64_t a = colour.GetAlpha();
        alpha += a;
        red += a * colour.GetRed();
        green += a * colour.GetGreen();
        blue += a * colour.GetBlue();
    }
    void Add(const CPaintCell& cell)
    {
        AddColour(cell.colour);
        thickness += cell.thickness;
        wetness += cell.wetness;
        shine += cell.shine;
        finish += cell.finish;
    }
    // The alpha-weighted mean colour; 0 where nothing covers.
    CPixel MeanColour(uint64_t count) const
    {
        if (alpha == 0)
            return 0u;
        // Alpha is averaged over all cells, but the colours over the alpha sum alone. An opaque
        // cell of red 200 beside a transparent one gives alpha 255 / 2 = 127 and red 51000 / 255 =
        // 200: the mean gets thinner, not darker.
        return MakePixel(uint32_t(alpha / count), uint32_t(red / alpha), uint32_t(green / alpha),
                         uint32_t(blue / alpha));
    }
    // The other channels are plain means over every cell of the box, empty ones included, rounded
    // down. The count must not be 0; BoxSpan sees to that.
    CPaintCell Mean(uint64_t count) const
    {
        CPaintCell cell;
        cell.colour = MeanColour(count);
        cell.thickness = uint16_t(thickness / count);
        cell.wetness = uint16_t(wetness / count);
        cell.shine = uint8_t(shine / count);
        cell.finish = uint8_t(finish / count);
        return cell;
    }
};

// A grid of target positions along one axis, made once per operation.
struct sAxisTable
{
    // The meaning of an entry depends on how the table was filled: for boxes first and second
    // bound a half-open span and the weight is unused, otherwise they are the two cells to mix.
    CMemBlockT<sSample> samples;
    bool Fill(const sResampleAxis& axis, int32_t targetSize, int32_t sourceSize, bool linear, bool box)
    {
        if (!samples.Resize(uint32_t(targetSize), 0))
            return false;
        for (int32_t i = 0; i < targetSize; ++i) {
            if (box) {
                BoxSpan(axis, i, samples.data[i].first, samples.data[i].second);
                samples.data[i].weight = 0;
            } else {
                samples.data[i] = BilinearSample(axis, i, sourceSize, linear);
            }
        }
        return true;
    }
};

// The box rule over rows: each target row sums the elements of its source rows
// (row(sy) gives source row sy) over each target column's span, and out (x, sum,
// count) takes each target cell's sums; endRow (y) ends the row. 5 without memory.
template <typename SourceRow, typename Add, typename Out, typename EndRow>
error BoxAverage(const sAxisTable& rows, const sAxisTable& columns, int32_t width, int32_t height,
                 SourceRow&& row, Add&& add, Out&& out, EndRow&& endRow)
{
    // One sum per target column, used again for each target row, which is why the sums are cleared
    // at the start of every row.
    CMemBlockT<sCellSum> sums{uint32_t(width)};
    if (!sums.data)
        return kErrOutOfMemory;
    const sSample* column = columns.samples.data;
    for (int32_t y = 0; y < height; ++y) {
        const sSample span = rows.samples.data[y];
        sums.Zero();
        for (int32_t sy = span.first; sy < span.second; ++sy) {
            // The elements are used up before the next call of row, so a caller may hand out the
            // same buffer each time, as ResamplePaintCells does.
            const auto* elements = row(sy);
            for (int32_t x = 0; x < width; ++x)
                for (int32_t sx = column[x].first; sx < column[x].second; ++sx)
                    add(sums.data[x], elements[sx]);
        }
        // The count is the area of the box: a span of 2 rows and 3 columns divides by 6.
        const uint64_t rowsSpanned = uint64_t(span.second - span.first);
        for (int32_t x = 0; x < width; ++x)
            out(x, sums.data[x], rowsSpanned * uint64_t(column[x].second - column[x].first));
        endRow(y);
    }
    return kNoErr;
}

// Releases the navigators' tiles when an operation ends, so that a caller may
// drop tiles right after it.
struct sReleaseAtEnd
{
    CPaintCellNav& first;
    CPaintCellNav* second = nullptr;
    ~sReleaseAtEnd()
    {
        first.Release();
        if (second)
            second->Release();
    }
};

} // namespace

error FillPaintCells(CPaintCellNav& nav, const CPaintCell& cell)
{
    // Declared first, so it is destroyed last and covers every return path. The navigator has no
    // cell afterwards and needs a MoveTo before it is used again.
    sReleaseAtEnd release{nav};
    // A cell without paint still overwrites the tiles that exist, but leaves absent ones absent.
    const bool paint = cell.CarriesPaint();
    for (int32_t y = 0; y < nav.GetHeight(); ++y) {
        nav.MoveTo(0, y);
        nav.WriteSpans(
            nav.GetWidth(), [paint](int32_t) { return paint; },
            [&cell](CPaintCell* to, int32_t, int32_t n) { std::fill_n(to, n, cell); });
    }
    return kNoErr;
}

error SetPaintCellsAlpha(CPaintCellNav& nav, uint32_t alpha)
{
    sReleaseAtEnd release{nav};
    // Only the low byte counts. Without the mask, higher bits could ask for tiles although the
    // alpha stored is 0.
    alpha &= 0xFF;
    for (int32_t y = 0; y < nav.GetHeight(); ++y) {
        nav.MoveTo(0, y);
        for (int32_t x = 0; x < nav.GetWidth(); ++x) {
            // An alpha of 0 needs no new tiles, as absent cells read as empty already. Any other
            // alpha makes every tile of the rectangle, and cells that were empty get that alpha
            // too.
            CPaintCell* cell = nav.NextCell(alpha ? 0 : 1);
            if (cell)
                cell->colour = (uint32_t(cell->colour) & 0x00FFFFFFu) | (alpha << 24);
        }
    }
    return kNoErr;
}

error CopyPaintCells(CPaintCellNav& destination, CPaintCellNav& source)
{
    sReleaseAtEnd release{destination, &source};
    const int32_t width = std::min(destination.GetWidth(), source.GetWidth());
    const int32_t height = std::min(destination.GetHeight(), source.GetHeight());
    if (width <= 0 || height <= 0)
        return kNoErr;
    // ReadCellRow fills the source's whole width, so the buffer is sized by that and not by the
    // narrower width that is written.
    CMemBlockT<CPaintCell> row{uint32_t(source.GetWidth())};
    if (!row.data)
        return kErrOutOfMemory;
    for (int32_t y = 0; y < height; ++y) {
        ReadCellRow(source, y, row.data);
        WriteCellRow(destination, y, row.data, width);
    }
    return kNoErr;
}

error ResamplePaintCells(CPaintCellNav& destination, CPaintCellNav& source, int32_t linear)
{
    sReleaseAtEnd release{destination, &source};
    const int32_t sourceWidth = source.GetWidth(), sourceHeight = source.GetHeight();
    const int32_t width = destination.GetWidth(), height = destination.GetHeight();
    if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0)
        return kNoErr;
    const sResampleAxis across(sourceWidth, width), down(sourceHeight, height);
    // One direction that shrinks to half or less puts both on boxes, since BoxAverage reads both
    // tables as spans.
    const bool bilinear = across.IsBilinear() && down.IsBilinear();

    sAxisTable columns, rows;
    CMemBlockT<CPaintCell> upper{uint32_t(sourceWidth)}, lower{uint32_t(sourceWidth)}, out{uint32_t(width)};
    if (!upper.data || !lower.data || !out.data ||
        !columns.Fill(across, width, sourceWidth, linear, !bilinear) ||
        !rows.Fill(down, height, sourceHeight, linear, !bilinear))
        return kErrOutOfMemory;
    const sSample* column = columns.samples.data;

    if (bilinear) {
        // No source row has index -1, so the first target row always reads its cells.
        int32_t upperRow = -1, lowerRow = -1;
        for (int32_t y = 0; y < height; ++y) {
            const sSample row = rows.samples.data[y];
            if (upperRow != row.first) {
                // Source rows only move downwards, so the old lower row often becomes the new
                // upper one and needs no second read. For two rows made into four, the pairs (0,
                // 0), (0, 1), (0, 1), (1, 1) read each source row once; the last pair just swaps.
                if (lowerRow == row.first) {
                    // Swapping the data pointers alone is enough because both buffers have the
                    // same size.
                    std::swap(upper.data, lower.data);
                    std::swap(upperRow, lowerRow);
                } else {
                    ReadCellRow(source, row.first, upper.data);
                    upperRow = row.first;
                }
            }
            // At the top and bottom edges both indexes name the same row, so the upper buffer
            // serves as both and the lower one is left as it is.
            const CPaintCell* bottom = upper.data;
            if (row.second != row.first) {
                if (lowerRow != row.second) {
                    ReadCellRow(source, row.second, lower.data);
                    lowerRow = row.second;
                }
                bottom = lower.data;
            }
            const CPaintCell* top = upper.data;
            for (int32_t x = 0; x < width; ++x) {
                const sSample c = column[x];
                const CPaintCell& tl = top[c.first];
                const CPaintCell& tr = top[c.second];
                const CPaintCell& bl = bottom[c.first];
                const CPaintCell& br = bottom[c.second];
                // Four empty corners give an empty cell without any mixing, so blank areas stay
                // cheap and make no tiles in the destination.
                if (tl.IsCornerEmpty() && tr.IsCornerEmpty() && bl.IsCornerEmpty() && br.IsCornerEmpty())
                    out.data[x] = CPaintCell{};
                else
                    BilinearPaintCell(out.data[x], tl, tr, bl, br, c.weight, row.weight);
            }
            WriteCellRow(destination, y, out.data, width);
        }
        return kNoErr;
    }

    return BoxAverage(
        rows, columns, width, height,
        [&](int32_t sy) {
            // The upper buffer is free for this, since the bilinear branch has already returned.
            // The linear flag has no effect on boxes.
            ReadCellRow(source, sy, upper.data);
            return upper.data;
        },
        [](sCellSum& sum, const CPaintCell& cell) { sum.Add(cell); },
        [&](int32_t x, const sCellSum& sum, uint64_t count) { out.data[x] = sum.Mean(count); },
        [&](int32_t y) { WriteCellRow(destination, y, out.data, width); });
}

error CopyImageIntoCells(CPaintCellNav& nav, const CImNav& image)
{
    sReleaseAtEnd release{nav};
    if (!image.IsLocked())
        return kNoErr;
    const int32_t width = std::min(nav.GetWidth(), image.mWidth);
    const int32_t height = std::min(nav.GetHeight(), image.mHeight);
    if (width <= 0 || height <= 0)
        return kNoErr;
    // Bands of whole tile rows on the worker pool, each through a navigator of its
    // own: no two bands share a tile, and each cell is written as SetCell would.
    const fCRect& rect = nav.GetRect();
    constexpr int32_t kShift = CPaintCellMap::kTileShift;
    // With 128-row tiles, a rectangle from row 100 with 200 rows ends at row 299 and touches tile
    // rows 0 to 2. Taken singly, they cover image rows 0 to 27, 28 to 155 and 156 to 199.
    const int32_t firstTileRow = rect.top >> kShift;
    const int32_t tileRows = ((rect.top + height - 1) >> kShift) - firstTileRow + 1;
    // Atomic because bands on different threads may set it.
    std::atomic<bool> failed{false};
    ParallelRows(tileRows, [&](int32_t begin, int32_t end) {
        const int32_t top = std::max((firstTileRow + begin) << kShift, rect.top) - rect.top;
        const int32_t bottom = std::min((firstTileRow + end) << kShift, rect.top + height) - rect.top;
        // The band is in map coordinates, while top and bottom count from the rectangle's first
        // row.
        const fCRect band(rect.left, rect.top + top, rect.left + width, rect.top + bottom);
        CPaintCellNav part(nav.GetMap(), band);
        for (int32_t y = top; y < bottom; ++y) {
            const CPixel* row = image.Row(y);
            // Rows of part count from its own band's top, but image rows from the whole
            // rectangle's top.
            part.MoveTo(0, y - top);
            part.WriteSpans(
                width, [row](int32_t i) { return row[i].GetAlpha() != 0; },
                [row](CPaintCell* to, int32_t i, int32_t n) {
                    for (int32_t k = 0; k < n; ++k)
                        to[k] = CPaintCell{row[i + k], 0, 0, 0, 0};
                });
        }
        // The tiles are made through part, so a failure never shows in nav.HasFailed(); the return
        // value is what reports it.
        if (part.HasFailed())
            failed = true;
    });
    return failed ? kErrOutOfMemory : kNoErr;
}

error TileImageIntoCells(CPaintCellNav& nav, const CImNav& image, int32_t anchor)
{
    sReleaseAtEnd release{nav};
    const int32_t tw = image.mWidth, th = image.mHeight;
    if (!image.IsLocked() || tw <= 0 || th <= 0)
        return kNoErr;
    const int32_t width = nav.GetWidth(), height = nav.GetHeight();
    // The image column and row that land on the first cell. Anchors 1 and 3 shift the column, 2
    // and 3 the row, and 4 both; any other value starts at the image's first pixel.
    int32_t sx = 0, sy = 0;
    if (anchor == 1 || anchor == 3)
        sx = tw - width % tw - 1;
    if (anchor == 2 || anchor == 3)
        sy = th - height % th - 1;
    if (anchor == 4) {
        sx = tw - ((width - tw) / 2) % tw - 1;
        sy = th - ((height - th) / 2) % th - 1;
    }
    // An image larger than the area can put the start outside the image: with anchor 4, a
    // 100-pixel width over 50 cells gives 100 + 25 - 1 = 124, which wraps to 24.
    sx = ((sx % tw) + tw) % tw;
    sy = ((sy % th) + th) % th;
    for (int32_t y = 0; y < height; ++y) {
        // Added in 64 bits, since the start row plus y could pass the 32-bit range.
        const CPixel* row = image.Row(int32_t((int64_t(sy) + y) % th));
        nav.MoveTo(0, y);
        int32_t ix = sx;
        for (int32_t x = 0; x < width; ++x) {
            const CPaintCell cell{row[ix], 0, 0, 0, 0};
            nav.SetCell(&cell);
            if (++ix == tw)
                ix = 0;
        }
    }
    return kNoErr;
}

error ScaleImageIntoCells(CPaintCellNav& nav, const CImNav& image)
{
    sReleaseAtEnd release{nav};
    const int32_t sourceWidth = image.mWidth, sourceHeight = image.mHeight;
    const int32_t width = nav.GetWidth(), height = nav.GetHeight();
    if (!image.IsLocked() || sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0)
        return kNoErr;
    const sResampleAxis across(sourceWidth, width), down(sourceHeight, height);
    const bool bilinear = across.IsBilinear() && down.IsBilinear();
    sAxisTable columns, rows;
    // Images always use the linear weights, unlike ResamplePaintCells, where the caller chooses.
    if (!columns.Fill(across, width, sourceWidth, true, !bilinear) ||
        !rows.Fill(down, height, sourceHeight, true, !bilinear))
        return kErrOutOfMemory;
    const sSample* column = columns.samples.data;

    if (bilinear) {
        for (int32_t y = 0; y < height; ++y) {
            const sSample row = rows.samples.data[y];
            // Image rows can be addressed directly, so nothing is buffered here as it is for
            // cells, which lie scattered over tiles.
            const CPixel* top = image.Row(row.first);
            const CPixel* bottom = image.Row(row.second);
            nav.MoveTo(0, y);
            for (int32_t x = 0; x < width; ++x) {
                const sSample c = column[x];
                CPaintCell cell{0u, 0, 0, 0, 0};
                if (c.first == c.second) {
                    // The first and last columns mix only the two rows.
                    CPixel colour;
                    LerpPixel(colour, top[c.first], bottom[c.first], uint32_t(row.weight));
                    cell.colour = colour;
                } else {
                    cell.colour =
                        BilinearPixelAlpha(top[c.first], top[c.second], bottom[c.first], bottom[c.second],
                                           uint32_t(c.weight), uint32_t(row.weight));
                }
                nav.SetCell(&cell);
            }
        }
        return kNoErr;
    }

    CMemBlockT<CPaintCell> out{uint32_t(width)};
    if (!out.data)
        return kErrOutOfMemory;
    return BoxAverage(
        rows, columns, width, height, [&](int32_t sy) { return image.Row(sy); },
        [](sCellSum& sum, CPixel pixel) { sum.AddColour(pixel); },
        [&](int32_t x, const sCellSum& sum, uint64_t count) {
            // Only the colour comes from the image; thickness, wetness, shine and finish are set
            // to 0, so the old paint is replaced and not blended with.
            out.data[x] = CPaintCell{sum.MeanColour(count), 0, 0, 0, 0};
        },
        [&](int32_t y) { WriteCellRow(nav, y, out.data, width); });
}

error BlendPaintCellTiles(CPaintCellMap::CPaintCellTile* destination, CPaintCellMap::CPaintCellTile* source,
                          const CImNav8* mask)
{
    if (!mask || !mask->IsLocked() || !source)
        return kNoErr;
    // Both start as null so that a tile that could not be locked shows below as a missing pointer.
    void* to = nullptr;
    void* from = nullptr;
    CImLocker lockTarget(destination, &to);
    CImLocker lockSource(source, &from);
    if (!to || !from)
        return kErrOutOfMemory;
    auto* target = static_cast<CPaintCell*>(to);
    const auto* cells = static_cast<const CPaintCell*>(from);
    // The mask's first pixel lies on the tile's first cell. Cells beyond a smaller mask stay
    // unchanged, and a larger mask is cut at the tile's edge.
    const int32_t width = std::min(mask->mWidth, CPaintCellMap::kTileSize);
    const int32_t height = std::min(mask->mHeight, CPaintCellMap::kTileSize);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* weights = mask->Row(y);
        const int32_t offset = y * CPaintCellMap::kTileSize;
        // A weight of 0 leaves the target cell exactly as it was, without calling the mix.
        for (int32_t x = 0; x < width; ++x)
            if (weights[x])
                MixPaintCell(target[offset + x], cells[offset + x], weights[x]);
    }
    return kNoErr;
}
