// The statistics of the trace as it is: it follows the trace list (every record stored, every
// reset) and reads the records' times in the mode they were taken in: a capture's in the
// trace window's time mode, a loaded trace's as its times show (TimeModeGuess). Lives on the
// user-interface thread with the list.
#pragma once

// Standard library
#include <chrono>
#include <cstdint>
#include <functional>

// Statistics
#include "busstatistics.h"

#include "tracerecords.h"
#include "tracerecordsink.h"
#include "tracestate.h"

namespace velmora {

class TraceStatisticsFeed : public TraceRecordSink {
public:
    using Clock = std::chrono::steady_clock;

    // `captureTimeMode` gives the time mode the records of a capture starting now get.
    TraceStatisticsFeed(const TraceState &state, std::function<TimeMode()> captureTimeMode);

    const BusStatistics &statistics() const { return statistics_; }

    // TraceRecordSink: the list was reset / stored a record.
    void clearRecords() override;
    void appendRecord(const FrameRecord &record) override;

    // A trace was loaded: `records` replaced the list's at once (the list told of the reset,
    // not of each record). The statistics are built from them, their times read in the mode
    // they show.
    void traceLoaded(const TraceRecords &records);

    // "Now" on the statistics' timeline: while frames come, the last frame's time and the
    // time since it came (capped at one window, after which the last second is empty
    // anyway); else the last frame's time.
    std::uint64_t nowUs(bool live, Clock::time_point now = Clock::now()) const;

private:
    const TraceState &state_;
    std::function<TimeMode()> captureTimeMode_;
    BusStatistics statistics_;
    Clock::time_point lastArrival_{};
};

}  // namespace velmora
