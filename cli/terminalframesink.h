// Prints each frame as one line of frame text on standard output, with the frame's names
// after it when a names table is given.
#pragma once

#include <cstdio>
#include <string>

// Names
#include "nametable.h"

#include "framesink.h"

namespace velmora::cli {

class TerminalFrameSink final : public FrameSink {
public:
    explicit TerminalFrameSink(std::FILE *out = stdout, const NameTable *names = nullptr)
        : out_(out), names_(names) {}
    bool add(const FrameRecord &record) override;
    bool flush() override;
    bool finish() override;
    const std::string &error() const override { return error_; }

private:
    bool failed();

    std::FILE *out_;
    const NameTable *names_;
    std::string error_;
};

}  // namespace velmora::cli
