// The analyser's options (--card, --scenario) and which card it opens: the --card option,
// else the one remembered in the profile ("Config"/"Card"), else the driver device when it
// exists, else the simulated card. The library reads the choice and the simulated bus's
// scenario from its environment.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "wavechoice.h"

namespace velmora {

struct ProgramOptions {
    std::optional<std::string> card;
    std::optional<std::string> scenario;
    std::optional<std::string> names;  // the names file instead of the settings folder's
    std::optional<WaveChoice> wave;    // the logic card's waveform and its options
};

// Reads "--card NAME", "--scenario FILE", "--names FILE", the logic card's "--wave FILE" with
// the options of WaveOptionTexts and "--wave-mode 0|1|2|auto" (each also as "--name=VALUE")
// from the program's arguments (without the program name). Anything else is refused with
// `error`.
bool ParseProgramOptions(const std::vector<std::string> &args, ProgramOptions &out,
                         std::string &error);

bool IsKnownCard(const std::string &card);
// "--card: 'NAME' is not one of ..." with every card.
std::string UnknownCardMessage(const std::string &card);
bool IsSimulatedCard(const std::string &card);
// Direct port access, where the I/O address matters.
bool UsesDirectPorts(const std::string &card);

std::string ResolveCard(const std::optional<std::string> &option,
                        const std::string &remembered, bool driverDevicePresent);
bool DriverDevicePresent();

// Sets BRONDEL_CARD and, when a scenario is given, BRONDEL_SCENARIO for the library.
void ExportCardChoice(const std::string &card, const std::optional<std::string> &scenario);

}  // namespace velmora
