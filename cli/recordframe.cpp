#include "recordframe.h"

namespace velmora::cli {

namespace {

namespace f = wave::field;

// The error a mark stands for; 0 for a blank or an unknown mark.
std::uint16_t ErrorOfMark(char mark)
{
    switch (mark) {
    case BQ_MARK_PARITY: return f::Parity;
    case BQ_MARK_ACK: return f::Ack;
    case BQ_MARK_TIMING: return f::Timing;
    default: return 0;
    }
}

// A length field of 0 stands for 256 bytes when bytes follow it.
constexpr std::size_t kLongestMessage = 256;

}  // namespace

void FrameOfRecord(const FrameRecord &record, RecordFrame &out)
{
    out.errors.clear();
    out.data.clear();
    out.content = wave::FrameContent{};
    out.content.broadcast = record.broadcast == 0;
    out.content.master = record.master & 0xFFF;
    out.content.slave = record.slave & 0xFFF;
    out.content.control = record.control & 0xF;
    const char headMarks[] = {record.broadcastMark, record.masterMark, record.slaveMark,
                              record.controlMark, record.sizeMark};
    for (int i = 0; i < wave::kFirstDataField; ++i)
        if (const std::uint16_t error = ErrorOfMark(headMarks[i]))
            out.errors.add(i, error);

    const int count = record.dataCount < 0 ? 0 : record.dataCount > 257 ? 257 : record.dataCount;
    for (int i = 0; i < count; ++i) {
        const std::uint16_t error = ErrorOfMark(record.dataMark[i]);
        const int index = wave::kFirstDataField + static_cast<int>(out.data.size());
        out.data.push_back(record.data[i]);
        if (error == 0)
            continue;
        out.errors.add(index, error);
        if (error == f::Timing)
            break;  // the card saw the frame end here
        // An individual frame sends the byte again by itself; a broadcast goes on with the
        // next, which the capture took for the resend and left out: any byte stands for it.
        if (out.content.broadcast)
            out.data.push_back(record.data[i]);
    }
    const std::size_t length =
        record.size != 0 ? record.size : (out.data.empty() ? 0 : kLongestMessage);
    out.data.resize(length, 0);
    out.content.data = out.data.data();
    out.content.size = out.data.size();
}

}  // namespace velmora::cli
