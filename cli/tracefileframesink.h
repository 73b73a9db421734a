// Writes each frame of a capture to a trace file as it arrives: a trace data file, an old
// trace file or a text log. The file takes the place of one at its path only when the capture
// ended and everything was written; a failed write stops the capture.
#pragma once

#include <cstddef>
#include <string>

// Trace files
#include "tracefilewriter.h"

#include "framesink.h"

namespace velmora::cli {

class TraceFileFrameSink final : public FrameSink {
public:
    // Creates the (temporary) file at once, so that a path that cannot be written is refused
    // before the card is opened; isOpen() tells whether that worked.
    TraceFileFrameSink(std::string path, TraceFileFormat format);

    bool isOpen() const { return writer_.isOpen(); }
    bool add(const FrameRecord &record) override;
    bool finish() override;
    const std::string &error() const override { return error_; }
    // After finish(): a warning about records the format cannot hold, or empty.
    const std::string &warning() const { return warning_; }

private:
    std::string WriteFailure() const;

    std::string path_;
    TraceFileFormat format_;
    TraceFileWriter writer_;
    std::size_t records_ = 0;
    std::size_t misfits_ = 0;
    std::string error_;
    std::string warning_;
};

}  // namespace velmora::cli
