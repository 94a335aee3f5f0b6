#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fErrors.h"

// The framework's string: UTF-16 code units in a heap buffer that grows in steps
// of 16 units and never shrinks, always terminated by a 0 unit. A string without a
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

    // Assignment with a result: 0, or 5 with the string unchanged.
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
    // of 16, so a 15-unit text gets 16 and a 16-unit text 32.
    static constexpr int32_t CapacityFor(int32_t n) { return (n + 15) & ~15; }
    // Makes room for n units (terminator included); 0 or 5, the string untouched on failure.
    error Reserve(int32_t n);

    // Number of units before the terminator of a text (0 for null).
    static int32_t TextLength(const char16_t* text);

    // ---- editing, pieces, trimming, characters --------------------------------------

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
    // 0 assigns the empty text. The text ends at a 0 byte. Result 0 or 5 (unchanged).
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
    // leaves the string unchanged. Result 0 or 5 (unchanged).
    error SetFromPlatformText(const char16_t* units, int32_t n);

    // Locale-independent full Unicode case mapping, then composition to Normalization
    // Form C; the length may change. An empty string is unchanged, and so is the
    // string when memory runs out (result 5).
    error MakeLower();
    error MakeUpper();
    // MakeLower, then the unit at index 0 and every unit after a space (32) becomes the
    // first unit of its upper-case form.
    error Capitalize();

    // ---- comparison, search, splitting, replacing, formatting -----------------------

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
