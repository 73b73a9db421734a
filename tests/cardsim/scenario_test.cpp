// The scenario format: refusals with their file and line, the shipped scenarios, and the
// built-in default.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "cardsim/scenario.h"
#include "cardsim/simcard.h"

namespace cardsim {
namespace {

TEST(ScenarioParser, RefusesBadLinesNamingFileAndLine)
{
    using namespace std::string_literals;
    struct Case {
        std::string text;
        const char *message;
    } cases[] = {
        {"mode 3\n", "bus.scn:1: bus mode must be 0, 1 or 2"},
        {"# comment\n\nbogus 1\n", "bus.scn:3: unknown directive 'bogus'"},
        {"mode\n", "bus.scn:1: missing bus mode"},
        {"mode 1 2\n", "bus.scn:1: unexpected '2'"},
        {"seed -4\n", "bus.scn:1: seed '-4' is not a number"},
        {"unit 1000 x\n", "bus.scn:1: unit address '1000' must be 1 to 3 hex digits"},
        {"unit 1G0 x\n", "bus.scn:1: unit address '1G0' is not a number"},
        {"unit FFF all\n", "bus.scn:1: FFF is the broadcast address, not a unit"},
        {"unit 110 a\nunit 110 b\n", "bus.scn:2: unit 110 declared twice"},
        {"unit 110 a gone\n", "bus.scn:1: expected 'present' or 'absent', not 'gone'"},
        {"unit 110 a\nevery 0 from 110\n", "bus.scn:2: period must be above 0"},
        {"unit 110 a\nevery 10 to 111\n", "bus.scn:2: missing 'from'"},
        {"unit 110 a\nevery 10 from 110 data 1 2 zz\n", "bus.scn:2: unknown keyword 'zz'"},
        {"unit 110 a\nevery 10 from 110 cycle 100\n", "bus.scn:2: 'cycle' needs a 'count'"},
        {"unit 110 a\nevery 10 from 110 control 10\n", "bus.scn:2: control bits '10' is out of range"},
        {"every 10 from 120\nunit 110 a\n", "bus.scn:1: unit 120 is not declared"},
        {"unit 120 a absent\nevery 10 from 120\n", "bus.scn:2: unit 120 is absent and cannot send"},
        {"unit 110 a\nreply 110 answer\n", "bus.scn:2: expected 'by'"},
        {"unit 110 a\nreply by 110 from 190\n", "bus.scn:2: missing 'answer'"},
        {"unit 110 a\nreply by 110 answer delay 8 4\n", "bus.scn:2: the longest delay is shorter than the shortest"},
        {"unit 110 a\nreply by 110 match * answer\n", "bus.scn:2: '*' is not allowed here"},
        {"errors parity 1.5\n", "bus.scn:1: parity rate '1.5' must be a number from 0 to 1"},
        {"errors noise 0.1\n", "bus.scn:1: unknown error kind 'noise'"},
        {"errors\n", "bus.scn:1: missing error kind (parity, ack or timing)"},
        {"input 10 9 1\n", "bus.scn:1: trigger input '9' must be 1 to 8"},
        {"input 10 1 2\n", "bus.scn:1: level '2' must be 0 or 1"},
        {"input -5 1 1\n", "bus.scn:1: time must not be negative"},
        {"pulse 2 width 5\n", "bus.scn:1: missing 'every'"},
        {"pulse 2 every 5 width 5\n", "bus.scn:1: a pulse needs 0 < width < period"},
        {"fault 100 code 8\n", "bus.scn:1: fault code must be 5, 7, 9, 11 or 12"},
        {"fault 100 hold 0\n", "bus.scn:1: the hold time must be above 0"},
        {"fault 100 wait 3\n", "bus.scn:1: expected 'code' or 'hold'"},
        {"raw\nfield 8 0 0 0\nend\n", "bus.scn:2: field kind must be 0 to 7"},
        {"raw\nfield 1 110 09 0\nend\n", "bus.scn:2: status bits 0..2 hold the kind; give the kind apart"},
        {"raw\nfield 1 110\nend\n", "bus.scn:2: missing status bits"},
        {"raw\npause 4\nend\n", "bus.scn:2: unknown raw item 'pause' (field, gap, overflow or end)"},
        {"mode 1\nraw\nfield 0 1 0 0\n", "bus.scn:2: raw section not closed with 'end'"},
        {"end\n", "bus.scn:1: 'end' without 'raw'"},
        // Values that would stall or overflow the simulated bus.
        {"unit 110 a\nevery 0.0001 from 110\n",
         "bus.scn:2: period 0.0001 ms is shorter than one bit of bus mode 1 (0.041 ms)"},
        {"unit 110 a\nevery 0.1 from 110\nmode 0\n",
         "bus.scn:2: period 0.1 ms is shorter than one bit of bus mode 0 (0.159 ms)"},
        {"pulse 1 every 0.0004 width 0.0001\n",
         "bus.scn:1: period 0.0004 ms is shorter than one bit of bus mode 1 (0.041 ms)"},
        {"unit 110 a\nevery 10 from 110 count 1 cycle 0.0001\n",
         "bus.scn:2: cycle 0.0001 ms is shorter than one bit of bus mode 1 (0.041 ms)"},
        {"fault 0 hold 1e12\n", "bus.scn:1: hold time '1e12' is above 1000000000 ms"},
        {"pulse 1 every 1e18 width 1\n", "bus.scn:1: period '1e18' is above 1000000000 ms"},
        {"unit 110 a\nevery 1e18 from 110\n", "bus.scn:2: period '1e18' is above 1000000000 ms"},
        {"input 1e10 1 1\n", "bus.scn:1: time '1e10' is above 1000000000 ms"},
        {"unit 110 a\nevery 10 from 110 jitter inf\n", "bus.scn:2: jitter 'inf' is not a number"},
        {"unit 110 a\nevery nan from 110\n", "bus.scn:2: period 'nan' is not a number"},
        {"unit 110 a\nevery 10 from 110 count 4294967297\n",
         "bus.scn:2: count '4294967297' is above 4294967295"},
        {"seed 18446744073709551616\n", "bus.scn:1: seed '18446744073709551616' is not a number"},
        // A line of megabytes is not echoed whole.
        {std::string(10 << 20, 'x') + "\n", "bus.scn:1: unknown directive 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...'"},
        {"seed " + std::string(100000, '7') + "\n", "bus.scn:1: seed '7777777777777777777777777777777777777777...' is not a number"},
        {"retry 25 1000\n", "bus.scn:1: retry count '1000' must be 0 to 100"},
        {"unit 110 a\nevery 6\0" "1234 from 110\n"s,
         "bus.scn:2: the line holds a NUL character"},
        // Lines end at a lone CR too.
        {"mode 1\rmode 2\rmode 7\r", "bus.scn:3: bus mode must be 0, 1 or 2"},
        {"mode 1\r\n\r\nmode 7\r\n", "bus.scn:3: bus mode must be 0, 1 or 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Scenario s;
        std::string error;
        EXPECT_FALSE(ParseScenario(c.text, "bus.scn", &s, &error));
        EXPECT_EQ(error, c.message);
    }
}

TEST(ScenarioParser, ReadsEveryDirective)
{
    const char *text =
        "mode 2   # fast\r\n"
        "seed 0x20\n"
        "retry 30 5\n"
        "unit 190 head\n"
        "unit 440 amp present\n"
        "unit 1A0 ghost absent\n"
        "every 125 from 190 to 440 control e data 60 * jitter 2.5 start 100 count 8 cycle 20000\n"
        "every 1000 from 440 broadcast\n"
        "reply by 440 from 190 control F match 60 answer control F data 61 * delay 4 8\n"
        "errors parity 0.01 timing 0.002\n"
        "input 500 3 1\n"
        "pulse 2 every 100 width 5 start 50 level 0\n"
        "fault 3000 code 11\n"
        "raw\n"
        "field 0 1 40 1234\n"
        "gap 20\n"
        "overflow\n"
        "end\n";
    Scenario s;
    std::string error;
    ASSERT_TRUE(ParseScenario(text, "all.scn", &s, &error)) << error;
    EXPECT_EQ(s.mode, 2u);
    EXPECT_EQ(s.seed, 0x20u);
    EXPECT_EQ(s.headerRetries, 5u);
    EXPECT_DOUBLE_EQ(s.retryMs, 30);
    ASSERT_EQ(s.units.size(), 3u);
    EXPECT_EQ(s.units[0].address, 0x190);
    EXPECT_EQ(s.units[0].name, "head");
    EXPECT_TRUE(s.units[1].present);
    EXPECT_EQ(s.units[2].address, 0x1A0);
    EXPECT_FALSE(s.units[2].present);
    ASSERT_EQ(s.periodic.size(), 2u);
    const PeriodicFrame &f = s.periodic[0];
    EXPECT_EQ(f.from, 0x190);
    EXPECT_EQ(f.to, 0x440);
    EXPECT_EQ(f.control, 0xE);
    ASSERT_EQ(f.data.size(), 2u);
    EXPECT_EQ(f.data[0].value, 0x60);
    EXPECT_TRUE(f.data[1].random);
    EXPECT_DOUBLE_EQ(f.periodMs, 125);
    EXPECT_DOUBLE_EQ(f.startMs, 100);
    EXPECT_DOUBLE_EQ(f.jitterMs, 2.5);
    EXPECT_EQ(f.count, 8u);
    EXPECT_DOUBLE_EQ(f.cycleMs, 20000);
    EXPECT_TRUE(s.periodic[1].broadcast);
    EXPECT_EQ(s.periodic[1].from, 0x440);
    EXPECT_EQ(s.periodic[1].to, 0xFFF);
    EXPECT_DOUBLE_EQ(s.periodic[1].periodMs, 1000);
    EXPECT_EQ(s.periodic[1].control, 0xF);
    EXPECT_TRUE(s.periodic[1].data.empty());
    ASSERT_EQ(s.replies.size(), 1u);
    const ReplyRule &reply = s.replies[0];
    EXPECT_EQ(reply.by, 0x440);
    EXPECT_EQ(reply.from, 0x190);
    EXPECT_EQ(reply.control, 0xF);
    EXPECT_EQ(reply.match, std::vector<std::uint8_t>{0x60});
    EXPECT_EQ(reply.answerControl, 0xF);
    ASSERT_EQ(reply.answerData.size(), 2u);
    EXPECT_EQ(reply.answerData[0].value, 0x61);
    EXPECT_TRUE(reply.answerData[1].random);
    EXPECT_FALSE(reply.answerBroadcast);
    EXPECT_DOUBLE_EQ(reply.delayMinMs, 4);
    EXPECT_DOUBLE_EQ(reply.delayMaxMs, 8);
    EXPECT_DOUBLE_EQ(s.errors.parity, 0.01);
    EXPECT_DOUBLE_EQ(s.errors.ack, 0);
    EXPECT_DOUBLE_EQ(s.errors.timing, 0.002);
    ASSERT_EQ(s.triggerChanges.size(), 1u);
    EXPECT_DOUBLE_EQ(s.triggerChanges[0].atMs, 500);
    EXPECT_EQ(s.triggerChanges[0].input, 3u);
    EXPECT_TRUE(s.triggerChanges[0].level);
    ASSERT_EQ(s.triggerPulses.size(), 1u);
    const TriggerPulse &pulse = s.triggerPulses[0];
    EXPECT_EQ(pulse.input, 2u);
    EXPECT_DOUBLE_EQ(pulse.periodMs, 100);
    EXPECT_DOUBLE_EQ(pulse.widthMs, 5);
    EXPECT_DOUBLE_EQ(pulse.startMs, 50);
    EXPECT_FALSE(pulse.level);
    ASSERT_EQ(s.faults.size(), 1u);
    EXPECT_DOUBLE_EQ(s.faults[0].atMs, 3000);
    EXPECT_EQ(s.faults[0].code, 11);
    EXPECT_DOUBLE_EQ(s.faults[0].holdMs, 0);
    ASSERT_EQ(s.raw.size(), 3u);
    EXPECT_EQ(s.raw[0].kind, RawItem::Kind::Field);
    EXPECT_EQ(s.raw[0].value, 0x1);
    EXPECT_EQ(s.raw[0].status, 0x40);
    EXPECT_EQ(s.raw[0].time, 0x1234);
    EXPECT_EQ(s.raw[1].kind, RawItem::Kind::Gap);
    EXPECT_DOUBLE_EQ(s.raw[1].gapMs, 20);
    EXPECT_EQ(s.raw[2].kind, RawItem::Kind::Overflow);
}

TEST(ScenarioParser, KeepsWhatEachLineMeans)
{
    const char *text =
        "unit 190 head\n"
        "unit 440 amp\n"
        "retry 0 100\n"
        "every 0.041 from 190\n"
        "reply by 440 from any control any answer delay 6\n"
        "reply by 190 from 440 control 3 answer delay 0 1000000000\n"
        "input 900 1 1\n"
        "input 100 2 1\n"
        "input 900 3 0\n"
        "input 100 4 0\n"
        "fault 700 code 7\n"
        "fault 50 hold 2.5\n"
        "fault 700 code 5\n";
    Scenario s;
    std::string error;
    ASSERT_TRUE(ParseScenario(text, "m.scn", &s, &error)) << error;
    EXPECT_EQ(s.headerRetries, 100u);
    EXPECT_DOUBLE_EQ(s.retryMs, 0);
    ASSERT_EQ(s.periodic.size(), 1u);
    EXPECT_DOUBLE_EQ(s.periodic[0].periodMs, 0.041);  // one bit of mode 1 is the shortest
    ASSERT_EQ(s.replies.size(), 2u);
    // "any" leaves the requester and control bits open; one delay value is both bounds.
    EXPECT_FALSE(s.replies[0].from.has_value());
    EXPECT_FALSE(s.replies[0].control.has_value());
    EXPECT_DOUBLE_EQ(s.replies[0].delayMinMs, 6);
    EXPECT_DOUBLE_EQ(s.replies[0].delayMaxMs, 6);
    EXPECT_EQ(s.replies[1].from, 0x440);
    EXPECT_EQ(s.replies[1].control, 0x3);
    EXPECT_DOUBLE_EQ(s.replies[1].delayMaxMs, 1e9);
    // Input changes and faults come in time order; those at the same time keep the file's.
    ASSERT_EQ(s.triggerChanges.size(), 4u);
    const unsigned inputs[] = {2, 4, 1, 3};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(s.triggerChanges[i].input, inputs[i]) << i;
    EXPECT_DOUBLE_EQ(s.triggerChanges[0].atMs, 100);
    EXPECT_TRUE(s.triggerChanges[0].level);
    EXPECT_FALSE(s.triggerChanges[1].level);
    ASSERT_EQ(s.faults.size(), 3u);
    EXPECT_DOUBLE_EQ(s.faults[0].atMs, 50);
    EXPECT_DOUBLE_EQ(s.faults[0].holdMs, 2.5);
    EXPECT_EQ(s.faults[1].code, 7);
    EXPECT_EQ(s.faults[2].code, 5);
    EXPECT_DOUBLE_EQ(s.faults[2].atMs, 700);
}

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ShippedScenarios, DefaultFileIsTheBuiltInScenario)
{
    EXPECT_EQ(ReadFile(std::string(VELMORA_SCENARIO_DIR) + "/default.scn"), DefaultScenarioText());
}

TEST(ShippedScenarios, AllLoad)
{
    for (const char *name : {"default", "busy", "errors", "exttrigger", "raw", "answers", "busfault", "bench-2byte", "bench-32byte"}) {
        SCOPED_TRACE(name);
        Scenario s;
        std::string error;
        EXPECT_TRUE(LoadScenarioFile(std::string(VELMORA_SCENARIO_DIR) + "/" + name + ".scn", &s, &error))
            << error;
    }
}

// The macros' bus: a rule that answers the card can fire, since the card sends only the
// controls E and F (any other as F); the bus fault is a scenario of its own.
TEST(ShippedScenarios, TheMacrosBusAnswersWhatTheCardCanSend)
{
    for (const char *name : {"answers", "busfault"}) {
        SCOPED_TRACE(name);
        Scenario s;
        std::string error;
        ASSERT_TRUE(LoadScenarioFile(std::string(VELMORA_SCENARIO_DIR) + "/" + name + ".scn", &s, &error));
        ASSERT_FALSE(s.replies.empty());
        for (const ReplyRule &rule : s.replies) {
            if (!rule.from && rule.control) {
                EXPECT_TRUE(*rule.control == 0xE || *rule.control == 0xF) << "unit " << std::hex << rule.by;
            }
        }
    }
    Scenario answers, fault;
    std::string error;
    ASSERT_TRUE(LoadScenarioFile(std::string(VELMORA_SCENARIO_DIR) + "/answers.scn", &answers, &error));
    ASSERT_TRUE(LoadScenarioFile(std::string(VELMORA_SCENARIO_DIR) + "/busfault.scn", &fault, &error));
    EXPECT_TRUE(answers.faults.empty()) << "no fault surprises a longer macro session";
    ASSERT_EQ(fault.faults.size(), 1u);
    EXPECT_EQ(fault.faults[0].atMs, 10000);
    EXPECT_EQ(fault.faults[0].code, 12);
}

class ScenarioFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velmora_scenarioXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string write(const std::string &name, const std::string &text)
    {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string dir_;
};

TEST_F(ScenarioFiles, CreateRefusesAMissingFolderBadOrEndlessFile)
{
    const std::string bad = write("bad.scn", "mode 1\r\nunit 110 a\r\nevery 0 from 110\r\n");
    // A valid start, then a line that runs past the size limit.
    const std::string huge = write("huge.scn", "mode 1\n# " + std::string(kMaxScenarioBytes, 'x'));
    const std::string fifo = dir_ + "/fifo.scn";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path, message;
    } cases[] = {
        {"/nonexistent/bus.scn", "/nonexistent/bus.scn:0: cannot read the file: No such file or directory"},
        {dir_, dir_ + ":0: cannot read the file: not a regular file (a folder)"},
        {bad, bad + ":3: period must be above 0"},
        {huge, huge + ":2: the file is longer than 16777216 bytes"},
        // A device that never ends and a pipe that no one writes are refused unread.
        {"/dev/zero", "/dev/zero:0: cannot read the file: not a regular file (a character device)"},
        {fifo, fifo + ":0: cannot read the file: not a regular file (a named pipe)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        SimOptions o;
        o.scenarioPath = c.path;
        std::string error;
        EXPECT_FALSE(SimCard::create(o, &error));
        EXPECT_EQ(error, c.message);
    }
}

TEST_F(ScenarioFiles, AFileUpToTheLimitLoads)
{
    const std::string path = write("big.scn", "mode 2\n# " + std::string(kMaxScenarioBytes - 10, 'x'));
    Scenario s;
    std::string error;
    EXPECT_TRUE(LoadScenarioFile(path, &s, &error)) << error;
    EXPECT_EQ(s.mode, 2u);
}

}  // namespace
}  // namespace cardsim
