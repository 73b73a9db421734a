// Sample rates as the sigrok tools write them: "24 MHz", "1.5 MHz", "200 kHz", "3 Hz",
// "1000000" (in the session metadata and in the comment of their VCD files).
#pragma once

#include <cstdint>
#include <string_view>

namespace wave {

// The rate in Hz, or 0 when `text` is no rate (an unknown unit, junk, more than 64 bits).
std::uint64_t ParseSigrokRate(std::string_view text);

}  // namespace wave
