// The options every card command shares: which card, its I/O address, its mode and the
// simulated bus's scenario, and how they reach the library (through its environment).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "optionparser.h"
#include "wavechoice.h"

namespace velmora::cli {

struct CardOptions {
    std::optional<std::string> card;      // sim, sim-ports, driver, ports or logic; unset: library default
    std::optional<std::string> scenario;  // scenario file of the simulated bus
    std::optional<WaveChoice> wave;       // the logic card's waveform
    std::uint16_t ioAddress = 0x260;
    std::int32_t mode = 1;
};

// Which card options a command offers.
enum CardOptionSet : unsigned {
    kCardOnly = 0,
    kWithScenario = 1u << 0,
    kWithMode = 1u << 1,
};

std::vector<OptionDefinition> CardOptionDefinitions(unsigned set);
bool ReadCardOptions(const ParsedOptions &options, CardOptions &out, std::string &error);
// The logic card's --wave options (part of ReadCardOptions): they go with --card logic only,
// which needs --wave; `autoMode` for --mode auto.
bool ReadWaveOptions(const ParsedOptions &options, bool autoMode, CardOptions &out,
                     std::string &error);

// The card to open: the option, else a known card named by BRONDEL_CARD, else the driver
// device when it exists, else the simulated card.
std::string EffectiveCard(const CardOptions &options);

// Hands the card choice and the scenario to the library, which reads them at BQ_Open.
void ExportCardChoice(const CardOptions &options);

}  // namespace velmora::cli
