// Project
#include "platform/systemversion.h"

// Test framework
#include <gtest/gtest.h>

namespace {

using platform::SystemFamily;
using platform::SystemVersion;

class SystemVersionTest : public testing::Test {
protected:
    void TearDown() override
    {
        platform::ClearSystemVersionOverride();
        platform::SetSystemVersionForAccess(false);
    }

    static void ExpectVersion(int major, int minor, SystemFamily family)
    {
        const auto version = platform::QuerySystemVersion();
        ASSERT_TRUE(version.has_value());
        EXPECT_EQ(version->major, major);
        EXPECT_EQ(version->minor, minor);
        EXPECT_EQ(version->family, family);
    }
};

// Runs in its own process under ctest, so nothing has been chosen before it.
TEST_F(SystemVersionTest, DefaultIsTheDriverPath)
{
    ExpectVersion(5, 1, SystemFamily::WindowsNT);
}

TEST_F(SystemVersionTest, FollowsTheChosenCardAccess)
{
    platform::SetSystemVersionForAccess(true);
    ExpectVersion(4, 0, SystemFamily::Windows9x);
    platform::SetSystemVersionForAccess(false);
    ExpectVersion(5, 1, SystemFamily::WindowsNT);
}

TEST_F(SystemVersionTest, OverrideWinsUntilCleared)
{
    platform::SetSystemVersionForAccess(true);
    platform::OverrideSystemVersion(SystemVersion{4, 90, SystemFamily::Windows9x});
    ExpectVersion(4, 90, SystemFamily::Windows9x);
    platform::OverrideSystemVersion(std::nullopt);
    EXPECT_FALSE(platform::QuerySystemVersion().has_value());
    platform::ClearSystemVersionOverride();
    ExpectVersion(4, 0, SystemFamily::Windows9x);
}

}  // namespace
