// Project
#include "platform/clock.h"

// Test framework
#include <gtest/gtest.h>

namespace {

TEST(Clock, TickCountFollowsASleepInMilliseconds)
{
    const std::uint32_t before = platform::TickCount();
    platform::SleepMs(30);
    // Unsigned difference, as callers measure time-outs across the 32-bit wrap.
    const std::uint32_t elapsed = platform::TickCount() - before;
    EXPECT_GE(elapsed, 29u);
    EXPECT_LT(elapsed, 2000u);
}

TEST(Clock, YieldReturnsWithoutWaiting)
{
    const std::uint32_t before = platform::TickCount();
    for (int i = 0; i < 1000; ++i)
        platform::YieldThread();
    EXPECT_LT(platform::TickCount() - before, 1000u);
}

}  // namespace
