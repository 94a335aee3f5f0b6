/*
 * Checks the writers of tagged items against bytes built by hand, and the reader against what
 * those writers produce. An item is a four-byte tag, an eight-byte length and that many payload
 * bytes, all little-endian. The golden tests compare a whole stream with the output of Item; the
 * reading tests write items, rewind, and let ReadTaggedItems call back with each tag and length. A
 * callback reads its payload from the same stream the reader walks, so the two share one file
 * position. The last test ties both halves together with random sequences.
 */
#include "Fennik/Files/fTaggedItems.h"

#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "tests/support/TestStreams.h"
#include "tests/support/TestText.h"

namespace {

// Header spells this value out by hand as 00 34 00 FF, lowest byte first, so the two have to
// change together.
constexpr uint32_t kTag = 0xFF003400;

// The header of an item with kTag: the tag, then the length over eight bytes.
Bytes Header(uint8_t length)
{
    // Just the lowest length byte is filled in, so an expected item built here can have a payload
    // of at most 255 bytes.
    return {0x00, 0x34, 0x00, 0xFF, length, 0, 0, 0, 0, 0, 0, 0};
}

// The length is given apart from the payload and is not checked against it, so the caller keeps
// the two in step: Item(4, {5, 0, 0, 0}) gives 12 header bytes and 4 payload bytes.
Bytes Item(uint8_t length, const Bytes& payload)
{
    Bytes bytes = Header(length);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

} // namespace

TEST(TaggedItems, EveryWriterWritesItsGoldenBytes)
{
    struct Case
    {
        const char* name;
        std::function<error(fCStream*)> write;
        Bytes bytes;
    };
    // Values are picked so that a wrong byte order or sign shows: 0xA1B2C3D4 must come out as D4
    // C3 B2 A1, and the point's -2 as FE FF FF FF. 1.0f has the bits 0x3F800000 and so ends in 80
    // 3F.
    const Case cases[] = {
        {"Long", [](fCStream* s) { return WriteTaggedLong(s, kTag, 5); }, Item(4, {5, 0, 0, 0})},
        {"ULong", [](fCStream* s) { return WriteTaggedULong(s, kTag, 0xA1B2C3D4); },
         Item(4, {0xD4, 0xC3, 0xB2, 0xA1})},
        {"Char", [](fCStream* s) { return WriteTaggedChar(s, kTag, -1); }, Item(1, {0xFF})},
        {"UChar", [](fCStream* s) { return WriteTaggedUChar(s, kTag, 0x80); }, Item(1, {0x80})},
        {"LongLong", [](fCStream* s) { return WriteTaggedLongLong(s, kTag, 0x0102030405060708); },
         Item(8, {8, 7, 6, 5, 4, 3, 2, 1})},
        {"ULongLong", [](fCStream* s) { return WriteTaggedULongLong(s, kTag, ~0ull); },
         Item(8, Bytes(8, 0xFF))},
        {"Float", [](fCStream* s) { return WriteTaggedFloat(s, kTag, 1.0f); }, Item(4, {0, 0, 0x80, 0x3F})},
        {"Double", [](fCStream* s) { return WriteTaggedDouble(s, kTag, 1.0); },
         Item(8, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
        {"Point", [](fCStream* s) { return WriteTaggedPoint(s, kTag, fCPoint(1, -2)); },
         Item(8, {1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF})},
        {"RPoint", [](fCStream* s) { return WriteTaggedRPoint(s, kTag, fCRPoint(1.0f, 2.0f)); },
         Item(8, {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40})},
        {"Float3", [](fCStream* s) { return WriteTaggedFloat3(s, kTag, 1.0f, 2.0f, -1.0f); },
         Item(12, {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x80, 0xBF})},
        // left 1, top 2, right 3, bottom 4: stored top, left, bottom, right.
        {"Rect", [](fCStream* s) { return WriteTaggedRect(s, kTag, fCRect(1, 2, 3, 4)); },
         Item(16, {2, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0})},
        {"RRect", [](fCStream* s) { return WriteTaggedRRect(s, kTag, fCRRect(1.0f, 2.0f, 3.0f, 4.0f)); },
         Item(16, {0, 0, 0, 0x40, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x40, 0, 0, 0x40, 0x40})},
        {"Bytes", [](fCStream* s) { return WriteTaggedBytes(s, kTag, "xyz", 3); }, Item(3, {'x', 'y', 'z'})},
        {"EmptyBytes", [](fCStream* s) { return WriteTaggedBytes(s, kTag, "", 0); }, Item(0, {})},
    };
    for (const Case& c : cases) {
        fCMemFile stream;
        EXPECT_EQ(c.write(&stream), 0) << c.name;
        EXPECT_EQ(BytesOf(stream), c.bytes) << c.name;
        // The same writer is run again without a stream, so each one has to refuse null with an
        // error of its own.
        EXPECT_EQ(c.write(nullptr), kErrBadParam) << c.name;
    }
}

// The length must count what really goes out, not the characters of the string. Each text gets LF
// and CR behind it, and a memory stream adds a closing 0 unit. So "ab" is 4 units or 8 bytes on
// the file-like stream, 5 units or 10 bytes in memory, and 4 or 5 bytes when written as 8-bit
// text.
TEST(TaggedItems, StringLengthCountsTheBytesWritten)
{
    struct Case
    {
        bool memory;
        bool ascii;
        const char16_t* text;
        Bytes bytes;
    };
    const Case cases[] = {
        {false, false, u"ab", Item(8, {0x61, 0, 0x62, 0, 0x0A, 0, 0x0D, 0})},
        {true, false, u"ab", Item(10, {0x61, 0, 0x62, 0, 0x0A, 0, 0x0D, 0, 0, 0})},
        {false, true, u"ab", Item(4, {0x61, 0x62, 0x0A, 0x0D})},
        {true, true, u"ab", Item(5, {0x61, 0x62, 0x0A, 0x0D, 0})},
        {false, false, u"", Item(4, {0x0A, 0, 0x0D, 0})},
        // A character outside the 16-bit range is two units but one 8-bit '?'.
        {false, true, u"a\U0001F600", Item(4, {0x61, '?', 0x0A, 0x0D})},
    };
    for (const Case& c : cases) {
        FileLikeStream file;
        fCMemFile memory;
        fCMemFile& stream = c.memory ? memory : file;
        stream.SetReadWriteTextAsAscii(c.ascii);
        EXPECT_EQ(WriteTaggedString(&stream, kTag, fCString(c.text)), 0);
        EXPECT_EQ(BytesOf(stream), c.bytes) << "memory " << c.memory << " ascii " << c.ascii;
        // The position must stand at the end after the write, or the next item would overwrite
        // part of this one.
        EXPECT_EQ(stream.GetFilePos(), stream.GetSize());
    }
}

TEST(TaggedItems, AsciiStringLongerThanTheConversionBufferKeepsItsLength)
{
    std::u16string text(6000, u'k');
    fCMemFile stream;
    stream.SetReadWriteTextAsAscii(1);
    ASSERT_EQ(WriteTaggedString(&stream, kTag, fCString(text.c_str())), 0);
    fCTaggedItemReader items(&stream);
    // The reader was made while the stream still stood at its end; the rewind has to come before
    // Next, which then finds the header at position 0.
    ASSERT_EQ(stream.Rewind(), 0);
    bool found = false;
    ASSERT_EQ(items.Next(found), 0);
    ASSERT_TRUE(found);
    // 6000 characters, LF, CR and the closing 0 of a memory stream, one byte each.
    EXPECT_EQ(items.GetLength(), 6003);
    // The item is alone in the stream, so its payload ends where the stream does, at 12 + 6003 =
    // 6015.
    EXPECT_EQ(items.GetPayloadEnd(), stream.GetSize());
}

TEST(TaggedItems, NullBufferWritesNothing)
{
    fCMemFile stream;
    EXPECT_EQ(WriteTaggedBytes(&stream, kTag, nullptr, 4), kErrBadParam);
    EXPECT_EQ(WriteTaggedBytes(&stream, kTag, "abc", -1), kErrBadParam);
    // No header may be left behind either, so bad arguments have to be caught before the tag is
    // written.
    EXPECT_EQ(stream.GetSize(), 0);
}

TEST(TaggedItems, LaterLengthIsPatchedBehindThePayload)
{
    fCMemFile stream;
    ASSERT_EQ(WriteTaggedLong(&stream, 1, 7), 0);
    int64_t lengthPosition = 0;
    ASSERT_EQ(BeginTaggedItem(&stream, kTag, lengthPosition), 0);
    // The first item takes 4 + 8 + 4 = 16 bytes and the new tag 4 more, so the length field to be
    // patched starts at 20.
    EXPECT_EQ(lengthPosition, 20);
    ASSERT_EQ(stream.WriteBytes("payload", 7), 0);
    ASSERT_EQ(EndTaggedItem(&stream, lengthPosition), 0);
    // Patching the length means going back to 20; the position must then return behind the
    // payload, to 35, so that writing can go on from there.
    EXPECT_EQ(stream.GetFilePos(), 16 + 12 + 7);
    Bytes bytes = BytesOf(stream);
    EXPECT_EQ(Bytes(bytes.begin() + 16, bytes.end()), Item(7, {'p', 'a', 'y', 'l', 'o', 'a', 'd'}));
}

TEST(TaggedItems, UnknownTagIsSkippedByLength)
{
    fCMemFile stream;
    // The payload is filled with 0xCC so that a reader which failed to skip all 20 bytes would
    // take the next header from them and miss the value 42.
    ASSERT_EQ(WriteTaggedBytes(&stream, 0xFF003999, Bytes(20, 0xCC).data(), 20), 0);
    ASSERT_EQ(WriteTaggedLong(&stream, kTag, 42), 0);
    ASSERT_EQ(stream.Rewind(), 0);

    int32_t value = 0;
    int32_t items = 0;
    error err = ReadTaggedItems(&stream, [&](uint32_t tag, int64_t) {
        // Counted before the tag is looked at: the callback is also called for a tag it does not
        // know, and returning kNoErr without reading is enough to pass over it.
        ++items;
        return tag == kTag ? stream.ReadLong(value) : kNoErr;
    });
    EXPECT_EQ(err, 0);
    EXPECT_EQ(items, 2);
    EXPECT_EQ(value, 42);
}

TEST(TaggedItems, ReaderGoesOnFromTheItemEndWhateverWasRead)
{
    // A string item on a memory stream ends with a 0 unit that is never read as a value.
    fCMemFile stream;
    // The payload is 4 letters, LF, CR and the 0 unit, 7 units or 14 bytes, while the text read
    // back has 6 units. The reader must go on from the item's end, not from where ReadString
    // stopped.
    ASSERT_EQ(WriteTaggedString(&stream, 1, fCString(u"name")), 0);
    ASSERT_EQ(WriteTaggedDouble(&stream, 2, 0.25), 0);
    ASSERT_EQ(WriteTaggedLongLong(&stream, 3, -9), 0);
    ASSERT_EQ(stream.Rewind(), 0);
    fCString name;
    double d = 0;
    int64_t ll = 0;
    error err = ReadTaggedItems(&stream, [&](uint32_t tag, int64_t) -> error {
        switch (tag) {
        case 1:
            return stream.ReadString(name);
        case 2:
            return kNoErr; // read nothing: the reader skips it
        case 3:
            return stream.ReadLongLong(ll);
        }
        return kNoErr;
    });
    EXPECT_EQ(err, 0);
    EXPECT_EQ(Text(name), u"name\n\r");
    EXPECT_EQ(d, 0);
    // Right only if the reader stepped over the 8 unread bytes of item 2.
    EXPECT_EQ(ll, -9);
}

TEST(TaggedItems, DamagedHeadersStopWithInvalidFile)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        // How many whole items the callback must see before the damage is reached; items ahead of
        // it are still delivered.
        int32_t goodItems;
    };
    // Gives a tag and the length bytes, with no payload unless the caller appends one to them.
    auto withLength = [](Bytes length) {
        Bytes bytes = {0x00, 0x34, 0x00, 0xFF};
        bytes.insert(bytes.end(), length.begin(), length.end());
        return bytes;
    };
    Bytes good = Item(4, {1, 0, 0, 0});
    auto after = [&](Bytes tail) {
        Bytes bytes = good;
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    };
    // The negative length is -12, which from the end of the 12-byte header leads back to its
    // start, so a reader that followed it would meet the same item forever. The one past the end
    // claims 5 bytes where 4 are left. The huge one is 2 to the power 62. The last two leave 6 and
    // 4 bytes of a 12-byte header.
    const Case cases[] = {
        {"negative length", withLength({0xF4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 0},
        {"length past the end", after(withLength({5, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4})), 1},
        {"huge length", withLength({0, 0, 0, 0, 0, 0, 0, 0x40}), 0},
        {"header cut short", after({0x00, 0x34, 0x00, 0xFF, 4, 0}), 1},
        {"lone tag", after({0x00, 0x34, 0x00, 0xFF}), 1},
    };
    for (const Case& c : cases) {
        fCMemFile stream;
        Load(stream, c.bytes);
        int64_t size = stream.GetSize();
        int32_t items = 0;
        error err = ReadTaggedItems(&stream, [&](uint32_t, int64_t) {
            ++items;
            return kNoErr;
        });
        EXPECT_EQ(err, kErrInvalidFile) << c.name;
        EXPECT_EQ(items, c.goodItems) << c.name;
        EXPECT_EQ(stream.GetSize(), size) << c.name; // reading never grows the stream
    }
}

// After the second header the position already equals the stream's size, 16 + 12 = 28. The end
// must therefore be tested before a header is read, not after it, or the empty item would be lost.
TEST(TaggedItems, EmptyItemAtTheEndIsStillAnItem)
{
    fCMemFile stream;
    ASSERT_EQ(WriteTaggedLong(&stream, 1, 1), 0);
    ASSERT_EQ(WriteTaggedBytes(&stream, 2, "", 0), 0);
    ASSERT_EQ(stream.Rewind(), 0);
    std::vector<uint32_t> tags;
    EXPECT_EQ(ReadTaggedItems(&stream,
                              [&](uint32_t tag, int64_t) {
                                  tags.push_back(tag);
                                  return kNoErr;
                              }),
              0);
    EXPECT_EQ(tags, (std::vector<uint32_t>{1, 2}));
}

TEST(TaggedItems, RandomSequencesRoundTrip)
{
    // A fixed seed makes every run of a build draw the same sequences, so a failure can be
    // repeated. Adding or removing a draw changes all the values after it.
    std::mt19937 random(1234);
    for (int32_t round = 0; round < 50; ++round) {
        // Each item is written with a random writer and a random value; its tag says
        // which writer, so the reader knows how to read it back.
        struct Written
        {
            // From 0 to 5; it picks the writer, is added to the tag, and tells which of the other
            // fields holds the value to compare.
            uint32_t kind;
            int64_t number;
            double real;
            Bytes bytes;
            std::u16string text;
        };
        std::vector<Written> written;
        bool file = random() & 1;
        FileLikeStream fileStream;
        fCMemFile memoryStream;
        fCMemFile& stream = file ? fileStream : memoryStream;
        // From 0 to 29 items; with 0 the reader must report success on an empty stream without
        // calling back.
        int32_t count = int32_t(random() % 30);
        for (int32_t i = 0; i < count; ++i) {
            // The number can take up to 52 bits, so the 64-bit writer gets values that do not fit
            // in 32. The 32-bit and float kinds narrow their value by a cast, and the reading side
            // repeats that cast before it compares.
            Written w{uint32_t(random() % 6),
                      int64_t(uint64_t(random()) << 20 | random()),
                      double(random()) / 7.0,
                      {},
                      {}};
            uint32_t tag = 0xFF003000 + w.kind;
            error err = 0;
            switch (w.kind) {
            case 0:
                err = WriteTaggedLong(&stream, tag, int32_t(w.number));
                break;
            case 1:
                err = WriteTaggedLongLong(&stream, tag, w.number);
                break;
            case 2:
                err = WriteTaggedDouble(&stream, tag, w.real);
                break;
            case 3:
                err = WriteTaggedFloat(&stream, tag, float(w.real));
                break;
            case 4:
                // From 1 to 300 bytes, so some lengths need the second byte of the length field,
                // which the golden items never use.
                w.bytes.resize(1 + random() % 300);
                for (uint8_t& b : w.bytes)
                    b = uint8_t(random());
                err = WriteTaggedBytes(&stream, tag, w.bytes.data(), int64_t(w.bytes.size()));
                break;
            case 5:
                // Up to 39 units, possibly none, from 0x20 to 0x301F. That range leaves out 0, LF
                // and CR, which would interfere with the end of the text, and stays below the
                // surrogates.
                for (size_t n = random() % 40; n > 0; --n)
                    w.text.push_back(char16_t(0x20 + random() % 0x3000));
                err = WriteTaggedString(&stream, tag, fCString(w.text.c_str()));
                break;
            }
            ASSERT_EQ(err, 0);
            written.push_back(w);
        }
        ASSERT_EQ(stream.Rewind(), 0);
        size_t next = 0;
        error err = ReadTaggedItems(&stream, [&](uint32_t tag, int64_t length) -> error {
            EXPECT_LT(next, written.size());
            // Items must come back in the order they were written, so a running index is enough to
            // find the partner of each.
            const Written& w = written[next++];
            EXPECT_EQ(tag, 0xFF003000 + w.kind);
            int32_t l = 0;
            int64_t ll = 0;
            double d = 0;
            float f = 0;
            fCString s;
            // Sized by the length the reader reports, so the comparison with the written bytes
            // checks that length as well.
            Bytes b = Bytes(size_t(length));
            switch (w.kind) {
            case 0:
                EXPECT_EQ(stream.ReadLong(l), 0);
                EXPECT_EQ(l, int32_t(w.number));
                break;
            case 1:
                EXPECT_EQ(stream.ReadLongLong(ll), 0);
                EXPECT_EQ(ll, w.number);
                break;
            case 2:
                EXPECT_EQ(stream.ReadDouble(d), 0);
                EXPECT_EQ(d, w.real);
                break;
            case 3:
                EXPECT_EQ(stream.ReadFloat(f), 0);
                EXPECT_EQ(f, float(w.real));
                break;
            case 4:
                if (length > 0) {
                    EXPECT_EQ(stream.ReadBytes(b.data(), length), 0);
                }
                EXPECT_EQ(b, w.bytes);
                break;
            case 5:
                EXPECT_EQ(stream.ReadString(s), 0);
                // A file line keeps one LF; a memory text keeps LF and CR.
                EXPECT_EQ(Text(s), w.text + (file ? u"\n" : u"\n\r"));
                break;
            }
            return kNoErr;
        });
        EXPECT_EQ(err, 0);
        // Catches a reader that stops early but reports no error.
        EXPECT_EQ(next, written.size());
    }
}
