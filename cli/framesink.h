// Where a command puts the captured frames, numbered and timed: the terminal or a file.
#pragma once

#include <string>

// Card library
#include "brondel.h"

namespace velmora::cli {

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // Takes one numbered record. False when the frame could not be kept (the sink's
    // error() says why); the command then stops.
    virtual bool add(const FrameRecord &record) = 0;
    // Hands on what add() has kept back, so that a reader sees the frames so far; called when
    // no further notification waits. False with error() set on failure.
    virtual bool flush() { return true; }
    // Called once after the capture has ended; false with error() set on failure.
    virtual bool finish() = 0;
    // Empty when the consumer went away on purpose (a closed pipe), which is no error.
    virtual const std::string &error() const = 0;
};

}  // namespace velmora::cli
