// The exports of a trace: the value of each field, CSV rows and JSON lines, the pcapng file
// byte by byte, and the writers' whole-or-nothing replacing of a file.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framefieldlines.h"
#include "framefields.h"
#include "pcapngtracefile.h"
#include "testsupport.h"
#include "tracefilewriter.h"

namespace {

using namespace velmora;
using velmora::test::MakeRecord;

std::uint32_t Le32(const std::string &bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | std::uint8_t(bytes[at + std::size_t(i)]);
    return value;
}

TEST(FrameFields, EachValueAsTheExportsWriteIt)
{
    FrameRecord marked = MakeRecord(30000, 4294967295u, 0, 0x1C6, 0xFFF, 0xA, {0x00, 0x0B, 0xFF});
    marked.masterMark = 'p';
    marked.slaveMark = 'a';
    marked.dataMark[1] = 't';
    marked.highlight = 1;
    marked.error = 1;
    FrameRecord damaged = MakeRecord(1, 0, 1, 0xFFFF, 0x1, 0xFF, {});
    damaged.broadcastMark = '\x01';
    damaged.sizeMark = char(0xE9);
    damaged.extEvent = -7;
    FrameRecord tooMany = MakeRecord(1, 0, 1, 0x190, 0x440, 0xF, {});
    tooMany.dataCount = 300;
    tooMany.dataMark[256] = 'p';

    struct Case {
        const FrameRecord *record;
        FrameField field;
        std::string value;
    } cases[] = {
        {&marked, FrameField::Seq, "30000"},
        {&marked, FrameField::Time, "4294967295"},
        {&marked, FrameField::Broadcast, "0"},
        {&marked, FrameField::BroadcastMark, ""},
        {&marked, FrameField::Master, "0x1C6"},
        {&marked, FrameField::MasterMark, "p"},
        {&marked, FrameField::Slave, "0xFFF"},
        {&marked, FrameField::SlaveMark, "a"},
        {&marked, FrameField::Control, "0xA"},
        {&marked, FrameField::Size, "3"},
        {&marked, FrameField::Data, "0x000BFF"},
        {&marked, FrameField::DataMarks, "-t-"},
        {&marked, FrameField::Highlight, "1"},
        {&marked, FrameField::Error, "1"},
        {&marked, FrameField::ExtEvent, "0"},
        // What only a damaged file holds: wide values, unprintable marks, no data at all.
        {&damaged, FrameField::Master, "0xFFFF"},
        {&damaged, FrameField::Slave, "0x001"},
        {&damaged, FrameField::Control, "0xFF"},
        {&damaged, FrameField::BroadcastMark, "?"},
        {&damaged, FrameField::SizeMark, "?"},
        {&damaged, FrameField::Data, ""},
        {&damaged, FrameField::DataMarks, ""},
        {&damaged, FrameField::ExtEvent, "-7"},
        // A data count beyond the record's room: its 257 entries.
        {&tooMany, FrameField::Data, "0x" + std::string(2 * BQ_DATA_ENTRIES, '0')},
        {&tooMany, FrameField::DataMarks, std::string(256, '-') + "p"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FrameFieldValue(*c.record, c.field), c.value) << FrameFieldInfo(c.field).name;

    for (const FrameFieldName &entry : kFrameFields) {
        EXPECT_EQ(FrameFieldByName(entry.name), entry.field);
        EXPECT_EQ(FrameFieldInfo(entry.field).name, entry.name);
    }
    EXPECT_EQ(FrameFieldByName("Master"), std::nullopt);
}

TEST(FrameFieldLines, CsvTabsAndJsonOfTheSameFields)
{
    FrameRecord record = MakeRecord(7, 1234, 1, 0x190, 0x440, 0xF, {0x01, 0x02});
    record.sizeMark = ',';
    record.dataMark[0] = '"';
    record.controlMark = '\\';
    const std::vector<FrameField> fields = {FrameField::Seq, FrameField::Master, FrameField::ControlMark,
                                            FrameField::SizeMark, FrameField::DataMarks, FrameField::Data};
    EXPECT_EQ(FieldHeaderLine(fields, FieldLineStyle::Csv), "seq,master,control_mark,size_mark,data_marks,data");
    EXPECT_EQ(FieldHeaderLine(fields, FieldLineStyle::Tabs), "seq\tmaster\tcontrol_mark\tsize_mark\tdata_marks\tdata");
    EXPECT_EQ(FieldHeaderLine(fields, FieldLineStyle::Json), "");
    EXPECT_EQ(FieldLine(record, fields, FieldLineStyle::Csv), R"(7,0x190,\,",","""-",0x0102)");
    EXPECT_EQ(FieldLine(record, fields, FieldLineStyle::Tabs), "7\t0x190\t\\\t,\t\"-\t0x0102");
    EXPECT_EQ(FieldLine(record, fields, FieldLineStyle::Json),
              R"({"seq":7,"master":"0x190","control_mark":"\\","size_mark":",","data_marks":"\"-","data":"0x0102"})");

    // The whole line of the longest record fits the room the callers reserve.
    FrameRecord longest = MakeRecord(4294967295u, 4294967295u, 255, 0xFFFF, 0xFFFF, 0xFF, {});
    longest.dataCount = BQ_DATA_ENTRIES;
    for (char &mark : longest.dataMark)
        mark = '"';
    longest.highlight = longest.error = longest.extEvent = INT32_MIN;
    const std::vector<FrameField> all = AllFrameFields();
    for (FieldLineStyle style : {FieldLineStyle::Csv, FieldLineStyle::Tabs, FieldLineStyle::Json})
        EXPECT_LE(FieldLine(longest, all, style).size(), FieldLineCapacity(all));
}

TEST(CsvTraceFile, AHeaderRowThenOneRowAFrameWithCrLf)
{
    test::TempDir dir;
    std::vector<FrameRecord> records = {MakeRecord(1, 0, 1, 0x190, 0x440, 0xF, {0x11, 0x22}),
                                        MakeRecord(2, 977, 0, 0x360, 0xFFF, 0xF, {})};
    records[1].slaveMark = 't';
    records[1].error = 1;
    const std::string path = dir.file("run.csv");
    ASSERT_TRUE(WriteTraceFile(path, TraceFileFormat::Csv, SpanRecordSource(records)));
    EXPECT_EQ(test::ReadWholeFile(path),
              "seq,time,broadcast,broadcast_mark,master,master_mark,slave,slave_mark,control,"
              "control_mark,size,size_mark,data,data_marks,highlight,error,ext_event\r\n"
              "1,0,1,,0x190,,0x440,,0xF,,2,,0x1122,,0,0,0\r\n"
              "2,977,0,,0x360,,0xFFF,t,0xF,,0,,,,0,1,0\r\n");
}

TEST(PcapngTraceFile, SectionInterfaceAndOnePacketBlockAFrame)
{
    FrameRecord record = MakeRecord(0x01020304, 0xF0000001, 1, 0x190, 0x440, 0xF, {0x11, 0x22, 0x33});
    record.size = 5;
    record.masterMark = 'p';
    record.dataMark[2] = 'a';
    record.highlight = 1;
    record.extEvent = 1;
    char packet[kIebusPacketCapacity];
    const std::string bytes(packet, PutIebusPacket(record, packet));
    const std::string expected = std::string("\x01\x19\x00\x03"  // version 1, header 25, 3 entries
                                             "\x01\x02\x03\x04"  // seq
                                             "\xF0\x00\x00\x01"  // time
                                             "\x05"              // highlight, external event
                                             "\x01 "             // individual, no mark
                                             "\x01\x90p"         // master, parity error
                                             "\x04\x40 "         // slave
                                             "\x0F "             // control
                                             "\x05 "             // length field
                                             "\x11\x22\x33"      // data
                                             "  a",              // data marks
                                             kIebusPacketHeaderSize + 6);
    EXPECT_EQ(bytes, expected);

    test::TempDir dir;
    std::vector<FrameRecord> records = {record, MakeRecord(2, 10, 1, 0x190, 0x440, 0xF, {})};
    const std::string path = dir.file("run.pcapng");
    ASSERT_TRUE(WriteTraceFile(path, TraceFileFormat::Pcapng, SpanRecordSource(records)));
    const std::string file = test::ReadWholeFile(path);

    // Walk the blocks: each has its length at its start and its end, 32-bit aligned.
    std::vector<std::uint32_t> types;
    std::vector<std::string> blocks;
    for (std::size_t at = 0; at < file.size();) {
        ASSERT_LE(at + 12, file.size());
        const std::uint32_t length = Le32(file, at + 4);
        ASSERT_EQ(length % 4, 0u);
        ASSERT_LE(at + length, file.size());
        EXPECT_EQ(Le32(file, at + length - 4), length);
        types.push_back(Le32(file, at));
        blocks.push_back(file.substr(at, length));
        at += length;
    }
    ASSERT_EQ(types, (std::vector<std::uint32_t>{0x0A0D0D0A, 1, 6, 6}));
    EXPECT_EQ(Le32(blocks[0], 8), 0x1A2B3C4Du);
    EXPECT_EQ(std::uint8_t(blocks[1][8]) | std::uint8_t(blocks[1][9]) << 8, kPcapngLinkTypeUser0);
    // The packet: interface 0, time stamp in µs, captured and original length, the frame.
    EXPECT_EQ(Le32(blocks[2], 8), 0u);
    EXPECT_EQ(Le32(blocks[2], 12), 0u);
    EXPECT_EQ(Le32(blocks[2], 16), 0xF0000001u);
    EXPECT_EQ(Le32(blocks[2], 20), expected.size());
    EXPECT_EQ(Le32(blocks[2], 24), expected.size());
    EXPECT_EQ(blocks[2].substr(28, expected.size()), expected);
    // The second frame's time is below the first's by more than half the timer: a wrap.
    EXPECT_EQ(Le32(blocks[3], 12), 1u);
    EXPECT_EQ(Le32(blocks[3], 16), 10u);
}

TEST(PcapngTimeline, OnlyAFallOfMoreThanHalfTheTimerIsAWrap)
{
    PcapngTimeline timeline;
    const std::uint64_t wrap = std::uint64_t(1) << 32;
    struct Step {
        std::uint32_t time;
        char broadcastMark;
        std::uint64_t stamp;
    } steps[] = {
        {0, ' ', 0},
        {4000000000u, ' ', 4000000000u},
        {5, ' ', wrap + 5},                       // the timer wrapped
        {3, ' ', wrap + 3},                       // a small step back (an interval time) is none
        {2147483650u, ' ', wrap + 2147483650u},
        {1, ' ', 2 * wrap + 1},
        // A frame without a time of its own, shown as 0 less the first frame's time.
        {4294960770u, 't', 2 * wrap + 1},
        {20, ' ', 2 * wrap + 20},
    };
    for (const Step &step : steps) {
        FrameRecord record = MakeRecord(1, step.time, 1, 0x190, 0x440, 0xF, {});
        record.broadcastMark = step.broadcastMark;
        EXPECT_EQ(timeline.timestamp(record), step.stamp) << step.time;
    }
}

TEST(TraceExports, AFullDiskLeavesTheEarlierFile)
{
    test::TempDir dir;
    const std::vector<FrameRecord> many(5000, MakeRecord(1, 10, 1, 0x190, 0x440, 0xF, {1, 2, 3, 4}));
    for (TraceFileFormat format : {TraceFileFormat::Csv, TraceFileFormat::Pcapng}) {
        const std::string path = dir.file(std::string("earlier.") + std::string(TraceFileExtension(format)));
        test::WriteWholeFile(path, "earlier");
        EXPECT_TRUE(test::RunOnAFullDisk(20000, [&] {
            bool opened = false;
            return !WriteTraceFile(path, format, SpanRecordSource(many), &opened) && opened;
        })) << TraceFileExtension(format);
        EXPECT_EQ(test::ReadWholeFile(path), "earlier");
    }
    EXPECT_EQ(test::FolderNames(dir.path()), (std::vector<std::string>{"earlier.csv", "earlier.pcapng"}));
}

}  // namespace
