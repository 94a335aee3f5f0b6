/*
 * Checks how a stencil is written to and read back from a tagged record in a memory stream. Saved
 * and Load carry one stencil through such a stream, Record builds a record item by item inside a
 * finished outer header, and Posed gives a stencil values that differ from a new one's. Saved
 * bytes serve as the measure both ways: a good record must come back out byte for byte, and a
 * refused one must leave the stencil writing what it wrote before.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fTaggedItems.h"
#include "Fennik/Images/ImageFiles.h"
#include "stencils/CFrisketWidget.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Saved(CFrisketWidget& s, int32_t withImage = 1)
{
    fCMemFile file;
    EXPECT_EQ(s.Save(&file, withImage), kNoErr);
    return Bytes(file.GetData(), file.GetData() + file.GetSize());
}

// A negative length means the whole record. A shorter one is handed to the stencil while the
// stream keeps its full size, so the limit on reading comes from the length alone.
error Load(CFrisketWidget& s, const Bytes& bytes, int64_t length = -1)
{
    fCMemFile file;
    if (!bytes.empty()) {
        EXPECT_EQ(file.WriteBytes(bytes.data(), int64_t(bytes.size())), kNoErr);
    }
    // Writing leaves the position at the end, so it has to go back before the record can be read.
    EXPECT_EQ(file.SetFilePos(0), kNoErr);
    return s.Load(&file, length < 0 ? int64_t(bytes.size()) : length);
}

// A record built item by item: the outer header, then what items writes.
Bytes Record(const std::function<void(fCStream*)>& items)
{
    fCMemFile file;
    file.WriteULong(kFrisketRecordTag);
    // A placeholder: the payload's length is known once the items have been written, and is filled
    // in below.
    file.WriteLongLong(0);
    items(&file);
    const int64_t end = file.GetFilePos();
    // The length sits behind the 4-byte tag and counts the payload alone, so the 12 header bytes
    // are taken off. The end must be noted before this move, because it is also where the copy
    // stops.
    file.SetFilePos(4);
    file.WriteLongLong(end - 12);
    return Bytes(file.GetData(), file.GetData() + end);
}

void Posed(CFrisketWidget& s)
{
    s.SetKind(kFrisketKindRuler);
    s.SetMode(kFrisketGuides, 0);
    s.SetScale(2.5f, 0, 0);
    s.SetPivotOffset({3.5f, -8.25f}, 0);
    s.SetCentre({-40.0f, 12.75f}, 0);
    s.SetRotation(0.125f, 0, 0);
    s.SetFlipHorizontal(1, 0); // leaves the rotation negative
    s.SetLength(512.0f, 0);
    s.SetUnits(3, 2);
    s.SetImageOption(1, 0);
    s.SetVisible(1, 0);
}

TEST(FrisketRecord, ARulerRecordIs228BytesAndReadsBackExactly)
{
    CFrisketWidget a;
    Posed(a);
    const Bytes bytes = Saved(a);
    ASSERT_EQ(bytes.size(), 228u);
    uint32_t tag = 0;
    int64_t outer = 0;
    std::memcpy(&tag, bytes.data(), 4);
    std::memcpy(&outer, bytes.data() + 4, 8);
    EXPECT_EQ(tag, kFrisketRecordTag);
    // The outer length leaves out its own header: 228 - 12 = 216.
    EXPECT_EQ(outer, 216);

    CFrisketWidget b;
    ASSERT_EQ(Load(b, bytes), kNoErr);
    EXPECT_EQ(b.GetKind(), kFrisketKindRuler);
    EXPECT_EQ(b.GetMode(), kFrisketGuides);
    EXPECT_EQ(b.GetScale(), 2.5f);
    EXPECT_EQ(b.GetRotation(), -0.125f);
    EXPECT_EQ(b.GetPivotOffset(), fCRPoint(-3.5f, -8.25f));
    EXPECT_EQ(b.GetCentre(), a.GetCentre());
    EXPECT_EQ(b.GetFlipHorizontal(), 1);
    EXPECT_EQ(b.GetFlipVertical(), 0);
    EXPECT_EQ(b.GetImageOption(), 1);
    EXPECT_EQ(b.GetLength(), 512.0f);
    EXPECT_EQ(b.GetTopUnit(), 3);
    EXPECT_EQ(b.GetBottomUnit(), 2);
    EXPECT_EQ(b.GetSavedVisibility(), 1);
    EXPECT_TRUE(b.IsDirty());
    // The tint follows the mode.
    EXPECT_EQ(uint32_t(b.GetColour()), 0xFF4CADFFu);
    EXPECT_EQ(b.GetOpacity(), 180);

    // Shown as the record says, it writes the same bytes again.
    b.SetVisible(b.GetSavedVisibility(), 0);
    EXPECT_EQ(Saved(b), bytes);
}

// Known items are mixed with two unknown tags, so a wrong skip would spoil what follows. Unit 7
// comes back as 4 and unit -2 as 0.
TEST(FrisketRecord, UnitsAreClampedAndUnknownItemsSkipped)
{
    const Bytes bytes = Record([](fCStream* s) {
        WriteTaggedFloat(s, kFrisketScaleTag, 3.0f);
        WriteTaggedBytes(s, 0xFF0038FF, "abcdef", 6);
        WriteTaggedLong(s, kFrisketTopUnitTag, 7);
        WriteTaggedBytes(s, 0x12345678, "x", 1);
        WriteTaggedLong(s, kFrisketBottomUnitTag, -2);
        WriteTaggedLong(s, kFrisketModeTag, 1);
        WriteTaggedLong(s, kFrisketVisibleTag, 0);
    });
    CFrisketWidget s;
    ASSERT_EQ(Load(s, bytes), kNoErr);
    EXPECT_EQ(s.GetScale(), 3.0f);
    EXPECT_EQ(s.GetTopUnit(), 4);
    EXPECT_EQ(s.GetBottomUnit(), 0);
    EXPECT_EQ(s.GetMode(), 1);
    EXPECT_EQ(uint32_t(s.GetColour()), 0xFFFFFFFFu);
    EXPECT_EQ(s.GetOpacity(), 200);
    EXPECT_EQ(s.GetSavedVisibility(), 0);
}

// The length counts from the start of the outer header. The scale item ends at 12 + 16 = 28, so
// the rotation item begins inside the limit of 38 and is read whole, to 44. What follows it keeps
// a new stencil's values, such as the length of 350.
TEST(FrisketRecord, AShortLengthStopsAfterTheItemThatCrossesIt)
{
    CFrisketWidget a;
    Posed(a);
    const Bytes bytes = Saved(a);
    CFrisketWidget b;
    // The outer header (12) and the scale item (16) lie before 38; the rotation item crosses it.
    ASSERT_EQ(Load(b, bytes, 38), kNoErr);
    EXPECT_EQ(b.GetScale(), 2.5f);
    EXPECT_EQ(b.GetRotation(), -0.125f);
    EXPECT_EQ(b.GetPivotOffset(), fCRPoint(0.0f, 0.0f));
    EXPECT_EQ(b.GetLength(), 350.0f);
    EXPECT_EQ(b.GetKind(), kFrisketKindNone);
}

// A damaged record changes nothing: the stencil writes the same bytes as before.
TEST(FrisketRecord, ADamagedRecordLeavesTheStencilAsItWas)
{
    CFrisketWidget good;
    Posed(good);
    const Bytes valid = Saved(good);
    auto patched = [&](size_t at, int64_t value, size_t width) {
        Bytes b = valid;
        std::memcpy(b.data() + at, &value, width);
        return b;
    };
    // Room after the record, so that only the outer item's end refuses the item.
    auto padded = [](Bytes b) {
        b.resize(b.size() + 400);
        return b;
    };
    struct Case
    {
        const char* what;
        Bytes bytes;
        error expected;
    };
    // The first item starts at 12 with its length at 16, the second at 28 with its length at 32. A
    // payload of 300 bytes from 40 would end at 340: past the record's end at 228, but inside the
    // 628 padded bytes.
    const Case cases[] = {
        {"outer length past the stream", patched(4, 100000, 8), kErrInvalidFile},
        {"item length 0", patched(12 + 4, 0, 8), kErrInvalidFile},
        {"item length negative", patched(12 + 4, -5, 8), kErrInvalidFile},
        {"item past the outer item", padded(patched(12 + 16 + 4, 300, 8)), kErrInvalidFile},
        {"float item of 2 bytes", Record([](fCStream* s) { WriteTaggedBytes(s, kFrisketScaleTag, "ab", 2); }),
         kErrInvalidFile},
        {"cut in a header", Bytes(valid.begin(), valid.begin() + 20), kErrInvalidFile},
        {"cut in a payload", Bytes(valid.begin(), valid.end() - 2), kErrInvalidFile},
    };
    // The starting values differ from the good record's (scale 2.5, guides mode), so an item
    // applied before the refusal would show up afterwards.
    for (const Case& c : cases) {
        CFrisketWidget s;
        s.SetScale(7.0f, 0, 0);
        s.SetMode(kFrisketMasksAndGuides, 0);
        s.SetSavedVisibility(0);
        const Bytes before = Saved(s);
        EXPECT_EQ(Load(s, c.bytes), c.expected) << c.what;
        EXPECT_EQ(Saved(s), before) << c.what;
        EXPECT_EQ(s.GetSavedVisibility(), 0) << c.what;
        EXPECT_EQ(s.GetScale(), 7.0f) << c.what;
    }
}

TEST(FrisketRecord, TheMaskImageItemIsReadOnlyWithinTheCanvasLimit)
{
    auto withImage = [](int32_t w, int32_t h) {
        return Record([&](fCStream* s) {
            WriteTaggedLong(s, kFrisketKindTag, kFrisketKindRuler);
            CImage8 image(w, h);
            int64_t at = 0;
            // The size of the PNG is not known beforehand, so the item is opened and closed around
            // it, with the same variable passed to both calls. The scale written after it shows
            // whether the reader ended exactly behind the image.
            BeginTaggedItem(s, kFrisketImageTag, at);
            EXPECT_EQ(SaveImage(s, &image, fCString("PNG"), nullptr), kNoErr);
            EndTaggedItem(s, at);
            WriteTaggedFloat(s, kFrisketScaleTag, 2.0f);
        });
    };
    CFrisketWidget s;
    ASSERT_EQ(Load(s, withImage(40, 30)), kNoErr);
    EXPECT_EQ(s.GetKind(), kFrisketKindImage);
    ASSERT_NE(s.GetMaskImage(), nullptr);
    EXPECT_EQ(s.GetMaskImage()->GetWidth(), 40);
    EXPECT_EQ(s.GetScale(), 2.0f);
    // The image stencil writes its mask back only when asked.
    EXPECT_GT(Saved(s, 1).size(), 228u);
    // Without its mask the image stencil's record is as long as a ruler's.
    EXPECT_EQ(Saved(s, 0).size(), 228u);

    // Wider than any canvas: dropped unread, the rest of the record still read.
    CFrisketWidget wide;
    ASSERT_EQ(Load(wide, withImage(32001, 1)), kNoErr);
    EXPECT_EQ(wide.GetKind(), kFrisketKindRuler);
    EXPECT_EQ(wide.GetMaskImage(), nullptr);
    EXPECT_EQ(wide.GetScale(), 2.0f);

    // A ruler never writes the item.
    CFrisketWidget ruler;
    ruler.SetKind(kFrisketKindRuler);
    EXPECT_EQ(Saved(ruler, 1).size(), 228u);
}

} // namespace
