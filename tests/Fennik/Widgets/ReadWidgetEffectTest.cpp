/*
 * Checks how ReadWidgetEffect turns a kind code and a stream of little-endian values into an
 * effect attached to a widget. The block builders lay the values out in reading order, the
 * fixture's Read wraps them in a memory stream and calls the reader, and the tests then look at
 * the effect, its place on the widget, the stream position and the captured alerts. The list from
 * Seeds feeds both the tests and the optional writing of start files for the fuzzer, so a change
 * to it affects both.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "Fennik/Widgets/CWidgetEffectBorder.h"
#include "Fennik/Widgets/CWidgetEffectCutout.h"
#include "Fennik/Widgets/CWidgetEffectGradient.h"
#include "Fennik/Widgets/CWidgetEffectShadow.h"
#include "Fennik/Widgets/CWidgetEffectTexture.h"
#include "Fennik/Widgets/ReadWidgetEffect.h"
#include "tests/Fennik/Widgets/EffectTestSupport.h"
#include "tests/Fennik/Widgets/WidgetDataSupport.h"
#include "tests/support/CapturedAlerts.h"

namespace {

// The value bytes of an effect entry (the writer's block without its count).
std::vector<uint8_t> Value(const DataBlock& writer)
{
    return writer.bytes;
}

// Eight values of four bytes, 32 in all. The truncation test relies on this order: the opacity is
// the sixth value and so takes bytes 20 to 23.
DataBlock Shadow(int32_t entry, int32_t colour, float radius, int32_t x, int32_t y, int32_t opacity,
                 int32_t clip, int32_t overlay)
{
    DataBlock w;
    w.Long(entry).Long(colour).Float(radius).Long(x).Long(y).Long(opacity).Long(clip).Long(overlay);
    return w;
}

// The four colours and the four flags both go in the order top, left, right, bottom. The last
// colour has an alpha other than 0xFF, to show that border colours keep theirs.
DataBlock Border(int32_t entry, const int32_t flags[4], int32_t style, int32_t overlay)
{
    DataBlock w;
    w.Long(entry)
        .Long(int32_t(0xFF0000FF))
        .Long(int32_t(0xFF00FF00))
        .Long(int32_t(0xFFFF0000))
        .Long(0x11223344);
    for (int i = 0; i < 4; ++i)
        w.Long(flags[i]);
    w.Long(style).Float(2.5f).Long(99).Long(overlay);
    return w;
}

DataBlock Gradient(int32_t entry, int32_t points, int32_t overlay)
{
    DataBlock w;
    // These seven values take 28 bytes, with the point count in bytes 24 to 27. Each point adds 8
    // bytes and the tail another 8, so a block is 36 + 8 x points long: 60 bytes for three points.
    w.Long(entry).Float(0.25f).Long(2).Long(1).Float(0.3f).Float(0.7f).Long(points);
    // A negative count is still written above but adds no points here, which lets a test pass -5.
    for (int32_t i = 0; i < points; ++i)
        w.Long(int32_t(0xFF102030 + i)).Float(0.1f * float(i + 1));
    w.Long(77).Long(overlay);
    return w;
}

// The seeds of the effect fuzzer: the kind code, then the value.
struct sSeed
{
    // Labels the seed in test traces and is also its file name in the corpus, so it must be unique
    // and valid as a file name.
    const char* name;
    uint32_t kind;
    DataBlock value;
};

std::vector<sSeed> Seeds()
{
    const int32_t allEdges[4] = {1, 1, 1, 1};
    // The order matters: the null widget test takes the cutout by its index 2, and the gradient
    // must follow the shadow, as both go to entry 1 with overlay 0 and the later one stays.
    return {
        {"shadow", kEffectTagShadow, Shadow(1, 0x00FFFFFF, 4.0f, 3, 3, 128, 2, 0)},
        {"glow", kEffectTagGlow, Shadow(0, 0x0000FF00, 10.0f, 0, 0, 100, 1, 1)},
        {"cutout", kEffectTagCutout,
         [] {
             // A cutout has no clipping value, so its block is seven values, 28 bytes. The last
             // one, overlay 7, selects layer 1.
             DataBlock w;
             w.Long(2).Long(0x00203040).Float(1.5f).Long(2).Long(1).Long(200).Long(7);
             return w;
         }()},
        {"border", kEffectTagBorder, Border(3, allEdges, 2, 1)},
        {"gradient", kEffectTagGradient, Gradient(1, 3, 0)},
        {"texture", kEffectTagTexture, DataBlock()},
    };
}

class ReadEffect : public ::testing::Test
{
protected:
    // The shadow extent check depends on this size: 40 x 30 grown by 8 is (-8, -8, 48, 38), and
    // moved by (3, 3) it is (-5, -5, 51, 41).
    ReadEffect() { widget.SetSize(40, 30, 0); }

    // Runs the reader over a copy of the bytes. Block and stream stay in the fixture until the
    // next call, so that a test can ask afterwards how far the reader got.
    CWidgetEffectBase* Read(uint32_t kind, const std::vector<uint8_t>& bytes, CWidget* to)
    {
        block = std::make_unique<CMemBlock>(uint32_t(bytes.size()), 0);
        // An empty vector may give a null data pointer, which memcpy must not get even for a
        // length of 0.
        if (!bytes.empty())
            std::memcpy(block->data, bytes.data(), bytes.size());
        stream = std::make_unique<fCMemFile>(block.get());
        return ReadWidgetEffect(kind, to, stream.get());
    }

    // Members are destroyed in reverse order: the stream goes before the block it was made from,
    // and the widget before the alerts and the app.
    WidgetTestApp app;
    CapturedAlerts alerts;
    CCoWidget widget;
    std::unique_ptr<CMemBlock> block;
    std::unique_ptr<fCMemFile> stream;
};

} // namespace

TEST_F(ReadEffect, ShadowEntrySetsEveryValue)
{
    // The colour goes in with alpha 0 and must come out opaque. Clipping value 2 turns on clipping
    // outside and leaves clipping inside off.
    auto* effect = Read(kEffectTagShadow, Value(Shadow(1, 0x00FFFFFF, 4.0f, 3, 3, 128, 2, 0)), &widget);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(widget.GetEffect(1), effect);
    EXPECT_EQ(effect->GetListIndex(), 0);
    auto* shadow = static_cast<CWidgetEffectShadow*>(effect);
    EXPECT_EQ(shadow->TypeID(), kEffectShadowTypeID);
    EXPECT_EQ(shadow->GetColour(), CPixel(0xFFFFFFFFu));
    EXPECT_EQ(shadow->GetRadius(), 4.0f);
    EXPECT_EQ(shadow->GetOffset(), fCPoint(3, 3));
    EXPECT_EQ(shadow->GetOpacity(), 128);
    EXPECT_EQ(shadow->GetClipOutside(), 1);
    EXPECT_EQ(shadow->GetClipInside(), 0);
    // Rebuilt for the widget at attachment: spread 8, moved by (3, 3).
    EXPECT_EQ(shadow->GetExtent(), fCRect(-5, -5, 51, 41));
    EXPECT_EQ(stream->GetFilePos(), 32);
    EXPECT_TRUE(alerts.texts.empty());
}

TEST_F(ReadEffect, OverlayChoosesTheLayerAndClippingValuesBeyondTwoChangeNothing)
{
    struct Case
    {
        int32_t overlay, layer;
    };
    // Overlay 0 gives list 0 and 1 gives list 2, while other values such as 7 and -1 fall to list
    // 1.
    for (const Case& c : {Case{0, 0}, Case{1, 2}, Case{7, 1}, Case{-1, 1}}) {
        auto* effect = Read(kEffectTagGlow, Value(Shadow(2, 0, 1.0f, 0, 0, 50, 3, c.overlay)), &widget);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->TypeID(), kEffectGlowTypeID);
        EXPECT_EQ(effect->GetListIndex(), c.layer);
        // Looks the effect up through the getter that belongs to the expected list, so a right
        // list index with a wrong place still fails.
        CWidgetEffectBase* held = c.layer == 0   ? widget.GetEffect(2)
                                  : c.layer == 2 ? widget.GetEffectLayer2(2)
                                                 : widget.GetEffectLayer1(2);
        EXPECT_EQ(held, effect);
        auto* glow = static_cast<CWidgetEffectGlow*>(effect);
        EXPECT_EQ(glow->GetClipInside(), 0);
        EXPECT_EQ(glow->GetClipOutside(), 0);
        EXPECT_EQ(glow->GetColour(), CPixel(0xFF000000u)); // the glow's alpha byte stays
    }
}

TEST_F(ReadEffect, CutoutBorderAndGradientEntries)
{
    // All six seeds go onto one widget. The position check shows that each value is used up
    // exactly, with the texture's empty one ending at 0.
    for (const sSeed& seed : Seeds()) {
        SCOPED_TRACE(seed.name);
        const std::vector<uint8_t> bytes = Value(seed.value);
        ASSERT_NE(Read(seed.kind, bytes, &widget), nullptr);
        EXPECT_EQ(stream->GetFilePos(), int64_t(bytes.size()));
    }
    auto* cutout = static_cast<CWidgetEffectCutout*>(widget.GetEffectLayer1(2));
    ASSERT_NE(cutout, nullptr);
    EXPECT_EQ(cutout->GetColour(), CPixel(0xFF203040u));
    EXPECT_EQ(cutout->GetOffset(), fCPoint(2, 1));
    EXPECT_EQ(cutout->GetOpacity(), 200);

    auto* border = static_cast<CWidgetEffectBorder*>(widget.GetEffectLayer2(3));
    ASSERT_NE(border, nullptr);
    EXPECT_EQ(border->GetEdgeColour(kBorderEdgeTop), CPixel(0xFF0000FFu));
    EXPECT_EQ(border->GetEdgeColour(kBorderEdgeLeft), CPixel(0xFF00FF00u));
    EXPECT_EQ(border->GetEdgeColour(kBorderEdgeRight), CPixel(0xFFFF0000u));
    EXPECT_EQ(border->GetEdgeColour(kBorderEdgeBottom), CPixel(0x11223344u));
    EXPECT_EQ(border->GetEdgePattern(kBorderEdgeBottom), 0xCCCCCCCCu);
    EXPECT_EQ(border->BorderThickness(), 2.5f);

    auto* gradient = static_cast<CWidgetEffectGradient*>(widget.GetEffect(1));
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->mAngle, 0.25f);
    EXPECT_EQ(gradient->mBlendMode, 2);
    EXPECT_EQ(gradient->mType, 1);
    EXPECT_EQ(gradient->mCentreX, 0.3f);
    // The three points read come on top of the two that a gradient has when none are read.
    EXPECT_EQ(gradient->mGradient.mPoints.count, 5);
    EXPECT_EQ(gradient->GetOpacity(), 77);
}

TEST_F(ReadEffect, BorderPatternsGoToActiveEdgesOnly)
{
    // Right counts as active with flag 1, but bottom does not with flag 2, since a flag has to be
    // exactly 1.
    const int32_t none[4] = {0, 0, 0, 0}, topAndRight[4] = {1, 0, 1, 2};
    // With no active edge, style 3 has nowhere to go, and the four edges keep the solid pattern.
    auto* all =
        static_cast<CWidgetEffectBorder*>(Read(kEffectTagBorder, Value(Border(0, none, 3, 0)), &widget));
    ASSERT_NE(all, nullptr);
    for (int32_t edge : {kBorderEdgeTop, kBorderEdgeLeft, kBorderEdgeRight, kBorderEdgeBottom})
        EXPECT_EQ(all->GetEdgePattern(edge), 0xFFFFFFFFu);
    struct Case
    {
        int32_t style;
        uint32_t pattern;
    };
    // Styles 1 to 4 have their own patterns; 0 and the values outside that range, here 5 and -1,
    // give a solid line.
    for (const Case& c : {Case{0, 0xFFFFFFFF}, Case{1, 0x55555555}, Case{2, 0xCCCCCCCC}, Case{3, 0xF0F0F0F0},
                          Case{4, 0xFCCCFCCC}, Case{5, 0xFFFFFFFF}, Case{-1, 0xFFFFFFFF}}) {
        auto* b = static_cast<CWidgetEffectBorder*>(
            Read(kEffectTagBorder, Value(Border(0, topAndRight, c.style, 0)), &widget));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetEdgePattern(kBorderEdgeTop), c.pattern);
        EXPECT_EQ(b->GetEdgePattern(kBorderEdgeRight), c.pattern);
        EXPECT_EQ(b->GetEdgePattern(kBorderEdgeLeft), 0xFFFFFFFFu);
        EXPECT_EQ(b->GetEdgePattern(kBorderEdgeBottom), 0xFFFFFFFFu); // flag 2 is not on
    }
}

TEST_F(ReadEffect, GradientWithoutPointsReadsThirtySixBytes)
{
    auto* gradient =
        static_cast<CWidgetEffectGradient*>(Read(kEffectTagGradient, Value(Gradient(1, 0, 0)), &widget));
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(stream->GetFilePos(), 36);
    EXPECT_EQ(gradient->mGradient.mPoints.count, 2);
    // A negative count reads like 0. This effect takes the place of the first one at entry 1, so
    // the earlier pointer is not used from here on.
    EXPECT_NE(Read(kEffectTagGradient, Value(Gradient(1, -5, 0)), &widget), nullptr);
    EXPECT_EQ(stream->GetFilePos(), 36);
}

TEST_F(ReadEffect, FailuresAreReportedOnceAndAttachNothing)
{
    struct Case
    {
        const char* name;
        uint32_t kind;
        std::vector<uint8_t> bytes;
        std::u16string text;
    };
    std::vector<uint8_t> cut = Value(Shadow(1, 0, 4.0f, 3, 3, 128, 2, 0));
    cut.resize(22); // ends inside the opacity
    std::vector<uint8_t> cutGradient = Value(Gradient(1, 3, 0));
    // The head ends at byte 28 and the first point at 36, so 40 bytes stop right after the second
    // point's colour and its location is the value that fails.
    cutGradient.resize(40);
    DataBlock tooMany;
    // Ends at the count, yet the alert must name the count: 5000 is refused before a point is
    // read.
    tooMany.Long(0).Float(0).Long(0).Long(0).Float(0).Float(0).Long(5000);
    // The alert text names the value at which reading stopped. Entries 4 and -1 lie just outside
    // the range 0 to 3 and are refused at the first value, so the shadow layout does for the
    // cutout case too.
    const Case cases[] = {
        {"truncated shadow", kEffectTagShadow, cut, u"Shadow Opacity."},
        {"truncated glow", kEffectTagGlow, {1, 0, 0}, u"Glow layer."},
        {"truncated gradient point", kEffectTagGradient, cutGradient, u"Gradient Effect Point loc."},
        {"entry 4", kEffectTagShadow, Value(Shadow(4, 0, 4.0f, 3, 3, 128, 2, 0)), u"Shadow layer."},
        {"entry -1", kEffectTagCutout, Value(Shadow(-1, 0, 4.0f, 3, 3, 128, 0, 0)), u"Cutout layer."},
        {"too many points", kEffectTagGradient, Value(tooMany), u"Gradient Effect Num Points."},
        {"unknown kind", FourCC("blur"), {}, u"Unrecognised type in widget constructor."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new widget for each case, so that an effect found below can only come from this read.
        CCoWidget fresh;
        fresh.SetSize(20, 20, 0);
        alerts.texts.clear();
        EXPECT_EQ(Read(c.kind, c.bytes, &fresh), nullptr);
        ASSERT_EQ(alerts.texts.size(), 1u);
        EXPECT_TRUE(alerts.Saw(c.text));
        for (uint32_t e = 0; e < 4; ++e) {
            EXPECT_EQ(fresh.GetEffect(e), nullptr);
            EXPECT_EQ(fresh.GetEffectLayer1(e), nullptr);
            EXPECT_EQ(fresh.GetEffectLayer2(e), nullptr);
        }
    }
}

TEST_F(ReadEffect, NullStreamNullWidgetAndTexture)
{
    // Without a stream the effect is still made and attached, with its defaults: entry 0 and
    // opacity 200.
    auto* shadow = ReadWidgetEffect(kEffectTagShadow, &widget, nullptr);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(widget.GetEffect(0), shadow);
    EXPECT_EQ(shadow->GetOpacity(), 200);

    // With no widget to attach to, the effect stays with the caller, who has to delete it.
    std::unique_ptr<CWidgetEffectBase> loose(Read(kEffectTagCutout, Value(Seeds()[2].value), nullptr));
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->GetOwner(), nullptr);

    // The four bytes are there to show that a texture leaves them unread. It goes to entry 0 and
    // so replaces the shadow attached above.
    auto* texture = Read(kEffectTagTexture, {1, 2, 3, 4}, &widget);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->TypeID(), kEffectTextureTypeID);
    EXPECT_EQ(widget.GetEffect(0), texture);
    EXPECT_EQ(stream->GetFilePos(), 0); // no value
    EXPECT_TRUE(alerts.texts.empty());
}

// Writes the seed corpus of the effect fuzzer (the kind code, then the value) when
// VELMORA_WRITE_FUZZ_SEEDS names a folder.
TEST_F(ReadEffect, WritesFuzzSeeds)
{
    const char* folder = std::getenv("VELMORA_WRITE_FUZZ_SEEDS");
    if (!folder)
        GTEST_SKIP() << "VELMORA_WRITE_FUZZ_SEEDS not set";
    std::filesystem::create_directories(folder);
    for (const sSeed& seed : Seeds()) {
        std::vector<uint8_t> bytes;
        // The kind code goes lowest byte first, like the values after it. The texture's file is
        // these four bytes alone.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(seed.kind >> (8 * i)));
        const std::vector<uint8_t> value = Value(seed.value);
        bytes.insert(bytes.end(), value.begin(), value.end());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the next seed.
        std::ofstream(std::string(folder) + "/" + seed.name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
}
