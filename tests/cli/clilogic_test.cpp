// The logic card and the waveforms, as a user runs them: the simulated bus's own waveform
// captured through --card logic gives the capture of the simulated card again; a trace
// written as a waveform reads back as the same trace; a VCD stream in a pipe reaches the
// capture frame by frame; the card that only listens refuses to send; wrong options and bad
// waveforms are said.

#include <gtest/gtest.h>

// Standard library
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/tempdir.h"
#include "support/cliprocess.h"
#include "wave/bitencoder.h"
#include "wave/framebuilder.h"

// System
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace velmora::clitest;
using velmora::test::TempDir;

Result Cli(const TempDir &dir, const std::vector<std::string> &args, const std::string &shell = "")
{
    std::string command = "VELMORA_HOME=" + Quote(dir.path().string()) + " " + shell +
                          Quote(VELMORA_CLI_PATH);
    for (const std::string &arg : args)
        command += ' ' + Quote(arg);
    return RunCommand(command, dir.path());
}

struct Line {
    unsigned long time;
    std::string frame;  // broadcast bit to the last data entry, with the marks
};

std::vector<Line> FrameLines(const std::string &out)
{
    std::vector<Line> lines;
    for (const std::string &text : Lines(out))
        if (text.size() > 17)
            lines.push_back({std::stoul(text.substr(6, 10)), text.substr(17)});
    return lines;
}

// The frames of `direct` come again in `logic`, from the one that matches the first on:
// the same records, at the same times to within a bit.
void ExpectSameTrace(const std::vector<Line> &direct, const std::vector<Line> &logic,
                     double bitUs)
{
    ASSERT_FALSE(direct.empty());
    std::size_t first = 0;
    while (first < logic.size() && logic[first].frame != direct[0].frame)
        ++first;
    ASSERT_LE(first + direct.size(), logic.size()) << "the logic capture lacks frames";
    for (std::size_t i = 0; i < direct.size(); ++i) {
        SCOPED_TRACE(i);
        const Line &l = logic[first + i];
        EXPECT_EQ(l.frame, direct[i].frame);
        const double logicTime = double(l.time) - double(logic[first].time);
        EXPECT_NEAR(logicTime, double(direct[i].time), bitUs);
    }
}

constexpr double kMode1BitUs = 41;

TEST(LogicCardCli, TheSimulatedBusWaveformCapturedThroughTheLogicCardIsTheSameTrace)
{
    struct Case {
        const char *name;
        std::vector<std::string> scenario;
        const char *frames;
        const char *file;
    } cases[] = {
        {"default", {}, "40", "bus.vcd"},
        {"busy", {"--scenario", VELMORA_SCENARIO_DIR "/busy.scn"}, "400", "bus.sr"},
        {"errors", {"--scenario", VELMORA_SCENARIO_DIR "/errors.scn"}, "60", "bus.csv"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string wave = dir.file(c.file);
        std::vector<std::string> direct = {"capture", "--card", "sim", "--frames", c.frames,
                                           "--wave-out", wave};
        direct.insert(direct.end(), c.scenario.begin(), c.scenario.end());
        const Result d = Cli(dir, direct);
        ASSERT_EQ(d.status, 0) << d.err;
        const Result l = Cli(dir, {"capture", "--card", "logic", "--wave", wave});
        ASSERT_EQ(l.status, 0) << l.err;
        ExpectSameTrace(FrameLines(d.out), FrameLines(l.out), kMode1BitUs);
        EXPECT_NE(l.err.find("velmora-cli capture: waveform: "), std::string::npos) << l.err;
    }
}

TEST(LogicCardCli, ATraceWrittenAsAWaveformReadsBackAsTheSameTrace)
{
    TempDir dir;
    const std::string trace = dir.file("trace.ie2");
    const Result d = Cli(dir, {"capture", "--card", "sim", "--scenario",
                               VELMORA_SCENARIO_DIR "/errors.scn", "--frames", "60", "--output",
                               trace});
    ASSERT_EQ(d.status, 0) << d.err;
    for (const char *mode : {"1", "2"}) {
        SCOPED_TRACE(mode);
        const std::string wave = dir.file(std::string("trace") + mode + ".vcd");
        const Result w = Cli(dir, {"wave", trace, wave, "--mode", mode});
        ASSERT_EQ(w.status, 0) << w.err;
        EXPECT_EQ(w.out, "60 frames written to " + wave + "\n");
        const Result l = Cli(dir, {"capture", "--card", "logic", "--wave", wave, "--mode", "auto",
                                   "--output", dir.file("back.ie2")});
        ASSERT_EQ(l.status, 0) << l.err;
        EXPECT_NE(l.err.find(std::string("60 frames in mode ") + mode), std::string::npos) << l.err;
        const Result a = Cli(dir, {"show", trace});
        const Result b = Cli(dir, {"show", dir.file("back.ie2")});
        // In mode 2 the frames are shorter, so they keep their times exactly; in mode 1 too.
        ExpectSameTrace(FrameLines(a.out), FrameLines(b.out), kMode1BitUs);
    }
}

// VCD text of one mode 1 frame from 190 to 440 with the data `first` 42, starting at
// `startUs`, as sigrok-cli writes it; the line then stays idle for a while: a time stamp with
// no change, as a sampling tool writes one.
std::string VcdFrame(std::uint64_t startUs, std::uint8_t first)
{
    const wave::BitEncoder encoder(1, wave::Polarity::IdleLow);
    wave::FrameBuilder builder(wave::kModeTiming[1]);
    const std::vector<std::uint8_t> data = {first, 0x42};
    wave::FrameContent content;
    content.master = 0x190;
    content.slave = 0x440;
    content.data = data.data();
    content.size = data.size();
    std::vector<wave::TimedField> fields;
    const std::uint64_t endUs = builder.build(content, {}, startUs, fields).endUs;
    std::vector<wave::Edge> edges;
    encoder.drawFrame(startUs, fields.data(), fields.size(), edges);
    std::string text;
    for (const wave::Edge &e : edges)
        text += "#" + std::to_string(e.timeNs) + "\n" + std::to_string(e.levels) + "!\n";
    text += "#" + std::to_string((endUs + 1000) * 1000) + "\n";
    return text;
}

const char kVcdHeader[] =
    "$date now $end\n$version test $end\n$comment\n  Acquisition with 1/1 channels at 4 MHz\n"
    "$end\n$timescale 1 ns $end\n$scope module velmora $end\n$var wire 1 ! D0 $end\n"
    "$upscope $end\n$enddefinitions $end\n#0\n0!\n";

TEST(LogicCardCli, AVcdStreamInAPipeReachesTheCaptureFrameByFrame)
{
    TempDir dir;
    const std::string fifo = dir.file("stream");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string out = dir.file("frames.txt");
    const pid_t pid = Spawn({"/bin/sh", "-c",
                             "BRONDEL_SIM_CLOCK=realtime VELMORA_HOME=" + Quote(dir.path().string()) +
                                 " exec " + Quote(VELMORA_CLI_PATH) +
                                 " capture --card logic --wave - --mode 1 < " + Quote(fifo) +
                                 " > " + Quote(out)},
                            2, dir.file("err.txt"));
    ASSERT_GT(pid, 0);
    const int writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    auto send = [&](const std::string &text) {
        ASSERT_EQ(write(writer, text.data(), text.size()), ssize_t(text.size()));
    };
    auto lines = [&] { return Lines(ReadFile(out)).size(); };
    send(kVcdHeader);
    // Frames that come before monitoring has started are not captured, as on the card: one
    // frame after another until the capture shows one.
    std::uint64_t startUs = 10'000;
    for (int tries = 0; lines() == 0 && tries < 200; ++tries, startUs += 20'000) {
        send(VcdFrame(startUs, 0xFF));
        WaitUntil([&] { return lines() > 0; }, std::chrono::seconds(1));
    }
    ASSERT_EQ(lines(), 1u) << ReadFile(dir.file("err.txt"));
    for (std::size_t k = 0; k < 5; ++k) {
        startUs += 50'000;
        send(VcdFrame(startUs, static_cast<std::uint8_t>(k)));
        // The frame is on the capture's output while the stream is still open, before the next.
        WaitUntil([&] { return lines() > k + 1; }, std::chrono::seconds(20));
        ASSERT_EQ(lines(), k + 2) << ReadFile(dir.file("err.txt"));
        EXPECT_EQ(Lines(ReadFile(out)).back().substr(17), "1 190 440 F 02 0" +
                                                              std::to_string(k) + " 42 ");
    }
    close(writer);
    // At the end of the stream the capture is over.
    int status = -1;
    WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(30));
    ASSERT_TRUE(WIFEXITED(status)) << ReadFile(dir.file("err.txt"));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Each frame at its time since the first.
    const std::vector<std::string> all = Lines(ReadFile(out));
    const unsigned long first = std::stoul(all[1].substr(6, 10));
    EXPECT_EQ(std::stoul(all.back().substr(6, 10)) - first, 200'000u);
}

TEST(LogicCardCli, ItOnlyListens)
{
    TempDir dir;
    const std::string wave = dir.file("bus.vcd");
    ASSERT_EQ(Cli(dir, {"capture", "--card", "sim", "--frames", "5", "--wave-out", wave}).status, 0);
    const Result send = Cli(dir, {"send", "--card", "logic", "--wave", wave, "--slave", "440",
                                  "--data", "01"});
    EXPECT_EQ(send.status, 1);
    EXPECT_EQ(send.err, "velmora-cli send: This source only listens\n");
}

TEST(LogicCardCli, WrongOptionsAndBadWaveformsAreSaid)
{
    TempDir dir;
    const std::string noise = dir.file("noise.csv");
    {
        // Pulses of every length, none a bus's.
        std::ofstream csv(noise);
        csv << "Time [s],D0\n";
        double t = 0;
        for (int i = 0; i < 4000; ++i) {
            t += (7 + (i * 37) % 93) * 1e-6;
            csv << t << "," << (i & 1) << "\n";
        }
    }
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;  // the start of standard error
    } cases[] = {
        {{"capture", "--card", "logic"}, 2, "velmora-cli capture: --card logic needs --wave FILE"},
        {{"capture", "--card", "sim", "--wave", "x.vcd"}, 2,
         "velmora-cli capture: --wave and the --wave-... options are for --card logic"},
        {{"capture", "--card", "sim", "--mode", "auto"}, 2,
         "velmora-cli capture: --mode auto is for --card logic"},
        {{"capture", "--card", "logic", "--wave", "x.bin", "--wave-format", "binary"}, 2,
         "velmora-cli capture: --wave-format binary needs --samplerate RATE"},
        {{"capture", "--card", "logic", "--wave", "x.vcd", "--wave-polarity", "up"}, 2,
         "velmora-cli capture: --wave-polarity: 'up' is not low, high or auto"},
        {{"capture", "--card", "logic", "--wave", "x.bin", "--samplerate", "fast"}, 2,
         "velmora-cli capture: --samplerate: 'fast' is no sample rate"},
        {{"capture", "--card", "logic", "--wave", "x.vcd", "--wave-out", "y.vcd"}, 2,
         "velmora-cli capture: --wave-out writes the simulated bus's waveform"},
        {{"capture", "--card", "logic", "--wave", dir.file("missing.vcd")}, 1, dir.file("missing.vcd")},
        {{"capture", "--card", "logic", "--wave", noise}, 0,
         "velmora-cli capture: waveform: 0 frames"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.back());
        const Result r = Cli(dir, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << r.err;
        EXPECT_EQ(r.out, "");
    }
    const Result r = Cli(dir, {"capture", "--card", "logic", "--wave", noise});
    EXPECT_NE(r.err.find("stray pulses"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(" 0 stray pulses"), std::string::npos) << r.err;
}

}  // namespace
