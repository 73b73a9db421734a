// The macro receive ring through the real library on the deterministic simulated card: frames
// other units send to the card, the receive request, the full ring, BQ_Recv waiting, and the
// end of macro mode.

// Own
#include "brondel.h"
#include "busframes.h"
#include "simbus.h"

// Simulated card
#include "cardsim/simcard.h"

// Test
#include <gtest/gtest.h>

// Standard library
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using brondeltest::FramesEndedTo;
using brondeltest::SimBus;
using brondeltest::WaitForBusTime;
using brondeltest::WaitUntil;

constexpr std::uint16_t kOwn = 0x111;

const std::string kBus =
    "mode 1\n"
    "unit 123 tape\n"
    "unit 440 amplifier\n"
    "reply by 440 match 30 answer control F data 20 * delay 4 8\n";

// Own address set and the chip set up with it, then macro mode on. Call it inside
// ASSERT_NO_FATAL_FAILURE, so that a failure here ends the test.
void EnterMacroMode(SimBus &bus, std::uint16_t own = kOwn)
{
    CardSession *s = bus.session();
    ASSERT_NE(s, nullptr);
    cardsim::SimCard &card = *bus.card();
    ASSERT_NE(BQ_SetMadr(s, own), 0);
    ASSERT_TRUE(WaitUntil(
        [&card, own] { return card.chipOwnAddress() == own && card.chipRegister(0x00) == 0x10; }));
    ASSERT_EQ(BQ_MacStart(s), 1);
}

// Macro mode on and the first receive request made: the ring stores the next frame.
void ReadyTheRing(SimBus &bus, std::uint16_t own = kOwn)
{
    ASSERT_NO_FATAL_FAILURE(EnterMacroMode(bus, own));
    ASSERT_EQ(BQ_RecvBit(bus.session()), 1);
}

// A frame from unit 123 to the card, 1 ms of the bus's clock from now.
void SendToCard(cardsim::SimCard &card, const std::vector<std::uint8_t> &data,
                std::uint8_t control = 0xF, bool broadcast = false)
{
    card.injectFrameToCard(card.simulatedTimeUs() + 1000, 0x123, control, data, broadcast);
}

// Waits until `frames` frames to the card have ended on the bus and the worker has had time
// to read the last one from the chip.
void WaitForFramesToCard(cardsim::SimCard &card, std::size_t frames)
{
    ASSERT_TRUE(WaitUntil([&card, frames] { return FramesEndedTo(card, kOwn) >= frames; }));
    ASSERT_TRUE(WaitForBusTime(card, card.simulatedTimeUs() + 2000));
}

// BQ_Recv on its own thread; ends macro mode when nothing came within `timeoutMs`, so a
// failing test cannot hang.
int RecvWithin(CardSession *s, FrameRecord &frame, std::uint32_t timeoutMs = 10000)
{
    std::atomic<bool> done{false};
    int result = -1;
    std::thread reader([&] {
        result = BQ_Recv(s, &frame);
        done = true;
    });
    if (!WaitUntil([&done] { return done.load(); }, timeoutMs)) {
        ADD_FAILURE() << "BQ_Recv did not return";
        BQ_MacStop(s);
    }
    reader.join();
    return result;
}

struct ReceiveCase {
    const char *name;
    bool broadcast;
    std::uint8_t control;
    std::vector<std::uint8_t> data;
    std::uint8_t recordBroadcast;
};

TEST(MacroRing, FramesToTheCardReachTheRingWithTheSenderAsSlave)
{
    const ReceiveCase cases[] = {
        {"individual, control F", false, 0xF, {0xAA, 0xBB, 0xCC}, 1},
        {"broadcast", true, 0xF, {0x01}, 0},
        {"control E, no data", false, 0xE, {}, 1},
    };
    for (const ReceiveCase &c : cases) {
        SCOPED_TRACE(c.name);
        SimBus bus(kBus);
        ASSERT_NO_FATAL_FAILURE(EnterMacroMode(bus));
        CardSession *s = bus.session();
        cardsim::SimCard &card = *bus.card();
        EXPECT_EQ(BQ_RCheck(s), 0);
        ASSERT_EQ(BQ_RecvBit(s), 1);
        // A longer frame first, so that stale bytes of it could show in the next record.
        SendToCard(card, {0x99, 0x98, 0x97, 0x96, 0x95});
        FrameRecord first{};
        ASSERT_EQ(RecvWithin(s, first), 1);
        SendToCard(card, c.data, c.control, c.broadcast);
        FrameRecord r{};
        std::memset(&r, 0x5A, sizeof r);
        ASSERT_EQ(RecvWithin(s, r), 1);
        EXPECT_EQ(r.slave, 0x123);
        EXPECT_EQ(r.master, 0);
        EXPECT_EQ(r.control, c.control);
        EXPECT_EQ(r.broadcast, c.recordBroadcast);
        ASSERT_EQ(r.size, c.data.size());
        for (std::size_t i = 0; i < c.data.size(); ++i)
            EXPECT_EQ(r.data[i], c.data[i]);
        // What the chip does not deliver is blank, not left over from the frame before.
        EXPECT_EQ(r.dataCount, static_cast<std::int32_t>(c.data.size()));
        for (std::size_t i = c.data.size(); i < 5; ++i)
            EXPECT_EQ(r.data[i], 0) << i;
        EXPECT_EQ(r.masterMark, ' ');
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(BQ_RCheck(s), 0);
    }
}

struct DropCase {
    const char *name;
    bool armThenNewAddress;  // BQ_RecvBit, then BQ_SetMadr, which disarms again
};

TEST(MacroRing, FramesBeforeTheReceiveRequestAreReadAndDropped)
{
    const DropCase cases[] = {{"before the first BQ_RecvBit", false},
                              {"after a new own address", true}};
    for (const DropCase &c : cases) {
        SCOPED_TRACE(c.name);
        SimBus bus(kBus);
        ASSERT_NO_FATAL_FAILURE(EnterMacroMode(bus));
        CardSession *s = bus.session();
        cardsim::SimCard &card = *bus.card();
        if (c.armThenNewAddress) {
            // A stored frame clears the request; the new address then clears the armed flag.
            ASSERT_EQ(BQ_RecvBit(s), 1);
            SendToCard(card, {0x05});
            FrameRecord stored{};
            ASSERT_EQ(RecvWithin(s, stored), 1);
            EXPECT_EQ(stored.data[0], 0x05);
            ASSERT_NE(BQ_SetMadr(s, kOwn), 0);
            ASSERT_TRUE(WaitForBusTime(card, card.simulatedTimeUs() + 2000));
        }
        SendToCard(card, {0x01});
        WaitForFramesToCard(card, c.armThenNewAddress ? 2 : 1);
        EXPECT_EQ(BQ_RCheck(s), 0);
        ASSERT_EQ(BQ_RecvBit(s), 1);
        SendToCard(card, {0x02});
        FrameRecord r{};
        ASSERT_EQ(RecvWithin(s, r), 1);
        EXPECT_EQ(r.data[0], 0x02);
        EXPECT_EQ(BQ_RCheck(s), 0);
        // The chip was read every time: no receive-buffer-full report.
        bus.collect([](const std::vector<brondeltest::Notification> &) { return false; }, 100);
        EXPECT_EQ(bus.notes().size(), 0u);
    }
}

std::vector<std::uint8_t> Numbered(int k)
{
    return {static_cast<std::uint8_t>(k >> 8), static_cast<std::uint8_t>(k & 0xFF)};
}

int NumberOf(const FrameRecord &r)
{
    return (r.data[0] << 8) | r.data[1];
}

TEST(MacroRing, AFullRingDropsNewFramesUntilOneIsRead)
{
    SimBus bus(kBus);
    ASSERT_NO_FATAL_FAILURE(ReadyTheRing(bus));
    CardSession *s = bus.session();
    cardsim::SimCard &card = *bus.card();
    // 257 frames due at once go out back to back.
    const std::uint64_t at = card.simulatedTimeUs() + 1000;
    for (int k = 0; k < 257; ++k)
        card.injectFrameToCard(at, 0x123, 0xF, Numbered(k));
    WaitForFramesToCard(card, 257);
    EXPECT_EQ(BQ_RCheck(s), 1);

    FrameRecord r{};
    ASSERT_EQ(RecvWithin(s, r), 1);
    EXPECT_EQ(NumberOf(r), 0);
    SendToCard(card, Numbered(1000));
    WaitForFramesToCard(card, 258);
    for (int k = 1; k < 256; ++k) {
        ASSERT_EQ(RecvWithin(s, r), 1);
        ASSERT_EQ(NumberOf(r), k);
    }
    // The 257th frame was dropped; the one after the read was stored again.
    ASSERT_EQ(RecvWithin(s, r), 1);
    EXPECT_EQ(NumberOf(r), 1000);
    EXPECT_EQ(BQ_RCheck(s), 0);
    EXPECT_EQ(bus.count(BQ_NOTE_FAILED), 0u);
}

TEST(MacroRing, RecvWaitsAndReturnsOnceAFrameIsStored)
{
    SimBus bus(kBus);
    ASSERT_NO_FATAL_FAILURE(ReadyTheRing(bus));
    CardSession *s = bus.session();
    cardsim::SimCard &card = *bus.card();
    std::atomic<bool> done{false};
    int result = -1;
    FrameRecord r{};
    std::thread reader([&] {
        result = BQ_Recv(s, &r);
        done = true;
    });
    // Still waiting while nothing comes, the bus's clock going on meanwhile.
    ASSERT_TRUE(WaitForBusTime(card, card.simulatedTimeUs() + 100000));
    EXPECT_FALSE(done.load());
    SendToCard(card, {0x42});
    const bool returned = WaitUntil([&done] { return done.load(); });
    if (!returned)
        BQ_MacStop(s);
    reader.join();
    ASSERT_TRUE(returned);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(r.data[0], 0x42);
    EXPECT_EQ(r.slave, 0x123);
}

TEST(MacroRing, RecvGivesUpWhenMacroModeEnds)
{
    SimBus bus(kBus);
    CardSession *s = bus.session();
    ASSERT_NE(s, nullptr);
    cardsim::SimCard &card = *bus.card();
    EXPECT_EQ(BQ_RecvBit(s), 0);  // not in macro mode
    EXPECT_EQ(BQ_MacStop(s), 0);
    FrameRecord r{};
    EXPECT_EQ(BQ_Recv(s, &r), 0);

    ASSERT_NO_FATAL_FAILURE(ReadyTheRing(bus));
    std::atomic<bool> done{false};
    int result = -1;
    std::thread reader([&] {
        result = BQ_Recv(s, &r);
        done = true;
    });
    ASSERT_TRUE(WaitForBusTime(card, card.simulatedTimeUs() + 50000));
    EXPECT_FALSE(done.load());
    EXPECT_EQ(BQ_MacStop(s), 1);
    const bool returned = WaitUntil([&done] { return done.load(); });
    reader.join();
    ASSERT_TRUE(returned) << "BQ_Recv went on waiting after macro mode ended";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(BQ_MacStop(s), 0);

    // The ring keeps its contents after macro mode, and the next BQ_MacStart empties it.
    ASSERT_EQ(BQ_MacStart(s), 1);
    SendToCard(card, {0x07});
    WaitForFramesToCard(card, 1);
    ASSERT_EQ(BQ_MacStop(s), 1);
    EXPECT_EQ(BQ_RCheck(s), 1);
    EXPECT_EQ(BQ_Recv(s, &r), 0);
    ASSERT_EQ(BQ_MacStart(s), 1);
    EXPECT_EQ(BQ_RCheck(s), 0);
}

struct MacroFaultCase {
    const char *name;
    std::uint8_t code;
    std::int32_t note;
    std::uint16_t own;
};

// A chip fault in macro mode: the notification comes, the chip is set up again with the
// library's own address, the ring keeps what it holds, frames to the card reach it again
// (the receive stays armed) and the card's frames go out from the own address.
TEST(MacroRing, AChipFaultRestartsTheCardAndTheRingGoesOn)
{
    const MacroFaultCase cases[] = {
        {"receive stopped, code 12", 12, BQ_NOTE_RECEIVE_STOPPED, 0x1B0},
        {"receive buffer full, code 9", 9, BQ_NOTE_RECEIVE_FULL, kOwn},
    };
    for (const MacroFaultCase &c : cases) {
        SCOPED_TRACE(c.name);
        SimBus bus(kBus);
        ASSERT_NO_FATAL_FAILURE(ReadyTheRing(bus, c.own));
        CardSession *s = bus.session();
        cardsim::SimCard &card = *bus.card();
        SendToCard(card, {0x01});
        ASSERT_TRUE(WaitUntil([s] { return BQ_RCheck(s) == 1; }));

        card.injectChipFault(card.simulatedTimeUs() + 1000, c.code);
        bus.collectCode(c.note, 10000);
        ASSERT_EQ(bus.count(c.note), 1u);
        // The restart follows the notification in the same pass, well within 5 ms of the
        // card's clock.
        ASSERT_TRUE(WaitForBusTime(card, card.simulatedTimeUs() + 5000));
        EXPECT_EQ(card.chipOwnAddress(), c.own);
        EXPECT_EQ(card.chipRegister(0x00), 0x10);  // set up and running
        EXPECT_EQ(BQ_RCheck(s), 1);

        SendToCard(card, {0x02});
        FrameRecord r{};
        ASSERT_EQ(RecvWithin(s, r), 1);
        EXPECT_EQ(r.data[0], 0x01);
        ASSERT_EQ(RecvWithin(s, r), 1);
        EXPECT_EQ(r.data[0], 0x02);
        EXPECT_EQ(r.slave, 0x123);

        FrameRecord out = brondeltest::BlankFrame();
        out.broadcast = 1;
        out.slave = 0x440;
        out.control = 0xF;
        out.size = 1;
        out.data[0] = 0x11;
        ASSERT_NE(BQ_Send(s, &out), 0);
        ASSERT_TRUE(WaitUntil([&card] { return !brondeltest::CardFrames(card).empty(); }));
        const std::vector<cardsim::BusFrame> own = brondeltest::CardFrames(card);
        ASSERT_EQ(own.size(), 1u);
        EXPECT_EQ(own[0].from, c.own);
        EXPECT_EQ(bus.count(BQ_NOTE_FAILED), 0u);
        EXPECT_EQ(BQ_MacStop(s), 1);
    }
}

TEST(MacroRing, AUnitAnswersTheCardsRequest)
{
    SimBus bus(kBus);
    ASSERT_NO_FATAL_FAILURE(ReadyTheRing(bus));
    CardSession *s = bus.session();
    cardsim::SimCard &card = *bus.card();
    FrameRecord request = brondeltest::BlankFrame();
    request.broadcast = 1;
    request.slave = 0x440;
    request.control = 0xF;
    request.size = 1;
    request.data[0] = 0x30;
    ASSERT_NE(BQ_Send(s, &request), 0);
    FrameRecord r{};
    ASSERT_EQ(RecvWithin(s, r), 1);
    EXPECT_EQ(r.slave, 0x440);
    EXPECT_EQ(r.control, 0xF);
    ASSERT_EQ(r.size, 2);
    EXPECT_EQ(r.data[0], 0x20);
    const std::vector<cardsim::BusFrame> own = brondeltest::CardFrames(card);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].from, kOwn);
    EXPECT_EQ(own[0].to, 0x440);
    EXPECT_EQ(own[0].data, std::vector<std::uint8_t>{0x30});
}

}  // namespace
