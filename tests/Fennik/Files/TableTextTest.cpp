#include "Fennik/Files/TableText.h"

#include <gtest/gtest.h>

#include "Fennik/Files/fCStringTable.h"
#include "tests/support/FakeResources.h"
#include "tests/support/TestText.h"

namespace {

class TableResources : public FakeResources
{
public:
    TableResources() : FakeResources(Bytes{}, false) {}
    fCStringTable* GetStringTable() override { return withTable ? &table : nullptr; }
    fCStringTable table;
    bool withTable = true;
};

TEST(TableText, FieldsAndMissingEntries)
{
    TableResources resources;
    ASSERT_EQ(resources.table.AddString(10, F(u"one|two"), fCString()), kNoErr);
    struct Case
    {
        uint32_t id;
        int32_t field;
        const char16_t* expected;
    };
    const Case cases[] = {
        {10, 0, u"one"},
        {10, 1, u"two"},
        {10, 2, kStringTableError}, // field past the last '|'
        {11, 0, kStringTableError}, // id not in the table
    };
    for (const Case& c : cases) {
        // A table answers its own error text whatever fallback the caller gives.
        EXPECT_EQ(Text(TableText(c.id, c.field)), c.expected) << c.id << " " << c.field;
        EXPECT_EQ(Text(TableText(c.id, c.field, u"%%")), c.expected) << c.id << " " << c.field;
    }
}

TEST(TableText, WithoutTableAnswersTheCallersFallback)
{
    TableResources resources;
    resources.withTable = false;
    for (int pass = 0; pass < 2; ++pass) {
        // The default is a string without a buffer, as a default-made one.
        EXPECT_FALSE(TableText(10).HasBuffer());
        EXPECT_EQ(Text(TableText(10, 1, u"%%")), u"%%");
        EXPECT_EQ(Text(TableText(10, 0, kStringTableError)), kStringTableError);
        gResources = nullptr; // second pass: no application at all
    }
}

} // namespace
