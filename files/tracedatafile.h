// The trace data file "TRC2" (*.ie2): a header line, one line of blank-separated tokens per
// record keeping every meaningful field, and an empty line at the end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "brondel.h"
#include "textfilereader.h"
#include "framerecordfields.h"
#include "tracerecordsink.h"

namespace velmora {

inline constexpr std::string_view kTraceDataHeader = "TRC2";
// Room FormatTraceDataLine needs, whatever the record holds.
inline constexpr std::size_t kTraceDataLineCapacity = 1400;

// Writes the line of `record` without its line end into `out` (kTraceDataLineCapacity
// characters) and returns the end. A blank mark is written "N"; so are the marks that would
// break the line (NUL, tab, CR, LF). At most 257 data entries are written.
char *FormatTraceDataLine(const FrameRecord &record, char *out);
std::string TraceDataLine(const FrameRecord &record);

// Builds a record from a record line. False, with `record` untouched, when one of the fifteen
// head tokens is missing; then the line gives no record. At most 256 data entries are read.
bool ReadTraceDataLine(std::string_view line, FrameRecord &record);

struct TraceReadResult {
    bool headerOk = true;      // false: the file did not start with the expected header line
    std::size_t records = 0;   // records handed to the sink
    std::size_t skippedLines = 0;  // non-empty lines that gave no record
    bool cut = false;          // the file held more records than a reader takes; the rest was not read
    // Whether the file is a trace: its header was right, and its lines gave a record, or there
    // were none that could.
    bool isTrace() const { return headerOk && (records > 0 || skippedLines == 0); }
};

// Reads a whole trace data file from its first line on, appending each record to `sink`.
TraceReadResult ReadTraceDataFile(TextFileReader &file, TraceRecordSink &sink);

}  // namespace velmora
