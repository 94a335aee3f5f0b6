// fCString: numbers. Parsing and formatting are our own (std::from_chars and
// std::to_chars), never the C library's locale-dependent routines: a German locale
// must not read "2.5" as 2.

#include <charconv>
#include <cmath>
#include <cstring>

#include "Fennik/Core/fCString.h"

namespace {

// The whitespace that trimming removes.
bool IsTrimSpace(char16_t c)
{
    return c == u'\t' || c == u' ' || c == u'\n' || c == u'\r';
}

// What the C library counts as space in the "C" locale.
bool IsCSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The lenient integer rule on the n units at p, in unsigned arithmetic of the
// result's width so that it wraps without undefined behaviour.
template <typename Unsigned>
Unsigned ParseLenient(const char16_t* p, int32_t n)
{
    int32_t b = 0, e = n;
    while (b < e && IsTrimSpace(p[b]))
        ++b;
    while (e > b && IsTrimSpace(p[e - 1]))
        --e;
    const char16_t* t = p + b;
    int32_t len = e - b;

    bool negative = false;
    int32_t start = 0;
    if (len > 0 && t[0] == u'-') {
        negative = true;
        start = 1;
    } else {
        for (int32_t k = 1; k < len; ++k) {
            if (t[k] == u'-') {
                negative = true;
                start = k + 1;
                break;
            }
        }
    }
    Unsigned base = 10;
    for (int32_t j = 0; j < len; ++j) {
        if (t[j] == u'x' || t[j] == u'X') {
            base = 16;
            start = j + 1;
            break;
        }
    }
    Unsigned value = 0;
    for (int32_t i = start; i < len; ++i) {
        char16_t c = t[i];
        // A hexadecimal text is read upper-cased: its "a".."f" count as "A".."F".
        if (base == 16 && c >= u'a' && c <= u'f')
            c = char16_t(c - 32);
        if (IsDigit(c))
            value = value * base + Unsigned(c - u'0');
        else if (c >= u'A' && c <= u'F')
            value = value * base + Unsigned(c - u'A' + 10);
        else
            break;
    }
    return negative ? Unsigned(0) - value : value;
}

// Whether a decimal or hexadecimal floating-point text that std::from_chars found out
// of range is too large (else too small).
bool TooLarge(const char* first, const char* last, bool hex)
{
    int64_t magnitude = 0;
    bool found = false, point = false;
    int64_t intDigits = 0, leadingFractionZeros = 0;
    const char* p = first;
    for (; p < last; ++p) {
        char c = *p;
        bool digit = (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
        if (c == '.') {
            point = true;
        } else if (digit) {
            if (!point) {
                if (found || c != '0')
                    ++intDigits, found = true;
            } else if (!found) {
                if (c == '0')
                    ++leadingFractionZeros;
                else
                    found = true;
            }
        } else {
            break;
        }
    }
    magnitude = intDigits > 0 ? intDigits : -leadingFractionZeros;
    if (hex)
        magnitude *= 4;
    int64_t exponent = 0;
    if (p < last && (*p == 'e' || *p == 'E' || *p == 'p' || *p == 'P')) {
        ++p;
        bool negative = p < last && *p == '-';
        if (p < last && (*p == '-' || *p == '+'))
            ++p;
        for (; p < last && *p >= '0' && *p <= '9'; ++p)
            if (exponent < 1000000000)
                exponent = exponent * 10 + (*p - '0');
        if (negative)
            exponent = -exponent;
    }
    return magnitude + exponent > 0;
}

// The C library's strtod syntax in the "C" locale, on ASCII text.
double ParseCDouble(const char* s, const char* end)
{
    while (s < end && IsCSpace(char16_t(uint8_t(*s))))
        ++s;
    bool negative = false;
    if (s < end && (*s == '+' || *s == '-')) {
        negative = *s == '-';
        ++s;
    }
    double v = 0;
    bool hex = end - s >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    const char* first = hex ? s + 2 : s;
    if (first < end && *first != '-' && *first != '+') {
        auto fmt = hex ? std::chars_format::hex : std::chars_format::general;
        auto r = std::from_chars(first, end, v, fmt);
        if (r.ec == std::errc::result_out_of_range)
            v = TooLarge(first, r.ptr, hex) ? HUGE_VAL : 0.0;
        else if (r.ec != std::errc())
            v = 0;
    }
    return negative ? -v : v;
}

// Checks IsNumber's rule on n units.
bool IsNumberUnits(const char16_t* p, int32_t n)
{
    if (n <= 0 || !(IsDigit(p[0]) || p[0] == u'-'))
        return false;
    for (int32_t i = 1; i < n; ++i)
        if (!IsDigit(p[i]))
            return false;
    return true;
}

// The float of n units by ToFloat's rule: the first 4,095 units, as their 8-bit form
// would read (a unit outside ASCII never belongs to a number).
float ParseFloatUnits(const char16_t* p, int32_t n)
{
    char buffer[4096];
    int32_t count = n < 4095 ? n : 4095;
    int32_t k = 0;
    for (; k < count; ++k) {
        char16_t c = p[k];
        buffer[k] = c < 0x80 ? char(c) : '?';
    }
    return float(ParseCDouble(buffer, buffer + k));
}

// Reads the first count fields of the text cut at ",", each through read; answers
// false, reading nothing, when the text has fewer fields.
template <typename Read>
bool ReadFields(const fCString& s, int32_t count, Read read)
{
    if (!s.data || s.length <= 0)
        return false;
    int32_t fields = 1;
    for (int32_t i = 0; i < s.length; ++i)
        fields += s.data[i] == u',';
    if (fields < count)
        return false;
    int32_t start = 0;
    for (int32_t f = 0; f < count; ++f) {
        int32_t end = start;
        while (end < s.length && s.data[end] != u',')
            ++end;
        read(f, s.data + start, end - start);
        start = end + 1;
    }
    return true;
}

error AppendAscii(fCString& s, const char* text, int32_t n)
{
    int32_t start = s.HasBuffer() ? s.length : 0;
    if (start > INT32_MAX - 1 - n)
        return kErrOutOfMemory;
    error err = s.Reserve(start + n + 1);
    if (err)
        return err;
    for (int32_t i = 0; i < n; ++i)
        s.data[start + i] = char16_t(uint8_t(text[i]));
    s.length = start + n;
    s.data[s.length] = 0;
    return kNoErr;
}

} // namespace

int32_t fCString::IsNumber() const
{
    return data && IsNumberUnits(data, length) ? 1 : 0;
}

int32_t fCString::IsDecimalNumber() const
{
    if (!data || length <= 0)
        return 0;
    int32_t dot = 0;
    while (dot < length && data[dot] != u'.')
        ++dot;
    if (dot == length)
        return IsNumber();
    bool before = dot == 0 || IsNumberUnits(data, dot);
    bool after = IsNumberUnits(data + dot + 1, length - dot - 1);
    return before && after ? 1 : 0;
}

int32_t fCString::ToLong() const
{
    if (!data)
        return 0;
    return int32_t(ParseLenient<uint32_t>(data, length));
}

int64_t fCString::ToInt64() const
{
    if (!data)
        return 0;
    return int64_t(ParseLenient<uint64_t>(data, length));
}

float fCString::ToFloat() const
{
    if (!data)
        return 0;
    return ParseFloatUnits(data, length);
}

fCString& fCString::SetInteger(const int32_t& n)
{
    char buffer[16];
    auto r = std::to_chars(buffer, buffer + sizeof buffer - 1, n);
    *r.ptr = 0;
    Assign(buffer);
    return *this;
}

fCString& fCString::AppendInteger(const int32_t& n)
{
    char buffer[16];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, n);
    AppendAscii(*this, buffer, int32_t(r.ptr - buffer));
    return *this;
}

fCString& fCString::FromFloat(const float& v)
{
    FromFloat(v, -1);
    return *this;
}

error fCString::FromFloat(float v, int32_t decimals)
{
    // Room for the 39 integer digits of the largest float, a sign, a point and
    // 150 decimals: more than a float ever needs, as its exact value has no more.
    constexpr int32_t kMaxDecimals = 150;
    char buffer[200];
    std::to_chars_result r;
    if (decimals < 0)
        r = std::to_chars(buffer, buffer + sizeof buffer - 1, double(v), std::chars_format::general, 6);
    else
        r = std::to_chars(buffer, buffer + sizeof buffer - 1, double(v), std::chars_format::fixed,
                          decimals < kMaxDecimals ? decimals : kMaxDecimals);
    *r.ptr = 0;
    return Assign(buffer);
}

fCRPoint fCString::ToRPoint() const
{
    float v[2] = {};
    ReadFields(*this, 2, [&](int32_t f, const char16_t* p, int32_t n) { v[f] = ParseFloatUnits(p, n); });
    return {v[0], v[1]};
}

fCRRect fCString::ToRRect() const
{
    float v[4] = {};
    ReadFields(*this, 4, [&](int32_t f, const char16_t* p, int32_t n) { v[f] = ParseFloatUnits(p, n); });
    return {v[0], v[1], v[2], v[3]};
}

fCPoint fCString::ToPoint() const
{
    int32_t v[2] = {};
    ReadFields(*this, 2, [&](int32_t f, const char16_t* p, int32_t n) {
        v[f] = int32_t(ParseLenient<uint32_t>(p, n));
    });
    return {v[0], v[1]};
}

fCRect fCString::ToRect() const
{
    int32_t v[4] = {};
    ReadFields(*this, 4, [&](int32_t f, const char16_t* p, int32_t n) {
        v[f] = int32_t(ParseLenient<uint32_t>(p, n));
    });
    return {v[0], v[1], v[2], v[3]};
}
