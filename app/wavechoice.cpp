#include "wavechoice.h"

// Standard library
#include <cstdlib>

namespace velmora {

namespace {

constexpr std::size_t kMaxInputs = 8;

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

void SetOrUnset(const char *variable, const std::string &value)
{
    if (value.empty())
        unsetenv(variable);
    else
        setenv(variable, value.c_str(), 1);
}

}  // namespace

const std::vector<WaveOptionText> &WaveOptionTexts()
{
    static const std::vector<WaveOptionText> kTexts = {
        {"wave", "FILE|-",
         "with --card logic: the logic analyser's waveform of the bus (VCD, sigrok session .sr, "
         "transition CSV, raw samples), or - for a VCD or raw sample stream on standard input"},
        {"wave-format", "vcd|sr|csv|binary",
         "the waveform's format (default: from the file's name, else its first bytes)"},
        {"samplerate", "RATE", "the rate of raw samples (binary), as 4m, 4000000 or 4 MHz"},
        {"wave-channel", "NAME|INDEX", "the channel of the bus line (default: the first)"},
        {"wave-inputs", "C1,C2,..",
         "the channels of the external trigger inputs 1, 2, .. (at most 8)"},
        {"wave-polarity", "low|high|auto",
         "the level of the released (idle) bus line; auto: the level the waveform begins with "
         "(default)"},
        {"wave-glitch", "US",
         "levels shorter than this many microseconds are noise (default 1, at most 3)"},
    };
    return kTexts;
}

std::optional<bool> SetWaveOption(WaveChoice &choice, const std::string &name,
                                  const std::string &value, std::string &error)
{
    // The values are the card's to judge as it opens (WaveOptions::fromEnvironment); here
    // only what makes the list of channels.
    if (name == "wave") {
        choice.path = value;
    } else if (name == "wave-format") {
        choice.format = value;
    } else if (name == "samplerate") {
        choice.sampleRate = value;
    } else if (name == "wave-channel") {
        if (value.find(',') != std::string::npos) {
            error = "--wave-channel: one channel, the bus line's; the trigger inputs' go to "
                    "--wave-inputs";
            return false;
        }
        choice.channel = value;
    } else if (name == "wave-inputs") {
        choice.inputs = SplitAtCommas(value);
        for (const std::string &input : choice.inputs)
            if (input.empty()) {
                error = "--wave-inputs: an empty channel in '" + value + "'";
                return false;
            }
        if (choice.inputs.size() > kMaxInputs) {
            error = "--wave-inputs: the card has 8 external trigger inputs";
            return false;
        }
    } else if (name == "wave-polarity") {
        choice.polarity = value;
    } else if (name == "wave-glitch") {
        choice.glitch = value;
    } else {
        return std::nullopt;
    }
    return true;
}

bool CheckWaveChoice(const std::optional<WaveChoice> &choice, const std::string &card,
                     std::string &error)
{
    if (card != kLogicCard) {
        if (choice) {
            error = "--wave and the --wave-... options are for --card logic";
            return false;
        }
        return true;
    }
    if (!choice || choice->path.empty()) {
        error = "--card logic needs --wave FILE (or --wave - for standard input)";
        return false;
    }
    if (choice->format == "binary" && choice->sampleRate.empty()) {
        error = "--wave-format binary needs --samplerate RATE (raw samples carry no rate)";
        return false;
    }
    return true;
}

std::vector<WaveVariable> WaveVariables(const WaveChoice &choice)
{
    // The bus line's channel first; without a name of its own, the first one (index 0) when
    // trigger inputs follow.
    std::string channels;
    if (!choice.channel.empty() || !choice.inputs.empty())
        channels = choice.channel.empty() ? "0" : choice.channel;
    for (const std::string &input : choice.inputs)
        channels += "," + input;
    return {
        {"BRONDEL_WAVE", "--wave", choice.path},
        {"BRONDEL_WAVE_FORMAT", "--wave-format", choice.format},
        {"BRONDEL_WAVE_RATE", "--samplerate", choice.sampleRate},
        {"BRONDEL_WAVE_CHANNELS", "--wave-channel and --wave-inputs", channels},
        {"BRONDEL_WAVE_POLARITY", "--wave-polarity", choice.polarity},
        {"BRONDEL_WAVE_GLITCH", "--wave-glitch", choice.glitch},
        {"BRONDEL_WAVE_MODE", "--mode", choice.mode},
    };
}

void ExportWaveChoice(const WaveChoice &choice)
{
    for (const WaveVariable &v : WaveVariables(choice))
        SetOrUnset(v.variable, v.value);
}

void ExportWaveModeDefault(int mode)
{
    if (mode >= 0 && mode <= 2)
        setenv("BRONDEL_WAVE_MODE", std::to_string(mode).c_str(), 0);
}

}  // namespace velmora
