// The PNG writer puts colour rows in the file's byte order itself: its files are those
// libpng's own swap and strip make, byte for byte.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/ImageCodecs.h"
#include "platform/ImageCodecsInternal.h"
#include "platform/ImageCodecsReference.h"

namespace {

// Widths around the four-pixel steps and their tails, clear and opaque pixels, and a
// row stride wider than the row; with and without alpha; whole and row by row.
TEST(PngWriter, TurnedRowsMakeLibpngsBytes)
{
    std::mt19937 random(7);
    for (int32_t width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 17, 31, 64, 101}) {
        const int32_t height = 5, stride = width + 3;
        std::vector<uint32_t> pixels(size_t(stride) * height);
        for (uint32_t& p : pixels) {
            p = uint32_t(random());
            if (random() % 3 == 0)
                p |= 0xFF000000u;
        }
        for (bool alpha : {false, true}) {
            SCOPED_TRACE(std::to_string(width) + (alpha ? " with alpha" : " opaque"));
            std::vector<uint8_t> reference, whole, rows;
            ASSERT_TRUE(
                platform::EncodePngByLibpngTurns(pixels.data(), width, height, stride * 4, alpha, reference));
            ASSERT_TRUE(platform::codecs::EncodePng(reinterpret_cast<const uint8_t*>(pixels.data()), width,
                                                    height, stride * 4, 32, alpha, {}, whole));
            const auto rowAt = [&](int32_t y) {
                return reinterpret_cast<const uint8_t*>(pixels.data() + size_t(y) * size_t(stride));
            };
            const auto sink = [&](const uint8_t* data, size_t n) {
                rows.insert(rows.end(), data, data + n);
                return true;
            };
            ASSERT_TRUE(platform::EncodePngRows(rowAt, width, height, alpha, {}, sink));
            EXPECT_TRUE(whole == reference);
            EXPECT_TRUE(rows == reference);
        }
    }
}

} // namespace
