/*
 * Pins the message texts that GetErrorMessage returns for chosen result codes, and its fallback
 * for codes outside the table.
 */
#include "Fennik/Core/fErrors.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

TEST(ResultCodes, MessagesAreFixedTexts)
{
    EXPECT_STREQ(GetErrorMessage(0), "Success!");
    EXPECT_STREQ(GetErrorMessage(3), "Operation completed successfully");
    EXPECT_STREQ(GetErrorMessage(5), "Not enough memory to perform action.");
    EXPECT_STREQ(GetErrorMessage(27), "A network operation has failed - not fatal, execution may continue");
    EXPECT_STREQ(GetErrorMessage(31),
                 "An action that required a valid key to be found failed due to no key of "
                 "that value being present in the dictionary.");
}

TEST(ResultCodes, CodeTwentySixHoldsOneLineFeed)
{
    // The line feed is part of the message itself, so an alert with this code has two lines even
    // without a detail.
    const char* text = GetErrorMessage(kErrBadTaste);
    EXPECT_EQ(std::count(text, text + std::strlen(text), '\n'), 1);
}

TEST(ResultCodes, CodesOutsideTheTableUseTheGenericMessage)
{
    // 31 still has its own text, so 32 is the first code past the end; -1 checks the lower side.
    for (error code : {32, 100, -1})
        EXPECT_STREQ(GetErrorMessage(code), "Generic Failure.");
}
