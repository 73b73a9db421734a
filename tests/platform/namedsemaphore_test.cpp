// Project
#include "platform/clock.h"
#include "platform/semaphore.h"

// Test framework
#include <gtest/gtest.h>

// Standard library
#include <atomic>
#include <thread>

namespace {

using platform::NamedSemaphore;

TEST(NamedSemaphore, SameNameIsTheSameSemaphore)
{
    auto first = NamedSemaphore::open("VKRELMC-test-same", 1, 1);
    auto second = NamedSemaphore::open("VKRELMC-test-same", 1, 1);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->wait(0));
    EXPECT_FALSE(second->wait(0));  // the count was taken through the other handle
    EXPECT_TRUE(second->release());
    EXPECT_TRUE(first->wait(0));
    EXPECT_TRUE(first->release());
}

TEST(NamedSemaphore, DifferentNamesAreIndependent)
{
    auto a = NamedSemaphore::open("test-a", 1, 1);
    auto b = NamedSemaphore::open("test-b", 1, 1);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->wait(0));
    EXPECT_TRUE(b->wait(0));
}

TEST(NamedSemaphore, NameIsFreshOnceEveryHolderClosedIt)
{
    auto held = NamedSemaphore::open("test-fresh", 1, 1);
    ASSERT_TRUE(held && held->wait(0));
    held.reset();
    auto reopened = NamedSemaphore::open("test-fresh", 1, 1);
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(reopened->wait(0));
}

TEST(NamedSemaphore, ReleaseBeyondTheMaximumIsRefused)
{
    auto semaphore = NamedSemaphore::open("test-max", 1, 2);
    ASSERT_TRUE(semaphore);
    EXPECT_TRUE(semaphore->release());
    EXPECT_FALSE(semaphore->release());
    EXPECT_TRUE(semaphore->wait(0));
    EXPECT_TRUE(semaphore->wait(0));
    EXPECT_FALSE(semaphore->wait(0));
}

TEST(NamedSemaphore, InvalidCountsAreRefused)
{
    EXPECT_EQ(NamedSemaphore::open("test-bad", 0, 0), nullptr);
    EXPECT_EQ(NamedSemaphore::open("test-bad", 2, 1), nullptr);
    EXPECT_EQ(NamedSemaphore::open("test-bad", -1, 1), nullptr);
}

TEST(NamedSemaphore, TimedWaitGivesUpAfterItsTime)
{
    auto semaphore = NamedSemaphore::open("test-timeout", 0, 1);
    ASSERT_TRUE(semaphore);
    const std::uint32_t before = platform::TickCount();
    EXPECT_FALSE(semaphore->wait(30));
    const std::uint32_t waited = platform::TickCount() - before;
    EXPECT_GE(waited, 29u);
    EXPECT_LT(waited, 2000u);
}

TEST(NamedSemaphore, ReleaseFromAnotherThreadWakesTheWaiter)
{
    auto semaphore = NamedSemaphore::open("test-wake", 0, 1);
    ASSERT_TRUE(semaphore);
    std::atomic<bool> obtained{false};
    std::thread waiter([&] { obtained = semaphore->wait(5000); });
    platform::SleepMs(10);
    EXPECT_TRUE(semaphore->release());
    waiter.join();
    EXPECT_TRUE(obtained);
}

}  // namespace
