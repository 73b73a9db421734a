#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport.h"
#include "tracefilewriter.h"
#include "tracetextlog.h"

namespace {

using namespace velmora;
using velmora::test::MakeRecord;

TEST(TraceTextLog, ExampleLineAndWholeFile)
{
    const FrameRecord r = MakeRecord(12, 345, 1, 0x123, 0x456, 0xF, {0x11, 0x22});
    EXPECT_EQ(TraceLogLine(r), "  00012 00000345 1 123 456 F 02   1122");
    EXPECT_EQ(TraceLogLine(MakeRecord(30000, 0, 1, 0, 0, 0, {})).substr(2, 5), "30000");
    EXPECT_EQ(TraceLogLine(MakeRecord(0x10005, 100000000, 1, 0, 0, 0, {})).substr(0, 18),
              "  00005 100000000 ");

    test::TempDir dir;
    const std::vector<FrameRecord> records = {r, r};
    ASSERT_TRUE(WriteTraceFile(dir.file("log.txt"), TraceFileFormat::Log, SpanRecordSource(records)));
    const std::string line = "  00012 00000345 1 123 456 F 02   1122\r\n";
    EXPECT_EQ(test::ReadWholeFile(dir.file("log.txt")),
              "  Seq   Time     B Ms  Sl  C Sz E Data\r\n" + line + line + "\r\n");
}

TEST(TraceTextLog, ErrorColumn)
{
    struct Case {
        const char *what;
        int field;  // 0..4 head field, 5.. data entry field - 5, -1 none
        char mark;
        bool star;
    } cases[] = {
        {"no marks", -1, ' ', false},
        {"timing on the last data byte", 7, 't', true},
        {"parity on the master", 1, 'p', true},
        {"any non-blank mark", 0, 'V', true},
        {"a mark at dataCount", 8, 'p', false},
    };
    for (const auto &c : cases) {
        FrameRecord r = MakeRecord(1, 2, 1, 3, 4, 5, {1, 2, 3});
        char *marks[] = {&r.broadcastMark, &r.masterMark, &r.slaveMark, &r.controlMark, &r.sizeMark,
                         &r.dataMark[0], &r.dataMark[1], &r.dataMark[2], &r.dataMark[3]};
        if (c.field >= 0)
            *marks[c.field] = c.mark;
        EXPECT_EQ(TraceLogLine(r).substr(32, 2), c.star ? "* " : "  ") << c.what;
    }
}

}  // namespace
