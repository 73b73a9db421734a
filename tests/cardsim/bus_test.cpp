// The simulated bus as the card records it: field encoding, timing of the modes, errors,
// retries, arbitration, replies, overflow, external trigger, noise and the raw field list.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "cardaccess.h"
#include "cardsim/simcard.h"

namespace cardsim {
namespace {

using testing::CardAccess;
using Fields = std::vector<CardAccess::ReadField>;

std::unique_ptr<SimCard> Card(const std::string &text)
{
    std::string error;
    auto card = testing::MakeCard(text, &error);
    EXPECT_TRUE(card) << error;
    return card;
}

struct Expect {
    std::uint16_t value, status;
};

void ExpectFields(const Fields &got, const std::vector<Expect> &want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].value, want[i].value);
        EXPECT_EQ(got[i].status, want[i].status);
    }
}

const char *TwoUnits =
    "mode 1\n"
    "unit 190 head\n"
    "unit 440 amp\n"
    "unit 1A0 gone absent\n";

TEST(BusFrames, AFrameIsRecordedFieldByFieldWithItsTimeStamp)
{
    auto card = Card(std::string(TwoUnits) + "every 1000 from 190 to 440 data 11 22 start 70 count 1\n");
    CardAccess a(*card);
    a.run(1);
    const Fields f = a.collectUntil(100000);
    ExpectFields(f, {{1, 0x00}, {0x190, 0x01}, {0x440, 0x02}, {0xF, 0x03}, {2, 0x04},
                     {0x11, 0x05}, {0x22, 0x05}, {0x00, 0x25}});
    // The start field carries the low and the master field the high half of the start time.
    EXPECT_EQ((std::uint32_t(f[1].time) << 16) | f[0].time, 70000u);
    const auto log = card->busLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].startUs, 70000u);
    EXPECT_TRUE(log[0].acknowledged);
    EXPECT_FALSE(log[0].sentByCard);
}

TEST(BusFrames, BroadcastAndUndefinedControl)
{
    auto card = Card(std::string(TwoUnits) +
                     "every 1000 from 190 broadcast data 05 start 10 count 1\n"
                     "every 1000 from 190 to 440 control 2 data 05 start 50 count 1\n");
    CardAccess a(*card);
    a.run(1);
    ExpectFields(a.collectUntil(100000),
                 {{0, 0x00}, {0x190, 0x01}, {0xFFF, 0x02}, {0xF, 0x03}, {1, 0x04}, {0x05, 0x05}, {0, 0x25},
                  // control 2 is not a defined code: the unit does not acknowledge it
                  {1, 0x00}, {0x190, 0x01}, {0x440, 0x02}, {0x2, 0x93}});
    EXPECT_EQ(card->busLog().size(), 2u);  // not retried
}

TEST(BusFrames, UnacknowledgedHeaderIsRetriedEvery25ms)
{
    auto card = Card(std::string(TwoUnits) + "retry 25 3\nevery 5000 from 190 to 1A0 data 01 start 10 count 1\n");
    CardAccess a(*card);
    a.run(1);
    const Fields f = a.collectUntil(200000);
    ASSERT_EQ(f.size(), 16u);  // four attempts of four fields
    ExpectFields(Fields(f.begin(), f.begin() + 4), {{1, 0x00}, {0x190, 0x01}, {0x1A0, 0x92}, {0xF, 0x83}});
    const auto log = card->busLog();
    ASSERT_EQ(log.size(), 4u);
    for (std::size_t i = 1; i < log.size(); ++i) {
        EXPECT_FALSE(log[i].acknowledged);
        EXPECT_EQ(log[i].startUs - log[i - 1].endUs, 25000u);
    }
}

TEST(BusFrames, ModeTimingFollowsTheBusFacts)
{
    struct Case {
        unsigned mode;
        double headerMs, byteMs, framesPerSecond;
    } cases[] = {{0, 7.3, 1.6, 95}, {1, 2.1, 0.41, 344}, {2, 1.6, 0.30, 457}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        auto card = Card("mode " + std::to_string(c.mode) +
                         "\nunit 100 a\nunit 200 b\nevery 0.5 from 100 to 200 data 11 22\n");
        CardAccess a(*card);
        a.run(c.mode);
        const Fields f = a.collectUntil(1000000);
        const auto log = card->busLog();
        // Back to back 2-byte frames: about as many per second as the table says.
        EXPECT_NEAR(static_cast<double>(log.size()), c.framesPerSecond, c.framesPerSecond * 0.03);
        // Start bit to length field, and one data byte.
        auto fieldEnd = [&](std::size_t i) { return static_cast<double>(f[i].time); };
        EXPECT_NEAR((fieldEnd(4) - (f[0].time & 0xFFFF)) / 1000.0, c.headerMs, c.headerMs * 0.02);
        EXPECT_NEAR((fieldEnd(6) - fieldEnd(5)) / 1000.0, c.byteMs, c.byteMs * 0.03);
    }
}

TEST(BusFrames, ByteLimitOfTheModeEndsALongFrame)
{
    std::string data;
    for (int i = 0; i < 40; ++i)
        data += " 5A";
    auto card = Card(std::string(TwoUnits) + "every 1000 from 190 to 440 data" + data + " count 1\n");
    CardAccess a(*card);
    a.run(1);
    const Fields f = a.collectUntil(100000);
    ASSERT_EQ(f.size(), 5u + 32u + 1u);  // mode 1 carries 32 bytes, then the frame ends
    EXPECT_EQ(f[4].value, 40);
    EXPECT_EQ(f.back().status, 0xA5);  // end field, marked as an error: bytes are missing
}

TEST(BusFrames, ArbitrationBroadcastFirstThenLowerMaster)
{
    auto card = Card("mode 1\nunit 110 a\nunit 190 b\nunit 440 c\n"
                     "every 1000 from 440 to 110 start 10 count 1\n"
                     "every 1000 from 190 to 110 start 10 count 1\n"
                     "every 1000 from 440 broadcast start 10 count 1\n"
                     "every 1000 from 110 to 190 start 10 count 1\n");
    CardAccess a(*card);
    a.run(1);
    a.collectUntil(100000);
    const auto log = card->busLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_TRUE(log[0].broadcast);
    EXPECT_EQ(log[1].from, 0x110);
    EXPECT_EQ(log[2].from, 0x190);
    EXPECT_EQ(log[3].from, 0x440);
    for (std::size_t i = 1; i < log.size(); ++i)
        EXPECT_EQ(log[i].startUs, log[i - 1].endUs);  // each waits for the bus to be free
}

TEST(BusFrames, RepliesComeWithinTheirDelay)
{
    auto card = Card(std::string(TwoUnits) +
                     "every 100 from 190 to 440 control 3 data 01 start 10\n"
                     "reply by 440 from 190 control 3 answer control F data 20 * delay 4 8\n");
    CardAccess a(*card);
    a.run(1);
    a.collectUntil(1000000);
    const auto log = card->busLog();
    ASSERT_EQ(log.size(), 20u);
    for (std::size_t i = 0; i + 1 < log.size(); i += 2) {
        EXPECT_EQ(log[i + 1].from, 0x440);
        EXPECT_EQ(log[i + 1].to, 0x190);
        EXPECT_EQ(log[i + 1].data.at(0), 0x20);
        const auto delay = log[i + 1].startUs - log[i].endUs;
        EXPECT_GE(delay, 4000u);
        EXPECT_LE(delay, 8000u);
    }
}

TEST(BusFrames, SameSeedSameStreamOtherSeedOtherStream)
{
    auto stream = [](std::optional<std::uint64_t> seed) {
        SimOptions o;
        o.clock = ClockMode::Deterministic;
        o.scenarioPath = std::string(VELMORA_SCENARIO_DIR) + "/errors.scn";
        o.seed = seed;
        auto card = SimCard::create(o, nullptr);
        CardAccess a(*card);
        a.run(1);
        Fields f = a.collectUntil(5000000);
        std::vector<std::uint64_t> words;
        for (const auto &x : f)
            words.push_back((std::uint64_t(x.value) << 32) | (std::uint64_t(x.status) << 16) | x.time);
        return words;
    };
    const auto first = stream(std::nullopt);
    EXPECT_GT(first.size(), 300u);
    EXPECT_EQ(first, stream(std::nullopt));
    EXPECT_NE(first, stream(12345));
}

TEST(BusFrames, ErrorRatesShowUpAsMarkedFields)
{
    auto card = Card(std::string(TwoUnits) +
                     "every 10 from 190 to 440 data 01 02 03 04\nerrors parity 0.2 ack 0.2 timing 0.1\n");
    CardAccess a(*card);
    a.run(1);
    const Fields f = a.collectUntil(4000000);
    // Per frame: which error bits its fields carry (end fields, value 0 here, left out).
    int frames = 0, parity = 0, ack = 0, timing = 0, resent = 0;
    std::uint16_t bits = 0;
    auto close = [&] {
        parity += (bits & 0x08) != 0;
        ack += (bits & 0x10) != 0;
        timing += (bits & 0x20) != 0;
    };
    for (std::size_t i = 0; i < f.size(); ++i) {
        const std::uint16_t s = f[i].status;
        if ((s & 7) == 0) {
            if (frames++)
                close();
            bits = 0;
        }
        if ((s & 7) == 5 && f[i].value == 0)
            continue;
        bits |= s;
        if (s & 0x38) {
            EXPECT_TRUE(s & 0x80) << i;  // every error field carries the error bit
        }
        if ((s & 7) == 5 && (s & 0x18) && i + 1 < f.size() && f[i + 1].value == f[i].value)
            ++resent;
    }
    close();
    EXPECT_NEAR(frames, static_cast<double>(card->busLog().size()), 1);  // one may be on the bus still
    EXPECT_NEAR(parity / double(frames), 0.2, 0.06);
    EXPECT_NEAR(timing / double(frames), 0.1, 0.04);
    EXPECT_GT(ack, frames / 10);  // not acknowledged data and headers, and absent retries
    EXPECT_GT(resent, frames / 20);
}

TEST(BusFrames, ALongHeldLineDropsTheFramesDueMeanwhileInOneStep)
{
    // A frame every 50 us held back for a million seconds: 2 * 10^13 frames fall due while the
    // line is held; all but the unit's eight waiting ones are dropped, however many they are.
    auto card = Card(std::string(TwoUnits) +
                     "every 0.05 from 440 to 190 data 01 start 2\n"
                     "every 100 from 190 to 440 data 02 count 3 cycle 1000 start 5\n"
                     "fault 1 hold 1000000000\n");
    constexpr std::uint64_t heldUntil = 1'000'000'001'000ull;
    card->advanceUs(heldUntil + 300'000);
    const auto log = card->busLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].startUs, heldUntil);
    // The cycling unit keeps its grid: the second and third frame of the group that follows
    // the hold (5 ms past a whole second) start on time, after the frame on the bus at most.
    for (const std::uint64_t due : {heldUntil + 104'000, heldUntil + 204'000}) {
        SCOPED_TRACE(due);
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const BusFrame &f) {
            return f.from == 0x190 && f.startUs >= due && f.startUs < due + 3'000;
        }));
    }
}

TEST(CardCapture, NothingIsRecordedWhileStoppedOrInAnotherMode)
{
    auto card = Card(std::string(TwoUnits) + "every 10 from 190 to 440 data 01\n");
    CardAccess a(*card);
    a.stop(1);
    EXPECT_TRUE(a.collectUntil(100000).empty());
    EXPECT_GT(card->busLog().size(), 5u);  // the bus went on meanwhile
    a.stop(0);
    a.run(0);
    const Fields f = a.collectUntil(200000);
    ASSERT_FALSE(f.empty());
    for (const auto &x : f)
        EXPECT_EQ(x.status, 0xA0);  // start fields with a timing error, nothing else
}

TEST(CardCapture, OverflowStaysUntilTheCardIsStoppedAndRun)
{
    auto card = Card(std::string(TwoUnits) + "every 3 from 190 to 440 data 01 02\n");
    CardAccess a(*card);
    a.run(1);
    while (!(a.status() & status::Overflow))
        ASSERT_LT(card->simulatedTimeUs(), 60000000u);
    EXPECT_EQ(card->fieldsBuffered(), FieldBufferDepth);
    // Reading makes room, but fields stay dropped and the bit stays set.
    a.drain();
    card->advanceUs(100000);
    EXPECT_TRUE(a.status() & status::Overflow);
    EXPECT_EQ(card->fieldsBuffered(), 0u);
    a.run(1);  // run again without a stop: no change
    EXPECT_TRUE(a.status() & status::Overflow);
    a.stop(1);
    a.run(1);
    EXPECT_FALSE(a.status() & status::Overflow);
    const Fields f = a.collectUntil(card->simulatedTimeUs() + 30000);
    ASSERT_GE(f.size(), 8u);
    // Fields come again; the first frame that began after the run is whole.
    std::size_t start = 0;
    while (start < f.size() && (f[start].status & 7) != 0)
        ++start;
    ASSERT_LT(start + 8, f.size());
    EXPECT_EQ(f[start + 1].value, 0x190);
}

TEST(CardCapture, ExternalTriggerMarksTheNextStartField)
{
    auto card = Card(std::string(TwoUnits) + "every 10 from 190 to 440 data 01\ninput 55 3 1\ninput 75 3 0\ninput 95 3 1\n");
    CardAccess a(*card);
    // Input 3 enabled with trigger level 1: rising edges count.
    card->writeRegister(reg::ExtTrigger, 0x0404);
    a.run(1);
    const Fields f = a.collectUntil(130000);
    std::vector<std::uint32_t> marked;
    for (std::size_t i = 0; i + 1 < f.size(); ++i)
        if ((f[i].status & 7) == 0 && (f[i].status & 0x40))
            marked.push_back((std::uint32_t(f[i + 1].time) << 16) | f[i].time);
    EXPECT_EQ(marked, (std::vector<std::uint32_t>{60000, 100000}));

    // Masked off: no event; a test can also drive an input by hand.
    auto quiet = Card(std::string(TwoUnits) + "every 10 from 190 to 440 data 01\ninput 55 3 1\n");
    CardAccess q(*quiet);
    quiet->writeRegister(reg::ExtTrigger, 0x0004);
    q.run(1);
    for (const auto &x : q.collectUntil(100000))
        EXPECT_FALSE(x.status & 0x40);
    quiet->writeRegister(reg::ExtTrigger, 0x0100);  // input 1 enabled, level 0
    quiet->setTriggerInput(1, true);
    quiet->setTriggerInput(1, false);
    bool seen = false;
    for (const auto &x : q.collectUntil(130000))
        seen = seen || (x.status & 0x40);
    EXPECT_TRUE(seen);
}

void LoadNoise(SimCard &card, std::vector<std::uint16_t> values, std::uint16_t point)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        card.writeRegister(reg::NoiseIndex, static_cast<std::uint16_t>(i));
        card.writeRegister(reg::NoiseValue, values[i]);
    }
    card.writeRegister(reg::NoiseIndex, 16);
    card.writeRegister(reg::NoiseValue, point);
}

TEST(CardCapture, NoiseDisturbsTheChosenFieldOfTheNextMatchingFrame)
{
    struct Case {
        std::uint16_t point;
        std::vector<Expect> fields;  // of the disturbed frame
    } cases[] = {
        // data byte 2: parity error, not acknowledged, sent again
        {5, {{1, 0}, {0x190, 1}, {0x440, 2}, {0xF, 3}, {2, 4}, {0x11, 5}, {0x22, 0x8D}, {0x22, 5}, {0, 0x25}}},
        // slave address: parity error, so nobody acknowledges the header
        {1, {{1, 0}, {0x190, 1}, {0x440, 0x8A}, {0xF, 0x83}}},
        // length
        {3, {{1, 0}, {0x190, 1}, {0x440, 2}, {0xF, 3}, {2, 0x8C}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.point);
        auto card = Card(std::string(TwoUnits) +
                         "every 10 from 190 to 440 data 33 22 start 1\n"
                         "every 10 from 190 to 440 data 11 22 start 5\n");
        CardAccess a(*card);
        a.run(1);
        // broadcast bit 1 (individual), master, slave, control, size, data 1
        LoadNoise(*card, {1, 0x190, 0x440, 0xF, 2, 0x11}, c.point);
        Fields f = a.collectUntil(40000);
        const auto log = card->busLog();
        int disturbed = 0;
        for (const auto &frame : log)
            disturbed += frame.disturbed;
        EXPECT_EQ(disturbed, 1);  // one disturbance per arming
        // The frame with 33 22 does not match up to data byte 2 and is left alone.
        std::size_t at = 0;
        for (; at < log.size() && !log[at].disturbed; ++at) {
        }
        ASSERT_LT(at, log.size());
        if (c.point == 5) {
            EXPECT_EQ(log[at].data[0], 0x11);
        }
        // Find the disturbed frame's fields: the second start field with master 190 after
        // the earlier frames (each earlier frame is complete: 8 fields).
        const std::size_t first = at * 8;
        ASSERT_LE(first + c.fields.size(), f.size());
        ExpectFields(Fields(f.begin() + first, f.begin() + first + c.fields.size()), c.fields);
    }
}

TEST(RawFields, FedExactlyWithGapsAndOverflow)
{
    auto card = Card("raw\n"
                     "field 0 1 40 1234\n"
                     "field 6 ABC 00 FFFF\n"
                     "gap 5\n"
                     "field 2 440 90 0001\n"
                     "overflow\n"
                     "field 1 110 00 0002\n"
                     "end\n");
    CardAccess a(*card);
    EXPECT_TRUE(a.collectUntil(20000).empty());  // nothing before the card runs
    a.run(1);
    EXPECT_TRUE(a.status() & status::BufferEmpty ? false : true);
    auto f = a.drain();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].value, 1);
    EXPECT_EQ(f[0].status, 0x40);
    EXPECT_EQ(f[0].time, 0x1234);
    EXPECT_EQ(f[1].status, 0x06);
    const std::uint64_t ran = card->simulatedTimeUs();
    f = a.collectUntil(ran + 4900);
    EXPECT_TRUE(f.empty());
    // The overflow fills the buffer behind the last field, as fields arriving at a full
    // buffer do, so a reader sees fields waiting and the overflow bit.
    f = a.collectUntil(ran + 5100);
    ASSERT_EQ(f.size(), cardsim::FieldBufferDepth);
    EXPECT_EQ(f[0].status, 0x92);
    EXPECT_EQ(f[1].status, 0xA0);
    EXPECT_TRUE(a.status() & status::Overflow);
    a.collectUntil(ran + 100000);
    EXPECT_EQ(card->fieldsBuffered(), 0u);  // the rest waits for the restart
    a.stop(1);
    a.run(1);
    f = a.collectUntil(card->simulatedTimeUs() + 100);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].value, 0x110);
}

// The log is a bounded ring: once full, each new frame replaces the oldest, and the frames
// come back oldest first with their own data (two units alternate with different lengths).
TEST(BusLog, KeepsTheMostRecentFramesOldestFirstOnceFull)
{
    auto card = Card(std::string(TwoUnits) +
                     "every 8 from 190 to 440 data 11 22\n"
                     "every 8 from 440 to 190 data 33 44 55 start 4\n");
    const std::size_t depth = 4096;
    card->advanceUs((depth + 904) * 4000);  // 5000 frames, 4 ms apart
    auto check = [](const std::vector<BusFrame> &log) {
        for (std::size_t i = 0; i < log.size(); ++i) {
            SCOPED_TRACE(i);
            if (i > 0) {
                EXPECT_EQ(log[i].startUs - log[i - 1].startUs, 4000u);
            }
            const bool first = (log[i].startUs / 4000) % 2 == 0;
            EXPECT_EQ(log[i].from, first ? 0x190 : 0x440);
            const std::vector<std::uint8_t> data =
                first ? std::vector<std::uint8_t>{0x11, 0x22} : std::vector<std::uint8_t>{0x33, 0x44, 0x55};
            EXPECT_EQ(log[i].data, data);
        }
    };
    auto log = card->busLog();
    ASSERT_EQ(log.size(), depth);
    check(log);
    EXPECT_LE(log.back().startUs, card->simulatedTimeUs());
    EXPECT_GT(log.back().startUs + 4000, card->simulatedTimeUs());  // the newest is the last

    card->clearBusLog();
    EXPECT_TRUE(card->busLog().empty());
    card->advanceUs(3 * 4000);
    log = card->busLog();
    ASSERT_EQ(log.size(), 3u);
    check(log);
}

TEST(Clocks, FreeRunningDeliversAFrameWheneverTheBufferIsEmpty)
{
    SimOptions o;
    o.clock = ClockMode::FreeRunning;
    auto card = SimCard::create(o, nullptr);  // the default scenario: a frame every ~70 ms
    CardAccess a(*card);
    a.run(1);
    int frames = 0;
    for (int i = 0; i < 200; ++i) {
        ASSERT_FALSE(a.status() & status::BufferEmpty);
        for (const auto &f : a.drain())
            frames += (f.status & 7) == 0;
    }
    EXPECT_GE(frames, 200);
    EXPECT_GT(card->simulatedTimeUs(), 5000000u);
}

TEST(Clocks, RealTimeFollowsTheSteadyClockScaled)
{
    SimOptions o;
    o.clock = ClockMode::RealTime;
    o.timeScale = 1000.0;
    auto card = SimCard::create(o, nullptr);
    CardAccess a(*card);
    const auto begin = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - begin < std::chrono::milliseconds(20))
        a.status();
    a.status();  // the bus advances when the card is read: read once after the 20 ms
    const std::uint64_t t = card->simulatedTimeUs();
    EXPECT_GE(t, 20000000u);   // 20 ms real at 1000 x
    EXPECT_LT(t, 2000000000u);
}

// A reader waiting on the real-time clock wakes once a frame: an idle bus plans its next frame
// ahead and says that frame's end, and the frame keeps what was planned for it, a noise
// arming too, whether or not a register write in between made the bus plan it again.
TEST(Clocks, OnTheRealTimeClockAnIdleBusSaysTheEndOfItsNextFrame)
{
    for (const bool writeBetween : {false, true}) {
        SCOPED_TRACE(writeBetween);
        std::string error;
        auto card = testing::MakeCard(std::string(TwoUnits) +
                                          "every 1000 from 190 to 440 data 11 22 start 500 count 1\n",
                                      &error, ClockMode::RealTime);
        ASSERT_TRUE(card) << error;
        CardAccess a(*card);
        a.run(1);
        LoadNoise(*card, {1, 0x190, 0x440, 0xF, 2, 0x11}, 5);
        a.status();
        const std::uint64_t before = card->simulatedTimeUs();
        const std::uint64_t untilUs = card->systemUsUntilNextChange(true);
        a.status();
        const std::uint64_t after = card->simulatedTimeUs();
        ASSERT_LT(after, 500000u) << "the frame started before the question";
        if (writeBetween)
            card->writeRegister(reg::ExtTrigger, 0);
        card->advanceUs(600000 - card->simulatedTimeUs());
        const auto log = card->busLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].startUs, 500000u);
        EXPECT_GT(before + untilUs, log[0].startUs) << "not the frame's start";
        // The clock runs at the system's pace here, so the end lies within the question.
        EXPECT_LE(before + untilUs, log[0].endUs + 1);
        EXPECT_GE(after + untilUs, log[0].endUs);
        EXPECT_TRUE(log[0].disturbed);
    }
}

}  // namespace
}  // namespace cardsim
