// A frame as one line of chosen fields: a CSV row (RFC 4180), tab-separated values as a
// terminal shows them, or one JSON object (JSON lines). The line end is the caller's.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brondel.h"
#include "framefields.h"

namespace velmora {

enum class FieldLineStyle {
    Csv,   // comma-separated; a value holding a comma or a quote is quoted
    Tabs,  // tab-separated, as written
    Json,  // {"name":value,...}: numbers bare, the rest as strings
};

// A text value after the frame's own fields (a unit's name, say), with its name for the
// header and for JSON. Any text: the line quotes or escapes what it must.
struct ExtraField {
    std::string_view name;
    std::string_view text;
};

// The line of field names that heads a CSV file or tab-separated output; empty for JSON.
std::string FieldHeaderLine(const std::vector<FrameField> &fields, FieldLineStyle style,
                            std::span<const std::string_view> extraNames = {});

// Room PutFieldLine needs for `fields`, whatever the record holds, and for `extra`.
std::size_t FieldLineCapacity(const std::vector<FrameField> &fields,
                              std::span<const ExtraField> extra = {});

// Writes the line of `record` without its line end into `out` and returns the end: the
// fields, then the extra values. In tab-separated values a tab or line break of an extra
// text is written as a blank.
char *PutFieldLine(const FrameRecord &record, const std::vector<FrameField> &fields,
                   FieldLineStyle style, char *out, std::span<const ExtraField> extra = {});
std::string FieldLine(const FrameRecord &record, const std::vector<FrameField> &fields,
                      FieldLineStyle style);

}  // namespace velmora
