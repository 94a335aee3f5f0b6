/*
 * Checks how fCString reads numbers from text and writes them, and that the C library's locale has
 * no influence on either. The parameterized tests run once per locale through a fixture that
 * switches the process-wide locale and puts "C" back afterwards. A last test outside the fixture
 * compares formatting and parsing with snprintf and strtod on random floats, and it relies on the
 * "C" locale being in force again.
 */
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Fennik/Core/fCString.h"
#include "tests/support/TestText.h"

namespace {

std::string Narrow(const fCString& s)
{
    return s.ToSystemText();
}

// Runs the number tests in the "C" locale and again in a comma-decimal one, where
// the C library would read "2.5" as 2.
class fCStringNumbers : public testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        // setlocale returns null for a missing locale and leaves the current one in place, so
        // going on would only repeat the "C" run under another name.
        if (!std::setlocale(LC_ALL, GetParam()))
            GTEST_SKIP() << "locale " << GetParam() << " is not installed";
    }
    // Runs after a skipped test too. The locale belongs to the whole process, and the snprintf
    // reference below would print decimal commas if the German one stayed.
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

// Test names may hold only letters, digits and underscores, which "de_DE.UTF-8" breaks, so the
// suffix is made here.
INSTANTIATE_TEST_SUITE_P(Locales, fCStringNumbers, testing::Values("C", "de_DE.UTF-8"),
                         [](const auto& info) { return std::string(info.param[0] == 'C' ? "C" : "German"); });

} // namespace

TEST_P(fCStringNumbers, IsNumberAndIsDecimalNumber)
{
    // Only a minus may come first and only digits may follow; a lone "-" passes all the same,
    // while a plus, spaces and an exponent do not.
    const std::pair<const char16_t*, int32_t> numbers[] = {
        {u"-", 1}, {u"007", 1}, {u"", 0}, {u"+5", 0}, {u" 5", 0}, {u"5 ", 0}, {u"1e5", 0}, {u"5-", 0},
    };
    for (auto [text, expected] : numbers)
        EXPECT_EQ(fCString(text).IsNumber(), expected) << Narrow(fCString(text));
    EXPECT_EQ(fCString().IsNumber(), 0);

    // The point is optional and the part before it may be empty, but something must follow it. A
    // minus is accepted at the start of either part, which is why "1.-5" passes.
    const std::pair<const char16_t*, int32_t> decimals[] = {
        {u"1.5", 1},   {u"-1.5", 1}, {u".5", 1}, {u"-.5", 1},  {u"12", 1}, {u"1.", 0},
        {u"1.2.3", 0}, {u"a.5", 0},  {u"", 0},   {u"1.-5", 1}, {u".", 0},
    };
    for (auto [text, expected] : decimals)
        EXPECT_EQ(fCString(text).IsDecimalNumber(), expected) << Narrow(fCString(text));
    EXPECT_EQ(fCString().IsDecimalNumber(), 0);
}

TEST_P(fCStringNumbers, ToLongReadsLeniently)
{
    // Reading stops at the first unit that does not fit, and what was read so far counts. A
    // capital A is a digit worth ten even in decimal, so "1A" is 1 * 10 + 10 = 20, while "1a"
    // stops at 1. A later minus starts over: "5-3" is -3. Values wrap at 32 bits, so 4294967296
    // gives 0.
    const std::pair<const char16_t*, int32_t> cases[] = {
        {u" 42 ", 42},
        {u"-42", -42},
        {u"0x1F", 31},
        {u"0X1f", 31},
        {u"x10", 16},
        {u"12abc", 12},
        {u"1A", 20},
        {u"5-3", -3},
        {u"+5", 0},
        {u"", 0},
        {u"2147483648", INT32_MIN},
        {u"4294967296", 0},
        {u"-0x10", -16},
        {u"\t\r\n7\n", 7},
        {u"1a", 1},
        {u"ffx", 0},
        {u"0xffffffff", -1},
        {u"abc", 0},
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(fCString(text).ToLong(), expected) << Narrow(fCString(text));
    EXPECT_EQ(fCString().ToLong(), 0);
}

TEST_P(fCStringNumbers, ToInt64UsesSixtyFourBits)
{
    EXPECT_EQ(fCString(u"9999999999").ToInt64(), 9999999999LL);
    EXPECT_EQ(fCString(u"-0x7fffffffffffffff").ToInt64(), -INT64_MAX);
    // One more than INT64_MAX wraps to the minimum, as ToLong does at 32 bits.
    EXPECT_EQ(fCString(u"9223372036854775808").ToInt64(), INT64_MIN);
    EXPECT_EQ(fCString().ToInt64(), 0);
}

TEST_P(fCStringNumbers, ToFloatReadsTheCSyntax)
{
    // The longest valid start counts: "1e" is 1 because the exponent has no digits, and "0x" is
    // just the 0. "1,5" must stop at the comma in the German locale too.
    const std::pair<const char16_t*, float> cases[] = {
        {u" 2.5", 2.5f},   {u"abc", 0.0f}, {u"-1e3", -1000.0f}, {u"+.5", 0.5f}, {u"1,5", 1.0f},
        {u"0x1p4", 16.0f}, {u"0x", 0.0f},  {u"1e", 1.0f},       {u"--5", 0.0f}, {u"\v\f3", 3.0f},
        {u"1e-999", 0.0f}, {u"0.1", 0.1f}, {u"12abc", 12.0f},   {u".", 0.0f},
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(fCString(text).ToFloat(), expected) << Narrow(fCString(text));
    EXPECT_EQ(fCString().ToFloat(), 0.0f);
    EXPECT_TRUE(std::isinf(fCString(u"1e999").ToFloat()));
    EXPECT_TRUE(std::isinf(fCString(u"-Infinity").ToFloat()));
    // isinf says nothing about the sign, so that is checked apart.
    EXPECT_LT(fCString(u"-Infinity").ToFloat(), 0.0f);
    EXPECT_TRUE(std::isnan(fCString(u"nan").ToFloat()));
}

TEST_P(fCStringNumbers, IntegersFormatInDecimal)
{
    fCString s;
    EXPECT_EQ(Text(s.SetInteger(-7)), u"-7");
    // The magnitude 2147483648 does not fit an int32_t, so simply negating the value would
    // overflow.
    EXPECT_EQ(Text(s.SetInteger(INT32_MIN)), u"-2147483648");
    fCString x(u"x");
    EXPECT_EQ(Text(x.AppendInteger(5)), u"x5");
    fCString none;
    EXPECT_EQ(Text(none.AppendInteger(12)), u"12");
    // A literal 0 is also a null pointer constant; it has to reach the integer constructor and
    // give "0", not an empty text.
    EXPECT_EQ(Text(fCString(0)), u"0");
    EXPECT_EQ(Text(fCString(1234567)), u"1234567");
}

TEST_P(fCStringNumbers, FloatsFormatAsPercentG)
{
    // Six significant digits: 123456 still fits, 1234567 becomes 1.23457e+06. Exponents below -4
    // switch to the e form as well.
    const std::pair<float, const char16_t*> cases[] = {
        {0.5f, u"0.5"},    {1234567.0f, u"1.23457e+06"}, {0.1f, u"0.1"}, {100.0f, u"100"}, {-2.5f, u"-2.5"},
        {1e-5f, u"1e-05"}, {123456.0f, u"123456"},       {0.0f, u"0"},
    };
    for (auto [v, expected] : cases) {
        fCString s;
        EXPECT_EQ(Text(s.FromFloat(v)), expected) << v;
    }
}

TEST_P(fCStringNumbers, FloatsFormatWithFixedDecimals)
{
    struct Case
    {
        float v;
        int32_t decimals;
        const char16_t* expected;
    };
    // Any negative count of decimals selects the %g form, and 0 decimals leave out the point.
    const Case cases[] = {
        {2.5f, 2, u"2.50"},    {1.005f, 2, u"1.00"}, {1234567.0f, -1, u"1.23457e+06"},
        {-0.125f, 1, u"-0.1"}, {7.0f, 0, u"7"},      {0.5f, -5, u"0.5"},
    };
    for (const Case& c : cases) {
        fCString s;
        EXPECT_EQ(s.FromFloat(c.v, c.decimals), kNoErr);
        EXPECT_EQ(Text(s), c.expected) << c.v << " " << c.decimals;
    }
    fCString big;
    EXPECT_EQ(big.FromFloat(-3.4e38f, 1000), kNoErr);
    // Sign, 39 integer digits, point and 150 decimals: the requested 1000 is cut to 150, which
    // still covers the 149 decimals of the smallest float.
    EXPECT_EQ(big.length, 1 + 39 + 1 + 150);
}

TEST_P(fCStringNumbers, PointsAndRectanglesReadCommaSeparatedFields)
{
    // Too few fields give the default value, not a partly filled one, and extra fields are
    // ignored. An empty field counts as 0, so ",5" is a point, but "1,,3" has three fields where a
    // rectangle needs four. Integer fields read hex and stop at a decimal point.
    EXPECT_EQ(fCString(u"1, 2.5 ,3,4").ToRRect(), fCRRect(1, 2.5f, 3, 4));
    EXPECT_EQ(fCString(u"1,2,3").ToRRect(), fCRRect());
    EXPECT_EQ(fCString(u"1,2,3,4,5").ToRRect(), fCRRect(1, 2, 3, 4));
    EXPECT_EQ(fCString(u" -0.5 ,\t1e2").ToRPoint(), fCRPoint(-0.5f, 100));
    EXPECT_EQ(fCString(u"7").ToRPoint(), fCRPoint());
    EXPECT_EQ(fCString(u" 10 , -20 ").ToPoint(), fCPoint(10, -20));
    EXPECT_EQ(fCString(u"0x10,5").ToPoint(), fCPoint(16, 5));
    EXPECT_EQ(fCString(u",5").ToPoint(), fCPoint(0, 5));
    EXPECT_EQ(fCString(u"1,2,3,4.9").ToRect(), fCRect(1, 2, 3, 4));
    EXPECT_EQ(fCString(u"1,,3").ToRect(), fCRect());
    EXPECT_EQ(fCString().ToRect(), fCRect());
    EXPECT_EQ(fCString(u"").ToPoint(), fCPoint());
}

// The C library in the "C" locale is the reference for "%g", "%.2f" and strtod.
TEST(fCStringNumbersReference, MatchesTheCLibraryOnRandomValues)
{
    // The fixed seed makes a failure repeatable.
    std::mt19937 random(7);
    std::uniform_int_distribution<uint32_t> bits;
    for (int i = 0; i < 20000; ++i) {
        uint32_t word = bits(random);
        float v;
        // Random bit patterns reach denormals, infinities and both zeros, which evenly spread
        // values would hardly hit.
        std::memcpy(&v, &word, sizeof v);
        // NaN differs from itself, so the round trip at the end could not hold for it.
        if (std::isnan(v))
            continue;
        char expected[512];
        std::snprintf(expected, sizeof expected, "%g", double(v));
        fCString s;
        s.FromFloat(v);
        ASSERT_EQ(Narrow(s), expected);
        std::snprintf(expected, sizeof expected, "%.2f", double(v));
        s.FromFloat(v, 2);
        ASSERT_EQ(Narrow(s), expected);
        // Reading back the nine significant digits of a float gives the float again.
        std::snprintf(expected, sizeof expected, "%.9g", double(v));
        fCString text(expected);
        ASSERT_EQ(text.ToFloat(), float(std::strtod(expected, nullptr))) << expected;
        ASSERT_EQ(text.ToFloat(), v) << expected;
    }
}
