/*
 * Reads the line-based source language shared by the manifests and string tables. Text passes from
 * UTF-8 bytes to UTF-16 units and then to words, which remember whether they were quoted, because
 * a quoted word is never a number and callers treat some bare words specially. Numbers are parsed
 * later, from single words, when the caller knows the range it needs. ToUTF8 goes the other way,
 * for file names, encoder names and messages.
 */
#include "buildtools/frfpack/SourceText.h"

namespace {

// Appends the code point as UTF-16.
void AppendCodePoint(std::u16string& out, uint32_t c)
{
    // Above 0xFFFF a code point needs a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose
    // upper bits 0x3D and lower ten bits 0x200 give D83D DE00.
    if (c < 0x10000) {
        out += char16_t(c);
    } else {
        c -= 0x10000;
        out += char16_t(0xD800 + (c >> 10));
        out += char16_t(0xDC00 + (c & 0x3FF));
    }
}

// Decodes one UTF-8 character at text[i], moving i behind it; false for a byte
// sequence that is not UTF-8 (overlong forms and surrogates included).
bool DecodeUTF8(std::string_view text, size_t& i, uint32_t& c)
{
    // Needs i below text.size(). On failure i stays where it was, but c may already be changed.
    auto byte = [&](size_t k) { return uint8_t(text[k]); };
    uint8_t b = byte(i);
    int extra = 0;
    uint32_t lowest = 0;
    if (b < 0x80) {
        c = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
        // C0 and C1 could only start overlong forms, so the two-byte range begins at C2. lowest is
        // the smallest value that needs this many bytes.
        c = b & 0x1F, extra = 1, lowest = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        c = b & 0x0F, extra = 2, lowest = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        c = b & 0x07, extra = 3, lowest = 0x10000;
    } else {
        return false;
    }
    // Checked before the loop, so a character cut off at the end of the line is an error and not a
    // read past it.
    if (text.size() - i - 1 < size_t(extra))
        return false;
    for (int k = 1; k <= extra; ++k) {
        uint8_t next = byte(i + k);
        if ((next & 0xC0) != 0x80)
            return false;
        c = (c << 6) | (next & 0x3F);
    }
    // E0 80 80 decodes to 0, below 0x800, and is refused here as overlong; E2 82 AC gives 0x20AC
    // and passes.
    if (c < lowest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return false;
    i += size_t(extra) + 1;
    return true;
}

int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

bool IsSpace(char16_t c)
{
    return c == u' ' || c == u'\t';
}

// Splits one decoded line into words.
bool SplitLine(const std::u16string& line, sSourceLine& out, std::string& problem)
{
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        if (IsSpace(line[i])) {
            ++i;
            continue;
        }
        // A '#' opens a comment only where a word could start: a#b is one word.
        if (line[i] == u'#')
            break;
        sSourceWord word;
        if (line[i] != u'"') {
            // A quote ends a bare word without a space between, so ab"c d" is two words, the
            // second one quoted.
            while (i < n && !IsSpace(line[i]) && line[i] != u'"')
                word.text += line[i++];
            out.words.push_back(std::move(word));
            continue;
        }
        word.quoted = true;
        ++i;
        for (;;) {
            if (i >= n) {
                problem = "a quoted word is not closed";
                return false;
            }
            char16_t c = line[i++];
            if (c == u'"')
                break;
            if (c != u'\\') {
                word.text += c;
                continue;
            }
            // A backslash at the end of the line yields 0, which matches no escape and ends in the
            // error below.
            char16_t e = i < n ? line[i++] : 0;
            if (e == u'\\' || e == u'"') {
                word.text += e;
            } else if (e == u't') {
                word.text += u'\t';
            } else if (e == u'u') {
                uint32_t unit = 0;
                for (int k = 0; k < 4; ++k) {
                    int h = i < n ? HexValue(line[i]) : -1;
                    if (h < 0) {
                        problem = "\\u needs four hexadecimal digits";
                        return false;
                    }
                    unit = unit * 16 + uint32_t(h);
                    ++i;
                }
                // Stores one UTF-16 unit, so a character above 0xFFFF takes two escapes. Units
                // such as 0 get through here and are left to IsStorableLine.
                word.text += char16_t(unit);
            } else {
                problem = "unknown escape in a quoted word";
                return false;
            }
        }
        out.words.push_back(std::move(word));
    }
    return true;
}

} // namespace

bool SplitSource(std::string_view source, std::vector<sSourceLine>& lines, std::string& message)
{
    lines.clear();
    size_t i = 0;
    if (source.substr(0, 3) == "\xEF\xBB\xBF")
        i = 3;
    int number = 1;
    // With i equal to the size one last, empty line is read, so an empty source is valid and
    // yields no lines. The step to end + 1 then ends the loop.
    while (i <= source.size()) {
        size_t end = source.find('\n', i);
        if (end == std::string_view::npos)
            end = source.size();
        std::string_view raw = source.substr(i, end - i);
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);

        std::u16string line;
        for (size_t k = 0; k < raw.size();) {
            uint32_t c = 0;
            if (!DecodeUTF8(raw, k, c)) {
                message = "line " + std::to_string(number) + ": the text is not UTF-8";
                return false;
            }
            AppendCodePoint(line, c);
        }
        sSourceLine parsed;
        parsed.number = number;
        std::string problem;
        if (!SplitLine(line, parsed, problem)) {
            message = "line " + std::to_string(number) + ": " + problem;
            return false;
        }
        // Lines without words are dropped, so callers may read words[0] unchecked. They still
        // count in number, which keeps messages in step with the source.
        if (!parsed.words.empty())
            lines.push_back(std::move(parsed));
        i = end + 1;
        ++number;
    }
    return true;
}

// Adds up terms joined by '+', each with its own sign and base: 0x10+-3 is 13. A missing term, as
// in "5+" or "0x", is refused, and value is set only on success.
bool ParseNumberWord(const sSourceWord& word, int64_t lowest, int64_t highest, int64_t& value)
{
    if (word.quoted || word.text.empty())
        return false;
    const std::u16string& t = word.text;
    int64_t sum = 0;
    size_t i = 0;
    while (i < t.size()) {
        bool negative = false;
        if (t[i] == u'-') {
            negative = true;
            ++i;
        }
        int base = 10;
        if (i + 1 < t.size() && t[i] == u'0' && (t[i + 1] == u'x' || t[i + 1] == u'X')) {
            base = 16;
            i += 2;
        }
        int64_t term = 0;
        size_t digits = 0;
        while (i < t.size() && t[i] != u'+') {
            // HexValue serves both bases; the test against base refuses a letter in a decimal
            // term.
            int d = HexValue(t[i]);
            if (d < 0 || d >= base)
                return false;
            term = term * base + d;
            // Tested after each digit, so term is at most 2^40 before the next multiplication by
            // 16 and cannot overflow 64 bits.
            if (term > (int64_t(1) << 40))
                return false;
            ++digits;
            ++i;
        }
        if (digits == 0)
            return false;
        sum += negative ? -term : term;
        if (i < t.size()) {
            ++i; // the '+'
            if (i == t.size())
                return false;
        }
    }
    if (sum < lowest || sum > highest)
        return false;
    value = sum;
    return true;
}

std::string ToUTF8(std::u16string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        // Joins a surrogate pair into one code point, and ++i takes the second unit so that the
        // loop does not see it again: D83D DE00 becomes 0x1F600 and goes out as F0 9F 98 80.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}
