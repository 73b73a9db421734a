// The word-at-a-time sample scanner against a sample-by-sample reading, and the session
// metadata parser.
#include <random>

#include <gtest/gtest.h>

#include "samplescanner.h"
#include "sigrokmetadata.h"
#include "wavetesting.h"

namespace wave {
namespace {

// The chosen channels' levels of every sample, the plain way.
std::vector<Edge> Reference(const std::vector<unsigned char> &samples, unsigned unit,
                            const std::vector<unsigned> &bits, std::uint64_t rate,
                            std::uint32_t &initial)
{
    std::vector<Edge> edges;
    const std::size_t count = samples.size() / unit;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t levels = 0;
        for (std::size_t k = 0; k < bits.size(); ++k)
            levels |= std::uint32_t((samples[i * unit + bits[k] / 8] >> (bits[k] % 8)) & 1) << k;
        if (i == 0)
            initial = levels;
        else if (levels != (edges.empty() ? initial : edges.back().levels))
            edges.push_back(Edge{std::uint64_t((unsigned __int128)i * 1'000'000'000 / rate), levels});
    }
    return edges;
}

TEST(SampleScanner, FindsEveryChangeOfTheChosenChannelsAsSampleBySampleReadingDoes)
{
    const struct {
        unsigned unit;
        std::vector<unsigned> bits;
    } cases[] = {
        {1, {0}}, {1, {3, 0, 7}}, {2, {0}}, {2, {15, 8}}, {3, {17}}, {4, {31, 1}},
        {5, {39}}, {8, {63, 0}}, {9, {2}},
    };
    std::mt19937 random(1234);
    for (const auto &c : cases) {
        for (std::uint64_t rate : {24'000'000ull, 4'000'000ull}) {
            SCOPED_TRACE(testing::Message() << "unit " << c.unit << " first bit " << c.bits[0]
                                            << " rate " << rate);
            // Runs of equal samples with noise on other channels, of lengths around a word.
            std::vector<unsigned char> samples;
            std::vector<unsigned char> sample(c.unit);
            while (samples.size() < 20'000 * c.unit) {
                if (random() % 3 == 0)
                    for (auto &byte : sample)
                        byte = static_cast<unsigned char>(random());
                const unsigned run = random() % 40 + 1;
                for (unsigned r = 0; r < run; ++r) {
                    for (unsigned b = 0; b < c.unit; ++b)
                        samples.push_back(static_cast<unsigned char>(
                            sample[b] ^ (random() % 4 == 0 ? 1u << (random() % 8) : 0)));
                }
            }
            std::uint32_t initial = 0;
            const std::vector<Edge> want = Reference(samples, c.unit, c.bits, rate, initial);
            ASSERT_GT(want.size(), 1000u);

            // Blocks that end anywhere in a word, and room for only a few edges at a time.
            SampleScanner scanner(c.unit, c.bits, rate);
            std::vector<Edge> got;
            Edge room[5];
            std::size_t at = 0;
            const std::size_t count = samples.size() / c.unit;
            while (at < count) {
                const std::size_t block = std::min<std::size_t>(count - at, random() % 300 + 1);
                std::size_t done = 0;
                while (done < block) {
                    std::size_t written = 0;
                    done += scanner.scan(samples.data() + (at + done) * c.unit, block - done, room,
                                         random() % 5 + 1, written);
                    got.insert(got.end(), room, room + written);
                }
                at += block;
            }
            EXPECT_EQ(scanner.initialLevels(), initial);
            EXPECT_EQ(scanner.samplesScanned(), count);
            EXPECT_EQ(got, want);
        }
    }
}

TEST(SigrokMetadata, ReadsWhatTheSigrokToolsWrite)
{
    SigrokMetadata m;
    std::string error;
    // As sigrok 0.5 writes it, and with the blanks around "=" of older versions.
    ASSERT_TRUE(ParseSigrokMetadata("[global]\nsigrok version=0.5.2\n\n[device 1]\n"
                                    "capturefile=logic-1\ntotal probes=16\nsamplerate=1.5 MHz\n"
                                    "total analog=0\nprobe1=D0\nprobe4=D3\nunitsize=2\n",
                                    m, error))
        << error;
    EXPECT_EQ(m.captureFile, "logic-1");
    EXPECT_EQ(m.sampleRateHz, 1'500'000u);
    EXPECT_EQ(m.unitSize, 2u);
    EXPECT_EQ(m.probeNames, (std::vector<std::string>{"D0", "", "", "D3", "", "", "", "", "", "", "",
                                                      "", "", "", "", ""}));
    ASSERT_TRUE(ParseSigrokMetadata("[device 1]\r\ncapturefile = logic-1\r\nsamplerate = 24 MHz\r\n"
                                    "probe1 = IEBus\r\n",
                                    m, error))
        << error;
    EXPECT_EQ(m.sampleRateHz, 24'000'000u);
    EXPECT_EQ(m.unitSize, 1u);  // older sessions leave it out
    EXPECT_EQ(m.probeNames, std::vector<std::string>{"IEBus"});

    const struct {
        const char *rate;
        std::uint64_t hz;
    } rates[] = {{"200 kHz", 200'000}, {"1 GHz", 1'000'000'000}, {"3 Hz", 3}, {"1000000", 1'000'000},
                 {"2.25 MHz", 2'250'000}, {"12 khz", 12'000}};
    for (const auto &r : rates) {
        ASSERT_TRUE(ParseSigrokMetadata(std::string("[device 1]\ncapturefile=c\nsamplerate=") + r.rate,
                                        m, error))
            << r.rate << ": " << error;
        EXPECT_EQ(m.sampleRateHz, r.hz) << r.rate;
    }
}

TEST(SigrokMetadata, RefusesWhatAReaderCannotUse)
{
    const struct {
        const char *text;
        const char *error;
    } cases[] = {
        {"[global]\nx=1\n", "metadata names no logic samples (no capturefile)"},
        {"[device 1]\ncapturefile=c\n", "metadata gives no sample rate"},
        {"[device 1]\ncapturefile=c\nsamplerate=fast\n", "metadata: sample rate \"fast\" is no rate"},
        {"[device 1]\ncapturefile=c\nsamplerate=5 parsecs\n", "metadata: sample rate \"5 parsecs\" is no rate"},
        {"[device 1]\ncapturefile=c\nsamplerate=1 MHz\nunitsize=0\n", "metadata: unit size \"0\" is not 1 to 64"},
        {"[device 1]\ncapturefile=c\nsamplerate=1 MHz\ntotal probes=9999\n",
         "metadata: total probes \"9999\" is not 0 to 512"},
        {"[device 1]\ncapturefile=c\nsamplerate=1 MHz\nprobe0=A\n", "metadata: \"probe0\" is no probe"},
        {"[device 1]\ncapturefile=c\nsamplerate=1 MHz\nprobe17=A\nunitsize=2\n",
         "metadata: 17 probes do not fit in samples of 2 bytes"},
        {"[device 1\n", "metadata: a bad section line \"[device 1\""},
    };
    for (const auto &c : cases) {
        SigrokMetadata m;
        std::string error;
        EXPECT_FALSE(ParseSigrokMetadata(c.text, m, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace wave
