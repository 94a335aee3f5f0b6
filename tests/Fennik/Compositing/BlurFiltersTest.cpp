/*
 * Checks the blur functions by exact comparison with a slow reference that computes the same
 * values one sequence at a time. RandomWords makes repeatable pixels, Fill stores them, a blur
 * runs in place, and Read fetches the result to set against ReferenceGrid or ReferenceColour,
 * which both build on ReferenceSequence. A 32-bit pixel is treated in three ways: as two
 * independent 16-bit lanes, as one whole number, or as four 8-bit channels. The blurs answer 1
 * when the request is done, even if no pixel had to change, and 0 when there is nothing they can
 * work on; the lane copies answer error codes.
 */
#include "Fennik/Compositing/BlurFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Fennik/Core/fErrors.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"

namespace {

using Words = std::vector<uint32_t>;

// Takes the words row by row, left to right. The index is not checked, so words must hold at least
// width × height values.
void Fill(CImageBase& image, const Words& words)
{
    CImNav nav(&image);
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x)
            nav.Row(y)[x] = words[size_t(y * nav.mWidth + x)];
}

// Returns the pixels in the same row order that Fill takes, so the two are inverses and any
// storage padding stays out of the comparison.
Words Read(CImageBase& image)
{
    Words out;
    CImNav nav(&image);
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x)
            out.push_back(nav.Row(y)[x]);
    return out;
}

// The C++ standard fixes the output of mt19937, so a seed gives the same words on every platform
// and a failure can be repeated. The mask clears bits that a caller needs to be zero.
Words RandomWords(size_t count, uint32_t seed, uint32_t mask = 0xFFFFFFFFu)
{
    std::mt19937 random(seed);
    Words out(count);
    for (auto& w : out)
        w = random() & mask;
    return out;
}

// The cascade written from its rules, one sequence at a time, each pass computed
// from a copy of the values before it. word: whole words with the float partial pass.
Words ReferenceSequence(Words v, float radius, uint32_t k, bool word)
{
    // The negated comparison also catches NaN, which a plain radius < 0.000001f would let through.
    if (!(radius >= 0.000001f) || v.empty())
        return v;
    // Radii below 1 are squeezed into 0.5 to 1 so that lambda does not fall below 0 and the shift
    // for s gets no negative count. Radius 0.5 becomes 0.75, lambda is 0.585, level is 0 and the
    // first stride is 1.
    const float r = radius >= 1.0f ? radius : 0.5f * radius + 0.5f;
    const float lambda = std::log(r) / 0.6931472f + 1.0f;
    const int32_t level = int32_t(std::floor(lambda));
    const float phi = lambda - float(level);
    const int64_t n = int64_t(v.size());
    int64_t s = int64_t(1) << level;
    uint32_t weight = 0;
    float w = 0.0f;
    // A stride longer than the sequence is halved until it fits, and the partial pass then takes
    // its largest weight, a quarter (16384 of 65536), whatever phi was. Radius 40 on 4 samples
    // starts at 64 and ends at 4.
    if (s > n) {
        while (s > n)
            s /= 2;
        weight = 16384;
        w = 0.25f;
    } else {
        // The weight is a quarter of phi in 65536ths. For radius 0.5, phi 0.585 gives 38336, and
        // shifting by 2 leaves 9584.
        weight = uint32_t(std::floor(phi * 65536.0f)) >> 2;
        w = phi / 4.0f;
    }
    // The end values are saved before the first pass. Later passes use these originals as outside
    // neighbours, not the ends already blurred, and the expected values depend on it.
    const uint32_t first = v.front(), last = v.back();
    auto pass = [&](int64_t stride, auto combine) {
        // Reading from a copy matters because v is overwritten from left to right; without it the
        // left neighbour would already hold the new value of this pass.
        const Words old = v;
        for (int64_t i = 0; i < n; ++i) {
            const uint32_t l = i - stride < 0 ? first : old[size_t(i - stride)];
            const uint32_t rr = i + stride > n - 1 ? last : old[size_t(i + stride)];
            v[size_t(i)] = combine(l, old[size_t(i)], rr);
        }
    };
    if (word) {
        const float c = 1.0f - 2.0f * w;
        pass(s, [&](uint32_t l, uint32_t x, uint32_t rr) {
            // With weight 0 the pass changes nothing. Returning x directly also spares words above
            // 24 bits the rounding of a trip through float.
            if (w == 0.0f)
                return x;
            const float cx = c * float(x);
            // The half is added in double, since a float near 2^24 has no room for the fraction
            // and would round the sum.
            return uint32_t(std::trunc(double(std::fma(w, float(l + rr), cx)) + 0.5));
        });
    } else {
        pass(s, [&](uint32_t l, uint32_t x, uint32_t rr) {
            // The weights add up to 65536, so for 16-bit samples the sum is at most 65535 × 65536
            // and just fits in 32 bits. Nothing is added before the shift, so this pass rounds
            // down.
            return ((l + rr) * weight + (65536 - 2 * weight) * x) >> 16;
        });
    }
    // The remaining strides halve down to 1 with weights 1, 2, 1. k decides the rounding: for a
    // lone 65535, k = 2 gives 16384 and k = 0 gives 16383 beside it. If the partial pass already
    // ran at stride 1, this loop does not run.
    for (s /= 2; s >= 1; s /= 2)
        pass(s, [&](uint32_t l, uint32_t x, uint32_t rr) { return (l + 2 * x + rr + k) >> 2; });
    return v;
}

// The reference over a w × h grid of values: rows (k = 2), then columns (k = 0).
Words ReferenceGrid(Words values, int32_t w, int32_t h, float radius, bool rows, bool columns,
                    bool word = false)
{
    // Rows must come before columns. Each pass rounds, so the other order could give slightly
    // different values.
    if (rows)
        for (int32_t y = 0; y < h; ++y) {
            Words seq(values.begin() + y * w, values.begin() + (y + 1) * w);
            seq = ReferenceSequence(seq, radius, 2, word);
            std::copy(seq.begin(), seq.end(), values.begin() + y * w);
        }
    if (columns)
        for (int32_t x = 0; x < w; ++x) {
            Words seq;
            for (int32_t y = 0; y < h; ++y)
                seq.push_back(values[size_t(y * w + x)]);
            seq = ReferenceSequence(seq, radius, 0, word);
            for (int32_t y = 0; y < h; ++y)
                values[size_t(y * w + x)] = seq[size_t(y)];
        }
    return values;
}

// Shift 0 picks the low lane and 16 the high one, moved down so that either can be fed to the
// reference as plain 16-bit values.
Words Lane(const Words& words, int32_t shift)
{
    Words out;
    for (uint32_t w : words)
        out.push_back((w >> shift) & 0xFFFFu);
    return out;
}

// Rows of low-lane values blurred by one of the lane workers.
Words BlurRow(const Words& row, float radius, bool vertical)
{
    const int32_t n = int32_t(row.size());
    // The same samples become one row or one column, so both directions can share a table of
    // cases. The samples sit in the low lane, selected by the 0 in the calls below, and the high
    // lane is zero.
    CImage image(vertical ? 1 : n, vertical ? n : 1);
    Fill(image, row);
    CImNav nav(&image);
    EXPECT_EQ(vertical ? BlurNavLaneV(nav, radius, 0) : BlurNavLaneH(nav, radius, 0), 1);
    nav.Release();
    return Read(image);
}

TEST(BlurFilters, SequencesGiveTheCascadeValues)
{
    // Radius 2 shows the cascade. The partial pass at stride 4 has weight 0 and changes nothing.
    // Stride 2 turns the lone 65535 into 16384, 32768, 16384, two samples apart. Stride 1 fills
    // the gaps: (16384 + 32768 + 2) >> 2 is 12288 next to the centre, and the centre becomes 65536
    // >> 2, or 16384.
    struct sCase
    {
        float radius;
        bool vertical;
        Words in, out;
    } cases[] = {
        {1.0f, false, {0, 0, 65535, 0, 0}, {0, 16384, 32768, 16384, 0}},
        {1.0f, true, {0, 0, 65535, 0, 0}, {0, 16383, 32767, 16383, 0}},
        {2.0f, false, {0, 0, 0, 0, 65535, 0, 0, 0, 0}, {0, 4096, 8192, 12288, 16384, 12288, 8192, 4096, 0}},
        // The stride 64 is cut to 4 with the full partial weight; the ends stay the outside neighbours.
        {40.0f, false, {65535, 0, 0, 0}, {46079, 30719, 20479, 11263}},
        // Radius 0.5: one partial pass at stride 1 with weight 9584.
        {0.5f, false, {0, 0, 65535, 0, 0}, {0, 9583, 46367, 9583, 0}},
        {7.0f, false, {12345}, {12345}},
        {7.0f, true, {12345}, {12345}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BlurRow(c.in, c.radius, c.vertical), c.out)
            << "radius " << c.radius << (c.vertical ? " column" : " row");
}

TEST(BlurFilters, TinyRadiusChangesNothingAndIsDone)
{
    const Words words = RandomWords(12 * 7, 3);
    // A radius just under the 0.000001 limit, a negative one and NaN must act like 0. The four
    // calls run on one image in turn, so a single comparison at the end covers them together.
    for (float radius : {0.0f, 0.0000009f, -3.0f, NAN}) {
        CImage image(12, 7);
        Fill(image, words);
        EXPECT_EQ(BlurImage(&image, radius, 1), 1);
        EXPECT_EQ(BlurImagePair(&image, radius), 1);
        EXPECT_EQ(BlurDyadicHV(&image, radius), 1);
        EXPECT_EQ(BlurImageRectAlphaHV(&image, radius, nullptr), 1);
        EXPECT_EQ(Read(image), words);
    }
}

// Every lane and pair form against the reference, on sizes around the block width
// and radii on both sides of the image size.
TEST(BlurFilters, LaneAndPairFormsMatchTheCascade)
{
    struct sSize
    {
        int32_t w, h;
    } sizes[] = {{1, 1}, {5, 3}, {70, 9}, {33, 130}, {129, 2}, {600, 3}, {1100, 1}, {3, 700}};
    // Rows longer than the row pass's block, and strides past it (300: 512 for 600 samples).
    const float radii[] = {0.3f, 1.0f, 1.7f, 3.0f, 10.0f, 40.0f, 300.0f, 1000.0f};
    uint32_t seed = 10;
    for (const auto& size : sizes)
        for (float radius : radii) {
            const Words words = RandomWords(size_t(size.w * size.h), ++seed);
            // The lanes are split before blurring because the reference handles one at a time; a
            // carry from the low lane into the high one would show up as a difference.
            const Words low = Lane(words, 0), high = Lane(words, 16);
            struct sForm
            {
                bool rows, columns;
            } forms[] = {{true, false}, {false, true}, {true, true}};
            for (const auto& form : forms) {
                const Words refLow = ReferenceGrid(low, size.w, size.h, radius, form.rows, form.columns);
                const Words refHigh = ReferenceGrid(high, size.w, size.h, radius, form.rows, form.columns);
                CImage image(size.w, size.h);

                Fill(image, words);
                // The last argument 1 selects the high lane. Its low neighbour must come back bit
                // for bit, while the pair forms further down blur both lanes in one call.
                const int32_t laneDone = form.rows && form.columns ? BlurImage(&image, radius, 1)
                                         : form.rows               ? BlurImageLaneH(&image, radius, 1)
                                                                   : BlurImageLaneV(&image, radius, 1);
                EXPECT_EQ(laneDone, 1);
                const Words laneOut = Read(image);
                EXPECT_EQ(Lane(laneOut, 16), refHigh) << size.w << "x" << size.h << " r " << radius;
                EXPECT_EQ(Lane(laneOut, 0), low) << "the other lane keeps its bits";

                Fill(image, words);
                const int32_t pairDone = form.rows && form.columns ? BlurImagePair(&image, radius)
                                         : form.rows               ? BlurImagePairH(&image, radius)
                                                                   : BlurImagePairV(&image, radius);
                EXPECT_EQ(pairDone, 1);
                const Words pairOut = Read(image);
                EXPECT_EQ(Lane(pairOut, 0), refLow) << size.w << "x" << size.h << " r " << radius;
                EXPECT_EQ(Lane(pairOut, 16), refHigh) << size.w << "x" << size.h << " r " << radius;
            }
        }
}

TEST(BlurFilters, WholeWordFormsMatchTheCascade)
{
    // Radius 200 starts at stride 256, which fits the 301 columns but not the 21 rows, so the
    // vertical pass is cut to 16 with quarter weight while the horizontal one keeps its own
    // weight.
    const float radii[] = {0.5f, 1.0f, 2.5f, 10.0f, 100.0f, 200.0f};
    uint32_t seed = 200;
    for (float radius : radii) {
        const int32_t w = 301, h = 21;
        // Clearing the top byte keeps l + 2x + rr within 32 bits and lets float hold each input
        // word exactly.
        const Words words = RandomWords(size_t(w * h), ++seed, 0x00FFFFFFu);
        CImage image(w, h);
        Fill(image, words);
        EXPECT_EQ(BlurDyadic(&image, radius), 1);
        EXPECT_EQ(Read(image), ReferenceGrid(words, w, h, radius, true, false, true)) << radius;
        Fill(image, words);
        EXPECT_EQ(BlurDyadicV(&image, radius), 1);
        EXPECT_EQ(Read(image), ReferenceGrid(words, w, h, radius, false, true, true)) << radius;
        Fill(image, words);
        EXPECT_EQ(BlurDyadicHV(&image, radius), 1);
        EXPECT_EQ(Read(image), ReferenceGrid(words, w, h, radius, true, true, true)) << radius;
    }
}

// Channel c of every pixel blurred as c × 257 and brought back by >> 8.
Words ReferenceColour(const Words& pixels, int32_t w, int32_t h, float radius, bool rows, bool columns,
                      bool withAlpha)
{
    Words out(pixels.size(), 0);
    for (int32_t shift = 0; shift < 32; shift += 8) {
        // An unblurred alpha still goes through × 257 and >> 8, which returns it unchanged: 200
        // becomes 51400, and 51400 >> 8 is 200.
        const bool blurred = withAlpha || shift != 24;
        Words channel;
        for (uint32_t p : pixels)
            channel.push_back(((p >> shift) & 0xFF) * 257);
        if (blurred)
            channel = ReferenceGrid(channel, w, h, radius, rows, columns);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] |= ((channel[i] >> 8) & 0xFF) << shift;
    }
    return out;
}

TEST(BlurFilters, ColourFormsBlurEachChannelAsSixteenBits)
{
    const int32_t w = 23, h = 17;
    const Words pixels = RandomWords(size_t(w * h), 77);
    using RectForm = int32_t (*)(CImageBase*, float, const fCRect*);
    // The flags say what a form is expected to do, which the names do not always tell:
    // BlurImageRect, without a suffix, runs down the columns only.
    struct sForm
    {
        RectForm form;
        bool rows, columns, withAlpha;
    } forms[] = {
        {BlurImageRect, false, true, false},      {BlurImageRectH, true, false, false},
        {BlurImageRectHV, true, true, false},     {BlurImageRectAlphaH, true, false, true},
        {BlurImageRectAlphaV, false, true, true}, {BlurImageRectAlphaHV, true, true, true},
    };
    for (const auto& f : forms)
        for (float radius : {1.0f, 3.3f, 40.0f}) {
            CImage image(w, h);
            Fill(image, pixels);
            EXPECT_EQ(f.form(&image, radius, nullptr), 1);
            EXPECT_EQ(Read(image), ReferenceColour(pixels, w, h, radius, f.rows, f.columns, f.withAlpha));
        }
}

TEST(BlurFilters, BlurImageRectKeepsAlphaAndTouchesOnlyTheRectangle)
{
    const int32_t w = 20, h = 16;
    Words pixels = RandomWords(size_t(w * h), 5);
    for (auto& p : pixels)
        p |= 0xFF000000u;
    CImage image(w, h);
    Fill(image, pixels);
    const fCRect rect(4, 3, 15, 12);
    EXPECT_EQ(BlurImageRect(&image, 6.0f, &rect), 1);
    const Words out = Read(image);

    // The reference gets only the pixels cut out of the rectangle, so its end values are those on
    // the rectangle's border. A blur that read neighbours from outside would differ.
    Words inside;
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        for (int32_t x = rect.left; x < rect.right; ++x)
            inside.push_back(pixels[size_t(y * w + x)]);
    const Words expected = ReferenceColour(inside, rect.Width(), rect.Height(), 6.0f, false, true, false);
    size_t i = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t got = out[size_t(y * w + x)];
            EXPECT_EQ(got >> 24, 0xFFu);
            // i advances only inside the rectangle and relies on this loop visiting pixels in the
            // same row order in which inside was collected.
            if (x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom)
                EXPECT_EQ(got, expected[i++]) << x << "," << y;
            else
                EXPECT_EQ(got, pixels[size_t(y * w + x)]) << "outside the rectangle " << x << "," << y;
        }
}

TEST(BlurFilters, NothingToBlurAnswersZeroAndChangesNothing)
{
    CImage empty;
    EXPECT_EQ(BlurImage(&empty, 4.0f, 0), 0);
    EXPECT_EQ(BlurImage(nullptr, 4.0f, 0), 0);
    EXPECT_EQ(BlurDyadicHV(nullptr, 4.0f), 0);
    EXPECT_EQ(BlurImageRectAlphaHV(nullptr, 4.0f, nullptr), 0);

    // Wrong depths would be read as 32-bit words past the end of the rows.
    CImage8 grey(9, 9);
    CImNav8(&grey).Fill(200);
    EXPECT_EQ(BlurImage(&grey, 4.0f, 0), 0);
    EXPECT_EQ(BlurDyadicHV(&grey, 4.0f), 0);
    EXPECT_EQ(BlurImageRectHV(&grey, 4.0f, nullptr), 0);
    CImNav wrongKind(&grey);
    EXPECT_EQ(BlurNavPair(wrongKind, 4.0f), 0);
    EXPECT_EQ(BlurColourAlphaNav(wrongKind, 4.0f), 0);

    // A rectangle that lies outside the image.
    CImage image(8, 8);
    const Words words = RandomWords(64, 9);
    Fill(image, words);
    const fCRect outside(20, 20, 30, 30);
    EXPECT_EQ(BlurImageRectHV(&image, 4.0f, &outside), 0);
    // The rectangle is judged before the radius: a radius of 0 normally answers 1, but with no
    // pixels to work on the answer stays 0.
    EXPECT_EQ(BlurImageRectHV(&image, 0.0f, &outside), 0);
    EXPECT_EQ(Read(image), words);
}

TEST(BlurFilters, LaneCopiesFillBothLanes)
{
    const Words words = {0x12345678u, 0xFFFF0000u, 0x0000ABCDu, 0x80017FFEu};
    CImage image(2, 2);
    Fill(image, words);
    EXPECT_EQ(CopyHighLane(&image), kNoErr);
    EXPECT_EQ(Read(image), (Words{0x12341234u, 0xFFFFFFFFu, 0x00000000u, 0x80018001u}));
    Fill(image, words);
    EXPECT_EQ(CopyLowLane(&image), kNoErr);
    EXPECT_EQ(Read(image), (Words{0x56785678u, 0x00000000u, 0xABCDABCDu, 0x7FFE7FFEu}));

    // Window storage pads its rows: every pixel is still rewritten, no padding word.
    CImage padded(3, 3, 1);
    const Words nine = RandomWords(9, 4);
    Fill(padded, nine);
    EXPECT_EQ(CopyLowLane(&padded), kNoErr);
    const Words out = Read(padded);
    // Multiplying by 0x10001 writes a 16-bit value into both halves: 0xABCD becomes 0xABCDABCD.
    for (size_t i = 0; i < nine.size(); ++i)
        EXPECT_EQ(out[i], (nine[i] & 0xFFFFu) * 0x10001u);

    // A null image and one without pixels give the same error; an image of the wrong depth gets a
    // different one.
    EXPECT_EQ(CopyHighLane(nullptr), kErrOutOfMemory);
    CImage none;
    EXPECT_EQ(CopyLowLane(&none), kErrOutOfMemory);
    CImage8 grey(4, 4);
    EXPECT_EQ(CopyLowLane(&grey), kErrBadParam);
}

} // namespace
