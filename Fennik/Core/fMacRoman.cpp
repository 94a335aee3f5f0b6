/*
 * Converts text between Mac Roman bytes and UTF-16 units, one at a time or in bulk. One table
 * lists the characters of the high bytes, and the reverse lookup is derived from it at compile
 * time, so a change to that list carries over to both directions.
 */
#include "Fennik/Core/fMacRoman.h"

#include <array>

namespace {

// The characters of the bytes 0x80..0xFF; the bytes below are ASCII.
constexpr char16_t kHighHalf[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, //
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8, //
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, //
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, //
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, //
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, //
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, //
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, //
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, //
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, //
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, //
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, //
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, //
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, //
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, //
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7, //
};

// The reverse direction as a two-level table: the high byte of a unit picks a page
// of 256 bytes, page 0 being all '?'. The encoding touches only a few pages.
constexpr size_t kPageCount = 12;

struct ReverseTable
{
    std::array<uint8_t, 256> pageOf{};
    std::array<std::array<uint8_t, 256>, kPageCount> pages{};
};

constexpr ReverseTable MakeReverseTable()
{
    ReverseTable t;
    for (auto& b : t.pages[0])
        b = '?';
    // Numbering starts at 1 because 0 in pageOf means that a high byte has no page yet. The list
    // uses ten different high bytes, which with page 0 takes 11 of the 12 pages.
    size_t used = 1;
    auto place = [&](char16_t unit, uint8_t byte) {
        uint8_t high = uint8_t(unit >> 8);
        if (t.pageOf[high] == 0) {
            t.pageOf[high] = uint8_t(used);
            for (auto& b : t.pages[used])
                b = '?';
            ++used;
        }
        // For example, byte 0xDB is U+20AC, so slot 0xAC of the page for high byte 0x20 receives
        // 0xDB.
        t.pages[t.pageOf[high]][unit & 0xFF] = byte;
    };
    for (int b = 0; b < 128; ++b)
        place(char16_t(b), uint8_t(b));
    for (int b = 0; b < 128; ++b)
        place(kHighHalf[b], uint8_t(0x80 + b));
    return t;
}

constexpr ReverseTable kReverse = MakeReverseTable();

} // namespace

char16_t MacRomanToUnicode(uint8_t byte)
{
    return byte < 0x80 ? char16_t(byte) : kHighHalf[byte - 0x80];
}

uint8_t UnicodeToMacRoman(char16_t unit)
{
    // Needs no range test: a high byte without a page leads to page 0 and so to '?'.
    return kReverse.pages[kReverse.pageOf[unit >> 8]][unit & 0xFF];
}

void MacRomanToUtf16(const uint8_t* bytes, size_t n, char16_t* out)
{
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = bytes[i];
        out[i] = b < 0x80 ? char16_t(b) : kHighHalf[b - 0x80];
    }
}

// Stops quietly when out is full and adds no terminating 0.
size_t Utf16ToMacRoman(const char16_t* units, size_t n, uint8_t* out, size_t maxOut)
{
    size_t o = 0;
    for (size_t i = 0; i < n && o < maxOut; ++i) {
        char16_t u = units[i];
        if (u < 0x80) {
            out[o++] = uint8_t(u);
            continue;
        }
        // Steps over the low half of a pair while u keeps the high half, which has no page and
        // gives the single '?'. The test of i + 1 keeps the read within n; a lone half becomes '?'
        // as well.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
            ++i;
        out[o++] = UnicodeToMacRoman(u);
    }
    return o;
}
