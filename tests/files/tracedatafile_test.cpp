#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport.h"
#include "tracedatafile.h"
#include "tracefilecommands.h"
#include "tracefilewriter.h"

namespace {

using namespace velmora;
using velmora::test::MakeRecord;
using namespace std::literals;

// Records that use every field to its limits.
std::vector<FrameRecord> VariedRecords()
{
    std::vector<FrameRecord> records;
    records.push_back(MakeRecord(1, 12345, 1, 0x123, 0x456, 0xF, {0x11, 0x22}));
    FrameRecord flagged = MakeRecord(0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0xFFF, 0x000, 0x0, {});
    flagged.highlight = 1;
    flagged.error = 1;
    flagged.extEvent = 1;
    records.push_back(flagged);
    FrameRecord odd = MakeRecord(0x12345678, 0, 255, 0xFFFF, 0xABCD, 0xFF, {0x00, 0xFF, 0x7F});
    odd.highlight = -1;
    odd.error = 2147483647;
    odd.extEvent = -2147483647 - 1;
    odd.broadcastMark = 't';
    odd.masterMark = 'p';
    odd.slaveMark = 'a';
    odd.controlMark = 'V';
    odd.sizeMark = 'E';
    odd.dataMark[0] = 'p';
    odd.dataMark[2] = 'a';
    odd.size = 9;  // differs from dataCount, as after a resent byte
    records.push_back(odd);
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = std::uint8_t(i);
    FrameRecord full = MakeRecord(30000, 999, 1, 0x190, 0x440, 0xF, all);
    for (int i = 0; i < 256; i += 7)
        full.dataMark[i] = "pat"[i % 3];
    records.push_back(full);
    return records;
}

TEST(TraceDataFile, ExampleLineToTheCharacter)
{
    const FrameRecord r = MakeRecord(1, 12345, 1, 0x123, 0x456, 0xF, {0x11, 0x22});
    EXPECT_EQ(TraceDataLine(r), "0 0 0 00001 0000012345 1 N 0123 N 0456 N 0F N 02 N 11 N 22 N ");
    EXPECT_EQ(TraceDataLine(MakeRecord(30000, 0, 1, 0, 0, 0, {})).substr(6, 6), "07530 ");
}

TEST(TraceDataFile, WholeFileMatchesTheFixture)
{
    test::TempDir dir;
    const std::vector<FrameRecord> records = {MakeRecord(1, 12345, 1, 0x123, 0x456, 0xF, {0x11, 0x22})};
    ASSERT_TRUE(WriteTraceFile(dir.file("t.ie2"), TraceFileFormat::Data, SpanRecordSource(records)));
    EXPECT_EQ(test::ReadWholeFile(dir.file("t.ie2")), test::ReadWholeFile(test::Fixture("example.ie2")));
}

TEST(TraceDataFile, LineLengthGrowsByFivePerDataEntryAndLoadsWhole)
{
    for (int count : {0, 40, 128, 256}) {
        std::vector<std::uint8_t> data(std::size_t(count), 0xA5);
        const FrameRecord r = MakeRecord(0xFFFFF, 1, 1, 1, 1, 1, data);
        const std::string line = TraceDataLine(r);
        EXPECT_EQ(line.size(), std::size_t(51 + 5 * count)) << count;
        FrameRecord back;
        ASSERT_TRUE(ReadTraceDataLine(line, back));
        EXPECT_EQ(back.dataCount, count);
    }
}

TEST(TraceDataFile, RoundTripKeepsEveryField)
{
    test::TempDir dir;
    const std::vector<FrameRecord> records = VariedRecords();
    ASSERT_TRUE(WriteTraceFile(dir.file("r.ie2"), TraceFileFormat::Data, SpanRecordSource(records)));
    std::vector<FrameRecord> loaded;
    VectorRecordSink sink(loaded);
    const LoadOutcome outcome = LoadTrace(dir.file("r.ie2"), sink);
    ASSERT_TRUE(outcome.loaded) << outcome.message;
    ASSERT_EQ(loaded.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        test::ExpectSameFields(records[i], loaded[i], records[i].dataCount, "record " + std::to_string(i));
}

TEST(TraceDataFile, AFull257EntryRecordComesBackWith256)
{
    FrameRecord r = MakeRecord(5, 6, 1, 2, 3, 4, std::vector<std::uint8_t>(257, 0x5A));
    r.dataMark[256] = 'p';
    const std::string line = TraceDataLine(r);
    EXPECT_EQ(line.size(), std::size_t(51 + 5 * 257));
    FrameRecord back;
    ASSERT_TRUE(ReadTraceDataLine(line, back));
    test::ExpectSameFields(r, back, 256, "257 entries");
}

TEST(TraceDataFile, DamagedDataCountNeverReachesOutsideTheRecord)
{
    FrameRecord r = MakeRecord(1, 2, 1, 3, 4, 5, {1, 2});
    r.dataCount = 100000;
    EXPECT_EQ(TraceDataLine(r).size(), std::size_t(51 + 5 * 257));
    r.dataCount = -5;
    EXPECT_EQ(TraceDataLine(r).size(), 51u);
}

TEST(TraceDataFile, MarksThatWouldBreakTheLineAreWrittenAsN)
{
    FrameRecord r = MakeRecord(1, 2, 1, 3, 4, 5, {1});
    r.masterMark = '\0';
    r.slaveMark = '\n';
    r.dataMark[0] = '\t';
    FrameRecord back;
    ASSERT_TRUE(ReadTraceDataLine(TraceDataLine(r), back));
    EXPECT_EQ(back.masterMark, ' ');
    EXPECT_EQ(back.slaveMark, ' ');
    EXPECT_EQ(back.dataMark[0], ' ');
    EXPECT_EQ(back.dataCount, 1);
}

TEST(TraceDataFile, ReadingLines)
{
    struct Case {
        std::string_view line;
        bool gives;
        std::uint32_t seq;
        int dataCount;
    } cases[] = {
        {"", false, 0, 0},
        {"   \t ", false, 0, 0},
        {"0 0 0 00002 0000000010 1 N 0123 N 0456 N 0F N 02", false, 0, 0},
        {"0 0 0 00002 0000000010 1 N 0123 N 0456 N 0F N 02 N", true, 2, 0},
        {"0 0 0 00002 0000000010 1 N 0123 N 0456 N 0F N 02 N AA", true, 2, 0},
        {"0 0 0 00002 0000000010 1 N 0123 N 0456 N 0F N 02 N AA N BB", true, 2, 1},
        {"0\t0\t0\t1F 10 1 N 1 N 1 N 1 N 1 N 2 N\r", true, 0x1F, 1},
        // Tokens are cut to 11 characters: twelve zeros and a 1 read as 0.
        {"0 0 0 0000000000001 1 1 N 1 N 1 N 1 N 1 N", true, 0, 0},
        // Text after a NUL is not part of the line.
        {"0 0 0 1 1 1 N 1 N 1 N 1 N 1 N\0 AA N"sv, true, 1, 0},
    };
    for (const auto &c : cases) {
        const std::string_view line = c.line;
        FrameRecord r = MakeRecord(77, 0, 0, 0, 0, 0, {});
        EXPECT_EQ(ReadTraceDataLine(line, r), c.gives) << c.line;
        if (c.gives) {
            EXPECT_EQ(r.seq, c.seq) << c.line;
            EXPECT_EQ(r.dataCount, c.dataCount) << c.line;
        } else {
            EXPECT_EQ(r.seq, 77u) << "a skipped line leaves the record alone: " << c.line;
        }
    }
}

TEST(TraceDataFile, TimesAndNumbersBeyond32BitsStopAtTheLargest)
{
    struct Case {
        std::string_view seq, time;
        std::uint32_t wantSeq, wantTime;
    } cases[] = {
        {"FFFFFFFF", "4294967295", 0xFFFFFFFFu, 4294967295u},
        {"100000000", "4294967296", 0xFFFFFFFFu, 4294967295u},
        {"FFFFFFFFFFF", "99999999999", 0xFFFFFFFFu, 4294967295u},
        {"00001", "0000012345", 1u, 12345u},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.time);
        const std::string line = "0 0 0 " + std::string(c.seq) + " " + std::string(c.time) + " 1 N 0123 N 0456 N 0F N 00 N ";
        FrameRecord r{};
        ASSERT_TRUE(ReadTraceDataLine(line, r));
        EXPECT_EQ(r.seq, c.wantSeq);
        EXPECT_EQ(r.time, c.wantTime);
    }
}

TEST(TraceDataFile, AnOverLongLineIsOneLineThatHoldsNoRecord)
{
    const std::string good = "0 0 0 00001 0000000010 1 N 0123 N 0456 N 0F N 01 N 11 N \r\n";
    // 100 KB of data entries on one line: no writer makes it, and none of it becomes a record.
    std::string longLine = "0 0 0 00002 0000000020 1 N 0123 N 0456 N 0F N 01 N ";
    while (longLine.size() < 100000)
        longLine += "22 N ";
    test::TempDir dir;
    test::WriteWholeFile(dir.file("l.ie2"), "TRC2\r\n" + good + longLine + "\r\n" + good + "\r\n");
    std::vector<FrameRecord> loaded;
    VectorRecordSink sink(loaded);
    const LoadOutcome outcome = LoadTrace(dir.file("l.ie2"), sink);
    ASSERT_TRUE(outcome.loaded);
    EXPECT_EQ(outcome.records, 2u);
    EXPECT_EQ(outcome.skippedLines, 1u);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[1].seq, 1u);
}

TEST(TraceDataFile, TheSinkIsToldBeforehandHowManyRecordsMayCome)
{
    struct ExpectingSink : VectorRecordSink {
        using VectorRecordSink::VectorRecordSink;
        void expectRecords(std::size_t count) override
        {
            expected.push_back(count);
            VectorRecordSink::expectRecords(count);
        }
        std::vector<std::size_t> expected;
    };
    const std::string record = "0 0 0 00001 0000000010 1 N 0123 N 0456 N 0F N 01 N 11 N \r\n";
    // The header and the short lines cannot give a record and are not counted.
    test::TempDir dir;
    test::WriteWholeFile(dir.file("e.ie2"), "TRC2\r\n" + record + "0 0 0 1 1 1 N 1 N 1 N 1 N 0\r\n" +
                                                record + "junk\r\n" + record + "\r\n");
    std::vector<FrameRecord> loaded;
    ExpectingSink sink(loaded);
    const LoadOutcome outcome = LoadTrace(dir.file("e.ie2"), sink);
    ASSERT_TRUE(outcome.loaded);
    EXPECT_EQ(outcome.records, 3u);
    EXPECT_EQ(outcome.skippedLines, 2u);
    EXPECT_EQ(sink.expected, std::vector<std::size_t>{3});
    EXPECT_GE(loaded.capacity(), 3u);
}

TEST(TraceDataFile, DataEntriesReadAlikeInAnyLayout)
{
    const std::string head = "0 0 0 1 1 1 N 1 N 1 N 1 N 3 N ";
    const std::string layouts[] = {
        "0A p 0B N 0C a ",
        "0A\tp 0B  N\t0C a",
        "0xA pq 00B Nx C a\r",
        "+A p 0000000000B N c a",
    };
    for (const auto &layout : layouts) {
        FrameRecord r;
        ASSERT_TRUE(ReadTraceDataLine(head + layout, r)) << layout;
        ASSERT_EQ(r.dataCount, 3) << layout;
        EXPECT_EQ(r.data[0], 0x0A) << layout;
        EXPECT_EQ(r.data[1], 0x0B) << layout;
        EXPECT_EQ(r.data[2], 0x0C) << layout;
        EXPECT_EQ(std::string(r.dataMark, 3), "p a") << layout;
    }
    FrameRecord r;
    ASSERT_TRUE(ReadTraceDataLine(head + "0A p 0B N 0C", r));
    EXPECT_EQ(r.dataCount, 2);
}

TEST(TraceDataFile, AValueWithoutItsMarkIsStoredButNotCounted)
{
    FrameRecord r;
    ASSERT_TRUE(ReadTraceDataLine("0 0 0 1 1 1 N 1 N 1 N 1 N 1 N AA p BB", r));
    EXPECT_EQ(r.dataCount, 1);
    EXPECT_EQ(r.data[0], 0xAA);
    EXPECT_EQ(r.dataMark[0], 'p');
    EXPECT_EQ(r.data[1], 0xBB);
    EXPECT_EQ(r.dataMark[1], ' ');
}

TEST(TraceDataFile, DamagedFileGivesTheCompleteLinesOnly)
{
    std::vector<FrameRecord> loaded;
    VectorRecordSink sink(loaded);
    const LoadOutcome outcome = LoadTrace(test::Fixture("damaged.ie2"), sink);
    ASSERT_TRUE(outcome.loaded);
    EXPECT_EQ(outcome.message, "");
    EXPECT_EQ(outcome.skippedLines, 1u);
    ASSERT_EQ(loaded.size(), 1u);
    const FrameRecord &r = loaded[0];
    EXPECT_EQ(r.highlight, 1);
    EXPECT_EQ(r.extEvent, 1);
    EXPECT_EQ(r.seq, 3u);
    EXPECT_EQ(r.broadcast, 0);
    EXPECT_EQ(r.masterMark, 'p');
    EXPECT_EQ(r.slave, 0xFFF);
    EXPECT_EQ(r.dataCount, 2);
    EXPECT_EQ(r.dataMark[1], 'a');
    EXPECT_EQ(r.data[2], 0xCC);
}

}  // namespace
