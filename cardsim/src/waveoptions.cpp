// WaveOptions from the environment of the program that opens the logic card.
#include "cardsim/simcard.h"

// Standard library
#include <cstdlib>
#include <string>

// Own
#include "wave/samplerate.h"

namespace cardsim {

namespace {


std::vector<std::string> SplitAtCommas(const std::string &text)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        parts.push_back(text.substr(from, comma - from));
        if (comma == std::string::npos)
            return parts;
        from = comma + 1;
    }
}

}  // namespace

bool WaveOptions::fromEnvironment(WaveOptions &out, std::string &error)
{
    return fromVariables([](const char *name) { return std::getenv(name); }, out, error);
}

bool WaveOptions::fromVariables(const std::function<const char *(const char *name)> &variable,
                                WaveOptions &out, std::string &error)
{
    // An empty variable counts as unset.
    auto Variable = [&variable](const char *name) -> const char * {
        const char *value = variable(name);
        return value != nullptr && *value != '\0' ? value : nullptr;
    };
    out = WaveOptions{};
    const char *path = Variable("BRONDEL_WAVE");
    if (path == nullptr) {
        error = "BRONDEL_WAVE: no waveform given for the logic card (a file, or - for standard "
                "input)";
        return false;
    }
    out.source.path = path;
    if (const char *format = Variable("BRONDEL_WAVE_FORMAT")) {
        const std::string f = format;
        if (f == "vcd")
            out.source.format = wave::WaveFormat::Vcd;
        else if (f == "sr")
            out.source.format = wave::WaveFormat::Sigrok;
        else if (f == "csv")
            out.source.format = wave::WaveFormat::Csv;
        else if (f == "binary")
            out.source.format = wave::WaveFormat::Binary;
        else {
            error = "BRONDEL_WAVE_FORMAT: '" + f + "' is not vcd, sr, csv or binary";
            return false;
        }
    }
    if (const char *channels = Variable("BRONDEL_WAVE_CHANNELS")) {
        out.source.channels = SplitAtCommas(channels);
        if (out.source.channels.size() > 9) {
            error = "BRONDEL_WAVE_CHANNELS: the bus line and at most 8 trigger inputs";
            return false;
        }
        for (const std::string &c : out.source.channels)
            if (c.empty()) {
                error = std::string("BRONDEL_WAVE_CHANNELS: an empty channel in '") + channels +
                        "'";
                return false;
            }
    }
    if (const char *rate = Variable("BRONDEL_WAVE_RATE")) {
        out.source.sampleRateHz = wave::ParseSampleRate(rate);
        if (out.source.sampleRateHz == 0) {
            error = std::string("BRONDEL_WAVE_RATE: '") + rate + "' is no sample rate";
            return false;
        }
    }
    if (const char *mode = Variable("BRONDEL_WAVE_MODE")) {
        const std::string m = mode;
        if (m == "auto")
            out.mode = wave::kAutoMode;
        else if (m == "0" || m == "1" || m == "2")
            out.mode = m[0] - '0';
        else {
            error = "BRONDEL_WAVE_MODE: '" + m + "' is not 0, 1, 2 or auto";
            return false;
        }
    }
    if (const char *polarity = Variable("BRONDEL_WAVE_POLARITY")) {
        const std::optional<wave::Polarity> p = wave::ParsePolarity(polarity);
        if (!p) {
            error = std::string("BRONDEL_WAVE_POLARITY: '") + polarity + "' is not low, high or auto";
            return false;
        }
        out.polarity = *p;
    }
    if (const char *glitch = Variable("BRONDEL_WAVE_GLITCH")) {
        char *end = nullptr;
        const double us = std::strtod(glitch, &end);
        // Up to a tenth of the shortest bit: anything longer would filter the bus away.
        constexpr double kLongestGlitchUs = 3.0;
        if (end == glitch || *end != '\0' || !(us >= 0) || us > kLongestGlitchUs) {
            error = std::string("BRONDEL_WAVE_GLITCH: '") + glitch +
                    "' is not a time from 0 to 3 microseconds";
            return false;
        }
        out.glitchUs = us;
    }
    return true;
}

}  // namespace cardsim
