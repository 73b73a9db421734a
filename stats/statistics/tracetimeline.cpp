#include "tracetimeline.h"

namespace velmora {

namespace {
constexpr std::uint64_t kTimerSpan = std::uint64_t(1) << 32;
}

std::uint64_t TraceTimeline::next(std::uint32_t time)
{
    if (mode_ == TimeMode::Interval) {
        // The first record's time is 0 in a capture; a trace that starts elsewhere starts at 0.
        now_ = started_ ? now_ + time : 0;
        started_ = true;
        return now_;
    }
    if (started_ && time < previous_) {
        if (previous_ - time < kWrapDrop)
            return now_;  // a step back: held at the time before
        wraps_ += kTimerSpan;
    }
    started_ = true;
    previous_ = time;
    now_ = wraps_ + time;
    return now_;
}

}  // namespace velmora

// Trace files
#include "tracerecordsource.h"

namespace velmora {

TimeMode GuessTimeMode(const TraceRecordSource &trace)
{
    const int count = trace.recordCount();
    for (int i = 1; i < count; ++i) {
        const std::uint32_t before = trace.record(i - 1).time;
        const std::uint32_t time = trace.record(i).time;
        if (time < before && before - time < TraceTimeline::kWrapDrop)
            return TimeMode::Interval;
    }
    return TimeMode::Lapse;
}

}  // namespace velmora
