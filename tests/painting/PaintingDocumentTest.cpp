#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "DocumentTestSupport.h"
#include "Fennik/Core/CWorkerPool.h"
#include "Fennik/Core/fCProgress.h"
#include "Fennik/Core/fMemory.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fFileTransfer.h"
#include "Fennik/Files/fTaggedItems.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/ImageFiles.h"
#include "LayerTestSupport.h"
#include "PaintCellTestSupport.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/document/DocumentText.h"
#include "platform/FileDialog.h"
#include "tests/support/CapturedAlerts.h"
#include "tests/support/FakeApp.h"
#include "tests/support/FakeMemoryFree.h"
#include "tests/support/ShippedTexts.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestText.h"

using doctest::FakeController;
using doctest::LoadBytes;
using layertest::DocumentItem;
using layertest::DocumentItems;
using paintcelltest::DenseCells;
using paintcelltest::Random;
using paintcelltest::RandomPainting;
using paintcelltest::ReadAll;
using paintcelltest::WriteAll;

namespace {

Bytes StreamBytes(fCMemFile& memory)
{
    return Bytes(memory.GetData(), memory.GetData() + memory.GetSize());
}

std::vector<uint32_t> Tags(const Bytes& bytes)
{
    std::vector<uint32_t> tags;
    for (const DocumentItem& item : DocumentItems(bytes))
        tags.push_back(item.tag);
    return tags;
}

bool Has(const std::vector<uint32_t>& tags, uint32_t tag)
{
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// The controller's painting written to memory.
Bytes WriteToMemory(FakeController& controller, CImage* thumbnail = nullptr)
{
    sDocumentCanvas view;
    DescribeCanvas(controller.canvas, view);
    fCMemFile memory;
    EXPECT_EQ(WriteDocument(controller, view, memory, nullptr, thumbnail), kNoErr);
    return StreamBytes(memory);
}

// The document with its current-tool item (the writer's, for tool 4901) set to the
// id; empty when there is no such item.
Bytes WithCurrentTool(Bytes document, int32_t id)
{
    const Bytes item{0x04, 0x30, 0x00, 0xFF, 4, 0, 0, 0, 0, 0, 0, 0, 0x25, 0x13, 0, 0};
    const auto at = std::search(document.begin(), document.end(), item.begin(), item.end());
    if (at == document.end())
        return {};
    for (size_t i = 0; i < 4; ++i)
        at[ptrdiff_t(12 + i)] = uint8_t(uint32_t(id) >> (8 * i));
    return document;
}

// A four-entry painting: a paint layer under a group holding a second one.
void PaintFourLayers(FakeController& controller, Random& random, int32_t width = 160, int32_t height = 140)
{
    ASSERT_EQ(controller.NewPainting(width, height), kNoErr);
    CLayerManager& layers = *controller.canvas.GetLayerManager();
    ASSERT_EQ(layers.AddGroup(1, kLayerKindGroupOpen), kNoErr);
    ASSERT_NE(layers.InsertEntry(2, kLayerKindPaint), nullptr);
    ASSERT_EQ(layers.GetLayerCount(), 4);
    const char16_t* names[4] = {u"Ground", u"", u"Figure ü", u"Group"};
    const float opacities[4] = {1.0f, 1.0f, 0.625f, 0.5f};
    const int32_t blends[4] = {0, 0, 7, kBlendModePassThrough};
    const int32_t visible[4] = {1, 1, 0, 1};
    for (int32_t i = 0; i < 4; ++i) {
        CLayerBase* layer = layers.GetLayer(i);
        layer->SetName(fCString(names[i]));
        layer->SetOpacity(opacities[i]);
        layer->SetBlendMode(blends[i]);
        layer->SetVisible(visible[i]);
        layer->SetHeightCombine(i % 3);
        if (layer->GetKind() == kLayerKindPaint) {
            CLayer* paint = static_cast<CLayer*>(layer);
            WriteAll(*paint->GetCellMap(), RandomPainting(random, width, height));
            paint->SetPaperColour(CPixel(0xFFE0D0C0u + uint32_t(i)));
            paint->SetGrainValue2(i == 0 ? -0.25f : 0.75f);
        }
    }
    layers.UpdateLayerGroups();
    layers.SetCurrentLayerIndex(2);
    ASSERT_EQ(controller.canvas.HandleMessage(kMsgRenderCanvas, nullptr, 1, 1), kNoErr);
}

void ExpectSameLayers(CLayerManager& a, CLayerManager& b)
{
    ASSERT_EQ(a.GetLayerCount(), b.GetLayerCount());
    for (int32_t i = 0; i < a.GetLayerCount(); ++i) {
        SCOPED_TRACE(i);
        CLayerBase* x = a.GetLayer(i);
        CLayerBase* y = b.GetLayer(i);
        EXPECT_EQ(x->GetKind(), y->GetKind());
        EXPECT_EQ(Text(x->GetName()), Text(y->GetName()));
        EXPECT_EQ(x->GetOpacity(), y->GetOpacity());
        EXPECT_EQ(x->GetBlendMode(), y->GetBlendMode());
        EXPECT_EQ(x->IsVisible(), y->IsVisible());
        EXPECT_EQ(x->GetHeightCombine(), y->GetHeightCombine());
        EXPECT_EQ(x->GetGroupIndex(), y->GetGroupIndex());
        if (x->GetKind() == kLayerKindPaint) {
            CLayer* p = static_cast<CLayer*>(x);
            CLayer* q = static_cast<CLayer*>(y);
            EXPECT_EQ(uint32_t(p->GetPaperColour()), uint32_t(q->GetPaperColour()));
            EXPECT_EQ(p->GetGrainValue2(), q->GetGrainValue2());
            // Paint comes back whole; stray colour bits of uncovered cells need not.
            const DenseCells c = ReadAll(*p->GetCellMap());
            DenseCells d = ReadAll(*q->GetCellMap());
            ASSERT_EQ(c.cells.size(), d.cells.size());
            for (size_t k = 0; k < c.cells.size(); ++k)
                if (c.cells[k].colour.GetAlpha() == 0)
                    d.cells[k].colour = c.cells[k].colour;
            EXPECT_EQ(std::memcmp(c.cells.data(), d.cells.data(), c.cells.size() * sizeof(CPaintCell)), 0);
        }
    }
    EXPECT_EQ(a.GetCurrentLayerIndex(), b.GetCurrentLayerIndex());
}

// A hand-made document: the header with a product line, the version, then items.
class DocumentBytes
{
public:
    explicit DocumentBytes(const std::string& product = "Velmora 2")
    {
        Text("Quorvane Project file. ");
        Text(product);
        U32(kDocumentVersion);
    }
    void Text(const std::string& line)
    {
        bytes.insert(bytes.end(), line.begin(), line.end());
        bytes.push_back(0x0A);
        bytes.push_back(0x0D);
    }
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void Item(uint32_t tag, const Bytes& payload)
    {
        U32(tag);
        const int64_t n = int64_t(payload.size());
        U32(uint32_t(n));
        U32(uint32_t(n >> 32));
        bytes.insert(bytes.end(), payload.begin(), payload.end());
    }
    void Long(uint32_t tag, uint32_t value)
    {
        Item(tag, {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
    }
    // The size item: a UTF-16 name (8-bit for earlier documents) and the size.
    void Size(int32_t width, int32_t height, bool earlier = false)
    {
        Bytes payload;
        for (char c : std::string("Art")) {
            payload.push_back(uint8_t(c));
            if (!earlier)
                payload.push_back(0);
        }
        payload.push_back(0);
        if (!earlier)
            payload.push_back(0);
        for (int32_t v : {width, height})
            for (int i = 0; i < 4; ++i)
                payload.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        Item(kTagProjectSize, payload);
    }
    // After the size item, what the writer always writes but the lighting item, with
    // one empty paint layer of that size: with End, a current document the reader
    // takes.
    void Always(int32_t width, int32_t height, uint32_t colour = 0xFF000000u)
    {
        Long(kTagCurrentColour, colour);
        Float(kTagPaintFinish, 0.0f);
        Float(kTagViewZoom, 1.0f);
        Float(kTagViewAngle, 0.0f);
        Item(kTagViewOrigin, Bytes(8, 0));
        Float(kTagResolution, 72.0f);
        Long(kTagUnit, 0);
        CLayer layer;
        EXPECT_EQ(layer.SetSize(width, height), kNoErr);
        layer.SetKind(kLayerKindPaint);
        fCMemFile pair;
        EXPECT_EQ(layer.WritePaintRecord(&pair, nullptr), kNoErr);
        EXPECT_EQ(layer.CLayerBase::WriteRecord(&pair, 0, nullptr), kNoErr);
        bytes.insert(bytes.end(), pair.GetData(), pair.GetData() + pair.GetSize());
        Long(kTagCurrentLayer, 0);
        Long(kTagTracingShown, 0);
        Long(kTagTracingPickColour, 1);
        Long(kTagTracingPlacement, 1);
        Float(kTagTracingOpacity, 0.4f);
        Float(kTagTracingScale, 0.5f);
        Float(kTagTracingExtra, 0.0f);
        Item(kTagTracingOffset, Bytes(8, 0));
    }
    // The lighting item, with which every document ends.
    void End() { Long(kTagLighting, 1); }
    void Float(uint32_t tag, float value)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        Long(tag, bits);
    }

    Bytes bytes;
};

Bytes PngOf(int32_t width, int32_t height, uint32_t pixel)
{
    CImage image;
    EXPECT_EQ(image.Create(width, height), kNoErr);
    CImNav nav(&image);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            nav.Row(y)[x] = CPixel(pixel);
    fCMemFile memory;
    EXPECT_EQ(SaveImage(&memory, &image, fCString(u"PNG"), &gImageSaveSettings), kNoErr);
    return StreamBytes(memory);
}

// The most memory a load holds above what the process held before it, in kB; the
// peak is reset first, so that earlier tests do not count.
int64_t LoadPeakKB(FakeController& controller, const Bytes& bytes, error& result)
{
    std::ofstream("/proc/self/clear_refs") << "5";
    const int64_t before = StatusKB("VmRSS");
    result = LoadBytes(controller, bytes);
    return StatusKB("VmHWM") - before;
}

// The peak of opening an empty 800 × 600 document, what the others are held to.
int64_t EmptySmallDocumentKB()
{
    DocumentBytes doc;
    doc.Size(800, 600);
    doc.Always(800, 600);
    doc.End();
    FakeController controller;
    error result = kErrGeneric;
    const int64_t kb = LoadPeakKB(controller, doc.bytes, result);
    EXPECT_EQ(result, kNoErr);
    return kb;
}

// What the allocator itself holds for blocks of these sizes that nobody touches:
// nothing with the C library's, their shadow under AddressSanitizer. A load that
// makes such blocks is allowed that much.
int64_t UntouchedBlocksKB(const std::vector<size_t>& sizes)
{
    std::ofstream("/proc/self/clear_refs") << "5";
    const int64_t before = StatusKB("VmRSS");
    std::vector<void*> blocks;
    for (size_t size : sizes)
        blocks.push_back(fAllocate(size));
    const int64_t kb = StatusKB("VmHWM") - before;
    for (void* block : blocks)
        fFree(block);
    return kb;
}

// What "a few megabytes" above that peak allows.
constexpr int64_t kFewMegabytesKB = 8 * 1024;

class PaintingDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.IsMade()); }
    // A file of the folder holding text, and the project that saves over it.
    CProjectInfo OldFile(const std::filesystem::path& file, const std::string& text)
    {
        WriteFileText(file, text);
        CProjectInfo project;
        project.filePath = PathText(file);
        return project;
    }
    TempFolder folder;
    // Saves put their thumbnails into a cache of the test's own.
    ScopedEnvironment cacheHome{"XDG_CACHE_HOME", (folder / "cache").string()};
};

} // namespace

// ---- the format ----

TEST_F(PaintingDocumentTest, HeaderVersionAndFirstItem)
{
    FakeController controller;
    ASSERT_EQ(controller.NewPainting(80, 60), kNoErr);
    controller.project.name = u"Sky";
    const Bytes bytes = WriteToMemory(controller);
    const std::string head = "Quorvane Project file. \n\rVelmora 2\n\r";
    ASSERT_GT(bytes.size(), head.size() + 16);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + long(head.size())), head);
    const size_t v = head.size();
    EXPECT_EQ((Bytes{bytes[v], bytes[v + 1], bytes[v + 2], bytes[v + 3]}), (Bytes{0x00, 0x05, 0x02, 0x00}));
    EXPECT_EQ(layertest::U32At(bytes, v + 4), kTagProjectSize);
    EXPECT_EQ(layertest::I64At(bytes, v + 8), (3 + 1) * 2 + 8);
}

// Absent swatches, tracing image and display image write no such items; present
// ones do, in the order the format gives.
TEST_F(PaintingDocumentTest, OptionalItemsFollowWhatThePaintingHas)
{
    FakeController controller;
    ASSERT_EQ(controller.NewPainting(80, 60), kNoErr);
    sDocumentCanvas bare;
    DescribeCanvas(controller.canvas, bare);
    bare.display = nullptr;
    fCMemFile memory;
    ASSERT_EQ(WriteDocument(controller, bare, memory, nullptr, nullptr), kNoErr);
    const std::vector<uint32_t> none = Tags(StreamBytes(memory));
    for (uint32_t tag : {kTagThumbnail, kTagRendering, kTagSwatches, kTagTracingImage})
        EXPECT_FALSE(Has(none, tag)) << std::hex << tag;
    // The places of the tool list without a tool write no item.
    EXPECT_EQ(std::count(none.begin(), none.end(), kTagToolSettings), 2);

    controller.swatches.Append(new CSwatchInfo(fCString(u"red")));
    const std::vector<uint32_t> all = Tags(WriteToMemory(controller));
    const std::vector<uint32_t> expected = {
        kTagProjectSize,  kTagThumbnail,         kTagRendering,        kTagToolSettings,
        kTagToolSettings, kTagCurrentColour,     kTagPaintFinish,      kTagCurrentTool,
        kTagViewZoom,     kTagViewAngle,         kTagViewOrigin,       kTagResolution,
        kTagUnit,         kTagLayerRecord,       kTagPaintLayerBlock,  kTagCurrentLayer,
        kTagTracingShown, kTagTracingPickColour, kTagTracingPlacement, kTagTracingOpacity,
        kTagTracingScale, kTagTracingExtra,      kTagTracingOffset,    kTagSwatches,
        kTagLighting};
    EXPECT_EQ(all, expected);
}

TEST_F(PaintingDocumentTest, ThumbnailSizes)
{
    struct Case
    {
        int32_t w, h, tw, th;
    };
    for (const Case& c : {Case{800, 600, 200, 150}, Case{1000, 333, 200, 67}, Case{150, 100, 150, 100},
                          Case{333, 1000, 67, 200}, Case{200, 200, 200, 200}}) {
        const fCPoint size = ThumbnailSize(c.w, c.h);
        EXPECT_EQ(size.x, c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(size.y, c.th) << c.w << "x" << c.h;
    }
    EXPECT_EQ(SaveProgressTotal(3, true, 0, 0), 34);
}

// The thumbnail carries the project's resolution, rounded; the rendering 72 ppi.
TEST_F(PaintingDocumentTest, ThumbnailResolutionAndSize)
{
    FakeController controller;
    ASSERT_EQ(controller.NewPainting(800, 600), kNoErr);
    controller.project.resolution = 300.4f;
    CImage thumbnail;
    const Bytes bytes = WriteToMemory(controller, &thumbnail);
    EXPECT_EQ(thumbnail.GetWidth(), 200);
    EXPECT_EQ(thumbnail.GetHeight(), 150);
    for (const DocumentItem& item : DocumentItems(bytes)) {
        if (item.tag != kTagThumbnail && item.tag != kTagRendering)
            continue;
        CMemBlock block(uint32_t(item.length), 0);
        std::memcpy(block.data, bytes.data() + item.start, size_t(item.length));
        CImage image;
        sImageResolution resolution;
        ASSERT_EQ(LoadImage(&block, &image, &resolution), kNoErr);
        const bool thumb = item.tag == kTagThumbnail;
        EXPECT_EQ(image.GetWidth(), thumb ? 200 : 800);
        EXPECT_EQ(resolution.x, thumb ? 300 : 72);
        EXPECT_EQ(resolution.y, thumb ? 300 : 72);
    }
}

// A save reads the picture a band at a time: the display keeps waiting (nothing of it
// is rendered), and the document's bytes are those of a save from the whole display,
// thumbnail and rendering alike.
TEST_F(PaintingDocumentTest, SaveReadsThePictureInBands)
{
    Random random(41);
    FakeController controller;
    PaintFourLayers(controller, random, 700, 610);
    CCanvas& canvas = controller.canvas;
    // A render request without a view leaves every tile waiting; part of it is read.
    ASSERT_EQ(canvas.HandleMessage(kMsgRenderCanvas, nullptr, 0, 1), kNoErr);
    ASSERT_NE(canvas.GetDisplayImage(fCRect(0, 0, 700, 300)), nullptr);
    ASSERT_FALSE(canvas.IsDisplayRendered());
    CImage bandThumbnail;
    const Bytes banded = WriteToMemory(controller, &bandThumbnail);
    EXPECT_FALSE(canvas.IsDisplayRendered());

    sDocumentCanvas whole;
    DescribeCanvas(canvas, whole);
    whole.canvas = nullptr;
    whole.display = canvas.GetDisplayImage();
    ASSERT_TRUE(canvas.IsDisplayRendered());
    fCMemFile memory;
    CImage wholeThumbnail;
    ASSERT_EQ(WriteDocument(controller, whole, memory, nullptr, &wholeThumbnail), kNoErr);
    const Bytes fromWhole = StreamBytes(memory);
    EXPECT_TRUE(Has(Tags(banded), kTagThumbnail));
    EXPECT_TRUE(Has(Tags(banded), kTagRendering));
    EXPECT_TRUE(banded == fromWhole) << banded.size() << " vs " << fromWhole.size();
    EXPECT_EQ(bandThumbnail.GetWidth(), wholeThumbnail.GetWidth());
}

// The bands of a save are rendered one ahead of the coding when there are threads,
// and a band showing a clear pixel ends the opaque coding at once for one with alpha:
// on one thread and on all, the bytes are those of a save from the whole display.
// Heights put the last band at one row, at a whole band and past it; the clear pixel
// lies in the first band or a late one, in a part already rendered (so the band copies
// it) while the bands around it are rendered in the save; a suspended renderer hands
// the display as it stands.
TEST_F(PaintingDocumentTest, BandedPicturesMatchTheWholeDisplay)
{
    struct Case
    {
        int32_t width, height;
        int32_t clearY; // a clear pixel planted in this row; -1 for none
        bool suspended;
    };
    const Case cases[] = {{700, 610, -1, false},  {620, 257, -1, false},  {450, 512, -1, false},
                          {700, 610, 600, false}, {640, 769, 520, false}, {500, 700, 3, false},
                          {700, 610, 300, true},  {520, 513, -1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " clear at " +
                     std::to_string(c.clearY) + (c.suspended ? " suspended" : ""));
        Random random(uint64_t(c.width) * 7 + uint64_t(c.height));
        FakeController controller;
        PaintFourLayers(controller, random, c.width, c.height);
        CCanvas& canvas = controller.canvas;
        ASSERT_EQ(canvas.HandleMessage(kMsgRenderCanvas, nullptr, 0, 1), kNoErr);
        if (c.clearY >= 0) {
            // The tile row holding the pixel is rendered; the others wait.
            const int32_t top = c.clearY - c.clearY % kDisplayTile;
            CImage* display = canvas.GetDisplayImage(fCRect(0, top, c.width, top + 1));
            ASSERT_NE(display, nullptr);
            CImNav nav(display);
            nav.Row(c.clearY)[c.width / 3] = CPixel(0x80402010u);
        }
        canvas.GetRenderer()->SetSuspended(c.suspended ? 1 : 0);
        CWorkerPool::SetThreadLimit(1);
        const Bytes alone = WriteToMemory(controller);
        CWorkerPool::SetThreadLimit(0);
        const Bytes shared = WriteToMemory(controller);

        sDocumentCanvas whole;
        DescribeCanvas(canvas, whole);
        whole.canvas = nullptr;
        whole.display = canvas.GetDisplayImage();
        fCMemFile memory;
        ASSERT_EQ(WriteDocument(controller, whole, memory, nullptr, nullptr), kNoErr);
        const Bytes fromWhole = StreamBytes(memory);
        canvas.GetRenderer()->SetSuspended(0);
        EXPECT_TRUE(alone == fromWhole) << "one thread";
        EXPECT_TRUE(shared == fromWhole) << "all threads";
        // The rendering item carries alpha exactly when a clear pixel was shown.
        for (const DocumentItem& item : DocumentItems(fromWhole)) {
            if (item.tag != kTagRendering)
                continue;
            const uint8_t colourType = fromWhole[size_t(item.start) + 25];
            EXPECT_EQ(colourType, c.clearY >= 0 || c.suspended ? 6 : 2);
        }
    }
}

// Every save codes its layers in the plane buffers the saves before it left, grown
// by larger paintings and then given smaller ones: a painting saved before, between
// and after others keeps its bytes, and its layer records are those the layers write
// without the coder.
TEST_F(PaintingDocumentTest, SavesAfterOtherPaintingsKeepTheirBytes)
{
    Random random(52);
    FakeController small, large;
    PaintFourLayers(small, random, 90, 70);
    PaintFourLayers(large, random, 420, 380);
    const Bytes first = WriteToMemory(small);
    const Bytes largeFirst = WriteToMemory(large);
    EXPECT_TRUE(WriteToMemory(small) == first);
    EXPECT_TRUE(WriteToMemory(large) == largeFirst);
    EXPECT_TRUE(WriteToMemory(small) == first);

    CLayerManager& layers = *small.canvas.GetLayerManager();
    for (int32_t i = 0; i < layers.GetLayerCount(); ++i) {
        if (layers.GetLayer(i)->GetKind() != kLayerKindPaint)
            continue;
        fCMemFile record;
        ASSERT_EQ(static_cast<CLayer*>(layers.GetLayer(i))->WritePaintRecord(&record, nullptr), kNoErr);
        const Bytes own = StreamBytes(record);
        EXPECT_NE(std::search(first.begin(), first.end(), own.begin(), own.end()), first.end())
            << "layer " << i;
    }
}

// ---- round trips ----

// Four layers with a group, names, opacity, blend and visibility come back exactly,
// and saving what was loaded gives the same bytes.
TEST_F(PaintingDocumentTest, FourLayersWithAGroupRoundTrip)
{
    Random random(27);
    FakeController first;
    PaintFourLayers(first, random);
    first.project.resolution = 150.0f;
    first.project.unit = 2;
    first.swatches.Append(new CSwatchInfo(fCString(u"one")));
    const fCString path = PathText(folder / "four.velmora");
    CProjectInfo save;
    save.name = u"Four";
    save.filePath = path;
    ASSERT_EQ(SaveDocument(first, save), kNoErr);
    EXPECT_TRUE(first.WasSent(kMsgRecentDocument));

    FakeController second;
    ASSERT_EQ(second.NewPainting(80, 80), kNoErr);
    second.currentTool = -1;
    CProjectInfo open;
    open.name = u"Four";
    open.filePath = path;
    ASSERT_EQ(LoadDocument(second, open), kNoErr);
    ExpectSameLayers(*first.canvas.GetLayerManager(), *second.canvas.GetLayerManager());
    EXPECT_EQ(second.project.width, 160);
    EXPECT_EQ(second.project.height, 140);
    EXPECT_EQ(second.project.resolution, 150.0f);
    EXPECT_EQ(second.project.unit, 2);
    EXPECT_EQ(second.currentTool, 4901);
    EXPECT_EQ(uint32_t(second.colour), 0xFF336699u);
    EXPECT_EQ(second.readTools, (std::vector<int32_t>{4900, 4901}));
    ASSERT_EQ(second.swatches.GetCount(), 1);

    const Bytes once = layertest::FileBytes(folder / "four.velmora");
    save.filePath = PathText(folder / "again.velmora");
    ASSERT_EQ(SaveDocument(second, save), kNoErr);
    const Bytes again = layertest::FileBytes(folder / "again.velmora");
    // Layer records coded on many threads give the bytes of one thread, which writes
    // them straight into the file.
    CWorkerPool::SetThreadLimit(1);
    const Bytes alone = WriteToMemory(second);
    CWorkerPool::SetThreadLimit(0);
    EXPECT_TRUE(alone == WriteToMemory(second));
    ASSERT_EQ(again.size(), once.size());
    EXPECT_TRUE(again == once) << "first difference at "
                               << std::mismatch(once.begin(), once.end(), again.begin()).first - once.begin();
}

namespace {

// The grains the program ships with its papers, 256 × 256 each.
std::vector<CImage8*> ShippedGrains()
{
    std::vector<CImage8*> grains;
    for (const char* name : {"CanvasWeave", "FineWatercolour", "Linen", "RoughPastel", "RoughWatercolour",
                             "SmoothWatercolour"}) {
        auto* grain = new CImage8;
        const std::string path = std::string(VELMORA_TEST_DATA "/../../resources/Canvases/") + name + ".png";
        EXPECT_EQ(LoadImage(fCString(layertest::Text(path)), grain), kNoErr) << path;
        EXPECT_EQ(grain->GetWidth(), 256);
        grains.push_back(grain);
    }
    return grains;
}

// A name as long as a layer keeps, of units from first on.
fCString LongestName(char16_t first)
{
    std::u16string units;
    for (int32_t i = 0; i < kLayerNameMaxLength; ++i)
        units.push_back(char16_t(first + i % 40));
    return fCString(units.c_str());
}

// The image pixel limit for a scope.
struct ScopedPixelLimit
{
    explicit ScopedPixelLimit(int64_t pixels) { SetImagePixelLimit(pixels); }
    ~ScopedPixelLimit() { SetImagePixelLimit(0); }
};

} // namespace

// Every item the writer writes, at the ends of what the program admits into it, saved
// through a file and opened again: the same painting, item for item. On the smallest
// canvas and a larger one: the largest picture Ctrl+T takes (the image pixel limit,
// lowered to keep the test small), every shipped grain, names as long as a layer
// keeps, every layer property, paper and setting at its low ends in one painting and
// its high ends in the other, and as many swatches as the swatch pane keeps.
TEST_F(PaintingDocumentTest, EveryItemReopensAtTheProgramsExtremes)
{
    constexpr int32_t kSide = 512;
    ScopedPixelLimit limit(int64_t(kSide) * kSide);
    // Nothing is reported; were anything, no alert may wait for a user.
    CapturedAlerts alerts;
    Random random(71);
    CImage picture;
    ASSERT_EQ(picture.Create(kSide, kSide), kNoErr);
    {
        CImNav nav(&picture);
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x)
                nav.Row(y)[x] = CPixel(random.Next() | (x + y ? 0xFF000000u : 0u));
    }
    fCMemFile png;
    ASSERT_EQ(SaveImage(&png, &picture, fCString(u"PNG"), &gImageSaveSettings), kNoErr);
    WriteFileBytes(folder / "traced.png", StreamBytes(png));

    struct Case
    {
        const char* what;
        fCPoint size;
        bool high;
    };
    for (const Case& c : {Case{"low ends, smallest canvas", fCPoint(kMinCanvasSide, kMinCanvasSide), false},
                          Case{"high ends, groups", fCPoint(37, 29), true}}) {
        SCOPED_TRACE(c.what);
        FakeController source;
        ASSERT_EQ(source.NewPainting(c.size.x, c.size.y), kNoErr);
        CLayerManager& layers = *source.canvas.GetLayerManager();
        if (c.high) {
            // Bottom to top: paint, [end, paint, [end, paint, closed header], pass-through
            // header], [end, header], paint, paint, paint.
            ASSERT_EQ(layers.AddGroup(1, kLayerKindGroupOpen), kNoErr);
            ASSERT_NE(layers.InsertEntry(2, kLayerKindPaint), nullptr);
            ASSERT_EQ(layers.AddGroup(3, kLayerKindGroupClosed), kNoErr);
            ASSERT_NE(layers.InsertEntry(4, kLayerKindPaint), nullptr);
            ASSERT_EQ(layers.AddGroup(7, kLayerKindGroupOpen), kNoErr);
        }
        while (layers.GetLayerCount() < (c.high ? 12 : 6))
            ASSERT_NE(layers.InsertEntry(layers.GetLayerCount(), kLayerKindPaint), nullptr);
        const std::vector<CImage8*> grains = ShippedGrains();
        size_t grain = 0;
        for (int32_t i = 0; i < layers.GetLayerCount(); ++i) {
            CLayerBase* layer = layers.GetLayer(i);
            layer->SetName(i == 0 ? fCString(u"") : LongestName(c.high ? u'\u4E00' : u'a'));
            layer->SetOpacity(c.high ? 1.0f : 0.0f);
            layer->SetVisible(c.high ? 1 : 0);
            layer->SetHeightCombine(c.high ? 2 : 0);
            if (layer->GetKind() != kLayerKindPaint) {
                layer->SetBlendMode(c.high ? kBlendModePassThrough : 0);
                continue;
            }
            layer->SetBlendMode(c.high ? kBlendModePassThrough - 1 : 0);
            CLayer* paint = static_cast<CLayer*>(layer);
            WriteAll(*paint->GetCellMap(), RandomPainting(random, c.size.x, c.size.y));
            paint->SetPaperColour(CPixel(c.high ? 0xFFFFFFFFu : 0u));
            paint->SetPaperOpacity(c.high ? 1.0f : 0.0f);
            paint->SetPaperShown(c.high ? 1 : 0);
            const float end = c.high ? 1.0f : -1.0f;
            paint->SetGrainValue1(c.high ? 1.0f : 0.0f);
            paint->SetGrainValue2(end);
            paint->SetGrainValue3(end);
            paint->SetGrainValue4(c.high ? 1.0f : 0.0f);
            paint->SetGrainValue5(c.high ? 1.0f : 0.0f);
            if (grain < grains.size())
                paint->SetGrainImage(grains[grain++]);
        }
        for (; grain < grains.size(); ++grain)
            delete grains[grain];
        layers.UpdateLayerGroups();
        layers.SetCurrentLayerIndex(c.high ? layers.GetLayerCount() - 1 : 0);

        // The largest picture Ctrl+T takes, loaded as it loads one; a row more is refused.
        ASSERT_EQ(source.canvas.LoadTracingImage(PathText(folder / "traced.png")), kNoErr);
        ASSERT_NE(source.canvas.GetTracingImage(), nullptr);
        int32_t flag = c.high ? 1 : 0, placement = c.high ? kLastTracingPlacement : 0;
        float unit = c.high ? 1.0f : 0.0f;
        fCPoint offset(c.high ? kMaxTracingOffset : -kMaxTracingOffset,
                       c.high ? kMaxTracingOffset : -kMaxTracingOffset);
        CCanvas& canvas = source.canvas;
        canvas.SetTracingShown(flag);
        canvas.HandleMessage(kMsgTracingPickColour, nullptr, MessageArg(&flag), 1);
        canvas.HandleMessage(kMsgTracingPlacement, nullptr, MessageArg(&placement), 1);
        for (MessageID id : {kMsgTracingOpacity, kMsgTracingScale, kMsgTracingExtra})
            canvas.HandleMessage(id, nullptr, MessageArg(&unit), 1);
        canvas.HandleMessage(kMsgTracingOffset, nullptr, MessageArg(&offset), 1);

        // As many swatches as the pane keeps, or one; named or not.
        const int32_t swatches = c.high ? 4096 : 1;
        for (int32_t i = 0; i < swatches; ++i) {
            auto* swatch = new CSwatchInfo(i % 3 ? fCString(kNoSwatchName) : LongestName(u'A'));
            swatch->mColour = CPixel(c.high ? 0xFFFFFFFFu - uint32_t(i) : 0u);
            ASSERT_EQ(source.swatches.Append(swatch), kNoErr);
        }
        source.colour = CPixel(c.high ? 0xFFFFFFFFu : 0xFF000000u);
        source.currentTool = c.high ? 4915 : 4900;
        source.project.resolution = c.high ? CProjectInfo::kMaxResolution : CProjectInfo::kMinResolution;
        source.project.unit = c.high ? kUnitCentimetres : kUnitPixels;
        source.renderer.SetLighting(c.high ? 1 : 0);

        CProjectInfo save;
        save.name = u"Extremes";
        save.filePath = PathText(folder / "extremes.vlm");
        ASSERT_EQ(SaveDocument(source, save), kNoErr);
        FakeController reopened;
        ASSERT_EQ(LoadDocument(reopened, save), kNoErr);
        const doctest::PaintingState saved = doctest::StateOf(source), opened = doctest::StateOf(reopened);
        EXPECT_EQ(opened.tracingImage, saved.tracingImage) << "the largest picture Ctrl+T takes";
        for (size_t i = 0; i < std::min(opened.layers.size(), saved.layers.size()); ++i)
            EXPECT_EQ(opened.layers[i].grainImage, saved.layers[i].grainImage) << "the grain of layer " << i;
        EXPECT_EQ(doctest::Differs(opened, saved), "");
    }
    EXPECT_TRUE(alerts.texts.empty());
    // A picture past the limit is what Ctrl+T refuses.
    CImage wider;
    ASSERT_EQ(wider.Create(kSide + 1, kSide), kNoErr);
    fCMemFile widerPng;
    ASSERT_EQ(SaveImage(&widerPng, &wider, fCString(u"PNG"), &gImageSaveSettings), kNoErr);
    WriteFileBytes(folder / "wider.png", StreamBytes(widerPng));
    FakeController refused;
    EXPECT_EQ(refused.canvas.LoadTracingImage(PathText(folder / "wider.png")), kErrOutOfMemory);
}

// A current-tool item names one of the tool ids, the only ones the writer writes: any
// other is refused with the tool as it was; a tool read writes the same bytes again.
TEST_F(PaintingDocumentTest, CurrentToolItemReadsAsItWrites)
{
    FakeController source;
    ASSERT_EQ(source.NewPainting(64, 64), kNoErr);
    const Bytes written = WriteToMemory(source);

    struct Case
    {
        int32_t id;
        error result;
    };
    for (const Case& c :
         {Case{4905, kNoErr}, Case{4915, kNoErr}, Case{-1, kErrInvalidFile}, Case{-4905, kErrInvalidFile},
          Case{4899, kErrInvalidFile}, Case{4916, kErrInvalidFile}, Case{12, kErrInvalidFile}}) {
        SCOPED_TRACE(c.id);
        const Bytes bytes = WithCurrentTool(written, c.id);
        ASSERT_FALSE(bytes.empty());
        FakeController loaded;
        ASSERT_EQ(loaded.NewPainting(64, 64), kNoErr);
        loaded.currentTool = 4903;
        ASSERT_EQ(LoadBytes(loaded, bytes), c.result);
        EXPECT_EQ(loaded.currentTool, c.result ? 4903 : c.id);
        if (c.result)
            continue;
        const Bytes first = WriteToMemory(loaded);
        FakeController again;
        ASSERT_EQ(again.NewPainting(64, 64), kNoErr);
        ASSERT_EQ(LoadBytes(again, first), kNoErr);
        EXPECT_TRUE(WriteToMemory(again) == first);
    }
}

// Layer records decoded on the worker pool give the layers of one thread, cell for
// cell, and a damaged record is refused by both before the painting changes. One
// layer has a grain image, which is decoded on the main thread in its turn.
TEST_F(PaintingDocumentTest, PoolDecodesAsOneThread)
{
    Random random(31);
    FakeController source;
    PaintFourLayers(source, random);
    CLayerManager& layers = *source.canvas.GetLayerManager();
    for (int32_t i = 0; i < 3; ++i) {
        CLayer* added = static_cast<CLayer*>(layers.InsertEntry(layers.GetLayerCount(), kLayerKindPaint));
        ASSERT_NE(added, nullptr);
        WriteAll(*added->GetCellMap(), RandomPainting(random, 160, 140));
    }
    CImage8* grain = new CImage8;
    ASSERT_EQ(grain->SetSize(32, 32), kNoErr);
    static_cast<CLayer*>(layers.GetLayer(4))->SetGrainImage(grain);
    layers.UpdateLayerGroups();
    const Bytes bytes = WriteToMemory(source);

    // The sixth record (every entry has one) has a first plane whose first run is
    // longer than its row.
    Bytes damaged = bytes;
    int32_t records = 0;
    for (const DocumentItem& item : DocumentItems(bytes)) {
        if (item.tag != kTagLayerRecord || ++records != 6)
            continue;
        const uint8_t plane[4] = {0x8A, 0x30, 0x00, 0xFF};
        auto at = std::search(damaged.begin() + item.start, damaged.begin() + item.start + item.length, plane,
                              plane + 4);
        ASSERT_NE(at, damaged.begin() + item.start + item.length);
        ASSERT_EQ(at[24], 1); // run-length coded
        at[28] = at[29] = at[30] = 0x7F;
        at[31] = 0;
    }
    ASSERT_EQ(records, 7);

    for (const Bytes* file : {&bytes, static_cast<const Bytes*>(&damaged)}) {
        // The controller made last is the one the load's messages reach.
        FakeController alone;
        ASSERT_EQ(alone.NewPainting(80, 80), kNoErr);
        CWorkerPool::SetThreadLimit(1);
        const error one = LoadBytes(alone, *file);
        CWorkerPool::SetThreadLimit(0);
        FakeController pooled;
        ASSERT_EQ(pooled.NewPainting(80, 80), kNoErr);
        const error many = LoadBytes(pooled, *file);
        EXPECT_EQ(one, file == &bytes ? kNoErr : kErrInvalidFile);
        EXPECT_EQ(many, one);
        CLayerManager& a = *alone.canvas.GetLayerManager();
        CLayerManager& b = *pooled.canvas.GetLayerManager();
        EXPECT_EQ(a.GetLayerCount(), file == &bytes ? 7 : 1);
        ExpectSameLayers(a, b);
        EXPECT_EQ(a.GetLayerCount() > 4 && static_cast<CLayer*>(b.GetLayer(4))->GetGrainImage(),
                  file == &bytes);
        for (int32_t i = 0; i < std::min(a.GetLayerCount(), b.GetLayerCount()); ++i) {
            if (a.GetLayer(i)->GetKind() != kLayerKindPaint)
                continue;
            CLayer* p = static_cast<CLayer*>(a.GetLayer(i));
            CLayer* q = static_cast<CLayer*>(b.GetLayer(i));
            EXPECT_EQ(p->GetGrainImage() != nullptr, q->GetGrainImage() != nullptr) << i;
            const DenseCells c = ReadAll(*p->GetCellMap());
            const DenseCells d = ReadAll(*q->GetCellMap());
            ASSERT_EQ(c.cells.size(), d.cells.size());
            EXPECT_EQ(std::memcmp(c.cells.data(), d.cells.data(), c.cells.size() * sizeof(CPaintCell)), 0)
                << i;
        }
    }
}

// The load's copy buffers: items of a huge page or more live in mappings kept
// while the next item fits; what Resize keeps and Swap moves is the same whichever
// memory holds it, the allocator's (under other allocation hooks) included.
TEST_F(PaintingDocumentTest, CopyBuffersKeepTheirBytes)
{
    constexpr uint32_t kSmall = 5000, kLarge = 3u << 20, kLarger = 5u << 20;
    const auto Fill = [](CMemBlock& block, uint8_t seed) {
        for (uint32_t i = 0; i < block.count; ++i)
            block.data[i] = uint8_t(i * 7 + seed + (i >> 12));
    };
    const auto Holds = [](const CMemBlock& block, uint32_t n, uint8_t seed) {
        for (uint32_t i = 0; i < n; ++i)
            if (block.data[i] != uint8_t(i * 7 + seed + (i >> 12)))
                return false;
        return true;
    };
    for (const bool hooked : {false, true}) {
        SCOPED_TRACE(hooked);
        std::optional<paintcelltest::FailingAllocations> hooks;
        if (hooked)
            hooks.emplace(1 << 20);
        // Growing and shrinking across the mapped size keeps the bytes that fit.
        const uint32_t steps[][2] = {{kSmall, kLarge}, {kLarge, kLarger}, {kLarger, kLarge},
                                     {kLarge, kSmall}, {kLarge, 1},       {kSmall, kLarger}};
        for (const auto& step : steps) {
            CDocumentLoad::cItemBuffer buffer;
            ASSERT_TRUE(buffer.Reserve(step[0]));
            ASSERT_EQ(buffer.count, step[0]);
            Fill(buffer, 3);
            ASSERT_EQ(buffer.Resize(step[1], 0), 1);
            ASSERT_EQ(buffer.count, step[1]);
            EXPECT_TRUE(Holds(buffer, std::min(step[0], step[1]), 3)) << step[0] << " to " << step[1];
            ASSERT_EQ(buffer.Resize(step[0], 1), 1);
            EXPECT_EQ(std::count(buffer.data, buffer.data + buffer.count, 0), int64_t(step[0]));
        }
        // A smaller item reuses the mapping; Swap moves buffers whole; Resize(0) empties.
        CDocumentLoad::cItemBuffer a, b;
        ASSERT_TRUE(a.Reserve(kLarger));
        const uint8_t* mapped = a.data;
        ASSERT_TRUE(a.Reserve(kLarge));
        if (!hooked) {
            EXPECT_EQ(a.data, mapped);
        }
        Fill(a, 9);
        ASSERT_TRUE(b.Reserve(kSmall));
        Fill(b, 1);
        a.Swap(b);
        EXPECT_EQ(a.count, kSmall);
        EXPECT_TRUE(Holds(a, kSmall, 1));
        EXPECT_EQ(b.count, kLarge);
        EXPECT_TRUE(Holds(b, kLarge, 9));
        ASSERT_EQ(b.Resize(0, 0), 1);
        EXPECT_EQ(b.data, nullptr);
        EXPECT_EQ(b.count, 0u);
    }
    // Hooks that fail allocations reach the large buffers too.
    paintcelltest::FailingAllocations failing(0);
    CDocumentLoad::cItemBuffer refused;
    EXPECT_FALSE(refused.Reserve(kLarge));
    EXPECT_EQ(refused.count, 0u);
}

// Records of more than a huge page are read into mapped buffers; under other
// allocation hooks into the allocator's. Both load the same cells, and a record cut
// short gives the same error.
TEST_F(PaintingDocumentTest, LargeRecordsLoadAsFromTheAllocator)
{
    Random random(47);
    FakeController source;
    ASSERT_EQ(source.NewPainting(700, 620), kNoErr);
    CLayerManager& layers = *source.canvas.GetLayerManager();
    ASSERT_NE(layers.InsertEntry(1, kLayerKindPaint), nullptr);
    ASSERT_NE(layers.InsertEntry(2, kLayerKindPaint), nullptr);
    // Noise (a record of some 4 MiB), less noise (read into the same mapping), then a
    // painting of a small record.
    for (int32_t i = 0; i < 3; ++i) {
        DenseCells cells = RandomPainting(random, 700, 620);
        if (i < 2)
            for (size_t c = 0; c < cells.cells.size() * (3 - i) / 3; ++c)
                cells.cells[c] = paintcelltest::RandomCell(random);
        WriteAll(*static_cast<CLayer*>(layers.GetLayer(i))->GetCellMap(), cells);
    }
    layers.UpdateLayerGroups();
    const Bytes bytes = WriteToMemory(source);
    std::vector<int64_t> large;
    for (const DocumentItem& item : DocumentItems(bytes))
        if (item.tag == kTagLayerRecord && item.length > int64_t(2u << 20))
            large.push_back(item.start);
    ASSERT_EQ(large.size(), 2u);
    const Bytes cut(bytes.begin(), bytes.begin() + large[1] + 100000);

    for (const Bytes* file : {&bytes, &cut}) {
        FakeController mapped;
        ASSERT_EQ(mapped.NewPainting(80, 80), kNoErr);
        const error fast = LoadBytes(mapped, *file);
        FakeController plain;
        ASSERT_EQ(plain.NewPainting(80, 80), kNoErr);
        error slow = kNoErr;
        {
            paintcelltest::FailingAllocations hooks(1 << 30);
            slow = LoadBytes(plain, *file);
        }
        EXPECT_EQ(fast, file == &bytes ? kNoErr : kErrInvalidFile);
        EXPECT_EQ(slow, fast);
        CLayerManager& a = *mapped.canvas.GetLayerManager();
        CLayerManager& b = *plain.canvas.GetLayerManager();
        ASSERT_EQ(a.GetLayerCount(), b.GetLayerCount());
        ExpectSameLayers(a, b);
        for (int32_t i = 0; i < a.GetLayerCount(); ++i) {
            const DenseCells c = ReadAll(*static_cast<CLayer*>(a.GetLayer(i))->GetCellMap());
            const DenseCells d = ReadAll(*static_cast<CLayer*>(b.GetLayer(i))->GetCellMap());
            ASSERT_EQ(c.cells.size(), d.cells.size());
            EXPECT_EQ(std::memcmp(c.cells.data(), d.cells.data(), c.cells.size() * sizeof(CPaintCell)), 0)
                << i;
        }
    }
}

// The mended reader: every record pair is one entry of its kind, even when the
// canvas held fewer layers than the document; the current layer is the one stored.
// An index outside the list is no painting the writer wrote: refused.
TEST_F(PaintingDocumentTest, CurrentLayerIsOneOfTheEntries)
{
    struct Case
    {
        int32_t stored;
        error result;
    };
    for (const Case& c : {Case{7, kErrInvalidFile}, Case{3, kErrInvalidFile}, Case{-1, kErrInvalidFile},
                          Case{1, kNoErr}, Case{2, kNoErr}}) {
        FakeController source;
        ASSERT_EQ(source.NewPainting(64, 64), kNoErr);
        CLayerManager& layers = *source.canvas.GetLayerManager();
        ASSERT_NE(layers.InsertEntry(1, kLayerKindPaint), nullptr);
        ASSERT_NE(layers.InsertEntry(2, kLayerKindPaint), nullptr);
        Bytes bytes = WriteToMemory(source);
        for (const DocumentItem& item : DocumentItems(bytes))
            if (item.tag == kTagCurrentLayer)
                std::memcpy(bytes.data() + item.start, &c.stored, 4);
        FakeController target;
        ASSERT_EQ(LoadBytes(target, bytes), c.result) << c.stored;
        if (c.result) {
            EXPECT_FALSE(target.loadBegun);
            continue;
        }
        EXPECT_EQ(target.canvas.GetLayerManager()->GetLayerCount(), 3);
        EXPECT_EQ(target.canvas.GetLayerManager()->GetCurrentLayerIndex(), c.stored);
    }
}

// ---- the reader's refusals ----

TEST_F(PaintingDocumentTest, HeaderAndSizeRefusals)
{
    struct Case
    {
        const char* what;
        std::string product;
        int32_t width, height;
        error result;
    };
    const Case cases[] = {
        {"unknown product", "Painter 9", 100, 100, kErrInvalidFile},
        {"narrow", "Velmora 2", 7, 600, kErrInvalidFile},
        {"wide", "Velmora 2", 32001, 600, kErrInvalidFile},
        {"smallest", "Velmora 2", 8, 8, kNoErr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeController controller;
        ASSERT_EQ(controller.NewPainting(70, 70), kNoErr);
        CLayer* layer = static_cast<CLayer*>(controller.canvas.GetLayerManager()->GetLayer(0));
        layer->SetName(fCString(u"kept"));
        DocumentBytes doc(c.product);
        doc.Size(c.width, c.height);
        if (IsCanvasSide(c.width) && IsCanvasSide(c.height)) {
            doc.Always(c.width, c.height);
            doc.End();
        }
        EXPECT_EQ(LoadBytes(controller, doc.bytes), c.result);
        if (c.result) {
            EXPECT_EQ(controller.canvas.GetWidth(), 70);
            EXPECT_EQ(Text(controller.canvas.GetLayerManager()->GetLayer(0)->GetName()), u"kept");
        } else {
            EXPECT_EQ(controller.canvas.GetWidth(), 8);
        }
    }
    // The largest side passes the reader (a whole load of it is below).
    EXPECT_TRUE(IsDocumentCanvasSize(32000, 32000));
    EXPECT_FALSE(IsDocumentCanvasSize(32000, 32001));
}

// Every edge of the sizes a canvas accepts saves and reopens, painted cells and the
// layer's name included;
// a size the canvas refuses is refused by the reader too. (32000 × 32000 itself needs
// gigabytes and is covered by the reader's check above.)
TEST_F(PaintingDocumentTest, EveryEdgeSizeOfTheCanvasReopens)
{
    const fCPoint sizes[] = {{kMinCanvasSide, kMinCanvasSide},
                             {kMinCanvasSide, kMaxCanvasSide},
                             {kMaxCanvasSide, kMinCanvasSide},
                             {64, 48},
                             {49, 50},
                             {9, 8}};
    for (const fCPoint& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        FakeController first;
        ASSERT_EQ(first.NewPainting(size.x, size.y), kNoErr);
        CLayer* layer = static_cast<CLayer*>(first.canvas.GetLayerManager()->GetLayer(0));
        CPaintCellNav nav(layer->GetCellMap());
        nav.MoveTo(size.x - 1, size.y - 1);
        CPaintCell* corner = nav.NextCell(0);
        ASSERT_NE(corner, nullptr);
        corner->colour = CPixel(0xFF204080u);
        corner->thickness = 77;
        // One layer is written straight into the file, its name with no 0 unit.
        layer->SetName(fCString(u"Edge"));
        const fCString path = PathText(folder / "edge.velmora");
        CProjectInfo save;
        save.name = u"Edge";
        save.filePath = path;
        ASSERT_EQ(SaveDocument(first, save), kNoErr);

        FakeController second;
        ASSERT_EQ(second.NewPainting(70, 70), kNoErr);
        ASSERT_EQ(LoadDocument(second, save), kNoErr);
        EXPECT_EQ(second.canvas.GetSize(), size);
        ExpectSameLayers(*first.canvas.GetLayerManager(), *second.canvas.GetLayerManager());
    }
    for (const fCPoint& size :
         {fCPoint(kMinCanvasSide - 1, 10), fCPoint(10, 0), fCPoint(kMaxCanvasSide + 1, 8)}) {
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        FakeController controller;
        EXPECT_EQ(controller.NewPainting(size.x, size.y), kErrBadParam);
        EXPECT_FALSE(IsDocumentCanvasSize(size.x, size.y));
    }
}

// A current document without its size item is damaged, whatever else it holds; the
// canvas stays as it was.
TEST_F(PaintingDocumentTest, DocumentWithoutItsSizeIsInvalid)
{
    DocumentBytes headerOnly;
    DocumentBytes colourOnly;
    colourOnly.Long(kTagCurrentColour, 0xFF00FF00u);
    for (const Bytes& bytes : {headerOnly.bytes, colourOnly.bytes}) {
        FakeController controller;
        ASSERT_EQ(controller.NewPainting(70, 70), kNoErr);
        EXPECT_EQ(LoadBytes(controller, bytes), kErrInvalidFile);
        EXPECT_EQ(controller.canvas.GetSize(), fCPoint(70, 70));
    }
}

// A canvas of the largest size with nothing painted opens within a few megabytes of
// an empty small one: its buffers cost what is painted and shown, not what is declared.
TEST_F(PaintingDocumentTest, HugeEmptyDocumentOpensForWhatItHolds)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP()
        << "ThreadSanitizer's allocator holds more than the program: the sanitizer build measures it";
#endif
    const int64_t smallKB = EmptySmallDocumentKB();
    // The display image and the renderer's half image, unfilled.
    const int64_t blocksKB = UntouchedBlocksKB({size_t(32000) * 32000 * 4, size_t(16002) * 16002 * 4});
    DocumentBytes doc;
    doc.Size(32000, 32000);
    doc.Always(32000, 32000);
    doc.End();
    FakeController controller;
    error result = kErrGeneric;
    const int64_t hugeKB = LoadPeakKB(controller, doc.bytes, result);
    ASSERT_EQ(result, kNoErr);
    ASSERT_EQ(controller.canvas.GetSize(), fCPoint(32000, 32000));
    EXPECT_LT(hugeKB, smallKB + blocksKB + kFewMegabytesKB)
        << "small " << smallKB << " kB, blocks " << blocksKB;
    // Nothing shows it yet; a part that is read is rendered then.
    EXPECT_FALSE(controller.canvas.IsDisplayRendered());
    CImNav corner(controller.canvas.GetDisplayImage(fCRect(31990, 31990, 32000, 32000)));
    ASSERT_TRUE(corner.IsLocked());
    EXPECT_EQ(corner.Row(31995)[31995].GetAlpha(), 255u);
}

// A tracing picture is taken as loading one takes it: within the image pixel limit,
// with its pixels and a save in the memory free, whatever the canvas's size. One the
// memory free cannot hold (a 124 KB PNG of 32000 × 32000 zeros, 100 MB free) is
// refused from its header, and the whole document with it, before anything changes:
// a painting never opens without the tracing image it holds. With the memory, a
// picture far larger than its canvas decodes.
TEST_F(PaintingDocumentTest, TracingPictureIsBoundedByTheMemoryFree)
{
    const int64_t smallKB = EmptySmallDocumentKB();
    CapturedAlerts alerts;
    DocumentBytes doc;
    doc.Size(800, 600);
    doc.Always(800, 600, 0xFF123456u);
    doc.Item(kTagTracingImage,
             ReadFileBytes(std::filesystem::path(VELMORA_TEST_DATA) / "documents" / "zeros_32000.png"));
    doc.End();
    FakeMemoryFree memory;
    memory.Set(100 * 1024);
    FakeController controller;
    ASSERT_EQ(controller.NewPainting(70, 70), kNoErr);
    error result = kNoErr;
    const int64_t kb = LoadPeakKB(controller, doc.bytes, result);
    EXPECT_EQ(result, kErrOutOfMemory);
    EXPECT_LT(kb, smallKB + kFewMegabytesKB) << "small " << smallKB << " kB";
    EXPECT_FALSE(controller.loadBegun);
    EXPECT_EQ(controller.canvas.GetSize(), fCPoint(70, 70));
    EXPECT_EQ(uint32_t(controller.colour), 0xFF336699u);

    struct Case
    {
        int32_t width, height;
        int64_t freeKB;
        error result;
    };
    for (const Case& c : {Case{400, 300, 100 * 1024, kNoErr}, Case{400, 300, 8 * 1024, kErrOutOfMemory}}) {
        SCOPED_TRACE(c.freeKB);
        memory.Set(c.freeKB);
        DocumentBytes traced;
        traced.Size(8, 8);
        traced.Always(8, 8);
        traced.Item(kTagTracingImage, PngOf(c.width, c.height, 0xFF102030u));
        traced.End();
        FakeController reader;
        ASSERT_EQ(LoadBytes(reader, traced.bytes), c.result);
        CImage* image = reader.canvas.GetTracingImage();
        ASSERT_EQ(image != nullptr, c.result == kNoErr);
        if (image) {
            EXPECT_EQ(image->GetWidth(), c.width);
            EXPECT_EQ(image->GetHeight(), c.height);
        }
    }
}

// A broken chain of items (a file cut short, a length patched, a second size item,
// in a current or an earlier document), layer items out of their pairs or their run,
// and a file that ends within its header lines are damaged: refused before anything
// of the painting changes, the host never told that a load began.
TEST_F(PaintingDocumentTest, BrokenItemsAreRefusedBeforeThePaintingChanges)
{
    struct Case
    {
        const char* what;
        int64_t length;
    };
    DocumentBytes whole;
    whole.Size(64, 64);
    whole.Always(64, 64, 0xFF00FF00u);
    whole.End();
    std::vector<std::pair<std::string, Bytes>> files;
    for (const Case& c : {Case{"empty item", 0}, Case{"past the end", 1000}, Case{"negative", -4}}) {
        DocumentBytes doc;
        doc.Size(64, 64);
        doc.U32(kTagCurrentColour);
        doc.U32(uint32_t(c.length));
        doc.U32(uint32_t(uint64_t(c.length) >> 32));
        doc.U32(0xFF00FF00u);
        files.emplace_back(c.what, doc.bytes);
    }
    DocumentBytes twice;
    twice.Size(64, 64);
    twice.Size(80, 80);
    files.emplace_back("two sizes", twice.bytes);
    files.emplace_back("cut in the last item", Bytes(whole.bytes.begin(), whole.bytes.end() - 2));
    files.emplace_back("cut in an item header", Bytes(whole.bytes.begin(), whole.bytes.end() - 10));
    files.emplace_back("empty", Bytes());
    files.emplace_back("cut in the first line", Bytes(whole.bytes.begin(), whole.bytes.begin() + 5));
    // Documents of earlier releases are checked alike.
    for (const char* product : {"Velmora", "Quillora"}) {
        DocumentBytes earlier(product);
        earlier.Size(64, 64, true);
        earlier.Long(kTagCurrentColour, 0xFF00FF00u);
        const std::string line(product);
        files.emplace_back(line + ", cut in the last item",
                           Bytes(earlier.bytes.begin(), earlier.bytes.end() - 2));
        files.emplace_back(line + ", cut in an item header",
                           Bytes(earlier.bytes.begin(), earlier.bytes.end() - 10));
        earlier.Item(kTagCurrentColour, {});
        files.emplace_back(line + ", an empty item", earlier.bytes);
    }
    // A two-layer painting as the writer writes it, with its items moved or repeated:
    // each layer is its record then its block, all in one run.
    FakeController writer;
    ASSERT_EQ(writer.NewPainting(64, 64), kNoErr);
    ASSERT_NE(writer.canvas.GetLayerManager()->InsertEntry(1, kLayerKindPaint), nullptr);
    const Bytes twoLayers = WriteToMemory(writer);
    const std::vector<DocumentItem> items = DocumentItems(twoLayers);
    auto index = [&](uint32_t tag, int nth) {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].tag == tag && nth-- == 0)
                return i;
        ADD_FAILURE() << std::hex << tag;
        return size_t(0);
    };
    const size_t firstRecord = index(kTagLayerRecord, 0), firstBlock = index(kTagPaintLayerBlock, 0);
    const size_t secondRecord = index(kTagLayerRecord, 1), secondBlock = index(kTagPaintLayerBlock, 1);
    const size_t firstTool = index(kTagToolSettings, 0);
    // The header, then the items in the order given by their indices.
    auto arranged = [&](const std::vector<size_t>& order) {
        Bytes bytes(twoLayers.begin(), twoLayers.begin() + (items[0].start - 12));
        for (size_t i : order)
            bytes.insert(bytes.end(), twoLayers.begin() + (items[i].start - 12),
                         twoLayers.begin() + (items[i].start + items[i].length));
        return bytes;
    };
    std::vector<size_t> inOrder(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        inOrder[i] = i;
    auto with = [&](std::vector<size_t> order, size_t at, const std::vector<size_t>& inserted) {
        order.insert(order.begin() + ptrdiff_t(at), inserted.begin(), inserted.end());
        return order;
    };
    std::vector<size_t> swapped = inOrder;
    std::swap(swapped[firstBlock], swapped[secondRecord]);
    files.emplace_back("the second record before the first block", arranged(swapped));
    files.emplace_back("a record repeated among the tool items",
                       arranged(with(inOrder, firstTool + 1, {firstRecord})));
    files.emplace_back("a block repeated among the tool items",
                       arranged(with(inOrder, firstTool + 1, {secondBlock})));
    files.emplace_back("a whole pair repeated among the tool items",
                       arranged(with(inOrder, firstTool + 1, {firstRecord, firstBlock})));
    std::vector<size_t> lastBlockGone = inOrder;
    lastBlockGone.erase(lastBlockGone.begin() + ptrdiff_t(secondBlock));
    files.emplace_back("the last block dropped", arranged(lastBlockGone));
    {
        FakeController reader;
        ASSERT_EQ(LoadBytes(reader, arranged(inOrder)), kNoErr);
        EXPECT_EQ(reader.canvas.GetLayerManager()->GetLayerCount(), 2);
    }
    for (const auto& [what, bytes] : files) {
        SCOPED_TRACE(what);
        FakeController controller;
        ASSERT_EQ(controller.NewPainting(70, 70), kNoErr);
        controller.project.filePath = u"before.vlm";
        controller.sent.clear();
        EXPECT_EQ(LoadBytes(controller, bytes), kErrInvalidFile);
        EXPECT_FALSE(controller.loadBegun);
        EXPECT_FALSE(controller.WasSent(kMsgNewProject));
        EXPECT_FALSE(controller.WasSent(kMsgRecentDocument));
        EXPECT_EQ(controller.canvas.GetSize(), fCPoint(70, 70));
        EXPECT_EQ(Text(controller.project.filePath), u"before.vlm");
    }
    // The whole file loads, and the host heard that the painting changes.
    FakeController controller;
    EXPECT_EQ(LoadBytes(controller, whole.bytes), kNoErr);
    EXPECT_TRUE(controller.loadBegun);
    EXPECT_EQ(controller.canvas.GetWidth(), 64);
}

// The stencil items reach their reader with the stream as a typed argument at the
// item's payload; thumbnails are passed over unread.
TEST_F(PaintingDocumentTest, StencilItemsCarryTheirStream)
{
    FakeController controller;
    DocumentBytes doc;
    doc.Size(64, 64);
    doc.Item(kTagThumbnail, {1, 2, 3});
    doc.Always(64, 64);
    doc.Item(kTagStencils, {9, 8, 7, 6, 5});
    doc.End();
    EXPECT_EQ(LoadBytes(controller, doc.bytes), kNoErr);
    EXPECT_EQ(controller.stencilBytes, (Bytes{9, 8, 7, 6, 5}));
}

// Embedded pictures are read from a copy of their item, and their declared size is
// refused before any decoding.
TEST_F(PaintingDocumentTest, EmbeddedImagesAreBoundedByTheirItem)
{
    const Bytes png = PngOf(60, 40, 0xFF102030u);
    Bytes twice = png;
    twice.insert(twice.end(), png.begin(), png.end());
    CMemBlock block(uint32_t(twice.size()), 0);
    std::memcpy(block.data, twice.data(), twice.size());
    fCMemFile stream(&block);
    CImage image;
    const fCPoint want(60, 40), other(61, 40);
    ASSERT_EQ(ReadEmbeddedImage(stream, int64_t(png.size()), image, &want), kNoErr);
    EXPECT_EQ(stream.GetFilePos(), int64_t(png.size()));
    EXPECT_EQ(ReadEmbeddedImage(stream, int64_t(png.size()), image, &other), kErrInvalidFile);

    // A header declaring more pixels than the limit is refused from its header.
    Bytes huge = png;
    const uint32_t side = 40000;
    for (size_t at : {size_t(16), size_t(20)})
        for (int i = 0; i < 4; ++i)
            huge[at + size_t(i)] = uint8_t(side >> (24 - 8 * i));
    // The header chunk's CRC over its type and data.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t at = 12; at < 29; ++at) {
        crc ^= huge[at];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    for (int i = 0; i < 4; ++i)
        huge[29 + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
    CMemBlock hugeBlock(uint32_t(huge.size()), 0);
    std::memcpy(hugeBlock.data, huge.data(), huge.size());
    fCMemFile hugeStream(&hugeBlock);
    EXPECT_EQ(ReadEmbeddedImage(hugeStream, int64_t(huge.size()), image, nullptr), kErrOutOfMemory);
}

// ---- earlier documents ----

TEST_F(PaintingDocumentTest, EarlierDocumentItems)
{
    FakeController controller;
    DocumentBytes doc("Velmora");
    doc.Size(64, 50, true);
    doc.Long(kTagCurrentColour, 0x00112233u);
    doc.Long(kTagCurrentTool, 2);
    doc.Long(kTagOldToolSize, 250);
    doc.Long(kTagOldPaperColour, 0xFFABCDEFu);
    doc.Item(kTagOldColourPlane, PngOf(64, 50, 0x80405060u));
    Bytes thickness = PngOf(64, 50, 0xFF000009u);
    doc.Item(kTagOldThicknessPlane, thickness);
    doc.Item(kTagOldShinePlane, PngOf(64, 50, 0x7F000000u));
    ASSERT_EQ(LoadBytes(controller, doc.bytes), kNoErr);
    EXPECT_EQ(controller.canvas.GetWidth(), 64);
    EXPECT_EQ(uint32_t(controller.colour), 0xFF112233u);
    EXPECT_EQ(controller.currentTool, 4900);
    EXPECT_FLOAT_EQ(controller.toolSize, 2.5f);
    CLayer* layer = static_cast<CLayer*>(controller.canvas.GetLayerManager()->GetLayer(0));
    EXPECT_EQ(uint32_t(layer->GetPaperColour()), 0xFFABCDEFu);
    const DenseCells cells = ReadAll(*layer->GetCellMap());
    EXPECT_EQ(uint32_t(cells.At(3, 4).colour), 0x80405060u);
    EXPECT_EQ(cells.At(3, 4).thickness, 3);
    EXPECT_FALSE(controller.WasSent(kMsgFitView));

    EXPECT_EQ(cells.At(3, 4).shine, 0x7F);

    // Tool index 9 is the oil brush; thickness 2 / 3 makes no cell.
    FakeController other;
    DocumentBytes second("Quillora");
    second.Size(64, 50, true);
    second.Long(kTagCurrentTool, 9);
    second.Item(kTagOldThicknessPlane, PngOf(64, 50, 0x00000002u));
    second.Item(kTagOldColourPlane, PngOf(64, 50, 0x00000000u));
    second.Item(kTagOldShinePlane, PngOf(64, 50, 0x00000000u));
    second.Long(kTagCurrentColour, 0x00445566u);
    EXPECT_EQ(LoadBytes(other, second.bytes), kNoErr);
    EXPECT_EQ(other.currentTool, 4900);
    EXPECT_EQ(uint32_t(other.colour), 0xFF445566u);
    CLayer* otherLayer = static_cast<CLayer*>(other.canvas.GetLayerManager()->GetLayer(0));
    CPaintCellNav nav(otherLayer->GetCellMap());
    nav.MoveTo(0, 0);
    EXPECT_EQ(nav.NextCell(1), nullptr);
}

// An earlier document whose items do not all read (a plane of another size, one
// that does not decode, a garbled size item, a plane missing or repeated, a value
// item of another length) is refused before the painting changes: it would open
// without its paint, or as the painting before, tied to the file.
TEST_F(PaintingDocumentTest, EarlierDocumentsWhoseItemsFailAreRefused)
{
    const Bytes colour = PngOf(64, 50, 0x80405060u), plain = PngOf(64, 50, 0u);
    Bytes garbled = colour;
    for (size_t k = garbled.size() / 2; k < garbled.size() / 2 + 8; ++k)
        garbled[k] ^= 0xFF;
    struct Case
    {
        const char* what;
        std::function<void(DocumentBytes&)> items;
    };
    const Case cases[] = {
        {"a plane of another size",
         [&](DocumentBytes& d) {
             d.Item(kTagOldColourPlane, PngOf(65, 50, 0xFF000000u));
             d.Item(kTagOldThicknessPlane, plain);
             d.Item(kTagOldShinePlane, plain);
         }},
        {"a garbled colour plane",
         [&](DocumentBytes& d) {
             d.Item(kTagOldColourPlane, garbled);
             d.Item(kTagOldThicknessPlane, plain);
             d.Item(kTagOldShinePlane, plain);
         }},
        {"no shine plane",
         [&](DocumentBytes& d) {
             d.Item(kTagOldColourPlane, colour);
             d.Item(kTagOldThicknessPlane, plain);
         }},
        {"a colour of two bytes",
         [&](DocumentBytes& d) {
             d.Item(kTagCurrentColour, {1, 2});
             d.Item(kTagOldColourPlane, colour);
             d.Item(kTagOldThicknessPlane, plain);
             d.Item(kTagOldShinePlane, plain);
         }},
    };
    for (const char* product : {"Velmora", "Quillora"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(product) + ", " + c.what);
            DocumentBytes doc(product);
            doc.Size(64, 50, true);
            c.items(doc);
            FakeController controller;
            ASSERT_EQ(controller.NewPainting(70, 70), kNoErr);
            controller.project.filePath = u"before.vlm";
            EXPECT_NE(LoadBytes(controller, doc.bytes), kNoErr);
            EXPECT_FALSE(controller.loadBegun);
            EXPECT_EQ(controller.canvas.GetSize(), fCPoint(70, 70));
            EXPECT_EQ(Text(controller.project.filePath), u"before.vlm");
        }
    // A garbled size item, found by the load itself once the chain is whole.
    DocumentBytes doc("Velmora");
    doc.Size(64, 50, true);
    doc.bytes[doc.bytes.size() - 4] ^= 0xFF;
    FakeController controller;
    ASSERT_EQ(controller.NewPainting(70, 70), kNoErr);
    EXPECT_EQ(LoadBytes(controller, doc.bytes), kErrInvalidFile);
    EXPECT_FALSE(controller.loadBegun);
}

// What an earlier release wrote in its tracing words is not known: whatever they hold,
// the painting opens with the canvas holding a value it can hold (a flag 1 unless 0, a
// placement it has not its default one), and its save opens again as it is.
TEST_F(PaintingDocumentTest, EarlierTracingWordsOpenInRange)
{
    struct Word
    {
        uint32_t tag;
        std::vector<int64_t> values;
        std::function<int32_t(int64_t)> ranged;
        std::function<int32_t(CCanvas&)> held;
        MessageID message;
    };
    const auto flag = [](int64_t v) { return v != 0 ? 1 : 0; };
    const std::vector<int64_t> flags = {0, 1, 2, -1, INT32_MAX, INT32_MIN};
    const Word words[] = {
        {kTagTracingShown, flags, flag, [](CCanvas& c) { return c.IsTracingShown(); }, kMsgTracingShown},
        {kTagTracingPickColour, flags, flag, [](CCanvas& c) { return c.GetTracingPickColour(); },
         kMsgTracingPickColour},
        {kTagTracingPlacement,
         {-1, 0, 4, 5, 1000000, INT32_MIN},
         [](int64_t v) { return v >= 0 && v <= 4 ? int32_t(v) : 1; },
         [](CCanvas& c) { return c.GetTracingPlacement(); },
         kMsgTracingPlacement},
    };
    const Bytes plain = PngOf(64, 50, 0u);
    for (const char* product : {"Velmora", "Quillora"})
        for (const Word& word : words)
            for (int64_t value : word.values) {
                SCOPED_TRACE(std::string(product) + ", tag " + std::to_string(word.tag & 0xFFF) +
                             " holding " + std::to_string(value));
                const int32_t want = word.ranged(value);
                DocumentBytes doc(product);
                doc.Size(64, 50, true);
                doc.Item(kTagOldColourPlane, plain);
                doc.Item(kTagOldThicknessPlane, plain);
                doc.Item(kTagOldShinePlane, plain);
                doc.Long(word.tag, uint32_t(value));
                // The canvas holds another value before: the load sets this one.
                FakeController controller;
                ASSERT_EQ(controller.NewPainting(70, 70), kNoErr);
                int32_t other = word.tag == kTagTracingPlacement ? (want == 3 ? 2 : 3) : 1 - want;
                if (word.message == kMsgTracingShown)
                    controller.canvas.HandleMessage(kMsgTracingShown, nullptr, other, 1);
                else
                    controller.canvas.HandleMessage(word.message, nullptr, MessageArg(&other), 1);
                ASSERT_EQ(word.held(controller.canvas), other);

                // Each case runs whatever the others give, so that a table of them
                // reports every case that fails.
                const error loaded = LoadBytes(controller, doc.bytes);
                EXPECT_EQ(loaded, kNoErr);
                if (loaded)
                    continue;
                EXPECT_EQ(word.held(controller.canvas), want);
                const Bytes saved = doctest::SavedBytes(controller);
                EXPECT_FALSE(saved.empty());
                FakeController reopened;
                const error reloaded = LoadBytes(reopened, saved);
                EXPECT_EQ(reloaded, kNoErr);
                if (!reloaded) {
                    EXPECT_EQ(doctest::Differs(doctest::StateOf(reopened), doctest::StateOf(controller)), "");
                }
            }
}

// ---- the product line in every language ----

// A painting, swatches and all, opens under another interface language: the product
// line is the same in every table, and the swatch section's version line is the
// format's own, whatever the table's texts.
TEST_F(PaintingDocumentTest, DocumentsReadUnderAnotherLanguage)
{
    FakeController writer;
    ASSERT_EQ(writer.NewPainting(64, 64), kNoErr);
    for (const char16_t* name : {u"sky", u"sea"}) {
        auto* swatch = new CSwatchInfo(fCString(name));
        swatch->mColour = CPixel(0xFF4080C0u + uint32_t(writer.swatches.GetCount()));
        ASSERT_EQ(writer.swatches.Append(swatch), kNoErr);
    }
    Bytes bytes;
    {
        layertest::PaperResources english(
            folder.Path(),
            {{3000000037, u"English"}, {3000000001, u"Velmora 2"}, {3000000282, u"Velmora Swatches v"}});
        bytes = WriteToMemory(writer);
    }
    // The section holds the format's version line.
    for (const DocumentItem& item : DocumentItems(bytes))
        if (item.tag == kTagSwatches) {
            const size_t at = size_t(item.start) + 4 + 2 * 4;
            std::u16string line;
            for (size_t k = at; k + 1 < bytes.size() && (bytes[k] | bytes[k + 1]); k += 2)
                line.push_back(char16_t(bytes[k] | bytes[k + 1] << 8));
            EXPECT_EQ(line, u"Velmora Swatches v2");
        }
    struct Table
    {
        const char* what;
        std::pair<uint32_t, const char16_t*> texts[3];
    };
    const Table tables[] = {
        {"French", {{3000000037, u"Français"}, {3000000001, u"Velmora 2"}, {kStrLoadingTitle, u"Ouverture"}}},
        {"another version line",
         {{3000000037, u"Français"}, {3000000001, u"Velmora 2"}, {3000000282, u"Nuancier v"}}},
        {"a whole other table",
         {{3000000037, u"Deutsch"}, {3000000001, u"Velmora 2"}, {kStrLoadingTitle, u"Öffnen"}}},
    };
    for (const Table& t : tables) {
        SCOPED_TRACE(t.what);
        layertest::PaperResources table(folder.Path(), {t.texts[0], t.texts[1], t.texts[2]});
        FakeController reader;
        EXPECT_EQ(LoadBytes(reader, bytes), kNoErr);
        EXPECT_EQ(doctest::Differs(doctest::StateOf(reader), doctest::StateOf(writer)), "");
        ASSERT_EQ(reader.swatches.GetCount(), 2);
        EXPECT_EQ(Text(reader.swatches[1]->mName), u"sea");
    }
    // The product line is the format's own: a table that names the product otherwise
    // reads the painting, and writes the same line.
    {
        layertest::PaperResources other(folder.Path(), {{3000000001, u"Velmora Zwei"}});
        FakeController reader;
        EXPECT_EQ(LoadBytes(reader, bytes), kNoErr);
        const Bytes written = WriteToMemory(reader);
        const std::string head(written.begin(), written.begin() + std::min<size_t>(written.size(), 36));
        EXPECT_EQ(head.substr(0, 36), std::string("Quorvane Project file. \n\rVelmora 2\n\r", 36));
    }
}

// The identifying text is the same in every language the program ships.
TEST_F(PaintingDocumentTest, EveryLanguageKeepsTheProductLine)
{
    const std::filesystem::path languages =
        std::filesystem::path(VELMORA_TEST_DATA) / "../../resources/Languages";
    std::set<std::string> texts;
    for (const auto& [file, byID] : ShippedTexts(languages))
        if (byID.count(3000000001u))
            texts.insert(byID.at(3000000001u));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(*texts.begin(), "\"Velmora 2\"");
}

// ---- failed and cancelled saves keep the old file ----

namespace {

class CancellingDialogs : public platform::FileDialogDriver
{
public:
    platform::DialogResult Save(const platform::SaveDialogSetup&, platform::SaveDialogEvents&,
                                std::u16string&, std::u16string&) override
    {
        ++asked;
        return platform::DialogResult::kCancelled;
    }
    platform::DialogResult Open(const std::u16string&, platform::OpenDialogFilter*, std::u16string&) override
    {
        return platform::DialogResult::kCancelled;
    }
    platform::DialogResult ChooseFolder(const std::u16string&, std::u16string&) override
    {
        return platform::DialogResult::kCancelled;
    }
    int asked = 0;
};

} // namespace

// A saved document's thumbnail goes to the desktop's cache; an export writes the
// picture in the type of the path's extension.
TEST_F(PaintingDocumentTest, ThumbnailCacheAndExport)
{
    FakeController controller;
    ASSERT_EQ(controller.NewPainting(300, 120), kNoErr);
    CProjectInfo save;
    save.filePath = PathText(folder / "shown.velmora");
    ASSERT_EQ(SaveDocument(controller, save), kNoErr);
    EXPECT_EQ(NamesIn(folder / "cache/thumbnails/normal").size(), 1u);
    EXPECT_EQ(NamesIn(folder / "cache/thumbnails/large").size(), 1u);

    const fCString png = PathText(folder / "out.png");
    ASSERT_EQ(ExportCanvasImage(&controller.canvas, &png), kNoErr);
    CImage image;
    ASSERT_EQ(LoadImage(png, &image), kNoErr);
    EXPECT_EQ(image.GetWidth(), 300);
    EXPECT_EQ(image.GetHeight(), 120);
}

TEST_F(PaintingDocumentTest, CancelledDialogWritesNothing)
{
    CancellingDialogs dialogs;
    platform::SetFileDialogDriver(&dialogs);
    FakeController controller;
    ASSERT_EQ(controller.NewPainting(64, 64), kNoErr);
    CProjectInfo save;
    save.name = u"New";
    EXPECT_EQ(SaveDocument(controller, save), kErrHandled);
    EXPECT_EQ(dialogs.asked, 1);
    EXPECT_FALSE(controller.WasSent(kMsgRecentDocument));
    EXPECT_EQ(Text(controller.project.name), u"New");
    EXPECT_EQ(ExportCanvasImage(&controller.canvas, nullptr), kNoErr);
    platform::SetFileDialogDriver(nullptr);
    EXPECT_EQ(NamesIn(folder.Path()).count("cache"), 0u);
    EXPECT_TRUE(NamesIn(folder.Path()).empty());
}

TEST_F(PaintingDocumentTest, FailedSavesLeaveTheOldFile)
{
    FakeController controller;
    ASSERT_EQ(controller.NewPainting(64, 64), kNoErr);
    const std::filesystem::path file = folder / "kept.velmora";
    const CProjectInfo save = OldFile(file, "the old painting");

    // A tool whose record fails ends the save.
    controller.failToolAt = 1;
    EXPECT_EQ(SaveDocument(controller, save), kErrStreamReadWrite);
    controller.failToolAt = -1;
    EXPECT_EQ(ReadFileText(file), "the old painting");

    // A full disk: no file may grow past a few bytes.
    {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = 200;
        setrlimit(RLIMIT_FSIZE, &small);
        const error err = SaveDocument(controller, save);
        setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_NE(err, kNoErr);
    }
    EXPECT_EQ(ReadFileText(file), "the old painting");

    // A folder that cannot be written to.
    if (geteuid() != 0) {
        chmod(folder.Path().c_str(), 0500);
        EXPECT_NE(SaveDocument(controller, save), kNoErr);
        chmod(folder.Path().c_str(), 0700);
        EXPECT_EQ(ReadFileText(file), "the old painting");
    }

    // A save killed half-way.
    controller.canvas.GetLayerManager();
    const pid_t child = fork();
    if (child == 0) {
        controller.killAt = 1;
        SaveDocument(controller, save);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(ReadFileText(file), "the old painting");
    EXPECT_EQ(NamesIn(folder.Path()), (std::set<std::string>{"kept.velmora"}));

    ASSERT_EQ(SaveDocument(controller, save), kNoErr);
    EXPECT_NE(ReadFileText(file), "the old painting");
}

// With more than one thread the layers are coded ahead of their writing, into two
// coders in turn: the file gets the bytes of one thread, and a save that fails while
// layers are coded and written (no room on the disk, no memory at some request) leaves
// the old file and nothing beside it; the next save is whole again.
TEST_F(PaintingDocumentTest, LayersCodedAheadKeepTheBytesAndTheOldFile)
{
    Random random(61);
    FakeController controller;
    PaintFourLayers(controller, random, 300, 260);
    const std::filesystem::path file = folder / "ahead.velmora";
    const CProjectInfo save = OldFile(file, "old");
    CWorkerPool::SetThreadLimit(1);
    ASSERT_EQ(SaveDocument(controller, save), kNoErr);
    CWorkerPool::SetThreadLimit(0);
    const Bytes alone = layertest::FileBytes(file);
    ASSERT_GT(CWorkerPool::GetThreadCount(), 1);
    ASSERT_EQ(SaveDocument(controller, save), kNoErr);
    EXPECT_TRUE(layertest::FileBytes(file) == alone);

    // The disk fills half-way through the layer records.
    WriteFileText(file, "old");
    {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit half = old;
        half.rlim_cur = alone.size() / 2;
        setrlimit(RLIMIT_FSIZE, &half);
        const error err = SaveDocument(controller, save);
        setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_NE(err, kNoErr);
    }
    EXPECT_EQ(ReadFileText(file), "old");

    // Requests fail from a point that moves through the whole save.
    for (int32_t allowed = 0; allowed < 480; allowed += 6) {
        WriteFileText(file, "old");
        error err;
        {
            paintcelltest::FailingAllocations failing(allowed);
            err = SaveDocument(controller, save);
        }
        if (err)
            EXPECT_EQ(ReadFileText(file), "old") << allowed;
        else
            EXPECT_TRUE(layertest::FileBytes(file) == alone) << allowed;
        EXPECT_EQ(NamesIn(folder.Path()).count("ahead.velmora"), 1u);
    }
    ASSERT_EQ(SaveDocument(controller, save), kNoErr);
    EXPECT_TRUE(layertest::FileBytes(file) == alone);
    std::set<std::string> names = NamesIn(folder.Path());
    names.erase("cache");
    EXPECT_EQ(names, (std::set<std::string>{"ahead.velmora"}));
}

namespace {

// An application whose progress display answers "cancel" as soon as it opens.
class CancellingApp : public FakeApp
{
public:
    int32_t SendMessage(MessageID id, void*, int64_t) override { return id == eProgressBegin ? 1 : 0; }
};

} // namespace

// A save the user cancels on its progress writes nothing over the old file.
TEST_F(PaintingDocumentTest, CancelledProgressKeepsTheOldFile)
{
    FakeController controller;
    ASSERT_EQ(controller.NewPainting(64, 64), kNoErr);
    const std::filesystem::path file = folder / "kept.velmora";
    const CProjectInfo save = OldFile(file, "old");
    CancellingApp app;
    EXPECT_EQ(SaveDocument(controller, save), kErrCancelled);
    EXPECT_EQ(ReadFileText(file), "old");
    EXPECT_FALSE(controller.WasSent(kMsgRecentDocument));
}

// Writes the seed corpus of the document reader's fuzz target into the folder that
// VELMORA_WRITE_CORPUS names: documents of our writer and an earlier document, each
// after the fuzz target's flag byte.
TEST_F(PaintingDocumentTest, WritesFuzzSeeds)
{
    const char* out = std::getenv("VELMORA_WRITE_CORPUS");
    if (!out)
        GTEST_SKIP();
    std::map<std::string, Bytes> seeds;
    {
        Random random(5);
        FakeController controller;
        PaintFourLayers(controller, random, 56, 50);
        controller.swatches.Append(new CSwatchInfo(fCString(u"s")));
        sDocumentCanvas view;
        DescribeCanvas(controller.canvas, view);
        view.display = nullptr;
        fCMemFile memory;
        ASSERT_EQ(WriteDocument(controller, view, memory, nullptr, nullptr), kNoErr);
        seeds["four_layers"] = StreamBytes(memory);
        // Refused by the writer's grammar: cut right after the first layer pair, and
        // a paint record followed by a group's block.
        const Bytes& four = seeds["four_layers"];
        const std::vector<DocumentItem> items = DocumentItems(four);
        std::vector<size_t> blocks;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].tag == kTagPaintLayerBlock || items[i].tag == kTagGroupLayerBlock)
                blocks.push_back(i);
        ASSERT_EQ(blocks.size(), 4u);
        const DocumentItem& first = items[blocks[0]];
        seeds["cut_after_a_layer"] = Bytes(four.begin(), four.begin() + first.start + first.length);
        const DocumentItem& group = items[blocks[1]];
        Bytes swapped(four.begin(), four.begin() + (first.start - 12));
        swapped.insert(swapped.end(), four.begin() + (group.start - 12),
                       four.begin() + group.start + group.length);
        swapped.insert(swapped.end(), four.begin() + first.start + first.length, four.end());
        seeds["paint_record_group_block"] = swapped;
    }
    {
        FakeController controller;
        ASSERT_EQ(controller.NewPainting(50, 50), kNoErr);
        seeds["small_with_pictures"] = WriteToMemory(controller);
    }
    {
        FakeController controller;
        ASSERT_EQ(controller.NewPainting(60, 50), kNoErr);
        CImage* tracing = new CImage;
        ASSERT_EQ(tracing->Create(12, 9), kNoErr);
        ASSERT_EQ(controller.canvas.SetTracingImage(tracing), kNoErr);
        seeds["with_tracing"] = WriteToMemory(controller);
        // A current-tool item naming no tool: read and written again, the document
        // once lost it on the first save and had it back on the second.
        seeds["current_tool_not_a_tool"] = WithCurrentTool(seeds["with_tracing"], -1);
    }
    {
        // Saved to a file, with a grain, a tracing image and swatches; then the damage
        // a load once took only after the painting had changed, or as success: a plane
        // whose first run passes its row, a file cut before its lighting item, a
        // tracing picture garbled, a unit, a tracing offset and a swatch count that no
        // painting has.
        Random random(9);
        FakeController controller;
        ASSERT_EQ(controller.NewPainting(40, 30), kNoErr);
        CLayerManager& layers = *controller.canvas.GetLayerManager();
        CLayer* painted = static_cast<CLayer*>(layers.InsertEntry(1, kLayerKindPaint));
        ASSERT_NE(painted, nullptr);
        WriteAll(*painted->GetCellMap(), RandomPainting(random, 40, 30));
        painted->SetGrainImage(new CImage8(24, 16));
        CImage* tracing = new CImage;
        ASSERT_EQ(tracing->Create(12, 9), kNoErr);
        ASSERT_EQ(controller.canvas.SetTracingImage(tracing), kNoErr);
        controller.swatches.Append(new CSwatchInfo(fCString(u"s")));
        const Bytes saved = doctest::SavedBytes(controller);
        seeds["file_written"] = saved;
        const std::vector<DocumentItem> items = DocumentItems(saved);
        // The bytes at of the first item of the tag replaced.
        auto patched = [&](uint32_t tag, int64_t at, std::initializer_list<uint8_t> bytes) {
            Bytes out = saved;
            const auto item = std::find_if(items.begin(), items.end(),
                                           [tag](const DocumentItem& i) { return i.tag == tag; });
            EXPECT_NE(item, items.end()) << std::hex << tag;
            if (item != items.end())
                std::copy(bytes.begin(), bytes.end(), out.begin() + item->start + at);
            return out;
        };
        // The first layer is empty: its planes are run-length coded. The first plane's
        // header lies after the paper and the plane count.
        seeds["plane_run_past_its_row"] =
            patched(kTagLayerRecord, 52 + 16 + 12 + 16, {0x7F, 0x7F, 0x7F, 0x00});
        seeds["cut_before_lighting"] = Bytes(saved.begin(), saved.end() - 16);
        for (const DocumentItem& item : items)
            if (item.tag == kTagTracingImage)
                seeds["tracing_picture_garbled"] = patched(kTagTracingImage, item.length / 2,
                                                           {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00});
        seeds["unit_out_of_range"] = patched(kTagUnit, 0, {7, 0, 0, 0});
        seeds["tracing_offset_out_of_range"] = patched(kTagTracingOffset, 0, {0xA5, 0xA5, 0xA5, 0xA5});
        seeds["swatch_count_garbled"] = patched(kTagSwatches, 0, {23, 0, 0, 0});
    }
    {
        DocumentBytes doc("Velmora");
        doc.Size(50, 50, true);
        doc.Long(kTagCurrentTool, 3);
        doc.Item(kTagOldColourPlane, PngOf(50, 50, 0x80405060u));
        doc.Item(kTagOldThicknessPlane, PngOf(50, 50, 0xFF000030u));
        doc.Item(kTagOldShinePlane, PngOf(50, 50, 0x40000000u));
        doc.Item(kTagTracingImage, PngOf(8, 8, 0xFF000000u));
        seeds["earlier"] = doc.bytes;
    }
    // The flag byte first: 0 a memory stream, 1 one that reads lines.
    for (const auto& [name, bytes] : seeds)
        for (uint8_t flag : {0, 1}) {
            Bytes seed{flag};
            seed.insert(seed.end(), bytes.begin(), bytes.end());
            WriteFileBytes(std::filesystem::path(out) / (name + (flag ? "_lines" : "")), seed);
        }
}
