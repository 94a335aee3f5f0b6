/*
 * Collects the string-table texts of each language folder into maps keyed by id. Each line is
 * split into id, name and the rest, and lines that do not fit are skipped.
 */
#include "tests/support/ShippedTexts.h"

#include <fstream>
#include <sstream>

namespace {

bool AllDigits(const std::string& text)
{
    // Ten digits at most keeps std::stoull from throwing on an overlong number.
    return !text.empty() && text.size() <= 10 && text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

std::map<std::filesystem::path, TextsByID> ShippedTexts(const std::filesystem::path& languages)
{
    std::map<std::filesystem::path, TextsByID> tables;
    for (const auto& entry : std::filesystem::directory_iterator(languages)) {
        const std::filesystem::path file = entry.path() / "system.fsf.txt";
        if (!std::filesystem::exists(file))
            continue;
        // The entry is made before reading, so a file with no usable records still appears, with
        // an empty map.
        TextsByID& texts = tables[file];
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string id, name, text;
            if (!(fields >> id >> name >> std::ws) || !AllDigits(id) || !std::getline(fields, text) ||
                text.empty())
                continue;
            // A repeated id keeps the last text.
            texts[uint32_t(std::stoull(id))] = text;
        }
    }
    return tables;
}
