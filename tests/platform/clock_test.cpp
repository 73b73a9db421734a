// Project
#include "platform/clock.h"
#include "../support/testtime.h"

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
    // Milliseconds, not a finer unit; the bound only catches that.
    EXPECT_LT(elapsed, velmoratest::ScaledMs(10000));
}

}  // namespace
