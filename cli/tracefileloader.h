// Reads a trace data file (.ie2) or an old trace file (.iel) for the file commands,
// handing each record to a sink as it is read.
#pragma once

#include <string>

// Trace files
#include "tracerecordsink.h"

namespace velmora::cli {

// False with a message in `error` when the file cannot be read as a trace: a name that is
// not .ie2 or .iel, or the analyser's load messages ("File not found!!", "Illegal format or
// Old format file!!"). Lines that give no record are counted in `skippedLines` and do not
// make it fail.
bool LoadTraceFile(const std::string &path, TraceRecordSink &sink, std::size_t &skippedLines,
                   std::string &error);

}  // namespace velmora::cli
