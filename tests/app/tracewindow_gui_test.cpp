// Capturing from the simulated card through the trace window, on the offscreen platform:
// Monitor Start and Stop, the two trace modes at capacity, Auto Scroll, Lapse and Interval,
// hiding the window while monitoring, and the window's settings from one run to the next.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QWindow>

#include "support/programdriver.h"

namespace velmora {
namespace {

using test::InitEntry;
using test::kAllButtons;
using test::kSteady;
using test::ProgramDriver;
using test::ProgramGui;
using test::StatesOf;
using test::WaitFor;

class TraceWindowGui : public ProgramGui {
protected:
    // The program on the steady bus, started with `entry`, past its start-up tick.
    std::unique_ptr<ProgramDriver> startSteady(const InitEntry &entry = {})
    {
        auto p = onLibrary();
        EXPECT_TRUE(p->start({"--card", "sim", "--scenario", kSteady}, entry));
        EXPECT_TRUE(p->waitForStartupTick());
        EXPECT_TRUE(p->main().card().isOpen());
        return p;
    }
    bool monitoring(ProgramDriver &p) { return p.main().traceState().Monitoring; }
};

TEST_F(TraceWindowGui, MonitorStartFillsTheListAndMonitorStopEndsTheCapture)
{
    auto p = startSteady();
    p->showTraceAndStartMonitoring();
    ASSERT_TRUE(p->waitForRecords(20));
    p->clickTrace(1020);
    EXPECT_FALSE(monitoring(*p));
    const std::vector<FrameRecord> lapse = p->records();
    ASSERT_GE(lapse.size(), 20u);
    for (std::size_t i = 0; i < lapse.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lapse[i].seq, i + 1);
        EXPECT_EQ(lapse[i].time, 4000 * i) << "Lapse: since the first record";
        EXPECT_EQ(lapse[i].master, 0x190);
        EXPECT_EQ(lapse[i].slave, 0x440);
        ASSERT_EQ(lapse[i].dataCount, 2);
        EXPECT_EQ(lapse[i].data[0], 0x11);
        EXPECT_EQ(lapse[i].data[1], 0x22);
    }
    // The view shows every record once the model has announced them.
    EXPECT_TRUE(test::WaitFor(
        [&] { return p->list().rowCount() == static_cast<int>(lapse.size()); }));

    // Frames the card still delivers after the stop are fetched and dropped.
    test::RunEventsFor(100);
    EXPECT_EQ(p->list().count(), static_cast<int>(lapse.size()));

    // Interval: the time since the previous record; a new capture starts from seq 1 again.
    p->clickTrace(1010);
    p->clickTrace(1019);
    EXPECT_EQ(p->list().count(), 0) << "Monitor Start empties the trace";
    ASSERT_TRUE(p->waitForRecords(10));
    p->clickTrace(1020);
    const std::vector<FrameRecord> interval = p->records();
    EXPECT_EQ(interval[0].seq, 1u);
    EXPECT_EQ(interval[0].time, 0u);
    for (std::size_t i = 1; i < interval.size(); ++i)
        EXPECT_EQ(interval[i].time, 4000u) << i;
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(TraceWindowGui, MemoryFullStopsAtCapacityWithItsMessage)
{
    // 10 KBytes hold (10 * 1024 + 551) / 552 = 19 records.
    auto p = startSteady({.texts = {{1004, "10"}}, .radios = {1005}, .accept = true, .seen = {}});
    ASSERT_EQ(p->main().traceState().TraceCapacity, 19);
    p->showTraceAndStartMonitoring();
    p->settle();
    ASSERT_TRUE(WaitFor([&] { return !messages.shown.empty(); }));
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Trace Data Max Size"});
    EXPECT_EQ(messages.shown[0].first, MessageOwner::MainWindow);
    EXPECT_FALSE(monitoring(*p));
    EXPECT_EQ(p->list().count(), 19);
    EXPECT_EQ(p->records().back().seq, 19u);

    // Monitor Start is back; Jump and Find stay off until the window is shown again.
    EXPECT_TRUE(p->traceControl(1019)->isEnabled());
    EXPECT_FALSE(p->traceControl(1020)->isEnabled());
    EXPECT_TRUE(p->traceControl(1009)->isEnabled());
    EXPECT_FALSE(p->traceControl(1000)->isEnabled());
    EXPECT_FALSE(p->traceControl(1002)->isEnabled());
    p->settle();
    EXPECT_EQ(StatesOf(*p).enabledButtons, kAllButtons) << "the condition commands are back";

    test::RunEventsFor(100);
    EXPECT_EQ(p->list().count(), 19);
    p->clickTrace(1037);
    p->mainButton(command::TraceButton)->click();
    EXPECT_TRUE(p->traceControl(1000)->isEnabled());
    EXPECT_TRUE(p->traceControl(1002)->isEnabled());
    EXPECT_EQ(p->list().count(), 19) << "the records survive hiding and showing";
}

TEST_F(TraceWindowGui, OverWriteKeepsOneRecordLessThanCapacity)
{
    auto p = startSteady({.texts = {{1004, "10"}}, .radios = {1006}, .accept = true, .seen = {}});
    p->showTraceAndStartMonitoring();
    ASSERT_TRUE(WaitFor([&] {
        FrameRecord last{};
        return p->list().getRecord(p->list().count() - 1, last) && last.seq >= 60;
    }));
    EXPECT_TRUE(monitoring(*p));
    p->clickTrace(1020);
    const std::vector<FrameRecord> kept = p->records();
    ASSERT_EQ(kept.size(), 18u);
    for (std::size_t i = 1; i < kept.size(); ++i)
        EXPECT_EQ(kept[i].seq, kept[i - 1].seq + 1) << "no break in the numbering";
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(TraceWindowGui, AutoScrollSelectsEachNewRecordElseTheFirstStays)
{
    auto p = startSteady();
    p->mainButton(command::TraceButton)->click();
    auto *autoScroll = p->traceControl<QCheckBox>(1012);
    EXPECT_FALSE(autoScroll->isChecked()) << "off after installation";

    p->clickTrace(1019);
    ASSERT_TRUE(p->waitForRecords(5));
    EXPECT_EQ(p->list().selection(), 0) << "the first record is selected";
    p->list().setSelection(2);
    ASSERT_TRUE(p->waitForRecords(10));
    EXPECT_EQ(p->list().selection(), 2) << "and then left where the user put it";

    autoScroll->click();
    EXPECT_TRUE(p->main().traceState().AutoScroll);
    const int before = p->list().count();
    ASSERT_TRUE(p->waitForRecords(before + 5));
    p->clickTrace(1020);
    EXPECT_EQ(p->list().selection(), p->list().count() - 1) << "the newest record";
}

TEST_F(TraceWindowGui, ClosingTheWindowWhileMonitoringStopsTheCaptureAndKeepsTheRecords)
{
    auto p = startSteady();
    p->showTraceAndStartMonitoring();
    p->settle();
    ASSERT_EQ(StatesOf(*p).enabledButtons, (std::vector<int>{1038, 1044}));
    ASSERT_TRUE(p->waitForRecords(5));
    p->clickTrace(1021);  // Frame Start: sending runs beside the capture
    EXPECT_TRUE(p->main().traceState().FrameSending);

    p->clickTrace(1037);
    EXPECT_FALSE(p->trace()->isVisible());
    EXPECT_FALSE(monitoring(*p));
    EXPECT_FALSE(p->main().traceState().FrameSending);
    p->settle();
    EXPECT_EQ(StatesOf(*p).enabledButtons, kAllButtons) << "message 1174 with 2 reached the main window";
    const int kept = p->list().count();
    test::RunEventsFor(100);
    EXPECT_EQ(p->list().count(), kept);

    p->mainButton(command::TraceButton)->click();
    EXPECT_EQ(p->list().count(), kept);
    EXPECT_TRUE(p->traceControl(1019)->isEnabled());
    EXPECT_TRUE(p->traceControl(1021)->isEnabled());
    EXPECT_FALSE(p->traceControl(1022)->isEnabled());
}

TEST_F(TraceWindowGui, ClosedAndShownAgainTheWindowStaysWhereTheUserLeftIt)
{
    auto p = startSteady();
    p->mainButton(command::TraceButton)->click();
    CTraceDlg &trace = *p->trace();
    ASSERT_TRUE(test::WaitForExposed(&trace));
    QWidget *list = p->traceControl<QWidget>(1001);
    const int listWidth = list->width();
    // Dragged to the left edge and made larger through the window manager.
    const QRect userGeometry(QPoint(10, 30), trace.size() + QSize(40, 30));
    trace.windowHandle()->setGeometry(userGeometry);
    ASSERT_TRUE(WaitFor([&] { return trace.geometry() == userGeometry; }))
        << trace.geometry().x() << "," << trace.geometry().y() << " " << trace.width() << "x"
        << trace.height() << " wanted " << userGeometry.width() << "x" << userGeometry.height();

    for (int round = 0; round < 2; ++round) {
        p->clickTrace(1037);
        ASSERT_FALSE(trace.isVisible());
        p->mainButton(command::TraceButton)->click();
        ASSERT_TRUE(test::WaitForExposed(&trace));
        QCoreApplication::processEvents();
        EXPECT_EQ(trace.geometry(), userGeometry) << "round " << round;
    }
    // The list took the extra room of the larger window.
    EXPECT_EQ(list->width(), listWidth + 40);
}

TEST_F(TraceWindowGui, TheWindowsChoicesComeBackAtTheNextStart)
{
    {
        auto p = startSteady();
        p->mainButton(command::TraceButton)->click();
        EXPECT_TRUE(p->traceControl<QRadioButton>(1009)->isChecked()) << "Lapse";
        EXPECT_TRUE(p->traceControl<QRadioButton>(1026)->isChecked()) << "Manual";
        // The two radio pairs are separate choices.
        p->clickTrace(1025);
        EXPECT_TRUE(p->traceControl<QRadioButton>(1009)->isChecked());
        p->exit();
        const auto config = test::ConfigSection(home.profilePath());
        EXPECT_EQ(config.at("Dtime"), "0");
        EXPECT_EQ(config.at("Continue"), "1");
        EXPECT_EQ(config.at("Ascroll"), "0");
    }
    {
        auto p = startSteady();
        p->mainButton(command::TraceButton)->click();
        EXPECT_TRUE(p->traceControl<QRadioButton>(1025)->isChecked());
        EXPECT_TRUE(p->traceControl<QRadioButton>(1009)->isChecked());
        p->clickTrace(1010);
        p->clickTrace(1012);
        p->traceControl<QComboBox>(1013)->setCurrentIndex(4);
        p->exit();
    }
    auto p = startSteady();
    EXPECT_TRUE(p->traceControl<QRadioButton>(1010)->isChecked()) << "Interval";
    EXPECT_TRUE(p->traceControl<QCheckBox>(1012)->isChecked());
    EXPECT_TRUE(p->main().traceState().AutoScroll);
    EXPECT_EQ(p->traceControl<QComboBox>(1013)->currentIndex(), 0) << "the frame always starts at A";
}

}  // namespace
}  // namespace velmora
