// Five lines of text (plain, kerned pairs, underlined, a wrapped paragraph, Cyrillic
// and Japanese) drawn in write mode onto a clear 32-bit picture, in blend mode onto
// white and into an 8-bit picture, against checked-in PNGs of our own that were looked
// at when they were made (tests/data/text/). With VELMORA_WRITE_GOLDEN set the test
// writes them instead of comparing.

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"
#include "Fennik/Text/CTextRenderer.h"
#include "Fennik/Text/fCFont.h"
#include "tests/Fennik/Text/FontTestSupport.h"
#include "tests/support/TestText.h"

namespace {

constexpr int32_t kWidth = 360;
constexpr int32_t kHeight = 250;

enum class eMode
{
    kWrite,
    kBlend,
    kGrey,
};

// Draws the sheet's lines one under the other; the paragraph is broken by WrapText.
void DrawSheet(CImageBase* image, int32_t blend)
{
    float y = 4.0f;
    auto line = [&](CTextRenderer& r, const char16_t* text) {
        platform::FontFace* face = nullptr;
        ASSERT_EQ(r.GetFace(&face), kNoErr);
        const fCString all(text);
        for (int32_t start = 0; start < all.GetLength();) {
            int32_t n = r.mWordWrap ? r.WrapText(all.GetText() + start, kWidth - 16) : all.GetLength();
            if (n <= 0)
                break;
            ASSERT_EQ(r.DrawLine(face, all.GetText() + start, image, 8.0f, y, n, blend, 0), kNoErr);
            y += r.mLineHeight;
            start += n;
        }
        y += 4.0f;
    };
    CTextRenderer plain;
    line(plain, u"The quick brown fox jumps over 13 lazy dogs.");
    CTextRenderer kerned;
    kerned.mFontName = F(u"Kerned");
    kerned.mFontPixelHeight = 22;
    line(kerned, u"AVATAR Tower WAVE LTA Yo Te");
    CTextRenderer underlined;
    underlined.mUnderline = 1;
    underlined.mColour = CPixel(0xFF1040A0);
    line(underlined, u"Underlined text, spaces and all");
    CTextRenderer paragraph;
    paragraph.mWordWrap = 1;
    paragraph.mFontPointHeight = 13.0f;
    line(paragraph, u"A wrapped paragraph breaks after the last space, comma or hyphen that fits the "
                    u"width, and a word too long for a line (Pneumonoultramicroscopicsilicovolcano"
                    u"coniosisPneumonoultramicroscopic) breaks inside itself.");
    CTextRenderer world;
    world.mFontPixelHeight = 20;
    line(world, u"\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440! "
                u"\u3053\u3093\u306B\u3061\u306F\u4E16\u754C \u65E5\u672C\u8A9E");
}

// The sheet of a mode as a 32-bit picture (the 8-bit one as opaque grey).
void RenderSheet(eMode mode, CImage& sheet)
{
    ASSERT_EQ(sheet.SetSize(kWidth, kHeight), kNoErr);
    if (mode == eMode::kGrey) {
        CImage8 grey(kWidth, kHeight);
        DrawSheet(&grey, 0);
        CImNav8 from(&grey);
        CImNav to(&sheet);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                to.Row(y)[x] = MakePixel(255, from.Row(y)[x], from.Row(y)[x], from.Row(y)[x]);
        return;
    }
    if (mode == eMode::kBlend)
        CImNav(&sheet).Fill(CPixel(0xFFFFFFFF));
    DrawSheet(&sheet, mode == eMode::kBlend ? 1 : 0);
}

} // namespace

TEST(TextRendererGolden, SheetsMatchTheirReviewedPictures)
{
    FontResources resources(ReadBytes(std::string(VELMORA_BUILT_DATA) + "/Resources/system.frf"));
    ASSERT_EQ(fCFont::CreateFromFile(F(u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), F(u"Kerned"), 0),
              kNoErr);
    fCFont* kerned = nullptr;
    ASSERT_EQ(fCFont::Find(&kerned, F(u"Kerned")), kNoErr);
    // A pair of the font's own turns the face's kerning on; its own value wins for "Te".
    kerned->SetKerning('T', 'e', -300);

    const bool write = std::getenv("VELMORA_WRITE_GOLDEN") != nullptr;
    const struct
    {
        eMode mode;
        const char* name;
    } sheets[] = {{eMode::kWrite, "renderer-write.png"},
                  {eMode::kBlend, "renderer-blend.png"},
                  {eMode::kGrey, "renderer-grey.png"}};
    for (const auto& s : sheets) {
        SCOPED_TRACE(s.name);
        const std::string path = std::string(VELMORA_TEST_DATA) + "/text/" + s.name;
        CImage sheet;
        RenderSheet(s.mode, sheet);
        if (write) {
            sImageSaveSettings settings;
            ASSERT_EQ(SaveImage(F(std::u16string(path.begin(), path.end())), &sheet, F(u"PNG"), &settings),
                      kNoErr);
            continue;
        }
        CImage golden;
        ASSERT_EQ(LoadImage(F(std::u16string(path.begin(), path.end())), &golden), kNoErr);
        ASSERT_EQ(golden.GetWidth(), kWidth);
        ASSERT_EQ(golden.GetHeight(), kHeight);
        CImNav a(&sheet), b(&golden);
        int32_t differing = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                differing += a.Row(y)[x] != b.Row(y)[x];
        EXPECT_EQ(differing, 0);
    }
}
