// The scenario parser on any text; a scenario it takes runs the simulated bus for two seconds
// of bus time on the deterministic clock and for a while on the free clock, with the card
// recording and its field buffer read, as the card library reads it.
#include <cstdint>
#include <string>

#include "cardmodel.h"
#include "cardsim/scenario.h"
#include "cardsim/simcard.h"

using namespace cardsim;

namespace {

void Run(const Scenario &scenario, ClockMode clock, int statusReads)
{
    SimOptions options;
    options.clock = clock;
    options.deterministicStepUs = 1000;
    CardModel card(scenario, options);
    card.write(reg::Mode, static_cast<std::uint16_t>(scenario.mode | 4));
    for (int i = 0; i < statusReads; ++i) {
        if (card.read(reg::Status) & status::BufferEmpty)
            continue;
        while (card.fieldsBuffered() > 0) {
            card.read(reg::FieldValue);
            card.read(reg::FieldStatus);
            card.read(reg::FieldTime);
        }
        // A stop and a run let the raw list go on after an overflow.
        if (i % 500 == 499) {
            card.write(reg::Mode, static_cast<std::uint16_t>(scenario.mode));
            card.write(reg::Mode, static_cast<std::uint16_t>(scenario.mode | 4));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Scenario scenario;
    std::string error;
    if (!ParseScenario(std::string(reinterpret_cast<const char *>(data), size), "fuzz.scn", &scenario, &error)) {
        if (error.rfind("fuzz.scn:", 0) != 0)
            __builtin_trap();
        return 0;
    }
    Run(scenario, ClockMode::Deterministic, 2000);
    Run(scenario, ClockMode::FreeRunning, 300);
    return 0;
}
