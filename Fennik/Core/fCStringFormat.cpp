// fCString::Format: printf-style formatting over a captured argument list.
//
// A conversion is  %[n$][flags][width][.precision][length]type  with
//   n$         the n-th argument (from 1) instead of the next one in turn;
//   flags      '-' left-justify, '+' and ' ' sign of positive numbers, '0' pad numbers
//              with zeros, '#' "0x"/"0X" before hexadecimal and a leading 0 for octal;
//   width, precision   digits, or '*' for the next argument in turn (an integer);
//   length     h hh l ll q L j z t: accepted and ignored, the argument's own type counts,
//              so "%d" and "%ld" both take a 32-bit value;
//   type       d i (signed) u o x X (unsigned) f F e E g G a A (floating point) c C
//              (one unit) s S @ (text) p (pointer) %% (a percent sign).
// Numbers are written by our own code and std::to_chars, never by the C library, so
// the C locale does not change them.
//
// What cannot go wrong: an argument that is missing, or a '*' whose argument is
// missing or not an integer, leaves the conversion's own text in the result ("%d"),
// as does a type the formatter does not know (among them "%n", which writes nothing
// anywhere). Extra arguments are ignored. An argument of another kind than the type
// asks for is converted between numbers (a float for "%d" is rounded half away from
// zero, an integer for "%f" is widened) and otherwise written as its own kind (text
// for "%d" is written as text, a number for "%s" as "%d" or "%g" would write it).
// Widths and precisions above kMaxField are cut to it.

#include <charconv>
#include <cmath>
#include <cstring>

#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fMacRoman.h"
#include "Fennik/Core/fMemory.h"

namespace {

constexpr int32_t kMaxField = 4096;
constexpr int32_t kMaxFloatPrecision = 1100;
constexpr int32_t kMaxOutput = INT32_MAX - 32;

// The formatted text, on the stack while it is short, then in a heap block that
// doubles as it grows.
class Output
{
public:
    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output()
    {
        if (mData != mLocal)
            fFree(mData);
    }

    bool Failed() const { return mFailed; }
    const char16_t* Data() const { return mData; }
    int32_t Length() const { return mLength; }

    void Put(char16_t u)
    {
        if (mLength < mCapacity || Grow(1))
            mData[mLength++] = u;
    }

    void Put(const char16_t* units, int32_t n)
    {
        if (n <= 0 || (mCapacity - mLength < n && !Grow(n)))
            return;
        std::memcpy(mData + mLength, units, size_t(n) * sizeof(char16_t));
        mLength += n;
    }

    // ASCII characters, one unit each.
    void PutAscii(const char* bytes, int32_t n)
    {
        if (n <= 0 || (mCapacity - mLength < n && !Grow(n)))
            return;
        for (int32_t i = 0; i < n; ++i)
            mData[mLength + i] = char16_t(uint8_t(bytes[i]));
        mLength += n;
    }

    void Repeat(char16_t u, int32_t n)
    {
        if (n <= 0 || (mCapacity - mLength < n && !Grow(n)))
            return;
        for (int32_t i = 0; i < n; ++i)
            mData[mLength + i] = u;
        mLength += n;
    }

private:
    bool Grow(int32_t extra)
    {
        if (mFailed)
            return false;
        int64_t needed = int64_t(mLength) + extra;
        int64_t capacity = int64_t(mCapacity) * 2;
        if (capacity < needed)
            capacity = needed;
        if (capacity > kMaxOutput)
            capacity = kMaxOutput;
        if (needed > capacity) {
            mFailed = true;
            return false;
        }
        void* block = fReallocate(mData == mLocal ? nullptr : mData, size_t(capacity) * sizeof(char16_t));
        if (!block) {
            mFailed = true;
            return false;
        }
        if (mData == mLocal)
            std::memcpy(block, mLocal, size_t(mLength) * sizeof(char16_t));
        mData = static_cast<char16_t*>(block);
        mCapacity = int32_t(capacity);
        return true;
    }

    char16_t mLocal[256];
    char16_t* mData = mLocal;
    int32_t mLength = 0;
    int32_t mCapacity = 256;
    bool mFailed = false;
};

struct Conversion
{
    bool left = false;
    bool plus = false;
    bool space = false;
    bool zero = false;
    bool alt = false;
    int32_t width = 0;
    int32_t precision = -1; // -1: not given
    char16_t type = 0;
};

bool IsDigit(char16_t u)
{
    return u >= u'0' && u <= u'9';
}

// Reads a run of digits, saturating far above any field size.
int32_t ReadNumber(const char16_t*& p, const char16_t* end)
{
    int32_t value = 0;
    for (; p < end && IsDigit(*p); ++p)
        value = value > 100000000 ? value : value * 10 + (*p - u'0');
    return value;
}

bool IsIntegerKind(const fFormatArg& a)
{
    return a.kind == fFormatArg::kSigned || a.kind == fFormatArg::kUnsigned || a.kind == fFormatArg::kUnit;
}

bool IsNumberKind(const fFormatArg& a)
{
    return IsIntegerKind(a) || a.kind == fFormatArg::kFloat;
}

// Pads `body` (already written to a scratch area) into the output by the width and the
// '-' flag; `zeroAfter` units of sign or prefix stay in front of zero padding.
void PutField(Output& out, const Conversion& conv, const char16_t* body, int32_t n, bool zeroPad,
              int32_t zeroAfter)
{
    int32_t pad = conv.width - n;
    if (pad <= 0) {
        out.Put(body, n);
    } else if (conv.left) {
        out.Put(body, n);
        out.Repeat(u' ', pad);
    } else if (zeroPad) {
        out.Put(body, zeroAfter);
        out.Repeat(u'0', pad);
        out.Put(body + zeroAfter, n - zeroAfter);
    } else {
        out.Repeat(u' ', pad);
        out.Put(body, n);
    }
}

void PutInteger(Output& out, const Conversion& conv, bool negative, uint64_t magnitude, bool isSigned)
{
    char16_t type = conv.type;
    unsigned base = (type == u'x' || type == u'X' || type == u'p') ? 16 : (type == u'o' ? 8 : 10);
    const char* digitChars = type == u'X' ? "0123456789ABCDEF" : "0123456789abcdef";

    char16_t digits[24];
    int32_t nDigits = 0;
    for (uint64_t v = magnitude; v != 0; v /= base)
        digits[nDigits++] = char16_t(digitChars[v % base]);

    char16_t prefix[3];
    int32_t nPrefix = 0;
    if (negative)
        prefix[nPrefix++] = u'-';
    else if (isSigned && conv.plus)
        prefix[nPrefix++] = u'+';
    else if (isSigned && conv.space)
        prefix[nPrefix++] = u' ';
    if ((conv.alt && magnitude != 0 && (type == u'x' || type == u'X')) || type == u'p') {
        prefix[nPrefix++] = u'0';
        prefix[nPrefix++] = type == u'X' ? u'X' : u'x';
    }

    // Minimum digits: the precision (a zero value with precision 0 has none), one
    // otherwise; '#' with octal makes the first digit a 0.
    int32_t minDigits = conv.precision >= 0 ? conv.precision : 1;
    if (conv.alt && type == u'o' && nDigits >= minDigits)
        minDigits = nDigits + 1;
    int32_t leadingZeros = minDigits > nDigits ? minDigits - nDigits : 0;

    char16_t body[3 + kMaxField + 24];
    int32_t n = 0;
    for (int32_t i = 0; i < nPrefix; ++i)
        body[n++] = prefix[i];
    for (int32_t i = 0; i < leadingZeros; ++i)
        body[n++] = u'0';
    for (int32_t i = nDigits - 1; i >= 0; --i)
        body[n++] = digits[i];
    PutField(out, conv, body, n, conv.zero && !conv.left && conv.precision < 0, nPrefix);
}

// The value of a number argument for an integer conversion; a float is rounded half
// away from zero and held within 64 bits.
void IntegerValue(const fFormatArg& a, bool forUnsigned, bool& negative, uint64_t& magnitude)
{
    negative = false;
    if (a.kind == fFormatArg::kSigned) {
        if (a.i >= 0) {
            magnitude = uint64_t(a.i);
        } else if (forUnsigned) {
            // C shows a negative value as its two's complement of the argument's width.
            magnitude = a.bits > 32 ? uint64_t(a.i) : uint64_t(uint32_t(a.i));
        } else {
            negative = true;
            magnitude = uint64_t(0) - uint64_t(a.i);
        }
        return;
    }
    if (a.kind != fFormatArg::kFloat) {
        magnitude = a.u;
        return;
    }
    double v = a.f;
    if (std::isnan(v)) {
        magnitude = 0;
        return;
    }
    v = std::round(v);
    if (v >= 9223372036854775807.0) {
        magnitude = uint64_t(INT64_MAX);
    } else if (v <= -9223372036854775808.0) {
        negative = !forUnsigned;
        magnitude = uint64_t(1) << 63;
    } else {
        int64_t i = int64_t(v);
        if (i < 0 && !forUnsigned) {
            negative = true;
            magnitude = uint64_t(0) - uint64_t(i);
        } else {
            magnitude = uint64_t(i);
        }
    }
}

double FloatValue(const fFormatArg& a)
{
    switch (a.kind) {
    case fFormatArg::kSigned:
        return double(a.i);
    case fFormatArg::kFloat:
        return a.f;
    default:
        return double(a.u);
    }
}

void PutFloat(Output& out, const Conversion& conv, double v)
{
    char16_t type = conv.type;
    bool upper = type == u'F' || type == u'E' || type == u'G' || type == u'A';
    char lower = char(upper ? type + 32 : type);

    char text[kMaxFloatPrecision + 400];
    int32_t n = 0;
    bool negative = std::signbit(v) && !std::isnan(v);
    if (negative)
        text[n++] = '-';
    else if (conv.plus)
        text[n++] = '+';
    else if (conv.space)
        text[n++] = ' ';
    int32_t signLength = n;

    bool finite = std::isfinite(v);
    double magnitude = std::fabs(v);
    if (!finite) {
        const char* word = std::isnan(v) ? "nan" : "inf";
        std::memcpy(text + n, word, 3);
        n += 3;
    } else {
        int32_t precision = conv.precision < 0 ? 6 : conv.precision;
        if (precision > kMaxFloatPrecision)
            precision = kMaxFloatPrecision;
        std::to_chars_result r;
        char* first = text + n;
        char* last = text + sizeof(text);
        switch (lower) {
        case 'f':
            r = std::to_chars(first, last, magnitude, std::chars_format::fixed, precision);
            break;
        case 'e':
            r = std::to_chars(first, last, magnitude, std::chars_format::scientific, precision);
            break;
        case 'a':
            first[0] = '0';
            first[1] = 'x';
            signLength += 2;
            if (conv.precision < 0)
                r = std::to_chars(first + 2, last, magnitude, std::chars_format::hex);
            else
                r = std::to_chars(first + 2, last, magnitude, std::chars_format::hex, precision);
            break;
        default:
            r = std::to_chars(first, last, magnitude, std::chars_format::general,
                              precision == 0 ? 1 : precision);
            break;
        }
        if (r.ec != std::errc())
            return;
        n = int32_t(r.ptr - text);
    }

    char16_t body[sizeof(text)];
    for (int32_t i = 0; i < n; ++i) {
        char c = text[i];
        if (upper && c >= 'a' && c <= 'z')
            c = char(c - 32);
        body[i] = char16_t(uint8_t(c));
    }
    PutField(out, conv, body, n, finite && conv.zero && !conv.left, signLength);
}

// Text is cut to the precision and at a 0 unit, which a string cannot hold.
void PutText(Output& out, const Conversion& conv, const fFormatArg& a)
{
    int32_t limit = conv.precision >= 0 ? conv.precision : INT32_MAX;
    int32_t n = 0;
    if (a.kind == fFormatArg::kText) {
        while (n < a.count && n < limit && a.text[n] != 0)
            ++n;
    } else if (a.text8) {
        while (n < limit && a.text8[n] != 0)
            ++n;
    }
    int32_t pad = conv.width > n ? conv.width - n : 0;
    if (!conv.left)
        out.Repeat(u' ', pad);
    if (a.kind == fFormatArg::kText) {
        out.Put(a.text, n);
    } else {
        // 8-bit text is Mac OS Roman, as everywhere in the framework.
        for (int32_t i = 0; i < n; ++i)
            out.Put(MacRomanToUnicode(uint8_t(a.text8[i])));
    }
    if (conv.left)
        out.Repeat(u' ', pad);
}

void PutUnit(Output& out, const Conversion& conv, char16_t u)
{
    int32_t n = u ? 1 : 0;
    PutField(out, conv, &u, n, false, 0);
}

void PutArgument(Output& out, Conversion conv, const fFormatArg& a);

// Writes an argument whose kind does not suit the conversion as its own kind, keeping
// the flags, width and precision.
void PutAsOwnKind(Output& out, Conversion conv, const fFormatArg& a)
{
    switch (a.kind) {
    case fFormatArg::kSigned:
        conv.type = u'd';
        break;
    case fFormatArg::kUnsigned:
        conv.type = u'u';
        break;
    case fFormatArg::kFloat:
        conv.type = u'g';
        break;
    case fFormatArg::kUnit:
        conv.type = u'c';
        break;
    case fFormatArg::kPointer:
        conv.type = u'p';
        break;
    default:
        conv.type = u's';
        break;
    }
    PutArgument(out, conv, a);
}

void PutArgument(Output& out, Conversion conv, const fFormatArg& a)
{
    switch (conv.type) {
    case u'd':
    case u'i':
    case u'u':
    case u'o':
    case u'x':
    case u'X': {
        if (!IsNumberKind(a))
            return PutAsOwnKind(out, conv, a);
        bool isSigned = conv.type == u'd' || conv.type == u'i';
        bool negative;
        uint64_t magnitude;
        IntegerValue(a, !isSigned, negative, magnitude);
        return PutInteger(out, conv, negative, magnitude, isSigned);
    }
    case u'f':
    case u'F':
    case u'e':
    case u'E':
    case u'g':
    case u'G':
    case u'a':
    case u'A':
        if (!IsNumberKind(a))
            return PutAsOwnKind(out, conv, a);
        return PutFloat(out, conv, FloatValue(a));
    case u'c':
    case u'C':
        if (!IsIntegerKind(a))
            return PutAsOwnKind(out, conv, a);
        return PutUnit(out, conv, char16_t(a.kind == fFormatArg::kSigned ? uint64_t(a.i) : a.u));
    case u's':
    case u'S':
    case u'@':
        if (a.kind != fFormatArg::kText && a.kind != fFormatArg::kText8)
            return PutAsOwnKind(out, conv, a);
        return PutText(out, conv, a);
    case u'p':
        if (a.kind != fFormatArg::kPointer)
            return PutAsOwnKind(out, conv, a);
        conv.precision = -1;
        return PutInteger(out, conv, false, uint64_t(reinterpret_cast<uintptr_t>(a.pointer)), false);
    default:
        return;
    }
}

bool IsKnownType(char16_t u)
{
    switch (u) {
    case u'd':
    case u'i':
    case u'u':
    case u'o':
    case u'x':
    case u'X':
    case u'f':
    case u'F':
    case u'e':
    case u'E':
    case u'g':
    case u'G':
    case u'a':
    case u'A':
    case u'c':
    case u'C':
    case u's':
    case u'S':
    case u'@':
    case u'p':
        return true;
    default:
        return false;
    }
}

bool IsLengthModifier(char16_t u)
{
    return u == u'h' || u == u'l' || u == u'q' || u == u'L' || u == u'j' || u == u'z' || u == u't';
}

// The value of a '*' argument, or false when it is missing or not an integer.
bool StarValue(const fFormatArg* args, int32_t count, int32_t& next, int32_t& value)
{
    if (next >= count || !IsIntegerKind(args[next]))
        return false;
    const fFormatArg& a = args[next++];
    int64_t v = a.kind == fFormatArg::kSigned ? a.i : int64_t(a.u > uint64_t(INT64_MAX) ? INT64_MAX : a.u);
    value = int32_t(v < -kMaxField ? -kMaxField : (v > kMaxField ? kMaxField : v));
    return true;
}

} // namespace

error fCString::FormatList(const char16_t* format, const fFormatArg* args, int32_t count)
{
    if (!format)
        format = u"";
    const char16_t* p = format;
    const char16_t* end = format + TextLength(format);
    Output out;
    int32_t next = 0; // the next argument taken in turn

    while (p < end) {
        const char16_t* percent = p;
        while (percent < end && *percent != u'%')
            ++percent;
        out.Put(p, int32_t(percent - p));
        if (percent == end)
            break;
        const char16_t* start = percent;
        p = percent + 1;
        if (p < end && *p == u'%') {
            out.Put(u'%');
            ++p;
            continue;
        }

        Conversion conv;
        int32_t index = -1;
        bool ok = true;
        // An explicit argument number: digits followed by '$'.
        const char16_t* q = p;
        int32_t number = ReadNumber(q, end);
        if (q > p && q < end && *q == u'$' && number > 0) {
            index = number - 1;
            p = q + 1;
        }
        for (; p < end; ++p) {
            if (*p == u'-')
                conv.left = true;
            else if (*p == u'+')
                conv.plus = true;
            else if (*p == u' ')
                conv.space = true;
            else if (*p == u'0')
                conv.zero = true;
            else if (*p == u'#')
                conv.alt = true;
            else if (*p != u'\'')
                break;
        }
        if (p < end && *p == u'*') {
            ++p;
            int32_t width = 0;
            ok = StarValue(args, count, next, width);
            if (width < 0) {
                conv.left = true;
                width = -width;
            }
            conv.width = width;
        } else {
            conv.width = ReadNumber(p, end);
        }
        if (p < end && *p == u'.') {
            ++p;
            if (p < end && *p == u'*') {
                ++p;
                int32_t precision = 0;
                ok = StarValue(args, count, next, precision) && ok;
                conv.precision = precision < 0 ? -1 : precision;
            } else {
                conv.precision = ReadNumber(p, end);
            }
        }
        while (p < end && IsLengthModifier(*p))
            ++p;
        if (p == end || !IsKnownType(*p)) {
            // Not a conversion we know: its text stands as written.
            if (p < end)
                ++p;
            out.Put(start, int32_t(p - start));
            continue;
        }
        conv.type = *p++;
        if (conv.width > kMaxField)
            conv.width = kMaxField;
        if (conv.precision > kMaxField)
            conv.precision = kMaxField;
        if (index < 0)
            index = next++;
        if (!ok || index >= count) {
            out.Put(start, int32_t(p - start));
            continue;
        }
        PutArgument(out, conv, args[index]);
    }
    if (out.Failed())
        return kErrOutOfMemory;
    return Assign(out.Data(), out.Length());
}
