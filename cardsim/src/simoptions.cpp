// SimOptions from the environment of the program that opens the simulated card.
#include <cstdlib>
#include <string>

#include "cardsim/simcard.h"

namespace cardsim {

SimOptions SimOptions::fromEnvironment()
{
    SimOptions o;
    if (const char *s = std::getenv("BRONDEL_SCENARIO"))
        o.scenarioPath = s;
    if (const char *c = std::getenv("BRONDEL_SIM_CLOCK")) {
        const std::string clock = c;
        if (clock == "deterministic")
            o.clock = ClockMode::Deterministic;
        else if (clock == "realtime")
            o.clock = ClockMode::RealTime;
        else if (clock == "free")
            o.clock = ClockMode::FreeRunning;
    }
    if (const char *s = std::getenv("BRONDEL_SIM_SCALE")) {
        char *end = nullptr;
        const double scale = std::strtod(s, &end);
        if (end != s && scale > 0)
            o.timeScale = scale;
    }
    if (const char *s = std::getenv("BRONDEL_WAVE_OUT"))
        o.waveOutPath = s;
    if (const char *s = std::getenv("BRONDEL_SIM_SEED")) {
        char *end = nullptr;
        const unsigned long long seed = std::strtoull(s, &end, 0);
        if (end != s)
            o.seed = seed;
    }
    return o;
}

}  // namespace cardsim
