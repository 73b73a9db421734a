// The old trace file (*.iel): no header, one fixed-column line per record with one error code
// per frame and at most 128 data bytes, and an empty line at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "brondel.h"
#include "textfilereader.h"
#include "tracedatafile.h"
#include "framerecordfields.h"
#include "tracerecordsink.h"

namespace velmora {

inline constexpr int kOldTraceDataPositions = 128;
// Room FormatOldTraceLine needs, whatever the record holds (fields above their bus range and
// times of 1000000 or more widen the line).
inline constexpr std::size_t kOldTraceLineCapacity = 320;

// The frame's error code: high byte 31h/32h/34h for 'p'/'a'/'t', low byte 30h plus the field
// (0 broadcast ... 4 size, 5 data); the first marked head field, else the last marked data
// entry; 0 when nothing is marked.
std::uint16_t OldTraceErrorCode(const FrameRecord &record);

// Whether the old trace file holds `record` as it is: a time below 1000000, a broadcast bit
// of one digit, 12-bit addresses, 4-bit control bits, a 16-bit sequence number, at most 128
// data bytes and as many as its length field says (the reader takes the length as the number
// of data bytes). Other records read back as another frame.
bool FitsOldTraceFile(const FrameRecord &record);

// Writes the line of `record` without its line end into `out` and returns the end.
char *FormatOldTraceLine(const FrameRecord &record, char *out);
std::string OldTraceLine(const FrameRecord &record);

// Builds a record from a line; false for an empty line. Each field is read from its own
// columns. Columns beyond the end of a short line read as empty text (so as 0, and column 9
// as a blank). A size above 80h gives at most the 128 data entries the format holds.
bool ReadOldTraceLine(std::string_view line, FrameRecord &record);

// An old trace file is a saved trace memory, which holds at most this many records (its
// largest size, 30720 KBytes, in records of 552 bytes): a reader takes no more.
inline constexpr std::size_t kOldTraceLargestRecords = (30720u * 1024u + sizeof(FrameRecord) - 1) / sizeof(FrameRecord);

// Reads a whole old trace file, appending each record to `sink`. A record line starts with
// "@"; other lines with text give no record. After kOldTraceLargestRecords records the rest
// is not read (`cut`).
TraceReadResult ReadOldTraceFile(TextFileReader &file, TraceRecordSink &sink);

}  // namespace velmora
