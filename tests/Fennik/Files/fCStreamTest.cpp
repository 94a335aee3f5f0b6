/*
 * Checks how a stream turns typed values and text into bytes and back. Values are packed in
 * little-endian order without type marks, so a reader must ask for them in the order they were
 * written. Text depends on two things: whether the stream is memory or file-like, and whether
 * ASCII mode is on. FileLikeStream can be used as an fCMemFile, so one test body can run both
 * kinds. For the line readers, the position after a call matters as much as the text, since the
 * next line starts there.
 */
#include "Fennik/Files/fCStream.h"

#include <gtest/gtest.h>

#include "tests/support/TestStreams.h"
#include "tests/support/TestText.h"

constexpr char16_t LF = 0x0A;
constexpr char16_t CR = 0x0D;

TEST(fCStream, TypedValuesAreLittleEndian)
{
    fCMemFile stream;
    ASSERT_EQ(stream.WriteLongLong(0x0102030405060708), 0);
    ASSERT_EQ(stream.WriteDouble(1.0), 0);
    // A flag takes four bytes in the stream and keeps its value.
    ASSERT_EQ(stream.WriteBool(5), 0);
    ASSERT_EQ(stream.WriteShort(-2), 0);
    ASSERT_EQ(stream.WriteFloat(-2.5f), 0);
    ASSERT_EQ(stream.WriteUChar(0xAB), 0);
    ASSERT_EQ(stream.WriteULong(0xFF003400), 0);
    // The fields follow one another without padding, 8 + 8 + 4 + 2 + 4 + 1 + 4 = 31 bytes, so the
    // last long starts at the odd offset 27.
    EXPECT_EQ(BytesOf(stream), (Bytes{8, 7, 6, 5, 4,    3,    2, 1, 0,    0,    0,    0, 0,    0, 0xF0, 0x3F,
                                      5, 0, 0, 0, 0xFE, 0xFF, 0, 0, 0x20, 0xC0, 0xAB, 0, 0x34, 0, 0xFF}));

    ASSERT_EQ(stream.Rewind(), 0);
    int64_t ll = 0;
    double d = 0;
    int32_t flag = 0;
    int16_t s = 0;
    float f = 0;
    uint8_t uc = 0;
    uint32_t ul = 0;
    EXPECT_EQ(stream.ReadLongLong(ll), 0);
    EXPECT_EQ(stream.ReadDouble(d), 0);
    EXPECT_EQ(stream.ReadBool(flag), 0);
    EXPECT_EQ(stream.ReadShort(s), 0);
    EXPECT_EQ(stream.ReadFloat(f), 0);
    EXPECT_EQ(stream.ReadUChar(uc), 0);
    EXPECT_EQ(stream.ReadULong(ul), 0);
    EXPECT_EQ(ll, 0x0102030405060708);
    EXPECT_EQ(d, 1.0);
    EXPECT_EQ(flag, 5); // a flag is not reduced to 0 or 1
    EXPECT_EQ(s, -2);
    EXPECT_EQ(f, -2.5f);
    EXPECT_EQ(uc, 0xAB);
    EXPECT_EQ(ul, 0xFF003400u);
    EXPECT_TRUE(stream.FileEnd());
}

TEST(fCStream, ReadCutShortKeepsMissingBytesThenFailsAtEnd)
{
    fCMemFile stream;
    Load(stream, {0x11, 0x22});
    int32_t value = int32_t(0xAABBCCDD);
    // A read that gets at least one byte succeeds. Here 11 and 22 fill the two low bytes and AABB
    // stays from before, so callers should give the variable a value first. Only a read that
    // starts at the end fails.
    EXPECT_EQ(stream.ReadLong(value), 0);
    EXPECT_EQ(uint32_t(value), 0xAABB2211u);
    EXPECT_EQ(stream.ReadLong(value), kErrStreamReadWrite);
    EXPECT_EQ(uint32_t(value), 0xAABB2211u);
}

TEST(fCStream, ByteOrderMarkOnlyOnRequest)
{
    fCMemFile stream;
    ASSERT_EQ(stream.WriteUnicodeEndianID(), 0);
    EXPECT_EQ(BytesOf(stream), (Bytes{0xFF, 0xFE}));
}

TEST(fCStream, WriteStringBytesByStreamKindAndMode)
{
    struct Case
    {
        bool memory;
        bool ascii;
        const char16_t* text;
        int32_t lineEnd;
        Bytes bytes;
    };
    // A memory stream closes the text with a zero, two bytes wide or one in ASCII mode. A
    // file-like stream writes none, so empty text without a line end leaves no bytes at all. The
    // line end is LF then CR.
    const Case cases[] = {
        {false, false, u"ab", 1, {0x61, 0, 0x62, 0, 0x0A, 0, 0x0D, 0}},
        {true, false, u"ab", 1, {0x61, 0, 0x62, 0, 0x0A, 0, 0x0D, 0, 0, 0}},
        {false, false, u"", 0, {}},
        {true, false, u"", 0, {0, 0}},
        {false, false, u"\u00E9", 0, {0xE9, 0}},
        {false, true, u"ab", 1, {0x61, 0x62, 0x0A, 0x0D}},
        {true, true, u"ab", 1, {0x61, 0x62, 0x0A, 0x0D, 0}},
        {true, true, u"", 0, {0}},
    };
    for (const Case& c : cases) {
        FileLikeStream file;
        fCMemFile memory;
        fCMemFile& stream = c.memory ? memory : file;
        stream.SetReadWriteTextAsAscii(c.ascii);
        fCString text(c.text);
        EXPECT_EQ(stream.WriteString(text, c.lineEnd), 0);
        EXPECT_EQ(BytesOf(stream), c.bytes) << "memory " << c.memory << " ascii " << c.ascii;
        EXPECT_EQ(Text(text), std::u16string(c.text)); // the line end never reaches the caller's string
    }
}

TEST(fCStream, AsciiModeWritesLongTextWhole)
{
    // One character a byte, well past the 4095 bytes of the shared conversion buffer.
    std::u16string longText(5000, u'x');
    // A different last letter shows up text that is cut short or filled from a repeated buffer.
    longText[4999] = u'y';
    fCMemFile stream;
    stream.SetReadWriteTextAsAscii(1);
    ASSERT_EQ(stream.WriteString(fCString(longText.c_str()), 0), 0);
    // 5000 letters and the closing zero byte.
    EXPECT_EQ(stream.GetSize(), 5001);
    ASSERT_EQ(stream.Rewind(), 0);
    fCString back;
    EXPECT_EQ(stream.ReadString(back), 0);
    EXPECT_EQ(Text(back), longText);
}

// The line reader of the file stream: what a line returns and where it leaves the stream.
TEST(fCStream, UnicodeLineEndsAndPosition)
{
    struct Case
    {
        std::initializer_list<char16_t> units;
        std::u16string line;
        int64_t position; // in units
    };
    // LF CR and CR LF each count as one line end, returned as a single LF. LF LF is two: the
    // reader stops after unit 3 and the second LF is left as an empty line. A zero ends the line
    // and is consumed but not returned, and a byte order mark is skipped but still counts in the
    // position.
    const Case cases[] = {
        {{u'a', u'b', LF, CR, u'c'}, {u'a', u'b', LF}, 4},
        {{u'a', u'b', CR, LF, u'c'}, {u'a', u'b', LF}, 4},
        {{u'a', u'b', LF, u'c'}, {u'a', u'b', LF}, 3},
        {{u'a', u'b', CR, u'c'}, {u'a', u'b', LF}, 3},
        {{u'a', u'b', 0, u'c'}, u"ab", 3},
        {{u'a', u'b', LF, LF}, {u'a', u'b', LF}, 3},
        {{u'a', u'b'}, u"ab", 2},
        {{u'a', CR}, {u'a', LF}, 2},
        {{0xFEFF, u'a', LF}, {u'a', LF}, 3},
    };
    for (const Case& c : cases) {
        FileLikeStream stream;
        Load(stream, Units(c.units));
        fCString line;
        EXPECT_EQ(stream.ReadString(line), 0);
        EXPECT_EQ(Text(line), c.line);
        EXPECT_EQ(stream.GetFilePos(), 2 * c.position);
    }
}

TEST(fCStream, UnicodeLineSpanningBlocks)
{
    // A line longer than one read block, whose LF CR straddles the block boundary.
    std::u16string text(1023, u'q');
    Bytes bytes = Units({});
    for (char16_t u : text)
        bytes.insert(bytes.end(), {uint8_t(u), 0});
    Bytes tail = Units({LF, CR, u'z'});
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    FileLikeStream stream;
    Load(stream, bytes);
    fCString line;
    ASSERT_EQ(stream.ReadString(line), 0);
    EXPECT_EQ(Text(line), text + u"\n");
    EXPECT_EQ(stream.GetFilePos(), 2 * 1025);
    // Had the reader left the CR behind, this call would return an empty line instead of "z".
    ASSERT_EQ(stream.ReadString(line), 0);
    EXPECT_EQ(Text(line), u"z");
    EXPECT_EQ(stream.ReadString(line), kErrStreamReadWrite);
}

TEST(fCStream, ByteOrderMarksSetAndClearTheBigEndianFlag)
{
    // FE FF is the big-endian mark in either state; FF FE the little-endian one.
    struct Case
    {
        Bytes bytes;
        std::u16string line;
        int32_t flagAfter;
    };
    // Marks are left out of the line. In the third case the second mark switches back to
    // little-endian within the same call, so 61 00 reads as "a".
    const Case cases[] = {
        {{0xFE, 0xFF, 0x00, 0x61}, u"a", 1},
        {{0xFF, 0xFE, 0x61, 0x00}, u"a", 0},
        {{0xFE, 0xFF, 0xFF, 0xFE, 0x61, 0x00}, u"a", 0},
        {{0xFE, 0xFF, 0x00, 0x61, 0x00, 0x62}, u"ab", 1},
        // Big-endian units above FEFE read byte-swapped: the price of the rule.
        {{0xFE, 0xFF, 0xFF, 0x41}, u"\u41FF", 1},
    };
    for (const Case& c : cases) {
        FileLikeStream stream;
        Load(stream, c.bytes);
        fCString line;
        EXPECT_EQ(stream.ReadString(line), 0);
        EXPECT_EQ(Text(line), c.line);
        EXPECT_EQ(stream.GetBigEndianText(), c.flagAfter);
    }
}

TEST(fCStream, ReadLineToCRSkipsTheRestOfALineEnd)
{
    for (bool memory : {false, true}) {
        FileLikeStream file;
        fCMemFile mem;
        fCMemFile& stream = memory ? mem : file;
        // The first call skips the leading LF and stops right after the CR, 4 units or 8 bytes in.
        // The second skips the LF left over from that pair and ends "c" at the zero. Unlike
        // ReadString, this reader returns no line end.
        Load(stream, Units({LF, u'a', u'b', CR, LF, u'c', 0, u'd'}));
        fCString line;
        EXPECT_EQ(stream.ReadLineToCR(line), 0);
        EXPECT_EQ(Text(line), u"ab");
        EXPECT_EQ(stream.GetFilePos(), 8);
        EXPECT_EQ(stream.ReadLineToCR(line), 0);
        EXPECT_EQ(Text(line), u"c");
        EXPECT_EQ(stream.ReadLineToCR(line), 0);
        EXPECT_EQ(Text(line), u"d");
        EXPECT_EQ(stream.ReadLineToCR(line), kErrStreamReadWrite);
    }
}

TEST(fCStream, ByteLineKeepsItsFirstLineEndByte)
{
    struct Case
    {
        Bytes bytes;
        std::u16string line;
        int64_t position;
    };
    // Byte text consumes a pair of line end bytes too, but returns the first one as it stands, so
    // CR LF gives "\r" where UTF-16 text gives LF. Byte 0x8E becomes é, as in the Mac Roman
    // character set.
    const Case cases[] = {
        {{'a', 'b', 0x0A, 0x0D, 'c'}, u"ab\n", 4},
        {{'a', 'b', 0x0D, 0x0A, 'c'}, u"ab\r", 4},
        {{'a', 'b', 0x0D, 'c'}, u"ab\r", 3},
        {{'a', 0, 'c'}, u"a", 2},
        {{'a', 'b'}, u"ab", 2},
        {{0x8E}, u"\u00E9", 1},
    };
    for (const Case& c : cases) {
        FileLikeStream stream;
        Load(stream, c.bytes);
        stream.SetReadWriteTextAsAscii(1);
        fCString line;
        EXPECT_EQ(stream.ReadString(line), 0);
        EXPECT_EQ(Text(line), c.line);
        EXPECT_EQ(stream.GetFilePos(), c.position);
    }
}

TEST(fCStream, LineReadersAlwaysAdvance)
{
    // A lone last byte of UTF-16 text is consumed, so a read loop ends.
    FileLikeStream stream;
    Load(stream, {0x61, 0x00, 0x62});
    fCString line;
    // The half unit is dropped and the call still succeeds, because a whole unit came before it.
    // The memory stream differs: its ReadString reports an error on such text and stays on the
    // last byte.
    EXPECT_EQ(stream.ReadString(line), 0);
    EXPECT_EQ(Text(line), u"a");
    EXPECT_TRUE(stream.FileEnd());
}
