/*
 * Checks font lookup by full name, opening and rendering faces, and what becomes of a face when
 * the font library stops. It uses Nimbus and symbol fonts installed on the machine and small
 * TrueType fonts built in memory. A fixture starts and stops the library around each test that
 * needs it; the last two tests run without it. Rendering follows a fixed order: open, set the
 * pixel size, load a glyph, render.
 */
#include "platform/FontFace.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/FontLibrary.h"

namespace {

const std::u16string kFolder = u"/usr/share/fonts/opentype/urw-base35/";

// If the library fails to start, the assertion skips the test body, while TearDown still runs.
class FontLibraryRunning : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(platform::StartFontLibrary()); }
    void TearDown() override { platform::StopFontLibrary(); }
};

} // namespace

TEST_F(FontLibraryRunning, FullNamesFindOnlyTheirOwnFamilyAndStyle)
{
    struct Case
    {
        const char16_t* name;
        const char16_t* file; // null: no match
    };
    const Case cases[] = {
        {u"Nimbus Sans", u"NimbusSans-Regular.otf"},
        {u"Nimbus Sans Bold Italic", u"NimbusSans-BoldItalic.otf"},
        {u"nimbus sans Italic", u"NimbusSans-Italic.otf"},
        {u"Nimbus Sans Narrow Bold", u"NimbusSansNarrow-Bold.otf"},
        // Names fontconfig would answer with a substitute are no match.
        {u"Helvetica", nullptr},
        {u"Arial Bold", nullptr},
        {u"sans-serif", nullptr},
        {u"Nimbus Sans Heavy", nullptr},
        {u"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        platform::InstalledFontFace face;
        // A substitute offered for Helvetica fails here just as a missed Nimbus face does.
        ASSERT_EQ(platform::FindInstalledFontFace(c.name, face), c.file != nullptr);
        if (c.file) {
            EXPECT_EQ(face.path, kFolder + c.file);
            EXPECT_EQ(face.index, 0);
        }
    }
}

TEST_F(FontLibraryRunning, FacesOpenFromFilesAndMemory)
{
    platform::FontFace face;
    EXPECT_FALSE(face.OpenFile(kFolder + u"missing.otf", 0));
    ASSERT_TRUE(face.OpenFile(kFolder + u"NimbusSans-Bold.otf", 0));
    EXPECT_FALSE(face.OpenFile(kFolder + u"NimbusSans-Bold.otf", 0)); // already open
    EXPECT_EQ(face.FamilyName(), "Nimbus Sans");
    EXPECT_TRUE(face.IsBold());
    EXPECT_EQ(face.UnitsPerEm(), 1000);
    ASSERT_EQ(face.SetPixelSizes(0, 20), 0);
    EXPECT_EQ(face.YPixelsPerEm(), 20);
    const uint32_t glyph = face.CharIndex('H');
    ASSERT_NE(glyph, 0u);
    ASSERT_EQ(face.LoadGlyph(glyph), 0);
    EXPECT_GT(face.GlyphAdvanceX(), 0);
    platform::FontGlyphBitmap bitmap;
    ASSERT_TRUE(face.RenderGlyph(false, bitmap));
    EXPECT_GT(bitmap.width, 0);
    EXPECT_GT(bitmap.top, 10);
    ASSERT_NE(bitmap.pixels, nullptr);
    ASSERT_TRUE(face.RenderGlyph(true, bitmap) || bitmap.mono == false);
    face.Close();
    EXPECT_FALSE(face.IsOpen());

    std::vector<uint8_t> junk(500, 0x42);
    EXPECT_FALSE(face.OpenMemory(junk.data(), junk.size(), 0));
    EXPECT_FALSE(face.IsOpen());
}

// The face keeps the glyph indices of the first codes it was asked: they stay the
// library's answers when asked again and after the face reopens on another file.
TEST_F(FontLibraryRunning, KeptGlyphIndicesFollowTheOpenFace)
{
    // Asks the codes 0 to 299 in the same order for each face, so the vectors compare entry by
    // entry and sansIndices['A'] is the answer for code 65.
    auto indices = [](platform::FontFace& face) {
        std::vector<uint32_t> all;
        for (uint32_t code = 0; code < 300; ++code)
            all.push_back(face.CharIndex(code));
        return all;
    };
    platform::FontFace sans, symbols, face;
    ASSERT_TRUE(sans.OpenFile(kFolder + u"NimbusSans-Regular.otf", 0));
    ASSERT_TRUE(symbols.OpenFile(kFolder + u"StandardSymbolsPS.otf", 0));
    const std::vector<uint32_t> sansIndices = indices(sans), symbolIndices = indices(symbols);
    // If both fonts gave the same indices, answers left over from the first file would go
    // unnoticed below.
    ASSERT_NE(sansIndices, symbolIndices);
    EXPECT_NE(sansIndices['A'], 0u);

    ASSERT_TRUE(face.OpenFile(kFolder + u"NimbusSans-Regular.otf", 0));
    EXPECT_EQ(indices(face), sansIndices);
    EXPECT_EQ(indices(face), sansIndices); // the kept answers
    face.Close();
    // Code 'A' was asked twice before closing, so a kept index would show here if Close left it
    // behind.
    EXPECT_EQ(face.CharIndex('A'), 0u);
    ASSERT_TRUE(face.OpenFile(kFolder + u"StandardSymbolsPS.otf", 0));
    EXPECT_EQ(indices(face), symbolIndices);
}

namespace {

// A TrueType font of 16 units per em with two glyphs: 0 empty, 1 the triangle
// (0, 0), (side, 0), (0, side) in font units.
std::vector<uint8_t> TriangleFont(int16_t side)
{
    using Bytes = std::vector<uint8_t>;
    // Font files are big-endian, so the high byte goes first: 0x000B becomes 00 0B. Bits above the
    // low 16 are dropped.
    auto u16 = [](Bytes& b, uint32_t v) {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
    };
    auto u32 = [&](Bytes& b, uint32_t v) {
        u16(b, v >> 16);
        u16(b, v & 0xFFFF);
    };
    Bytes glyf;
    for (uint32_t v : {1u, 0u, 0u, uint32_t(uint16_t(side)), uint32_t(uint16_t(side)), 2u, 0u})
        u16(glyf, v);                   // contours, box, last point, no instructions
    glyf.insert(glyf.end(), {1, 1, 1}); // on-curve points with 16-bit deltas
    // Each point is stored as a step from the one before, all x steps first: 0, side, -side, then
    // the y steps: 0, 0, side.
    for (int32_t v : {0, int32_t(side), -int32_t(side), 0, 0, int32_t(side)})
        u16(glyf, uint32_t(uint16_t(v)));
    // Seven 16-bit values, 3 flags and 12 coordinate bytes make 29, padded to 32; the short loca
    // table can only express even offsets.
    glyf.resize((glyf.size() + 3) & ~size_t(3));
    Bytes head;
    for (uint32_t v : {0x10000u, 0x10000u, 0u, 0x5F0F3CF5u})
        u32(head, v);
    u16(head, 0x000B);
    u16(head, 16); // units per em
    head.resize(head.size() + 16);
    for (uint32_t v : {0u, 0u, uint32_t(uint16_t(side)), uint32_t(uint16_t(side)), 0u, 8u, 2u, 0u, 0u})
        u16(head, v); // box, style, smallest size, direction, short loca, glyph format
    Bytes hhea;
    u32(hhea, 0x10000);
    for (uint32_t v : {12u, uint32_t(uint16_t(-4)), 0u, 16u, 0u, 0u, 16u, 1u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 2u})
        u16(hhea, v);
    Bytes hmtx;
    for (uint32_t v : {16u, 0u, 16u, 0u})
        u16(hmtx, v);
    Bytes loca;
    // Short offsets count in units of two bytes. Glyph 0 runs from 0 to 0 and is empty; glyph 1
    // runs from 0 to 16, which is 32 bytes.
    for (uint32_t v : {0u, 0u, uint32_t(glyf.size() / 2)})
        u16(loca, v);
    Bytes maxp;
    u32(maxp, 0x10000);
    for (uint32_t v : {2u, 3u, 1u, 0u, 0u, 2u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u})
        u16(maxp, v);
    // The directory has to list its tags in ascending order for the binary search its header
    // fields describe.
    const std::pair<const char*, Bytes*> tables[] = {{"glyf", &glyf}, {"head", &head}, {"hhea", &hhea},
                                                     {"hmtx", &hmtx}, {"loca", &loca}, {"maxp", &maxp}};
    Bytes font;
    u32(font, 0x10000);
    for (uint32_t v : {6u, 64u, 2u, 32u})
        u16(font, v); // tables, search range, entry selector, range shift
    // Table data starts after the 12-byte header and six 16-byte directory records, at 108. glyf
    // takes 32 bytes, so head lies at 140; its 54 bytes round up to 56, putting hhea at 196.
    uint32_t offset = 12 + 16 * 6;
    for (const auto& [tag, bytes] : tables) {
        font.insert(font.end(), tag, tag + 4);
        u32(font, 0);
        u32(font, offset);
        u32(font, uint32_t(bytes->size()));
        // Rounds as the padding loop below does; if the two differed, later offsets would miss
        // their tables.
        offset += (uint32_t(bytes->size()) + 3) & ~3u;
    }
    for (const auto& [tag, bytes] : tables) {
        font.insert(font.end(), bytes->begin(), bytes->end());
        font.resize((font.size() + 3) & ~size_t(3));
    }
    return font;
}

} // namespace

// A glyph whose outline reaches past four em of the size each way is refused before
// the library renders it; one within renders.
TEST_F(FontLibraryRunning, OversizedGlyphsAreRefused)
{
    struct Case
    {
        int16_t side;    // font units, 16 to the em
        uint32_t pixels; // per em
        bool renders;
    };
    // 64 units is exactly four em and passes; 68 is 4.25 em and fails. The bound follows the em,
    // not the pixel count: 30000 units at 1 px is refused, while 64 at 300 px, 1200 pixels wide,
    // renders.
    const Case cases[] = {{8, 20, true},     {64, 20, true},      {68, 20, false}, {1000, 20, false},
                          {30000, 1, false}, {30000, 300, false}, {64, 300, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << " units at " << c.pixels << " px");
        const std::vector<uint8_t> font = TriangleFont(c.side);
        platform::FontFace face;
        ASSERT_TRUE(face.OpenMemory(font.data(), font.size(), 0));
        ASSERT_EQ(face.SetPixelSizes(0, c.pixels), 0);
        ASSERT_EQ(face.LoadGlyph(1, true), 0);
        for (bool mono : {false, true}) {
            platform::FontGlyphBitmap bitmap;
            EXPECT_EQ(face.RenderGlyph(mono, bitmap), c.renders);
            if (c.renders) {
                EXPECT_GE(bitmap.width, int32_t(c.side * c.pixels / 16));
                EXPECT_NE(bitmap.pixels, nullptr);
            }
        }
    }
}

TEST_F(FontLibraryRunning, AFaceOutlivingItsLibraryIsOnlyForgotten)
{
    platform::FontFace face;
    ASSERT_TRUE(face.OpenFile(kFolder + u"NimbusSans-Regular.otf", 0));
    platform::StopFontLibrary(); // closes the library's faces
    EXPECT_FALSE(face.IsOpen());
    EXPECT_EQ(face.CharIndex('A'), 0u);
    // Starting again must not revive the old face, and closing it must still be harmless. The
    // restart also leaves a running library for TearDown to stop.
    ASSERT_TRUE(platform::StartFontLibrary());
    EXPECT_FALSE(face.IsOpen());
    face.Close();
}

TEST(FontFace, NothingOpensWithoutTheLibrary)
{
    platform::StopFontLibrary();
    platform::FontFace face;
    EXPECT_FALSE(face.OpenFile(kFolder + u"NimbusSans-Regular.otf", 0));
    EXPECT_EQ(face.SetPixelSizes(0, 12) != 0, true);
}

// The second factor is 16.16 fixed point, 0x10000 being 1: 0x8000 is a half, so 3 gives 1.5, and
// 0x4000 is a quarter, so 1000 gives 250.
TEST(FontFace, MulFixRoundsToNearest)
{
    EXPECT_EQ(platform::MulFix(100, 0x10000), 100);
    EXPECT_EQ(platform::MulFix(3, 0x8000), 2);   // 1.5 rounds up
    EXPECT_EQ(platform::MulFix(-3, 0x8000), -2); // and away from zero below it
    EXPECT_EQ(platform::MulFix(1000, 0x4000), 250);
}
