/*
 * Checks the shipped string tables against the tool property ids, stopping at the first missing
 * label.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/ShippedTexts.h"
#include "tools/CToolProperty.h"

// Every tool property has a label in every string table the program ships.
TEST(ToolPropertyLabels, EveryLanguageLabelsEveryProperty)
{
    const std::filesystem::path languages =
        std::filesystem::path(VELMORA_TEST_DATA) / "../../resources/Languages";
    int tables = 0;
    for (auto& [table, labels] : ShippedTexts(languages)) {
        ++tables;
        for (uint32_t id : kToolPropertyIDs) {
            SCOPED_TRACE(table.string() + " " + std::to_string(id));
            // Must precede the lookup below: operator[] would insert an empty string, which
            // differs from two quote characters and passes.
            ASSERT_TRUE(labels.count(id));
            EXPECT_NE(labels[id], "\"\"");
        }
    }
    // Without this, finding no tables would pass.
    EXPECT_GE(tables, 1);
}
