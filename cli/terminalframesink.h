// Prints each frame as one line on standard output: the frame text, or the chosen fields as
// tab-separated values, CSV rows or JSON lines (--format, --fields); with a names table, the
// frame's names after it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Names
#include "nametable.h"

#include "framesink.h"
#include "terminaloutput.h"

namespace velmora::cli {

class TerminalFrameSink final : public FrameSink {
public:
    explicit TerminalFrameSink(TerminalOutput output = {}, std::FILE *out = stdout,
                               const NameTable *names = nullptr);
    bool add(const FrameRecord &record) override;
    bool flush() override;
    bool finish() override;
    const std::string &error() const override { return error_; }

private:
    bool writeHeader();
    bool failed();

    TerminalOutput output_;
    std::vector<FrameField> fields_;
    std::string line_;
    bool headerDue_ = false;
    std::FILE *out_;
    const NameTable *names_;
    std::string error_;
};

}  // namespace velmora::cli
