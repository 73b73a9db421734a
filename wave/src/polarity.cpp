#include "wave/polarity.h"

namespace wave {

std::optional<Polarity> ParsePolarity(const std::string &text)
{
    if (text == "low")
        return Polarity::IdleLow;
    if (text == "high")
        return Polarity::IdleHigh;
    if (text == "auto")
        return Polarity::Auto;
    return std::nullopt;
}

}  // namespace wave
