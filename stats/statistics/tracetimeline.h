// The time of each record on one line, in microseconds: a record's
// `time` is the time since the first frame (Lapse) or since the frame before (Interval), as
// the capture numbered it; a Lapse time that wraps the card's 32-bit timer carries on past it.
#pragma once

// Standard library
#include <cstdint>

// Card library
#include "brondel.h"

// Capture numbering
#include "capturenumbering.h"

namespace velmora {

class TraceTimeline {
public:
    explicit TraceTimeline(TimeMode mode = TimeMode::Lapse) : mode_(mode) {}

    TimeMode mode() const { return mode_; }
    // Microseconds of the next record on the line: its Lapse time and the wraps before it, or
    // the sum of the Interval times so far (the first counting as 0); never less than the
    // record before.
    std::uint64_t next(std::uint32_t time);

    // A Lapse time this far below the one before is a wrap of the timer, not a step back.
    static constexpr std::uint32_t kWrapDrop = 0x80000000u;

private:
    TimeMode mode_;
    bool started_ = false;
    std::uint32_t previous_ = 0;
    std::uint64_t wraps_ = 0;  // multiples of 2^32 passed (Lapse)
    std::uint64_t now_ = 0;
};

class TraceRecordSource;

// How the times of a trace read back from a file were taken, guessed from the times as they
// come: Interval once a time steps back (other than a wrap of the timer), else Lapse, whose
// times never do.
class TimeModeGuess {
public:
    void add(std::uint32_t time);
    TimeMode mode() const { return interval_ ? TimeMode::Interval : TimeMode::Lapse; }

private:
    bool started_ = false;
    bool interval_ = false;
    std::uint32_t previous_ = 0;
};

// TimeModeGuess over a whole trace.
TimeMode GuessTimeMode(const TraceRecordSource &trace);

}  // namespace velmora
