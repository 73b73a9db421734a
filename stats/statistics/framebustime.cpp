#include "framebustime.h"

// Standard library
#include <algorithm>
#include <utility>

namespace velmora {

namespace {

constexpr int kBroadcast = 0;  // the broadcast bit of a broadcast frame
constexpr int kDefaultMode = 1;

bool Marked(char mark) { return mark != BQ_MARK_BLANK && mark != 0; }

}  // namespace

const wave::ModeTiming &FieldTimingOfMode(int mode)
{
    const bool known = mode >= 0 && mode < int(wave::kModeCount);
    return wave::kModeTiming[known ? mode : kDefaultMode];
}

double FrameBusTimeUs(const FrameRecord &record, const wave::ModeTiming &t)
{
    const int count = std::clamp(record.dataCount, 0, int(sizeof record.data));
    if (count == 0) {
        const std::pair<char, unsigned> head[] = {
            {record.masterMark, wave::kMasterBits},
            {record.slaveMark, wave::kSlaveBits},
            {record.controlMark, wave::kControlBits},
            {record.sizeMark, wave::kLengthBits},
        };
        double us = t.startPartUs();
        for (const auto &[mark, bits] : head) {
            us += bits * t.bitUs;
            if (Marked(mark))
                return us;
        }
        return us;
    }
    int resent = 0;
    if (record.broadcast != kBroadcast) {
        for (int i = 0; i < count; ++i)
            resent += record.dataMark[i] == BQ_MARK_PARITY || record.dataMark[i] == BQ_MARK_ACK;
    }
    return t.headerUs + double(count + resent) * t.byteUs;
}

}  // namespace velmora
