#include "cardoptions.h"

// Standard library
#include <cstdlib>

// Capture logic
#include "programoptions.h"
#include "wavechoice.h"

// Logic card
#include "cardsim/simcard.h"

#include "optionvalues.h"

namespace velmora::cli {

std::vector<OptionDefinition> CardOptionDefinitions(unsigned set)
{
    std::vector<OptionDefinition> specs = {
        {"card", "CARD",
         "sim (simulated card behind the driver path), sim-ports (simulated card behind\n"
         "direct port access), driver (/dev/qrellis0), ports (direct port access) or logic\n"
         "(the bus as a logic analyser recorded it, --wave; it only listens);\n"
         "default: $BRONDEL_CARD, else driver when /dev/qrellis0 exists, else sim"},
        {"io-address", "HEX",
         "I/O base address of the card for direct port access (default 260)"},
    };
    for (const WaveOptionText &option : WaveOptionTexts())
        specs.push_back({option.name, option.valueName, option.help});
    if (set & kWithMode)
        specs.push_back({"mode", "0|1|2|auto",
                         "IEBus mode of the card (default 1); with --card logic also auto: the\n"
                         "waveform's mode, found from its first frame"});
    if (set & kWithScenario)
        specs.push_back({"scenario", "FILE",
                         "scenario of the simulated bus (default: the built-in one)"});
    return specs;
}

bool ReadCardOptions(const ParsedOptions &options, CardOptions &out, std::string &error)
{
    if (const std::string *card = options.value("card")) {
        if (!IsKnownCard(*card)) {
            error = UnknownCardMessage(*card);
            return false;
        }
        out.card = *card;
    }
    std::uint32_t ioAddress = out.ioAddress;
    if (!ReadHexOption(options, "io-address", 0xFFFF, ioAddress, error))
        return false;
    out.ioAddress = static_cast<std::uint16_t>(ioAddress);
    const std::string *modeText = options.value("mode");
    const bool autoMode = modeText != nullptr && *modeText == "auto";
    std::uint64_t mode = static_cast<std::uint64_t>(out.mode);
    if (!autoMode && !ReadDecimalOption(options, "mode", 0, 2, mode, error))
        return false;
    out.mode = static_cast<std::int32_t>(mode);
    if (!ReadWaveOptions(options, autoMode, out, error))
        return false;
    if (const std::string *scenario = options.value("scenario")) {
        if (scenario->empty()) {
            error = "--scenario: the file name is empty";
            return false;
        }
        out.scenario = *scenario;
    }
    return true;
}

bool ReadWaveOptions(const ParsedOptions &options, bool autoMode, CardOptions &out,
                     std::string &error)
{
    for (const WaveOptionText &option : WaveOptionTexts()) {
        const std::string *value = options.value(option.name);
        if (value == nullptr)
            continue;
        if (!out.wave)
            out.wave.emplace();
        if (!SetWaveOption(*out.wave, option.name, *value, error).value_or(false))
            return false;
    }
    const std::string card = EffectiveCard(out);
    if (autoMode && card != kLogicCard) {
        error = "--mode auto is for --card logic, which finds the mode in the waveform";
        return false;
    }
    // BRONDEL_CARD=logic with the waveform in BRONDEL_WAVE needs no options.
    if (!out.wave && card == kLogicCard && std::getenv("BRONDEL_WAVE") != nullptr)
        return true;
    if (!CheckWaveChoice(out.wave, card, error))
        return false;
    if (!out.wave)
        return true;
    out.wave->mode = autoMode ? "auto" : std::to_string(out.mode);
    // The card judges the values as it opens; judged here, a wrong one is the user's, and
    // named by its option.
    const std::vector<WaveVariable> variables = WaveVariables(*out.wave);
    auto lookup = [&variables](const char *name) -> const char * {
        for (const WaveVariable &v : variables)
            if (std::string_view(v.variable) == name)
                return v.value.c_str();
        return nullptr;
    };
    cardsim::WaveOptions checked;
    if (cardsim::WaveOptions::fromVariables(lookup, checked, error))
        return true;
    for (const WaveVariable &v : variables) {
        const std::string prefix = std::string(v.variable) + ":";
        if (error.rfind(prefix, 0) == 0) {
            error = v.option + error.substr(std::string(v.variable).size());
            break;
        }
    }
    return false;
}

std::string EffectiveCard(const CardOptions &options)
{
    const char *env = std::getenv("BRONDEL_CARD");
    return ResolveCard(options.card, env ? env : "", DriverDevicePresent());
}

void ExportCardChoice(const CardOptions &options)
{
    velmora::ExportCardChoice(EffectiveCard(options), options.scenario);
    if (options.wave)
        ExportWaveChoice(*options.wave);
}

}  // namespace velmora::cli
