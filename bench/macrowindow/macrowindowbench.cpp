// The macro window under a print flood, on the offscreen platform with a scripted engine that
// always has lines waiting (the engine itself keeps at most 1000 per kind and drops the
// oldest). All four output windows are shown; the lines go to the message window, or to all
// four kinds at once.
//   round     the time of one round (CMacroDlg::kLinesPerRound lines of each kind taken into
//             the windows): median and slowest, and the lines shown per second;
//   latency   a 1 ms timer runs meanwhile: the longest and the median wait between its ticks,
//             which is how long a click or a repaint waits while the flood is taken.
//
// Usage: bench_macrowindow [SECONDS]   (default 3 per case)
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

// Standard library
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Qt
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

// Project
#include "cmacrodlg.h"
#include "cmacrooutputdlg.h"
#include "support/macrowindowrig.h"

namespace {

using namespace velmora;

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void RunCase(const char *name, const std::vector<std::int32_t> &kinds, double seconds)
{
    test::MacroWindowRig rig;
    test::FakeEngine &engine = rig.engine;
    CMacroDlg window(rig.links(), nullptr);
    window.show();
    for (const OutputWindowTraits &t : kOutputWindows)
        window.outputWindow(t.kind)->show();
    rig.files.answer("/bench/flood.bqm");
    for (QPushButton *b : window.findChildren<QPushButton *>()) {
        if (b->property("controlId").toInt() == 1143)
            b->click();
    }
    for (QPushButton *b : window.findChildren<QPushButton *>()) {
        if (b->property("controlId").toInt() == 1144)
            b->click();
    }

    // Keeps every kind topped up, as a macro printing in a loop keeps the engine's queues full.
    const std::size_t topUp = 1000;
    std::uint64_t printed = 0;
    auto fill = [&] {
        for (std::int32_t kind : kinds) {
            while (engine.waiting(kind) < topUp) {
                ++printed;
                engine.print(kind, "line " + std::to_string(printed) + " of a flood from a macro",
                             static_cast<std::uint32_t>(printed));
            }
        }
    };
    fill();

    std::vector<double> gaps;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        gaps.push_back(sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
        fill();
    });
    ticker.start(1);

    QElapsedTimer total;
    total.start();
    const std::uint64_t before = printed;
    while (total.elapsed() < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ticker.stop();
    const double elapsed = total.nsecsElapsed() / 1e9;
    std::uint64_t waiting = 0;
    for (std::int32_t kind : kinds)
        waiting += engine.waiting(kind);
    const std::uint64_t shown = printed - before - (waiting - topUp * kinds.size());
    std::sort(gaps.begin(), gaps.end());
    std::printf("%-22s %9.0f lines/s shown   timer gap median %5.2f ms, slowest %6.2f ms\n",
                name, shown / elapsed, Median(gaps), gaps.empty() ? 0.0 : gaps.back());
}

}  // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    QApplication app(argc, argv);
    std::printf("rounds of %d lines per kind, %d ms apart while lines wait\n",
                CMacroDlg::kLinesPerRound, CMacroDlg::kRoundIntervalMs);
    RunCase("message window", {OSTRIK_OUTPUT_MESSAGE}, seconds);
    RunCase("all six kinds", {OSTRIK_OUTPUT_MESSAGE, OSTRIK_OUTPUT_ERROR_6, OSTRIK_OUTPUT_ERROR_7,
                              OSTRIK_OUTPUT_ERROR_8, OSTRIK_OUTPUT_PERIODIC, OSTRIK_OUTPUT_KEY},
            seconds);
    return 0;
}
