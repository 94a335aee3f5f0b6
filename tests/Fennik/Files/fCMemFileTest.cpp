/*
 * Checks a stream that keeps its bytes in a growable memory block. Three numbers must stay in
 * step: the block's count (its capacity), the stream's size and the position. The tests move them
 * through writes, seeks, resizing and failed allocations. The block can also belong to the caller
 * or be resized through GetBlock behind the stream's back, so the stream has to notice such
 * changes on its next call.
 */
#include "Fennik/Files/fCMemFile.h"

#include <gtest/gtest.h>

#include "tests/support/FailingAllocations.h"
#include "tests/support/TestStreams.h"
#include "tests/support/TestText.h"

TEST(fCMemFile, NewStreamIsEmptyAndGrowsByItsStep)
{
    fCMemFile stream;
    EXPECT_EQ(stream.GetKind(), fCStream::kMemoryStream);
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_TRUE(stream.FileEnd());
    // Capacity and size are separate: a new stream already holds 2048 bytes of room while its size
    // is 0.
    EXPECT_EQ(stream.GetBlock()->count, 2048u);
    int32_t value = 0;
    EXPECT_EQ(stream.ReadLong(value), kErrStreamReadWrite);

    Bytes data(3000, 0x5A);
    ASSERT_EQ(stream.WriteBytes(data.data(), 3000), 0);
    // The block grows to the end of the write plus one step, 3000 + 2048 = 5048, and the new room
    // is filled with zeros.
    EXPECT_EQ(stream.GetBlock()->count, 5048u);
    EXPECT_EQ(stream.GetBlock()->data[5047], 0);
    EXPECT_EQ(stream.GetSize(), 3000);
    EXPECT_EQ(stream.GetFilePos(), 3000);
}

TEST(fCMemFile, LongRunsOfSmallWritesGrowGeometrically)
{
    fCMemFile stream;
    int32_t resizes = 0;
    uint32_t capacity = stream.GetBlock()->count;
    for (int32_t i = 0; i < 1000000; ++i) {
        ASSERT_EQ(stream.WriteLong(i), 0);
        if (stream.GetBlock()->count != capacity) {
            capacity = stream.GetBlock()->count;
            ++resizes;
        }
    }
    EXPECT_EQ(stream.GetSize(), 4000000);
    // Growing by a fixed 2048 bytes would take about 1950 resizes for these 4,000,000 bytes, each
    // of which may copy the whole block.
    EXPECT_LT(resizes, 40);
    // Value i lies at byte 4 * i, so this one read shows that earlier data survived the later
    // moves of the block.
    ASSERT_EQ(stream.SetFilePos(4 * 777777), 0);
    int32_t value = 0;
    EXPECT_EQ(stream.ReadLong(value), 0);
    EXPECT_EQ(value, 777777);
}

TEST(fCMemFile, WritingInsideKeepsTheSize)
{
    fCMemFile stream;
    // Load leaves the position at 0, so the long covers bytes 0 to 3 of the ten.
    Load(stream, Bytes(10, 1));
    ASSERT_EQ(stream.WriteLong(-1), 0);
    EXPECT_EQ(stream.GetSize(), 10);
    EXPECT_EQ(stream.GetFilePos(), 4);
}

TEST(fCMemFile, PositionPastTheEndGrowsTheSizeWithZeros)
{
    fCMemFile stream;
    // The seek alone grows the stream; no write is needed for the size to become 100.
    ASSERT_EQ(stream.SetFilePos(100), 0);
    EXPECT_EQ(stream.GetSize(), 100);
    EXPECT_EQ(BytesOf(stream), Bytes(100, 0));
    EXPECT_EQ(stream.SetFilePos(-1), kErrBadParam);
    EXPECT_EQ(stream.GetFilePos(), 100);

    // A write that starts past the end leaves zeros in the gap.
    fCMemFile used;
    // 2000 bytes fit the first block, so it need not grow and get zeros that way. Left-over 0xEE
    // bytes would show up after AddSize if nothing cleared them.
    Bytes junk(2000, 0xEE);
    ASSERT_EQ(used.WriteBytes(junk.data(), 2000), 0);
    ASSERT_EQ(used.Empty(), 0);
    ASSERT_EQ(used.WriteUChar(1), 0);
    used.FastForward();
    EXPECT_EQ(used.GetFilePos(), 1);
    ASSERT_EQ(used.AddSize(3), 0);
    EXPECT_EQ(BytesOf(used), (Bytes{1, 0, 0, 0}));
}

TEST(fCMemFile, StringRoundTripKeepsItsLineEnd)
{
    fCMemFile stream;
    ASSERT_EQ(stream.WriteString(fCString(u"ab"), 1), 0);
    ASSERT_EQ(stream.Rewind(), 0);
    fCString text;
    EXPECT_EQ(stream.ReadString(text), 0);
    // In memory, text ends at its zero unit and not at a line end, so LF and CR both come back.
    // Two letters, two line end units and the zero make the ten bytes.
    EXPECT_EQ(Text(text), u"ab\n\r");
    EXPECT_EQ(stream.GetFilePos(), 10);
    EXPECT_TRUE(stream.FileEnd());
}

TEST(fCMemFile, UnterminatedTextFailsButDeliversWhatIsThere)
{
    struct Case
    {
        bool ascii;
        Bytes bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {false, {0x61, 0, 0x62, 0, 0x63}, u"ab"},
        {true, {'h', 'i'}, u"hi"},
    };
    for (const Case& c : cases) {
        fCMemFile stream;
        Load(stream, c.bytes);
        stream.SetReadWriteTextAsAscii(c.ascii);
        fCString text;
        EXPECT_EQ(stream.ReadString(text), kErrStreamReadWrite);
        EXPECT_EQ(Text(text), c.text);
        // The position stops on the last byte, 4 of 5 or 1 of 2, and not at the end. A loop must
        // therefore stop on the error, as FileEnd would not end it.
        EXPECT_EQ(stream.GetFilePos(), int64_t(c.bytes.size()) - 1);
    }
}

TEST(fCMemFile, BorrowedBlockIsReadWholeAndLeftToItsOwner)
{
    CMemBlock block(64, 1);
    block.data[0] = 7;
    {
        fCMemFile stream(&block);
        // A borrowed block counts as full: the size starts at its count of 64, with the position
        // at the front.
        EXPECT_EQ(stream.GetSize(), 64);
        EXPECT_EQ(stream.GetFilePos(), 0);
        uint8_t first = 0;
        EXPECT_EQ(stream.ReadUChar(first), 0);
        EXPECT_EQ(first, 7);
        ASSERT_EQ(stream.FastForward(), 0);
        // Growth resizes the owner's own block, so pointers that the owner took from block.data
        // earlier may no longer hold.
        ASSERT_EQ(stream.WriteLong(1), 0);
        EXPECT_EQ(stream.GetSize(), 68);
    }
    EXPECT_NE(block.data, nullptr); // still ours: ASan would report a double free otherwise
    EXPECT_GE(block.count, 68u);
}

TEST(fCMemFile, WithoutBlockEveryOperationRefuses)
{
    fCMemFile stream(nullptr);
    // The odd start values 3 and 9 show at the end that refused reads leave their outputs
    // untouched.
    int32_t value = 3;
    fCString text;
    int64_t position = 9;
    EXPECT_TRUE(stream.FileEnd());
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_EQ(stream.ReadLong(value), kErrInvalidFile);
    EXPECT_EQ(stream.WriteLong(value), kErrInvalidFile);
    EXPECT_EQ(stream.ReadString(text), kErrInvalidFile);
    EXPECT_EQ(stream.WriteString(text, 1), kErrInvalidFile);
    EXPECT_EQ(stream.ReadLineToCR(text), kErrInvalidFile);
    EXPECT_EQ(stream.Rewind(), kErrInvalidFile);
    EXPECT_EQ(stream.GetFilePos(position), kErrInvalidFile);
    // Calls that set a size or position report kErrBadParam here, while reads and writes report
    // kErrInvalidFile.
    EXPECT_EQ(stream.AddSize(4), kErrBadParam);
    EXPECT_EQ(stream.SetFilePos(0), kErrBadParam);
    EXPECT_EQ(stream.FastForward(), 0);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(position, 9);
}

TEST(fCMemFile, FailedGrowthChangesNothing)
{
    fCMemFile stream;
    // Eight bytes of the 2048 stay free, so each call below has to grow the block. The text needs
    // 52 bytes: 23 letters, LF, CR and a zero, two bytes each.
    Load(stream, Bytes(2040, 1));
    ASSERT_EQ(stream.FastForward(), 0);
    fCString text(u"longer than eight units");
    {
        FailingAllocations failing({.allocations = false}); // every reallocation fails
        Bytes more(100, 2);
        EXPECT_EQ(stream.WriteBytes(more.data(), 100), kErrOutOfMemory);
        EXPECT_EQ(stream.AddSize(100), kErrOutOfMemory);
        EXPECT_EQ(stream.SetFilePos(5000), kErrOutOfMemory);
        EXPECT_EQ(stream.WriteString(text, 1), kErrOutOfMemory);
    }
    // Room must be found before anything changes: there is no partial write, no moved position and
    // no new size.
    EXPECT_EQ(stream.GetSize(), 2040);
    EXPECT_EQ(stream.GetFilePos(), 2040);
    EXPECT_EQ(stream.GetBlock()->count, 2048u);
}

TEST(fCMemFile, BlockShrunkFromOutsideCutsTheSize)
{
    fCMemFile stream;
    Load(stream, Bytes(1000, 3));
    // Resize answers 1 for success, unlike the stream calls, where 0 means no error. The stream is
    // not told of the change; its next call finds only 10 bytes and cuts the size from 1000.
    ASSERT_EQ(stream.GetBlock()->Resize(10, 0), 1);
    EXPECT_EQ(stream.SetFilePos(8), 0);
    EXPECT_EQ(stream.GetSize(), 10);
    int32_t value = 0;
    EXPECT_EQ(stream.ReadLong(value), 0); // two bytes there, two kept
    EXPECT_TRUE(stream.FileEnd());
}

TEST(fCMemFile, HugeCountsFailCleanly)
{
    fCMemFile stream;
    uint8_t byte = 0;
    // The source is a single byte, so the count has to be refused before any copying starts.
    EXPECT_EQ(stream.WriteBytes(&byte, INT64_MAX), kErrOutOfMemory);
    EXPECT_EQ(stream.WriteBytes(&byte, -1), kErrBadParam);
    EXPECT_EQ(stream.SetFilePos(INT64_MAX), kErrOutOfMemory);
    EXPECT_EQ(stream.AddSize(-5), kErrBadParam);
    EXPECT_EQ(stream.GetSize(), 0);
}

TEST(fCMemFile, TypedValuesAreSeenByEveryOtherCall)
{
    // Values go through the window on the block; sizes, positions, byte reads and
    // the block itself must show them at once.
    fCMemFile stream;
    ASSERT_EQ(stream.WriteLong(0x04030201), 0);
    ASSERT_EQ(stream.WriteUShort(0x0605), 0);
    EXPECT_EQ(stream.GetSize(), 6);
    EXPECT_EQ(stream.GetFilePos(), 6);
    EXPECT_TRUE(stream.FileEnd());
    EXPECT_EQ(BytesOf(stream), (Bytes{1, 2, 3, 4, 5, 6}));
    // From byte 1 the short takes 2 and 3, giving 0x0302, and ReadBytes takes 4 and 5. The
    // position is then 5, so the 9 below replaces the last byte, 6.
    ASSERT_EQ(stream.SetFilePos(1), 0);
    uint16_t unit = 0;
    ASSERT_EQ(stream.ReadUShort(unit), 0);
    EXPECT_EQ(unit, 0x0302);
    uint8_t bytes[2] = {};
    ASSERT_EQ(stream.ReadBytes(bytes, 2), 0);
    EXPECT_EQ(bytes[1], 5);
    // A write over the middle keeps the size; one past it grows it.
    ASSERT_EQ(stream.WriteUChar(9), 0);
    EXPECT_EQ(stream.GetSize(), 6);
    ASSERT_EQ(stream.WriteLong(-1), 0);
    EXPECT_EQ(stream.GetSize(), 10);
    int32_t value = 0;
    EXPECT_EQ(stream.ReadLong(value), kErrStreamReadWrite);
    EXPECT_EQ(BytesOf(stream), (Bytes{1, 2, 3, 4, 5, 9, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(fCMemFile, BlockMovedThroughGetBlockIsFollowedByTypedValues)
{
    fCMemFile stream;
    for (int32_t i = 0; i < 100; ++i)
        ASSERT_EQ(stream.WriteLong(i), 0);
    ASSERT_EQ(stream.SetFilePos(40), 0);
    int32_t value = 0;
    ASSERT_EQ(stream.ReadLong(value), 0);
    // A much larger block moves; reading the old place would be a use after free.
    ASSERT_EQ(stream.GetBlock()->Resize(1 << 20, 0), 1);
    // The first read took value 10 from byte 40, so this one must find 11 at byte 44 of the moved
    // block.
    ASSERT_EQ(stream.ReadLong(value), 0);
    EXPECT_EQ(value, 11);
    ASSERT_EQ(stream.WriteLong(-5), 0);
    // The -5 lies at bytes 48 to 51, inside the 64 that are kept, so it must survive this second
    // resize.
    ASSERT_EQ(stream.GetBlock()->Resize(64, 0), 1);
    ASSERT_EQ(stream.SetFilePos(48), 0);
    ASSERT_EQ(stream.ReadLong(value), 0);
    EXPECT_EQ(value, -5);
}

TEST(fCMemFile, TypedWritePastAShrunkBlockClearsTheGap)
{
    fCMemFile stream;
    Load(stream, Bytes(1000, 3));
    ASSERT_EQ(stream.SetFilePos(20), 0);
    ASSERT_EQ(stream.GetBlock()->Resize(10, 0), 1);
    // The write starts at byte 20 of a block that now ends at 10. Bytes 10 to 19 must become zeros
    // and not show the old 3s.
    ASSERT_EQ(stream.WriteUShort(0x0807), 0);
    Bytes expected(10, 3);
    expected.resize(20, 0);
    expected.push_back(7);
    expected.push_back(8);
    EXPECT_EQ(BytesOf(stream), expected);
}
