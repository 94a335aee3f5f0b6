#include "Fennik/Images/ImageFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFTypeList.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fTaggedItems.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/TaggedImage.h"
#include "platform/ImageCodecs.h"
#include "tests/Fennik/Images/ImageTestSupport.h"
#include "tests/Fennik/Images/PsdTestSupport.h"
#include "tests/support/FakeMemoryFree.h"
#include "tests/support/TestText.h"

namespace {

Bytes Save(CImage& image, const char16_t* format, sImageSaveSettings settings = {}, error* result = nullptr)
{
    fCMemFile stream;
    const error err = SaveImage(&stream, &image, fCString(format), &settings);
    if (result)
        *result = err;
    else
        EXPECT_EQ(err, kNoErr);
    return BytesOf(stream);
}

Bytes Save8(CImage8& image, const char16_t* format, sImageSaveSettings settings = {})
{
    fCMemFile stream;
    EXPECT_EQ(SaveImage(&stream, &image, fCString(format), &settings), kNoErr);
    return BytesOf(stream);
}

template <typename Image>
error Load(const Bytes& bytes, Image& image, sImageResolution* resolution = nullptr)
{
    fCMemFile stream;
    Load(stream, bytes);
    return LoadImage(&stream, &image, resolution);
}

// The position of the first occurrence of text in bytes, or npos.
size_t Find(const Bytes& bytes, const std::string& text)
{
    const Bytes pattern(text.begin(), text.end());
    auto at = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    return at == bytes.end() ? std::string::npos : size_t(at - bytes.begin());
}

} // namespace

TEST(ImageFiles, PngAndTiffKeepEveryPixelOfEveryAlpha)
{
    for (const char16_t* format : {u"PNG", u"TIFF"}) {
        SCOPED_TRACE(format == std::u16string(u"PNG") ? "PNG" : "TIFF");
        // Every alpha value with colours that premultiplying would change.
        CImage image(256, 6);
        FillNoise(image, 11);
        CImNav nav(&image);
        for (int32_t y = 0; y < nav.mHeight; ++y)
            for (int32_t x = 0; x < nav.mWidth; ++x)
                nav.Row(y)[x] = (uint32_t(nav.Row(y)[x]) & 0x00FFFFFFu) | (uint32_t(x) << 24);
        CImage back;
        ASSERT_EQ(Load(Save(image, format), back), kNoErr);
        EXPECT_EQ(Pixels32(back), Pixels32(image));

        // Opaque images and grey images too.
        CImage opaque(33, 7);
        FillNoise(opaque, 12);
        CImNav(&opaque).SetAlpha(255);
        ASSERT_EQ(Load(Save(opaque, format), back), kNoErr);
        EXPECT_EQ(Pixels32(back), Pixels32(opaque));

        CImage8 grey(40, 9);
        FillPatchy(grey, 13);
        CImage8 greyBack;
        ASSERT_EQ(Load(Save8(grey, format), greyBack), kNoErr);
        EXPECT_EQ(Pixels8(greyBack), Pixels8(grey));
    }
}

TEST(ImageFiles, ResolutionAndJpegQualityReachTheFile)
{
    CImage image(64, 48);
    FillNoise(image, 14);
    CImNav(&image).SetAlpha(255);
    sImageSaveSettings settings;
    settings.quality = 85;
    settings.xResolution = 300;
    settings.yResolution = 300;

    const Bytes jpeg = Save(image, u"JPG", settings);
    // JFIF density: units 1 (per inch), 300 x 300.
    const size_t jfif = Find(jpeg, std::string("JFIF\0", 5));
    ASSERT_NE(jfif, std::string::npos);
    EXPECT_EQ(jpeg[jfif + 7], 1);
    EXPECT_EQ(GetBE16(jpeg, jfif + 8), 300u);
    EXPECT_EQ(GetBE16(jpeg, jfif + 10), 300u);
    // Quality 85 scales the standard luminance table by 30%: its first entry 16 becomes 5.
    const size_t dqt = Find(jpeg, "\xFF\xDB");
    ASSERT_NE(dqt, std::string::npos);
    EXPECT_EQ(jpeg[dqt + 4] & 0x0F, 0); // table 0, 8-bit entries
    EXPECT_EQ(jpeg[dqt + 5], 5);
    settings.quality = 50;
    const Bytes half = Save(image, u"jpg", settings);
    EXPECT_EQ(half[Find(half, "\xFF\xDB") + 5], 16);

    // PNG keeps its resolution in pixels per metre.
    const Bytes png = Save(image, u"PNG", settings);
    const size_t phys = Find(png, "pHYs");
    ASSERT_NE(phys, std::string::npos);
    EXPECT_EQ(GetBE32(png, phys + 4), 11811u);
    EXPECT_EQ(GetBE32(png, phys + 8), 11811u);
    EXPECT_EQ(png[phys + 12], 1);

    // Loading gives the resolution back.
    for (const Bytes* file : {&jpeg, &png}) {
        sImageResolution resolution{0, 0};
        CImage back;
        ASSERT_EQ(Load(*file, back, &resolution), kNoErr);
        EXPECT_EQ(resolution.x, 300);
        EXPECT_EQ(resolution.y, 300);
    }
}

TEST(ImageFiles, AMissingResolutionLoadsAs72)
{
    CImage image(8, 8);
    sImageSaveSettings settings;
    settings.xResolution = 300;
    settings.yResolution = 300;
    Bytes png = Save(image, u"PNG", settings);
    // The vertical resolution made 0.
    const size_t phys = Find(png, "pHYs");
    ASSERT_NE(phys, std::string::npos);
    std::memset(png.data() + phys + 8, 0, 4);
    const uint32_t crc = Crc32(png.data() + phys, 4 + 9);
    for (int i = 0; i < 4; ++i)
        png[phys + 13 + i] = uint8_t(crc >> (24 - 8 * i));
    sImageResolution resolution{0, 0};
    CImage back;
    ASSERT_EQ(Load(png, back, &resolution), kNoErr);
    EXPECT_EQ(resolution.x, 300);
    EXPECT_EQ(resolution.y, 72);

    // A BMP without a resolution.
    settings.xResolution = 0;
    settings.yResolution = 0;
    ASSERT_EQ(Load(Save(image, u"BMP", settings), back, &resolution), kNoErr);
    EXPECT_EQ(resolution.x, 72);
    EXPECT_EQ(resolution.y, 72);
}

TEST(ImageFiles, Jpeg2000ReadsBack)
{
    CImage back;
    CImage image(45, 31);
    FillPatchy(image, 15);

    // Quality 100 is lossless JPEG 2000, alpha included.
    sImageSaveSettings lossless;
    lossless.quality = 100;
    const Bytes jp2 = Save(image, u"JPEG 2000", lossless);
    ASSERT_GE(jp2.size(), 12u);
    EXPECT_EQ(GetBE32(jp2, 4), 0x6A502020u); // "jP  "
    ASSERT_EQ(Load(jp2, back), kNoErr);
    EXPECT_EQ(Pixels32(back), Pixels32(image));

    // Lower qualities make smaller files that stay close to the picture.
    CImage smooth(64, 64);
    CImNav nav(&smooth);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            nav.Row(y)[x] = CPixel(0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | 0x80u);
    sImageSaveSettings lossy;
    lossy.quality = 85;
    CImage noise(64, 64);
    FillNoise(noise, 20);
    EXPECT_LT(Save(noise, u"JPEG 2000", lossy).size() * 4, Save(noise, u"JPEG 2000", lossless).size());
    ASSERT_EQ(Load(Save(smooth, u"jpeg 2000", lossy), back), kNoErr);
    const std::vector<uint32_t> a = Pixels32(back), b = Pixels32(smooth);
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            worst = std::max(worst, std::abs(int(a[i] >> shift & 0xFF) - int(b[i] >> shift & 0xFF)));
    EXPECT_LE(worst, 12);

    // A grey image makes a one-component file that loads as grey.
    CImage8 grey(20, 20);
    FillPatchy(grey, 16);
    CImage8 greyBack;
    ASSERT_EQ(Load(Save8(grey, u"JPEG 2000", lossless), greyBack), kNoErr);
    EXPECT_EQ(Pixels8(greyBack), Pixels8(grey));
}

TEST(ImageFiles, PhotoshopDocumentsGoThroughTheirOwnReaderAndWriter)
{
    CImage image(12, 7);
    FillPatchy(image, 17);
    const Bytes psd = Save(image, u"PSD");
    ASSERT_GE(psd.size(), 4u);
    EXPECT_EQ(GetBE32(psd, 0), 0x38425053u);
    CImage back;
    ASSERT_EQ(Load(psd, back), kNoErr);
    // Partial alpha comes back within the rounding of the merged picture's white blend.
    const std::vector<uint32_t> got = Pixels32(back), want = Pixels32(image);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(SameWithinMatte(got[i], want[i])) << i;

    // Eight bytes that start like a document go to the document reader, whatever follows.
    fCMemFile stream;
    Load(stream, Bytes{'8', 'B', 'P', 'S', 0, 1, 0, 0});
    EXPECT_TRUE(IsPsdStream(&stream));
    EXPECT_EQ(stream.GetFilePos(), 0);
    EXPECT_EQ(LoadImage(&stream, &back), kErrStreamReadWrite);
}

TEST(ImageFiles, LoadingIntoGreyAndFailures)
{
    CImage colour(3, 1);
    CImNav nav(&colour);
    nav.Row(0)[0] = CPixel(0xFFFFFFFFu);
    nav.Row(0)[1] = CPixel(0xFF000000u);
    nav.Row(0)[2] = CPixel(0xFF808080u);
    CImage8 grey;
    ASSERT_EQ(Load(Save(colour, u"PNG"), grey), kNoErr);
    EXPECT_EQ(Pixels8(grey), (std::vector<uint8_t>{255, 0, 128}));

    CImage image;
    EXPECT_EQ(Load(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}, image), kErrStreamReadWrite);
    EXPECT_EQ(Load(Bytes{}, image), kErrStreamReadWrite);
    Bytes cut = Save(colour, u"PNG");
    cut.resize(cut.size() / 2);
    EXPECT_EQ(Load(cut, image), kErrStreamReadWrite);
    fCMemFile stream;
    EXPECT_EQ(LoadImage(&stream, static_cast<CImage*>(nullptr)), kErrBadParam);
}

TEST(ImageFiles, PicturesAboveThePixelLimitAnswer5BeforeDecoding)
{
    CImage image(100, 100);
    const Bytes png = Save(image, u"PNG");
    SetImagePixelLimit(9999);
    CImage back;
    {
        FailingHooks watch(-1);
        EXPECT_EQ(Load(png, back), kErrOutOfMemory);
        EXPECT_LT(FailingHooks::Largest(), size_t(10000));
    }
    SetImagePixelLimit(10000);
    EXPECT_EQ(Load(png, back), kNoErr);
    SetImagePixelLimit(0);
}

// A picture needs 4 bytes a pixel (1 at 8 bits): more than half the memory free is
// refused, whatever the sides (no product wraps), and an unknown amount free refuses
// nothing.
TEST(ImageFiles, PicturesNeedingMoreThanTheirShareOfTheMemoryFreeAreRefused)
{
    struct Case
    {
        int32_t width, height, depth;
        int64_t freeBytes;
        error result;
    };
    const Case cases[] = {
        {100, 100, 32, 80000, kNoErr},
        {100, 100, 32, 79999, kErrOutOfMemory},
        {100, 100, 8, 20000, kNoErr},
        {100, 100, 8, 19999, kErrOutOfMemory},
        // A 124 KB file of 32000 x 32000 pixels decodes to 4 GB: not in 6 GB free.
        {32000, 32000, 32, int64_t(6) << 30, kErrOutOfMemory},
        {32000, 32000, 32, int64_t(8192000000), kNoErr},
        {32000, 32000, 32, -1, kNoErr},
        {INT32_MAX, INT32_MAX, 32, INT64_MAX, kErrOutOfMemory},
        {INT32_MAX, INT32_MAX, 8, INT64_MAX, kNoErr},
        {INT32_MAX, 2, 32, INT64_MAX, kNoErr},
        {0, 100, 32, 1000, kErrBadParam},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckImageMemory(c.width, c.height, c.depth, c.freeBytes), c.result)
            << c.width << " x " << c.height << " at " << c.depth << ", " << c.freeBytes << " free";

    EXPECT_EQ(SizeInBytes(INT32_MAX, INT32_MAX, 4), INT64_MAX);
    EXPECT_EQ(SizeInBytes(INT32_MAX, INT32_MAX, 1), int64_t(INT32_MAX) * INT32_MAX);
    EXPECT_EQ(SizeInBytes(-3, 5, 4), 0);
}

// A picture's bytes within a stream are read only when the stream holds them and
// they fit in the memory free; otherwise nothing is allocated.
TEST(ImageFiles, APicturesBytesInAStreamAreCheckedBeforeTheyAreHeld)
{
    CMemBlock source(uint32_t(3) << 20, 0);
    std::memset(source.data, 0x5A, source.count);
    FakeMemoryFree memory;
    memory.Set(2048);
    struct Case
    {
        int64_t at, length;
        error result;
    };
    const Case cases[] = {
        {0, 1024, kNoErr},
        {(int64_t(3) << 20) - 10, 10, kNoErr},
        {(int64_t(3) << 20) - 10, 11, kErrStreamReadWrite},
        {0, 0, kErrStreamReadWrite},
        {0, -1, kErrStreamReadWrite},
        {0, int64_t(3) << 20, kErrOutOfMemory}, // 3 MB in 2 MB free
    };
    for (const Case& c : cases) {
        fCMemFile stream(&source);
        ASSERT_EQ(stream.SetFilePos(c.at), kNoErr);
        CMemBlock block;
        EXPECT_EQ(ReadImageFileBytes(stream, c.length, block), c.result) << c.at << " + " << c.length;
        EXPECT_EQ(block.count, c.result ? 0u : uint32_t(c.length));
    }
}

// A load for an operation whose whole need is told compares that need, not the
// picture's, with the memory free, before it allocates, and tells both. The decode's
// working bytes, as its codec states them, are added to the need.
TEST(ImageFiles, ALoadComparesTheWholeNeedItIsTold)
{
    CImage small(30, 20);
    TempFolder folder;
    const Bytes png = Save(small, u"PNG");
    WriteFileBytes(folder.Path() / "small.png", png);
    platform::ImageDecoder decoder;
    ASSERT_TRUE(decoder.Open(png.data(), png.size()));
    const int64_t working = decoder.WorkingBytes(32);
    EXPECT_GT(working, 0);
    const fCFRef copy(PathText(folder.Path() / "small.png"));
    CImage image;
    sImageResolution resolution;
    sImageLoadBounds bounds;
    bounds.need = [](int32_t width, int32_t height) { return SizeInBytes(width, height, INT64_MAX / 4); };
    EXPECT_EQ(LoadImage(copy, &image, &resolution, bounds), kErrOutOfMemory);
    EXPECT_EQ(bounds.needBytes, INT64_MAX);
    EXPECT_EQ(bounds.width, 30);
    EXPECT_FALSE(image.IsAllocated());
    bounds.need = [](int32_t width, int32_t height) { return SizeInBytes(width, height, 19); };
    EXPECT_EQ(LoadImage(copy, &image, &resolution, bounds), kNoErr);
    EXPECT_EQ(bounds.needBytes, 30 * 20 * 19 + working);
    EXPECT_EQ(image.GetWidth(), 30);
    // Without a need, the decode's picture and working bytes are compared with its
    // share of the memory free.
    sImageLoadBounds plain;
    EXPECT_EQ(LoadImage(copy, &image, &resolution, plain), kNoErr);
    EXPECT_EQ(plain.needBytes, 30 * 20 * 4 + working);
}

// A picture above the pixel limit, or a load's own bound, is refused from its header
// with its size and the bound it passed, whatever the memory free, so that the refusal
// can name them rather than the memory.
TEST(ImageFiles, APictureAboveAPixelBoundIsRefusedWithTheBound)
{
    // A PNG header of 65535 x 65535 pixels and one row of data.
    const fCFRef file(PathText(std::filesystem::path(VELMORA_TEST_DATA) / "pictures" / "huge_65535.png"));
    CImage image;
    sImageLoadBounds bounds;
    bounds.need = [](int32_t width, int32_t height) { return SizeInBytes(width, height, 4); };
    EXPECT_EQ(LoadImage(file, &image, nullptr, bounds), kErrOutOfMemory);
    EXPECT_EQ(bounds.width, 65535);
    EXPECT_EQ(bounds.height, 65535);
    EXPECT_EQ(bounds.pixelBound, GetImagePixelLimit());
    EXPECT_FALSE(image.IsAllocated());
    // A lower limit is the one named.
    SetImagePixelLimit(int64_t(20000) * 20000);
    sImageLoadBounds lower;
    EXPECT_EQ(LoadImage(file, &image, nullptr, lower), kErrOutOfMemory);
    EXPECT_EQ(lower.pixelBound, int64_t(20000) * 20000);
    SetImagePixelLimit(0);
    EXPECT_TRUE(bounds.boundFormat.IsEmpty());
    EXPECT_EQ(bounds.cause, kErrOutOfMemory);

    // A BMP above what its reader takes is refused by that bound, told as the BMP's
    // own; under a lower pixel limit, by the limit.
    TempFolder folder;
    const std::filesystem::path bmp = folder.Path() / "wide.bmp";
    {
        const uint32_t side = 20000, row = (side * 3 + 3) / 4 * 4;
        std::vector<uint8_t> header = {'B', 'M'};
        auto put = [&header](uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i)
                header.push_back(uint8_t(value >> (8 * i)));
        };
        for (const auto& [value, bytes] : std::vector<std::pair<uint32_t, int>>{{54 + row * side, 4},
                                                                                {0, 4},
                                                                                {54, 4},
                                                                                {40, 4},
                                                                                {side, 4},
                                                                                {side, 4},
                                                                                {1, 2},
                                                                                {24, 2},
                                                                                {0, 4},
                                                                                {row * side, 4},
                                                                                {2835, 4},
                                                                                {2835, 4},
                                                                                {0, 4},
                                                                                {0, 4}})
            put(value, bytes);
        WriteFileBytes(bmp, header);
        std::filesystem::resize_file(bmp, 54 + uint64_t(row) * side);
    }
    sImageLoadBounds wide;
    EXPECT_EQ(LoadImage(fCFRef(PathText(bmp)), &image, nullptr, wide), kErrOutOfMemory);
    EXPECT_EQ(wide.width, 20000);
    EXPECT_EQ(wide.pixelBound, int64_t(16384) * 16384);
    EXPECT_EQ(Text(wide.boundFormat), u"BMP");
    SetImagePixelLimit(int64_t(10000) * 10000);
    sImageLoadBounds limited;
    EXPECT_EQ(LoadImage(fCFRef(PathText(bmp)), &image, nullptr, limited), kErrOutOfMemory);
    EXPECT_EQ(limited.pixelBound, int64_t(10000) * 10000);
    EXPECT_TRUE(limited.boundFormat.IsEmpty());
    SetImagePixelLimit(0);
}

// A load within bounds tells why it failed, as the code that says it: nothing at the
// path, something there that does not open to read, no picture or a damaged one. The
// codes LoadImage returns stay as they were.
TEST(ImageFiles, AFailedLoadTellsItsCause)
{
    TempFolder folder;
    CImage small(30, 20);
    const Bytes png = Save(small, u"PNG");
    WriteFileBytes(folder.Path() / "cut.png", Bytes(png.begin(), png.begin() + long(png.size() / 2)));
    WriteFileBytes(folder.Path() / "words.png", Bytes{'w', 'o', 'r', 'd', 's'});
    std::filesystem::create_directories(folder.Path() / "folder.png");
    const struct
    {
        const char* name;
        error returned;
        error cause;
    } cases[] = {
        {"missing.png", kErrInvalidFile, kErrFileNotFound},
        {"folder.png", kErrInvalidFile, kErrFileOpen},
        {"words.png", kErrStreamReadWrite, kErrInvalidFile},
        {"cut.png", kErrStreamReadWrite, kErrInvalidFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CImage image;
        sImageLoadBounds bounds;
        EXPECT_EQ(LoadImage(fCFRef(PathText(folder.Path() / c.name)), &image, nullptr, bounds), c.returned);
        EXPECT_EQ(bounds.cause, c.cause);
    }
    CImage image;
    sImageLoadBounds bounds;
    WriteFileBytes(folder.Path() / "good.png", png);
    EXPECT_EQ(LoadImage(fCFRef(PathText(folder.Path() / "good.png")), &image, nullptr, bounds), kNoErr);
    EXPECT_EQ(bounds.cause, kNoErr);
}

// A load's own bound refuses a 124 KB file of 32000 x 32000 pixels from its header,
// before anything the size of its pixels is allocated, and names its size.
TEST(ImageFiles, ALoadsBoundRefusesAPictureFromItsHeader)
{
    const fCFRef file(PathText(std::filesystem::path(VELMORA_TEST_DATA) / "documents" / "zeros_32000.png"));
    CImage image;
    sImageResolution resolution;
    sImageLoadBounds bounds;
    bounds.maxPixels = int64_t(400) * 1000 * 1000;
    {
        FailingHooks watch(-1);
        EXPECT_EQ(LoadImage(file, &image, &resolution, bounds), kErrOutOfMemory);
        EXPECT_LT(FailingHooks::Largest(), size_t(1) << 20);
    }
    EXPECT_EQ(bounds.width, 32000);
    EXPECT_EQ(bounds.height, 32000);
    EXPECT_EQ(bounds.pixelBound, bounds.maxPixels);
    EXPECT_EQ(image.GetWidth(), 0);

    // Within the bound a picture loads, and the bounds learn its size.
    CImage small(30, 20);
    const Bytes png = Save(small, u"PNG");
    TempFolder folder;
    const fCFRef copy(PathText(folder.Path() / "small.png"));
    WriteFileBytes(folder.Path() / "small.png", png);
    sImageLoadBounds enough;
    enough.maxPixels = 600;
    EXPECT_EQ(LoadImage(copy, &image, &resolution, enough), kNoErr);
    EXPECT_EQ(image.GetWidth(), 30);
    EXPECT_EQ(enough.width, 30);
    EXPECT_EQ(enough.height, 20);
    EXPECT_EQ(enough.pixelBound, 0);
    sImageLoadBounds tight;
    tight.maxPixels = 599;
    EXPECT_EQ(LoadImage(copy, &image, &resolution, tight), kErrOutOfMemory);
    EXPECT_EQ(tight.pixelBound, 599);
}

TEST(ImageFiles, SavingACompressedImageOrAnUnknownFormatWritesNothing)
{
    CImage image(64, 64);
    ASSERT_EQ(image.Compress(), kNoErr);
    ASSERT_TRUE(image.IsCompressed());
    error err = 0;
    EXPECT_TRUE(Save(image, u"PNG", {}, &err).empty());
    EXPECT_EQ(err, kErrBadParam);

    CImage plain(4, 4);
    EXPECT_TRUE(Save(plain, u"NoSuchFormat", {}, &err).empty());
    EXPECT_EQ(err, kErrBadParam);
    fCMemFile stream;
    sImageSaveSettings settings;
    EXPECT_EQ(SaveImage(&stream, &plain, eFileType(12345), &settings), kErrBadParam);
    EXPECT_EQ(stream.GetSize(), 0);
}

TEST(ImageFiles, FormatsAreChosenByNameOrFileType)
{
    CImage image(16, 16);
    FillNoise(image, 21);
    CImNav(&image).SetAlpha(255);
    // Names are compared by their short forms: any case, "jpg" for JPEG.
    const Bytes jpg = Save(image, u"jpg");
    EXPECT_EQ(Save(image, u"JPG"), jpg);
    EXPECT_EQ(Save(image, u"JPEG Image"), jpg);
    ASSERT_GE(jpg.size(), 2u);
    EXPECT_EQ(GetBE16(jpg, 0), 0xFFD8u);

    sImageSaveSettings settings;
    for (const char16_t* extension : {u"png", u"jpg", u"tif", u"jp2", u"bmp"}) {
        SCOPED_TRACE(std::string(extension, extension + 3));
        const eFileType type = fCFTypeList::FindExportTypeByExtension(fCString(extension));
        ASSERT_GT(type, 0);
        fCMemFile stream;
        ASSERT_EQ(SaveImage(&stream, &image, type, &settings), kNoErr);
        stream.Rewind();
        EXPECT_EQ(IdentifyImageFile(&stream), fCFTypeList::FindImportTypeByExtension(fCString(extension)));
        EXPECT_EQ(stream.GetFilePos(), 0);
        CImage back;
        EXPECT_EQ(LoadImage(&stream, &back), kNoErr);
        EXPECT_EQ(back.GetWidth(), 16);
    }
    fCMemFile psd;
    ASSERT_EQ(SaveImage(&psd, &image, kFileTypePhotoshop, &settings), kNoErr);
    psd.Rewind();
    EXPECT_EQ(IdentifyImageFile(&psd), kFileTypePhotoshop);
    EXPECT_TRUE(IsImageFile(&psd));

    fCMemFile garbage;
    Load(garbage, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(IdentifyImageFile(&garbage), kFileTypeNone);
    EXPECT_FALSE(IsImageFile(&garbage));
}

TEST(ImageFiles, TaggedImagesRoundTrip)
{
    CImage image(17, 9);
    FillPatchy(image, 18);
    fCMemFile stream;
    ASSERT_EQ(WriteTaggedLong(&stream, 0xFF003001u, 42), kNoErr);
    ASSERT_EQ(WriteTaggedImage(&stream, 0xFF003002u, &image, fCString(u"PNG")), kNoErr);
    ASSERT_EQ(WriteTaggedLong(&stream, 0xFF003003u, 43), kNoErr);
    stream.Rewind();

    int items = 0;
    CImage back;
    const error err = ReadTaggedItems(&stream, [&](uint32_t tag, int64_t length) -> error {
        ++items;
        if (tag != 0xFF003002u)
            return kNoErr;
        CMemBlock payload{uint32_t(length)};
        error e = stream.ReadBytes(payload.data, length);
        return e ? e : LoadImage(&payload, &back);
    });
    ASSERT_EQ(err, kNoErr);
    EXPECT_EQ(items, 3);
    EXPECT_EQ(Pixels32(back), Pixels32(image));
}

TEST(ImageFiles, SavingToAPathReplacesTheFileOnlyOnSuccess)
{
    TempFolder folder;
    const std::filesystem::path target = folder.Path() / "picture 12:30.png";
    WriteFileBytes(target, Bytes{'o', 'l', 'd'});
    CImage image(10, 10);
    FillPatchy(image, 19);
    sImageSaveSettings settings;

    // A failing encode leaves the old file and no temporary file behind.
    EXPECT_NE(SaveImage(PathText(target), &image, fCString(u"NoSuchFormat"), &settings), kNoErr);
    EXPECT_EQ(ReadFileBytes(target), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(NamesIn(folder.Path()), std::set<std::string>{"picture 12:30.png"});
    CImage compressed(64, 64);
    ASSERT_EQ(compressed.Compress(), kNoErr);
    EXPECT_EQ(SaveImage(PathText(target), &compressed, fCString(u"PNG"), &settings), kErrBadParam);
    EXPECT_EQ(ReadFileBytes(target), (Bytes{'o', 'l', 'd'}));

    // Success replaces it, keeping its permission bits.
    std::filesystem::permissions(target, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_write |
                                             std::filesystem::perms::group_read);
    ASSERT_EQ(SaveImage(fCFRef(PathText(target)), &image, fCString(u"PNG"), &settings), kNoErr);
    EXPECT_EQ(NamesIn(folder.Path()), std::set<std::string>{"picture 12:30.png"});
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
    CImage back;
    ASSERT_EQ(LoadImage(fCFRef(PathText(target)), &back), kNoErr);
    EXPECT_EQ(Pixels32(back), Pixels32(image));

    // A link keeps pointing at the file it names, which gets the new picture.
    const std::filesystem::path link = folder.Path() / "link.png";
    std::filesystem::create_symlink(target, link);
    CImage other(3, 3);
    ASSERT_EQ(SaveImage(PathText(link), &other, fCString(u"PNG"), &settings), kNoErr);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    ASSERT_EQ(LoadImage(fCFRef(PathText(target)), &back), kNoErr);
    EXPECT_EQ(back.GetWidth(), 3);

    // A new file; a missing folder or an empty path fail.
    const std::filesystem::path fresh = folder.Path() / "new.jpg";
    ASSERT_EQ(SaveImage(PathText(fresh), &image, fCString(u"JPG"), &settings), kNoErr);
    EXPECT_EQ(LoadImage(fCFRef(PathText(fresh)), &back), kNoErr);
    EXPECT_EQ(SaveImage(PathText(folder.Path() / "none" / "x.png"), &image, fCString(u"PNG"), &settings),
              kErrInvalidFile);
    EXPECT_EQ(SaveImage(fCString(), &image, fCString(u"PNG"), &settings), kErrBadParam);
    EXPECT_EQ(LoadImage(fCFRef(fCString()), &back), kErrBadParam);
    EXPECT_EQ(LoadImage(fCFRef(PathText(folder.Path() / "missing.png")), &back), kErrInvalidFile);
}
