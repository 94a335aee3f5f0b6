// Cross-checks of the Photoshop reader and writer with another program: ImageMagick
// (installed by scripts/setup) must open our documents, and we must open its.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fennik/Core/fErrors.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/fCPsdIO.h"
#include "tests/Fennik/Images/ImageTestSupport.h"
#include "tests/Fennik/Images/PsdTestSupport.h"

namespace {

// Single quotes keep spaces and the brackets of a "[0]" suffix from the shell. The path itself
// must not contain a single quote, which would end the quoting early.
std::string Quote(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

// Finds the two ImageMagick programs and gives each test its own folder, since GoogleTest builds a
// new fixture object for every test.
class PsdImageMagick : public testing::Test
{
protected:
    void SetUp() override
    {
        mIdentify = FindProgram("identify");
        mConvert = FindProgram("convert");
        // A missing program fails the test instead of skipping it. A fatal failure in SetUp also
        // keeps the test body from running with an empty command.
        ASSERT_FALSE(mIdentify.empty()) << "ImageMagick's identify is not installed: run scripts/setup";
        ASSERT_FALSE(mConvert.empty()) << "ImageMagick's convert is not installed: run scripts/setup";
    }

    // Runs ImageMagick and expects it to succeed.
    std::string Run(const std::string& program, const std::string& arguments)
    {
        int status = 0;
        std::string out = RunCommand(Quote(program) + " " + arguments, status);
        // ASSERT_EQ needs a function returning void, so a failed command is only recorded here and
        // its output still goes back to the caller.
        EXPECT_EQ(status, 0) << program << " " << arguments;
        return out;
    }

    std::string mIdentify;
    std::string mConvert;
    TempFolder mFolder;
};

// The document is built in memory and then saved, so the writer under test works on a stream. A
// failed ASSERT_EQ leaves only this helper: the caller goes on, without a new file at the path.
void WritePsdFile(const std::filesystem::path& path, CImageBase& image)
{
    fCMemFile stream;
    fCPsdIO psd;
    ASSERT_EQ(psd.Write(&stream, &image, nullptr), kNoErr);
    WriteFileBytes(path, BytesOf(stream));
}

// Returns the reader's error rather than asserting, so that callers can stop their own test on it.
error ReadPsdFile(const std::filesystem::path& path, CImageBase& image)
{
    fCMemFile stream;
    Load(stream, ReadFileBytes(path));
    fCPsdIO psd;
    return psd.Read(&stream, &image);
}

// Every pixel of a 32-bit image as R, G, B, A bytes.
Bytes RGBABytes(CImage& image, bool withAlpha)
{
    // The order matches ImageMagick's raw "rgba:" and "rgb:" formats. 0x80112233 becomes 11 22 33
    // 80, or 11 22 33 without alpha.
    Bytes out;
    for (uint32_t p : Pixels32(image)) {
        out.push_back(uint8_t(p >> 16));
        out.push_back(uint8_t(p >> 8));
        out.push_back(uint8_t(p));
        if (withAlpha)
            out.push_back(uint8_t(p >> 24));
    }
    return out;
}

} // namespace

TEST_F(PsdImageMagick, OurDocumentsOpenWithTheirSizeDepthAndChannels)
{
    CImage opaque(31, 17);
    FillNoise(opaque, 1);
    // Noise has random alpha. Setting it to 255 makes this the case that must be written without
    // an alpha channel, which identify reports as "srgb".
    CImNav(&opaque).SetAlpha(255);
    CImage transparent(23, 9);
    FillPatchy(transparent, 2);
    CImage8 grey(40, 12);
    FillPatchy(grey, 3);

    struct Case
    {
        const char* name;
        CImageBase* image;
        const char* channels;
    };
    const Case cases[] = {{"opaque.psd", &opaque, "srgb"},
                          {"transparent.psd", &transparent, "srgba"},
                          {"grey.psd", &grey, "gray"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = mFolder.Path() / c.name;
        WritePsdFile(path, *c.image);
        const std::string info =
            Run(mIdentify, "-format '%w %h %z %[channels]\\n' " + Quote(path.string() + "[0]"));
        const std::string expected = std::to_string(c.image->GetWidth()) + " " +
                                     std::to_string(c.image->GetHeight()) + " 8 " + c.channels + "\n";
        EXPECT_EQ(info, expected);

        // ImageMagick sees the pixels we wrote.
        const std::filesystem::path raw = mFolder.Path() / "pixels.raw";
        if (c.image->GetDepth() == 8) {
            // The raw formats have no header, and -depth 8 gives one byte per sample, so the file
            // can be compared byte for byte with the pixels.
            Run(mConvert, Quote(path.string() + "[0]") + " -depth 8 " + Quote("gray:" + raw.string()));
            const std::vector<uint8_t> expectedPixels = Pixels8(*c.image);
            EXPECT_EQ(ReadFileBytes(raw), Bytes(expectedPixels.begin(), expectedPixels.end()));
        } else {
            const bool alpha = c.image == &transparent;
            // ImageMagick takes a transparent merged picture as blended with white and
            // undoes that, as ours is written: it sees our straight colour again, within
            // the rounding of the blend.
            Run(mConvert, Quote(path.string() + "[0]") + " -depth 8 " +
                              Quote(std::string(alpha ? "rgba:" : "rgb:") + raw.string()));
            const Bytes got = ReadFileBytes(raw);
            const Bytes want = RGBABytes(*static_cast<CImage*>(c.image), alpha);
            // Fatal on purpose: the loop below indexes want by the size of got.
            ASSERT_EQ(got.size(), want.size());
            // Opaque pixels are never blended, so they must match exactly and need no tolerance.
            if (!alpha) {
                EXPECT_EQ(got, want);
                continue;
            }
            for (size_t i = 0; i < got.size(); i += 4) {
                // Packs the four bytes at i back into 0xAARRGGBB, the form SameWithinMatte is
                // given in both tests.
                const auto pixel = [&](const Bytes& b) {
                    return uint32_t(b[i + 3]) << 24 | uint32_t(b[i]) << 16 | uint32_t(b[i + 1]) << 8 |
                           b[i + 2];
                };
                // Colour under alpha 0 is ImageMagick's own business.
                if (want[i + 3] != 0) {
                    EXPECT_TRUE(SameWithinMatte(pixel(got), pixel(want)))
                        << i / 4 << ": " << std::hex << pixel(got) << " " << pixel(want);
                }
            }
        }
    }
}

TEST_F(PsdImageMagick, TheirDocumentsLoad)
{
    const int32_t width = 29, height = 11;
    CImage source(width, height);
    FillPatchy(source, 7);
    CImNav nav(&source);
    // Transparent pixels keep their colour in both programs only where alpha is not 0.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if ((uint32_t(nav.Row(y)[x]) >> 24) == 0)
                nav.Row(y)[x] = uint32_t(nav.Row(y)[x]) | 0x01000000u;
    const std::filesystem::path rgba = mFolder.Path() / "source.rgba";
    WriteFileBytes(rgba, RGBABytes(source, true));
    // ImageMagick writes the merged picture with the colour it is given; other programs
    // write it blended with white where alpha is partial, which it is given here.
    CImage matted(width, height);
    CImNav mattedNav(&matted);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = nav.Row(y)[x], a = p >> 24;
            // Each colour channel is blended using the pixel's own alpha, while alpha itself is
            // passed on unchanged. Shifts bind tighter than &, so p >> 16 & 0xFF is the red byte.
            mattedNav.Row(y)[x] = a << 24 | MatteWithWhite(p >> 16 & 0xFF, a) << 16 |
                                  MatteWithWhite(p >> 8 & 0xFF, a) << 8 | MatteWithWhite(p & 0xFF, a);
        }
    const std::filesystem::path mattedRgba = mFolder.Path() / "matted.rgba";
    WriteFileBytes(mattedRgba, RGBABytes(matted, true));
    CImage8 greySource(width, height);
    FillPatchy(greySource, 8);
    const std::vector<uint8_t> greyPixels = Pixels8(greySource);
    const std::filesystem::path gray = mFolder.Path() / "source.gray";
    WriteFileBytes(gray, Bytes(greyPixels.begin(), greyPixels.end()));

    // Raw input has no header, so ImageMagick must be told size and depth before the file name.
    // Options after the name apply to what it writes.
    const std::string size = "-size " + std::to_string(width) + "x" + std::to_string(height) + " -depth 8 ";
    struct Case
    {
        const char* name;
        std::string input; // ImageMagick's input and options
        int kind;          // 0 opaque colour, 1 colour with alpha, 2 grey
    };
    // The opaque cases take the unblended source and drop its alpha, so their colours stay exact.
    // The alpha cases take the blended one. For 16 bits ImageMagick widens each byte, 0x12 to
    // 0x1212, and the reader must come back to 0x12.
    const Case cases[] = {
        {"rgb_raw.psd", size + Quote("rgba:" + rgba.string()) + " -alpha off -compress None", 0},
        {"rgb_rle.psd", size + Quote("rgba:" + rgba.string()) + " -alpha off -compress RLE", 0},
        {"rgba_rle.psd", size + Quote("rgba:" + mattedRgba.string()) + " -compress RLE", 1},
        {"rgba_raw.psd", size + Quote("rgba:" + mattedRgba.string()) + " -compress None", 1},
        {"rgb16_rle.psd", size + Quote("rgba:" + rgba.string()) + " -alpha off -depth 16 -compress RLE", 0},
        {"rgb16_raw.psd", size + Quote("rgba:" + rgba.string()) + " -alpha off -depth 16 -compress None", 0},
        {"grey_raw.psd", size + Quote("gray:" + gray.string()) + " -compress None", 2},
        {"grey_rle.psd", size + Quote("gray:" + gray.string()) + " -compress RLE", 2},
        {"grey16_rle.psd", size + Quote("gray:" + gray.string()) + " -depth 16 -compress RLE", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = mFolder.Path() / c.name;
        // ImageMagick chooses the output format from the .psd ending of the path.
        Run(mConvert, c.input + " " + Quote(path));
        ASSERT_TRUE(std::filesystem::exists(path));
        if (c.kind == 2) {
            CImage8 image;
            ASSERT_EQ(ReadPsdFile(path, image), kNoErr);
            // Grey must match exactly in all three cases, including the one stored with 16 bits.
            EXPECT_EQ(Pixels8(image), greyPixels);
            continue;
        }
        // The image starts without a size and must get it from the document. The size checks are
        // fatal because the comparison below indexes both vectors by one length.
        CImage image;
        ASSERT_EQ(ReadPsdFile(path, image), kNoErr);
        ASSERT_EQ(image.GetWidth(), width);
        ASSERT_EQ(image.GetHeight(), height);
        if (c.kind == 1) {
            // The file holds the blended colours but is compared with the unblended source: the
            // reader must undo the blend, and only its rounding is tolerated.
            const std::vector<uint32_t> got = Pixels32(image), want = Pixels32(source);
            for (size_t i = 0; i < got.size(); ++i)
                EXPECT_TRUE(SameWithinMatte(got[i], want[i]))
                    << i << ": " << std::hex << got[i] << " " << want[i];
            continue;
        }
        // Alpha is left out of the comparison because the source still has its own, which -alpha
        // off kept from the file. The loaded image must be fully opaque instead.
        EXPECT_EQ(RGBABytes(image, false), RGBABytes(source, false));
        if (c.kind == 0) {
            CImNav loaded(&image);
            EXPECT_FALSE(loaded.HasTransparency());
        }
    }
}
