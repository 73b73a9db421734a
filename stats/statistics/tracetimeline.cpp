#include "tracetimeline.h"

// Trace files
#include "tracerecordsource.h"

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

void TimeModeGuess::add(std::uint32_t time)
{
    if (started_ && time < previous_ && previous_ - time < TraceTimeline::kWrapDrop)
        interval_ = true;
    started_ = true;
    previous_ = time;
}

TimeMode GuessTimeMode(const TraceRecordSource &trace)
{
    TimeModeGuess guess;
    for (int i = 0, count = trace.recordCount(); i < count && guess.mode() == TimeMode::Lapse; ++i)
        guess.add(trace.record(i).time);
    return guess.mode();
}

}  // namespace velmora
