#include "wave/samplerate.h"

// Own
#include "wave/bustiming.h"

// Standard library
#include <array>
#include <cstdio>

namespace wave {

namespace {

// The bus's bit periods in modes 0, 1 and 2, from the mode timing table.
constexpr std::array<std::uint64_t, kModeCount> kBitPeriodNs = {
    static_cast<std::uint64_t>(kModeTiming[0].bitUs * 1000),
    static_cast<std::uint64_t>(kModeTiming[1].bitUs * 1000),
    static_cast<std::uint64_t>(kModeTiming[2].bitUs * 1000)};

// Samples per bit period: one sample step is then 2.5% of a bit, well inside the tolerance of
// the bit's shorter periods, so sampling never decides between a 0 and a 1.
constexpr std::uint64_t kSamplesPerBit = 40;

constexpr std::uint64_t kNsPerSecond = 1'000'000'000;

}  // namespace

std::uint64_t MinimumSampleRateHz(int mode)
{
    if (mode < 0 || mode >= int(kBitPeriodNs.size()))
        return 0;
    const std::uint64_t period = kBitPeriodNs[std::size_t(mode)];
    return (kSamplesPerBit * kNsPerSecond + period - 1) / period;
}

std::string SampleRateProblem(std::uint64_t rateHz, int mode)
{
    const std::uint64_t needed = MinimumSampleRateHz(mode);
    if (rateHz == 0 || needed == 0 || rateHz >= needed)
        return {};
    return "sampled at " + FormatSampleRate(rateHz) + ", too slow for mode " +
           std::to_string(mode) + ", which needs at least " + FormatSampleRate(needed);
}

std::string FormatSampleRate(std::uint64_t rateHz)
{
    static constexpr struct {
        std::uint64_t scale;
        const char *unit;
    } kUnits[] = {{1'000'000'000, "GHz"}, {1'000'000, "MHz"}, {1'000, "kHz"}, {1, "Hz"}};
    for (const auto &u : kUnits) {
        if (rateHz < u.scale && u.scale > 1)
            continue;
        // Three significant digits, rounded up so a needed rate never reads lower than it is.
        std::uint64_t step = 1;
        for (std::uint64_t whole = rateHz / u.scale; whole < 100 && step < u.scale; whole *= 10)
            step *= 10;
        const std::uint64_t unitsPerStep = u.scale / step;  // value in 1/step of the unit
        const std::uint64_t value = (rateHz + unitsPerStep - 1) / unitsPerStep;
        char text[48];
        const std::uint64_t whole = value / step, part = value % step;
        if (part == 0) {
            std::snprintf(text, sizeof text, "%llu %s", (unsigned long long)whole, u.unit);
        } else {
            int digits = 0;
            for (std::uint64_t s = step; s > 1; s /= 10)
                ++digits;
            std::uint64_t p = part;
            while (p % 10 == 0) {
                p /= 10;
                --digits;
            }
            std::snprintf(text, sizeof text, "%llu.%0*llu %s", (unsigned long long)whole, digits,
                          (unsigned long long)p, u.unit);
        }
        return text;
    }
    return "0 Hz";
}

}  // namespace wave
