#include <cstring>
#include <utility>

#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fMacRoman.h"

namespace {

// The first unit equal to c in [p, end), or null. Reads four units a word and tests
// them together (a lane is zero after the XOR exactly where the unit matches); the
// hit inside a word is then found unit by unit, so byte order does not matter.
const char16_t* ScanUnit(const char16_t* p, const char16_t* end, char16_t c)
{
    constexpr uint64_t kOnes = 0x0001000100010001ull;
    constexpr uint64_t kHighs = 0x8000800080008000ull;
    const uint64_t pattern = kOnes * c;
    while (end - p >= 8) {
        uint64_t a, b;
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + 4, 8);
        a ^= pattern;
        b ^= pattern;
        if (((a - kOnes) & ~a & kHighs) | ((b - kOnes) & ~b & kHighs))
            break;
        p += 8;
    }
    for (; p < end; ++p) {
        if (*p == c)
            return p;
    }
    return nullptr;
}

// The index of the first occurrence of the m units of pattern in the n units of text at
// or after from, or -1. Callers pass m > 0.
int32_t FindUnits(const char16_t* text, int32_t n, int32_t from, const char16_t* pattern, int32_t m)
{
    if (from < 0 || m > n - from)
        return -1;
    const char16_t* p = text + from;
    const char16_t* lastStart = text + (n - m);
    const char16_t first = pattern[0];
    const char16_t last = pattern[m - 1];
    const size_t innerBytes = m > 2 ? size_t(m - 2) * sizeof(char16_t) : 0;
    while (p <= lastStart) {
        p = ScanUnit(p, lastStart + 1, first);
        if (!p)
            return -1;
        if (p[m - 1] == last && (innerBytes == 0 || std::memcmp(p + 1, pattern + 1, innerBytes) == 0))
            return int32_t(p - text);
        ++p;
    }
    return -1;
}

bool HasText(const fCString& s)
{
    return s.data && s.length > 0;
}

bool IsMember(char16_t u, const char16_t* set, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        if (set[i] == u)
            return true;
    }
    return false;
}

// Lower case for the comparison that ignores case: ASCII, Latin-1, Latin Extended-A,
// Greek and Cyrillic capitals, one unit for one unit.
char16_t FoldCase(char16_t u)
{
    if (u < 0x80)
        return (u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u;
    if (u >= 0xC0 && u <= 0xDE && u != 0xD7)
        return char16_t(u + 32);
    if (u >= 0x100 && u <= 0x17F) {
        if (u == 0x130)
            return u'i';
        if (u == 0x178)
            return 0xFF;
        bool oddCapitals = (u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E);
        bool evenCapitals = (u <= 0x137) || (u >= 0x14A && u <= 0x177);
        if ((oddCapitals && (u & 1)) || (evenCapitals && !(u & 1) && u != 0x138))
            return char16_t(u + 1);
        return u;
    }
    if (u >= 0x386 && u <= 0x3AB) {
        if (u >= 0x391 && u != 0x3A2)
            return char16_t(u + 32);
        if (u == 0x386)
            return 0x3AC;
        if (u >= 0x388 && u <= 0x38A)
            return char16_t(u + 37);
        if (u == 0x38C)
            return 0x3CC;
        if (u == 0x38E || u == 0x38F)
            return char16_t(u + 63);
        return u;
    }
    if (u >= 0x400 && u <= 0x42F)
        return char16_t(u < 0x410 ? u + 80 : u + 32);
    if (u >= 0xFF21 && u <= 0xFF3A)
        return char16_t(u + 32);
    return u;
}

// Appends one field to the array; a field that cannot be added is dropped.
void AddField(fCArray<fCString>& fields, const char16_t* units, int32_t n)
{
    int32_t index = fields.count;
    if (fields.SetSize(index + 1, -1))
        return;
    if (fields[index].Assign(units, n))
        fields.RemoveAt(index, 1);
}

bool IsInsideArray(const fCArray<fCString>& fields, const fCString* s)
{
    return fields.data && s >= fields.data && s < fields.data + fields.count;
}

} // namespace

bool operator==(const fCString& a, const fCString& b)
{
    return a.length == b.length &&
           (a.length == 0 || std::memcmp(a.data, b.data, size_t(a.length) * sizeof(char16_t)) == 0);
}

bool operator==(const fCString& a, const char16_t* b)
{
    int32_t n = fCString::TextLength(b);
    return a.length == n && (n == 0 || std::memcmp(a.data, b, size_t(n) * sizeof(char16_t)) == 0);
}

int32_t fCString::CompareNoCase(const fCString& other) const
{
    if (!data || !other.data)
        return 0;
    // Both texts end in a 0 unit, which differs from every other unit after folding.
    for (int32_t i = 0;; ++i) {
        int32_t a = int16_t(FoldCase(data[i]));
        int32_t b = int16_t(FoldCase(other.data[i]));
        if (a != b || a == 0)
            return a - b;
    }
}

int32_t fCString::Find(int32_t from, const fCString& sub) const
{
    if (!HasText(*this) || !HasText(sub) || from < 0 || from >= length)
        return -1;
    return FindUnits(data, length, from, sub.data, sub.length);
}

int32_t fCString::FindLast(const fCString& sub) const
{
    if (!HasText(*this) || !HasText(sub) || sub.length > length)
        return -1;
    const char16_t first = sub.data[0];
    const size_t restBytes = size_t(sub.length - 1) * sizeof(char16_t);
    for (int32_t q = length - sub.length; q >= 0; --q) {
        if (data[q] == first && std::memcmp(data + q + 1, sub.data + 1, restBytes) == 0)
            return q;
    }
    return -1;
}

int32_t fCString::FindLastOneOf(const fCString& set) const
{
    if (!data || !HasText(set))
        return -1;
    for (int32_t i = length - 1; i >= 0; --i) {
        if (IsMember(data[i], set.data, set.length))
            return i;
    }
    return -1;
}

int32_t fCString::Split(fCArray<fCString>& fields, char16_t sep) const
{
    if (!HasText(*this))
        return 0;
    if (IsInsideArray(fields, this)) {
        // Growing the array would move this string: split a copy.
        fCString copy(*this);
        return copy.Split(fields, sep);
    }
    const char16_t* end = data + length;
    const char16_t* start = data;
    for (;;) {
        const char16_t* hit = ScanUnit(start, end, sep);
        AddField(fields, start, int32_t((hit ? hit : end) - start));
        if (!hit)
            break;
        start = hit + 1;
    }
    return fields.count;
}

int32_t fCString::Split(fCArray<fCString>& fields, const fCString& seps) const
{
    if (!HasText(*this))
        return 0;
    if (!HasText(seps)) {
        AddField(fields, data, length);
        return fields.count;
    }
    if (seps.length == 1)
        return Split(fields, seps.data[0]);
    if (IsInsideArray(fields, this) || IsInsideArray(fields, &seps)) {
        fCString copy(*this);
        fCString setCopy(seps);
        return copy.Split(fields, setCopy);
    }
    int32_t start = 0;
    for (int32_t i = 0; i < length; ++i) {
        if (IsMember(data[i], seps.data, seps.length)) {
            AddField(fields, data + start, i - start);
            start = i + 1;
        }
    }
    AddField(fields, data + start, length - start);
    return fields.count;
}

int32_t fCString::SplitAt(fCString& before, fCString& after, const fCString& sep, int32_t dropLast)
{
    if (!HasText(*this))
        return 1;
    int32_t p = HasText(sep) ? FindUnits(data, length, 0, sep.data, sep.length) : -1;
    if (p < 0) {
        // The empty text for after is made first (emptying a buffer cannot fail), and
        // before is assigned before after, so that after may be this string.
        fCString empty;
        if (!after.data && empty.Assign(u""))
            return kErrOutOfMemory;
        if (before.Assign(*this))
            return kErrOutOfMemory;
        if (empty.data)
            after = std::move(empty);
        else
            after.Assign(u"");
        return 2;
    }
    int32_t afterStart = p + sep.length;
    int32_t n = length - afterStart - (dropLast ? 1 : 0);
    if (n < 0)
        n = 0;
    // Both parts are made before either output changes, so either output may be this
    // string, and memory running out changes nothing.
    fCString head, tail;
    if (head.Assign(data, p) || tail.Assign(data + afterStart, n))
        return kErrOutOfMemory;
    before = std::move(head);
    after = std::move(tail);
    return 0;
}

int32_t fCString::Replace(const fCString& find, const fCString& with)
{
    if (!HasText(*this) || !HasText(find))
        return 0;
    if (&find == this || &with == this) {
        fCString findCopy(find), withCopy(with);
        if (!findCopy.data || !withCopy.data)
            return 0;
        return Replace(findCopy, withCopy);
    }
    const int32_t m = find.length;
    const int32_t w = with.data ? with.length : 0;
    // Occurrences never overlap: the search goes on after each one, which is also after
    // its replacement, so the replacement text is never searched.
    int32_t count = 0;
    for (int32_t p = FindUnits(data, length, 0, find.data, m); p >= 0;
         p = FindUnits(data, length, p + m, find.data, m))
        ++count;
    if (count == 0)
        return 0;
    int64_t newLength = int64_t(length) + int64_t(count) * (w - m);
    if (newLength > INT32_MAX - 32)
        return 0;

    if (w <= m) {
        // The text does not grow: rebuild it in place, writing never ahead of reading.
        char16_t* out = data;
        int32_t read = 0;
        for (int32_t p = FindUnits(data, length, 0, find.data, m); p >= 0;
             p = FindUnits(data, length, read, find.data, m)) {
            std::memmove(out, data + read, size_t(p - read) * sizeof(char16_t));
            out += p - read;
            if (w > 0)
                std::memcpy(out, with.data, size_t(w) * sizeof(char16_t));
            out += w;
            read = p + m;
        }
        std::memmove(out, data + read, size_t(length - read) * sizeof(char16_t));
        out += length - read;
        *out = 0;
        length = int32_t(newLength);
        return count;
    }

    // The text grows: build it in a new buffer, so memory running out changes nothing.
    fCString result;
    if (result.Reserve(int32_t(newLength) + 1))
        return 0;
    char16_t* out = result.data;
    int32_t read = 0;
    for (int32_t p = FindUnits(data, length, 0, find.data, m); p >= 0;
         p = FindUnits(data, length, read, find.data, m)) {
        std::memcpy(out, data + read, size_t(p - read) * sizeof(char16_t));
        out += p - read;
        std::memcpy(out, with.data, size_t(w) * sizeof(char16_t));
        out += w;
        read = p + m;
    }
    std::memcpy(out, data + read, size_t(length - read) * sizeof(char16_t));
    out += length - read;
    *out = 0;
    result.length = int32_t(newLength);
    *this = std::move(result);
    return count;
}

namespace {

bool SameAsMacRoman(const char16_t* units, int32_t n, const char* text)
{
    for (int32_t i = 0; i < n; ++i) {
        if (text[i] == 0 || MacRomanToUnicode(uint8_t(text[i])) != units[i])
            return false;
    }
    return text[n] == 0;
}

} // namespace

int32_t fCString::Compare(const char* text) const
{
    if (!data || !text)
        return 0;
    return SameAsMacRoman(data, length, text) ? 0 : 1;
}

int32_t fCString::Equals(const char* text) const
{
    if (!data || !text)
        return 0;
    return SameAsMacRoman(data, length, text) ? 1 : 0;
}
