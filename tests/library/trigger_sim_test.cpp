// Trigger conditions and event actions as the worker applies them to captured frames, the
// external-trigger event and the noise generator, all through BQ_Open on the deterministic
// simulated card. The single decisions of each action mode are tested in events_test.cpp;
// these tests show what reaches the caller.

// Own
#include "busframes.h"
#include "simbus.h"
#include "testsupport.h"

// Simulated card
#include "cardsim/simcard.h"

// Platform
#include "platform/clock.h"

// Test
#include <gtest/gtest.h>

// Standard library
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using brondeltest::BlankCondition;
using brondeltest::BlankFrame;
using brondeltest::MakeAction;
using brondeltest::Notification;
using brondeltest::SimBus;

constexpr unsigned P = 0x08;  // parity error
constexpr unsigned A = 0x10;  // acknowledge error
constexpr unsigned T = 0x20;  // timing error; on a data field the end of the frame
constexpr unsigned E = 0x80;  // error

// Builds a raw field list frame by frame; each frame starts 0x100 µs after the one before.
class RawFrames {
public:
    // A clean individual frame `master` -> `slave`, control F.
    RawFrames &frame(unsigned master, unsigned slave = 0x110, std::vector<unsigned> data = {1})
    {
        head(master, slave, static_cast<unsigned>(data.size()));
        for (unsigned byte : data)
            field(5, byte);
        return end();
    }
    // A master address with a parity error; the card marks the rest of the frame as out of
    // step.
    RawFrames &masterParity(unsigned master)
    {
        start();
        field(1, master, P | E);
        field(2, 0x110, E);
        return field(3, 0xF, E);
    }
    // A slave that does not acknowledge its address.
    RawFrames &slaveNotAcknowledged(unsigned master)
    {
        start();
        field(1, master);
        field(2, 0x1A0, A | E);
        return field(3, 0xF, E);
    }
    // The first of two data bytes not acknowledged and sent again.
    RawFrames &resentByte(unsigned master)
    {
        head(master, 0x110, 2);
        field(5, 0x11, A | E);
        field(5, 0x11);
        field(5, 0x22);
        return end();
    }
    // The frame ends after one of its two data bytes.
    RawFrames &cutShort(unsigned master)
    {
        head(master, 0x110, 2);
        field(5, 0x11);
        return field(5, 0x22, T | E);
    }
    // The next frame comes `ms` later in bus time.
    RawFrames &gap(double ms)
    {
        text_ += "gap " + std::to_string(ms) + "\n";
        return *this;
    }
    // A kind-6 field: the worker ends with notification 3 once everything before it was
    // dealt with.
    std::string scenario()
    {
        field(6, 0);
        return "raw\n" + text_ + "end\n";
    }

private:
    RawFrames &field(unsigned kind, unsigned value, unsigned bits = 0, unsigned time = 0)
    {
        char line[64];
        std::snprintf(line, sizeof line, "field %u %X %02X %04X\n", kind, value, bits, time);
        text_ += line;
        return *this;
    }
    void start()
    {
        time_ += 0x100;
        field(0, 1, 0, time_);
    }
    void head(unsigned master, unsigned slave, unsigned size)
    {
        start();
        field(1, master);
        field(2, slave);
        field(3, 0xF);
        field(4, size);
    }
    RawFrames &end() { return field(5, 0, T); }

    std::string text_;
    unsigned time_ = 0;
};

// A passed frame as its master address, with E for error, X for the external event and H
// for highlight.
std::string Passed(const std::vector<FrameRecord> &frames)
{
    std::string text;
    for (const FrameRecord &r : frames) {
        char entry[16];
        std::snprintf(entry, sizeof entry, "%s%03X%s%s%s", text.empty() ? "" : " ", r.master,
                      r.error ? "E" : "", r.extEvent ? "X" : "", r.highlight ? "H" : "");
        text += entry;
    }
    return text;
}

bool Ended(const std::vector<Notification> &notes)
{
    return !notes.empty() && notes.back().code == BQ_NOTE_FAILED;
}

// Condition n of the evaluation cases matches frames from master 0x100 + n; condition 5
// matches frames to slave 440 instead.
TriggerCondition MasterCondition(unsigned n)
{
    TriggerCondition c = BlankCondition();
    c.frame.master = static_cast<std::uint16_t>(0x100 + n);
    c.frame.masterMark = 'V';
    return c;
}

TriggerCondition SlaveCondition(unsigned slave)
{
    TriggerCondition c = BlankCondition();
    c.frame.slave = static_cast<std::uint16_t>(slave);
    c.frame.slaveMark = 'V';
    return c;
}

// A pattern no frame of the cases has, so that only the error words can match.
TriggerCondition ErrorWordCondition(const std::function<void(TriggerCondition &)> &words)
{
    TriggerCondition c = BlankCondition();
    c.frame.master = 0x999;
    c.frame.masterMark = 'V';
    words(c);
    return c;
}

struct EvaluationCase {
    const char *name;
    std::map<int, EventAction> actions;  // index -> action; the rest as after open
    std::map<int, TriggerCondition> conditions;
    RawFrames frames;
    const char *passed;
};

std::vector<EvaluationCase> EvaluationCases()
{
    const EventAction all = MakeAction(1, {});
    std::vector<EvaluationCase> cases;
    cases.push_back({"Monitor Start without its action: only Qualify passes",
                     {{2, MakeAction(1, {2})}},
                     {{2, MasterCondition(2)}},
                     RawFrames().frame(0x101).frame(0x102).frame(0x103).frame(0x102),
                     "102 102"});
    cases.push_back({"Monitor Start and Monitor Stop open and close the window, both frames pass",
                     {{0, MakeAction(1, {1})}, {1, MakeAction(1, {3})}},
                     {{1, MasterCondition(1)}, {3, MasterCondition(3)}},
                     RawFrames().frame(0x100).frame(0x101).frame(0x102).frame(0x103).frame(0x104)
                         .frame(0x101).frame(0x105),
                     "101 102 103 101 105"});
    cases.push_back({"Monitor Stop is not evaluated while the window is closed",
                     {{0, MakeAction(1, {1})}, {1, MakeAction(2, {3, 3})}},
                     {{1, MasterCondition(1)}, {3, MasterCondition(3)}},
                     RawFrames().frame(0x103).frame(0x101).frame(0x103).frame(0x102).frame(0x103)
                         .frame(0x104),
                     "101 103 102 103"});
    cases.push_back({"the frame that opens the window is tested for Monitor Stop and closes it",
                     {{0, MakeAction(1, {1})}, {1, MakeAction(1, {1})}},
                     {{1, MasterCondition(1)}},
                     RawFrames().frame(0x101).frame(0x102).frame(0x101).frame(0x102),
                     "101 101"});
    cases.push_back({"the frame that opens the window advances Monitor Stop's sequence",
                     {{0, MakeAction(1, {1})}, {1, MakeAction(2, {1, 2})}},
                     {{1, MasterCondition(1)}, {2, MasterCondition(2)}},
                     RawFrames().frame(0x101).frame(0x102).frame(0x103).frame(0x101),
                     "101 102 101"});
    cases.push_back({"AND of slots 2 and 5: a frame meeting both meets only slot 0",
                     {{0, MakeAction(0, {2, 5})}},
                     {{2, MasterCondition(2)}, {5, SlaveCondition(0x440)}},
                     RawFrames().frame(0x102, 0x440).frame(0x105, 0x440).frame(0x106),
                     "105 106"});
    cases.push_back({"sequential 3, 3 with a non-matching frame between, then it starts again",
                     {{0, all}, {4, MakeAction(2, {3, 3})}},
                     {{3, MasterCondition(3)}},
                     RawFrames().frame(0x103).frame(0x101).frame(0x103).frame(0x103),
                     "103 101 103H 103"});
    cases.push_back({"all-empty OR highlights every frame",
                     {{0, all}, {4, MakeAction(1, {})}},
                     {},
                     RawFrames().frame(0x101).frame(0x102),
                     "101H 102H"});
    cases.push_back({"highlight is cleared again on the next frame",
                     {{0, all}, {4, MakeAction(1, {1})}},
                     {{1, MasterCondition(1)}},
                     RawFrames().frame(0x101).frame(0x102).frame(0x101),
                     "101H 102 101H"});
    cases.push_back({"Qualify stored as AND passes on any one slot",
                     {{2, MakeAction(0, {2, 5})}},
                     {{2, MasterCondition(2)}, {5, SlaveCondition(0x440)}},
                     RawFrames().frame(0x102).frame(0x101, 0x440).frame(0x103),
                     "102 101"});
    cases.push_back({"masterError bit 1 matches a master parity error whatever the pattern",
                     {{2, MakeAction(1, {6})}},
                     {{6, ErrorWordCondition([](TriggerCondition &c) { c.masterError = 2; })}},
                     RawFrames().frame(0x106).masterParity(0x190).frame(0x107),
                     "190E"});
    cases.push_back({"slaveError bit 0 matches an unacknowledged slave",
                     {{2, MakeAction(1, {6})}},
                     {{6, ErrorWordCondition([](TriggerCondition &c) { c.slaveError = 1; })}},
                     RawFrames().frame(0x106).slaveNotAcknowledged(0x190).frame(0x107),
                     "190E"});
    cases.push_back({"dataError bit 0 matches a resent byte",
                     {{2, MakeAction(1, {6})}},
                     {{6, ErrorWordCondition([](TriggerCondition &c) { c.dataError = 1; })}},
                     RawFrames().frame(0x106).resentByte(0x190).frame(0x107),
                     "190"});
    cases.push_back({"timingError matches a frame cut short",
                     {{2, MakeAction(1, {6})}},
                     {{6, ErrorWordCondition([](TriggerCondition &c) { c.timingError = 1; })}},
                     RawFrames().frame(0x106).cutShort(0x190).frame(0x107),
                     "190E"});
    cases.push_back({"Highlight follows every frame, also those outside the window",
                     {{0, MakeAction(1, {3})}, {4, MakeAction(2, {1, 2})}},
                     {{1, MasterCondition(1)}, {2, MasterCondition(2)}, {3, MasterCondition(3)}},
                     RawFrames().frame(0x101).frame(0x103).frame(0x102),
                     "103 102H"});
    cases.push_back({"a frame inside the window that Qualify passes too is sent once",
                     {{0, all}, {2, MakeAction(1, {})}},
                     {},
                     RawFrames().frame(0x101).frame(0x102),
                     "101 102"});
    {
        // The first frame leaves 44 in data[3] of the worker's record; the second frame has
        // two entries, so its stale data[3] is not compared.
        TriggerCondition beyond = BlankCondition();
        beyond.frame.data[3] = 0x99;
        beyond.frame.dataMark[3] = 'V';
        cases.push_back({"a data compare beyond dataCount is not made",
                         {{2, MakeAction(1, {7})}},
                         {{7, beyond}},
                         RawFrames().frame(0x107, 0x110, {0x00, 0x11, 0x22, 0x44, 0x55})
                             .frame(0x108, 0x110, {0x00, 0x11}),
                         "108"});
    }
    return cases;
}

TEST(TriggersOnSimulatedCard, EventActionsDecideWhichFramesPassAndWhichAreHighlighted)
{
    for (EvaluationCase &c : EvaluationCases()) {
        SCOPED_TRACE(c.name);
        SimBus bus(c.frames.scenario());
        ASSERT_NE(bus.session(), nullptr);
        for (const auto &[index, condition] : c.conditions)
            ASSERT_EQ(BQ_SetTrigCondition(bus.session(), index, &condition), 1);
        for (const auto &[index, action] : c.actions)
            ASSERT_EQ(BQ_SetEventAction(bus.session(), index, &action), 1);
        ASSERT_EQ(BQ_MonStart(bus.session()), 1);
        bus.collect(Ended, 10000);
        ASSERT_TRUE(Ended(bus.notes()));
        EXPECT_EQ(bus.count(BQ_NOTE_FRAME) + 1, bus.notes().size());
        EXPECT_EQ(Passed(bus.frames()), c.passed);
    }
}

// Waits until the card's register shows `value`, which it does once the worker carried out
// the commands before.
bool TriggerRegisterBecomes(SimBus &bus, std::uint16_t value)
{
    return brondeltest::WaitUntil([&bus, value] { return bus.card()->triggerRegister() == value; });
}

TEST(TriggersOnSimulatedCard, ExternalTriggerInputsAgainstTheRegisterAreEventTen)
{
    // Input 4 rises at 300 ms, falls at 600 and rises again at 900; input 1 pulses high for
    // 10 ms every 100 ms from 0 on, before the card runs for the capture. Frames start every
    // 20 ms from 5 ms on.
    constexpr const char *kInputsBus =
        "mode 1\nseed 5\nunit 110 display\nunit 1C6 gateway\n"
        "every 20 from 1C6 to 110 data 31 00 start 5\n"
        "input 300 4 1\ninput 600 4 0\ninput 900 4 1\n"
        "pulse 1 every 100 width 10\n";
    using Command = std::function<std::int32_t(CardSession *)>;
    auto level = [](std::int32_t input, std::int32_t value) -> Command {
        return [=](CardSession *s) { return BQ_SetTrigger(s, input, value); };
    };
    auto enable = [](std::int32_t input) -> Command {
        return [=](CardSession *s) { return BQ_EnableTrigger(s, input); };
    };
    auto disable = [](std::int32_t input) -> Command {
        return [=](CardSession *s) { return BQ_DisableTrigger(s, input); };
    };
    struct Case {
        const char *name;
        std::vector<Command> commands;
        std::uint16_t reg;                 // the register afterwards (0x0001 after open)
        std::vector<std::uint32_t> edges;  // input changes that are events, in ms
    };
    const Case cases[] = {
        {"input 4 at level 1, enabled: the rising edges",
         {level(3, 1), enable(3)}, 0x0809, {300, 900}},
        {"input 4 at level 0, enabled: the falling edge",
         {level(3, 0), enable(3)}, 0x0801, {600}},
        {"enabled, then disabled again: no event", {level(3, 1), enable(3), disable(3)}, 0x0009,
         {}},
        {"input 1, level 1 since open, enabled: every pulse",
         {enable(0)}, 0x0101, {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}},
        {"input 1 at level 0: the end of every pulse",
         {level(0, 0), enable(0)}, 0x0100, {10, 110, 210, 310, 410, 510, 610, 710, 810, 910, 1010}},
        {"a level other than 1 clears the level bit",
         {level(3, 1), level(3, 2), enable(3)}, 0x0801, {600}},
        {"an input beyond 8 changes no mask bit", {enable(8), enable(-1)}, 0x0001, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimBus bus(kInputsBus);
        ASSERT_NE(bus.session(), nullptr);
        for (const Command &command : c.commands)
            ASSERT_EQ(command(bus.session()), 1);
        ASSERT_TRUE(TriggerRegisterBecomes(bus, c.reg)) << bus.card()->triggerRegister();
        bus.passEveryFrame();
        const EventAction highlight = MakeAction(1, {10});
        ASSERT_EQ(BQ_SetEventAction(bus.session(), 4, &highlight), 1);
        ASSERT_EQ(BQ_MonStart(bus.session()), 1);
        bus.collectFrames(52, 20000);

        const std::vector<FrameRecord> frames = bus.frames();
        ASSERT_EQ(frames.size(), 52u);
        std::vector<std::uint32_t> eventTimes;
        for (const FrameRecord &r : frames) {
            EXPECT_EQ(r.highlight, r.extEvent) << Passed({r});
            if (r.extEvent == 1)
                eventTimes.push_back(r.time);
        }
        // Each event comes with the first frame that starts after the input changed.
        std::vector<std::uint32_t> expected;
        for (std::uint32_t ms : c.edges) {
            for (const FrameRecord &r : frames) {
                if (r.time >= ms * 1000) {
                    expected.push_back(r.time);
                    break;
                }
            }
        }
        EXPECT_EQ(eventTimes, expected);
    }
}

TEST(TriggersOnSimulatedCard, MonitorStartClearsWhatTheActionsHadMet)
{
    // One frame from 101 meets the first event; the rest lies far ahead in bus time, which the
    // test moves on to only after monitoring was stopped and started again.
    struct Case {
        const char *name;
        std::int32_t mode;
        const char *passed;
    };
    const Case cases[] = {
        {"AND of 1 and 2 starts again from nothing", 0, "101 102 101H 102"},
        {"sequence 1, 2 starts again at its first slot", 2, "101 102 101 102H"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimBus bus(RawFrames().frame(0x101).gap(3600000).frame(0x102).frame(0x101).frame(0x102)
                       .scenario());
        ASSERT_NE(bus.session(), nullptr);
        bus.passEveryFrame();
        const TriggerCondition one = MasterCondition(1), two = MasterCondition(2);
        ASSERT_EQ(BQ_SetTrigCondition(bus.session(), 1, &one), 1);
        ASSERT_EQ(BQ_SetTrigCondition(bus.session(), 2, &two), 1);
        const EventAction highlight = MakeAction(c.mode, {1, 2});
        ASSERT_EQ(BQ_SetEventAction(bus.session(), 4, &highlight), 1);
        ASSERT_EQ(BQ_MonStart(bus.session()), 1);
        bus.collectFrames(1, 10000);
        ASSERT_EQ(Passed(bus.frames()), "101");

        ASSERT_EQ(BQ_MonStop(bus.session()), 1);
        ASSERT_EQ(BQ_MonStart(bus.session()), 1);
        // A trigger level of an unused input marks the point where both were carried out.
        ASSERT_EQ(BQ_SetTrigger(bus.session(), 5, 1), 1);
        ASSERT_TRUE(TriggerRegisterBecomes(bus, 0x0021));
        bus.card()->advanceUs(3600000ull * 1000);
        bus.collect(Ended, 10000);
        ASSERT_TRUE(Ended(bus.notes()));
        EXPECT_EQ(Passed(bus.frames()), c.passed);
    }
}

// The noise frame of the cases: 190 -> 440, control F, two data bytes 60 21.
FrameRecord NoiseFrame(const std::function<void(FrameRecord &)> &mark)
{
    FrameRecord r = BlankFrame();
    r.broadcast = 1;
    r.master = 0x190;
    r.slave = 0x440;
    r.control = 0xF;
    r.size = 2;
    r.data[0] = 0x60;
    r.data[1] = 0x21;
    mark(r);
    return r;
}

// 190 sends the noise frame's pattern every 40 ms; 110 sends now and then.
constexpr const char *kNoiseBus =
    "mode 1\nseed 7\nunit 110 display\nunit 190 head-unit\nunit 440 amplifier\n"
    "every 40 from 190 to 440 data 60 21 start 10\n"
    "every 130 from 110 to 440 data 10 start 30\n";

// A record from 190 in short: "s" a disturbed slave address, "c" disturbed control bits
// (both end the frame), "d" a disturbed first data byte (sent again and kept once with its
// mark), "-" clean.
char NoiseSeen(const FrameRecord &r)
{
    if (r.slaveMark == 'p' && r.error == 1 && r.dataCount == 0)
        return 's';
    if (r.slaveMark == ' ' && r.controlMark == 'p' && r.error == 1 && r.dataCount == 0)
        return 'c';
    if (r.dataCount == 2 && r.data[0] == 0x60 && r.dataMark[0] == 'p' && r.data[1] == 0x21 &&
        r.dataMark[1] == ' ' && r.error == 0)
        return 'd';
    if (r.error == 0 && r.dataCount == 2 && r.dataMark[0] == ' ' && r.dataMark[1] == ' ')
        return '-';
    return '?';
}

// When the worker arms the error point.
enum class Arming {
    Never,            // not after Monitor Start
    OnceAfterStart,   // once, by a command some time after Monitor Start
    EveryFrame,       // at Monitor Start and after every frame
    AfterFrom110,     // after every frame from 110
};

TEST(TriggersOnSimulatedCard, NoiseInjectionIsCapturedAsAParityError)
{
    struct Case {
        const char *name;
        std::function<void(FrameRecord &)> mark;
        std::int32_t immediate;           // BQ_SetError's third argument
        bool afterStart;                  // BQ_SetError comes after BQ_MonStart
        bool noiseAction;                 // the "Noise" action is enabled ...
        std::vector<std::int32_t> slots;  // ... with these events
        std::uint16_t errorPoint;         // noise register 16 once set up
        Arming arming;
        char disturbed;                   // how a disturbed frame from 190 is captured
    };
    const Case cases[] = {
        {"BQ_SetError at once, slave marked: error point 1, the slave address",
         [](FrameRecord &r) { r.slaveMark = 'E'; }, 1, true, false, {}, 1,
         Arming::OnceAfterStart, 's'},
        {"BQ_SetError at once before Monitor Start: the start clears the point",
         [](FrameRecord &r) { r.slaveMark = 'E'; }, 1, false, false, {}, 0, Arming::Never, '-'},
        {"BQ_SetError with values only arms nothing",
         [](FrameRecord &r) { r.sizeMark = 'E'; }, 0, true, false, {}, 0, Arming::Never, '-'},
        {"unconditional Noise action armed by Monitor Start, length marked: data byte 1",
         [](FrameRecord &r) { r.sizeMark = 'E'; }, 0, false, true, {}, 4, Arming::EveryFrame,
         'd'},
        {"Noise action with only its unused fifth slot set is unconditional",
         [](FrameRecord &r) { r.sizeMark = 'E'; }, 0, false, true, {-1, -1, -1, -1, 0}, 4,
         Arming::EveryFrame, 'd'},
        {"Noise action on frames from 110 arms the point once per firing",
         [](FrameRecord &r) { r.sizeMark = 'E'; }, 0, false, true, {0}, 4,
         Arming::AfterFrom110, 'd'},
        {"Noise action, slave marked: error point 2, the control bits",
         [](FrameRecord &r) { r.slaveMark = 'E'; }, 0, false, true, {0}, 2,
         Arming::AfterFrom110, 'c'},
    };
    TriggerCondition from110 = BlankCondition();
    from110.frame.master = 0x110;
    from110.frame.masterMark = 'V';
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimBus bus(kNoiseBus);
        ASSERT_NE(bus.session(), nullptr);
        bus.passEveryFrame();
        ASSERT_EQ(BQ_SetTrigCondition(bus.session(), 0, &from110), 1);
        if (c.noiseAction) {
            const EventAction noise = MakeAction(1, c.slots);
            ASSERT_EQ(BQ_SetEventAction(bus.session(), 3, &noise), 1);
        }
        const FrameRecord noise = NoiseFrame(c.mark);
        if (!c.afterStart) {
            ASSERT_EQ(BQ_SetError(bus.session(), &noise, c.immediate), 1);
        }
        ASSERT_EQ(BQ_MonStart(bus.session()), 1);
        std::uint64_t handledBy = 0;
        if (c.afterStart) {
            ASSERT_EQ(BQ_SetError(bus.session(), &noise, c.immediate), 1);
            ASSERT_TRUE(brondeltest::WaitUntil(
                [&bus] { return bus.card()->noiseRegister(1) == 0x190; }));
            handledBy = bus.card()->simulatedTimeUs();
        }
        // At least 16 frames, and enough of them after the command was carried out.
        bus.collect(
            [&bus, handledBy](const std::vector<Notification> &) {
                const std::vector<FrameRecord> got = bus.frames();
                return got.size() >= 16 && got.back().time > handledBy + 300000;
            },
            20000);
        const std::vector<FrameRecord> frames = bus.frames();
        ASSERT_GE(frames.size(), 16u);
        EXPECT_EQ(bus.card()->noiseRegister(16), c.errorPoint);
        // Monitor Start loads every value; loading the frame at once stops at its marked
        // field, and the registers after it keep what the start loaded (zeros here).
        const bool cutAtSlave = c.immediate == 1 && c.afterStart;
        EXPECT_EQ(bus.card()->noiseRegister(1), 0x190);
        EXPECT_EQ(bus.card()->noiseRegister(2), cutAtSlave ? 0 : 0x440);
        EXPECT_EQ(bus.card()->noiseRegister(5), cutAtSlave ? 0 : 0x60);

        const std::vector<cardsim::BusFrame> log = bus.card()->busLog();
        auto endOf = [&log](const FrameRecord &r) {
            for (const cardsim::BusFrame &f : log) {
                if (static_cast<std::uint32_t>(f.startUs) == r.time)
                    return f.endUs;
            }
            ADD_FAILURE() << "no frame on the bus started at " << r.time;
            return std::uint64_t{0};
        };
        // The card decides at a frame's start whether to disturb it, so a point armed by the
        // frame before is too late for a frame that follows it back to back.
        std::optional<std::uint64_t> armedAt;
        if (c.arming == Arming::EveryFrame)
            armedAt = 0;
        std::string seen, expected;
        for (const FrameRecord &r : frames) {
            if (r.master == 0x190) {
                seen += NoiseSeen(r);
                const bool armed = armedAt && *armedAt < r.time;
                expected += armed ? c.disturbed : '-';
                if (armed)
                    armedAt.reset();
            } else {
                EXPECT_EQ(r.error, 0) << "a frame not matching the noise frame is disturbed";
            }
            const bool arms = c.arming == Arming::EveryFrame ||
                              (c.arming == Arming::AfterFrom110 && r.master == 0x110);
            if (arms && !armedAt)
                armedAt = endOf(r);
        }
        if (c.arming == Arming::OnceAfterStart) {
            // Exactly one frame is disturbed; the master tries it again, clean, and nothing
            // else is touched.
            const std::size_t at = seen.find(c.disturbed);
            ASSERT_NE(at, std::string::npos) << seen;
            expected = std::string(seen.size(), '-');
            expected[at] = c.disturbed;
        }
        EXPECT_EQ(seen, expected);
        if (c.arming != Arming::Never) {
            EXPECT_NE(seen.find(c.disturbed), std::string::npos) << "nothing was disturbed";
        }
        // The bus goes on while the test looks: only the frames up to the last one captured
        // count.
        std::size_t disturbedOnBus = 0;
        for (const cardsim::BusFrame &f : log) {
            if (static_cast<std::uint32_t>(f.startUs) <= frames.back().time)
                disturbedOnBus += f.disturbed ? 1 : 0;
        }
        EXPECT_EQ(disturbedOnBus, static_cast<std::size_t>(
                                      std::count(seen.begin(), seen.end(), c.disturbed)) *
                                      (c.arming == Arming::Never ? 0 : 1));
    }
}

}  // namespace
