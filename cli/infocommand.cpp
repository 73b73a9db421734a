// velmora-cli info: the versions of the card, the library and the driver.

// Standard library
#include <cstdio>

// Card library
#include "brondel.h"

// Capture logic
#include "programoptions.h"
#include "versiontexts.h"

#include "cardoptions.h"
#include "cardrunner.h"
#include "commands.h"
#include "optionparser.h"

namespace velmora::cli {

int RunInfo(const Arguments &args)
{
    const OptionParser parser(
        "info [--card CARD] [--io-address HEX]",
        "Opens the card, prints the hardware, library and driver versions, and closes it.",
        CardOptionDefinitions(kCardOnly));
    ParsedOptions parsed;
    if (const std::optional<int> status = ParseCommandArguments("info", parser, args, parsed))
        return *status;
    std::string error;
    CardOptions options;
    if (!ReadCardOptions(parsed, options, error))
        return UsageError("info", error);

    CardRunner runner(options);
    if (!runner.open())
        return kExitCardFailure;

    CardVersions versions;
    BQ_GetHWVer(runner.session(), &versions.hardwareMajor, &versions.hardwareMinor);
    BQ_GetDllVer(runner.session(), &versions.libraryMajor, &versions.libraryMinor);
    versions.driverPresent =
        BQ_GetDrvVer(runner.session(), &versions.driverMajor, &versions.driverMinor) == 1;
    const VersionTexts texts = FormatVersionTexts(versions);
    std::printf("%s\n%s\n%s\n", texts.hardware.c_str(), texts.library.c_str(),
                texts.driver.c_str());
    const std::string card = EffectiveCard(options);
    if (IsSimulatedCard(card))
        std::printf("%s\n", kSimulatedBusLine);
    runner.close();
    return kExitOk;
}

}  // namespace velmora::cli
