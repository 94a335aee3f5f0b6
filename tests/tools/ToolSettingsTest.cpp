// Sizes, spacing, settings records and properties of the knife, smudge, airbrush,
// glitter gun, sampler and view tools.

#include <gtest/gtest.h>

#include "Fennik/Files/fCMemFile.h"
#include "tests/support/TestStreams.h"
#include "tests/tools/ViewTool.h"
#include "tools/CAirBrushNew.h"
#include "tools/CGlitterGun.h"
#include "tools/CPaletteKnifeNew.h"
#include "tools/CSampleTool.h"
#include "tools/CTransToolBase.h"

namespace {

// A record of the tool's id with the base part of a fresh tool and the given tool part.
Bytes RecordWithToolPart(int32_t id, const Bytes& toolPart)
{
    // The record's layout in bytes: the id at 0, the base part's length at 4, its six four-byte
    // values at 8 to 31, the tool part's length at 32 and the tool part itself from 36. The
    // offsets and record sizes checked in the tests below follow from this.
    fCMemFile stream;
    stream.WriteLong(id);
    stream.WriteLong(24);
    stream.WriteLong(0);
    stream.WriteFloat(0.5f);
    stream.WriteLong(0);
    stream.WriteLong(0);
    stream.WriteFloat(0.5f);
    stream.WriteLong(1);
    stream.WriteLong(int32_t(toolPart.size()));
    Bytes bytes = BytesOf(stream);
    bytes.insert(bytes.end(), toolPart.begin(), toolPart.end());
    return bytes;
}

Bytes Longs(std::initializer_list<int32_t> values)
{
    Bytes out;
    // Each long goes out low byte first. The cast to unsigned comes before the shift, so a
    // negative value gives its two's complement bytes: -3 becomes FD FF FF FF.
    for (int32_t v : values)
        for (int32_t i = 0; i < 4; ++i)
            out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    return out;
}

Bytes WrittenSettings(CToolBase& tool)
{
    fCMemFile stream;
    // An ASSERT needs a function returning void, so a failed write is only noted here and the
    // bytes written so far still go back to the caller.
    EXPECT_EQ(tool.WriteSettings(&stream), kNoErr);
    return BytesOf(stream);
}

error ReadRecord(CToolBase& tool, const Bytes& bytes)
{
    fCMemFile in;
    Load(in, bytes);
    return tool.ReadSettings(&in);
}

} // namespace

TEST(CPaletteKnifeNew, KnifeModeRoundsHalvesAwayAndRebuilds)
{
    CPaletteKnifeNew knife;
    // Both signs are needed: adding a half and rounding down would also turn 1.5 into 2, but would
    // make -1.5 into -1. A negative mode is kept when set as a property, whereas one read from a
    // record is not.
    const struct
    {
        float value;
        float stored;
    } cases[] = {{1.5f, 2.0f}, {0.4f, 0.0f}, {-1.5f, -2.0f}, {1.0f, 1.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(knife.SetProperty(kPropKnifeMode, c.value), kNoErr);
        EXPECT_EQ(knife.GetProperty(kPropKnifeMode), c.stored) << c.value;
    }
    EXPECT_EQ(knife.SetProperty(kPropPressureSensitivity, 0.8f), kNoErr);
    EXPECT_FLOAT_EQ(knife.GetProperty(kPropPressureSensitivity), 0.8f);
    // The restore button holds no value and 12345 is no property of the knife; both read as 0.
    EXPECT_EQ(knife.GetProperty(kPropRestoreDefaults), 0.0f);
    EXPECT_EQ(knife.GetProperty(12345), 0.0f);

    fCArray<CToolProperty*> list;
    ASSERT_EQ(knife.ListProperties(&list), kNoErr);
    // The count must hold before the entries are indexed, so this check ends the test when it
    // fails.
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(list[0]->mID, kPropPressureSensitivity);
    EXPECT_EQ(list[1]->mID, kPropKnifeMode);
    EXPECT_EQ(list[1]->mKind, kPropertyRadial);
    EXPECT_EQ(list[1]->mWords[0], 3);
    EXPECT_EQ(list[1]->mWords[1], 50130);
    EXPECT_EQ(list[1]->mWords[2], 50135);
    EXPECT_EQ(list[2]->mKind, kPropertyButton);
    // The list holds plain pointers, so the properties have to be deleted separately, after the
    // last look at them.
    DeleteToolProperties(list);
}

TEST(CPaletteKnifeNew, SizesAndSpacingByMode)
{
    CPaletteKnifeNew knife;
    EXPECT_FLOAT_EQ(knife.GetDabSpacing(30.0f), 2.6f);
    EXPECT_FLOAT_EQ(knife.GetBrushWidth(1.0f), 4.0f + 116.0f * 0.5f);
    // Without pressure the part above the minimum keeps 80 percent: 50.4 pixels against 62 at full
    // pressure.
    EXPECT_FLOAT_EQ(knife.GetBrushWidth(0.0f), 4.0f + 116.0f * 0.5f * 0.8f);
    EXPECT_EQ(knife.PicksUpPaint(), 1);
    EXPECT_FLOAT_EQ(knife.GetDabLengthScale(), 0.1f);
    EXPECT_EQ(knife.UsesArcLengthSpacing(), 0);

    // The same knife answers differently once the mode changes. Its range becomes 3 to 150, hence
    // the 147, and pressure drops out of the width: 0.2 still gives the full 76.5.
    knife.SetProperty(kPropKnifeMode, 2.0f);
    EXPECT_FLOAT_EQ(knife.GetDabSpacing(30.0f), 2.0f);
    EXPECT_FLOAT_EQ(knife.GetBrushWidth(0.2f), 3.0f + 147.0f * 0.5f);
    EXPECT_EQ(knife.GetMinSize(), 3.0f);
    EXPECT_EQ(knife.GetMaxSize(), 150.0f);
    EXPECT_EQ(knife.PicksUpPaint(), 0);
    EXPECT_EQ(knife.IgnoresPauses(), 1);
    EXPECT_FLOAT_EQ(knife.GetCurveTension(), 3.0f);

    CSmudgeNew smudge;
    EXPECT_EQ(smudge.GetToolID(), kToolSmudge);
    smudge.SetSize(0.0f);
    // A size of 0 counts as 0.01, so the width is 4.47 and not the bare minimum of 3.
    EXPECT_FLOAT_EQ(smudge.GetBrushWidth(1.0f), 3.0f + 147.0f * 0.01f);
}

TEST(CPaletteKnifeNew, SettingsRecordHoldsKnifeMode)
{
    CPaletteKnifeNew knife;
    knife.SetProperty(kPropKnifeMode, 1.0f);
    const Bytes bytes = WrittenSettings(knife);
    // 36 bytes come before the tool part and the mode adds one long; byte 36 is that long's low
    // byte.
    ASSERT_EQ(bytes.size(), 40u);
    EXPECT_EQ(bytes[36], 1);

    CPaletteKnifeNew back;
    ASSERT_EQ(ReadRecord(back, bytes), kNoErr);
    EXPECT_EQ(back.GetKnifeMode(), 1);
    // A negative mode reads as 1.
    ASSERT_EQ(ReadRecord(back, RecordWithToolPart(kToolPaletteKnife, Longs({-3}))), kNoErr);
    EXPECT_EQ(back.GetKnifeMode(), 1);
    // A part too short for the mode never takes its high bytes from what follows.
    Bytes cut = RecordWithToolPart(kToolPaletteKnife, {2, 0});
    // These bytes lie beyond the declared length of two. A reader that took a whole long would get
    // 0x01010002, and the shift below would leave 0x0101 instead of 0.
    cut.insert(cut.end(), {1, 1, 1, 1});
    // The returned error is left unchecked, as only the mode matters here.
    ReadRecord(back, cut);
    EXPECT_EQ(back.GetKnifeMode() >> 16, 0);
    back.ResetSettings();
    EXPECT_EQ(back.GetKnifeMode(), 0);
}

TEST(CAirBrushNew, WidthSizeOnlyAndTwelveBytePart)
{
    CAirBrushNew airbrush;
    for (float p : {0.0f, 0.5f, 1.0f})
        EXPECT_FLOAT_EQ(airbrush.GetBrushWidth(p), 75.5f);
    airbrush.SetSize(0.01f);
    EXPECT_FLOAT_EQ(airbrush.GetBrushWidth(1.0f), 3.0f);
    EXPECT_EQ(airbrush.IgnoresPauses(), 0);
    EXPECT_FLOAT_EQ(airbrush.GetDabSpacing(32.0f), 3.0f);

    CAirBrushNew fresh;
    const Bytes bytes = WrittenSettings(fresh);
    ASSERT_EQ(bytes.size(), 48u);
    EXPECT_EQ(bytes[32], 12);
    // With round brackets this is twelve zero bytes; braces would make two bytes, 12 and 0.
    EXPECT_EQ(Bytes(bytes.begin() + 36, bytes.end()), Bytes(12, 0));
    // The stored values are read and dropped: a record with a pause flag set
    // does not change the tool.
    ASSERT_EQ(ReadRecord(fresh, RecordWithToolPart(kToolAirbrush, Longs({0x3F800000, 0x3F000000, 1}))),
              kNoErr);
    EXPECT_EQ(fresh.IgnoresPauses(), 0);
}

TEST(CGlitterGun, StepClampedWhenReadAndOptional)
{
    CGlitterGun glitter;
    EXPECT_FLOAT_EQ(glitter.GetBrushWidth(0.0f), 30.0f * 0.5f / 50.0f * 135.0f + 5.0f);
    EXPECT_FLOAT_EQ(glitter.GetBrushWidth(1.0f), 50.0f * 0.5f / 50.0f * 135.0f + 5.0f);
    // Pressure above 1 counts as 1, so the width stops at 72.5; without pressure it is 45.5.
    EXPECT_FLOAT_EQ(glitter.GetBrushWidth(1.2f), glitter.GetBrushWidth(1.0f));
    const Bytes written = WrittenSettings(glitter);
    ASSERT_EQ(written.size(), 52u);
    // The second of the four longs is a float, compared by its bits.
    EXPECT_EQ(Bytes(written.begin() + 40, written.begin() + 44), Longs({0x3E800000})); // 0.25

    // The steps are held to 0 to 4. The case of 3 must stay last: the shorter record read after
    // the loop is expected to leave that value in place.
    const struct
    {
        int32_t stored;
        int32_t step;
    } cases[] = {{-5, 0}, {9, 4}, {3, 3}};
    for (const auto& c : cases) {
        ASSERT_EQ(ReadRecord(glitter, RecordWithToolPart(kToolGlitterGun, Longs({0, 0, 0, c.stored}))),
                  kNoErr);
        EXPECT_EQ(glitter.GetFlakeStep(), c.step) << c.stored;
    }
    // Without the long the step stays.
    ASSERT_EQ(ReadRecord(glitter, RecordWithToolPart(kToolGlitterGun, Longs({0, 0, 0}))), kNoErr);
    EXPECT_EQ(glitter.GetFlakeStep(), 3);
    glitter.ResetSettings();
    EXPECT_EQ(glitter.GetFlakeStep(), 0);
}

TEST(CSampleTool, PropertiesAndRecord)
{
    CSampleTool sampler;
    EXPECT_EQ(sampler.GetProperty(kPropCurrentLayerOnly), 0.0f);
    EXPECT_EQ(sampler.GetProperty(kPropSampleLit), 1.0f);
    // Setting this property succeeds in changing nothing: it still reads as 0.
    sampler.SetProperty(kPropCurrentLayerOnly, 1.0f);
    EXPECT_EQ(sampler.GetProperty(kPropCurrentLayerOnly), 0.0f);
    // Moved off its default of 1, so that the 0 found after the round trip can only have come from
    // the record.
    sampler.SetProperty(kPropSampleLit, 0.0f);
    EXPECT_EQ(sampler.GetProperty(kPropSampleLit), 0.0f);
    const Bytes bytes = WrittenSettings(sampler);
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(Bytes(bytes.begin() + 36, bytes.end()), Longs({0, 0}));

    CSampleTool back;
    ASSERT_EQ(ReadRecord(back, bytes), kNoErr);
    EXPECT_EQ(back.GetProperty(kPropSampleLit), 0.0f);
    // An empty tool part, or one too short for the second flag, leaves it.
    CSampleTool keep;
    ASSERT_EQ(ReadRecord(keep, RecordWithToolPart(kToolColourSampler, {})), kNoErr);
    ASSERT_EQ(ReadRecord(keep, RecordWithToolPart(kToolColourSampler, Longs({0}))), kNoErr);
    // The one long in the second record was 0, so a reader taking it for this flag would have
    // cleared it.
    EXPECT_EQ(keep.GetProperty(kPropSampleLit), 1.0f);
    back.ResetSettings();
    EXPECT_EQ(back.GetProperty(kPropSampleLit), 1.0f);
    EXPECT_EQ(back.GetMinSize(), 1.0f);
}

TEST(CTransToolBase, ViewToolModeIsShared)
{
    CViewTool move(kToolMove), rotate(kToolRotate), zoom(kToolZoom);
    // Set on one tool, the mode is rounded as the knife's is, 1.5 to 2, and then read from all
    // three.
    EXPECT_EQ(move.SetProperty(kPropViewToolMode, 1.5f), kNoErr);
    for (CViewTool* tool : {&move, &rotate, &zoom})
        EXPECT_EQ(tool->GetProperty(kPropViewToolMode), 2.0f);
    EXPECT_EQ(rotate.GetProperty(kPropKnifeMode), 0.0f);
    // The layer transform panel sets it through the property message.
    sToolPropertyValue value{kPropViewToolMode, 3.0f};
    // The last argument picks the direction: 1 sets the property from the struct, 0 fills the
    // struct with the current value.
    EXPECT_EQ(zoom.HandleMessage(kMsgToolProperty, nullptr, MessageArg(&value), 1), kNoErr);
    // Cleared first, so the 3 must come from the tool; it is asked of another tool than the one
    // that was set.
    value.value = 0.0f;
    move.HandleMessage(kMsgToolProperty, nullptr, MessageArg(&value), 0);
    EXPECT_EQ(value.value, 3.0f);
    // Resetting one tool puts the shared mode back to -2 for the other two as well.
    zoom.ResetSettings();
    for (CViewTool* tool : {&move, &rotate, &zoom})
        EXPECT_EQ(tool->GetProperty(kPropViewToolMode), -2.0f);
}
