/*
 * Checks how a CLayerBase is written as a tagged block and read back, what it copies from another
 * entry, and how a group's end marker and header hand a pixel row to each other. The block tests
 * write into a stream, then look at raw byte offsets or rewind and let a fresh layer read the
 * items. In the compositing tests the end marker is called first and may change the row pointer or
 * the fade, and the header, called second, puts them back. The image settings are held in the
 * global gLayerPreviewSettings, so their test saves it first and restores it last.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fTaggedItems.h"
#include "LayerTestSupport.h"
#include "painting/layers/CLayerBase.h"
#include "painting/layers/LayerBlendKernels.h"

using namespace layertest;

namespace {

// An entry of a kind.
struct Entry : CLayerBase
{
    explicit Entry(int32_t kind) { SetKind(kind); }
};

// Writes the block to a file and answers its bytes.
std::vector<uint8_t> BlockOnFile(CLayerBase& layer, int32_t fixed, error& err)
{
    TempFolder folder;
    const auto path = folder.Path() / "block";
    {
        fCFile file;
        err = file.Open(fCFRef(PathText(path)), fCFile::kWriteEmptied);
        if (!err)
            err = layer.WritePropertyBlock(&file, fixed);
        // The file is closed before FileBytes opens the path again, and folder is still in scope
        // then, so the bytes read are those of the finished file.
        file.Close();
    }
    return FileBytes(path);
}

} // namespace

TEST(LayerPropertyBlock, LengthsOnFileAndMemoryStreams)
{
    struct Case
    {
        int32_t nameLength;
        int32_t fixed;
        bool memory;
        int64_t length;
    };
    // The length leaves out the block's own 12-byte header. On a file each character adds 2 bytes:
    // 96 for an empty name, 102 for 3 characters, and 596 for 300, which are cut to 250. The fixed
    // form adds a padding item with a 12-byte header and 2 bytes for each character short of 250,
    // so 3 characters give 102 + 12 + 494 = 608, the same as 250 characters give with 596 + 12 +
    // 0. A memory stream takes 2 bytes more for the name's 0 unit.
    const Case cases[] = {
        {3, 0, false, 102}, {3, 1, false, 608},   {3, 0, true, 104},    {3, 1, true, 610},
        {0, 0, false, 96},  {250, 1, false, 608}, {300, 1, false, 608}, {300, 0, false, 596},
    };
    for (const Case& c : cases) {
        CLayerBase layer;
        layer.SetKind(kLayerKindPaint);
        layer.SetName(fCString(u'a', c.nameLength));
        std::vector<uint8_t> bytes;
        error err = kNoErr;
        if (c.memory) {
            fCMemFile stream;
            err = layer.WritePropertyBlock(&stream, c.fixed);
            bytes = BytesOf(stream);
        } else {
            bytes = BlockOnFile(layer, c.fixed, err);
        }
        SCOPED_TRACE(testing::Message()
                     << "name " << c.nameLength << " fixed " << c.fixed << " memory " << c.memory);
        ASSERT_EQ(err, kNoErr);
        // The size has to be asserted before the offsets below are read, as a short block would
        // not hold them.
        ASSERT_EQ(bytes.size(), size_t(c.length + 12));
        EXPECT_EQ(U32At(bytes, 0), kTagPaintLayerBlock);
        EXPECT_EQ(I64At(bytes, 4), c.length);
        // A longer name is cut in the layer itself.
        EXPECT_EQ(layer.GetName().GetLength(), std::min(c.nameLength, 250));
    }
}

TEST(LayerPropertyBlock, GroupEntriesUseTheGroupTagAndKind)
{
    Entry header(kLayerKindGroupClosed);
    fCMemFile stream;
    ASSERT_EQ(header.WriteRecord(&stream), kNoErr);
    const auto bytes = BytesOf(stream);
    EXPECT_EQ(U32At(bytes, 0), kTagGroupLayerBlock);
    // The kind item closes the block.
    EXPECT_EQ(U32At(bytes, bytes.size() - 16), kTagLayerKind);
    EXPECT_EQ(U32At(bytes, bytes.size() - 4), uint32_t(kLayerKindGroupClosed));
}

TEST(LayerPropertyBlock, WriteReadRoundTripsIncludingTheEmptyPaddingItem)
{
    // Five characters leave a padding item with a payload, while 250 leave one of length 0, which
    // the reader must step over without taking it for damage or the end.
    for (int32_t nameLength : {5, 250}) {
        CLayerBase layer;
        layer.SetKind(kLayerKindGroupOpen);
        layer.SetName(fCString(u'n', nameLength));
        layer.SetBlendMode(kBlendModePassThrough);
        layer.SetHeightCombine(2);
        layer.SetVisible(0);
        layer.SetOpacity(0.25f);
        fCMemFile stream;
        ASSERT_EQ(layer.WriteFixedRecord(&stream), kNoErr);
        if (nameLength == 250) {
            // The padding item of a 250-character name has an empty payload.
            const auto bytes = BytesOf(stream);
            // Skips the block header (12), the name item's header (12), the name's 2 * (250 + 2)
            // bytes and its 0 unit (2), which puts the padding tag at byte 530.
            const size_t padding = 12 + 12 + 2 * (250 + 2) + 2;
            EXPECT_EQ(U32At(bytes, padding), kTagLayerNamePadding);
            EXPECT_EQ(I64At(bytes, padding + 4), 0);
        }
        CLayerBase read;
        stream.Rewind();
        // Reading starts at the block's own tag, so ReadItems has to enter the block to find the
        // items. The tests below hand it a bare item instead, and both forms must work.
        ASSERT_EQ(read.ReadItems(&stream, stream.GetSize(), nullptr), kNoErr) << nameLength;
        EXPECT_EQ(read.GetKind(), kLayerKindGroupOpen);
        EXPECT_TRUE(read.GetName() == layer.GetName());
        EXPECT_EQ(read.GetBlendMode(), kBlendModePassThrough);
        EXPECT_EQ(read.GetHeightCombine(), 2);
        EXPECT_EQ(read.IsVisible(), 0);
        EXPECT_EQ(read.GetOpacity(), 0.25f);
    }
}

TEST(LayerPropertyBlock, ReadClampsValuesOutOfRange)
{
    struct Case
    {
        uint32_t tag;
        uint32_t word;
        int32_t blend, combine, visible;
        float opacity;
    };
    // Opacity is stored as the raw bits of a float in a 32-bit word, so a float goes through the
    // same word column as the integers.
    auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
    // Each row writes a single item and lists all four values expected afterwards. Blend modes are
    // held to 0..26, so 40 gives 26 and -3 gives 0; height combine is held to 0..2, any visible
    // word but 0 counts as 1, and opacity is held to 0..1.
    const Case cases[] = {
        {kTagLayerBlendMode, 40, 26, 0, 1, 1.0f},      {kTagLayerBlendMode, uint32_t(-3), 0, 0, 1, 1.0f},
        {kTagLayerHeightCombine, 7, 0, 2, 1, 1.0f},    {kTagLayerHeightCombine, uint32_t(-1), 0, 0, 1, 1.0f},
        {kTagLayerVisible, 5, 0, 0, 1, 1.0f},          {kTagLayerVisible, 0, 0, 0, 0, 1.0f},
        {kTagLayerOpacity, bits(1.5f), 0, 0, 1, 1.0f}, {kTagLayerOpacity, bits(-0.5f), 0, 0, 1, 0.0f},
        {kTagLayerOpacity, bits(0.5f), 0, 0, 1, 0.5f},
    };
    for (const Case& c : cases) {
        fCMemFile stream;
        WriteTaggedULong(&stream, c.tag, c.word);
        CLayerBase layer;
        // A value the stream does not carry falls back to its default instead of surviving the
        // read, which is why the rows for other tags expect blend mode 0 and not 5.
        layer.SetBlendMode(5); // reset to 0 by the reader
        stream.Rewind();
        ASSERT_EQ(layer.ReadItems(&stream, stream.GetSize(), nullptr), kNoErr);
        SCOPED_TRACE(testing::Message() << std::hex << c.tag << " " << c.word);
        EXPECT_EQ(layer.GetBlendMode(), c.blend);
        EXPECT_EQ(layer.GetHeightCombine(), c.combine);
        EXPECT_EQ(layer.IsVisible(), c.visible);
        EXPECT_EQ(layer.GetOpacity(), c.opacity);
    }
}

TEST(LayerPropertyBlock, NameLosesTrailingLineEndsAndTabs)
{
    // A file stream reads the name as a line; a memory stream up to its 0 unit.
    fCMemFile stream;
    // The string is written as a bare item, not through a layer, so the tab and the carriage
    // return are sure to be in the stream when the reader trims them.
    WriteTaggedString(&stream, kTagLayerName, fCString(u"Sky\t\r"));
    CLayerBase layer;
    stream.Rewind();
    ASSERT_EQ(layer.ReadItems(&stream, stream.GetSize(), nullptr), kNoErr);
    EXPECT_TRUE(layer.GetName() == u"Sky");
}

TEST(LayerPropertyBlock, DamagedItemLengthsAreRefused)
{
    // Only 4 payload bytes follow the item's header. The lengths are negative, longer than what is
    // left, and so large that adding a stream position to them would overflow.
    for (int64_t length : {int64_t(-1), int64_t(1000), INT64_MAX}) {
        fCMemFile stream;
        stream.WriteULong(kTagLayerKind);
        stream.WriteLongLong(length);
        stream.WriteLong(0);
        CLayerBase layer;
        stream.Rewind();
        EXPECT_EQ(layer.ReadItems(&stream, stream.GetSize(), nullptr), kErrInvalidFile) << length;
    }
}

TEST(LayerBase, CopyFromAnotherKindChangesNothing)
{
    Entry paint(kLayerKindPaint);
    Entry header(kLayerKindGroupOpen);
    header.SetOpacity(0.5f);
    header.SetSize(7, 3);
    // The kinds differ, so the copy must be refused before anything is assigned: opacity and width
    // are still the defaults of a new entry.
    EXPECT_EQ(paint.CopyFrom(&header), kErrBadParam);
    EXPECT_EQ(paint.GetOpacity(), 1.0f);
    EXPECT_EQ(paint.GetWidth(), 0);

    // Between entries of one kind the opacity and size are copied, but the target keeps its own
    // name.
    Entry other(kLayerKindGroupOpen);
    other.SetName(u"kept");
    ASSERT_EQ(other.CopyFrom(&header), kNoErr);
    EXPECT_EQ(other.GetOpacity(), 0.5f);
    EXPECT_EQ(other.GetWidth(), 7);
    EXPECT_EQ(other.GetHeight(), 3);
    EXPECT_TRUE(other.GetName() == u"kept");
}

TEST(LayerBase, ImageSettingsRoundTripAndRaiseTheChangeFlag)
{
    const sLayerPreviewSettings saved = gLayerPreviewSettings;
    gLayerPreviewSettings.previewSize = fCPoint(40, 30);
    fCMemFile stream;
    ASSERT_EQ(CLayerBase::WriteImageSettings(&stream), kNoErr);
    const auto bytes = BytesOf(stream);
    ASSERT_EQ(bytes.size(), 24u);
    EXPECT_EQ(U32At(bytes, 0), 0xFFF0F0F0u);
    EXPECT_EQ(U32At(bytes, 4), 0xFFE0E0E0u);
    EXPECT_EQ(U32At(bytes, 8), 4u);
    // Puts the defaults back, so that the 40 x 30 found below can only have come from the stream.
    gLayerPreviewSettings = sLayerPreviewSettings{};
    stream.Rewind();
    ASSERT_EQ(CLayerBase::ReadImageSettings(&stream), kNoErr);
    EXPECT_EQ(gLayerPreviewSettings.previewSize, fCPoint(40, 30));
    EXPECT_EQ(gLayerPreviewSettings.layersChanged, 1);

    // A preview size no panel shows is refused and the size kept.
    for (int32_t side : {-1, 1025, INT32_MAX}) {
        fCMemFile damaged;
        // Six words make up the 24 bytes. Only the fifth varies and the sixth is a valid 30, so a
        // refusal is due to the side alone.
        for (uint32_t word : {0xFFF0F0F0u, 0xFFE0E0E0u, 4u, 2u, uint32_t(side), 30u})
            damaged.WriteULong(word);
        damaged.Rewind();
        // The good read above left the flag at 1. It is cleared so that a refused read that raised
        // it would be noticed.
        gLayerPreviewSettings.layersChanged = 0;
        EXPECT_EQ(CLayerBase::ReadImageSettings(&damaged), kErrInvalidFile) << side;
        EXPECT_EQ(gLayerPreviewSettings.previewSize, fCPoint(40, 30));
        EXPECT_EQ(gLayerPreviewSettings.layersChanged, 0);
    }
    gLayerPreviewSettings = saved;
}

// A group of one layer row: end marker at 0, header at 2.
struct GroupRow
{
    Entry end{kLayerKindGroupEnd};
    Entry middle{kLayerKindPaint};
    Entry header{kLayerKindGroupOpen};
    // These point at the object's own members, in stack order from the end marker up, so a copy of
    // a GroupRow would still point into the one it was copied from.
    CLayerBase* list[3] = {&end, &middle, &header};

    GroupRow()
    {
        CLayerInfo info;
        // The end marker finds its header through this index into list, where 2 is the header's
        // place.
        info.groupIndex = 2;
        end.SetInfo(info);
        header.SetSize(4, 1);
    }
};

TEST(LayerBase, PassThroughGroupChangesNoPixelsAndRestoresTheFade)
{
    GroupRow group;
    group.header.SetBlendMode(kBlendModePassThrough);
    group.header.SetOpacity(0.5f);
    CPixel pixels[4] = {0xFF112233u, 0x80445566u, 0u, 0xFFFFFFFFu};
    CPixel* row = pixels;
    float fade = 0.8f;
    // A pass-through group gets no row of its own: the row pointer stays on the caller's pixels
    // and only the fade is scaled, 0.8 * 0.5 = 0.4, for the layers inside the group.
    group.end.CompositeGroupRow(group.list, 3, 0, 0, row, fade);
    EXPECT_EQ(row, pixels);
    EXPECT_FLOAT_EQ(fade, 0.4f);
    group.header.CompositeGroupRow(group.list, 3, 0, 0, row, fade);
    EXPECT_EQ(row, pixels);
    // The comparison is exact, because the header must hand back the very fade that the end marker
    // was given.
    EXPECT_EQ(fade, 0.8f);
    EXPECT_EQ(uint32_t(pixels[0]), 0xFF112233u);
    EXPECT_EQ(uint32_t(pixels[1]), 0x80445566u);
    EXPECT_EQ(uint32_t(pixels[2]), 0u);
    EXPECT_EQ(uint32_t(pixels[3]), 0xFFFFFFFFu);
}

TEST(LayerBase, GroupRowIsCompositedBackAtItsHeader)
{
    GroupRow group;
    CPixel pixels[4] = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu};
    CPixel* row = pixels;
    float fade = 1.0f;
    group.end.CompositeGroupRow(group.list, 3, 0, 0, row, fade);
    // From here until the header is called, row points at the header's own buffer, cleared to 0,
    // so painting into it leaves pixels untouched.
    ASSERT_EQ(row, group.header.GetGroupRow());
    EXPECT_EQ(uint32_t(row[0]), 0u);
    row[1] = 0xFFFF0000u; // what the group's layers painted
    group.header.CompositeGroupRow(group.list, 3, 0, 0, row, fade);
    ASSERT_EQ(row, pixels);
    // Nothing was painted at 0, so the transparent group pixel lets the blue below stay, while the
    // opaque red at 1 replaces it.
    EXPECT_EQ(uint32_t(pixels[0]), 0xFF0000FFu);
    EXPECT_EQ(uint32_t(pixels[1]), 0xFFFF0000u);

    // A hidden group lays nothing back.
    group.header.SetVisible(0);
    row = pixels;
    group.end.CompositeGroupRow(group.list, 3, 0, 0, row, fade);
    // The red must land in the group's buffer even though the group is hidden; were row still on
    // pixels, it would show in pixels[2] and fail the check below.
    row[2] = 0xFFFF0000u;
    group.header.CompositeGroupRow(group.list, 3, 0, 0, row, fade);
    EXPECT_EQ(uint32_t(pixels[2]), 0xFF0000FFu);
}

TEST(LayerBase, EndMarkerWithoutAValidHeaderDoesNothing)
{
    GroupRow group;
    // In turn: no index at all, the paint layer instead of a header, one past the end of the list
    // of 3, and far beyond it. Each must leave both row and fade alone.
    for (int32_t index : {-1, 1, 3, 99}) {
        CLayerInfo info;
        info.groupIndex = index;
        group.end.SetInfo(info);
        CPixel pixel = 0xFF123456u;
        CPixel* row = &pixel;
        float fade = 1.0f;
        group.end.CompositeGroupRow(group.list, 3, 0, 0, row, fade);
        EXPECT_EQ(row, &pixel);
        EXPECT_EQ(fade, 1.0f);
    }
}
