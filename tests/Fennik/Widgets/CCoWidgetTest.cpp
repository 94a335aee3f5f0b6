/*
 * Checks how a colour widget draws, answers hit tests, fills masks, repaints and reads its data.
 * The rendering tests draw straight into a CImage and compare exact pixels, so they need no
 * window. Where updates or overlapping widgets matter, a backdrop with blitting on holds the
 * widgets, and the test reads its dirty region or its pixels. Expected translucent values come
 * from Lane, which does the mixing arithmetic on its own. The data tests build chunk bytes by hand
 * and pass them to ReadData through a memory stream.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "Fennik/Compositing/CGradient.h"
#include "Fennik/Compositing/CLayerMix.h"
#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "Fennik/Widgets/CWidgetEffectShadow.h"
#include "platform/Alert.h"
#include "platform/ImageCodecs.h"
#include "tests/Fennik/Widgets/EffectTestSupport.h"
#include "tests/Fennik/Widgets/WidgetDataSupport.h"
#include "tests/Fennik/Widgets/WidgetTestSupport.h"
#include "tests/support/CapturedAlerts.h"

namespace {

// The caller owns the result: the tests here either keep it in a unique_ptr or add it to a
// backdrop's tree, which goes when the root is deleted.
CCoWidget* MakeColour(uint32_t colour, int32_t width = 4, int32_t height = 3)
{
    auto* w = new CCoWidget;
    w->SetVisible(1, 0);
    w->SetSize(width, height, 0);
    w->SetColour(CPixel(colour), 0);
    return w;
}

// Moves one channel from d towards s by alpha a. From 0x10 to 0xF0 at 0x80: 225 * 128 >> 8 is 112,
// and 16 + 112 gives 0x80. When s is below d the unsigned subtraction wraps, and the final mask
// brings the result back into a byte: 0xC0 to 0x30 at 0x80 moves down by 72 to 0x78.
uint32_t Lane(uint32_t d, uint32_t s, uint32_t a)
{
    return (d + ((a * (s - d + 1)) >> 8)) & 0xFF;
}

// GoogleTest builds a new fixture for each test, so the application object exists before a test
// makes its first widget and outlives the widgets local to the test body.
class CCoWidgetTest : public ::testing::Test
{
protected:
    WidgetTestApp app;
};

} // namespace

TEST_F(CCoWidgetTest, DrawnAlphaRoundsWithRedAndGreen)
{
    // One drawn-alpha case: the widget's colour and opacity, its opaque-blit flag, and the alpha
    // expected from DrawnColour.
    struct Case
    {
        uint32_t colour;
        int32_t opacity;
        int32_t opaqueBlit;
        uint32_t alpha;
    };
    // The telling pair is 0x80FFFFFF and 0x80000000 at opacity 254. Their own alpha is the same
    // and scales to about 127.5, yet white gives 0x80 and black 0x7F, so the rounding depends on
    // the other channels. The last row shows opaque-blit overriding both the colour's alpha and an
    // opacity of 10.
    const Case cases[] = {
        {0x80FFFFFF, 255, 0, 0x80}, {0x80FFFFFF, 127, 0, 0x40}, {0xFFFFFFFF, 254, 0, 0xFE},
        {0x80FFFFFF, 254, 0, 0x80}, {0x80000000, 254, 0, 0x7F}, {0x80FFFFFF, 10, 1, 0xFF},
    };
    for (const Case& c : cases) {
        CCoWidget w;
        w.SetColour(CPixel(c.colour), 0);
        w.SetOpaqueBlit(c.opaqueBlit);
        EXPECT_EQ(w.DrawnColour(c.opacity).GetAlpha(), c.alpha)
            << std::hex << c.colour << " at " << std::dec << c.opacity;
    }
}

TEST_F(CCoWidgetTest, RenderFillsMixesOrBlends)
{
    CImage image(4, 3);
    // A new widget is opaque white with blend mode 0.
    std::unique_ptr<CCoWidget> w(MakeColour(0xFFFFFFFF));
    EXPECT_EQ(w->GetBlendMode(), 0);
    ASSERT_EQ(w->Render(fCRect(0, 0, 4, 3), &image, 255), kNoErr);
    EXPECT_EQ(uint32_t(CImNav(&image, nullptr).Row(2)[3]), 0xFFFFFFFFu);

    // Translucent: each channel moves by the drawn alpha, the pixel keeps its alpha.
    CImNav(&image, nullptr).Fill(CPixel(0x7F102030u));
    w->SetColour(CPixel(0x80F0E0D0u), 0);
    // Right and bottom are exclusive: this rectangle covers only x 1 and 2 of row 1, so pixel (0,
    // 0) must keep its fill.
    ASSERT_EQ(w->Render(fCRect(1, 1, 3, 2), &image, 255), kNoErr);
    {
        CImNav nav(&image, nullptr);
        // Each of the three channels lands on 0x80 (16 + 112, 32 + 96, 48 + 80), so the expected
        // pixel is 0x7F808080, with the alpha of the old pixel and not that of the colour.
        const uint32_t expected = 0x7F000000u | (Lane(0x10, 0xF0, 0x80) << 16) |
                                  (Lane(0x20, 0xE0, 0x80) << 8) | Lane(0x30, 0xD0, 0x80);
        EXPECT_EQ(uint32_t(nav.Row(1)[1]), expected);
        EXPECT_EQ(uint32_t(nav.Row(0)[0]), 0x7F102030u); // outside the rectangle
    }

    // Opacity 0 draws nothing; opaque-blit fills with the colour at full alpha.
    CImNav(&image, nullptr).Fill(CPixel(0xFF000000u));
    ASSERT_EQ(w->Render(fCRect(0, 0, 4, 3), &image, 0), kNoErr);
    EXPECT_EQ(uint32_t(CImNav(&image, nullptr).Row(0)[0]), 0xFF000000u);
    w->SetOpaqueBlit(1);
    // Opacity 9 would leave the black almost unchanged if it counted; with opaque-blit on it has
    // no effect.
    ASSERT_EQ(w->Render(fCRect(0, 0, 4, 3), &image, 9), kNoErr);
    EXPECT_EQ(uint32_t(CImNav(&image, nullptr).Row(0)[0]), 0xFFF0E0D0u);
    // Back to the translucent colour, so that the blend below mixes with alpha 0x80 and not with a
    // full one.
    w->SetOpaqueBlit(0);

    // A blend mode mixes through its layer mix function; a mode out of range draws nothing.
    const CPixel under(0xFF406080u);
    CImNav(&image, nullptr).Fill(under);
    ASSERT_EQ(w->SetBlendMode(kMixMultiply, 0), kNoErr);
    ASSERT_EQ(w->Render(fCRect(0, 0, 4, 3), &image, 255), kNoErr);
    // The mix function takes the drawn colour first and the pixel beneath second; swapping them
    // would change whose alpha drives the mix.
    EXPECT_EQ(CImNav(&image, nullptr).Row(0)[0],
              CLayerMix::GetMixFunc(kMixMultiply)(w->DrawnColour(255), under));
    // Multiply has changed the pixels, so the image is filled again; otherwise an untouched pixel
    // could not be told from a drawn one.
    CImNav(&image, nullptr).Fill(under);
    w->SetBlendMode(99, 0);
    // An unknown mode is not an error: Render still answers kNoErr.
    ASSERT_EQ(w->Render(fCRect(0, 0, 4, 3), &image, 255), kNoErr);
    EXPECT_EQ(CImNav(&image, nullptr).Row(0)[0], under);
}

TEST_F(CCoWidgetTest, HitTestAndAlphaMask)
{
    std::unique_ptr<CCoWidget> w(MakeColour(0x80FFFFFF, 6, 4));
    // The point lies outside the 6 by 4 widget, yet the answers below follow opacity and threshold
    // alone, so OpaquePixel leaves the bounds test to its callers.
    fCPoint p(100, 100);
    w->SetOpacity(0, 0);
    w->SetOpaqueThreshold(0);
    // Equality counts as opaque: opacity 0 meets threshold 0, while opacity 100 misses 101 by one.
    EXPECT_EQ(w->OpaquePixel(p), 1);
    w->SetOpacity(100, 0);
    w->SetOpaqueThreshold(101);
    EXPECT_EQ(w->OpaquePixel(p), 0);

    // A mask smaller than the widget gets only its overlapping top-left part.
    CImage8 mask(4, 8);
    ASSERT_EQ(w->GetAlpha(&mask), kNoErr);
    CImNav8 nav(&mask, nullptr);
    // Widget 6 by 4 and mask 4 by 8 share 4 by 4 pixels, so (3, 3) is the last one written and row
    // 4 is the first that stays 0.
    EXPECT_EQ(nav.Row(3)[3], 0x80);
    EXPECT_EQ(nav.Row(4)[0], 0);
    w->SetOpaqueBlit(1);
    ASSERT_EQ(w->GetAlpha(&mask), kNoErr);
    EXPECT_EQ(nav.Row(0)[0], 255);
}

TEST_F(CCoWidgetTest, SetColourInvalidatesOnlyAChange)
{
    CBackdrop* root = MakeRoot(50, 50);
    root->EnableBlit();
    CCoWidget* w = MakeColour(0xFF112233, 10, 10);
    AddAt(root, w, {5, 5, 15, 15});
    // Empties the dirty region, so the bounds read at the end come from the colour change alone.
    root->Update();
    const int32_t before = root->GetUpdateCount();
    w->SetColour(CPixel(0xFF112233u), 1); // the same colour: no invalidation, still an update
    EXPECT_EQ(root->GetUpdateCount(), before + 1);
    // With 0 no update follows, which leaves the widget's rectangle in the dirty region to be
    // read.
    w->SetColour(CPixel(0xFF445566u), 0);
    EXPECT_EQ(root->GetDirtyRegion().GetBounds(), fCRect(5, 5, 15, 15));
    delete root;
}

TEST_F(CCoWidgetTest, ReadsItsColourAndHandsOnOtherChunks)
{
    // Swallows alerts raised by the bad data below; the hook is process-wide and is taken out
    // again at the end of the test.
    platform::SetAlertHook([](std::u16string_view, std::u16string_view, void*) {}, nullptr);
    // Block and stream live for one call only. The stream is declared after the block it reads, so
    // it is destroyed first.
    auto read = [](CCoWidget& w, const std::vector<uint8_t>& bytes) {
        CMemBlock block(uint32_t(bytes.size()), 0);
        std::memcpy(block.data, bytes.data(), bytes.size());
        fCMemFile stream(&block);
        return w.ReadData(&stream);
    };
    CCoWidget w;
    EXPECT_EQ(read(w, DataBlock().LongItem("colr", int32_t(0x80123456)).Tag("ttrt").Framed()), kNoErr);
    EXPECT_EQ(w.GetColour(), CPixel(0x80123456u));
    // 'txtr' is not a colour widget's chunk: it goes on to the widget's parser.
    EXPECT_EQ(read(w, DataBlock().LongItem("txtr", 1).LongItem("colr", 1).Framed()), kErrBadParam);
    EXPECT_EQ(read(w, DataBlock().LongItem("colr", 1).Framed(99)), kErrInvalidFile);
    platform::SetAlertHook(nullptr, nullptr);
}

TEST_F(CCoWidgetTest, ShadowEntryInItsDataDrawsAShadow)
{
    CapturedAlerts alerts;
    CCoWidget w;
    w.SetSize(20, 10, 0);
    // entry 0, colour 0x00000000, radius 0, offset (8, 8), opacity 255, no clipping, layer 0
    const Bytes bytes = DataBlock()
                            .Tag("shad")
                            .Long(0)
                            .Long(0)
                            .Float(0.0f)
                            .Long(8)
                            .Long(8)
                            .Long(255)
                            .Long(0)
                            .Long(0)
                            .Framed();
    CMemBlock block(uint32_t(bytes.size()), 0);
    std::memcpy(block.data, bytes.data(), bytes.size());
    fCMemFile stream(&block);
    ASSERT_EQ(w.ReadData(&stream), kNoErr);
    EXPECT_TRUE(alerts.texts.empty());
    auto* shadow = dynamic_cast<CWidgetEffectShadow*>(w.GetEffect(0));
    ASSERT_NE(shadow, nullptr);
    // The entry holds colour 0x00000000, but the shadow reports full alpha: the stored alpha byte
    // does not make it invisible.
    EXPECT_EQ(shadow->GetColour(), CPixel(0xFF000000u));
    // The 20 by 10 widget moved by (8, 8); with radius 0 nothing is added round it. The drawn
    // bounds join this with the widget's own (0, 0, 20, 10).
    EXPECT_EQ(shadow->GetExtent(), fCRect(8, 8, 28, 18));
    EXPECT_EQ(w.GetDrawnBounds(), fCRect(0, 0, 28, 18));

    CImage image(40, 30);
    FillImage(image, 0xFFFFFFFF);
    ASSERT_EQ(shadow->Draw(fCRect(0, 0, 40, 30), &image, 255), kNoErr);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            // The same half-open rectangle as the extent: x 8 to 27 and y 8 to 17. Radius 0 means
            // a hard edge, so each pixel is either fully mixed or still white.
            const bool inside = x >= 8 && x < 28 && y >= 8 && y < 18;
            ASSERT_EQ(Pixel(image, x, y), inside ? Mixed(0xFFFFFFFF, 255, 0xFF000000) : 0xFFFFFFFFu)
                << x << "," << y;
        }

    // A shadow entry cut short: the reader's alert, then the colour widget's.
    const Bytes cut = DataBlock().Tag("shad").Long(0).Long(0).Framed();
    CMemBlock cutBlock(uint32_t(cut.size()), 0);
    std::memcpy(cutBlock.data, cut.data(), cut.size());
    fCMemFile cutStream(&cutBlock);
    // A new widget, as the first already has an effect 0 and could not show that the failed entry
    // left none.
    CCoWidget other;
    EXPECT_NE(other.ReadData(&cutStream), kNoErr);
    EXPECT_TRUE(alerts.Saw(u"Widget shadow effect failed."));
    EXPECT_EQ(other.GetEffect(0), nullptr);
}

// A sample tree over a gradient background, written as a PNG when VELMORA_WRITE_PNG
// names a file, for a person to look at.
TEST_F(CCoWidgetTest, SampleTreePicture)
{
    CBackdrop* root = MakeRoot(320, 200);
    root->EnableBlit();
    auto* gradient = new CGradient(CPixel(0xFF1E2A44u), CPixel(0xFF7A4E8Cu));
    ASSERT_EQ(gradient->AddPoint(CPixel(0xFFE0A060u), 0.6f), 1);
    root->SetGradient(gradient);
    root->SetGradientStyle(230, 0.1f, 0, {0.5f, 0.5f});
    CCoWidget* pane = MakeColour(0xFFE8E4DC, 180, 120);
    AddAt(root, pane, {20, 20, 200, 140});
    pane->SetOpaqueBlit(1);
    AddAt(pane, MakeColour(0xFF3060C0, 60, 40), {10, 10, 70, 50});
    CCoWidget* veil = MakeColour(0xFFC03030, 60, 40);
    // Opacity 128 on a colour of full alpha gives the drawn alpha 0x80 that the check below uses.
    veil->SetOpacity(128, 0);
    AddAt(pane, veil, {40, 30, 100, 70});
    AddAt(root, MakeColour(0x8030C060, 120, 90), {150, 90, 270, 180});
    CCoWidget* faint = MakeColour(0xFFFFFFFF, 60, 60);
    faint->SetOpacity(60, 0);
    AddAt(root, faint, {240, 20, 300, 80});
    root->InvalidateRect(fCRect(0, 0, 320, 200), 1);

    // Under the translucent red, the blue pane shows through half way.
    const uint32_t mixed = root->GetPixel(fCPoint(20 + 45, 20 + 35));
    // Both checked channels come to 0x78: red rises from 0x30 by 72, blue falls from 0xC0 by 72.
    EXPECT_EQ((mixed >> 16) & 0xFF, Lane(0x30, 0xC0, 0x80));
    EXPECT_EQ(mixed & 0xFF, Lane(0xC0, 0x30, 0x80));
    if (const char* path = std::getenv("VELMORA_WRITE_PNG")) {
        CImage* backing = root->GetBackingImage();
        CImNav nav(backing, nullptr);
        std::vector<uint8_t> png;
        ASSERT_TRUE(platform::EncodeImage(nav.GetBase(), nav.mWidth, nav.mHeight, nav.mRowBytes, 32, false,
                                          "png", platform::ImageEncodeSettings(), png));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    delete root;
}
