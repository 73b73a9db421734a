#include "framebustime.h"

// Standard library
#include <algorithm>

namespace velmora {

namespace {

// Field bits of the header after the start and broadcast bits: master 12 + parity, slave
// 12 + parity + acknowledge, control 4 + parity + acknowledge, length 8 + parity +
// acknowledge.
constexpr double kMasterBits = 13, kSlaveBits = 14, kControlBits = 6, kLengthBits = 10;
constexpr double kHeaderFieldBits = kMasterBits + kSlaveBits + kControlBits + kLengthBits;

constexpr char kNoMark = ' ';
constexpr int kBroadcast = 0;  // the broadcast bit of a broadcast frame

bool Marked(char mark) { return mark != kNoMark && mark != 0; }

}  // namespace

ModeFieldTiming FieldTimingOfMode(int mode)
{
    // The simulated bus's figures of the three modes (bit period, header from the start bit
    // to the length field, one data byte), which follow the public IEBus timing.
    static constexpr ModeFieldTiming kModes[3] = {
        {159.0, 7300.0, 1590.0},
        {41.0, 2100.0, 410.0},
        {30.0, 1600.0, 300.0},
    };
    return kModes[mode >= 0 && mode <= 2 ? mode : 1];
}

double FrameBusTimeUs(const FrameRecord &record, const ModeFieldTiming &t)
{
    // The start bit and the broadcast bit take what the header has beyond its field bits.
    const double start = t.headerUs - kHeaderFieldBits * t.bitUs;
    const int count = std::clamp(record.dataCount, 0, int(sizeof record.data));
    if (count == 0) {
        const std::pair<char, double> head[] = {
            {record.masterMark, kMasterBits},
            {record.slaveMark, kSlaveBits},
            {record.controlMark, kControlBits},
            {record.sizeMark, kLengthBits},
        };
        double us = start;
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
            resent += record.dataMark[i] == 'p' || record.dataMark[i] == 'a';
    }
    return t.headerUs + double(count + resent) * t.byteUs;
}

}  // namespace velmora
