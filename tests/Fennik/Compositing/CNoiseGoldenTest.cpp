// Every noise type rendered at 64 x 64 against a checked-in render of our own,
// reviewed by eye when it was made. The files are the 16-bit pixels, row by row,
// little-endian (tests/data/noise/type-NN.raw). With VELMORA_WRITE_GOLDEN set the
// test writes them instead of comparing.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

#include "Fennik/Compositing/CNoise.h"
#include "Fennik/Compositing/ValueNoise.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"

namespace {

constexpr int32_t kSide = 64;

std::string GoldenPath(int32_t type)
{
    // A two-digit type gives 18 characters, as in /noise/type-07.raw, and even an int of eleven
    // characters would give 27, so the name and its terminator fit in the buffer.
    char name[32];
    std::snprintf(name, sizeof name, "/noise/type-%02d.raw", int(type));
    return std::string(VELMORA_TEST_DATA) + name;
}

std::vector<uint8_t> RenderType(int32_t type)
{
    CNoise noise;
    noise.SetNoiseType(type);
    noise.mSeed = {0x2468ACE0u, 0x13579BDFu};
    noise.mScale = {0.03f, 0.03f};
    noise.SetAngle(0.1f, false);
    noise.mPan = fCRPoint(130.0f, -70.0f);
    CImage16 image(kSide, kSide);
    std::vector<uint8_t> bytes;
    CImNav16 nav(&image);
    // This has to be EXPECT, because ASSERT returns without a value and the function must return
    // the bytes.
    EXPECT_EQ(noise.Render(&nav, 1.0f, float(kSide), float(kSide), 0.0f, 0.0f, true), kNoErr);
    for (int32_t y = 0; y < kSide; ++y) {
        for (int32_t x = 0; x < kSide; ++x) {
            // Shifting the value puts the low byte first whatever the host's byte order: 0x1234
            // becomes 34 12.
            bytes.push_back(uint8_t(nav.Row(y)[x]));
            bytes.push_back(uint8_t(nav.Row(y)[x] >> 8));
        }
    }
    return bytes;
}

} // namespace

TEST(NoiseGolden, EveryTypeMatchesItsReviewedRender)
{
    const CRandomState saved = CNoise::sNoiseSeed;
    // Only the variable's presence counts, so setting it to 0 also writes the files.
    const bool write = std::getenv("VELMORA_WRITE_GOLDEN") != nullptr;
    for (int32_t type = 0; type < kNoiseCount; ++type) {
        const std::vector<uint8_t> rendered = RenderType(type);
        if (write) {
            std::ofstream out(GoldenPath(type), std::ios::binary);
            out.write(reinterpret_cast<const char*>(rendered.data()), std::streamsize(rendered.size()));
            ASSERT_TRUE(out.good()) << GoldenPath(type);
            continue;
        }
        std::ifstream in(GoldenPath(type), std::ios::binary);
        ASSERT_TRUE(in.good()) << GoldenPath(type);
        const std::vector<uint8_t> golden{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
        // The loop below indexes golden by the size of rendered, so a short file has to stop the
        // test here. A complete one holds 64 * 64 * 2 = 8192 bytes.
        ASSERT_EQ(golden.size(), rendered.size()) << "type " << type;
        int32_t differing = 0;
        // Two bytes form one pixel, so a pixel whose low and high bytes both differ is counted
        // once.
        for (size_t k = 0; k < rendered.size(); k += 2)
            differing += rendered[k] != golden[k] || rendered[k + 1] != golden[k + 1];
        EXPECT_EQ(differing, 0) << "pixels of type " << type;
    }
    CNoise::sNoiseSeed = saved;
}
