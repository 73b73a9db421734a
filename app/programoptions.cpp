#include "programoptions.h"

// Standard library
#include <array>
#include <cstdlib>

// System
#include <unistd.h>

namespace velmora {

namespace {

constexpr std::array<const char *, 5> kCards = {"sim", "sim-ports", "driver", "ports", kLogicCard};

// Matches "--name VALUE" or "--name=VALUE" at args[i]; advances i past what it used.
bool takeOption(const std::vector<std::string> &args, std::size_t &i, const std::string &name,
                std::optional<std::string> &value, std::string &error)
{
    const std::string &arg = args[i];
    const std::string flag = "--" + name;
    if (arg == flag) {
        if (i + 1 >= args.size()) {
            error = flag + " needs a value";
            return false;
        }
        value = args[++i];
    } else if (arg.rfind(flag + "=", 0) == 0) {
        value = arg.substr(flag.size() + 1);
    } else {
        return false;
    }
    if (value->empty()) {
        error = flag + " needs a value";
        return false;
    }
    return true;
}

// The logic card's options: "--wave FILE", "--wave-format vcd", ..., "--wave-mode auto".
bool takeWaveOption(const std::vector<std::string> &args, std::size_t &i, ProgramOptions &out,
                    std::string &error)
{
    for (const WaveOptionText &option : WaveOptionTexts()) {
        std::optional<std::string> value;
        if (!takeOption(args, i, option.name, value, error))
            continue;
        if (!out.wave)
            out.wave.emplace();
        return SetWaveOption(*out.wave, option.name, *value, error).value_or(false);
    }
    if (!error.empty())
        return false;
    std::optional<std::string> mode;
    if (takeOption(args, i, "wave-mode", mode, error)) {
        if (!out.wave)
            out.wave.emplace();
        out.wave->mode = *mode;
        return true;
    }
    return false;
}

}  // namespace

bool ParseProgramOptions(const std::vector<std::string> &args, ProgramOptions &out,
                         std::string &error)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        error.clear();
        if (takeOption(args, i, "card", out.card, error)) {
            if (!IsKnownCard(*out.card)) {
                error = UnknownCardMessage(*out.card);
                return false;
            }
            continue;
        }
        if (!error.empty())
            return false;
        if (takeOption(args, i, "scenario", out.scenario, error))
            continue;
        if (!error.empty())
            return false;
        if (takeOption(args, i, "names", out.names, error))
            continue;
        if (!error.empty())
            return false;
        if (takeWaveOption(args, i, out, error))
            continue;
        if (!error.empty())
            return false;
        error = "unknown argument '" + args[i]
            + "'; use --card sim|sim-ports|driver|ports|logic, --scenario FILE, --names FILE and, "
              "with the logic card, --wave FILE|- and the --wave-... options";
        return false;
    }
    return true;
}

bool IsKnownCard(const std::string &card)
{
    for (const char *name : kCards)
        if (card == name)
            return true;
    return false;
}

bool IsSimulatedCard(const std::string &card)
{
    return card == "sim" || card == "sim-ports";
}

bool UsesDirectPorts(const std::string &card)
{
    return card == "sim-ports" || card == "ports";
}

std::string UnknownCardMessage(const std::string &card)
{
    return "--card: '" + card + "' is not one of sim, sim-ports, driver, ports, logic";
}

std::string ResolveCard(const std::optional<std::string> &option,
                        const std::string &remembered, bool driverDevicePresent)
{
    if (option && IsKnownCard(*option))
        return *option;
    if (IsKnownCard(remembered))
        return remembered;
    return driverDevicePresent ? "driver" : "sim";
}

bool DriverDevicePresent()
{
    return access("/dev/qrellis0", F_OK) == 0;
}

void ExportCardChoice(const std::string &card, const std::optional<std::string> &scenario)
{
    setenv("BRONDEL_CARD", card.c_str(), 1);
    if (scenario)
        setenv("BRONDEL_SCENARIO", scenario->c_str(), 1);
}

}  // namespace velmora
