#include "Fennik/Network/CResolver.h"

#include <gtest/gtest.h>

TEST(Resolver, ProcessWideResolverStartsWithNoRequests)
{
    EXPECT_EQ(gResolver->GetPendingCount(), 0);
}
