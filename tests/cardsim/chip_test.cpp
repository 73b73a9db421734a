// The 72042 chip when the card sends and receives: busy bits, transmit buffer and start,
// arbitration, events and their codes, the receive buffer, units that answer the card.
#include <gtest/gtest.h>

#include "cardaccess.h"
#include "cardsim/simcard.h"

namespace cardsim {
namespace {

using testing::CardAccess;

// The chip sequences of the card library's sending and receiving.
class ChipDriver : public CardAccess {
public:
    explicit ChipDriver(SimCard &card) : CardAccess(card), card_(card) {}

    void transmit(std::uint16_t slave, bool individual, std::uint8_t control,
                  const std::vector<std::uint8_t> &data)
    {
        waitIdle();
        writeChip(0x40, static_cast<std::uint8_t>((slave & 0xF) << 4));
        writeChip(0x50, static_cast<std::uint8_t>((slave >> 4) & 0xFF));
        writeChip(0x60, static_cast<std::uint8_t>((individual ? 0x80 : 0) | 0x70 | control));
        select(0xE0);
        writeData(static_cast<std::uint8_t>(data.size()));
        for (std::uint8_t b : data)
            writeData(b);
        writeChip(0x10, 0x08);
    }
    // Reads of 0x18 while the chip was busy.
    int waitIdle()
    {
        int busy = 0;
        while (readChip(0x18) & 0x48)
            if (++busy > 100000)
                break;
        return busy;
    }
    struct Event {
        bool pending = false;
        std::uint8_t code = 0, status2 = 0;
    };
    // Waits (in simulated time) for an event, acknowledges it, and reads its code.
    Event nextEvent(std::uint64_t withinUs = 200000)
    {
        Event e;
        const std::uint64_t until = card_.simulatedTimeUs() + withinUs;
        while (card_.simulatedTimeUs() < until)
            if (readChip(0x18) & 0x01) {
                e.pending = true;
                break;
            }
        if (!e.pending)
            return e;
        status();
        card_.writeRegister(reg::ChipAccess, 6);
        e.code = readChip(0x88) & 0xF;
        e.status2 = readChip(0x08);
        return e;
    }
    struct Received {
        std::uint16_t sender;
        std::uint8_t control;
        std::vector<std::uint8_t> data;
    };
    Received readReceived()
    {
        readChip(0x38);
        Received r;
        const std::uint8_t a = readChip(0xE8), b = readChip(0xE8);
        r.sender = static_cast<std::uint16_t>((a << 4) | (b >> 4));
        r.control = b & 0xF;
        const std::uint8_t size = readChip(0xE8);
        for (int i = 0; i < size; ++i)
            r.data.push_back(readChip(0xE8));
        writeChip(0x00, 0x10);
        return r;
    }

private:
    SimCard &card_;
};

const char *Units =
    "mode 1\n"
    "unit 110 display\n"
    "unit 1F1 tuner\n"
    "unit 440 amp\n"
    "unit 1A0 gone absent\n";

std::unique_ptr<SimCard> Card(const std::string &text)
{
    std::string error;
    auto card = testing::MakeCard(text, &error);
    EXPECT_TRUE(card) << error;
    return card;
}

TEST(ChipTransmit, FrameGoesOutWhileBusyThenTransmissionDone)
{
    auto card = Card(Units);
    ChipDriver d(*card);
    d.initChip(0x111, 1);
    d.run(1);
    d.transmit(0x1F1, true, 0xF, {0x01, 0x02});
    EXPECT_GT(d.waitIdle(), 5);  // busy while the frame is on the bus (about 3 ms)
    const auto e = d.nextEvent();
    EXPECT_TRUE(e.pending);
    EXPECT_EQ(e.code, 1);
    EXPECT_TRUE(e.status2 & 0x10);  // the event is about the chip's own transmission
    EXPECT_FALSE(d.readChip(0x18) & 0x01);  // acknowledged by writing 6

    const auto log = card->busLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].sentByCard);
    EXPECT_EQ(log[0].from, 0x111);
    EXPECT_EQ(log[0].to, 0x1F1);
    EXPECT_FALSE(log[0].broadcast);
    EXPECT_EQ(log[0].control, 0xF);
    EXPECT_EQ(log[0].data, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_TRUE(log[0].acknowledged);

    // The card recorded its own frame like any other.
    const auto f = d.drain();
    ASSERT_EQ(f.size(), 8u);
    EXPECT_EQ(f[1].value, 0x111);
    EXPECT_EQ(f[2].value, 0x1F1);
    EXPECT_EQ(f[6].value, 0x02);
}

TEST(ChipTransmit, FrameBitsLengthAndAcknowledge)
{
    struct Case {
        std::uint16_t slave;
        bool individual;
        std::uint8_t control;
        std::vector<std::uint8_t> data;
        std::uint8_t code;       // event
        bool broadcast, acked;
    } cases[] = {
        {0x1F1, true, 0xE, {0x10}, 1, false, true},
        {0xFFF, false, 0xF, {0x01, 0x02, 0x03}, 1, true, true},
        {0x1F1, true, 0xF, {}, 1, false, true},       // length 0, no data bytes
        {0x1A0, true, 0xF, {0x01}, 2, false, false},  // absent unit: not acknowledged
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slave);
        auto card = Card(Units);
        ChipDriver d(*card);
        d.initChip(0x111, 1);
        d.transmit(c.slave, c.individual, c.control, c.data);
        const auto e = d.nextEvent();
        EXPECT_EQ(e.code, c.code);
        const auto log = card->busLog();
        ASSERT_EQ(log.size(), 1u);  // the chip does not retry on its own
        EXPECT_EQ(log[0].to, c.slave);
        EXPECT_EQ(log[0].control, c.control);
        EXPECT_EQ(log[0].broadcast, c.broadcast);
        EXPECT_EQ(log[0].data, c.data);
        EXPECT_EQ(log[0].acknowledged, c.acked);
    }
}

TEST(ChipTransmit, ArbitratesWithTheUnitsWhenTheBusFrees)
{
    // 440 holds the bus from 5 ms to about 11 ms; meanwhile 110, 1F1 and the card (111) wait.
    auto card = Card(std::string(Units) +
                     "every 1000 from 440 to 110 data 01 02 03 04 05 06 07 08 09 0A start 5 count 1\n"
                     "every 1000 from 1F1 to 440 data 01 start 8 count 1\n"
                     "every 1000 from 110 to 440 data 01 start 8 count 1\n");
    ChipDriver d(*card);
    d.initChip(0x111, 1);
    while (card->simulatedTimeUs() < 6000)
        d.status();
    d.transmit(0x440, true, 0xF, {0x01});
    EXPECT_EQ(d.readChip(0x18) & 0x48, 0x40);  // waiting for the bus
    EXPECT_EQ(d.nextEvent(50000).code, 1);
    const auto log = card->busLog();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0].from, 0x440);
    EXPECT_EQ(log[1].from, 0x110);
    EXPECT_TRUE(log[2].sentByCard);
    EXPECT_EQ(log[2].startUs, log[1].endUs);
    card->advanceUs(20000);
    ASSERT_EQ(card->busLog().size(), 4u);
    EXPECT_EQ(card->busLog()[3].from, 0x1F1);
}

TEST(ChipReceive, FramesForTheCardReachTheReceiveBuffer)
{
    struct Case {
        bool broadcast;
        std::uint8_t code;
    } cases[] = {{false, 6}, {true, 10}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        auto card = Card(Units);
        ChipDriver d(*card);
        d.initChip(0x111, 1);
        card->injectFrameToCard(card->simulatedTimeUs() + 1000, 0x123, 0xF, {0xAA, 0xBB, 0xCC}, c.broadcast);
        const auto e = d.nextEvent();
        EXPECT_EQ(e.code, c.code);
        EXPECT_FALSE(e.status2 & 0x10);
        const auto r = d.readReceived();
        EXPECT_EQ(r.sender, 0x123);
        EXPECT_EQ(r.control, 0xF);
        EXPECT_EQ(r.data, (std::vector<std::uint8_t>{0xAA, 0xBB, 0xCC}));
        EXPECT_EQ(card->busLog().at(0).to, c.broadcast ? 0xFFF : 0x111);
        EXPECT_TRUE(card->busLog().at(0).acknowledged);
    }
}

TEST(ChipReceive, AFrameNotReadInTimeGivesReceiveBufferFull)
{
    struct Case {
        bool broadcast;
        std::uint8_t code;
    } cases[] = {{false, 5}, {true, 9}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        auto card = Card(Units);
        ChipDriver d(*card);
        d.initChip(0x111, 1);
        const std::uint64_t now = card->simulatedTimeUs();
        card->injectFrameToCard(now + 1000, 0x123, 0xF, {0x01});
        card->injectFrameToCard(now + 2000, 0x123, 0xF, {0x02}, c.broadcast);
        card->advanceUs(20000);
        EXPECT_EQ(d.nextEvent().code, c.code);
        // The first frame is still there; once it is read, the buffer takes frames again.
        EXPECT_EQ(d.readReceived().data, std::vector<std::uint8_t>{0x01});
        card->injectFrameToCard(card->simulatedTimeUs() + 1000, 0x123, 0xF, {0x03});
        EXPECT_EQ(d.nextEvent().code, 6);
        EXPECT_EQ(d.readReceived().data, std::vector<std::uint8_t>{0x03});
    }
}

TEST(ChipReceive, WithoutSetUpTheCardDoesNotAcknowledge)
{
    auto card = Card(Units);
    ChipDriver d(*card);
    card->injectFrameToCard(1000, 0x123, 0xF, {0x01});
    card->advanceUs(10000);
    EXPECT_FALSE(d.readChip(0x18) & 0x01);
    ASSERT_FALSE(card->busLog().empty());
    EXPECT_FALSE(card->busLog()[0].acknowledged);
}

TEST(ChipReceive, UnitsAnswerTheCardAndFaultsStopReception)
{
    auto card = Card(std::string(Units) +
                     "reply by 440 control 3 answer control F data 20 * delay 4 8\n"
                     "fault 300 code 7\n");
    ChipDriver d(*card);
    d.initChip(0x111, 1);
    d.transmit(0x440, true, 0x3, {0x01});
    EXPECT_EQ(d.nextEvent().code, 1);
    const auto e = d.nextEvent(20000);
    EXPECT_EQ(e.code, 6);
    const auto r = d.readReceived();
    EXPECT_EQ(r.sender, 0x440);
    EXPECT_EQ(r.data.at(0), 0x20);
    const auto log = card->busLog();
    ASSERT_EQ(log.size(), 2u);
    const auto delay = log[1].startUs - log[0].endUs;
    EXPECT_GE(delay, 4000u);
    EXPECT_LE(delay, 8000u);

    while (card->simulatedTimeUs() < 300000)
        d.status();
    EXPECT_EQ(d.nextEvent().code, 7);
}

TEST(ChipReceive, PeriodicFramesToTheCardFollowItsAddress)
{
    auto card = Card(std::string(Units) + "every 20 from 110 to card data 31 start 10\n");
    ChipDriver d(*card);
    d.initChip(0x1F2, 1);
    EXPECT_EQ(d.nextEvent(50000).code, 6);
    EXPECT_EQ(d.readReceived().sender, 0x110);
    EXPECT_EQ(card->busLog().at(0).to, 0x1F2);
}

}  // namespace
}  // namespace cardsim
