// The capture rules through the whole card path: BQ_Open on the deterministic simulated card,
// field lists fed through the scenario's raw section, and the records as BQ_RecvFrom hands
// them out. A kind-6 field closes most lists, so that notification 3 marks the point by which
// every frame before it has been dealt with.

// Own
#include "../support/testtime.h"
#include "capturefieldlists.h"
#include "simbus.h"
#include "testsupport.h"

// Simulated card
#include "cardsim/simcard.h"

// Platform
#include "platform/clock.h"

// Test
#include <gtest/gtest.h>

// Standard library
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using brondeltest::Notification;
using brondeltest::SimBus;
using namespace brondeltest::raw;
using namespace brondeltest::raw::fieldbits;

bool Ended(const std::vector<Notification> &notes)
{
    return !notes.empty() && notes.back().code == BQ_NOTE_FAILED;
}

// Waits until posting is refused, which it is once the worker has ended.
bool WorkerEnds(CardSession *session)
{
    const std::uint32_t start = platform::TickCount();
    while (platform::TickCount() - start < velmoratest::ScaledMs(20000)) {
        if (BQ_MonStop(session) == 0)
            return true;
        platform::SleepMs(5);
    }
    return false;
}

TEST(CaptureOnSimulatedCard, RawFieldListsGiveTheirRecordsFieldByField)
{
    for (const RawCase &c : RawCases()) {
        SCOPED_TRACE(c.label);
        SimBus bus(RawScenario(c.fields));
        ASSERT_NE(bus.session(), nullptr);
        bus.passEveryFrame();
        ASSERT_EQ(BQ_MonStart(bus.session()), 1);
        const auto &notes = bus.collect(Ended, 10000);
        EXPECT_EQ(Lines(notes), c.notes);
        if (c.check)
            c.check(notes);
        EXPECT_TRUE(WorkerEnds(bus.session()));
    }
}

TEST(CaptureOnSimulatedCard, UnacknowledgedSlaveIsGivenOutAfterOneSecondAndCaptureGoesOn)
{
    // The next frame lies far beyond anything polling reaches; the test moves the card's
    // clock there itself once the first record is out.
    SimBus bus(RawScenario(Field(0, 1, 0, 0x1111) + Field(1, 0x190, 0, 0x0002) +
                           Field(2, 0x1A0, A | E) + Field(3, 0xF, E) + Gap(3600000) +
                           Head(0x1C6, 0x110, 1, 0x2000) + Data(0x31) + End() + Sentinel()));
    ASSERT_NE(bus.session(), nullptr);
    bus.passEveryFrame();
    ASSERT_EQ(BQ_MonStart(bus.session()), 1);
    bus.collectFrames(1, 10000);
    // The wait is measured on the card's clock, which moves only as the card is polled.
    EXPECT_GE(bus.card()->simulatedTimeUs(), 1000000u);
    EXPECT_EQ(Lines(bus.notes()), std::vector<std::string>{"E-- 00021111 1 190 1A0aF 00 "});

    bus.card()->advanceUs(3600000ull * 1000);
    bus.collect(Ended, 10000);
    EXPECT_EQ(Lines(bus.notes()),
              (std::vector<std::string>{"E-- 00021111 1 190 1A0aF 00 ",
                                        "--- 00002000 1 1C6 110 F 01 31 ", "note 3"}));
}

TEST(CaptureOnSimulatedCard, FrameCutOffForOneSecondEndsTheWorker)
{
    // Every status read moves the deterministic card on by 10 us; a data field every 10 us
    // keeps one waiting at every read, for 1.5 s, before the frame would end.
    std::string stream = Head(0x190, 0x440, 2, 0x1000);
    for (int i = 0; i < 150000; ++i)
        stream += Gap(0.01) + Data(i & 0xFF);
    stream += End() + Sentinel();
    const struct {
        const char *label;
        std::string fields;
    } cases[] = {
        {"silence after the first data byte",
         Field(0, 1, 0, 0x1000) + Field(1, 0x190) + Field(2, 0x440) + Field(3, 0xF) +
             Field(4, 2) + Data(0x11)},
        {"data fields that keep coming", stream},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        SimBus bus(RawScenario(c.fields));
        ASSERT_NE(bus.session(), nullptr);
        bus.passEveryFrame();
        ASSERT_EQ(BQ_MonStart(bus.session()), 1);
        bus.collect(Ended, 20000);
        EXPECT_GE(bus.card()->simulatedTimeUs(), 1000000u);
        EXPECT_LT(bus.card()->simulatedTimeUs(), 1500000u);
        EXPECT_EQ(Lines(bus.notes()), std::vector<std::string>{"note 3"});
        EXPECT_TRUE(WorkerEnds(bus.session()));
    }
}

TEST(CaptureOnSimulatedCard, OverflowIsReportedAndCaptureRestartsAfterIt)
{
    // More fields at once than the card's buffer holds: it overflows as it fills.
    std::string flood = Head(0x190, 0x440, 0xFF, 0x2000);
    for (std::size_t i = 0; i < cardsim::FieldBufferDepth; ++i)
        flood += Data(i & 0xFF);
    const struct {
        const char *label;
        std::string cut;  // what comes between the first frame and the overflow
    } cases[] = {
        // Cut short by the overflow: never handed out.
        {"the overflow bit set during an assembly",
         Field(0, 1, 0, 0x2000) + Field(1, 0x190) + Gap(1) + "overflow\n"},
        {"the field buffer filled beyond its depth", flood},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        SimBus bus(RawScenario(Head(0x190, 0x440, 1, 0x1000) + Data(0x11) + End() + Gap(1) +
                               c.cut + Gap(1) + Head(0x1C6, 0x110, 1, 0x3000) + Data(0x31) +
                               End() + Sentinel()));
        ASSERT_NE(bus.session(), nullptr);
        bus.passEveryFrame();
        ASSERT_EQ(BQ_MonStart(bus.session()), 1);
        bus.collectCode(BQ_NOTE_OVERFLOW, 10000);
        EXPECT_EQ(Lines(bus.notes()),
                  (std::vector<std::string>{"--- 00001000 1 190 440 F 01 11 ", "note 5"}));
        // Monitoring is off after the report: the card is not polled until it is started
        // again, so its clock stands still.
        const std::uint64_t stopped = bus.card()->simulatedTimeUs();
        platform::SleepMs(50);
        EXPECT_EQ(bus.card()->simulatedTimeUs(), stopped);

        ASSERT_EQ(BQ_MonStart(bus.session()), 1);
        bus.collect(Ended, 10000);
        EXPECT_EQ(Lines(bus.notes()),
                  (std::vector<std::string>{"--- 00001000 1 190 440 F 01 11 ", "note 5",
                                            "--- 00003000 1 1C6 110 F 01 31 ", "note 3"}));
    }
}

TEST(CaptureOnSimulatedCard, FramesLeftUntakenBeyondTheChannelsDepthEndTheCaptureWithAnOverflow)
{
    // A saturated mode-2 bus on the free-running clock: a frame every 2.25 ms of the card's
    // time, as fast as the worker reads them. Its depth is more than the channel's least
    // limit, so the channel keeps exactly that many notifications.
    static_assert(SimBus::kDepth >= 65536);
    constexpr std::uint32_t kPeriodUs = 2250;
    SimBus bus("mode 2\nunit 190 head-unit\nunit 440 amplifier\n"
               "every 2.25 from 190 to 440 control F data 11 22\n",
               false, 2, "free");
    ASSERT_NE(bus.session(), nullptr);
    bus.passEveryFrame();
    ASSERT_EQ(BQ_MonStart(bus.session()), 1);
    // Nothing is taken meanwhile: the channel fills up to its depth, and the frame after that
    // has no room.
    const std::uint32_t start = platform::TickCount();
    while (bus.posted() <= SimBus::kDepth &&
           platform::TickCount() - start < velmoratest::ScaledMs(20000))
        platform::SleepMs(5);
    ASSERT_GT(bus.posted(), SimBus::kDepth) << "the frames beyond the depth went without a word";

    // Predicates that look at the newest notification only, for a hundred thousand of them.
    bus.collect([](const std::vector<Notification> &notes) {
        return !notes.empty() && notes.back().code == BQ_NOTE_OVERFLOW;
    });
    const std::vector<FrameRecord> frames = bus.frames();
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(SimBus::kDepth));
    EXPECT_EQ(bus.notes().back().code, BQ_NOTE_OVERFLOW);
    std::size_t gaps = 0;
    for (std::size_t i = 1; i < frames.size(); ++i)
        gaps += frames[i].time - frames[i - 1].time != kPeriodUs ? 1 : 0;
    EXPECT_EQ(gaps, 0u) << "every frame kept follows the one before";

    // Monitoring ended with the report, and a new start captures again.
    ASSERT_EQ(BQ_MonStart(bus.session()), 1);
    const std::size_t reported = bus.notes().size();
    constexpr std::size_t kMore = 10;
    const auto &notes = bus.collect([reported](const std::vector<Notification> &all) {
        return all.size() >= reported + kMore;
    });
    ASSERT_EQ(notes.size(), reported + kMore);
    for (std::size_t i = reported; i < notes.size(); ++i)
        EXPECT_EQ(notes[i].code, BQ_NOTE_FRAME);
}

TEST(CaptureOnSimulatedCard, DefaultBusFramesArriveCompleteAndInOrder)
{
    SimBus bus("");
    ASSERT_NE(bus.session(), nullptr);
    bus.passEveryFrame();
    ASSERT_EQ(BQ_MonStart(bus.session()), 1);
    constexpr std::size_t kFrames = 60;
    bus.collectFrames(kFrames, 60000);
    const std::vector<FrameRecord> records = bus.frames();
    ASSERT_EQ(records.size(), kFrames);
    EXPECT_EQ(bus.count(BQ_NOTE_FRAME), bus.notes().size()) << "only frames are reported";

    // The card's own log of what went over the bus, from its start: one record per frame.
    const std::vector<cardsim::BusFrame> log = bus.card()->busLog();
    ASSERT_GE(log.size(), records.size());
    std::size_t clean = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const FrameRecord &r = records[i];
        const cardsim::BusFrame &f = log[i];
        SCOPED_TRACE("frame " + std::to_string(i) + ": " + Describe(r));
        if (r.broadcastMark == 't')
            continue;  // the card lost this frame's timing at its start bit
        EXPECT_EQ(r.time, static_cast<std::uint32_t>(f.startUs));
        EXPECT_EQ(r.master, f.from);
        if (i > 0) {
            EXPECT_GT(r.time, records[i - 1].time);
        }
        bool marked = r.error != 0;
        for (int k = 0; k < r.dataCount; ++k)
            marked = marked || r.dataMark[k] != ' ';
        if (marked)
            continue;
        ++clean;
        EXPECT_EQ(r.broadcast, f.broadcast ? 0 : 1);
        EXPECT_EQ(r.slave, f.to);
        EXPECT_EQ(r.control, f.control);
        EXPECT_EQ(r.size, f.data.size() & 0xFF);
        ASSERT_EQ(r.dataCount, static_cast<std::int32_t>(f.data.size()));
        EXPECT_EQ(std::vector<std::uint8_t>(r.data, r.data + r.dataCount), f.data);
    }
    // The default bus has only occasional errors.
    EXPECT_GE(clean, kFrames * 9 / 10);
}

}  // namespace
