/*
 * Formats sample values with fCString::Format and compares the text, both where it follows printf
 * and where it has rules of its own, such as a conversion that does not suit its argument. Most
 * cases go through a helper that formats into a fresh string and returns its text. The tests of
 * field limits and of a string formatted from itself call Format directly, because they look at
 * the length or reuse one string.
 */
#include "Fennik/Core/fCString.h"

#include <climits>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TestText.h"

namespace {

template <typename... Args>
std::u16string Formatted(const char16_t* format, const Args&... args)
{
    // Needs EXPECT, since ASSERT only works in functions returning void. After an error the text
    // is still returned, so the caller's comparison reports as well.
    fCString s;
    EXPECT_EQ(s.Format(format, args...), kNoErr);
    return Text(s);
}

} // namespace

TEST(fCStringFormat, Integers)
{
    EXPECT_EQ(Formatted(u"%d", 42), u"42");
    EXPECT_EQ(Formatted(u"%ld", int32_t(-7)), u"-7");
    // The sign counts towards the width: -42 in "%05d" takes two zeros to fill five units.
    EXPECT_EQ(Formatted(u"%i|%5d|%-5d|%05d", 1, 42, 42, -42), u"1|   42|42   |-0042");
    EXPECT_EQ(Formatted(u"%+d % d %+d", 5, 5, -5), u"+5  5 -5");
    // Zero with precision 0 has no digits at all, and a precision switches the 0 flag off, so
    // "%05.3d" pads 007 with spaces.
    EXPECT_EQ(Formatted(u"%.3d|%.0d|%5.3d|%05.3d", 7, 0, 7, 7), u"007||  007|  007");
    EXPECT_EQ(Formatted(u"%x %X %#x %#X %#x", 255, 255, 255, 255, 0), u"ff FF 0xff 0XFF 0");
    EXPECT_EQ(Formatted(u"%o %#o %#o", 8, 8, 0), u"10 010 0");
    EXPECT_EQ(Formatted(u"%d %d", INT32_MIN, INT32_MAX), u"-2147483648 2147483647");
    EXPECT_EQ(Formatted(u"%lld %llu", INT64_MIN, UINT64_MAX), u"-9223372036854775808 18446744073709551615");
    // Negative values read as unsigned show the two's complement of their own width.
    EXPECT_EQ(Formatted(u"%u %x %x", int32_t(-1), int32_t(-1), int64_t(-1)),
              u"4294967295 ffffffff ffffffffffffffff");
    // A 16-bit argument is widened with its sign to 32 bits first, hence eight digits and not
    // four.
    EXPECT_EQ(Formatted(u"%x", int16_t(-1)), u"ffffffff");
    EXPECT_EQ(Formatted(u"%u %d", uint32_t(4000000000u), uint8_t(200)), u"4000000000 200");
    EXPECT_EQ(Formatted(u"%d %d", true, u'A'), u"1 65");
    // The texts the program formats.
    EXPECT_EQ(Formatted(u" %d,  (0x0%X)", 3000, 3000), u" 3000,  (0x0BB8)");
    EXPECT_EQ(Formatted(u"CFHostStartInfoResolution returned (%d, %ld)\n", 1, int32_t(-72000)),
              u"CFHostStartInfoResolution returned (1, -72000)\n");
}

TEST(fCStringFormat, FloatingPoint)
{
    struct Case
    {
        const char16_t* format;
        double value;
        const char16_t* expected;
    };
    // Exact ties round to the even digit: 2.5 gives 2, 3.5 gives 4 and 0.25 gives 0.2. 1.005f is
    // stored slightly below 1.005 and so gives 1.00. The 0 flag does not apply to nan, which is
    // padded with spaces.
    const Case cases[] = {
        {u"%f", 2.5, u"2.500000"},
        {u"%.2f", double(1.005f), u"1.00"},
        {u"%.0f", 2.5, u"2"},
        {u"%.0f", 3.5, u"4"},
        {u"%8.3f", 3.14159, u"   3.142"},
        {u"%-8.3f|", 3.14159, u"3.142   |"},
        {u"%08.3f", -3.14159, u"-003.142"},
        {u"%+.1f", 0.25, u"+0.2"},
        {u"%.1f", -0.0, u"-0.0"},
        {u"%g", 0.1, u"0.1"},
        {u"%g", 0.5, u"0.5"},
        {u"%g", 1234567.0, u"1.23457e+06"},
        {u"%g", 100000.0, u"100000"},
        {u"%g", 0.0001, u"0.0001"},
        {u"%g", 0.00001, u"1e-05"},
        {u"%G", 1e-10, u"1E-10"},
        {u"%.3g", 3.14159, u"3.14"},
        {u"%e", 12345.678, u"1.234568e+04"},
        {u"%.2E", 12345.678, u"1.23E+04"},
        {u"%a", 1.0, u"0x1p+0"},
        {u"%A", 3.0, u"0X1.8P+1"},
        {u"%f", INFINITY, u"inf"},
        {u"%F", -INFINITY, u"-INF"},
        {u"%05f", NAN, u"  nan"},
        {u"%f", 1e20, u"100000000000000000000.000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Formatted(c.format, c.value), c.expected) << "case " << (&c - cases);
    EXPECT_EQ(Formatted(u"%g", 2.5f), u"2.5");
}

TEST(fCStringFormat, TextAndUnits)
{
    const fCString name(u"Layer");
    EXPECT_EQ(Formatted(u"%s %@ %S", u"abc", name, name), u"abc Layer Layer");
    EXPECT_EQ(Formatted(u"[%5s][%-5s][%.2s]", u"abc", u"abc", u"abc"), u"[  abc][abc  ][ab]");
    EXPECT_EQ(Formatted(u"%s", "8-bit"), u"8-bit");
    // The casts keep the two text pointer types apart; a null of either kind formats as empty
    // text.
    EXPECT_EQ(Formatted(u"%s|%s", static_cast<const char16_t*>(nullptr), static_cast<const char*>(nullptr)),
              u"|");
    EXPECT_EQ(Formatted(u"%c%c%C%3c", u'x', 65, u'\u00E9', u'y'), u"xA\u00E9  y");
    EXPECT_EQ(Formatted(u"100%%"), u"100%");
    // A zero unit is left out, so the terminator cannot end up inside the text.
    EXPECT_EQ(Formatted(u"a%cb", 0), u"ab");
    // The view spans eight units, but reading stops at the zero after "cut".
    EXPECT_EQ(Formatted(u"%s", std::u16string_view(u"cut\0here", 8)), u"cut");
    EXPECT_EQ(Formatted(u"%p %p", static_cast<const void*>(nullptr), reinterpret_cast<const void*>(0x1234)),
              u"0x0 0x1234");
}

TEST(fCStringFormat, WidthsPrecisionsAndPositions)
{
    // A negative width argument means left alignment: -4 pads 7 on the right to four units.
    EXPECT_EQ(Formatted(u"%*d|%-*d|%*d", 5, 42, 4, 7, -4, 7), u"   42|7   |7   ");
    EXPECT_EQ(Formatted(u"%.*f %.*s", 2, 3.14159, 1, u"xyz"), u"3.14 x");
    EXPECT_EQ(Formatted(u"%2$s %1$s %2$s", u"a", u"b"), u"b a b");
    EXPECT_EQ(Formatted(u"%hd %ld %lld %zd %qd %Lf", 1, 2, 3, 4, 5, 0.5), u"1 2 3 4 5 0.500000");
}

// A format that does not match its arguments gives a defined text and reads nothing
// beyond them.
TEST(fCStringFormat, MismatchedFormatsStayDefined)
{
    struct Case
    {
        std::u16string got;
        const char16_t* expected;
    };
    // A conversion without a usable argument is copied as it stands, and surplus arguments are
    // ignored. A mismatched value is converted: %d rounds halves away from zero (2.5 to 3, -2.5 to
    // -3), turns NaN into 0 and stops at the int64_t maximum for 1e30.
    const Case cases[] = {
        {Formatted(u"%d and %d", 1), u"1 and %d"},
        {Formatted(u"%s"), u"%s"},
        {Formatted(u"%5.2f|%-3s", 1.0), u" 1.00|%-3s"},
        {Formatted(u"%3$d", 1, 2), u"%3$d"},
        {Formatted(u"%*d", u"x", 5), u"%*d"},
        {Formatted(u"%*d", 5), u"%*d"},
        {Formatted(u"%n%y%", 1), u"%n%y%"},
        {Formatted(u"%l", 1), u"%l"},
        {Formatted(u"%d", 1, 2, 3), u"1"},
        {Formatted(u"%d", u"text"), u"text"},
        {Formatted(u"%5x|", fCString(u"ab")), u"   ab|"},
        {Formatted(u"%s|%s|%s", 42, 2.5, u'c'), u"42|2.5|c"},
        {Formatted(u"%d %d %d", 2.5, -2.5, NAN), u"3 -3 0"},
        {Formatted(u"%d", 1e30), u"9223372036854775807"},
        {Formatted(u"%f %c", 3, 2.5), u"3.000000 2.5"},
        {Formatted(u"%d", static_cast<const void*>(nullptr)), u"0x0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << "case " << (&c - cases);
}

TEST(fCStringFormat, FieldSizesAreBounded)
{
    fCString s;
    EXPECT_EQ(s.Format(u"%999999999d", 1), kNoErr);
    // Width and integer precision stop at 4096 units.
    EXPECT_EQ(s.length, 4096);
    EXPECT_EQ(s.Format(u"%.999999999f", 1.0), kNoErr);
    // Decimals stop at 1100, after the "1." in front. No double has more than 1074 decimals, so
    // the limit drops nothing but zeros.
    EXPECT_EQ(s.length, 2 + 1100);
    EXPECT_EQ(s.Format(u"%.999999999d", 1), kNoErr);
    EXPECT_EQ(s.length, 4096);
}

TEST(fCStringFormat, FormatAndArgumentsMayBeTheStringItself)
{
    fCString s(u"<%d>");
    EXPECT_EQ(s.Format(s, 5), kNoErr);
    EXPECT_EQ(Text(s), u"<5>");
    // Both arguments must be read in full before the result replaces the buffer they point into.
    EXPECT_EQ(s.Format(u"%s%s", s, s), kNoErr);
    EXPECT_EQ(Text(s), u"<5><5>");

    // A null format gives the empty text.
    fCString none;
    EXPECT_EQ(none.Format(nullptr), kNoErr);
    EXPECT_TRUE(none.HasBuffer());
    EXPECT_EQ(none.length, 0);

    // Long results grow past the formatter's first buffer.
    fCString longText(u'x', 1000);
    EXPECT_EQ(s.Format(u"[%s][%s]", longText, longText), kNoErr);
    // Two texts of 1000 units and four brackets; the first closing bracket follows at index 1 +
    // 1000.
    EXPECT_EQ(s.length, 2004);
    EXPECT_EQ(s.data[1001], u']');
}
