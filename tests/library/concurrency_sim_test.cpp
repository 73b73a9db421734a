// Sending, capture and the macro receive ring running at once on the deterministic simulated
// card, each side on a thread of its own as in the analyser: the worker, a window thread
// taking notifications with BQ_RecvFrom, a macro thread taking frames with BQ_Recv and asking
// with BQ_RCheck, and the caller sending. Run under the thread sanitizer, it shows the
// session's shared state handed over without a race.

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

using brondeltest::CardFrames;
using brondeltest::MakeSendFrame;
using brondeltest::Notification;
using brondeltest::SimBus;
using brondeltest::WaitForBusTime;
using brondeltest::WaitUntil;

constexpr std::uint16_t kOwn = 0x111;

// Unit 123 sends to the card's own address every 7 ms; unit 440 answers the card's requests.
const std::string kBus =
    "mode 1\n"
    "unit 1F1 tuner\n"
    "unit 123 tape\n"
    "unit 440 amplifier\n"
    "every 7 from 123 to 111 data 01 *\n"
    "reply by 440 match 30 answer control F data 20 * delay 4 8\n";

// What the macro thread saw.
struct MacroSide {
    std::atomic<int> received{0};
    std::atomic<int> wrongRecords{0};
    std::atomic<int> fromAnswers{0};
    // The macro thread has asked for received frames (BQ_RecvBit) at least once.
    std::atomic<bool> asking{false};
};

// The macro engine's loop: ask for a frame, take it, look whether more are waiting; it ends
// when BQ_Recv returns 0, that is once macro mode has ended.
void RunMacroSide(CardSession *s, MacroSide &side)
{
    for (;;) {
        BQ_RecvBit(s);
        side.asking = true;
        FrameRecord r{};
        if (BQ_Recv(s, &r) != 1)
            return;
        ++side.received;
        if (r.master != 0 || (r.slave != 0x123 && r.slave != 0x440) || r.control != 0xF)
            ++side.wrongRecords;
        if (r.slave == 0x440)
            ++side.fromAnswers;
        // Whether more are waiting depends on the moment; what counts is that the question
        // and the worker's stores meet only under the ring lock.
        (void)BQ_RCheck(s);
    }
}

TEST(SendCaptureRing, AllRunTogetherOnTheirOwnThreads)
{
    SimBus bus(kBus);
    CardSession *s = bus.session();
    ASSERT_NE(s, nullptr);
    cardsim::SimCard &card = *bus.card();
    ASSERT_NE(BQ_SetMadr(s, kOwn), 0);
    bus.passEveryFrame();

    // The window thread takes every notification until told to stop; nothing else touches
    // `bus`'s notifications meanwhile. From here on a failed check does not return early, so
    // every thread is joined.
    std::atomic<bool> stopWindow{false};
    std::thread window([&] {
        bus.collect([&](const std::vector<Notification> &) { return stopWindow.load(); }, 120000);
    });

    // Repeated sending with capture on; the macro side asks meanwhile and gets nothing, since
    // macro mode is off.
    EXPECT_NE(BQ_MonStart(s), 0);
    const SendFrame repeated = MakeSendFrame(0x1A5, 0x1F1, 0xF, {0x5A, 0x01}, 5, 0);
    EXPECT_EQ(BQ_SetSendFrame(s, 0, &repeated), 1);
    EXPECT_NE(BQ_FrameStart(s, 0, 0), 0);
    std::atomic<bool> stopAsking{false};
    std::atomic<int> outsideMacro{0};
    std::thread asker([&] {
        while (!stopAsking.load()) {
            FrameRecord r{};
            outsideMacro += BQ_Recv(s, &r) + BQ_RCheck(s) + BQ_RecvBit(s);
            std::this_thread::yield();
        }
    });
    EXPECT_TRUE(WaitUntil([&card] { return CardFrames(card).size() >= 20; }));
    stopAsking = true;
    asker.join();
    EXPECT_EQ(outsideMacro.load(), 0);
    EXPECT_NE(BQ_FrameStop(s), 0);

    // Macro mode with capture still on: the macro thread takes the frames unit 123 sends to
    // the card and the answers to the requests the caller sends meanwhile. Macro mode comes
    // first, so the chip is read from the moment it answers to the own address: a frame for
    // it that nobody reads would fill its receive buffer, which the chip reports once read.
    EXPECT_EQ(BQ_MacStart(s), 1);
    EXPECT_NE(BQ_SetMadr(s, kOwn), 0);
    MacroSide side;
    std::thread macro([&] { RunMacroSide(s, side); });
    FrameRecord request = brondeltest::BlankFrame();
    request.broadcast = 1;
    request.slave = 0x440;
    request.control = 0xF;
    request.size = 1;
    request.data[0] = 0x30;
    // The chip drops what comes for the card before the macro side first asks, and the bus's
    // clock runs on while this thread sleeps (a crowded machine lets it sleep long): the
    // requests start once the macro side asks and go on until both senders' frames reached it.
    EXPECT_TRUE(WaitUntil([&side] { return side.asking.load(); }));
    int requests = 0;
    while ((side.received.load() < 60 || side.fromAnswers.load() == 0) && requests < 1000) {
        if (BQ_Send(s, &request) == 0 ||
            !WaitForBusTime(card, card.simulatedTimeUs() + 15000)) {
            ADD_FAILURE() << "sending in macro mode stopped after " << requests << " requests";
            break;
        }
        ++requests;
    }
    EXPECT_EQ(BQ_MacStop(s), 1);
    macro.join();  // BQ_Recv returns 0 once macro mode has ended
    stopWindow = true;
    window.join();

    EXPECT_GE(side.received.load(), 60);
    EXPECT_EQ(side.wrongRecords.load(), 0);
    EXPECT_GT(side.fromAnswers.load(), 0);
    EXPECT_EQ(bus.count(BQ_NOTE_FAILED), 0u);
    EXPECT_EQ(bus.count(BQ_NOTE_RECEIVE_FULL), 0u);
    EXPECT_EQ(bus.count(BQ_NOTE_RECEIVE_STOPPED), 0u);

    // The card captured its own frames of both kinds of sending and the frames sent to it.
    std::size_t repeatedSeen = 0;
    std::size_t requestsSeen = 0;
    std::size_t toCard = 0;
    for (const FrameRecord &r : bus.frames()) {
        repeatedSeen += r.master == 0x1A5 && r.slave == 0x1F1 ? 1 : 0;
        requestsSeen += r.master == kOwn && r.slave == 0x440 ? 1 : 0;
        toCard += r.master == 0x123 ? 1 : 0;
    }
    EXPECT_GE(repeatedSeen, 10u);
    EXPECT_GT(requestsSeen, 0u);
    EXPECT_GT(toCard, 0u);
}

}  // namespace
