// The stored bus conditions: what a fresh or an edited profile hands to the card at card
// open and on the start-up tick, the noise frame built from the noise settings, and what goes
// back to the profile at exit.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conditionprofile.h"
#include "conditionpush.h"
#include "storedconditions.h"
#include "support/fakes.h"
#include "support/tempdir.h"

namespace velmora {
namespace {

using test::TempDir;
using test::FakeCard;
using test::MapProfile;

class StoredConditionsTest : public ::testing::Test {
protected:
    CardLink card()
    {
        CardLink link;
        link.functions = &functions;
        link.CardHandle = FakeCard::handle();
        return link;
    }

    TempDir folder;
    MapProfile profile;
    FakeCard fake;
    CardFunctions functions = fake.functions();
    StoredConditions conditions{profile, folder.prefix()};
};

TEST_F(StoredConditionsTest, FreshProfileSetsInputOneHighAndDisablesEveryInput)
{
    conditions.cardOpened(card());
    std::vector<std::string> expected{"SetTrigger 0 1"};
    for (int n = 1; n < 8; ++n)
        expected.push_back("SetTrigger " + std::to_string(n) + " 0");
    for (int n = 0; n < 8; ++n)
        expected.push_back("DisableTrigger " + std::to_string(n));
    EXPECT_EQ(fake.calls, expected) << "no noise frame with Point 0";
    EXPECT_TRUE(profile.values.empty()) << "reading writes nothing";
}

TEST_F(StoredConditionsTest, OnlyAMaskOfExactlyOneEnablesItsInput)
{
    profile.values = {{"EventE/Trig3", "1"}, {"EventE/Mask3", "1"}, {"EventE/Mask4", "2"},
                      {"EventE/Mask5", "0x1"}, {"EventE/Mask6", " 1"}, {"EventE/Trig0", "0"}};
    conditions.cardOpened(card());
    ASSERT_EQ(fake.calls.size(), 16u);
    EXPECT_EQ(fake.calls[0], "SetTrigger 0 0");
    EXPECT_EQ(fake.calls[3], "SetTrigger 3 1");
    const std::vector<std::string> enables(fake.calls.begin() + 8, fake.calls.end());
    EXPECT_EQ(enables, (std::vector<std::string>{
                           "DisableTrigger 0", "DisableTrigger 1", "DisableTrigger 2",
                           "EnableTrigger 3", "DisableTrigger 4",
                           // Decimal reading: "0x1" is 0; leading blanks are skipped.
                           "DisableTrigger 5", "EnableTrigger 6", "DisableTrigger 7"}));
}

TEST_F(StoredConditionsTest, StartupTickHandsOverTheActionsAndBothTablesAtStartValues)
{
    conditions.startupLoad(card());
    ASSERT_EQ(fake.calls.size(), 5u + 10u + 26u) << "every record goes to the library";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(fake.calls[i], "SetEventAction " + std::to_string(i));
    EXPECT_EQ(fake.calls[5], "SetTrigCondition 0");
    EXPECT_EQ(fake.calls[14], "SetTrigCondition 9");
    EXPECT_EQ(fake.calls[15], "SetSendFrame 0");
    EXPECT_EQ(fake.calls.back(), "SetSendFrame 25");

    // Monitor Start is on with OR and no events, so a capture passes every frame at once.
    ASSERT_EQ(fake.eventActions.size(), 5u);
    for (const auto &[index, action] : fake.eventActions) {
        SCOPED_TRACE(index);
        EXPECT_EQ(action.enable, index == 0 ? 1 : 0);
        EXPECT_EQ(action.condition, 1);
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(action.event[k], -1);
            EXPECT_EQ(action.satisfied[k], 0);
        }
        EXPECT_EQ(action.sequencePos, 0);
    }
    EXPECT_EQ(conditions.eventActionEnables(), (EventActionEnables{1, 0, 0, 0, 0}));
}

TEST(ConditionTables, StartValuesCompareNothingAndSendEvery100Ms)
{
    for (const TriggerCondition &c : StartTriggerTable()) {
        EXPECT_EQ(c.frame.control, 0x0F);
        EXPECT_EQ(c.frame.master, 0);
        EXPECT_EQ(c.frame.masterMark, ' ');
        EXPECT_EQ(c.frame.sizeMark, ' ');
        EXPECT_EQ(c.frame.dataMark[255], ' ');
        EXPECT_EQ(c.timingError, 0);
    }
    for (const SendFrame &f : StartSendFrameTable()) {
        EXPECT_EQ(f.intervalMs, 100u);
        EXPECT_EQ(f.sendCount, 0u);
        EXPECT_EQ(f.frame.dataCount, 0);
    }
}

TEST(ConditionProfile, EventStringsReadWithTheAutomaticBase)
{
    MapProfile profile;
    profile.values = {{"EactQualify/Enable", "1"}, {"EactQualify/Condition", "0"},
                      {"EactQualify/Ev0", "0x0A"}, {"EactQualify/Ev1", "010"},
                      {"EactQualify/Ev2", "7"},    {"EactQualify/Ev3", "junk"},
                      {"EactNoise/Condition", "2"}};
    const EventActionTable actions = LoadEventActions(profile);
    const EventAction &qualify = actions[2];
    EXPECT_EQ(qualify.enable, 1);
    EXPECT_EQ(qualify.condition, 0) << "taken as stored";
    EXPECT_EQ(qualify.event[0], 10) << "the external trigger event";
    EXPECT_EQ(qualify.event[1], 8);
    EXPECT_EQ(qualify.event[2], 7);
    EXPECT_EQ(qualify.event[3], 0) << "no digits read as 0";
    EXPECT_EQ(qualify.event[4], -1);
    EXPECT_EQ(actions[3].condition, 2);
}

TEST(ConditionProfile, EventActionsWriteBackAsDecimalText)
{
    MapProfile profile;
    profile.values = {{"EactMstop/Enable", "1"}, {"EactMstop/Ev0", "0x0A"}};
    SaveEventActions(profile, LoadEventActions(profile));
    EXPECT_EQ(profile.values.size(), 5u * 7u);
    EXPECT_EQ(profile.values["EactMstart/Enable"], "1");
    EXPECT_EQ(profile.values["EactMstop/Enable"], "1");
    EXPECT_EQ(profile.values["EactMstop/Ev0"], "10");
    EXPECT_EQ(profile.values["EactHilight/Condition"], "1");
    EXPECT_EQ(profile.values["EactHilight/Ev4"], "-1");
}

TEST_F(StoredConditionsTest, ExitSavesTheActionsOnlyAfterTheyWereLoaded)
{
    profile.values = {{"EactMstart/Enable", "0"}};
    conditions.exitSave();
    EXPECT_EQ(profile.values.size(), 1u) << "a start-up that never ticked leaves the profile";

    conditions.startupLoad(card());
    conditions.exitSave();
    EXPECT_EQ(profile.values["EactMstart/Enable"], "0");
    EXPECT_EQ(profile.values["EactNoise/Ev2"], "-1");
}

TEST(NoiseFrame, FieldsFromTheLowBitsAndTheMarkBeforeTheChosenPoint)
{
    struct Case {
        std::int32_t point;
        const char *marked;  // the field that carries the "E"; empty: none
        int dataIndex;
    };
    const Case cases[] = {{1, "master", -1}, {2, "slave", -1}, {3, "control", -1},
                          {4, "size", -1},   {5, "data", 0},   {12, "data", 7},
                          {13, "data", 8},   {14, "", -1},     {-1, "", -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.point);
        NoiseSettings s;
        s.Doho = 0x101;
        s.Mst = 0x12345;
        s.Slv = 0x1F1;
        s.Ctrl = 0x10F;
        s.Size = 0x202;
        for (int i = 0; i < 9; ++i)
            s.Data[static_cast<std::size_t>(i)] = 0x100 + i;
        s.Point = c.point;
        const FrameRecord f = BuildNoiseFrame(s);
        EXPECT_EQ(f.broadcast, 0x01);
        EXPECT_EQ(f.master, 0x2345);
        EXPECT_EQ(f.slave, 0x1F1);
        EXPECT_EQ(f.control, 0x0F);
        EXPECT_EQ(f.size, 0x02);
        EXPECT_EQ(f.data[7], 0x07);
        EXPECT_EQ(f.data[8], 0) << "Data9 is never sent";
        EXPECT_EQ(f.dataCount, 0);
        const std::string marked = c.marked;
        EXPECT_EQ(f.broadcastMark, ' ');
        EXPECT_EQ(f.masterMark, marked == "master" ? 'E' : ' ');
        EXPECT_EQ(f.slaveMark, marked == "slave" ? 'E' : ' ');
        EXPECT_EQ(f.controlMark, marked == "control" ? 'E' : ' ');
        EXPECT_EQ(f.sizeMark, marked == "size" ? 'E' : ' ');
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(f.dataMark[i], i == c.dataIndex ? 'E' : ' ') << i;
    }
}

TEST_F(StoredConditionsTest, ChosenErrorPointHandsTheNoiseFrameOver)
{
    profile.values = {{"EventN/Point", "2"}, {"EventN/Slv", "0x1F1"}, {"EventN/Mst", "401"}};
    conditions.cardOpened(card());
    ASSERT_EQ(fake.noiseFrames.size(), 1u);
    EXPECT_EQ(fake.calls.back(), "SetError");
    EXPECT_EQ(fake.noiseFrames[0].slaveMark, 'E');
    EXPECT_EQ(fake.noiseFrames[0].master, 401) << "decimal";
    EXPECT_EQ(fake.noiseFrames[0].slave, 0) << "decimal reading stops at the x";
}

}  // namespace
}  // namespace velmora
