// The whole analyser capturing from the free-running simulated card on the offscreen
// platform: frames per second that reach the trace list while the event loop keeps answering.
//
// The program's windows are built as the application object builds them (the main window
// with the card library loaded from this folder and the stored bus conditions, its trace
// window), with an in-memory profile and message boxes that are counted rather than shown.
// The initialization dialog is answered with the largest trace memory (30,720 KBytes) in
// Over Write mode; the start-up tick hands the default event actions to the card; then
// "Trace" and "Monitor Start" (Interval time mode, Auto Scroll on unless told otherwise) and
// the capture runs for the given time. Nothing else drives the windows; they paint on the
// offscreen platform as the program would on a display.
//
// Figures: frames that reached the trace list (announced to its view) per second; frames lost
// on the way (the scenario sends one frame every PERIOD microseconds of bus time, so an
// Interval time of k * PERIOD means k - 1 frames were lost); the longest gap between two
// turns of the event loop (a zero-interval timer fires once per turn) and how late a 10 ms
// timer came. Target: at least 20,000 frames per second with no gap of 50 ms or more.
// The exit status is 0 when the target is met.
//
// Usage: bench_app [SECONDS [--no-autoscroll] [--scenario FILE --period MICROSECONDS]]
//   default: 3 seconds, the capture benchmark's scenario of 2-byte frames 4 ms apart.
//
// bench_app --cpu SECONDS [--scenario FILE]: the program's own processor time (getrusage)
// on the real-time simulated card (the default bus unless FILE is given): SECONDS with only
// the main window open (the card open, not monitoring), then SECONDS monitoring with the
// trace window shown and Auto Scroll on. Prints "cpu idle CORES" and "cpu monitoring CORES",
// the wake-ups per second of all its threads (voluntary context switches) as "wakeups idle N"
// and "wakeups monitoring N", and those of Qt's pooled paint threads as "pooled idle N
// THREADS" and "pooled monitoring N THREADS" (THREADS: how many of them woke).
//
// bench_app --memory: the largest trace filled in Over Write mode from the free-running card,
// then Monitor Stop: the resident memory just before it ("memory before KB"), its peak from
// then on ("memory peak KB", the kernel's high-water mark reset before the stop) and after
// ("memory after KB").
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise; for a profiler,
// e.g. perf record -g bench_app 5.

// Standard library
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

// System
#include <sys/resource.h>

// Qt
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

// Benchmarks
#include "../support/processfigures.h"

// Project
#include "cardlibrary.h"
#include "cmaindlg.h"
#include "configsettings.h"
#include "ctracedlg.h"
#include "maincommandstate.h"
#include "messagesink.h"
#include "profileaccess.h"
#include "programoptions.h"
#include "storedconditions.h"
#include "tracelistmodel.h"

namespace {

using namespace velmora;

class MemoryProfile : public ProfileAccess {
public:
    std::string readString(const std::string &section, const std::string &key,
                           const std::string &defaultText) const override
    {
        auto it = values_.find(section + "/" + key);
        return it == values_.end() ? defaultText : it->second;
    }
    bool writeString(const std::string &section, const std::string &key,
                     const std::string &value) override
    {
        values_[section + "/" + key] = value;
        return true;
    }

private:
    std::map<std::string, std::string> values_;
};

// Message boxes are counted by text; none should appear during the capture.
class CountingSink : public MessageSink {
public:
    std::map<std::string, int> shown;
    void showMessage(MessageOwner, const std::string &text) override { ++shown[text]; }
    Answer askYesNo(MessageOwner, const std::string &text) override
    {
        ++shown[text];
        return Answer::No;
    }
};

struct Options {
    bool cpu = false;
    bool memory = false;
    bool scenarioGiven = false;
    double seconds = 3;
    bool autoScroll = true;
    std::string scenario = BENCH_DEFAULT_SCENARIO;
    std::uint32_t periodUs = 4000;
};

bool ParseOptions(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--no-autoscroll") {
            o.autoScroll = false;
        } else if (a == "--cpu" && i == 1 && i + 1 < argc && std::atof(argv[i + 1]) > 0) {
            o.cpu = true;
            o.seconds = std::atof(argv[++i]);
        } else if (a == "--memory" && i == 1) {
            o.memory = true;
        } else if (a == "--scenario" && i + 1 < argc) {
            o.scenario = argv[++i];
            o.scenarioGiven = true;
        } else if (a == "--period" && i + 1 < argc) {
            o.periodUs = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (i == 1 && std::atof(argv[i]) > 0) {
            o.seconds = std::atof(argv[i]);
        } else {
            return false;
        }
    }
    return o.periodUs > 0;
}

// The event loop's answer time, seen by a repeating timer: with an interval of 0 the timer
// fires once in every turn of the loop, so the gaps between its ticks are the gaps between
// turns; with an interval of 10 ms, how late each tick comes. The worst gap is kept with the
// moment it ended and the number of records in the trace list then.
class LoopProbe {
public:
    struct Tick {
        double delayMs;  // gap beyond the interval
        double atSeconds;
        int records;     // in the trace list then
    };

    LoopProbe(int intervalMs, const TraceListModel &model) : intervalMs_(intervalMs), model_(model)
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(intervalMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void start(const QElapsedTimer &clock)
    {
        clock_ = &clock;
        ticks_.clear();
        last_ = clock.nsecsElapsed();
        timer_.start();
    }
    void stop() { timer_.stop(); }

    // The `n` longest delays, longest first.
    std::vector<Tick> worst(std::size_t n) const
    {
        std::vector<Tick> v = ticks_;
        std::sort(v.begin(), v.end(),
                  [](const Tick &a, const Tick &b) { return a.delayMs > b.delayMs; });
        v.resize(std::min(n, v.size()));
        return v;
    }
    double worstMs() const { return ticks_.empty() ? 0 : worst(1).front().delayMs; }
    double percentileMs(double p) const
    {
        if (ticks_.empty())
            return 0;
        std::vector<double> v;
        for (const Tick &t : ticks_)
            v.push_back(t.delayMs);
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size())))];
    }
    std::size_t ticks() const { return ticks_.size(); }

private:
    void tick()
    {
        const qint64 now = clock_->nsecsElapsed();
        ticks_.push_back({std::max(0.0, double(now - last_) / 1e6 - intervalMs_),
                          double(now) / 1e9, model_.count()});
        last_ = now;
    }

    const int intervalMs_;
    const TraceListModel &model_;
    QTimer timer_;
    const QElapsedTimer *clock_ = nullptr;
    qint64 last_ = 0;
    std::vector<Tick> ticks_;
};

// Counts the rows announced to the trace list's views and checks their Interval times.
class ListCounter {
public:
    ListCounter(TraceListModel &model, std::uint32_t periodUs) : model_(model), period_(periodUs)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex &, int first, int last) {
                             inserted(first, last);
                         });
    }

    std::uint64_t rows = 0;
    std::uint64_t lost = 0;
    std::uint64_t irregular = 0;  // times that are no multiple of the period
    std::uint64_t timerWraps = 0;

private:
    void inserted(int first, int last)
    {
        rows += std::uint64_t(last - first + 1);
        const TraceRecords &records = model_.records();
        for (int row = first; row <= last; ++row) {
            const FrameRecord *r = records.recordAt(row);
            if (r == nullptr)
                continue;
            if (!seenFirst_) {
                seenFirst_ = true;  // the first record of a capture shows time 0
                continue;
            }
            // An interval across a wrap of the card's 32-bit microsecond timer shows one
            // less (about every 1.07 million frames of this scenario).
            if (r->time != 0 && r->time % period_ == 0) {
                lost += r->time / period_ - 1;
            } else if ((r->time + 1) % period_ == 0) {
                ++timerWraps;
                lost += (r->time + 1) / period_ - 1;
            } else {
                ++irregular;
            }
        }
    }

    TraceListModel &model_;
    std::uint32_t period_;
    bool seenFirst_ = false;
};

// Runs the event loop, as the program's modal main window does, for `seconds`.
// Processor time of this process so far, in seconds.
double ProcessSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The resident memory or its high-water mark of this process, in KBytes (VmRSS, VmHWM).
long MemoryKb(const char *key)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::strlen(key) + 1);
    return -1;
}

// Resets the kernel's high-water mark of the resident memory to what is resident now.
bool ResetMemoryPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear.flush());
}

void RunEventsFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &loop,
                       &QEventLoop::quit);
    loop.exec();
}

template <class T>
T *Child(QObject *root, const char *name)
{
    T *child = root->findChild<T *>(QString::fromLatin1(name));
    if (!child) {
        std::fprintf(stderr, "the trace window has no control %s\n", name);
        std::exit(1);
    }
    return child;
}

}  // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: bench_app [SECONDS [--no-autoscroll] [--scenario FILE "
                             "--period MICROSECONDS]] | --cpu SECONDS [--scenario FILE] | "
                             "--memory\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    setenv("BRONDEL_CARD", "sim", 1);
    if (options.cpu) {
        setenv("BRONDEL_SIM_CLOCK", "realtime", 1);
        if (options.scenarioGiven)
            setenv("BRONDEL_SCENARIO", options.scenario.c_str(), 1);
        else
            unsetenv("BRONDEL_SCENARIO");
    } else {
        setenv("BRONDEL_SIM_CLOCK", "free", 1);
        setenv("BRONDEL_SCENARIO", options.scenario.c_str(), 1);
    }
    // Nothing of the user's own settings is read or written.
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / "velmora-bench-app";
    std::filesystem::create_directories(home);
    setenv("VELMORA_HOME", home.c_str(), 1);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora"));

    std::string error;
    const std::string libraryPath =
        QCoreApplication::applicationDirPath().toStdString() + "/libbrondel.so";
    std::unique_ptr<CardLibrary> library = CardLibrary::load(libraryPath, error);
    if (!library) {
        std::fprintf(stderr, "the card library did not load: %s\n", error.c_str());
        return 1;
    }

    // The main window as the application object builds it, with the stored conditions of an
    // empty profile: the start-up tick hands the default event actions to the card.
    // Its default condition files go to a folder of their own.
    MemoryProfile profile;
    QTemporaryDir conditionFolder;
    StoredConditions conditions(profile, conditionFolder.path().toStdString() + "/");
    CountingSink messages;
    MainDlgSetup setup;
    setup.card = &library->functions();
    setup.messages = &messages;
    setup.profile = &profile;
    setup.conditions = &conditions;
    setup.cardChoice = "sim";
    setup.simulatedBus = IsSimulatedCard(setup.cardChoice);
    setup.systemVersion = SystemVersionForCard(setup.cardChoice);
    setup.runInitDialog = [](QWidget *, ConfigSettings &settings, bool) {
        settings.TMode = 1;
        settings.MaxSize = ConfigSettings::kLargestSize;
        return true;
    };
    CMainDlg dialog(setup);
    if (dialog.InitFailed() || !dialog.card().isOpen()) {
        std::fprintf(stderr, "the simulated card did not open\n");
        return 1;
    }
    dialog.show();
    RunEventsFor(0.3);  // the start-up timer enables the commands
    if (options.cpu) {
        const auto measure = [&](const char *what) {
            const auto threadsBefore = benchfigures::ThreadsOf();
            const double cpuBefore = ProcessSeconds();
            QElapsedTimer wall;
            wall.start();
            RunEventsFor(options.seconds);
            const double seconds = double(wall.nsecsElapsed()) / 1e9;
            const double cores = (ProcessSeconds() - cpuBefore) / seconds;
            const benchfigures::WakeUps wakeUps = benchfigures::WakeUpsBetween(
                threadsBefore, benchfigures::ThreadsOf(), "Thread (pooled)");
            std::printf("cpu %s %.4f\n", what, cores);
            std::printf("wakeups %s %.1f\n", what, double(wakeUps.all) / seconds);
            std::printf("pooled %s %.1f %d\n", what, double(wakeUps.named) / seconds,
                        wakeUps.namedThreadsWoken);
        };
        measure("idle");
        dialog.runCommand(command::TraceButton);
        CTraceDlg *shown = dialog.traceWindow();
        RunEventsFor(0.2);
        Child<QCheckBox>(shown, "autoScrollCheck")->setChecked(true);
        Child<QPushButton>(shown, "monitorStartButton")->click();
        RunEventsFor(0.5);
        measure("monitoring");
        std::printf("frames %d\n", shown->traceList().count());
        Child<QPushButton>(shown, "monitorStopButton")->click();
        RunEventsFor(0.1);
        return 0;
    }
    dialog.runCommand(command::TraceButton);
    CTraceDlg *trace = dialog.traceWindow();
    RunEventsFor(0.2);

    if (options.memory) {
        // The largest trace, full: Over Write keeps it one short of its capacity.
        constexpr double kLongestFillSeconds = 120;
        Child<QCheckBox>(trace, "autoScrollCheck")->setChecked(true);
        Child<QPushButton>(trace, "monitorStartButton")->click();
        QElapsedTimer filling;
        filling.start();
        const int full = dialog.traceState().TraceCapacity - 1;
        while (trace->traceList().count() < full && filling.elapsed() < kLongestFillSeconds * 1000)
            RunEventsFor(0.1);
        RunEventsFor(1.0);  // the trace turns over for a while
        const bool filled = trace->traceList().count() == full;
        const bool reset = ResetMemoryPeak();
        const long before = MemoryKb("VmRSS:");
        Child<QPushButton>(trace, "monitorStopButton")->click();
        RunEventsFor(2.0);
        std::printf("records %d of %d\n", trace->traceList().count(), full);
        std::printf("memory before %ld\nmemory peak %ld\nmemory after %ld\n", before,
                    reset ? MemoryKb("VmHWM:") : -1, MemoryKb("VmRSS:"));
        dialog.done(0);
        return filled && reset ? 0 : 1;
    }

    Child<QCheckBox>(trace, "autoScrollCheck")->setChecked(options.autoScroll);
    Child<QRadioButton>(trace, "intervalRadio")->setChecked(true);
    ListCounter counter(trace->traceList(), options.periodUs);
    LoopProbe turns(0, trace->traceList());
    LoopProbe timer(10, trace->traceList());

    QElapsedTimer clock;
    clock.start();
    turns.start(clock);
    timer.start(clock);
    Child<QPushButton>(trace, "monitorStartButton")->click();
    RunEventsFor(options.seconds);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const std::uint64_t rows = counter.rows;
    const bool stillMonitoring = dialog.traceState().Monitoring;
    Child<QPushButton>(trace, "monitorStopButton")->click();
    turns.stop();
    timer.stop();
    RunEventsFor(0.2);

    const double rate = double(rows) / seconds;
    std::printf("The program capturing from the free-running simulated card (offscreen), %s,\n"
                "Over Write, capacity %d records, Interval time, Auto Scroll %s, %.1f s from "
                "Monitor Start\n",
                std::filesystem::path(options.scenario).filename().c_str(),
                dialog.traceState().TraceCapacity, options.autoScroll ? "on" : "off", seconds);
    std::printf("  frames into the trace list          %10.0f /s  (%llu frames announced to the "
                "view, %d in the list at the end)\n",
                rate, static_cast<unsigned long long>(rows), trace->traceList().count());
    std::printf("  frames lost between card and list   %10llu",
                static_cast<unsigned long long>(counter.lost));
    if (counter.timerWraps)
        std::printf("  (the card's timer wrapped %llu times)",
                    static_cast<unsigned long long>(counter.timerWraps));
    if (counter.irregular)
        std::printf("  (times no multiple of the period: %llu)",
                    static_cast<unsigned long long>(counter.irregular));
    std::printf("\n  longest gaps between event loop turns (%zu turns; 99%% of gaps under "
                "%.2f ms):\n",
                turns.ticks(), turns.percentileMs(0.99));
    for (const LoopProbe::Tick &t : turns.worst(3))
        std::printf("    %6.1f ms  ending at %.2f s, %d records in the list\n", t.delayMs,
                    t.atSeconds, t.records);
    const LoopProbe::Tick late =
        timer.ticks() ? timer.worst(1).front() : LoopProbe::Tick{0, 0, 0};
    std::printf("  a 10 ms timer came late by at most %.1f ms (at %.2f s); 99%% of its %zu "
                "ticks within %.1f ms\n",
                late.delayMs, late.atSeconds, timer.ticks(), timer.percentileMs(0.99));
    for (const auto &[text, count] : messages.shown)
        std::printf("  message box \"%s\" x%d\n", text.c_str(), count);
    if (!stillMonitoring)
        std::printf("  monitoring had stopped before the end\n");
    const bool met = rate >= 20000 && turns.worstMs() < 50 && stillMonitoring;
    std::printf("target (at least 20,000 frames/s, no gap between event loop turns of 50 ms or "
                "more): %s\n",
                met ? "met" : "MISSED");

    dialog.done(0);
    return met ? 0 : 1;
}
