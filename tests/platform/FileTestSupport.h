/*
 * Writes, reads and lists files for tests, and turns paths into UTF-16 strings; listings come back
 * as sorted sets because directory_iterator promises no order.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/FileManager.h"

// Small file helpers of the platform's file tests.
namespace filetest {

inline std::u16string U16(const std::filesystem::path& p)
{
    return platform::PathFromBytes(p.native());
}

inline void WriteText(const std::filesystem::path& p, const std::string& text)
{
    // Replaces an existing file's content; the stream closes on return, so a following ReadText
    // sees the whole text.
    std::ofstream out(p, std::ios::binary);
    out << text;
}

inline std::string ReadText(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::set<std::string> NamesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().native());
    return names;
}

} // namespace filetest
