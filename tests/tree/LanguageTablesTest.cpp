#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

// How many '|'-separated fields a table's text holds (its quotes aside).
size_t FieldCount(std::string text)
{
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    size_t count = 1;
    for (char c : text)
        count += c == '|' ? 1 : 0;
    return count;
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

// Every entry of the resource file's text lists (string id, field) names a field that
// both tables hold, and an id that several lists show reads the same field in each: a
// command reads alike in every menu and pane that lists it.
TEST(LanguageTables, TextListsReadOneFieldThatEveryTableHolds)
{
    const std::string root = SourceRoot() + "/resources/";
    const std::map<uint64_t, sRecord> tables[] = {ReadTable(root + "Languages/EN/system.fsf.txt"),
                                                  ReadTable(root + "Languages/DE/system.fsf.txt")};
    std::map<uint64_t, std::set<std::pair<int64_t, std::string>>> shown; // id: {field, list}
    std::istringstream lines(ReadTextFile(root + "system.frf.txt"));
    std::string line;
    int32_t lists = 0;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string type, id, name, encoder, exclusivity;
        words >> type >> id >> name >> encoder >> exclusivity;
        if (type != "txlt" || encoder != "textlist")
            continue;
        ++lists;
        uint64_t entry = 0;
        int64_t field = 0;
        while (words >> entry >> field) {
            shown[entry].emplace(field, name);
            for (const auto& table : tables) {
                auto found = table.find(entry);
                if (found == table.end())
                    ADD_FAILURE() << name << ": " << entry << " is in no table";
                else
                    EXPECT_LT(size_t(field), FieldCount(found->second.text))
                        << name << ": " << entry << " has no field " << field;
            }
        }
    }
    EXPECT_GT(lists, 20);
    for (const auto& [entry, uses] : shown) {
        std::set<int64_t> fields;
        std::string where;
        for (const auto& [field, list] : uses) {
            fields.insert(field);
            where += " " + list + ":" + std::to_string(field);
        }
        EXPECT_EQ(fields.size(), 1u) << entry << " reads different fields:" << where;
    }
}
