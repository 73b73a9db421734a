// Which waveform format a file holds: by its name's extension, else by its first bytes.
#pragma once

#include <string>
#include <string_view>

// Own
#include "wave/edges.h"

namespace wave {

// .vcd, .sr, .csv, .bin or .raw (in any case); Auto for any other name.
WaveFormat FormatFromName(const std::string &path);

// What the first bytes look like: a zip (a .sr session), a VCD header keyword, or a CSV header
// whose first column is a time; Auto when they look like none of these.
WaveFormat FormatFromContent(std::string_view head);

}  // namespace wave
