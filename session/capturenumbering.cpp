#include "capturenumbering.h"

namespace velmora {

std::uint32_t CaptureNumbering::elapsed(std::uint32_t time, std::uint32_t reference)
{
    if (time >= reference)
        return time - reference;
    return time - reference - 1u;
}

void CaptureNumbering::assign(FrameRecord &record, TimeMode mode)
{
    const std::uint32_t raw = record.time;
    if (firstRecordPending_) {
        nextSequence_ = 1;
        baseTime_ = raw;
        previousTime_ = raw;
    }
    record.seq = nextSequence_;
    if (mode == TimeMode::Lapse) {
        record.time = elapsed(raw, baseTime_);
    } else {
        record.time = elapsed(raw, previousTime_);
        previousTime_ = raw;
    }
    if (++nextSequence_ > kLastSequence)
        nextSequence_ = 1;
}

}  // namespace velmora
