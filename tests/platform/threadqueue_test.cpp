// Project
#include "platform/clock.h"
#include "platform/threadqueue.h"

// Test framework
#include <gtest/gtest.h>

// Standard library
#include <atomic>
#include <thread>
#include <vector>

namespace {

using platform::PostThreadMessage;
using platform::Thread;
using platform::ThreadMessage;

constexpr std::uint32_t Quit = 1127;

TEST(ThreadQueue, MessagePostedRightAfterStartIsReceived)
{
    ThreadMessage received;
    Thread thread;
    ASSERT_TRUE(thread.start([&] { platform::GetThreadMessage(received, 1124, 1128); }));
    EXPECT_NE(thread.id(), 0u);
    ASSERT_TRUE(PostThreadMessage(thread.id(), 1125, 7, -3));
    ASSERT_TRUE(thread.waitForEnd(1000));
    EXPECT_EQ(received.message, 1125u);
    EXPECT_EQ(received.wParam, 7u);
    EXPECT_EQ(received.lParam, -3);
}

TEST(ThreadQueue, PeekTakesOnlyItsRangeAndKeepsTheRestInOrder)
{
    std::vector<ThreadMessage> taken;
    bool secondPeekFound = true;
    Thread thread;
    ASSERT_TRUE(thread.start([&] {
        ThreadMessage m;
        platform::GetThreadMessage(m, 1125, 1125);  // everything is queued behind this
        while (platform::PeekThreadMessage(m, 1126, 1127))
            taken.push_back(m);
        secondPeekFound = platform::PeekThreadMessage(m, 1126, 1127);
        while (platform::PeekThreadMessage(m, 0, 0))  // 0, 0: any message
            taken.push_back(m);
    }));
    ASSERT_TRUE(PostThreadMessage(thread.id(), 1124, 1, 0));
    ASSERT_TRUE(PostThreadMessage(thread.id(), 1126, 2, 0));
    ASSERT_TRUE(PostThreadMessage(thread.id(), 1128, 3, 0));
    ASSERT_TRUE(PostThreadMessage(thread.id(), 1126, 4, 0));
    ASSERT_TRUE(PostThreadMessage(thread.id(), 1125, 5, 0));
    ASSERT_TRUE(thread.waitForEnd(1000));

    ASSERT_EQ(taken.size(), 4u);
    EXPECT_FALSE(secondPeekFound);
    const std::uint32_t messages[] = {1126, 1126, 1124, 1128};
    const std::uintptr_t params[] = {2, 4, 1, 3};
    for (std::size_t i = 0; i < taken.size(); ++i) {
        EXPECT_EQ(taken[i].message, messages[i]) << i;
        EXPECT_EQ(taken[i].wParam, params[i]) << i;
    }
}

// A resting thread: a message outside the range neither wakes it nor counts, one inside
// wakes it and stays queued for the next take; a bounded rest ends without one.
TEST(ThreadQueue, WaitForMessageWakesOnlyForItsRangeAndLeavesTheMessageQueued)
{
    std::atomic<bool> restEnded{false};
    bool shortRestFound = true;
    bool longRestFound = false;
    ThreadMessage taken;
    Thread thread;
    ASSERT_TRUE(thread.start([&] {
        shortRestFound = platform::WaitForThreadMessage(1124, 1128, 2000);
        longRestFound = platform::WaitForThreadMessage(1124, 1128, platform::kWaitWithoutLimit);
        restEnded = true;
        platform::PeekThreadMessage(taken, 1124, 1128);
    }));
    ASSERT_TRUE(PostThreadMessage(thread.id(), 2000, 0, 0));
    platform::SleepMs(50);
    EXPECT_FALSE(restEnded.load());
    ASSERT_TRUE(PostThreadMessage(thread.id(), 1126, 5, 0));
    ASSERT_TRUE(thread.waitForEnd(10000));
    EXPECT_FALSE(shortRestFound);
    EXPECT_TRUE(longRestFound);
    EXPECT_EQ(taken.message, 1126u);
    EXPECT_EQ(taken.wParam, 5u);
}

// A wake from another thread ends a wait without a message, also one that had not begun
// when the wake came; it ends that one wait only, and takes nothing from the queue.
TEST(ThreadQueue, WakeThreadEndsOneWaitWithoutAMessage)
{
    std::atomic<int> step{0};
    bool wokenFound = true, earlyFound = true, messageFound = false;
    Thread thread;
    ASSERT_TRUE(thread.start([&] {
        wokenFound = platform::WaitForThreadMessage(1124, 1128, platform::kWaitWithoutLimit);
        step = 1;
        while (step.load() != 2)
            platform::SleepMs(1);
        // Woken before this wait began.
        earlyFound = platform::WaitForThreadMessage(1124, 1128, platform::kWaitWithoutLimit);
        step = 3;
        messageFound = platform::WaitForThreadMessage(1124, 1128, platform::kWaitWithoutLimit);
    }));
    platform::SleepMs(20);
    ASSERT_TRUE(platform::WakeThread(thread.id()));
    for (int i = 0; i < 10000 && step.load() != 1; ++i)
        platform::SleepMs(1);
    ASSERT_EQ(step.load(), 1);
    ASSERT_TRUE(platform::WakeThread(thread.id()));
    step = 2;
    for (int i = 0; i < 10000 && step.load() != 3; ++i)
        platform::SleepMs(1);
    ASSERT_EQ(step.load(), 3);
    platform::SleepMs(50);
    EXPECT_TRUE(thread.running()) << "one wake ends one wait";
    ASSERT_TRUE(PostThreadMessage(thread.id(), 1126, 0, 0));
    ASSERT_TRUE(thread.waitForEnd(10000));
    EXPECT_FALSE(wokenFound);
    EXPECT_FALSE(earlyFound);
    EXPECT_TRUE(messageFound);
    EXPECT_FALSE(platform::WakeThread(thread.id()));
}

TEST(ThreadQueue, PostingToAnEndedOrUnknownThreadFails)
{
    Thread thread;
    ASSERT_TRUE(thread.start([] {}));
    const platform::ThreadId id = thread.id();
    ASSERT_TRUE(thread.waitForEnd(1000));
    EXPECT_FALSE(thread.running());
    EXPECT_FALSE(PostThreadMessage(id, 1125, 0, 0));
    EXPECT_FALSE(PostThreadMessage(0, 1125, 0, 0));
    EXPECT_FALSE(PostThreadMessage(0xFFFFFFF0u, 1125, 0, 0));
}

TEST(ThreadQueue, WaitForEndTimesOutWhileTheThreadRuns)
{
    Thread thread;
    ASSERT_TRUE(thread.start([] {
        ThreadMessage m;
        platform::GetThreadMessage(m, Quit, Quit);
    }));
    EXPECT_TRUE(thread.running());
    EXPECT_FALSE(thread.waitForEnd(10));
    EXPECT_TRUE(thread.running());
    ASSERT_TRUE(PostThreadMessage(thread.id(), Quit, 0, 0));
    EXPECT_TRUE(thread.waitForEnd(1000));
    EXPECT_FALSE(thread.running());
}

TEST(ThreadQueue, StartIsRefusedWhileRunningAndAllowedAfterTheEnd)
{
    Thread thread;
    ASSERT_TRUE(thread.start([] {
        ThreadMessage m;
        platform::GetThreadMessage(m, Quit, Quit);
    }));
    const platform::ThreadId first = thread.id();
    EXPECT_FALSE(thread.start([] {}));
    EXPECT_EQ(thread.id(), first);
    ASSERT_TRUE(PostThreadMessage(first, Quit, 0, 0));
    ASSERT_TRUE(thread.waitForEnd(1000));
    ASSERT_TRUE(thread.start([] {}));
    EXPECT_NE(thread.id(), first);
    EXPECT_TRUE(thread.waitForEnd(1000));
}

TEST(ThreadQueue, NeverStartedThreadCountsAsEnded)
{
    Thread thread;
    EXPECT_FALSE(thread.running());
    EXPECT_TRUE(thread.waitForEnd(0));
    EXPECT_EQ(thread.id(), 0u);
}

TEST(ThreadQueue, ThreadsGetDistinctNonZeroIdentifiers)
{
    Thread a;
    Thread b;
    std::atomic<platform::ThreadId> seenInA{0};
    ASSERT_TRUE(a.start([&] { seenInA = platform::CurrentThreadId(); }));
    ASSERT_TRUE(b.start([] {}));
    ASSERT_TRUE(a.waitForEnd(1000));
    ASSERT_TRUE(b.waitForEnd(1000));
    EXPECT_EQ(seenInA.load(), a.id());
    EXPECT_NE(a.id(), b.id());
    EXPECT_NE(platform::CurrentThreadId(), 0u);
    EXPECT_NE(platform::CurrentThreadId(), a.id());
    EXPECT_EQ(platform::CurrentThreadId(), platform::CurrentThreadId());
}

// A thread the layer did not start gets its queue on its first peek, and loses it at its end.
TEST(ThreadQueue, ForeignThreadGetsItsQueueOnFirstPeek)
{
    platform::ThreadId id = 0;
    bool postBeforePeek = true;
    bool firstPeek = true;
    bool postAfterPeek = false;
    ThreadMessage received;
    std::thread foreign([&] {
        id = platform::CurrentThreadId();
        postBeforePeek = PostThreadMessage(id, 1, 0, 0);
        ThreadMessage m;
        firstPeek = platform::PeekThreadMessage(m, 0, 0);
        postAfterPeek = PostThreadMessage(id, 2, 9, 0);
        platform::PeekThreadMessage(received, 0, 0);
    });
    foreign.join();
    EXPECT_NE(id, 0u);
    EXPECT_FALSE(postBeforePeek);
    EXPECT_FALSE(firstPeek);
    EXPECT_TRUE(postAfterPeek);
    EXPECT_EQ(received.message, 2u);
    EXPECT_EQ(received.wParam, 9u);
    EXPECT_FALSE(PostThreadMessage(id, 3, 0, 0));
}

// Several posting threads against one reader: nothing lost, each sender's order kept.
TEST(ThreadQueue, ConcurrentPostersLoseNothing)
{
    constexpr int Senders = 4;
    constexpr int PerSender = 2000;
    std::vector<int> lastSeen(Senders, -1);
    bool ordered = true;
    int received = 0;
    Thread reader;
    ASSERT_TRUE(reader.start([&] {
        ThreadMessage m;
        while (received < Senders * PerSender && platform::GetThreadMessage(m, 1, 1)) {
            const auto sender = static_cast<int>(m.wParam);
            ordered = ordered && m.lParam == lastSeen[sender] + 1;
            lastSeen[sender] = static_cast<int>(m.lParam);
            ++received;
        }
    }));
    std::vector<std::thread> senders;
    for (int s = 0; s < Senders; ++s)
        senders.emplace_back([&, s] {
            for (int i = 0; i < PerSender; ++i)
                PostThreadMessage(reader.id(), 1, static_cast<std::uintptr_t>(s), i);
        });
    for (std::thread &sender : senders)
        sender.join();
    ASSERT_TRUE(reader.waitForEnd(5000));
    EXPECT_EQ(received, Senders * PerSender);
    EXPECT_TRUE(ordered);
}

}  // namespace
