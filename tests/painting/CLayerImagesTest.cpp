#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "Fennik/Core/CWorkerPool.h"
#include "Fennik/Images/CImNav.h"
#include "LayerTestSupport.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/stack/CLayerManager.h"
#include "tests/support/FailingAllocations.h"

using namespace layertest;

namespace {

struct Painting
{
    Painting(int32_t w, int32_t h) { manager.ResetLayers(nullptr, fCPoint(w, h)); }
    CLayer* Layer() { return static_cast<CLayer*>(manager.GetLayer(0)); }
    CPaintCell At(int32_t x, int32_t y)
    {
        CPaintCellNav nav(Layer()->GetCellMap());
        nav.MoveTo(x, y);
        const CPaintCell* cell = nav.GetCell();
        return cell ? *cell : CPaintCell{};
    }
    int32_t Tiles()
    {
        int32_t n = 0;
        for (int32_t slot = 0; slot < Layer()->GetCellMap()->GetTileCount(); ++slot)
            n += Layer()->GetCellMap()->PeekTile(slot) != nullptr;
        return n;
    }
    DocumentTarget document;
    CLayerManager manager;
};

// Columns below 50 red, 50..149 green, the rest blue (for a 200-wide image).
CImage* Bands(int32_t w, int32_t h)
{
    CImage* image = new CImage(w, h);
    CImNav nav(image);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            nav.Row(y)[x] = CPixel(x < 50 ? 0xFFFF0000u : x < 150 ? 0xFF00FF00u : 0xFF0000FFu);
    return image;
}

TEST(LayerImages, ImportPlacements)
{
    std::unique_ptr<CImage> image(Bands(200, 100));
    Painting fit(100, 100);
    ASSERT_EQ(fit.manager.ImportImageIntoCurrentLayer(image.get(), 1, 0), kNoErr);
    EXPECT_EQ(fit.At(50, 24).colour.GetAlpha(), 0u);
    EXPECT_EQ(fit.At(50, 25).colour.GetAlpha(), 0xFFu);
    EXPECT_EQ(fit.At(50, 74).colour.GetAlpha(), 0xFFu);
    EXPECT_EQ(fit.At(50, 75).colour.GetAlpha(), 0u);
    EXPECT_EQ(uint32_t(fit.At(5, 50).colour), 0xFFFF0000u);

    Painting fill(100, 100);
    ASSERT_EQ(fill.manager.ImportImageIntoCurrentLayer(image.get(), 2, 0), kNoErr);
    for (int32_t y : {0, 50, 99})
        for (int32_t x : {0, 50, 99})
            EXPECT_EQ(uint32_t(fill.At(x, y).colour), 0xFF00FF00u) << x << "," << y;

    // The layer's own size copies 1:1 whatever the mode, with a paint body on request.
    for (int32_t mode = 0; mode < 5; ++mode) {
        Painting same(200, 100);
        ASSERT_EQ(same.manager.ImportImageIntoCurrentLayer(image.get(), mode, 1), kNoErr);
        EXPECT_EQ(uint32_t(same.At(49, 7).colour), 0xFFFF0000u) << mode;
        EXPECT_EQ(uint32_t(same.At(150, 7).colour), 0xFF0000FFu) << mode;
        EXPECT_GE(same.At(150, 7).thickness, 60) << mode;
    }
}

TEST(LayerImages, PaintingKeepsPaintUnderTransparencyAndWetsUnderColour)
{
    Painting p(64, 64);
    CPaintCell old{};
    old.colour = 0xFF102030u;
    old.thickness = 500;
    old.shine = 90;
    {
        CPaintCellNav nav(p.Layer()->GetCellMap());
        nav.MoveTo(3, 3);
        nav.SetCell(&old);
    }
    // Left half transparent, right half opaque white.
    std::unique_ptr<CImage> image(new CImage(64, 64));
    {
        CImNav nav(image.get());
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x)
                nav.Row(y)[x] = CPixel(x < 32 ? 0u : 0xFFFFFFFFu);
    }
    ASSERT_EQ(p.manager.PaintImageIntoCurrentLayer(image.get(), 0, fCPoint(0, 0), 0.5f), kNoErr);
    // The colour and the height stay; the paint body afterwards loads every
    // covered cell (wet, shine), as it does after an import.
    EXPECT_EQ(uint32_t(p.At(3, 3).colour), uint32_t(old.colour));
    EXPECT_EQ(p.At(3, 3).thickness, old.thickness);
    EXPECT_EQ(uint32_t(p.At(40, 3).colour), 0xFFFFFFFFu);
    EXPECT_EQ(p.At(40, 3).wetness, 0xFFFF);

    // A wholly transparent image makes no tile in an empty layer.
    Painting empty(64, 64);
    std::unique_ptr<CImage> clear(new CImage(16, 16));
    CImNav(clear.get()).Fill(CPixel(0u));
    ASSERT_EQ(empty.manager.PaintImageIntoCurrentLayer(clear.get(), 4, fCPoint(3, 1), 0.5f), kNoErr);
    EXPECT_EQ(empty.Tiles(), 0);
}

TEST(LayerImages, RepeatedImageHasNoSeams)
{
    Painting p(40, 8);
    std::unique_ptr<CImage> image(new CImage(4, 4));
    {
        CImNav nav(image.get());
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                nav.Row(y)[x] = CPixel(0xFF000000u | uint32_t(x * 60));
    }
    // Scale 0.5 gives one image pixel per cell.
    ASSERT_EQ(p.manager.PaintImageIntoCurrentLayer(image.get(), 4, fCPoint(0, 0), 0.5f), kNoErr);
    for (int32_t x = 0; x < 40; ++x)
        EXPECT_EQ(p.At(x, 2).colour.GetAlpha(), 0xFFu) << x;
    EXPECT_EQ(uint32_t(p.At(0, 2).colour), uint32_t(p.At(4, 2).colour));
}

TEST(LayerImages, NeedsAPaintLayer)
{
    Painting p(8, 8);
    p.manager.AddGroup(1, kLayerKindGroupOpen);
    p.manager.SetCurrentLayerIndex(2);
    std::unique_ptr<CImage> image(new CImage(8, 8));
    EXPECT_EQ(p.manager.ImportImageIntoCurrentLayer(image.get(), 0, 0), kErrBadParam);
    p.manager.SetCurrentLayerIndex(0);
    EXPECT_EQ(p.manager.ImportImageIntoCurrentLayer(nullptr, 0, 0), kNoErr);
}

} // namespace

namespace {

// FNV-1a over every cell of the layer, row by row, and the tiles it holds.
uint64_t CellHash(Painting& p)
{
    CPaintCellMap* map = p.Layer()->GetCellMap();
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](const void* data, size_t size) {
        for (size_t k = 0; k < size; ++k)
            hash = (hash ^ static_cast<const uint8_t*>(data)[k]) * 1099511628211ull;
    };
    CPaintCellNav nav(map);
    for (int32_t y = 0; y < map->GetHeight(); ++y) {
        nav.MoveTo(0, y);
        for (int32_t x = 0; x < map->GetWidth(); ++x) {
            const CPaintCell* c = nav.NextCell(1);
            const CPaintCell cell = c ? *c : CPaintCell{};
            mix(&cell, sizeof cell);
        }
    }
    const int32_t tiles = p.Tiles();
    mix(&tiles, sizeof tiles);
    return hash;
}

// A 300 × 290 picture over whole and part tiles, opaque or not: then it has a
// transparent tile, transparent pixels with colour (written only into a tile made
// already) and half-covered ones.
CImage* Photo(bool opaque)
{
    CImage* image = new CImage(300, 290);
    CImNav nav(image);
    uint64_t seed = 7;
    for (int32_t y = 0; y < 290; ++y)
        for (int32_t x = 0; x < 300; ++x) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            uint32_t alpha = 0xFF;
            if (!opaque)
                alpha = x >= 128 && x < 256 && y < 128 ? 0
                        : (x / 37 + y / 23) % 5 == 0   ? 0
                        : (x + y) % 7 == 0             ? 0x80
                                                       : 0xFF;
            nav.Row(y)[x] = CPixel(alpha << 24 | (uint32_t(seed >> 40) & 0x00FFFFFF));
        }
    return image;
}

// A grain of 37 × 29 that is not flat anywhere.
CImage8* Grain()
{
    auto* grain = new CImage8(37, 29);
    CImNav8 nav(grain);
    for (int32_t y = 0; y < 29; ++y)
        for (int32_t x = 0; x < 37; ++x)
            nav.Row(y)[x] = uint8_t((x * 11 + y * 5) % 256);
    return grain;
}

} // namespace

// A picture imported at the layer's size, as paint or as colour alone, makes the
// cells it has always made (hashes of the cell-by-cell import on one thread), on one
// thread or many, with the paper's grain or without.
TEST(LayerImages, ImportAtTheLayersSizeMakesTheSameCellsOnAnyThreads)
{
    struct Case
    {
        const char* name;
        bool opaque;
        bool grain;
        int32_t paintBody;
        uint64_t golden;
    };
    const Case cases[] = {
        {"opaque", true, false, 1, 0x6fa031b1f684cf09ull},
        {"opaque on grain", true, true, 1, 0xd18a5ceaccef9764ull},
        {"transparent parts", false, false, 1, 0x45a70bce13fa0407ull},
        {"transparent parts on grain", false, true, 1, 0xdacf4196025b0970ull},
        {"colour alone", false, false, 0, 0xdacf4196025b0970ull},
    };
    const bool write = std::getenv("VELMORA_WRITE_GOLDEN") != nullptr;
    for (const Case& c : cases)
        for (int32_t threads : {1, 0}) {
            SCOPED_TRACE(std::string(c.name) + (threads ? ", one thread" : ", all threads"));
            CWorkerPool::SetThreadLimit(threads);
            std::unique_ptr<CImage> image(Photo(c.opaque));
            Painting p(300, 290);
            if (c.grain) {
                p.Layer()->SetGrainImage(Grain());
                p.Layer()->SetGrainValue2(0.3f);
                p.Layer()->SetGrainValue4(0.7f);
            }
            ASSERT_EQ(p.manager.ImportImageIntoCurrentLayer(image.get(), 0, c.paintBody), kNoErr);
            CWorkerPool::SetThreadLimit(0);
            const uint64_t hash = CellHash(p);
            if (write)
                std::printf("%s: 0x%016llxull\n", c.name, static_cast<unsigned long long>(hash));
            else
                EXPECT_EQ(hash, c.golden);
        }
}

// A picture whose tiles cannot be made is not imported in silence, as colour alone
// or as paint.
TEST(LayerImages, ImportWithoutMemoryForTilesFails)
{
    std::unique_ptr<CImage> image(Photo(true));
    for (int32_t paintBody : {0, 1}) {
        SCOPED_TRACE(paintBody ? "as paint" : "as colour");
        Painting p(300, 290);
        CWorkerPool::SetThreadLimit(1);
        error err = kNoErr;
        {
            FailingAllocations failing(0);
            err = p.manager.ImportImageIntoCurrentLayer(image.get(), 0, paintBody);
        }
        CWorkerPool::SetThreadLimit(0);
        EXPECT_EQ(err, kErrOutOfMemory);
    }
}

namespace {

// FNV-1a over every cell of the layer, present or not: equal for equal cells
// whichever tiles hold them.
uint64_t CellsOnlyHash(Painting& p)
{
    CPaintCellMap* map = p.Layer()->GetCellMap();
    uint64_t hash = 1469598103934665603ull;
    CPaintCellNav nav(map);
    for (int32_t y = 0; y < map->GetHeight(); ++y) {
        nav.MoveTo(0, y);
        for (int32_t x = 0; x < map->GetWidth(); ++x) {
            const CPaintCell* c = nav.NextCell(1);
            const CPaintCell cell = c ? *c : CPaintCell{};
            for (size_t k = 0; k < sizeof cell; ++k)
                hash = (hash ^ reinterpret_cast<const uint8_t*>(&cell)[k]) * 1099511628211ull;
        }
    }
    return hash;
}

// The document target, counting the notices that the painting changed.
class ModifiedTarget : public DocumentTarget
{
public:
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override
    {
        if (id == kMsgDocumentModified)
            ++modified;
        return DocumentTarget::HandleMessage(id, sender, arg, perform);
    }
    int32_t modified = 0;
};

} // namespace

// A picture import that runs out of memory at any allocation, part-way through its
// tiles or before, answers the failure and leaves the layer as it was: empty, or
// holding the paint it held. Every placement, as paint and as colour alone, and
// painted over the cells.
TEST(LayerImages, FailedImportLeavesTheLayerAsItWas)
{
    // A layer of 2 x 2 tiles, the last ones partial; a picture of its size with
    // transparent parts.
    constexpr int32_t kW = 190, kH = 150;
    std::unique_ptr<CImage> photo(new CImage(kW, kH));
    {
        CImNav nav(photo.get());
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                nav.Row(y)[x] =
                    CPixel((x / 20 + y / 30) % 4 == 0 ? 0u : 0xFF000000u | uint32_t(x * 977 + y * 131));
    }
    std::unique_ptr<CImage> bands(Bands(200, 100));
    std::unique_ptr<CImage> earlier(Photo(true));
    struct Case
    {
        const char* name;
        CImage* image;
        int32_t mode;
        bool over = false; // painted over the cells as wet paint
    };
    const Case cases[] = {
        {"the layer's size", photo.get(), 0},
        {"stretched", bands.get(), 0},
        {"fitted", bands.get(), 1},
        {"filling", bands.get(), 2},
        {"centred", bands.get(), 3},
        {"repeated", bands.get(), 4},
        {"painted over, stretched", bands.get(), 0, true},
        {"painted over, centred and scaled", bands.get(), 3, true},
        {"painted over, repeated", bands.get(), 4, true},
    };
    for (bool painted : {false, true}) {
        uint64_t before = 0;
        int32_t tilesBefore = 0;
        {
            Painting p(kW, kH);
            if (painted) {
                ASSERT_EQ(p.manager.ImportImageIntoCurrentLayer(earlier.get(), 4, 0), kNoErr);
            }
            before = CellsOnlyHash(p);
            tilesBefore = p.Tiles();
        }
        for (const Case& c : cases)
            for (int32_t paintBody : {0, 1}) {
                if (c.over && paintBody)
                    continue;
                SCOPED_TRACE(std::string(c.name) +
                             (c.over      ? ""
                              : paintBody ? ", as paint"
                                          : ", as colour") +
                             (painted ? ", over paint" : ", into an empty layer"));
                const auto import = [&](Painting& p) {
                    return c.over ? p.manager.PaintImageIntoCurrentLayer(c.image, c.mode, fCPoint(7, 5), 0.6f)
                                  : p.manager.ImportImageIntoCurrentLayer(c.image, c.mode, paintBody);
                };
                // The cells a whole import makes.
                uint64_t expected = 0;
                {
                    Painting p(kW, kH);
                    if (painted) {
                        ASSERT_EQ(p.manager.ImportImageIntoCurrentLayer(earlier.get(), 4, 0), kNoErr);
                    }
                    ASSERT_EQ(import(p), kNoErr);
                    expected = CellsOnlyHash(p);
                    ASSERT_NE(expected, before);
                }
                bool whole = false;
                for (int64_t granted = 0; granted < 400 && !whole; ++granted) {
                    Painting p(kW, kH);
                    if (painted) {
                        ASSERT_EQ(p.manager.ImportImageIntoCurrentLayer(earlier.get(), 4, 0), kNoErr);
                    }
                    CWorkerPool::SetThreadLimit(1);
                    error err = kNoErr;
                    {
                        FailingAllocations failing(granted);
                        err = import(p);
                    }
                    CWorkerPool::SetThreadLimit(0);
                    if (err == kNoErr) {
                        // Whole, never in part.
                        EXPECT_EQ(CellsOnlyHash(p), expected) << "after " << granted << " allocations";
                        whole = true;
                        continue;
                    }
                    ASSERT_EQ(err, kErrOutOfMemory) << "after " << granted << " allocations";
                    ASSERT_EQ(CellsOnlyHash(p), before) << "after " << granted << " allocations";
                    if (!painted)
                        ASSERT_EQ(p.Tiles(), 0) << "after " << granted << " allocations";
                    else
                        ASSERT_LE(p.Tiles(), tilesBefore) << "after " << granted << " allocations";
                }
                EXPECT_TRUE(whole);
            }
    }
}

// Through the message Open Image as Painting sends: a failed import is no change to
// the painting, a whole one is.
TEST(LayerImages, FailedImportMessageDoesNotMarkThePaintingChanged)
{
    std::unique_ptr<CImage> photo(Photo(true));
    for (int64_t granted : {int64_t(3), int64_t(-1)}) {
        ModifiedTarget document;
        CLayerManager manager;
        manager.ResetLayers(nullptr, fCPoint(300, 290));
        CWorkerPool::SetThreadLimit(1);
        error err = kNoErr;
        {
            FailingAllocations failing(granted);
            err = manager.HandleMessage(kMsgImportImage, nullptr, MessageArg(photo.get()), 1);
        }
        CWorkerPool::SetThreadLimit(0);
        CPaintCellMap* map = static_cast<CLayer*>(manager.GetLayer(0))->GetCellMap();
        int32_t tiles = 0;
        for (int32_t slot = 0; slot < map->GetTileCount(); ++slot)
            tiles += map->PeekTile(slot) != nullptr;
        if (granted >= 0) {
            EXPECT_EQ(err, kErrOutOfMemory);
            EXPECT_EQ(document.modified, 0);
            EXPECT_EQ(tiles, 0);
        } else {
            EXPECT_EQ(err, kNoErr);
            EXPECT_EQ(document.modified, 1);
            EXPECT_GT(tiles, 0);
        }
    }
}
