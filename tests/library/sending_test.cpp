// Frame sending through the real library on the deterministic simulated card: what goes out on
// the bus, when, from which address, the end of sending, the chip's faults while sending and a
// transmission that cannot start.

// Own
#include "brondel.h"
#include "busframes.h"
#include "simbus.h"

// Simulated card
#include "cardsim/simcard.h"

// Test
#include <gtest/gtest.h>

// Standard library
#include <string>
#include <vector>

namespace {

using brondeltest::CardFrames;
using brondeltest::MakeSendFrame;
using brondeltest::SimBus;
using brondeltest::WaitForBusTime;
using brondeltest::WaitUntil;
using cardsim::BusFrame;

const std::string kBus =
    "mode 1\n"
    "unit 1F1 tuner\n"
    "unit 440 amplifier\n";

std::size_t Count(const std::vector<brondeltest::Notification> &notes, std::int32_t code,
                  std::size_t from = 0)
{
    std::size_t n = 0;
    for (std::size_t i = from; i < notes.size(); ++i)
        n += notes[i].code == code ? 1 : 0;
    return n;
}

std::size_t IndexOf(const std::vector<brondeltest::Notification> &notes, std::int32_t code)
{
    for (std::size_t i = 0; i < notes.size(); ++i)
        if (notes[i].code == code)
            return i;
    return notes.size();
}

// Takes whatever notifications are still on their way.
void TakeTheRest(SimBus &bus)
{
    bus.collect([](const std::vector<brondeltest::Notification> &) { return false; }, 200);
}

struct RepeatCase {
    const char *name;
    std::uint32_t count;
    std::uint32_t intervalMs;
    std::int32_t once;
    std::size_t transmissions;
    std::uint64_t minGapUs;  // between the starts of successive transmissions on the bus
    std::uint64_t maxGapUs;
};

TEST(Sending, RepeatsByCountAndIntervalThenReportsTheEnd)
{
    const RepeatCase cases[] = {
        {"count 3 every 100 ms", 3, 100, 0, 3, 100000, 110000},
        {"count 1, repeated", 1, 100, 0, 1, 0, 0},
        {"one-shot with count 0", 0, 100, 1, 1, 0, 0},
        {"one-shot wins over a count", 5, 20, 1, 1, 0, 0},
        // A transmission in every pass whose tick has moved: back to back on the bus, each
        // waiting only for the one before to end (a 2-byte frame takes about 3 ms).
        {"interval 0", 4, 0, 0, 4, 2500, 5000},
    };
    for (const RepeatCase &c : cases) {
        SCOPED_TRACE(c.name);
        SimBus bus(kBus);
        CardSession *s = bus.session();
        ASSERT_NE(s, nullptr);
        cardsim::SimCard &card = *bus.card();
        bus.passEveryFrame();
        // Monitoring keeps the card read, so the bus's clock goes on once sending has ended.
        ASSERT_NE(BQ_MonStart(s), 0);
        const SendFrame frame = MakeSendFrame(0x111, 0x1F1, 0xF, {0x01, 0x02}, c.intervalMs, c.count);
        ASSERT_EQ(BQ_SetSendFrame(s, 0, &frame), 1);
        ASSERT_NE(BQ_FrameStart(s, 0, c.once), 0);

        bus.collectCode(BQ_NOTE_SEND_DONE, 10000);
        ASSERT_EQ(bus.count(BQ_NOTE_SEND_DONE), 1u);
        // Nothing more goes out afterwards.
        ASSERT_TRUE(WaitForBusTime(card, card.simulatedTimeUs() + 500000));
        TakeTheRest(bus);
        EXPECT_EQ(bus.count(BQ_NOTE_SEND_DONE), 1u);
        EXPECT_EQ(bus.count(BQ_NOTE_FAILED), 0u);

        const std::vector<BusFrame> own = CardFrames(card);
        ASSERT_EQ(own.size(), c.transmissions);
        for (std::size_t k = 0; k < own.size(); ++k) {
            EXPECT_EQ(own[k].from, 0x111);
            EXPECT_EQ(own[k].to, 0x1F1);
            EXPECT_TRUE(own[k].acknowledged);
            EXPECT_EQ(own[k].data, (std::vector<std::uint8_t>{0x01, 0x02}));
            if (k > 0) {
                EXPECT_GE(own[k].startUs, own[k - 1].endUs);
                const std::uint64_t gap = own[k].startUs - own[k - 1].startUs;
                EXPECT_GE(gap, c.minGapUs) << "transmission " << k;
                EXPECT_LE(gap, c.maxGapUs) << "transmission " << k;
            }
        }
        // The card captured its own frames like any other.
        std::size_t captured = 0;
        for (const FrameRecord &r : bus.frames())
            captured += r.master == 0x111 && r.slave == 0x1F1 && r.size == 2 ? 1 : 0;
        EXPECT_EQ(captured, c.transmissions);
    }
}

struct BitsCase {
    const char *name;
    SendFrame frame;
    bool broadcast;
    std::uint16_t from;
    std::uint16_t to;
    std::uint8_t control;
    std::vector<std::uint8_t> data;
};

TEST(Sending, FrameBitsAsTheyGoOut)
{
    SendFrame longer = MakeSendFrame(0x111, 0x440, 0xF, {0x11, 0x22, 0x33, 0x44}, 0, 0);
    longer.frame.size = 2;  // only the first `size` bytes go out
    const BitsCase cases[] = {
        {"control 3 goes out as F", MakeSendFrame(0x111, 0x1F1, 0x3, {0x01}, 0, 0), false, 0x111,
         0x1F1, 0xF, {0x01}},
        {"control 0 goes out as F", MakeSendFrame(0x111, 0x1F1, 0x0, {0x01}, 0, 0), false, 0x111,
         0x1F1, 0xF, {0x01}},
        {"control E as it is", MakeSendFrame(0x111, 0x1F1, 0xE, {0x01}, 0, 0), false, 0x111, 0x1F1,
         0xE, {0x01}},
        {"size 0: length 0 and no data", MakeSendFrame(0x111, 0x440, 0xF, {}, 0, 0), false, 0x111,
         0x440, 0xF, {}},
        {"size cuts the data", longer, false, 0x111, 0x440, 0xF, {0x11, 0x22}},
        {"broadcast", MakeSendFrame(0x111, 0xFFF, 0xF, {0x07}, 0, 0, 0), true, 0x111, 0xFFF, 0xF,
         {0x07}},
        {"the frame's own master address", MakeSendFrame(0x1A5, 0x440, 0xF, {0x09}, 0, 0), false,
         0x1A5, 0x440, 0xF, {0x09}},
    };
    for (const BitsCase &c : cases) {
        SCOPED_TRACE(c.name);
        SimBus bus(kBus);
        CardSession *s = bus.session();
        ASSERT_NE(s, nullptr);
        cardsim::SimCard &card = *bus.card();
        ASSERT_NE(BQ_MonStart(s), 0);
        ASSERT_EQ(BQ_SetSendFrame(s, 25, &c.frame), 1);
        ASSERT_NE(BQ_FrameStart(s, 25, 1), 0);
        bus.collectCode(BQ_NOTE_SEND_DONE, 10000);
        ASSERT_EQ(bus.count(BQ_NOTE_SEND_DONE), 1u);
        ASSERT_TRUE(WaitForBusTime(card, card.simulatedTimeUs() + 50000));
        const std::vector<BusFrame> own = CardFrames(card);
        ASSERT_EQ(own.size(), 1u);
        EXPECT_EQ(own[0].broadcast, c.broadcast);
        EXPECT_EQ(own[0].from, c.from);
        EXPECT_EQ(own[0].to, c.to);
        EXPECT_EQ(own[0].control, c.control);
        EXPECT_EQ(own[0].data, c.data);
        EXPECT_TRUE(own[0].acknowledged);
        EXPECT_EQ(card.chipOwnAddress(), c.from);
    }
}

TEST(Sending, FrameStartInMacroModeIsIgnored)
{
    SimBus bus(kBus);
    CardSession *s = bus.session();
    ASSERT_NE(s, nullptr);
    cardsim::SimCard &card = *bus.card();
    FrameRecord direct = brondeltest::BlankFrame();
    direct.broadcast = 1;
    direct.slave = 0x440;
    direct.control = 0xF;
    direct.size = 1;
    direct.data[0] = 0x55;
    EXPECT_EQ(BQ_Send(s, &direct), 0);  // outside macro mode: refused, nothing posted

    ASSERT_NE(BQ_SetMadr(s, 0x111), 0);
    ASSERT_EQ(BQ_MacStart(s), 1);
    const SendFrame stored = MakeSendFrame(0x1A5, 0x1F1, 0xF, {0x01}, 10, 0);
    ASSERT_EQ(BQ_SetSendFrame(s, 0, &stored), 1);
    ASSERT_NE(BQ_FrameStart(s, 0, 0), 0);
    // Commands are carried out in order: once the frame of BQ_Send is on the bus, the Frame
    // Start before it has been handled.
    ASSERT_NE(BQ_Send(s, &direct), 0);
    ASSERT_TRUE(WaitUntil([&card] { return !CardFrames(card).empty(); }));
    ASSERT_TRUE(WaitForBusTime(card, card.simulatedTimeUs() + 200000));
    TakeTheRest(bus);
    const std::vector<BusFrame> own = CardFrames(card);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].from, 0x111);
    EXPECT_EQ(own[0].to, 0x440);
    EXPECT_EQ(own[0].data, std::vector<std::uint8_t>{0x55});
    EXPECT_EQ(bus.count(BQ_NOTE_SEND_DONE), 0u);
    EXPECT_EQ(bus.count(BQ_NOTE_FAILED), 0u);
    EXPECT_EQ(BQ_MacStop(s), 1);
}

struct FaultCase {
    const char *name;
    std::uint8_t code;
    std::int32_t note;
    std::uint16_t ownAddress;
};

constexpr std::uint32_t kFaultIntervalMs = 50;
// How far ahead of the bus's clock the fault is placed. The clock runs only while the worker
// reads the card, in a release build some tens of its milliseconds per millisecond of the
// test's own time; this lead lets the test thread be held up for a long while before the
// fault is due, at the cost of a second of the bus.
constexpr std::uint64_t kFaultLeadUs = 1000000;
// The worker learns of a chip fault at its next chip poll: within one pass, which may hold
// the assembly of one captured frame and one transmission.
constexpr std::uint64_t kFaultReactionUs = 10000;

// The first time, not before `notBeforeUs`, that lies midway between two repetitions of the
// card's frames in `own` (at least two). The repeat step sends once the card's millisecond
// tick has moved on more than the interval, so the repetitions follow at a fixed period that
// the log shows.
std::uint64_t MidwayAfter(const std::vector<BusFrame> &own, std::uint64_t notBeforeUs)
{
    const std::uint64_t last = own.back().startUs;
    const std::uint64_t period = own.back().startUs - own[own.size() - 2].startUs;
    std::uint64_t at = last + period / 2;
    while (at < notBeforeUs)
        at += period;
    return at;
}

// While a frame of master 1A5 is repeated every 50 ms with monitoring on, the chip reports a
// fault: the notification comes, the card is restarted with the library's own address,
// monitoring stops and the repetitions go on from that address at their interval.
//
// The fault falls midway between two repetitions, a point of the sending read off the bus
// log, not a time the test thread happens to look at the clock: then no transmission is due or
// under way when it comes, and every frame before it is the frame's own and every frame after
// it the library's. A fault at a fixed time of the bus, or a fixed time after the test looked,
// falls at any point of the sending, depending on when the commands reached the worker; one
// that comes while a repetition is being handed to the chip lets that repetition out with the
// frame's address, since the chip is polled only at the next pass.
TEST(Sending, ChipFaultsRestartTheCardAndSendingGoesOnWithTheOwnAddress)
{
    const FaultCase cases[] = {
        {"receive stopped, code 12", 12, BQ_NOTE_RECEIVE_STOPPED, 0x111},
        {"receive stopped, code 7", 7, BQ_NOTE_RECEIVE_STOPPED, 0x1B0},
        {"receive stopped, code 11", 11, BQ_NOTE_RECEIVE_STOPPED, 0x111},
        {"receive buffer full, code 5", 5, BQ_NOTE_RECEIVE_FULL, 0x111},
        {"receive buffer full, code 9", 9, BQ_NOTE_RECEIVE_FULL, 0x1B0},
    };
    for (const FaultCase &c : cases) {
        SCOPED_TRACE(c.name);
        SimBus bus(kBus);
        CardSession *s = bus.session();
        ASSERT_NE(s, nullptr);
        cardsim::SimCard &card = *bus.card();
        // The own address is library-wide and outlives a session: every case sets its own.
        ASSERT_NE(BQ_SetMadr(s, c.ownAddress), 0);
        bus.passEveryFrame();
        ASSERT_NE(BQ_MonStart(s), 0);
        const SendFrame frame =
            MakeSendFrame(0x1A5, 0x1F1, 0xF, {0x01}, kFaultIntervalMs, 0);
        ASSERT_EQ(BQ_SetSendFrame(s, 0, &frame), 1);
        ASSERT_NE(BQ_FrameStart(s, 0, 0), 0);
        ASSERT_TRUE(WaitUntil([&card] { return CardFrames(card).size() >= 3; }));
        bus.collectFrames(1, 10000);
        ASSERT_GT(bus.count(BQ_NOTE_FRAME), 0u);

        const std::vector<BusFrame> early = CardFrames(card);
        const std::uint64_t period = early[2].startUs - early[1].startUs;
        ASSERT_GT(period, kFaultIntervalMs * 1000u);
        ASSERT_LT(period, kFaultIntervalMs * 1000u + 2000u);
        const std::uint64_t wantedUs = MidwayAfter(early, card.simulatedTimeUs() + kFaultLeadUs);
        const std::uint64_t faultUs = card.injectChipFault(wantedUs, c.code);
        // Only a test thread held up for the whole lead misses the point; the fault then comes
        // at once, at any point of the sending, and a transmission under way or due just then
        // may carry either address.
        const std::uint64_t eitherUs = faultUs == wantedUs ? 0 : kFaultReactionUs;
        bus.collectCode(c.note, 60000);
        ASSERT_EQ(bus.count(c.note), 1u);
        auto afterRestart = [&card, faultUs, eitherUs] {
            std::size_t n = 0;
            for (const BusFrame &f : CardFrames(card))
                n += f.startUs > faultUs + eitherUs ? 1 : 0;
            return n;
        };
        ASSERT_TRUE(WaitUntil([&] { return afterRestart() >= 3; }));
        TakeTheRest(bus);

        std::size_t before = 0;
        std::size_t during = 0;
        std::vector<std::uint64_t> after;
        std::uint64_t lastBefore = 0;
        for (const BusFrame &f : CardFrames(card)) {
            if (f.startUs < faultUs) {
                ++before;
                lastBefore = f.startUs;
                EXPECT_EQ(f.from, 0x1A5) << "at " << f.startUs;
            } else if (f.startUs <= faultUs + eitherUs) {
                ++during;
            } else {
                after.push_back(f.startUs);
                EXPECT_EQ(f.from, c.ownAddress) << "at " << f.startUs;
            }
        }
        EXPECT_GE(before, 3u);
        EXPECT_LE(during, 1u);
        ASSERT_GE(after.size(), 3u);
        if (eitherUs == 0) {
            // The restart does not disturb the repetitions: the next one comes when it was due.
            EXPECT_NEAR(static_cast<double>(after[0]), static_cast<double>(lastBefore + period),
                        1000.0);
        }
        for (std::size_t k = 1; k < after.size(); ++k)
            EXPECT_NEAR(static_cast<double>(after[k] - after[k - 1]), static_cast<double>(period),
                        1000.0);
        EXPECT_EQ(card.chipOwnAddress(), c.ownAddress);
        EXPECT_EQ(card.modeRegister(), 5u);  // running again in mode 1
        // Monitoring stopped with the notification: no captured frame follows it.
        const std::size_t at = IndexOf(bus.notes(), c.note);
        EXPECT_GT(Count(bus.notes(), BQ_NOTE_FRAME), 0u);
        EXPECT_EQ(Count(bus.notes(), BQ_NOTE_FRAME, at), 0u);
        EXPECT_EQ(Count(bus.notes(), BQ_NOTE_RECEIVE_FULL) + Count(bus.notes(), BQ_NOTE_RECEIVE_STOPPED),
                  1u);
        EXPECT_EQ(bus.count(BQ_NOTE_FAILED), 0u);
        EXPECT_EQ(bus.count(BQ_NOTE_SEND_DONE), 0u);

        // Frame Stop ends the repetitions; monitoring again keeps the clock going.
        ASSERT_NE(BQ_FrameStop(s), 0);
        ASSERT_NE(BQ_MonStart(s), 0);
        ASSERT_TRUE(WaitForBusTime(card, card.simulatedTimeUs() + 100000));
        const std::size_t stopped = CardFrames(card).size();
        ASSERT_TRUE(WaitForBusTime(card, card.simulatedTimeUs() + 300000));
        EXPECT_EQ(CardFrames(card).size(), stopped);
    }
}

struct AddressCase {
    const char *name;
    bool macro;  // false: a repeated Frame Start; true: BQ_Send in macro mode
};

// BQ_SetMadr while frames go out: the chip is set up again once its frame has left, and the
// next transmissions carry the new address; repeated sending goes on at its interval.
TEST(Sending, ANewOwnAddressTakesEffectAtTheNextTransmission)
{
    const AddressCase cases[] = {{"repeated Frame Start", false}, {"macro send", true}};
    constexpr std::uint16_t kNew = 0x155;
    for (const AddressCase &c : cases) {
        SCOPED_TRACE(c.name);
        SimBus bus(kBus);
        CardSession *s = bus.session();
        ASSERT_NE(s, nullptr);
        cardsim::SimCard &card = *bus.card();
        ASSERT_NE(BQ_SetMadr(s, 0x111), 0);
        FrameRecord direct = brondeltest::BlankFrame();
        direct.broadcast = 1;
        direct.slave = 0x440;
        direct.control = 0xF;
        direct.size = 1;
        const std::uint16_t first = c.macro ? 0x111 : 0x1A5;
        if (c.macro) {
            ASSERT_EQ(BQ_MacStart(s), 1);
            ASSERT_NE(BQ_Send(s, &direct), 0);
        } else {
            const SendFrame frame = MakeSendFrame(0x1A5, 0x440, 0xF, {0x01}, 20, 0);
            ASSERT_EQ(BQ_SetSendFrame(s, 0, &frame), 1);
            ASSERT_NE(BQ_FrameStart(s, 0, 0), 0);
        }
        ASSERT_TRUE(WaitUntil([&card] { return !CardFrames(card).empty(); }));
        ASSERT_NE(BQ_SetMadr(s, kNew), 0);
        auto fromNew = [&card] {
            std::size_t n = 0;
            for (const BusFrame &f : CardFrames(card))
                n += f.from == kNew ? 1 : 0;
            return n;
        };
        if (c.macro) {
            ASSERT_NE(BQ_Send(s, &direct), 0);
            ASSERT_NE(BQ_Send(s, &direct), 0);
        }
        ASSERT_TRUE(WaitUntil([&] { return fromNew() >= 2; }));
        EXPECT_EQ(card.chipOwnAddress(), kNew);

        // The old address up to the change, the new one from then on, nothing mixed.
        const std::vector<BusFrame> own = CardFrames(card);
        std::size_t k = 0;
        while (k < own.size() && own[k].from == first)
            ++k;
        EXPECT_GE(k, 1u);
        for (; k < own.size(); ++k)
            EXPECT_EQ(own[k].from, kNew) << "frame " << k;
        for (const BusFrame &f : own)
            EXPECT_TRUE(f.acknowledged);
        if (!c.macro) {
            for (std::size_t i = 1; i < own.size(); ++i)
                EXPECT_GE(own[i].startUs - own[i - 1].startUs, 20000u) << "frame " << i;
            ASSERT_NE(BQ_FrameStop(s), 0);
        } else {
            EXPECT_EQ(BQ_MacStop(s), 1);
        }
        TakeTheRest(bus);
        EXPECT_EQ(bus.count(BQ_NOTE_FAILED), 0u);
        EXPECT_EQ(bus.count(BQ_NOTE_SEND_DONE), 0u);
    }
}

struct StuckCase {
    const char *name;
    bool macro;
};

// The bus line is held from 200 ms on, so the card's frame waits for it: the next
// transmission waits for the chip for at most 1000 ms of the card's clock, then the worker
// ends with notification 3.
TEST(Sending, ATransmissionThatCannotStartEndsTheWorker)
{
    const StuckCase cases[] = {{"repeated frame", false}, {"macro send", true}};
    for (const StuckCase &c : cases) {
        SCOPED_TRACE(c.name);
        SimBus bus(kBus + "fault 200 hold 60000\n");
        CardSession *s = bus.session();
        ASSERT_NE(s, nullptr);
        cardsim::SimCard &card = *bus.card();
        // The card's clock when the transmission that cannot start was asked for.
        std::uint64_t askedFromUs = 0;
        std::uint64_t askedToUs = 0;
        if (c.macro) {
            ASSERT_NE(BQ_SetMadr(s, 0x111), 0);
            ASSERT_EQ(BQ_MacStart(s), 1);
            ASSERT_TRUE(WaitForBusTime(card, 250000));
            FrameRecord r = brondeltest::BlankFrame();
            r.broadcast = 1;
            r.slave = 0x440;
            r.control = 0xF;
            r.size = 1;
            ASSERT_NE(BQ_Send(s, &r), 0);  // waits for the bus
            // The clock moves only while the worker runs, so it takes the next command
            // within one pass of the time read after posting it.
            askedFromUs = card.simulatedTimeUs();
            ASSERT_NE(BQ_Send(s, &r), 0);  // cannot start
            askedToUs = card.simulatedTimeUs() + 5000;
        } else {
            // Nothing moves the clock before the Frame Start: the repetitions fall at fixed
            // times, the one due at about 255 ms is the first that cannot start.
            const SendFrame frame = MakeSendFrame(0x111, 0x1F1, 0xF, {0x01}, 50, 0);
            ASSERT_EQ(BQ_SetSendFrame(s, 0, &frame), 1);
            ASSERT_NE(BQ_FrameStart(s, 0, 0), 0);
            askedFromUs = 200000;
            askedToUs = 300000;
        }
        bus.collectCode(BQ_NOTE_FAILED, 15000);
        ASSERT_EQ(bus.count(BQ_NOTE_FAILED), 1u);
        ASSERT_TRUE(WaitUntil([s] { return BQ_FrameStop(s) == 0; }));  // the worker has ended
        const std::uint64_t end = card.simulatedTimeUs();
        EXPECT_GE(end, askedFromUs + 1000000);
        EXPECT_LE(end, askedToUs + 1000000);
        for (const BusFrame &f : CardFrames(card))
            EXPECT_LT(f.startUs, 200000u);
    }
}

}  // namespace
