/*
 * Tests how a size preset is written to a stream, read back and judged valid. Most inputs are
 * built byte by byte from a header line and tagged items, then run through ReadFrom on a memory
 * file, so wrong lengths and unknown tags can be tried without files on disk. The round trip
 * instead starts from WriteTo and compares bytes. Reading and validity are separate steps:
 * ReadFrom reports damage to the stream, IsValid judges the values that the fields then hold.
 */
#include "panes/CVL3SizePreset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Fennik/Files/fCMemFile.h"
#include "tests/panes/MenuTestSupport.h"

namespace {

class SizePresetTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running without the resources.
    void SetUp() override { ASSERT_EQ(app.loaded, kNoErr); }

    // A memory file of the header line (with the version digit) and then the bytes.
    static std::vector<uint8_t> File(const char16_t* version, const std::vector<uint8_t>& items)
    {
        // Characters are stored as 16-bit units, low byte first. The line ends with line feed and
        // then carriage return, in that order.
        std::vector<uint8_t> bytes;
        const fCString line = CVL3SizePreset::HeaderText() + fCString(version);
        for (int32_t i = 0; i < line.length; ++i) {
            bytes.push_back(uint8_t(line.data[i] & 0xFF));
            bytes.push_back(uint8_t(line.data[i] >> 8));
        }
        for (uint8_t b : {0x0A, 0x00, 0x0D, 0x00})
            bytes.push_back(b);
        bytes.insert(bytes.end(), items.begin(), items.end());
        return bytes;
    }
    // Lays out an item as a 4-byte tag, an 8-byte length and the payload, numbers low byte first.
    // The length is given apart from the payload's real size so that the two can disagree; -4 is
    // stored as FC followed by seven FF bytes.
    static void Item(std::vector<uint8_t>& out, uint32_t tag, int64_t length, const void* payload,
                     size_t size)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(tag >> (8 * i)));
        for (int i = 0; i < 8; ++i)
            out.push_back(uint8_t(uint64_t(length) >> (8 * i)));
        const auto* p = static_cast<const uint8_t*>(payload);
        out.insert(out.end(), p, p + size);
    }
    static void FloatItem(std::vector<uint8_t>& out, uint32_t tag, float value)
    {
        Item(out, tag, 4, &value, 4);
    }
    static void LongItem(std::vector<uint8_t>& out, uint32_t tag, int32_t value)
    {
        Item(out, tag, 4, &value, 4);
    }
    static error Read(const std::vector<uint8_t>& bytes, CVL3SizePreset& preset)
    {
        fCMemFile stream;
        stream.WriteBytes(bytes.data(), int64_t(bytes.size()));
        // Reading starts at the file position, so it goes back to the header after the write.
        stream.SetFilePos(0);
        return preset.ReadFrom(stream);
    }
    static std::vector<uint8_t> Written(const CVL3SizePreset& preset)
    {
        fCMemFile stream;
        // EXPECT, since ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(preset.WriteTo(stream), kNoErr);
        const uint8_t* data = stream.GetData();
        return std::vector<uint8_t>(data, data + stream.GetSize());
    }

    MenuApp app;
};

TEST_F(SizePresetTest, WhatIsSavedLoadsBackByteForByte)
{
    CVL3SizePreset preset;
    preset.mWidth = 21.0f;
    preset.mHeight = 29.7f;
    preset.mResolution = 300.0f;
    preset.mUnit = 3;
    // Header characters, version digit and the two line-end characters take two bytes each; an
    // item takes 4 + 8 + 4 = 16.
    const std::vector<uint8_t> bytes = Written(preset);
    // The header line, then four items of 16 bytes.
    EXPECT_EQ(bytes.size(), size_t((CVL3SizePreset::HeaderText().length + 1 + 2) * 2 + 4 * 16));

    CVL3SizePreset loaded;
    ASSERT_EQ(Read(bytes, loaded), kNoErr);
    EXPECT_TRUE(loaded.IsValid());
    EXPECT_EQ(loaded.mWidth, 21.0f);
    EXPECT_EQ(loaded.mHeight, 29.7f);
    EXPECT_EQ(loaded.mResolution, 300.0f);
    EXPECT_EQ(loaded.mUnit, 3);
    EXPECT_EQ(Written(loaded), bytes);
}

TEST_F(SizePresetTest, ItemsAreWalkedByTheirLengths)
{
    // An unknown 10-byte item: the next item is read 22 bytes after its start.
    std::vector<uint8_t> items;
    // Ten is no multiple of four, so a reader that rounded lengths up would miss the width item.
    const uint8_t ten[10] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    Item(items, 0xFF003999u, 10, ten, sizeof ten);
    FloatItem(items, kPresetTagWidth, 640.0f);
    // A repeated tag keeps the last value.
    FloatItem(items, kPresetTagHeight, 100.0f);
    FloatItem(items, kPresetTagHeight, 480.0f);
    FloatItem(items, kPresetTagResolution, 72.0f);
    LongItem(items, kPresetTagUnit, 0);
    CVL3SizePreset preset;
    ASSERT_EQ(Read(File(u"1", items), preset), kNoErr);
    EXPECT_EQ(preset.mWidth, 640.0f);
    EXPECT_EQ(preset.mHeight, 480.0f);
    EXPECT_TRUE(preset.IsValid());
}

TEST_F(SizePresetTest, DamagedFilesStopWithTheirCode)
{
    struct Case
    {
        const char* what;
        int64_t length;
        size_t payload;
        error expected;
    };
    // In the last row the stream itself is whole, but two bytes cannot hold a float. The length is
    // checked against what a known tag needs, while an unknown tag may have any length that fits.
    const Case cases[] = {
        {"length 0", 0, 0, kErrInvalidFile},
        {"negative length", -4, 0, kErrInvalidFile},
        {"length past the end", 400, 4, kErrInvalidFile},
        {"a known item shorter than its value", 2, 2, kErrInvalidFile},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> items;
        FloatItem(items, kPresetTagWidth, 5.0f);
        const uint8_t payload[4] = {0, 0, 0x80, 0x3F};
        Item(items, kPresetTagHeight, c.length, payload, c.payload);
        CVL3SizePreset preset;
        EXPECT_EQ(Read(File(u"1", items), preset), c.expected) << c.what;
        // Fields read before the damage stay; the preset is not valid.
        EXPECT_EQ(preset.mWidth, 5.0f) << c.what;
        EXPECT_FALSE(preset.IsValid()) << c.what;
    }
    // Not a preset at all.
    CVL3SizePreset other;
    // A wrong header gives kErrBadParam, unlike the kErrInvalidFile of damaged items behind a good
    // header.
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_EQ(Read(png, other), kErrBadParam);
}

TEST_F(SizePresetTest, HeaderOnlyOrAnotherVersionDigit)
{
    // No items is a successful read that leaves every field at -1, so a caller must ask IsValid as
    // well as check the error.
    CVL3SizePreset empty;
    ASSERT_EQ(Read(File(u"1", {}), empty), kNoErr);
    EXPECT_EQ(empty.mWidth, -1.0f);
    EXPECT_EQ(empty.mHeight, -1.0f);
    EXPECT_EQ(empty.mResolution, -1.0f);
    EXPECT_EQ(empty.mUnit, -1);
    EXPECT_FALSE(empty.IsValid());

    std::vector<uint8_t> items;
    FloatItem(items, kPresetTagWidth, 8.0f);
    FloatItem(items, kPresetTagHeight, 6.0f);
    FloatItem(items, kPresetTagResolution, 150.0f);
    LongItem(items, kPresetTagUnit, 1);
    CVL3SizePreset later;
    // The digit after the header text does not have to be 1; the items are read the same way.
    ASSERT_EQ(Read(File(u"7", items), later), kNoErr);
    EXPECT_TRUE(later.IsValid());
}

TEST_F(SizePresetTest, OnlySoundValuesAreValid)
{
    // NaN compares false with everything, so a test that only rejects values below or above a
    // limit would let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float width, height, resolution;
        int32_t unit;
        bool valid;
    };
    // Each refused row has a single bad value. Resolution is accepted from 10 to 6000 inclusive,
    // with 9 and 6001 just outside; width and height must be positive and finite; units -1 and 4
    // fall outside the range.
    const Case cases[] = {
        {800, 600, 72, 0, true},   {8, 6, 10, 1, true},        {8, 6, 6000, 1, true},
        {800, 600, nan, 0, false}, {800, 600, 0, 0, false},    {800, 600, inf, 0, false},
        {800, 600, 9, 0, false},   {800, 600, 6001, 0, false}, {0, 600, 72, 0, false},
        {800, -5, 72, 0, false},   {nan, 600, 72, 0, false},   {800, inf, 72, 0, false},
        {800, 600, 72, -1, false}, {800, 600, 72, 4, false},
    };
    for (const Case& c : cases) {
        CVL3SizePreset preset;
        preset.mWidth = c.width;
        preset.mHeight = c.height;
        preset.mResolution = c.resolution;
        preset.mUnit = c.unit;
        EXPECT_EQ(preset.IsValid() != 0, c.valid)
            << c.width << " " << c.height << " " << c.resolution << " " << c.unit;
    }
}

} // namespace
