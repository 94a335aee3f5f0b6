// Seeded strokes of the dry media on real papers and over wet oil, whose cells
// must hash to fixed values, and the contact sheets a person looks at: with
// VELMORA_WRITE_PNG naming a folder, each tool's sheet is written there as
// <tool>_sheet.png (rows: smooth paper, rough paper, wet oil; in each, three
// sizes at two pressures, the pencil at four leans). VELMORA_WRITE_GOLDEN=1
// prints the hashes instead of checking them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Fennik/Images/ImageFiles.h"
#include "painting/layers/CLayer.h"
#include "tests/support/FakeClock.h"
#include "tests/tools/replay/StrokeReplay.h"
#include "tools/CChalkNew.h"
#include "tools/CCrayonNew.h"
#include "tools/CEraserNew.h"
#include "tools/CPenNew.h"
#include "tools/CPencilNew.h"

namespace {

constexpr int32_t kColumnWidth = 150;
constexpr int32_t kRowHeight = 130;
constexpr float kSizes[] = {0.15f, 0.4f, 0.8f};
constexpr float kPressures[] = {0.35f, 1.0f};
constexpr float kLeans[] = {0.0f, 0.4f, 0.8f, 1.0f};

enum eGround
{
    kSmoothPaper,
    kRoughPaper,
    kWetOil,
};

struct sToolSheet
{
    const char* name;
    CToolBase* (*make)();
    uint32_t colour;
    bool leans;
};

const sToolSheet kSheets[] = {
    {"pencil", []() -> CToolBase* { return new CPencilNew; }, 0xFF383838u, true},
    {"pen", []() -> CToolBase* { return new CPenNew; }, 0xFF101828u, false},
    {"crayon", []() -> CToolBase* { return new CCrayonNew; }, 0xFFC02828u, false},
    {"chalk", []() -> CToolBase* { return new CChalkNew; }, 0xFF2868B8u, false},
    {"eraser", []() -> CToolBase* { return new CEraserNew; }, 0xFF000000u, false},
};

// Every cell of the ground: thick wet oil in warm bands for kWetOil; for the
// eraser on paper a thin dry coat of paint to take away; otherwise nothing.
void PrepareGround(CReplayCanvas& replay, eGround ground, bool eraser, int32_t width, int32_t height)
{
    if (ground != kWetOil && !eraser)
        return;
    CPaintCellNav& nav = *replay.target.layerCells;
    for (int32_t y = 0; y < height; ++y) {
        ASSERT_EQ(nav.MoveTo(0, y), kNoErr);
        for (int32_t x = 0; x < width; ++x) {
            CPaintCell* cell = nav.NextCell(0);
            ASSERT_NE(cell, nullptr);
            if (ground == kWetOil) {
                const float band = 0.5f + 0.5f * std::sin(float(x) * 0.021f + float(y) * 0.013f);
                const int32_t red = 200 + int32_t(40.0f * band), green = 120 + int32_t(70.0f * band);
                cell->colour = 0xFF000000u | uint32_t(std::min(red, 255)) << 16 | uint32_t(green) << 8 | 40u;
                // Bristle ridges along the strokes of the underpainting.
                const float ridge = std::sin(float(y) * 0.35f + 2.0f * std::sin(float(x) * 0.03f));
                cell->thickness = uint16_t(900 + int32_t(120.0f * ridge));
                cell->wetness = 0xFFFF;
                cell->shine = 250;
                cell->finish = 0;
            } else {
                cell->colour = 0xFF3070A0u;
                cell->thickness = 0;
                cell->wetness = 0;
                cell->shine = 60;
                cell->finish = 0;
            }
        }
    }
    nav.Release();
}

// One stroke across a grid place: a gentle wave, a sample every 2.5 pixels and 8 ms.
std::vector<sReplaySample> Wave(int32_t column, int32_t row, float pressure, float altitude, float azimuth)
{
    // Each stroke comes a second after the one before, as the clock must only advance.
    const double start = double(row * 6 + column) * 1000.0;
    std::vector<sReplaySample> samples;
    const float x0 = float(column * kColumnWidth + 22), y0 = float(row * kRowHeight + kRowHeight / 2);
    for (int32_t i = 0; i <= 42; ++i) {
        const float t = float(i) / 42.0f;
        sReplaySample s;
        s.timeMs = start + double(i) * 8.0;
        s.point = CStrokePoint(x0 + t * float(kColumnWidth - 44), y0 + 9.0f * std::sin(t * 6.2831853f),
                               pressure, altitude, azimuth, 0);
        samples.push_back(s);
    }
    return samples;
}

// Paints one tool's grid on one ground; the rendered canvas goes to image when given.
uint64_t PaintSheet(const sToolSheet& sheet, eGround ground, CImage* image)
{
    const int32_t rows = sheet.leans ? int32_t(std::size(kLeans)) : 1;
    const int32_t width = kColumnWidth * 6, height = kRowHeight * rows;
    FakeClock clock;
    CReplayToolHost host;
    host.colour = sheet.colour;
    host.finish = 0.2f;
    CReplayCanvas replay;
    const char* paper = ground == kRoughPaper ? "RoughPastel.png" : "SmoothWatercolour.png";
    EXPECT_EQ(replay.Make(width, height, std::string(VELMORA_SOURCE_DIR) + "/resources/Canvases/" + paper),
              kNoErr);
    auto* layer = static_cast<CLayer*>(replay.canvas.GetLayerManager()->GetLayer(0));
    const float depth = ground == kRoughPaper ? 1.0f : 0.3f;
    layer->SetGrainValue2(depth);
    replay.target.grainDepth = RoundHalfAway(depth * 512.0f);
    PrepareGround(replay, ground, std::strcmp(sheet.name, "eraser") == 0, width, height);

    std::unique_ptr<CToolBase> tool(sheet.make());
    for (int32_t row = 0; row < rows; ++row) {
        const float lean = sheet.leans ? kLeans[row] : 0.0f;
        if (sheet.leans)
            tool->SetProperty(kPropLean, lean);
        for (int32_t column = 0; column < 6; ++column) {
            tool->SetSize(kSizes[column / 2]);
            sReplayScript script;
            script.width = width;
            script.height = height;
            // A leaning lead is a tilted pen, leaning across the stroke.
            script.strokes.push_back(Wave(column, row, kPressures[column % 2], lean > 0.0f ? 0.6f : 1.0f,
                                          lean > 0.0f ? 0.5f : 0.0f));
            EXPECT_EQ(ReplayStrokes(replay, *tool, script, &clock), kNoErr);
        }
    }
    const uint64_t hash = HashReplayCells(replay, 0, width, height);
    if (image) {
        EXPECT_EQ(replay.Render(), kNoErr);
        const CImage* display = replay.canvas.GetDisplayImage();
        EXPECT_EQ(image->Create(display->GetWidth(), display->GetHeight()), kNoErr);
        CImNav from(const_cast<CImage*>(display)), to(image);
        for (int32_t y = 0; y < to.mHeight; ++y)
            std::memcpy(to.Row(y), from.Row(y), size_t(to.mWidth) * 4);
    }
    return hash;
}

// The three grounds one above the other, 6 pixels apart.
error WriteSheet(const std::string& path, CImage (&parts)[3])
{
    const int32_t width = parts[0].GetWidth(), height = parts[0].GetHeight();
    CImage sheet;
    if (error err = sheet.Create(width, height * 3 + 12))
        return err;
    CImNav to(&sheet);
    to.Fill(0xFF505050u);
    for (int32_t k = 0; k < 3; ++k) {
        CImNav from(&parts[k]);
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(to.Row(k * (height + 6) + y), from.Row(y), size_t(width) * 4);
    }
    to.Release();
    sImageSaveSettings settings;
    return SaveImage(fCString(path.c_str()), &sheet, fCString(u"PNG"), &settings);
}

} // namespace

TEST(DryToolSheets, SeededStrokesGiveFixedCells)
{
    // Per tool: smooth paper, rough paper, wet oil.
    const uint64_t golden[][3] = {
        {0xCA03784B32C3E128ull, 0xB23A5BCD6A9FDC75ull, 0x53AF0D740524091Cull}, // pencil
        {0x090E49AFF9CA234Eull, 0x6B864AE6AC758AC2ull, 0x90009A69193EBA26ull}, // pen
        {0x2E28AAFA48D617C9ull, 0xD9816341387B9D72ull, 0x2526E5AB9CE29D36ull}, // crayon
        {0xAC2914419DB7ECBFull, 0xAA8D149C817E9083ull, 0x7C944FFBECC9A5EDull}, // chalk
        // The eraser does not feel the grain: both papers erase alike.
        {0x18F3815141B39747ull, 0x18F3815141B39747ull, 0x300B1E1F5F903195ull}, // eraser
    };
    const char* folder = std::getenv("VELMORA_WRITE_PNG");
    const bool write = std::getenv("VELMORA_WRITE_GOLDEN") != nullptr;
    for (size_t t = 0; t < std::size(kSheets); ++t) {
        CImage parts[3];
        uint64_t hashes[3];
        for (int32_t g = 0; g < 3; ++g)
            hashes[g] = PaintSheet(kSheets[t], eGround(g), folder ? &parts[g] : nullptr);
        if (write)
            std::printf("        {0x%016llXull, 0x%016llXull, 0x%016llXull}, // %s\n",
                        (unsigned long long)hashes[0], (unsigned long long)hashes[1],
                        (unsigned long long)hashes[2], kSheets[t].name);
        else
            for (int32_t g = 0; g < 3; ++g)
                EXPECT_EQ(hashes[g], golden[t][g]) << kSheets[t].name << " ground " << g;
        if (folder) {
            EXPECT_EQ(WriteSheet(std::string(folder) + "/" + kSheets[t].name + "_sheet.png", parts), kNoErr);
        }
    }
}
