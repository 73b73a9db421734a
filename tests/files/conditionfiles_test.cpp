// The trigger data file "TRD2" and the frame data file "FRD2": the exact text written, round
// trips to the character, and what bad files do to the tables. The expected texts are
// written out here by hand.
#include <array>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "conditionfiles.h"
#include "testsupport.h"

namespace velmora {
namespace {

using test::ReadWholeFile;
using test::TempDir;
using test::WriteWholeFile;

using Triggers = std::array<TriggerCondition, 10>;
using Frames = std::array<SendFrame, 26>;

// Ten conditions that compare nothing, as the program starts with them.
Triggers StartTriggers()
{
    Triggers t;
    std::memset(t.data(), 0, sizeof t);
    for (TriggerCondition &c : t) {
        c.frame = ClearedTraceRecord();
        c.frame.control = 0x0F;
    }
    return t;
}

Frames StartFrames()
{
    Frames f;
    std::memset(f.data(), 0, sizeof f);
    for (SendFrame &s : f)
        s.intervalMs = 100;
    return f;
}

std::string EmptyTriggerLine(int index)
{
    return std::to_string(index) + " 0 0 0 0 0 0 _ ___ ___ _ __ \r\n";
}

std::string EmptyFrameLine(int index)
{
    return std::to_string(index) + " 100 0 0 000 000 0 00 \r\n";
}

ConditionFileRead ReadTriggerText(const std::string &text, Triggers &table)
{
    TextFileReader file = TextFileReader::fromText(text);
    return ReadTriggerFile(file, table);
}

ConditionFileRead ReadFrameText(const std::string &text, Frames &table)
{
    TextFileReader file = TextFileReader::fromText(text);
    return ReadFrameFile(file, table);
}

TEST(TriggerDataFile, WritesTheHeaderTenLinesAndAnEmptyLine)
{
    TempDir dir;
    Triggers t = StartTriggers();
    // Compares the master address 123h and the data bytes 01h, 02h only.
    t[3].frame.master = 0x123;
    t[3].frame.masterMark = 'V';
    t[3].frame.data[0] = 0x01;
    t[3].frame.data[1] = 0x02;
    t[3].frame.dataMark[0] = t[3].frame.dataMark[1] = 'V';
    t[3].frame.data[2] = 0x03;  // not compared, so neither is written
    // Every field compared, error words set.
    TriggerCondition &c = t[9];
    c.masterError = 2;
    c.slaveError = 3;
    c.controlError = 1;
    c.sizeError = -1;
    c.dataError = 12;
    c.timingError = 1;
    c.frame.broadcast = 1;
    c.frame.broadcastMark = 'V';
    c.frame.slave = 0xFFF;
    c.frame.slaveMark = 'V';
    c.frame.master = 0xA;
    c.frame.masterMark = 'p';  // any mark but a blank counts as compared
    c.frame.control = 0xE;
    c.frame.controlMark = 'V';
    c.frame.size = 0x1;
    c.frame.sizeMark = 'V';

    ASSERT_EQ(WriteTriggerFile(dir.file("t.trd"), t), ConditionFileWrite::Written);
    std::string expected = "TRD2\r\n";
    for (int i = 0; i < 9; ++i)
        expected += i == 3 ? "3 0 0 0 0 0 0 _ 123 ___ _ __ 01 02 \r\n" : EmptyTriggerLine(i);
    expected += "9 2 3 1 -1 12 1 1 00A FFF E 01 \r\n";
    expected += "\r\n";
    EXPECT_EQ(ReadWholeFile(dir.file("t.trd")), expected);
}

TEST(TriggerDataFile, ReadsBackToTheCharacter)
{
    TempDir dir;
    std::string text = "TRD2\r\n";
    text += "0 0 0 0 0 0 0 0 190 440 F 02 3F 00 \r\n";
    text += "1 0 2 2 2 2 1 1 ___ 1C6 _ __ \r\n";
    for (int i = 2; i < 10; ++i)
        text += i == 3 ? "3 0 0 0 0 0 0 _ 123 ___ _ __ 01 02 \r\n" : EmptyTriggerLine(i);
    text += "\r\n";
    WriteWholeFile(dir.file("in.trd"), text);
    Triggers t = StartTriggers();
    const ConditionFileRead read = ReadTriggerFile(dir.file("in.trd"), t);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.skippedLines, 0u);
    EXPECT_EQ(t[0].frame.broadcast, 0);
    EXPECT_EQ(t[0].frame.broadcastMark, 'V');
    EXPECT_EQ(t[0].frame.slave, 0x440);
    EXPECT_EQ(t[0].frame.data[0], 0x3F);
    EXPECT_EQ(std::string(t[0].frame.dataMark, 3), "VV ");
    EXPECT_EQ(t[1].frame.masterMark, ' ');
    EXPECT_EQ(t[1].timingError, 1);
    ASSERT_EQ(WriteTriggerFile(dir.file("out.trd"), t), ConditionFileWrite::Written);
    EXPECT_EQ(ReadWholeFile(dir.file("out.trd")), text);
}

TEST(TriggerDataFile, TokensAreReadLeniently)
{
    Triggers t = StartTriggers();
    t[4].frame.master = 0x321;
    ASSERT_TRUE(ReadTriggerText("TRD2\n"
                                "04 0x2 0 0 0 0 010 0x101 ____ 12345 1f 1ff zz _ 0x3 \n"
                                "2 1 1 1 1 1 1 _ _x 7 \n",
                                t).ok());
    const TriggerCondition &c = t[4];
    EXPECT_EQ(c.masterError, 2);
    EXPECT_EQ(c.timingError, 8) << "automatic base: 010 is octal";
    EXPECT_EQ(c.frame.broadcast, 1) << "0x101, low 8 bits";
    EXPECT_EQ(c.frame.masterMark, ' ');
    EXPECT_EQ(c.frame.master, 0x321) << "a don't-care token keeps the value";
    EXPECT_EQ(c.frame.slave, 0x2345);
    EXPECT_EQ(c.frame.control, 0x1F);
    EXPECT_EQ(c.frame.size, 0xFF);
    EXPECT_EQ(c.frame.data[0], 0x00) << "no digits read as 0";
    EXPECT_EQ(std::string(c.frame.dataMark, 4), "V V ");
    EXPECT_EQ(c.frame.data[2], 0x03);
    EXPECT_EQ(t[2].frame.masterMark, ' ') << "any token starting with _ is don't care";
    EXPECT_EQ(t[2].frame.slave, 0x7);
}

TEST(TriggerDataFile, ADontCareAmongTheDataIsDroppedWhenWrittenAgain)
{
    TempDir dir;
    Triggers t = StartTriggers();
    ASSERT_TRUE(ReadTriggerText("TRD2\r\n5 0 0 0 0 0 0 _ ___ ___ _ __ 01 _ 03 \r\n\r\n", t).ok());
    EXPECT_EQ(std::string(t[5].frame.dataMark, 4), "V V ");
    EXPECT_EQ(t[5].frame.data[2], 0x03);
    ASSERT_EQ(WriteTriggerFile(dir.file("t.trd"), t), ConditionFileWrite::Written);
    EXPECT_NE(ReadWholeFile(dir.file("t.trd")).find("\r\n5 0 0 0 0 0 0 _ ___ ___ _ __ 01 \r\n6 "),
              std::string::npos);
}

TEST(TriggerDataFile, ALoadResetsEveryEntryFirstEvenWhenTheFileIsBad)
{
    struct Case {
        const char *name;
        std::string text;
        ConditionFileStatus status;
    };
    const Case cases[] = {
        {"empty", "", ConditionFileStatus::BadHeader},
        {"frame header", "FRD2\r\n3 0 0 0 0 0 0 _ 123 \r\n", ConditionFileStatus::BadHeader},
        {"header with a blank", "TRD2 \r\n", ConditionFileStatus::BadHeader},
        {"old", "TRD\r\n", ConditionFileStatus::BadHeader},
        {"long header", "TRD2" + std::string(300, ' ') + "\r\n", ConditionFileStatus::BadHeader},
        {"only the header", "TRD2", ConditionFileStatus::Read},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Triggers t = StartTriggers();
        t[7].frame.master = 0x190;
        t[7].frame.masterMark = 'V';
        t[7].frame.dataMark[200] = 'V';
        t[7].dataError = 3;
        EXPECT_EQ(ReadTriggerText(c.text, t).status, c.status);
        EXPECT_EQ(t[7].frame.masterMark, ' ');
        EXPECT_EQ(t[7].frame.master, 0x190) << "values stay";
        EXPECT_EQ(t[7].frame.dataMark[200], ' ');
        EXPECT_EQ(t[7].dataError, 0);
    }
    Triggers t = StartTriggers();
    t[0].frame.sizeMark = 'V';
    TempDir dir;
    EXPECT_EQ(ReadTriggerFile(dir.file("none.trd"), t).status, ConditionFileStatus::NotOpened);
    EXPECT_EQ(t[0].frame.sizeMark, ' ');
    EXPECT_EQ(ReadTriggerFile(dir.path().string(), t).status, ConditionFileStatus::NotOpened)
        << "a folder";
}

TEST(TriggerDataFile, BadLinesAreSkippedOrTakenUpToWhereTheyEnd)
{
    Triggers t = StartTriggers();
    const ConditionFileRead read = ReadTriggerText(
        "TRD2\r\n"
        "10 1 1 1 1 1 1 1 111 \r\n"  // index out of range
        "-1 1 1 1 1 1 1 1 111 \r\n"
        "x 1 1 1 1 1 1 1 111 \r\n"  // no digits: index 0
        "   \r\n"                   // no index: skipped, not counted
        "2 3 3 \r\n"                // cut in the error words
        "4 0 0 0 0 0 0 1 4A4 \r\n"  // cut after the master address
        "\r\n",
        t);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.skippedLines, 2u);
    EXPECT_EQ(t[0].frame.master, 0x111);
    EXPECT_EQ(t[0].masterError, 1);
    EXPECT_EQ(t[2].masterError, 3);
    EXPECT_EQ(t[2].slaveError, 3);
    EXPECT_EQ(t[2].controlError, 0);
    EXPECT_EQ(t[2].frame.broadcastMark, ' ');
    EXPECT_EQ(t[4].frame.broadcastMark, 'V');
    EXPECT_EQ(t[4].frame.master, 0x4A4);
    EXPECT_EQ(t[4].frame.slaveMark, ' ');
}

TEST(TriggerDataFile, AHundredKilobyteLineIsOneLine)
{
    // The tail of the long line would read as a condition line of index 5 if the line were
    // cut into pieces.
    std::string longLine = "1 0 0 0 0 0 0 _ 111 ___ _ __ ";
    while (longLine.size() < 100 * 1024)
        longLine += "  5 0 0 0 0 0 0 _ 555 ___ _ __ 55";
    Triggers t = StartTriggers();
    const ConditionFileRead read = ReadTriggerText(
        "TRD2\r\n" + longLine + "\r\n" + "6 0 0 0 0 0 0 _ 666 \r\n" + std::string(1998, '7') +
            "\r\n8 0 0 0 0 0 0 _ 888 \r\n\r\n",
        t);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(t[1].frame.master, 0x111);
    EXPECT_EQ(t[1].frame.dataMark[255], 'V') << "the data read up to the line limit";
    EXPECT_EQ(t[5].frame.masterMark, ' ') << "no piece of the long line was read as a line";
    EXPECT_EQ(t[6].frame.master, 0x666);
    EXPECT_EQ(t[8].frame.master, 0x888) << "a line of exactly the limit ends where it ends";
    EXPECT_EQ(read.skippedLines, 1u);
}

TEST(TriggerDataFile, BinaryBytesNeverReadPastTheLine)
{
    std::string text = "TRD2\r\n2 0 0 0 0 0 0 _ 222 ";
    text += '\0';
    text += " 333 \r\n";
    text += "3 \xff\xfe 0 0 0 0 0 _ \x80\x81 \r\n";
    text += std::string("\0\0\0\r\n", 5);
    text += "4 0 0 0 0 0 0 _ 444 \x1a\r\n";
    Triggers t = StartTriggers();
    ASSERT_TRUE(ReadTriggerText(text, t).ok());
    EXPECT_EQ(t[2].frame.master, 0x222);
    EXPECT_EQ(t[2].frame.slaveMark, ' ') << "a NUL ends the line's tokens";
    EXPECT_EQ(t[3].masterError, 0);
    EXPECT_EQ(t[3].frame.master, 0) << "not a number: 0, compared";
    EXPECT_EQ(t[3].frame.masterMark, 'V');
    EXPECT_EQ(t[4].frame.master, 0x444);
    EXPECT_EQ(t[4].frame.slave, 0) << "the control character is a token of its own";
}

TEST(FrameDataFile, WritesTheHeaderTwentySixLinesAndAnEmptyLine)
{
    TempDir dir;
    Frames f = StartFrames();
    SendFrame &a = f[0];
    a.intervalMs = 9999;
    a.sendCount = 999;
    a.frame.broadcast = 1;
    a.frame.master = 0x190;
    a.frame.slave = 0x440;
    a.frame.control = 0xF;
    a.frame.size = 3;
    a.frame.data[0] = 0x0A;
    a.frame.data[1] = 0xB0;
    a.frame.data[2] = 0x00;
    a.frame.data[3] = 0x77;  // beyond the size: not written
    f[25].intervalMs = 0xFFFFFFFF;  // written as "%d" has it
    ASSERT_EQ(WriteFrameFile(dir.file("f.frd"), f), ConditionFileWrite::Written);
    std::string expected = "FRD2\r\n0 9999 999 1 190 440 F 03 0A B0 00 \r\n";
    for (int i = 1; i < 25; ++i)
        expected += EmptyFrameLine(i);
    expected += "25 -1 0 0 000 000 0 00 \r\n\r\n";
    EXPECT_EQ(ReadWholeFile(dir.file("f.frd")), expected);

    Frames back = StartFrames();
    ASSERT_TRUE(ReadFrameFile(dir.file("f.frd"), back).ok());
    EXPECT_EQ(back[25].intervalMs, 0xFFFFFFFFu);
    ASSERT_EQ(WriteFrameFile(dir.file("again.frd"), back), ConditionFileWrite::Written);
    EXPECT_EQ(ReadWholeFile(dir.file("again.frd")), expected);
}

TEST(FrameDataFile, DataFollowTheSizeWhenWrittenAndAllAreTakenWhenRead)
{
    TempDir dir;
    Frames f = StartFrames();
    ASSERT_TRUE(ReadFrameText("FRD2\r\n2 50 3 1 190 440 F 04 11 22 \r\n"
                              "3 0x10 010 0 1C6 110 E 01 01 02 03 \r\n\r\n",
                              f).ok());
    EXPECT_EQ(f[2].frame.size, 4);
    EXPECT_EQ(f[2].frame.data[1], 0x22);
    EXPECT_EQ(f[2].frame.data[2], 0);
    EXPECT_EQ(f[3].intervalMs, 16u);
    EXPECT_EQ(f[3].sendCount, 8u);
    EXPECT_EQ(f[3].frame.data[2], 0x03) << "every data token, whatever the size says";
    ASSERT_EQ(WriteFrameFile(dir.file("f.frd"), f), ConditionFileWrite::Written);
    const std::string text = ReadWholeFile(dir.file("f.frd"));
    EXPECT_NE(text.find("\r\n2 50 3 1 190 440 F 04 11 22 00 00 \r\n3 16 8 0 1C6 110 E 01 01 \r\n4 "),
              std::string::npos);
}

TEST(FrameDataFile, AFileNamingOneFrameResetsTheOthersButKeepsTheirTiming)
{
    Frames f = StartFrames();
    for (SendFrame &s : f) {
        s.frame.master = 0x190;
        s.frame.data[0] = 0x55;
        s.frame.masterMark = 'V';
        s.frame.dataCount = 4;
        s.intervalMs = 500;
        s.sendCount = 7;
    }
    ASSERT_TRUE(ReadFrameText("FRD2\r\n0 20 1 1 111 222 F 00 \r\n\r\n", f).ok());
    EXPECT_EQ(f[0].intervalMs, 20u);
    for (int i = 1; i < 26; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f[i].frame.master, 0);
        EXPECT_EQ(f[i].frame.data[0], 0);
        EXPECT_EQ(f[i].frame.dataCount, 0);
        EXPECT_EQ(f[i].frame.masterMark, ' ');
        EXPECT_EQ(f[i].intervalMs, 500u);
        EXPECT_EQ(f[i].sendCount, 7u);
    }
}

TEST(FrameDataFile, ATriggerFileIsRefusedAndTheFramesStayReset)
{
    Frames f = StartFrames();
    f[10].frame.master = 0x190;
    f[10].intervalMs = 300;
    EXPECT_EQ(ReadFrameText("TRD2\r\n10 0 0 1 190 \r\n", f).status, ConditionFileStatus::BadHeader);
    EXPECT_EQ(f[10].frame.master, 0);
    EXPECT_EQ(f[10].intervalMs, 300u);
}

TEST(FrameDataFile, BadLinesAreSkippedOrTakenUpToWhereTheyEnd)
{
    Frames f = StartFrames();
    std::string longLine = "1 10 1 1 111 ";
    while (longLine.size() < 100 * 1024)
        longLine += " 7 10 1 1 777 777 F 01 77";
    const ConditionFileRead read = ReadFrameText(
        "FRD2\r\n26 10 1 1 190 \r\n-3 1 \r\n4 250 \r\n" + longLine + "\r\n5 1 2 3 \0 4 5\r\n", f);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.skippedLines, 2u);
    EXPECT_EQ(f[4].intervalMs, 250u);
    EXPECT_EQ(f[4].sendCount, 0u);
    EXPECT_EQ(f[1].frame.master, 0x111);
    EXPECT_EQ(f[1].frame.slave, 7);
    EXPECT_EQ(f[7].frame.master, 0) << "no piece of the long line was read as a line";
    EXPECT_EQ(f[5].frame.broadcast, 3);
}

TEST(ConditionFiles, AFileThatCannotBeCreatedOrWrittenIsAFailure)
{
    TempDir dir;
    EXPECT_EQ(WriteTriggerFile(dir.file("no/such/folder.trd"), StartTriggers()),
              ConditionFileWrite::NotCreated);
    EXPECT_EQ(WriteFrameFile(dir.path().string(), StartFrames()), ConditionFileWrite::NotCreated);

    // A full disk: the earlier file stays whole.
    const std::string path = dir.file("kept.frd");
    WriteWholeFile(path, "FRD2\r\n\r\n");
    EXPECT_TRUE(test::RunOnAFullDisk(100, [&] {
        return WriteFrameFile(path, StartFrames()) == ConditionFileWrite::WriteFailed;
    }));
    EXPECT_EQ(ReadWholeFile(path), "FRD2\r\n\r\n");
}

}  // namespace
}  // namespace velmora
