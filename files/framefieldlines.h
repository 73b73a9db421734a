// A frame as one line of chosen fields: a CSV row (RFC 4180), tab-separated values as a
// terminal shows them, or one JSON object (JSON lines). The line end is the caller's.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "brondel.h"
#include "framefields.h"

namespace velmora {

enum class FieldLineStyle {
    Csv,   // comma-separated; a value holding a comma or a quote is quoted
    Tabs,  // tab-separated, as written
    Json,  // {"name":value,...}: numbers bare, the rest as strings
};

// The line of field names that heads a CSV file or tab-separated output; empty for JSON.
std::string FieldHeaderLine(const std::vector<FrameField> &fields, FieldLineStyle style);

// Room PutFieldLine needs for `fields`, whatever the record holds.
std::size_t FieldLineCapacity(const std::vector<FrameField> &fields);

// Writes the line of `record` without its line end into `out` and returns the end.
char *PutFieldLine(const FrameRecord &record, const std::vector<FrameField> &fields,
                   FieldLineStyle style, char *out);
std::string FieldLine(const FrameRecord &record, const std::vector<FrameField> &fields,
                      FieldLineStyle style);

}  // namespace velmora
