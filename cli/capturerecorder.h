// Numbers each frame of a capture and gives it its displayed time (as the analyser's trace
// does), hands it to a sink, and counts the frames towards the command's limit.
#pragma once

#include <cstdint>
#include <optional>

// Capture logic
#include "capturenumbering.h"

#include "framesink.h"

namespace velmora::cli {

class CaptureRecorder {
public:
    CaptureRecorder(FrameSink &sink, TimeMode mode, std::optional<std::uint64_t> frameLimit)
        : sink_(sink), mode_(mode), frameLimit_(frameLimit) {}

    // False when the sink refused the frame.
    bool add(FrameRecord record);
    // False when the sink could not hand on the frames it holds.
    bool flush() { return sink_.flush(); }
    bool limitReached() const { return frameLimit_ && frames_ >= *frameLimit_; }
    std::uint64_t frames() const { return frames_; }

private:
    FrameSink &sink_;
    TimeMode mode_;
    std::optional<std::uint64_t> frameLimit_;
    CaptureNumbering numbering_;
    std::uint64_t frames_ = 0;
};

}  // namespace velmora::cli
