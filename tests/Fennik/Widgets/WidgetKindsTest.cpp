// The image, mask, frame and static widgets' own pixel work, drawn straight into
// target images.
#include <functional>

#include <gtest/gtest.h>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "Fennik/Widgets/CFrameWidget.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CMaskWidget.h"
#include "Fennik/Widgets/CStaticWidget.h"
#include "tests/Fennik/Widgets/WidgetTestSupport.h"

namespace {

// The kinds with their fill colour set, as the colour widget's setter will.
template <typename Base>
class Coloured : public Base
{
public:
    // Sets the member directly, so no redraw or other setter work happens. The base depends on the
    // template parameter, so the name is found only through this->.
    explicit Coloured(uint32_t colour = 0xFFFFFFFF) { this->mColour = colour; }
    void SetFill(uint32_t colour) { this->mColour = colour; }
};

// Builds an image by asking the function for each pixel, row by row. The caller owns the result
// and hands it to a widget, a list or a unique_ptr.
CImage* MakeImage(int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& pixel)
{
    auto* image = new CImage(w, h);
    CImNav nav(image, nullptr);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            nav.Row(y)[x] = pixel(x, y);
    return image;
}

// The one-byte counterpart of MakeImage, with the same ownership.
CImage8* MakeMask(int32_t w, int32_t h, const std::function<uint8_t(int32_t, int32_t)>& value)
{
    auto* image = new CImage8(w, h);
    CImNav8 nav(image, nullptr);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            nav.Row(y)[x] = value(x, y);
    return image;
}

// The coordinates must lie inside the image, as nothing here checks them.
uint32_t PixelAt(CImage& image, int32_t x, int32_t y)
{
    CImNav nav(&image, nullptr);
    return nav.Row(y)[x];
}

uint8_t ByteAt(CImage8& image, int32_t x, int32_t y)
{
    CImNav8 nav(&image, nullptr);
    return nav.Row(y)[x];
}

// Copies the pixels row by row, so that pixel (x, y) is at y x width + x. The size is not part of
// the result, so comparisons make sense between images of equal size.
std::vector<uint32_t> AllPixels(CImage& image)
{
    std::vector<uint32_t> out;
    CImNav nav(&image, nullptr);
    for (int32_t y = 0; y < nav.mHeight; ++y)
        out.insert(out.end(), nav.Row(y), nav.Row(y) + nav.mWidth);
    return out;
}

std::vector<uint8_t> AllBytes(CImage8& image)
{
    std::vector<uint8_t> out;
    CImNav8 nav(&image, nullptr);
    for (int32_t y = 0; y < nav.mHeight; ++y)
        out.insert(out.end(), nav.Row(y), nav.Row(y) + nav.mWidth);
    return out;
}

// A target of the given size in one colour.
std::unique_ptr<CImage> Target(int32_t w, int32_t h, uint32_t colour)
{
    return std::unique_ptr<CImage>(MakeImage(w, h, [=](int32_t, int32_t) { return colour; }));
}

// Gets expected values from the same blend function the library offers, so these cases test the
// weight and the source colour passed to it, not the blend's own rounding.
uint32_t Lerp(uint32_t target, uint32_t weight, uint32_t source)
{
    CPixel p(target);
    LerpPixelColour(p, weight, source);
    return p;
}

// Mostly transparent with an opaque block and a soft edge, so that run-length pays.
uint32_t Patterned(int32_t x, int32_t y)
{
    // The block covers x 8 to 19 and y 2 to 5. The half-transparent column at x = 20 runs through
    // every row, including those without the block.
    if (x >= 8 && x < 20 && y >= 2 && y < 6)
        return 0xFF336699;
    return x == 20 ? 0x80FF0000 : 0x00000000;
}

// An effect that keeps a copy of the pixels it is rebuilt from.
class ShapeEffect : public FixedEffect
{
public:
    // The fixed extent sticks out by 2 at the left and top, which is what the drawn bounds check
    // looks for.
    ShapeEffect() : FixedEffect(fCRect(-2, -2, 6, 6)) {}
    // Counts the calls and copies the pixels, then goes on to the usual Rebuild. A null image is
    // recorded as width 0 with no pixels.
    error RebuildFromImage(CImage* image) override
    {
        ++fromImage;
        seen = image ? AllPixels(*image) : std::vector<uint32_t>();
        width = image ? image->GetWidth() : 0;
        return Rebuild();
    }
    int fromImage = 0;
    int32_t width = 0;
    std::vector<uint32_t> seen;
};

} // namespace

// ---- image widget -------------------------------------------------------------------

TEST(ImWidget, RenderWeightsTheImageByOpacity)
{
    struct Case
    {
        int32_t opacity;
        uint32_t source, expected;
    };
    // The weight is ((opacity + 1) x alpha) >> 8. Opacity 127 with alpha 255 gives 32640 >> 8 =
    // 127, and opacity 200 with alpha 128 gives 25728 >> 8 = 100.
    const Case cases[] = {
        {255, 0xFF102030, 0xFF102030},
        {0, 0xFF102030, 0xFF000000},
        {127, 0xFFFFFFFF, 0xFF7F7F7F}, // weight 127
        {255, 0x00FFFFFF, 0xFF000000}, // weight 0 leaves the target
        {200, 0x80FFFFFF, Lerp(0xFF000000, (201 * 0x80) >> 8, 0x80FFFFFF)},
    };
    for (const Case& c : cases) {
        CImWidget w;
        // Without stretching the image stays 2 x 2, which leaves target pixel (2, 2) outside it
        // for the last check.
        w.SetStretchImageOnSet(0);
        ASSERT_EQ(w.SetImage(MakeImage(2, 2, [&](int32_t, int32_t) { return c.source; }), 1, 0), kNoErr);
        auto target = Target(3, 3, 0xFF000000);
        ASSERT_EQ(w.Render(fCRect(0, 0, 3, 3), target.get(), c.opacity), kNoErr);
        EXPECT_EQ(PixelAt(*target, 1, 1), c.expected) << c.opacity;
        EXPECT_EQ(PixelAt(*target, 2, 2), 0xFF000000u); // outside the image
    }
}

TEST(ImWidget, OpaqueBlitCopiesRowsAndTheOriginPlacesTheWidget)
{
    CImWidget w;
    w.SetImage(MakeImage(2, 1, [](int32_t x, int32_t) { return x ? 0x00ABCDEFu : 0x80123456u; }), 1, 0);
    // From here on pixels are copied with their alpha as they are, and the opacity of 10 passed to
    // Render must have no effect.
    w.SetOpaqueBlit(1);
    auto target = Target(4, 2, 0xFF000000);
    target->SetOrigin(fCPoint(1, 1)); // the widget's (0, 0) is target pixel (1, 1)
    // The rectangle reaches past both the widget and the target on every side, so the drawing has
    // to be clipped to what they share.
    ASSERT_EQ(w.Render(fCRect(-5, -5, 10, 10), target.get(), 10), kNoErr);
    // With the origin back at (0, 0), the checks below use plain image coordinates.
    target->SetOrigin(fCPoint(0, 0));
    EXPECT_EQ(PixelAt(*target, 1, 1), 0x80123456u);
    EXPECT_EQ(PixelAt(*target, 2, 1), 0x00ABCDEFu);
    EXPECT_EQ(PixelAt(*target, 0, 1), 0xFF000000u);
    EXPECT_EQ(PixelAt(*target, 1, 0), 0xFF000000u);
}

TEST(ImWidget, CompressedAndPlainImagesDrawAndHitAlike)
{
    CImWidget plain, packed;
    plain.SetImage(MakeImage(128, 16, Patterned), 1, 0);
    packed.SetImage(MakeImage(128, 16, Patterned), 1, 0);
    ASSERT_EQ(packed.Compress(), kNoErr);
    // Checked on its own, because if the image had stayed plain the comparisons below would
    // compare one drawing path with itself.
    ASSERT_TRUE(packed.Compressed());
    for (int32_t opacity : {255, 100}) {
        auto a = Target(128, 16, 0xFF204060), b = Target(128, 16, 0xFF204060);
        // The rectangle starts at x = 3, inside the transparent stretch before the block, so the
        // compressed rows have to be entered part of the way through a run.
        ASSERT_EQ(plain.Render(fCRect(3, 1, 30, 7), a.get(), opacity), kNoErr);
        ASSERT_EQ(packed.Render(fCRect(3, 1, 30, 7), b.get(), opacity), kNoErr);
        EXPECT_EQ(AllPixels(*a), AllPixels(*b));
    }
    CImage8 alphaA(128, 16), alphaB(128, 16);
    ASSERT_EQ(plain.GetAlpha(&alphaA), kNoErr);
    ASSERT_EQ(packed.GetAlpha(&alphaB), kNoErr);
    EXPECT_EQ(AllBytes(alphaA), AllBytes(alphaB));
    EXPECT_EQ(ByteAt(alphaA, 20, 0), 0x80);
    plain.SetOpaqueThreshold(128);
    packed.SetOpaqueThreshold(128);
    // The points sit on the borders of the pattern: the first block pixel and the one before it,
    // the soft column whose alpha equals the threshold, the pixel after it, and one far away.
    for (fCPoint p : {fCPoint(8, 2), fCPoint(20, 0), fCPoint(21, 0), fCPoint(7, 2), fCPoint(40, 2)})
        EXPECT_EQ(plain.OpaquePixel(p), packed.OpaquePixel(p)) << p.x;
}

// Effects rebuild from the widget's plain pixels, whether it holds them compressed or
// not, and the drawn bounds follow the effect.
TEST(ImWidget, EffectsRebuildFromThePlainImage)
{
    for (bool compress : {false, true}) {
        CImWidget w;
        w.SetImage(MakeImage(128, 16, Patterned), 1, 0);
        if (compress) {
            ASSERT_EQ(w.Compress(), kNoErr);
        }
        auto* effect = new ShapeEffect;
        // Attaching rebuilds the effect once, straight away, so the counts and pixels can be
        // checked without drawing.
        ASSERT_EQ(w.AttachEffect(effect, 0, 0), kNoErr);
        EXPECT_EQ(effect->fromImage, 1);
        EXPECT_EQ(effect->width, 128);
        std::unique_ptr<CImage> original(MakeImage(128, 16, Patterned));
        EXPECT_EQ(effect->seen, AllPixels(*original)) << compress;
        // The union of the widget's 128 x 16 pixels with the effect's (-2, -2, 6, 6).
        EXPECT_EQ(w.GetDrawnBounds(), fCRect(-2, -2, 128, 16));
    }
    CImWidget empty;
    auto* effect = new ShapeEffect;
    ASSERT_EQ(empty.AttachEffect(effect, 0, 0), kNoErr);
    EXPECT_EQ(effect->fromImage, 0); // nothing to rebuild from
}

TEST(ImWidget, HitTests)
{
    CImWidget w;
    // A square ring of side 7, and an L: a left column and a bottom row.
    w.SetImage(MakeImage(9, 9,
                         [](int32_t x, int32_t y) {
                             // Pixels off the ring get alpha 0x7F, one below the threshold of 128
                             // set later, so that threshold separates them from the ring exactly.
                             const bool ring = (x == 1 || x == 7 || y == 1 || y == 7) && x >= 1 && x <= 7 &&
                                               y >= 1 && y <= 7;
                             return ring ? 0xFF000000u : 0x7F000000u;
                         }),
               1, 0);
    fCPoint centre(4, 4), edge(1, 4), outside(12, 4);
    EXPECT_EQ(w.OpaquePixel(centre), 1); // threshold 0: everything
    w.SetOpaqueThreshold(128);
    EXPECT_EQ(w.OpaquePixel(centre), 0);
    EXPECT_EQ(w.OpaquePixel(edge), 1);
    EXPECT_EQ(w.OpaquePixel(outside), 0);
    // The centre is not opaque itself, as checked above, but the ring shuts it in on all sides and
    // that makes it part of the shape.
    EXPECT_EQ(w.PointInShape(centre), 1); // enclosed by the ring

    CImWidget l;
    l.SetImage(MakeImage(9, 9, [](int32_t x, int32_t y) { return x == 0 || y == 8 ? 0xFF000000u : 0u; }), 1,
               0);
    l.SetOpaqueThreshold(128);
    // The open point has opaque pixels to its left and below it but none above or to its right,
    // while the corner is itself opaque.
    fCPoint open(5, 3), corner(0, 8);
    EXPECT_EQ(l.PointInShape(open), 0); // the open side of the L
    EXPECT_EQ(l.PointInShape(corner), 1);
}

TEST(ImWidget, ListEntries)
{
    auto* list = new fCImageList(1);
    for (uint32_t c : {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u})
        list->AddImage(MakeImage(2, 2, [=](int32_t, int32_t) { return c; }));
    CImWidget w;
    // Setting a list shows nothing yet: after the refused index below, the widget still has no
    // image.
    ASSERT_EQ(w.SetImageList(list), kNoErr);
    // The entries are 0 to 2, so 3 is the first index past the end.
    EXPECT_EQ(w.SetImageIndex(3, 0, 0), kErrBadParam);
    EXPECT_EQ(w.Image(), nullptr);
    ASSERT_EQ(w.SetImageIndex(2, 0, 0), kNoErr);
    ASSERT_EQ(w.NextImage(0, 0), kNoErr); // after the last, the first
    EXPECT_EQ(w.ImageIndex(), 0);
    // The same pointer as in the list: the widget shows the entry itself and not a copy.
    EXPECT_EQ(w.Image(), list->GetImage(0));
    ASSERT_EQ(w.NextImage(1, 0), kNoErr);
    EXPECT_EQ(w.Image(), list->GetImage(1)); // the previous entry stays in the list
    EXPECT_EQ(w.Width(), 2);
    EXPECT_EQ(w.SetImageList(nullptr), kErrBadParam);

    // A list of one has no next entry, so NextImage is refused. The first list must not be used
    // once this one is set.
    auto* one = new fCImageList(1);
    one->AddImage(MakeImage(1, 1, [](int32_t, int32_t) { return 0u; }));
    ASSERT_EQ(w.SetImageList(one), kNoErr); // the old list and its shown entry go
    EXPECT_EQ(w.Image(), nullptr);
    EXPECT_EQ(w.NextImage(0, 0), kErrBadParam);
}

TEST(ImWidget, SizesGiveTheWidgetItsOwnImage)
{
    // The fill colour has alpha 0x40, so the check after resizing can tell a forced full alpha
    // from a copied one.
    Coloured<CImWidget> w(0x40336699);
    auto* same = MakeImage(4, 4, [](int32_t, int32_t) { return 0x12345678u; });
    ASSERT_EQ(w.SetImage(same, 1, 0), kNoErr);
    ASSERT_EQ(w.SetImage(same, 0, 0), kNoErr); // the same image again is kept, not deleted
    EXPECT_EQ(PixelAt(*w.Image(), 0, 0), 0x12345678u);
    ASSERT_EQ(w.SetSize(4, 4, 0), kNoErr); // the image's size: it stays
    EXPECT_EQ(PixelAt(*w.Image(), 3, 3), 0x12345678u);
    ASSERT_EQ(w.SetSize(6, 5, 0), kNoErr);
    EXPECT_EQ(w.Image()->GetWidth(), 6);
    EXPECT_EQ(PixelAt(*w.Image(), 5, 4), 0xFF336699u); // the fill colour at full alpha

    // A held image is not resized for its other users.
    CImage held(2, 2);
    // This image lives on the stack, so the widget must not delete it; the pooled mark is set
    // before the widget gets it.
    held.SetPooled(1);
    ASSERT_EQ(w.SetImage(&held, 0, 0), kNoErr);
    // The widget moves to a new image here. That also means it no longer points at the held one
    // when that, declared later, is destroyed first.
    ASSERT_EQ(w.SetSize(3, 3, 0), kNoErr);
    EXPECT_EQ(held.GetWidth(), 2);
    EXPECT_NE(w.Image(), &held);
    EXPECT_EQ(w.Image()->GetWidth(), 3);
}

TEST(ImWidget, StretchScalesANewImageToTheWidget)
{
    CImWidget w;
    w.SetSize(4, 2, 0);
    w.SetStretchImageOnSet(1);
    // One colour throughout, so the expected pixel stays the same however the scaling mixes
    // neighbours.
    ASSERT_EQ(w.SetImage(MakeImage(8, 8, [](int32_t, int32_t) { return 0xFF808080u; }), 0, 0), kNoErr);
    EXPECT_EQ(w.Image()->GetWidth(), 4);
    EXPECT_EQ(w.Image()->GetHeight(), 2);
    EXPECT_EQ(PixelAt(*w.Image(), 1, 1), 0xFF808080u);
}

TEST(ImWidget, BlendImages)
{
    CImWidget w;
    w.SetImage(MakeImage(2, 1, [](int32_t, int32_t) { return 0u; }), 1, 0);
    // Pixel 0 is opaque black and pixel 1 fully transparent, to cover both a blend of two opaque
    // pixels and a blend that starts from nothing.
    std::unique_ptr<CImage> black(
        MakeImage(2, 1, [](int32_t x, int32_t) { return x ? 0x00000000u : 0xFF000000u; }));
    // One pixel wider than the widget and the other source, to show that the sizes need not match.
    std::unique_ptr<CImage> white(MakeImage(3, 1, [](int32_t, int32_t) { return 0xFFFFFFFFu; }));
    // For pixel 0 each channel is (32897 x 255) >> 16 = 128, or 0x80.
    ASSERT_EQ(w.BlendImages(black.get(), white.get(), 0.5f, 0, 0), kNoErr);
    // t = 128 (127.5 rounded away from zero), k = 32897.
    EXPECT_EQ(PixelAt(*w.Image(), 0, 0), 0xFF808080u);
    EXPECT_EQ(PixelAt(*w.Image(), 1, 0), 0x80FFFFFFu); // from transparent: b's colour, alpha (k x 255) >> 16
    // A fraction of 0 gives the first source unchanged.
    ASSERT_EQ(w.BlendImages(black.get(), white.get(), 0.0f, 0, 0), kNoErr);
    EXPECT_EQ(PixelAt(*w.Image(), 0, 0), 0xFF000000u);
    // The shift rounds down, so about -64.002 becomes -65, and the result is 190 and not 191.
    ASSERT_EQ(w.BlendImages(white.get(), black.get(), 0.25f, 0, 0), kNoErr);
    // t = 64, k = 16449: alpha 255, p = 255 + ((16449 x -255) >> 16) = 190.
    EXPECT_EQ(PixelAt(*w.Image(), 0, 0), 0xFFBEBEBEu);
    // A missing source is not an error.
    EXPECT_EQ(w.BlendImages(nullptr, white.get(), 0.5f, 0, 0), kNoErr);
}

TEST(ImWidget, GetAlphaWithTheOpaqueBlitFlag)
{
    CImWidget w;
    w.SetImage(MakeImage(4, 4, [](int32_t, int32_t) { return 0x10000000u; }), 1, 0);
    w.SetOpaqueBlit(1);
    // Narrower and taller than the 4 x 4 widget, so the alpha must be cut off at the right and the
    // rows below the widget must be 0.
    CImage8 dest(3, 6);
    ASSERT_EQ(w.GetAlpha(&dest), kNoErr);
    // The pixels have alpha 0x10, but a widget that copies opaquely counts as solid over its whole
    // area.
    EXPECT_EQ(ByteAt(dest, 2, 3), 255);
    EXPECT_EQ(ByteAt(dest, 2, 4), 0); // beyond the widget
}

// ---- mask widget --------------------------------------------------------------------

TEST(MaskWidget, RenderScalesTheColourByTheMask)
{
    struct Case
    {
        uint32_t colour;
        uint8_t mask;
        int32_t opacity;
        uint32_t expected;
    };
    // Mask, colour alpha and opacity are multiplied into one weight. In the last case, opacity 100
    // and mask 128 give (101 x 128) >> 8 = 50.
    const Case cases[] = {
        {0xFF336699, 255, 255, 0xFF336699},                        // stored exactly
        {0xFF336699, 0, 255, 0xFF000000},                          // nothing where the mask is 0
        {0xFF336699, 255, 0, 0xFF000000},                          // opacity 0
        {0x80FFFFFF, 255, 255, Lerp(0xFF000000, 128, 0x80FFFFFF)}, // alpha 128 before opacity
        {0xFFFFFFFF, 128, 100, Lerp(0xFF000000, (101 * 128) >> 8, 0x80FFFFFF)},
    };
    for (const Case& c : cases) {
        Coloured<CMaskWidget> w(c.colour);
        ASSERT_EQ(w.SetImage(MakeMask(2, 2, [&](int32_t, int32_t) { return c.mask; }), 1, 0), kNoErr);
        auto target = Target(2, 2, 0xFF000000);
        ASSERT_EQ(w.Render(fCRect(0, 0, 2, 2), target.get(), c.opacity), kNoErr);
        EXPECT_EQ(PixelAt(*target, 1, 1), c.expected) << std::hex << c.colour << " " << int(c.mask);
    }
    // Mask 0, colour alpha 0x20 and opacity 9 would each nearly or fully hide the colour; the
    // opaque copy ignores all three and stores it with full alpha.
    Coloured<CMaskWidget> blit(0x20336699);
    blit.SetImage(MakeMask(2, 2, [](int32_t, int32_t) { return uint8_t(0); }), 1, 0);
    blit.SetOpaqueBlit(1);
    auto target = Target(2, 2, 0xFF000000);
    ASSERT_EQ(blit.Render(fCRect(0, 0, 2, 2), target.get(), 9), kNoErr);
    EXPECT_EQ(PixelAt(*target, 0, 0), 0xFF336699u);
}

TEST(MaskWidget, CompressedAndPlainMasksAgree)
{
    // Unlike the image pattern, the block runs from row 2 to the bottom. Column 20 is 128 in every
    // row.
    auto pattern = [](int32_t x, int32_t y) {
        return uint8_t(x >= 8 && x < 20 && y >= 2 ? 255 : x == 20 ? 128 : 0);
    };
    Coloured<CMaskWidget> plain(0xC0102030), packed(0xC0102030);
    plain.SetImage(MakeMask(128, 16, pattern), 1, 0);
    packed.SetImage(MakeMask(128, 16, pattern), 1, 0);
    ASSERT_EQ(packed.Compress(), kNoErr);
    ASSERT_TRUE(packed.Compressed());
    auto a = Target(128, 16, 0xFF405060), b = Target(128, 16, 0xFF405060);
    // The right edge of 131 lies past the mask's 128 columns, so both paths have to stop at the
    // mask's edge.
    ASSERT_EQ(plain.Render(fCRect(2, 1, 131, 16), a.get(), 180), kNoErr);
    ASSERT_EQ(packed.Render(fCRect(2, 1, 131, 16), b.get(), 180), kNoErr);
    EXPECT_EQ(AllPixels(*a), AllPixels(*b));
    // The images are 12 columns wider than the mask, so the comparison also covers what is written
    // beyond it.
    CImage8 alphaA(140, 16), alphaB(140, 16);
    plain.GetAlpha(&alphaA);
    packed.GetAlpha(&alphaB);
    EXPECT_EQ(AllBytes(alphaA), AllBytes(alphaB));
    EXPECT_EQ(ByteAt(alphaA, 20, 0), 128); // the mask itself, not the colour's alpha
    plain.SetOpaqueThreshold(128);
    packed.SetOpaqueThreshold(128);
    // The last point, x = 133, is outside the mask, where both widgets must still agree.
    for (fCPoint p : {fCPoint(20, 0), fCPoint(21, 0), fCPoint(8, 2), fCPoint(133, 2)})
        EXPECT_EQ(plain.OpaquePixel(p), packed.OpaquePixel(p)) << p.x;
}

// The mask's effects see the colour with each mask byte as alpha (not the colour's).
TEST(MaskWidget, EffectsRebuildFromTheColourThroughTheMask)
{
    // The 64 values are all different, the largest being 15 x 16 + 3 = 243, so a swapped or
    // shifted pixel cannot go unnoticed.
    auto pattern = [](int32_t x, int32_t y) { return uint8_t(x * 16 + y); };
    for (bool compress : {false, true}) {
        Coloured<CMaskWidget> w(0x40A0B0C0);
        w.SetImage(MakeMask(16, 4, pattern), 1, 0);
        if (compress) {
            ASSERT_EQ(w.Compress(), kNoErr);
        }
        auto* effect = new ShapeEffect;
        ASSERT_EQ(w.AttachEffect(effect, 0, 0), kNoErr);
        // Must hold before the loop below indexes the copy.
        ASSERT_EQ(effect->seen.size(), 64u);
        // At (2, 1) the mask byte is 33, so the effect must have seen 0x21A0B0C0, with no trace of
        // the colour's own alpha 0x40.
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 16; ++x)
                ASSERT_EQ(effect->seen[size_t(y * 16 + x)], 0x00A0B0C0u | uint32_t(pattern(x, y)) << 24)
                    << x << "," << y << " " << compress;
    }
}

TEST(MaskWidget, HitTestsAndSizes)
{
    Coloured<CMaskWidget> w(0x7F000000);
    fCPoint far(50, 50), inside(1, 1);
    // With threshold 0 every point counts as opaque, even far outside a widget that has no mask
    // yet.
    EXPECT_EQ(w.OpaquePixel(far), 1); // threshold 0
    w.SetOpaqueThreshold(1);
    EXPECT_EQ(w.OpaquePixel(inside), 0); // no mask

    ASSERT_EQ(w.SetImage(MakeMask(3, 3, [](int32_t, int32_t) { return uint8_t(200); }), 1, 0), kNoErr);
    ASSERT_EQ(w.SetSize(3, 3, 0), kNoErr); // the mask's size: kept
    EXPECT_EQ(ByteAt(*w.Image(), 2, 2), 200);
    // A new size drops the old mask values: the 200s are gone, and the colour's alpha 0x7F fills
    // the whole mask.
    ASSERT_EQ(w.SetSize(5, 4, 0), kNoErr); // another: uniform, the colour's alpha
    EXPECT_EQ(w.Image()->GetWidth(), 5);
    EXPECT_EQ(ByteAt(*w.Image(), 4, 3), 0x7F);
}

TEST(MaskWidget, ListEntries)
{
    auto* list = new fCImageList8(1);
    for (uint8_t v : {10, 20, 30})
        list->AddImage(MakeMask(1, 1, [=](int32_t, int32_t) { return v; }));
    CMaskWidget w;
    ASSERT_EQ(w.SetImageList(list), kNoErr);
    ASSERT_EQ(w.SetImageIndex(2, 0, 0), kNoErr);
    // The index was on the last entry, so this wraps round to entry 0.
    ASSERT_EQ(w.NextImage(0, 0), kNoErr);
    EXPECT_EQ(w.ImageIndex(), 0);
    EXPECT_EQ(ByteAt(*w.Image(), 0, 0), 10);
    EXPECT_EQ(w.SetImageIndex(-1, 0, 0), kErrBadParam);

    // As with images, a list of one entry has no next one.
    auto* one = new fCImageList8(1);
    one->AddImage(MakeMask(1, 1, [](int32_t, int32_t) { return uint8_t(1); }));
    CMaskWidget single;
    single.SetImageList(one);
    EXPECT_EQ(single.NextImage(0, 0), kErrBadParam);
}

// ---- frame widget -------------------------------------------------------------------

TEST(FrameWidget, DrawsTheRegionAndTheRestInTheirColours)
{
    Coloured<CFrameWidget> w(0xFFFFFFFF);
    w.SetRegionColour(0xFF000080, 0);
    ASSERT_EQ(w.SetSize(100, 50, 0), kNoErr);
    ASSERT_EQ(w.AddRegionRect(fCRect(10, 10, 20, 20), 0), kNoErr);
    ASSERT_EQ(w.AddRegionRect(fCRect(10, 10, 20, 20), 0), kNoErr); // again: no change
    auto target = Target(100, 50, 0xFF000000);
    ASSERT_EQ(w.Render(fCRect(0, 0, 100, 50), target.get(), 255), kNoErr);
    // Counts every pixel by colour. The region is 10 x 10 = 100 of the 5000 pixels, the fill takes
    // the other 4900, and a gap or a blended pixel would show up in the third count.
    int32_t region = 0, fill = 0, other = 0;
    for (uint32_t p : AllPixels(*target))
        ++(p == 0xFF000080u ? region : p == 0xFFFFFFFFu ? fill : other);
    EXPECT_EQ(region, 100);
    EXPECT_EQ(fill, 4900);
    EXPECT_EQ(other, 0);

    // Opacity 0 must leave the target as it was.
    auto none = Target(100, 50, 0xFF000000);
    ASSERT_EQ(w.Render(fCRect(0, 0, 100, 50), none.get(), 0), kNoErr);
    EXPECT_EQ(PixelAt(*none, 0, 0), 0xFF000000u);

    // Takes away the left half of the square, so the bounds shrink from x = 10 to x = 15.
    ASSERT_EQ(w.RemoveRegionRect(fCRect(10, 10, 15, 20), 0), kNoErr);
    EXPECT_EQ(w.GetColourRegion().GetBounds(), fCRect(15, 10, 20, 20));
    ASSERT_EQ(w.ClearRegion(0), kNoErr);
    EXPECT_EQ(w.GetColourRegion().GetCount(), 0);
}

TEST(FrameWidget, AlphaAndOpaqueBlit)
{
    Coloured<CFrameWidget> w(0x80FFFFFF);
    w.SetRegionColour(0x40000000, 0);
    w.SetSize(4, 1, 0);
    // The region covers pixel 0, and the other three pixels show the fill colour.
    w.AddRegionRect(fCRect(0, 0, 1, 1), 0);
    auto target = Target(4, 1, 0xFF000000);
    ASSERT_EQ(w.Render(fCRect(0, 0, 4, 1), target.get(), 255), kNoErr);
    EXPECT_EQ(PixelAt(*target, 1, 0), Lerp(0xFF000000, 0x80, 0x80FFFFFF)); // over hook, by alpha
    w.SetOpaqueBlit(1);
    // Opacity 30 is ignored, and both colours are stored with full alpha whatever their own alpha
    // is.
    ASSERT_EQ(w.Render(fCRect(0, 0, 4, 1), target.get(), 30), kNoErr);
    EXPECT_EQ(PixelAt(*target, 0, 0), 0xFF000000u);
    EXPECT_EQ(PixelAt(*target, 3, 0), 0xFFFFFFFFu);
}

TEST(FrameWidget, AutoClearOffKeepsTheRegionAcrossResizes)
{
    Coloured<CFrameWidget> w(0xFFFFFFFF);
    w.SetRegionColour(0xFF000000, 0);
    w.SetSize(40, 40, 0);
    // Has to be switched off before the region is added and the widget resized, since a resize
    // with it on empties the region.
    w.SetAutoClearOnSize(0);
    w.AddRegionRect(fCRect(20, 20, 30, 30), 0);
    // The widget is now smaller than the region's far corner at (30, 30), yet the region keeps its
    // full rectangle for when the widget grows again.
    ASSERT_EQ(w.SetSize(25, 25, 0), kNoErr);
    EXPECT_EQ(w.GetColourRegion().GetBounds(), fCRect(20, 20, 30, 30)); // not clipped
    ASSERT_EQ(w.SetSize(50, 50, 0), kNoErr);
    auto target = Target(50, 50, 0xFF808080);
    ASSERT_EQ(w.Render(fCRect(0, 0, 50, 50), target.get(), 255), kNoErr);
    EXPECT_EQ(PixelAt(*target, 45, 45), 0xFFFFFFFFu); // the new area in the fill colour
    EXPECT_EQ(PixelAt(*target, 25, 25), 0xFF000000u);
    w.SetAutoClearOnSize(1);
    // With clearing back on, the same kind of resize empties the region.
    ASSERT_EQ(w.SetSize(60, 60, 0), kNoErr);
    EXPECT_EQ(w.GetColourRegion().GetCount(), 0);
}

// ---- static widget ------------------------------------------------------------------

TEST(StaticWidget, CapturesWhatLiesBeneathThenShowsIt)
{
    // Opens up the flags that a capture sets, so the test can go through its steps by hand,
    // without a window or a parent.
    class Capturing : public CStaticWidget
    {
    public:
        void SetCapturing(int32_t flag) { mCapturing = flag; }
        // Opaque copying goes with the captured state, so that the picture is later shown as it
        // was taken, whatever the opacity.
        void SetCaptured() { mCaptured = 1, SetOpaqueBlit(1); }
    };
    Capturing w;
    w.SetSize(2, 2, 0);
    auto first = Target(2, 2, 0xFF112233);
    auto target = Target(2, 2, 0xFF000000);
    ASSERT_EQ(w.Render(fCRect(0, 0, 2, 2), target.get(), 255), kNoErr);
    EXPECT_EQ(PixelAt(*target, 0, 0), 0xFF000000u); // nothing before the capture

    w.SetCapturing(1);
    // While capturing, Render works the other way round: it takes the target's pixels into the
    // widget and draws nothing.
    ASSERT_EQ(w.Render(fCRect(0, 0, 2, 2), first.get(), 255), kNoErr);
    EXPECT_EQ(PixelAt(*first, 1, 1), 0xFF112233u); // the background is not changed
    w.SetCapturing(0);
    w.SetCaptured();
    // Opacity 40 makes no difference, because the captured picture is copied opaquely.
    ASSERT_EQ(w.Render(fCRect(0, 0, 2, 2), target.get(), 40), kNoErr);
    EXPECT_EQ(PixelAt(*target, 1, 1), 0xFF112233u);

    // A second capture takes the new background, not the old image.
    auto second = Target(2, 2, 0xFF445566);
    // The widget still counts as captured during this pass, so capturing has to win over showing;
    // otherwise the old picture would be drawn onto the new background.
    w.SetCapturing(1);
    ASSERT_EQ(w.Render(fCRect(0, 0, 2, 2), second.get(), 255), kNoErr);
    w.SetCapturing(0);
    ASSERT_EQ(w.Render(fCRect(0, 0, 2, 2), target.get(), 255), kNoErr);
    EXPECT_EQ(PixelAt(*target, 0, 0), 0xFF445566u);
}

TEST(StaticWidget, WithoutAParentNothingIsCaptured)
{
    CStaticWidget w;
    // Having no parent is not an error, but neither flag may be left set afterwards.
    EXPECT_EQ(w.CaptureBackground(), kNoErr);
    EXPECT_EQ(w.IsCaptured(), 0);
    EXPECT_EQ(w.IsCapturing(), 0);
}

// In a window, the capture takes what the tree draws behind the widget, without what
// lies in front, and the widget then shows it as an opaque copy.
TEST(StaticWidget, CapturesTheWindowBehindIt)
{
    std::unique_ptr<CBackdrop> root(MakeRoot(40, 30));
    root->SetBackgroundColour(CPixel(0xFF000080), 0);
    // The three children are added from back to front, and the static widget overlaps both of the
    // others.
    auto* behind = new Coloured<CCoWidget>(0xFFC00000);
    AddAt(root.get(), behind, fCRect(0, 0, 10, 30));
    auto* still = new CStaticWidget;
    AddAt(root.get(), still, fCRect(5, 5, 15, 15));
    auto* front = new Coloured<CCoWidget>(0xFF00C000);
    AddAt(root.get(), front, fCRect(12, 12, 30, 30));
    for (CWidget* w : std::initializer_list<CWidget*>{behind, still, front})
        w->SetVisible(1, 0);
    // The capture is complete when the call returns: the captured flag is set, the capturing flag
    // is off again and the picture can be read at once.
    ASSERT_EQ(still->CaptureBackground(), kNoErr);
    EXPECT_EQ(still->IsCaptured(), 1);
    EXPECT_EQ(still->IsCapturing(), 0);
    EXPECT_EQ(still->GetOpaqueBlit(), 1);
    ASSERT_NE(still->Image(), nullptr);
    // Image pixel (0, 0) is window pixel (5, 5), inside the widget behind, which reaches to x =
    // 10.
    EXPECT_EQ(PixelAt(*still->Image(), 0, 0), 0xFFC00000u); // the red widget behind
    // Image pixel (9, 9) is window pixel (14, 14). The front widget covers it from (12, 12) on, so
    // the background colour here shows that the front was left out.
    EXPECT_EQ(PixelAt(*still->Image(), 9, 9), 0xFF000080u); // the background, not the front
    // The red widget gone, the window still shows the captured picture there.
    root->DeleteChild(behind, 0);
    // The whole window is marked for redrawing, so the pixels checked below come from a full pass
    // over the tree without the deleted widget.
    root->InvalidateRect(fCRect(0, 0, 40, 30), 0);
    root->RedrawDirty();
    EXPECT_EQ(PixelAt(*root->GetBackingImage(), 6, 6), 0xFFC00000u);
    // Also red before, but outside the static widget, so here the background comes through once
    // the red widget is gone.
    EXPECT_EQ(PixelAt(*root->GetBackingImage(), 2, 2), 0xFF000080u);
}
