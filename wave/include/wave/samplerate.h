// How fast a waveform must be sampled for the bit codec to read a mode's bits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wave {

// The lowest sample rate at which the decoder reads bits of `mode` (0, 1 or 2); 0 for any other
// mode.
std::uint64_t MinimumSampleRateHz(int mode);

// Empty when a waveform sampled at `rateHz` can be decoded in `mode` (a rate of 0, a source
// without a rate of its own, is not judged); otherwise the message for the user, saying the
// rate that is needed: "sampled at 200 kHz, too slow for mode 2, which needs at least 1.34 MHz".
std::string SampleRateProblem(std::uint64_t rateHz, int mode);

// A rate as people and sigrok-cli write it: "4000000", "4m", "4M", "4 MHz", "250k", "1.5MHz"
// (k, m or M, g or G; "Hz" may follow). 0 when `text` is no rate.
std::uint64_t ParseSampleRate(std::string_view text);

// A rate as people write it: "4 MHz", "1.5 MHz", "200 kHz", "3 Hz" (three significant digits
// at most, never rounded down below the rate itself).
std::string FormatSampleRate(std::uint64_t rateHz);

}  // namespace wave
