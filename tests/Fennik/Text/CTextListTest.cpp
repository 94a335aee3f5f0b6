/*
 * Checks how CTextList reads string lists from a resource file, shares them through the pool and
 * edits them, and how CText reads a single line. The helpers build each file in memory: strings
 * and words become a payload, Chunk wraps it, and ResourceFile puts the version chunk in front. A
 * FakeResources object on those bytes must be alive while GetFromRes runs, because the call gets
 * null for both of its other arguments and finds the file by itself. A rule checked in loading and
 * editing alike is that strings and mIDs stay in step: one id for each string, or no ids after
 * loading a version 1 list.
 */
#include "Fennik/Text/CTextList.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Fennik/Files/fCStringTable.h"
#include "Fennik/Images/fCImageList.h"
#include "Fennik/Text/CText.h"
#include "tests/support/CapturedAlerts.h"
#include "tests/support/FailingAllocations.h"
#include "tests/support/FakeResources.h"
#include "tests/support/ResourceBytes.h"
#include "tests/support/TestText.h"

namespace {

// The application's resources with a string table behind them.
class TableResources : public FakeResources
{
public:
    explicit TableResources(const Bytes& file) : FakeResources(file) {}
    // Version 3 lists hold string table ids instead of text, so their strings can only come from
    // here.
    fCStringTable* GetStringTable() override { return &table; }
    fCStringTable table;
};

// The count is written as given and not checked against the entries, so a test can promise too
// many, none or a negative number.
Bytes TextListPayload(int32_t count, const Bytes& entries)
{
    Bytes payload;
    AppendLong(payload, 1); // exclusivity, unused
    AppendLong(payload, uint32_t(count));
    payload.insert(payload.end(), entries.begin(), entries.end());
    return payload;
}

Bytes Lines(std::initializer_list<std::u16string_view> lines)
{
    Bytes bytes;
    for (std::u16string_view line : lines)
        AppendLine(bytes, line);
    return bytes;
}

// A resource file: the version chunk (none for 0), then the chunks.
Bytes ResourceFile(int32_t version, std::initializer_list<Bytes> chunks)
{
    Bytes file = version ? VersionChunk(version) : Bytes();
    for (const Bytes& chunk : chunks)
        file.insert(file.end(), chunk.begin(), chunk.end());
    return file;
}

// An id of -1 stands for an entry without one.
struct sEntry
{
    std::u16string text;
    int32_t id;
};

// Reading has a side effect: each GetString that succeeds moves the list's current index, so
// afterwards the last entry is the current one.
std::vector<sEntry> EntriesOf(CTextList& list)
{
    std::vector<sEntry> entries;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        entries.push_back({Text(list.GetString(i)), list.GetID(i)});
    return entries;
}

// The ASSERT on the size keeps the loop inside both vectors, but it returns only from this helper;
// the calling test goes on.
void ExpectEntries(CTextList& list, const std::vector<sEntry>& expected)
{
    std::vector<sEntry> got = EntriesOf(list);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].text, expected[i].text) << "entry " << i;
        EXPECT_EQ(got[i].id, expected[i].id) << "entry " << i;
    }
}

// In version 2 each line is followed by its 32-bit id. Other tests cut this payload short or give
// it a wrong count.
Bytes VersionTwoEntries()
{
    Bytes entries;
    AppendLine(entries, u"Open");
    AppendLong(entries, 10);
    AppendLine(entries, u"Close");
    AppendLong(entries, 20);
    AppendLine(entries, u"Quit");
    AppendLong(entries, 30);
    return entries;
}

} // namespace

TEST(TextListLoading, EntryLayoutFollowsTheVersionOfTheFile)
{
    // Each entry is a pair of words: the string's id in the table and the part of that string to
    // take, counted from 0 between the bars. So 101, 1 picks "Two" out of "One|Two", and the table
    // id becomes the entry's id. 999 is not in the table; it still makes an entry, with the
    // table's error text.
    Bytes v3;
    for (uint32_t word : {100u, 0u, 101u, 1u, 999u, 0u})
        AppendLong(v3, word);
    struct Case
    {
        const char* what;
        int32_t version; // 0: no 'vers' chunk
        Bytes entries;
        int32_t count;
        std::vector<sEntry> expected;
    };
    // An unknown version and a count of zero or less are no errors: GetFromRes answers kNoErr and
    // the list stays empty, even though the payload holds entries.
    const Case cases[] = {
        {"version 1", 1, Lines({u"Open", u"", u"Save"}), 3, {{u"Open", -1}, {u"", -1}, {u"Save", -1}}},
        {"no version chunk", 0, Lines({u"Open", u"Save"}), 2, {{u"Open", -1}, {u"Save", -1}}},
        {"version 2", 2, VersionTwoEntries(), 3, {{u"Open", 10}, {u"Close", 20}, {u"Quit", 30}}},
        {"version 3", 3, v3, 3, {{u"Alpha", 100}, {u"Two", 101}, {u"%%String Table Error", 999}}},
        {"unknown version", 4, VersionTwoEntries(), 3, {}},
        {"count 0", 2, VersionTwoEntries(), 0, {}},
        {"negative count", 2, VersionTwoEntries(), -3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableResources resources(ResourceFile(
            c.version, {Chunk(FourCC("txlt"), 7, u"Menu", TextListPayload(c.count, c.entries))}));
        ASSERT_EQ(resources.table.AddString(100, F(u"Alpha"), F(u"")), kNoErr);
        ASSERT_EQ(resources.table.AddString(101, F(u"One|Two"), F(u"")), kNoErr);
        CTextList list;
        ASSERT_EQ(list.GetFromRes(7, nullptr, nullptr), kNoErr);
        // Without an index GetID answers the id of the resource, not of an entry.
        EXPECT_EQ(list.GetID(), 7);
        EXPECT_EQ(Text(list.GetName()), u"Menu");
        ExpectEntries(list, c.expected);
        // A version-1 list holds no ids at all.
        EXPECT_EQ(list.mIDs.GetCount(), c.version <= 1 ? 0 : int32_t(c.expected.size()));
    }
}

TEST(TextListLoading, LineEndsAndEntriesAppendedToTheList)
{
    // Stored LF CR alone is an empty entry; a line of four characters keeps all four.
    Bytes entries = Units({u'A', u'b', u'c', u'd', 0x0A, 0x0D, 0x0A, 0x0D});
    FakeResources resources(
        ResourceFile(1, {Chunk(FourCC("txlt"), 1, u"Lines", TextListPayload(2, entries))}));
    CTextList list;
    // GetFromRes appends to what the list holds, so this entry stays first and keeps its id, while
    // the loaded lines get -1.
    ASSERT_EQ(list.AddString(F(u"kept"), 5), kNoErr);
    ASSERT_EQ(list.GetFromRes(F(u"Lines"), nullptr, nullptr), kNoErr);
    ExpectEntries(list, {{u"kept", 5}, {u"Abcd", -1}, {u"", -1}});
}

TEST(TextListLoading, AByteOrderMarkHoldsOnlyInsideItsResource)
{
    // A big-endian mark turns the rest of its own line, but the lists and texts after
    // it still read little-endian.
    Bytes marked = Units({0xFFFE, 0x4100, 0x0A00, 0x0D00});
    // After the mark each unit is read with its bytes swapped: 0x4100 becomes 0x0041, 'A', and
    // 0x0A00 and 0x0D00 become LF and CR.
    FakeResources resources(
        ResourceFile(1, {Chunk(FourCC("txlt"), 1, u"", TextListPayload(1, marked)),
                         Chunk(FourCC("text"), 2, u"", Units({0xFFFE, 0x4200, 0})),
                         Chunk(FourCC("txlt"), 3, u"", TextListPayload(1, Lines({u"Next"}))),
                         Chunk(FourCC("text"), 4, u"", Units({u'C', 0}))}));
    // The order matters: each unmarked resource is read right after a marked one, so a byte order
    // that outlived its resource would garble "Next" or "C".
    CTextList first, second;
    ASSERT_EQ(first.GetFromRes(1, nullptr, nullptr), kNoErr);
    EXPECT_EQ(Text(first.GetString(0)), u"A");
    CText text;
    ASSERT_EQ(text.GetFromRes(2, nullptr, nullptr), kNoErr);
    EXPECT_EQ(Text(text.mText), u"B");
    ASSERT_EQ(second.GetFromRes(3, nullptr, nullptr), kNoErr);
    EXPECT_EQ(Text(second.GetString(0)), u"Next");
    // The same CText is loaded again: the new text replaces "B", where a list would append.
    ASSERT_EQ(text.GetFromRes(4, nullptr, nullptr), kNoErr);
    EXPECT_EQ(Text(text.mText), u"C");
}

TEST(TextListLoading, CountBeyondTheChunkReadsOnlyTheChunk)
{
    // The count promises more than the chunk holds: the entries stop at the chunk's
    // end, the next chunk is not read as entries, and nothing is sized by the count.
    Bytes file =
        ResourceFile(2, {Chunk(FourCC("txlt"), 1, u"Big", TextListPayload(0x7FFFFFFF, VersionTwoEntries())),
                         Chunk(FourCC("txlt"), 2, u"Next", TextListPayload(1, VersionTwoEntries()))});
    FakeResources resources(file);
    CTextList list;
    {
        // With -1 the load goes through, so the object serves to record the largest request, which
        // must stay under 65536 bytes. The block ends before ExpectEntries, whose own allocations
        // do not count.
        FailingAllocations watch(-1);
        ASSERT_EQ(list.GetFromRes(1, nullptr, nullptr), kNoErr);
        EXPECT_LT(FailingAllocations::Largest(), size_t(1) << 16);
    }
    ExpectEntries(list, {{u"Open", 10}, {u"Close", 20}, {u"Quit", 30}});
}

TEST(TextListLoading, ALineWithoutItsEndStopsAtTheChunkEnd)
{
    // The last line has no line end: it must not take the next chunk's bytes as text,
    // and the next list still reads whole.
    Bytes entries = Lines({u"First"});
    // Units writes just the units given, where Lines would go through AppendLine and end the line.
    Bytes unended = Units({u'E', u'n', u'd'});
    entries.insert(entries.end(), unended.begin(), unended.end());
    FakeResources resources(
        ResourceFile(1, {Chunk(FourCC("txlt"), 1, u"", TextListPayload(2, entries)),
                         Chunk(FourCC("txlt"), 2, u"", TextListPayload(1, Lines({u"Next"})))}));
    CTextList first, second;
    ASSERT_EQ(first.GetFromRes(1, nullptr, nullptr), kNoErr);
    // The text up to the chunk's end still counts as the second entry.
    ExpectEntries(first, {{u"First", -1}, {u"End", -1}});
    ASSERT_EQ(second.GetFromRes(2, nullptr, nullptr), kNoErr);
    ExpectEntries(second, {{u"Next", -1}});
}

TEST(TextListLoading, ReadFailuresReportAndKeepWhatWasRead)
{
    Bytes cutEntry = VersionTwoEntries();
    // Two of the id's four bytes remain. "Quit" is whole, but without its id the entry is dropped,
    // so two strings and two ids are left.
    cutEntry.erase(cutEntry.end() - 2, cutEntry.end()); // the last id is cut off
    struct Case
    {
        const char* what;
        Bytes payload;
        error expected;
        const char16_t* report; // null: no report
        size_t entries;
    };
    // The first payload stops inside the exclusivity word; the second holds that word and nothing
    // after it. Only these two raise an alert; a cut entry is told by the error code alone.
    const Case cases[] = {
        {"no exclusivity", Bytes{1, 0}, kErrStreamReadWrite, u"Error reading exclusivity", 0},
        {"no count", Bytes{1, 0, 0, 0}, kErrStreamReadWrite, u"Error reading number of entries", 0},
        {"entry cut off", TextListPayload(3, cutEntry), kErrStreamReadWrite, nullptr, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The chunk is the last of the file, so the reads run into its end.
        FakeResources resources(ResourceFile(2, {Chunk(FourCC("txlt"), 3, u"", c.payload)}));
        CapturedAlerts alerts;
        CTextList list;
        EXPECT_EQ(list.GetFromRes(3, nullptr, nullptr), c.expected);
        EXPECT_EQ(list.GetCount(), int32_t(c.entries));
        EXPECT_EQ(list.mIDs.GetCount(), int32_t(c.entries));
        if (c.report)
            EXPECT_TRUE(alerts.Saw(c.report));
        else
            EXPECT_TRUE(alerts.texts.empty());
    }
    // The file has only its version chunk. GetFromRes can say why it failed; NewFromRes just
    // answers null.
    FakeResources resources(ResourceFile(2, {}));
    EXPECT_EQ(CTextList().GetFromRes(3, nullptr, nullptr), kErrResourceNotFound);
    EXPECT_EQ(CTextList::NewFromRes(3), nullptr);
}

TEST(TextListLoading, NoStreamAtAll)
{
    // No FakeResources is alive here, so there is no file to search: the answer is kErrBadParam,
    // not kErrResourceNotFound.
    EXPECT_EQ(CTextList().GetFromRes(1, nullptr, nullptr), kErrBadParam);
    EXPECT_EQ(CText().GetFromRes(1, nullptr, nullptr), kErrBadParam);
}

TEST(TextListPool, CreateFromResLoadsOnceAndHandsOutOnlyTextLists)
{
    FakeResources resources(
        ResourceFile(2, {Chunk(FourCC("txlt"), 40, u"Tools", TextListPayload(3, VersionTwoEntries()))}));
    // An image list of the same id and name shares the pool.
    fCImageList* images = new fCImageList;
    images->SetID(40);
    ASSERT_EQ(images->SetName(F(u"Tools")), kNoErr);
    // The image list goes in first with the same id and name, so a lookup that did not check the
    // type could hand it out as a text list.
    ASSERT_EQ(resources.mPools[kTextListResourcePool].Add(images), kNoErr);

    CTextList* first = CTextList::CreateFromRes(40);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetPooled(), 1);
    EXPECT_EQ(CTextList::CreateFromRes(40), first);
    EXPECT_EQ(CTextList::CreateFromResName(F(u"Tools")), first);
    // The image list and one text list; the later calls by id and by name added nothing.
    EXPECT_EQ(resources.mPools[kTextListResourcePool].GetCount(), 2);
    EXPECT_EQ(first->GetCount(), 3); // loaded once, not appended to again

    EXPECT_EQ(CTextList::CreateFromRes(41), nullptr);
    // A failed load must leave nothing behind in the pool.
    EXPECT_EQ(resources.mPools[kTextListResourcePool].GetCount(), 2);
}

TEST(TextListEntries, CurrentIndexFollowsSuccessfulReadsOnly)
{
    CTextList list;
    for (auto [text, id] : {std::pair{u"zero", 1}, {u"one", 2}, {u"two", 1}, {u"three", 3}})
        ASSERT_EQ(list.AddString(F(text), id), kNoErr);

    EXPECT_EQ(Text(list.GetString(2)), u"two");
    EXPECT_EQ(Text(list.GetCurrentString()), u"two");
    // One below the first index and one past the last: a failed read gives an empty text or -1 and
    // leaves the current index where it was.
    for (int32_t outside : {-1, 4}) {
        EXPECT_EQ(Text(list.GetString(outside)), u"");
        EXPECT_EQ(list.GetCurrentIndex(), 2);
        EXPECT_EQ(list.GetID(outside), -1);
    }
    // An id that occurs twice gives the later entry.
    EXPECT_EQ(Text(list.GetStringByID(1)), u"two");
    EXPECT_EQ(Text(list.GetStringByID(2)), u"one");
    EXPECT_EQ(list.GetCurrentIndex(), 1);
    EXPECT_EQ(Text(list.GetStringByID(99)), u"");
    EXPECT_EQ(list.GetCurrentIndex(), 1);

    // This leaves "zero" and "one". GetString(1) makes the last entry current, and removing it
    // does not pull the index back, so index 1 points past a list of one.
    ASSERT_EQ(list.RemoveEntry(3), kNoErr);
    ASSERT_EQ(list.RemoveEntry(2), kNoErr);
    list.GetString(1);
    ASSERT_EQ(list.RemoveEntry(1), kNoErr);
    EXPECT_EQ(Text(list.GetCurrentString()), u""); // the current index is past the end
}

TEST(TextListEntries, ChangingEntries)
{
    CTextList list;
    // Emptying an empty list is no error.
    EXPECT_EQ(list.RemoveAll(), kNoErr);
    ASSERT_EQ(list.AddString(F(u"a"), 1), kNoErr);
    ASSERT_EQ(list.AddString(F(u"b"), 2), kNoErr);
    ASSERT_EQ(list.AddString(F(u"c"), 1), kNoErr);

    ASSERT_EQ(list.InsertString(1, F(u"x"), 9), kNoErr);
    ExpectEntries(list, {{u"a", 1}, {u"x", 9}, {u"b", 2}, {u"c", 1}});
    // Past the end: empty entries fill the gap.
    ASSERT_EQ(list.InsertString(6, F(u"far"), 6), kNoErr);
    // The list had four entries, so inserting at 6 first fills 4 and 5 with empty text and id -1,
    // which makes seven.
    ExpectEntries(list, {{u"a", 1}, {u"x", 9}, {u"b", 2}, {u"c", 1}, {u"", -1}, {u"", -1}, {u"far", 6}});
    EXPECT_EQ(list.InsertString(-1, F(u"no"), 0), kErrBadParam);

    // Every entry with the id goes, here both "a" and "c", not just the first match.
    ASSERT_EQ(list.RemoveID(1), kNoErr);
    ExpectEntries(list, {{u"x", 9}, {u"b", 2}, {u"", -1}, {u"", -1}, {u"far", 6}});
    ASSERT_EQ(list.SetEntry(1, F(u"B"), 22), kNoErr);
    ASSERT_EQ(list.SetString(0, F(u"X")), kNoErr);
    ExpectEntries(list, {{u"X", 9}, {u"B", 22}, {u"", -1}, {u"", -1}, {u"far", 6}});
    // Five entries are left, so 5 is the first index past the end. Unlike InsertString, these
    // calls do not grow the list.
    for (int32_t outside : {-1, 5}) {
        EXPECT_EQ(list.SetString(outside, F(u"?")), kErrBadParam);
        EXPECT_EQ(list.SetEntry(outside, F(u"?"), 0), kErrBadParam);
        EXPECT_EQ(list.RemoveEntry(outside), kErrBadParam);
    }
    EXPECT_EQ(list.RemoveAll(), kNoErr);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.mIDs.GetCount(), 0);
}

TEST(TextListEntries, NewEntriesOfAVersionOneListKeepTheirIds)
{
    FakeResources resources(
        ResourceFile(1, {Chunk(FourCC("txlt"), 1, u"", TextListPayload(2, Lines({u"a", u"b"})))}));
    CTextList list;
    ASSERT_EQ(list.GetFromRes(1, nullptr, nullptr), kNoErr);
    EXPECT_EQ(list.SetEntry(0, F(u"A"), 1), kErrBadParam); // no id to replace
    // The first id given to a list without ids must not slide onto an older entry: "a" and "b"
    // count as -1 and 30 lands on "c".
    ASSERT_EQ(list.AddString(F(u"c"), 30), kNoErr);
    ASSERT_EQ(list.InsertString(1, F(u"i"), 10), kNoErr);
    ExpectEntries(list, {{u"a", -1}, {u"i", 10}, {u"b", -1}, {u"c", 30}});
    EXPECT_EQ(Text(list.GetStringByID(30)), u"c");
}

TEST(TextListEntries, OutOfMemoryAnswersFiveAndLeavesTheListAsItWas)
{
    // Every allocation in turn fails; each operation either succeeds or leaves the
    // strings and ids exactly as they were.
    struct Operation
    {
        const char* what;
        // A plain function pointer is enough, since the lambdas capture nothing.
        error (*run)(CTextList&, const fCString&);
        std::vector<sEntry> after;
    };
    // An empty after marks the insert at 40, where only the new entry is checked instead of the
    // whole row of fillers.
    const Operation operations[] = {
        {"add",
         [](CTextList& l, const fCString& t) { return l.AddString(t, 7); },
         {{u"a", 1}, {u"b", 2}, {u"a long new entry", 7}}},
        {"insert",
         [](CTextList& l, const fCString& t) { return l.InsertString(1, t, 7); },
         {{u"a", 1}, {u"a long new entry", 7}, {u"b", 2}}},
        {"insert past the end", [](CTextList& l, const fCString& t) { return l.InsertString(40, t, 7); }, {}},
        {"set",
         [](CTextList& l, const fCString& t) { return l.SetEntry(0, t, 7); },
         {{u"a long new entry", 7}, {u"b", 2}}},
    };
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.what);
        bool succeeded = false;
        // Each round grants one allocation more, so the failure moves through the operation step
        // by step until one round succeeds.
        for (int64_t granted = 0; granted < 64 && !succeeded; ++granted) {
            // List and text are built before the hooks start, so only the operation's own
            // allocations can fail, and a failed round cannot affect the next.
            CTextList list;
            ASSERT_EQ(list.AddString(F(u"a"), 1), kNoErr);
            ASSERT_EQ(list.AddString(F(u"b"), 2), kNoErr);
            const fCString text(u"a long new entry");
            error err;
            {
                FailingAllocations hooks(granted);
                err = op.run(list, text);
            }
            ASSERT_TRUE(err == kNoErr || err == kErrOutOfMemory) << err;
            ASSERT_EQ(list.mIDs.GetCount(), list.GetCount());
            if (err == kErrOutOfMemory) {
                ExpectEntries(list, {{u"a", 1}, {u"b", 2}});
                continue;
            }
            succeeded = true;
            if (!op.after.empty())
                ExpectEntries(list, op.after);
            else
                EXPECT_EQ(Text(list.GetString(40)), u"a long new entry");
        }
        // Without this, an operation that ran out of memory in all 64 rounds would pass without
        // its result being checked.
        EXPECT_TRUE(succeeded);
    }
}

TEST(TextListLoading, OutOfMemoryWhileLoadingKeepsStringsAndIdsInStep)
{
    FakeResources resources(
        ResourceFile(2, {Chunk(FourCC("txlt"), 1, u"", TextListPayload(3, VersionTwoEntries()))}));
    bool complete = false;
    for (int64_t granted = 0; granted < 200 && !complete; ++granted) {
        CTextList list;
        error err;
        {
            FailingAllocations hooks(granted);
            err = list.GetFromRes(1, nullptr, nullptr);
        }
        ASSERT_TRUE(err == kNoErr || err == kErrOutOfMemory) << err;
        // A load that fails may keep the entries read so far, unlike the single operations above;
        // it must only never leave a string without its id.
        ASSERT_EQ(list.mIDs.GetCount(), list.GetCount());
        complete = err == kNoErr;
        if (complete)
            ExpectEntries(list, {{u"Open", 10}, {u"Close", 20}, {u"Quit", 30}});
    }
    EXPECT_TRUE(complete);
}

TEST(TextResource, ReadsTheLineAsTheText)
{
    Bytes packed = Units({u'H', u'i', u' ', u'!', 0});
    // Reading stops at the line end: LF CR comes out as one "\n" and the "b" after it is not part
    // of the text.
    Bytes withLineEnd = Units({u'a', 0x0A, 0x0D, u'b'});
    FakeResources resources(ResourceFile(1, {Chunk(FourCC("text"), 1, u"Hello", packed),
                                             Chunk(FourCC("text"), 2, u"Two", withLineEnd),
                                             Chunk(FourCC("text"), 3, u"Empty", Bytes())}));
    CText* hello = CText::NewFromResName(F(u"Hello"));
    ASSERT_NE(hello, nullptr);
    EXPECT_EQ(Text(hello->mText), u"Hi !");
    EXPECT_EQ(hello->GetID(), 1);
    // NewFromResName hands the object to the caller, who must delete it.
    delete hello;

    CText text;
    ASSERT_EQ(text.GetFromRes(2, nullptr, nullptr), kNoErr);
    EXPECT_EQ(Text(text.mText), u"a\n");

    // An empty payload at the end of the file cannot be read.
    CapturedAlerts alerts;
    EXPECT_EQ(text.GetFromRes(3, nullptr, nullptr), kErrStreamReadWrite);
    EXPECT_TRUE(alerts.Saw(u"Error reading CText string."));
    // A text that cannot be read and an id that does not exist both come back as null.
    EXPECT_EQ(CText::NewFromRes(3), nullptr);
    EXPECT_EQ(CText::NewFromRes(9), nullptr);
}
