/*
 * Stores and edits UTF-16 text in a growable heap buffer owned by the string. New text enters
 * mainly through Assign, Fill and Splice, which call Reserve and touch the text, terminator and
 * length only once it has succeeded, so a failed allocation leaves the old text in place.
 * Deleting, trimming and the Keep operations shorten the text inside its buffer without
 * allocating, while the copying forms build a new string and leave the source alone. An empty
 * string may or may not own a buffer, which is why so many routines test data before using it.
 */
#include "Fennik/Core/fCString.h"

#include <algorithm>
#include <cstring>

#include "Fennik/Core/fMemory.h"

int32_t fCString::TextLength(const char16_t* text)
{
    if (!text)
        return 0;
    const char16_t* p = text;
    while (*p)
        ++p;
    return int32_t(p - text);
}

fCString::fCString(const char16_t* text)
{
    // The error cannot be returned from here: when memory runs out, the new string is left without
    // a buffer.
    Assign(text);
}

fCString::fCString(const fCString& other)
{
    Assign(other);
}

fCString::fCString(fCString&& other) noexcept
    : data(other.data), capacity(other.capacity), length(other.length)
{
    // The source must let go of the block, or both destructors would free it.
    other.data = nullptr;
    other.capacity = other.length = 0;
}

fCString& fCString::operator=(fCString&& other) noexcept
{
    // Without this test, a string moved onto itself would free its own text.
    if (this != &other) {
        Empty();
        data = other.data;
        capacity = other.capacity;
        length = other.length;
        other.data = nullptr;
        other.capacity = other.length = 0;
    }
    return *this;
}

void fCString::Empty()
{
    if (data) {
        fFree(data);
        data = nullptr;
        capacity = length = 0;
    }
}

error fCString::Reserve(int32_t n)
{
    // A request of 0 or less succeeds here without making a buffer, so callers about to write
    // through data ask for at least 1 unit.
    if (capacity >= n)
        return kNoErr;
    // The upper limit keeps the n + 15 in CapacityFor within 32 bits.
    if (n < 1 || n > INT32_MAX - 16)
        return kErrOutOfMemory;
    // A buffer that grows takes at least half as much again, so that text built a unit
    // at a time costs a logarithmic number of moves, not one per 16 units.
    int64_t wanted = n;
    // A full 64-unit buffer asked for 65 units takes 96; asked for 200 it takes 208. The growth is
    // computed in 64 bits because one and a half times a large capacity can pass INT32_MAX.
    if (data)
        wanted =
            std::max<int64_t>(wanted, std::min<int64_t>(int64_t(capacity) + capacity / 2, INT32_MAX - 16));
    const int32_t newCapacity = CapacityFor(int32_t(wanted));
    // The result is tested before data is replaced, so a failure leaves the pointer and capacity
    // as they were.
    void* block = fReallocate(data, size_t(newCapacity) * sizeof(char16_t));
    if (!block)
        return kErrOutOfMemory;
    data = static_cast<char16_t*>(block);
    capacity = newCapacity;
    return kNoErr;
}

error fCString::SetBufferSize(int32_t n)
{
    // Even a request of 0 gets a unit for the terminator, so length cannot become negative.
    if (n < 1)
        n = 1;
    error err = Reserve(n);
    if (err)
        return err;
    length = n - 1;
    return kNoErr;
}

error fCString::Assign(const char16_t* text)
{
    if (!text)
        text = u"";
    int32_t n = TextLength(text);
    // The text may be a suffix of our own buffer: remember where it sits before the
    // buffer can move.
    bool inside = data && text >= data && text < data + capacity;
    ptrdiff_t offset = inside ? text - data : 0;
    error err = Reserve(n + 1);
    if (err)
        return err;
    if (inside)
        text = data + offset;
    // Source and destination may overlap: assigning data + 2 of "hello" slides "llo" to the front.
    // The terminator has to wait until after the move, since data[3] still holds a source unit
    // before it.
    std::memmove(data, text, size_t(n) * sizeof(char16_t));
    data[n] = 0;
    length = n;
    return kNoErr;
}

error fCString::Assign(const fCString& other)
{
    if (&other == this) {
        // Assigning a string to itself gives a string without a buffer one.
        return data ? kNoErr : Assign(u"");
    }
    // This copies up to the first 0 unit, not by other.length. A source without a buffer passes
    // null, which is taken as the empty text and still gives this string a buffer.
    return Assign(other.data);
}

// ---- editing, pieces, trimming, characters ------------------------------------------

namespace {

// The most text units a string holds, leaving room for the terminator and the rounding
// of the capacity rule without overflowing a 32-bit count.
constexpr int32_t kMaxUnits = INT32_MAX - 32;

bool IsInsideBuffer(const fCString& s, const char16_t* p)
{
    // The range runs to the capacity, not the length, so a pointer to the terminator also counts
    // as inside.
    return s.data && p >= s.data && p < s.data + s.capacity;
}

// Replaces the `removed` units at index by n units. index and removed lie within the
// text; the units may lie in the string's own buffer.
error Splice(fCString& s, int32_t index, int32_t removed, const char16_t* units, int32_t n)
{
    // The strict comparison keeps a unit for the terminator: with capacity 16 and length 10, 5
    // units fit here but 6 do not. A string without a buffer has capacity 0 and always fails the
    // test.
    if (index == s.length && removed == 0 && s.capacity - s.length > n && !IsInsideBuffer(s, units)) {
        // Appending within the buffer.
        std::memcpy(s.data + s.length, units, size_t(n) * sizeof(char16_t));
        s.length += n;
        s.data[s.length] = 0;
        return kNoErr;
    }
    // Summed in 64 bits so that two long texts cannot wrap round before the limit is tested.
    int64_t newLength = int64_t(s.length) - removed + n;
    if (newLength > kMaxUnits)
        return kErrOutOfMemory;
    if (n > 0 && IsInsideBuffer(s, units)) {
        if (index == s.length && removed == 0) {
            // Appending a piece of itself: the source lies before the destination, so it
            // only has to be found again after the buffer may have moved.
            ptrdiff_t offset = units - s.data;
            error err = s.Reserve(int32_t(newLength) + 1);
            if (err)
                return err;
            std::memcpy(s.data + s.length, s.data + offset, size_t(n) * sizeof(char16_t));
            s.length = int32_t(newLength);
            s.data[s.length] = 0;
            return kNoErr;
        }
        // Otherwise the move below would overwrite the source: copy it aside first.
        fCString aside;
        error err = aside.Assign(units, n);
        if (err)
            return err;
        // This recurses only once, because the units now lie in another string's buffer.
        return Splice(s, index, removed, aside.data, n);
    }
    bool hadBuffer = s.data != nullptr;
    error err = s.Reserve(int32_t(newLength) + 1);
    if (err)
        return err;
    // The move below carries the old terminator along, so a new buffer needs one at index 0 first.
    if (!hadBuffer)
        s.data[0] = 0;
    // Replacing 3 units at index 2 of "abcdef" by one unit moves 2 units, the "f" and the
    // terminator, from index 5 to index 3. The new unit then goes to index 2 and the length
    // becomes 4.
    char16_t* d = s.data;
    // The tail moves with its terminator.
    std::memmove(d + index + n, d + index + removed,
                 size_t(s.length - index - removed + 1) * sizeof(char16_t));
    if (n > 0)
        std::memcpy(d + index, units, size_t(n) * sizeof(char16_t));
    s.length = int32_t(newLength);
    return kNoErr;
}

// The string becomes its own n units from start; never allocates.
void KeepUnits(fCString& s, int32_t start, int32_t n)
{
    // The caller guarantees a buffer and that start + n stays within the text. The ranges may
    // overlap, hence memmove.
    if (start > 0 && n > 0)
        std::memmove(s.data, s.data + start, size_t(n) * sizeof(char16_t));
    s.data[n] = 0;
    s.length = n;
}

// A new string holding n units of s from start; a string without a buffer gives an
// empty string with one, and a string without a buffer when memory runs out.
fCString Piece(const fCString& s, int32_t start, int32_t n)
{
    fCString piece;
    piece.Assign(s.data ? s.data + start : u"", s.data ? n : 0);
    return piece;
}

fCString Joined(const char16_t* a, int32_t na, const char16_t* b, int32_t nb)
{
    fCString joined;
    // Two empty texts still reserve 1 unit and so give a string with a buffer. On failure the
    // result has none and holds neither part.
    if (int64_t(na) + nb > kMaxUnits || joined.Reserve(na + nb + 1))
        return joined;
    if (na > 0)
        std::memcpy(joined.data, a, size_t(na) * sizeof(char16_t));
    if (nb > 0)
        std::memcpy(joined.data + na, b, size_t(nb) * sizeof(char16_t));
    joined.length = na + nb;
    joined.data[joined.length] = 0;
    return joined;
}

int32_t Clamp(int32_t v, int32_t low, int32_t high)
{
    return v < low ? low : (v > high ? high : v);
}

bool IsMember(char16_t u, const char16_t* set, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        if (set[i] == u)
            return true;
    }
    return false;
}

// The range [begin, end) of s left after trimming the members of set from the chosen ends.
void TrimmedRange(const fCString& s, const char16_t* set, int32_t n, bool left, bool right, int32_t& begin,
                  int32_t& end)
{
    begin = 0;
    end = s.length;
    if (!s.data || n <= 0)
        return;
    if (left) {
        while (begin < end && IsMember(s.data[begin], set, n))
            ++begin;
    }
    // The right end stops at begin, so a text made up wholly of set members ends as an empty
    // range, not a negative one.
    if (right) {
        while (end > begin && IsMember(s.data[end - 1], set, n))
            --end;
    }
}

void TrimInPlace(fCString& s, const char16_t* set, int32_t n, bool left, bool right)
{
    if (!s.data || s.length == 0)
        return;
    int32_t begin, end;
    // The whole range is found before any unit moves, so the set may be the string itself.
    // Trimming spaces from "  ab " gives begin 2 and end 4, and the 2 units from index 2 are kept.
    TrimmedRange(s, set, n, left, right, begin, end);
    if (begin != 0 || end != s.length)
        KeepUnits(s, begin, end - begin);
}

fCString TrimmedCopy(const fCString& s, const char16_t* set, int32_t n, bool left, bool right)
{
    int32_t begin, end;
    TrimmedRange(s, set, n, left, right, begin, end);
    return Piece(s, begin, end - begin);
}

int32_t SetLength(const fCString& set)
{
    return set.data ? set.length : 0;
}

bool IsAsciiLetter(char16_t u)
{
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool IsAsciiDigit(char16_t u)
{
    return u >= u'0' && u <= u'9';
}

// The letters (and digits when asked) of s, letters in upper case: one pass counts, a
// second copies into a buffer of exactly that size.
fCString UpperFilterCopy(const fCString& s, bool digits)
{
    // From "a-1b" this keeps 2 units, giving "AB", or 3 with digits, giving "A1B".
    int32_t kept = 0;
    for (int32_t i = 0; i < s.length; ++i) {
        char16_t u = s.data[i];
        kept += IsAsciiLetter(u) || (digits && IsAsciiDigit(u));
    }
    fCString result;
    if (result.SetBufferSize(kept + 1))
        return result;
    char16_t* out = result.data;
    for (int32_t i = 0; i < s.length; ++i) {
        char16_t u = s.data[i];
        // Among ASCII letters, those from 'a' up are the lower-case ones, 32 above their capitals:
        // 'q' is 113 and 'Q' is 81.
        if (IsAsciiLetter(u))
            *out++ = u >= u'a' ? char16_t(u - 32) : u;
        else if (digits && IsAsciiDigit(u))
            *out++ = u;
    }
    *out = 0;
    return result;
}

void UpperFilterInPlace(fCString& s, bool digits)
{
    if (!s.data) {
        s.Assign(u"");
        return;
    }
    // The write position never passes the read position, so no unit is overwritten before it has
    // been examined.
    char16_t* out = s.data;
    for (int32_t i = 0; i < s.length; ++i) {
        char16_t u = s.data[i];
        if (IsAsciiLetter(u))
            *out++ = u >= u'a' ? char16_t(u - 32) : u;
        else if (digits && IsAsciiDigit(u))
            *out++ = u;
    }
    *out = 0;
    s.length = int32_t(out - s.data);
}

} // namespace

fCString::fCString(char16_t c, int32_t n)
{
    Fill(c, n);
}

error fCString::Fill(char16_t c, int32_t n)
{
    // The character 0 or a negative count empties the text rather than leaving it alone.
    if (n < 0 || c == 0)
        n = 0;
    if (n > kMaxUnits)
        return kErrOutOfMemory;
    error err = Reserve(n + 1);
    if (err)
        return err;
    std::fill_n(data, n, c);
    data[n] = 0;
    length = n;
    return kNoErr;
}

error fCString::Assign(const char16_t* units, int32_t n)
{
    // Exactly n units are copied, with no search for a terminator; null units give the empty text
    // whatever n says.
    if (!units || n < 0)
        n = 0;
    if (n > kMaxUnits)
        return kErrOutOfMemory;
    // The units may be a piece of our own buffer: find them again once it may have moved.
    bool inside = IsInsideBuffer(*this, units);
    ptrdiff_t offset = inside ? units - data : 0;
    error err = Reserve(n + 1);
    if (err)
        return err;
    if (inside)
        units = data + offset;
    if (n > 0)
        std::memmove(data, units, size_t(n) * sizeof(char16_t));
    data[n] = 0;
    length = n;
    return kNoErr;
}

error fCString::Append(const fCString& other)
{
    // Assigning here gives this string a buffer even when the other is empty.
    if (!data)
        return Assign(other);
    if (other.length == 0)
        return kNoErr;
    // The other string may be this one; Splice finds the source again if the buffer moves.
    return Splice(*this, length, 0, other.data, other.length);
}

error fCString::AppendText(const char16_t* text)
{
    // Null leaves a string without a buffer as it is, whereas an empty text gives it one.
    if (!text)
        return kNoErr;
    if (!data)
        return Assign(text);
    return AppendUnits(text, TextLength(text));
}

error fCString::AppendUnits(const char16_t* units, int32_t n)
{
    if (!units || n < 0)
        n = 0;
    if (!data)
        return Assign(units, n);
    if (n == 0)
        return kNoErr;
    return Splice(*this, length, 0, units, n);
}

fCString fCString::Concatenate(const fCString& a, const fCString& b)
{
    return Joined(a.data, a.length, b.data, b.length);
}

fCString operator+(const char16_t* text, const fCString& s)
{
    return Joined(text, fCString::TextLength(text), s.data, s.length);
}

fCString operator+(const fCString& a, const fCString& b)
{
    return fCString::Concatenate(a, b);
}

fCString operator+(const fCString& a, const char16_t* text)
{
    return Joined(a.data, a.length, text, fCString::TextLength(text));
}

error fCString::AppendUnit(char16_t c)
{
    return c ? AppendUnits(&c, 1) : kNoErr;
}

fCString& fCString::operator+=(const fCString& other)
{
    // The error is dropped: when memory runs out the text is simply unchanged. Callers that need
    // to know use Append.
    Append(other);
    return *this;
}

fCString& fCString::operator+=(const char16_t* text)
{
    AppendText(text);
    return *this;
}

error fCString::Insert(char16_t c, int32_t index)
{
    if (c == 0)
        return kNoErr;
    if (!data)
        return Assign(&c, 1);
    // An index of -3 inserts at the front and one past the end appends.
    return Splice(*this, Clamp(index, 0, length), 0, &c, 1);
}

error fCString::Insert(const fCString& s, int32_t index)
{
    // Unlike Append, inserting an empty string does not create a buffer.
    if (s.length == 0)
        return kNoErr;
    if (!data)
        return Assign(s);
    return Splice(*this, Clamp(index, 0, length), 0, s.data, s.length);
}

void fCString::Delete(int32_t index, int32_t count)
{
    if (!data || length == 0 || index > length || count <= 0)
        return;
    if (index < 0)
        index = 0;
    // Comparing with length - index avoids the overflow that index + count could cause, and needs
    // the index already raised to 0. Delete(4, 10) on "abcdef" cuts count to 2, so only the
    // terminator moves.
    if (count > length - index)
        count = length - index;
    // The tail moves down with its terminator.
    std::memmove(data + index, data + index + count, size_t(length - index - count + 1) * sizeof(char16_t));
    length -= count;
}

void fCString::DeleteLeft(int32_t n)
{
    if (!data || n <= 0)
        return;
    // Removing everything keeps the buffer for later text.
    if (n >= length)
        KeepUnits(*this, 0, 0);
    else
        KeepUnits(*this, n, length - n);
}

fCString fCString::DeleteCopy(int32_t index, int32_t count) const
{
    fCString copy(*this);
    copy.Delete(index, count);
    return copy;
}

fCString fCString::DeleteLeftCopy(int32_t n) const
{
    fCString copy(*this);
    copy.DeleteLeft(n);
    return copy;
}

fCString fCString::Left(int32_t n) const
{
    if (n < 0 || n > length)
        n = length;
    return Piece(*this, 0, n);
}

fCString fCString::Right(int32_t n) const
{
    n = Clamp(n, 0, length);
    return Piece(*this, length - n, n);
}

fCString fCString::Mid(int32_t start, int32_t count) const
{
    start = Clamp(start, 0, length);
    // The start is clamped first, so length - start cannot be negative: Mid(3, 10) on "hello"
    // takes 2 units, "lo".
    count = Clamp(count, 0, length - start);
    return Piece(*this, start, count);
}

fCString fCString::SubString(int32_t first, int32_t last) const
{
    if (first < 0)
        first = 0;
    // The 64-bit sum lets a last of INT32_MAX mean the end of the text. For "hello" with 1 and 3,
    // end is 4 and the piece is "ell".
    int64_t end = int64_t(last) + 1 < length ? int64_t(last) + 1 : length;
    if (last < first || first >= end)
        return Piece(*this, 0, 0);
    return Piece(*this, first, int32_t(end) - first);
}

void fCString::KeepRange(int32_t first, int32_t last)
{
    if (!data)
        return;
    if (first < 0)
        first = 0;
    // The bounds follow the same rule as SubString, but the result stays in this buffer.
    int64_t end = int64_t(last) + 1 < length ? int64_t(last) + 1 : length;
    if (last < first || first >= end)
        KeepUnits(*this, 0, 0);
    else
        KeepUnits(*this, first, int32_t(end) - first);
}

void fCString::KeepRight(int32_t n)
{
    if (!data)
        return;
    // An n equal to or above the length falls through both branches and keeps the whole text.
    if (n < 1)
        KeepUnits(*this, 0, 0);
    else if (n < length)
        KeepUnits(*this, length - n, n);
}

void fCString::KeepMid(int32_t start, int32_t count)
{
    if (!data)
        return;
    start = Clamp(start, 0, length);
    count = Clamp(count, 0, length - start);
    KeepUnits(*this, start, count);
}

void fCString::Trim(char16_t c)
{
    // The address of c serves as a set of one member; for the character 0 the set counts as empty
    // and nothing is trimmed.
    TrimInPlace(*this, &c, c ? 1 : 0, true, true);
}

void fCString::TrimLeft(char16_t c)
{
    TrimInPlace(*this, &c, c ? 1 : 0, true, false);
}

void fCString::TrimRight(char16_t c)
{
    TrimInPlace(*this, &c, c ? 1 : 0, false, true);
}

void fCString::Trim(const fCString& set)
{
    TrimInPlace(*this, set.data, SetLength(set), true, true);
}

void fCString::TrimLeft(const fCString& set)
{
    TrimInPlace(*this, set.data, SetLength(set), true, false);
}

void fCString::TrimRight(const fCString& set)
{
    TrimInPlace(*this, set.data, SetLength(set), false, true);
}

void fCString::Trim(const char16_t* set)
{
    // A null set has length 0, so it is never read and the text stays as it is.
    TrimInPlace(*this, set, TextLength(set), true, true);
}

void fCString::TrimLeft(const char16_t* set)
{
    TrimInPlace(*this, set, TextLength(set), true, false);
}

void fCString::TrimRight(const char16_t* set)
{
    TrimInPlace(*this, set, TextLength(set), false, true);
}

fCString fCString::TrimCopy(char16_t c) const
{
    // With the character 0 the result is a plain, untrimmed copy.
    return TrimmedCopy(*this, &c, c ? 1 : 0, true, true);
}

fCString fCString::TrimLeftCopy(char16_t c) const
{
    return TrimmedCopy(*this, &c, c ? 1 : 0, true, false);
}

fCString fCString::TrimRightCopy(char16_t c) const
{
    return TrimmedCopy(*this, &c, c ? 1 : 0, false, true);
}

fCString fCString::TrimCopy(const fCString& set) const
{
    return TrimmedCopy(*this, set.data, SetLength(set), true, true);
}

fCString fCString::TrimLeftCopy(const fCString& set) const
{
    return TrimmedCopy(*this, set.data, SetLength(set), true, false);
}

fCString fCString::TrimRightCopy(const fCString& set) const
{
    return TrimmedCopy(*this, set.data, SetLength(set), false, true);
}

fCString fCString::TrimCopy(const char16_t* set) const
{
    return TrimmedCopy(*this, set, TextLength(set), true, true);
}

fCString fCString::TrimLeftCopy(const char16_t* set) const
{
    return TrimmedCopy(*this, set, TextLength(set), true, false);
}

fCString fCString::TrimRightCopy(const char16_t* set) const
{
    return TrimmedCopy(*this, set, TextLength(set), false, true);
}

int32_t fCString::ReplaceChar(char16_t from, char16_t to)
{
    // Writing 0 would put a terminator inside the text while length still counted the units behind
    // it.
    if (!data || length < 1 || to == 0)
        return 0;
    int32_t replaced = 0;
    for (int32_t i = 0; i < length; ++i) {
        if (data[i] == from) {
            data[i] = to;
            ++replaced;
        }
    }
    return replaced;
}

fCString fCString::ReverseCopy() const
{
    fCString reversed;
    // SetBufferSize has already set the length, leaving only the units and terminator to write. An
    // empty source skips the loop, so its possibly null data is not read.
    if (reversed.SetBufferSize(length + 1))
        return reversed;
    for (int32_t i = 0; i < length; ++i)
        reversed.data[i] = data[length - 1 - i];
    reversed.data[length] = 0;
    return reversed;
}

fCString fCString::AlphaUpperCopy() const
{
    return UpperFilterCopy(*this, false);
}

void fCString::MakeAlphaUpper()
{
    UpperFilterInPlace(*this, false);
}

fCString fCString::AlnumUpperCopy() const
{
    return UpperFilterCopy(*this, true);
}

void fCString::MakeAlnumUpper()
{
    UpperFilterInPlace(*this, true);
}

error fCString::Pad(int32_t width, char16_t c, int32_t atEnd)
{
    // This also turns away negative widths, so the subtraction below cannot overflow.
    if (width < length)
        return kErrGeneric;
    int32_t added = width - length;
    // Tested before the character, so a text already at its width succeeds even when c is 0.
    if (added == 0)
        return kNoErr;
    if (c == 0)
        return kErrBadParam;
    if (width > kMaxUnits)
        return kErrOutOfMemory;
    error err = Reserve(width + 1);
    if (err)
        return err;
    if (atEnd) {
        std::fill_n(data + length, added, c);
    } else {
        // The text must move before the front is filled. Padding "42" to 5 units with '0' moves it
        // to index 3 and fills indexes 0 to 2, giving "00042".
        std::memmove(data + added, data, size_t(length) * sizeof(char16_t));
        std::fill_n(data, added, c);
    }
    data[width] = 0;
    length = width;
    return kNoErr;
}
