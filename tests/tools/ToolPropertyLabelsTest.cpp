#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "tools/CToolProperty.h"

// Every tool property has a label in every string table the program ships.
TEST(ToolPropertyLabels, EveryLanguageLabelsEveryProperty)
{
    const std::filesystem::path languages =
        std::filesystem::path(VELMORA_TEST_DATA) / "../../resources/Languages";
    int tables = 0;
    for (const auto& entry : std::filesystem::directory_iterator(languages)) {
        const std::filesystem::path table = entry.path() / "system.fsf.txt";
        if (!std::filesystem::exists(table))
            continue;
        ++tables;
        std::map<uint32_t, std::string> labels;
        std::ifstream in(table);
        std::string line;
        const std::regex record(R"((\d+)\s+\S+\s+(\S.*))");
        while (std::getline(in, line)) {
            std::smatch m;
            if (std::regex_match(line, m, record))
                labels[uint32_t(std::stoul(m[1]))] = m[2];
        }
        for (uint32_t id : kToolPropertyIDs) {
            SCOPED_TRACE(table.string() + " " + std::to_string(id));
            ASSERT_TRUE(labels.count(id));
            EXPECT_NE(labels[id], "\"\"");
        }
    }
    EXPECT_GE(tables, 1);
}
