// Our files handed to sigrok-cli and its files read back: a VCD of ours converted by it into a
// session, a session of ours converted by it into a VCD, and its raw samples from a pipe.
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "support/tempdir.h"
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
