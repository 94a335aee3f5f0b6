// Export and merge at sizes near the memory free, run inside a memory control group
// by memory_group_ops.sh (skipped anywhere else): each is made when its check admits
// it and the process lives; refused, it names the painting's size and its need, and
// the painting still saves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "DocumentTestSupport.h"
#include "Fennik/Files/fCFTypeList.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/ImageExportMemory.h"
#include "Fennik/Images/ImageFiles.h"
#include "painting/cells/CPaintCellNav.h"
#include "platform/LargeMemory.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestText.h"

using namespace doctest;

namespace {

bool InMemoryGroup()
{
    return std::getenv("VELMORA_MEMORY_GROUP") != nullptr;
}

std::u16string U16(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// UTF-8 of a text, for messages.
std::string Utf8(const fCString& text)
{
    std::string out;
    for (int32_t i = 0; i < text.GetLength(); ++i) {
        const uint32_t c = text[i];
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The first extension of an export record (".jpg").
std::string Extension(const fCFTypeList::sCustomFileType& record)
{
    std::string out;
    for (int32_t i = 0; i < record.mExtensions.GetLength(); ++i) {
        const char16_t c = record.mExtensions[i];
        if (c == u';' || c == u',' || c == u' ')
            break;
        out += char(c);
    }
    return out.empty() || out[0] == '.' ? out : "." + out;
}

int64_t FreeBytes()
{
    return platform::AvailableMemoryBytes();
}

// Sides of about pixels pixels, 4:3.
std::pair<int32_t, int32_t> Sides(int64_t pixels)
{
    const int32_t h = std::max(64, int32_t(std::sqrt(double(pixels) * 3.0 / 4.0)));
    return {std::max(64, int32_t(pixels / h)), h};
}

// Noise painted over the whole current layer: the least a coder can compress.
void PaintNoise(FakeController& controller)
{
    CCanvas& canvas = controller.canvas;
    auto image = std::make_unique<CImage>();
    ASSERT_EQ(image->Create(canvas.GetWidth(), canvas.GetHeight()), kNoErr);
    {
        CImNav nav(image.get());
        uint64_t seed = 5;
        for (int32_t y = 0; y < nav.mHeight; ++y)
            for (int32_t x = 0; x < nav.mWidth; ++x) {
                seed = seed * 6364136223846793005ull + 1442695040888963407ull;
                nav.Row(y)[x] = CPixel(0xFF000000u | (uint32_t(seed >> 40) & 0x00FFFFFFu));
            }
    }
    ASSERT_EQ(canvas.GetLayerManager()->ImportImageIntoCurrentLayer(image.get(), 0, 0), kNoErr);
    image.reset();
    ASSERT_EQ(canvas.HandleMessage(kMsgRenderCanvas, nullptr, 1, 1), kNoErr);
}

// Every cell of the bottom layer painted, and an empty layer above it.
void PaintBottomAndAddLayer(FakeController& controller)
{
    CLayerManager* layers = controller.canvas.GetLayerManager();
    CPaintCellNav nav(static_cast<CLayer*>(layers->GetLayer(0))->GetCellMap());
    CPaintCell cell{};
    cell.colour = CPixel(0xFF3366AAu);
    cell.thickness = 40;
    ASSERT_EQ(CPaintCellMap::FillCells(nav, cell), kNoErr);
    ASSERT_FALSE(nav.HasFailed());
    nav.Release();
    ASSERT_EQ(controller.canvas.HandleMessage(kMsgAddLayerRequest, nullptr, 0, 1), kNoErr);
    ASSERT_EQ(layers->GetLayerCount(), 2);
}

// Memory taken and touched, standing for what other work holds (mapped, not from
// the sanitized heap, so that it costs no shadow memory).
struct Ballast
{
    explicit Ballast(int64_t bytes) : size(size_t(std::max<int64_t>(bytes, 0)))
    {
        data = size ? static_cast<char*>(platform::MapLargeMemory(size)) : nullptr;
        for (size_t i = 0; data && i < size; i += 4096)
            data[i] = 1;
    }
    ~Ballast()
    {
        if (data)
            platform::UnmapLargeMemory(data, size);
    }
    Ballast(const Ballast&) = delete;
    Ballast& operator=(const Ballast&) = delete;
    size_t size;
    char* data = nullptr;
};

class MemoryGroupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!InMemoryGroup())
            GTEST_SKIP() << "runs inside a memory group (memory_group_ops.sh)";
        ASSERT_TRUE(folder.IsMade());
    }
    // The refusal shown names the painting's size and the need.
    void ExpectRefusalNamed(const CCanvas& canvas)
    {
        const CCanvas::sMemoryRefusal& refusal = canvas.GetMemoryRefusal();
        const std::u16string text = Text(refusal.text);
        const std::u16string size =
            U16(std::to_string(canvas.GetWidth())) + u" × " + U16(std::to_string(canvas.GetHeight()));
        const int64_t needMB = (refusal.needBytes + (int64_t(1) << 20) - 1) >> 20;
        EXPECT_NE(text.find(size), std::u16string::npos) << Utf8(refusal.text);
        EXPECT_NE(text.find(U16(std::to_string(needMB) + " MB")), std::u16string::npos) << Utf8(refusal.text);
        EXPECT_GT(refusal.needBytes, refusal.freeBytes);
    }
    void ExpectSaves(FakeController& controller, const char* name)
    {
        CProjectInfo save;
        save.filePath = PathText(folder / name);
        EXPECT_EQ(SaveDocument(controller, save), kNoErr);
        EXPECT_TRUE(std::filesystem::exists(folder / name));
    }
    TempFolder folder;
    ScopedEnvironment cacheHome{"XDG_CACHE_HOME", (folder / "cache").string()};
};

} // namespace

// Each export coder at the largest painting its check admits within most of the
// memory free; then a painting whose export needs more than is free is refused.
TEST_F(MemoryGroupTest, ExportOfEachCoderNearTheLimit)
{
    EnsureImageFormatLists();
    // One format of each statement, and one the table does not name.
    std::vector<fCFTypeList::sCustomFileType> records;
    for (const char* name : {"png", "jpeg", "tiff", "jp2", "bmp", "webp"})
        for (int32_t i = 0; i < fCFTypeList::ExportTypes.GetCount(); ++i)
            if (std::string(ExportCoderName(fCFTypeList::ExportTypes[i])) == name) {
                records.push_back(fCFTypeList::ExportTypes[i]);
                break;
            }
    fCFTypeList::sCustomFileType psd;
    ASSERT_EQ(fCFTypeList::GetTypeInfo(kFileTypePhotoshop, psd), kNoErr);
    records.push_back(psd);
    ASSERT_GE(records.size(), 7u);
    // The cells, the display, its half-size renders and the stroke mask, and the
    // noise picture while it is painted in.
    constexpr int64_t kHeldPerPixel = 10 + 4 + 2 + 1 + 4;
    int64_t largestNeed = 0;
    const fCFTypeList::sCustomFileType* hungriest = nullptr;
    for (const fCFTypeList::sCustomFileType& record : records) {
        const std::string coder = ExportCoderName(record);
        SCOPED_TRACE(coder);
        const sExportCoderMemory memory = ExportCoderMemory(coder.c_str());
        const int64_t perPixel = memory.sixteenthsPerPixel / 16;
        if (perPixel > largestNeed) {
            largestNeed = perPixel;
            hungriest = &record;
        }
        // Within most of what is free, and no larger than a painting that exports in
        // a few seconds; smaller again until the check admits it.
        int64_t pixels =
            std::min<int64_t>((FreeBytes() * 7 / 8 - CCanvas::kOperationReserveBytes - memory.fixedBytes) /
                                  (kHeldPerPixel + perPixel),
                              int64_t(8) << 20);
        std::unique_ptr<FakeController> controller;
        for (int32_t tries = 0; tries < 8; ++tries, pixels = pixels * 7 / 8) {
            const auto [w, h] = Sides(pixels);
            controller.reset();
            controller = std::make_unique<FakeController>();
            ASSERT_EQ(controller->NewPainting(w, h), kNoErr);
            if (ExportWorkingBytes(record, w, h) + CCanvas::kOperationReserveBytes <= FreeBytes())
                break;
        }
        PaintNoise(*controller);
        const std::string file = "near" + Extension(record);
        const fCString path = PathText(folder / file);
        const error err = ExportCanvasImage(&controller->canvas, &path);
        std::printf("%-6s %6d x %-6d needs %4lld MB of %4lld MB free: %s\n", coder.c_str(),
                    controller->canvas.GetWidth(), controller->canvas.GetHeight(),
                    static_cast<long long>(ExportWorkingBytes(record, controller->canvas.GetWidth(),
                                                              controller->canvas.GetHeight()) >>
                                           20),
                    static_cast<long long>(FreeBytes() >> 20), err ? "refused" : "written");
        std::fflush(stdout);
        EXPECT_EQ(err, kNoErr) << Utf8(controller->canvas.GetMemoryRefusal().text);
        EXPECT_TRUE(std::filesystem::exists(folder / file));
        std::filesystem::remove(folder / file);
    }
    // The hungriest coder over a painting it cannot export within what is free.
    ASSERT_NE(hungriest, nullptr);
    const int64_t pixels = (FreeBytes() + (FreeBytes() >> 3)) / largestNeed;
    const auto [w, h] = Sides(pixels);
    FakeController controller;
    ASSERT_EQ(controller.NewPainting(w, h), kNoErr);
    const std::string file = "over" + Extension(*hungriest);
    const fCString path = PathText(folder / file);
    EXPECT_EQ(ExportCanvasImage(&controller.canvas, &path), kErrOutOfMemory);
    EXPECT_FALSE(std::filesystem::exists(folder / file));
    ExpectRefusalNamed(controller.canvas);
    ExpectSaves(controller, "after_export.velmora");
}

// Merge down and flatten of a painting whose merged cells take most of what is free
// are made; with other memory held so that they do not fit, they are refused and the
// painting is as it was and saves.
TEST_F(MemoryGroupTest, MergeAndFlattenNearTheLimit)
{
    // Two layers' cells, the display and its renders; the merged cells.
    constexpr int64_t kHeldPerPixel = 10 + 4 + 2 + 1;
    constexpr int64_t kNeedPerPixel = 10;
    for (MessageID id : {kMsgMergeDown, kMsgFlattenLayers}) {
        SCOPED_TRACE(id == kMsgMergeDown ? "merge down" : "flatten");
        int64_t pixels = std::min<int64_t>((FreeBytes() * 7 / 8 - CCanvas::kOperationReserveBytes) /
                                               (kHeldPerPixel + kNeedPerPixel),
                                           int64_t(12) << 20);
        std::unique_ptr<FakeController> made;
        int32_t pair[2] = {1, 0};
        const int64_t arg = id == kMsgMergeDown ? MessageArg(pair) : 0;
        int64_t need = 0;
        // Smaller until the check admits it.
        for (int32_t tries = 0; tries < 8; ++tries, pixels = pixels * 7 / 8) {
            const auto [w, h] = Sides(pixels);
            made.reset();
            made = std::make_unique<FakeController>();
            ASSERT_EQ(made->NewPainting(w, h), kNoErr);
            PaintBottomAndAddLayer(*made);
            need = made->canvas.GetLayerManager()->MergeNeedBytes(id, arg);
            EXPECT_GE(need, int64_t(w) * h * 10);
            if (need + CCanvas::kOperationReserveBytes <= FreeBytes())
                break;
        }
        const int32_t w = made->canvas.GetWidth(), h = made->canvas.GetHeight();
        const error err = made->canvas.HandleMessage(id, nullptr, arg, 1);
        std::printf("%-10s %6d x %-6d needs %4lld MB of %4lld MB free: %s\n",
                    id == kMsgMergeDown ? "merge" : "flatten", w, h, static_cast<long long>(need >> 20),
                    static_cast<long long>(FreeBytes() >> 20), err ? "refused" : "made");
        std::fflush(stdout);
        EXPECT_EQ(err, kNoErr) << Utf8(made->canvas.GetMemoryRefusal().text);
        EXPECT_EQ(made->canvas.GetLayerManager()->GetLayerCount(), 1);
        made.reset();

        // A painting of a quarter of that size, with memory held so that its merge
        // does not fit in what is left: refused, the layers as they were, and it saves.
        FakeController controller;
        ASSERT_EQ(controller.NewPainting(w / 2, h / 2), kNoErr);
        PaintBottomAndAddLayer(controller);
        {
            // What is left is half the need, with the reserve every check adds.
            const int64_t quarterNeed = controller.canvas.GetLayerManager()->MergeNeedBytes(id, arg);
            Ballast ballast(FreeBytes() - quarterNeed / 2 - CCanvas::kOperationReserveBytes);
            EXPECT_EQ(controller.canvas.HandleMessage(id, nullptr, arg, 1), kErrOutOfMemory);
            EXPECT_EQ(controller.canvas.GetLayerManager()->GetLayerCount(), 2);
            ExpectRefusalNamed(controller.canvas);
        }
        ExpectSaves(controller, "after_merge.velmora");
    }
}
