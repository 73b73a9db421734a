// The worker's rests: with nothing to watch it sleeps on its message queue, while monitoring an
// empty field buffer it rests a millisecond at a time. Neither may delay a command nor lose a
// field, on the scripted fake card behind direct port access.

// Own
#include "fakecard.h"
#include "testsupport.h"

// Platform
#include "platform/clock.h"
#include "platform/ports.h"

// Test
#include <gtest/gtest.h>

// Standard library
#include <vector>

namespace {

using brondeltest::CountingWindow;
using brondeltest::FakeCard;
using brondeltest::FakePorts;
using brondeltest::Field;
using brondeltest::Notification;
using brondeltest::PortWriteRecord;
using brondeltest::ScopedEnv;
using brondeltest::WaitForNotification;

constexpr std::uint32_t kOuterBoundMs = 10000;

class WorkerRestTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetPortIo(&ports_); }
    void TearDown() override
    {
        if (session_ != nullptr)
            BQ_Close(session_);
        platform::SetPortIo(nullptr);
    }

    void Open(std::int32_t depth = 100)
    {
        session_ = BQ_Open(0x260, 1, 0, depth, &window_.window, BQ_MSG_NOTIFY);
        ASSERT_NE(session_, nullptr);
    }

    // Monitor Start with a start action that fires on every frame, so every frame passes.
    void StartMonitoring()
    {
        EventAction start{};
        start.enable = 1;
        start.condition = 2;
        for (std::int32_t &slot : start.event)
            slot = -1;
        ASSERT_EQ(BQ_SetEventAction(session_, 0, &start), 1);
        ASSERT_NE(BQ_MonStart(session_), 0);
    }

    // Waits until the worker has looked at the card `reads` more times: it has gone through
    // its passes and found the field buffer empty, so it is resting between them.
    void WaitUntilPolledEmpty(std::size_t reads = 20)
    {
        const std::size_t from = card_.statusReads();
        const std::uint32_t start = platform::TickCount();
        while (card_.statusReads() < from + reads &&
               platform::TickCount() - start <= kOuterBoundMs)
            platform::SleepMs(1);
        ASSERT_GE(card_.statusReads(), from + reads);
    }

    bool WaitForTriggerWrite(std::uint16_t value)
    {
        const std::uint32_t start = platform::TickCount();
        while (platform::TickCount() - start <= kOuterBoundMs) {
            for (const PortWriteRecord &w : card_.writesTo(2)) {
                if (w.value == value)
                    return true;
            }
            platform::SleepMs(1);
        }
        return false;
    }

    ScopedEnv cardEnv_{"BRONDEL_CARD", "ports"};
    FakeCard card_;
    FakePorts ports_{card_, 0x260};
    CountingWindow window_;
    CardSession *session_ = nullptr;
};

// A trigger level command (it writes the card's trigger register) posted while the worker
// sleeps with nothing to watch, and again while it rests between polls of an empty buffer.
TEST_F(WorkerRestTest, CommandPostedWhileTheWorkerRestsIsCarriedOut)
{
    Open();
    ASSERT_TRUE(WaitForTriggerWrite(0x0001));  // the worker's start-up
    platform::SleepMs(20);
    ASSERT_NE(BQ_SetTrigger(session_, 1, 1), 0);
    EXPECT_TRUE(WaitForTriggerWrite(0x0003)) << "idle worker";

    StartMonitoring();
    WaitUntilPolledEmpty();
    ASSERT_NE(BQ_SetTrigger(session_, 2, 1), 0);
    EXPECT_TRUE(WaitForTriggerWrite(0x0007)) << "monitoring worker";

    // Monitoring goes on after the command: a frame still comes through.
    card_.pushFields({{1, 0, 0x10}, {0x123, 1, 0}, {0x456, 2, 0}, {0xF, 3, 0}, {1, 4, 0},
                      {0x5A, 5, 0}, {0, 5 | 0x20 | 0x80, 0}});
    const Notification note = WaitForNotification(session_, BQ_NOTE_FRAME, kOuterBoundMs);
    ASSERT_EQ(note.code, BQ_NOTE_FRAME);
    EXPECT_EQ(note.record.data[0], 0x5A);
}

// The card's whole field buffer filling at once while the worker rests: every frame of it
// comes out, complete and in order.
TEST_F(WorkerRestTest, BurstOfAFullFieldBufferDuringARestIsCapturedWhole)
{
    constexpr int kFieldsPerFrame = 8;
    constexpr int kFrames = 4096 / kFieldsPerFrame;
    Open(kFrames + 16);
    StartMonitoring();
    WaitUntilPolledEmpty();

    std::vector<Field> burst;
    for (int i = 0; i < kFrames; ++i) {
        const auto n = static_cast<std::uint16_t>(i);
        burst.insert(burst.end(), {{1, 0, n},
                                   {0x190, 1, 0},
                                   {0x440, 2, 0},
                                   {0xF, 3, 0},
                                   {2, 4, 0},
                                   {static_cast<std::uint16_t>(n & 0xFF), 5, 0},
                                   {static_cast<std::uint16_t>(n >> 8), 5, 0},
                                   {0, 5 | 0x20 | 0x80, 0}});
    }
    ASSERT_EQ(burst.size(), 4096u);
    card_.pushFields(burst);

    for (int i = 0; i < kFrames; ++i) {
        const Notification note = WaitForNotification(session_, BQ_NOTE_FRAME, kOuterBoundMs);
        ASSERT_EQ(note.code, BQ_NOTE_FRAME) << "frame " << i;
        EXPECT_EQ(note.record.time & 0xFFFF, static_cast<std::uint32_t>(i));
        EXPECT_EQ(note.record.dataCount, 2);
        EXPECT_EQ(note.record.data[0] | (note.record.data[1] << 8), i);
        EXPECT_EQ(note.record.error, 0);
    }
    EXPECT_EQ(card_.fieldsLeft(), 0u);
}

}  // namespace
