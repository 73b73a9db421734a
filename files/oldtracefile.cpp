#include "oldtracefile.h"

// Project
#include "lenientnumber.h"
#include "textformat.h"

namespace velmora {

namespace {

using textformat::PutDecimal;
using textformat::PutHex;

// Column 0 of every record line.
constexpr char kOldTraceLineMark = '@';

int MarkKind(char mark)
{
    switch (mark) {
    case 'p':
        return 0x31;
    case 'a':
        return 0x32;
    case 't':
        return 0x34;
    default:
        return 0;
    }
}

// The characters of columns [first, first + width) that the line has.
std::string_view Columns(std::string_view line, std::size_t first, std::size_t width)
{
    if (first >= line.size())
        return {};
    return line.substr(first, width);
}

std::uint32_t HexColumns(std::string_view line, std::size_t first, std::size_t width)
{
    return ReadUnsignedNumber(Columns(line, first, width), 16);
}

}  // namespace

std::uint16_t OldTraceErrorCode(const FrameRecord &r)
{
    const char head[] = {r.broadcastMark, r.masterMark, r.slaveMark, r.controlMark, r.sizeMark};
    for (int field = 0; field < 5; ++field) {
        if (const int kind = MarkKind(head[field]))
            return std::uint16_t(kind << 8 | (0x30 + field));
    }
    int kind = 0;
    for (int i = 0, count = StoredDataCount(r); i < count; ++i) {
        if (const int k = MarkKind(r.dataMark[i]))
            kind = k;
    }
    return kind == 0 ? 0 : std::uint16_t(kind << 8 | 0x35);
}

char *FormatOldTraceLine(const FrameRecord &r, char *out)
{
    *out++ = kOldTraceLineMark;
    out = PutHex(out, r.seq & 0xFFFFu, 4);
    out = PutHex(out, OldTraceErrorCode(r), 4);
    *out++ = r.extEvent != 0 ? '*' : ' ';
    out = PutDecimal(out, r.time, 6);
    out = PutDecimal(out, r.broadcast, 1);
    out = PutHex(out, r.master, 3);
    out = PutHex(out, r.slave, 3);
    out = PutHex(out, r.control, 1);
    out = PutHex(out, r.size, 2);
    const int count = StoredDataCount(r);
    for (int i = 0; i < kOldTraceDataPositions; ++i) {
        if (i < count) {
            out = PutHex(out, r.data[i], 2);
        } else {
            const char filler = i == count ? '0' : '_';
            *out++ = filler;
            *out++ = filler;
        }
    }
    return out;
}

std::string OldTraceLine(const FrameRecord &record)
{
    char line[kOldTraceLineCapacity];
    return std::string(line, FormatOldTraceLine(record, line));
}

bool ReadOldTraceLine(std::string_view line, FrameRecord &record)
{
    if (line.empty())
        return false;
    record = ClearedTraceRecord();
    record.seq = HexColumns(line, 1, 4);
    const std::uint32_t code = HexColumns(line, 5, 4);
    if (code & 0x700u) {
        record.error = 1;
        char mark = ' ';
        if (code & 0x400u)
            mark = 't';
        if (code & 0x200u)
            mark = 'a';
        if (code & 0x100u)
            mark = 'p';
        char *const fieldMarks[] = {&record.broadcastMark, &record.masterMark, &record.slaveMark,
                                    &record.controlMark, &record.sizeMark, &record.dataMark[0]};
        const std::uint32_t field = code & 0xFu;
        if (field <= 5)
            *fieldMarks[field] = mark;
    }
    const std::string_view event = Columns(line, 9, 1);
    record.extEvent = !event.empty() && event[0] != ' ' ? 1 : 0;
    record.time = ReadUnsignedNumber(Columns(line, 10, 6), 10);
    record.broadcast = std::uint8_t(ReadUnsignedNumber(Columns(line, 16, 1), 0));
    record.master = std::uint16_t(HexColumns(line, 17, 3));
    record.slave = std::uint16_t(HexColumns(line, 20, 3));
    record.control = std::uint8_t(HexColumns(line, 23, 1));
    record.size = std::uint8_t(HexColumns(line, 24, 2));
    // The line holds 128 data positions; a larger size cannot point past them.
    const int count = record.size < kOldTraceDataPositions ? record.size : kOldTraceDataPositions;
    for (int i = 0; i < count; ++i)
        record.data[i] = std::uint8_t(HexColumns(line, 26 + 2 * std::size_t(i), 2));
    record.dataCount = count;
    return true;
}

bool FitsOldTraceFile(const FrameRecord &record)
{
    return record.time < 1000000u && record.broadcast <= 9 && record.master <= 0xFFF &&
           record.slave <= 0xFFF && record.control <= 0xF && record.seq <= 0xFFFF &&
           record.dataCount <= kOldTraceDataPositions && record.dataCount == record.size;
}

TraceReadResult ReadOldTraceFile(TextFileReader &file, TraceRecordSink &sink)
{
    TraceReadResult result;
    std::string_view line;
    FrameRecord record;
    bool tooLong = false;
    while (file.readWholeLine(kRecordLineLimit, line, tooLong)) {
        if (line.empty() && !tooLong)
            continue;
        if (result.records == kOldTraceLargestRecords) {
            result.cut = true;
            break;
        }
        // Every line the format writes starts with its mark; a line without it (another
        // kind of file) would give a record of column garbage.
        if (tooLong || line.front() != kOldTraceLineMark) {
            ++result.skippedLines;
        } else if (ReadOldTraceLine(line, record)) {
            sink.appendRecord(record);
            ++result.records;
        }
    }
    return result;
}

}  // namespace velmora
