// The macro engine against the simulated bus on the real-time clock:
//   abort    how long AbortMacro takes to end a macro that loops, sleeps, waits for a frame
//            or a key (the engine's thread joined);
//   send     the rate at which a tight loop of send{} puts 2-byte frames on the bus, per mode,
//            against the bus's back-to-back rate, and how much was still queued when the
//            macro's loop ended;
//   receive  a unit sends the card 2-byte frames back to back at the bus's rate: frames the
//            macro received against frames sent;
//   answer   a unit sends requests as fast as the bus leaves room for an answer after each:
//            the requests answered and the time from a request's end to the answer's start;
//   hostile  each macro of the hostile table (tests/ostrik/hostilemacros.h): the time from
//            AbortMacro to the end of its run (the engine takes a new macro), the worst over
//            the table, and the peak resident memory of the cases that print a lot;
//   cli      each hostile macro run by velmora-cli macro into a file and stopped with Ctrl-C
//            once it is at its worst: the time from the signal to the program's exit, its
//            exit status and its peak resident memory (goals: 100 ms, 130, 150 MB).
//
// Usage: bench_macro [CASE]   (abort, send, receive, answer, hostile, cli; default all)

// Card library, macro engine, simulated card
#include "brondel.h"
#include "cardsim/simbackends.h"
#include "cardsim/simcard.h"
#include "ostrik.h"

// The hostile macros of the engine's test, and how the command-line tests start the program
#include "hostilemacros.h"
#include "support/cliprocess.h"

// Standard library
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// System
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint16_t kOwn = 0x111;

struct Window {
    std::atomic<int> ends{0};
    std::atomic<int> lines{0};
    NotifyWindow window{&Window::Post, this};
    static void Post(void *context, std::uint32_t message, std::uintptr_t, std::intptr_t)
    {
        auto *self = static_cast<Window *>(context);
        if (message == 10)
            self->ends.fetch_add(1);
        else
            self->lines.fetch_add(1);
    }
};

void NoteWindow(void *, std::uint32_t, std::uintptr_t, std::intptr_t) {}

bool WaitFor(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    const auto until = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string WriteTemp(const std::string &text, const char *suffix)
{
    char name[64];
    std::snprintf(name, sizeof name, "/tmp/bench_macro_XXXXXX%s", suffix);
    const int fd = ::mkstemps(name, static_cast<int>(std::strlen(suffix)));
    if (fd < 0)
        std::exit(1);
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        std::exit(1);
    ::close(fd);
    return name;
}

// The card open on a scenario in macro mode, with an attached engine.
class Rig {
public:
    Rig(const std::string &scenario, int mode)
    {
        scenarioPath_ = WriteTemp(scenario, ".scn");
        setenv("BRONDEL_CARD", "sim", 1);
        setenv("BRONDEL_SIM_CLOCK", "realtime", 1);
        setenv("BRONDEL_SCENARIO", scenarioPath_.c_str(), 1);
        session_ = BQ_Open(0x260, mode, 0, 100000, &cardWindow_, BQ_MSG_NOTIFY);
        if (session_ == nullptr) {
            std::fprintf(stderr, "the simulated card did not open\n");
            std::exit(1);
        }
        BQ_SetMadr(session_, kOwn);
        WaitFor([] { return cardsim::ActiveSimCard()->chipOwnAddress() == kOwn; },
                std::chrono::seconds(5));
        BQ_MacStart(session_);
        engine_ = CreateEngine();
        AttachCard(engine_, session_);
        SetBusMode(engine_, mode);
        SetNotify(engine_, OSTRIK_OUTPUT_END, &window_.window, 10);
        SetNotify(engine_, OSTRIK_OUTPUT_MESSAGE, &window_.window, 9);
        SetNotify(engine_, OSTRIK_OUTPUT_ERROR_6, &window_.window, 6);
    }
    ~Rig()
    {
        StopEngine(engine_);
        DestroyEngine(engine_);
        BQ_MacStop(session_);
        BQ_Close(session_);
        std::remove(scenarioPath_.c_str());
        if (!macroPath_.empty())
            std::remove(macroPath_.c_str());
    }

    cardsim::SimCard &card() { return *cardsim::ActiveSimCard(); }
    OstrikEngine *engine() { return engine_; }
    CardSession *session() { return session_; }

    void start(const std::string &macro)
    {
        if (!macroPath_.empty())
            std::remove(macroPath_.c_str());
        macroPath_ = WriteTemp(macro, ".bqm");
        std::int32_t number = 0;
        char text[OSTRIK_ERROR_TEXT_SIZE];
        if (LoadMacro(engine_, macroPath_.c_str(), &number, text) != 0 ||
            ExecuteMacro(engine_) != 0) {
            std::fprintf(stderr, "LOAD ERR [%d] : %s\n", number, text);
            std::exit(1);
        }
    }
    bool waitForEnd(int ends, std::chrono::milliseconds limit)
    {
        return WaitFor([this, ends] { return window_.ends.load() >= ends; }, limit);
    }
    // The first line of kind 9 that waits.
    std::string message()
    {
        std::uint8_t buffer[OSTRIK_OUTPUT_BUFFER_SIZE];
        if (FetchOutput(engine_, OSTRIK_OUTPUT_MESSAGE, buffer) != 0)
            return {};
        return reinterpret_cast<const char *>(buffer + OSTRIK_OUTPUT_TEXT_OFFSET);
    }
    std::string error()
    {
        std::uint8_t buffer[OSTRIK_OUTPUT_BUFFER_SIZE];
        if (FetchOutput(engine_, OSTRIK_OUTPUT_ERROR_6, buffer) != 0)
            return {};
        return reinterpret_cast<const char *>(buffer + OSTRIK_OUTPUT_TEXT_OFFSET);
    }
    Window &window() { return window_; }

private:
    std::string scenarioPath_, macroPath_;
    NotifyWindow cardWindow_{&NoteWindow, nullptr};
    CardSession *session_ = nullptr;
    OstrikEngine *engine_ = nullptr;
    Window window_;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BenchAbort()
{
    std::printf("abort: time for AbortMacro to end the macro and join its thread (30 runs each)\n");
    Rig rig("mode 1\n", 1);
    const char *waits[][2] = {
        {"loop", "while true do end"},
        {"loop in pcall", "while true do pcall(function() while true do local x = {} end end) end"},
        {"sleep", "sleep(1000000)"},
        {"recv", "recv()"},
        {"key", "key()"},
        {"every", "every(1000000, function() end)"},
    };
    for (const auto &wait : waits) {
        std::vector<double> ms;
        for (int run = 0; run < 30; ++run) {
            rig.start(std::string("print('go')\n") + wait[1] + "\n");
            WaitFor([&rig] { return rig.message() == "go"; }, std::chrono::seconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const auto start = Clock::now();
            AbortMacro(rig.engine());
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        std::printf("  %-14s median %6.3f ms   max %6.3f ms\n", wait[0], Median(ms),
                    *std::max_element(ms.begin(), ms.end()));
    }
}

// Frames the card sent, in bus order.
std::vector<cardsim::BusFrame> SentByCard(cardsim::SimCard &card)
{
    std::vector<cardsim::BusFrame> frames;
    for (const cardsim::BusFrame &frame : card.busLog())
        if (frame.sentByCard)
            frames.push_back(frame);
    return frames;
}

void BenchSend()
{
    std::printf("send: a tight loop of send{slave = 0x200, data = {0x11, 0x22}}\n");
    const double backToBack[] = {95, 344, 457};
    for (int mode = 0; mode <= 2; ++mode) {
        const int frames = static_cast<int>(backToBack[mode] * 3);
        Rig rig("mode " + std::to_string(mode) + "\nunit 200 receiver\n", mode);
        rig.start("for i = 1, " + std::to_string(frames) +
                  " do send{slave = 0x200, data = {0x11, 0x22}} end\n");
        rig.waitForEnd(1, std::chrono::seconds(60));
        const std::uint64_t loopEndUs = rig.card().simulatedTimeUs();
        cardsim::SimCard &card = rig.card();
        WaitFor([&card, frames] { return static_cast<int>(SentByCard(card).size()) >= frames; },
                std::chrono::seconds(10));
        const auto sent = SentByCard(card);
        if (sent.size() < 2) {
            std::printf("  mode %d: only %zu frames on the bus\n", mode, sent.size());
            continue;
        }
        const double seconds = static_cast<double>(sent.back().startUs - sent.front().startUs) / 1e6;
        const double rate = static_cast<double>(sent.size() - 1) / seconds;
        const double queuedMs = static_cast<double>(sent.back().endUs) / 1e3 -
                                static_cast<double>(loopEndUs) / 1e3;
        std::printf("  mode %d: %zu of %d frames on the bus, %.1f frames/s (bus back to back "
                    "about %.0f, %.0f %%); still queued when the loop ended: %.1f ms\n",
                    mode, sent.size(), frames, rate, backToBack[mode],
                    100.0 * rate / backToBack[mode], std::max(0.0, queuedMs));
    }
}

void BenchReceive()
{
    std::printf("receive: a unit sends the card 2-byte frames back to back (mode 2)\n");
    const int frames = 1500;
    Rig rig("mode 2\nunit 100 sender\nevery 1 from 100 to card data 11 22 count " +
                std::to_string(frames) + " cycle 100000000 start 1500\n",
            2);
    rig.start("local n, first, last = 0\n"
              "while true do\n"
              "  local f = recv(1000 + (n == 0 and 5000 or 0))\n"
              "  if not f then break end\n"
              "  n = n + 1\n"
              "  first = first or f.time\n"
              "  last = f.time\n"
              "end\n"
              "print(n, first, last)\n");
    rig.waitForEnd(1, std::chrono::seconds(60));
    std::size_t sent = 0;
    for (const cardsim::BusFrame &frame : rig.card().busLog())
        if (frame.from == 0x100)
            ++sent;
    int received = 0, firstMs = 0, lastMs = 0;
    std::sscanf(rig.message().c_str(), "%d %d %d", &received, &firstMs, &lastMs);
    const double rate = lastMs > firstMs ? (received - 1) * 1000.0 / (lastMs - firstMs) : 0;
    FrameRecord record;
    std::string notes;
    for (std::int32_t code; (code = BQ_RecvFrom(rig.session(), &record)) != -1;)
        notes += " " + std::to_string(code);
    if (!notes.empty())
        std::printf("  card reports:%s\n", notes.c_str());
    std::printf("  %d of %zu frames received, %.0f frames/s%s\n", received, sent, rate,
                static_cast<std::size_t>(received) == sent
                    ? ", none lost"
                    : "; the others were lost on the card (each 7 above: the chip's receive "
                      "buffer was full before the worker read it)");
}

void BenchAnswer()
{
    std::printf("answer: a unit asks with 2-byte frames, each answered by the macro, as fast "
                "as the bus leaves room for the answers\n");
    struct Case {
        int mode;
        const char *periodMs;  // room for the request, the answer and the turn-around
    };
    for (const Case &c : {Case{1, "8"}, Case{2, "6"}}) {
        const int requests = 1000;
        Rig rig("mode " + std::to_string(c.mode) + "\nunit 100 asker\nevery " + c.periodMs +
                    " from 100 to card data 31 * count " + std::to_string(requests) +
                    " cycle 100000000 start 1500\n",
                c.mode);
        rig.start("local n = 0\n"
                  "while true do\n"
                  "  local f = recv(1000 + (n == 0 and 5000 or 0))\n"
                  "  if not f then break end\n"
                  "  send{slave = f.slave, data = {0x32, f.data[2]}}\n"
                  "  n = n + 1\n"
                  "end\n"
                  "print(n)\n");
        rig.waitForEnd(1, std::chrono::seconds(60));
        const auto log = rig.card().busLog();
        std::vector<double> latencyMs;
        std::size_t asked = 0, answered = 0;
        for (std::size_t i = 0; i < log.size(); ++i) {
            if (log[i].from != 0x100)
                continue;
            ++asked;
            for (std::size_t j = i + 1; j < log.size() && j <= i + 8; ++j) {
                if (log[j].sentByCard && log[j].data.size() == 2 && log[j].data[0] == 0x32 &&
                    log[j].data[1] == log[i].data[1]) {
                    ++answered;
                    latencyMs.push_back(static_cast<double>(log[j].startUs - log[i].endUs) / 1e3);
                    break;
                }
            }
        }
        const double periodMs = std::atof(c.periodMs);
        std::printf("  mode %d, a request every %.1f ms (%.0f/s): the macro took %s, %zu of %zu "
                    "answered; answer %.2f ms median, %.2f ms max after the request's end\n",
                    c.mode, periodMs, 1000.0 / periodMs, rig.message().c_str(), answered, asked,
                    Median(latencyMs),
                    latencyMs.empty() ? 0.0 : *std::max_element(latencyMs.begin(), latencyMs.end()));
    }
}

// Resident memory: the process's peak since the last reset, in MiB (/proc/self/status VmHWM).
double PeakResidentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
}

void ResetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BenchHostile()
{
    // A run that has not ended this long after the abort counts as one that never ends.
    constexpr auto kGiveUp = std::chrono::seconds(5);
    constexpr int kRuns = 3;
    std::printf("hostile: time from AbortMacro until the engine takes a new macro, worst of %d "
                "runs; peak resident memory of the cases that print a lot\n", kRuns);
    Rig rig("mode 1\n", 1);
    const std::string next = WriteTemp("print('next')\n", ".bqm");
    double worst = 0;
    int stuck = 0;
    for (const ostriktest::HostileMacro &macro : ostriktest::kHostileMacros) {
        double slowest = 0;
        double peak = 0;
        bool ended = true;
        for (int run = 0; run < kRuns && ended; ++run) {
            // A fresh engine each time: one whose run never ended takes no new macro.
            OstrikEngine *engine = CreateEngine();
            AttachCard(engine, rig.session());
            Window window;
            SetNotify(engine, OSTRIK_OUTPUT_MESSAGE, &window.window, 9);
            const std::string path = WriteTemp(macro.source, ".bqm");
            std::int32_t number = 0;
            char text[OSTRIK_ERROR_TEXT_SIZE];
            ResetPeakResident();
            if (LoadMacro(engine, path.c_str(), &number, text) != 0 || ExecuteMacro(engine) != 0) {
                std::fprintf(stderr, "%s: LOAD ERR [%d] : %s\n", macro.name, number, text);
                std::exit(1);
            }
            WaitFor([&window] { return window.lines.load() > 0; }, std::chrono::seconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const auto start = Clock::now();
            AbortMacro(engine);
            ended = WaitFor([&] { return LoadMacro(engine, next.c_str(), &number, text) == 0; },
                            kGiveUp);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            slowest = std::max(slowest, ms);
            peak = std::max(peak, PeakResidentMiB());
            std::remove(path.c_str());
            // A run that never ended keeps its thread, which no longer reaches the card or
            // the window.
            StopEngine(engine);
            DestroyEngine(engine);
        }
        if (ended)
            worst = std::max(worst, slowest);
        else
            ++stuck;
        char memory[48] = "";
        if (macro.largeOutput)
            std::snprintf(memory, sizeof memory, "   peak %6.1f MiB", peak);
        if (ended)
            std::printf("  %-56s %9.2f ms%s\n", macro.name, slowest, memory);
        else
            std::printf("  %-56s   never (still running %lld s after the abort)%s\n", macro.name,
                        static_cast<long long>(kGiveUp.count()), memory);
    }
    std::remove(next.c_str());
    std::printf("  worst over the table: %.2f ms; runs that never ended: %d\n", worst, stuck);
}

#ifdef VELMORA_CLI_PATH
std::string ReadWhole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void BenchCli()
{
    constexpr double kGoalMs = 100;
    constexpr long kGoalKiB = 150 * 1024;
    std::printf("cli: velmora-cli macro into a file, Ctrl-C once the macro is at its worst: "
                "signal to exit, status, peak resident memory\n");
    const std::string scenario = WriteTemp("mode 1\n", ".scn");
    const std::string out = WriteTemp("", ".out");
    double worst = 0;
    long worstKiB = 0;
    int missed = 0;
    for (const ostriktest::HostileMacro &macro : ostriktest::kHostileMacros) {
        if (macro.end != ostriktest::HostileEnd::RunsOn)
            continue;  // it ends by itself before a signal comes
        const std::string path = WriteTemp(macro.source, ".bqm");
        const pid_t pid = velmora::clitest::SpawnCaught(
            {VELMORA_CLI_PATH, "macro", path, "--card", "sim", "--scenario", scenario}, out,
            "/dev/null");
        if (pid <= 0)
            std::exit(1);
        WaitFor([&out] { return ReadWhole(out).rfind("waiting", 0) == 0; },
                std::chrono::seconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto start = Clock::now();
        kill(pid, SIGINT);
        int raw = 0;
        rusage usage{};
        wait4(pid, &raw, 0, &usage);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
        const bool met = ms <= kGoalMs && status == 130 && usage.ru_maxrss < kGoalKiB;
        missed += met ? 0 : 1;
        worst = std::max(worst, ms);
        worstKiB = std::max(worstKiB, usage.ru_maxrss);
        std::printf("  %-56s %8.2f ms  status %3d  peak %6.1f MiB%s\n", macro.name, ms, status,
                    usage.ru_maxrss / 1024.0, met ? "" : "   (goal missed)");
        std::remove(path.c_str());
    }
    std::remove(scenario.c_str());
    std::remove(out.c_str());
    std::printf("  worst: %.2f ms, %.1f MiB; goal missed by %d\n", worst, worstKiB / 1024.0,
                missed);
}
#endif

}  // namespace

int main(int argc, char **argv)
{
    const std::string only = argc > 1 ? argv[1] : "";
    if (only.empty() || only == "abort")
        BenchAbort();
    if (only.empty() || only == "send")
        BenchSend();
    if (only.empty() || only == "receive")
        BenchReceive();
    if (only.empty() || only == "answer")
        BenchAnswer();
    if (only.empty() || only == "hostile")
        BenchHostile();
#ifdef VELMORA_CLI_PATH
    if (only.empty() || only == "cli")
        BenchCli();
#endif
    // Threads of runs that never ended may still be running.
    std::fflush(stdout);
    std::_Exit(0);
}
