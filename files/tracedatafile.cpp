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

// Tokens as the writer makes them are plain digits; those are converted here directly, and
// any other token (sign, prefix, blanks, letters) by the lenient reading, with the same result.
constexpr struct HexDigits {
    unsigned char value[256] = {};
    constexpr HexDigits()
    {
        for (int c = 0; c < 256; ++c)
            value[c] = 0xFF;
        for (int d = 0; d < 10; ++d)
            value['0' + d] = static_cast<unsigned char>(d);
        for (int d = 0; d < 6; ++d)
            value['A' + d] = value['a' + d] = static_cast<unsigned char>(10 + d);
    }
} kHexDigits{};

std::uint32_t Hex(std::string_view token)
{
    if (token.size() <= 8) {
        std::uint32_t value = 0;
        for (const char c : token) {
            const unsigned d = kHexDigits.value[static_cast<unsigned char>(c)];
            if (d > 15)
                return ReadUnsignedNumber(token, 16);
            value = value << 4 | d;
        }
        return value;
    }
    return ReadUnsignedNumber(token, 16);
}

std::uint32_t Decimal(std::string_view token)
{
    // At most 11 characters: no overflow of 64 bits.
    std::uint64_t value = 0;
    for (const char c : token) {
        if (c < '0' || c > '9')
            return ReadUnsignedNumber(token, 10);
        value = value * 10 + std::uint64_t(c - '0');
    }
    return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(value);
}

// A single digit reads the same in every base the automatic base can choose.
std::uint32_t AutomaticUnsigned(std::string_view token)
{
    if (token.size() == 1 && token[0] >= '0' && token[0] <= '7')
        return std::uint32_t(token[0] - '0');
    return ReadUnsignedNumber(token, 0);
}

std::int32_t AutomaticSigned(std::string_view token)
{
    if (token.size() == 1 && token[0] >= '0' && token[0] <= '7')
        return token[0] - '0';
    return ReadSignedNumber(token, 0);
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
        out[0] = "0123456789ABCDEF"[r.data[i] >> 4];
        out[1] = "0123456789ABCDEF"[r.data[i] & 0xF];
        out[2] = ' ';
        out[3] = WrittenMark(r.dataMark[i]);
        out[4] = ' ';
        out += 5;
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
    record.highlight = AutomaticSigned(head[0]);
    record.error = AutomaticSigned(head[1]);
    record.extEvent = AutomaticSigned(head[2]);
    record.seq = Hex(head[3]);
    record.time = Decimal(head[4]);
    record.broadcast = std::uint8_t(AutomaticUnsigned(head[5]));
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
        // The writer's own layout, "HH M" and a separator, taken in one step.
        const std::string_view rest = tokens.rest();
        if (rest.size() >= 4 && kHexDigits.value[static_cast<unsigned char>(rest[0])] < 16 &&
            kHexDigits.value[static_cast<unsigned char>(rest[1])] < 16 &&
            TokenReader::IsSeparator(rest[2]) && TokenReader::IsTokenChar(rest[3]) &&
            (rest.size() == 4 || TokenReader::IsSeparator(rest[4]))) {
            record.data[count] = std::uint8_t(kHexDigits.value[static_cast<unsigned char>(rest[0])] << 4 |
                                              kHexDigits.value[static_cast<unsigned char>(rest[1])]);
            record.dataMark[count] = rest[3] == 'N' ? ' ' : rest[3];
            tokens.skip(4);
            continue;
        }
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
    // A line that gives a record holds fifteen tokens and the blanks between them.
    constexpr std::size_t kShortestRecordLine = 2 * 15;
    sink.expectRecords(file.countLinesAhead(kShortestRecordLine));
    FrameRecord record;
    bool tooLong = false;
    while (file.readWholeLine(kRecordLineLimit, line, tooLong)) {
        if (tooLong) {
            ++result.skippedLines;
        } else if (ReadTraceDataLine(line, record)) {
            sink.appendRecord(record);
            ++result.records;
        } else if (!line.empty()) {
            ++result.skippedLines;
        }
    }
    return result;
}

}  // namespace velmora
