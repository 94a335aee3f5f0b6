/*
 * Checks two ways of drawing a rotated and scaled image: the RotateImage functions, which place
 * one copy on a destination, and CRotaterer, which repeats its source as a texture or composites
 * one copy of it. Expected pixels are worked out here from the same 16.16 fixed-point positions
 * and blended bilinearly, then compared exactly. A rotaterer takes its source first, since
 * SetSource also builds the pyramid of reduced levels that strong reductions read, and its zoom,
 * turn, offset and invert settings then apply to later drawing calls. Areas, error codes and
 * ownership of the source are checked as well.
 */
#include "Fennik/Images/CRotaterer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "tests/Fennik/Images/ImageTestSupport.h"

namespace {

using Pixels = std::vector<uint32_t>;

// A stand-in for the layer mix's Over that shows where it ran: source alpha 0 keeps
// the destination, anything else replaces it with the source's colour and alpha 0x7F.
CPixel MarkOver(CPixel s, CPixel d)
{
    return s.GetAlpha() == 0 ? d : CPixel((uint32_t(s) & 0x00FFFFFFu) | 0x7F000000u);
}

void FillOpaqueNoise(CImage& image, uint32_t seed)
{
    // Setting alpha to 255 after the noise leaves colours that blend without any influence of
    // transparency.
    FillNoise(image, seed);
    CImNav(&image).SetAlpha(255);
}

uint32_t At(CImage& image, int32_t x, int32_t y)
{
    return CImNav(&image).Row(y)[x];
}

TEST(RotateImage, AngleZeroSamplesHalfAPixelUpAndLeft)
{
    CImage source(6, 4), destination(6, 4);
    FillOpaqueNoise(source, 1);
    fCRect out(1, 1, 1, 1);
    ASSERT_EQ(RotateImage(&destination, &source, 0.0f, 1.0f, 0.5f, 0.5f, out, 0), kNoErr);
    EXPECT_EQ(out, fCRect(0, 0, 6, 4));
    CImNav src(&source);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            CPixel expected;
            // The source centre is 3 − 0.5 and the destination centre 3, so column 0 reads
            // position −0.5, which is −32768 in 16.16.
            CImage::GetPixelBilinear(expected, src, x * 65536 - 32768, y * 65536 - 32768);
            EXPECT_EQ(At(destination, x, y), uint32_t(expected)) << x << "," << y;
        }
}

TEST(RotateImage, QuarterTurnMovesWholePixels)
{
    // An odd source about an integral centre: destination (x, y) reads source (4 − y, x).
    CImage source(5, 5), destination(4, 4);
    FillOpaqueNoise(source, 2);
    fCRect out;
    // The source centre is 5 × 0.5 − 0.5 = 2 and so is the destination's. With sine 1 and cosine 0
    // the source column is 2 − (y − 2) = 4 − y and the row is 2 + (x − 2) = x, both whole numbers,
    // so no blending occurs.
    ASSERT_EQ(RotateImage(&destination, &source, 1.5707964f, 1.0f, 0.5f, 0.5f, out, 0), kNoErr);
    EXPECT_EQ(out, fCRect(0, 0, 4, 4));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(At(destination, x, y), At(source, 4 - y, x)) << x << "," << y;
}

// Every pixel of the area is the image's own bilinear read at the 16.16 position of
// the walk: the start at the area's top-left plus whole steps, each rounded once.
TEST(RotateImage, EveryPixelIsTheBilinearReadOfItsPosition)
{
    std::mt19937 random(9);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    CImage source(150, 97);
    FillNoise(source, 12);
    {
        // Transparent patches, whose neighbours lend no colour.
        CImNav nav(&source);
        for (int32_t y = 0; y < 97; ++y)
            for (int32_t x = 0; x < 150; ++x)
                if ((x / 7 + y / 5) % 4 == 0)
                    nav.Row(y)[x] = nav.Row(y)[x] & 0x00FFFFFFu;
    }
    CImNav src(&source);
    for (int32_t trial = 0; trial < 12; ++trial) {
        // The angles span about a full turn and the scales run from 0.3 to 2.3, so the image is
        // both reduced and enlarged.
        const float angle = unit(random) * 6.3f, scale = 0.3f + unit(random) * 2.0f;
        const float cx = 0.2f + unit(random) * 0.6f, cy = 0.2f + unit(random) * 0.6f;
        CImage destination(170, 130);
        fCRect out;
        ASSERT_EQ(RotateImage(&destination, &source, angle, scale, cx, cy, out, 0), kNoErr);
        const float s = std::sin(angle), c = std::cos(angle), inv = 1.0f / scale;
        // Distance from the centre of rotation to the first pixel of the touched area, where the
        // walk starts.
        const float x0 = float(out.left) - 170.0f * cx, y0 = float(out.top) - 130.0f * cy;
        // 75 and 48.5 are half the source's 150 × 97. The sums stay in float because the
        // comparison is exact, and another precision could round the start to a neighbouring 16.16
        // value.
        const int32_t u0 = RoundHalfAway((75.0f - 0.5f + inv * (c * x0 - s * y0)) * 65536.0f);
        const int32_t v0 = RoundHalfAway((48.5f - 0.5f + inv * (s * x0 + c * y0)) * 65536.0f);
        // One step right moves by (cos, sin) / scale in the source and one step down by (−sin,
        // cos) / scale. Multiplying the rounded steps by i and j reproduces their accumulated
        // rounding error, which a position computed afresh for each pixel would not have.
        const int32_t ux = RoundHalfAway(inv * c * 65536.0f), vx = RoundHalfAway(inv * s * 65536.0f);
        const int32_t uy = RoundHalfAway(-inv * s * 65536.0f), vy = RoundHalfAway(inv * c * 65536.0f);
        CImNav dst(&destination);
        for (int32_t y = out.top; y < out.bottom; ++y)
            for (int32_t x = out.left; x < out.right; ++x) {
                const int32_t i = x - out.left, j = y - out.top;
                CPixel expected;
                CImage::GetPixelBilinear(expected, src, u0 + i * ux + j * uy, v0 + i * vx + j * vy);
                ASSERT_EQ(uint32_t(dst.Row(y)[x]), uint32_t(expected))
                    << "trial " << trial << " at " << x << "," << y;
            }
    }
}

TEST(RotateImage, TouchedAreaBoundsEveryChange)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    CImage source(13, 9);
    FillOpaqueNoise(source, 3);
    for (int32_t trial = 0; trial < 200; ++trial) {
        CImage destination(40, 30);
        CImNav(&destination).Fill(0x01020304u);
        const float angle = unit(random) * 7.0f - 0.5f, scale = 0.2f + unit(random) * 3.0f;
        // Centres run from −0.3 to 1.3 of the destination, so some lie outside it.
        const float cx = unit(random) * 1.6f - 0.3f, cy = unit(random) * 1.6f - 0.3f;
        fCRect out;
        // Odd trials composite through MarkOver and even ones write the samples directly; both
        // must stay inside the reported area.
        ASSERT_EQ(RotateImage(&destination, &source, angle, scale, cx, cy, out, trial & 1, MarkOver), kNoErr);
        const Pixels pixels = Pixels32(destination);
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                if (x < out.left || x >= out.right || y < out.top || y >= out.bottom) {
                    ASSERT_EQ(pixels[size_t(y * 40 + x)], 0x01020304u) << "outside the area, trial " << trial;
                }
            }
    }
}

TEST(RotateImage, CentreFarOutsideTouchesNothing)
{
    CImage source(8, 8), destination(10, 10);
    FillOpaqueNoise(source, 4);
    CImNav(&destination).Fill(0xFF00FF00u);
    fCRect out(1, 2, 3, 4);
    // 3.0 puts the centre at column 30 of a destination only 10 wide. That is no error, but the
    // area must be reset from its old value to empty.
    EXPECT_EQ(RotateImage(&destination, &source, 0.3f, 1.0f, 3.0f, 0.5f, out, 0), kNoErr);
    EXPECT_EQ(out, fCRect(0, 0, 0, 0));
    for (uint32_t p : Pixels32(destination))
        EXPECT_EQ(p, 0xFF00FF00u);
}

TEST(RotateImage, CompositingLaysSamplesOverTheDestination)
{
    // The source covers the middle; around it the samples are transparent and leave
    // the destination as it was.
    CImage source(4, 4), destination(12, 12);
    CImNav(&source).Fill(0xFF112233u);
    CImNav(&destination).Fill(0xFF445566u);
    fCRect out;
    ASSERT_EQ(RotateImageCopy(&destination, &source, 0.0f, 1.0f, 0.5f, 0.5f, out, MarkOver), kNoErr);
    // The area is a square of 8 around the centre (6, 6), wider than the 4 × 4 source, so its
    // corners get transparent samples.
    EXPECT_EQ(out, fCRect(2, 2, 10, 10));
    EXPECT_EQ(At(destination, 2, 2), 0xFF445566u);  // transparent sample
    EXPECT_EQ(At(destination, 6, 6), 0x7F112233u);  // inside: laid over
    EXPECT_EQ(At(destination, 0, 0), 0xFF445566u);  // outside the area
    EXPECT_EQ(At(destination, 11, 6), 0xFF445566u); // outside the area
}

TEST(RotateImage, RefusesBadArguments)
{
    CImage source(4, 4), destination(4, 4);
    fCRect out(1, 1, 2, 2);
    EXPECT_EQ(RotateImage(&destination, &source, 0.0f, 0.0f, 0.5f, 0.5f, out, 0), kErrBadParam);
    // A refused call must still clear the area, so that a caller does not act on the old one.
    EXPECT_EQ(out, fCRect(0, 0, 0, 0));
    EXPECT_EQ(RotateImage(&destination, &source, 0.0f, INFINITY, 0.5f, 0.5f, out, 0), kErrBadParam);
    EXPECT_EQ(RotateImage(&destination, &source, 0.0f, NAN, 0.5f, 0.5f, out, 0), kErrBadParam);
    // Compositing is asked for without a function to do it.
    EXPECT_EQ(RotateImage(&destination, &source, 0.0f, 1.0f, 0.5f, 0.5f, out, 1), kErrBadParam);
    // A missing destination or an image without pixels is reported as kErrOutOfMemory, not as a
    // bad parameter.
    EXPECT_EQ(RotateImage(nullptr, &source, 0.0f, 1.0f, 0.5f, 0.5f, out, 0), kErrOutOfMemory);
    CImage none;
    EXPECT_EQ(RotateImage(&destination, &none, 0.0f, 1.0f, 0.5f, 0.5f, out, 0), kErrOutOfMemory);
    // A tiny scale still walks safely.
    EXPECT_EQ(RotateImage(&destination, &source, 0.7f, 1e-20f, 0.5f, 0.5f, out, 0), kNoErr);
    // Unlike a NaN scale, a NaN angle is accepted.
    EXPECT_EQ(RotateImage(&destination, &source, NAN, 1.0f, 0.5f, 0.5f, out, 0), kNoErr);
}

// CRotaterer ---------------------------------------------------------------

CImage* NewSource(int32_t w, int32_t h, uint32_t seed)
{
    // The caller hands the image to SetSource, after which the rotaterer deletes it, because it is
    // not marked as pooled.
    auto* image = new CImage(w, h);
    FillOpaqueNoise(*image, seed);
    return image;
}

TEST(CRotaterer, ZoomHalfRendersTheSourceAtScaleOne)
{
    CRotaterer rotaterer;
    CImage* source = NewSource(8, 6, 5);
    ASSERT_EQ(rotaterer.SetSource(source), kNoErr);
    // The default zoom of 0.5 gives 7.6 × 0.125 + 0.05 = 1.
    EXPECT_EQ(rotaterer.GetScale(0), 1.0f);
    CImage destination(8, 6);
    ASSERT_EQ(rotaterer.RenderAll(&destination, 0, nullptr), kNoErr);
    EXPECT_EQ(Pixels32(destination), Pixels32(*source));
}

TEST(CRotaterer, TextureRepeatsWithoutSeams)
{
    CRotaterer rotaterer;
    CImage* source = NewSource(5, 3, 6);
    ASSERT_EQ(rotaterer.SetSource(source), kNoErr);
    CImage destination(17, 11);
    // Width 5 and height 3 centre the texture on the destination's (2.5, 1.5).
    const float panX = 2.0f, panY = -1.0f;
    ASSERT_EQ(rotaterer.Render(&destination, 0, 5.0f, 3.0f, panX, panY, nullptr), kNoErr);
    for (int32_t y = 0; y < 11; ++y)
        for (int32_t x = 0; x < 17; ++x)
            EXPECT_EQ(At(destination, x, y), At(*source, (x + 2) % 5, ((y - 1) % 3 + 3) % 3))
                << x << "," << y;

    // A pan of a whole source width changes nothing.
    CImage panned(17, 11);
    // Panning by 5 moves the texture by exactly one period of the 5 wide source.
    ASSERT_EQ(rotaterer.Render(&panned, 0, 5.0f, 3.0f, panX + 5.0f, panY, nullptr), kNoErr);
    EXPECT_EQ(Pixels32(panned), Pixels32(destination));
}

// Every pixel is the wrapped bilinear blend at the texture position: the start plus
// whole 16.16 steps, reduced to one period of the source.
TEST(CRotaterer, RotatedTextureFollowsItsPositions)
{
    CRotaterer rotaterer;
    CImage* source = NewSource(37, 29, 10);
    ASSERT_EQ(rotaterer.SetSource(source), kNoErr);
    const float turns = 0.137f, zoom = 0.62f, offX = 0.21f, offY = -0.4f, panX = 3.25f, panY = -7.5f;
    rotaterer.SetTurns(turns);
    rotaterer.SetZoom(zoom);
    rotaterer.SetOffset(offX, offY);
    const int32_t W = 150, H = 140;
    CImage destination(W, H);
    ASSERT_EQ(rotaterer.Render(&destination, 0, float(W), float(H), panX, panY, nullptr), kNoErr);

    // Turns count whole revolutions and run opposite to the angle of the sine and cosine.
    const float theta = -6.28318530717958647692f * turns;
    const float s = std::sin(theta), c = std::cos(theta);
    // The zoom acts by its cube: 0.62 gives 7.6 × 0.238 + 0.05, a scale of about 1.86.
    const float scale = 7.6f * (zoom * zoom * zoom) + 0.05f, inv = 1.0f / scale;
    const float sw = 37.0f, sh = 29.0f, diagonal = std::sqrt(sw * sw + sh * sh);
    // Offsets are fractions of the source diagonal, about 47 pixels here, so 0.21 moves the
    // texture by nearly 10.
    const float ox = diagonal * offX, oy = diagonal * offY;
    const float a = -float(W) / 2.0f + panX, b = -float(H) / 2.0f + panY;
    // The offset turns with the texture but is not scaled, while the distance from the
    // destination's middle is both turned and divided by the scale.
    const float pointX = sw / 2.0f - (c * ox - s * oy) + inv * (c * a - s * b);
    const float pointY = sh / 2.0f - (s * ox + c * oy) + inv * (s * a + c * b);
    // fmod keeps the sign of its input, so a negative position is raised by one period. The result
    // is cut off, not rounded, when it becomes 16.16, unlike the steps below.
    auto start = [](float point, float size) {
        float p = std::fmod(point, size);
        if (p < 0.0f)
            p += size;
        return int64_t(p * 65536.0f);
    };
    const int64_t pu = 37 << 16, pv = 29 << 16;
    const int64_t u0 = start(pointX, sw), v0 = start(pointY, sh);
    const int64_t ux = RoundHalfAway(c * inv * 65536.0f), vx = RoundHalfAway(s * inv * 65536.0f);
    const int64_t uy = RoundHalfAway(-s * inv * 65536.0f), vy = RoundHalfAway(c * inv * 65536.0f);
    // The % operator gives negative remainders for negative positions; adding the period brings
    // them back into range.
    auto mod = [](int64_t p, int64_t period) { return ((p % period) + period) % period; };
    CImNav tex(source), dst(&destination);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const int64_t u = mod(u0 + x * ux + y * uy, pu), v = mod(v0 + x * vx + y * vy, pv);
            const int32_t ix = int32_t(u >> 16), iy = int32_t(v >> 16);
            // The neighbour of the last column or row is the first one, which hides the seam
            // between repeats.
            const int32_t nx = (ix + 1) % 37, ny = (iy + 1) % 29;
            // The upper eight bits of each 16-bit fraction serve as blend weights.
            const CPixel expected =
                BilinearPixel(tex.Row(iy)[ix], tex.Row(iy)[nx], tex.Row(ny)[ix], tex.Row(ny)[nx],
                              uint32_t(u >> 8) & 0xFF, uint32_t(v >> 8) & 0xFF);
            ASSERT_EQ(uint32_t(dst.Row(y)[x]), uint32_t(expected)) << x << "," << y;
        }
}

TEST(CRotaterer, StrongReductionsReadThePyramid)
{
    CRotaterer rotaterer;
    CImage* source = new CImage(16, 16);
    CImNav(source).Fill(0xFFFF0000u);
    ASSERT_EQ(rotaterer.SetSource(source), kNoErr);
    // The source changes after the build: what is drawn shows which image was read.
    CImNav(source).Fill(0xFF0000FFu);
    CImage destination(6, 6);

    rotaterer.SetZoom(0.3f); // scale about 0.255: level 1
    ASSERT_EQ(rotaterer.RenderAll(&destination, 0, nullptr), kNoErr);
    for (uint32_t p : Pixels32(destination))
        EXPECT_EQ(p, 0xFFFF0000u);

    // At scale 1 the source itself is read, so its newer colour appears.
    rotaterer.SetZoom(0.5f);
    ASSERT_EQ(rotaterer.RenderAll(&destination, 0, nullptr), kNoErr);
    for (uint32_t p : Pixels32(destination))
        EXPECT_EQ(p, 0xFF0000FFu);

    // The zoom factor applies only when asked for.
    rotaterer.SetZoomFactor(0.25f);
    // Zoom 0.5 times the factor 0.25 gives a scale of 0.25, again served by level 1, where the
    // earlier colour is stored.
    ASSERT_EQ(rotaterer.RenderAll(&destination, 1, nullptr), kNoErr);
    EXPECT_EQ(At(destination, 3, 3), 0xFFFF0000u);

    // No level that small, and no source at all.
    rotaterer.SetZoomFactor(0.001f);
    EXPECT_EQ(rotaterer.RenderAll(&destination, 1, nullptr), kErrDamagedObject);
    // A zoom of −1 gives the scale −7.6 + 0.05, which is negative and has no level either.
    rotaterer.SetZoom(-1.0f);
    EXPECT_EQ(rotaterer.RenderAll(&destination, 0, nullptr), kErrDamagedObject);
    CRotaterer empty;
    EXPECT_EQ(empty.RenderAll(&destination, 0, nullptr), kErrDamagedObject);
    // A null destination is checked before the source, so even a rotaterer without one reports
    // success.
    EXPECT_EQ(empty.RenderAll(nullptr, 0, nullptr), kNoErr);
}

TEST(CRotaterer, InvertMovesColoursTowardTheirInverse)
{
    CRotaterer rotaterer;
    CImage* source = new CImage(4, 4);
    CImNav(source).Fill(0x80102030u);
    ASSERT_EQ(rotaterer.SetSource(source), kNoErr);
    CImage destination(4, 4);
    // Amounts above 1 act like 1, and alpha stays as it is. At one half the three channels meet at
    // the same value: 16 + 224 / 2, 32 + 192 / 2 and 48 + 160 / 2 are each 128.
    struct sCase
    {
        float invert;
        uint32_t expected;
    } cases[] = {
        {0.0f, 0x80102030u},
        {1.0f, 0x80EFDFCFu},
        {2.0f, 0x80EFDFCFu},
        // k = 128: c + floor((255 − 2c + 1) × 128 / 256).
        {0.5f, 0x80000000u | uint32_t(0x10 + (256 - 2 * 0x10) / 2) << 16 |
                   uint32_t(0x20 + (256 - 2 * 0x20) / 2) << 8 | uint32_t(0x30 + (256 - 2 * 0x30) / 2)},
    };
    // One rotaterer serves the four amounts, so a later result must not build on an earlier
    // inversion.
    for (const auto& c : cases) {
        rotaterer.SetInvert(c.invert);
        ASSERT_EQ(rotaterer.RenderAll(&destination, 0, nullptr), kNoErr);
        EXPECT_EQ(At(destination, 1, 2), c.expected) << c.invert;
    }
}

TEST(CRotaterer, RenderFillsOnlyTheRectangle)
{
    CRotaterer rotaterer;
    ASSERT_EQ(rotaterer.SetSource(NewSource(7, 7, 8)), kNoErr);
    rotaterer.SetTurns(0.13f);
    rotaterer.SetOffset(0.3f, -0.7f);
    CImage destination(20, 20);
    CImNav(&destination).Fill(0x11111111u);
    // The rectangle passes the left and bottom edges and has to be clipped to columns 0 to 11 and
    // rows 3 to 19.
    const fCRect rect(-5, 3, 12, 30);
    ASSERT_EQ(rotaterer.Render(&destination, 0, 40.0f, 40.0f, 1.5f, 2.5f, &rect), kNoErr);
    const Pixels pixels = Pixels32(destination);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            const bool inside = x < 12 && y >= 3;
            // The source is opaque, so a drawn pixel cannot equal the 0x11111111 background, and
            // the test shows both missed and surplus pixels.
            EXPECT_EQ(pixels[size_t(y * 20 + x)] == 0x11111111u, !inside) << x << "," << y;
        }
}

TEST(CRotaterer, DrawScaledCompositesAroundTheCentre)
{
    CRotaterer rotaterer;
    CImage* source = new CImage(5, 5);
    CImNav(source).Fill(0xFF336699u);
    ASSERT_EQ(rotaterer.SetSource(source), kNoErr);
    CImage destination(20, 20);
    CImNav(&destination).Fill(0xFF000000u);
    rotaterer.SetOffset(1.0f, 1.0f);
    // Centre (a × 1 − c, b × 1 − d) = (10, 8).
    ASSERT_EQ(rotaterer.DrawScaled(&destination, 0, 12.0f, 10.0f, 2.0f, 2.0f, MarkOver), kNoErr);
    // Five source pixels around column 10 and row 8 reach from 8 to 12 and 6 to 10; right and
    // bottom are exclusive.
    EXPECT_EQ(rotaterer.GetLastRect(), fCRect(8, 6, 13, 11));
    EXPECT_EQ(At(destination, 10, 8), 0x7F336699u);
    EXPECT_EQ(At(destination, 7, 8), 0xFF000000u);
    EXPECT_EQ(At(destination, 13, 8), 0xFF000000u);

    // Off the destination: nothing drawn, empty rectangle.
    EXPECT_EQ(rotaterer.DrawScaled(&destination, 0, 100.0f, 0.0f, 0.0f, 0.0f, MarkOver), kNoErr);
    EXPECT_EQ(rotaterer.GetLastRect(), fCRect(0, 0, 0, 0));
    // No level: nothing drawn, no error.
    rotaterer.SetZoom(0.01f);
    // The scale is about 0.05 here, too small for a 5 × 5 source. RenderAll reports the lack of a
    // level as an error, but DrawScaled does not.
    EXPECT_EQ(rotaterer.DrawScaled(&destination, 0, 12.0f, 10.0f, 2.0f, 2.0f, MarkOver), kNoErr);
    rotaterer.SetZoom(0.5f);
    EXPECT_EQ(rotaterer.DrawScaled(&destination, 0, 12.0f, 10.0f, 2.0f, 2.0f, nullptr), kErrBadParam);
}

TEST(CRotaterer, PooledSourcesAreNotDeleted)
{
    CImage pooled(4, 4);
    // The image lives on the stack, so the rotaterer must not delete it; the pooled mark prevents
    // that.
    pooled.SetPooled(1);
    {
        CRotaterer rotaterer;
        ASSERT_EQ(rotaterer.SetSource(&pooled), kNoErr);
        ASSERT_EQ(rotaterer.SetSource(&pooled), kNoErr); // the same again: kept
        EXPECT_EQ(rotaterer.GetSource(), &pooled);
        EXPECT_EQ(rotaterer.GetPyramid().GetLevelCount(), 2);
        // Replacing the pooled source must leave it alive too.
        ASSERT_EQ(rotaterer.SetSource(NewSource(3, 3, 1)), kNoErr); // owned: the destructor deletes it
    }
    // Reads the image after the rotaterer has gone.
    EXPECT_EQ(pooled.GetWidth(), 4);
}

} // namespace
