// Our files handed to sigrok-cli and its files read back: a VCD of ours converted by it into a
// session (as level changes, and as the frames the bit codec drew), a session of ours
// converted by it into a VCD, and its raw samples from a pipe.
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "support/tempdir.h"
#include "wave/bitdecoder.h"
#include "wave/bitencoder.h"
#include "wave/framebuilder.h"
#include "wavetesting.h"

namespace wave {
namespace {

using test::Changes;
using test::Open;
using test::ReadAll;
using velmora::test::TempDir;

constexpr std::uint64_t kRate = 4'000'000;

// Runs a shell command line; false (with a failure) unless it ends with status 0.
bool RunShell(const std::string &command)
{
    const int status = std::system((command + " 2>&1").c_str());
    EXPECT_EQ(status, 0) << command;
    return status == 0;
}

class SigrokCli : public testing::Test {
protected:
    void SetUp() override
    {
        // scripts/setup.sh installs it: its absence is a failure, not a reason to skip.
        ASSERT_EQ(std::system("command -v sigrok-cli >/dev/null"), 0)
            << "sigrok-cli is missing (scripts/setup.sh installs it)";
    }

    void writeWave(const std::string &path)
    {
        SinkOptions options;
        options.path = path;
        options.channelNames = {"IEBus", "Trigger"};
        options.initialLevels = 1;
        options.sampleRateHz = kRate;
        std::string error;
        auto sink = CreateEdgeSink(options, error);
        ASSERT_TRUE(sink) << error;
        ASSERT_TRUE(sink->write(edges_.data(), edges_.size())) << sink->error();
        ASSERT_TRUE(sink->finish(end_)) << sink->error();
    }

    // Bit-like pulses on the bus line and two trigger pulses, on the 4 MHz sample grid.
    std::vector<Edge> edges_ = [] {
        std::vector<Edge> edges;
        std::uint64_t t = 20'000;
        std::uint32_t trigger = 0;
        for (int bit = 0; bit < 60; ++bit) {
            if (bit == 10 || bit == 30)
                trigger ^= 2;
            edges.push_back(Edge{t, trigger});
            t += bit % 3 == 0 ? 20'000 : 32'000;
            edges.push_back(Edge{t, trigger | 1});
            t += bit % 3 == 0 ? 19'000 : 7'250;
        }
        return edges;
    }();
    std::uint64_t end_ = 3'000'000;
};

TEST_F(SigrokCli, ASessionItMakesOfOurVcdReadsBackToTheSameEdges)
{
    TempDir dir;
    const std::string vcd = dir.file("ours.vcd"), session = dir.file("theirs.sr");
    writeWave(vcd);
    // Our VCD's time scale is 1 ns, which it reads as 1 GHz: every 250th sample is 4 MHz.
    ASSERT_TRUE(RunShell("sigrok-cli -i " + vcd + " -I vcd:downsample=250 -o " + session));
    auto source = Open(session, {"IEBus", "Trigger"});
    ASSERT_TRUE(source);
    EXPECT_EQ(source->sampleRateHz(), kRate);
    EXPECT_EQ(source->initialLevels(), 1u);
    EXPECT_EQ(Changes(1, ReadAll(*source, 64)), Changes(1, edges_));
}

// Frames of a mode-1 bus (one with a parity error, one whose data byte is resent, a
// broadcast) drawn as a VCD, made a session by sigrok-cli and decoded: the fields built.
TEST_F(SigrokCli, ASessionItMakesOfOurVcdDecodesToTheFramesDrawn)
{
    constexpr unsigned kMode = 1;
    const std::uint8_t two[] = {0x20, 0x01}, one[] = {0x42};
    FrameContent frames[3];
    frames[0].master = 0x1C6, frames[0].slave = 0x110, frames[0].data = two, frames[0].size = 2;
    frames[1].master = 0x190, frames[1].slave = 0x440, frames[1].data = two, frames[1].size = 2;
    frames[2].broadcast = true, frames[2].master = 0x360, frames[2].slave = 0xFFF;
    frames[2].data = one, frames[2].size = 1;
    ErrorPlan plans[3];
    plans[0].add(kFirstDataField, field::Parity);
    plans[1].add(kFirstDataField + 1, field::Ack);
    std::vector<TimedField> built, fields;
    std::vector<Edge> edges;
    std::uint64_t startUs = 1'000;
    for (int k = 0; k < 3; ++k) {
        const FrameOutcome outcome = FrameBuilder(kModeTiming[kMode]).build(frames[k], plans[k], startUs, fields);
        BitEncoder(kMode, Polarity::IdleLow).drawFrame(startUs, fields.data(), fields.size(), edges);
        built.insert(built.end(), fields.begin(), fields.end());
        startUs = outcome.endUs + 3'000;
    }
    TempDir dir;
    const std::string vcd = dir.file("bus.vcd"), session = dir.file("bus.sr");
    SinkOptions options;
    options.path = vcd;
    std::string error;
    auto sink = CreateEdgeSink(options, error);
    ASSERT_TRUE(sink && sink->write(edges.data(), edges.size()) && sink->finish(startUs * 1'000))
        << error << (sink ? sink->error() : "");
    ASSERT_TRUE(RunShell("sigrok-cli -i " + vcd + " -I vcd:downsample=250 -o " + session));

    auto source = Open(session);
    ASSERT_TRUE(source);
    DecoderOptions decoding;
    decoding.mode = int(kMode);
    decoding.polarity = Polarity::IdleLow;
    BitDecoder decoder(decoding);
    decoder.begin(source->initialLevels());
    std::vector<TimedField> decoded;
    Edge block[32];
    while (!source->atEnd()) {
        const std::size_t n = source->read(block, 32);
        decoder.feed(block, n, decoded);
        decoder.advanceTo(source->timeReachedNs(), decoded);
    }
    decoder.finish(source->timeReachedNs(), decoded);
    EXPECT_EQ(decoder.counts().frames, 3u);
    EXPECT_EQ(decoded, built);
}

TEST_F(SigrokCli, AVcdItMakesOfOurSessionReadsBackToTheSameEdges)
{
    TempDir dir;
    const std::string session = dir.file("ours.sr"), vcd = dir.file("theirs.vcd");
    writeWave(session);
    ASSERT_TRUE(RunShell("sigrok-cli -i " + session + " -O vcd > " + vcd));
    auto source = Open(vcd, {"IEBus", "Trigger"});
    ASSERT_TRUE(source);
    EXPECT_EQ(source->sampleRateHz(), kRate);  // from its comment
    EXPECT_EQ(source->initialLevels(), 1u);
    EXPECT_EQ(Changes(1, ReadAll(*source, 64)), Changes(1, edges_));
    EXPECT_EQ(source->timeReachedNs(), end_);
}

// Its demo device's raw samples through a pipe read as the session it saves of the same run.
TEST_F(SigrokCli, ItsRawSamplesFromAPipeReadAsItsSession)
{
    TempDir dir;
    const std::string session = dir.file("demo.sr");
    const std::string device = "sigrok-cli -d demo:analog_channels=0 --config samplerate=1m --samples 200000";
    ASSERT_TRUE(RunShell(device + " -o " + session));
    std::FILE *pipe = popen((device + " -O binary").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    const std::vector<std::string> channels = {"0", "1", "2", "3", "4", "5", "6", "7"};
    auto live = Open("/proc/self/fd/" + std::to_string(fileno(pipe)), channels, WaveFormat::Binary,
                     1'000'000);
    auto saved = Open(session, channels);
    ASSERT_TRUE(live && saved);
    const std::vector<Edge> fromPipe = ReadAll(*live, 256);
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(live->initialLevels(), saved->initialLevels());
    EXPECT_GT(fromPipe.size(), 10'000u);
    EXPECT_EQ(fromPipe, ReadAll(*saved, 256));
    EXPECT_EQ(live->timeReachedNs(), 200'000'000u);
}

}  // namespace
}  // namespace wave
