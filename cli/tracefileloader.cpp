#include "tracefileloader.h"

// Standard library
#include <cstdio>

// Trace files
#include "tracefilecommands.h"

#include "tracefileformatchoice.h"

namespace velmora::cli {

bool LoadTraceFile(const std::string &path, TraceRecordSink &sink, std::size_t &skippedLines,
                   std::string &error)
{
    skippedLines = 0;
    const auto format = TraceFormatOfPath(path);
    if (!format || !IsReadableTraceFormat(*format)) {
        error = "'" + path +
                "' is not a readable trace: only .ie2 (trace data file) and .iel (old trace "
                "file) are read";
        return false;
    }
    const LoadOutcome outcome = ReadTraceFile(path, *format, sink);
    if (!outcome.loaded) {
        error = "'" + path + "': " + outcome.message;
        return false;
    }
    skippedLines = outcome.skippedLines;
    if (outcome.cut)
        std::fprintf(stderr, "velmora-cli: warning: '%s': %s\n", path.c_str(), outcome.message.c_str());
    return true;
}

}  // namespace velmora::cli
