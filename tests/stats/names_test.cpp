// The names file: its sections and entries, the lookup of a frame's names, every kind of bad
// line (reported with its number, the rest used) and the files refused as a whole.

// Standard library
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

// System
#include <sys/stat.h>
#include <unistd.h>

// Test framework
#include <gtest/gtest.h>

#include "namesfile.h"
#include "support/tempdir.h"

namespace velmora {
namespace {

// The example of docs/names.md.
constexpr const char *kExample =
    "; comment lines start with ; or #\n"
    "# blank lines are ignored\n"
    "\n"
    "[Units]\n"
    "110 = Display            ; a unit address\n"
    "190=Head unit\n"
    "fff = Everyone\n"
    "[COMMANDS 440]\n"
    "01 = Volume\n"
    "01 02 = Volume up\n"
    "F: 30 = Play\n"
    "30 = Thirty\n"
    "[commands 1c6]\r\n"
    "a:1 = Short byte\r\n";

FrameRecord Frame(std::uint16_t master, std::uint16_t slave, std::uint8_t control,
                  std::initializer_list<std::uint8_t> data)
{
    FrameRecord r;
    std::memset(&r, 0, sizeof r);
    r.broadcast = 1;
    r.master = master;
    r.slave = slave;
    r.control = control;
    r.size = static_cast<std::uint8_t>(data.size());
    int i = 0;
    for (std::uint8_t b : data) {
        r.data[i] = b;
        r.dataMark[i++] = ' ';
    }
    r.dataCount = i;
    return r;
}

TEST(NamesFile, ReadsUnitsAndCommandsWithTheLongestAndTheControlMatchWinning)
{
    const NamesLoad load = ReadNamesText(kExample);
    ASSERT_TRUE(load.loaded);
    EXPECT_EQ(load.problemCount, 0u);
    EXPECT_EQ(load.names.unitCount(), 3u);
    EXPECT_EQ(load.names.commandCount(), 5u);
    EXPECT_EQ(*load.names.unitName(0x110), "Display");
    EXPECT_EQ(*load.names.unitName(0xFFF), "Everyone");
    EXPECT_EQ(load.names.unitName(0x111), nullptr);

    struct Case {
        std::uint16_t slave;
        std::uint8_t control;
        std::initializer_list<std::uint8_t> data;
        const char *name;  // null: no command name
    };
    const Case cases[] = {
        {0x440, 0xF, {0x01}, "Volume"},
        {0x440, 0xF, {0x01, 0x02, 0x77}, "Volume up"},
        {0x440, 0xF, {0x01, 0x03}, "Volume"},
        {0x440, 0xF, {0x30}, "Play"},
        {0x440, 0xE, {0x30}, "Thirty"},
        {0x440, 0xF, {}, nullptr},
        {0x440, 0xF, {0x02}, nullptr},
        {0x1C6, 0xA, {0x01}, "Short byte"},
        {0x1C6, 0xF, {0x01}, nullptr},
        {0x110, 0xF, {0x01}, nullptr},
    };
    for (const Case &c : cases) {
        const FrameRecord r = Frame(0x190, c.slave, c.control, c.data);
        const FrameNames n = NamesOfFrame(load.names, r);
        SCOPED_TRACE(testing::Message() << std::hex << c.slave << " control " << int(c.control));
        if (c.name) {
            ASSERT_NE(n.command, nullptr);
            EXPECT_EQ(*n.command, c.name);
        } else {
            EXPECT_EQ(n.command, nullptr);
        }
    }
}

TEST(NamesFile, FrameNameTextShowsUnnamedUnitsByAddressAndNothingForAnUnnamedFrame)
{
    const NameTable names = ReadNamesText(kExample).names;
    EXPECT_EQ(FrameNameText(names, Frame(0x190, 0x440, 0xF, {0x01, 0x02})),
              "Head unit \xE2\x86\x92 440: Volume up");
    EXPECT_EQ(FrameNameText(names, Frame(0x190, 0x110, 0xF, {0x09})),
              "Head unit \xE2\x86\x92 Display");
    EXPECT_EQ(FrameNameText(names, Frame(0x123, 0x456, 0xF, {0x01})), "");
    // Only the bytes the frame holds count: a record with a stale byte past dataCount.
    FrameRecord shortFrame = Frame(0x123, 0x440, 0xF, {0x01, 0x02});
    shortFrame.dataCount = 1;
    EXPECT_EQ(FrameNameText(names, shortFrame), "123 \xE2\x86\x92 440: Volume");
}

TEST(NamesFile, ReportsEachBadLineWithItsNumberAndUsesTheRest)
{
    constexpr const char *kUnits = "[units]\n110 = Display\n";
    constexpr const char *kCommands = "[commands 440]\n01 02 = Volume up\n";
    struct Case {
        const char *before;  // the lines above the bad one
        const char *line;
        const char *message;  // a part of its report
    };
    const Case cases[] = {
        {"", "110 = Early", "before the first"},
        {kUnits, "[units", "closing"},
        {kUnits, "[speakers]", "unknown section"},
        {kUnits, "[commands 4400]", "after \"commands\""},
        {kUnits, "just words", "neither a [section]"},
        {kUnits, "1100 = Too long an address", "1 to 3 hex digits before"},
        {kUnits, "xyz = Not hex", "1 to 3 hex digits before"},
        {kUnits, "111 =   ; no name", "no name"},
        {kUnits, "110 = Display again", "named a second time"},
        {kCommands, "GG: 01 = Bad control", "control value"},
        {kCommands, "F: 123 = Long byte", "1 or 2 hex digits"},
        {kCommands, "F: = No bytes", "no data bytes"},
        {kCommands, "01 02 = Volume up again", "named a second time"},
        {kCommands, "02 = \x01 control", "control character"},
        {kCommands, "02 = \xC3\x28 broken", "not UTF-8"},
        {kCommands, "02 = \xED\xA0\x80 surrogate", "not UTF-8"},
        {kCommands, "02 = \xE2\x82", "not UTF-8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const std::string before = c.before;
        const std::size_t badLine = std::size_t(std::count(before.begin(), before.end(), '\n')) + 1;
        const NamesLoad load = ReadNamesText(before + c.line + "\n[units]\n190 = Head unit\n");
        ASSERT_TRUE(load.loaded);
        ASSERT_EQ(load.problemCount, 1u);
        EXPECT_EQ(load.problems[0].line, badLine);
        EXPECT_NE(load.problems[0].message.find(c.message), std::string::npos) << load.problems[0].message;
        EXPECT_NE(load.names.unitName(0x190), nullptr);
        const std::vector<std::string> report = NamesLoadReport(load, "n.ini");
        ASSERT_EQ(report.size(), 1u);
        EXPECT_EQ(report[0].rfind("n.ini:" + std::to_string(badLine) + ": ", 0), 0u) << report[0];
    }
}

TEST(NamesFile, KeepsTheFirstHundredProblemsAndCountsTheRest)
{
    std::string text = "[units]\n";
    for (int i = 0; i < 250; ++i)
        text += "bad line\n";
    text += "110 = Display\n";
    const NamesLoad load = ReadNamesText(text);
    EXPECT_EQ(load.problemCount, 250u);
    EXPECT_EQ(load.problems.size(), NamesLoad::kMaxKeptProblems);
    EXPECT_EQ(load.problems.back().line, 101u);
    EXPECT_NE(load.names.unitName(0x110), nullptr);
    const std::vector<std::string> report = NamesLoadReport(load, "n.ini");
    ASSERT_EQ(report.size(), NamesLoad::kMaxKeptProblems + 1);
    EXPECT_EQ(report.back(), "n.ini: 150 more bad lines skipped");
}

TEST(NamesFile, RefusesBinaryAndOversizedTextAndFilesThatAreNotRegular)
{
    EXPECT_FALSE(ReadNamesText(std::string("[units]\n110 = A\0B\n", 17)).loaded);
    EXPECT_FALSE(ReadNamesText(std::string(kMaxNamesFileBytes + 1, ';')).loaded);
    EXPECT_TRUE(ReadNamesText(std::string(kMaxNamesFileBytes, '\n')).loaded);

    test::TempDir dir;
    // A 100 MB file (sparse, so it costs no disk) is refused from its size, unread.
    const std::string big = dir.file("big.ini");
    test::WriteWholeFile(big, "[units]\n110 = Display\n");
    std::filesystem::resize_file(big, 100u << 20);
    const std::string fifo = dir.file("fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        const char *refusal;
    };
    const Case cases[] = {
        {big, "larger than 1 MiB"},
        {fifo, "not a regular file"},
        {dir.path().string(), "not a regular file"},
        {dir.file("missing.ini"), "cannot be opened"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const NamesLoad load = LoadNamesFile(c.path);
        EXPECT_FALSE(load.loaded);
        EXPECT_TRUE(load.names.empty());
        EXPECT_NE(load.refusal.find(c.refusal), std::string::npos) << load.refusal;
        const std::vector<std::string> report = NamesLoadReport(load, c.path);
        ASSERT_EQ(report.size(), 1u);
        EXPECT_NE(report[0].find("no names are used"), std::string::npos);
    }

    const std::string good = dir.file("names.ini");
    test::WriteWholeFile(good, std::string("\xEF\xBB\xBF") + kExample);
    const NamesLoad load = LoadNamesFile(good);
    ASSERT_TRUE(load.loaded);
    EXPECT_EQ(load.problemCount, 0u);
    EXPECT_EQ(load.names.unitCount(), 3u);
}

TEST(NamesFile, TheShippedFilesReadWithoutABadLine)
{
    for (const char *name : {"scenarios.ini", "car-audio.ini"}) {
        SCOPED_TRACE(name);
        const NamesLoad load = LoadNamesFile(std::string(VELMORA_NAMES_DIR) + "/" + name);
        ASSERT_TRUE(load.loaded) << load.refusal;
        EXPECT_EQ(load.problemCount, 0u) << (load.problems.empty() ? "" : load.problems[0].message);
        EXPECT_GT(load.names.unitCount(), 5u);
    }
}

}  // namespace
}  // namespace velmora
