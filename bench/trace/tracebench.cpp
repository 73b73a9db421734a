// The trace memory: storing records in Over Write mode at capacity, and painting one screen
// of lines from a full trace.
//
// 1. Over Write at capacity. The model holds C - 1 records (C = 56,988, the capacity of the
//    largest trace memory, 30,720 KBytes); each of 57,000 new records replaces the oldest and
//    becomes the selection (Auto Scroll), as the capture session stores them. The table gives
//    the time per record for the first, middle and last thousand of the 57,000 side by side
//    (median of several runs); flat rows show that the cost does not grow with the trace.
//    The Google Benchmark cases BM_OverWriteAtCapacity give the same cost at several
//    capacities, BM_FillFromEmpty the cost of filling an empty trace.
// 2. Painting. BM_PaintScreen paints one screen of lines (the trace window's list, 646 x 266
//    pixels, and a 1920 x 1080 list) at the end of a full trace through the view's paint path
//    (TraceListView::paintRows, BQ_DrawFrameText, the painter draw context) into a QImage;
//    BM_RepaintShownView repaints the shown view on the offscreen platform.
//
// Usage: bench_trace [--table-only | --no-table] [Google Benchmark options]
//   e.g. bench_trace --no-table --benchmark_filter=Paint
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

// Standard library
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Qt
#include <QApplication>
#include <QImage>
#include <QPainter>

// Benchmark
#include <benchmark/benchmark.h>

// Project
#include "brondel.h"
#include "configsettings.h"
#include "tracelistmodel.h"
#include "tracelistview.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;

constexpr int kNewRecords = 57000;
constexpr int kBucket = 1000;

int LargestCapacity()
{
    return ConfigSettings::traceCapacity(ConfigSettings::kLargestSize);
}

// A record as the card delivers it after numbering: a few data bytes, now and then an error,
// a highlight or an external-trigger event, so that every colour is painted.
FrameRecord MakeRecord(int i, int dataBytes)
{
    FrameRecord r;
    std::memset(&r, 0, sizeof r);
    r.seq = static_cast<std::uint32_t>(i % 30000 + 1);
    r.time = static_cast<std::uint32_t>(i) * 2917u;
    r.broadcast = 1;
    r.master = static_cast<std::uint16_t>(0x100 + (i % 6) * 0x20);
    r.slave = 0x440;
    r.control = 0xF;
    r.size = static_cast<std::uint8_t>(dataBytes);
    r.dataCount = dataBytes;
    r.broadcastMark = r.masterMark = r.slaveMark = r.controlMark = r.sizeMark = ' ';
    for (int k = 0; k < dataBytes; ++k) {
        r.data[k] = static_cast<std::uint8_t>(i * 7 + k * 13);
        r.dataMark[k] = ' ';
    }
    if (i % 17 == 0) {
        r.error = 1;
        r.dataMark[0] = 'p';
    } else if (i % 29 == 0) {
        r.highlight = 1;
    } else if (i % 41 == 0) {
        r.extEvent = 1;
    }
    return r;
}

// One pass of the event loop: the model announces what changed since the last pass.
void EventLoopPass()
{
    QCoreApplication::processEvents();
}

// Stores `record` as the capture session does at capacity in Over Write mode, with Auto Scroll.
inline void OverWrite(TraceListModel &model, const FrameRecord &record)
{
    model.setSelection(model.replaceOldestRecord(record));
}

void Fill(TraceListModel &model, int count, int dataBytes)
{
    for (int i = 0; i < count; ++i)
        model.appendRecord(MakeRecord(i, dataBytes));
    EventLoopPass();
}

// ---------------------------------------------------------------- the side-by-side table

struct Buckets {
    double first = 0, middle = 0, last = 0;  // ns per record
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// 57,000 records stored one after the other; a pass of the event loop after every `perPass`
// records. `atCapacity` false fills an empty trace (appends) instead. Returns the time per
// record of the thousands 1, 29 and 57.
Buckets RunOnce(bool atCapacity, bool withView, int perPass, int dataBytes)
{
    TraceListModel model;
    TraceListView view;
    if (withView)
        view.setModel(&model);
    const int capacity = LargestCapacity();
    if (atCapacity)
        Fill(model, capacity - 1, dataBytes);
    std::vector<FrameRecord> input;
    input.reserve(kNewRecords);
    for (int i = 0; i < kNewRecords; ++i)
        input.push_back(MakeRecord(capacity + i, dataBytes));

    std::vector<double> perBucket;
    Clock::time_point start = Clock::now();
    for (int i = 0; i < kNewRecords; ++i) {
        if (atCapacity)
            OverWrite(model, input[std::size_t(i)]);
        else
            model.setSelection(model.appendRecord(input[std::size_t(i)]));
        if ((i + 1) % perPass == 0)
            EventLoopPass();
        if ((i + 1) % kBucket == 0) {
            const Clock::time_point now = Clock::now();
            perBucket.push_back(std::chrono::duration<double, std::nano>(now - start).count()
                                / kBucket);
            start = now;
        }
    }
    EventLoopPass();
    const int expected = atCapacity ? capacity - 1 : kNewRecords;
    if (model.count() != expected || model.rowCount() != expected
        || model.selection() != expected - 1) {
        std::fprintf(stderr, "trace in the wrong state: %d records, %d rows, selection %d\n",
                     model.count(), model.rowCount(), model.selection());
        std::exit(1);
    }
    const std::size_t buckets = perBucket.size();
    return {perBucket.front(), perBucket[buckets / 2], perBucket.back()};
}

void PrintTable()
{
    constexpr int kRuns = 7;
    struct Case {
        const char *name;
        bool atCapacity;
        bool withView;
        int perPass;
    };
    const Case cases[] = {
        {"Over Write at capacity, model alone, pass / 100", true, false, 100},
        {"Over Write at capacity, model + view, pass / 1", true, true, 1},
        {"Over Write at capacity, model + view, pass / 100", true, true, 100},
        {"Over Write at capacity, model + view, pass / 1000", true, true, 1000},
        {"filling an empty trace, model + view, pass / 100", false, true, 100},
    };
    std::printf("57,000 records of 8 data bytes, each stored and selected (Auto Scroll); "
                "capacity %d; a pass of the event loop every N records (pass / N); "
                "median of %d runs\n",
                LargestCapacity(), kRuns);
    std::printf("%-52s %14s %14s %14s %8s\n", "ns per record", "records 1-1k", "28k-29k",
                "56k-57k", "last/1st");
    for (const Case &c : cases) {
        std::vector<double> first, middle, last;
        for (int run = 0; run < kRuns; ++run) {
            const Buckets b = RunOnce(c.atCapacity, c.withView, c.perPass, 8);
            first.push_back(b.first);
            middle.push_back(b.middle);
            last.push_back(b.last);
        }
        const double f = Median(first), m = Median(middle), l = Median(last);
        std::printf("%-52s %14.1f %14.1f %14.1f %8.2f\n", c.name, f, m, l, l / f);
    }
    std::printf("\n");
}

// ---------------------------------------------------------------- Google Benchmark cases

// One record per iteration into a full trace of the given capacity, a pass every 100.
void BM_OverWriteAtCapacity(benchmark::State &state)
{
    const int capacity = static_cast<int>(state.range(0));
    TraceListModel model;
    TraceListView view;
    view.setModel(&model);
    Fill(model, capacity - 1, 8);
    std::vector<FrameRecord> input;
    for (int i = 0; i < 4096; ++i)
        input.push_back(MakeRecord(capacity + i, 8));
    std::size_t n = 0;
    for (auto _ : state) {
        OverWrite(model, input[n & 4095]);
        if (++n % 100 == 0)
            EventLoopPass();
    }
    EventLoopPass();
    if (model.count() != capacity - 1)
        state.SkipWithError("the trace did not keep C - 1 records");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OverWriteAtCapacity)->Arg(1000)->Arg(10000)->Arg(56988);

// 57,000 records appended to an empty trace (the ring grows by doubling), a pass every 100.
void BM_FillFromEmpty(benchmark::State &state)
{
    std::vector<FrameRecord> input;
    for (int i = 0; i < kNewRecords; ++i)
        input.push_back(MakeRecord(i, 8));
    for (auto _ : state) {
        TraceListModel model;
        TraceListView view;
        view.setModel(&model);
        for (int i = 0; i < kNewRecords; ++i) {
            model.setSelection(model.appendRecord(input[std::size_t(i)]));
            if ((i + 1) % 100 == 0)
                EventLoopPass();
        }
        EventLoopPass();
        benchmark::DoNotOptimize(model.count());
    }
    state.SetItemsProcessed(state.iterations() * kNewRecords);
}
BENCHMARK(BM_FillFromEmpty)->Unit(benchmark::kMillisecond);

// A full trace in Over Write state (the ring has wrapped), its last record selected, shown at
// the end as Auto Scroll leaves it.
struct FullTraceView {
    TraceListModel model;
    TraceListView view;

    FullTraceView(int width, int height, int dataBytes)
    {
        view.setDrawFrameText(&BQ_DrawFrameText);
        view.setModel(&model);
        const int capacity = LargestCapacity();
        Fill(model, capacity - 1, dataBytes);
        for (int i = 0; i < 1000; ++i)
            OverWrite(model, MakeRecord(capacity + i, dataBytes));
        EventLoopPass();
        // Shown (on the offscreen platform) so that the viewport takes the view's size.
        view.resize(width, height);
        view.show();
        EventLoopPass();
        view.ensureRowVisible(model.count() - 1);
        EventLoopPass();
    }
};

void BM_PaintScreen(benchmark::State &state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int dataBytes = static_cast<int>(state.range(2));
    FullTraceView full(width, height, dataBytes);
    QWidget *viewport = full.view.viewport();
    QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    // The rows paintRows draws: the visible ones and a partly visible last one.
    const int rows = (viewport->height() - 1) / full.view.rowHeight() + 1;
    for (auto _ : state) {
        QPainter painter(&image);
        full.view.paintRows(painter, viewport->rect());
    }
    state.counters["rows"] = rows;
    state.counters["per_row"] = benchmark::Counter(
        double(rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(std::to_string(viewport->width()) + "x" + std::to_string(viewport->height())
                   + " viewport");
}
BENCHMARK(BM_PaintScreen)
    ->ArgNames({"w", "h", "bytes"})
    ->Args({646, 266, 8})
    ->Args({646, 266, 32})
    ->Args({1920, 1080, 8})
    ->Args({1920, 1080, 128})
    ->Unit(benchmark::kMicrosecond);

// The shown view repainted through Qt's paint event into the offscreen backing store.
void BM_RepaintShownView(benchmark::State &state)
{
    FullTraceView full(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 8);
    QWidget *viewport = full.view.viewport();
    for (auto _ : state)
        viewport->repaint();
    state.counters["rows"] = (viewport->height() - 1) / full.view.rowHeight() + 1;
}
BENCHMARK(BM_RepaintShownView)
    ->ArgNames({"w", "h"})
    ->Args({646, 266})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond);

void NoPost(void *, std::uint32_t, std::uintptr_t, std::intptr_t) {}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    bool tableOnly = false;
    bool table = true;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--table-only") == 0)
            tableOnly = true;
        else if (std::strcmp(argv[i], "--no-table") == 0)
            table = false;
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());

    if (table)
        PrintTable();
    if (tableOnly)
        return 0;

    // The library's frame font exists while a card is open; the simulated card stands idle.
    setenv("BRONDEL_CARD", "sim", 0);
    setenv("BRONDEL_SIM_CLOCK", "deterministic", 1);
    NotifyWindow window{&NoPost, nullptr};
    CardSession *session = BQ_Open(0x260, 1, 0, 100, &window, BQ_MSG_NOTIFY);
    if (!session) {
        std::fprintf(stderr, "the simulated card did not open\n");
        return 1;
    }
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    BQ_Close(session);
    return 0;
}
