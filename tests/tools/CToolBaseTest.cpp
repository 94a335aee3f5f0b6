#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>

#include "Fennik/Files/fCMemFile.h"
#include "painting/cells/CPaintCellMap.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/undo/CStrokeContext.h"
#include "tests/support/TestStreams.h"
#include "tests/tools/DryToolProbe.h"
#include "tests/tools/replay/TestTool.h"
#include "tools/BrushSampling.h"
#include "tools/CToolHost.h"

namespace {

// A settings record written value by value: the id, L1, the base fields that fit
// in L1 (each 4 bytes), L2 and the tool part.
Bytes Record(int32_t id, int32_t baseLength, int32_t toolLength, int32_t toolValue = 77)
{
    fCMemFile stream;
    stream.WriteLong(id);
    stream.WriteLong(baseLength);
    const int32_t words[6] = {9, 0, 1, 1234, 0, 0};
    const float size = 25.0f, common = -3.0f;
    for (int32_t i = 0; i < 6 && (i + 1) * 4 <= baseLength; ++i) {
        if (i == 1)
            stream.WriteFloat(size);
        else if (i == 4)
            stream.WriteFloat(common);
        else
            stream.WriteLong(words[i]);
    }
    for (int32_t extra = 24; extra < baseLength; extra += 4)
        stream.WriteLong(-1);
    stream.WriteLong(toolLength);
    if (toolLength >= 4)
        stream.WriteLong(toolValue);
    for (int32_t extra = 4; extra < toolLength; extra += 4)
        stream.WriteLong(-1);
    return BytesOf(stream);
}

struct sSettings
{
    int32_t strokes, mirrored, travel, clean;
    float size, common;
};

sSettings SettingsOf(CTestTool& tool)
{
    return {tool.GetStrokeCount(),   tool.GetMirrored(), tool.GetTravel(),
            tool.GetCleanOnReload(), tool.GetSize(),     tool.GetCommonValue()};
}

void ExpectSame(const sSettings& a, const sSettings& b)
{
    EXPECT_EQ(a.strokes, b.strokes);
    EXPECT_EQ(a.mirrored, b.mirrored);
    EXPECT_EQ(a.travel, b.travel);
    EXPECT_EQ(a.clean, b.clean);
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.common, b.common);
}

} // namespace

TEST(CToolBase, SetSizeClampsAndRebuilds)
{
    CTestTool tool;
    const int32_t before = tool.rebuilds;
    tool.SetSize(0.0f);
    EXPECT_FLOAT_EQ(tool.GetSize(), 0.01f);
    tool.SetSize(25.0f);
    EXPECT_FLOAT_EQ(tool.GetSize(), 10.0f);
    EXPECT_EQ(tool.rebuilds, before + 2);
    EXPECT_EQ(tool.mNeedsReload, 1);
    EXPECT_FLOAT_EQ(tool.GetBrushWidth(0.3f), 2.0f + 38.0f * 10.0f);
}

// Writes the seed corpus of the settings reader's fuzz target into the folder that
// VELMORA_WRITE_FUZZ_SEEDS names: records of our writer, after the item-end byte.
TEST(CToolBase, WritesFuzzSeeds)
{
    const char* folder = std::getenv("VELMORA_WRITE_FUZZ_SEEDS");
    if (!folder)
        GTEST_SKIP() << "set VELMORA_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    CTestTool tool;
    tool.SetStrokeCount(2);
    tool.SetTravel(300);
    fCMemFile stream;
    ASSERT_EQ(tool.WriteSettings(&stream), kNoErr);
    const Bytes bytes = BytesOf(stream);
    for (uint8_t shortBy : {0, 2}) {
        std::ofstream out(std::string(folder) + "/record" + (shortBy ? "_short_item" : ""), std::ios::binary);
        out.put(char(shortBy));
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const Bytes base = Record(CTestTool::kToolID, 4, 0);
    std::ofstream out(std::string(folder) + "/record_short_base", std::ios::binary);
    out.put(0);
    out.write(reinterpret_cast<const char*>(base.data()), std::streamsize(base.size()));
}

TEST(CToolBase, SettingsRecordRoundTrips)
{
    CTestTool tool;
    tool.SetStrokeCount(3);
    tool.SetSize(0.75f);
    tool.SetMirrored(1);
    tool.SetTravel(-42);
    tool.SetCommonValue(0.25f);
    tool.SetCleanOnReload(0);
    tool.toolPart = 0x5A5A;
    fCMemFile stream;
    ASSERT_EQ(tool.WriteSettings(&stream), kNoErr);
    const Bytes bytes = BytesOf(stream);
    ASSERT_EQ(bytes.size(), 40u);
    const Bytes head(bytes.begin(), bytes.begin() + 8);
    EXPECT_EQ(head, (Bytes{0x87, 0x13, 0, 0, 24, 0, 0, 0}));
    EXPECT_EQ(bytes[32], 4);

    CTestTool back;
    fCMemFile in;
    Load(in, bytes);
    ASSERT_EQ(back.ReadSettings(&in), kNoErr);
    ExpectSame(SettingsOf(back), SettingsOf(tool));
    EXPECT_EQ(back.toolPart, 0x5A5A);
    EXPECT_EQ(in.GetFilePos(), 40);
}

// L1 and L2 say how far each part reaches: a shorter base part keeps the fields it
// does not hold, a longer one is skipped to its end, L2 = 0 reads no tool part.
TEST(CToolBase, SettingsRecordPartsByLength)
{
    struct Case
    {
        const char* what;
        int32_t baseLength, toolLength;
        int32_t strokes, mirrored, travel;
        float size, common;
        int32_t toolReads;
    };
    // A fresh tool: strokes 0, size 0.5, mirrored 0, travel 0, common 0.5.
    const Case cases[] = {
        {"only the stroke count", 4, 4, 9, 0, 0, 0.5f, 0.5f, 1},
        {"no tool part", 24, 0, 9, 1, 1234, 10.0f, 0.0f, 0},
        {"longer parts", 32, 12, 9, 1, 1234, 10.0f, 0.0f, 1},
        {"empty base part", 0, 4, 0, 0, 0, 0.5f, 0.5f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTestTool tool;
        tool.SetMirrored(0);
        fCMemFile in;
        const Bytes bytes = Record(CTestTool::kToolID, c.baseLength, c.toolLength);
        Load(in, bytes);
        ASSERT_EQ(tool.ReadSettings(&in), kNoErr);
        EXPECT_EQ(tool.GetStrokeCount(), c.strokes);
        EXPECT_EQ(tool.GetMirrored(), c.mirrored);
        EXPECT_EQ(tool.GetTravel(), c.travel);
        EXPECT_FLOAT_EQ(tool.GetSize(), c.size);
        EXPECT_FLOAT_EQ(tool.GetCommonValue(), c.common);
        EXPECT_EQ(tool.toolReads, c.toolReads);
        EXPECT_EQ(in.GetFilePos(), int64_t(bytes.size()));
    }
}

// Another tool's record and lengths that leave the record are refused with the
// settings untouched.
TEST(CToolBase, SettingsRecordRefusals)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        int64_t itemEnd;
        error result;
    };
    Bytes cut = Record(CTestTool::kToolID, 24, 4);
    cut.resize(cut.size() - 2);
    // A base length far past the record's bytes.
    Bytes huge = Record(CTestTool::kToolID, 24, 4);
    huge[4] = 0xF0, huge[5] = 0xFF, huge[6] = 0xFF, huge[7] = 0x7F;
    const Case cases[] = {
        {"another tool", Record(4900, 24, 4), -1, kErrStreamReadWrite},
        {"negative base length", Record(CTestTool::kToolID, -8, 4), -1, kErrInvalidFile},
        {"negative tool length", Record(CTestTool::kToolID, 24, -4), -1, kErrInvalidFile},
        {"tool part past the stream", cut, -1, kErrInvalidFile},
        {"base part past the item", Record(CTestTool::kToolID, 24, 4), 20, kErrInvalidFile},
        {"tool part past the item", Record(CTestTool::kToolID, 24, 4), 38, kErrInvalidFile},
        {"huge base length", huge, -1, kErrInvalidFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTestTool tool;
        tool.SetStrokeCount(5);
        const sSettings before = SettingsOf(tool);
        fCMemFile in;
        Load(in, c.bytes);
        EXPECT_EQ(tool.ReadSettings(&in, c.itemEnd), c.result);
        ExpectSame(SettingsOf(tool), before);
        EXPECT_EQ(tool.toolReads, 0);
    }
}

// A NaN size or value from a damaged record counts as below its range.
TEST(CToolBase, SettingsRecordNaNIsClamped)
{
    fCMemFile stream;
    stream.WriteLong(CTestTool::kToolID);
    stream.WriteLong(24);
    stream.WriteLong(1);
    stream.WriteFloat(std::numeric_limits<float>::quiet_NaN());
    stream.WriteLong(0);
    stream.WriteLong(0);
    stream.WriteFloat(std::numeric_limits<float>::quiet_NaN());
    stream.WriteLong(1);
    stream.WriteLong(0);
    stream.SetFilePos(0);
    CTestTool tool;
    ASSERT_EQ(tool.ReadSettings(&stream), kNoErr);
    EXPECT_EQ(tool.GetSize(), 0.0f);
    EXPECT_EQ(tool.GetCommonValue(), 0.0f);
    tool.SetSize(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(tool.GetSize(), 0.01f);
}

TEST(CToolBase, MessagesReachTheSettings)
{
    CTestTool tool;
    float value = 3.0f;
    EXPECT_EQ(tool.HandleMessage(kMsgToolSize, nullptr, MessageArg(&value), 1), kNoErr);
    EXPECT_FLOAT_EQ(tool.GetSize(), 3.0f);
    value = 0.0f;
    tool.HandleMessage(kMsgToolSize, nullptr, MessageArg(&value), 0);
    EXPECT_FLOAT_EQ(value, 3.0f);
    // The limits answer as commands too.
    tool.HandleMessage(kMsgToolMinSize, nullptr, MessageArg(&value), 1);
    EXPECT_FLOAT_EQ(value, 2.0f);
    tool.HandleMessage(kMsgToolMaxSize, nullptr, MessageArg(&value), 0);
    EXPECT_FLOAT_EQ(value, 40.0f);

    tool.SetCommonValue(0.9f);
    const int32_t rebuilds = tool.rebuilds;
    tool.HandleMessage(kMsgResetToolSettings, nullptr, 0, 1);
    EXPECT_FLOAT_EQ(tool.GetCommonValue(), 0.5f);
    EXPECT_EQ(tool.rebuilds, rebuilds + 1);

    tool.mNeedsReload = 0;
    tool.HandleMessage(kMsgColour, nullptr, 0, 0);
    EXPECT_EQ(tool.mNeedsReload, 1);

    // An unknown property reads 0.0, and setting it changes nothing.
    sToolPropertyValue property{kPropLoading, 7.0f};
    EXPECT_EQ(tool.HandleMessage(kMsgToolProperty, nullptr, MessageArg(&property), 0), kNoErr);
    EXPECT_EQ(property.value, 0.0f);
    property.value = 0.75f;
    EXPECT_EQ(tool.HandleMessage(kMsgToolProperty, nullptr, MessageArg(&property), 1), kNoErr);
    ExpectSame(SettingsOf(tool), SettingsOf(tool));
    EXPECT_FLOAT_EQ(tool.GetCommonValue(), 0.5f);

    fCArray<CToolProperty*> list;
    EXPECT_EQ(tool.HandleMessage(kMsgListToolProperties, nullptr, MessageArg(&list), 0), kNoErr);
    EXPECT_EQ(list.GetCount(), 0);
    // Null arguments are ignored.
    EXPECT_EQ(tool.HandleMessage(kMsgToolSize, nullptr, 0, 1), kNoErr);
    EXPECT_EQ(tool.HandleMessage(kMsgToolProperty, nullptr, 0, 0), kNoErr);
}

TEST(CToolBase, PropertyListAppends)
{
    fCArray<CToolProperty*> list;
    AppendToolProperty(&list, kPropPressureSensitivity, kPropertySlider);
    AppendToolProperty(&list, kPropKnifeMode, kPropertyRadial, 3, 0, 50130);
    AppendToolProperty(nullptr, kPropLean, kPropertySlider);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list[1]->mID, 3000000361u);
    EXPECT_EQ(list[1]->mWords[2], 50130);
    DeleteToolProperties(list);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(CToolBase, FindToolByID)
{
    CTestTool first, second;
    fCArray<CToolBase*> tools;
    tools.Add(&first);
    tools.Add(&second);
    EXPECT_EQ(FindToolByID(tools, CTestTool::kToolID), &first);
    EXPECT_EQ(FindToolByID(tools, 4900), nullptr);
}

TEST(CToolBase, LoadBrushTakesTheHostsColour)
{
    CTestTool tool;
    tool.LoadBrush();
    EXPECT_EQ(uint32_t(tool.mCurrentEdge.samples[0].colour), 0xFF000000u);
    {
        ScopedToolHost host(0xFF336699u, 0.25f);
        tool.LoadBrush();
        EXPECT_FLOAT_EQ(tool.GetPaintFinish(), 0.25f);
    }
    for (const CBrushSample& s : tool.mCurrentEdge.samples) {
        EXPECT_EQ(uint32_t(s.colour), 0xFF336699u);
        EXPECT_EQ(s.load, 0);
        EXPECT_EQ(s.thickness, 5);
    }
}

TEST(BrushSampling, FalloffTable)
{
    BuildFalloffTable();
    EXPECT_EQ(gBrushFalloff[0], 1.0f);
    EXPECT_NEAR(gBrushFalloff[kFalloffEntries - 1], 0.0f, 1e-5f);
    const float edge = std::exp(-std::pow(3.5 * 99.995 / 120.0, 2) / 2.0);
    for (int32_t d2 : {1, 100, 2500, 7000}) {
        const double g = std::exp(-std::pow(3.5 * std::sqrt(double(d2)) / 120.0, 2) / 2.0);
        EXPECT_NEAR(gBrushFalloff[d2], (g - edge) / (1.0 - edge), 1e-5) << d2;
        EXPECT_LT(gBrushFalloff[d2], gBrushFalloff[d2 - 1]);
    }
}

TEST(BrushSampling, CatmullRomPassesThroughItsMiddlePoints)
{
    const fCRPoint p0(0, 0), p1(10, 0), p2(20, 10), p3(30, 10);
    EXPECT_EQ(CatmullRomPoint(0.0f, p0, p1, p2, p3), p1);
    EXPECT_EQ(CatmullRomPoint(1.0f, p0, p1, p2, p3), p2);
    // On a straight, evenly spaced line it moves evenly.
    const fCRPoint half = CatmullRomPoint(0.5f, {0, 0}, {1, 1}, {2, 2}, {3, 3});
    EXPECT_FLOAT_EQ(half.x, 1.5f);
    EXPECT_FLOAT_EQ(half.y, 1.5f);
}

// Across 0 and 1 the narrow-brush read stays on samples 0..119: the index is
// clamped to 0x76FF, so sample 119 is the last one read.
TEST(BrushSampling, SampleBrushStaysInsideTheBrush)
{
    CTestTool tool;
    for (int32_t i = 0; i < kBrushSamples; ++i) {
        tool.mCurrentEdge.samples[i] = {MakePixel(255, uint32_t(i), 0, 0), 0, uint16_t(i), 0, 0};
        tool.mPreviousEdge.samples[i] = tool.mCurrentEdge.samples[i];
    }
    CPaintCell cell;
    float taper = -1.0f;
    tool.SampleBrush(1.0f, 1.0f, 200.0f, &cell, &taper);
    // Across 1 reads between samples 118 and 119, halfway (the read is centred half
    // a sample lower).
    EXPECT_EQ(cell.colour.GetRed(), 118u);
    EXPECT_NEAR(taper, 118.0f + 128.0f / 255.0f, 1e-4f);
    tool.SampleBrush(0.0f, 0.0f, 200.0f, &cell, &taper);
    EXPECT_EQ(cell.colour.GetRed(), 0u);
    EXPECT_EQ(taper, 0.0f);
    // A wide footprint (a narrow brush) averages: the middle of a ramp is the ramp's mean.
    tool.SampleBrush(1.0f, 0.5f, 12.0f, &cell, &taper);
    EXPECT_NEAR(float(cell.colour.GetRed()), 59.0f, 1.0f);
    EXPECT_NEAR(taper, 59.0f, 0.01f);
    tool.SampleBrush(1.0f, 1.0f, 12.0f, &cell, &taper);
    EXPECT_LE(cell.colour.GetRed(), 119u);
}

TEST(BrushSampling, SampleTaperAndProfile)
{
    CTestTool tool;
    float taper = 0.0f, profile = 0.0f;
    tool.SampleTaper(0.5f, 100.0f, &taper, &profile);
    EXPECT_NEAR(taper, 59.0f, 0.01f);
    EXPECT_NEAR(profile, 120.0f - 59.0f, 0.01f);
    float table[kBrushSamples];
    for (int32_t i = 0; i < kBrushSamples; ++i)
        table[i] = i < 60 ? 0.0f : 1.0f;
    EXPECT_NEAR(tool.SampleProfile(table, 0.25f, 100.0f), 0.0f, 1e-6f);
    // Wider than 1.7 samples per pixel the read is a box average: 4 samples from
    // 57.5 to 61.5, of which 60 and half of 61 are 1.
    EXPECT_NEAR(tool.SampleProfile(table, 59.5f / 119.0f, 30.0f), 0.375f, 1e-6f);
}

TEST(BrushSampling, SmoothSamplesSpreadsIntoEmptyNeighbours)
{
    CTestTool tool;
    CBrushSample* s = tool.mCurrentEdge.samples;
    s[50] = {0xFF0000FFu, 100, 10, 40, 80};
    tool.SmoothSamples();
    // The painted sample keeps its load (no painted neighbour) and the empty
    // neighbours take half of it.
    EXPECT_EQ(s[50].load, 100);
    EXPECT_EQ(s[49].load, 50);
    EXPECT_EQ(s[51].load, 50);
    EXPECT_EQ(s[49].shine, 40u);
    EXPECT_EQ(s[52].load, 0);
    // Colours: an empty sample beside a painted one takes its colour at a quarter
    // of its alpha (halved once against each empty side).
    EXPECT_EQ(s[49].colour.GetAlpha(), 63u);
    EXPECT_EQ(s[49].colour.GetBlue(), 255u);
}

// The smoothing in place (the neighbours held back as it goes, equal colours
// kept, three equal samples passed over) against the plain form over a copy, on
// random samples with runs of equal colours and of equal samples, empty samples
// with colour bytes and both ends.
TEST(BrushSampling, SmoothSamplesMatchesThePlainForm)
{
    auto reference = [](CBrushSample* samples) {
        CBrushSample before[kBrushSamples];
        for (int32_t i = 0; i < kBrushSamples; ++i)
            before[i] = samples[i];
        for (int32_t i = 0; i < kBrushSamples; ++i) {
            const CBrushSample& c = before[i];
            const CBrushSample& p = before[i > 0 ? i - 1 : i];
            const CBrushSample& n = before[i < kBrushSamples - 1 ? i + 1 : i];
            CBrushSample& out = samples[i];
            out.colour = Pixel64ToCPixel(MixPixel64(
                MixPixel64(CPixelToPixel64(n.colour), CPixelToPixel64(p.colour)), CPixelToPixel64(c.colour)));
            const bool cPainted = i > 0 && c.colour.GetAlpha() != 0;
            const bool pPainted = i > 1 && p.colour.GetAlpha() != 0;
            const bool nPainted = n.colour.GetAlpha() != 0;
            auto mix = [&](uint32_t pv, uint32_t cv, uint32_t nv) -> uint32_t {
                if (!cPainted)
                    return pPainted && nPainted ? (pv + nv) / 2 : nPainted ? nv : pPainted ? pv : cv;
                return pPainted && nPainted ? (pv + 2 * cv + nv) / 4
                       : nPainted           ? (2 * cv + nv) / 3
                       : pPainted           ? (2 * cv + pv) / 3
                                            : cv;
            };
            if (!cPainted && (pPainted != nPainted))
                out.load = uint16_t((nPainted ? n.load : p.load) / 2);
            else
                out.load = uint16_t(mix(p.load, c.load, n.load));
            out.shine = mix(p.shine, c.shine, n.shine);
            out.finish = mix(p.finish, c.finish, n.finish);
        }
    };
    std::mt19937 random(120);
    const uint32_t colours[] = {0xFF1F4E9Au, 0x001F4E9Au, 0x00000000u, 0x80FF0000u, 0x01FFFFFFu};
    // Shine and finish as the tools keep them, at any 32 bits, and just below and
    // above 2^30, where the sums of three equal values start to wrap.
    auto wide = [&random](int32_t round) -> uint32_t {
        switch (round % 4) {
        case 0:
            return random() & 0xFF;
        case 1:
            return random();
        case 2:
            return 0x3FFFFFFFu - random() % 4;
        default:
            return 0x40000000u + random() % 4;
        }
    };
    for (int32_t round = 0; round < 1600; ++round) {
        CTestTool tool;
        CBrushSample* s = tool.mCurrentEdge.samples;
        // From round 400 on, runs of samples equal but for their thickness (the
        // shortcut over three equal samples), broken now and then; from 800 on
        // seldom (whole blocks of eight alike, few samples left to mix), and
        // from 1200 on never but at one place (all alike but one pair).
        const bool runs = round >= 400;
        const uint32_t breakEvery = round < 800 ? 6 : round < 1200 ? 40 : 100000;
        const int32_t lone = round >= 1200 ? int32_t(random() % (kBrushSamples + 1)) : -1;
        for (int32_t i = 0; i < kBrushSamples; ++i) {
            if (runs && i > 0 && i != lone && random() % breakEvery != 0) {
                s[i] = s[i - 1];
                s[i].thickness = uint16_t(random());
                if (random() % 16 == 0)
                    ++s[i].load;
                continue;
            }
            const uint32_t pick = random() % 8;
            s[i].colour = pick < 5             ? colours[pick]
                          : pick == 5 && i > 0 ? uint32_t(s[i - 1].colour)
                                               : uint32_t(random());
            s[i].load = uint16_t(random());
            s[i].thickness = uint16_t(random());
            s[i].shine = wide(round);
            s[i].finish = random() % 2 ? s[i].shine : wide(round);
        }
        CBrushSample expected[kBrushSamples];
        std::memcpy(expected, s, sizeof(expected));
        reference(expected);
        tool.SmoothSamples();
        for (int32_t i = 0; i < kBrushSamples; ++i) {
            ASSERT_EQ(uint32_t(s[i].colour), uint32_t(expected[i].colour)) << round << ' ' << i;
            ASSERT_EQ(s[i].load, expected[i].load) << round << ' ' << i;
            ASSERT_EQ(s[i].thickness, expected[i].thickness) << round << ' ' << i;
            ASSERT_EQ(s[i].shine, expected[i].shine) << round << ' ' << i;
            ASSERT_EQ(s[i].finish, expected[i].finish) << round << ' ' << i;
        }
    }
}

namespace {

// Records what PickUpPaint hands each sample: the cell (or none) and the index.
class CPickUpRecorder : public CTestTool
{
public:
    struct sPick
    {
        bool onCanvas;
        CPaintCell cell;
        int32_t index;
    };
    void PickUpSample(const CPaintCell* cell, CBrushSample*, int32_t index) override
    {
        picks.push_back({cell != nullptr, cell ? *cell : CPaintCell{}, index});
    }
    void SetMirrored(bool mirrored) { mMirrored = mirrored ? 1 : 0; }
    std::vector<sPick> picks;
};

} // namespace

// The pick-up against the plain walk (each sample's four cells read and blended,
// off the canvas no cell), over patches of paint, even coats and bare paper, for
// edges wholly on the canvas, crossing its sides, mirrored, and with coordinates
// that are huge, infinite or NaN.
TEST(BrushSampling, PickUpPaintMatchesThePlainWalk)
{
    std::mt19937 random(84);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int32_t width = 300, height = 200;
    CPaintCellMap map(width, height);
    CPaintCellNav nav(&map);
    CPaintCell even{};
    even.colour = 0xC0204060u;
    even.thickness = 300;
    even.wetness = 1;
    for (int32_t y = 0; y < height; ++y) {
        ASSERT_EQ(nav.MoveTo(0, y), kNoErr);
        for (int32_t x = 0; x < width; ++x) {
            CPaintCell cell{};
            if (x >= 100 && x < 180) {
                cell = even;
            } else if ((x / 20 + y / 20) % 3 == 0) { // the corner block painted
                cell.colour = uint32_t(random());
                cell.thickness = uint16_t(random() % 400);
                cell.wetness = uint16_t(random() % 2);
                cell.shine = uint8_t(random());
                cell.finish = uint8_t(random());
            }
            nav.SetCell(&cell);
        }
    }
    // Second half: a navigator over a part of the layer whose left edge is not a
    // tile's, so its tile rows end at other columns (and the reader likewise).
    const fCRect part(5, 3, width, height);
    CPaintCellNav whole(&map), partNav(&map, part);
    CPaintCellNav wholeReader(&map), partReader(&map, part);
    CPaintCellNav* reading = &wholeReader;
    auto cellAt = [&reading](int32_t x, int32_t y) {
        CPaintCellNav& reader = *reading;
        const CPaintCell* cell = reader.MoveToCached(x, y);
        return cell ? *cell : CPaintCell{};
    };
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 3.0e9f, -3.0e9f};
    CPickUpRecorder tool;
    for (int32_t trial = 0; trial < 6000; ++trial) {
        const bool inPart = trial >= 3000;
        CPaintCellNav& nav = inPart ? partNav : whole;
        reading = inPart ? &partReader : &wholeReader;
        const int32_t width = nav.GetWidth(), height = nav.GetHeight();
        const bool inside = trial % 2 == 0;
        auto coordinate = [&](float size) {
            return inside ? unit(random) * (size - 1.001f) : unit(random) * (size + 80.0f) - 40.0f;
        };
        fCRPoint left(coordinate(float(width)), coordinate(float(height)));
        fCRPoint right = trial % 3 == 0 ? fCRPoint(coordinate(float(width)), coordinate(float(height)))
                                        : fCRPoint(left.x + unit(random) * 30.0f - 15.0f,
                                                   left.y + unit(random) * 30.0f - 15.0f);
        if (trial % 50 == 7)
            (trial / 50 % 2 ? left.x : right.y) = odd[trial / 100 % 5];
        if (trial % 4 == 1)
            right = fCRPoint(left.x, left.y + unit(random) * 40.0f); // straight down, the narrow case
        if (trial == 2) // starting in the corner cell, which nothing held before
            left = fCRPoint(0.25f, 0.5f), right = fCRPoint(10.25f, 3.5f);
        // Along and across the last tile columns and the layer's far corner, and
        // into the first cells, inside by a hair.
        const fCRPoint corners[][2] = {
            {{118.5f, 10.2f}, {130.5f, 40.7f}},
            {{126.9f, 60.0f}, {127.1f, 90.0f}},
            {{float(width) - 1.0001f, 0.0f}, {float(width) - 12.0f, 9.0f}},
            {{float(width) - 9.0f, float(height) - 1.0001f}, {float(width) - 1.0001f, float(height) - 30.0f}},
            {{0.0f, 0.0f}, {0.0f, float(height) - 1.0001f}},
            {{250.5f, 20.5f}, {260.5f, 20.5f}}};
        if (trial % 40 == 11) {
            const auto& corner = corners[trial / 40 % 6];
            left = corner[trial / 240 % 2];
            right = corner[1 - trial / 240 % 2];
        }
        tool.SetMirrored(trial % 5 == 0);
        tool.mCurrentEdge.left = left;
        tool.mCurrentEdge.right = right;
        tool.picks.clear();
        CStrokeContext target;
        target.layerCells = &nav;
        tool.PickUpPaint(nullptr, &target);

        std::vector<CPickUpRecorder::sPick> expected;
        const fCRPoint w = right - left;
        if (!(std::sqrt(w.x * w.x + w.y * w.y) - 1.0f < 0.001f)) {
            for (int32_t i = 0; i < kBrushSamples; ++i) {
                const int32_t index = trial % 5 == 0 ? kBrushSamples - 1 - i : i;
                const fCRPoint p(left.x + float(i) * w.x / 120.0f, left.y + float(i) * w.y / 120.0f);
                const int32_t ix = int32_t(p.x), iy = int32_t(p.y);
                if (p.x < 0.0f || p.y < 0.0f || ix >= width - 1 || iy >= height - 1) {
                    expected.push_back({false, CPaintCell{}, index});
                    continue;
                }
                const CPaintCell tl = cellAt(ix, iy), tr = cellAt(ix + 1, iy), bl = cellAt(ix, iy + 1),
                                 br = cellAt(ix + 1, iy + 1);
                CPaintCell blend{};
                if (tl == tr && tl == bl && tl == br) {
                    blend = tl;
                    if (tl.colour.GetAlpha() == 0)
                        blend.colour = 0u;
                } else {
                    BilinearPaintCell(blend, tl, tr, bl, br, int32_t((p.x - float(ix)) * 256.0f),
                                      int32_t((p.y - float(iy)) * 256.0f));
                }
                expected.push_back({true, blend, index});
            }
        }
        ASSERT_EQ(tool.picks.size(), expected.size()) << trial;
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(tool.picks[i].onCanvas, expected[i].onCanvas) << trial << ' ' << i;
            ASSERT_EQ(tool.picks[i].index, expected[i].index) << trial << ' ' << i;
            ASSERT_TRUE(tool.picks[i].cell == expected[i].cell) << trial << ' ' << i;
        }
        // The navigator ends where the plain walk's last read leaves it.
        int32_t count = 0, expectedCount = 0;
        const CPaintCell* at = nav.SpanAt(count);
        ASSERT_EQ(at, reading->SpanAt(expectedCount)) << trial;
        ASSERT_EQ(count, expectedCount) << trial;
    }
}
