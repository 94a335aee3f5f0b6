/*
 * Checks composition to NFC and full Unicode case mapping, where one character may become several.
 */
#include <gtest/gtest.h>

#include "platform/TextConvert.h"

TEST(TextConvert, ComposesToNormalizationFormC)
{
    EXPECT_EQ(platform::ComposeNFC(u"e\u0301"), u"\u00E9");
    EXPECT_EQ(platform::ComposeNFC(u"\u212B"), u"\u00C5"); // the angstrom sign is A with ring
    EXPECT_EQ(platform::ComposeNFC(u""), u"");
}

TEST(TextConvert, CaseMappingIsFullAndLocaleFree)
{
    EXPECT_EQ(platform::UpperCaseNFC(u"stra\u00DFe"), u"STRASSE");
    EXPECT_EQ(platform::UpperCaseNFC(u"\uFB01"), u"FI");
    // U+0130 lowers to two code points, i and a combining dot above, which have no composed form.
    EXPECT_EQ(platform::LowerCaseNFC(u"I\u0130"), u"ii\u0307");
    EXPECT_EQ(platform::LowerCaseNFC(u"A\u0300"), u"\u00E0");
    EXPECT_EQ(platform::UpperCaseNFC(u"\U0001D41A"), u"\U0001D41A"); // outside the BMP, no case
}
