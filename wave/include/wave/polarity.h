// Which level of the bus line, as the logic analyser samples it behind the bus receiver, is
// the released (idle) line: the receiver may show a driven bus high or low.
#pragma once

#include <optional>
#include <string>

namespace wave {

enum class Polarity {
    IdleLow,   // released low, driven high
    IdleHigh,  // released high, driven low
    Auto,      // the level the waveform begins with is the released one
};

// "low", "high" or "auto" (the option values); nullopt for any other text.
std::optional<Polarity> ParsePolarity(const std::string &text);

}  // namespace wave
