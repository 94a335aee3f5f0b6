#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>

#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fTaggedItems.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/ImageFiles.h"
#include "LayerTestSupport.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/layers/CCanvasInfo.h"
#include "tests/Fennik/Core/FakeApp.h"

using namespace layertest;
namespace fs = std::filesystem;

namespace {

// A program installed in a temporary folder: its contents folder with the
// Canvases folder, the user's data folder, and the paper texts.
class PaperFolders : public testing::Test
{
protected:
    void SetUp() override
    {
        contents = temp.Path() / "share" / "Resources";
        fs::create_directories(contents / "Canvases");
        app.contents = PathText(contents, true);
    }

    // A grain picture: grey (7 × x + y) in red, green and blue alike, saved as PNG.
    static void SaveGrain(const fs::path& path, int32_t width = 6, int32_t height = 4)
    {
        CImage image(width, height);
        {
            CImNav nav(&image);
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    nav.Row(y)[x] = MakePixel(255, 7 * x + y, 7 * x + y, 7 * x + y);
        }
        ASSERT_EQ(SaveImage(PathText(path), &image, fCString(u"PNG"), nullptr), kNoErr);
    }

    fCFRef FileRef(const char* name) const { return fCFRef(PathText(temp.Path() / name)); }

    TempFolder temp;
    fs::path contents;
    FakeApp app;
    PaperResources resources{temp.Path(),
                             {{kStrPaperFileHeader, u"Velmora Paper"},
                              {kStrCanvasesFolder, u"Canvases"},
                              {kStrPapersFolder, u"Papers"}}};
    ScopedEnvironment dataHome{"XDG_DATA_HOME", (temp.Path() / "data").string()};
};

} // namespace

TEST_F(PaperFolders, PaperFileRoundTripsAndAlwaysWritesVersionOne)
{
    CCanvasInfo paper;
    paper.name = u"Cold press";
    paper.paperName = u"RoughWatercolour.png";
    paper.paperColour = 0xFFF4EEE0u;
    paper.paperOpacity = 200;
    paper.grainValue1 = 0.11f;
    paper.grainValue2 = -0.22f;
    paper.grainValue3 = 0.33f;
    paper.grainValue4 = 0.44f;
    paper.grainValue5 = 0.55f;
    paper.version = 7;
    ASSERT_EQ(paper.SaveToFile(FileRef("cold.paper")), kNoErr);

    fCFile file;
    ASSERT_EQ(file.Open(FileRef("cold.paper"), fCFile::kRead), kNoErr);
    CCanvasInfo read;
    read.version = 3;
    ASSERT_EQ(read.Read(&file), kNoErr);
    EXPECT_TRUE(read.name == u"Cold press");
    EXPECT_TRUE(read.paperName == u"RoughWatercolour.png");
    EXPECT_EQ(uint32_t(read.paperColour), 0xFFF4EEE0u);
    EXPECT_EQ(read.paperOpacity, 200);
    EXPECT_EQ(read.grainValue1, 0.11f);
    EXPECT_EQ(read.grainValue2, -0.22f);
    EXPECT_EQ(read.grainValue3, 0.33f);
    EXPECT_EQ(read.grainValue4, 0.44f);
    EXPECT_EQ(read.grainValue5, 0.55f);
    EXPECT_EQ(read.version, 1);
}

// A paper file for the fuzzer's seed corpus: flag byte 6 (a line-reading stream,
// paper mode), then the file.
TEST_F(PaperFolders, WritesFuzzSeedOnRequest)
{
    const char* folder = std::getenv("VELMORA_WRITE_FUZZ_SEEDS");
    if (!folder)
        GTEST_SKIP() << "VELMORA_WRITE_FUZZ_SEEDS is not set";
    CCanvasInfo paper;
    paper.name = u"Linen";
    paper.paperName = u"Linen.png";
    ASSERT_EQ(paper.SaveToFile(FileRef("seed.paper")), kNoErr);
    std::vector<uint8_t> bytes{6};
    const auto file = FileBytes(temp.Path() / "seed.paper");
    bytes.insert(bytes.end(), file.begin(), file.end());
    const std::string path = std::string(folder) + "/paper-linen";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
    std::fclose(out);
}

TEST_F(PaperFolders, DamagedAndForeignPaperFiles)
{
    // Each file: a header line, then chunks; what Read answers and the opacity after.
    struct Case
    {
        const char16_t* header;
        int64_t chunkLength; // of an opacity chunk; -1 for none
        uint32_t tag;
        error expected;
        int32_t opacity;
    };
    const Case cases[] = {
        {u"Velmora Paper", -1, 4, kNoErr, 255},         // header only: nothing changes
        {u"Velmora Paper", 4, 4, kNoErr, 77},           // one chunk
        {u"Velmora Paper", 4, 12, kNoErr, 255},         // a tag above 9 is skipped
        {u"Velmora Paper", 0, 4, kErrInvalidFile, 255}, // length 0
        {u"Velmora Paper", 8, 4, kErrInvalidFile, 255}, // ends past the end of the file
        {u"Not a paper", 4, 4, kErrBadParam, 255},
    };
    for (const Case& c : cases) {
        {
            fCFile file;
            ASSERT_EQ(file.Open(FileRef("case.paper"), fCFile::kWriteEmptied), kNoErr);
            file.WriteString(fCString(c.header), 1);
            if (c.chunkLength >= 0) {
                file.WriteULong(c.tag);
                file.WriteLongLong(c.chunkLength);
                file.WriteLong(77);
            }
            ASSERT_EQ(file.Close(), kNoErr);
        }
        fCFile file;
        ASSERT_EQ(file.Open(FileRef("case.paper"), fCFile::kRead), kNoErr);
        CCanvasInfo paper;
        EXPECT_EQ(paper.Read(&file), c.expected) << int(c.chunkLength) << " tag " << c.tag;
        EXPECT_EQ(paper.paperOpacity, c.opacity);
    }
    CCanvasInfo paper;
    EXPECT_EQ(paper.Read(nullptr), kErrBadParam);
}

TEST(CanvasInfo, WritingWithoutTheHeaderTextFails)
{
    CCanvasInfo paper;
    fCMemFile stream;
    EXPECT_EQ(paper.Write(&stream), kErrObjectCreation);
    EXPECT_EQ(stream.GetSize(), 0);
}

TEST(CanvasInfo, EmbeddedGrainBecomesGreyImageAndMap)
{
    CCanvasInfo paper;
    EXPECT_EQ(paper.GetGrainImage(), nullptr);
    EXPECT_EQ(paper.MakeGrainMap(), nullptr);
    CImage8 grain(3, 2);
    {
        CImNav8 nav(&grain);
        nav.Row(1)[2] = 0x40;
    }
    paper.grainImage = &grain;
    CImage* image = paper.GetGrainImage();
    ASSERT_NE(image, nullptr);
    {
        CImNav nav(image);
        EXPECT_EQ(uint32_t(nav.Row(1)[2]), 0xFF404040u);
        EXPECT_EQ(uint32_t(nav.Row(0)[0]), 0xFF000000u);
    }
    delete image;
    CImage8* map = paper.MakeGrainMap();
    ASSERT_NE(map, nullptr);
    EXPECT_NE(map, &grain);
    {
        CImNav8 nav(map);
        EXPECT_EQ(nav.Row(1)[2], 0x40);
    }
    delete map;
}

TEST_F(PaperFolders, GrainFilesAreFoundOnlyInThePaperFolders)
{
    SaveGrain(contents / "Canvases" / "grain.png");
    SaveGrain(temp.Path() / "outside.png");
    fs::create_directories(temp.Path() / "data" / "Velmora 2" / "Papers");
    SaveGrain(temp.Path() / "data" / "Velmora 2" / "Papers" / "mine.png");
    ASSERT_EQ(mkfifo((contents / "Canvases" / "pipe.png").c_str(), 0600), 0);
    fs::create_directories(contents / "Canvases" / "folder.png");

    struct Case
    {
        std::string name;
        bool found;
    };
    const Case cases[] = {
        {"grain.png", true},
        {"/somewhere/else/grain.png", true}, // a stored path: its file name in Canvases
        {"mine.png", true},                  // the user's papers folder
        {"outside.png", false},
        {(temp.Path() / "outside.png").native(), false},
        {"../outside.png", false},
        {"..", false},
        {"Canvases/..", false},
        {"grain.png/", false},
        {"pipe.png", false},
        {"folder.png", false},
        {"missing.png", false},
    };
    for (const Case& c : cases) {
        CCanvasInfo paper;
        paper.paperName = Text(c.name);
        CImage* image = paper.GetGrainImage();
        EXPECT_EQ(image != nullptr, c.found) << c.name;
        delete image;
    }

    CCanvasInfo paper;
    paper.paperName = u"grain.png";
    CImage8* map = paper.MakeGrainMap();
    ASSERT_NE(map, nullptr);
    {
        CImNav8 nav(map);
        ASSERT_EQ(nav.mWidth, 6);
        EXPECT_EQ(nav.Row(3)[5], 7 * 5 + 3);
    }
    delete map;

    // A picture above the pixel limit is refused before it is decoded.
    SetImagePixelLimit(10);
    EXPECT_EQ(paper.GetGrainImage(), nullptr);
    SetImagePixelLimit(0);
}

// The papers shipped with the program: each grain loads through its paper
// description as a 256 × 256 map that tiles without a seam, and has its name in
// the English string table.
TEST(Papers, ShippedGrainsLoadTileAndAreNamed)
{
    const fs::path resources = fs::path(VELMORA_TEST_DATA).parent_path().parent_path() / "resources";
    FakeApp app;
    app.contents = PathText(resources, true);
    std::string strings;
    {
        const auto bytes = FileBytes(resources / "Languages" / "EN" / "system.fsf.txt");
        strings.assign(bytes.begin(), bytes.end());
    }
    int32_t papers = 0;
    for (const auto& entry : fs::directory_iterator(resources / "Canvases")) {
        const std::string file = entry.path().filename().native();
        SCOPED_TRACE(file);
        CCanvasInfo paper;
        paper.paperName = Text(file);
        CImage8* grain = paper.MakeGrainMap();
        ASSERT_NE(grain, nullptr);
        {
            CImNav8 nav(grain);
            ASSERT_EQ(nav.mWidth, 256);
            ASSERT_EQ(nav.mHeight, 256);
            // Across the tile's edge the grain steps no further than inside it.
            int64_t inside = 0, across = 0, lo = 255, hi = 0;
            for (int32_t i = 0; i < 256; ++i) {
                inside +=
                    std::abs(nav.Row(i)[128] - nav.Row(i)[127]) + std::abs(nav.Row(128)[i] - nav.Row(127)[i]);
                across +=
                    std::abs(nav.Row(i)[0] - nav.Row(i)[255]) + std::abs(nav.Row(0)[i] - nav.Row(255)[i]);
                lo = std::min<int64_t>(lo, nav.Row(i)[i]);
                hi = std::max<int64_t>(hi, nav.Row(i)[i]);
            }
            EXPECT_LE(across, 2 * inside + 512);
            EXPECT_GT(hi - lo, 40); // a grain, not a flat grey
        }
        delete grain;
        const std::string stem = entry.path().stem().native();
        EXPECT_NE(strings.find("VL3_Paper_" + stem + " "), std::string::npos);
        ++papers;
    }
    EXPECT_GE(papers, 6);
}

// Each shipped paper handed to a layer through its description: the layer takes
// the grain map, and loading it with paint piles the paint in the paper's hollows.
// With VELMORA_WRITE_PNG set to a folder, the paint heights of every paper are
// written there as one picture for a person to look at.
TEST(Papers, LayersTakeTheGrainAndPaintFillsItsHollows)
{
    const fs::path resources = fs::path(VELMORA_TEST_DATA).parent_path().parent_path() / "resources";
    FakeApp app;
    app.contents = PathText(resources, true);
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(resources / "Canvases"))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    constexpr int32_t kSide = 192;
    CImage sheet(kSide * int32_t(files.size()), kSide);
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].filename().native());
        CLayer layer;
        ASSERT_EQ(layer.SetSize(kSide, kSide), kNoErr);
        {
            CPaintCellNav nav(layer.GetCellMap());
            CPaintCell cell{};
            cell.colour = 0xFF8090A0u;
            for (int32_t y = 0; y < kSide; ++y) {
                nav.MoveTo(0, y);
                for (int32_t x = 0; x < kSide; ++x)
                    nav.SetCell(&cell);
            }
        }
        CCanvasInfo paper;
        paper.paperName = Text(files[i].filename().native());
        paper.grainValue2 = 0.25f; // relief depth 128
        paper.grainValue4 = 0.5f;  // one grain pixel a cell
        ASSERT_EQ(layer.ApplyCanvasInfo(paper), kNoErr);
        ASSERT_NE(layer.GetGrainImage(), nullptr);
        ASSERT_EQ(layer.SetPaintThickness(1000), kNoErr);

        CImNav8 grain(layer.GetGrainImage());
        int32_t largest = 0;
        for (int32_t y = 0; y < grain.mHeight; ++y)
            for (int32_t x = 0; x < grain.mWidth; ++x)
                largest = std::max<int32_t>(largest, grain.Row(y)[x]);
        CPaintCellNav nav(layer.GetCellMap());
        CImNav out(&sheet, fCRect(int32_t(i) * kSide, 0, int32_t(i + 1) * kSide, kSide));
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                nav.MoveTo(x, y);
                const CPaintCell* cell = nav.GetCell();
                ASSERT_NE(cell, nullptr);
                // Paint stands m + depth × (r − v) / 256 high, r the highest ridge.
                const int32_t v = grain.Row(y)[x];
                ASSERT_EQ(cell->thickness, 1000 + ((128 * largest) >> 8) - ((128 * v) >> 8)) << x << "," << y;
                const uint32_t shade = uint32_t(std::min(255, (cell->thickness - 1000) * 2));
                out.Row(y)[x] = MakePixel(255, shade, shade, shade);
            }
    }
    if (const char* folder = std::getenv("VELMORA_WRITE_PNG")) {
        ASSERT_EQ(SaveImage(PathText(fs::path(folder) / "paper-paint-heights.png"), &sheet, fCString(u"PNG"),
                            nullptr),
                  kNoErr);
    }
}
