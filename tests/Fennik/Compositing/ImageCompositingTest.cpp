/*
 * Checks the composite functions that work on images against the pixel kernel
 * CompositeKernels::Composite, run one pixel at a time as the reference. A table holds, for each
 * mode number, the forms of that mode (colour over image, image over image through navigators or
 * whole images, image over colour) beside its kernel, so one loop can drive them all. Images are
 * filled from fixed seeds, and where the destination is also an operand its words are copied out
 * before the call. The other tests cover operands of unequal size, a mode number past the table
 * and operands that are refused.
 */
#include "Fennik/Compositing/ImageCompositing.h"

#include "Fennik/Core/fErrors.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {

using ColourOverImage = error (*)(CImNav*, const CPixel*, CImNav*);
using ImageOverImage = error (*)(CImNav*, CImNav*, CImNav*);
using WholeImages = error (*)(CImageBase*, CImageBase*, CImageBase*);
using ImageOverColour = error (*)(CImNav*, CImNav*, const CPixel*);
using PixelMode = CPixel (*)(CPixel, CPixel);

// One row of the table, for one mode. The two image-over-image members are filled from overloads
// of one function name; the pointer type of the member selects the CImNav or the CImageBase
// overload.
struct ModeForms
{
    ColourOverImage colourOverImage;
    ImageOverImage images;
    WholeImages wholeImages;
    ImageOverColour imageOverColour;
    PixelMode pixel;
};

// Gives a mode fixed at compile time an ordinary function address, so that the kernels of
// different modes fit one table column.
template <uint32_t Mode>
CPixel PixelOf(CPixel s, CPixel d)
{
    return CompositeKernels::Composite<Mode>(s, d);
}

// The position of a row is its mode number: the main test indexes the table with the same value it
// hands to the dispatchers, so rows must stay in the numeric order of the mode constants.
const ModeForms kForms[kCompositeModeCount] = {
    {NormalColourOverImage, NormalImages, NormalImages, NormalImageOverColour, PixelOf<kCompositeNormal>},
    {MultiplyColourOverImage, MultiplyImages, MultiplyImages, MultiplyImageOverColour,
     PixelOf<kCompositeMultiply>},
    {ScreenColourOverImage, ScreenImages, ScreenImages, ScreenImageOverColour, PixelOf<kCompositeScreen>},
    {OverlayColourOverImage, OverlayImages, OverlayImages, OverlayImageOverColour,
     PixelOf<kCompositeOverlay>},
    {DodgeColourOverImage, DodgeImages, DodgeImages, DodgeImageOverColour, PixelOf<kCompositeDodge>},
    {BurnColourOverImage, BurnImages, BurnImages, BurnImageOverColour, PixelOf<kCompositeBurn>},
    {SoftLightColourOverImage, SoftLightImages, SoftLightImages, SoftLightImageOverColour,
     PixelOf<kCompositeSoftLight>},
};

// The same seed gives the same pixels, so a failure repeats. Alpha is forced to 0 for about one
// pixel in eight and to 255 for another, as a plain random alpha would hit each of these special
// cases only about once in 256 pixels.
void FillRandom(CImage& image, uint64_t state)
{
    CImNav nav(&image);
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            // The upper half is used because the low bits of a multiply-and-add sequence modulo
            // 2^64 repeat after short periods.
            uint32_t w = uint32_t(state >> 32);
            if ((w & 7) == 0)
                w &= 0x00FFFFFF;
            else if ((w & 7) == 1)
                w |= 0xFF000000;
            nav.Row(y)[x] = w;
        }
}

// Copies the pixels row by row without padding, so pixel (x, y) is at y * width + x. The copy
// keeps its values when the image is later overwritten.
std::vector<uint32_t> Words(CImage& image)
{
    CImNav nav(&image);
    std::vector<uint32_t> words;
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x)
            words.push_back(nav.Row(y)[x]);
    return words;
}

// With 23 pixels a row, groups of four leave three over, so the comparisons also cover an uneven
// row end.
constexpr int32_t kW = 23, kH = 9;

TEST(ImageCompositing, EveryModeAndFormAppliesThePixelModeEverywhere)
{
    const CPixel colour(0xA0305070);
    for (uint32_t mode = 0; mode < kCompositeModeCount; ++mode) {
        const ModeForms& forms = kForms[mode];
        CImage top(kW, kH), base(kW, kH), dest(kW, kH);
        FillRandom(top, 1 + mode);
        FillRandom(base, 50 + mode);
        CImNav d(&dest), t(&top), b(&base);

        ASSERT_EQ(forms.colourOverImage(&d, &colour, &b), kNoErr);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                ASSERT_EQ(uint32_t(d.Row(y)[x]), uint32_t(forms.pixel(colour, b.Row(y)[x])));

        ASSERT_EQ(forms.images(&d, &t, &b), kNoErr);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                ASSERT_EQ(uint32_t(d.Row(y)[x]), uint32_t(forms.pixel(t.Row(y)[x], b.Row(y)[x])));

        ASSERT_EQ(forms.imageOverColour(&d, &t, &colour), kNoErr);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                ASSERT_EQ(uint32_t(d.Row(y)[x]), uint32_t(forms.pixel(t.Row(y)[x], colour)));

        // The dispatchers reach the same operations.
        ASSERT_EQ(CompositeColourOverImage(&d, &colour, &t, mode), kNoErr);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                ASSERT_EQ(uint32_t(d.Row(y)[x]), uint32_t(forms.pixel(colour, t.Row(y)[x])));
        // The dispatchers take the opposite image to the direct calls, t as the base above and b
        // as the top here, so pixels left in dest by the preceding call are not the expected ones.
        ASSERT_EQ(CompositeImageOverColour(&d, &b, &colour, mode), kNoErr);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                ASSERT_EQ(uint32_t(d.Row(y)[x]), uint32_t(forms.pixel(b.Row(y)[x], colour)));

        // The navigator on the destination is given up before the whole-image form runs, and a new
        // one is opened to read the result; t and b stay open throughout.
        d.Release();
        ASSERT_EQ(forms.wholeImages(&dest, &top, &base), kNoErr);
        CImNav d2(&dest);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                ASSERT_EQ(uint32_t(d2.Row(y)[x]), uint32_t(forms.pixel(t.Row(y)[x], b.Row(y)[x])));
    }
}

TEST(ImageCompositing, MultiplyImagesMultipliesTheBaseInPlace)
{
    CImage top(kW, kH), base(kW, kH);
    FillRandom(top, 7);
    FillRandom(base, 8);
    // The call overwrites its own base, so the expected values need the pixels as they were
    // before.
    const std::vector<uint32_t> before = Words(base);
    ASSERT_EQ(MultiplyImages(&base, &top, &base), kNoErr);
    CImNav t(&top), b(&base);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            ASSERT_EQ(uint32_t(b.Row(y)[x]),
                      uint32_t(PixelOf<kCompositeMultiply>(t.Row(y)[x], before[size_t(y) * kW + size_t(x)])));
}

TEST(ImageCompositing, OnlyTheCommonAreaIsTouched)
{
    CImage dest(10, 10), small(4, 3);
    FillRandom(dest, 9);
    FillRandom(small, 10);
    const std::vector<uint32_t> before = Words(dest);
    CImNav d(&dest), s(&small);
    // The destination is also the base. The overlap is 4 by 3, so at most 12 of the 100 pixels may
    // change and the other 88 must equal the copy.
    ASSERT_EQ(ScreenImages(&d, &s, &d), kNoErr);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            const uint32_t old = before[size_t(y) * 10 + size_t(x)];
            const uint32_t want =
                x < 4 && y < 3 ? uint32_t(PixelOf<kCompositeScreen>(s.Row(y)[x], old)) : old;
            ASSERT_EQ(uint32_t(d.Row(y)[x]), want);
        }
}

TEST(ImageCompositing, DispatchersIgnoreModesAboveSix)
{
    CImage image(4, 4);
    FillRandom(image, 11);
    const std::vector<uint32_t> before = Words(image);
    CImNav nav(&image);
    // Opaque black would visibly change the random image in a Normal composite, so an accidental
    // write shows up in the comparison.
    const CPixel colour(0xFF000000);
    EXPECT_EQ(CompositeColourOverImage(&nav, &colour, &nav, 7), kNoErr);
    EXPECT_EQ(CompositeImageOverColour(&nav, &nav, &colour, 7), kNoErr);
    nav.Release();
    EXPECT_EQ(Words(image), before);
}

TEST(ImageCompositing, MissingOrUnlockedOperandsAreRefused)
{
    CImage image(4, 4), empty;
    FillRandom(image, 12);
    const std::vector<uint32_t> before = Words(image);
    // The navigator hollow stands on an image that was never given a size, which must be refused
    // just like a null pointer.
    CImNav nav(&image), hollow(&empty);
    const CPixel colour(0xFFFFFFFF);
    EXPECT_EQ(NormalColourOverImage(&nav, &colour, &hollow), kErrBadParam);
    EXPECT_EQ(NormalColourOverImage(&nav, nullptr, &nav), kErrBadParam);
    EXPECT_EQ(CompositeColourOverImage(&nav, nullptr, &nav, 0), kErrBadParam);
    EXPECT_EQ(NormalImages(&hollow, &nav, &nav), kErrBadParam);
    EXPECT_EQ(NormalImages(&nav, static_cast<CImNav*>(nullptr), &nav), kErrBadParam);
    EXPECT_EQ(NormalImageOverColour(static_cast<CImNav*>(nullptr), &nav, &colour), kErrBadParam);
    EXPECT_EQ(NormalImages(&image, &empty, &image), kErrBadParam);
    EXPECT_EQ(NormalImages(&image, static_cast<CImageBase*>(nullptr), &image), kErrBadParam);
    nav.Release();
    EXPECT_EQ(Words(image), before);

    CImage packed(64, 64);
    {
        CImNav fill(&packed);
        fill.Fill(CPixel(0xFF102030));
    }
    ASSERT_EQ(packed.Compress(), kNoErr);
    ASSERT_TRUE(packed.IsCompressed());
    // A compressed operand is reported with a different code from a missing or empty one.
    EXPECT_EQ(NormalImages(&image, &packed, &image), kErrOutOfMemory);
}

} // namespace
