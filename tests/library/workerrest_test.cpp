// The worker's rests: with nothing to watch it sleeps on its message queue, while monitoring an
// empty field buffer it rests a millisecond at a time. Neither may delay a command nor lose a
// field, on the scripted fake card behind direct port access.

// Own
#include "busframes.h"
#include "fakecard.h"
#include "simbus.h"
#include "restdecision.h"
#include "testsupport.h"

// Simulated card
#include "cardsim/simcard.h"

// Platform
#include "platform/clock.h"
#include "platform/ports.h"

// Test
#include <gtest/gtest.h>

// Standard library
#include <cstdio>
#include <initializer_list>
#include <string>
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

// The rest at the end of a pass, on a clock the test moves by hand: each case notes the
// frames the chip delivered for this unit at their times, then asks for the rest at a time.
TEST(RestDecision, FollowsWhatTheWorkerWatchesAndHowTheChipsFramesCome)
{
    using brondel::DecideRest;
    using brondel::kCardLongRestMs;
    using brondel::kChipBusyWindowMs;
    using brondel::kLongestCardWaitMs;
    using brondel::kQuietPassesBeforeLongRest;
    using brondel::RestKind;
    using brondel::RestPlan;
    using brondel::RestSituation;
    using brondel::RestState;
    constexpr std::uint32_t kRestMs = brondel::kCardRestMs;
    // The card's clock of the test, counting milliseconds from wherever a case sets it.
    struct CountingClock {
        std::uint32_t nowMs = 0;
    };
    struct Case {
        const char *name;
        RestSituation situation;
        std::initializer_list<std::uint32_t> chipFrames;  // card times of frames for this unit
        std::uint32_t nowMs;
        unsigned quietPasses;  // before the pass
        bool busyPass;
        RestPlan expected;
    };
    const RestSituation idle{};
    const RestSituation monitoring{.monitoring = true};
    const RestSituation sending{.sending = true, .untilRepetitionMs = 40};
    const RestSituation macro{.macro = true};
    const RestSituation monitoringWaits{.monitoring = true, .cardWaits = true};
    const RestSituation sendingWaits{.sending = true, .cardWaits = true, .untilRepetitionMs = 7};
    const RestSituation macroWaits{.macro = true, .cardWaits = true};
    // Clocks that wrap: the card's 32-bit milliseconds run over.
    constexpr std::uint32_t kWrap = 0xFFFFFFF0;
    const Case cases[] = {
        {"a busy pass goes straight on", monitoring, {}, 10, 30, true, {RestKind::None}},
        {"nothing to watch sleeps until a message", idle, {}, 10, 0, false,
         {RestKind::UntilMessage}},
        {"a busy pass with nothing to watch goes on", idle, {}, 10, 0, true, {RestKind::None}},
        {"monitoring rests a millisecond", monitoring, {}, 10, 0, false, {RestKind::Rest, kRestMs}},
        {"a quiet bus is rested on longer", monitoring, {}, 10, kQuietPassesBeforeLongRest - 1,
         false, {RestKind::Rest, kCardLongRestMs}},
        {"sending keeps the short rest on a quiet bus", sending, {}, 10,
         kQuietPassesBeforeLongRest, false, {RestKind::Rest, kRestMs}},
        {"macro mode keeps the short rest on a quiet bus", macro, {}, 10,
         kQuietPassesBeforeLongRest, false, {RestKind::Rest, kRestMs}},
        {"frames following each other while sending: no rest", sending, {100, 150}, 250, 0,
         false, {RestKind::None}},
        {"frames following each other in macro mode: no rest", macro, {100, 150}, 250, 0, false,
         {RestKind::None}},
        {"the window ends a millisecond after it", macro, {100, 150}, 150 + kChipBusyWindowMs + 1,
         0, false, {RestKind::Rest, kRestMs}},
        {"frames just too far apart do not follow", macro, {100, 100 + kChipBusyWindowMs + 1},
         100 + kChipBusyWindowMs + 2, 0, false, {RestKind::Rest, kRestMs}},
        {"frames at the window's distance follow", macro, {100, 100 + kChipBusyWindowMs},
         100 + kChipBusyWindowMs + 2, 0, false, {RestKind::None}},
        {"a frame that came alone: the macro rests", macro, {5000}, 5001, 0, false,
         {RestKind::Rest, kRestMs}},
        {"monitoring alone does not watch the chip", monitoring, {100, 150}, 151, 0, false,
         {RestKind::Rest, kRestMs}},
        {"frames following each other across the clock's wrap", macro, {kWrap, kWrap + 40},
         kWrap + 60, 0, false, {RestKind::None}},
        {"a card that waits is waited for while monitoring", monitoringWaits, {}, 10,
         kQuietPassesBeforeLongRest, false, {RestKind::ForCard, kLongestCardWaitMs}},
        {"a card that waits: until the repetition is due", sendingWaits, {}, 10, 0, false,
         {RestKind::ForCard, 7}},
        {"a card that waits: fast polling is its own", macroWaits, {100, 150}, 151, 0, false,
         {RestKind::ForCard, kLongestCardWaitMs}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CountingClock clock;
        RestState rest;
        for (std::uint32_t at : c.chipFrames) {
            clock.nowMs = at;
            brondel::NoteChipFrame(rest, clock.nowMs);
        }
        clock.nowMs = c.nowMs;
        rest.quietPasses = c.quietPasses;
        rest.busyPass = c.busyPass;
        EXPECT_EQ(DecideRest(rest, c.situation, clock.nowMs), c.expected);
        if (c.busyPass) {
            EXPECT_EQ(rest.quietPasses, 0u) << "a busy pass starts the quiet count afresh";
        } else if (c.expected.kind != RestKind::UntilMessage) {
            EXPECT_EQ(rest.quietPasses, std::min(c.quietPasses + 1, kQuietPassesBeforeLongRest));
        }
    }
}

// The worker on the real-time simulated card, which says when its next field comes: it
// sleeps until then, and neither a command nor the fields of a whole buffer arriving at once
// nor the time-out of a frame cut short is lost meanwhile.
std::string RawFrameLines(int n)
{
    // Start (individual), master 190, slave 440, control F, length 2, the frame's number in
    // two data bytes, the end field; the start field's time is the number too.
    char text[256];
    std::snprintf(text, sizeof text,
                  "field 0 1 00 %04X\nfield 1 190 00 0000\nfield 2 440 00 0000\n"
                  "field 3 F 00 0000\nfield 4 2 00 0000\nfield 5 %02X 00 0000\n"
                  "field 5 %02X 00 0000\nfield 5 00 20 0000\n",
                  n, n & 0xFF, n >> 8);
    return text;
}

TEST(WorkerWaitsForTheCard, FieldsOfAFullBufferArrivingDuringTheWaitAreCapturedWhole)
{
    constexpr int kFrames = 4096 / 8;
    // Monitor Start comes first; the fields come long after, all at the same moment.
    std::string scenario = "raw\ngap 600\n";
    for (int i = 0; i < kFrames; ++i)
        scenario += RawFrameLines(i);
    scenario += "end\n";
    brondeltest::SimBus bus(scenario, false, 1, "realtime");
    ASSERT_NE(bus.session(), nullptr);
    bus.passEveryFrame();
    ASSERT_NE(BQ_MonStart(bus.session()), 0);
    const std::vector<Notification> &notes = bus.collectFrames(kFrames);
    std::vector<FrameRecord> frames = bus.frames();
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i) {
        EXPECT_EQ(frames[i].time & 0xFFFF, static_cast<std::uint32_t>(i)) << i;
        EXPECT_EQ(frames[i].data[0] | (frames[i].data[1] << 8), i) << i;
        EXPECT_EQ(frames[i].error, 0) << i;
    }
    EXPECT_EQ(bus.count(BQ_NOTE_OVERFLOW), 0u);
    EXPECT_EQ(notes.size(), static_cast<std::size_t>(kFrames));
}

TEST(WorkerWaitsForTheCard, CommandsAndTheFrameTimeOutComeThroughWhileItWaits)
{
    // A slave that does not answer, then nothing for longer than the assembly's time-out, then
    // a normal frame.
    brondeltest::SimBus bus("raw\ngap 300\n"
                            "field 0 1 00 0001\nfield 1 190 00 0000\nfield 2 1A0 90 0000\n"
                            "field 3 F 80 0000\ngap 1500\n" +
                                RawFrameLines(2) + "end\n",
                            false, 1, "realtime");
    CardSession *s = bus.session();
    ASSERT_NE(s, nullptr);
    cardsim::SimCard &card = *bus.card();
    bus.passEveryFrame();
    ASSERT_NE(BQ_MonStart(s), 0);
    // The worker waits for the first field, 300 ms off; a command reaches it meanwhile.
    ASSERT_NE(BQ_SetTrigger(s, 1, 1), 0);
    EXPECT_TRUE(brondeltest::WaitUntil([&card] { return card.triggerRegister() == 0x0003; }));
    const std::vector<Notification> &notes = bus.collectFrames(2);
    const std::vector<FrameRecord> frames = bus.frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].slaveMark, 'a');
    EXPECT_EQ(frames[0].error, 1);
    EXPECT_EQ(frames[0].dataCount, 0);
    EXPECT_EQ(frames[1].time & 0xFFFF, 2u);
    EXPECT_EQ(frames[1].error, 0);
    EXPECT_EQ(bus.count(BQ_NOTE_FAILED), 0u) << "the cut-off frame ended the worker";
    (void)notes;
}

}  // namespace
