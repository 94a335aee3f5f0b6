/*
 * Checks the conversions between fCString's UTF-16 text and MacRoman bytes, Pascal strings and
 * platform text, and the case mappings. The byte tables are tested first, since the string
 * conversions are compared against them. Several tests pin down buffer behaviour: how much is
 * reserved, when a string has a buffer, and that running out of memory leaves the old text.
 * ToSystemText returns a buffer shared by the calls of one thread, so a result must be used before
 * the next conversion.
 */
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fMacRoman.h"
#include "Fennik/Core/fMemory.h"
#include "Fennik/Core/fPString.h"
#include "tests/support/FailingAllocations.h"
#include "tests/support/FakeApp.h"
#include "tests/support/TestText.h"

namespace {

} // namespace

TEST(MacRoman, EveryByteMapsToADistinctCharacterAndBack)
{
    std::set<char16_t> seen;
    for (int b = 0; b < 256; ++b) {
        char16_t u = MacRomanToUnicode(uint8_t(b));
        if (b < 0x80)
            EXPECT_EQ(u, char16_t(b));
        else
            EXPECT_GE(u, 0x80) << b;
        // The way back has to return the same byte, which rules out two bytes sharing one
        // character.
        EXPECT_EQ(UnicodeToMacRoman(u), b) << b;
        seen.insert(u);
    }
    EXPECT_EQ(seen.size(), 256u);
}

TEST(MacRoman, FollowsUnicodeMappingOfTheCodePage)
{
    // 0xBD stands for the omega U+03A9; the ohm sign U+2126 looks the same but has no byte, as the
    // next test shows.
    const std::pair<uint8_t, char16_t> cases[] = {
        {0x8E, 0x00E9}, {0xA5, 0x2022}, {0xD2, 0x201C}, {0xDB, 0x20AC}, {0xC6, 0x2206},
        {0xF0, 0xF8FF}, {0xBD, 0x03A9}, {0xCA, 0x00A0}, {0x80, 0x00C4}, {0xFF, 0x02C7},
    };
    for (auto [byte, unit] : cases)
        EXPECT_EQ(MacRomanToUnicode(byte), unit) << int(byte);
}

TEST(MacRoman, CharactersOutsideTheEncodingBecomeOneQuestionMarkEach)
{
    // CJK, the ohm sign (not the omega), a surrogate pair, a lone surrogate.
    const char16_t units[] = {0x4E00, 0x2126, 0xD83D, 0xDE00, 0xDC00, u'a'};
    uint8_t out[8];
    // Six units give five bytes, because the surrogate pair counts as one character. The text is
    // built from the returned count, so no terminating zero is assumed.
    size_t n = Utf16ToMacRoman(units, 6, out, sizeof out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "????a");
}

TEST(fCStringConvert, AllBytesThroughStringsBothWays)
{
    // Starts at 1 because a zero byte would end the text.
    for (int b = 1; b < 256; ++b) {
        char text[2] = {char(b), 0};
        fCString s(text);
        ASSERT_EQ(s.length, 1);
        EXPECT_EQ(s.data[0], MacRomanToUnicode(uint8_t(b)));
        EXPECT_EQ(uint8_t(s.ToSystemText()[0]), b);
        EXPECT_EQ(s.ToSystemText()[1], 0);
    }
}

TEST(fCStringConvert, NullOrEmptyTextGivesEmptyStringWithBuffer)
{
    fCString a(static_cast<const char*>(nullptr));
    fCString b("");
    fCString c;
    // The length decides, not the text: with 0 none of "abc" is taken.
    EXPECT_EQ(c.SetFromSystemText("abc", 0), kNoErr);
    for (const fCString* s : {&a, &b, &c}) {
        EXPECT_TRUE(s->HasBuffer());
        EXPECT_EQ(s->length, 0);
    }
}

TEST(fCStringConvert, SetFromSystemTextReservesThreeUnitsPerByte)
{
    fCString s;
    EXPECT_EQ(s.SetFromSystemText("abcdef", 3), kNoErr);
    EXPECT_EQ(Text(s), u"abc");
    // Three bytes reserve 9 units, which fit in 16. Ten bytes reserve 30 and need 32, although the
    // text itself would have fitted in 16.
    EXPECT_EQ(s.capacity, 16);
    EXPECT_EQ(s.SetFromSystemText("0123456789", 10), kNoErr);
    EXPECT_EQ(s.capacity, 32);
}

TEST(fCStringConvert, ZeroByteEndsTheText)
{
    fCString s;
    // The given length is only an upper limit; the zero after "ab" stops the conversion earlier.
    EXPECT_EQ(s.SetFromSystemText("ab\0cd", 5), kNoErr);
    EXPECT_EQ(s.length, 2);
    EXPECT_EQ(Text(s), u"ab");
}

TEST(fCStringConvert, FailedConversionLeavesStringUnchanged)
{
    fCString s(u"old");
    FailingAllocations failing;
    // 29 bytes ask for 87 units, far more than the 16 at hand, so the conversion has to allocate
    // and fails.
    EXPECT_EQ(s.SetFromSystemText("a text longer than the buffer", 29), kErrOutOfMemory);
    EXPECT_EQ(Text(s), u"old");
    EXPECT_EQ(s.capacity, 16);
}

TEST(fCStringConvert, SumsWithEightBitText)
{
    fCString tail(u"de");
    EXPECT_EQ(Text("abc" + tail), u"abcde");
    EXPECT_EQ(Text("abc" + fCString()), u"abc");

    fCString s;
    s += 'x';
    EXPECT_TRUE(s.HasBuffer());
    // Adding a zero character appends nothing, so the é that follows comes directly after the x.
    s += '\0';
    s += char(0x8E);
    EXPECT_EQ(Text(s), u"x\u00E9");
}

TEST(fCStringConvert, ToSystemTextOfNothingIsEmpty)
{
    fCString none;
    fCString empty(u"");
    EXPECT_STREQ(none.ToSystemText(), "");
    EXPECT_STREQ(empty.ToSystemText(), "");
}

TEST(fCStringConvert, ToSystemTextCutsAt4095Bytes)
{
    std::u16string units(5000, u'a');
    // Index 4094 is the last unit that fits and 4095 the first one dropped, so the two letters
    // mark the exact cut.
    units[4094] = u'b';
    units[4095] = u'c';
    fCString s(units.c_str());
    const char* out = s.ToSystemText();
    EXPECT_EQ(std::strlen(out), 4095u);
    EXPECT_EQ(out[4094], 'b');
}

TEST(fCStringConvert, ToSystemTextReusesOneBufferPerThread)
{
    fCString a(u"first"), b(u"second");
    const char* first = a.ToSystemText();
    const char* second = b.ToSystemText();
    // Equal pointers mean that the second call has overwritten the first text; a caller that needs
    // both must copy the first.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "second");

    // Another thread's conversions leave this thread's text alone.
    std::thread other([] {
        fCString c(u"other thread");
        for (int i = 0; i < 100; ++i)
            EXPECT_STREQ(c.ToSystemText(), "other thread");
    });
    // Joining first makes sure that all hundred conversions are done before this thread's text is
    // checked.
    other.join();
    EXPECT_STREQ(second, "second");
}

TEST(fCStringConvert, ToSystemTextLocksOnlyWhileAnApplicationExists)
{
    fCString s(u"x");
    // Converted before an application exists, so this call must work without a lock and isn't
    // counted below.
    s.ToSystemText();
    FakeApp app;
    s.ToSystemText();
    s.ToSystemText();
    EXPECT_EQ(app.locks, 2);
    EXPECT_EQ(app.unlocks, 2);
}

TEST(fCStringConvert, PascalStringsConvertInPlace)
{
    char buffer[8] = "abc";
    EXPECT_EQ(CStringToPString(buffer), buffer);
    // The length byte takes the place of the terminating zero, so both forms need four bytes. The
    // literal is split because \x03 would otherwise swallow the hex digits a, b and c.
    EXPECT_EQ(std::memcmp(buffer,
                          "\x03"
                          "abc",
                          4),
              0);
    auto* p = reinterpret_cast<unsigned char*>(buffer);
    EXPECT_EQ(PStringToCString(p), p);
    EXPECT_STREQ(buffer, "abc");

    // One byte is enough here: the same 0 serves as the terminator and as the length.
    char empty[1] = "";
    EXPECT_EQ(CStringToPString(empty)[0], 0);
    EXPECT_EQ(PStringToCString(reinterpret_cast<unsigned char*>(empty))[0], 0);
    EXPECT_EQ(CStringToPString(nullptr), nullptr);
    EXPECT_EQ(PStringToCString(nullptr), nullptr);
}

TEST(fCStringConvert, LongTextIsCutTo255BytesAsPascalString)
{
    std::string text(300, 'z');
    std::string buffer = text;
    CStringToPString(buffer.data());
    // A length byte can't go above 255, so the last 45 of the 300 characters are lost.
    EXPECT_EQ(uint8_t(buffer[0]), 255);
    PStringToCString(reinterpret_cast<unsigned char*>(buffer.data()));
    EXPECT_EQ(std::strlen(buffer.c_str()), 255u);
}

TEST(fCStringConvert, PlatformTextIsComposed)
{
    fCString s;
    const char16_t decomposed[] = {u'e', 0x0301};
    EXPECT_EQ(s.SetFromPlatformText(decomposed, 2), kNoErr);
    EXPECT_EQ(Text(s), u"\u00E9");

    fCString old(u"old");
    // Empty platform text counts as success but leaves the old text standing.
    EXPECT_EQ(old.SetFromPlatformText(u"", 0), kNoErr);
    EXPECT_EQ(Text(old), u"old");

    const char16_t withZero[] = {u'a', 0, u'b'};
    // The zero at index 1 ends the text even though a length of 3 was given.
    EXPECT_EQ(s.SetFromPlatformText(withZero, 3), kNoErr);
    EXPECT_EQ(Text(s), u"a");
}

TEST(fCStringConvert, CaseMappingIsFullAndComposed)
{
    struct Case
    {
        const char16_t* text;
        const char16_t* lower;
        const char16_t* upper;
    };
    const Case cases[] = {
        {u"\u00C0B", u"\u00E0b", u"\u00C0B"},
        {u"\u00E0b", u"\u00E0b", u"\u00C0B"},
        {u"A\u0300", u"\u00E0", u"\u00C0"},           // decomposed comes out composed
        {u"stra\u00DFe", u"stra\u00DFe", u"STRASSE"}, // one unit becomes two
        {u"Istanbul", u"istanbul", u"ISTANBUL"},      // no Turkish dotless i
        {u"\u0391\u03A9", u"\u03B1\u03C9", u"\u0391\u03A9"},
    };
    for (const Case& c : cases) {
        fCString lower(c.text), upper(c.text);
        EXPECT_EQ(lower.MakeLower(), kNoErr);
        EXPECT_EQ(upper.MakeUpper(), kNoErr);
        EXPECT_EQ(Text(lower), c.lower);
        EXPECT_EQ(Text(upper), c.upper);
    }
    fCString none;
    // A string without a buffer stays that way; mapping nothing is no error and allocates none.
    EXPECT_EQ(none.MakeUpper(), kNoErr);
    EXPECT_FALSE(none.HasBuffer());
}

TEST(fCStringConvert, CaseMappingKeepsTheStringWhenMemoryRunsOut)
{
    // 47 units fill a 48-unit buffer; upper-casing the sharp s needs one more.
    fCString s(u"0123456789abcdefghijklmnopqrstuvwxyz0123456789\u00DF");
    std::u16string before = Text(s);
    FailingAllocations failing;
    EXPECT_EQ(s.MakeUpper(), kErrOutOfMemory);
    EXPECT_EQ(Text(s), before);
}

TEST(fCStringConvert, CapitalizeUpperCasesAfterSpacesOnly)
{
    // A word begins at the start of the text or after a space; its other letters become lower
    // case. A tab doesn't begin one, so the b after it stays small.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"hello wORLD", u"Hello World"},
        {u"a\tb", u"A\tb"},
        {u"\u00E9LAN  vital", u"\u00C9lan  Vital"},
        {u" x", u" X"},
        {u"\u00DF", u"S"}, // the first unit of "SS": the length stays
    };
    for (auto [text, expected] : cases) {
        fCString s(text);
        EXPECT_EQ(s.Capitalize(), kNoErr);
        EXPECT_EQ(Text(s), expected);
    }
}
