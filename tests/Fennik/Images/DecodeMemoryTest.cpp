// What a decode takes against what its codec states. For every format the reader
// takes, a picture is made, written to a file and opened from it at both depths, as
// the program opens pictures; the process's resident growth over the load is
// measured, and in the sanitizer builds the most memory the load held beyond what was
// held before through the allocator's hooks. The bytes the loader compares with the
// memory free (the picture and the codec's working bytes) must cover both. The table
// is printed. A file as large as its pixels is refused from its header.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"
#include "platform/ImageCodecs.h"
#include "platform/ImageFormats.h"
#include "tests/Fennik/Images/PsdTestSupport.h"
#include "tests/support/FakeMemoryFree.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestStreams.h"

// AddressSanitizer's allocator calls hooks for every allocation of every library;
// ThreadSanitizer's misses some of OpenJPEG's, so a peak there reads low.
#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_MEASURE_BY_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_MEASURE_BY_HOOKS 1
#endif
#endif

#ifdef VELMORA_MEASURE_BY_HOOKS
// The sanitizer's allocator interface (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void*);
#endif

namespace {

constexpr int32_t kWidth = 1536;
constexpr int32_t kHeight = 1024;

// ---- measuring ----------------------------------------------------------------------

#ifdef VELMORA_MEASURE_BY_HOOKS
std::atomic<bool> gMeasuring{false};
std::atomic<int64_t> gLive{0};
std::atomic<int64_t> gPeak{0};

void OnAllocate(const volatile void*, size_t size)
{
    if (!gMeasuring.load(std::memory_order_relaxed))
        return;
    const int64_t now = gLive.fetch_add(int64_t(size)) + int64_t(size);
    int64_t peak = gPeak.load();
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
}

void OnFree(const volatile void* pointer)
{
    if (gMeasuring.load(std::memory_order_relaxed))
        gLive.fetch_sub(int64_t(__sanitizer_get_allocated_size(pointer)));
}

// The most bytes held at once while work runs, beyond those held before it.
int64_t PeakGain(const std::function<void()>& work)
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnAllocate, OnFree) != 0;
    if (!installed)
        return -1;
    gLive = 0;
    gPeak = 0;
    gMeasuring = true;
    work();
    gMeasuring = false;
    return gPeak.load();
}
#else
// Without a sanitizer's hooks nothing here sees every allocation of the libraries.
int64_t PeakGain(const std::function<void()>& work)
{
    work();
    return -1;
}
#endif

// ---- pictures -----------------------------------------------------------------------

// A smooth picture with a fine pattern, so that no codec stores it as nothing.
std::vector<uint32_t> Picture(int32_t width, int32_t height)
{
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            pixels[size_t(y) * size_t(width) + size_t(x)] = 0xFF000000u | uint32_t((x * 255 / width) << 16) |
                                                            uint32_t((y * 255 / height) << 8) |
                                                            uint32_t(((x ^ y) & 7) * 32);
    return pixels;
}

void PutLE16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// An uncompressed true-colour TGA 2.0, top row first.
Bytes MakeTga(int32_t width, int32_t height)
{
    // An image id of one byte, so that the file does not begin as an icon does.
    Bytes tga = {1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    PutLE16(tga, uint32_t(width));
    PutLE16(tga, uint32_t(height));
    tga.push_back(32);
    tga.push_back(0x28); // 8 alpha bits, top-left origin
    tga.push_back('V');
    for (uint32_t pixel : Picture(width, height))
        for (int k = 0; k < 4; ++k)
            tga.push_back(uint8_t(pixel >> (8 * k)));
    // The footer of TGA 2.0.
    tga.insert(tga.end(), 8, 0);
    const char signature[] = "TRUEVISION-XFILE.";
    tga.insert(tga.end(), signature, signature + sizeof signature);
    return tga;
}

// A GIF of 256 greys whose LZW data holds only literal codes of 9 bits, a clear code
// before the table would grow.
Bytes MakeGif(int32_t width, int32_t height)
{
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
    PutLE16(gif, uint32_t(width));
    PutLE16(gif, uint32_t(height));
    gif.insert(gif.end(), {0xF7, 0, 0});
    for (int i = 0; i < 256; ++i)
        gif.insert(gif.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
    gif.push_back(0x2C);
    PutLE16(gif, 0);
    PutLE16(gif, 0);
    PutLE16(gif, uint32_t(width));
    PutLE16(gif, uint32_t(height));
    gif.push_back(0);
    gif.push_back(8);
    Bytes data;
    uint32_t bits = 0, count = 0;
    const auto put = [&](uint32_t code) {
        bits |= code << count;
        count += 9;
        while (count >= 8) {
            data.push_back(uint8_t(bits));
            bits >>= 8;
            count -= 8;
        }
    };
    const std::vector<uint32_t> pixels = Picture(width, height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (i % 250 == 0)
            put(256);
        put(pixels[i] >> 8 & 0xFF);
    }
    put(257);
    if (count)
        data.push_back(uint8_t(bits));
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = std::min<size_t>(255, data.size() - at);
        gif.push_back(uint8_t(n));
        gif.insert(gif.end(), data.begin() + ptrdiff_t(at), data.begin() + ptrdiff_t(at + n));
    }
    gif.push_back(0);
    gif.push_back(0x3B);
    return gif;
}

void Chunk(Bytes& out, const char* type, const Bytes& data)
{
    PutBE32(out, uint32_t(data.size()));
    Bytes body(type, type + 4);
    PutBytes(body, data);
    PutBytes(out, body);
    PutBE32(out, Crc32(body.data(), body.size()));
}

// An MNG of one frame: the chunks of a PNG inside the MNG's header and end.
Bytes MakeMng(const Bytes& png)
{
    Bytes mng = {0x8A, 'M', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header;
    PutBE32(header, GetBE32(png, 16)); // width
    PutBE32(header, GetBE32(png, 20)); // height
    for (uint32_t v : {1u, 1u, 1u, 0u, 1u})
        PutBE32(header, v); // ticks, layers, frames, play time, profile (simple)
    Chunk(mng, "MHDR", header);
    mng.insert(mng.end(), png.begin() + 8, png.end());
    Chunk(mng, "MEND", {});
    return mng;
}

Bytes Encode(const std::string& codec, int32_t width, int32_t height)
{
    const std::vector<uint32_t> pixels = Picture(width, height);
    std::vector<uint8_t> out;
    platform::ImageEncodeSettings settings;
    if (!platform::EncodeImage(pixels.data(), width, height, width * 4, 32, false, codec, settings, out))
        out.clear();
    return out;
}

Bytes Photoshop(int32_t width, int32_t height)
{
    CImage image;
    if (image.Create(width, height))
        return {};
    {
        CImNav nav(&image);
        const std::vector<uint32_t> pixels = Picture(width, height);
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(nav.Row(y), pixels.data() + size_t(y) * size_t(width), size_t(width) * 4);
    }
    fCMemFile stream;
    sImageSaveSettings settings;
    if (SaveImage(&stream, &image, fCString(u"PSD"), &settings))
        return {};
    return BytesOf(stream);
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Row
{
    std::string name;
    Bytes file;
};

// One picture for every format the reader takes: made by the platform's writer where
// it has one, else put together here (GIF, TGA and MNG have no writer); a progressive
// JPEG beside the writer's baseline one, and a Photoshop document.
std::vector<Row> Pictures()
{
    std::vector<Row> rows;
    for (const platform::ImageImporter& importer : platform::ListImageFormats().importers) {
        const platform::ImageImportEntry& entry = importer.entries.at(0);
        const std::string mime(entry.mimeType.begin(), entry.mimeType.end());
        const std::string codec = platform::ImageWriterForMimeType(entry.mimeType);
        Bytes file;
        if (mime == "image/gif")
            file = MakeGif(kWidth, kHeight);
        else if (mime == "image/x-tga")
            file = MakeTga(kWidth, kHeight);
        else if (mime == "image/x-mng")
            file = MakeMng(Encode("png", kWidth, kHeight));
        else if (!codec.empty())
            file = Encode(codec, kWidth, kHeight);
        // Icons are at most 256 pixels a side, and Qt tells a WBMP by its header only
        // when its sides fit in a byte each.
        platform::ImageDecoder decoder;
        if (!codec.empty() && (file.empty() || !decoder.Open(file.data(), file.size())))
            file = Encode(codec, 120, 120);
        EXPECT_FALSE(file.empty()) << "no picture of the format " << mime;
        rows.push_back({mime, file});
    }
    rows.push_back({"image/jpeg (progressive)",
                    ReadFile(std::string(VELMORA_TEST_DATA) + "/pictures/progressive_1024.jpg")});
    rows.push_back({"Photoshop", Photoshop(kWidth, kHeight)});
    return rows;
}

struct Measured
{
    error loaded = kErrGeneric;
    int32_t width = 0, height = 0;
    int64_t stated = 0;   // the bytes the loader compared with the memory free
    int64_t peak = -1;    // the most the load held beyond what was held before
    int64_t resident = 0; // how far the process's resident size rose
};

// The load of the file from disk, as the program opens a picture.
template <typename Image>
Measured Measure(const std::filesystem::path& file)
{
    Measured m;
    sImageLoadBounds bounds;
    const fCFRef path(PathText(file));
    const auto load = [&] {
        Image image;
        m.loaded = LoadImage(path, &image, nullptr, bounds);
    };
    m.peak = PeakGain([&] { m.resident = ResidentGrowthKB(load) * 1024; });
    m.width = bounds.width;
    m.height = bounds.height;
    m.stated = bounds.needBytes;
    return m;
}

// ---- files as large as their pixels -------------------------------------------------

constexpr uint32_t kSide = 20000;

void PutLE(Bytes& b, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// The first bytes of a file of each format that declares kSide x kSide pixels; the
// rest of each file, up to the size of its pixels, reads as zeros. Qt's GIF reader
// looks through the whole file for its frames before it tells the size (holding none
// of it).
struct Head
{
    std::string format;
    Bytes bytes;
    bool headerOnly = true;
};

std::vector<Head> HugeHeads()
{
    std::vector<Head> heads;
    Bytes bmp = {'B', 'M'};
    const uint32_t row = (kSide * 3 + 3) / 4 * 4;
    for (const uint32_t v : {54 + row * kSide, 0u, 54u, 40u, kSide, kSide})
        PutLE(bmp, v, 4);
    PutLE(bmp, 1, 2);
    PutLE(bmp, 24, 2);
    for (const uint32_t v : {0u, row * kSide, 2835u, 2835u, 0u, 0u})
        PutLE(bmp, v, 4);
    heads.push_back({"BMP", bmp});

    Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    PutLE(tga, kSide, 2);
    PutLE(tga, kSide, 2);
    tga.insert(tga.end(), {24, 0});
    heads.push_back({"TGA", tga});

    // PNG: the header chunk, then the first data chunk's length and type.
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    PutBE32(ihdr, kSide);
    PutBE32(ihdr, kSide);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    Chunk(png, "IHDR", ihdr);
    PutBE32(png, 0x7FFFFFFF);
    png.insert(png.end(), {'I', 'D', 'A', 'T'});
    heads.push_back({"PNG", png});

    // JPEG: a small file's header up to its scan, its frame set to the size.
    Bytes jpeg = Encode("jpeg", 16, 16);
    for (size_t i = 2; i + 9 < jpeg.size(); i += 2 + (jpeg[i + 2] << 8 | jpeg[i + 3])) {
        if (jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = jpeg[i + 7] = uint8_t(kSide >> 8);
            jpeg[i + 6] = jpeg[i + 8] = uint8_t(kSide & 255);
        }
        if (jpeg[i + 1] == 0xDA) {
            jpeg.resize(i + 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]));
            break;
        }
    }
    heads.push_back({"JPEG", jpeg});

    // TIFF: one strip of uncompressed RGB, its directory first.
    Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const uint16_t tags[][2] = {{256, 4}, {257, 4}, {258, 3}, {259, 3}, {262, 3},
                                {273, 4}, {277, 3}, {278, 4}, {279, 4}};
    const uint32_t values[] = {kSide, kSide, 8, 1, 2, 4096, 3, kSide, kSide * kSide * 3};
    PutLE(tiff, 9, 2);
    for (size_t i = 0; i < 9; ++i) {
        PutLE(tiff, tags[i][0], 2);
        PutLE(tiff, tags[i][1], 2);
        PutLE(tiff, 1, 4);
        PutLE(tiff, values[i], 4);
    }
    PutLE(tiff, 0, 4);
    heads.push_back({"TIFF", tiff});

    // A JPEG 2000 code stream: its main header (size, coding style of 5 levels,
    // reversible quantisation) and the first tile-part's header.
    Bytes j2k = {0xFF, 0x4F, 0xFF, 0x51};
    PutBE16(j2k, 47);
    PutBE16(j2k, 0);
    for (const uint32_t v : {kSide, kSide, 0u, 0u, kSide, kSide, 0u, 0u})
        PutBE32(j2k, v);
    PutBE16(j2k, 3);
    for (int c = 0; c < 3; ++c)
        j2k.insert(j2k.end(), {7, 1, 1});
    j2k.insert(j2k.end(), {0xFF, 0x52, 0, 12, 0, 0, 0, 1, 0, 5, 4, 4, 0, 1});
    j2k.insert(j2k.end(), {0xFF, 0x5C, 0, 19, 0x40});
    j2k.insert(j2k.end(), 16, 0x48);
    j2k.insert(j2k.end(), {0xFF, 0x90, 0, 10, 0, 0, 0, 0, 0, 0, 0, 1});
    heads.push_back({"JPEG 2000", j2k});

    Bytes psd = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3};
    PutBE32(psd, kSide);
    PutBE32(psd, kSide);
    psd.insert(psd.end(), {0, 8, 0, 3});
    psd.insert(psd.end(), 12, 0);
    psd.insert(psd.end(), {0, 0});
    heads.push_back({"Photoshop", psd});

    const std::string ppm = "P6\n" + std::to_string(kSide) + " " + std::to_string(kSide) + "\n255\n";
    heads.push_back({"PPM", Bytes(ppm.begin(), ppm.end())});

    Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
    PutLE(gif, kSide, 2);
    PutLE(gif, kSide, 2);
    gif.insert(gif.end(), {0, 0, 0, 0x2C, 0, 0, 0, 0});
    PutLE(gif, kSide, 2);
    PutLE(gif, kSide, 2);
    gif.insert(gif.end(), {0, 8});
    heads.push_back({"GIF", gif, false});

    // WebP: the extended header gives the canvas's size.
    Bytes webp = {'R', 'I', 'F', 'F'};
    PutLE(webp, 0xFFFFFFF0u, 4);
    webp.insert(webp.end(), {'W', 'E', 'B', 'P', 'V', 'P', '8', 'X'});
    PutLE(webp, 10, 4);
    PutLE(webp, 0, 4);
    PutLE(webp, kSide - 1, 3);
    PutLE(webp, kSide - 1, 3);
    heads.push_back({"WebP", webp});
    return heads;
}

// A file as large as its pixels (1.2 GB) is refused by its size, with only its first
// bytes read (OpenJPEG reads ahead a megabyte): never held whole for a picture that
// cannot fit in the 512 MB free.
TEST(DecodeMemory, AFileAsLargeAsItsPixelsIsRefusedFromItsHeader)
{
    FakeMemoryFree memory;
    memory.Set(int64_t(512) << 10);
    const int64_t length = int64_t(kSide) * kSide * 3 + 4096;
    for (const Head& head : HugeHeads()) {
        SCOPED_TRACE(head.format);
        for (const int depth : {32, 8}) {
            PieceStream stream(head.bytes.data(), head.bytes.size(), length);
            CImage image;
            CImage8 grey;
            const error err = depth == 32 ? LoadImage(&stream, &image) : LoadImage(&stream, &grey);
            EXPECT_EQ(err, kErrOutOfMemory) << depth << " bits";
            EXPECT_LE(stream.LargestRead(), int64_t(1) << 20) << depth << " bits";
            if (head.headerOnly)
                EXPECT_LT(stream.BytesRead(), int64_t(4) << 20) << "the file was read far beyond its header";
        }
    }
}

TEST(DecodeMemory, EveryFormatTakesNoMoreThanItsCodecStates)
{
    const std::vector<Row> rows = Pictures();
    // Qt's formats, JPEG 2000 and the two JPEGs, PNG, TIFF and Photoshop at least.
    EXPECT_GE(rows.size(), 10u);
    TempFolder folder;
    std::printf("%-26s %11s | %8s %8s %8s %6s | %8s %8s %8s %6s\n", "format", "size", "32: need", "held",
                "resident", "B/px", "8: need", "held", "resident", "B/px");
    for (const Row& row : rows) {
        if (row.file.empty())
            continue;
        const std::filesystem::path file = folder / "picture";
        WriteFileBytes(file, row.file);
        const Measured m32 = Measure<CImage>(file);
        const Measured m8 = Measure<CImage8>(file);
        const double pixels = double(m32.width) * m32.height;
        std::printf("%-26s %5d x %-5d| %7.1fM %7.1fM %7.1fM %6.2f | %7.1fM %7.1fM %7.1fM %6.2f\n",
                    row.name.c_str(), m32.width, m32.height, m32.stated / 1048576.0, m32.peak / 1048576.0,
                    m32.resident / 1048576.0, m32.resident / pixels, m8.stated / 1048576.0,
                    m8.peak / 1048576.0, m8.resident / 1048576.0, m8.resident / pixels);
        for (const Measured* m : {&m32, &m8}) {
            const int depth = m == &m32 ? 32 : 8;
            ASSERT_EQ(m->loaded, kNoErr) << row.name << " at depth " << depth;
            EXPECT_LE(m->resident, ResidentAllowance(m->stated))
                << row.name << " at depth " << depth << " grows more than it states";
#ifdef VELMORA_MEASURE_BY_HOOKS
            ASSERT_GE(m->peak, 0) << "the peak could not be measured";
            EXPECT_LE(m->peak, m->stated)
                << row.name << " at depth " << depth << " takes more than it states";
#endif
            // Nor is the statement so far above the use that it refuses pictures that fit.
            EXPECT_LE(m->stated, 2 * std::max(m->peak, m->resident) + (int64_t(12) << 20))
                << row.name << " at depth " << depth;
        }
    }
}

} // namespace
