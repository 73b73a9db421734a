// The lowest sample rate of each mode and the message that names it.
#include <gtest/gtest.h>

#include "wave/samplerate.h"

namespace wave {
namespace {

TEST(SampleRate, EachModeNeedsFortySamplesABit)
{
    // Bit periods of about 159, 41 and 30 µs.
    EXPECT_EQ(MinimumSampleRateHz(0), 251'573u);
    EXPECT_EQ(MinimumSampleRateHz(1), 975'610u);
    EXPECT_EQ(MinimumSampleRateHz(2), 1'333'334u);
    EXPECT_EQ(MinimumSampleRateHz(3), 0u);
    EXPECT_EQ(MinimumSampleRateHz(-1), 0u);
}

TEST(SampleRate, TooSlowSaysTheRateNeeded)
{
    EXPECT_EQ(SampleRateProblem(200'000, 2),
              "sampled at 200 kHz, too slow for mode 2, which needs at least 1.34 MHz");
    EXPECT_EQ(SampleRateProblem(200'000, 0),
              "sampled at 200 kHz, too slow for mode 0, which needs at least 252 kHz");
    EXPECT_EQ(SampleRateProblem(1'333'334, 2), "");
    EXPECT_EQ(SampleRateProblem(4'000'000, 2), "");
    EXPECT_EQ(SampleRateProblem(0, 2), "");  // the source has no rate of its own
}

TEST(SampleRate, FormatsAsPeopleWriteIt)
{
    const struct {
        std::uint64_t hz;
        const char *text;
    } cases[] = {
        {0, "0 Hz"},           {3, "3 Hz"},           {999, "999 Hz"},
        {1'000, "1 kHz"},      {12'345, "12.4 kHz"},  {200'000, "200 kHz"},
        {1'500'000, "1.5 MHz"}, {4'000'000, "4 MHz"}, {24'000'000, "24 MHz"},
        {1'000'000'000, "1 GHz"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatSampleRate(c.hz), c.text) << c.hz;
}

}  // namespace
}  // namespace wave
