// Which trace format a file name asks for, by its extension: .ie2 trace data file, .iel old
// trace file, .txt text log, .csv, .pcapng (letter case ignored).
#pragma once

#include <optional>
#include <string>

// Trace files
#include "tracefileformat.h"

namespace velmora::cli {

std::optional<TraceFileFormat> TraceFormatOfPath(const std::string &path);

// Message for a path whose extension names no trace format.
std::string UnknownTraceFormatMessage(const std::string &path);

}  // namespace velmora::cli
