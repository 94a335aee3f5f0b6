/*
 * Checks how images of several depths create, resize, compress and drop their pixel buffers.
 * Snapshot and Take record an image's size, state and bytes, and ExpectFailedAllocationsLeaveImage
 * compares two such records to show that an operation starved of memory changes nothing. The make
 * functions rebuild the image from a fixed seed for each attempt, so no attempt inherits the state
 * of another. The remaining tests pin row layout, the cases where compression is declined, and
 * that a round trip returns the pixels.
 */
#include "Fennik/Images/CImage.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "Fennik/Core/fErrors.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CRLE.h"
#include "tests/Fennik/Images/ImageTestSupport.h"

namespace {

// What an image holds: its size, state and bytes (the run-length block while compressed).
struct Snapshot
{
    int32_t width = 0;
    int32_t height = 0;
    bool allocated = false;
    bool compressed = false;
    std::vector<uint8_t> bytes;
    // Compares the members one by one, bytes included, so a changed flag counts as much as a
    // changed pixel.
    bool operator==(const Snapshot&) const = default;
};

template <typename Image>
Snapshot Take(Image& image)
{
    Snapshot s{image.GetWidth(), image.GetHeight(), image.IsAllocated(), image.IsCompressed(), {}};
    if (image.IsCompressed()) {
        // The run-length block is copied as it stands, because decompressing here would alter the
        // very state being recorded.
        auto* rle = image.GetRLE();
        const auto* data = reinterpret_cast<const uint8_t*>(rle->data);
        s.bytes.assign(data, data + rle->GetByteCount());
    } else {
        // Rows are copied one at a time at their pixel width, so padding at the end of a row stays
        // out of the comparison.
        CImNavBase nav(&image, nullptr);
        for (int32_t y = 0; y < nav.mHeight; ++y)
            s.bytes.insert(s.bytes.end(), nav.RowAddress(y),
                           nav.RowAddress(y) + nav.mWidth * nav.mBytesPerPixel);
    }
    return s;
}

// Runs op under hooks that grant 0, 1, 2, ... allocations until it succeeds. Every
// run that fails must answer kErrOutOfMemory and leave the image exactly as it was.
template <typename Image>
void ExpectFailedAllocationsLeaveImage(const std::function<std::unique_ptr<Image>()>& make,
                                       const std::function<error(Image&)>& op)
{
    // The bound of 20 only keeps an operation that cannot succeed from looping for ever; the first
    // success returns at once.
    for (int64_t granted = 0; granted < 20; ++granted) {
        std::unique_ptr<Image> image = make();
        const Snapshot before = Take(*image);
        error err;
        {
            // The hooks live for op alone; both snapshots are taken outside them.
            FailingAllocations hooks(granted);
            err = op(*image);
        }
        if (err == kNoErr)
            return;
        EXPECT_EQ(err, kErrOutOfMemory) << "granted " << granted;
        EXPECT_TRUE(Take(*image) == before) << "granted " << granted;
    }
    ADD_FAILURE() << "the operation never succeeded";
}

std::unique_ptr<CImage> MakePatchy(int32_t w, int32_t h, uint32_t seed)
{
    auto image = std::make_unique<CImage>(w, h);
    FillPatchy(*image, seed);
    return image;
}

std::unique_ptr<CImage8> MakePatchy8(int32_t w, int32_t h, uint32_t seed)
{
    auto image = std::make_unique<CImage8>(w, h);
    FillPatchy(*image, seed);
    return image;
}

// The painting surface's tile kind: ten bytes a pixel.
class CTenByteImage : public CImageBase
{
public:
    // The depth is in bits, so 80 gives the ten bytes per pixel that Create needs to size the
    // rows.
    CTenByteImage() { mDepth = 80; }
};

} // namespace

TEST(CImage, KindsCreateZeroedUnpaddedPixels)
{
    CImage image32(5, 3);
    CImage16 image16(5, 3);
    CImage8 image8(5, 3);
    CTenByteImage tile;
    ASSERT_EQ(tile.Create(5, 3), kNoErr);
    struct Case
    {
        CImageBase* image;
        int32_t depth;
    } cases[] = {{&image32, 32}, {&image16, 16}, {&image8, 8}, {&tile, 80}};
    for (const Case& c : cases) {
        EXPECT_TRUE(c.image->IsAllocated());
        EXPECT_EQ(c.image->GetDepth(), c.depth);
        EXPECT_EQ(c.image->GetType(), FourCC("imag"));
        void* base = nullptr;
        ASSERT_EQ(c.image->Lock(&base), kNoErr);
        // Five pixels take 20, 10, 5 and 50 bytes in the four kinds. The stride counts pixels, so
        // it is 5 for each of them.
        EXPECT_EQ(c.image->GetRowBytes(), 5 * c.depth / 8);
        EXPECT_EQ(c.image->GetStride(), 5);
        const auto* bytes = static_cast<const uint8_t*>(base);
        EXPECT_TRUE(std::all_of(bytes, bytes + 15 * c.depth / 8, [](uint8_t b) { return b == 0; }));
        c.image->Unlock();
    }
}

TEST(CImage, LockWithPointAddressesThatPixel)
{
    CImage image(10, 10);
    void* first = nullptr;
    void* at = nullptr;
    const fCPoint point(3, 2);
    ASSERT_EQ(image.Lock(&first), kNoErr);
    ASSERT_EQ(image.Lock(&at, &point), kNoErr);
    EXPECT_EQ(static_cast<CPixel*>(at), static_cast<CPixel*>(first) + 2 * 10 + 3);

    CImage empty;
    // Starts out non-null, so the check below shows that a failed Lock clears the pointer.
    void* base = &first;
    EXPECT_EQ(empty.Lock(&base), kErrGeneric);
    EXPECT_EQ(base, nullptr);
}

TEST(CImage, SetSizeToTheSameSizeOnlyClears)
{
    CImage image(4, 4);
    CImNav(&image).Fill(0xFF123456u);
    void* before = nullptr;
    image.Lock(&before);
    ASSERT_EQ(image.SetSize(fCPoint(4, 4)), kNoErr);
    void* after = nullptr;
    image.Lock(&after);
    // The same address means the buffer was reused, not replaced: a pointer taken earlier still
    // points at the pixels, which are now zero.
    EXPECT_EQ(after, before);
    EXPECT_EQ(Pixels32(image), std::vector<uint32_t>(16, 0));

    CImNav(&image).Fill(0xFF123456u);
    ASSERT_EQ(image.SetSize(6, 2), kNoErr);
    EXPECT_EQ(image.GetWidth(), 6);
    EXPECT_EQ(Pixels32(image), std::vector<uint32_t>(12, 0));

    // A compressed image of the same size gets zeroed pixels as well.
    CImage packed(50, 50);
    CImNav(&packed).Fill(0xFF123456u);
    ASSERT_EQ(packed.Compress(), kNoErr);
    ASSERT_TRUE(packed.IsCompressed());
    ASSERT_EQ(packed.SetSize(50, 50), kNoErr);
    EXPECT_FALSE(packed.IsCompressed());
    EXPECT_EQ(Pixels32(packed), std::vector<uint32_t>(2500, 0));
}

TEST(CImage, NegativeSizeIsRefusedAndChangesNothing)
{
    CImage image(3, 3);
    CImNav(&image).Fill(0xFF00FF00u);
    // The size has to be refused before the old buffer is given up, or the width and pixels
    // checked next would be lost.
    EXPECT_EQ(image.Create(-1, 5), kErrBadParam);
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(Pixels32(image), std::vector<uint32_t>(9, 0xFF00FF00u));
}

TEST(CImage, HugeCanvasSizeIsComputedInSixtyFourBits)
{
    // 32000 × 32000 × 4 bytes exceeds 32 bits; the request must not be truncated.
    CImage image(2, 2);
    {
        // No allocation is granted, so the test needs no 4 GB of memory, yet Largest still reports
        // the size asked for. 32000 × 32000 × 4 = 4096000000 lies above 2147483647, the signed
        // 32-bit limit.
        FailingAllocations hooks(0);
        EXPECT_EQ(image.Create(32000, 32000), kErrOutOfMemory);
        EXPECT_EQ(FailingAllocations::Largest(), size_t(4096000000u));
    }
    EXPECT_EQ(image.GetWidth(), 2);
    EXPECT_TRUE(image.IsAllocated());
}

TEST(CImage, WindowStorageHasPaddedRowsAndNeverCompresses)
{
    CImage image(7, 20, 1);
    EXPECT_TRUE(image.IsInGWorld());
    void* base = nullptr;
    ASSERT_EQ(image.Lock(&base), kNoErr);
    // Seven pixels need 28 bytes but the row takes 32, so code that walks rows must step by the
    // stride of 8, not by the width.
    EXPECT_EQ(image.GetRowBytes(), 32);
    EXPECT_EQ(image.GetStride(), 8);
    ASSERT_EQ(image.SetSize(30, 30), kNoErr);
    EXPECT_TRUE(image.IsInGWorld());
    CImNav(&image).Fill(0xFF000000u);
    // Declining to compress is not an error, so a caller learns the outcome from IsCompressed and
    // not from the result code.
    EXPECT_EQ(image.Compress(), kNoErr);
    EXPECT_FALSE(image.IsCompressed());
    EXPECT_EQ(image.Decompress(), kNoErr);
}

TEST(CImage, SmallImagesAreNeverCompressed)
{
    // Under 9 × 9 the estimate is width × height, which never passes 0.8 of it.
    CImage image(8, 100);
    // A flat fill would pack into few runs, so the size alone decides here: the estimate is 800,
    // while 0.8 × 800 is only 640.
    CImNav(&image).Fill(0xFF808080u);
    EXPECT_EQ(image.Compress(), kNoErr);
    EXPECT_FALSE(image.IsCompressed());
    EXPECT_EQ(Pixels32(image), std::vector<uint32_t>(800, 0xFF808080u));
}

TEST(CImage, CompressAndDecompressGiveBackThePixels)
{
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        auto image = MakePatchy(97 + int32_t(seed) * 13, 40, seed);
        // Transparent stretches decode with the colour of their run's first pixel,
        // so compare against pixels with stray colour bits cleared.
        CImNav nav(image.get());
        for (int32_t y = 0; y < nav.mHeight; ++y)
            for (int32_t x = 0; x < nav.mWidth; ++x)
                if ((nav.Row(y)[x] >> 24) == 0)
                    nav.Row(y)[x] = 0;
        // Lets go of the pixel buffer before Compress replaces it with run-length data.
        nav.Release();
        const std::vector<uint32_t> original = Pixels32(*image);
        ASSERT_EQ(image->Compress(), kNoErr);
        ASSERT_TRUE(image->IsCompressed()) << seed;
        // A compressed image still counts as allocated, so this flag alone does not mean there are
        // pixels to lock.
        EXPECT_TRUE(image->IsAllocated());
        CImNav locked(image.get());
        EXPECT_FALSE(locked.IsLocked()); // no buffer while compressed
        locked.Release();
        ASSERT_EQ(image->Decompress(), kNoErr);
        EXPECT_FALSE(image->IsCompressed());
        EXPECT_EQ(Pixels32(*image), original) << seed;
    }
}

TEST(CImage8, CompressAndDecompressGiveBackThePixels)
{
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        auto image = MakePatchy8(200 + int32_t(seed), 30, seed);
        // Unlike the 32-bit test, nothing is cleaned up first: each byte must come back exactly.
        const std::vector<uint8_t> original = Pixels8(*image);
        ASSERT_EQ(image->Compress(), kNoErr);
        ASSERT_TRUE(image->IsCompressed()) << seed;
        ASSERT_EQ(image->Decompress(), kNoErr);
        EXPECT_EQ(Pixels8(*image), original) << seed;
    }
}

TEST(CImage8, RecreatingACompressedImageDropsItsRunLengthCopy)
{
    auto image = MakePatchy8(100, 100, 7);
    ASSERT_EQ(image->Compress(), kNoErr);
    ASSERT_TRUE(image->IsCompressed());
    ASSERT_EQ(image->Create(50, 20), kNoErr);
    EXPECT_FALSE(image->IsCompressed());
    // With the run-length copy gone there is nothing to unpack, and the call succeeds without
    // touching the new pixels. A leftover copy would describe 100 × 100 pixels, not 50 × 20.
    EXPECT_EQ(image->Decompress(), kNoErr);
    EXPECT_EQ(Pixels8(*image), std::vector<uint8_t>(1000, 0));

    ASSERT_EQ(image->Create(100, 100), kNoErr);
    FillPatchy(*image, 8);
    ASSERT_EQ(image->Compress(), kNoErr);
    image->Dispose();
    EXPECT_FALSE(image->IsCompressed());
    EXPECT_FALSE(image->IsAllocated());
}

TEST(CImage, FailedAllocationsLeaveTheImageAsItWas)
{
    using Make = std::function<std::unique_ptr<CImage>()>;
    using Op = std::function<error(CImage&)>;
    const Make plain = [] { return MakePatchy(120, 50, 3); };
    const Make compressed = [] {
        auto image = MakePatchy(120, 50, 3);
        image->Compress();
        return image;
    };
    // The lambda ignores the result of Compress, so this makes sure the compressed cases really
    // start out compressed.
    ASSERT_TRUE(compressed()->IsCompressed());
    // Each operation has to obtain its new memory before giving up the old form: Compress while
    // the pixels still exist, Decompress while the run-length data does.
    const std::pair<Make, Op> cases[] = {
        {plain, [](CImage& i) { return i.Create(300, 200); }},
        {plain, [](CImage& i) { return i.SetSize(64, 64); }},
        {plain, [](CImage& i) { return i.Compress(); }},
        {compressed, [](CImage& i) { return i.Decompress(); }},
        {compressed, [](CImage& i) { return i.Create(10, 10); }},
    };
    for (const auto& [make, op] : cases)
        ExpectFailedAllocationsLeaveImage<CImage>(make, op);
}

TEST(CImage8, FailedAllocationsLeaveTheImageAsItWas)
{
    using Make = std::function<std::unique_ptr<CImage8>()>;
    using Op = std::function<error(CImage8&)>;
    const Make plain = [] { return MakePatchy8(150, 40, 5); };
    const Make compressed = [] {
        auto image = MakePatchy8(150, 40, 5);
        image->Compress();
        return image;
    };
    ASSERT_TRUE(compressed()->IsCompressed());
    // The last case resizes a compressed image, whose run-length data must outlive a failed
    // request for the 9 × 9 buffer.
    const std::pair<Make, Op> cases[] = {
        {plain, [](CImage8& i) { return i.Create(300, 200); }},
        {plain, [](CImage8& i) { return i.Compress(); }},
        {compressed, [](CImage8& i) { return i.Decompress(); }},
        {compressed, [](CImage8& i) { return i.SetSize(9, 9); }},
    };
    for (const auto& [make, op] : cases)
        ExpectFailedAllocationsLeaveImage<CImage8>(make, op);
}
