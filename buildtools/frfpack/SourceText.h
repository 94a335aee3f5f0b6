#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The readable sources of resource files and string tables: UTF-8 text, one entry a
// line. A line is words separated by spaces or tabs; '#' at the start of a word
// starts a comment to the end of the line. A word in double quotes may hold spaces
// and the escapes \\ \" \t and \uXXXX (a UTF-16 unit in hex; a pair of them for a
// character beyond U+FFFF).

struct sSourceWord
{
    std::u16string text;
    bool quoted = false;
};

struct sSourceLine
{
    int number = 0; // from 1
    std::vector<sSourceWord> words;
};

// Splits the source into its non-empty lines. False, with a message naming the
// line, for text that is not UTF-8, a quote left open or an unknown escape.
bool SplitSource(std::string_view source, std::vector<sSourceLine>& lines, std::string& message);

// A number word: decimal (with '-' for negatives) or hexadecimal after "0x", or a
// sum of such terms ("3000000000+38"). False when it is not one or lies outside
// [lowest, highest].
bool ParseNumberWord(const sSourceWord& word, int64_t lowest, int64_t highest, int64_t& value);

// The word as UTF-8, for messages.
std::string ToUTF8(std::u16string_view text);
