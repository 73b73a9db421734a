#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "oldtracefile.h"
#include "testsupport.h"
#include "tracefilecommands.h"
#include "tracefilewriter.h"

namespace {

using namespace velmora;
using velmora::test::MakeRecord;

// Parity error on the master address and an acknowledge error on a data byte.
FrameRecord ParityMasterRecord()
{
    FrameRecord r = MakeRecord(1, 0, 1, 0x123, 0x456, 0xF, {0x11});
    r.masterMark = 'p';
    r.dataMark[0] = 'a';
    r.error = 1;
    r.highlight = 1;
    return r;
}

TEST(OldTraceFile, ErrorCodeOfAFrame)
{
    struct Case {
        const char *what;
        int field;  // 0..4 head field, 5..7 data entry 0..2, -1 none
        char mark;
        int secondField;
        char secondMark;
        std::uint16_t code;
    } cases[] = {
        {"no marks", -1, ' ', -1, ' ', 0x0000},
        {"parity on the slave", 2, 'p', -1, ' ', 0x3132},
        {"timing in the data", 6, 't', -1, ' ', 0x3435},
        {"acknowledge on the broadcast bit", 0, 'a', -1, ' ', 0x3230},
        {"the first head field wins", 4, 'a', 1, 'p', 0x3131},
        {"a head field before the data", 7, 't', 3, 'a', 0x3233},
        {"the last data mark wins", 5, 'p', 7, 'a', 0x3235},
        {"other marks do not count", 1, 'V', 5, 'E', 0x0000},
    };
    for (const auto &c : cases) {
        FrameRecord r = MakeRecord(1, 2, 1, 3, 4, 5, {1, 2, 3});
        char *marks[] = {&r.broadcastMark, &r.masterMark, &r.slaveMark, &r.controlMark, &r.sizeMark,
                         &r.dataMark[0], &r.dataMark[1], &r.dataMark[2]};
        if (c.field >= 0)
            *marks[c.field] = c.mark;
        if (c.secondField >= 0)
            *marks[c.secondField] = c.secondMark;
        EXPECT_EQ(OldTraceErrorCode(r), c.code) << c.what;
    }
    FrameRecord beyond = MakeRecord(1, 2, 1, 3, 4, 5, {1});
    beyond.dataMark[1] = 'p';
    EXPECT_EQ(OldTraceErrorCode(beyond), 0) << "a mark beyond dataCount";
}

TEST(OldTraceFile, LineLayoutToTheCharacter)
{
    const std::string line = OldTraceLine(ParityMasterRecord());
    EXPECT_EQ(line.size(), 282u);
    EXPECT_EQ(line, "@00013131 0000001123456F01" + std::string("1100") + std::string(252, '_'));
    FrameRecord r = MakeRecord(0x12345, 999999, 0, 0xFFF, 0x001, 0x1, {});
    r.extEvent = 1;
    EXPECT_EQ(OldTraceLine(r).substr(0, 28), "@23450000*9999990FFF001100" "00");
}

TEST(OldTraceFile, FileWithTheParityExampleMatchesTheFixtureAndReadsBack)
{
    test::TempDir dir;
    const std::vector<FrameRecord> records = {ParityMasterRecord()};
    ASSERT_TRUE(WriteTraceFile(dir.file("p.iel"), TraceFileFormat::Old, SpanRecordSource(records)));
    EXPECT_EQ(test::ReadWholeFile(dir.file("p.iel")), test::ReadWholeFile(test::Fixture("example.iel")));

    std::vector<FrameRecord> loaded;
    VectorRecordSink sink(loaded);
    ASSERT_TRUE(LoadTrace(dir.file("p.iel"), sink).loaded);
    ASSERT_EQ(loaded.size(), 1u);
    const FrameRecord &r = loaded[0];
    EXPECT_EQ(r.error, 1);
    EXPECT_EQ(r.masterMark, 'p');
    EXPECT_EQ(r.dataMark[0], ' ');
    EXPECT_EQ(r.highlight, 0) << "the format has no highlight";
    EXPECT_EQ(r.master, 0x123);
    EXPECT_EQ(r.dataCount, 1);
    EXPECT_EQ(r.data[0], 0x11);
}

TEST(OldTraceFile, RoundTripKeepsWhatTheFormatHolds)
{
    FrameRecord r = MakeRecord(0x10007, 123456, 1, 0x1C6, 0x110, 0xA, {0xDE, 0xAD, 0xBE});
    r.size = 5;
    r.extEvent = 1;
    r.highlight = 1;
    FrameRecord back;
    ASSERT_TRUE(ReadOldTraceLine(OldTraceLine(r), back));
    EXPECT_EQ(back.seq, 0x0007u) << "low 16 bits";
    EXPECT_EQ(back.time, 123456u);
    EXPECT_EQ(back.broadcast, 1);
    EXPECT_EQ(back.master, 0x1C6);
    EXPECT_EQ(back.slave, 0x110);
    EXPECT_EQ(back.control, 0xA);
    EXPECT_EQ(back.extEvent, 1);
    EXPECT_EQ(back.highlight, 0);
    EXPECT_EQ(back.error, 0);
    EXPECT_EQ(back.size, 5);
    ASSERT_EQ(back.dataCount, 5) << "dataCount follows size";
    const std::uint8_t expected[] = {0xDE, 0xAD, 0xBE, 0, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(back.data[i], expected[i]) << i;
}

TEST(OldTraceFile, ErrorCodeReadAsFlags)
{
    struct Case {
        const char *code;
        int error;
        int field;  // mark expected at field (0..4 head, 5 dataMark[0]), -1 none
        char mark;
    } cases[] = {
        {"0000", 0, -1, ' '},
        {"3131", 1, 1, 'p'},
        {"3235", 1, 5, 'a'},
        {"3430", 1, 0, 't'},
        {"3734", 1, 4, 'p'},  // all three bits: parity wins
        {"3633", 1, 3, 'a'},  // acknowledge over timing
        {"3136", 1, -1, ' '},  // field 6: error without a mark
        {"0031", 0, -1, ' '},
    };
    for (const auto &c : cases) {
        std::string line = OldTraceLine(MakeRecord(1, 0, 1, 1, 1, 1, {9}));
        line.replace(5, 4, c.code);
        FrameRecord r;
        ASSERT_TRUE(ReadOldTraceLine(line, r));
        EXPECT_EQ(r.error, c.error) << c.code;
        const char marks[] = {r.broadcastMark, r.masterMark, r.slaveMark, r.controlMark, r.sizeMark, r.dataMark[0]};
        for (int f = 0; f < 6; ++f)
            EXPECT_EQ(marks[f], f == c.field ? c.mark : ' ') << c.code << " field " << f;
    }
}

TEST(OldTraceFile, ShortLinesAndLargeSizesStayInsideTheRecord)
{
    struct Case {
        std::string line;
        std::uint32_t seq;
        std::uint8_t size;
        int dataCount;
        int extEvent;
    } cases[] = {
        {"@", 0, 0, 0, 0},
        {"@0001", 1, 0, 0, 0},
        {"@000A0000*", 0xA, 0, 0, 1},
        {"@000B0000 0000011123456F", 0xB, 0, 0, 0},
        {"@000C0000 0000011123456F0311", 0xC, 3, 3, 0},
        {"@000D0000 0000011123456FFF" + std::string(256, 'E'), 0xD, 0xFF, 128, 0},
        {"@000E0000 0000011123456FFF" + std::string(2000, '7'), 0xE, 0xFF, 128, 0},
    };
    for (const auto &c : cases) {
        FrameRecord r;
        ASSERT_TRUE(ReadOldTraceLine(c.line, r)) << c.line;
        EXPECT_EQ(r.seq, c.seq) << c.line;
        EXPECT_EQ(r.size, c.size) << c.line;
        EXPECT_EQ(r.dataCount, c.dataCount) << c.line;
        EXPECT_EQ(r.extEvent, c.extEvent) << c.line;
    }
    FrameRecord r;
    ASSERT_TRUE(ReadOldTraceLine("@000C0000 0000011123456F0311", r));
    EXPECT_EQ(r.data[0], 0x11);
    EXPECT_EQ(r.data[1], 0);
    EXPECT_FALSE(ReadOldTraceLine("", r));
}

TEST(OldTraceFile, MoreThan128DataBytesKeepTheFirst128WithoutEndMarker)
{
    std::vector<std::uint8_t> data(200);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::uint8_t(i);
    const FrameRecord r = MakeRecord(1, 2, 1, 3, 4, 5, data);
    const std::string line = OldTraceLine(r);
    EXPECT_EQ(line.size(), 282u);
    EXPECT_EQ(line.substr(280), "7F");
    FrameRecord back;
    ASSERT_TRUE(ReadOldTraceLine(line, back));
    EXPECT_EQ(back.size, 200);
    ASSERT_EQ(back.dataCount, 128);
    EXPECT_EQ(back.data[127], 127);
}

TEST(OldTraceFile, LinesEndedByCROnlyAreOneOverLongLine)
{
    // Twenty records with CR line ends: the reader sees one line of 5640 characters, which
    // holds no record (read in pieces, it would give records made of column garbage).
    std::vector<FrameRecord> records;
    for (std::uint32_t i = 1; i <= 20; ++i)
        records.push_back(MakeRecord(i, i * 10, 1, 0x190, 0x440, 0xF, {0x11, 0x22}));
    std::string text;
    for (const FrameRecord &r : records)
        text += OldTraceLine(r) + "\r";
    test::TempDir dir;
    test::WriteWholeFile(dir.file("cr.iel"), text + "\r");
    std::vector<FrameRecord> loaded;
    VectorRecordSink sink(loaded);
    const LoadOutcome outcome = LoadTrace(dir.file("cr.iel"), sink);
    EXPECT_FALSE(outcome.loaded) << "a file whose lines give no record is no trace";
    EXPECT_EQ(outcome.message, "Illegal format or Old format file!!");
    EXPECT_TRUE(loaded.empty());
}

TEST(OldTraceFile, ReadsNoMoreRecordsThanATraceMemoryHolds)
{
    // "@" alone is a record line; one more than the bound, then lines without the mark.
    std::string text;
    for (std::size_t i = 0; i <= kOldTraceLargestRecords; ++i)
        text += "@\r\n";
    EXPECT_EQ(kOldTraceLargestRecords, 56988u) << "30720 KBytes in records of 552 bytes";
    std::size_t records = 0;
    struct CountingSink : TraceRecordSink {
        std::size_t &count;
        explicit CountingSink(std::size_t &c) : count(c) {}
        void clearRecords() override {}
        void appendRecord(const FrameRecord &) override { ++count; }
    } sink(records);
    for (const std::string &tail : {std::string(), std::string("not a record\r\n")}) {
        records = 0;
        TextFileReader file = TextFileReader::fromText(text + tail + "\r\n");
        const TraceReadResult read = ReadOldTraceFile(file, sink);
        EXPECT_EQ(records, kOldTraceLargestRecords);
        EXPECT_EQ(read.records, kOldTraceLargestRecords);
        EXPECT_TRUE(read.cut);
        EXPECT_TRUE(read.isTrace());
    }
    // Exactly as many: nothing is cut.
    text.resize(text.size() - 3);
    TextFileReader file = TextFileReader::fromText(text + "\r\n");
    records = 0;
    const TraceReadResult read = ReadOldTraceFile(file, sink);
    EXPECT_EQ(records, kOldTraceLargestRecords);
    EXPECT_FALSE(read.cut);
}

}  // namespace
