// The waveform readers' speed and memory, in one run:
//
//  1. A saturated mode-2 bus (a 2-byte frame every 2.25 ms, the bus busy 99 % of the time) of
//     SECONDS, drawn by the bit encoder, saved as a sigrok session sampled at 24 MHz and read
//     back: the scan alone (inflating the chunks and finding the level changes) and the scan
//     with the bit decoder. Goal: 10 times real time on one core (240 M samples/s) for both.
//  2. The sample scanner alone on one second of those samples in memory, beside a reading of
//     one sample after the other (the way it is not done), for the word-at-a-time gain.
//  3. The same bus as a VCD, read and decoded. Goal: 100 times real time.
//  4. GIGABYTES of raw samples (the bus at 4 MHz, over and over) and a VCD of a few gigabytes
//     written into a pipe by a thread and read and decoded from it: the resident memory at the
//     start and as the stream goes on. Goal: it grows by less than 16 MB.
//
// Speeds are taken from the reading thread's processor time (one core), so a loaded machine
// slows the wall clock but not the figure; both are printed, with the load average.
//
// Usage: bench_wave_files [SECONDS [GIGABYTES]]   (defaults 10 and 10)
// The exit status is 0 when every figure meets its goal.

// Standard library
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// System
#include <fcntl.h>
#include <unistd.h>

// Own
#include "samplescanner.h"
#include "wave/bitdecoder.h"
#include "wave/bitencoder.h"
#include "wave/edges.h"
#include "wave/framebuilder.h"

namespace {

using namespace wave;

constexpr unsigned kMode = 2;
constexpr std::uint64_t kFramePeriodUs = 2250;
constexpr std::uint64_t kSessionRate = 24'000'000;
constexpr std::uint64_t kStreamRate = 4'000'000;
constexpr double kSessionGoal = 10.0;   // times real time
constexpr double kVcdGoal = 100.0;      // times real time
constexpr double kMemoryGoalMb = 16.0;  // growth while streaming
constexpr std::size_t kReadEdges = 4096;

double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double ResidentMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return 0;
}

std::string Load()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The saturated bus: 2-byte frames from 190 to 440, one every 2.25 ms.
std::vector<Edge> SaturatedBus(double seconds, std::uint64_t &frames)
{
    const ModeTiming &timing = kModeTiming[kMode];
    FrameBuilder builder(timing);
    BitEncoder encoder(kMode, Polarity::IdleLow);
    std::vector<TimedField> fields;
    std::vector<Edge> edges;
    const std::uint8_t data[2] = {0x12, 0x34};
    FrameContent frame;
    frame.master = 0x190;
    frame.slave = 0x440;
    frame.data = data;
    frame.size = sizeof data;
    const ErrorPlan clean;
    frames = 0;
    for (std::uint64_t start = kFramePeriodUs; start + kFramePeriodUs < seconds * 1e6; start += kFramePeriodUs) {
        builder.build(frame, clean, start, fields);
        encoder.drawFrame(start, fields.data(), fields.size(), edges);
        ++frames;
    }
    return edges;
}

bool Write(const std::string &path, const std::vector<Edge> &edges, std::uint64_t rate, std::uint64_t endNs)
{
    SinkOptions options;
    options.path = path;
    options.sampleRateHz = rate;
    std::string error;
    auto sink = CreateEdgeSink(options, error);
    if (!sink || !sink->write(edges.data(), edges.size()) || !sink->finish(endNs)) {
        std::fprintf(stderr, "%s\n", sink ? sink->error().c_str() : error.c_str());
        return false;
    }
    return true;
}

struct ReadFigures {
    double cpu = 0, wall = 0;
    std::uint64_t edges = 0, fields = 0, frames = 0;
    bool ok = false;
};

ReadFigures Read(const std::string &path, bool decode, WaveFormat format = WaveFormat::Auto,
                 std::uint64_t rate = 0, double *peakMb = nullptr, double *startMb = nullptr)
{
    ReadFigures f;
    const double wall = WallSeconds(), cpu = ThreadSeconds();
    SourceOptions options;
    options.path = path;
    options.format = format;
    options.sampleRateHz = rate;
    std::string error;
    auto source = OpenEdgeSource(options, error);
    if (!source) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return f;
    }
    DecoderOptions decoderOptions;
    decoderOptions.mode = int(kMode);
    decoderOptions.polarity = Polarity::IdleLow;
    BitDecoder decoder(decoderOptions);
    decoder.begin(source->initialLevels());
    std::vector<Edge> edges(kReadEdges);
    std::vector<TimedField> fields;
    std::uint64_t reads = 0;
    if (startMb)
        *startMb = ResidentMb();
    while (!source->atEnd()) {
        const std::size_t n = source->read(edges.data(), edges.size());
        f.edges += n;
        if (decode) {
            decoder.feed(edges.data(), n, fields);
            decoder.advanceTo(source->timeReachedNs(), fields);
            f.fields += fields.size();
            fields.clear();
        }
        if (peakMb && ++reads % 4096 == 0)
            *peakMb = std::max(*peakMb, ResidentMb());
    }
    if (decode) {
        decoder.finish(source->timeReachedNs(), fields);
        f.fields += fields.size();
        f.frames = decoder.counts().frames;
    }
    f.cpu = ThreadSeconds() - cpu;
    f.wall = WallSeconds() - wall;
    f.ok = source->error().empty();
    if (!f.ok)
        std::fprintf(stderr, "%s\n", source->error().c_str());
    return f;
}

bool Verdict(bool holds)
{
    std::printf("  %s\n", holds ? "goal met" : "GOAL MISSED");
    return holds;
}

// Writes the samples of `edges` (one period of the bus, repeated) into `fd` until `bytes`.
void PumpSamples(int fd, const std::vector<Edge> &edges, std::uint64_t periodNs, std::uint64_t bytes)
{
    const std::uint64_t periodSamples = periodNs * kStreamRate / 1'000'000'000;
    std::vector<unsigned char> period(std::size_t(periodSamples), 0);
    std::uint32_t level = 0;
    std::uint64_t at = 0;
    for (const Edge &e : edges) {
        const std::uint64_t s = e.timeNs * kStreamRate / 1'000'000'000;
        if (s >= periodSamples)
            break;
        std::memset(period.data() + at, int(level), std::size_t(s - at));
        at = s;
        level = e.levels & 1;
    }
    std::memset(period.data() + at, int(level), std::size_t(periodSamples - at));
    for (std::uint64_t sent = 0; sent < bytes;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(period.size(), bytes - sent));
        std::size_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(fd, period.data() + done, n - done);
            if (w <= 0)
                return;
            done += std::size_t(w);
        }
        sent += n;
    }
}

// Writes a VCD of the bus, its frames repeated with their times moved on, until `bytes`.
void PumpVcd(int fd, const std::vector<Edge> &edges, std::uint64_t periodNs, std::uint64_t bytes)
{
    std::string text = "$timescale 1 ns $end\n$var wire 1 ! IEBus $end\n$enddefinitions $end\n#0 0!\n";
    std::uint64_t sent = 0;
    for (std::uint64_t offset = 0; sent < bytes; offset += periodNs) {
        for (const Edge &e : edges) {
            if (e.timeNs >= periodNs)
                break;
            text += "#" + std::to_string(e.timeNs + offset) + " " + char('0' + (e.levels & 1)) + "!\n";
        }
        if (::write(fd, text.data(), text.size()) != ssize_t(text.size()))
            return;
        sent += text.size();
        text.clear();
    }
}

// Streams `bytes` through a pipe that a thread fills; the reader decodes as it goes.
bool StreamThroughAPipe(const char *what, std::uint64_t bytes, WaveFormat format,
                        void (*pump)(int, const std::vector<Edge> &, std::uint64_t, std::uint64_t),
                        const std::vector<Edge> &edges, std::uint64_t periodNs)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    std::thread writer([&] {
        pump(fds[1], edges, periodNs, bytes);
        ::close(fds[1]);
    });
    double startMb = 0, peakMb = 0;
    const ReadFigures f = Read("/proc/self/fd/" + std::to_string(fds[0]), true, format, kStreamRate,
                               &peakMb, &startMb);
    writer.join();
    ::close(fds[0]);
    const double endMb = ResidentMb();
    peakMb = std::max(peakMb, endMb);
    std::printf("%s: %.1f GB through a pipe in %.1f s (%.1f s of processor), %llu frames decoded\n"
                "  resident memory %.1f MB at the start of the stream, %.1f MB at most, %.1f MB at "
                "its end: %+.1f MB (goal under %.0f MB)\n",
                what, double(bytes) / 1e9, f.wall, f.cpu, (unsigned long long)f.frames, startMb,
                peakMb, endMb, peakMb - startMb, kMemoryGoalMb);
    return Verdict(f.ok && f.frames > 0 && peakMb - startMb < kMemoryGoalMb);
}

}  // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::strtod(argv[1], nullptr) : 10.0;
    const double gigabytes = argc > 2 ? std::strtod(argv[2], nullptr) : 10.0;
    std::printf("load average %s, %u processors\n", Load().c_str(), std::thread::hardware_concurrency());

    std::uint64_t frames = 0;
    const std::vector<Edge> edges = SaturatedBus(seconds, frames);
    const std::uint64_t endNs = std::uint64_t(seconds * 1e9);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("velmora-bench-wave-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string session = (dir / "bus.sr").string(), vcd = (dir / "bus.vcd").string();
    bool met = true;

    double t = WallSeconds();
    if (!Write(session, edges, kSessionRate, endNs) || !Write(vcd, edges, 0, endNs))
        return 2;
    std::printf("a saturated mode-2 bus of %.0f s: %llu frames, %zu level changes; written as a "
                "24 MHz session (%.1f MB) and a VCD (%.1f MB) in %.1f s\n",
                seconds, (unsigned long long)frames, edges.size(),
                double(std::filesystem::file_size(session)) / 1e6,
                double(std::filesystem::file_size(vcd)) / 1e6, WallSeconds() - t);

    const double samples = seconds * double(kSessionRate);
    const ReadFigures scan = Read(session, false);
    std::printf("session, scan alone: %.2f s of processor (%.2f s wall) for %.0f M samples: %.0f M "
                "samples/s, %.1f times real time (goal %.0f)\n",
                scan.cpu, scan.wall, samples / 1e6, samples / scan.cpu / 1e6, seconds / scan.cpu,
                kSessionGoal);
    met &= Verdict(scan.ok && scan.edges == edges.size() && seconds / scan.cpu >= kSessionGoal);
    const ReadFigures decoded = Read(session, true);
    std::printf("session, scan and decoder: %.2f s of processor (%.2f s wall): %.0f M samples/s, "
                "%.1f times real time (goal %.0f); %llu of %llu frames\n",
                decoded.cpu, decoded.wall, samples / decoded.cpu / 1e6, seconds / decoded.cpu,
                kSessionGoal, (unsigned long long)decoded.frames, (unsigned long long)frames);
    met &= Verdict(decoded.ok && decoded.frames == frames && seconds / decoded.cpu >= kSessionGoal);

    // The scanner alone on one second of the samples in memory, and sample by sample.
    {
        const std::uint64_t count = kSessionRate;
        std::vector<unsigned char> buffer(count);
        std::uint32_t level = 0;
        std::uint64_t at = 0;
        for (const Edge &e : edges) {
            const std::uint64_t s = e.timeNs * kSessionRate / 1'000'000'000;
            if (s >= count)
                break;
            std::memset(buffer.data() + at, int(level), s - at);
            at = s;
            level = e.levels & 1;
        }
        std::memset(buffer.data() + at, int(level), count - at);
        constexpr int kRounds = 10;
        std::vector<Edge> out(kReadEdges);
        std::uint64_t found = 0;
        double c = ThreadSeconds();
        for (int r = 0; r < kRounds; ++r) {
            SampleScanner scanner(1, {0}, kSessionRate);
            for (std::size_t done = 0; done < count;) {
                std::size_t written = 0;
                done += scanner.scan(buffer.data() + done, count - done, out.data(), out.size(), written);
                found += written;
            }
        }
        const double words = ThreadSeconds() - c;
        c = ThreadSeconds();
        std::uint64_t plain = 0;
        for (int r = 0; r < kRounds; ++r) {
            unsigned char last = buffer[0] & 1;
            for (std::uint64_t i = 1; i < count; ++i) {
                const unsigned char v = buffer[i] & 1;
                if (v != last) {
                    ++plain;
                    last = v;
                    // Kept from being folded away by the compiler.
                    asm volatile("" : : "r"(plain));
                }
            }
        }
        const double each = ThreadSeconds() - c;
        std::printf("scanner in memory: %.0f M samples/s a word at a time, %.0f M samples/s one "
                    "sample after the other (%llu and %llu changes)\n",
                    kRounds * double(count) / words / 1e6, kRounds * double(count) / each / 1e6,
                    (unsigned long long)found, (unsigned long long)plain);
    }

    const ReadFigures fromVcd = Read(vcd, true);
    std::printf("VCD, read and decoded: %.2f s of processor (%.2f s wall): %.1f times real time "
                "(goal %.0f); %llu of %llu frames\n",
                fromVcd.cpu, fromVcd.wall, seconds / fromVcd.cpu, kVcdGoal,
                (unsigned long long)fromVcd.frames, (unsigned long long)frames);
    met &= Verdict(fromVcd.ok && fromVcd.frames == frames && seconds / fromVcd.cpu >= kVcdGoal);
    std::filesystem::remove_all(dir);

    // One second of the bus, repeated, as the stream's content.
    const std::uint64_t periodNs = 1'000'000'000 / (kFramePeriodUs * 1000) * kFramePeriodUs * 1000;
    if (gigabytes > 0) {
        met &= StreamThroughAPipe("raw samples at 4 MHz", std::uint64_t(gigabytes * 1e9), WaveFormat::Binary,
                                  PumpSamples, edges, periodNs);
        met &= StreamThroughAPipe("VCD", std::uint64_t(gigabytes * 1e9 / 4), WaveFormat::Vcd, PumpVcd,
                                  edges, periodNs);
    }
    std::printf("load average %s\n", Load().c_str());
    return met ? 0 : 1;
}
