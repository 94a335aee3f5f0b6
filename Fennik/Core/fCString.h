#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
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

    // ---- comparison, search, splitting, replacing, formatting -----------------------

    // ---- numbers ----------------------------------------------------------------------
};
