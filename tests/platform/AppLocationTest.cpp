/*
 * Checks how the program's data folder follows from the executable's path.
 */
#include <gtest/gtest.h>

#include "platform/AppLocation.h"

TEST(AppLocation, ProgramFolderIsBesideTheExecutablesFolder)
{
    // The file name and its folder are dropped and share/velmora is added, so /bin/velmora gives
    // /share/velmora. A relative path, or one with no folder to drop, gives an empty string.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"/usr/local/bin/velmora", u"/usr/local/share/velmora"},
        {u"/home/me/build/release/bin/velmora", u"/home/me/build/release/share/velmora"},
        {u"/bin/velmora", u"/share/velmora"},
        {u"/velmora", u""},
        {u"bin/velmora", u""},
        {u"", u""},
    };
    for (auto [exe, folder] : cases)
        EXPECT_EQ(platform::AppFolderForExecutable(exe), folder);
}

TEST(AppLocation, RunningProgramFindsItsFolder)
{
    std::u16string folder = platform::AppFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder[0], u'/');
    EXPECT_TRUE(folder.ends_with(u"/share/velmora"));
}
