/*
 * Tests fCPsdIO from both ends: pictures are written to a memory stream and read back, and
 * documents built field by field are read or refused. Parse and Resources find their way through
 * written bytes without the reader, so that a mistake shared by writer and reader still shows. The
 * hand-made documents start from PsdDoc, whose defaults describe one 8-bit RGB pixel, and a test
 * changes just the fields it is about. The allocation hooks and the pixel limit reach beyond a
 * single call, so the hooks are kept in narrow scopes and the limit is put back at the end of its
 * test.
 */
#include "Fennik/Images/fCPsdIO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Fennik/Core/fErrors.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"
#include "tests/Fennik/Images/ImageTestSupport.h"
#include "tests/Fennik/Images/PsdTestSupport.h"

namespace {

// Each call has its own stream and its own fCPsdIO, so no reader state passes from one document to
// the next. The image belongs to the caller and is often reused, so a read has to replace whatever
// size and pixels it had before.
error ReadPsd(const Bytes& bytes, CImageBase& image)
{
    fCMemFile stream;
    Load(stream, bytes);
    fCPsdIO psd;
    return psd.Read(&stream, &image);
}

// The bytes are returned whatever err says. The refusal tests depend on this: an empty result
// shows that Write put nothing into the stream before it gave up.
Bytes WritePsd(CImageBase& image, error& err, const sPsdResolution* resolution = nullptr)
{
    fCMemFile stream;
    fCPsdIO psd;
    err = psd.Write(&stream, &image, resolution);
    return BytesOf(stream);
}

// The sections of a written document.
struct Layout
{
    uint32_t channels = 0;
    size_t resourcesAt = 0; // first resource block
    size_t resourcesEnd = 0;
    size_t layerAndMaskAt = 0; // its length field
    uint32_t layerAndMaskLength = 0;
    size_t mergedAt = 0; // the compression field
};

// The header takes 26 bytes, with the channel count at 12, after the signature (4), the version
// (2) and six zero bytes. Then come three sections, each a 32-bit length and its content: colour
// mode data, resources, layers. With no colour mode data and R bytes of resources, resourcesAt is
// 34, layerAndMaskAt is 34 + R, and an empty layer section puts mergedAt at 38 + R.
Layout Parse(const Bytes& b)
{
    Layout l;
    l.channels = GetBE16(b, 12);
    size_t at = 26;
    at += 4 + GetBE32(b, at);
    l.resourcesAt = at + 4;
    l.resourcesEnd = l.resourcesAt + GetBE32(b, at);
    at = l.resourcesEnd;
    l.layerAndMaskAt = at;
    l.layerAndMaskLength = GetBE32(b, at);
    l.mergedAt = at + 4 + l.layerAndMaskLength;
    return l;
}

struct Resource
{
    uint32_t id;
    uint32_t length;
    size_t dataAt;
};

// A block is a signature (4), an id (2), a name (2 when empty), a length (4) and the data. The
// fixed offsets hold for empty names only, and the step to the next block adds no padding, so
// lengths must be even. Use it on the writer's output, not on the blocks with names or odd data
// that a test builds by hand.
std::vector<Resource> Resources(const Bytes& b, const Layout& l)
{
    std::vector<Resource> list;
    for (size_t at = l.resourcesAt; at < l.resourcesEnd;) {
        // ASSERT_EQ would not compile in a function that returns a value, so a wrong signature is
        // reported and the walk goes on.
        EXPECT_EQ(GetBE32(b, at), 0x3842494Du);
        Resource r{GetBE16(b, at + 4), GetBE32(b, at + 8), at + 12};
        list.push_back(r);
        at = r.dataAt + r.length;
    }
    return list;
}

} // namespace

// ---- writing and reading back ---------------------------------------------------------

TEST(PsdIO, WrittenDocumentsReadBack)
{
    struct Case
    {
        int32_t width, height;
        int32_t kind; // 0 opaque colour, 1 colour with every alpha, 2 grey
    };
    const Case cases[] = {{1, 1, 0},   {1, 1, 1},   {1, 1, 2},   {37, 5, 1},
                          {300, 3, 0}, {300, 3, 1}, {64, 64, 2}, {5, 300, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " kind " << c.kind);
        error err = 0;
        if (c.kind == 2) {
            CImage8 image(c.width, c.height);
            FillPatchy(image, uint32_t(c.width * 7 + c.height));
            const Bytes bytes = WritePsd(image, err);
            ASSERT_EQ(err, kNoErr);
            EXPECT_EQ(GetBE16(bytes, 24), 1u); // greyscale
            // The target starts with nine pixels, a count no grey case has, so the comparison
            // passes only if reading gives the image the document's own size.
            CImage8 back(3, 3);
            ASSERT_EQ(ReadPsd(bytes, back), kNoErr);
            EXPECT_EQ(Pixels8(back), Pixels8(image));
            continue;
        }
        CImage image(c.width, c.height);
        FillPatchy(image, uint32_t(c.width * 13 + c.height));
        if (c.kind == 0) {
            CImNav(&image).SetAlpha(255);
        } else {
            // Every alpha value somewhere, with colour behind alpha 0 too.
            CImNav nav(&image);
            // 37 is odd, so a * 37 % 256 takes all 256 values before it repeats: 0, 37, 74, ...
            // 222, 3. A picture needs 256 pixels to see them all; 37 x 5 gets 185 different ones,
            // and 1 x 1 only alpha 0.
            uint32_t a = 0;
            for (int32_t y = 0; y < nav.mHeight; ++y)
                for (int32_t x = 0; x < nav.mWidth; ++x, ++a)
                    nav.Row(y)[x] = (uint32_t(nav.Row(y)[x]) & 0x00FFFFFFu) | ((a * 37u % 256u) << 24);
        }
        const Bytes bytes = WritePsd(image, err);
        ASSERT_EQ(err, kNoErr);
        CImage back;
        ASSERT_EQ(ReadPsd(bytes, back), kNoErr);
        // Opaque and clear pixels come back exactly; partial alpha within the rounding
        // of the merged picture's blend with white.
        const std::vector<uint32_t> got = Pixels32(back), want = Pixels32(image);
        // Stops the test before the loop could index past the end of want.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_TRUE(SameWithinMatte(got[i], want[i]))
                << i << ": " << std::hex << got[i] << " " << want[i];
    }
}

TEST(PsdIO, MergedPictureIsMattedWithWhiteAndTheLayerStaysStraight)
{
    // One row: alpha 0, 1, 128, 254 and 255, each over the colour 0x20, 0x80, 0xE0.
    const uint32_t alphas[5] = {0, 1, 128, 254, 255};
    // The three channels stay different in every pixel, and adding x never carries from one byte
    // into the next, so channel c of pixel x is simply colour[c] + x in the checks below.
    CImage image(5, 1);
    CImNav nav(&image);
    for (int32_t x = 0; x < 5; ++x)
        nav.Row(0)[x] = alphas[x] << 24 | (0x2080E0u + uint32_t(x) * 0x010101u);
    error err = 0;
    const Bytes bytes = WritePsd(image, err);
    ASSERT_EQ(err, kNoErr);
    const Layout l = Parse(bytes);
    ASSERT_EQ(GetBE16(bytes, l.mergedAt), 0u); // raw: coding does not pay for one row
    // After the two-byte compression field the picture is stored plane by plane, five bytes for
    // each channel. Red of pixel 2 is 34 under alpha 128 and is stored as (34 * 128 + 255 * 127 +
    // 127) / 255 = 144. Under alpha 0 the colour is expected unblended, not as white.
    const size_t merged = l.mergedAt + 2;
    const uint32_t colour[3] = {0x20, 0x80, 0xE0};
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(bytes[merged + size_t(c) * 5 + size_t(x)],
                      MatteWithWhite(colour[c] + uint32_t(x), alphas[x]))
                << "channel " << c << " pixel " << x;
    // The layer's red channel (after transparency) holds the colour as it is.
    const Bytes straight = {0x20, 0x21, 0x22, 0x23, 0x24};
    // The range ends at mergedAt, so the merged picture cannot supply the match, and std::search
    // answers that end when it finds nothing. The five values differ, so they lie side by side
    // whether the row is raw or coded as one literal run.
    EXPECT_NE(std::search(bytes.begin() + ptrdiff_t(l.layerAndMaskAt), bytes.begin() + ptrdiff_t(l.mergedAt),
                          straight.begin(), straight.end()),
              bytes.begin() + ptrdiff_t(l.mergedAt));

    // Reading takes the blend off again.
    CImage back;
    ASSERT_EQ(ReadPsd(bytes, back), kNoErr);
    // The tolerance depends on alpha: 255 / 2 + 1 = 128 for pixel 1, where the blend leaves almost
    // nothing of the colour, but 1 for alphas 128 and 254, and 0 at both ends.
    const std::vector<uint32_t> got = Pixels32(back), want = Pixels32(image);
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(SameWithinMatte(got[i], want[i])) << i << ": " << std::hex << got[i] << " " << want[i];
    EXPECT_EQ(got[0], want[0]);
    EXPECT_EQ(got[4], want[4]);
}

TEST(PsdIO, DocumentsWithoutARealMergedPictureAreRefused)
{
    // The version information resource: version, "has real merged data", then two
    // Unicode strings and a file version, which the reader does not need.
    const auto versionInfo = [](uint8_t hasMerged) {
        Bytes data;
        PutBE32(data, 1);
        data.push_back(hasMerged);
        PutBE32(data, 0);
        PutBE32(data, 0);
        PutBE32(data, 1);
        Bytes block;
        PutBE32(block, 0x3842494D);
        PutBE16(block, 1057);
        PutBE16(block, 0); // an empty name, padded
        PutBE32(block, uint32_t(data.size()));
        PutBytes(block, data);
        // The data is 4 + 1 + 4 + 4 + 4 = 17 bytes. The length field says 17, and the zero that
        // makes the block even is not counted in it.
        if (data.size() & 1)
            block.push_back(0);
        return block;
    };
    Bytes other; // a resource before it, with a name of odd length and odd data
    PutBE32(other, 0x3842494D);
    PutBE16(other, 1034);
    other.insert(other.end(), {1, 'n'});
    // The length 1 counts the data alone; the second zero below is padding. A reader that did not
    // skip it would look for the version block's signature one byte too early.
    PutBE32(other, 1);
    other.insert(other.end(), {0, 0});

    struct Case
    {
        uint8_t hasMerged;
        error expected;
    };
    // The two documents differ in the flag byte alone, so it decides between refusal and success,
    // for colour and grey targets alike.
    for (const Case c : {Case{0, kErrNotImplemented}, Case{1, kNoErr}}) {
        PsdDoc doc;
        doc.resources = other;
        PutBytes(doc.resources, versionInfo(c.hasMerged));
        doc.data = {255, 255, 255};
        CImage image;
        EXPECT_EQ(ReadPsd(doc.Build(), image), c.expected) << int(c.hasMerged);
        CImage8 grey;
        EXPECT_EQ(ReadPsd(doc.Build(), grey), c.expected) << int(c.hasMerged);
    }
}

TEST(PsdIO, OpaqueImageHasThreeChannelsAndAnEmptyLayerSection)
{
    CImage image(20, 10);
    CImNav(&image).Fill(CPixel(0xFF336699u));
    error err = 0;
    const Bytes bytes = WritePsd(image, err);
    ASSERT_EQ(err, kNoErr);
    const Layout l = Parse(bytes);
    EXPECT_EQ(l.channels, 3u);
    EXPECT_EQ(l.layerAndMaskLength, 0u);
    EXPECT_EQ(GetBE16(bytes, 22), 8u); // depth
}

// The picture of the opaque test with one pixel a single step below 255. That is enough to make
// the writer keep alpha, so its test for opacity has to look at every pixel.
TEST(PsdIO, OnePixelOfAlpha254AddsTransparencyAndTheLayerBackground)
{
    CImage image(20, 10);
    CImNav nav(&image);
    nav.Fill(CPixel(0xFF336699u));
    nav.Row(4)[7] = CPixel(0xFE336699u);
    error err = 0;
    const Bytes bytes = WritePsd(image, err);
    ASSERT_EQ(err, kNoErr);
    const Layout l = Parse(bytes);
    EXPECT_EQ(l.channels, 4u);
    ASSERT_GT(l.layerAndMaskLength, 0u);
    // Skips the section's own length. The layer information length comes next and the layer count
    // four bytes later; the reader takes a negative count as a sign that the fourth channel is
    // transparency.
    const size_t info = l.layerAndMaskAt + 4;
    EXPECT_EQ(GetBE32(bytes, info) % 2, 0u);      // an even layer information length
    EXPECT_EQ(GetBE16(bytes, info + 4), 0xFFFFu); // layer count -1
    const std::string all(bytes.begin(), bytes.end());
    // The name is stored behind its length, 11 for ten letters and a space. The literal is split
    // because B, a and c are hexadecimal digits and would otherwise be read as part of the \x
    // escape.
    EXPECT_NE(all.find(std::string("\x0B") + "Background "), std::string::npos);
}

TEST(PsdIO, ImageResourcesCarryResolutionLightingFlagAndThumbnail)
{
    struct Case
    {
        int32_t width, height, thumbWidth, thumbHeight;
    };
    // The longer side of the thumbnail becomes 112, for small pictures too, and the other follows
    // in proportion: 50 * 112 / 200 = 28. For 1 x 2000 the proportion gives less than one pixel,
    // and the width is held at 1.
    const Case cases[] = {{50, 200, 28, 112}, {10, 10, 112, 112}, {1, 2000, 1, 112}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        CImage image(c.width, c.height);
        FillNoise(image, 3);
        sPsdResolution resolution;
        resolution.hRes = 300 << 16;
        resolution.vRes = 150 << 16;
        error err = 0;
        const Bytes bytes = WritePsd(image, err, &resolution);
        ASSERT_EQ(err, kNoErr);
        const Layout l = Parse(bytes);
        const std::vector<Resource> list = Resources(bytes, l);
        // The checks below address the blocks by position, so their order is part of what is
        // tested, and the count has to be right before list[3] is touched.
        ASSERT_EQ(list.size(), 4u);
        EXPECT_EQ(list[0].id, 1005u);
        EXPECT_EQ(list[0].length, 16u);
        EXPECT_EQ(GetBE32(bytes, list[0].dataAt), 300u << 16);
        EXPECT_EQ(GetBE16(bytes, list[0].dataAt + 4), 1u);
        EXPECT_EQ(GetBE16(bytes, list[0].dataAt + 6), 5u);
        EXPECT_EQ(GetBE32(bytes, list[0].dataAt + 8), 150u << 16);
        EXPECT_EQ(list[1].id, 1037u);
        EXPECT_EQ(list[1].length, 4u);
        EXPECT_EQ(GetBE32(bytes, list[1].dataAt), 30u);
        EXPECT_EQ(list[2].id, 1034u);
        EXPECT_EQ(list[2].length, 2u);
        EXPECT_EQ(list[3].id, 1036u);
        EXPECT_EQ(list[3].length % 2, 0u);

        const size_t t = list[3].dataAt;
        EXPECT_EQ(GetBE32(bytes, t), 1u);
        EXPECT_EQ(GetBE32(bytes, t + 4), uint32_t(c.thumbWidth));
        EXPECT_EQ(GetBE32(bytes, t + 8), uint32_t(c.thumbHeight));
        // Bytes in a row of 24-bit pixels, rounded up to a multiple of four: a width of 28 gives
        // 703 / 32 * 4 = 84, and a width of 1 gives 55 / 32 * 4 = 4.
        const uint32_t rowBytes = (24u * uint32_t(c.thumbWidth) + 31u) / 32u * 4u;
        EXPECT_EQ(GetBE32(bytes, t + 12), rowBytes);
        EXPECT_EQ(GetBE32(bytes, t + 16), rowBytes * uint32_t(c.thumbHeight));
        const uint32_t jpegSize = GetBE32(bytes, t + 20);
        EXPECT_EQ(GetBE16(bytes, t + 24), 24u);
        EXPECT_EQ(GetBE16(bytes, t + 26), 1u);
        // The JPEG follows 28 bytes of thumbnail fields. The block's length is even while the
        // JPEG's size may be odd, so the two need not be equal, but the copy below must stay
        // inside the block.
        EXPECT_LE(28 + jpegSize, list[3].length);
        // The thumbnail is a JPEG of that size.
        CMemBlock jpeg(jpegSize);
        std::memcpy(jpeg.data, bytes.data() + t + 28, jpegSize);
        EXPECT_EQ(jpeg.data[0], 0xFF);
        EXPECT_EQ(jpeg.data[1], 0xD8);
        CImage thumbnail;
        ASSERT_EQ(LoadImage(&jpeg, &thumbnail), kNoErr);
        EXPECT_EQ(thumbnail.GetWidth(), c.thumbWidth);
        EXPECT_EQ(thumbnail.GetHeight(), c.thumbHeight);
    }
}

TEST(PsdIO, MergedDataIsRawWhenCodingDoesNotPay)
{
    CImage8 image(1, 1);
    error err = 0;
    const Bytes one = WritePsd(image, err);
    ASSERT_EQ(err, kNoErr);
    // Coding this one sample would take a two-byte row count and a two-byte run in place of a
    // single raw byte.
    EXPECT_EQ(GetBE16(one, Parse(one).mergedAt), 0u);
    EXPECT_EQ(one.size(), Parse(one).mergedAt + 2 + 1);

    CImage8 flat(100, 100);
    const Bytes coded = WritePsd(flat, err);
    ASSERT_EQ(err, kNoErr);
    EXPECT_EQ(GetBE16(coded, Parse(coded).mergedAt), 1u);
}

TEST(PsdIO, WriterRefusesWhatTheFormatCannotHold)
{
    error err = 0;
    CImage wide(kPsdMaxSide + 1, 1);
    EXPECT_TRUE(WritePsd(wide, err).empty());
    EXPECT_EQ(err, kErrBadParam);
    CImage8 tall(1, kPsdMaxSide + 1);
    EXPECT_TRUE(WritePsd(tall, err).empty());
    EXPECT_EQ(err, kErrBadParam);

    CImage16 deep(4, 4);
    EXPECT_TRUE(WritePsd(deep, err).empty());
    EXPECT_EQ(err, kErrBadParam);

    // An image without pixels is no error: Write answers kNoErr and still leaves the stream empty,
    // so a caller cannot tell from the error alone that a document was made.
    CImage empty;
    EXPECT_TRUE(WritePsd(empty, err).empty());
    EXPECT_EQ(err, kNoErr);

    CImage compressed(64, 64);
    ASSERT_EQ(compressed.Compress(), kNoErr);
    ASSERT_TRUE(compressed.IsCompressed());
    EXPECT_TRUE(WritePsd(compressed, err).empty());
    EXPECT_EQ(err, kErrBadParam);
}

TEST(PsdIO, PackBitsRunsAsTheWriterCodesThem)
{
    struct Case
    {
        Bytes row;
        Bytes coded;
    };
    const Bytes equal300(300, 9);
    // A header byte h below zero repeats the next sample 1 - h times, and h from 0 up announces h
    // + 1 literal samples. The writer stops a repeat at 127, so 300 equal samples become 127 + 127
    // + 46. A literal run also takes in the first sample of the equal ones after it: 1, 2, 2, 2 is
    // coded as the literals 1, 2 and then a repeat of two.
    const Case cases[] = {
        {equal300, {uint8_t(-126), 9, uint8_t(-126), 9, uint8_t(-45), 9}},
        {{1, 2, 2, 2}, {1, 1, 2, uint8_t(-1), 2}},
        {{7}, {0, 7}},
        {{1, 2, 3}, {2, 1, 2, 3}},
        {{5, 5}, {uint8_t(-1), 5}},
        {{1, 2, 2, 1, 1, 2}, {1, 1, 2, 1, 2, 1, 1, 1, 2}},
    };
    for (const Case& c : cases) {
        const int32_t n = int32_t(c.row.size());
        EXPECT_EQ(PackBitsCodedLength(c.row.data(), n), int32_t(c.coded.size()));
        // The eight spare bytes are a guard. PackBitsRow must fill exactly the length that
        // PackBitsCodedLength foretold, and a single byte more would overwrite the 0xEE checked
        // below.
        Bytes out(c.coded.size() + 8, 0xEE);
        PackBitsRow(c.row.data(), n, out.data());
        EXPECT_EQ(Bytes(out.begin(), out.begin() + c.coded.size()), c.coded);
        EXPECT_EQ(out[c.coded.size()], 0xEE);
    }
    // A literal run stops at 127 samples.
    Bytes ramp(200);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = uint8_t(i);
    Bytes out(ramp.size() * 2);
    PackBitsRow(ramp.data(), 200, out.data());
    // The header 126 stands for 127 samples in out[1] to out[127]. The next header, at 128, is 72
    // for the remaining 73, so the whole takes 200 samples and two headers, 202 bytes.
    EXPECT_EQ(out[0], 126);
    EXPECT_EQ(out[128], 72);
    EXPECT_EQ(PackBitsCodedLength(ramp.data(), 200), 202);
}

TEST(PsdIO, EveryFailedAllocationAnswersOutOfMemory)
{
    CImage image(40, 30);
    FillPatchy(image, 5);
    error err = 0;
    const Bytes bytes = WritePsd(image, err);
    ASSERT_EQ(err, kNoErr);
    bool wrote = false, read = false;
    // The number handed to the hooks grows by one each round, until both writing and reading have
    // succeeded. The bound of 200 only keeps the loop finite; reaching it without both successes
    // fails the last check.
    for (int64_t granted = 0; granted < 200 && !(wrote && read); ++granted) {
        error w = 0, r = 0;
        {
            fCMemFile out;
            FailingHooks hooks(granted);
            fCPsdIO psd;
            w = psd.Write(&out, &image, nullptr);
        }
        {
            fCMemFile in;
            Load(in, bytes);
            CImage back;
            // The stream is filled before the hooks are in place, so a refused allocation strikes
            // the reader and not the preparation of its input.
            FailingHooks hooks(granted);
            fCPsdIO psd;
            r = psd.Read(&in, &back);
        }
        // The thumbnail's export lookup answers kErrBadParam, or a record without its
        // MIME type (kErrStreamReadWrite from the codec), when it cannot copy its
        // texts.
        EXPECT_TRUE(w == kNoErr || w == kErrOutOfMemory || w == kErrBadParam || w == kErrStreamReadWrite)
            << granted << ": " << w;
        EXPECT_TRUE(r == kNoErr || r == kErrOutOfMemory) << granted << ": " << r;
        wrote = wrote || w == kNoErr;
        read = read || r == kNoErr;
    }
    EXPECT_TRUE(wrote && read);
}

// ---- reading other documents ----------------------------------------------------------

TEST(PsdIO, NegativeLayerCountMakesTheFourthChannelTransparency)
{
    PsdDoc doc;
    doc.channels = 4;
    doc.columns = 2;
    // The merged colour under partial alpha is blended with white: 192 under alpha
    // 128 is 129 straight, 255 is 255.
    doc.data = {192, 20, 255, 40, 192, 60, 128, 0};
    doc.layerAndMask = LayerSection(-1);
    CImage image;
    ASSERT_EQ(ReadPsd(doc.Build(), image), kNoErr);
    EXPECT_EQ(Pixels32(image), (std::vector<uint32_t>{0x8081FF81u, 0x0014283Cu}));

    // With a positive count the same four channels mean something else: the fourth is ignored, the
    // pixels are opaque, and 192 is kept as 0xC0 because no blend is taken off.
    doc.layerAndMask = LayerSection(1);
    ASSERT_EQ(ReadPsd(doc.Build(), image), kNoErr);
    EXPECT_EQ(Pixels32(image), (std::vector<uint32_t>{0xFFC0FFC0u, 0xFF14283Cu}));

    // Transparency without a channel to hold it: the picture loads opaque.
    doc.channels = 3;
    // Leaves the three colour planes of two samples each and drops the fourth plane.
    doc.data.resize(6);
    doc.layerAndMask = LayerSection(-1);
    ASSERT_EQ(ReadPsd(doc.Build(), image), kNoErr);
    EXPECT_EQ(Pixels32(image), (std::vector<uint32_t>{0xFFC0FFC0u, 0xFF14283Cu}));
}

TEST(PsdIO, GreyAndColourLoadIntoBothImageKinds)
{
    PsdDoc grey;
    grey.mode = 1;
    grey.channels = 1;
    grey.columns = 2;
    grey.data = {0x40, 0xC0};
    CImage image;
    ASSERT_EQ(ReadPsd(grey.Build(), image), kNoErr);
    EXPECT_EQ(Pixels32(image), (std::vector<uint32_t>{0xFF404040u, 0xFFC0C0C0u}));
    CImage8 image8;
    ASSERT_EQ(ReadPsd(grey.Build(), image8), kNoErr);
    EXPECT_EQ(Pixels8(image8), (std::vector<uint8_t>{0x40, 0xC0}));

    PsdDoc colour;
    colour.data = {200, 100, 51};
    ASSERT_EQ(ReadPsd(colour.Build(), image8), kNoErr);
    // 117 is the plain mean, (200 + 100 + 51) / 3. Weights of 11, 16 and 5 parts in 32 would give
    // 126, so this also pins down how colour is turned into grey.
    EXPECT_EQ(Pixels8(image8), (std::vector<uint8_t>{117}));
}

TEST(PsdIO, SixteenBitDocumentsKeepTheHighByte)
{
    // Raw: big-endian samples.
    PsdDoc raw;
    raw.depth = 16;
    raw.columns = 2;
    // Two samples for each channel, one channel after another. The low byte is dropped without
    // rounding: 0x12FF becomes 0x12, not 0x13.
    raw.data = {0x12, 0xFF, 0x34, 0x00, 0x56, 0x80, 0x78, 0x01, 0x9A, 0x7F, 0xBC, 0xFE};
    CImage image;
    ASSERT_EQ(ReadPsd(raw.Build(), image), kNoErr);
    EXPECT_EQ(Pixels32(image), (std::vector<uint32_t>{0xFF12569Au, 0xFF3478BCu}));

    // Run-length rows code the bytes of the samples, as other programs write them.
    PsdDoc packed = raw;
    packed.compression = 1;
    // The byte counts of all rows come first, one for each channel's row, and the rows follow.
    // Header 3 announces four literal bytes, the two samples of a row, so each count is 5.
    packed.data.clear();
    for (int i = 0; i < 3; ++i)
        PutBE16(packed.data, 5);
    const Bytes rows[3] = {
        {3, 0x12, 0xFF, 0x34, 0x00}, {3, 0x56, 0x80, 0x78, 0x01}, {3, 0x9A, 0x7F, 0xBC, 0xFE}};
    for (const Bytes& row : rows)
        PutBytes(packed.data, row);
    ASSERT_EQ(ReadPsd(packed.Build(), image), kNoErr);
    EXPECT_EQ(Pixels32(image), (std::vector<uint32_t>{0xFF12569Au, 0xFF3478BCu}));
}

TEST(PsdIO, HeaderChecks)
{
    struct Case
    {
        const char* what;
        void (*change)(PsdDoc&);
        error expected;
    };
    const Case cases[] = {
        {"signature", [](PsdDoc& d) { d.signature = 0x38425054; }, kErrInvalidFile},
        {"version 2", [](PsdDoc& d) { d.version = 2; }, kErrInvalidFile},
        {"CMYK", [](PsdDoc& d) { d.mode = 4; }, kErrNotImplemented},
        {"32 bits", [](PsdDoc& d) { d.depth = 32; }, kErrNotImplemented},
        {"30001 rows", [](PsdDoc& d) { d.rows = 30001; }, kErrInvalidFile},
        {"30001 columns", [](PsdDoc& d) { d.columns = 30001; }, kErrInvalidFile},
        {"0 rows", [](PsdDoc& d) { d.rows = 0; }, kErrNotImplemented},
        {"negative columns", [](PsdDoc& d) { d.columns = -5; }, kErrNotImplemented},
        {"25 channels", [](PsdDoc& d) { d.channels = 25; }, kErrInvalidFile},
        {"RGB in 2 channels", [](PsdDoc& d) { d.channels = 2; }, kErrInvalidFile},
        {"grey in 0 channels",
         [](PsdDoc& d) {
             d.mode = 1;
             d.channels = 0;
         },
         kErrInvalidFile},
        {"colour mode data skipped", [](PsdDoc& d) { d.colourModeData.resize(5); }, kNoErr},
        {"30000 x 30000 without its data",
         [](PsdDoc& d) {
             d.rows = 30000;
             d.columns = 30000;
         },
         kErrStreamReadWrite},
        {"30000 x 30000 run-length without its rows",
         [](PsdDoc& d) {
             d.rows = 30000;
             d.columns = 30000;
             d.compression = 1;
         },
         kErrStreamReadWrite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PsdDoc doc;
        doc.data = {1, 2, 3};
        c.change(doc);
        CImage image;
        // The hooks serve here to record the largest allocation. 30000 x 30000 is 900 million
        // pixels, so staying below 1 MB shows that the missing data is noticed before the picture
        // is allocated.
        FailingHooks watch(-1);
        EXPECT_EQ(ReadPsd(doc.Build(), image), c.expected);
        EXPECT_LT(FailingHooks::Largest(), size_t(1) << 20);
    }
}

TEST(PsdIO, LengthsPastTheEndAreRefusedWithoutGrowingTheStream)
{
    PsdDoc doc;
    doc.data = {1, 2, 3};
    Bytes bytes = doc.Build();
    // The colour mode data length (at 26) claims a gigabyte.
    bytes[26] = 0x40;
    CImage image;
    // ReadPsd keeps its stream to itself, so the read is spelled out here to compare the stream's
    // size afterwards.
    fCMemFile stream;
    Load(stream, bytes);
    fCPsdIO psd;
    EXPECT_EQ(psd.Read(&stream, &image), kErrInvalidFile);
    EXPECT_EQ(stream.GetSize(), int64_t(bytes.size()));

    // A layer section that runs past the end.
    doc.layerAndMask = LayerSection(-1);
    bytes = doc.Build();
    // The header, then the lengths of the empty colour mode data and the empty resources: byte 34
    // is the high byte of the layer section's length, and 0x10 there claims at least 256 MB.
    const size_t lengthAt = 26 + 4 + 4;
    bytes[lengthAt] = 0x10;
    EXPECT_EQ(ReadPsd(bytes, image), kErrInvalidFile);
}

TEST(PsdIO, LayerRecordsAreChecked)
{
    PsdDoc doc;
    doc.channels = 4;
    doc.data = {1, 2, 3, 255};

    // A record with 1001 channels.
    Bytes info;
    PutBE16(info, 1);
    for (int i = 0; i < 4; ++i)
        PutBE32(info, 0);
    PutBE16(info, 1001);
    Bytes section;
    PutBE32(section, uint32_t(info.size()));
    PutBytes(section, info);
    doc.layerAndMask = section;
    CImage image;
    EXPECT_EQ(ReadPsd(doc.Build(), image), kErrInvalidFile);
    // An 8-bit image never walks the records.
    CImage8 image8;
    EXPECT_EQ(ReadPsd(doc.Build(), image8), kNoErr);

    // A channel whose data length is beyond the stream.
    info.resize(info.size() - 2);
    // The count of 1001 is gone from the end of the record. In its place comes one channel with id
    // 0 and a claimed length of almost 2 GB.
    PutBE16(info, 1);
    PutBE16(info, 0);
    PutBE32(info, 0x7FFFFFFF);
    section.clear();
    PutBE32(section, uint32_t(info.size()));
    PutBytes(section, info);
    doc.layerAndMask = section;
    EXPECT_EQ(ReadPsd(doc.Build(), image), kErrInvalidFile);

    // Extra blocks: a Unicode name whose count does not fit is ignored, a block longer
    // than the rest of the extra data ends the blocks, and the section type is read.
    Bytes blocks;
    PutBE32(blocks, 0x3842494D);
    PutBE32(blocks, 0x6C756E69); // "luni"
    PutBE32(blocks, 8);
    PutBE32(blocks, 1000);
    PutBE32(blocks, 0);
    PutBE32(blocks, 0x3842494D);
    PutBE32(blocks, 0x6C736374); // "lsct"
    PutBE32(blocks, 12);
    PutBE32(blocks, 1);
    PutBE32(blocks, 0x3842494D);
    PutBE32(blocks, 0x6E6F726D);
    PutBE32(blocks, 0x3842494D);
    PutBE32(blocks, 0x6C756E69);
    PutBE32(blocks, 400);
    // Both records carry the blocks. The second one starts where the first one's extra data ends,
    // not where the last block's claimed 400 bytes would. The fourth channel counts as
    // transparency, and its 255 leaves the colour unchanged.
    doc.layerAndMask = LayerSection(-2, blocks);
    ASSERT_EQ(ReadPsd(doc.Build(), image), kNoErr);
    EXPECT_EQ(Pixels32(image), (std::vector<uint32_t>{0xFF010203u}));

    // A name of the longest length, 255 bytes.
    Bytes info255;
    PutBE16(info255, 1);
    for (int i = 0; i < 4; ++i)
        PutBE32(info255, 0);
    PutBE16(info255, 0);
    PutBE32(info255, 0x3842494D);
    PutBE32(info255, 0x6E6F726D);
    PutBE32(info255, 0xFF000000);
    // Two empty parts of four bytes each, then the name: its length byte and 255 letters make 256,
    // already a multiple of four, so no padding follows.
    PutBE32(info255, 8 + 256);
    PutBE32(info255, 0);
    PutBE32(info255, 0);
    info255.push_back(255);
    info255.insert(info255.end(), 255, 'n');
    section.clear();
    PutBE32(section, uint32_t(info255.size()));
    PutBytes(section, info255);
    doc.layerAndMask = section;
    EXPECT_EQ(ReadPsd(doc.Build(), image), kNoErr);
}

TEST(PsdIO, RunLengthRowsDecodeAndOverflowsFail)
{
    PsdDoc doc;
    doc.mode = 1;
    doc.channels = 1;
    doc.columns = 130;
    doc.compression = 1;
    // -128 is skipped, -127 repeats its sample 128 times, then a literal run of 2.
    const Bytes row = {0x80, 0x81, 7, 1, 8, 9};
    PutBE16(doc.data, uint32_t(row.size()));
    PutBytes(doc.data, row);
    CImage8 image;
    ASSERT_EQ(ReadPsd(doc.Build(), image), kNoErr);
    std::vector<uint8_t> expected(128, 7);
    expected.push_back(8);
    expected.push_back(9);
    EXPECT_EQ(Pixels8(image), expected);

    // One sample too many.
    doc.columns = 129;
    EXPECT_EQ(ReadPsd(doc.Build(), image), kErrStreamReadWrite);
    // A literal run cut short by its row's count.
    doc.columns = 130;
    doc.data.clear();
    // The header 5 asks for six samples, but the row's count of 4 leaves one byte. The reader must
    // stop at the count.
    const Bytes cut = {0x81, 7, 5, 8};
    PutBE16(doc.data, uint32_t(cut.size()));
    PutBytes(doc.data, cut);
    EXPECT_EQ(ReadPsd(doc.Build(), image), kErrStreamReadWrite);

    // Rows their runs do not fill are cut short: a document of 30000 x 30000 empty
    // rows is refused before its picture is made.
    doc.data.clear();
    const Bytes shortRow = {0x81, 7};
    PutBE16(doc.data, uint32_t(shortRow.size()));
    PutBytes(doc.data, shortRow);
    EXPECT_EQ(ReadPsd(doc.Build(), image), kErrStreamReadWrite);
    doc.rows = doc.columns = 30000;
    // A two-byte count of 0 for each of the 30000 rows. The stream holds all the bytes its counts
    // promise, so the document can be refused early only by noticing that such rows cannot fill
    // 30000 columns.
    doc.data.assign(2 * 30000, 0);
    {
        FailingHooks watch(-1);
        CImage8 large;
        EXPECT_EQ(ReadPsd(doc.Build(), large), kErrStreamReadWrite);
        EXPECT_LT(FailingHooks::Largest(), size_t(1) << 20);
    }
}

TEST(PsdIO, ZipAndUnknownCompressionsAreRefused)
{
    struct Case
    {
        uint32_t compression;
        error expected;
    };
    for (const Case c : {Case{2, kErrNotImplemented}, Case{3, kErrNotImplemented}, Case{4, kErrInvalidFile},
                         Case{0xFFFF, kErrInvalidFile}}) {
        PsdDoc doc;
        doc.columns = 2;
        doc.compression = c.compression;
        // The raw picture would need 6 bytes, so 64 are plenty: the refusal comes from the
        // compression code and not from missing data.
        doc.data.assign(64, 0x78);
        CImage image;
        EXPECT_EQ(ReadPsd(doc.Build(), image), c.expected) << c.compression;
        EXPECT_FALSE(image.IsAllocated());
    }
}

TEST(PsdIO, PicturesAboveThePixelLimitAnswer5)
{
    PsdDoc doc;
    doc.mode = 1;
    doc.channels = 1;
    doc.rows = 20;
    doc.columns = 20;
    doc.data.assign(400, 3);
    SetImagePixelLimit(399);
    CImage image;
    EXPECT_EQ(ReadPsd(doc.Build(), image), kErrOutOfMemory);
    EXPECT_FALSE(image.IsAllocated());
    // The limit is inclusive: 20 x 20 is exactly 400 and loads, while 399 refused it.
    SetImagePixelLimit(400);
    EXPECT_EQ(ReadPsd(doc.Build(), image), kNoErr);
    // The limit outlives this test, and 0 brings back the default. The checks above are EXPECTs,
    // which do not leave the function, so a failure cannot skip this line and hold later tests to
    // 400 pixels.
    SetImagePixelLimit(0);
    EXPECT_EQ(GetImagePixelLimit(), kDefaultImagePixelLimit);
}

TEST(PsdIO, TruncatedDataFailsAsCutShortOrDamaged)
{
    CImage image(30, 20);
    FillPatchy(image, 9);
    error err = 0;
    const Bytes bytes = WritePsd(image, err);
    ASSERT_EQ(err, kNoErr);
    // The first cut loses just the last byte of the merged picture. The cut at 30 keeps the header
    // and the colour mode length and ends before the resources' length. Either error will do, but
    // success never.
    for (size_t cut : {bytes.size() - 1, bytes.size() - 100, size_t(30)}) {
        CImage back;
        const error r = ReadPsd(Bytes(bytes.begin(), bytes.begin() + cut), back);
        EXPECT_TRUE(r == kErrStreamReadWrite || r == kErrInvalidFile) << cut << ": " << r;
    }
}
