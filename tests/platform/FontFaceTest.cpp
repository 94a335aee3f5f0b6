#include "platform/FontFace.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/FontLibrary.h"

namespace {

const std::u16string kFolder = u"/usr/share/fonts/opentype/urw-base35/";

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
    ASSERT_NE(sansIndices, symbolIndices);
    EXPECT_NE(sansIndices['A'], 0u);

    ASSERT_TRUE(face.OpenFile(kFolder + u"NimbusSans-Regular.otf", 0));
    EXPECT_EQ(indices(face), sansIndices);
    EXPECT_EQ(indices(face), sansIndices); // the kept answers
    face.Close();
    EXPECT_EQ(face.CharIndex('A'), 0u);
    ASSERT_TRUE(face.OpenFile(kFolder + u"StandardSymbolsPS.otf", 0));
    EXPECT_EQ(indices(face), symbolIndices);
}

TEST_F(FontLibraryRunning, AFaceOutlivingItsLibraryIsOnlyForgotten)
{
    platform::FontFace face;
    ASSERT_TRUE(face.OpenFile(kFolder + u"NimbusSans-Regular.otf", 0));
    platform::StopFontLibrary(); // closes the library's faces
    EXPECT_FALSE(face.IsOpen());
    EXPECT_EQ(face.CharIndex('A'), 0u);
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

TEST(FontFace, MulFixRoundsToNearest)
{
    EXPECT_EQ(platform::MulFix(100, 0x10000), 100);
    EXPECT_EQ(platform::MulFix(3, 0x8000), 2);   // 1.5 rounds up
    EXPECT_EQ(platform::MulFix(-3, 0x8000), -2); // and away from zero below it
    EXPECT_EQ(platform::MulFix(1000, 0x4000), 250);
}
