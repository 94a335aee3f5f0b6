#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Core/fFormat.h"

// The framework's string: UTF-16 code units in a heap buffer whose capacity is a
// multiple of 16 units, that grows by at least half its size at a time and never
// shrinks, always terminated by a 0 unit. A string without a
// buffer is the empty string; assigning any text, even "", gives it a buffer, and
// only Empty() or destruction takes it away. No virtual operations: the object is
// the three words below, and it is relocatable (fCArray moves it byte for byte).
class fCString
{
public:
    char16_t* data = nullptr;
    int32_t capacity = 0; // units in the buffer, terminator included; a multiple of 16
    int32_t length = 0;   // units of text, terminator not counted

    // ---- storage, construction and assignment -------------------------------------
    fCString() = default;
    fCString(const char16_t* text);
    fCString(const fCString& other);
    fCString(fCString&& other) noexcept;
    ~fCString() { Empty(); }

    fCString& operator=(const fCString& other)
    {
        Assign(other);
        return *this;
    }
    fCString& operator=(fCString&& other) noexcept;
    fCString& operator=(const char16_t* text)
    {
        Assign(text);
        return *this;
    }

    // Assignment with a result: 0, or kErrOutOfMemory with the string unchanged.
    error Assign(const char16_t* text);
    error Assign(const fCString& other);

    void Empty();
    // Room for n units (terminator included) by the capacity rule; length becomes n - 1.
    // The units are left as they are: the caller writes the text and the terminator.
    error SetBufferSize(int32_t n);

    bool HasBuffer() const { return data != nullptr; }
    bool IsEmpty() const { return length == 0; }
    int32_t GetLength() const { return length; }
    // Never null: a string without a buffer reads as u"".
    const char16_t* GetText() const { return data ? data : u""; }
    char16_t operator[](int32_t i) const { return data[i]; }
    char16_t& operator[](int32_t i) { return data[i]; }

    // The capacity that holds n units, terminator included: n rounded up to a multiple
    // of 16, so a 15-unit text gets 16 and a 16-unit text 32. A first buffer gets just
    // that; a buffer that grows gets at least 1.5 times its capacity, rounded the same.
    static constexpr int32_t CapacityFor(int32_t n) { return (n + 15) & ~15; }
    // Makes room for n units (terminator included); 0 or kErrOutOfMemory, the string
    // untouched on failure.
    error Reserve(int32_t n);

    // Number of units before the terminator of a text (0 for null).
    static int32_t TextLength(const char16_t* text);

    // ---- editing, pieces, trimming, characters --------------------------------------
    // Editing operations answer 0, or kErrOutOfMemory with the string exactly as it was. A 0 unit is
    // never stored: operations given the character 0 leave the text as it is.
    // Negative indexes and counts, where no meaning is given below, are taken as 0.

    // n copies of c; without a buffer when memory runs out.
    fCString(char16_t c, int32_t n);
    // The text becomes n copies of c.
    error Fill(char16_t c, int32_t n);
    // The first n units at `units` (which may lie in this string's own buffer).
    error Assign(const char16_t* units, int32_t n);

    // A string without a buffer takes the other's text (and so a buffer even when it is empty).
    error Append(const fCString& other);
    // A null text appends nothing.
    error AppendText(const char16_t* text);
    error AppendUnits(const char16_t* units, int32_t n);
    error AppendUnit(char16_t c);
    static fCString Concatenate(const fCString& a, const fCString& b);
    friend fCString operator+(const char16_t* text, const fCString& s);
    friend fCString operator+(const fCString& a, const fCString& b);
    friend fCString operator+(const fCString& a, const char16_t* text);
    fCString& operator+=(char16_t c)
    {
        // The common case, room in the buffer, needs no call.
        if (length + 1 < capacity && c != 0) {
            data[length] = c;
            data[++length] = 0;
        } else {
            AppendUnit(c);
        }
        return *this;
    }
    fCString& operator+=(const fCString& other);
    fCString& operator+=(const char16_t* text);

    // An index above the length appends; a string without a buffer becomes the inserted text.
    error Insert(char16_t c, int32_t index);
    error Insert(const fCString& s, int32_t index);
    // Removes up to count units from index.
    void Delete(int32_t index, int32_t count);
    // Removes the first n units.
    void DeleteLeft(int32_t n);
    fCString DeleteCopy(int32_t index, int32_t count) const;
    fCString DeleteLeftCopy(int32_t n) const;

    // Pieces; a piece of a string without a buffer is an empty string with one.
    // The first n units; the whole text when n is negative.
    fCString Left(int32_t n) const;
    // The last n units; empty when n is below 1.
    fCString Right(int32_t n) const;
    // count units from start, cut at the end of the text.
    fCString Mid(int32_t start, int32_t count) const;
    // The units first to last, both included; first below 0 is taken as 0.
    fCString SubString(int32_t first, int32_t last) const;
    // In place: the string becomes the piece (nothing happens without a buffer).
    void KeepRange(int32_t first, int32_t last);
    void KeepRight(int32_t n);
    void KeepMid(int32_t start, int32_t count);

    // Trimming removes a run of one character or of the members of a set; an empty set
    // changes nothing. kWhitespace is the set of almost every caller.
    static constexpr const char16_t* kWhitespace = u"\t \n\r";
    static constexpr const char16_t* kLineEnds = u"\t\n\r";
    void Trim(char16_t c);
    void TrimLeft(char16_t c);
    void TrimRight(char16_t c);
    void Trim(const fCString& set);
    void TrimLeft(const fCString& set);
    void TrimRight(const fCString& set);
    void Trim(const char16_t* set);
    void TrimLeft(const char16_t* set);
    void TrimRight(const char16_t* set);
    fCString TrimCopy(char16_t c) const;
    fCString TrimLeftCopy(char16_t c) const;
    fCString TrimRightCopy(char16_t c) const;
    fCString TrimCopy(const fCString& set) const;
    fCString TrimLeftCopy(const fCString& set) const;
    fCString TrimRightCopy(const fCString& set) const;
    fCString TrimCopy(const char16_t* set) const;
    fCString TrimLeftCopy(const char16_t* set) const;
    fCString TrimRightCopy(const char16_t* set) const;

    // Replaces every unit `from` by `to`; answers how many were replaced.
    int32_t ReplaceChar(char16_t from, char16_t to);
    fCString ReverseCopy() const;
    // Only the ASCII letters (and digits), letters in upper case.
    fCString AlphaUpperCopy() const;
    void MakeAlphaUpper();
    fCString AlnumUpperCopy() const;
    void MakeAlnumUpper();
    // Pads with c to width units, in front when atEnd is 0; kErrGeneric when the text
    // is longer, kErrBadParam for the character 0.
    error Pad(int32_t width, char16_t c, int32_t atEnd);

    // ---- conversions to and from 8-bit and platform text -----------------------------
    // 8-bit text is always Mac OS Roman: each byte gives one unit.

    fCString(const char* text) { Assign(text); }
    fCString& operator=(const char* text)
    {
        Assign(text);
        return *this;
    }
    // A null or empty text assigns the empty text (the string then has a buffer).
    error Assign(const char* text);
    // Sets the text to n bytes of 8-bit text; a null text, n of 0 or a first byte of
    // 0 assigns the empty text. The text ends at a 0 byte. Result 0 or kErrOutOfMemory (unchanged).
    error SetFromSystemText(const char* text, int32_t n);
    // Appends one 8-bit character; 0 appends nothing.
    fCString& operator+=(char c);
    friend fCString operator+(const char* text, const fCString& s);

    // The text in 8-bit form, in a buffer of 4,096 bytes that belongs to the calling
    // thread: at most 4,095 bytes, cut there, 0-terminated. It stays valid until the
    // thread's next ToSystemText; use it at once or copy it.
    const char* ToSystemText() const;

    // Sets the text to n units handed over by the platform, composed to Unicode
    // Normalization Form C; text that is to be displayed arrives this way. n of 0
    // leaves the string unchanged. Result 0 or kErrOutOfMemory (unchanged).
    error SetFromPlatformText(const char16_t* units, int32_t n);

    // Locale-independent full Unicode case mapping, then composition to Normalization
    // Form C; the length may change. An empty string is unchanged, and so is the
    // string when memory runs out (result kErrOutOfMemory).
    error MakeLower();
    error MakeUpper();
    // MakeLower, then the unit at index 0 and every unit after a space (32) becomes the
    // first unit of its upper-case form.
    error Capitalize();

    // ---- comparison, search, splitting, replacing, formatting -----------------------
    // Texts compare unit by unit; both empty states are the empty text.
    friend bool operator==(const fCString& a, const fCString& b);
    friend bool operator==(const fCString& a, const char16_t* b);
    // Against 8-bit Mac OS Roman text: Compare answers 0 when equal and 1 when not,
    // Equals 1 when equal and 0 when not; both answer 0 without a buffer or a text.
    int32_t Compare(const char* text) const;
    int32_t Equals(const char* text) const;

    // 0 when either string has no buffer. Otherwise both are compared with letters
    // folded to lower case, unit by unit as signed 16-bit numbers: the first difference
    // (the terminator counting as 0), or 0.
    int32_t CompareNoCase(const fCString& other) const;
    // Index of the first occurrence of sub at or after from, or -1 (also when from is
    // outside the text or either string is empty).
    int32_t Find(int32_t from, const fCString& sub) const;
    int32_t FindLast(const fCString& sub) const;
    int32_t FindLastOneOf(const fCString& set) const;
    // Appends the fields between separators to the array (never emptied first) and
    // answers its count; an empty text appends nothing and answers 0. A field that
    // cannot be added for lack of memory is dropped.
    int32_t Split(fCArray<fCString>& fields, char16_t sep) const;
    int32_t Split(fCArray<fCString>& fields, const fCString& seps) const;
    // Cuts at the first occurrence of sep: 0, 1 for an empty text (outputs untouched),
    // 2 when sep does not occur (before gets the text, after the empty text), kErrOutOfMemory when
    // memory runs out (outputs untouched). Either output may be this string.
    // dropLast leaves out the text's last unit from after.
    int32_t SplitAt(fCString& before, fCString& after, const fCString& sep, int32_t dropLast = 0);
    // Replaces every occurrence of find, left to right, never searching the replacement
    // text again; answers the count (0, with the text unchanged, when memory runs out).
    int32_t Replace(const fCString& find, const fCString& with);

    // printf-style formatting with type-checked arguments (see fCStringFormat.cpp for the
    // conversions): d i u o x X f F e E g G a A c C s S @ p %, the flags -+ 0#, width and
    // precision (digits or *, cut to 4096) and argument numbers (%2$s). Length modifiers
    // are ignored: the argument's own type counts, so "%d" and "%ld" both take 32 bits. A
    // missing argument, a bad * and an unknown conversion (%n included) leave the
    // conversion's text as written; an argument of another kind is converted between
    // numbers (a float for "%d" rounds half away from zero), otherwise written as its own
    // kind. Floats go through std::to_chars, never the C library or its locale.
    // 0, or kErrOutOfMemory with the string unchanged. The format may be this string's text.
    template <typename... Args>
    error Format(const char16_t* format, const Args&... args)
    {
        const fFormatArg list[sizeof...(Args) + 1] = {fMakeFormatArg(args)...};
        return FormatList(format, list, int32_t(sizeof...(Args)));
    }
    template <typename... Args>
    error Format(const fCString& format, const Args&... args)
    {
        return Format(format.GetText(), args...);
    }
    error FormatList(const char16_t* format, const fFormatArg* args, int32_t count);

    // ---- numbers ----------------------------------------------------------------------
    // Parsing and formatting never depend on the C locale.

    // The decimal text of n.
    explicit fCString(int32_t n) { SetInteger(n); }

    // 1 when the text is a "0".."9" or "-" followed by digits only, else 0.
    int32_t IsNumber() const;
    // 1 when the text is a number with at most one ".", as IsNumber on both sides
    // (the part before may be empty), else 0.
    int32_t IsDecimalNumber() const;
    // The lenient integer reader: whitespace trimmed; a "-" anywhere makes the value
    // negative and digits are read after the first one; an "x" or "X" anywhere switches
    // to base 16 and digits are read after it; "A".."F" count 10..15 in either base;
    // reading stops at any other unit; the value wraps at the integer's width.
    int32_t ToLong() const;
    int64_t ToInt64() const;
    // The C library's decimal floating-point syntax (leading whitespace, sign,
    // exponent, hexadecimal, inf, nan) read in the "C" locale, rounded to float.
    float ToFloat() const;

    fCString& SetInteger(const int32_t& n);
    fCString& AppendInteger(const int32_t& n);
    // The text of v as "%g" writes it: six significant digits.
    fCString& FromFloat(const float& v);
    // decimals -1 (or below): as "%g"; otherwise fixed with that many digits after the
    // point ("%.2f" for 2), at most 150.
    error FromFloat(float v, int32_t decimals);

    // Points 'x,y' and rectangles 'left,top,right,bottom': the text is cut at every ",",
    // each of the first fields is trimmed and read by ToFloat's or ToLong's rule, and
    // further fields are ignored. Too few fields give all zeros.
    fCRPoint ToRPoint() const;
    fCRRect ToRRect() const;
    fCPoint ToPoint() const;
    fCRect ToRect() const;
};
