// The macro on the simulated bus: what send puts on the bus, what recv hands the macro, that
// reception is armed before the macro's first step, and the virtual keys and timers.

// Own
#include "busframes.h"
#include "enginefixture.h"

// Simulated card
#include "cardsim/simcard.h"

// Platform
#include "platform/clock.h"

// Test
#include <gtest/gtest.h>

// Standard library
#include <string>
#include <vector>

namespace {

using ostriktest::EngineFixture;
using ostriktest::kOwnAddress;

// Two units that answer: 178 answers anything starting with 41, 440 is only there.
const std::string kBus =
    "mode 1\n"
    "unit 178 navigation\n"
    "unit 440 amplifier\n"
    "reply by 178 match 41 answer control F data 42 * delay 4 8\n";

std::vector<cardsim::BusFrame> CardFrames(cardsim::SimCard &card)
{
    std::vector<cardsim::BusFrame> frames;
    for (const cardsim::BusFrame &frame : card.busLog())
        if (frame.sentByCard)
            frames.push_back(frame);
    return frames;
}

TEST(EngineBus, SendPutsTheFrameOnTheBus)
{
    EngineFixture f(kBus);
    f.run("print(send{slave = 0x440, data = {0x60, 0x01, 0xFF}})\n"
          "print(send{slave = 0xFFF, control = 0xE, broadcast = true, data = {0x20}})\n"
          "print(send{slave = 0x440, control = 0x3})\n");
    ASSERT_TRUE(f.waitForEnd());
    EXPECT_EQ(f.texts(9), (std::vector<std::string>{"true", "true", "true"}));
    cardsim::SimCard &card = *f.card();
    ASSERT_TRUE(brondeltest::WaitUntil([&card] { return CardFrames(card).size() >= 3; }));
    const auto frames = CardFrames(card);
    EXPECT_EQ(frames[0].from, kOwnAddress);
    EXPECT_EQ(frames[0].to, 0x440);
    EXPECT_EQ(frames[0].control, 0xF);
    EXPECT_FALSE(frames[0].broadcast);
    EXPECT_EQ(frames[0].data, (std::vector<std::uint8_t>{0x60, 0x01, 0xFF}));
    EXPECT_TRUE(frames[1].broadcast);
    EXPECT_EQ(frames[1].control, 0xE);
    EXPECT_EQ(frames[1].data, std::vector<std::uint8_t>{0x20});
    EXPECT_EQ(frames[2].control, 0xF) << "the card sends other control bits as F";
}

TEST(EngineBus, AnAnswerBeforeTheFirstRecvIsKept)
{
    EngineFixture f(kBus);
    // The answer comes 4 to 8 ms after the ping; the macro looks only 300 ms later.
    f.run("send{slave = 0x178, data = {0x41, 0x07}}\n"
          "sleep(300)\n"
          "print(pending())\n"
          "local a = recv(0)\n"
          "print(a.slave, a.control, a.broadcast, #a.data, a.data[1], a.time >= 300)\n"
          "print(pending(), recv(50))\n");
    ASSERT_TRUE(f.waitForEnd());
    EXPECT_EQ(f.texts(9), (std::vector<std::string>{"true", "376\t15\tfalse\t2\t66\ttrue",
                                                     "false\tnil"}));
    EXPECT_TRUE(f.texts(6).empty()) << f.texts(6)[0];
}

TEST(EngineBus, RecvWaitsForTheNextFrameAndTellsItsKind)
{
    EngineFixture f(kBus);
    f.run("print('ready')\n"
          "for i = 1, 2 do\n"
          "  local frame = recv(10000)\n"
          "  print(string.format('%03X %X %s %s', frame.slave, frame.control,\n"
          "        tostring(frame.broadcast), table.concat(frame.data, ',')))\n"
          "end\n");
    ASSERT_TRUE(f.waitFor([&f] { return f.hasText(9, "ready"); }));
    cardsim::SimCard &card = *f.card();
    card.injectFrameToCard(card.simulatedTimeUs() + 1000, 0x123, 0xE, {1, 2, 3});
    card.injectFrameToCard(card.simulatedTimeUs() + 20000, 0x1C6, 0xF, {9}, true);
    ASSERT_TRUE(f.waitForEnd());
    EXPECT_EQ(f.texts(9), (std::vector<std::string>{"ready", "123 E false 1,2,3",
                                                     "1C6 F true 9"}));
}

TEST(EngineBus, OutsideMacroModeSendAndReceptionAreRefused)
{
    EngineFixture f(kBus);
    ASSERT_EQ(BQ_MacStop(f.session()), 1);
    f.run("print(send{slave = 0x440})\nprint(recv(20))\n");
    ASSERT_TRUE(f.waitForEnd());
    EXPECT_EQ(f.texts(9), (std::vector<std::string>{"false", "nil"}));
    const auto errors = f.texts(7);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("reception not armed"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("send to 440 refused by the card library"), std::string::npos)
        << errors[1];
}

TEST(EngineKeys, KeyAndOnKeyTakeTheKeysInOrder)
{
    EngineFixture f;
    SetVirtualKey(f.engine(), 5, 0);  // no macro runs: ignored
    f.run("print('ready')\n"
          "local k = key()\n"
          "keylog(k.number, k.name, k.up)\n"
          "print(key(30))\n"
          "local seen = 0\n"
          "onkey(function(k)\n"
          "  keylog(k.name, k.up)\n"
          "  seen = seen + 1\n"
          "  if seen == 3 then onkey(nil) end\n"
          "end)\n"
          "print('handler set')\n");
    ASSERT_TRUE(f.waitFor([&f] { return f.hasText(9, "ready"); }));
    SetVirtualKey(f.engine(), 12, 1);
    ASSERT_TRUE(f.waitFor([&f] { return f.hasText(9, "handler set"); }));
    for (const std::int32_t key : {0, 19, 22, 99, 9})
        SetVirtualKey(f.engine(), key, 0);
    ASSERT_TRUE(f.waitForEnd());
    EXPECT_EQ(f.texts(2), (std::vector<std::string>{"12\tF3\ttrue", "0\tfalse", "UP\tfalse",
                                                     "RIGHT\tfalse"}));
    EXPECT_EQ(f.texts(9), (std::vector<std::string>{"ready", "nil", "handler set"}));
}

TEST(EngineKeys, KeysBeyondTheQueueAreDroppedAndSaidSo)
{
    EngineFixture f;
    f.run("print('ready')\nsleep(100000)\n");
    ASSERT_TRUE(f.waitFor([&f] { return f.hasText(9, "ready"); }));
    for (int i = 0; i < 66; ++i)
        SetVirtualKey(f.engine(), 7, 0);
    ASSERT_TRUE(f.waitFor([&f] { return f.texts(2).size() >= 2; }));
    EXPECT_EQ(f.texts(2), (std::vector<std::string>{"key 7 dropped: 64 keys wait for the macro",
                                                     "key 7 dropped: 64 keys wait for the macro"}));
}

TEST(EngineTimers, EveryAndAfterRunBetweenTheMacrosSteps)
{
    EngineFixture f;
    f.run("local ticks = 0\n"
          "local id\n"
          "id = every(20, function()\n"
          "  ticks = ticks + 1\n"
          "  status('tick ' .. ticks)\n"
          "  if ticks == 5 then cancel(id) end\n"
          "end)\n"
          "after(50, function() print('after 50') end)\n"
          "after(10, function() print('after 10') end)\n"
          "local gone = after(30, function() print('cancelled') end)\n"
          "print(cancel(gone), cancel(gone))\n"
          "sleep(70)\n"
          "print('slept')\n");
    ASSERT_TRUE(f.waitForEnd());
    EXPECT_EQ(f.texts(1), (std::vector<std::string>{"tick 1", "tick 2", "tick 3", "tick 4",
                                                     "tick 5"}));
    EXPECT_EQ(f.texts(9), (std::vector<std::string>{"true\tfalse", "after 10", "after 50",
                                                     "slept"}));
    const auto ticks = f.lines(1);
    EXPECT_GE(ticks[0].ms, 20u);
    EXPECT_GE(ticks[4].ms, 100u) << "five periods of 20 ms";
}

TEST(EngineTimers, AnErrorInAHandlerEndsTheMacroWithItsLine)
{
    EngineFixture f;
    f.run("after(5, function()\n"
          "  local x = nil + 1\n"
          "end)\n");
    ASSERT_TRUE(f.waitForEnd());
    ASSERT_EQ(f.texts(6).size(), 1u);
    EXPECT_NE(f.texts(6)[0].find("macro.bqm:2: attempt to perform arithmetic on a nil value"),
              std::string::npos)
        << f.texts(6)[0];
}

}  // namespace
