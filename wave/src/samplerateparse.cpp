#include "wave/samplerate.h"

// Standard library
#include <cctype>
#include <cmath>
#include <string>

namespace wave {

std::uint64_t ParseSampleRate(std::string_view text)
{
    std::size_t i = 0;
    auto skipSpaces = [&] {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
    };
    skipSpaces();
    const std::size_t numberStart = i;
    while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'))
        ++i;
    const std::string number(text.substr(numberStart, i - numberStart));
    if (number.empty() || number.find('.') != number.rfind('.') || number == ".")
        return 0;
    double value = std::stod(number);
    skipSpaces();
    if (i < text.size()) {
        switch (text[i]) {
        case 'k': case 'K': value *= 1e3; ++i; break;
        case 'm': case 'M': value *= 1e6; ++i; break;
        case 'g': case 'G': value *= 1e9; ++i; break;
        default: break;
        }
    }
    if (text.size() - i >= 2 && (text[i] == 'H' || text[i] == 'h') &&
        (text[i + 1] == 'z' || text[i + 1] == 'Z'))
        i += 2;
    skipSpaces();
    // Beyond any logic analyser by far, and far inside 64 bits.
    constexpr double kHighest = 1e12;
    if (i != text.size() || !(value >= 1) || value > kHighest)
        return 0;
    return static_cast<std::uint64_t>(std::llround(value));
}

}  // namespace wave
