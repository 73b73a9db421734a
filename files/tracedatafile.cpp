#include "tracedatafile.h"

// Project
#include "lenientnumber.h"
#include "textformat.h"
#include "tokenreader.h"

namespace velmora {

namespace {

using textformat::PutDecimal;
using textformat::PutHex;
using textformat::PutSigned;

char WrittenMark(char mark)
{
    switch (mark) {
    case ' ':
    case '\0':
    case '\t':
    case '\r':
    case '\n':
        return 'N';
    default:
        return mark;
    }
}

char *PutMark(char *out, char mark)
{
    *out++ = WrittenMark(mark);
    *out++ = ' ';
    return out;
}

char ReadMark(std::string_view token)
{
    return token[0] == 'N' ? ' ' : token[0];
}

std::uint32_t Hex(std::string_view token)
{
    return ReadUnsignedNumber(token, 16);
}

}  // namespace

char *FormatTraceDataLine(const FrameRecord &r, char *out)
{
    out = PutSigned(out, r.highlight);
    *out++ = ' ';
    out = PutSigned(out, r.error);
    *out++ = ' ';
    out = PutSigned(out, r.extEvent);
    *out++ = ' ';
    out = PutHex(out, r.seq, 5);
    *out++ = ' ';
    out = PutDecimal(out, r.time, 10);
    *out++ = ' ';
    out = PutDecimal(out, r.broadcast, 1);
    *out++ = ' ';
    out = PutMark(out, r.broadcastMark);
    out = PutHex(out, r.master, 4);
    *out++ = ' ';
    out = PutMark(out, r.masterMark);
    out = PutHex(out, r.slave, 4);
    *out++ = ' ';
    out = PutMark(out, r.slaveMark);
    out = PutHex(out, r.control, 2);
    *out++ = ' ';
    out = PutMark(out, r.controlMark);
    out = PutHex(out, r.size, 2);
    *out++ = ' ';
    out = PutMark(out, r.sizeMark);
    const int count = StoredDataCount(r);
    for (int i = 0; i < count; ++i) {
        out = PutHex(out, r.data[i], 2);
        *out++ = ' ';
        out = PutMark(out, r.dataMark[i]);
    }
    return out;
}

std::string TraceDataLine(const FrameRecord &record)
{
    char line[kTraceDataLineCapacity];
    return std::string(line, FormatTraceDataLine(record, line));
}

bool ReadTraceDataLine(std::string_view line, FrameRecord &record)
{
    TokenReader tokens(line);
    std::string_view head[15];
    for (auto &token : head) {
        if (!tokens.next(token))
            return false;
    }
    static const FrameRecord kCleared = ClearedTraceRecord();
    record = kCleared;
    record.highlight = ReadSignedNumber(head[0], 0);
    record.error = ReadSignedNumber(head[1], 0);
    record.extEvent = ReadSignedNumber(head[2], 0);
    record.seq = Hex(head[3]);
    record.time = ReadUnsignedNumber(head[4], 10);
    record.broadcast = std::uint8_t(ReadUnsignedNumber(head[5], 0));
    record.broadcastMark = ReadMark(head[6]);
    record.master = std::uint16_t(Hex(head[7]));
    record.masterMark = ReadMark(head[8]);
    record.slave = std::uint16_t(Hex(head[9]));
    record.slaveMark = ReadMark(head[10]);
    record.control = std::uint8_t(Hex(head[11]));
    record.controlMark = ReadMark(head[12]);
    record.size = std::uint8_t(Hex(head[13]));
    record.sizeMark = ReadMark(head[14]);

    // A value without its mark is stored but not counted.
    int count = 0;
    std::string_view token;
    for (; count < 256; ++count) {
        if (!tokens.next(token))
            break;
        record.data[count] = std::uint8_t(Hex(token));
        if (!tokens.next(token))
            break;
        record.dataMark[count] = ReadMark(token);
    }
    record.dataCount = count;
    return true;
}

TraceReadResult ReadTraceDataFile(TextFileReader &file, TraceRecordSink &sink)
{
    TraceReadResult result;
    std::string_view line;
    if (!file.readLine(kHeaderLineLimit, line) || line != kTraceDataHeader) {
        result.headerOk = false;
        return result;
    }
    FrameRecord record;
    while (file.readLine(kRecordLineLimit, line)) {
        if (ReadTraceDataLine(line, record)) {
            sink.appendRecord(record);
            ++result.records;
        } else if (!line.empty()) {
            ++result.skippedLines;
        }
    }
    return result;
}

}  // namespace velmora
