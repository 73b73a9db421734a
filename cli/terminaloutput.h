// How capture and show print frames on the terminal: --format text|csv|json and --fields.
// Text without --fields is the frame text as the trace window shows it; with --fields it is
// the chosen values separated by tabs. CSV has a header row; JSON is one object a line.
#pragma once

#include <string>
#include <vector>

// Trace files
#include "framefields.h"
#include "framefieldlines.h"

#include "optionparser.h"

namespace velmora::cli {

enum class TerminalFormat { Text, Csv, Json };

struct TerminalOutput {
    TerminalFormat format = TerminalFormat::Text;
    std::vector<FrameField> fields;  // empty: every field (text: the frame text)

    // The frame text line, as the command always printed it.
    bool frameText() const { return format == TerminalFormat::Text && fields.empty(); }
    // The fields of a line, and how the line is written (not for the frame text).
    std::vector<FrameField> lineFields() const;
    FieldLineStyle lineStyle() const;
};

// The --format and --fields options.
std::vector<OptionDefinition> TerminalOutputOptionDefinitions();

// Reads --format and --fields. False, with a message in `error`, for an unknown format or
// field, or an empty field list.
bool ReadTerminalOutput(const ParsedOptions &parsed, TerminalOutput &out, std::string &error);

}  // namespace velmora::cli
