/*
 * These tests pin the byte layout of layer records and how reading them back succeeds or fails.
 * Most set up a layer, write it to an in-memory stream, then check fixed offsets in the bytes or
 * read the stream into a fresh layer and compare. The damage tests instead assemble tagged items
 * by hand, with no enclosing layer record, and expect a particular error code. Full records and
 * short undo records take separate read calls, which differ in whether a grain image handle is
 * honoured. One test writes seed files and runs only when an environment variable names a folder.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fTaggedItems.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/ImageFiles.h"
#include "LayerTestSupport.h"
#include "PaintCellTestSupport.h"
#include "painting/layers/CLayer.h"

using namespace layertest;
using paintcelltest::DenseCells;
using paintcelltest::Random;
using paintcelltest::RandomPainting;
using paintcelltest::ReadAll;
using paintcelltest::WriteAll;

namespace {

// Returns a 16 × 12 image filled from the seed. The raw pointer goes straight to SetGrainImage in
// the tests, which never delete it themselves.
CImage8* NoiseGrain(uint32_t seed)
{
    CImage8* grain = new CImage8(16, 12);
    CImNav8 nav(grain);
    Random random(seed);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x)
            nav.Row(y)[x] = uint8_t(random.Next());
    return grain;
}

// Reads a record into a fresh layer, the stream at the record's start.
error ReadInto(CLayer& layer, fCMemFile& stream)
{
    // The streams arrive just written, with the position at their end. The size passed on is that
    // of the whole stream, so it also covers the property block that follows a full record.
    stream.Rewind();
    return layer.ReadItems(&stream, stream.GetSize(), nullptr);
}

} // namespace

TEST(LayerRecord, LengthWithoutGrainIsPaperPlaneCountAndPlanes)
{
    CLayer layer;
    ASSERT_EQ(layer.SetSize(8, 8), kNoErr);
    fCMemFile stream;
    ASSERT_EQ(layer.WriteRecord(&stream), kNoErr);
    const auto bytes = BytesOf(stream);
    ASSERT_EQ(U32At(bytes, 0), kTagLayerRecord);
    // An 8 × 8 layer writes its planes raw: 16 + 64 × the value size.
    int64_t planes = 0;
    // One value size per plane, in file order; the 12 added to each is its item header, a 4-byte
    // tag and an 8-byte length. The sizes sum to 10, so planes is 5 × 28 + 640 = 780.
    for (int32_t size : {4, 2, 2, 1, 1})
        planes += 16 + 64 * size + 12;
    // The paper item takes 12 + 40 = 52 bytes and the plane count 12 + 4 = 16, giving 848. The
    // length leaves out the record's own 12-byte header, so the next block starts at 860.
    const int64_t length = 52 + 16 + planes;
    EXPECT_EQ(I64At(bytes, 4), length);
    EXPECT_EQ(U32At(bytes, 12), kTagPaperProperties);
    EXPECT_EQ(I64At(bytes, 16), 40);
    EXPECT_EQ(U32At(bytes, 12 + 52), kTagPlaneCount);
    // The property block follows the record.
    EXPECT_EQ(U32At(bytes, size_t(12 + length)), kTagPaintLayerBlock);
}

TEST(LayerRecord, NegativeGrainDepthRoundTrips)
{
    CLayer layer;
    ASSERT_EQ(layer.SetSize(8, 8), kNoErr);
    layer.SetGrainValue2(-0.3f);
    fCMemFile stream;
    ASSERT_EQ(layer.WriteRecord(&stream), kNoErr);
    const auto bytes = BytesOf(stream);
    float written = 0;
    // Skips the record header and the paper item's header, then 8 bytes into the paper properties.
    // The field holds the depth without its sign.
    std::memcpy(&written, &bytes[12 + 12 + 8], 4);
    EXPECT_EQ(written, 0.3f);
    const int64_t length = I64At(bytes, 4);
    // The sign travels as a separate item in the last 16 bytes of the record, a 12-byte header and
    // 4 bytes of payload. Without it the depth would come back as +0.3.
    EXPECT_EQ(U32At(bytes, size_t(12 + length - 16)), kTagGrainInverted);
    CLayer read;
    ASSERT_EQ(ReadInto(read, stream), kNoErr);
    EXPECT_EQ(read.GetGrainValue2(), -0.3f);
}

TEST(LayerRecord, WriteReadWriteIsByteIdentical)
{
    Random random(21);
    CLayer layer;
    ASSERT_EQ(layer.SetSize(150, 70), kNoErr);
    WriteAll(*layer.GetCellMap(), RandomPainting(random, 150, 70));
    layer.SetName(u"Under painting");
    layer.SetPaperColour(0xFFF0E8D8u);
    layer.SetGrainValue1(0.1f);
    layer.SetGrainValue3(0.7f);
    layer.SetGrainValue4(0.3f);
    layer.SetGrainValue5(0.9f);
    layer.SetPaperOpacity(0.6f);
    layer.SetPaperShown(0);
    layer.SetOpacity(0.8f);
    layer.SetBlendMode(9);
    layer.SetHeightCombine(1);
    layer.SetGrainImage(NoiseGrain(3));
    fCMemFile first;
    ASSERT_EQ(layer.WriteRecord(&first), kNoErr);

    CLayer read;
    ASSERT_EQ(ReadInto(read, first), kNoErr);
    // Paint comes back whole (stray colour bits of uncovered cells need not).
    const DenseCells written = ReadAll(*layer.GetCellMap()), back = ReadAll(*read.GetCellMap());
    for (size_t i = 0; i < written.cells.size(); ++i)
        if (written.cells[i].colour.GetAlpha() != 0) {
            ASSERT_TRUE(back.cells[i] == written.cells[i]) << i;
        }
    ASSERT_NE(read.GetGrainImage(), nullptr);
    {
        CImNav8 a(layer.GetGrainImage()), b(read.GetGrainImage());
        ASSERT_EQ(b.mWidth, 16);
        for (int32_t y = 0; y < 12; ++y)
            ASSERT_EQ(std::memcmp(a.Row(y), b.Row(y), 16), 0);
    }
    fCMemFile second;
    ASSERT_EQ(read.WriteRecord(&second), kNoErr);
    // Covers the name, colours, opacities and other settings above, which are not read back one by
    // one: a value lost in reading would make the second record differ from the first.
    EXPECT_EQ(BytesOf(first), BytesOf(second));
}

TEST(LayerRecord, PlanesOutOfOrderFail)
{
    CLayer layer;
    ASSERT_EQ(layer.SetSize(8, 8), kNoErr);
    fCMemFile planes[2];
    int64_t sizes[2];
    for (int32_t c = 0; c < 2; ++c) {
        int32_t runLength = 0;
        // Only the returned size is used, as the length in the plane's item header below.
        sizes[c] = layer.GetCellMap()->EstimatePlaneSize(c, runLength);
        ASSERT_EQ(layer.GetCellMap()->WritePlane(&planes[c], c, 1), kNoErr);
    }
    fCMemFile stream;
    WriteTaggedLong(&stream, kTagPlaneCount, 2);
    // Count, sizes and plane data are those of a real layer; only the order is wrong, so the error
    // comes from plane 1 arriving where plane 0 is due.
    for (int32_t c : {1, 0}) {
        stream.WriteULong(kTagCellPlane);
        stream.WriteLongLong(sizes[c]);
        stream.WriteBytes(planes[c].GetData(), planes[c].GetSize());
    }
    CLayer read;
    EXPECT_EQ(ReadInto(read, stream), kErrStreamReadWrite);
}

TEST(LayerRecord, DamagedPlaneCountsAndSizesFail)
{
    struct Case
    {
        int32_t count;
        int64_t planeSize;
        error expected;
    };
    // A layer has five planes, so counts of 6 and -1 are out of range. A size beyond the end of
    // the stream or below zero is an invalid file. A size of 17 fits the stream but is just one
    // byte more than the 16 a raw plane carries besides its values, so it fails as a read error
    // instead.
    const Case cases[] = {{6, 0, kErrStreamReadWrite},
                          {-1, 0, kErrStreamReadWrite},
                          {1, 1000000, kErrInvalidFile},
                          {1, -5, kErrInvalidFile},
                          {1, 17, kErrStreamReadWrite}};
    CLayer layer;
    ASSERT_EQ(layer.SetSize(8, 8), kNoErr);
    fCMemFile plane;
    ASSERT_EQ(layer.GetCellMap()->WritePlane(&plane, 0, 1), kNoErr);
    for (const Case& c : cases) {
        fCMemFile stream;
        WriteTaggedLong(&stream, kTagPlaneCount, c.count);
        stream.WriteULong(kTagCellPlane);
        stream.WriteLongLong(c.planeSize);
        stream.WriteBytes(plane.GetData(), plane.GetSize());
        CLayer read;
        EXPECT_EQ(ReadInto(read, stream), c.expected) << c.count << " " << c.planeSize;
    }
}

// A short record has no 12-byte record header: the 52-byte paper item comes first, so the handle's
// tag is at 52, its length at 56 and its value at 64.
TEST(LayerRecord, ShortRecordHandleIsHonouredOnlyInUndoRecords)
{
    DocumentTarget document;
    CLayer layer;
    ASSERT_EQ(layer.SetSize(8, 8), kNoErr);
    layer.SetGrainValue2(-0.4f);
    layer.SetGrainImage(NoiseGrain(5));
    ASSERT_EQ(layer.GetGrainImage()->GetPooled(), 1);
    fCMemFile stream;
    ASSERT_EQ(layer.WriteShortRecord(&stream), kNoErr);
    const auto bytes = BytesOf(stream);
    EXPECT_EQ(U32At(bytes, 52), kTagGrainImageHandle);
    EXPECT_EQ(I64At(bytes, 56), 8);
    // A small run-local number, not an address.
    EXPECT_LT(uint64_t(I64At(bytes, 64)), 1000u);

    CLayer fromDocument;
    ASSERT_EQ(ReadInto(fromDocument, stream), kNoErr);
    // ReadItems passes over the handle without an error and still takes the rest of the record, as
    // the negative depth shows.
    EXPECT_EQ(fromDocument.GetGrainImage(), nullptr);
    EXPECT_EQ(fromDocument.GetGrainValue2(), -0.4f);

    CLayer fromUndo;
    stream.Rewind();
    ASSERT_EQ(fromUndo.ReadUndoItems(&stream, stream.GetSize(), nullptr), kNoErr);
    // Compares pointers: undo gives back the very same image, not a copy.
    EXPECT_EQ(fromUndo.GetGrainImage(), layer.GetGrainImage());

    // An image the pool no longer vouches for, and a handle never given out.
    document.vouch = 0;
    CLayer refused;
    stream.Rewind();
    // A refused handle is not a read error; the layer simply ends up without a grain.
    ASSERT_EQ(refused.ReadUndoItems(&stream, stream.GetSize(), nullptr), kNoErr);
    EXPECT_EQ(refused.GetGrainImage(), nullptr);
    // Vouching is switched back on so that the next refusal can only come from the handle's value,
    // here the address of a live object.
    document.vouch = 1;
    fCMemFile forged;
    WriteTaggedULongLong(&forged, kTagGrainImageHandle, uint64_t(reinterpret_cast<uintptr_t>(&layer)));
    CLayer fooled;
    forged.Rewind();
    ASSERT_EQ(fooled.ReadUndoItems(&forged, forged.GetSize(), nullptr), kNoErr);
    EXPECT_EQ(fooled.GetGrainImage(), nullptr);
}

// A grain image that does not decode is part of the painting lost: the read fails
// with damage, and the layer keeps no grain.
TEST(LayerRecord, GrainImageThatDoesNotDecodeFailsTheRead)
{
    fCMemFile stream;
    // Starts like a PNG signature but does not continue as one.
    const uint8_t junk[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
    WriteTaggedBytes(&stream, kTagGrainImage, junk, sizeof junk);
    // A well-formed item follows the bad image, so a reader that merely skipped the image would
    // reach the end and report success.
    WriteTaggedLong(&stream, kTagLayerKind, 0);
    CLayer read;
    ASSERT_EQ(ReadInto(read, stream), kErrInvalidFile);
    EXPECT_EQ(read.GetGrainImage(), nullptr);
}

TEST(LayerRecord, WritesFuzzSeedsOnRequest)
{
    const char* folder = std::getenv("VELMORA_WRITE_FUZZ_SEEDS");
    if (!folder)
        GTEST_SKIP() << "VELMORA_WRITE_FUZZ_SEEDS is not set";
    DocumentTarget document;
    Random random(12);
    // Each seed file is one flags byte followed by the record's bytes. The folder must already
    // exist, since fopen does not create it. A failed ASSERT leaves only this lambda, and the test
    // goes on to the next seed.
    auto save = [folder](const char* name, uint8_t flags, fCMemFile& record) {
        std::vector<uint8_t> bytes{flags};
        const std::vector<uint8_t> written = BytesOf(record);
        bytes.insert(bytes.end(), written.begin(), written.end());
        const std::string path = std::string(folder) + "/" + name;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << path;
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
    };
    {
        CLayer layer;
        ASSERT_EQ(layer.SetSize(8, 8), kNoErr);
        fCMemFile record;
        ASSERT_EQ(layer.WriteRecord(&record), kNoErr);
        save("record-empty-8x8", 0, record);
    }
    {
        CLayer layer;
        ASSERT_EQ(layer.SetSize(140, 20), kNoErr);
        WriteAll(*layer.GetCellMap(), RandomPainting(random, 140, 20));
        layer.SetName(u"Glaze");
        layer.SetGrainValue2(-0.3f);
        layer.SetGrainImage(NoiseGrain(8));
        fCMemFile record;
        ASSERT_EQ(layer.WriteRecord(&record), kNoErr);
        save("record-painted-grain", 0, record);
        // The same record bytes again, differing only in the leading flags byte.
        save("record-painted-grain-lines", 2, record);
        fCMemFile undo;
        ASSERT_EQ(layer.WriteShortRecord(&undo), kNoErr);
        save("short-record", 1, undo);
    }
    {
        struct Header : CLayerBase
        {
            Header() { SetKind(kLayerKindGroupClosed); }
        } header;
        header.SetName(fCString(u'g', 250));
        fCMemFile block;
        ASSERT_EQ(header.WriteFixedRecord(&block), kNoErr);
        save("group-fixed-block", 0, block);
    }
}

// A grain is tiled: a grain image of any size within the image pixel limit is taken,
// whatever the layer's size (the shipped 256 × 256 grains over an 8 × 8 layer among
// them); one above the limit is refused from its header, before it is decoded.
TEST(LayerRecord, GrainImageIsBoundedByThePixelLimitAlone)
{
    struct Case
    {
        int32_t layerWidth, grainWidth;
        int64_t pixelLimit;
        error result;
    };
    // The first three cases run with the limit at 0 and pass with grains wider than the layer,
    // even one of zero width. In the last, 41 × 10 = 410 pixels exceeds 400, so the read fails
    // with an out-of-memory error.
    for (const Case& c : {Case{8, 256, 0, kNoErr}, Case{10, 41, 0, kNoErr}, Case{0, 41, 0, kNoErr},
                          Case{10, 41, 400, kErrOutOfMemory}}) {
        SCOPED_TRACE(c.grainWidth);
        CImage8 grain(c.grainWidth, 10);
        fCMemFile png;
        ASSERT_EQ(SaveImage(&png, &grain, fCString(u"PNG"), &gImageSaveSettings), kNoErr);
        fCMemFile record;
        ASSERT_EQ(WriteTaggedBytes(&record, kTagGrainImage, png.GetData(), png.GetSize()), kNoErr);
        CLayer layer;
        ASSERT_EQ(layer.SetSize(c.layerWidth, 10), kNoErr);
        // The limit is global, so it is set only after the PNG has been encoded and put back to 0
        // straight after the read. EXPECT does not leave the function, so the reset runs even on a
        // mismatch; an ASSERT there could carry the limit into later tests.
        SetImagePixelLimit(c.pixelLimit);
        EXPECT_EQ(ReadInto(layer, record), c.result);
        SetImagePixelLimit(0);
        ASSERT_EQ(layer.GetGrainImage() != nullptr, c.result == kNoErr);
        if (!c.result) {
            EXPECT_EQ(layer.GetGrainImage()->GetWidth(), c.grainWidth);
        }
    }
}
