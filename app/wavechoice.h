// The waveform that the "logic" card listens to, as the analyser's and the command line's
// options give it (--wave and the --wave-... options), and how it reaches the card library
// (the BRONDEL_WAVE... variables, which the logic card reads as it opens).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct WaveChoice {
    std::string path;    // --wave FILE, or "-" for standard input
    std::string format;  // --wave-format vcd|sr|csv|binary; empty: from the name or the bytes
    std::string sampleRate;    // --samplerate RATE of raw samples ("4m"), as given
    std::string channel;       // --wave-channel NAME|INDEX of the bus line; empty: the first
    std::vector<std::string> inputs;  // --wave-inputs C1,C2..: external trigger inputs 1, 2..
    std::string polarity;      // --wave-polarity low|high|auto; empty: auto
    std::string glitch;        // --wave-glitch US; empty: the decoder's default
    std::string mode;          // "0", "1", "2" or "auto"; empty: the card's mode
};

// The card that listens to a waveform.
inline constexpr const char *kLogicCard = "logic";

// The option names that the logic card takes besides --wave (without "--"), each with its
// value's name and its help, for the programs' option lists.
struct WaveOptionText {
    const char *name;
    const char *valueName;
    const char *help;
};
const std::vector<WaveOptionText> &WaveOptionTexts();

// Takes option `name` (without "--": "wave", "wave-format", ...) with `value`; false with a
// message in `error` when the trigger inputs' channels do not make a list of at most 8;
// nullopt when `name` is no wave option. The values themselves are judged by the card as it
// opens.
std::optional<bool> SetWaveOption(WaveChoice &choice, const std::string &name,
                                  const std::string &value, std::string &error);

// Whether the options fit the card: the logic card needs --wave, other cards take none of
// them, raw samples need their rate.
bool CheckWaveChoice(const std::optional<WaveChoice> &choice, const std::string &card,
                     std::string &error);

// The BRONDEL_WAVE... variables of a choice, with the option each comes from; an empty value
// leaves the variable unset.
struct WaveVariable {
    const char *variable;
    const char *option;
    std::string value;
};
std::vector<WaveVariable> WaveVariables(const WaveChoice &choice);

// Sets the BRONDEL_WAVE... variables for the library (and unsets those not given).
void ExportWaveChoice(const WaveChoice &choice);

// Before the card opens in `mode`: the waveform is read in that mode unless one was chosen.
void ExportWaveModeDefault(int mode);

}  // namespace velmora
