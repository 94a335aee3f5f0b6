#pragma once

#include <cstddef>
#include <cstdint>

// Mac OS Roman, the one 8-bit encoding of the framework's text: every byte stands
// for one character of the Basic Multilingual Plane, by Unicode's published mapping
// of the code page (0xDB is the euro sign, 0xC6 the increment sign, 0xF0 the
// private-use U+F8FF).

// The character of one byte.
char16_t MacRomanToUnicode(uint8_t byte);

// The byte of one character, or '?' for a character the encoding does not hold.
uint8_t UnicodeToMacRoman(char16_t unit);

// Converts n bytes into n units.
void MacRomanToUtf16(const uint8_t* bytes, size_t n, char16_t* out);

// Converts n units into at most maxOut bytes and answers the number written. A
// surrogate pair is one character and becomes one '?'.
size_t Utf16ToMacRoman(const char16_t* units, size_t n, uint8_t* out, size_t maxOut);
