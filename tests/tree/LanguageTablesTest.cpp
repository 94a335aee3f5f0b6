#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>

#include "tests/tree/SourceTree.h"

namespace {

struct sRecord
{
    std::string name;
    std::string text;
};

// The records of a string-table source: id (a number, or "a+b") to name and text.
std::map<uint64_t, sRecord> ReadTable(const std::string& path)
{
    std::map<uint64_t, sRecord> records;
    std::istringstream lines(ReadTextFile(path));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string id, name;
        words >> id >> name;
        uint64_t value = 0;
        for (size_t start = 0; start < id.size();) {
            size_t plus = id.find('+', start);
            value += std::stoull(id.substr(start, plus - start));
            start = plus == std::string::npos ? id.size() : plus + 1;
        }
        std::string text;
        std::getline(words >> std::ws, text);
        EXPECT_TRUE(records.emplace(value, sRecord{name, text}).second) << path << ": " << id << " twice";
    }
    return records;
}

} // namespace

// The test language translates every English text: the same ids under the same
// names, and the texts that identify data (file headers, folders, the product line,
// addresses) unchanged.
TEST(LanguageTables, TheGermanTableHoldsEveryEnglishText)
{
    const std::string root = SourceRoot() + "/resources/Languages/";
    const std::map<uint64_t, sRecord> english = ReadTable(root + "EN/system.fsf.txt");
    const std::map<uint64_t, sRecord> german = ReadTable(root + "DE/system.fsf.txt");
    ASSERT_GT(english.size(), 100u);
    for (const auto& [id, record] : english) {
        auto found = german.find(id);
        if (found == german.end()) {
            ADD_FAILURE() << id << " " << record.name << " has no German text";
            continue;
        }
        EXPECT_EQ(found->second.name, record.name) << id;
    }
    for (const auto& [id, record] : german)
        EXPECT_TRUE(english.count(id)) << id << " " << record.name << " has no English text";

    for (uint64_t id : {3000000001ull, 3000000003ull, 3000000057ull, 3000000059ull, 3000000065ull,
                        3000000530ull, 3000000531ull, 3000000532ull}) {
        ASSERT_TRUE(english.count(id) && german.count(id)) << id;
        EXPECT_EQ(german.at(id).text, english.at(id).text) << id;
    }
    EXPECT_EQ(german.at(3000000037ull).text, "Deutsch");
    EXPECT_EQ(german.at(3000000040ull).text, "Deutsch");
    EXPECT_EQ(english.at(3000000038ull).text, english.at(3000000037ull).text);
}
