// velmora-cli info: the versions of the card, the library and the driver.

// Standard library
#include <cstdio>

// Card library
#include "brondel.h"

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
        CardOptionSpecs(kCardOnly));
    ParsedOptions parsed;
    std::string error;
    if (!parser.parse(args, parsed, error))
        return UsageError("info", error);
    if (parsed.helpRequested()) {
        std::fputs(parser.help().c_str(), stdout);
        return kExitOk;
    }
    CardOptions options;
    if (!ReadCardOptions(parsed, options, error))
        return UsageError("info", error);

    CardRunner runner(options);
    if (!runner.open())
        return kExitCardFailure;

    std::uint8_t hwMajor = 0, hwMinor = 0, dllMajor = 0, dllMinor = 0, drvLow = 0, drvHigh = 0;
    BQ_GetHWVer(runner.session(), &hwMajor, &hwMinor);
    BQ_GetDllVer(runner.session(), &dllMajor, &dllMinor);
    const bool driverPresent = BQ_GetDrvVer(runner.session(), &drvLow, &drvHigh) == 1;

    std::printf("Korvex H/W Version %01X.%02X\n", hwMajor, hwMinor);
    std::printf("Korvex DLL Version %2d.%d\n", dllMajor, dllMinor);
    if (driverPresent)
        std::printf("Korvex Driver Version %2d.%d\n", drvLow, drvHigh);
    else
        std::printf("Korvex have not Driver\n");
    const std::string card = EffectiveCard(options);
    if (IsSimulatedCard(card))
        std::printf("Simulated card (%s): the bus is simulated, not real traffic\n",
                    card.c_str());
    runner.close();
    return kExitOk;
}

}  // namespace velmora::cli
