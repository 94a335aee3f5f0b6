// The codecs behind LoadImage with damaged and unusual files: pictures that declare a
// huge size in a few hundred bytes, files cut short, 16-bit PNGs with a colour key,
// planar 16-bit TIFFs and turned JPEGs. The small files are built here byte by byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "Fennik/Core/fErrors.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"
#include "tests/Fennik/Images/ImageTestSupport.h"
#include "tests/Fennik/Images/PsdTestSupport.h"

namespace {

Bytes Save(CImageBase& image, const char16_t* format)
{
    fCMemFile stream;
    sImageSaveSettings settings;
    const error err = image.GetDepth() == 32
                          ? SaveImage(&stream, static_cast<CImage*>(&image), fCString(format), &settings)
                          : SaveImage(&stream, static_cast<CImage8*>(&image), fCString(format), &settings);
    EXPECT_EQ(err, kNoErr);
    return BytesOf(stream);
}

template <typename Image>
error Load(const Bytes& bytes, Image& image)
{
    fCMemFile stream;
    Load(stream, bytes);
    return LoadImage(&stream, &image);
}

void PngChunk(Bytes& png, const char* type, const Bytes& data)
{
    PutBE32(png, uint32_t(data.size()));
    Bytes body(type, type + 4);
    PutBytes(body, data);
    PutBytes(png, body);
    PutBE32(png, Crc32(body.data(), body.size()));
}

// A zlib stream of stored (uncompressed) blocks; complete adds the checksum.
Bytes StoredZlib(const Bytes& data, bool complete = true)
{
    Bytes z = {0x78, 0x01};
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(data.size() - at, 65535);
        const bool last = at + n == data.size();
        z.push_back(last && complete ? 1 : 0);
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), data.begin() + ptrdiff_t(at), data.begin() + ptrdiff_t(at + n));
        at += n;
    } while (at < data.size());
    if (complete) {
        uint32_t a = 1, b = 0;
        for (uint8_t v : data) {
            a = (a + v) % 65521;
            b = (b + a) % 65521;
        }
        PutBE32(z, b << 16 | a);
    }
    return z;
}

// A PNG of the given header whose image data holds the given (unfiltered) rows.
Bytes MakePng(uint32_t width, uint32_t height, uint8_t bits, uint8_t colourType, const Bytes& rows,
              const Bytes& trns = {}, bool complete = true)
{
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    PutBE32(ihdr, width);
    PutBE32(ihdr, height);
    PutBytes(ihdr, Bytes{bits, colourType, 0, 0, 0});
    PngChunk(png, "IHDR", ihdr);
    if (!trns.empty())
        PngChunk(png, "tRNS", trns);
    PngChunk(png, "IDAT", StoredZlib(rows, complete));
    if (complete)
        PngChunk(png, "IEND", {});
    return png;
}

// A little-endian TIFF of one directory; values that do not fit an entry follow the
// directory, then the data.
struct TiffEntry
{
    uint16_t tag;
    uint16_t type; // 3 SHORT, 4 LONG
    std::vector<uint32_t> values;
};

void PutLE(Bytes& b, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// Entries whose values name "data+N" are offsets into the data: pass them as N and list
// their tags in dataOffsets.
Bytes MakeTiff(std::vector<TiffEntry> entries, const std::vector<uint16_t>& dataOffsets, const Bytes& data)
{
    const uint32_t ifdSize = 2 + 12 * uint32_t(entries.size()) + 4;
    uint32_t extra = 0;
    for (const TiffEntry& e : entries) {
        const uint32_t bytes = uint32_t(e.values.size()) * (e.type == 3 ? 2 : 4);
        if (bytes > 4)
            extra += bytes;
    }
    const uint32_t dataStart = 8 + ifdSize + extra;
    for (TiffEntry& e : entries)
        for (uint16_t tag : dataOffsets)
            if (e.tag == tag)
                for (uint32_t& v : e.values)
                    v += dataStart;
    Bytes tiff = {'I', 'I', 42, 0};
    PutLE(tiff, 8, 4);
    PutLE(tiff, uint32_t(entries.size()), 2);
    Bytes arrays;
    for (const TiffEntry& e : entries) {
        const int size = e.type == 3 ? 2 : 4;
        PutLE(tiff, e.tag, 2);
        PutLE(tiff, e.type, 2);
        PutLE(tiff, uint32_t(e.values.size()), 4);
        Bytes values;
        for (uint32_t v : e.values)
            PutLE(values, v, size);
        if (values.size() > 4) {
            PutLE(tiff, 8 + ifdSize + uint32_t(arrays.size()), 4);
            PutBytes(arrays, values);
        } else {
            values.resize(4, 0);
            PutBytes(tiff, values);
        }
    }
    PutLE(tiff, 0, 4);
    PutBytes(tiff, arrays);
    PutBytes(tiff, data);
    return tiff;
}

// The most memory the process held since the last reset, in KiB (0 where the system
// does not tell).
void ResetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

int64_t PeakMemoryKiB()
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == "VmHWM:") {
            int64_t kib = 0;
            status >> kib;
            return kib;
        }
    return 0;
}

} // namespace

TEST(ImageFilesCodecs, SmallFilesDeclaringHugePicturesCostLittle)
{
    // 30000 x 30000 declared, a few hundred bytes held.
    const uint32_t side = 30000;
    Bytes row0(1 + 4 * 60, 0x40);
    row0[0] = 0;
    const Bytes png = MakePng(side, side, 8, 6, row0, {}, false);

    CImage small(16, 16);
    FillNoise(small, 3);
    Bytes jpeg = Save(small, u"JPEG");
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = jpeg[i + 7] = uint8_t(side >> 8);
            jpeg[i + 6] = jpeg[i + 8] = uint8_t(side);
            break;
        }

    // A JPEG 2000 file of 16 x 16 pixels, its picture and its one tile set to 30000 x
    // 30000: OpenJPEG would lay the whole tile out before finding the data short.
    Bytes jp2 = Save(small, u"JPEG 2000");
    auto putBE32 = [&jp2](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            jp2.at(at + size_t(i)) = uint8_t(v >> (24 - 8 * i));
    };
    const std::string box = "ihdr";
    const auto ihdr = std::search(jp2.begin(), jp2.end(), box.begin(), box.end());
    ASSERT_NE(ihdr, jp2.end());
    putBE32(size_t(ihdr - jp2.begin()) + 4, side);
    putBE32(size_t(ihdr - jp2.begin()) + 8, side);
    const Bytes sizMarker = {0xFF, 0x51};
    const auto siz = std::search(jp2.begin(), jp2.end(), sizMarker.begin(), sizMarker.end());
    ASSERT_NE(siz, jp2.end());
    for (size_t field : {6, 10, 22, 26}) // Xsiz, Ysiz, XTsiz, YTsiz
        putBE32(size_t(siz - jp2.begin()) + field, side);

    const Bytes tiff = MakeTiff({{256, 4, {side}},
                                 {257, 4, {side}},
                                 {258, 3, {8}},
                                 {259, 3, {1}},
                                 {262, 3, {1}},
                                 {273, 4, {0}},
                                 {277, 3, {1}},
                                 {278, 4, {side}},
                                 {279, 4, {side * side}}},
                                {273}, Bytes(200, 0x80));

    // A progressive grey JPEG (ImageMagick's) of 8 x 8 pixels, its size set to 30000 x
    // 30000: libjpeg would keep the coefficients of the whole picture.
    const Bytes progressive = {
        0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00,
        0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x10, 0x0b, 0x0c, 0x0e, 0x0c, 0x0a, 0x10, 0x0e, 0x0d,
        0x0e, 0x12, 0x11, 0x10, 0x13, 0x18, 0x28, 0x1a, 0x18, 0x16, 0x16, 0x18, 0x31, 0x23, 0x25, 0x1d, 0x28,
        0x3a, 0x33, 0x3d, 0x3c, 0x39, 0x33, 0x38, 0x37, 0x40, 0x48, 0x5c, 0x4e, 0x40, 0x44, 0x57, 0x45, 0x37,
        0x38, 0x50, 0x6d, 0x51, 0x57, 0x5f, 0x62, 0x67, 0x68, 0x67, 0x3e, 0x4d, 0x71, 0x79, 0x70, 0x64, 0x78,
        0x5c, 0x65, 0x67, 0x63, 0xff, 0xc2, 0x00, 0x0b, 0x08, 0x75, 0x30, 0x75, 0x30, 0x01, 0x01, 0x11, 0x00,
        0xff, 0xc4, 0x00, 0x14, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x01, 0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x01, 0x3f, 0xff,
        0xc4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x05, 0x02, 0x7f, 0xff, 0xc4,
        0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x06, 0x3f, 0x02, 0x7f, 0xff, 0xc4, 0x00,
        0x14, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3f, 0x21, 0x7f, 0xff, 0xda, 0x00, 0x08,
        0x01, 0x01, 0x00, 0x00, 0x00, 0x10, 0xff, 0x00, 0xff, 0xc4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xda, 0x00, 0x08,
        0x01, 0x01, 0x00, 0x01, 0x3f, 0x10, 0x7f, 0xff, 0xd9};

    // BMPs with a header size of 0, which Qt reads as the old kind (16-bit sides, no
    // compression), their rows missing (fuzzers' finds: Qt made the whole picture).
    // In the longer one the bytes where a usual header keeps its compression hold
    // a value of no fixed length.
    const Bytes bmp = {0x42, 0x4d, 0xea, 0x3f, 0x01, 0, 0, 0,    0, 0, 0, 0x33, 0,    0, 0, 0, 0,
                       0,    5,    0x20, 0xff, 0x73, 1, 0, 0x18, 0, 0, 0, 0,    0x28, 0, 0, 5};
    Bytes bmpLonger = bmp;
    bmpLonger.insert(bmpLonger.begin() + 29, {5, 0, 0, 0});

    struct Case
    {
        const char* name;
        const Bytes* bytes;
    };
    for (const Case& c :
         {Case{"png", &png}, Case{"jpeg", &jpeg}, Case{"progressive jpeg", &progressive}, Case{"tiff", &tiff},
          Case{"jpeg 2000", &jp2}, Case{"bmp", &bmp}, Case{"longer bmp", &bmpLonger}}) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.bytes->size(), 1000u);
        CImage image;
        CImage8 grey;
        ResetPeakMemory();
        const int64_t before = PeakMemoryKiB();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Load(*c.bytes, image), kErrStreamReadWrite);
        EXPECT_EQ(Load(*c.bytes, grey), kErrStreamReadWrite);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 1.0);
        if (before > 0) {
            EXPECT_LT(PeakMemoryKiB() - before, 64 * 1024);
        }
        // No unwritten pixel is left behind.
        EXPECT_FALSE(image.IsAllocated());
    }
}

TEST(ImageFilesCodecs, FilesEndingBeforeTheirPixelsAnswer16)
{
    CImage image(64, 48);
    FillNoise(image, 5);
    CImNav(&image).SetAlpha(255);
    for (const char16_t* format : {u"JPEG", u"BMP", u"PNG", u"TIFF"}) {
        const std::u16string name(format);
        const Bytes whole = Save(image, format);
        CImage back;
        ASSERT_EQ(Load(whole, back), kNoErr);
        for (double part : {0.5, 0.9}) {
            Bytes cut(whole.begin(), whole.begin() + ptrdiff_t(double(whole.size()) * part));
            SCOPED_TRACE(testing::Message() << std::string(name.begin(), name.end()) << " cut to " << part);
            EXPECT_EQ(Load(cut, back), kErrStreamReadWrite);
            CImage8 grey;
            EXPECT_EQ(Load(cut, grey), kErrStreamReadWrite);
        }
    }
}

TEST(ImageFilesCodecs, SixteenBitPngColourKeyMakesOnlyThatColourTransparent)
{
    // Two 16-bit RGB pixels that differ only in the low byte of blue; the first is the key.
    const Bytes rows = {0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBD};
    const Bytes png = MakePng(2, 1, 16, 2, rows, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
    CImage image;
    ASSERT_EQ(Load(png, image), kNoErr);
    const auto scale = [](uint32_t v) { return (v * 255 + 32895) >> 16; };
    const uint32_t colour = scale(0x1234) << 16 | scale(0x5678) << 8 | scale(0x9ABC);
    EXPECT_EQ(Pixels32(image), (std::vector<uint32_t>{colour, 0xFF000000u | colour}));

    // A grey key works the same way.
    const Bytes grey = MakePng(3, 1, 16, 0, {0, 0x10, 0x00, 0x10, 0x01, 0xFF, 0xFF}, {0x10, 0x00});
    ASSERT_EQ(Load(grey, image), kNoErr);
    EXPECT_EQ(Pixels32(image), (std::vector<uint32_t>{0x00101010u, 0xFF101010u, 0xFFFFFFFFu}));
}

TEST(ImageFilesCodecs, PlanarSixteenBitTiffReadsEveryPlane)
{
    // 3 x 2 pixels, red, green and blue each in a strip of its own.
    const int32_t width = 3, height = 2;
    Bytes data;
    std::vector<uint32_t> expected;
    for (int plane = 0; plane < 3; ++plane)
        for (int i = 0; i < width * height; ++i)
            PutLE(data, uint32_t(0x1000 * (plane + 1) + 0x2345 * i) & 0xFFFF, 2);
    for (int i = 0; i < width * height; ++i) {
        uint32_t p = 0xFF000000u;
        for (int plane = 0; plane < 3; ++plane)
            p |= ((((0x1000 * (plane + 1) + 0x2345 * i) & 0xFFFF) * 255 + 32895) >> 16) << (16 - 8 * plane);
        expected.push_back(p);
    }
    const uint32_t plane = uint32_t(width * height * 2);
    const Bytes tiff = MakeTiff({{256, 3, {uint32_t(width)}},
                                 {257, 3, {uint32_t(height)}},
                                 {258, 3, {16, 16, 16}},
                                 {259, 3, {1}},
                                 {262, 3, {2}},
                                 {273, 4, {0, plane, 2 * plane}},
                                 {277, 3, {3}},
                                 {278, 3, {uint32_t(height)}},
                                 {279, 4, {plane, plane, plane}},
                                 {284, 3, {2}}},
                                {273}, data);
    for (int run = 0; run < 2; ++run) {
        CImage image;
        ASSERT_EQ(Load(tiff, image), kNoErr);
        EXPECT_EQ(Pixels32(image), expected);
    }
}

TEST(ImageFilesCodecs, JpegOrientationTurnsThePicture)
{
    // A picture whose left half is black and right half white, stored turned by the
    // EXIF orientation 6 (shown turned a quarter to the right).
    CImage image(32, 16);
    CImNav nav(&image);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 32; ++x)
            nav.Row(y)[x] = x < 16 ? 0xFF000000u : 0xFFFFFFFFu;
    Bytes jpeg = Save(image, u"JPEG");
    Bytes exif = {0xFF, 0xE1, 0,    0,    'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                  0,    1,    0x01, 0x12, 0,   3,   0,   0,   0, 1, 0,   6,   0, 0,  0, 0, 0, 0};
    exif[3] = uint8_t(exif.size() - 2);
    jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
    CImage back;
    ASSERT_EQ(Load(jpeg, back), kNoErr);
    ASSERT_EQ(back.GetWidth(), 16);
    ASSERT_EQ(back.GetHeight(), 32);
    CImNav turned(&back);
    // The left half went to the top.
    EXPECT_LT(uint32_t(turned.Row(2)[8]) & 0xFF, 40u);
    EXPECT_GT(uint32_t(turned.Row(29)[8]) & 0xFF, 215u);
}

namespace {

// A thumbnail decodes a JPEG reduced by the largest of 1/2, 1/4, 1/8 that still covers
// the box; other formats decode whole; an empty box is refused.
TEST(ImageFilesCodecs, ThumbnailsDecodeJpegReducedAndOthersWhole)
{
    CImage8 picture(100, 60);
    {
        CImNav8 nav(&picture);
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 100; ++x)
                nav.Row(y)[x] = uint8_t(x < 50 ? 40 : 220);
    }
    const std::string folder = ::testing::TempDir();
    const struct
    {
        const char16_t* format;
        const char* name;
        int32_t boxW, boxH, w, h;
    } cases[] = {
        {u"JPEG", "thumb.jpg", 20, 10, 25, 15},
        {u"JPEG", "thumb.jpg", 60, 10, 100, 60},
        {u"JPEG", "thumb.jpg", 8, 8, 13, 8},
        {u"PNG", "thumb.png", 20, 10, 100, 60},
    };
    for (const auto& c : cases) {
        const Bytes bytes = Save(picture, c.format);
        const std::string path = folder + c.name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        fCFRef file(fCString(std::u16string(path.begin(), path.end()).c_str()));
        CImage8 thumb;
        ASSERT_EQ(LoadImageThumbnail(file, &thumb, c.boxW, c.boxH), kNoErr) << c.name << " " << c.boxW;
        EXPECT_EQ(thumb.GetWidth(), c.w) << c.name << " " << c.boxW;
        EXPECT_EQ(thumb.GetHeight(), c.h) << c.name << " " << c.boxW;
        // The halves keep their tones.
        CImNav8 nav(&thumb);
        EXPECT_LT(nav.Row(thumb.GetHeight() / 2)[1], 80);
        EXPECT_GT(nav.Row(thumb.GetHeight() / 2)[thumb.GetWidth() - 2], 180);
        EXPECT_EQ(LoadImageThumbnail(file, &thumb, 0, 10), kErrBadParam);
    }
}

} // namespace
