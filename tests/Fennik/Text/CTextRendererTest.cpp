#include "Fennik/Text/CTextRenderer.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Text/TextGammaTables.h"
#include "Fennik/Text/fCFont.h"
#include "platform/FontFace.h"
#include "tests/Fennik/Text/FontTestSupport.h"
#include "tests/support/TestText.h"

namespace {

constexpr uint32_t kFont = FourCC("font");

// A font resource file holding "Helvetica" (Nimbus Sans regular) only.
class RendererTest : public ::testing::Test
{
protected:
    RendererTest()
        : resources(Join({VersionChunk(3), Chunk(kFont, 9100, u"Helvetica", FontPayload(NimbusRegular()))}))
    {
    }

    platform::FontFace* Face(CTextRenderer& r)
    {
        platform::FontFace* face = nullptr;
        EXPECT_EQ(r.GetFace(&face), kNoErr);
        return face;
    }

    FontResources resources;
};

std::vector<uint8_t> Pixels8(CImage8& image)
{
    std::vector<uint8_t> out;
    CImNav8 nav(&image);
    for (int32_t y = 0; y < nav.mHeight; ++y)
        out.insert(out.end(), nav.Row(y), nav.Row(y) + nav.mWidth);
    return out;
}

std::vector<uint32_t> Pixels32(CImage& image)
{
    std::vector<uint32_t> out;
    CImNav nav(&image);
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x)
            out.push_back(nav.Row(y)[x]);
    return out;
}

// Draws one line into a new 8-bit image.
std::vector<uint8_t> Draw8(CTextRenderer& r, platform::FontFace* face, const char16_t* text, float x = 2.0f,
                           int32_t width = 160, int32_t height = 30)
{
    CImage8 image(width, height);
    EXPECT_EQ(r.DrawLine(face, text, &image, x, 2.0f, 0, 0, 0), kNoErr);
    return Pixels8(image);
}

// The inked columns of an 8-bit picture: first and one past the last (0, 0 when blank).
std::pair<int32_t, int32_t> InkedColumns(const std::vector<uint8_t>& pixels, int32_t width)
{
    int32_t first = width, end = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (pixels[i]) {
            first = std::min(first, int32_t(i % size_t(width)));
            end = std::max(end, int32_t(i % size_t(width)) + 1);
        }
    }
    return first < end ? std::pair{first, end} : std::pair{0, 0};
}

} // namespace

TEST_F(RendererTest, DefaultsAndWhatCopyingTakes)
{
    CTextRenderer r;
    EXPECT_EQ(Text(r.mFontName), u"Helvetica");
    EXPECT_EQ(r.mFontPointHeight, 16.0f);
    EXPECT_EQ(r.mFontPixelHeight, 0);
    EXPECT_EQ(r.mColour.value, 0xFF000000u);
    EXPECT_EQ(r.mJustify, 0);
    EXPECT_EQ(r.mAspect, 1.0f);

    CTextRenderer other;
    other.mFontName = F(u"Other");
    other.mFontPointHeight = 9.0f;
    other.mBold = other.mItalic = other.mUnderline = other.mWordWrap = 1;
    other.mColour = CPixel(0xFF112233);
    other.mJustify = 2;
    other.mXOffset = 3.0f;
    other.mYOffset = 4.0f;
    other.mLineSpaceScale = 2.0f;
    other.mSubPixelX = other.mSubPixelY = other.mLightText = 1;
    other.mTracking = 64;
    other.mLineHeight = 30.0f;
    r.CopyAttributes(other);
    EXPECT_EQ(Text(r.mFontName), u"Other");
    EXPECT_EQ(r.mFontPointHeight, 9.0f);
    EXPECT_EQ(r.mBold + r.mItalic + r.mUnderline + r.mWordWrap, 4);
    EXPECT_EQ(r.mColour.value, 0xFF112233u);
    EXPECT_EQ(r.mJustify, 2);
    EXPECT_EQ(r.mXOffset, 3.0f);
    EXPECT_EQ(r.mYOffset, 4.0f);
    // Not copied.
    EXPECT_EQ(r.mLineSpaceScale, 1.0f);
    EXPECT_EQ(r.mSubPixelX + r.mSubPixelY + r.mLightText + r.mTracking, 0);
    EXPECT_EQ(r.mLineHeight, 0.0f);
}

TEST_F(RendererTest, BoldItalicFallsBackToThePlainNameOnlyWhenFindingFails)
{
    CTextRenderer r;
    r.mBold = r.mItalic = 1;
    platform::FontFace* face = Face(r);
    ASSERT_NE(face, nullptr);
    // The stand-in for the styled name is registered under that name.
    EXPECT_EQ(Text(r.mFont->GetName()), u"Helvetica Bold Italic");
    EXPECT_GT(r.mLineHeight, 16.0f);
    EXPECT_EQ(r.mLineHeight, float(int(r.mLineHeight)));
}

TEST_F(RendererTest, WrapTextBreaksAfterTheLastBreakCharacterThatFits)
{
    CTextRenderer r;
    platform::FontFace* face = Face(r);
    std::vector<int32_t> at;
    ASSERT_EQ(r.GetCharPositions(face, u"Hello world", at, 0), kNoErr);
    struct Case
    {
        const char16_t* text;
        int32_t width;
        int32_t expected;
    };
    const Case cases[] = {
        {u"Hello world", at[6] + 3, 6},   // the word and its space fit: the space stays on the line
        {u"Hello world", at[11] + 3, 11}, // all fits
        {u"Hello world", at[11] + 2, 6},
        {u"Hello world\nnext", 1000, 11}, // ends at the line end
        {u"\nHello", 1000, 0},            // starts with a line end
        {u"Hello world", 2, 0},           // no usable width
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << Text(F(c.text)).size() << " units, width " << c.width);
        EXPECT_EQ(r.WrapText(c.text, c.width), c.expected);
    }
    // One word longer than the width breaks inside it, where the characters stop fitting.
    std::vector<int32_t> positions;
    ASSERT_EQ(r.GetCharPositions(F(u"Incomprehensibilities"), positions, 0), kNoErr);
    const int32_t width = positions[10] + 2 + 1;
    EXPECT_EQ(r.WrapText(u"Incomprehensibilities", width), 10);

    // Every break character ends a line after it; no letter does. A long text in
    // several chunks ends at the last break character that fits.
    const std::u16string breaks = u" .,:;()_-+={[}]`~!@#$%^&*|\\<>/?";
    ASSERT_EQ(breaks.size(), 31u);
    for (char16_t b : breaks) {
        std::u16string text = u"aaaa";
        text += b;
        text += u"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
        EXPECT_EQ(r.WrapText(text.c_str(), 200), 5) << int(b);
    }
    for (char16_t letter = u'A'; letter <= u'z'; ++letter) {
        if (letter > u'Z' && letter < u'a')
            continue;
        std::u16string text = u"aaaa";
        text += letter;
        text += u"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
        const int32_t n = r.WrapText(text.c_str(), 200);
        EXPECT_GT(n, 5) << char(letter); // a hard break further on
        EXPECT_LT(n, int32_t(text.size()));
    }
    std::u16string longText;
    for (int i = 0; i < 40; ++i)
        longText += u"word ";
    const int32_t n = r.WrapText(longText.c_str(), 700);
    EXPECT_GT(n, 64);
    EXPECT_EQ(n % 5, 0);
    EXPECT_LT(r.MeasureText(face, longText.c_str(), n), 698);
    EXPECT_GE(r.MeasureText(face, longText.c_str(), n + 5), 698 - 2);
}

TEST_F(RendererTest, HeightsAndAutoSizedLayout)
{
    CTextRenderer r;
    platform::FontFace* face = Face(r);
    r.mLineHeight = 17.0f;
    EXPECT_EQ(r.GetTextHeight(face, u"anything", 100), 18);

    // Two letters and two line ends size the image to one line.
    Face(r);
    const float lineHeight = r.mLineHeight;
    CImage image(5, 5);
    ASSERT_EQ(r.Layout(F(u"ab\n\n"), &image, 1), kNoErr);
    EXPECT_EQ(image.GetHeight(), int32_t(lineHeight + 1.5f + 0.5f));
    EXPECT_EQ(image.GetWidth(), r.GetTextExtent(F(u"ab")));

    // Wrapped: a CR LF pair adds an empty line, a trailing line end one more.
    r.mWordWrap = 1;
    auto wrappedHeight = [&](int lines) { return int32_t(lineHeight * lines + 1.5f + 0.5f); };
    EXPECT_EQ(r.GetTextHeight(F(u"one"), 200), wrappedHeight(1));
    EXPECT_EQ(r.GetTextHeight(F(u"one\rtwo"), 200), wrappedHeight(2));
    EXPECT_EQ(r.GetTextHeight(F(u"one\r\ntwo"), 200), wrappedHeight(3));
    EXPECT_EQ(r.GetTextHeight(F(u"one\n"), 200), wrappedHeight(2));
    EXPECT_EQ(r.GetTextHeight(F(u"one two one two"), r.GetTextExtent(F(u"one two")) + 12), wrappedHeight(2));

    // An empty text clears the image and keeps its size; DrawAligned draws nothing
    // under WordWrap.
    CImage filled(7, 3);
    CImNav(&filled).Fill(CPixel(0xFFFFFFFF));
    ASSERT_EQ(r.Layout(fCString(), &filled, 1), kNoErr);
    EXPECT_EQ(filled.GetWidth(), 7);
    EXPECT_EQ(Pixels32(filled), std::vector<uint32_t>(21, 0));
    CImage8 blank(40, 30);
    EXPECT_EQ(r.DrawAligned(F(u"Hi"), &blank, fCRPoint(5.0f, 0.0f), 0), kNoErr);
    EXPECT_EQ(Pixels8(blank), std::vector<uint8_t>(1200, 0));
}

TEST_F(RendererTest, CoverageGoesThroughTheGammaTableWhenDrawn)
{
    EXPECT_EQ(gTextGammaDark.value[128], 104);
    EXPECT_EQ(gTextGammaLight.value[128], 150);

    // Every drawn value is the library's coverage mapped through the table.
    CTextRenderer r;
    r.mFontPixelHeight = 20;
    platform::FontFace* face = Face(r);
    const uint32_t glyph = face->CharIndex(u'O');
    ASSERT_EQ(face->LoadGlyph(glyph), 0);
    platform::FontGlyphBitmap bitmap;
    ASSERT_TRUE(face->RenderGlyph(false, bitmap));
    std::vector<uint8_t> raw;
    for (int32_t y = 0; y < bitmap.rows; ++y)
        raw.insert(raw.end(), bitmap.pixels + y * bitmap.pitch,
                   bitmap.pixels + y * bitmap.pitch + bitmap.width);
    for (int32_t light : {0, 1}) {
        r.mLightText = light;
        CImage8 image(bitmap.width + 40, 40);
        ASSERT_EQ(r.DrawLine(face, u"O", &image, 10.0f, 5.0f, 0, 0, 0), kNoErr);
        const std::vector<uint8_t> drawn = Pixels8(image);
        const sTextGammaTable& table = light ? gTextGammaLight : gTextGammaDark;
        std::vector<uint8_t> mapped;
        for (uint8_t v : raw)
            mapped.push_back(table.value[v]);
        // Find the glyph's box in the picture and compare it whole.
        const auto [first, end] = InkedColumns(drawn, image.GetWidth());
        ASSERT_EQ(end - first, bitmap.width);
        int32_t top = 0;
        while (std::all_of(drawn.begin() + top * image.GetWidth(),
                           drawn.begin() + (top + 1) * image.GetWidth(), [](uint8_t v) { return v == 0; }))
            ++top;
        std::vector<uint8_t> box;
        for (int32_t y = 0; y < bitmap.rows; ++y)
            box.insert(box.end(), drawn.begin() + (top + y) * image.GetWidth() + first,
                       drawn.begin() + (top + y) * image.GetWidth() + end);
        EXPECT_EQ(box, mapped) << "light " << light;
    }
}

TEST_F(RendererTest, WriteAndBlendModesIn32Bits)
{
    CTextRenderer r;
    r.mColour = CPixel(0xFF204060);
    platform::FontFace* face = Face(r);
    const std::vector<uint8_t> coverage = Draw8(r, face, u"Write me");

    CImage written(160, 30);
    ASSERT_EQ(r.DrawLine(face, u"Write me", &written, 2.0f, 2.0f, 0, 0, 0), kNoErr);
    const std::vector<uint32_t> w = Pixels32(written);
    for (size_t i = 0; i < w.size(); ++i) {
        if (coverage[i]) {
            ASSERT_EQ(w[i] >> 24, coverage[i]) << i;
            ASSERT_EQ(w[i] & 0xFFFFFF, 0x204060u) << i;
        } else {
            ASSERT_EQ(w[i], 0u) << i;
        }
    }

    CImage blended(160, 30);
    CImNav(&blended).Fill(CPixel(0xFFFFFFFF));
    ASSERT_EQ(r.DrawLine(face, u"Write me", &blended, 2.0f, 2.0f, 0, 1, 0), kNoErr);
    const std::vector<uint32_t> b = Pixels32(blended);
    int32_t partial = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        ASSERT_EQ(b[i] >> 24, 255u);
        if (coverage[i] == 255) {
            EXPECT_EQ(b[i], 0xFF204060u);
        }
        if (coverage[i] == 0) {
            EXPECT_EQ(b[i], 0xFFFFFFFFu);
        }
        if (coverage[i] > 0 && coverage[i] < 255) {
            ++partial;
            const uint32_t red = (b[i] >> 16) & 0xFF;
            EXPECT_EQ(red, 255 + (0x20 - 255 + 1) * int32_t(coverage[i]) / 256) << i;
        }
    }
    EXPECT_GT(partial, 10);

    // Images of other depths are left alone.
    CImage16 other(20, 20);
    EXPECT_EQ(r.DrawLine(face, u"x", &other, 0, 0, 0, 0, 0), kNoErr);
    // An image without pixels cannot be drawn into.
    CImage8 none;
    EXPECT_EQ(r.DrawLine(face, u"x", &none, 0, 0, 0, 0, 0), kErrOutOfMemory);
}

TEST_F(RendererTest, GlyphsLeftOfTheImageAreClippedOrSkipped)
{
    CTextRenderer r;
    platform::FontFace* face = Face(r);
    const int32_t width = 120;
    const std::vector<uint8_t> whole = Draw8(r, face, u"WAVE", 0.0f, width);
    std::vector<int32_t> positions;
    ASSERT_EQ(r.GetCharPositions(F(u"WAVE"), positions, 0), kNoErr);
    // Part of the W; all of the W and part of the A; all but the E.
    for (int32_t shift : {4, positions[1] + 3, positions[3]}) {
        SCOPED_TRACE(shift);
        const std::vector<uint8_t> moved = Draw8(r, face, u"WAVE", float(-shift), width);
        for (int32_t y = 0; y < 30; ++y) {
            for (int32_t x = 0; x + shift < width; ++x)
                ASSERT_EQ(moved[size_t(y * width + x)], whole[size_t(y * width + x + shift)])
                    << x << "," << y;
        }
        EXPECT_NE(InkedColumns(moved, width), std::pair(0, 0));
    }
    // A line box partly below the image: the rows that fit are drawn.
    CImage8 shallow(width, 8);
    EXPECT_EQ(r.DrawLine(face, u"WAVE", &shallow, 0.0f, 2.0f, 0, 0, 0), kNoErr);
    EXPECT_EQ(Pixels8(shallow), std::vector<uint8_t>(whole.begin(), whole.begin() + 8 * width));
}

TEST_F(RendererTest, CachedAndUncachedDrawingAgreeForDarkAndLightText)
{
    // Whole-pixel advances keep the pen on whole pixels with sub-pixel x on, which
    // turns the cache off without moving anything.
    const char16_t* text = u"Quartz glyph Waves";
    for (int32_t light : {0, 1, 0}) {
        SCOPED_TRACE(light);
        CTextRenderer cached, direct;
        cached.mLightText = direct.mLightText = light;
        direct.mSubPixelX = 1;
        platform::FontFace* face = Face(cached);
        const std::vector<uint8_t> a = Draw8(cached, face, text, 3.0f, 200);
        ASSERT_NE(cached.mFont->GetGlyphCache(), nullptr);
        EXPECT_NE((*cached.mFont->GetGlyphCache())[u'Q'].coverage, nullptr);
        const std::vector<uint8_t> b = Draw8(direct, Face(direct), text, 3.0f, 200);
        EXPECT_EQ(a, b);
    }
}

TEST_F(RendererTest, MissingCharactersAddNothingAnywhere)
{
    CTextRenderer r;
    platform::FontFace* face = Face(r);
    // U+FFFF is no character; a lone surrogate is none either.
    for (const char16_t* text : {u"a\uFFFFb", u"a\xD800"
                                              u"b"}) {
        EXPECT_EQ(r.MeasureText(face, text, 0), r.MeasureText(face, u"ab", 0));
        std::vector<int32_t> with, without;
        ASSERT_EQ(r.GetCharPositions(face, text, with, 0), kNoErr);
        ASSERT_EQ(r.GetCharPositions(face, u"ab", without, 0), kNoErr);
        EXPECT_EQ(with, (std::vector<int32_t>{0, without[1], without[1], without[2]}));
        EXPECT_EQ(Draw8(r, face, text), Draw8(r, face, u"ab"));
    }
    // A surrogate pair is one character: its second unit repeats the position.
    std::vector<int32_t> pair;
    ASSERT_EQ(r.GetCharPositions(face, u"a\U0001D400b", pair, 0), kNoErr);
    ASSERT_EQ(pair.size(), 5u);
    EXPECT_EQ(pair[2], pair[3]);
}

TEST_F(RendererTest, JapaneseAndCyrillicComeFromAnInstalledFace)
{
    CTextRenderer r;
    r.mFontPixelHeight = 24;
    platform::FontFace* face = Face(r);
    ASSERT_EQ(face->CharIndex(u'\u65E5'), 0u); // the named face lacks it
    for (const char16_t* text : {u"\u65E5\u672C\u8A9E", u"\u041F\u0440\u0438\u0432\u0435\u0442"}) {
        const int32_t measured = r.MeasureText(face, text, 0);
        EXPECT_GT(measured, 24 * 2);
        CImage8 image(300, 40);
        ASSERT_EQ(r.DrawLine(face, text, &image, 0.0f, 0.0f, 0, 0, 0), kNoErr);
        const auto [first, end] = InkedColumns(Pixels8(image), 300);
        // Drawn where measured: the ink ends within the measure's last glyph.
        EXPECT_LT(first, 6);
        EXPECT_LE(end, measured);
        EXPECT_GT(end, measured - 12);
        std::vector<int32_t> positions;
        ASSERT_EQ(r.GetCharPositions(face, text, positions, 0), kNoErr);
        EXPECT_EQ(positions.back(), measured);
    }
}

TEST_F(RendererTest, KerningNeedsPairsOfTheFontsOwn)
{
    ASSERT_EQ(fCFont::CreateFromFile(F(u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), F(u"Kerned"), 0),
              kNoErr);
    CTextRenderer r;
    r.mFontName = F(u"Kerned");
    r.mFontPixelHeight = 40;
    platform::FontFace* face = Face(r);
    ASSERT_TRUE(face->HasKerning());
    int32_t x = 0, y = 0;
    ASSERT_TRUE(face->GetKerning(face->CharIndex('A'), face->CharIndex('V'), x, y));
    ASSERT_LT(x, 0);
    const int32_t plain = r.MeasureText(face, u"AV", 0);
    // The face's own kerning counts only once the font holds a pair of its own.
    EXPECT_EQ(plain, r.MeasureText(face, u"A", 0) + r.MeasureText(face, u"V", 0) - 1);
    r.mFont->SetKerning('T', 'o', -100);
    EXPECT_EQ(r.MeasureText(face, u"AV", 0), plain + x / 64);
    int32_t own = 0;
    ASSERT_EQ(r.mFont->GetKerning('A', 'V', &own), 1);
    r.mFont->SetKerning('A', 'V', 0);
    EXPECT_EQ(r.MeasureText(face, u"AV", 0), plain); // the font's pair wins
    // Tracking goes between two present glyphs only.
    r.mTracking = 64 * 5;
    EXPECT_EQ(r.MeasureText(face, u"AV", 0), plain + 5);
    EXPECT_EQ(r.MeasureText(face, u"A\uFFFFV", 0), plain);
}

TEST_F(RendererTest, UnderlineAndFullJustification)
{
    CTextRenderer r;
    r.mUnderline = 1;
    platform::FontFace* face = Face(r);
    const int32_t width = 40;
    // A line of spaces draws only its underline, which never reaches the last column.
    CImage8 image(width, 30);
    ASSERT_EQ(r.DrawLine(face, u"                    ", &image, 0.0f, 0.0f, 0, 0, 0), kNoErr);
    const std::vector<uint8_t> lines = Pixels8(image);
    int32_t rows = 0;
    for (int32_t y = 0; y < 30; ++y) {
        const auto row = lines.begin() + y * width;
        if (row[0] == 0)
            continue;
        ++rows;
        EXPECT_TRUE(std::all_of(row, row + width - 1, [](uint8_t v) { return v == 255; })) << y;
        EXPECT_EQ(row[width - 1], 0) << y;
    }
    EXPECT_GE(rows, 1);

    // Full justification to the line's own width adds nothing; a wider one moves the
    // last word to the right edge.
    CTextRenderer j;
    platform::FontFace* jf = Face(j);
    const int32_t own = j.MeasureText(jf, u"to be", 0);
    const std::vector<uint8_t> left = Draw8(j, jf, u"to be", 0.0f, 120);
    j.mJustify = 3;
    CImage8 same(120, 30), wide(120, 30);
    ASSERT_EQ(j.DrawLine(jf, u"to be", &same, 0.0f, 2.0f, 0, 0, own), kNoErr);
    EXPECT_EQ(Pixels8(same), left);
    ASSERT_EQ(j.DrawLine(jf, u"to be", &wide, 0.0f, 2.0f, 0, 0, 100), kNoErr);
    const auto [first, end] = InkedColumns(Pixels8(wide), 120);
    EXPECT_EQ(first, InkedColumns(left, 120).first);
    EXPECT_NEAR(end, InkedColumns(left, 120).second + (100 - own), 1);
    std::vector<int32_t> positions;
    ASSERT_EQ(j.GetCharPositions(jf, u"to be", positions, 100), kNoErr);
    EXPECT_EQ(positions.size(), 6u);
}

TEST_F(RendererTest, JustifiedParagraphsKeepTheirLastLineLeft)
{
    CTextRenderer r;
    r.mWordWrap = 1;
    r.mJustify = 3;
    Face(r);
    CImage8 image(150, 10);
    ASSERT_EQ(r.Layout(F(u"one two three four five six seven\nend"), &image, 1), kNoErr);
    const int32_t lineHeight = int32_t(r.mLineHeight);
    const std::vector<uint8_t> pixels = Pixels8(image);
    ASSERT_GE(image.GetHeight(), lineHeight * 3);
    // Each full line reaches near the right edge, the paragraph's last lines do not.
    auto rightEdge = [&](int32_t line) {
        std::vector<uint8_t> band(pixels.begin() + line * lineHeight * 150,
                                  pixels.begin() + (line + 1) * lineHeight * 150);
        return InkedColumns(band, 150).second;
    };
    EXPECT_GE(rightEdge(0), 145);
    EXPECT_LT(rightEdge(2), 100);
}
