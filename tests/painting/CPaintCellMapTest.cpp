/*
 * Tests the sparse cell map, its navigators and the cell operations against references written a
 * second way on dense arrays. Expected values come from the Ref functions or from a model updated
 * beside the map; ReadAll then flattens the map and ExpectSame compares the two. Which tiles exist
 * is checked apart from the cells, because writes without paint must not create tiles and copies
 * must drop blank ones. The storage tests also watch the pool's byte counts. Its spare slabs are
 * shared by all maps, so those tests empty the store first.
 */
#include "painting/cells/CPaintCellMap.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/CRegion.h"
#include "Fennik/Images/ImageFiles.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/cells/PaintCellOperations.h"
#include "tests/painting/PaintCellTestSupport.h"

using namespace paintcelltest;

namespace {

// ---- references written from the formulas, on dense arrays ----

// d moved toward s by floor(w × (s − d) / 256).
int64_t RefStep(int64_t d, int64_t s, int64_t w)
{
    // The floor matters when s is below d: from 10 toward 9 with w = 128 the step is −128 / 256,
    // which floors to −1 and gives 9, where C++ division would give 0 and leave 10.
    return d + FloorDiv(w * (s - d), 256);
}

// Weights run from 0 to 255. Weight 255 copies the whole cell, wetness included; a smaller weight
// leaves the wetness of d alone.
void RefMix(CPaintCell& d, const CPaintCell& s, int32_t w)
{
    if (w == 0)
        return;
    if (w == 255) {
        d = s;
        return;
    }
    CPixel colour = d.colour;
    // The colour takes w itself, while the plain channels below take w + 1 out of 256. With w =
    // 128, thickness 0 toward 1000 gives floor(129 × 1000 / 256) = 503.
    LerpPixelAlpha(colour, s.colour, w);
    d.colour = colour;
    d.thickness = uint16_t(RefStep(d.thickness, s.thickness, w + 1));
    d.shine = uint8_t(RefStep(d.shine, s.shine, w + 1));
    d.finish = uint8_t(RefStep(d.finish, s.finish, w + 1));
}

CPaintCell RefBilinear(const CPaintCell& tl, const CPaintCell& tr, const CPaintCell& bl, const CPaintCell& br,
                       int64_t wx, int64_t wy)
{
    // Mixes across in both rows, then down, with a floor at each step, so swapping the two
    // directions could change the last bit. The mask cuts each intermediate value to the width of
    // its field. Weights go up to 256, which yields the second value exactly.
    auto lerp = [&](int64_t a, int64_t b, int64_t c, int64_t d, int64_t mask) {
        const int64_t top = RefStep(a, b, wx) & mask;
        const int64_t bottom = RefStep(c, d, wx) & mask;
        return RefStep(top, bottom, wy) & mask;
    };
    CPaintCell out;
    out.colour = BilinearPixelAlpha(tl.colour, tr.colour, bl.colour, br.colour, uint32_t(wx), uint32_t(wy));
    out.thickness = uint16_t(lerp(tl.thickness, tr.thickness, bl.thickness, br.thickness, 0xFFFF));
    out.wetness = uint16_t(lerp(tl.wetness, tr.wetness, bl.wetness, br.wetness, 0xFFFF));
    out.shine = uint8_t(lerp(tl.shine, tr.shine, bl.shine, br.shine, 0xFF));
    out.finish = uint8_t(lerp(tl.finish, tr.finish, bl.finish, br.finish, 0xFF));
    return out;
}

bool NoPaint(const CPaintCell& c)
{
    // Colour bits under alpha 0 do not count as paint, but any thickness, wetness, shine or finish
    // does.
    return c.colour.GetAlpha() == 0 && !c.thickness && !c.wetness && !c.shine && !c.finish;
}

// Computes the expected result of ResamplePaintCells from the formulas, reading single cells
// without regard to tiles. The two ratios choose the rule for the whole picture: bilinear if both
// are below 2, otherwise a box mean on both axes.
DenseCells RefResample(const DenseCells& src, int32_t w, int32_t h, bool linear)
{
    DenseCells out(w, h);
    // Source cells per target cell in 16.16 fixed point. From 100 to 50 the ratio is 0x20000 and
    // takes the box; from 100 to 51 it is 0x1F5F5 and stays bilinear.
    const int64_t ry = (int64_t(src.height) << 16) / h, rx = (int64_t(src.width) << 16) / w;
    if (ry <= 0x1FFFF && rx <= 0x1FFFF) {
        // The offset shifts where sampling starts. At equal size it is 0 and each cell maps to
        // itself; at ratio 1.5 it is −0.5, so sampling starts half a cell in; for enlargements of
        // two times or more it is held at half a cell.
        const int64_t ox = rx > 0x7FFF ? 0x10000 - rx : 0x8000;
        const int64_t oy = ry > 0x7FFF ? 0x10000 - ry : 0x8000;
        auto weight = [&](int64_t s) {
            // The top eight bits of the fraction. FloorDiv keeps this right for the negative
            // positions before the first cell.
            if (linear)
                return FloorDiv(s, 256) & 255;
            const int64_t f = s & 0xFFFF;
            // The smooth curve 3f² − 2f³ scaled to 256. Half way, f = 0x8000 gives 0x4000 ×
            // 0x20000 >> 24 = 128; the largest f gives 255, so the weight stays within a byte.
            return (((f * f) >> 16) * (0x30000 - 2 * f)) >> 24;
        };
        // Picks the two source cells around a position. Beyond either edge both become the edge
        // cell, so the weight no longer matters: position −0.5 floors to −1 and gives cells 0 and
        // 0.
        auto pair = [](int64_t s, int32_t size, int32_t& a, int32_t& b) {
            const int64_t i = FloorDiv(s, 65536);
            if (i < 0)
                a = b = 0;
            else if (i >= size - 1)
                a = b = size - 1;
            else
                a = int32_t(i), b = int32_t(i) + 1;
        };
        for (int32_t y = 0; y < h; ++y) {
            const int64_t sy = y * ry - oy;
            int32_t r0, r1;
            pair(sy, src.height, r0, r1);
            for (int32_t x = 0; x < w; ++x) {
                const int64_t sx = x * rx - ox;
                int32_t c0, c1;
                pair(sx, src.width, c0, c1);
                const CPaintCell &tl = src.At(c0, r0), &tr = src.At(c1, r0), &bl = src.At(c0, r1),
                                 &br = src.At(c1, r1);
                // Four cells without paint leave the target blank, so colour bits that remain
                // under alpha 0 are not carried over.
                if (NoPaint(tl) && NoPaint(tr) && NoPaint(bl) && NoPaint(br))
                    continue;
                out.At(x, y) = RefBilinear(tl, tr, bl, br, weight(sx), weight(sy));
            }
        }
        return out;
    }
    for (int32_t y = 0; y < h; ++y) {
        // A box covers at least one source row. This is needed when one axis grows while the other
        // shrinks: from 100 to 300 rows the first box would run from 0 to 0 and later divide by a
        // count of zero.
        const int64_t y0 = (y * ry) >> 16, y1 = std::max(y0 + 1, ((y + 1) * ry) >> 16);
        for (int32_t x = 0; x < w; ++x) {
            const int64_t x0 = (x * rx) >> 16, x1 = std::max(x0 + 1, ((x + 1) * rx) >> 16);
            int64_t a = 0, r = 0, g = 0, b = 0, t = 0, we = 0, s = 0, f = 0;
            for (int64_t yy = y0; yy < y1; ++yy)
                for (int64_t xx = x0; xx < x1; ++xx) {
                    const CPaintCell& c = src.At(int32_t(xx), int32_t(yy));
                    const int64_t ca = c.colour.GetAlpha();
                    // Colours are summed weighted by their alpha, so a transparent cell cannot
                    // tint the mean. The other channels are plain sums over the box.
                    a += ca;
                    r += ca * c.colour.GetRed();
                    g += ca * c.colour.GetGreen();
                    b += ca * c.colour.GetBlue();
                    t += c.thickness;
                    we += c.wetness;
                    s += c.shine;
                    f += c.finish;
                }
            const int64_t count = (y1 - y0) * (x1 - x0);
            CPaintCell& o = out.At(x, y);
            // Alpha is divided by the number of cells, colour by the alpha sum. One opaque cell
            // with red 200 beside a transparent one gives alpha 127 and red still 200. With no
            // alpha at all the colour is 0, which also avoids dividing by zero.
            o.colour =
                a == 0 ? CPixel(0u)
                       : MakePixel(uint32_t(a / count), uint32_t(r / a), uint32_t(g / a), uint32_t(b / a));
            o.thickness = uint16_t(t / count);
            o.wetness = uint16_t(we / count);
            o.shine = uint8_t(s / count);
            o.finish = uint8_t(f / count);
        }
    }
    return out;
}

// Cell by cell. A cell without paint written where its tile did not exist yet is
// not stored, so unless exact is set an empty cell also passes where the expected
// cell carries no paint.
void ExpectSame(const DenseCells& expected, const DenseCells& actual, bool exact = false)
{
    // A failed ASSERT leaves just this helper; the test that called it runs on.
    ASSERT_EQ(expected.width, actual.width);
    ASSERT_EQ(expected.height, actual.height);
    for (int32_t y = 0; y < expected.height; ++y)
        for (int32_t x = 0; x < expected.width; ++x)
            ASSERT_TRUE(expected.At(x, y) == actual.At(x, y) ||
                        (!exact && !expected.At(x, y).CarriesPaint() && actual.At(x, y).IsBlank()))
                << "cell " << x << ", " << y << ": " << std::hex << uint32_t(expected.At(x, y).colour) << " "
                << expected.At(x, y).thickness << " " << expected.At(x, y).wetness << " "
                << int(expected.At(x, y).shine) << " " << int(expected.At(x, y).finish) << " / "
                << uint32_t(actual.At(x, y).colour) << " " << actual.At(x, y).thickness << " "
                << actual.At(x, y).wetness << " " << int(actual.At(x, y).shine) << " "
                << int(actual.At(x, y).finish);
}

std::set<int32_t> PresentTiles(const CPaintCellMap& map)
{
    std::set<int32_t> slots;
    for (int32_t i = 0; i < map.GetTileCount(); ++i)
        if (map.PeekTile(i))
            slots.insert(i);
    return slots;
}

} // namespace

// ---- cells ----

TEST(PaintCell, MixAndBilinearFollowTheFormulas)
{
    // The fixed seed makes a failure repeatable: the printed index names the same cells on the
    // next run.
    Random random(1);
    for (int32_t i = 0; i < 20000; ++i) {
        CPaintCell d = RandomCell(random), s = RandomCell(random);
        if (random.OneIn(4))
            d.colour = uint32_t(d.colour) & 0x00FFFFFF;
        const int32_t w = random.Below(256);
        CPaintCell expected = d;
        RefMix(expected, s, w);
        CPaintCell actual = d;
        MixPaintCell(actual, s, w);
        ASSERT_TRUE(expected == actual) << i;
        EXPECT_EQ(actual.wetness, w == 255 ? s.wetness : d.wetness);

        const CPaintCell c[4] = {RandomCell(random), RandomCell(random), RandomCell(random),
                                 RandomCell(random)};
        // Below(257) includes the weight 256, at which the right or lower cell is taken whole.
        const int32_t wx = random.Below(257), wy = random.Below(257);
        CPaintCell mixed;
        BilinearPaintCell(mixed, c[0], c[1], c[2], c[3], wx, wy);
        ASSERT_TRUE(mixed == RefBilinear(c[0], c[1], c[2], c[3], wx, wy)) << i;
    }
}

// ---- the map and its navigator ----

TEST(PaintCellMap, TileSlotsFollowTheCells)
{
    constexpr int32_t T = CPaintCellMap::kTileSize;
    CPaintCellMap map(T, T);
    // Each axis has size / T + 1 tile slots, so a map of exactly T × T cells already has a spare
    // column and row: 2 × 2 = 4 slots. Its own cells still all fall into slot 0.
    ASSERT_EQ(map.GetTileCount(), 4);
    const CPaintCell paint{0xFF102030u, 1, 0, 0, 0};
    const struct
    {
        int32_t x, y, slot;
    } cases[] = {{T - 1, 0, 0}, {0, T - 1, 0}};
    for (const auto& c : cases) {
        CPaintCellNav nav(&map);
        nav.MoveTo(c.x, c.y);
        nav.SetCell(&paint);
        EXPECT_EQ(PresentTiles(map), std::set<int32_t>{c.slot});
    }
    // A map one cell wider and taller than a tile reaches the second tile column and row.
    CPaintCellMap wide(T + 1, T + 1);
    ASSERT_EQ(wide.GetTileCount(), 4);
    const struct
    {
        // Slots are numbered row by row with two to a row here, so the cell (0, T) lies in slot 2
        // and (T, T) in slot 3.
        int32_t x, y, slot;
    } more[] = {{T - 1, 0, 0}, {T, 0, 1}, {0, T, 2}, {T, T, 3}};
    for (const auto& c : more) {
        // Starts each case without tiles, since the expected set names just the one slot written.
        wide.DeleteTiles();
        CPaintCellNav nav(&wide);
        nav.MoveTo(c.x, c.y);
        nav.SetCell(&paint);
        EXPECT_EQ(PresentTiles(wide), std::set<int32_t>{c.slot}) << c.x << ", " << c.y;
    }
    CRegion region;
    ASSERT_EQ(wide.AddTileRects(region), kNoErr);
    // The last case left only slot 3. Its rectangle is the full tile, not cut to the T + 1 cells
    // of the map.
    EXPECT_EQ(region.GetBounds(), fCRect(T, T, 2 * T, 2 * T));
}

// Tiles come from slabs the map keeps: a deleted tile's storage is handed out again
// (a new tile is still empty), a copy fills a new tile whole, and a map without
// tiles holds no storage.
TEST(PaintCellMap, TileStorageIsReusedAndReleased)
{
    constexpr size_t kTileBytes = size_t(CPaintCellMap::kTileSize) * CPaintCellMap::kTileRowBytes;
    CPaintCellMap map(1000, 1000);
    CPaintCell paint{};
    paint.colour = 0xFF102030u;
    paint.thickness = 9;
    for (int32_t slot = 0; slot < 20; ++slot) {
        CPaintCellMap::CPaintCellTile* tile = map.GetTile(slot, 0);
        ASSERT_NE(tile, nullptr);
        ASSERT_TRUE(tile->IsBlank());
        tile->GetCells()[slot] = paint;
    }
    const int64_t held = map.GetPoolBytes();
    // The pool may hold more than the 20 tiles in use, but less than twice as much.
    EXPECT_GE(held, int64_t(20 * kTileBytes));
    EXPECT_LT(held, int64_t(40 * kTileBytes));

    // Overwrites the one painted cell of the first ten tiles, which makes them blank without
    // deleting them. DeleteEmptyTiles then returns their storage.
    for (int32_t slot = 0; slot < 10; ++slot)
        map.GetTile(slot, 1)->GetCells()[slot] = CPaintCell{};
    map.DeleteEmptyTiles();
    // Ten tiles went and ten come, so the pool must not grow, and storage that held paint must
    // come back blank.
    for (int32_t slot = 30; slot < 40; ++slot) {
        CPaintCellMap::CPaintCellTile* tile = map.GetTile(slot, 0);
        ASSERT_NE(tile, nullptr);
        EXPECT_TRUE(tile->IsBlank()) << slot;
    }
    EXPECT_EQ(map.GetPoolBytes(), held);

    ASSERT_EQ(map.CopyTile(50, map.GetTile(15, 1)), kNoErr);
    EXPECT_EQ(std::memcmp(map.GetTile(50, 1)->GetCells(), map.GetTile(15, 1)->GetCells(), kTileBytes), 0);
    CPaintCellMap copy;
    ASSERT_EQ(copy.CopyFrom(map), kNoErr);
    for (int32_t slot = 0; slot < map.GetTileCount(); ++slot) {
        const CPaintCellMap::CPaintCellTile* from = map.PeekTile(slot);
        // Slots 30 to 39 exist in the map but are blank, so the copy must leave them out.
        const bool kept = from && !from->IsBlank();
        ASSERT_EQ(copy.PeekTile(slot) != nullptr, kept) << slot;
        if (kept) {
            EXPECT_EQ(std::memcmp(copy.PeekTile(slot)->GetCells(), from->GetCells(), kTileBytes), 0) << slot;
        }
    }

    map.DeleteTiles();
    EXPECT_EQ(map.GetPoolBytes(), 0);
    // The copy has storage of its own and keeps it when the original drops its tiles.
    EXPECT_GT(copy.GetPoolBytes(), 0);
}

TEST(PaintCellMap, WritesWithoutPaintMakeNoTile)
{
    CPaintCellMap map(300, 200);
    CPaintCellNav nav(&map);
    // Red bits under alpha 0 are not paint, so this cell must not bring a tile into being.
    const CPaintCell clear{0x00FF0000u, 0, 0, 0, 0};
    nav.MoveTo(5, 5);
    nav.SetCell(&clear);
    nav.SetCell(nullptr);
    nav.SetChannel(0x00FFFFFF, 0);
    nav.SetChannel(0, 1);
    EXPECT_TRUE(PresentTiles(map).empty());
    // SetCell and SetChannel step one cell to the right, so the four writes went to columns 5 to 8
    // and the position has to be set again before reading.
    nav.MoveTo(5, 5);
    EXPECT_EQ(nav.GetCell(), nullptr);

    nav.MoveTo(7, 5);
    // Channel 3 is the shine. One value other than zero in any plain channel is enough to create
    // the tile.
    nav.SetChannel(1, 3);
    ASSERT_EQ(PresentTiles(map), std::set<int32_t>{0});
    // Into a present tile the colour bits are stored as they are.
    nav.MoveTo(5, 5);
    nav.SetCell(&clear);
    nav.MoveTo(5, 5);
    ASSERT_NE(nav.GetCell(), nullptr);
    EXPECT_EQ(uint32_t(nav.GetCell()->colour), 0x00FF0000u);
    EXPECT_EQ(nav.MoveToCached(7, 5)->shine, 1);
}

TEST(PaintCellMap, WalksStopAtTheEdges)
{
    constexpr int32_t T = CPaintCellMap::kTileSize;
    CPaintCellMap map(T + 2, T + 2);
    const CPaintCell paint{0xFF0000FFu, 9, 9, 9, 9};
    {
        CPaintCellNav all(&map);
        FillPaintCells(all, paint);
    }
    // A navigator over the last two columns: steps past its right edge give null
    // and write nothing, even though a further tile slot exists to the right.
    const fCRect lastColumns(T, 0, 400, T + 2);
    // The rectangle runs past the map and is cut to its last two columns. Positions in the
    // navigator count from the rectangle's corner, so (0, 3) below is the map's cell (T, 3).
    CPaintCellNav nav(&map, lastColumns);
    EXPECT_EQ(nav.GetWidth(), 2);
    nav.MoveTo(0, 3);
    EXPECT_NE(nav.NextCell(0), nullptr);
    EXPECT_NE(nav.NextCell(0), nullptr);
    for (int32_t i = 0; i < 300; ++i) {
        EXPECT_EQ(nav.NextCell(0), nullptr);
        nav.SetCell(&paint);
    }
    // All four tiles come from the fill above; the steps beyond the edge must not have changed the
    // set.
    EXPECT_EQ(PresentTiles(map), (std::set<int32_t>{0, 1, 2, 3}));

    // Positions outside the navigator give no cell until the next MoveTo.
    for (const fCPoint p : {fCPoint(-1, 0), fCPoint(0, -1), fCPoint(2, 0), fCPoint(0, T + 2)}) {
        nav.MoveTo(p.x, p.y);
        EXPECT_EQ(nav.GetCell(), nullptr);
        EXPECT_EQ(nav.NextCell(0), nullptr);
    }
    // Slots outside the range are answered with null or kErrBadParam, on both ends of the range.
    EXPECT_EQ(map.GetTile(-1, 0), nullptr);
    EXPECT_EQ(map.GetTile(map.GetTileCount(), 0), nullptr);
    EXPECT_EQ(map.CopyTile(map.GetTileCount(), map.GetTile(0, 1)), kErrBadParam);
    EXPECT_EQ(map.CopyTile(-1, map.GetTile(0, 1)), kErrBadParam);

    // A rectangle outside the map covers nothing.
    const fCRect outside(500, 500, 600, 600);
    CPaintCellNav none(&map, outside);
    EXPECT_EQ(none.GetWidth(), 0);
    none.MoveTo(0, 0);
    EXPECT_EQ(none.NextCell(0), nullptr);
}

// Thousands of mixed writes through navigators over random rectangles, checked
// cell by cell and tile by tile against a dense array and a model of which tiles
// exist.
TEST(PaintCellMap, RandomDabsMatchADenseModel)
{
    Random random(7);
    constexpr int32_t T = CPaintCellMap::kTileSize;
    const int32_t width = 300, height = 270, perRow = width / T + 1;
    CPaintCellMap map(width, height);
    // The model has two parts: the cells as a dense array, and the set of slots that should exist.
    // The second is needed because a blank tile and a missing one read the same.
    DenseCells model(width, height);
    std::set<int32_t> tiles;
    auto slotOf = [&](int32_t x, int32_t y) { return (y / T) * perRow + x / T; };
    // A write that lands: the model's tile appears when the write may create it.
    auto write = [&](int32_t x, int32_t y, const CPaintCell& cell, bool create) {
        if (create)
            tiles.insert(slotOf(x, y));
        // A write without paint into a missing tile is dropped by the map, so the model must not
        // record its colour bits either.
        if (tiles.count(slotOf(x, y)))
            model.At(x, y) = cell;
    };

    for (int32_t op = 0; op < 3000; ++op) {
        // Corners start up to 40 cells left of or above the map and sides are 1 to 80 long, so
        // rectangles may lie partly or wholly outside.
        const fCRect rect(random.Below(width + 40) - 40, random.Below(height + 40) - 40, 0, 0);
        fCRect r = rect;
        r.right = r.left + 1 + random.Below(80);
        r.bottom = r.top + 1 + random.Below(80);
        CPaintCellNav nav(&map, r);
        // What the navigator should cover, in map coordinates. Its cell (0, 0) is the corner of
        // this cut rectangle and not of the one asked for.
        fCRect clip = r;
        clip.Intersect(fCRect(0, 0, width, height));
        const int32_t kind = random.Below(7);
        const CPaintCell paint = RandomCell(random);
        if (clip.IsEmpty()) {
            EXPECT_EQ(nav.GetWidth() * nav.GetHeight(), 0);
            continue;
        }
        ASSERT_EQ(nav.GetWidth(), clip.Width());
        for (int32_t y = 0; y < nav.GetHeight(); ++y) {
            nav.MoveTo(0, y);
            // One step more than the row: it must touch nothing.
            for (int32_t x = 0; x <= nav.GetWidth(); ++x) {
                const int32_t mx = clip.left + x, my = clip.top + y;
                const bool inside = x < nav.GetWidth();
                switch (kind) {
                case 0: { // a dab: paint mixed in by a radial weight
                    const int32_t dx = x - nav.GetWidth() / 2, dy = y - nav.GetHeight() / 2;
                    // The weight is 255 in the middle and reaches 0 at a squared distance of 1020,
                    // so the corners of large dabs are written with weight 0.
                    const int32_t w = std::max(0, 255 - (dx * dx + dy * dy) / 4);
                    CPaintCell* cell = nav.NextCell(0);
                    ASSERT_EQ(cell != nullptr, inside);
                    if (cell) {
                        MixPaintCell(*cell, paint, w);
                        // NextCell(0) creates the tile even when the weight is 0, so the slot is
                        // recorded whatever the mix does to the cell.
                        tiles.insert(slotOf(mx, my));
                        RefMix(model.At(mx, my), paint, w);
                    }
                    break;
                }
                case 1: { // cells with and without paint
                    CPaintCell cell =
                        random.OneIn(3) ? CPaintCell{random.Next() & 0x00FFFFFF, 0, 0, 0, 0} : paint;
                    if (random.OneIn(5)) {
                        nav.SetCell(nullptr);
                        cell = CPaintCell{};
                    } else {
                        nav.SetCell(&cell);
                    }
                    if (inside)
                        write(mx, my, cell, cell.CarriesPaint());
                    break;
                }
                case 2: { // one channel
                    const int32_t channel = random.Below(5);
                    // A third of the values are zero, and half of the others have their top byte
                    // cleared, which for channel 0 means a colour without alpha.
                    const uint32_t value =
                        random.OneIn(3) ? 0 : random.Next() & (random.OneIn(2) ? 0x00FFFFFF : ~0u);
                    nav.SetChannel(value, channel);
                    if (inside) {
                        CPaintCell cell = model.At(mx, my);
                        SetPaintCellChannel(cell, channel, value);
                        // Whether a tile appears depends on the value passed in: its alpha byte
                        // for the colour, the whole value for the other channels. Paint the cell
                        // already had cannot matter, since its tile would then exist.
                        write(mx, my, cell, channel == 0 ? (value >> 24) != 0 : value != 0);
                    }
                    break;
                }
                case 3: { // reads never create
                    const CPaintCell* cell = nav.NextCell(1);
                    if (inside) {
                        ASSERT_EQ(cell != nullptr, tiles.count(slotOf(mx, my)) == 1);
                        if (cell) {
                            ASSERT_TRUE(*cell == model.At(mx, my));
                        }
                    }
                    break;
                }
                default:
                    // Kinds 4 to 6 first walk the rectangle without creating tiles. The operations
                    // below therefore get a navigator that stands past its last cell and must set
                    // their own position.
                    nav.NextCell(1);
                    break;
                }
            }
        }
        if (kind == 4) {
            FillPaintCells(nav, paint);
            for (int32_t y = clip.top; y < clip.bottom; ++y) {
                for (int32_t x = clip.left; x < clip.right; ++x)
                    write(x, y, paint, paint.CarriesPaint());
            }
        } else if (kind == 5) {
            // Alpha 0 is drawn often, because it must be stored in present tiles and yet create
            // none.
            const uint32_t alpha = random.OneIn(2) ? 0 : random.Next() & 0xFF;
            SetPaintCellsAlpha(nav, alpha);
            for (int32_t y = clip.top; y < clip.bottom; ++y)
                for (int32_t x = clip.left; x < clip.right; ++x) {
                    CPaintCell cell = model.At(x, y);
                    cell.colour = (uint32_t(cell.colour) & 0x00FFFFFF) | (alpha << 24);
                    write(x, y, cell, alpha != 0);
                }
        }
        if (kind == 6) {
            // From a copy of the map, shifted: cells without paint land only in present tiles.
            CPaintCellMap snapshot;
            ASSERT_EQ(snapshot.CopyFrom(map), kNoErr);
            const DenseCells before = model;
            // Both rectangles are cut to the map before their corners are matched. With target
            // columns 10 to 50 and a shift of −30, the source −20 to 20 is cut to 0 to 20, so
            // source column 0 lands in column 10 and 20 columns are copied.
            const fCPoint shift(random.Below(60) - 30, random.Below(60) - 30);
            CPaintCellNav from(&snapshot, clip + shift);
            fCRect fromClip = clip + shift;
            fromClip.Intersect(fCRect(0, 0, width, height));
            ASSERT_EQ(CopyPaintCells(nav, from), kNoErr);
            for (int32_t y = 0; y < std::min(clip.Height(), fromClip.Height()); ++y)
                for (int32_t x = 0; x < std::min(clip.Width(), fromClip.Width()); ++x) {
                    const CPaintCell& cell = before.At(fromClip.left + x, fromClip.top + y);
                    write(clip.left + x, clip.top + y, cell, cell.CarriesPaint());
                }
        }
        if (random.OneIn(50)) {
            // The navigator lets go of its tile before DeleteEmptyTiles may delete it.
            nav.Release();
            map.DeleteEmptyTiles();
            for (auto it = tiles.begin(); it != tiles.end();) {
                const int32_t col = *it % perRow, row = *it / perRow;
                bool blank = true;
                for (int32_t y = row * T; y < std::min(height, row * T + T); ++y)
                    for (int32_t x = col * T; x < std::min(width, col * T + T); ++x)
                        blank = blank && model.At(x, y).IsBlank();
                // erase returns the next valid position; stepping on from the erased entry would
                // be undefined.
                it = blank ? tiles.erase(it) : std::next(it);
            }
        }
        if (op % 100 == 99) {
            ExpectSame(model, ReadAll(map), true);
            ASSERT_EQ(PresentTiles(map), tiles) << "after operation " << op;
        }
    }
    ExpectSame(model, ReadAll(map), true);

    // A copy holds the same cells and only the tiles that are not blank.
    CPaintCellMap copy(width, height);
    {
        CPaintCellNav nav(&copy);
        // Paint that must vanish: CopyFrom replaces the old contents, and a tile that is blank in
        // the source must not keep this green.
        const CPaintCell stale{0xFF00FF00u, 1, 1, 1, 1};
        FillPaintCells(nav, stale);
    }
    ASSERT_EQ(copy.CopyFrom(map), kNoErr);
    ExpectSame(model, ReadAll(copy), true);
    map.DeleteEmptyTiles();
    EXPECT_EQ(PresentTiles(copy), PresentTiles(map));
}

// ---- resampling and resizing ----

TEST(PaintCellMap, ResampleMatchesTheReference)
{
    Random random(3);
    const DenseCells source = RandomPainting(random, 100, 100);
    CPaintCellMap map(100, 100);
    WriteAll(map, source);
    // 50 is exactly half (box), 51 just under (bilinear); then shrinks, growths and odd shapes.
    const fCPoint sizes[] = {{50, 50}, {51, 51}, {33, 70}, {150, 100},
                             {7, 300}, {100, 3}, {1, 1},   {250, 250}};
    for (const fCPoint size : sizes)
        for (int32_t linear : {0, 1}) {
            CPaintCellMap target(size.x, size.y);
            // The target starts without tiles, so this also shows that resampling creates them
            // where paint arrives.
            CPaintCellNav to(&target), from(&map);
            ASSERT_EQ(ResamplePaintCells(to, from, linear), kNoErr);
            SCOPED_TRACE(testing::Message() << size.x << " × " << size.y << " linear " << linear);
            ExpectSame(RefResample(source, size.x, size.y, linear != 0), ReadAll(target));
        }
}

// A strong shrink of a wide canvas: its sums pass 32 bits.
TEST(PaintCellMap, BoxSumsDoNotWrap)
{
    // The box takes in 140000 cells. Their thickness adds up to 140000 × 65535, about 9.2 billion,
    // more than twice what 32 unsigned bits hold. As all cells are equal, the mean must be the
    // cell itself.
    CPaintCellMap wide(70000, 2), one(1, 1);
    const CPaintCell paint{0xFFFFFF80u, 0xFFFF, 0xFFFF, 255, 255};
    CPaintCellNav all(&wide), to(&one);
    FillPaintCells(all, paint);
    ASSERT_EQ(ResamplePaintCells(to, all, 1), kNoErr);
    EXPECT_TRUE(ReadAll(one).At(0, 0) == paint);
}

TEST(PaintCellMap, ResizePlacesOrResamples)
{
    Random random(5);
    const DenseCells source = RandomPainting(random, 100, 100);
    CPaintCellMap map(100, 100);
    WriteAll(map, source);

    sResizeRequest placed;
    placed.width = placed.height = 50;
    // A negative offset crops from the left and top: the new cell (0, 0) is the old (10, 10).
    placed.offsetX = placed.offsetY = -10;
    ASSERT_EQ(map.Resize(placed), kNoErr);
    DenseCells expected(50, 50);
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 50; ++x)
            expected.At(x, y) = source.At(x + 10, y + 10);
    ExpectSame(expected, ReadAll(map));

    sResizeRequest shifted;
    shifted.width = 90;
    shifted.height = 60;
    // The 50 × 50 picture moves right by 45 and down by 20. It would reach column 95 and row 70,
    // so the new size of 90 × 60 cuts it, and the cells before the offset stay blank.
    shifted.offsetX = 45;
    shifted.offsetY = 20;
    ASSERT_EQ(map.Resize(shifted), kNoErr);
    DenseCells moved(90, 60);
    for (int32_t y = 20; y < 60; ++y)
        for (int32_t x = 45; x < 90; ++x)
            moved.At(x, y) = expected.At(x - 45, y - 20);
    ExpectSame(moved, ReadAll(map));

    sResizeRequest resampled;
    resampled.width = 45;
    resampled.height = 30;
    resampled.resample = 1;
    // From 90 × 60 to 45 × 30 the ratio is exactly 2, so the box rule applies and the filter
    // choice makes no difference to the expected cells.
    resampled.filter = 1;
    ASSERT_EQ(map.Resize(resampled), kNoErr);
    ExpectSame(RefResample(moved, 45, 30, true), ReadAll(map));

    sResizeRequest negative;
    negative.width = -1;
    EXPECT_EQ(map.Resize(negative), kErrBadParam);
    // To nothing and back, resampling: no division by zero.
    sResizeRequest empty;
    empty.resample = 1;
    ASSERT_EQ(map.Resize(empty), kNoErr);
    EXPECT_EQ(map.GetWidth(), 0);
    resampled.width = resampled.height = 20;
    ASSERT_EQ(map.Resize(resampled), kNoErr);
    ExpectSame(DenseCells(20, 20), ReadAll(map));
}

// Under an allocator that fails after k allocations, for every k: a resize either
// succeeds with the right cells or answers kErrOutOfMemory with the map exactly as it was.
TEST(PaintCellMap, ResizeFailureKeepsTheMap)
{
    Random random(11);
    const DenseCells source = RandomPainting(random, 260, 140);
    for (int32_t resample : {0, 1}) {
        sResizeRequest request;
        request.width = 300;
        request.height = 200;
        request.resample = resample;
        request.offsetX = 30;
        CPaintCellMap expectedMap(260, 140);
        WriteAll(expectedMap, source);
        // The expected cells come from a resize with no failures, so the loop below tests the
        // handling of errors and not the resampling itself.
        ASSERT_EQ(expectedMap.Resize(request), kNoErr);
        const DenseCells expected = ReadAll(expectedMap);

        bool succeeded = false;
        // Each round allows one more allocation, which moves the failure one step further into the
        // resize. The limit of 200 ends the loop if it never succeeds; the last check then reports
        // it.
        for (int32_t allowed = 0; !succeeded && allowed < 200; ++allowed) {
            CPaintCellMap map(260, 140);
            WriteAll(map, source);
            const std::set<int32_t> tiles = PresentTiles(map);
            error err;
            {
                // The failing allocator lasts just for this block, because the checks after it
                // allocate memory themselves.
                FailingAllocations failing(allowed);
                err = map.Resize(request);
            }
            if (err == kNoErr) {
                succeeded = true;
                ExpectSame(expected, ReadAll(map));
            } else {
                ASSERT_EQ(err, kErrOutOfMemory) << allowed;
                ASSERT_EQ(map.GetWidth(), 260);
                // The set of tiles is compared as well as the cells, since a blank tile added or
                // lost would not show in the cells.
                ASSERT_EQ(PresentTiles(map), tiles);
                ExpectSame(source, ReadAll(map));
            }
        }
        EXPECT_TRUE(succeeded);
    }
}

// ---- images into cells and tile blends ----

TEST(PaintCellMap, ImagesIntoCells)
{
    CImage image(128, 3);
    {
        CImNav nav(&image);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 128; ++x)
                nav.Row(y)[x] = MakePixel(x % 3 ? 255 : 0, uint32_t(x), uint32_t(y), 7);
    }
    CImNav pixels(&image);
    CPaintCellMap map(300, 5);

    // Anchor 1 over 300 cells starts at column 128 − 300 mod 128 − 1 = 83.
    CPaintCellNav nav(&map);
    ASSERT_EQ(TileImageIntoCells(nav, pixels, 1), kNoErr);
    DenseCells cells = ReadAll(map);
    // Columns 44 and 45 lie on both sides of the seam: (83 + 44) mod 128 = 127, then 0. Row 4
    // repeats the three image rows and shows row 1.
    for (int32_t x : {0, 1, 44, 45, 299}) {
        const int32_t column = (83 + x) % 128;
        EXPECT_EQ(uint32_t(cells.At(x, 4).colour) & 0xFFFFFF, uint32_t(MakePixel(0, column, 1, 7)) & 0xFFFFFF)
            << x;
    }

    // The navigator is released before the tiles it may refer to are deleted.
    nav.Release();
    map.DeleteTiles();
    ASSERT_EQ(CopyImageIntoCells(nav, pixels), kNoErr);
    cells = ReadAll(map);
    EXPECT_EQ(uint32_t(cells.At(1, 2).colour), uint32_t(MakePixel(255, 1, 2, 7)));
    // A transparent pixel is stored as it is where its tile exists.
    EXPECT_EQ(uint32_t(cells.At(0, 2).colour), uint32_t(MakePixel(0, 0, 2, 7)));
    // Copying does not repeat the image: cells right of column 127 or below row 2 stay blank.
    EXPECT_TRUE(cells.At(200, 1).IsBlank());
    EXPECT_TRUE(cells.At(1, 4).IsBlank());

    // Scaling 128 × 3 onto 64 × 5: a box across (ratio 2), so every cell is a mean.
    CPaintCellMap scaled(64, 5);
    CPaintCellNav to(&scaled);
    ASSERT_EQ(ScaleImageIntoCells(to, pixels), kNoErr);
    cells = ReadAll(scaled);
    // Columns 0 and 1 have alpha 0 and 255, so the mean alpha is 255 / 2 = 127. Red is weighted by
    // alpha and comes from column 1 alone: 255 × 1 / 255 = 1.
    EXPECT_EQ(cells.At(0, 0).colour.GetAlpha(), 127u);
    EXPECT_EQ(cells.At(0, 0).colour.GetRed(), 1u);
    EXPECT_EQ(cells.At(0, 0).thickness, 0);
}

TEST(PaintCellMap, BlendTilesThroughAMask)
{
    constexpr int32_t T = CPaintCellMap::kTileSize;
    CPaintCellMap map(2 * T, T);
    const CPaintCell a{0xFF000000u, 0, 500, 0, 0}, b{0xFFFFFFFFu, 1000, 9, 200, 100};
    {
        CPaintCellNav nav(&map, fCRect(0, 0, T, T));
        FillPaintCells(nav, a);
        CPaintCellNav other(&map, fCRect(T, 0, 2 * T, T));
        FillPaintCells(other, b);
    }
    // Wider than a tile but only two rows high. Both mismatches must be accepted, with the mask
    // and the tile overlapping just where both have cells.
    CImage8 mask(200, 2);
    {
        CImNav8 nav(&mask);
        nav.Fill(0);
        nav.Row(0)[1] = 255;
        nav.Row(1)[T - 1] = 128;
        nav.Row(1)[150] = 255; // beyond the tile: ignored
    }
    CImNav8 weights(&mask);
    // The first tile is the target and the second the source; slot 1 is only read.
    ASSERT_EQ(BlendPaintCellTiles(map.GetTile(0, 1), map.GetTile(1, 1), &weights), kNoErr);
    const DenseCells cells = ReadAll(map);
    EXPECT_TRUE(cells.At(1, 0) == b);
    EXPECT_TRUE(cells.At(0, 0) == a);
    CPaintCell half = a;
    MixPaintCell(half, b, 128);
    EXPECT_TRUE(cells.At(T - 1, 1) == half);
    // floor(129 × 1000 / 256) = 503, while the wetness of a stays at 500 because only weight 255
    // replaces it.
    EXPECT_EQ(half.thickness, 503);
    EXPECT_EQ(half.wetness, 500);
    EXPECT_EQ(BlendPaintCellTiles(map.GetTile(0, 1), nullptr, &weights), kNoErr);
    // No source means nothing to blend and counts as success. A missing target is reported as
    // kErrOutOfMemory, so the result of GetTile can be passed on without a test of its own.
    EXPECT_EQ(BlendPaintCellTiles(nullptr, map.GetTile(1, 1), &weights), kErrOutOfMemory);
}

// With VELMORA_WRITE_PNG naming a folder, writes cells.png for a person to look
// at: a few dabs over white (left), the same cells enlarged twice with smooth
// weights (middle) and shrunk to half by the box rule (right, top).
TEST(PaintCellMap, RendersDabsOnRequest)
{
    const char* folder = std::getenv("VELMORA_WRITE_PNG");
    if (!folder)
        GTEST_SKIP() << "VELMORA_WRITE_PNG is not set";
    CPaintCellMap map(192, 128);
    const CPixel colours[] = {0xFFC03020u, 0xFF2050C0u, 0xFFE0C020u, 0xFF208040u, 0xFF202020u, 0xFFC040A0u};
    for (int32_t i = 0; i < 6; ++i) {
        const int32_t cx = 30 + i * 27, cy = 40 + (i % 3) * 25, radius = 18 + i * 2;
        CPaintCellNav nav(&map, fCRect(cx - radius, cy - radius, cx + radius, cy + radius));
        const CPaintCell paint{colours[i], 400, 0xFFFF, 200, 0};
        for (int32_t y = 0; y < nav.GetHeight(); ++y) {
            nav.MoveTo(0, y);
            for (int32_t x = 0; x < nav.GetWidth(); ++x) {
                // Measuring from the radius works because no dab is cut at the left or top; the
                // first starts at column 12. The last would reach column 193 and loses one column
                // at the right, which does not move its centre.
                const int32_t dx = x - radius, dy = y - radius;
                // Falls with the squared distance from 255 in the middle to 0 at the rim. At half
                // of radius 18 it is 255 − 81 × 255 / 324 = 192. The clamp takes care of the
                // corners outside the circle.
                const int32_t w = std::clamp(255 - (dx * dx + dy * dy) * 255 / (radius * radius), 0, 255);
                // Where the weight is 0 no tile is created, so the result may be null there; the
                // navigator still steps on.
                CPaintCell* cell = nav.NextCell(w == 0);
                if (cell)
                    MixPaintCell(*cell, paint, w);
            }
        }
    }
    CPaintCellMap large(384, 256), small(96, 64);
    {
        CPaintCellNav from(&map), toLarge(&large), toSmall(&small);
        ASSERT_EQ(ResamplePaintCells(toLarge, from, 0), kNoErr);
        ASSERT_EQ(ResamplePaintCells(toSmall, from, 0), kNoErr);
    }
    CImage sheet(192 + 384 + 96, 256);
    CImNav pixels(&sheet);
    // White shows through wherever a panel has no paint, and fills the space below the two smaller
    // panels.
    pixels.Fill(0xFFFFFFFFu);
    int32_t left = 0;
    for (CPaintCellMap* panel : {&map, &large, &small}) {
        const DenseCells cells = ReadAll(*panel);
        for (int32_t y = 0; y < cells.height; ++y)
            for (int32_t x = 0; x < cells.width; ++x) {
                CPixel& out = pixels.Row(y)[left + x];
                BlendPixelOver(out, cells.At(x, y).colour);
            }
        // The panels start at columns 0, 192 and 576, which with the last panel's 96 columns makes
        // up the sheet's width.
        left += cells.width;
    }
    fCMemFile png;
    sImageSaveSettings settings;
    ASSERT_EQ(SaveImage(&png, &sheet, fCString(u"PNG"), &settings), kNoErr);
    const std::string path = std::string(folder) + "/cells.png";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(png.GetData(), 1, size_t(png.GetSize()), file);
    std::fclose(file);
}

// The slabs of a map that goes serve the next map: its tiles get the same blocks
// back, each cleared of the paint they held, and the shared store gives them up.
TEST(PaintCellMap, ReleasedSlabsServeTheNextMapCleared)
{
    constexpr size_t kTileBytes = size_t(CPaintCellMap::kTileSize) * CPaintCellMap::kTileRowBytes;
    // Spare slabs are shared by all maps of the process. Those left by earlier tests would upset
    // the byte counts and the comparison of addresses below.
    CPaintCellTilePool::FreeSpareSlabs();
    std::set<const void*> blocks;
    int64_t held = 0;
    {
        CPaintCellMap old(1000, 1000);
        for (int32_t slot = 0; slot < 31; ++slot) {
            CPaintCellMap::CPaintCellTile* tile = old.GetTile(slot, 0);
            ASSERT_NE(tile, nullptr);
            // Overwrites the whole block, bytes that no field uses included, so a block handed out
            // again without clearing cannot pass as blank.
            std::memset(static_cast<void*>(tile->GetCells()), 0x5A, kTileBytes);
            blocks.insert(tile->GetCells());
        }
        held = old.GetPoolBytes();
    }
    // The old map ended with the block above, and all of its bytes must have gone to the shared
    // store.
    EXPECT_EQ(CPaintCellTilePool::GetSpareBytes(), held);

    CPaintCellMap next(1000, 1000);
    for (int32_t slot = 0; slot < 31; ++slot) {
        CPaintCellMap::CPaintCellTile* tile = next.GetTile(slot, 0);
        ASSERT_NE(tile, nullptr);
        EXPECT_TRUE(tile->IsBlank()) << slot;
        // The addresses must match but the order is left open: a slot may get a block that served
        // another slot before.
        EXPECT_EQ(blocks.count(tile->GetCells()), 1u) << slot;
    }
    EXPECT_EQ(next.GetPoolBytes(), held);
    EXPECT_EQ(CPaintCellTilePool::GetSpareBytes(), 0);

    // A copy writes its tiles whole over the old bytes.
    CPaintCell paint{};
    paint.colour = 0xFF445566u;
    next.GetTile(3, 1)->GetCells()[77] = paint;
    CPaintCellMap copy;
    ASSERT_EQ(copy.CopyFrom(next), kNoErr);
    ASSERT_NE(copy.PeekTile(3), nullptr);
    EXPECT_EQ(std::memcmp(copy.PeekTile(3)->GetCells(), next.PeekTile(3)->GetCells(), kTileBytes), 0);
    // Slot 4 exists in the source but is blank, so the copy has no tile for it.
    EXPECT_EQ(copy.PeekTile(4), nullptr);

    next.DeleteTiles();
    // Just the slabs of next are spare at this point; those of copy are still in use and must not
    // be counted or freed.
    EXPECT_EQ(CPaintCellTilePool::FreeSpareSlabs(), held);
    EXPECT_EQ(CPaintCellTilePool::GetSpareBytes(), 0);
}

// A large map's slabs after the first 31 blocks are whole huge pages of their own
// (64 blocks, 2 MiB aligned, blocks in order), zero as they come and cleared when
// they serve the next map; while allocations fail, so does such a slab.
TEST(PaintCellMap, LargeSlabsAreWholeHugePages)
{
    constexpr size_t kTileBytes = size_t(CPaintCellMap::kTileSize) * CPaintCellMap::kTileRowBytes;
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    // Uses up the 31 blocks that come before the large slabs, then exactly one slab of 64. All
    // slots lie in the first tile row, as the map is that many tiles wide.
    constexpr int32_t kTiles = 31 + 64;
    CPaintCellTilePool::FreeSpareSlabs();
    std::set<const void*> blocks;
    int64_t held = 0;
    {
        CPaintCellMap old(kTiles * CPaintCellMap::kTileSize, 100);
        const CPaintCell* first = nullptr;
        for (int32_t slot = 0; slot < kTiles; ++slot) {
            CPaintCellMap::CPaintCellTile* tile = old.GetTile(slot, 0);
            ASSERT_NE(tile, nullptr);
            EXPECT_TRUE(tile->IsBlank()) << slot;
            // Slot 31 takes the first block of the large slab. It must sit on the 2 MiB boundary,
            // and the blocks of the later slots are measured from it.
            if (slot == 31) {
                first = tile->GetCells();
                EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % kHugePage, 0u);
            }
            if (slot >= 31) {
                EXPECT_EQ(reinterpret_cast<const uint8_t*>(tile->GetCells()),
                          reinterpret_cast<const uint8_t*>(first) + (slot - 31) * kTileBytes)
                    << slot;
            }
            std::memset(static_cast<void*>(tile->GetCells()), 0x5A, kTileBytes);
            blocks.insert(tile->GetCells());
        }
        held = old.GetPoolBytes();
        // The slabs are used to the last block, so the pool holds exactly the 95 tiles.
        EXPECT_EQ(held, int64_t(kTiles * kTileBytes));
    }
    EXPECT_EQ(CPaintCellTilePool::GetSpareBytes(), held);
    {
        CPaintCellMap next(kTiles * CPaintCellMap::kTileSize, 100);
        for (int32_t slot = 0; slot < kTiles; ++slot) {
            CPaintCellMap::CPaintCellTile* tile = next.GetTile(slot, 0);
            ASSERT_NE(tile, nullptr);
            EXPECT_TRUE(tile->IsBlank()) << slot;
            EXPECT_EQ(blocks.count(tile->GetCells()), 1u) << slot;
        }
    }
    // Both maps are gone, and the second drew on the first one's slabs alone: the store holds the
    // same number of bytes as before.
    EXPECT_EQ(CPaintCellTilePool::FreeSpareSlabs(), held);

    CPaintCellMap failing(kTiles * CPaintCellMap::kTileSize, 100);
    // Takes the first 31 blocks while allocations still work, so that the next tile is the one
    // that needs a large slab.
    for (int32_t slot = 0; slot < 31; ++slot)
        ASSERT_NE(failing.GetTile(slot, 0), nullptr);
    for (int32_t allowed : {0, 1}) {
        // One allowed: the free list grows, the slab itself is refused.
        FailingAllocations some(allowed);
        EXPECT_EQ(failing.GetTile(31, 0), nullptr) << allowed;
    }
    // The refused slab must leave the pool's count as it was, and the same slot must succeed once
    // memory is available again.
    EXPECT_EQ(failing.GetPoolBytes(), int64_t(31 * kTileBytes));
    ASSERT_NE(failing.GetTile(31, 0), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(failing.GetTile(31, 0)->GetCells()) % kHugePage, 0u);
    // Gives the slabs back and empties the shared store, so that later tests do not start with
    // this test's spare blocks.
    failing.DeleteTiles();
    CPaintCellTilePool::FreeSpareSlabs();
}
