#include "tracetextlog.h"

// Project
#include "textformat.h"
#include "framerecordfields.h"

namespace velmora {

using textformat::PutDecimal;
using textformat::PutHex;

bool HasAnyMark(const FrameRecord &r)
{
    for (const char mark :
         {r.broadcastMark, r.masterMark, r.slaveMark, r.controlMark, r.sizeMark}) {
        if (mark != BQ_MARK_BLANK)
            return true;
    }
    for (int i = 0, count = StoredDataCount(r); i < count; ++i) {
        if (r.dataMark[i] != BQ_MARK_BLANK)
            return true;
    }
    return false;
}

char *FormatTraceLogLine(const FrameRecord &r, char *out)
{
    *out++ = ' ';
    *out++ = ' ';
    out = PutDecimal(out, r.seq & 0xFFFFu, 5);
    *out++ = ' ';
    out = PutDecimal(out, r.time, 8);
    *out++ = ' ';
    out = PutDecimal(out, r.broadcast, 1);
    *out++ = ' ';
    out = PutHex(out, r.master, 3);
    *out++ = ' ';
    out = PutHex(out, r.slave, 3);
    *out++ = ' ';
    out = PutHex(out, r.control, 1);
    *out++ = ' ';
    out = PutHex(out, r.size, 2);
    *out++ = ' ';
    *out++ = HasAnyMark(r) ? '*' : ' ';
    *out++ = ' ';
    for (int i = 0, count = StoredDataCount(r); i < count; ++i)
        out = PutHex(out, r.data[i], 2);
    return out;
}

std::string TraceLogLine(const FrameRecord &record)
{
    char line[kTraceLogLineCapacity];
    return std::string(line, FormatTraceLogLine(record, line));
}

}  // namespace velmora
