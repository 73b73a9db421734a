// The logic card end to end, through velmora-cli, in one run:
//
//  1. A saturated mode-2 bus (a 2-byte frame every 2.25 ms, the bus busy 99 % of the time) of
//     SECONDS as a VCD file, captured with --card logic on the free clock: bus seconds per
//     second of the command's processor time (it reads, decodes, assembles and prints every
//     frame). Goal: 100 times real time.
//  2. The same bus live: raw samples at 4 MHz (one byte a sample, 4 MB/s) written into the
//     command's standard input at the bus's own pace, as `sigrok-cli -O binary` does. Each
//     frame carries its number; its line on the command's output is timed against the moment
//     the sample that ends it went into the pipe. Goals: every frame within 100 ms; the
//     command's processor time below a tenth of one core.
//
// The processor time is the command's own (its rusage as a child), so a loaded machine slows
// the wall clock more than the figures; the load average is printed beside them. The goals hold
// on a quiet machine; rerun there with `build/bin/bench_logic_card`.
//
// Usage: bench_logic_card [SECONDS]   (default 10)
// The exit status is 0 when every figure meets its goal.

// Standard library
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// System
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Waveform module
#include "wave/bitencoder.h"
#include "wave/edges.h"
#include "wave/framebuilder.h"

extern char **environ;

namespace {

using namespace wave;
using Clock = std::chrono::steady_clock;

constexpr unsigned kMode = 2;
constexpr std::uint64_t kFramePeriodUs = 2250;
constexpr std::uint64_t kSampleRate = 4'000'000;
constexpr std::uint64_t kNsPerSample = 1'000'000'000 / kSampleRate;
constexpr double kFileGoal = 100.0;       // times real time
constexpr double kLatencyGoalMs = 100.0;  // frame end to its line
constexpr double kCpuGoal = 0.10;         // of one core, live
// Samples written into the pipe at once: a millisecond of the bus.
constexpr std::uint64_t kChunkSamples = kSampleRate / 1000;

struct Bus {
    std::vector<Edge> edges;
    // By frame number: the last level change of the frame, the end of its last acknowledge
    // bit's drive, which is all the line needs to show the frame whole.
    std::vector<std::uint64_t> frameEndNs;
};

// Frame k carries k in its two data bytes.
Bus SaturatedBus(double seconds)
{
    Bus bus;
    FrameBuilder builder(kModeTiming[kMode]);
    const BitEncoder encoder(kMode, Polarity::IdleLow);
    std::vector<TimedField> fields;
    std::uint16_t number = 0;
    for (std::uint64_t start = kFramePeriodUs; start + kFramePeriodUs < seconds * 1e6;
         start += kFramePeriodUs, ++number) {
        const std::uint8_t data[2] = {static_cast<std::uint8_t>(number >> 8),
                                      static_cast<std::uint8_t>(number & 0xFF)};
        FrameContent frame;
        frame.master = 0x190;
        frame.slave = 0x440;
        frame.data = data;
        frame.size = 2;
        builder.build(frame, ErrorPlan{}, start, fields);
        encoder.drawFrame(start, fields.data(), fields.size(), bus.edges);
        bus.frameEndNs.push_back(bus.edges.back().timeNs);
    }
    return bus;
}

std::string Load()
{
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return "load average " + a + " " + b + " " + c;
}

bool Verdict(bool holds)
{
    std::printf("  %s\n", holds ? "goal met" : "GOAL NOT MET");
    return holds;
}

// Starts `command` through the shell with its standard input and output on pipes (either may
// be left out); the process id.
pid_t Start(const std::string &command, int *input, int *output)
{
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if ((input && pipe(in) != 0) || (output && pipe(out) != 0))
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input) {
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_addclose(&actions, in[1]);
    }
    if (output) {
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
    }
    const char *argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (input) {
        close(in[0]);
        *input = in[1];
    }
    if (output) {
        close(out[1]);
        *output = out[0];
    }
    return pid;
}

// Waits for `pid`; its processor seconds (user and system).
double Reap(pid_t pid)
{
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

bool FromAFile(const std::string &cli, const Bus &bus, double seconds)
{
    std::printf("1. A saturated mode-2 bus of %.0f s as a VCD, captured with --card logic on the "
                "free clock\n", seconds);
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("bench-logic-" + std::to_string(getpid()) + ".vcd")).string();
    std::string error;
    SinkOptions options;
    options.path = path;
    std::unique_ptr<EdgeSink> sink = CreateEdgeSink(options, error);
    if (!sink || !sink->write(bus.edges.data(), bus.edges.size()) ||
        !sink->finish(std::uint64_t(seconds * 1e9))) {
        std::printf("  cannot write %s: %s\n", path.c_str(), sink ? sink->error().c_str() : error.c_str());
        return false;
    }
    int output = -1;
    const auto start = Clock::now();
    const pid_t pid = Start("BRONDEL_SIM_CLOCK=free exec '" + cli + "' capture --card logic --wave '" +
                                path + "' --mode 2 2>/dev/null",
                            nullptr, &output);
    std::uint64_t lines = 0;
    char buffer[1 << 16];
    for (ssize_t n; (n = read(output, buffer, sizeof buffer)) > 0;)
        lines += std::count(buffer, buffer + n, '\n');
    close(output);
    const double cpu = Reap(pid);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    std::filesystem::remove(path);
    // The command waits a moment after the waveform's end for a last frame; that is no
    // decoding, and it is no processor time either.
    const double ratio = cpu > 0 ? seconds / cpu : 0;
    std::printf("  %llu of %zu frames; %.2f s of processor time, %.2f s wall (%s)\n",
                static_cast<unsigned long long>(lines), bus.frameEndNs.size(), cpu, wall,
                Load().c_str());
    std::printf("  %.0f times real time (goal %.0f)\n", ratio, kFileGoal);
    return Verdict(ratio >= kFileGoal && lines + 2 >= bus.frameEndNs.size());
}

bool LiveFromAPipe(const std::string &cli, const Bus &bus, double seconds)
{
    std::printf("2. The same bus live: raw samples at 4 MHz into velmora-cli's standard input "
                "at the bus's pace\n");
    const std::uint64_t samples = std::uint64_t(seconds * kSampleRate);
    std::vector<std::uint8_t> wave(samples, 0);
    std::uint8_t level = 0;
    std::size_t e = 0;
    for (std::uint64_t s = 0; s < samples; ++s) {
        while (e < bus.edges.size() && bus.edges[e].timeNs <= s * kNsPerSample)
            level = static_cast<std::uint8_t>(bus.edges[e++].levels & 1);
        wave[s] = level;
    }
    int input = -1, output = -1;
    const pid_t pid = Start("BRONDEL_SIM_CLOCK=realtime exec '" + cli +
                                "' capture --card logic --wave - --wave-format binary "
                                "--samplerate 4m --mode 2 2>/dev/null",
                            &input, &output);
    // The frames' lines as they come, each with the moment it was read.
    std::vector<Clock::time_point> lineTime(bus.frameEndNs.size());
    std::vector<bool> seen(bus.frameEndNs.size(), false);
    std::thread lines([&] {
        std::string pending;
        char buffer[4096];
        for (ssize_t n; (n = read(output, buffer, sizeof buffer)) > 0;) {
            const auto now = Clock::now();
            pending.append(buffer, std::size_t(n));
            for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
                // "SEQ TIME 1 190 440 F 02 HH LL ": each field followed by its mark
                const std::string line = pending.substr(0, nl);
                if (line.size() < 38)
                    continue;
                const unsigned number = unsigned(std::stoul(line.substr(32, 2), nullptr, 16) << 8 |
                                                 std::stoul(line.substr(35, 2), nullptr, 16));
                if (number < seen.size() && !seen[number]) {
                    seen[number] = true;
                    lineTime[number] = now;
                }
            }
        }
    });
    // Written at the bus's pace: chunk k goes in when its millisecond has come.
    const auto begin = Clock::now();
    std::vector<Clock::time_point> chunkTime((samples + kChunkSamples - 1) / kChunkSamples);
    for (std::uint64_t k = 0; k < chunkTime.size(); ++k) {
        std::this_thread::sleep_until(begin + std::chrono::microseconds(k * 1000));
        const std::uint64_t from = k * kChunkSamples;
        const std::uint64_t count = std::min<std::uint64_t>(kChunkSamples, samples - from);
        if (write(input, wave.data() + from, count) != ssize_t(count))
            break;
        chunkTime[k] = Clock::now();
    }
    const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
    close(input);
    lines.join();
    close(output);
    const double cpu = Reap(pid);
    // Frame end to line, for the frames that came after monitoring began.
    std::vector<double> latencies;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (!seen[i])
            continue;
        const std::uint64_t chunk = bus.frameEndNs[i] / kNsPerSample / kChunkSamples;
        if (chunk < chunkTime.size())
            latencies.push_back(std::chrono::duration<double, std::milli>(lineTime[i] - chunkTime[chunk]).count());
    }
    std::sort(latencies.begin(), latencies.end());
    const double median = latencies.empty() ? 0 : latencies[latencies.size() / 2];
    const double worst = latencies.empty() ? 1e9 : latencies.back();
    std::printf("  %zu of %zu frames in %.1f s; frame end to line: median %.1f ms, worst %.1f ms "
                "(goal %.0f ms)\n", latencies.size(), seen.size(), wall, median, worst,
                kLatencyGoalMs);
    std::printf("  velmora-cli used %.3f of a core (goal below %.2f) (%s)\n", cpu / wall, kCpuGoal,
                Load().c_str());
    // The capture begins a moment after the stream: the first frames may pass before it.
    return Verdict(worst <= kLatencyGoalMs && cpu / wall < kCpuGoal &&
                   latencies.size() + 100 >= seen.size());
}

}  // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::strtod(argv[1], nullptr) : 10.0;
    signal(SIGPIPE, SIG_IGN);
    const std::string cli = BENCH_CLI_PATH;
    const Bus bus = SaturatedBus(seconds);
    bool ok = FromAFile(cli, bus, seconds);
    ok = LiveFromAPipe(cli, bus, seconds) && ok;
    return ok ? 0 : 1;
}
