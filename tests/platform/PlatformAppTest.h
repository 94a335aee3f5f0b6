#pragma once

#include <gtest/gtest.h>

#include "platform/EventLoop.h"

// A fixture whose tests run with the toolkit's application started and ended
// around each of them.
class PlatformAppTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(platform::StartPlatformApplication(mArgc, mArgv)); }
    void TearDown() override { platform::EndPlatformApplication(); }

private:
    int mArgc = 1;
    char mName[8] = "test";
    char* mArgv[2] = {mName, nullptr};
};
