// The statistics' cost.
//
// bench_stats compute [FRAMES]: the statistics of FRAMES records (default 1,000,000, a bus like
// busy.scn's: six pairs, mostly 8-byte frames, now and then an error mark) computed from
// scratch as a loaded trace is, with the text and JSON tables and the plot lines of the
// Statistics window; the median of five runs. Goal: under 1 s for 1 M frames.
//
// bench_stats cpu SECONDS: the analyser's own processor time (getrusage) while it captures
// scenarios/busy.scn on the real-time simulated card with the trace window shown: SECONDS
// with the status bar hidden and no Statistics window, then SECONDS with the status bar shown
// and no window, then SECONDS with both shown, in turns, three times each; the medians and
// what the two add. Goal: the status bar and the open window add at most 0.02 core. Run it under
// Xvfb (xvfb-run -a bench_stats cpu 10) to paint on an X server as the program does; without
// a display it runs on the offscreen platform and says so.
//
// Each prints its figures and exits 0 when its goal is met, 1 when not, 2 on a bad argument.

// Standard library
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

// System
#include <sys/resource.h>

// Qt
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

// Project
#include "busstatistics.h"
#include "programoptions.h"
#include "cardlibrary.h"
#include "cmaindlg.h"
#include "cstatisticsdlg.h"
#include "ctracedlg.h"
#include "statisticsplot.h"
#include "statisticstable.h"
#include "storedconditions.h"
#include "support/fakes.h"
#include "tracelistmodel.h"
#include "tracestatusbar.h"

namespace {

using namespace velmora;

constexpr double kComputeGoalSeconds = 1.0;
constexpr double kCpuGoalCores = 0.02;
constexpr int kRuns = 5;
constexpr int kCpuRounds = 3;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Records like busy.scn's, their times as Lapse: 160 frames a second.
std::vector<FrameRecord> BusyTrace(std::size_t frames)
{
    struct Pair {
        std::uint16_t master, slave;
        std::uint8_t first;
        int bytes;
    };
    constexpr Pair kPairs[] = {{0x190, 0x440, 0x60, 8}, {0x1C6, 0x110, 0x31, 8},
                               {0x178, 0x110, 0x70, 8}, {0x360, 0xFFF, 0x20, 4},
                               {0x110, 0x190, 0x10, 2}, {0x190, 0x440, 0x60, 8}};
    constexpr std::uint32_t kGapUs = 6250;
    std::mt19937 random(7);
    std::vector<FrameRecord> trace(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        FrameRecord &r = trace[i];
        std::memset(&r, 0, sizeof r);
        const Pair &p = kPairs[random() % std::size(kPairs)];
        r.seq = std::uint32_t(i % 30000 + 1);
        r.time = std::uint32_t(i * kGapUs);
        r.broadcast = p.slave == 0xFFF ? 0 : 1;
        r.master = p.master;
        r.slave = p.slave;
        r.control = 0xF;
        r.size = std::uint8_t(p.bytes);
        r.broadcastMark = r.masterMark = r.slaveMark = r.controlMark = r.sizeMark = ' ';
        r.dataCount = p.bytes;
        r.data[0] = p.first;
        for (int k = 0; k < p.bytes; ++k) {
            r.data[k] = k == 0 ? p.first : std::uint8_t(random());
            r.dataMark[k] = ' ';
        }
        if (random() % 500 == 0)
            r.dataMark[random() % p.bytes] = "pat"[random() % 3];
    }
    return trace;
}

int Compute(std::size_t frames)
{
    const std::vector<FrameRecord> trace = BusyTrace(frames);
    const NameTable names;
    std::vector<double> adds, tables, plots;
    std::uint64_t check = 0;
    for (int run = 0; run < kRuns; ++run) {
        BusStatistics statistics(1);
        const auto t0 = std::chrono::steady_clock::now();
        TimeModeGuess guess;
        for (const FrameRecord &r : trace)
            guess.add(r.time);
        statistics.reset(guess.mode());
        for (const FrameRecord &r : trace)
            statistics.add(r);
        const auto t1 = std::chrono::steady_clock::now();
        const std::string text = StatisticsText(statistics, &names);
        const std::string json = StatisticsJson(statistics, &names);
        const auto t2 = std::chrono::steady_clock::now();
        PlotRequest request;
        const std::vector<PlotLine> lines = BuildPlotLines(statistics, request);
        const auto t3 = std::chrono::steady_clock::now();
        check += statistics.frames() + text.size() + json.size() + lines.size();
        adds.push_back(std::chrono::duration<double>(t1 - t0).count());
        tables.push_back(std::chrono::duration<double>(t2 - t1).count());
        plots.push_back(std::chrono::duration<double>(t3 - t2).count());
    }
    const double total = Median(adds) + Median(tables) + Median(plots);
    std::printf("statistics of %zu frames: %.3f s (records %.3f s, table and JSON %.4f s, "
                "plot lines %.4f s); goal under %.1f s: %s\n",
                frames, total, Median(adds), Median(tables), Median(plots), kComputeGoalSeconds,
                total < kComputeGoalSeconds ? "met" : "NOT met");
    return check > 0 && total < kComputeGoalSeconds ? 0 : 1;
}

double ProcessSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void RunEventsFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Cores the process used over `seconds` of its event loop.
double CoresOver(double seconds)
{
    const double before = ProcessSeconds();
    QElapsedTimer wall;
    wall.start();
    RunEventsFor(seconds);
    return (ProcessSeconds() - before) / (double(wall.nsecsElapsed()) / 1e9);
}

int Cpu(int argc, char **argv, double seconds)
{
    const bool display = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", display ? "xcb" : "offscreen");
    setenv("BRONDEL_CARD", "sim", 1);
    setenv("BRONDEL_SIM_CLOCK", "realtime", 1);
    setenv("BRONDEL_SCENARIO", BENCH_BUSY_SCENARIO, 1);
    const std::filesystem::path home = std::filesystem::temp_directory_path() / "velmora-bench-stats";
    std::filesystem::create_directories(home);
    setenv("VELMORA_HOME", home.c_str(), 1);

    QApplication app(argc, argv);
    std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));
    std::string error;
    std::unique_ptr<CardLibrary> library =
        CardLibrary::load(QCoreApplication::applicationDirPath().toStdString() + "/libbrondel.so", error);
    if (!library) {
        std::fprintf(stderr, "the card library did not load: %s\n", error.c_str());
        return 1;
    }
    test::MapProfile profile;
    QTemporaryDir conditionFolder;
    StoredConditions conditions(profile, conditionFolder.path().toStdString() + "/");
    test::RecordingSink messages;
    MainDlgSetup setup;
    setup.card = &library->functions();
    setup.messages = &messages;
    setup.profile = &profile;
    setup.conditions = &conditions;
    setup.cardChoice = "sim";
    setup.simulatedBus = true;
    setup.systemVersion = SystemVersionForCard(setup.cardChoice);
    setup.runInitDialog = [](QWidget *, ConfigSettings &settings, bool) {
        settings.TMode = 1;  // Over Write: the capture runs as long as the bench does
        return true;
    };
    CMainDlg dialog(setup);
    if (dialog.InitFailed() || !dialog.card().isOpen()) {
        std::fprintf(stderr, "the simulated card did not open\n");
        return 1;
    }
    dialog.show();
    RunEventsFor(0.3);
    dialog.runCommand(command::TraceButton);
    CTraceDlg *trace = dialog.traceWindow();
    auto *bar = trace->findChild<TraceStatusBar *>();
    CStatisticsDlg *window = dialog.statisticsWindow();
    trace->findChild<QPushButton *>(QStringLiteral("monitorStartButton"))->click();
    RunEventsFor(1.0);

    std::vector<double> without, barOnly, with;
    for (int round = 0; round < kCpuRounds; ++round) {
        bar->hide();
        window->hide();
        RunEventsFor(0.2);
        without.push_back(CoresOver(seconds));
        bar->show();
        RunEventsFor(0.2);
        barOnly.push_back(CoresOver(seconds));
        dialog.runCommand(command::StatisticsMenu);
        RunEventsFor(0.2);
        with.push_back(CoresOver(seconds));
    }
    const double added = Median(with) - Median(without);
    std::printf("cpu capturing busy.scn, status bar hidden, no Statistics window: %.4f core\n",
                Median(without));
    std::printf("cpu capturing busy.scn, status bar shown, no Statistics window:  %.4f core\n",
                Median(barOnly));
    std::printf("cpu capturing busy.scn, status bar and Statistics window shown:  %.4f core\n",
                Median(with));
    std::printf("added %.4f core (goal at most %.2f): %s; %d frames, the window showed %zu pairs\n",
                added, kCpuGoalCores, added <= kCpuGoalCores ? "met" : "NOT met",
                trace->traceList().count(), trace->statistics().pairs().size());
    if (!display)
        std::printf("(no display: measured on the offscreen platform; run under xvfb-run)\n");
    trace->findChild<QPushButton *>(QStringLiteral("monitorStopButton"))->click();
    RunEventsFor(0.1);
    return added <= kCpuGoalCores ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "compute") {
        const long frames = argc > 2 ? std::atol(argv[2]) : 1'000'000;
        return frames > 0 ? Compute(std::size_t(frames)) : 2;
    }
    if (what == "cpu" && argc > 2 && std::atof(argv[2]) > 0)
        return Cpu(argc, argv, std::atof(argv[2]));
    std::fprintf(stderr, "usage: bench_stats compute [FRAMES] | bench_stats cpu SECONDS\n");
    return 2;
}
