// The capture figures side by side in one run: what the card worker, the command-line capture
// and the program cost while the bus is quiet or busy, in processor time and in wake-ups, how
// fast a capture can go, how late commands, notifications and printed lines come while the
// worker sleeps, what a macro that only sleeps costs, the memory around Monitor Stop and how
// long a new screen of the trace list takes. The machine's load average stands beside every
// figure: on a shared machine a goal holds only if it holds both when it is quiet and when it
// is loaded.
//
//  1. velmora-cli capture (a child process, its processor time and voluntary context switches
//     from /proc while it is at work, from its first second to the end of the capture, and
//     from wait4 for the whole run) on the default bus and on busy.scn, real-time simulated
//     card; on the default bus its standard output is a pipe read here, and each line's
//     arrival is set against the frame's own time: the frame's Lapse time plus the moment of
//     the first frame (taken from the promptest line) is when the frame began on the bus, so
//     the difference bounds frame end to line from above.
//  2. The program (bench_app --cpu, a child process, its own getrusage and /proc figures) on
//     an X display (the one in DISPLAY, else an Xvfb of 1920x1080 started here) and on the
//     offscreen platform: only its main window open, then monitoring with Auto Scroll, on
//     both buses; wake-ups of all its threads and of Qt's pooled paint threads. bench_app
//     --memory: the memory around Monitor Stop at the largest full trace, on X.
//  3. The highest speed-up of a saturated mode-2 bus (a 2-byte frame every 2.25 ms, the bus
//     busy 99 % of the time) on the real-time card (BRONDEL_SIM_SCALE), its field buffer able to
//     overflow, captured with no overflow and no frame lost: the scenario's frames come exactly
//     2.25 ms apart, so a gap of k periods between two captured frames means k - 1 were lost.
//     Doubling steps of 2 s (and the goal's x1000 when the doubling passes over it), then
//     the best confirmed for the figure's 10 s. Beside each run: how long the card's buffer
//     lasts at that speed-up, how often the worker was taken off its processor while it could
//     have run on (by the kernel's own per-processor work as well as by other processes) and
//     how long it waited, and the machine's steal time; a wait longer than the buffer lasts
//     loses frames however fast the worker is.
//  4. Free-running capture of 2-byte frames (frames/s through the whole path: simulated card,
//     worker, event actions, channel, BQ_RecvFrom on a consumer thread) beside the simulated
//     card read alone the same way (status, value, status, time per field, through the same
//     driver path), with the start-up actions and with all five actions. Each start-up capture
//     is followed at once by the card read alone; the figures are the medians of three pairs.
//  5. While the worker sleeps until the card's next field (on the real-time card behind
//     direct ports, through a port layer that notes the moments, with the simulated card's own
//     clock and wait): Monitor Start to its first register write, with the worker sleeping
//     (not monitoring) and waiting for the card; frame end (the bus's own log) to the frame's
//     notification on the default bus; the worker's wake-ups on a bus without traffic.
//  6. velmora-cli macro of a macro that only sleeps, on answers.scn and on the default bus.
//  7. A new screen of a full-HD list of 128-byte frames on X (bench_trace --paint-only): the
//     first paint and PageDown held at the keyboard's repeat rate.
//
// Usage: bench_capture [SECONDS [PART [SCALE]]]   (SECONDS, default 10: the time of each CPU
//        figure and of the speed-up's confirmation; the rest scale with it. PART runs one part
//        alone, for a profiler: program, memory, cli, rest, free, speedup, macro, paint;
//        speedup SCALE runs that speed-up alone for SECONDS)
// The exit status is 0 when every figure meets its goal.

// Standard library
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

// System
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Card library, simulated card and platform
#include "brondel.h"
#include "cardsim/simbackends.h"
#include "cardsim/simcard.h"
#include "platform/cardbackends.h"
#include "platform/device.h"
#include "platform/ports.h"

// Benchmarks
#include "../support/processfigures.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Max(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

std::string ProgramFolder()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

// A child process with its standard output on a pipe; each line's arrival is noted.
struct ChildRun {
    std::vector<std::pair<double, std::string>> lines;  // seconds since the start, text
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double voluntarySwitches = 0;  // of all its threads
    int status = -1;
    double cores() const { return wallSeconds > 0 ? cpuSeconds / wallSeconds : 0; }
    double wakeUpsPerSecond() const { return wallSeconds > 0 ? voluntarySwitches / wallSeconds : 0; }
    // Read from /proc between two moments of the run, when it was asked for: the process at
    // work, its start-up and exit left out.
    double steadyWallSeconds = 0;
    double steadyCpuSeconds = 0;
    double steadySwitches = 0;
    double steadyCores() const { return steadyWallSeconds > 0 ? steadyCpuSeconds / steadyWallSeconds : 0; }
    double steadyWakeUpsPerSecond() const
    {
        return steadyWallSeconds > 0 ? steadySwitches / steadyWallSeconds : 0;
    }
};

// The processor time of every thread of process `pid` so far, in seconds, to the nanosecond
// (the scheduler's own account; /proc/PID/stat counts in ticks of 10 ms).
double ThreadTimeOf(pid_t pid)
{
    double seconds = 0;
    std::error_code error;
    for (const auto &task : std::filesystem::directory_iterator(
             std::filesystem::path("/proc/" + std::to_string(pid) + "/task"), error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        std::uint64_t onProcessorNs = 0;
        if (schedstat >> onProcessorNs)
            seconds += double(onProcessorNs) / 1e9;
    }
    return seconds;
}

// From `from` to `to` seconds after its start.
struct SteadyWindow {
    double from = 0;
    double to = 0;
};

// The card settings that the in-process parts put into this process's environment: a child
// gets none of them unless its own list names them, so that a child run without --scenario
// is on the default bus and not on the scenario of the part that ran before it.
constexpr const char *kInProcessCardSettings[] = {"BRONDEL_CARD=", "BRONDEL_SCENARIO=",
                                                  "BRONDEL_SIM_CLOCK=", "BRONDEL_SIM_SCALE="};

ChildRun RunChild(std::vector<std::string> args, const std::vector<std::string> &extraEnv,
                  std::optional<SteadyWindow> steady = std::nullopt)
{
    ChildRun run;
    int fds[2];
    if (pipe(fds) != 0)
        return run;
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    std::vector<std::string> settings(std::begin(kInProcessCardSettings),
                                      std::end(kInProcessCardSettings));
    settings.insert(settings.end(), extraEnv.begin(), extraEnv.end());
    for (const std::string &extra : settings) {
        const std::string name = extra.substr(0, extra.find('=') + 1);
        env.erase(std::remove_if(env.begin(), env.end(),
                                 [&](const std::string &s) { return s.rfind(name, 0) == 0; }),
                  env.end());
        if (extra.back() != '=')
            env.push_back(extra);
    }
    std::vector<char *> argv, envp;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const Clock::time_point start = Clock::now();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return run;
    }
    // The steady figures are read on a thread of their own while this one reads the lines.
    std::thread sampler;
    if (steady) {
        sampler = std::thread([&run, pid, start, window = *steady] {
            const auto sampleAt = [&](double at) {
                std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(at)));
                std::uint64_t switches = 0;
                for (const auto &[tid, thread] : benchfigures::ThreadsOf(pid))
                    switches += thread.voluntary;
                return std::tuple(Since(start), ThreadTimeOf(pid), double(switches));
            };
            const auto [wall0, cpu0, switches0] = sampleAt(window.from);
            const auto [wall1, cpu1, switches1] = sampleAt(window.to);
            // A process that ended before the second look has no steady figures.
            if (cpu1 >= cpu0 && switches1 >= switches0) {
                run.steadyWallSeconds = wall1 - wall0;
                run.steadyCpuSeconds = cpu1 - cpu0;
                run.steadySwitches = switches1 - switches0;
            }
        });
    }
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        const double at = Since(start);
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            run.lines.emplace_back(at, pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
    close(fds[0]);
    if (sampler.joinable())
        sampler.join();
    int raw = 0;
    rusage usage{};
    wait4(pid, &raw, 0, &usage);
    run.wallSeconds = Since(start);
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.voluntarySwitches = double(usage.ru_nvcsw);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

// The value after `key ` in a child's output, or -1.
double ValueOf(const ChildRun &run, const std::string &key)
{
    for (const auto &[at, line] : run.lines)
        if (line.rfind(key + " ", 0) == 0)
            return std::atof(line.c_str() + key.size() + 1);
    return -1;
}

struct CliFigures {
    double cores = 0;    // the whole run
    double wakeUps = 0;  // per second, all threads, the whole run
    double steadyCores = 0;    // at work: from the first second to the end of the capture
    double steadyWakeUps = 0;
    double startUpMs = 0;  // processor time of the start-up and the exit
    std::string load;
    int frames = 0;
    std::vector<double> lineDelaysMs;
};

// The capture's lines: "SEQ TIME ...", TIME the Lapse time in card timer microseconds.
CliFigures CliCapture(const std::string &scenario, double seconds, const std::string &home)
{
    std::vector<std::string> args = {ProgramFolder() + "/velmora-cli", "capture", "--card", "sim",
                                     "--seconds", std::to_string(seconds)};
    if (!scenario.empty()) {
        args.push_back("--scenario");
        args.push_back(scenario);
    }
    CliFigures f;
    f.load = benchfigures::LoadAverage();
    // The capture at work is read from its first second to its last, as one reads a running
    // process in /proc; the start-up and the exit are the rest of the whole run's time.
    constexpr double kStartedAfter = 1;
    const ChildRun run = RunChild(args,
                                  {"BRONDEL_SIM_CLOCK=realtime", "BRONDEL_SIM_SCALE=",
                                   "VELMORA_HOME=" + home},
                                  SteadyWindow{kStartedAfter, std::max(kStartedAfter, seconds)});
    f.cores = run.cores();
    f.wakeUps = run.wakeUpsPerSecond();
    f.steadyCores = run.steadyCores();
    f.steadyWakeUps = run.steadyWakeUpsPerSecond();
    f.startUpMs = (run.cpuSeconds - run.steadyCores() * run.wallSeconds) * 1000;
    std::vector<std::pair<double, double>> arrivals;  // arrival, frame start (both seconds)
    for (const auto &[at, line] : run.lines) {
        unsigned long seq = 0, time = 0;
        if (std::sscanf(line.c_str(), "%lu %lu", &seq, &time) == 2)
            arrivals.emplace_back(at, double(time) / 1e6);
    }
    f.frames = static_cast<int>(arrivals.size());
    if (arrivals.empty())
        return f;
    double firstFrame = arrivals.front().first - arrivals.front().second;
    for (const auto &[at, start] : arrivals)
        firstFrame = std::min(firstFrame, at - start);
    for (const auto &[at, start] : arrivals)
        f.lineDelaysMs.push_back((at - start - firstFrame) * 1000);
    return f;
}

// ---------------------------------------------------------------------------------------------
// In-process captures.

// Counts posts from the producing thread and hands them to one consumer thread; each post's
// moment is kept for the latency figures. The consumer takes the posts in batches and pauses
// briefly after each, as a program's event loop does, so that it neither spins beside the
// worker nor wakes for every post; a post wakes it only when it really sleeps.
class PostCounter {
public:
    static void Post(void *context, uint32_t, uintptr_t, intptr_t)
    {
        auto *self = static_cast<PostCounter *>(context);
        if (self->keepMoments_) {
            std::lock_guard lock(self->momentsMutex_);
            self->moments_.push_back(Clock::now());
        }
        self->posted_.fetch_add(1);
        // One wake-up for a sleep: the posts that come before the consumer is up are counted.
        if (self->sleeping_.load() && !self->woken_.exchange(true)) {
            std::lock_guard lock(self->mutex_);
            self->cv_.notify_one();
        }
    }

    explicit PostCounter(bool keepMoments = false) : keepMoments_(keepMoments) {}

    // Waits for posts; returns how many arrived since the last call, 0 after the timeout.
    std::uint64_t take(std::chrono::milliseconds timeout)
    {
        if (std::uint64_t n = posted_.exchange(0)) {
            // The next batch gathers meanwhile.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            return n + posted_.exchange(0);
        }
        std::unique_lock lock(mutex_);
        sleeping_.store(true);
        // Each look marks the consumer not woken before it counts the posts, so a post it
        // does not count yet wakes it. (Marked once before the sleep, a wake-up was lost: a
        // post held up between its two looks woke a later sleep that had nothing new, the
        // consumer slept again, and the posts after it, finding it marked woken, woke nobody
        // for the rest of the time-out, in which the channel filled.)
        cv_.wait_for(lock, timeout, [this] {
            woken_.store(false);
            return posted_.load() > 0;
        });
        sleeping_.store(false);
        return posted_.exchange(0);
    }

    NotifyWindow window() { return NotifyWindow{&PostCounter::Post, this}; }
    std::vector<Clock::time_point> moments()
    {
        std::lock_guard lock(momentsMutex_);
        return moments_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::atomic<std::uint64_t> posted_{0};
    std::atomic<bool> sleeping_{false};
    std::atomic<bool> woken_{false};
    bool keepMoments_;
    std::mutex momentsMutex_;
    std::vector<Clock::time_point> moments_;
};

struct Capture {
    std::uint64_t frames = 0;
    std::uint64_t lost = 0;
    std::uint64_t irregular = 0;  // gaps that are no multiple of the period
    std::map<int, std::uint64_t> reports;  // notifications other than frames
    std::vector<FrameRecord> records;      // kept when asked for
    double seconds = 0;
    // While monitoring: how often the library's threads were taken off their processors while
    // they could have run on, how long they waited for one, and the machine's steal time.
    std::uint64_t takenOff = 0;
    double runQueueMs = 0;
    double stealMs = 0;
    double rate() const { return seconds > 0 ? double(frames) / seconds : 0; }
    bool whole() const { return lost == 0 && irregular == 0 && reports.empty(); }
};

TriggerCondition Pattern()
{
    TriggerCondition c{};
    FrameRecord &r = c.frame;
    r.broadcastMark = r.masterMark = r.slaveMark = r.controlMark = r.sizeMark = ' ';
    std::memset(r.dataMark, ' ', 256);
    return c;
}

EventAction Action(int32_t condition, std::initializer_list<int32_t> slots)
{
    EventAction a{};
    a.enable = 1;
    a.condition = condition;
    for (int32_t &slot : a.event)
        slot = -1;
    int i = 0;
    for (int32_t slot : slots)
        a.event[i++] = slot;
    return a;
}

// Conditions that match every 2-byte frame 190 -> 440 (0 to 4) and one that matches none
// (5), so that every action is evaluated on every frame while every frame still passes.
void EnableFiveActions(CardSession *session)
{
    TriggerCondition c[6] = {Pattern(), Pattern(), Pattern(), Pattern(), Pattern(), Pattern()};
    c[0].frame.master = 0x190, c[0].frame.masterMark = 'V';
    c[1].frame.slave = 0x440, c[1].frame.slaveMark = 'V';
    c[2].frame.control = 0xF, c[2].frame.controlMark = 'V';
    c[3].frame.size = 2, c[3].frame.sizeMark = 'V';
    c[4].frame.data[0] = 0x11, c[4].frame.dataMark[0] = 'V';
    c[4].frame.data[1] = 0x22, c[4].frame.dataMark[1] = 'V';
    c[5].frame.master = 0xFFF, c[5].frame.masterMark = 'V';
    for (int i = 0; i < 6; ++i)
        BQ_SetTrigCondition(session, i, &c[i]);
    const EventAction actions[5] = {
        Action(0, {0, 1, 2}),        // Monitor Start: AND
        Action(2, {0, 5}),           // Monitor Stop: sequential, never completes
        Action(0, {3, 4}),           // Qualify: stored as AND, evaluated as OR
        Action(0, {0, 1, 5}),        // Noise: AND, never completes
        Action(2, {0, 1, 2, 3, 4}),  // Highlight: sequential, every fifth frame
    };
    for (int i = 0; i < 5; ++i)
        BQ_SetEventAction(session, i, &actions[i]);
}

struct CaptureSetup {
    std::vector<std::pair<const char *, std::string>> env;
    std::int32_t mode = 1;  // the scenario's bus mode
    std::uint32_t periodUs = 0;  // 0: no loss check
    bool fiveActions = false;
    bool keepRecords = false;
    double seconds = 1;
};

// Opens the card with `setup.env`, monitors for `setup.seconds` and takes every notification.
Capture RunCapture(const CaptureSetup &setup, PostCounter &posts)
{
    for (const auto &[name, value] : setup.env)
        setenv(name, value.c_str(), 1);
    NotifyWindow window = posts.window();
    const auto threadsBeforeOpen = benchfigures::ThreadsOf();
    CardSession *session = BQ_Open(0x260, setup.mode, 0, 60000, &window, BQ_MSG_NOTIFY);
    if (!session) {
        std::fprintf(stderr, "Korvex Initialize Error!!\n");
        std::exit(1);
    }
    std::vector<long> libraryThreads;  // the worker, started by the open
    for (const auto &[tid, thread] : benchfigures::ThreadsOf())
        if (threadsBeforeOpen.count(tid) == 0)
            libraryThreads.push_back(tid);
    if (setup.fiveActions) {
        EnableFiveActions(session);
    } else {
        const EventAction start = Action(2, {});
        BQ_SetEventAction(session, 0, &start);
    }
    Capture f;
    std::atomic<bool> stopping{false};
    Clock::time_point last;
    const Clock::time_point start = Clock::now();
    std::thread consumer([&] {
        FrameRecord record{};
        bool first = true;
        std::uint32_t previous = 0;
        for (;;) {
            const std::uint64_t n = posts.take(std::chrono::milliseconds(200));
            if (n == 0) {
                if (stopping.load())
                    return;
                continue;
            }
            for (std::uint64_t i = 0; i < n; ++i) {
                const int32_t code = BQ_RecvFrom(session, &record);
                if (code != BQ_NOTE_FRAME) {
                    ++f.reports[code];
                    continue;
                }
                ++f.frames;
                last = Clock::now();
                if (setup.keepRecords)
                    f.records.push_back(record);
                if (setup.periodUs != 0) {
                    if (!first) {
                        const std::uint32_t gap = record.time - previous;
                        if (gap == 0 || gap % setup.periodUs != 0)
                            ++f.irregular;
                        else
                            f.lost += gap / setup.periodUs - 1;
                    }
                    first = false;
                    previous = record.time;
                }
            }
        }
    });
    const auto threadsAtStart = benchfigures::ThreadsOf();
    const double stealAtStart = benchfigures::StealMs();
    BQ_MonStart(session);
    std::this_thread::sleep_for(std::chrono::duration<double>(setup.seconds));
    const auto threadsAtEnd = benchfigures::ThreadsOf();
    f.stealMs = benchfigures::StealMs() - stealAtStart;
    for (long tid : libraryThreads) {
        const auto from = threadsAtStart.find(tid), to = threadsAtEnd.find(tid);
        if (from == threadsAtStart.end() || to == threadsAtEnd.end())
            continue;
        f.takenOff += to->second.involuntary - from->second.involuntary;
        f.runQueueMs += double(to->second.runQueueNs - from->second.runQueueNs) / 1e6;
    }
    BQ_MonStop(session);
    stopping.store(true);
    consumer.join();
    f.seconds = std::chrono::duration<double>(last - start).count();
    BQ_Close(session);
    return f;
}

// The simulated card read alone as the worker reads it, through the driver path: frames/s.
double CardReadAlone(const std::string &scenario, double seconds)
{
    cardsim::SimOptions options;
    options.scenarioPath = scenario;
    options.clock = cardsim::ClockMode::FreeRunning;
    std::string error;
    std::shared_ptr<cardsim::SimCard> card = cardsim::SimCard::create(options, &error);
    if (!card) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    std::unique_ptr<platform::Device> device = cardsim::MakeDriverDevice(card);
    // The driver's requests as the library makes them: the port at 0, the value at 2 (read)
    // or 4 (write).
    const auto read = [&](std::uint16_t offset) {
        std::uint8_t in[6] = {static_cast<std::uint8_t>(offset), 0};
        std::uint8_t out[6] = {};
        device->request(cardsim::RequestPortRead, in, sizeof in, out, sizeof out);
        return static_cast<std::uint16_t>(out[2] | out[3] << 8);
    };
    const auto write = [&](std::uint16_t offset, std::uint16_t value) {
        std::uint8_t in[6] = {static_cast<std::uint8_t>(offset), 0, 0, 0,
                              static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
        std::uint8_t out[6] = {};
        device->request(cardsim::RequestPortWrite, in, sizeof in, out, sizeof out);
    };
    write(0, 1);
    write(0, 5);  // mode 1 (the scenario's), run
    std::uint64_t frames = 0;
    const Clock::time_point start = Clock::now();
    for (std::uint64_t pass = 0;; ++pass) {
        if ((pass & 4095) == 0 && Since(start) >= seconds)
            break;
        const std::uint16_t status = read(10);
        if (status & cardsim::status::BufferEmpty)
            continue;
        read(16);
        const std::uint16_t field = read(18);
        read(20);
        if ((field & 7) == 5 && (field & cardsim::field::Timing))
            ++frames;
    }
    return double(frames) / Since(start);
}

// ---------------------------------------------------------------------------------------------
// The resting worker, watched through the port layer.

// The real-time simulated card behind direct ports, noting the moment of each write and the
// card's time against the system's clock.
class WatchedPorts final : public platform::PortIo {
public:
    explicit WatchedPorts(std::shared_ptr<cardsim::SimCard> card)
        : card_(card), ports_(cardsim::MakePortIo(std::move(card)))
    {
    }
    bool enable(std::uint16_t base, std::uint16_t count) override { return ports_->enable(base, count); }
    std::uint16_t in16(std::uint16_t port) override
    {
        // The worker reads the card once BQ_Open has returned.
        thread_local const long tid = static_cast<long>(syscall(SYS_gettid));
        readerTid_.store(tid, std::memory_order_relaxed);
        const std::uint16_t value = ports_->in16(port);
        if (port == 0x260 + 10 && !offsetKnown_.load()) {
            // Right after a status read the card's time is the system's clock less its origin.
            const double now = std::chrono::duration<double, std::micro>(
                                   Clock::now().time_since_epoch()).count();
            originUs_ = now - double(card_->simulatedTimeUs());
            offsetKnown_.store(true);
        }
        return value;
    }
    void out16(std::uint16_t port, std::uint16_t value) override
    {
        if (port == 0x260 && !written_.load()) {
            writtenAt_ = Clock::now();
            written_.store(true);
        }
        ports_->out16(port, value);
    }
    // Arms the note of the next write to the mode register.
    void watchNextWrite() { written_.store(false); }
    std::optional<Clock::time_point> nextWrite() const
    {
        return written_.load() ? std::optional(writtenAt_) : std::nullopt;
    }
    // The system clock's moment (steady, microseconds) of the card's time `cardUs`.
    double systemUsOf(std::uint64_t cardUs) const { return originUs_ + double(cardUs); }
    // The thread that read the card last.
    long readerTid() const { return readerTid_.load(); }

private:
    std::atomic<long> readerTid_{0};
    std::shared_ptr<cardsim::SimCard> card_;
    std::unique_ptr<platform::PortIo> ports_;
    std::atomic<bool> written_{true};
    Clock::time_point writtenAt_;
    std::atomic<bool> offsetKnown_{false};
    double originUs_ = 0;
};

struct RestFigures {
    std::vector<double> idleCommandMs, monitoringCommandMs, notifyMs;
    double quietWakeUps = -1;  // of the worker, per second
    std::string quietLoad, commandLoad, notifyLoad;
};

std::optional<double> CommandLatencyMs(CardSession *session, WatchedPorts &ports)
{
    ports.watchNextWrite();
    const Clock::time_point posted = Clock::now();
    BQ_MonStart(session);
    while (!ports.nextWrite() && Since(posted) < 1.0)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    if (!ports.nextWrite())
        return std::nullopt;
    return std::chrono::duration<double, std::milli>(*ports.nextWrite() - posted).count();
}

// The card of the session being opened, which the back-end "watched-sim" puts behind the
// library's direct port access, with the simulated card's own clock and wait.
WatchedPorts *gWatchedPorts = nullptr;
cardsim::SimCard *gWatchedCard = nullptr;
cardsim::SimOptions gWatchedOptions;

bool InstallWatched(std::string &, platform::CardClock &clock)
{
    platform::SetPortIo(gWatchedPorts);
    clock = cardsim::SimCardClock(*gWatchedCard, gWatchedOptions);
    return true;
}

void RemoveWatched()
{
    platform::SetPortIo(nullptr);
}

const platform::CardBackend kWatchedBackends[] = {
    {.name = "watched-sim",
     .access = platform::CardAccess::Ports,
     .install = InstallWatched,
     .remove = RemoveWatched},
};
const platform::CardBackendTable kWatchedBackendTable{kWatchedBackends};

// A session on the real-time simulated card with `scenario` (empty: the default bus),
// behind direct ports watched by `ports`.
struct WatchedSession {
    std::shared_ptr<cardsim::SimCard> card;
    std::unique_ptr<WatchedPorts> ports;
    NotifyWindow window;  // the channel keeps its address
    CardSession *session = nullptr;

    WatchedSession(const std::string &scenario, PostCounter &posts) : window(posts.window())
    {
        cardsim::SimOptions options;
        options.clock = cardsim::ClockMode::RealTime;
        options.scenarioPath = scenario;
        std::string error;
        card = cardsim::SimCard::create(options, &error);
        if (!card) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(1);
        }
        ports = std::make_unique<WatchedPorts>(card);
        gWatchedPorts = ports.get();
        gWatchedCard = card.get();
        gWatchedOptions = options;
        setenv("BRONDEL_CARD", "watched-sim", 1);
        session = BQ_Open(0x260, 1, 0, 60000, &window, BQ_MSG_NOTIFY);
        if (!session) {
            std::fprintf(stderr, "Korvex Initialize Error!! (watched ports)\n");
            std::exit(1);
        }
        const EventAction start = Action(2, {});
        BQ_SetEventAction(session, 0, &start);
    }
    ~WatchedSession()
    {
        BQ_Close(session);
        unsetenv("BRONDEL_CARD");
    }
};

RestFigures WhileResting(const std::string &quietScenario, double seconds)
{
    RestFigures f;
    {
        // A quiet bus: the worker is never inside an assembly, a command meets it resting.
        PostCounter posts;
        WatchedSession quiet(quietScenario, posts);
        // Its wake-ups while it monitors a bus without traffic.
        f.quietLoad = benchfigures::LoadAverage();
        BQ_MonStart(quiet.session);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const long worker = quiet.ports->readerTid();
        const auto threadsBefore = benchfigures::ThreadsOf();
        const Clock::time_point from = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const auto threadsAfter = benchfigures::ThreadsOf();
        if (threadsBefore.count(worker) != 0 && threadsAfter.count(worker) != 0)
            f.quietWakeUps = double(threadsAfter.at(worker).voluntary -
                                    threadsBefore.at(worker).voluntary) /
                             Since(from);
        f.commandLoad = benchfigures::LoadAverage();
        for (int i = 0; i < 100; ++i) {
            BQ_MonStop(quiet.session);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));  // it goes to sleep
            if (auto ms = CommandLatencyMs(quiet.session, *quiet.ports))
                f.idleCommandMs.push_back(*ms);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));  // monitoring, resting
            if (auto ms = CommandLatencyMs(quiet.session, *quiet.ports))
                f.monitoringCommandMs.push_back(*ms);
        }
    }
    PostCounter posts(true);
    WatchedSession bus("", posts);
    CardSession *session = bus.session;
    WatchedPorts &ports = *bus.ports;
    const std::shared_ptr<cardsim::SimCard> &card = bus.card;
    f.notifyLoad = benchfigures::LoadAverage();
    BQ_MonStart(session);
    // Frame end to notification: frames from here on, against the bus's own log.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::size_t before = posts.moments().size();
    std::vector<FrameRecord> records;
    std::atomic<bool> stopping{false};
    std::thread consumer([&] {
        FrameRecord record{};
        for (;;) {
            const std::uint64_t n = posts.take(std::chrono::milliseconds(100));
            if (n == 0 && stopping.load())
                return;
            for (std::uint64_t i = 0; i < n; ++i)
                if (BQ_RecvFrom(session, &record) != -1)
                    records.push_back(record);
        }
    });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stopping.store(true);
    consumer.join();
    BQ_MonStop(session);
    const std::vector<Clock::time_point> moments = posts.moments();
    std::map<std::uint32_t, std::uint64_t> endOfStart;  // frame start (card timer) -> end
    for (const cardsim::BusFrame &frame : card->busLog())
        endOfStart[static_cast<std::uint32_t>(frame.startUs)] = frame.endUs;
    // The records still in the channel when the timing started belong to the moments before.
    const std::size_t skip = records.size() + before > moments.size()
                                 ? records.size() + before - moments.size()
                                 : 0;
    for (std::size_t i = skip; i < records.size(); ++i) {
        const auto end = endOfStart.find(records[i].time);
        const std::size_t m = before + i - skip;
        if (end == endOfStart.end() || m >= moments.size())
            continue;
        const double postedUs =
            std::chrono::duration<double, std::micro>(moments[m].time_since_epoch()).count();
        f.notifyMs.push_back((postedUs - ports.systemUsOf(end->second)) / 1000);
    }
    return f;
}

// ---------------------------------------------------------------------------------------------

struct Row {
    std::string figure;
    std::string measured;
    std::string goal;
    bool met;
    std::string load;  // when it was measured
};

std::string Format(const char *format, double a, double b = 0)
{
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// An X display for the program's figures: the one in DISPLAY, else an Xvfb of full-HD size
// started here (ended with the benchmark). Empty when there is none.
class XDisplay {
public:
    XDisplay()
    {
        if (const char *display = std::getenv("DISPLAY"); display && *display) {
            name_ = display;
            return;
        }
        int fds[2];
        if (pipe(fds) != 0)
            return;
        std::vector<std::string> args = {"Xvfb", "-screen", "0", "1920x1080x24", "-nolisten",
                                         "tcp", "-displayfd", std::to_string(fds[1])};
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        // Xvfb writes the display's number once it takes connections.
        char number[16] = {};
        pollfd ready{fds[0], POLLIN, 0};
        if (pid_ != 0 && poll(&ready, 1, kStartTimeoutMs) == 1 &&
            read(fds[0], number, sizeof number - 1) > 0)
            name_ = ":" + std::to_string(std::atoi(number));
        close(fds[0]);
    }
    ~XDisplay()
    {
        if (pid_ != 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    XDisplay(const XDisplay &) = delete;
    XDisplay &operator=(const XDisplay &) = delete;

    const std::string &name() const { return name_; }
    // The environment of a child that shows its windows there.
    std::vector<std::string> environment() const
    {
        return {"DISPLAY=" + name_, "QT_QPA_PLATFORM=xcb"};
    }

private:
    static constexpr int kStartTimeoutMs = 10000;
    pid_t pid_ = 0;
    std::string name_;
};

// "first paint of a new screen  MEDIAN  MAX  OVER/COUNT OVER16" of bench_trace.
struct ScreenTimes {
    double medianUs = -1, maxUs = -1;
    int over8 = 0, count = 0;
};

ScreenTimes ScreenTimesOf(const ChildRun &run, const std::string &what)
{
    ScreenTimes t;
    for (const auto &[at, line] : run.lines) {
        const std::size_t found = line.find(what);
        if (found != std::string::npos)
            std::sscanf(line.c_str() + found + what.size(), "%lf %lf %d/%d", &t.medianUs, &t.maxUs,
                        &t.over8, &t.count);
    }
    return t;
}

}  // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (!(seconds > 0)) {
        std::fprintf(stderr, "usage: bench_capture [SECONDS [PART]]\n");
        return 2;
    }
    const std::string only = argc > 2 ? argv[2] : "";
    const auto want = [&](const char *part) { return only.empty() || only == part; };
    const std::string here = BENCH_SCENARIO_DIR;
    const std::string scenarios = BENCH_SCENARIOS;
    const std::string busy = scenarios + "/busy.scn";
    const std::string frames2 = here + "/frames2.scn";
    const std::string saturated = here + "/saturated2.scn";
    const std::filesystem::path home = std::filesystem::temp_directory_path() / "velmora-bench-capture";
    std::filesystem::create_directories(home);
    setenv("VELMORA_HOME", home.c_str(), 1);
    setenv("BRONDEL_CARD", "sim", 1);
    std::vector<Row> rows;
    std::unique_ptr<XDisplay> x;
    if (want("program") || want("memory") || want("paint")) {
        x = std::make_unique<XDisplay>();
        std::printf("X display: %s\n", x->name().empty() ? "none (Xvfb missing?)" : x->name().c_str());
    }
    const bool onX = x && !x->name().empty();

    // 2. The program.
    if (want("program")) {
        std::printf("the program (bench_app --cpu, on X and offscreen) ...\n");
        std::fflush(stdout);
        const std::string app = ProgramFolder() + "/bench_app";
        struct Platform {
            const char *name;
            std::vector<std::string> env;
            bool measured;
        };
        const Platform platforms[] = {{"X", onX ? x->environment() : std::vector<std::string>{}, onX},
                                      {"offscreen", {"QT_QPA_PLATFORM=offscreen"}, true}};
        for (const Platform &platform : platforms) {
            if (!platform.measured) {
                rows.push_back({std::string("The program on ") + platform.name, "not measured",
                                "an X display", false, benchfigures::LoadAverage()});
                continue;
            }
            const std::string load = benchfigures::LoadAverage();
            const ChildRun onDefault = RunChild({app, "--cpu", std::to_string(seconds)}, platform.env);
            const ChildRun onBusy =
                RunChild({app, "--cpu", std::to_string(seconds), "--scenario", busy}, platform.env);
            const std::string on = std::string(" (") + platform.name + ")";
            const double idle =
                std::max(ValueOf(onDefault, "cpu idle"), ValueOf(onBusy, "cpu idle"));
            rows.push_back({"CPU of the program, main window only, card open" + on,
                            Format("%.3f core", idle), "<= 0.01", idle >= 0 && idle <= 0.01, load});
            const double monDefault = ValueOf(onDefault, "cpu monitoring");
            const double monBusy = ValueOf(onBusy, "cpu monitoring");
            rows.push_back({"CPU of the program monitoring, default / busy.scn" + on,
                            Format("%.3f / %.3f core", monDefault, monBusy), "<= 0.02 / <= 0.05",
                            monDefault >= 0 && monDefault <= 0.02 && monBusy >= 0 &&
                                monBusy <= 0.05,
                            load});
            rows.push_back({"  wake-ups of all its threads, monitoring, default / busy.scn",
                            Format("%.0f / %.0f per s", ValueOf(onDefault, "wakeups monitoring"),
                                   ValueOf(onBusy, "wakeups monitoring")),
                            "(figure)", true, load});
            const double pooledDefault = ValueOf(onDefault, "pooled monitoring");
            const double pooledBusy = ValueOf(onBusy, "pooled monitoring");
            rows.push_back({"  Qt's pooled paint threads woken, monitoring, default / busy",
                            Format("%.1f / %.1f per s", pooledDefault, pooledBusy), "0",
                            pooledDefault == 0 && pooledBusy == 0, load});
        }
    }

    // 2b. Memory around Monitor Stop.
    if (want("memory")) {
        std::printf("memory around Monitor Stop (bench_app --memory) ...\n");
        std::fflush(stdout);
        const std::string load = benchfigures::LoadAverage();
        const ChildRun run = RunChild({ProgramFolder() + "/bench_app", "--memory"},
                                      onX ? x->environment()
                                          : std::vector<std::string>{"QT_QPA_PLATFORM=offscreen"});
        const double before = ValueOf(run, "memory before"), peak = ValueOf(run, "memory peak");
        const double above = peak - before;
        rows.push_back({std::string("Peak memory around Monitor Stop, largest full trace (") +
                            (onX ? "X" : "offscreen") + ")",
                        Format("+%.0f KB over %.0f KB", above, before), "<= 2048 KB above",
                        run.status == 0 && before > 0 && peak >= before && above <= 2048, load});
    }

    // 1. velmora-cli capture.
    if (want("cli")) {
        std::printf("velmora-cli capture ...\n");
        std::fflush(stdout);
        const CliFigures cliDefault = CliCapture("", seconds, home.string());
        const CliFigures cliBusy = CliCapture(busy, seconds, home.string());
        rows.push_back({"CPU of velmora-cli capture at work, default / busy.scn",
                        Format("%.4f / %.4f core", cliDefault.steadyCores, cliBusy.steadyCores),
                        "<= 0.005 / <= 0.02",
                        cliDefault.steadyCores > 0 && cliDefault.steadyCores <= 0.005 &&
                            cliBusy.steadyCores > 0 && cliBusy.steadyCores <= 0.02,
                        cliDefault.load});
        rows.push_back({"  its wake-ups at work (all threads), default / busy.scn",
                        Format("%.0f / %.0f per s", cliDefault.steadyWakeUps, cliBusy.steadyWakeUps),
                        "(figure)", true, cliBusy.load});
        rows.push_back({"  the whole run, start-up and exit included, default / busy.scn",
                        Format("%.4f / %.4f core", cliDefault.cores, cliBusy.cores),
                        "(figure)", true, cliDefault.load});
        rows.push_back({"  processor time of its start-up and exit, default / busy.scn",
                        Format("%.1f / %.1f ms", cliDefault.startUpMs, cliBusy.startUpMs),
                        "(figure)", true, cliDefault.load});
        const double lineMedian = Median(cliDefault.lineDelaysMs);
        rows.push_back({"CLI: frame end to its line in a pipe, default (median / max)",
                        Format("%.1f / %.1f ms", lineMedian, Max(cliDefault.lineDelaysMs)),
                        "median <= 100 ms", cliDefault.frames > 0 && lineMedian <= 100,
                        cliDefault.load});
    }

    // 5. While the worker sleeps.
    if (want("rest")) {
        std::printf("while the worker sleeps ...\n");
        std::fflush(stdout);
        const RestFigures rest = WhileResting(here + "/quiet.scn", seconds);
        rows.push_back({"Worker wake-ups, monitoring a bus without traffic",
                        Format("%.1f per s", rest.quietWakeUps), "<= 20",
                        rest.quietWakeUps >= 0 && rest.quietWakeUps <= 20, rest.quietLoad});
        const double idleMax = Max(rest.idleCommandMs), monMax = Max(rest.monitoringCommandMs);
        rows.push_back({"Monitor Start to first register write, sleeping / waiting worker (max)",
                        Format("%.2f / %.2f ms", idleMax, monMax), "<= 2 ms",
                        !rest.idleCommandMs.empty() && !rest.monitoringCommandMs.empty() &&
                            idleMax <= 2 && monMax <= 2,
                        rest.commandLoad});
        const double noteMedian = Median(rest.notifyMs), noteMax = Max(rest.notifyMs);
        rows.push_back({"Frame end to its notification, default bus (median / max)",
                        Format("%.2f / %.2f ms", noteMedian, noteMax), "<= 2 / <= 5 ms",
                        !rest.notifyMs.empty() && noteMedian <= 2 && noteMax <= 5,
                        rest.notifyLoad});
    }

    // 4. Free-running capture against the card read alone.
    if (want("free")) {
        std::printf("free-running capture ...\n");
        std::fflush(stdout);
        const std::string load = benchfigures::LoadAverage();
        const double freeSeconds = std::max(1.0, seconds / 5);
        const std::vector<std::pair<const char *, std::string>> freeEnv = {
            {"BRONDEL_CARD", "sim"}, {"BRONDEL_SIM_CLOCK", "free"}, {"BRONDEL_SCENARIO", frames2}};
        // On a shared machine the processor time a run gets changes from second to second, so
        // each capture is set against the card read alone right after it, and the medians of
        // three such pairs are the figures.
        std::vector<double> rates, alones, ratios;
        for (int round = 0; round < 3; ++round) {
            PostCounter freePosts;
            const Capture freeRun = RunCapture({freeEnv, 1, 4000, false, false, freeSeconds}, freePosts);
            const double alone = CardReadAlone(frames2, freeSeconds);
            rates.push_back(freeRun.rate());
            alones.push_back(alone);
            ratios.push_back(alone > 0 ? freeRun.rate() / alone : 0);
        }
        PostCounter fivePosts;
        const Capture fiveRun = RunCapture({freeEnv, 1, 4000, true, false, freeSeconds}, fivePosts);
        const double rate = Median(rates), alone = Median(alones), ratio = Median(ratios);
        rows.push_back({"Free-running capture, 2 bytes, start-up (median of 3) / five actions",
                        Format("%.0f / ", rate) + Format("%.0f frames/s", fiveRun.rate()),
                        ">= 447000", rate >= 447000, load});
        rows.push_back({"  against the simulated card read alone (median of 3 pairs)",
                        Format("%.0f frames/s (%.2f; ", alone, ratio) +
                            Format("%.2f %.2f ", ratios[0], ratios[1]) + Format("%.2f)", ratios[2]),
                        ">= 0.50 of it", ratio >= 0.5, load});
    }

    // 3. The highest speed-up of a saturated mode-2 bus.
    if (want("speedup")) {
        constexpr double kGoalSpeedUp = 1000;
        std::printf("speed-up of a saturated mode-2 bus ...\n");
        std::fflush(stdout);
        // How long the card's field buffer lasts on the saturated bus at `scale`: its depth in
        // frames (start, master, slave, control, length and two data fields each) times the
        // period. A worker held up for longer loses frames however fast it is.
        constexpr std::uint32_t kSaturatedPeriodUs = 2250;
        constexpr double kFieldsPerFrame = 7;
        const auto bufferLasts = [&](double scale) {
            return std::chrono::microseconds(static_cast<long long>(
                double(cardsim::FieldBufferDepth) / kFieldsPerFrame * kSaturatedPeriodUs / scale));
        };
        const auto saturatedRun = [&](double scale, double runSeconds) {
            PostCounter posts;
            return RunCapture({{{"BRONDEL_CARD", "sim"},
                                {"BRONDEL_SIM_CLOCK", "realtime"},
                                {"BRONDEL_SIM_SCALE", std::to_string(scale)},
                                {"BRONDEL_SCENARIO", saturated}},
                               2, kSaturatedPeriodUs, false, false, runSeconds},
                              posts);
        };
        const auto describe = [&](double scale, const Capture &c) {
            std::string reports;
            for (const auto &[code, count] : c.reports)
                reports += " " + std::to_string(count) + " of code " + std::to_string(code);
            std::printf("  x%-6.0f %8.0f frames/s for %6.3f s  lost %llu  irregular %llu  "
                        "reports%s  (%s)\n"
                        "           the buffer lasts %.2f ms; the worker was taken off its "
                        "processor %llu times, waited %.2f ms; steal %.0f ms\n",
                        scale, c.rate(), c.seconds, static_cast<unsigned long long>(c.lost),
                        static_cast<unsigned long long>(c.irregular),
                        reports.empty() ? " none" : reports.c_str(),
                        benchfigures::LoadAverage().c_str(),
                        double(bufferLasts(scale).count()) / 1000,
                        static_cast<unsigned long long>(c.takenOff), c.runQueueMs, c.stealMs);
            std::fflush(stdout);
            return c.whole() && c.frames > 0;
        };
        double best = 0;
        Capture bestRun;
        const double onlyScale = argc > 3 ? std::atof(argv[3]) : 0;
        if (onlyScale > 0)
            return describe(onlyScale, saturatedRun(onlyScale, seconds)) ? 0 : 1;
        const auto holds = [&](double scale) { return describe(scale, saturatedRun(scale, 2)); };
        for (double scale = 25; scale <= 25600; scale *= 2) {
            if (!holds(scale))
                break;
            best = scale;
        }
        // The doubling passes over the goal's own speed-up: when the last step that held lies
        // below it and the next above, the goal's speed-up is tried as well.
        if (best > 0 && best < kGoalSpeedUp && 2 * best > kGoalSpeedUp && holds(kGoalSpeedUp))
            best = kGoalSpeedUp;
        const std::string load = benchfigures::LoadAverage();
        std::printf("  for the full time:\n");
        // The last full-time run at the goal's speed-up or above.
        std::optional<std::pair<double, Capture>> atGoal;
        while (best > 0) {
            bestRun = saturatedRun(best, seconds);
            if (best >= kGoalSpeedUp)
                atGoal.emplace(best, bestRun);
            if (describe(best, bestRun))
                break;
            // Stepping down, the goal's speed-up is confirmed on the way too.
            best = best > kGoalSpeedUp && best / 2 < kGoalSpeedUp ? kGoalSpeedUp : best / 2;
        }
        unsetenv("BRONDEL_SIM_SCALE");
        rows.push_back({"Highest speed-up of a saturated mode-2 bus, whole for the full time",
                        Format("x%.0f (%.0f frames/s)", best, bestRun.rate()),
                        Format(">= x%.0f", kGoalSpeedUp), best >= kGoalSpeedUp, load});
        if (atGoal) {
            const auto &[scale, run] = *atGoal;
            rows.push_back({Format("  its worker at x%.0f: times taken off its processor, waited", scale),
                            Format("%.0f, %.2f ms", double(run.takenOff), run.runQueueMs) +
                                Format(" (the buffer lasts %.2f ms)",
                                       double(bufferLasts(scale).count()) / 1000),
                            "(figure)", true, load});
        }
    }

    // 6. A macro that only sleeps.
    if (want("macro")) {
        std::printf("velmora-cli macro of a macro that only sleeps ...\n");
        std::fflush(stdout);
        // answers.scn stops the chip's reception at 10 s.
        constexpr double kBeforeAnswersFault = 9;
        const std::string load = benchfigures::LoadAverage();
        const auto sleeping = [&](const std::string &scenario, double runSeconds) {
            std::vector<std::string> args = {ProgramFolder() + "/velmora-cli", "macro",
                                             here + "/sleep.bqm", "--card", "sim", "--seconds",
                                             std::to_string(runSeconds)};
            if (!scenario.empty()) {
                args.push_back("--scenario");
                args.push_back(scenario);
            }
            return RunChild(args, {"BRONDEL_SIM_CLOCK=realtime", "BRONDEL_SIM_SCALE=",
                                   "VELMORA_HOME=" + home.string()});
        };
        const ChildRun answers = sleeping(scenarios + "/answers.scn",
                                          std::min(seconds, kBeforeAnswersFault));
        const ChildRun onDefault = sleeping("", seconds);
        rows.push_back({"CPU of velmora-cli macro that only sleeps, answers.scn / default",
                        Format("%.4f / %.4f core", answers.cores(), onDefault.cores()),
                        "<= 0.02", answers.cores() <= 0.02 && onDefault.cores() <= 0.02, load});
        rows.push_back({"  its wake-ups (all threads), answers.scn / default",
                        Format("%.0f / %.0f per s", answers.wakeUpsPerSecond(),
                               onDefault.wakeUpsPerSecond()),
                        "(figure)", true, load});
    }

    // 7. A new screen of the list.
    if (want("paint")) {
        std::printf("a new screen of the list (bench_trace --paint-only) ...\n\n");
        std::fflush(stdout);
        const std::string load = benchfigures::LoadAverage();
        const ChildRun paint = RunChild({ProgramFolder() + "/bench_trace", "--paint-only"},
                                        onX ? x->environment()
                                            : std::vector<std::string>{"QT_QPA_PLATFORM=offscreen"});
        const std::string on = onX ? " (X)" : " (offscreen)";
        // A display frame, and the share of pages over it that preemption on a shared machine
        // accounts for.
        constexpr double kFrameUs = 8000;
        constexpr double kOverShare = 0.05;
        for (const auto &[what, name] :
             {std::pair<std::string, std::string>{"first paint of a new screen",
                                                  "First paint of a new full-HD screen, 128 bytes"},
              {"PageDown (key, paint, flush)", "PageDown held (keyboard repeat), full HD, 128 bytes"}}) {
            const ScreenTimes t = ScreenTimesOf(paint, what);
            rows.push_back({name + on,
                            Format("%.2f / %.2f ms", t.medianUs / 1000, t.maxUs / 1000) +
                                Format(" (%.0f of %.0f over 8)", t.over8, t.count),
                            "median <= 8 ms, <= 5% over",
                            onX && t.count > 0 && t.medianUs >= 0 && t.medianUs <= kFrameUs &&
                                t.over8 <= kOverShare * t.count,
                            load});
        }
    }

    bool all = true;
    std::printf("%-74s %-34s %-26s %-7s %s\n", "figure", "measured", "goal", "", "load average");
    for (const Row &r : rows) {
        std::printf("%-74s %-34s %-26s %-7s %s\n", r.figure.c_str(), r.measured.c_str(),
                    r.goal.c_str(), r.met ? "met" : "MISSED", r.load.c_str());
        all = all && r.met;
    }
    std::printf("\nCPU: processor time over wall time of the process (getrusage or wait4; velmora-cli "
                "capture at work\nfrom /proc); wake-ups: voluntary context switches of every thread; "
                "the CLI line delay is\nmeasured from the frame's start, so it bounds the delay from "
                "the frame's end. A goal holds\nonly if it holds on a quiet and on a loaded machine: "
                "see the load average.\n");
    return all ? 0 : 1;
}
