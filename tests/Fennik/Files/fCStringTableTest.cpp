/*
 * Checks how a string table loads its records, which of two duplicates survives, how texts are
 * split at bars, and how entries are found, changed and removed. Tests of loading build records in
 * memory, put them into a LineMemStream and load a table from it, then compare texts and the order
 * of the ids. A text lookup that fails answers the fixed text kError rather than an error code.
 * The last test runs random edits against a plain vector that keeps the same entries in the same
 * order.
 */
#include "Fennik/Files/fCStringTable.h"

#include <algorithm>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/ResourceBytes.h"
#include "tests/support/TestText.h"

namespace {

const std::u16string kError = u"%%String Table Error";

std::vector<uint32_t> IDs(const fCStringTable& table)
{
    std::vector<uint32_t> ids;
    for (int32_t i = 0; i < table.GetCount(); ++i)
        ids.push_back(table.GetIDAt(i));
    return ids;
}

} // namespace

TEST(fCStringTable, DuplicateIDsFirstOrLastWins)
{
    LineMemStream stream;
    Load(stream, Join({StringRecord(5, u"", u"a"), StringRecord(7, u"", u"b"), StringRecord(5, u"", u"c")}));

    fCStringTable first;
    ASSERT_EQ(first.Load(&stream, fCStringTable::kFirstWins), kNoErr);
    EXPECT_EQ(Text(first.GetString(5u)), u"a");
    EXPECT_EQ(IDs(first), (std::vector<uint32_t>{5, 7}));

    fCStringTable last;
    // The same stream is loaded again with no rewind in between, so Load has to read the records
    // from the start whatever position the first load left.
    ASSERT_EQ(last.Load(&stream, fCStringTable::kLastWins), kNoErr);
    EXPECT_EQ(Text(last.GetString(5u)), u"c");
    EXPECT_EQ(Text(last.GetString(7u)), u"b");
    // The later record does not take over the old slot: the first 5 goes and the new one joins at
    // the end, which turns 5, 7 into 7, 5.
    EXPECT_EQ(IDs(last), (std::vector<uint32_t>{7, 5}));

    // Loading adds to what is there; Reload replaces it.
    LineMemStream other;
    Load(other, StringRecord(9, u"", u"z"));
    ASSERT_EQ(last.Load(&other, fCStringTable::kLastWins), kNoErr);
    EXPECT_EQ(IDs(last), (std::vector<uint32_t>{7, 5, 9}));
    ASSERT_EQ(last.Reload(&other), kNoErr);
    EXPECT_EQ(IDs(last), (std::vector<uint32_t>{9}));

    // After Clear every lookup fails and a load starts from nothing.
    EXPECT_EQ(last.Clear(), kNoErr);
    EXPECT_EQ(Text(last.GetString(9u)), kError);
    EXPECT_EQ(Text(last.GetText(9u)), kError);
    ASSERT_EQ(last.Load(&stream, fCStringTable::kFirstWins), kNoErr);
    EXPECT_EQ(IDs(last), (std::vector<uint32_t>{5, 7}));
}

TEST(fCStringTable, FieldsBetweenBars)
{
    fCStringTable table;
    ASSERT_EQ(table.AddString(1, u"Open|Close|Quit", u""), kNoErr);
    ASSERT_EQ(table.AddString(2, u"A|", u""), kNoErr);
    ASSERT_EQ(table.AddString(3, u"A||B", u""), kNoErr);
    ASSERT_EQ(table.AddString(4, u"", u""), kNoErr);
    ASSERT_EQ(table.AddString(5, u"|", u""), kNoErr);
    struct Case
    {
        uint32_t id;
        int32_t field;
        std::u16string expected;
    };
    // A bar ends a field, and nothing after the last bar means no further field: "A|" has field 0
    // alone, while "A||B" has an empty field 1 and B as field 2. A negative index, an index past
    // the end and the unknown id 6 answer kError, so an empty result means a real, empty field.
    const Case cases[] = {
        {1, 0, u"Open"}, {1, 1, u"Close"}, {1, 2, u"Quit"}, {1, 3, kError}, {1, -1, kError},
        {2, 0, u"A"},    {2, 1, kError},   {3, 1, u""},     {3, 2, u"B"},   {3, 3, kError},
        {4, 0, kError},  {5, 0, u""},      {5, 1, kError},  {6, 0, kError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.id << " field " << c.field);
        EXPECT_EQ(Text(table.GetString(c.id, c.field)), c.expected);
    }
    EXPECT_EQ(Text(table.GetText(1)), u"Open|Close|Quit");
    // An empty text is empty whole, but no field.
    EXPECT_EQ(Text(table.GetText(4)), u"");
}

TEST(fCStringTable, NamesOnlyInTablesThatKeepThem)
{
    LineMemStream stream;
    Load(stream, Join({StringRecord(3000000037u, u"VL3_StringFileLanguage", u"English|Anglais"),
                       StringRecord(8040, u"", u"Small id"), StringRecord(12, u"Other", u"x")}));

    // Built without an argument, this table keeps no names: lookups by name miss and edits by name
    // answer kErrBadParam, while the ids of the same records work as usual.
    fCStringTable plain;
    ASSERT_EQ(plain.Load(&stream, fCStringTable::kFirstWins), kNoErr);
    EXPECT_EQ(Text(plain.GetString(u"VL3_StringFileLanguage")), kError);
    EXPECT_EQ(Text(plain.GetText(u"VL3_StringFileLanguage")), kError);
    EXPECT_EQ(plain.SetString(u"Other", u"y"), kErrBadParam);
    EXPECT_EQ(plain.RemoveString(u"Other"), kErrBadParam);
    EXPECT_EQ(Text(plain.GetString(8040u)), u"Small id");
    // Straight from the file, names are found all the same.
    EXPECT_EQ(Text(fCStringTable::GetStringFromStream(&stream, u"VL3_StringFileLanguage", 1)), u"Anglais");
    EXPECT_EQ(Text(fCStringTable::GetStringFromStream(&stream, 8040u, 0)), u"Small id");
    EXPECT_EQ(Text(fCStringTable::GetStringFromStream(&stream, 99u, 0)), kError);
    EXPECT_EQ(Text(fCStringTable::GetStringFromStream(&stream, u"", 0)), kError);
    EXPECT_EQ(Text(fCStringTable::GetStringFromStream(nullptr, 8040u, 0)), kError);

    // The 1 makes the table keep names. The caller owns the returned table and has to delete it.
    fCStringTable* named = fCStringTable::NewInstance(&stream, 1);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(Text(named->GetString(u"VL3_StringFileLanguage", 0)), u"English");
    uint32_t id = 0;
    EXPECT_EQ(Text(named->GetString(id, u"Other", 0)), u"x");
    EXPECT_EQ(id, 12u);
    // A marker value shows that a miss leaves the caller's id alone: "other" does not match
    // "Other", since case counts, and 77 is still there afterwards.
    id = 77;
    EXPECT_EQ(Text(named->GetString(id, u"other", 0)), kError);
    EXPECT_EQ(id, 77u);
    // An empty name names nothing, although a record has one.
    EXPECT_EQ(Text(named->GetText(u"")), kError);
    EXPECT_EQ(named->SetString(u"Other", u"y"), kNoErr);
    EXPECT_EQ(Text(named->GetText(12)), u"y");
    EXPECT_EQ(named->RemoveString(u"Other"), kNoErr);
    EXPECT_EQ(Text(named->GetText(12)), kError);
    delete named;
}

TEST(fCStringTable, NamesDecideDuplicatesButEmptyNamesNever)
{
    // With names kept, a record matches an entry by id or by name.
    LineMemStream stream;
    // The ids all differ, so a match can come from the names alone. Records 3 and 4 share "Key":
    // with kFirstWins 4 is dropped, with kLastWins 3 gives way. Records 1 and 2 both have empty
    // names and still both stay.
    Load(stream, Join({StringRecord(1, u"", u"one"), StringRecord(2, u"", u"two"),
                       StringRecord(3, u"Key", u"three"), StringRecord(4, u"Key", u"four")}));
    fCStringTable first(1);
    ASSERT_EQ(first.Load(&stream, fCStringTable::kFirstWins), kNoErr);
    EXPECT_EQ(IDs(first), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(Text(first.GetString(u"Key")), u"three");
    fCStringTable last(1);
    ASSERT_EQ(last.Load(&stream, fCStringTable::kLastWins), kNoErr);
    EXPECT_EQ(IDs(last), (std::vector<uint32_t>{1, 2, 4}));
    EXPECT_EQ(Text(last.GetString(u"Key")), u"four");
}

TEST(fCStringTable, AddSetAndRemove)
{
    fCStringTable table;
    EXPECT_EQ(table.AddString(1, u"one", u""), kNoErr);
    // Adding an id that is already there answers kErrHandled and leaves the old text; changing it
    // takes SetString, which in turn refuses an id the table lacks.
    EXPECT_EQ(table.AddString(1, u"again", u""), kErrHandled);
    EXPECT_EQ(Text(table.GetText(1)), u"one");
    EXPECT_EQ(table.SetString(1u, u"uno"), kNoErr);
    EXPECT_EQ(Text(table.GetText(1)), u"uno");
    EXPECT_EQ(table.SetString(2u, u"x"), kErrBadParam);
    EXPECT_EQ(table.RemoveString(2u), kErrBadParam);
    EXPECT_EQ(table.RemoveString(1u), kNoErr);
    EXPECT_EQ(table.GetCount(), 0);
}

TEST(fCStringTable, DamagedFilesFailClearly)
{
    Bytes good = StringRecord(1, u"", u"one");
    // The last text without its line end keeps every unit.
    Bytes unended = Join({good, StringRecord(2, u"", u"two")});
    // A line end is two 16-bit units, 0x0A and 0x0D, so four bytes come off and the text "two"
    // loses nothing of its own.
    unended.resize(unended.size() - 4);
    LineMemStream stream;
    Load(stream, unended);
    fCStringTable table;
    ASSERT_EQ(table.Load(&stream, fCStringTable::kFirstWins), kNoErr);
    EXPECT_EQ(Text(table.GetText(2)), u"two");

    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    Bytes idOnly = good;
    idOnly.resize(good.size() + 4, 0);
    // The cases stop a second record at different points: after three of the four id bytes, after
    // both leading words, after a name "A" with its line end, and after a complete id 0.
    const Case cases[] = {
        {"cut in the id", Join({good, Bytes{2, 0, 0}})},
        {"no name", Join({good, Bytes{2, 0, 0, 0, 0, 0, 0, 0}})},
        {"no text", Join({good, Bytes{2, 0, 0, 0, 0, 0, 0, 0, 0x41, 0, 0x0A, 0, 0x0D, 0}})},
        {"cut in the second word", idOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineMemStream damaged;
        Load(damaged, c.bytes);
        fCStringTable t;
        EXPECT_EQ(t.Load(&damaged, fCStringTable::kFirstWins), kErrInvalidFile);
        // What came before the damage stays.
        EXPECT_EQ(Text(t.GetText(1)), u"one");
        // Load keeps the entries read before the damage, but NewInstance gives back no table at
        // all for the same bytes.
        EXPECT_EQ(fCStringTable::NewInstance(&damaged, 0), nullptr);
        EXPECT_EQ(Text(fCStringTable::GetStringFromStream(&damaged, 2u, 0)), kError);
    }

    fCMemFile memory;
    // A plain fCMemFile is turned down like a null stream, with kErrBadParam rather than
    // kErrInvalidFile, although it holds the same well-formed record as above.
    memory.WriteBytes(good.data(), int64_t(good.size()));
    EXPECT_EQ(table.Load(&memory, 0), kErrBadParam);
    EXPECT_EQ(table.Load(nullptr, 0), kErrBadParam);
    EXPECT_EQ(Text(fCStringTable::GetStringFromStream(&memory, 1u, 0)), kError);
}

TEST(fCStringTable, LookupsKeepFirstMatchThroughEdits)
{
    // Random adds, loads with duplicates and removals against a plain model.
    std::mt19937 random(7);
    fCStringTable table(1);
    std::vector<std::pair<uint32_t, std::u16string>> model; // (id, name) in order
    for (int round = 0; round < 3000; ++round) {
        uint32_t id = random() % 400;
        // About one name in three is empty; the others are "k" and one letter, 26 in all for up to
        // 400 ids, so many entries share a name and the first match matters.
        std::u16string nm = random() % 3 ? u"k" + std::u16string(1, char16_t(u'a' + random() % 26)) : u"";
        if (random() % 4 == 0) {
            auto it = std::find_if(model.begin(), model.end(), [&](auto& e) { return e.first == id; });
            EXPECT_EQ(table.RemoveString(id), it == model.end() ? kErrBadParam : kNoErr);
            if (it != model.end())
                model.erase(it);
        } else {
            bool present = std::any_of(model.begin(), model.end(), [&](auto& e) { return e.first == id; });
            // AddString refuses a known id but, unlike a load, accepts a name that another entry
            // already has, so the model looks at the id alone.
            ASSERT_EQ(table.AddString(id, u"t", fCString(nm.c_str())), present ? kErrHandled : kNoErr);
            if (!present)
                model.emplace_back(id, nm);
        }
        if (round % 50 == 0) {
            for (uint32_t probe = 0; probe < 400; ++probe) {
                auto it = std::find_if(model.begin(), model.end(), [&](auto& e) { return e.first == probe; });
                EXPECT_EQ(Text(table.GetText(probe)), it == model.end() ? kError : u"t");
            }
            for (auto& entry : model) {
                // Not a structured binding: clang 14 cannot capture one in a lambda.
                const auto& ename = entry.second;
                uint32_t found = 0;
                // Among entries that share a name, the lookup has to give the id of the earliest
                // one still present, also after an earlier holder was removed.
                auto first =
                    std::find_if(model.begin(), model.end(), [&](auto& e) { return e.second == ename; });
                table.GetString(found, fCString(ename.c_str()), 0);
                if (!ename.empty()) {
                    EXPECT_EQ(found, first->first);
                }
            }
        }
    }
    ASSERT_EQ(table.GetCount(), int32_t(model.size()));
}
