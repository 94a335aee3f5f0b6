/*
 * Checks comparing, searching, splitting and replacing in fCString. Fixed tables pin down the edge
 * cases, and a random test compares Find, FindLast and Replace with std::u16string. Further tests
 * let the string be its own output, pattern or replacement, or an element of the array that
 * receives the fields, since there a write can destroy text still to be read. Splitting is also
 * run with failing allocations.
 */
#include "Fennik/Core/fCString.h"

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/FailingAllocations.h"
#include "tests/support/TestText.h"

namespace {

// Turns the array into a standard vector, so one EXPECT_EQ compares the number of fields and their
// texts together.
std::vector<std::u16string> Texts(const fCArray<fCString>& fields)
{
    std::vector<std::u16string> texts;
    for (const fCString& f : fields)
        texts.push_back(Text(f));
    return texts;
}

using Fields = std::vector<std::u16string>;

} // namespace

TEST(fCStringSearch, CompareNoCase)
{
    struct Case
    {
        const char16_t* a;
        const char16_t* b;
        int32_t expected;
    };
    // The result is the difference of the first two folded units that differ, with the end of a
    // text counting as 0: "ab" against "abc" gives 0 - 99. Units are taken as signed 16-bit
    // values, so 0x8000 is -32768 and sorts below 'a'. 0xD7 and 0xF7 are 32 apart like a letter
    // pair, yet must not fold.
    const Case cases[] = {
        {u"Abc", u"aBC", 0},
        {u"abc", u"ABD", -1},
        {u"ab", u"abc", -99},
        {u"abc", u"ab", 99},
        {u"", u"", 0},
        {u"\u00C0B", u"\u00E0b", 0},                       // Latin-1 capitals fold
        {u"\u0416\u0401", u"\u0436\u0451", 0},             // Cyrillic
        {u"\u0391\u03A3", u"\u03B1\u03C3", 0},             // Greek
        {u"\u0152", u"\u0153", 0},                         // Latin Extended-A pairs
        {u"\u8000", u"a", int32_t(int16_t(0x8000)) - 'a'}, // high units compare below ASCII
        {u"\u00D7", u"\u00F7", 0xD7 - 0xF7},               // the multiplication sign is no letter
    };
    for (const Case& c : cases)
        EXPECT_EQ(fCString(c.a).CompareNoCase(fCString(c.b)), c.expected) << "case " << (&c - cases);
    // Without a buffer on one side the answer is 0, so 0 alone does not prove equal texts.
    EXPECT_EQ(fCString().CompareNoCase(fCString(u"x")), 0);
}

TEST(fCStringSearch, FindForwardAndBackward)
{
    const fCString abc(u"abcabc");
    EXPECT_EQ(abc.Find(0, fCString(u"bc")), 1);
    EXPECT_EQ(abc.Find(2, fCString(u"bc")), 4);
    EXPECT_EQ(abc.Find(5, fCString(u"bc")), -1);
    // A start at the length or below zero finds nothing; it is not clamped into the text.
    EXPECT_EQ(abc.Find(6, fCString(u"c")), -1);
    EXPECT_EQ(abc.Find(-1, fCString(u"a")), -1);
    // An empty pattern is never found, unlike in std::u16string, which finds it at once.
    EXPECT_EQ(abc.Find(0, fCString(u"")), -1);
    EXPECT_EQ(abc.Find(0, fCString()), -1);
    EXPECT_EQ(fCString().Find(0, abc), -1);
    EXPECT_EQ(abc.Find(0, fCString(u"abcabcd")), -1);

    // Matches may overlap the ones before them: the last "aa" in "aaa" starts at 1.
    EXPECT_EQ(fCString(u"aaa").FindLast(fCString(u"aa")), 1);
    EXPECT_EQ(fCString(u"abc").FindLast(fCString(u"x")), -1);
    EXPECT_EQ(abc.FindLast(fCString(u"abc")), 3);
    EXPECT_EQ(abc.FindLast(fCString(u"")), -1);

    EXPECT_EQ(fCString(u"a,b;c").FindLastOneOf(fCString(u",;")), 3);
    EXPECT_EQ(fCString(u"abc").FindLastOneOf(fCString(u",;")), -1);
    EXPECT_EQ(fCString(u"a,b").FindLastOneOf(fCString()), -1);
}

// The word-at-a-time scan against the standard library, with units around the lane
// boundaries (0x0001, 0x7FFF, 0x8000, 0xFFFF) that would expose a borrow mistake.
TEST(fCStringSearch, SearchAgreesWithStandardLibrary)
{
    const char16_t alphabet[] = {u'a', u'b', 0x0001, 0x7FFF, 0x8000, 0xFFFF, 0x0100};
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::u16string text, pattern;
        // The pattern has at least one unit, because the two libraries disagree on empty patterns.
        int n = int(random() % 40), m = 1 + int(random() % 3);
        // Drawing from a few units only makes the short patterns occur often, so both outcomes get
        // tested.
        int letters = 2 + int(random() % 5);
        for (int i = 0; i < n; ++i)
            text += alphabet[random() % letters];
        for (int i = 0; i < m; ++i)
            pattern += alphabet[random() % letters];
        fCString s(text.c_str()), p(pattern.c_str());
        // An empty text has no valid start, and random() % 0 would be undefined.
        int from = n ? int(random() % n) : 0;
        size_t found = text.find(pattern, size_t(from));
        ASSERT_EQ(s.Find(from, p), found == std::u16string::npos ? -1 : int32_t(found)) << round;
        size_t last = text.rfind(pattern);
        ASSERT_EQ(s.FindLast(p), last == std::u16string::npos ? -1 : int32_t(last)) << round;

        // Replace against a plain left-to-right rebuild.
        std::u16string with = round % 3 == 0 ? u"" : (round % 3 == 1 ? u"Q" : u"QQQQ");
        std::u16string expected;
        int32_t count = 0;
        size_t read = 0;
        // Each search resumes behind the match just copied, so matches do not overlap and inserted
        // text is not searched. The empty, one-unit and four-unit replacements make the text
        // shrink, keep its length or grow, depending on the pattern.
        for (size_t at = text.find(pattern); at != std::u16string::npos; at = text.find(pattern, read)) {
            expected += text.substr(read, at - read) + with;
            read = at + pattern.size();
            ++count;
        }
        expected += text.substr(read);
        ASSERT_EQ(s.Replace(p, fCString(with.c_str())), count) << round;
        ASSERT_EQ(Text(s), expected) << round;
        ASSERT_EQ(s.data[s.length], 0);
    }
}

TEST(fCStringSearch, SplitAtOneSeparator)
{
    struct Case
    {
        const char16_t* text;
        Fields fields;
    };
    // There is one more field than separators, empty ones included: "," alone gives two empty
    // fields.
    const Case cases[] = {
        {u"a,b", {u"a", u"b"}},
        {u"a,,b", {u"a", u"", u"b"}},
        {u",a", {u"", u"a"}},
        {u"a,", {u"a", u""}},
        {u",", {u"", u""}},
        {u"abc", {u"abc"}},
        {u"long text, with, several fields of text, to cross word reads,",
         {u"long text", u" with", u" several fields of text", u" to cross word reads", u""}},
    };
    for (const Case& c : cases) {
        fCArray<fCString> fields;
        EXPECT_EQ(fCString(c.text).Split(fields, u','), int32_t(c.fields.size()));
        EXPECT_EQ(Texts(fields), c.fields);
    }

    fCArray<fCString> fields;
    fields.Add(fCString(u"p"));
    fields.Add(fCString(u"q"));
    // An empty text adds no field and answers 0, although the array already holds two.
    EXPECT_EQ(fCString(u"").Split(fields, u','), 0);
    EXPECT_EQ(fCString().Split(fields, u','), 0);
    // Fields are appended, and the answer is the size of the whole array: two old and two new.
    EXPECT_EQ(fCString(u"x,y").Split(fields, u','), 4);
    EXPECT_EQ(Texts(fields), (Fields{u"p", u"q", u"x", u"y"}));
}

TEST(fCStringSearch, SplitAtASetOfSeparators)
{
    fCArray<fCString> fields;
    // Each unit of the set separates on its own; the set is not matched as a sequence.
    EXPECT_EQ(fCString(u"a;b,c").Split(fields, fCString(u";,")), 3);
    EXPECT_EQ(Texts(fields), (Fields{u"a", u"b", u"c"}));

    fCArray<fCString> whole;
    // With an empty set nothing separates, and the whole text becomes one field.
    EXPECT_EQ(fCString(u"a;b").Split(whole, fCString(u"")), 1);
    EXPECT_EQ(Texts(whole), (Fields{u"a;b"}));
}

TEST(fCStringSearch, SplittingAnElementOfTheSameArray)
{
    fCArray<fCString> fields;
    ASSERT_EQ(fields.SetSize(1, 0), kNoErr);
    fields[0] = u"a,b,c";
    // The array grows (and moves) while the element is being split.
    EXPECT_EQ(fields[0].Split(fields, u','), 4);
    EXPECT_EQ(Texts(fields), (Fields{u"a,b,c", u"a", u"b", u"c"}));
}

TEST(fCStringSearch, SplitAtFirstSeparator)
{
    struct Case
    {
        const char16_t* text;
        const char16_t* sep;
        int32_t dropLast;
        int32_t result;
        const char16_t* before;
        const char16_t* after;
    };
    // The result is 0 when the separator was found, 2 when it was not (the whole text goes to
    // before and after is emptied) and 1 for an empty text, which leaves both outputs alone.
    // dropLast removes that many units from the end of the second part: "k=v;" with 1 gives "v".
    // An empty separator counts as not found.
    const Case cases[] = {
        {u"key=value", u"=", 0, 0, u"key", u"value"},
        {u"=v", u"=", 0, 0, u"", u"v"},
        {u"k=", u"=", 0, 0, u"k", u""},
        {u"k=v;", u"=", 1, 0, u"k", u"v"},
        {u"k=", u"=", 1, 0, u"k", u""},
        {u"a::b::c", u"::", 0, 0, u"a", u"b::c"},
        {u"novalue", u"=", 0, 2, u"novalue", u""},
        {u"novalue", u"", 0, 2, u"novalue", u""},
        {u"", u"=", 0, 1, u"old", u"old"},
    };
    for (const Case& c : cases) {
        // Both outputs start as "old" so that an output left untouched can be told from one set to
        // empty.
        fCString s(c.text), before(u"old"), after(u"old");
        EXPECT_EQ(s.SplitAt(before, after, fCString(c.sep), c.dropLast), c.result) << c.result;
        EXPECT_EQ(Text(before), c.before);
        EXPECT_EQ(Text(after), c.after);
    }

    fCString s(u"a:b"), after;
    // The source is also the first output: the part after the separator must be taken before the
    // source is overwritten.
    EXPECT_EQ(s.SplitAt(s, after, fCString(u":")), 0);
    EXPECT_EQ(Text(s), u"a");
    EXPECT_EQ(Text(after), u"b");

    fCString t(u"a:b"), before;
    EXPECT_EQ(t.SplitAt(before, t, fCString(u":")), 0);
    EXPECT_EQ(Text(t), u"b");
    EXPECT_EQ(Text(before), u"a");

    fCString u(u"whole"), front;
    // Here the whole text must reach front before u, as the second output, is emptied.
    EXPECT_EQ(u.SplitAt(front, u, fCString(u":")), 2);
    EXPECT_EQ(Text(front), u"whole");
    EXPECT_EQ(Text(u), u"");
}

TEST(fCStringSearch, ReplaceEveryOccurrence)
{
    struct Case
    {
        const char16_t* text;
        const char16_t* find;
        const char16_t* with;
        int32_t count;
        const char16_t* expected;
    };
    // Matches are taken from the left without overlap: "aaaa" holds two "aa". An empty pattern
    // matches nothing and leaves the text alone.
    const Case cases[] = {
        {u"aaa", u"a", u"aa", 3, u"aaaaaa"},    {u"xabyab", u"ab", u"", 2, u"xy"},
        {u"abc", u"q", u"z", 0, u"abc"},        {u"aaaa", u"aa", u"b", 2, u"bb"},
        {u"abc", u"", u"z", 0, u"abc"},         {u"", u"a", u"z", 0, u""},
        {u"a.b.c", u".", u"::", 2, u"a::b::c"},
    };
    for (const Case& c : cases) {
        fCString s(c.text);
        EXPECT_EQ(s.Replace(fCString(c.find), fCString(c.with)), c.count) << c.count;
        EXPECT_EQ(Text(s), c.expected);
    }

    // A replacement that starts the pattern again is not searched again.
    fCString s(u"ab");
    EXPECT_EQ(s.Replace(fCString(u"ab"), fCString(u"abab")), 1);
    EXPECT_EQ(Text(s), u"abab");
    // The string may be its own pattern or replacement.
    EXPECT_EQ(s.Replace(s, fCString(u"x")), 1);
    EXPECT_EQ(Text(s), u"x");
    EXPECT_EQ(s.Replace(fCString(u"x"), s), 1);
    EXPECT_EQ(Text(s), u"x");
    // Without a buffer in the replacement, occurrences are removed.
    fCString t(u"a-b");
    EXPECT_EQ(t.Replace(fCString(u"-"), fCString()), 1);
    EXPECT_EQ(Text(t), u"ab");
}

TEST(fCStringSearch, SplittingUnderFailingMemory)
{
    const fCString text(u"a,b,c");
    // These strings are built before allocations start to fail; inside the scope they could not
    // get their buffers.
    fCString source(text), comma(u","), before(u"x"), after(u"y");
    fCArray<fCString> fields;

    int32_t count = 0, cut = 0;
    {
        FailingAllocations failing;
        // Only the results are kept in this scope; the checks follow once allocations work again.
        count = text.Split(fields, u',');
        cut = source.SplitAt(before, after, comma);
    }

    // Fields that cannot be added are dropped; a cut that cannot be made changes nothing.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(fields.count, 0);
    // SplitAt returns errors through the same integer as its results 0, 1 and 2, so a caller has
    // to tell them apart.
    EXPECT_EQ(cut, kErrOutOfMemory);
    EXPECT_EQ(Text(before), u"x");
    EXPECT_EQ(Text(after), u"y");
}

TEST(fCStringCompare, EightBitTextIsMacRoman)
{
    struct Case
    {
        const char16_t* text; // null: a string without a buffer
        const char* other;
        int32_t compare;
        int32_t equals;
    };
    // Compare answers 0 or 1 here, without an order. It also gives 0 for a string without a buffer
    // and for a null argument, where Equals gives 0 as well, so only Equals tells a true match.
    const Case cases[] = {
        {u"", "", 0, 1},           {nullptr, "", 0, 0},   {u"a", "", 1, 0},
        {u"ab", "ab", 0, 1},       {u"ab", "abc", 1, 0},  {u"\u00e9t\u00e9", "\x8et\x8e", 0, 1},
        {u"\u20ac", "\xdb", 0, 1}, {u"x", nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        fCString s;
        // Assigning would give the string a buffer, so the null case skips it.
        if (c.text)
            s = c.text;
        EXPECT_EQ(s.Compare(c.other), c.compare) << (c.other ? c.other : "(null)");
        EXPECT_EQ(s.Equals(c.other), c.equals) << (c.other ? c.other : "(null)");
    }
}
