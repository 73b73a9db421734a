#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "findpattern.h"
#include "framerecordfields.h"
#include "namesfile.h"

namespace {

using namespace velmora;

FrameRecord Frame(std::uint8_t broadcast, std::uint16_t master, std::uint16_t slave, std::uint8_t control,
                  std::uint8_t size, std::initializer_list<std::uint8_t> data)
{
    FrameRecord r = ClearedTraceRecord();
    r.broadcast = broadcast;
    r.master = master;
    r.slave = slave;
    r.control = control;
    r.size = size;
    int i = 0;
    for (std::uint8_t byte : data)
        r.data[i++] = byte;
    r.dataCount = i;
    return r;
}

TEST(FindPattern, EditTextsGiveFieldValues)
{
    struct Case {
        std::string text;
        std::uint16_t value;
    } cases[] = {
        {"", kDontCare},
        {"FFFF", kDontCare},
        {"-1", kDontCare},
        {"1FFFF", kDontCare},
        {"123", 0x123},
        {" 0x1a", 0x1A},
        {"10F", 0x10F},
        {"zz", 0},
        {" ", 0},
        {"12g4", 0x12},
        {std::string(99, ' ') + "5", 0},
        {std::string(98, ' ') + "5", 5},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReadFindField(c.text), c.value) << '"' << c.text << '"';
}

TEST(FindPattern, DialogTextsBothWays)
{
    FindPattern p;
    p.broadcastChoice = 2;
    p.master = 0x12;
    p.control = 0xF;
    p.size = 2;
    p.data[0] = 0x5;
    p.data[23] = 0xAB;
    const FindDialogFields f = FindPatternToFields(p);
    EXPECT_EQ(f.broadcastChoice, 2);
    EXPECT_EQ(f.master, "012");
    EXPECT_EQ(f.slave, "");
    EXPECT_EQ(f.control, "F");
    EXPECT_EQ(f.size, "02");
    EXPECT_EQ(f.data[0], "05");
    EXPECT_EQ(f.data[1], "");
    EXPECT_EQ(f.data[23], "AB");
    const FindPattern back = FindPatternFromFields(f);
    EXPECT_EQ(back.master, p.master);
    EXPECT_EQ(back.slave, kDontCare);
    EXPECT_EQ(back.data, p.data);

    FindPattern other;
    other.broadcastChoice = 7;
    EXPECT_EQ(FindPatternToFields(other).broadcastChoice, 0) << "any other choice checks Non";
}

TEST(FindPattern, MatchRule)
{
    const FrameRecord frame = Frame(1, 0x123, 0x456, 0xF, 2, {0x11, 0x22});
    FrameRecord parityMaster = frame;
    parityMaster.masterMark = 'p';
    FrameRecord ackData = frame;
    ackData.dataMark[1] = 'a';
    FrameRecord broadcastMarked = Frame(0, 0x123, 0x456, 0xF, 2, {0x11, 0x22});
    broadcastMarked.broadcastMark = 't';
    FrameRecord beyond = frame;
    beyond.data[2] = 0x33;  // past dataCount, still compared

    struct Case {
        const char *what;
        const FrameRecord *record;
        const char *field;
        std::uint16_t value;
        bool matches;
    } cases[] = {
        {"everything don't-care", &frame, "", 0, true},
        {"master 123", &frame, "master", 0x123, true},
        {"master 123 with a parity mark", &parityMaster, "master", 0x123, false},
        {"master compared in 16 bits", &frame, "master", 0x1123, false},
        {"master don't-care on a marked frame", &parityMaster, "slave", 0x456, true},
        {"slave", &frame, "slave", 0x456, true},
        {"control 1F never matches", &frame, "control", 0x1F, false},
        {"control 10F compares as F", &frame, "control", 0x10F, true},
        {"size", &frame, "size", 0x102, true},
        {"data 2", &frame, "data2", 0x22, true},
        {"data 2 with an acknowledge mark", &ackData, "data2", 0x22, false},
        {"data 1 beside a marked data 2", &ackData, "data1", 0x11, true},
        {"data beyond dataCount", &beyond, "data3", 0x33, true},
        {"broadcast choice 1 on a broadcast frame", &broadcastMarked, "broadcast", 1, true},
        {"broadcast choice 2 on a broadcast frame", &broadcastMarked, "broadcast", 2, false},
        {"broadcast choice 1 on an individual frame", &frame, "broadcast", 1, false},
        {"broadcast choice 2 on an individual frame", &frame, "broadcast", 2, true},
        {"broadcast choice 0", &broadcastMarked, "broadcast", 0, true},
        {"broadcast choice 3", &frame, "broadcast", 3, true},
    };
    for (const auto &c : cases) {
        FindPattern p;
        const std::string field = c.field;
        if (field == "master")
            p.master = c.value;
        else if (field == "slave")
            p.slave = c.value;
        else if (field == "control")
            p.control = c.value;
        else if (field == "size")
            p.size = c.value;
        else if (field.starts_with("data"))
            p.data[std::size_t(field[4] - '1')] = c.value;
        else if (field == "broadcast")
            p.broadcastChoice = c.value;
        EXPECT_EQ(MatchesFindPattern(*c.record, p), c.matches) << c.what;
    }
}

}  // namespace

namespace {

TEST(FindPattern, ANameIsFoundInTheFramesNamesWhateverItsCase)
{
    const NameTable names =
        ReadNamesText("[units]\n190 = Head unit\n440 = Amplifier\n[commands 440]\n60 = Volume\n").names;
    const FrameRecord volume = Frame(1, 0x190, 0x440, 0xF, 2, {0x60, 0x01});
    const FrameRecord unnamed = Frame(1, 0x123, 0x456, 0xF, 1, {0x60});
    struct Case {
        const char *name;
        std::uint16_t master;
        const FrameRecord *record;
        const NameTable *names;
        bool matches;
    } cases[] = {
        {"volume", kDontCare, &volume, &names, true},
        {"HEAD UNIT \xE2\x86\x92 amp", kDontCare, &volume, &names, true},
        {"Volume up", kDontCare, &volume, &names, false},
        {"volume", 0x190, &volume, &names, true},
        {"volume", 0x191, &volume, &names, false},
        {"volume", kDontCare, &unnamed, &names, false},
        {"volume", kDontCare, &volume, nullptr, false},
        {"", kDontCare, &unnamed, nullptr, true},
    };
    for (const auto &c : cases) {
        FindPattern p;
        p.name = c.name;
        p.master = c.master;
        EXPECT_EQ(MatchesFindPattern(*c.record, p, c.names), c.matches) << c.name;
    }
    FindDialogFields fields;
    fields.name = "  Head unit\t";
    EXPECT_EQ(FindPatternFromFields(fields).name, "Head unit");
    EXPECT_EQ(FindPatternToFields(FindPatternFromFields(fields)).name, "Head unit");
}

}  // namespace
