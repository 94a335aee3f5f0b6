// A save fits in the memory free: its ways, what each leaves out, and its peak.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "DocumentTestSupport.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "LayerTestSupport.h"
#include "PaintCellTestSupport.h"
#include "painting/canvas/SaveReserve.h"
#include "painting/stack/CLayerManager.h"
#include "tests/support/TempFolder.h"

using doctest::FakeController;
using paintcelltest::DenseCells;
using paintcelltest::Random;
using paintcelltest::RandomPainting;
using paintcelltest::ReadAll;
using paintcelltest::WriteAll;

namespace {

struct Item
{
    uint32_t tag;
    Bytes bytes; // the whole item, header included
};

// The items after a document's header.
std::vector<Item> Items(const Bytes& bytes)
{
    std::vector<Item> items;
    for (const layertest::DocumentItem& item : layertest::DocumentItems(bytes)) {
        const size_t end = size_t(item.start) + size_t(item.length);
        items.push_back({item.tag, Bytes(bytes.begin() + ptrdiff_t(item.start - 12),
                                         bytes.begin() + ptrdiff_t(std::min(end, bytes.size())))});
    }
    return items;
}

bool HasItem(const Bytes& document, uint32_t tag)
{
    for (const Item& item : Items(document))
        if (item.tag == tag)
            return true;
    return false;
}

// The document's items less the optional pictures: the painting it holds.
std::vector<Item> PaintingItems(const Bytes& document)
{
    std::vector<Item> items = Items(document);
    items.erase(std::remove_if(
                    items.begin(), items.end(),
                    [](const Item& item) { return item.tag == kTagThumbnail || item.tag == kTagRendering; }),
                items.end());
    return items;
}

// Three paint layers (two of random paint, one empty) and a group, swatches and a
// tracing image with clear pixels, rendered.
void Paint(FakeController& controller, int32_t width, int32_t height)
{
    Random random(width + height);
    ASSERT_EQ(controller.NewPainting(width, height), kNoErr);
    CLayerManager& layers = *controller.canvas.GetLayerManager();
    ASSERT_EQ(layers.AddGroup(1, kLayerKindGroupOpen), kNoErr);
    ASSERT_NE(layers.InsertEntry(2, kLayerKindPaint), nullptr);
    // Every paint layer but the first painted, that one left empty.
    bool first = true;
    for (int32_t i = 0; i < layers.GetLayerCount(); ++i) {
        if (layers.GetLayer(i)->GetKind() != kLayerKindPaint)
            continue;
        if (!first)
            WriteAll(*static_cast<CLayer*>(layers.GetLayer(i))->GetCellMap(),
                     RandomPainting(random, width, height));
        first = false;
    }
    layers.UpdateLayerGroups();
    controller.swatches.Append(new CSwatchInfo(fCString(u"one")));
    auto* tracing = new CImage;
    ASSERT_EQ(tracing->Create(width / 2 + 3, height / 3 + 5), kNoErr);
    {
        CImNav nav(tracing);
        for (int32_t y = 0; y < nav.mHeight; ++y)
            for (int32_t x = 0; x < nav.mWidth; ++x)
                nav.Row(y)[x] = CPixel(uint32_t(random.Next()) | (x % 7 ? 0xFF000000u : 0u));
    }
    ASSERT_EQ(controller.canvas.HandleMessage(kMsgSetTracingImage, nullptr, MessageArg(tracing), 1), kNoErr);
    ASSERT_EQ(controller.canvas.HandleMessage(kMsgRenderCanvas, nullptr, 1, 1), kNoErr);
}

void ExpectSamePainting(FakeController& a, FakeController& b)
{
    CLayerManager& x = *a.canvas.GetLayerManager();
    CLayerManager& y = *b.canvas.GetLayerManager();
    ASSERT_EQ(x.GetLayerCount(), y.GetLayerCount());
    for (int32_t i = 0; i < x.GetLayerCount(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(x.GetLayer(i)->GetKind(), y.GetLayer(i)->GetKind());
        if (x.GetLayer(i)->GetKind() != kLayerKindPaint)
            continue;
        const DenseCells c = ReadAll(*static_cast<CLayer*>(x.GetLayer(i))->GetCellMap());
        DenseCells d = ReadAll(*static_cast<CLayer*>(y.GetLayer(i))->GetCellMap());
        ASSERT_EQ(c.cells.size(), d.cells.size());
        for (size_t k = 0; k < c.cells.size(); ++k)
            if (c.cells[k].colour.GetAlpha() == 0)
                d.cells[k].colour = c.cells[k].colour;
        EXPECT_EQ(std::memcmp(c.cells.data(), d.cells.data(), c.cells.size() * sizeof(CPaintCell)), 0);
    }
    CImage* p = a.canvas.GetTracingImage();
    CImage* q = b.canvas.GetTracingImage();
    ASSERT_TRUE(p && q);
    CImNav s(p), t(q);
    ASSERT_EQ(s.mWidth, t.mWidth);
    ASSERT_EQ(s.mHeight, t.mHeight);
    for (int32_t row = 0; row < s.mHeight; ++row)
        ASSERT_EQ(std::memcmp(s.Row(row), t.Row(row), size_t(s.mWidth) * 4), 0) << "tracing row " << row;
}

// The memory free the writer reads, set by the test.
std::atomic<int64_t> gFree{-1};
int64_t ReadFree()
{
    return gFree.load();
}

class SaveMemory
{
public:
    explicit SaveMemory(int64_t free)
    {
        gFree.store(free);
        SetSaveMemoryReading(ReadFree);
    }
    ~SaveMemory() { SetSaveMemoryReading(nullptr); }
    void Set(int64_t free) { gFree.store(free); }
};

class DocumentSaveMemoryTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.IsMade()); }
    TempFolder folder;
};

} // namespace

// Each way a save takes as the memory free falls past its need: the whole save, one
// without the rendering, one without either picture, and a refusal that leaves the
// file as it was. Every document written holds the same painting, item for item
// beside the whole save's, and opens to it.
TEST_F(DocumentSaveMemoryTest, EachWayKeepsThePaintingAndTheLeastFailsCleanly)
{
    FakeController controller;
    Paint(controller, 420, 300);
    sDocumentCanvas view;
    DescribeCanvas(controller.canvas, view);
    const sSaveMemory needs = SaveMemoryNeeds(view);
    ASSERT_GT(needs.whole, needs.thumbnail);
    ASSERT_GT(needs.thumbnail, needs.least);
    EXPECT_EQ(needs.least, BoundedSaveBytes(420));

    const std::filesystem::path file = folder / "art.velmora";
    CProjectInfo project;
    project.name = u"Art";
    project.filePath = PathText(file);
    SaveMemory memory(needs.least);
    // A save the least way lets the coder kept from earlier saves go; the ways below
    // then meet the needs as they are.
    ASSERT_EQ(SaveDocument(controller, project), kNoErr);

    struct Case
    {
        int64_t free;
        error result;
        bool thumbnail, rendering;
    };
    const Case cases[] = {
        {needs.least - 1, kErrOutOfMemory, false, false},
        {0, kErrOutOfMemory, false, false},
        {needs.least, kNoErr, false, false},
        {needs.thumbnail - 1, kNoErr, false, false},
        {needs.thumbnail, kNoErr, true, false},
        {needs.whole - 1, kNoErr, true, false},
        {needs.whole, kNoErr, true, true},
        {-1, kNoErr, true, true},
    };
    const Bytes old{'o', 'l', 'd'};
    Bytes whole;
    std::vector<Bytes> written;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.free);
        WriteFileBytes(file, old);
        memory.Set(c.free);
        ASSERT_EQ(SaveDocument(controller, project), c.result);
        const Bytes bytes = ReadFileBytes(file);
        if (c.result) {
            EXPECT_TRUE(bytes == old) << "a refused save changed the file";
            continue;
        }
        EXPECT_EQ(HasItem(bytes, kTagThumbnail), c.thumbnail);
        EXPECT_EQ(HasItem(bytes, kTagRendering), c.rendering);
        if (c.rendering)
            whole = bytes;
        written.push_back(bytes);

        FakeController reopened;
        ASSERT_EQ(reopened.NewPainting(80, 80), kNoErr);
        CProjectInfo open = project;
        ASSERT_EQ(LoadDocument(reopened, open), kNoErr);
        ExpectSamePainting(controller, reopened);
    }
    ASSERT_FALSE(whole.empty());
    const std::vector<Item> painting = PaintingItems(whole);
    for (const Bytes& bytes : written) {
        const std::vector<Item> items = PaintingItems(bytes);
        ASSERT_EQ(items.size(), painting.size());
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_TRUE(items[i].tag == painting[i].tag && items[i].bytes == painting[i].bytes)
                << "item " << i << " differs from the whole save's";
    }

    // The recovery copy takes the same way, and fails the same way (once a least save
    // has let the whole save's kept coder go).
    memory.Set(needs.least);
    ASSERT_EQ(SaveDocumentCopy(controller, PathText(folder / "first.velmora")), kNoErr);
    memory.Set(needs.least - 1);
    EXPECT_EQ(SaveDocumentCopy(controller, PathText(folder / "copy.velmora")), kErrOutOfMemory);
    EXPECT_FALSE(std::filesystem::exists(folder / "copy.velmora"));
    memory.Set(needs.least);
    ASSERT_EQ(SaveDocumentCopy(controller, PathText(folder / "copy.velmora")), kNoErr);
    const std::vector<Item> copy = PaintingItems(ReadFileBytes(folder / "copy.velmora"));
    ASSERT_EQ(copy.size(), painting.size());
    for (size_t i = 0; i < copy.size(); ++i)
        EXPECT_TRUE(copy[i].bytes == painting[i].bytes) << "item " << i;
}

// A save's peak, measured as the process's resident growth (everything it touches:
// our blocks, libpng's and zlib's, the C++ library's), stays within the need of the
// way it takes (what ResidentAllowance gives it): the streamed ways hold a few rows
// whatever the painting's cells, the whole way its coders and rendering; each need is
// an upper bound. Run as a test of its own (velmora_memory_tests), with no quarantine
// to keep freed blocks resident.
TEST_F(DocumentSaveMemoryTest, PeakStaysWithinTheWaysNeed)
{
    FakeController controller;
    Paint(controller, 1500, 1100);
    sDocumentCanvas view;
    DescribeCanvas(controller.canvas, view);
    const sSaveMemory needs = SaveMemoryNeeds(view);
    const int64_t cells = int64_t(1500) * 1100 * int64_t(sizeof(CPaintCell));
    SaveMemory memory(needs.least);

    struct Case
    {
        int64_t free;
        int64_t need;
    };
    const Case cases[] = {
        {needs.least, needs.least}, {needs.thumbnail, needs.thumbnail}, {needs.whole, needs.whole}};
    int64_t peaks[3] = {};
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        memory.Set(cases[i].free);
        const std::filesystem::path file = folder / ("peak" + std::to_string(i) + ".velmora");
        error result = kErrGeneric;
        peaks[i] = ResidentGrowthKB([&] { result = SaveDocumentCopy(controller, PathText(file)); }) * 1024;
        ASSERT_EQ(result, kNoErr);
        std::printf("way %d: grew %.1f MB, needs %.1f MB\n", i, peaks[i] / 1048576.0,
                    cases[i].need / 1048576.0);
        EXPECT_LE(peaks[i], ResidentAllowance(cases[i].need));
    }
    // The streamed ways hold less than one layer's cells.
    EXPECT_LT(peaks[0], cells);
    EXPECT_LT(peaks[1], cells);
}
