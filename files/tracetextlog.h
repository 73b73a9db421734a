// The trace text log (*.txt): a human-readable listing of the trace, written only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "brondel.h"

namespace velmora {

inline constexpr std::string_view kTraceLogHeader = "  Seq   Time     B Ms  Sl  C Sz E Data";
inline constexpr std::size_t kTraceLogLineCapacity = 640;

// True when a head field mark or one of the first dataCount data marks is not a blank.
bool HasAnyMark(const FrameRecord &record);

// Writes the log line of `record` without its line end into `out` and returns the end.
char *FormatTraceLogLine(const FrameRecord &record, char *out);
std::string TraceLogLine(const FrameRecord &record);

}  // namespace velmora
