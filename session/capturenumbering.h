// Numbering and displayed time of captured frames, shared by the analyser and the command
// line: the first record of a capture gets seq 1 and time 0, seq runs back to 1 after 30000,
// and time is shown since the first record (Lapse) or since the previous one (Interval).
#pragma once

#include <cstdint>

#include "brondel.h"

namespace velmora {

enum class TimeMode { Lapse, Interval };

class CaptureNumbering {
public:
    static constexpr std::uint32_t kLastSequence = 30000;

    // A new capture starts: the next record becomes the first one.
    void restart() { firstRecordPending_ = true; }
    bool firstRecordPending() const { return firstRecordPending_; }
    // The selection step of the trace consumes the "first record" state.
    void clearFirstRecordPending() { firstRecordPending_ = false; }

    // Gives `record` its sequence number and replaces its raw card time by the displayed
    // time; advances the sequence. Leaves firstRecordPending() as it was.
    void assign(FrameRecord &record, TimeMode mode);

    std::uint32_t nextSequence() const { return nextSequence_; }

    // Displayed difference of two raw card times; a wrapped timer counts one less than the
    // plain modular difference, as the card's timer does.
    static std::uint32_t elapsed(std::uint32_t time, std::uint32_t reference);

private:
    bool firstRecordPending_ = true;
    std::uint32_t nextSequence_ = 1;
    std::uint32_t baseTime_ = 0;
    std::uint32_t previousTime_ = 0;
};

}  // namespace velmora
