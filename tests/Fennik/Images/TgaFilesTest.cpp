// TGA files read as the format allows them: every kind of picture (colour-mapped,
// true-colour and grey, plain and run-length coded), every pixel and colour-map size,
// the image id, the four origins, with and without the TGA 2.0 footer and its
// extension area. The files are written here from a picture whose expected pixels are
// worked out from what each variant keeps, and loaded from memory and from a file, at
// both depths; files written by ImageMagick are read as its own reader (with their
// orientation applied) reads them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"
#include "tests/Fennik/Images/ImageTestSupport.h"
#include "tests/Fennik/Images/PsdTestSupport.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestStreams.h"
#include "tests/support/TestText.h"

namespace {

constexpr int32_t kWidth = 37;
constexpr int32_t kHeight = 23;
constexpr int kColours = 40;

// One variant of the format.
struct Case
{
    const char* name;
    uint8_t type;       // 1, 2, 3 plain; 9, 10, 11 run-length coded
    uint8_t bits;       // a pixel's bits
    uint8_t alphaBits;  // the descriptor's count of alpha bits
    uint8_t idLength;   // bytes of image id
    bool fromTop;       // rows from the top (else from the bottom)
    bool fromRight;     // pixels from the right
    int footer;         // 0 none, 1 the TGA 2.0 footer, 2 the footer and an extension area
    int attributes = 0; // the extension area's attributes type
    uint8_t mapBits = 0;
    uint16_t mapFirst = 0;
};

uint32_t Colour(int i)
{
    // Colours and alphas that differ in every channel, a few fully transparent.
    const uint32_t v = uint32_t(i) * 2654435761u;
    const uint32_t alpha = i % 9 == 0 ? 0 : i % 4 == 0 ? 255 : (v >> 24) | 1;
    return (v & 0x00FFFFFFu) | alpha << 24;
}

// The picture's colour number at (x, y): runs of five across rows, so that packets
// of both kinds meet row ends.
int ColourAt(int32_t x, int32_t y)
{
    return (x / 5 + y * 3 + (x * y) % 3) % kColours;
}

bool Grey(const Case& c)
{
    return (c.type & 7) == 3;
}

bool Mapped(const Case& c)
{
    return (c.type & 7) == 1;
}

bool AlphaKept(const Case& c)
{
    return c.footer == 2 ? c.attributes == 3 || c.attributes == 4 : c.alphaBits > 0;
}

uint32_t GreyOf(uint32_t p)
{
    const uint32_t g = (p >> 8 & 255) ^ (p & 255);
    return g | g << 8 | g << 16 | (p & 0xFF000000u);
}

// A colour as colourBits bits of the format store it (premultiplied when asked), and
// back as B, G, R, A with what those bits keep.
Bytes StoreColour(uint32_t p, int colourBits, bool premultiplied)
{
    uint32_t b = p & 255, g = p >> 8 & 255, r = p >> 16 & 255;
    const uint32_t a = p >> 24;
    if (premultiplied) {
        b = (b * a + 127) / 255;
        g = (g * a + 127) / 255;
        r = (r * a + 127) / 255;
    }
    switch (colourBits) {
    case 15:
    case 16: {
        const uint32_t word = (a >= 128 ? 0x8000u : 0) | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
        return {uint8_t(word), uint8_t(word >> 8)};
    }
    case 24:
        return {uint8_t(b), uint8_t(g), uint8_t(r)};
    default:
        return {uint8_t(b), uint8_t(g), uint8_t(r), uint8_t(a)};
    }
}

uint32_t KeptColour(uint32_t p, int colourBits, bool alpha, bool premultiplied)
{
    const Bytes s = StoreColour(p, colourBits, premultiplied);
    uint32_t b, g, r, a = 255;
    if (colourBits <= 16) {
        const uint32_t word = s[0] | s[1] << 8;
        const auto five = [](uint32_t v) { return v << 3 | v >> 2; };
        b = five(word & 31), g = five(word >> 5 & 31), r = five(word >> 10 & 31);
        if (alpha && colourBits == 16)
            a = word & 0x8000 ? 255 : 0;
    } else {
        b = s[0], g = s[1], r = s[2];
        if (alpha && colourBits == 32)
            a = s[3];
    }
    if (premultiplied && a != 0 && a != 255) {
        b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
        g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
        r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
    }
    return b | g << 8 | r << 16 | a << 24;
}

// The colour number n as the file stores it (one pixel, or one map entry) and as it
// is expected back.
Bytes Stored(const Case& c, int n)
{
    const bool premultiplied = c.footer == 2 && c.attributes == 4;
    if (Mapped(c)) {
        const uint32_t index = c.mapFirst + uint32_t(n);
        return c.bits == 8 ? Bytes{uint8_t(index)} : Bytes{uint8_t(index), uint8_t(index >> 8)};
    }
    if (Grey(c)) {
        const uint32_t p = GreyOf(Colour(n));
        return c.bits == 8 ? Bytes{uint8_t(p)} : Bytes{uint8_t(p), uint8_t(p >> 24)};
    }
    return StoreColour(Colour(n), c.bits, premultiplied);
}

uint32_t Expected(const Case& c, int n)
{
    const bool alpha = AlphaKept(c);
    const bool premultiplied = c.footer == 2 && c.attributes == 4;
    if (Mapped(c))
        return KeptColour(Colour(n), c.mapBits, alpha, premultiplied);
    if (Grey(c)) {
        const uint32_t p = GreyOf(Colour(n));
        return c.bits == 16 && alpha ? p : p | 0xFF000000u;
    }
    return KeptColour(Colour(n), c.bits, alpha, premultiplied);
}

void PutLE(Bytes& b, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// The file of the case: each row in the order its origin gives, packets running on
// from row to row.
Bytes Write(const Case& c)
{
    Bytes tga;
    tga.push_back(c.idLength);
    tga.push_back(Mapped(c) ? 1 : 0);
    tga.push_back(c.type);
    PutLE(tga, Mapped(c) ? c.mapFirst : 0, 2);
    PutLE(tga, Mapped(c) ? kColours : 0, 2);
    tga.push_back(Mapped(c) ? c.mapBits : 0);
    PutLE(tga, 0, 4); // origin
    PutLE(tga, kWidth, 2);
    PutLE(tga, kHeight, 2);
    tga.push_back(c.bits);
    tga.push_back(uint8_t(c.alphaBits | (c.fromRight ? 0x10 : 0) | (c.fromTop ? 0x20 : 0)));
    for (int i = 0; i < c.idLength; ++i)
        tga.push_back(uint8_t('a' + i % 26));
    const bool premultiplied = c.footer == 2 && c.attributes == 4;
    if (Mapped(c))
        for (int n = 0; n < kColours; ++n)
            PutBytes(tga, StoreColour(Colour(n), c.mapBits, premultiplied));

    std::vector<Bytes> pixels;
    for (int32_t r = 0; r < kHeight; ++r) {
        const int32_t y = c.fromTop ? r : kHeight - 1 - r;
        for (int32_t i = 0; i < kWidth; ++i)
            pixels.push_back(Stored(c, ColourAt(c.fromRight ? kWidth - 1 - i : i, y)));
    }
    if (c.type < 9) {
        for (const Bytes& p : pixels)
            PutBytes(tga, p);
    } else {
        for (size_t at = 0; at < pixels.size();) {
            size_t run = 1;
            while (at + run < pixels.size() && run < 128 && pixels[at + run] == pixels[at])
                ++run;
            if (run > 1) {
                tga.push_back(uint8_t(0x80 | (run - 1)));
                PutBytes(tga, pixels[at]);
                at += run;
                continue;
            }
            size_t raw = 1;
            while (at + raw < pixels.size() && raw < 128 &&
                   (at + raw + 1 >= pixels.size() || pixels[at + raw + 1] != pixels[at + raw]))
                ++raw;
            tga.push_back(uint8_t(raw - 1));
            for (size_t k = 0; k < raw; ++k)
                PutBytes(tga, pixels[at + k]);
            at += raw;
        }
    }
    uint32_t extension = 0;
    if (c.footer == 2) {
        extension = uint32_t(tga.size());
        Bytes area(495, 0);
        area[0] = 495 & 255;
        area[1] = 495 >> 8;
        area[494] = uint8_t(c.attributes);
        PutBytes(tga, area);
    }
    if (c.footer) {
        PutLE(tga, extension, 4);
        PutLE(tga, 0, 4);
        const char signature[] = "TRUEVISION-XFILE.";
        tga.insert(tga.end(), signature, signature + sizeof signature);
    }
    return tga;
}

std::vector<uint32_t> ExpectedPixels(const Case& c)
{
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            out.push_back(Expected(c, ColourAt(x, y)));
    return out;
}

const Case kCases[] = {
    // name, type, bits, alpha bits, id, from top, from right, footer, attributes, map bits, first
    {"true colour 24, as tools write it", 2, 24, 0, 0, false, false, 0},
    {"true colour 24 with an image id", 2, 24, 0, 14, false, false, 0},
    {"true colour 32 with alpha, from the top", 2, 32, 8, 1, true, false, 1},
    {"true colour 32 without alpha bits", 2, 32, 0, 0, false, false, 0},
    {"true colour 32, extension: no alpha", 2, 32, 8, 0, false, false, 2, 0},
    {"true colour 32, extension: alpha", 2, 32, 0, 3, true, false, 2, 3},
    {"true colour 32, extension: premultiplied", 2, 32, 8, 0, false, true, 2, 4},
    {"true colour 16 with an alpha bit", 2, 16, 1, 0, true, true, 0},
    {"true colour 16 without", 2, 16, 0, 0, false, false, 1},
    {"true colour 15", 2, 15, 0, 2, false, false, 0},
    {"run-length 24 with an id", 10, 24, 0, 3, false, false, 0},
    {"run-length 32 from the top right", 10, 32, 8, 0, true, true, 2, 3},
    {"run-length 16 from the bottom right", 10, 16, 1, 0, false, true, 1},
    {"run-length 15", 10, 15, 0, 0, true, false, 0},
    {"mapped, 24-bit map", 1, 8, 0, 0, false, false, 0, 0, 24},
    {"mapped, 32-bit map with alpha", 1, 8, 8, 5, true, false, 1, 0, 32},
    {"mapped, 16-bit map", 1, 8, 1, 0, false, true, 0, 0, 16},
    {"mapped, 15-bit map", 1, 8, 0, 0, true, true, 0, 0, 15},
    {"mapped, 16-bit indices from 300", 1, 16, 0, 0, false, false, 0, 0, 24, 300},
    {"run-length mapped with an id", 9, 8, 0, 7, false, false, 0, 0, 24},
    {"run-length mapped, 16-bit indices", 9, 16, 8, 0, true, false, 2, 3, 32, 1000},
    {"grey", 3, 8, 0, 0, false, false, 0},
    {"grey with alpha", 3, 16, 8, 1, true, false, 1},
    {"run-length grey", 11, 8, 0, 0, true, true, 0},
    {"run-length grey with alpha", 11, 16, 8, 0, false, false, 2, 3},
};

class TgaFilesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.IsMade()); }

    // The file loaded from memory and from a file, at both depths: each as expected.
    void ExpectReads(const Bytes& file, const std::vector<uint32_t>& expected, int32_t width, int32_t height,
                     bool checkTransparentColour = true)
    {
        const std::filesystem::path path = folder / "picture.tga";
        WriteFileBytes(path, file);
        CMemBlock block(uint32_t(file.size()), 0);
        std::memcpy(block.data, file.data(), file.size());
        for (const bool fromFile : {false, true}) {
            SCOPED_TRACE(fromFile ? "from a file" : "from memory");
            CImage image;
            CImage8 grey;
            const fCFRef ref(PathText(path));
            ASSERT_EQ(fromFile ? LoadImage(ref, &image) : LoadImage(&block, &image), kNoErr);
            ASSERT_EQ(fromFile ? LoadImage(ref, &grey) : LoadImage(&block, &grey), kNoErr);
            ASSERT_EQ(image.GetWidth(), width);
            ASSERT_EQ(image.GetHeight(), height);
            const std::vector<uint32_t> got = Pixels32(image);
            const std::vector<uint8_t> greys = Pixels8(grey);
            int wrong = 0;
            for (size_t i = 0; i < got.size(); ++i) {
                const uint32_t want = expected[i];
                const bool same =
                    got[i] == want || (!checkTransparentColour && want >> 24 == 0 && got[i] >> 24 == 0);
                const uint32_t b = want & 255, g = want >> 8 & 255, r = want >> 16 & 255;
                if ((!same || greys[i] != (11 * r + 16 * g + 5 * b) / 32) && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << i % size_t(width) << "," << i / size_t(width) << ": "
                                  << std::hex << got[i] << " (grey " << int(greys[i]) << "), expected "
                                  << want;
            }
            EXPECT_EQ(wrong, 0) << "pixels wrong";
        }
    }

    TempFolder folder;
};

} // namespace

// Every variant reads to its picture, every pixel in its place.
TEST_F(TgaFilesTest, EveryKindSizeAndOriginReadsRight)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ExpectReads(Write(c), ExpectedPixels(c), kWidth, kHeight);
    }
}

// A file cut anywhere before its last pixel is refused, never read as complete; the
// footer and extension area may go, the picture is whole without them.
TEST_F(TgaFilesTest, AFileCutBeforeItsLastPixelIsRefused)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Case bare = c;
        bare.footer = 0;
        const size_t pixelsEnd = Write(bare).size();
        const Bytes whole = Write(c);
        for (size_t size = 0; size < whole.size(); size += size < 40 || size + 40 > pixelsEnd ? 1 : 7) {
            PieceStream stream(whole.data(), size);
            CImage image;
            const error err = LoadImage(&stream, &image);
            if (size < pixelsEnd) {
                ASSERT_NE(err, kNoErr) << "cut at " << size << " of " << whole.size();
            } else if (err == kNoErr && c.attributes != 4) {
                // Without its footer the file is read as one that never had it (whose
                // colours were never premultiplied).
                EXPECT_TRUE(Pixels32(image) == ExpectedPixels(bare)) << "cut at " << size;
            }
        }
    }
}

// An index outside the colour map, and headers the format does not allow, are refused.
TEST_F(TgaFilesTest, DamagedPicturesAreRefused)
{
    const Case mapped = {"mapped", 1, 8, 0, 0, false, false, 1, 0, 24, 10};
    Bytes file = Write(mapped);
    const size_t pixels = 18 + size_t(kColours) * 3;
    for (const uint8_t index : {uint8_t(9), uint8_t(10 + kColours)}) {
        Bytes damaged = file;
        damaged[pixels + 5] = index;
        CMemBlock block(uint32_t(damaged.size()), 0);
        std::memcpy(block.data, damaged.data(), damaged.size());
        CImage image;
        EXPECT_EQ(LoadImage(&block, &image), kErrStreamReadWrite) << int(index);
    }
    // Header bytes: unknown image types, an index of 7 bits, a map without entries,
    // interleaved rows, a side of 0.
    for (const auto& [at, value] :
         std::vector<std::pair<size_t, uint8_t>>{{2, 4}, {2, 32}, {16, 7}, {5, 0}, {17, 0x40}, {12, 0}}) {
        Bytes damaged = file;
        damaged[at] = value;
        if (at == 5)
            damaged[6] = 0;
        CMemBlock block(uint32_t(damaged.size()), 0);
        std::memcpy(block.data, damaged.data(), damaged.size());
        CImage image;
        EXPECT_NE(LoadImage(&block, &image), kNoErr) << "byte " << at << " = " << int(value);
    }
}

// Files written by ImageMagick (plain, run-length coded with an image id, with alpha,
// grey, colour-mapped; rows from the bottom and from the top) read as its own reader
// reads them once their orientation is applied (the PNG beside each).
TEST_F(TgaFilesTest, FilesOfACommonToolReadAsItsReaderShowsThem)
{
    const std::filesystem::path data = std::filesystem::path(VELMORA_TEST_DATA) / "pictures" / "tga";
    int files = 0;
    for (const char* name :
         {"tool_24", "tool_rle_id", "tool_alpha_rle", "tool_grey_rle", "tool_palette", "tool_top"}) {
        SCOPED_TRACE(name);
        CImage reference;
        ASSERT_EQ(LoadImage(fCFRef(PathText(data / (std::string(name) + ".png"))), &reference), kNoErr);
        ExpectReads(ReadFileBytes(data / (std::string(name) + ".tga")), Pixels32(reference),
                    reference.GetWidth(), reference.GetHeight(), false);
        ++files;
    }
    EXPECT_EQ(files, 6);
}

// The format is told by its header and footer: a TGA is identified as one, in the
// file-type lists, and an icon or cursor (whose first bytes a TGA's can match) is not.
TEST_F(TgaFilesTest, TgaIsIdentifiedAndIconsAreNot)
{
    EnsureImageFormatLists();
    for (const Case& c : {kCases[0], kCases[2], kCases[20]}) {
        fCMemFile stream;
        Load(stream, Write(c));
        fCFTypeList::sCustomFileType record;
        const eFileType type = IdentifyImageFile(&stream);
        ASSERT_GT(type, 0) << c.name;
        ASSERT_EQ(fCFTypeList::GetTypeInfo(type, record), kNoErr);
        EXPECT_EQ(Text(record.mMimeType), u"image/x-tga") << c.name;
    }
    CImage small;
    ASSERT_EQ(small.Create(16, 16), kNoErr);
    FillNoise(small, 5);
    for (const char16_t* format : {u"ICO", u"CUR"}) {
        fCMemFile icon;
        sImageSaveSettings settings;
        if (SaveImage(&icon, &small, fCString(format), &settings) != kNoErr)
            continue; // no writer of the format here
        const Bytes bytes = BytesOf(icon);
        fCMemFile stream;
        Load(stream, bytes);
        fCFTypeList::sCustomFileType record;
        const eFileType type = IdentifyImageFile(&stream);
        if (type > 0 && fCFTypeList::GetTypeInfo(type, record) == kNoErr) {
            EXPECT_NE(Text(record.mMimeType), u"image/x-tga");
        }
        CImage image;
        Load(stream, bytes);
        EXPECT_EQ(LoadImage(&stream, &image), kNoErr) << "an icon no longer reads";
    }
}
