#include "cardoptions.h"

// Standard library
#include <cstdlib>

// Capture logic
#include "programoptions.h"

#include "optionvalues.h"

namespace velmora::cli {

std::vector<OptionDefinition> CardOptionDefinitions(unsigned set)
{
    std::vector<OptionDefinition> specs = {
        {"card", "CARD",
         "sim (simulated card behind the driver path), sim-ports (simulated card behind\n"
         "direct port access), driver (/dev/qrellis0) or ports (direct port access);\n"
         "default: $BRONDEL_CARD, else driver when /dev/qrellis0 exists, else sim"},
        {"io-address", "HEX",
         "I/O base address of the card for direct port access (default 260)"},
    };
    if (set & kWithMode)
        specs.push_back({"mode", "0|1|2", "IEBus mode of the card (default 1)"});
    if (set & kWithScenario)
        specs.push_back({"scenario", "FILE",
                         "scenario of the simulated bus (default: the built-in one)"});
    return specs;
}

bool ReadCardOptions(const ParsedOptions &options, CardOptions &out, std::string &error)
{
    if (const std::string *card = options.value("card")) {
        if (!IsKnownCard(*card)) {
            error = "--card: '" + *card + "' is not one of sim, sim-ports, driver, ports";
            return false;
        }
        out.card = *card;
    }
    std::uint32_t ioAddress = out.ioAddress;
    if (!ReadHexOption(options, "io-address", 0xFFFF, ioAddress, error))
        return false;
    out.ioAddress = static_cast<std::uint16_t>(ioAddress);
    std::uint64_t mode = static_cast<std::uint64_t>(out.mode);
    if (!ReadDecimalOption(options, "mode", 0, 2, mode, error))
        return false;
    out.mode = static_cast<std::int32_t>(mode);
    if (const std::string *scenario = options.value("scenario")) {
        if (scenario->empty()) {
            error = "--scenario: the file name is empty";
            return false;
        }
        out.scenario = *scenario;
    }
    return true;
}

std::string EffectiveCard(const CardOptions &options)
{
    const char *env = std::getenv("BRONDEL_CARD");
    return ResolveCard(options.card, env ? env : "", DriverDevicePresent());
}

void ExportCardChoice(const CardOptions &options)
{
    velmora::ExportCardChoice(EffectiveCard(options), options.scenario);
}

}  // namespace velmora::cli
