/*
 * Checks how fCString edits, cuts, trims, filters and pads text, mostly by running tables of cases
 * and comparing the result with an expected text. Where an operation exists both in place and as a
 * copy, both forms run on the same input and must agree. After many edits a helper checks the
 * rules that tie buffer, length and capacity together. The last tests run the edits with failing
 * allocations or impossible sizes, where an edit must leave the string as it was and a copy comes
 * back without a buffer.
 */
#include "Fennik/Core/fCString.h"

#include <climits>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/FailingAllocations.h"
#include "tests/support/TestText.h"

namespace {

// Every allocation fails while one of these is alive.
// A string in a consistent state: terminated at its length, capacity by the rule.
void ExpectSound(const fCString& s)
{
    // Without a buffer, length and capacity must both be 0.
    if (!s.data) {
        EXPECT_EQ(s.capacity, 0);
        EXPECT_EQ(s.length, 0);
        return;
    }
    EXPECT_EQ(s.capacity % 16, 0);
    // Strictly greater, because the terminator needs a unit beyond the length.
    EXPECT_GT(s.capacity, s.length);
    EXPECT_EQ(s.data[s.length], 0);
    // TextLength counts up to the first zero, so this also catches a zero unit inside the text.
    EXPECT_EQ(fCString::TextLength(s.data), s.length);
}

} // namespace

TEST(fCString, PiecesAndTheirInPlaceFormsAgree)
{
    enum Op
    {
        kLeft,
        kRight,
        kMid,
        kSub
    };
    struct Case
    {
        Op op;
        int32_t a, b;
        const char16_t* expected;
    };
    // Left takes a negative count as the whole text, Right as nothing. Mid takes a start and a
    // count; SubString takes the first and last index, both included, so (0, 0) gives "a". A start
    // below zero moves to 0 and an end beyond the text is cut. With INT32_MAX as last index,
    // adding one to get a count would overflow.
    const Case cases[] = {
        {kLeft, -1, 0, u"abcd"}, {kLeft, 0, 0, u""},     {kLeft, 2, 0, u"ab"},
        {kLeft, 4, 0, u"abcd"},  {kLeft, 9, 0, u"abcd"}, {kRight, 0, 0, u""},
        {kRight, -3, 0, u""},    {kRight, 2, 0, u"cd"},  {kRight, 4, 0, u"abcd"},
        {kRight, 9, 0, u"abcd"}, {kMid, 1, 99, u"bcd"},  {kMid, 1, 2, u"bc"},
        {kMid, 0, 0, u""},       {kMid, 4, 1, u""},      {kMid, 9, 1, u""},
        {kSub, -3, 1, u"ab"},    {kSub, 2, 99, u"cd"},   {kSub, 0, 0, u"a"},
        {kSub, 3, 2, u""},       {kSub, 7, 9, u""},      {kSub, 1, INT32_MAX, u"bcd"},
    };
    const fCString abcd(u"abcd");
    for (const Case& c : cases) {
        fCString piece, kept(abcd);
        switch (c.op) {
        case kLeft:
            piece = abcd.Left(c.a);
            // No in-place form of Left is tested here, so kept just takes the piece.
            kept = piece;
            break;
        case kRight:
            piece = abcd.Right(c.a);
            kept.KeepRight(c.a);
            break;
        case kMid:
            piece = abcd.Mid(c.a, c.b);
            kept.KeepMid(c.a, c.b);
            break;
        case kSub:
            piece = abcd.SubString(c.a, c.b);
            kept.KeepRange(c.a, c.b);
            break;
        }
        SCOPED_TRACE(testing::Message() << "op " << c.op << " (" << c.a << ", " << c.b << ")");
        EXPECT_EQ(Text(piece), c.expected);
        EXPECT_EQ(Text(kept), c.expected);
        // Even an empty piece owns a buffer; a piece without one means that the allocation failed.
        EXPECT_TRUE(piece.HasBuffer());
        ExpectSound(piece);
        ExpectSound(kept);
        EXPECT_EQ(Text(abcd), u"abcd");
    }
}

TEST(fCString, InsertingAndDeleting)
{
    struct Case
    {
        const char16_t* start; // null: a string without a buffer
        std::function<error(fCString&)> edit;
        const char16_t* expected;
    };
    // Insert moves positions outside the text to the nearest end, while Delete ignores a start at
    // or beyond the length. Inserting "ab" into itself at 1 gives a + ab + b, so the source must
    // survive the shift that makes room. AppendUnits and Assign also take units from the string's
    // own buffer. Edits without an error result are paired with kNoErr to fit the common
    // signature, and adding a zero unit changes nothing.
    const Case cases[] = {
        {u"ab", [](fCString& s) { return s.Insert(u'x', 99); }, u"abx"},
        {u"ab", [](fCString& s) { return s.Insert(u'x', 0); }, u"xab"},
        {u"ab", [](fCString& s) { return s.Insert(u'x', -4); }, u"xab"},
        {nullptr, [](fCString& s) { return s.Insert(u'x', 5); }, u"x"},
        {u"ad", [](fCString& s) { return s.Insert(fCString(u"bc"), 1); }, u"abcd"},
        {u"ab", [](fCString& s) { return s.Insert(s, 1); }, u"aabb"},
        {u"ab", [](fCString& s) { return s.Insert(fCString(u""), 1); }, u"ab"},
        {nullptr, [](fCString& s) { return s.Insert(fCString(u"yz"), 3); }, u"yz"},
        {u"ab", [](fCString& s) { return s.Append(s); }, u"abab"},
        {u"ab", [](fCString& s) { return s.AppendText(u"cd"); }, u"abcd"},
        {u"ab", [](fCString& s) { return s.AppendText(nullptr); }, u"ab"},
        {u"abcdefgh", [](fCString& s) { return s.AppendUnits(s.data + 2, 3); }, u"abcdefghcde"},
        {u"abcdefgh", [](fCString& s) { return s.Assign(s.data + 2, 3); }, u"cde"},
        {u"abcd", [](fCString& s) { return s.Delete(1, 99), kNoErr; }, u"a"},
        {u"abcd", [](fCString& s) { return s.Delete(1, 2), kNoErr; }, u"ad"},
        {u"abcd", [](fCString& s) { return s.Delete(5, 1), kNoErr; }, u"abcd"},
        {u"abcd", [](fCString& s) { return s.Delete(4, 1), kNoErr; }, u"abcd"},
        {u"abcd", [](fCString& s) { return s.DeleteLeft(9), kNoErr; }, u""},
        {u"abcd", [](fCString& s) { return s.DeleteLeft(1), kNoErr; }, u"bcd"},
        {u"abcd", [](fCString& s) { return s.Fill(u'z', 3); }, u"zzz"},
        {u"ab", [](fCString& s) { return (s += u'c'), kNoErr; }, u"abc"},
        {u"ab", [](fCString& s) { return (s += u'\0'), kNoErr; }, u"ab"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        fCString s;
        // Constructing first and assigning only when there is a text keeps the null cases without
        // a buffer.
        if (c.start)
            s = c.start;
        EXPECT_EQ(c.edit(s), kNoErr) << "case " << i;
        EXPECT_EQ(Text(s), c.expected) << "case " << i;
        ExpectSound(s);
    }
}

TEST(fCString, CopyFormsLeaveTheOriginal)
{
    const fCString s(u"abcd");
    EXPECT_EQ(Text(s.DeleteCopy(1, 2)), u"ad");
    EXPECT_EQ(Text(s.DeleteLeftCopy(3)), u"d");
    EXPECT_EQ(Text(fCString::Concatenate(s, fCString(u"ef"))), u"abcdef");
    EXPECT_EQ(Text(u"<" + s), u"<abcd");
    EXPECT_EQ(Text(s + u">"), u"abcd>");
    EXPECT_EQ(Text(s + s), u"abcdabcd");
    EXPECT_EQ(Text(s.ReverseCopy()), u"dcba");
    EXPECT_EQ(Text(s), u"abcd");
}

// Appending a unit at a time grows the buffer geometrically: n units take a number of
// allocations that grows with log n, each capacity a multiple of 16.
TEST(fCString, AppendingGrowsGeometrically)
{
    fCString s;
    std::u16string expected;
    int64_t requests = 0;
    {
        // With -1 the requests go through and are only counted.
        FailingAllocations counting(-1);
        for (int i = 0; i < 100000; ++i) {
            char16_t c = char16_t(u'a' + i % 26);
            s += c;
            expected += c;
            ASSERT_EQ(s.capacity % 16, 0);
            ASSERT_GT(s.capacity, s.length);
        }
        // The count is read while the counter is still alive.
        requests = FailingAllocations::Requests();
    }
    EXPECT_EQ(Text(s), expected);
    // 16 units, then at least half as much again each time: 25 steps to 100000.
    EXPECT_LE(requests, 26);
    // The last growth starts from at most 100000 units, and half as much again makes 150000; the
    // limit leaves one step of sixteen on top.
    EXPECT_LE(s.capacity, 150016);

    // A large buffer is kept and reused for a short text.
    char16_t* buffer = s.data;
    const int32_t capacity = s.capacity;
    s = u"abc";
    EXPECT_EQ(s.data, buffer);
    EXPECT_EQ(s.capacity, capacity);

    // Other appends grow the same way.
    fCString pieces;
    {
        FailingAllocations counting(-1);
        for (int i = 0; i < 10000; ++i)
            pieces.AppendText(u"xyz");
        // The limit depends on the 30000 units reached, not on the 10000 calls, so AppendText must
        // not grow to the exact size each time.
        EXPECT_LE(FailingAllocations::Requests(), 24);
    }
    EXPECT_EQ(pieces.length, 30000);
}

TEST(fCString, NCopiesConstructor)
{
    fCString three(u'z', 3);
    EXPECT_EQ(Text(three), u"zzz");
    EXPECT_EQ(three.capacity, 16);
    // Sixteen units and the terminator need 17, which rounds up to 32.
    fCString sixteen(u'z', 16);
    EXPECT_EQ(sixteen.capacity, 32);
    // No copies still give a string with a buffer, unlike the default constructor.
    fCString none(u'z', 0);
    EXPECT_TRUE(none.HasBuffer());
    EXPECT_EQ(none.length, 0);
}

TEST(fCString, TrimmingInPlaceAndByCopy)
{
    enum Ends
    {
        kBoth,
        kLeft,
        kRight
    };
    struct Case
    {
        const char16_t* text;
        const char16_t* set; // null: trim the character c
        char16_t c;
        Ends ends;
        const char16_t* expected;
    };
    // Units are removed from an end while they belong to the set, so a text made up of them ends
    // empty and an empty set removes nothing. kLineEnds does not hold the space, which is why "ab
    // \n" keeps its own.
    const Case cases[] = {
        {u" \ta b\r\n", fCString::kWhitespace, 0, kBoth, u"a b"},
        {u" \t\r\n ", fCString::kWhitespace, 0, kBoth, u""},
        {u"  ab", fCString::kWhitespace, 0, kLeft, u"ab"},
        {u"ab \n", fCString::kLineEnds, 0, kRight, u"ab "},
        {u"a/b//", u"/", 0, kRight, u"a/b"},
        {u"a/b//", u"", 0, kRight, u"a/b//"},
        {u"//", u"/", 0, kRight, u""},
        {u"xxaxx", nullptr, u'x', kBoth, u"a"},
        {u"xxx", nullptr, u'x', kBoth, u""},
        {u"xxaxx", nullptr, u'x', kLeft, u"axx"},
        {u"xxaxx", nullptr, u'x', kRight, u"xxa"},
        {u"", nullptr, u'x', kBoth, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        fCString s(c.text), copy;
        if (c.set) {
            fCString set(c.set);
            switch (c.ends) {
            case kBoth:
                // The copy is taken first, because the in-place call changes the string both start
                // from.
                copy = s.TrimCopy(set);
                s.Trim(set);
                break;
            case kLeft:
                copy = s.TrimLeftCopy(set);
                s.TrimLeft(set);
                break;
            case kRight:
                copy = s.TrimRightCopy(set);
                s.TrimRight(set);
                break;
            }
        } else {
            switch (c.ends) {
            case kBoth:
                copy = s.TrimCopy(c.c);
                s.Trim(c.c);
                break;
            case kLeft:
                copy = s.TrimLeftCopy(c.c);
                s.TrimLeft(c.c);
                break;
            case kRight:
                copy = s.TrimRightCopy(c.c);
                s.TrimRight(c.c);
                break;
            }
        }
        EXPECT_EQ(Text(s), c.expected);
        EXPECT_EQ(Text(copy), c.expected);
        ExpectSound(s);
    }

    // The literal set forms need no string for the set.
    fCString s(u"\t x \r");
    EXPECT_EQ(Text(s.TrimCopy(fCString::kWhitespace)), u"x");
    s.TrimLeft(fCString::kWhitespace);
    EXPECT_EQ(Text(s), u"x \r");
}

TEST(fCString, CharacterFilters)
{
    fCString path(u"a:b:c");
    // The answer is the number of units replaced.
    EXPECT_EQ(path.ReplaceChar(u':', u'/'), 2);
    EXPECT_EQ(Text(path), u"a/b/c");

    const fCString mixed(u"Ab-9z");
    // Other units are dropped, not replaced: the hyphen and the 9 vanish here, while the next form
    // keeps the 9.
    EXPECT_EQ(Text(mixed.AlphaUpperCopy()), u"ABZ");
    EXPECT_EQ(Text(mixed.AlnumUpperCopy()), u"AB9Z");
    fCString inPlace(mixed);
    inPlace.MakeAlnumUpper();
    EXPECT_EQ(Text(inPlace), u"AB9Z");
    // Works on the "AB9Z" left by the call before, so only the 9 is still to go.
    inPlace.MakeAlphaUpper();
    EXPECT_EQ(Text(inPlace), u"ABZ");
    ExpectSound(inPlace);
}

TEST(fCString, Padding)
{
    struct Case
    {
        int32_t width;
        char16_t c;
        int32_t atEnd;
        error result;
        const char16_t* expected;
    };
    // The width is the full length wanted. A width equal to the length succeeds without change, a
    // smaller one is an error and cuts nothing. Twenty units no longer fit the first 16-unit
    // buffer, so that row also covers padding with growth.
    const Case cases[] = {
        {5, u'0', 0, kNoErr, u"00042"},
        {5, u' ', 1, kNoErr, u"42   "},
        {2, u'0', 0, kNoErr, u"42"},
        {1, u'0', 0, kErrGeneric, u"42"},
        {20, u'.', 1, kNoErr, u"42.................."},
    };
    for (const Case& c : cases) {
        fCString s(u"42");
        EXPECT_EQ(s.Pad(c.width, c.c, c.atEnd), c.result) << c.width;
        EXPECT_EQ(Text(s), c.expected);
        ExpectSound(s);
    }
}

// Where a string without a buffer and an empty string with one are treated apart.
TEST(fCString, TheTwoEmptyStates)
{
    const fCString emptyText(u"");
    fCString none, empty(u"");

    // Appending the empty text gives a string without a buffer one; an empty string is
    // left as it was.
    EXPECT_EQ(none.Append(emptyText), kNoErr);
    EXPECT_TRUE(none.HasBuffer());
    fCString ab(u"ab");
    char16_t* buffer = ab.data;
    EXPECT_EQ(ab.Append(emptyText), kNoErr);
    // The same pointer shows that nothing was reallocated for an empty addition.
    EXPECT_EQ(ab.data, buffer);
    EXPECT_EQ(Text(ab), u"ab");

    // In-place cuts leave a string without a buffer as it is; pieces and copies of it
    // are empty strings with a buffer.
    fCString none2;
    none2.KeepRight(3);
    none2.Trim(fCString::kWhitespace);
    none2.DeleteLeft(1);
    EXPECT_FALSE(none2.HasBuffer());
    EXPECT_TRUE(none2.Left(2).HasBuffer());
    EXPECT_TRUE(none2.TrimCopy(u'x').HasBuffer());
    EXPECT_TRUE(none2.DeleteCopy(0, 1).HasBuffer());
    EXPECT_TRUE(none2.ReverseCopy().HasBuffer());

    // Comparing without case answers 0 for a missing side only.
    fCString x(u"x"), none3;
    EXPECT_EQ(none3.CompareNoCase(x), 0);
    // An empty text with a buffer is compared as usual: its end counts as 0, so the result is 0 -
    // 'x'.
    EXPECT_EQ(empty.CompareNoCase(x), -int32_t(u'x'));
    EXPECT_EQ(x.CompareNoCase(none3), 0);

    // Both read as the empty text for equality.
    EXPECT_TRUE(none3 == empty);
    EXPECT_TRUE(none3 == u"");
}

TEST(fCString, EditingUnderFailingMemoryChangesNothing)
{
    struct Case
    {
        const char* name;
        std::function<error(fCString&)> edit;
    };
    // Built before allocations fail; the edits capture them by reference, so that a failure comes
    // from the edit and not from its argument.
    const fCString more(u"more text"), a(u"a"), aa(u"aa");
    const Case cases[] = {
        {"Append", [&](fCString& s) { return s.Append(more); }},
        {"AppendSelf", [](fCString& s) { return s.Append(s); }},
        {"AppendText", [](fCString& s) { return s.AppendText(u"xy"); }},
        {"AppendUnits", [](fCString& s) { return s.AppendUnits(u"xy", 2); }},
        {"InsertChar", [](fCString& s) { return s.Insert(u'x', 3); }},
        {"InsertString", [&](fCString& s) { return s.Insert(more, 3); }},
        {"InsertSelf", [](fCString& s) { return s.Insert(s, 3); }},
        {"Assign", [&](fCString& s) { return s.Assign(u"a text that is longer than sixteen"); }},
        {"AssignUnits", [](fCString& s) { return s.Assign(u"a text that is longer than sixteen", 20); }},
        {"Fill", [](fCString& s) { return s.Fill(u'z', 40); }},
        {"PadFront", [](fCString& s) { return s.Pad(20, u'0', 0); }},
        {"PadEnd", [](fCString& s) { return s.Pad(20, u'0', 1); }},
        {"PlusEquals",
         [](fCString& s) {
             // The operator cannot report an error, so the expected one is supplied here and the
             // test rests on the unchanged string.
             s += u'x';
             return kErrOutOfMemory;
         }},
        {"Replace", // answers how many were replaced: none
         [&](fCString& s) { return s.Replace(a, aa) ? kNoErr : kErrOutOfMemory; }},
        {"Format", [](fCString& s) { return s.Format(u"%s and %d", u"a long enough text", 12345); }},
        {"FormatLong", [](fCString& s) { return s.Format(u"%300d", 1); }},
    };
    // Fifteen units fill the 16-unit buffer: every lengthening needs a new one.
    const char16_t* start = u"abcdefghijklmna";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fCString s(start);
        char16_t* buffer = s.data;
        error err;
        {
            FailingAllocations failing;
            err = c.edit(s);
        }
        EXPECT_EQ(err, kErrOutOfMemory);
        // The old buffer must still be in use: an edit may give it up only once the new one is
        // there.
        EXPECT_EQ(s.data, buffer);
        EXPECT_EQ(s.capacity, 16);
        EXPECT_EQ(Text(s), start);
    }

    // A string without a buffer stays without one.
    fCString none;
    {
        FailingAllocations failing;
        EXPECT_EQ(none.Append(more), kErrOutOfMemory);
        EXPECT_EQ(none.Insert(u'x', 0), kErrOutOfMemory);
        EXPECT_EQ(none.Pad(3, u' ', 0), kErrOutOfMemory);
    }
    // A failed edit must not leave a half-set state, such as a length or capacity without data.
    EXPECT_FALSE(none.HasBuffer());
}

TEST(fCString, CopiesUnderFailingMemoryAreEmpty)
{
    const fCString s(u"abcd");
    // Stays active to the end of the test; the source string already has its buffer.
    FailingAllocations failing;
    fCString copies[] = {s.Left(2),         s.Right(2),         s.Mid(1, 2),
                         s.SubString(1, 2), s.TrimCopy(u'a'),   s.DeleteCopy(0, 1),
                         s.ReverseCopy(),   s.AlphaUpperCopy(), s + s,
                         fCString(u'x', 3)};
    for (const fCString& copy : copies) {
        // These functions return a string and no error, so the missing buffer is the only sign of
        // failure; a piece that is really empty has one.
        EXPECT_FALSE(copy.HasBuffer());
        EXPECT_EQ(copy.length, 0);
    }
}

TEST(fCString, HugeRequestsFailCleanly)
{
    fCString s(u"ab");
    // INT32_MAX units leave no room in an int32_t for the terminator or for rounding up to
    // sixteen. The size must be refused before it wraps to a small or negative one, even with
    // memory available.
    EXPECT_EQ(s.Fill(u'x', INT32_MAX), kErrOutOfMemory);
    EXPECT_EQ(s.Pad(INT32_MAX, u'x', 0), kErrOutOfMemory);
    EXPECT_EQ(Text(s), u"ab");
}
