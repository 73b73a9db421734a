// The lines of the version dialog.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

struct CardVersions {
    std::uint8_t hardwareMajor = 0, hardwareMinor = 0;
    std::uint8_t libraryMajor = 0, libraryMinor = 0;
    std::uint8_t driverMajor = 0, driverMinor = 0;
    bool driverPresent = false;
};

struct VersionTexts {
    std::string hardware;  // box 1000
    std::string library;   // box 1001
    std::string driver;    // box 1002
};

VersionTexts FormatVersionTexts(const CardVersions &versions);

// The program's version, and the fixed lines of the dialog, and the line that says the bus
// is simulated.
inline constexpr const char *kProgramVersion = "2.3";
inline constexpr const char *kProgramVersionLine = "Velmora Version 2.3";
static_assert(std::string_view(kProgramVersionLine).ends_with(kProgramVersion));
inline constexpr const char *kProductLine = "IEBus Protocol Analyser";
inline constexpr const char *kCardLine = "for the Korvex analyser card";
inline constexpr const char *kSimulatedBusLine = "Simulated bus: no card is attached";

}  // namespace velmora
