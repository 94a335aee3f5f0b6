#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

// The string-table source texts below a languages folder (resources/Languages), one
// map a language: <folder>/system.fsf.txt's records by id. A record is a line
// "<id> <name> <text>" with white space between, the text as it stands (quotes
// kept); comments, blank lines and records without a text are passed over.
using TextsByID = std::map<uint32_t, std::string>;
std::map<std::filesystem::path, TextsByID> ShippedTexts(const std::filesystem::path& languages);
