/*
 * Holds the message table and the constants of the sources to each other, then tries the parser
 * and both checks on short texts with a known number of problems. The tree test parses first and
 * stops if that reports anything, because the later checks rely on complete rows. The wording of
 * the problems is not compared, only their count.
 */
#include <gtest/gtest.h>

#include "tests/tree/MessageTable.h"

namespace {

// A section lasts until the next heading, so a row appended to this text still belongs to
// a/AMessages.h.
const char* const kFixture = R"(### `a/AMessages.h`

| id | name | sender | receiver | argument | meaning |
| --- | --- | --- | --- | --- | --- |
| 0xFF000001 | kMsgOne | a | b | none | One. |
| 0xFF000002 | kMsgTwo | a | b | none | Two. |
)";

// For text that should be well formed: a problem fails the calling test, but the rows are still
// returned because EXPECT_TRUE does not stop it.
std::vector<sMessageRow> Parse(const std::string& text)
{
    std::vector<sTreeProblem> problems;
    std::vector<sMessageRow> rows = ParseMessageTable(text, problems);
    EXPECT_TRUE(problems.empty()) << DescribeProblems(problems);
    return rows;
}

} // namespace

TEST(MessageTable, TheTreeMatchesTheTable)
{
    std::vector<sTreeProblem> problems;
    const std::vector<sMessageRow> rows =
        ParseMessageTable(ReadTextFile(SourceRoot() + "/docs/MESSAGES.md"), problems);
    ASSERT_TRUE(problems.empty()) << DescribeProblems(problems);
    // An empty text has no rows and no problems, so without this floor the test would pass on a
    // table that could not be read.
    EXPECT_GE(rows.size(), 100u);
    problems = CheckMessageRows(rows);
    EXPECT_TRUE(problems.empty()) << DescribeProblems(problems);
    problems = CheckMessageConstants(rows, ReadSourceFiles(SourceRoot()));
    EXPECT_TRUE(problems.empty()) << DescribeProblems(problems);
}

TEST(MessageTable, MalformedRowsAreReported)
{
    // Each text breaks a single rule, so exactly one problem is expected from each.
    const char* const cases[] = {
        "### `a.h`\n| 0xFF00001 | kMsgOne | a | b | none | Seven digits. |\n",
        "### `a.h`\n| 0xff000001 | kMsgOne | a | b | none | Lower case. |\n",
        "### `a.h`\n| 0xFF000001 | kOne | a | b | none | Not a message name. |\n",
        "### `a.h`\n| 0xFF000001 | kMsgOne | a | b | none |\n",
        "### `a.h`\n| 0xFF000001 | kMsgOne | a |  | none | No receiver. |\n",
        "| 0xFF000001 | kMsgOne | a | b | none | Outside a section. |\n",
    };
    for (const char* text : cases) {
        std::vector<sTreeProblem> problems;
        ParseMessageTable(text, problems);
        EXPECT_EQ(problems.size(), 1u) << text;
    }
}

TEST(MessageTable, AnIdHasOneNameUnlessTheRowSaysWhy)
{
    struct Case
    {
        const char* second;
        size_t problems;
    };
    // The id 0xFF000001 belongs to kMsgOne in the fixture, so a reason that names kMsgTwo does not
    // count, nor does one with nothing after the colon. The last row has a new id, and only its
    // name is repeated.
    const Case cases[] = {
        {"| 0xFF000001 | kMsgAlso | a | b | none | Another name. |\n", 1},
        {"| 0xFF000001 | kMsgAlso | a | b | none | Same id as `kMsgTwo`: wrong row. |\n", 1},
        {"| 0xFF000001 | kMsgAlso | a | b | none | Same id as `kMsgOne`: |\n", 1},
        {"| 0xFF000001 | kMsgAlso | a | b | none | Same id as `kMsgOne`: the receiver's view of it. |\n", 0},
        {"| 0xFF000003 | kMsgOne | a | b | none | A name twice. |\n", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckMessageRows(Parse(std::string(kFixture) + c.second)).size(), c.problems) << c.second;
}

TEST(MessageTable, ConstantsMustMatchTheirRows)
{
    struct Case
    {
        std::vector<sSourceFile> files;
        size_t problems;
    };
    const std::string both =
        "enum : MessageID\n{\n    kMsgOne = 0xFF000001,\n    kMsgTwo = 0xFF000002,\n};\n";
    // Defining both constants twice gives 2 problems, one for each row whose count is 2 instead of
    // 1. The constant in a/B.cpp also makes 2: it is in the wrong file, and its header has none.
    const Case cases[] = {
        {{{"a/AMessages.h", both}}, 0},
        // A constant outside its header, one missing from its header.
        {{{"a/AMessages.h", "kMsgOne = 0xFF000001,"},
          {"a/B.cpp", "constexpr MessageID kMsgTwo = 0xFF000002;"}},
         2},
        // Another id than the row's.
        {{{"a/AMessages.h", "kMsgOne = 0xFF000001, kMsgTwo = 0xFF000009,"}}, 1},
        // A constant the table does not know.
        {{{"a/AMessages.h", both + "kMsgThree = 0xFF000003,"}}, 1},
        // Defined twice.
        {{{"a/AMessages.h", both + both}}, 2},
    };
    const std::vector<sMessageRow> rows = Parse(kFixture);
    for (const Case& c : cases) {
        const std::vector<sTreeProblem> problems = CheckMessageConstants(rows, c.files);
        EXPECT_EQ(problems.size(), c.problems) << DescribeProblems(problems);
    }
}
