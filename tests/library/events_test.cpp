// Trigger conditions, event actions and the noise register operations.

// Own
#include "cardsession.h"
#include "events.h"
#include "fakecard.h"
#include "port.h"

// Test
#include <gtest/gtest.h>

// Standard library
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using brondeltest::FakeCard;
using brondeltest::FakePorts;

// A captured frame 123 -> 456, control F, two data bytes, all marks blank.
FrameRecord Frame(std::uint16_t master = 0x123, std::uint8_t data0 = 0x11)
{
    FrameRecord r{};
    r.broadcast = 1;
    r.master = master;
    r.slave = 0x456;
    r.control = 0xF;
    r.size = 2;
    r.broadcastMark = r.masterMark = r.slaveMark = r.controlMark = r.sizeMark = ' ';
    std::memset(r.dataMark, ' ', sizeof r.dataMark);
    r.data[0] = data0;
    r.data[1] = 0x22;
    r.dataCount = 2;
    return r;
}

// A condition that compares nothing (the state after open).
TriggerCondition Blank()
{
    TriggerCondition c{};
    FrameRecord &p = c.frame;
    p.broadcastMark = p.masterMark = p.slaveMark = p.controlMark = p.sizeMark = ' ';
    std::memset(p.dataMark, ' ', 256);
    return c;
}

struct MatchCase {
    const char *name;
    std::function<void(TriggerCondition &)> condition;
    std::function<void(FrameRecord &)> frame;
    bool matches;
};

const std::vector<MatchCase> &MatchCases()
{
    static const std::vector<MatchCase> cases = {
        {"blank condition", [](TriggerCondition &) {}, [](FrameRecord &) {}, true},
        {"never-set condition (all zero but marks)", [](TriggerCondition &) {},
         [](FrameRecord &f) { f.masterMark = 'p'; }, true},
        {"master compared, equal", [](TriggerCondition &c) { c.frame.master = 0x123; c.frame.masterMark = 'V'; },
         [](FrameRecord &) {}, true},
        {"master compared, differs", [](TriggerCondition &c) { c.frame.master = 0x124; c.frame.masterMark = 'V'; },
         [](FrameRecord &) {}, false},
        {"master compared on all 16 bits", [](TriggerCondition &c) { c.frame.master = 0x1123; c.frame.masterMark = 'V'; },
         [](FrameRecord &) {}, false},
        {"broadcast compared", [](TriggerCondition &c) { c.frame.broadcast = 0; c.frame.broadcastMark = 'V'; },
         [](FrameRecord &) {}, false},
        {"slave, control, size compared", [](TriggerCondition &c) {
             c.frame.slave = 0x456; c.frame.slaveMark = 'V';
             c.frame.control = 0xF; c.frame.controlMark = 'x';
             c.frame.size = 2; c.frame.sizeMark = 'V';
         }, [](FrameRecord &) {}, true},
        {"size differs", [](TriggerCondition &c) { c.frame.size = 3; c.frame.sizeMark = 'V'; },
         [](FrameRecord &) {}, false},
        {"data compared, differs", [](TriggerCondition &c) { c.frame.data[1] = 0x23; c.frame.dataMark[1] = 'V'; },
         [](FrameRecord &) {}, false},
        {"data beyond dataCount not compared", [](TriggerCondition &c) { c.frame.data[3] = 0x99; c.frame.dataMark[3] = 'V'; },
         [](FrameRecord &) {}, true},
        {"pattern ignores the frame's marks", [](TriggerCondition &c) { c.frame.master = 0x123; c.frame.masterMark = 'V'; },
         [](FrameRecord &f) { f.masterMark = 'p'; }, true},
        {"masterError bit 1 matches 'p' whatever the pattern", [](TriggerCondition &c) {
             c.masterError = 2; c.frame.master = 0x999; c.frame.masterMark = 'V';
         }, [](FrameRecord &f) { f.masterMark = 'p'; }, true},
        {"masterError bit 0 does not match 'p'", [](TriggerCondition &c) {
             c.masterError = 1; c.frame.master = 0x999; c.frame.masterMark = 'V';
         }, [](FrameRecord &f) { f.masterMark = 'p'; }, false},
        {"slaveError bit 0 matches 'a'", [](TriggerCondition &c) { c.slaveError = 1; c.frame.size = 9; c.frame.sizeMark = 'V'; },
         [](FrameRecord &f) { f.slaveMark = 'a'; }, true},
        {"controlError and sizeError", [](TriggerCondition &c) { c.controlError = 2; c.sizeError = 1; c.frame.size = 9; c.frame.sizeMark = 'V'; },
         [](FrameRecord &f) { f.sizeMark = 'a'; }, true},
        {"dataError bit 1 matches a 'p' among the data", [](TriggerCondition &c) { c.dataError = 2; c.frame.size = 9; c.frame.sizeMark = 'V'; },
         [](FrameRecord &f) { f.dataMark[1] = 'p'; }, true},
        {"dataError looks only at valid entries", [](TriggerCondition &c) { c.dataError = 3; c.frame.size = 9; c.frame.sizeMark = 'V'; },
         [](FrameRecord &f) { f.dataMark[5] = 'p'; }, false},
        {"timingError matches a 't' head mark", [](TriggerCondition &c) { c.timingError = 1; c.frame.size = 9; c.frame.sizeMark = 'V'; },
         [](FrameRecord &f) { f.broadcastMark = 't'; }, true},
        {"timingError matches a 't' data mark", [](TriggerCondition &c) { c.timingError = 1; c.frame.size = 9; c.frame.sizeMark = 'V'; },
         [](FrameRecord &f) { f.dataMark[1] = 't'; }, true},
        {"timingError 2 is not 1", [](TriggerCondition &c) { c.timingError = 2; c.frame.size = 9; c.frame.sizeMark = 'V'; },
         [](FrameRecord &f) { f.dataMark[1] = 't'; }, false},
        {"damaged dataCount is clamped", [](TriggerCondition &c) { c.frame.data[256] = 0x22; c.frame.dataMark[256] = 'V'; },
         [](FrameRecord &f) { f.dataCount = 100000; f.data[256] = 0x22; }, true},
    };
    return cases;
}

TEST(MatchCondition, Table)
{
    for (const MatchCase &c : MatchCases()) {
        TriggerCondition condition = Blank();
        c.condition(condition);
        FrameRecord frame = Frame();
        c.frame(frame);
        EXPECT_EQ(brondel::MatchCondition(condition, frame), c.matches) << c.name;
    }
}

// Conditions for the action tests: condition n matches frames whose master is 0x100 + n;
// condition 9 matches every frame.
class ActionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int n = 0; n < 9; ++n) {
            TriggerCondition c = Blank();
            c.frame.master = static_cast<std::uint16_t>(0x100 + n);
            c.frame.masterMark = 'V';
            session_.conditions[n] = c;
        }
        session_.conditions[9] = Blank();
    }

    static EventAction Action(std::int32_t condition, std::vector<std::int32_t> slots)
    {
        EventAction a{};
        a.enable = 1;
        a.condition = condition;
        for (int k = 0; k < 5; ++k)
            a.event[k] = k < static_cast<int>(slots.size()) ? slots[k] : -1;
        return a;
    }

    // Feeds frames (by master address; 0 = a frame with the external trigger event) to the
    // action of `index` and returns which fired, as "1" and "0".
    std::string Run(int index, const EventAction &action, const std::vector<int> &masters)
    {
        session_.actions[index] = action;
        std::string fired;
        for (int master : masters) {
            FrameRecord frame = Frame(static_cast<std::uint16_t>(master));
            if (master == 0)
                frame.extEvent = 1;
            fired += brondel::ActionFires(session_, index, frame) ? '1' : '0';
        }
        return fired;
    }

    CardSession session_;
};

struct ActionCase {
    const char *name;
    int index;
    std::int32_t condition;
    std::vector<std::int32_t> slots;
    std::vector<int> masters;
    const char *fired;
    bool enabled = true;
};

TEST_F(ActionTest, ModesTable)
{
    const ActionCase cases[] = {
        {"disabled never fires", 0, 1, {}, {0x100, 0x101}, "00", false},
        {"all-empty OR fires for every frame", 0, 1, {}, {0x100, 0x155}, "11"},
        {"all-empty AND fires for every frame", 0, 0, {}, {0x155}, "1"},
        {"OR of 2 and 5", 1, 1, {2, 5}, {0x102, 0x103, 0x105}, "101"},
        {"AND of 2 and 9 (every frame): a frame meeting both meets only slot 0", 0, 0, {2, 9}, {0x102, 0x150}, "01"},
        {"AND of 2 and 5 in either order", 4, 0, {2, 5}, {0x105, 0x102, 0x102, 0x105}, "0101"},
        {"AND with a slot value 11 never fires", 4, 0, {2, 11}, {0x102, 0x102, 0x102}, "000"},
        {"sequential 3, 3 with a non-matching frame between", 0, 2, {3, 3}, {0x103, 0x150, 0x103}, "001"},
        {"sequential restarts after firing", 1, 7, {3, 3}, {0x103, 0x103, 0x103, 0x103}, "0101"},
        {"sequential 2 then 5 ignores 5 first", 0, 2, {2, 5}, {0x105, 0x102, 0x105}, "001"},
        {"sequential with a gap", 0, 2, {-1, 4, -1, 6}, {0x104, 0x106}, "01"},
        {"Qualify stored as AND behaves as OR", 2, 0, {2, 5}, {0x102, 0x105, 0x103}, "110"},
        {"Qualify sequential behaves as OR", 2, 2, {2, 5}, {0x105}, "1"},
        {"slot 10 is the external trigger event", 0, 1, {10}, {0x100, 0}, "01"},
        {"Noise uses four slots", 3, 1, {-1, -1, -1, -1, 2}, {0x102, 0x155}, "11"},
        {"Noise with slot 4 only set is all-empty", 3, 0, {-1, -1, -1, -1, 7}, {0x150}, "1"},
        {"Noise AND over four slots", 3, 0, {1, 2}, {0x101, 0x102}, "01"},
    };
    for (const ActionCase &c : cases) {
        EventAction action = Action(c.condition, c.slots);
        action.enable = c.enabled ? 1 : 0;
        EXPECT_EQ(Run(c.index, action, c.masters), c.fired) << c.name;
    }
}

TEST_F(ActionTest, AndSlotsTwoAndFiveWorkingWords)
{
    // Condition 2 matches master 0x102; a frame matching both conditions meets slot 0 only.
    session_.conditions[5] = Blank();
    session_.conditions[5].frame.slave = 0x456;
    session_.conditions[5].frame.slaveMark = 'V';
    session_.actions[0] = Action(0, {2, 5});
    FrameRecord both = Frame(0x102);
    EXPECT_FALSE(brondel::ActionFires(session_, 0, both));
    EXPECT_EQ(session_.actions[0].satisfied[0], 1);
    EXPECT_EQ(session_.actions[0].satisfied[1], 0);
    EXPECT_EQ(session_.actions[0].satisfied[2], 1);  // empty slots count as met
    EXPECT_TRUE(brondel::ActionFires(session_, 0, Frame(0x150)));
    for (int word : session_.actions[0].satisfied)
        EXPECT_EQ(word, 0);

    session_.actions[0].satisfied[0] = 1;
    session_.actions[1].sequencePos = 3;
    brondel::ClearActionState(session_);
    EXPECT_EQ(session_.actions[0].satisfied[0], 0);
    EXPECT_EQ(session_.actions[1].sequencePos, 0);
}

TEST_F(ActionTest, StraySequencePositionRestartsTheSequence)
{
    EventAction action = Action(2, {3});
    action.sequencePos = 99;
    EXPECT_EQ(Run(0, action, {0x103}), "1");
}

class NoiseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetPortIo(&ports_);
        brondel::UseDirectPorts(0);
    }
    void TearDown() override { platform::SetPortIo(nullptr); }

    static FrameRecord NoiseFrame()
    {
        FrameRecord r = Frame();
        r.broadcast = 1;
        r.master = 0x190;
        r.slave = 0x440;
        r.control = 0xE;
        r.size = 3;
        for (int i = 0; i < 9; ++i)
            r.data[i] = static_cast<std::uint8_t>(0xA0 + i);
        return r;
    }

    FakeCard card_;
    FakePorts ports_{card_, 0};
};

using RegisterWrites = std::vector<std::pair<std::uint16_t, std::uint16_t>>;

TEST_F(NoiseTest, RegisterWritesOfEachOperation)
{
    struct Case {
        const char *name;
        std::function<void(FrameRecord &)> marks;
        RegisterWrites load;   // LoadNoiseFrame
        RegisterWrites arm;    // ArmNoisePoint
    };
    const RegisterWrites head = {{0, 1}, {1, 0x190}};
    const Case cases[] = {
        {"slave marked", [](FrameRecord &f) { f.slaveMark = 'E'; }, {{0, 1}, {1, 0x190}, {16, 1}},
         {{16, 2}}},
        {"control marked", [](FrameRecord &f) { f.controlMark = 'E'; },
         {{0, 1}, {1, 0x190}, {2, 0x440}, {16, 2}}, {{16, 3}}},
        {"size marked", [](FrameRecord &f) { f.sizeMark = 'E'; },
         {{0, 1}, {1, 0x190}, {2, 0x440}, {3, 0xE}, {16, 3}}, {{16, 4}}},
        {"data 0 marked", [](FrameRecord &f) { f.dataMark[0] = 'E'; },
         {{0, 1}, {1, 0x190}, {2, 0x440}, {3, 0xE}, {4, 3}, {5, 0xA0}, {16, 4}}, {{16, 5}}},
        {"data 8 marked", [](FrameRecord &f) { f.dataMark[8] = 'E'; },
         {{0, 1}, {1, 0x190}, {2, 0x440}, {3, 0xE}, {4, 3}, {5, 0xA0}, {6, 0xA1}, {7, 0xA2},
          {8, 0xA3}, {9, 0xA4}, {10, 0xA5}, {11, 0xA6}, {12, 0xA7}, {16, 12}},
         {{16, 13}}},
        {"master marked: arm 1, load ignores it", [](FrameRecord &f) { f.masterMark = 'E'; },
         {{0, 1}, {1, 0x190}, {2, 0x440}, {3, 0xE}, {4, 3}, {5, 0xA0}, {6, 0xA1}, {7, 0xA2},
          {8, 0xA3}, {9, 0xA4}, {10, 0xA5}, {11, 0xA6}, {12, 0xA7}},
         {{16, 1}}},
        {"nothing marked", [](FrameRecord &) {},
         {{0, 1}, {1, 0x190}, {2, 0x440}, {3, 0xE}, {4, 3}, {5, 0xA0}, {6, 0xA1}, {7, 0xA2},
          {8, 0xA3}, {9, 0xA4}, {10, 0xA5}, {11, 0xA6}, {12, 0xA7}},
         {}},
        {"first mark wins", [](FrameRecord &f) { f.sizeMark = 'E'; f.dataMark[2] = 'E'; },
         {{0, 1}, {1, 0x190}, {2, 0x440}, {3, 0xE}, {16, 3}}, {{16, 4}}},
    };
    for (const Case &c : cases) {
        FrameRecord frame = NoiseFrame();
        c.marks(frame);
        card_.clearLog();
        brondel::LoadNoiseFrame(frame);
        EXPECT_EQ(card_.noiseWrites(), c.load) << c.name;
        card_.clearLog();
        brondel::ArmNoisePoint(frame);
        EXPECT_EQ(card_.noiseWrites(), c.arm) << c.name;
    }
}

TEST_F(NoiseTest, LoadValuesAndClearPoint)
{
    FrameRecord frame = NoiseFrame();
    frame.slaveMark = 'E';
    brondel::LoadNoiseValues(frame);
    brondel::ClearNoisePoint();
    EXPECT_EQ(card_.noiseWrites(),
              (RegisterWrites{{0, 1}, {1, 0x190}, {2, 0x440}, {3, 0xE}, {4, 3}, {5, 0xA0},
                              {6, 0xA1}, {7, 0xA2}, {8, 0xA3}, {9, 0xA4}, {10, 0xA5}, {11, 0xA6},
                              {12, 0xA7}, {16, 0}}));
}

TEST(ConditionStores, IndexesOutsideTheirTablesAreRefused)
{
    CardSession session;
    TriggerCondition condition = Blank();
    condition.timingError = 1;
    EventAction action{};
    action.enable = 1;
    SendFrame frame{};
    frame.sendCount = 9;
    EXPECT_EQ(BQ_SetTrigCondition(&session, 9, &condition), 1);
    EXPECT_EQ(session.conditions[9].timingError, 1);
    EXPECT_EQ(BQ_SetTrigCondition(&session, 10, &condition), 0);
    EXPECT_EQ(BQ_SetTrigCondition(&session, -1, &condition), 0);
    EXPECT_EQ(BQ_SetEventAction(&session, 4, &action), 1);
    EXPECT_EQ(session.actions[4].enable, 1);
    EXPECT_EQ(BQ_SetEventAction(&session, 5, &action), 0);
    EXPECT_EQ(BQ_SetSendFrame(&session, 25, &frame), 1);
    EXPECT_EQ(session.sendFrames[25].sendCount, 9u);
    EXPECT_EQ(BQ_SetSendFrame(&session, 26, &frame), 0);
    EXPECT_EQ(BQ_SetSendFrame(&session, -1, &frame), 0);
}

}  // namespace
