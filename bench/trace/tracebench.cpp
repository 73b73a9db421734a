// The trace memory: how long storing one captured record takes as the trace fills and once it
// is full, in both trace modes, and how long painting one screen of lines takes.
//
// 1. Storing. Every record goes through the capture session's AddCapturedRecord, the path of
//    each captured frame in the program (numbering, Interval time, capacity rule, Auto Scroll
//    selection), into the trace list model with a view attached (not shown, so nothing is
//    painted here); a pass of the event loop after every 20 records, which announces the new
//    rows to the view (about one pass per millisecond at 20,000 frames per second). The time
//    is taken for every thousand records; the table shows the first, middle and last thousand
//    side by side, the slowest thousand and the mean (medians over several runs). Flat rows
//    show that the cost of a record does not grow with the trace.
//    - Memory Full: an empty trace of capacity C = 56,988 records (the largest trace memory,
//      30,720 KBytes) takes C records; the last one stops the capture.
//    - Over Write: a trace already holding C - 1 records takes 57,000 more, each replacing
//      the oldest; the same at capacities 1,000 and 10,000 shows that the cost does not
//      depend on how many records the trace holds.
// 2. Painting. One screen of lines at the end of a trace, through the view's paint path
//    (TraceListView::paintRows, BQ_DrawFrameText, the painter draw context) into an image,
//    for the trace window's list (646 x 266) and a 1920 x 1080 list, from a full trace and from
//    a trace of 1,000 records; and the shown view repainted through Qt's paint event on the
//    offscreen platform. The number of lines drawn per screen is counted at the library call.
// 3. A new screen of the shown list as a window of the whole screen: the first paint with no
//    line built, and PageDown held from the top. A held key repeats at the keyboard's rate, and
//    the event loop runs between two repeats as it does for the user (the view builds the
//    lines of the next page then); each PageDown is timed from the key to the end of the
//    event-loop pass that paints and flushes the page. PageDown without a pause between the
//    pages is shown beside it: no line is built ahead then.
//
// Usage: bench_trace [--store-only | --paint-only]
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

// Standard library
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Qt
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleHints>
#include <QTimer>
#include <QWindow>

// Project
#include "brondel.h"
#include "capturesession.h"
#include "configsettings.h"
#include "tracelistmodel.h"
#include "tracelistview.h"
#include "tracestate.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;

constexpr int kBucket = 1000;
constexpr int kPerPass = 20;
constexpr int kRuns = 5;
constexpr int kOverWriteRecords = 57000;

int LargestCapacity()
{
    return ConfigSettings::traceCapacity(ConfigSettings::kLargestSize);
}

// A record as the card delivers it: a few data bytes, now and then an error, a highlight or
// an external-trigger event, so that every colour is painted. `i` numbers the records of a
// capture; the raw time grows by about 2.9 ms per record.
FrameRecord MakeRecord(int i, int dataBytes)
{
    FrameRecord r;
    std::memset(&r, 0, sizeof r);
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

void EventLoopPass()
{
    QCoreApplication::processEvents();
}

// Runs the event loop until the model has announced every record to its views, which it does
// at most every TraceListModel::kAnnounceIntervalMs; a second is many of those.
void WaitForAnnouncement(const TraceListModel &model)
{
    constexpr int kLongestWaitMs = 1000;
    QElapsedTimer waited;
    waited.start();
    while (model.rowCount() != model.count() && waited.elapsed() < kLongestWaitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents,
                                        TraceListModel::kAnnounceIntervalMs);
}

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "bench_trace: %s\n", what);
    std::exit(1);
}

// ---------------------------------------------------------------- storing

// The trace window and the main window as far as AddCapturedRecord reaches them.
class CaptureStage : public TraceWindowControl, public SessionShell, public MessageSink {
public:
    CaptureStage(int capacity, int traceMode)
        : session_(state_, card_, model_, *this, *this, *this)
    {
        view_.setModel(&model_);
        state_.TraceCapacity = capacity;
        state_.TraceMode = traceMode;
        state_.AutoScroll = true;
    }

    // Monitor Start as the trace window does it: an empty trace, the numbering restarted.
    void startMonitoring()
    {
        model_.clearRecords();
        state_.Monitoring = true;
        state_.numbering.restart();
    }

    TraceState state_;
    CardLink card_;
    TraceListModel model_;
    TraceListView view_;
    CaptureSession session_;
    std::map<std::string, int> messages_;

private:
    void StopMonitoring() override { state_.Monitoring = false; }
    void FrameStopAction() override {}
    TimeMode timeMode() const override { return TimeMode::Interval; }
    void destroyTraceWindow() override {}
    void destroyMacroWindow() override {}
    void endMainWindow(int) override {}
    void showMessage(MessageOwner, const std::string &text) override { ++messages_[text]; }
    Answer askYesNo(MessageOwner, const std::string &text) override
    {
        ++messages_[text];
        return Answer::No;
    }
};

// Nanoseconds per record of each thousand records stored.
using Buckets = std::vector<double>;

// Stores `input` through AddCapturedRecord; returns the time per record of each thousand.
Buckets StoreTimed(CaptureStage &stage, const std::vector<FrameRecord> &input)
{
    Buckets buckets;
    buckets.reserve(input.size() / kBucket);
    Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < input.size(); ++i) {
        stage.session_.AddCapturedRecord(input[i]);
        if ((i + 1) % kPerPass == 0)
            EventLoopPass();
        if ((i + 1) % kBucket == 0) {
            const Clock::time_point now = Clock::now();
            buckets.push_back(std::chrono::duration<double, std::nano>(now - start).count()
                              / kBucket);
            start = now;
        }
    }
    EventLoopPass();
    return buckets;
}

std::vector<FrameRecord> Records(int first, int count)
{
    std::vector<FrameRecord> input;
    input.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        input.push_back(MakeRecord(first + i, 8));
    return input;
}

// Memory Full: C records into an empty trace of capacity C; the last one stops the capture.
Buckets RunMemoryFull(int capacity)
{
    CaptureStage stage(capacity, 0);
    stage.startMonitoring();
    const Buckets buckets = StoreTimed(stage, Records(0, capacity));
    WaitForAnnouncement(stage.model_);
    if (stage.model_.count() != capacity || stage.model_.rowCount() != capacity
        || stage.state_.Monitoring || stage.messages_["Trace Data Max Size"] != 1)
        Fail("Memory Full: the trace did not end full with the capture stopped");
    return buckets;
}

// Over Write: a trace holding C - 1 records takes `count` more, each replacing the oldest.
Buckets RunOverWrite(int capacity, int count)
{
    CaptureStage stage(capacity, 1);
    stage.startMonitoring();
    const std::vector<FrameRecord> before = Records(0, capacity - 1);
    for (std::size_t i = 0; i < before.size(); ++i) {
        stage.session_.AddCapturedRecord(before[i]);
        if ((i + 1) % kPerPass == 0)
            EventLoopPass();
    }
    EventLoopPass();
    const Buckets buckets = StoreTimed(stage, Records(capacity - 1, count));
    WaitForAnnouncement(stage.model_);
    const int expected = capacity - 1;
    FrameRecord oldest{};
    // The sequence runs 1 to 30000 and on from 1; the oldest record kept is number `count` + 1.
    const std::uint32_t oldestSeq = std::uint32_t(count % 30000 + 1);
    if (stage.model_.count() != expected || stage.model_.rowCount() != expected
        || stage.model_.selection() != expected - 1 || !stage.state_.Monitoring
        || !stage.model_.getRecord(0, oldest) || oldest.seq != oldestSeq
        || !stage.messages_.empty())
        Fail("Over Write: the trace did not keep C - 1 records in capture order");
    return buckets;
}

struct Row {
    double first = 0, middle = 0, last = 0, worst = 0, mean = 0;
    int worstBucket = 0;  // the thousand (1-based) that was slowest
};

// The median of several runs, thousand by thousand, then the figures of that median run.
Row Summarise(const std::vector<Buckets> &runs)
{
    const std::size_t n = runs.front().size();
    Buckets median(n);
    for (std::size_t b = 0; b < n; ++b) {
        std::vector<double> v;
        for (const Buckets &run : runs)
            v.push_back(run[b]);
        std::sort(v.begin(), v.end());
        median[b] = v[v.size() / 2];
    }
    Row row;
    row.first = median.front();
    row.middle = median[n / 2];
    row.last = median.back();
    const auto worst = std::max_element(median.begin(), median.end());
    row.worst = *worst;
    row.worstBucket = static_cast<int>(worst - median.begin()) + 1;
    double sum = 0;
    for (double v : median)
        sum += v;
    row.mean = sum / double(n);
    return row;
}

void PrintRow(const char *name, const char *records, const Row &r)
{
    std::printf("  %-30s %-15s %8.0f %8.0f %8.0f %8.0f (%2dk) %8.0f %9.2f\n", name, records,
                r.first, r.middle, r.last, r.worst, r.worstBucket, r.mean, r.last / r.first);
}

void PrintStoring()
{
    const int capacity = LargestCapacity();
    std::printf("Storing captured records (AddCapturedRecord into the trace model, view "
                "attached, Auto Scroll on,\nInterval time, an event loop pass every %d "
                "records); ns per record for each thousand, median of %d runs\n",
                kPerPass, kRuns);
    std::printf("  %-30s %-15s %8s %8s %8s %14s %8s %9s\n", "trace mode", "records stored",
                "first 1k", "middle", "last 1k", "slowest 1k", "mean", "last/first");

    std::vector<Buckets> runs;
    for (int run = 0; run < kRuns; ++run)
        runs.push_back(RunMemoryFull(capacity));
    const std::string all = std::to_string(capacity) + " from 0";
    const Row memoryFull = Summarise(runs);
    PrintRow("Memory Full, capacity 56988", all.c_str(), memoryFull);

    const int capacities[] = {1000, 10000, capacity};
    for (int c : capacities) {
        runs.clear();
        for (int run = 0; run < kRuns; ++run)
            runs.push_back(RunOverWrite(c, kOverWriteRecords));
        const std::string name = "Over Write, capacity " + std::to_string(c);
        const std::string kept = "57000 at C-1";
        PrintRow(name.c_str(), kept.c_str(), Summarise(runs));
    }
    std::printf("  Checked after each run: Memory Full ends with C records, the capture "
                "stopped and one \"Trace Data Max Size\";\n  Over Write keeps C - 1 records "
                "with the oldest kept and the newest selected, the capture still running.\n");
    // A thousand far slower than the middle one holds a stall: the trace's storage growing.
    if (memoryFull.worst > 5 * memoryFull.middle)
        std::printf("  Memory Full: records %d to %d took %.1f ms in all, %.0f times the middle "
                    "thousand: the trace's\n  storage grew there, and one record waited for it.\n",
                    (memoryFull.worstBucket - 1) * kBucket + 1, memoryFull.worstBucket * kBucket,
                    memoryFull.worst * kBucket / 1e6,
                    memoryFull.worst / memoryFull.middle);
    std::printf("\n");
}

// ---------------------------------------------------------------- painting

int g_linesDrawn = 0;

// The library's drawing operation, counted: one call per line drawn.
std::int32_t CountingDraw(const FrameRecord *record, DrawContext *context, std::int32_t width,
                          std::int32_t height, std::int32_t *x, std::int32_t *y,
                          std::int32_t selected)
{
    ++g_linesDrawn;
    return BQ_DrawFrameText(record, context, width, height, x, y, selected);
}

// A trace of `records` records (a full one has wrapped its storage, as Over Write leaves it),
// its last record selected, shown at the end as Auto Scroll leaves it.
struct ShownTrace {
    TraceListModel model;
    TraceListView view;

    ShownTrace(int width, int height, int records, int dataBytes)
    {
        view.setDrawFrameText(&CountingDraw);
        view.setModel(&model);
        const int extra = std::min(records, 1000);
        for (int i = 0; i < records; ++i)
            model.appendRecord(MakeRecord(i, dataBytes));
        for (int i = 0; i < extra; ++i)
            model.replaceOldestRecord(MakeRecord(records + i, dataBytes));
        model.setSelection(model.count() - 1);
        model.flush();
        EventLoopPass();
        view.resize(width, height);
        view.show();
        EventLoopPass();
        view.ensureRowVisible(model.count() - 1);
        EventLoopPass();
    }
};

double MedianMicroseconds(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct PaintFigures {
    double firstUs = 0;  // the first screen: every line formatted by the library and laid out
    double us = 0;       // one screen again, lines as built at the first (median)
    int lines = 0;       // BQ_DrawFrameText calls at the first screen
    int inked = 0;       // pixels that are not white
};

// Times `paint` once while no line is built yet, then `repeats` times more (the median).
PaintFigures TimePaints(ShownTrace &shown, int repeats, const std::function<void()> &paint)
{
    std::vector<double> times;
    PaintFigures f;
    shown.view.setDrawFrameText(&CountingDraw);  // no line built yet
    for (int i = 0; i <= repeats; ++i) {
        g_linesDrawn = 0;
        const Clock::time_point start = Clock::now();
        paint();
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        if (i == 0) {
            f.firstUs = us;
            f.lines = g_linesDrawn;
        } else {
            times.push_back(us);
        }
    }
    f.us = MedianMicroseconds(times);
    return f;
}

PaintFigures PaintIntoImage(ShownTrace &shown, int repeats)
{
    QWidget *viewport = shown.view.viewport();
    QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    PaintFigures f = TimePaints(shown, repeats, [&] {
        QPainter painter(&image);
        shown.view.paintRows(painter, viewport->rect());
    });
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                ++f.inked;
    return f;
}

PaintFigures RepaintShown(ShownTrace &shown, int repeats)
{
    QWidget *viewport = shown.view.viewport();
    return TimePaints(shown, repeats, [viewport] { viewport->repaint(); });
}

void PrintPaintRow(const char *how, const ShownTrace &shown, int records, int dataBytes,
                   const PaintFigures &f)
{
    const QWidget *viewport = shown.view.viewport();
    const std::string size =
        std::to_string(viewport->width()) + "x" + std::to_string(viewport->height());
    std::printf("  %-22s %-10s %8d %6d %7d %10.0f %10.0f", how, size.c_str(), records, dataBytes,
                f.lines, f.firstUs, f.us);
    if (f.inked >= 0)
        std::printf(" %9d", f.inked);
    std::printf("\n");
    if (f.lines == 0 || f.inked == 0)
        Fail("painting drew nothing");
}

// The view as a window of the whole screen (full HD under xvfb-run -s "-screen 0
// 1920x1080x24") on the platform in use, with a full trace of 128-byte frames.
struct ScreenFigures {
    std::vector<double> firstUs;  // a new screen: no line of it built yet
    std::vector<double> pageUs;   // PageDown held from the top: key, paint and flush
    std::vector<double> rushedUs; // PageDown from the top, no pause between the pages
    int lines = 0;                // BQ_DrawFrameText calls at one new screen
    int pageLines = 0;            // BQ_DrawFrameText calls in the timed part of all held pages
    int rushedLines = 0;          // the same without a pause
};

ScreenFigures TimeScreens(ShownTrace &shown, int screens, int pages)
{
    ScreenFigures f;
    QWidget *viewport = shown.view.viewport();
    for (int i = 0; i < screens; ++i) {
        EventLoopPass();
        shown.view.setDrawFrameText(&CountingDraw);  // no line built
        g_linesDrawn = 0;
        const Clock::time_point start = Clock::now();
        viewport->repaint();
        f.firstUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        f.lines = g_linesDrawn;
        if (f.lines == 0)
            Fail("a new screen of the shown list drew no line");
    }
    const auto key = [&](Qt::Key k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(&shown.view, &press);
        EventLoopPass();
    };
    // The time between two repeats of a held key.
    const int repeatMs = 1000 / std::max(1, QGuiApplication::styleHints()->keyboardAutoRepeatRate());
    const auto pageDown = [&](std::vector<double> &times, int &lines, int pauseMs) {
        key(Qt::Key_Home);
        for (int i = 0; i < pages; ++i) {
            if (pauseMs > 0) {
                QEventLoop pause;
                QTimer::singleShot(pauseMs, &pause, &QEventLoop::quit);
                pause.exec();
            }
            g_linesDrawn = 0;
            const Clock::time_point start = Clock::now();
            key(Qt::Key_PageDown);
            times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            lines += g_linesDrawn;
        }
    };
    pageDown(f.pageUs, f.pageLines, repeatMs);
    pageDown(f.rushedUs, f.rushedLines, 0);
    return f;
}

void PrintScreens()
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    ShownTrace shown(screen.width(), screen.height(), LargestCapacity() - 1, 128);
    shown.view.move(0, 0);
    constexpr int kExposeWaits = 500;  // of 10 ms
    for (int i = 0;
         i < kExposeWaits && !(shown.view.windowHandle() && shown.view.windowHandle()->isExposed());
         ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (!shown.view.windowHandle() || !shown.view.windowHandle()->isExposed())
        Fail("the shown list's window never came on the screen");
    EventLoopPass();
    constexpr int kScreens = 21;
    constexpr int kPages = 60;
    const ScreenFigures f = TimeScreens(shown, kScreens, kPages);
    const auto over = [](const std::vector<double> &v, double us) {
        return std::count_if(v.begin(), v.end(), [us](double t) { return t > us; });
    };
    const QWidget *viewport = shown.view.viewport();
    std::printf("A new screen of the shown list on the %s platform, %dx%d, 128-byte frames, %d "
                "lines\n",
                qPrintable(QGuiApplication::platformName()), viewport->width(), viewport->height(),
                f.lines);
    std::printf("  %-32s %10s %10s %14s\n", "", "median us", "max us", "over 8 / 16 ms");
    std::printf("  %-32s %10.0f %10.0f %7zd/%zd %2zd\n", "first paint of a new screen",
                MedianMicroseconds(f.firstUs), *std::max_element(f.firstUs.begin(), f.firstUs.end()),
                over(f.firstUs, 8000), f.firstUs.size(), over(f.firstUs, 16000));
    std::printf("  %-32s %10.0f %10.0f %7zd/%zd %2zd\n", "PageDown (key, paint, flush)",
                MedianMicroseconds(f.pageUs), *std::max_element(f.pageUs.begin(), f.pageUs.end()),
                over(f.pageUs, 8000), f.pageUs.size(), over(f.pageUs, 16000));
    std::printf("  %-32s %10.0f %10.0f %7zd/%zd %2zd\n", "PageDown, no pause between pages",
                MedianMicroseconds(f.rushedUs), *std::max_element(f.rushedUs.begin(), f.rushedUs.end()),
                over(f.rushedUs, 8000), f.rushedUs.size(), over(f.rushedUs, 16000));
    std::printf("  lines built within a PageDown (mean): %.1f held at %d a second, %.1f without a "
                "pause\n",
                double(f.pageLines) / double(kPages),
                QGuiApplication::styleHints()->keyboardAutoRepeatRate(),
                double(f.rushedLines) / double(kPages));
    if (f.lines == 0)
        Fail("the shown list drew nothing");
}

void PrintPainting()
{
    const int full = LargestCapacity() - 1;
    std::printf("Painting one screen of lines at the end of the trace, newest line selected: the "
                "first paint\n(every line formatted by the library and laid out) and the median of "
                "repeated paints\n(the lines as built at the first)\n");
    std::printf("  %-22s %-10s %8s %6s %7s %10s %10s %9s\n", "path", "viewport", "records",
                "bytes", "lines", "first us", "again us", "inked px");
    struct Case {
        int width, height, records, dataBytes, repeats;
    };
    const Case cases[] = {
        {646, 266, full, 8, 200},     {646, 266, 1000, 8, 200},   {646, 266, full, 32, 100},
        {1920, 1080, full, 8, 40},    {1920, 1080, full, 128, 15},
    };
    for (const Case &c : cases) {
        ShownTrace shown(c.width, c.height, c.records, c.dataBytes);
        PrintPaintRow("paintRows into image", shown, shown.model.count(), c.dataBytes,
                      PaintIntoImage(shown, c.repeats));
    }
    {
        ShownTrace shown(646, 266, full, 8);
        PaintFigures f = RepaintShown(shown, 200);
        f.inked = -1;
        PrintPaintRow("repaint of shown view", shown, shown.model.count(), 8, f);
    }
    std::printf("  lines = BQ_DrawFrameText calls at the first paint: only the visible lines are "
                "formatted and drawn,\n  whatever the number of records; a line once built is "
                "not formatted again.\n");
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bool store = true;
    bool paint = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--store-only") == 0) {
            paint = false;
        } else if (std::strcmp(argv[i], "--paint-only") == 0) {
            store = false;
        } else {
            std::fprintf(stderr, "usage: bench_trace [--store-only | --paint-only]\n");
            return 2;
        }
    }
    QApplication app(argc, argv);

    if (store)
        PrintStoring();
    if (!paint)
        return 0;

    // The library's frame font exists while a card is open; the simulated card stands idle.
    setenv("BRONDEL_CARD", "sim", 0);
    setenv("BRONDEL_SIM_CLOCK", "deterministic", 1);
    NotifyWindow window{[](void *, std::uint32_t, std::uintptr_t, std::intptr_t) {}, nullptr};
    CardSession *session = BQ_Open(0x260, 1, 0, 100, &window, BQ_MSG_NOTIFY);
    if (!session)
        Fail("the simulated card did not open");
    PrintPainting();
    std::printf("\n");
    PrintScreens();
    BQ_Close(session);
    return 0;
}
