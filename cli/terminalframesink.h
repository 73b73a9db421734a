// Prints each frame as one line of frame text on standard output.
#pragma once

#include <cstdio>
#include <string>

#include "framesink.h"

namespace velmora::cli {

class TerminalFrameSink final : public FrameSink {
public:
    explicit TerminalFrameSink(std::FILE *out = stdout) : out_(out) {}
    bool add(const FrameRecord &record) override;
    bool flush() override;
    bool finish() override;
    const std::string &error() const override { return error_; }

private:
    bool failed();

    std::FILE *out_;
    std::string error_;
};

}  // namespace velmora::cli
