// What the analyser adds for seeing the bus at a glance, through the whole program on the
// offscreen platform with a fake card whose frames the test chooses: the trace window's status
// bar, the Statistics window, the unit names (from the settings folder, in the name column and
// in Find), the keyboard shortcuts and the recent trace files.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAreaSeries>
#include <QChart>
#include <QCheckBox>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QWindow>

#include "cfinddlg.h"
#include "cstatisticsdlg.h"
#include "iniprofile.h"
#include "profilekeys.h"
#include "recentfiles.h"
#include "statisticstablemodel.h"
#include "support/fakefilechooser.h"
#include "support/programdriver.h"
#include "support/tracewindowids.h"
#include "tracelistview.h"
#include "tracestatusbar.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

using test::Control;
using test::ProgramDriver;
using test::ProgramGui;
using test::WaitFor;
using test::WhenModal;
using namespace test::tracewindow;

constexpr int kNamesCheck = 1027;
constexpr int kFindName = 1036;

// A frame as the card reports it: `cardTime` on the card's clock, no marks.
FrameRecord CardFrame(std::uint32_t cardTime, std::uint16_t master, std::uint16_t slave,
                      std::vector<std::uint8_t> data)
{
    FrameRecord r = test::MakeFrame(cardTime, master);
    r.slave = slave;
    r.size = std::uint8_t(data.size());
    r.dataCount = std::int32_t(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        r.data[i] = data[i];
        r.dataMark[i] = ' ';
    }
    return r;
}

class AnalysisGui : public ProgramGui {
protected:
    std::unique_ptr<ProgramDriver> startProgram(const test::InitEntry &entry = {},
                                                std::vector<std::string> args = {"--card", "sim"})
    {
        CAnalyzerApp::Parts parts;
        parts.messages = &messages;
        parts.card = &fakeFunctions;
        parts.files = &files;
        auto p = std::make_unique<ProgramDriver>(parts);
        EXPECT_TRUE(p->start(args, entry));
        EXPECT_TRUE(p->waitForStartupTick());
        p->mainButton(command::TraceButton)->click();
        return p;
    }
    void deliver(ProgramDriver &p, const std::vector<FrameRecord> &frames)
    {
        const int before = p.list().count();
        for (const FrameRecord &frame : frames)
            notify(BQ_NOTE_FRAME, frame);
        ASSERT_TRUE(p.waitForRecords(before + int(frames.size())));
    }
    TraceStatusTexts status(ProgramDriver &p)
    {
        auto *bar = p.trace()->findChild<TraceStatusBar *>();
        bar->refresh();
        return bar->shown();
    }
    void writeNames(const std::string &text)
    {
        std::ofstream(home.path() + "/names.ini", std::ios::binary) << text;
    }
    std::string tracePath(const std::string &name) const { return home.path() + "/" + name; }

    test::FakeFileChooser files;
};

TEST_F(AnalysisGui, TheStatusBarTellsTheCaptureAsItGoes)
{
    // Monitor Start waits for trigger 0.
    writeProfile("[EactMstart]\nEnable=1\nCondition=1\nEv0=0\n");
    auto p = startProgram();
    auto *bar = p->trace()->findChild<TraceStatusBar *>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->updating());
    EXPECT_EQ(status(*p).state, "Stopped");

    p->clickTrace(kMonitorStart);
    EXPECT_EQ(status(*p).state, "Waiting for the Monitor Start condition (trigger 0)");
    EXPECT_EQ(status(*p).frames, "0 frames");

    // Three frames in the first half second, one with a parity error on a data byte.
    FrameRecord parity = CardFrame(300'000, 0x190, 0x440, {0x60, 0x01});
    parity.dataMark[1] = 'p';
    deliver(*p, {CardFrame(1'000, 0x190, 0x440, {0x60, 0x01}),
                 CardFrame(100'000, 0x110, 0xFFF, {0x01, 0x00}), parity});
    TraceStatusTexts texts = status(*p);
    EXPECT_EQ(texts.frames, "3 frames");
    EXPECT_EQ(texts.state, "Monitoring");
    EXPECT_EQ(texts.errors, "Errors: parity 1, acknowledge 0, timing 0");

    // Stopped, the last second is the second up to the last frame: all three, each a header
    // and two data bytes of mode 1 (one of them resent): 4 * 2100 + 7 * 410 microseconds.
    p->clickTrace(kMonitorStop);
    texts = status(*p);
    EXPECT_EQ(texts.state, "Stopped");
    EXPECT_EQ(texts.rate, "3 frames/s");
    EXPECT_EQ(texts.load, "Bus load 0.9 %");

    // Hidden, the status bar asks for nothing.
    p->clickTrace(1037);
    EXPECT_FALSE(bar->updating());
    p->mainButton(command::TraceButton)->click();
    EXPECT_TRUE(bar->updating());
}

TEST_F(AnalysisGui, AFullTraceInMemoryFullModeSaysSo)
{
    // 1 KByte holds (1024 + 551) / 552 = 2 records; Memory Full.
    auto p = startProgram({.texts = {{1004, "1"}}, .radios = {1005}, .accept = true, .seen = {}});
    p->clickTrace(kMonitorStart);
    notify(BQ_NOTE_FRAME, CardFrame(0, 0x190, 0x440, {0x60}));
    notify(BQ_NOTE_FRAME, CardFrame(4000, 0x190, 0x440, {0x60}));
    ASSERT_TRUE(WaitFor([&] { return !messages.shown.empty(); }));
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Trace Data Max Size"});
    EXPECT_EQ(status(*p).state, "Memory full");
    EXPECT_EQ(status(*p).frames, "2 frames");
    p->clickTrace(kMonitorStart);
    EXPECT_EQ(status(*p).state, "Monitoring");
}

TEST_F(AnalysisGui, ShortcutsDoWhatTheirButtonsDo)
{
    auto p = startProgram();
    CTraceDlg *trace = p->trace();
    // The window shortcuts work in the active window (which the offscreen platform does not
    // give back by itself when a dialog closes).
    const auto activate = [trace] {
        trace->activateWindow();
        return WaitFor([trace] { return QApplication::activeWindow() == trace; });
    };
    ASSERT_TRUE(activate());
    EXPECT_EQ(p->traceControl(kMonitorStart)->toolTip(), "Monitor Start (F5)");
    EXPECT_EQ(p->traceControl(kMonitorStop)->toolTip(), "Monitor Stop (Shift+F5)");

    // Keys as the window system hands them over, so that the shortcuts see them.
    QWindow *window = trace->windowHandle();
    QTest::keyClick(window, Qt::Key_F5);
    EXPECT_TRUE(p->main().traceState().Monitoring);
    deliver(*p, {CardFrame(0, 0x110, 0x440, {1}), CardFrame(10, 0x190, 0x440, {2}),
                 CardFrame(20, 0x110, 0x440, {3})});
    // Find is off while monitoring: Ctrl+F and F3 open nothing.
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_F3);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    QTest::keyClick(window, Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_FALSE(p->main().traceState().Monitoring);

    // F3 before any search is Find; Ctrl+F is Find; F3 afterwards goes on without the dialog.
    int opened = 0;
    auto findMaster = [&](const char *master) {
        return WhenModal<CFindDlg>([&, master](CFindDlg &dialog) {
            ++opened;
            Control<QLineEdit>(&dialog, 1007)->setText(QString::fromLatin1(master));
            Control<QPushButton>(&dialog, 1)->click();
        });
    };
    auto first = findMaster("110");
    QTest::keyClick(window, Qt::Key_F3);
    ASSERT_TRUE(*first);
    EXPECT_EQ(p->list().selection(), 0);
    ASSERT_TRUE(activate());
    QTest::keyClick(window, Qt::Key_F3);
    EXPECT_EQ(p->list().selection(), 2);
    QTest::keyClick(window, Qt::Key_F3);
    EXPECT_EQ(p->list().selection(), 0) << "wraps to the top";
    auto second = findMaster("190");
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(*second);
    EXPECT_EQ(p->list().selection(), 1);
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(AnalysisGui, NamesFromTheSettingsFolderShowBesideTheFramesAndFindFindsThem)
{
    writeNames("[units]\n190 = Head unit\n440 = Amplifier\n[commands 440]\n60 = Volume\n");
    auto p = startProgram();
    auto *check = p->traceControl<QCheckBox>(kNamesCheck);
    ASSERT_TRUE(check->isEnabled());
    EXPECT_FALSE(check->isChecked());
    p->clickTrace(kMonitorStart);
    deliver(*p, {CardFrame(0, 0x110, 0x190, {0x01}), CardFrame(10, 0x190, 0x440, {0x60, 0x05}),
                 CardFrame(20, 0x123, 0x456, {0x60})});
    p->clickTrace(kMonitorStop);

    // The names are painted after the frame text in their own colour; the frame text is the
    // same with or without them.
    auto *view = Control<TraceListView>(p->trace(), kTraceView);
    ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount() == 3; }));
    const auto render = [&] {
        QImage image(TraceListView::kHorizontalExtent, view->rowHeight() * 3, QImage::Format_RGB32);
        QPainter painter(&image);
        view->horizontalScrollBar()->setValue(0);
        view->paintRows(painter, image.rect());
        return image;
    };
    const auto namePixels = [](const QImage &image, int row, int height) {
        int count = 0;
        for (int y = row * height; y < (row + 1) * height; ++y)
            for (int x = 0; x < image.width(); ++x)
                count += QColor(image.pixel(x, y)) == QColor(0x00, 0x00, 0x80);
        return count;
    };
    const QImage plain = render();
    check->click();
    EXPECT_TRUE(view->nameColumnShown());
    const QImage named = render();
    const int h = view->rowHeight();
    EXPECT_GT(namePixels(named, 0, h), 0) << "110 → Head unit";
    EXPECT_GT(namePixels(named, 1, h), 0) << "Head unit → Amplifier: Volume";
    EXPECT_EQ(namePixels(named, 2, h), 0) << "nothing named";
    const int digit = QFontMetrics(view->lineFont()).horizontalAdvance(QLatin1Char('0'));
    EXPECT_EQ(named.copy(0, 0, TraceListView::kNameColumn * digit, 3 * h),
              plain.copy(0, 0, TraceListView::kNameColumn * digit, 3 * h));

    // Find by name, letter case aside.
    auto found = WhenModal<CFindDlg>([](CFindDlg &dialog) {
        Control<QLineEdit>(&dialog, kFindName)->setText(QStringLiteral("amplifier: VOL"));
        Control<QPushButton>(&dialog, 1)->click();
    });
    p->clickTrace(kFind);
    ASSERT_TRUE(*found);
    EXPECT_EQ(p->list().selection(), 1);
    EXPECT_TRUE(messages.shown.empty());

    // The column's choice is kept for the next run.
    p->exit();
    p->destroy();
    EXPECT_EQ(IniProfile(home.profilePath()).readString("View", "Names", ""), "1");
}

TEST_F(AnalysisGui, ABadNamesFileIsReportedAndTheProgramRunsOn)
{
    struct Case {
        std::string text;
        const char *message;
        bool namesUsed;
    };
    const Case cases[] = {
        {"[units]\n190 = Head unit\nnonsense\n", "names.ini:3: neither", true},
        {std::string("[units]\n190 = \0Head\n", 20), "is not used: it holds NUL bytes", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        writeNames(c.text);
        messages.shown.clear();
        auto p = startProgram();
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].first, MessageOwner::MainWindow);
        EXPECT_NE(messages.shown[0].second.find(c.message), std::string::npos) << messages.shown[0].second;
        EXPECT_EQ(p->traceControl<QCheckBox>(kNamesCheck)->isEnabled(), c.namesUsed);
        p->clickTrace(kMonitorStart);
        deliver(*p, {CardFrame(0, 0x190, 0x440, {1})});
        p->exit();
    }
}

TEST_F(AnalysisGui, TheStatisticsWindowShowsThePairsAndPlotsThemLive)
{
    writeNames("[units]\n190 = Head unit\n");
    auto p = startProgram();
    QAction *item = p->menuItem(command::StatisticsMenu);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Statistics");
    p->clickTrace(kMonitorStart);
    std::vector<FrameRecord> frames;
    for (std::uint32_t i = 0; i < 30; ++i)
        frames.push_back(CardFrame(i * 100'000, i % 3 == 0 ? 0x110 : 0x190, 0x440, {std::uint8_t(i)}));
    deliver(*p, frames);

    item->trigger();
    CStatisticsDlg *window = p->main().statisticsWindow();
    ASSERT_TRUE(window->isVisible());
    EXPECT_TRUE(window->refreshing());
    auto *table = window->findChild<QTableView *>();
    ASSERT_EQ(table->model()->rowCount(), 2);
    // Sorted by frames, most first; by master when asked.
    EXPECT_EQ(table->model()->index(0, 0).data().toString(), "190 Head unit");
    EXPECT_EQ(table->model()->index(0, 2).data().toString(), "20");
    table->sortByColumn(0, Qt::AscendingOrder);
    EXPECT_EQ(table->model()->index(0, 0).data().toString(), "110");
    EXPECT_EQ(table->model()->index(0, 2).data().toString(), "10");

    // Stacked: one area per pair; chosen: a line for the chosen pair alone.
    EXPECT_EQ(window->rateChart()->series().size(), 2);
    EXPECT_EQ(window->loadChart()->series().size(), 2);
    EXPECT_NE(qobject_cast<QAreaSeries *>(window->rateChart()->series()[0]), nullptr);
    Control<QRadioButton>(window, 2004)->click();
    table->selectRow(0);
    ASSERT_EQ(window->rateChart()->series().size(), 1);
    EXPECT_EQ(window->rateChart()->series()[0]->name(), QString::fromUtf8("110 \xE2\x86\x92 440"));

    // Live: new frames and a new pair reach the table.
    deliver(*p, {CardFrame(3'000'000, 0x1C6, 0x110, {0x31})});
    ASSERT_TRUE(WaitFor([&] { return table->model()->rowCount() == 3; }));
    // Hidden, it looks at nothing.
    window->hide();
    EXPECT_FALSE(window->refreshing());
}

TEST_F(AnalysisGui, ALoadedTraceIsCountedInTheTimeModeItsTimesShow)
{
    // Three frames saved with the time since the one before: 0.5 s, then 0.25 s.
    std::ofstream(tracePath("interval.ie2"), std::ios::binary)
        << "TRC2\r\n"
           "0 0 0 00001 0000000000 1 N 0190 N 0440 N 0F N 01 N 55 N \r\n"
           "0 0 0 00002 0000500000 1 N 0190 N 0440 N 0F N 01 N 55 N \r\n"
           "0 0 0 00003 0000250000 1 N 0190 N 0440 N 0F N 01 N 55 N \r\n\r\n";
    auto p = startProgram();
    files.answer(tracePath("interval.ie2"));
    p->menuItem(command::TraceLoad)->trigger();
    ASSERT_EQ(p->list().count(), 3);
    const BusStatistics &s = p->trace()->statistics();
    EXPECT_EQ(s.timeMode(), TimeMode::Interval);
    EXPECT_EQ(s.lastUs() - s.firstUs(), 750'000u);
    ASSERT_EQ(s.pairs().size(), 1u);
    EXPECT_EQ(s.pairs()[0].minIntervalUs, 250'000u);
    EXPECT_EQ(s.pairs()[0].maxIntervalUs, 500'000u);
}

TEST_F(AnalysisGui, RecentFilesOfferTheTracesUsedLast)
{
    auto p = startProgram();
    p->clickTrace(kMonitorStart);
    deliver(*p, {CardFrame(0, 0x190, 0x440, {1}), CardFrame(10, 0x110, 0x440, {2})});
    p->clickTrace(kMonitorStop);
    const std::pair<const char *, int> saves[] = {{"a.ie2", 1}, {"b.iel", 2}, {"c.txt", 3}};
    for (const auto &[name, type] : saves) {
        files.answer(tracePath(name), type);
        p->menuItem(command::TraceSave)->trigger();
    }
    // The text log cannot be loaded back: it is not offered.
    EXPECT_EQ(p->main().recentFiles().files(),
              (std::vector<std::string>{tracePath("b.iel"), tracePath("a.ie2")}));

    // The newest first in the menu; choosing one loads it without a dialog.
    const std::size_t dialogs = files.requests.size();
    QAction *newest = test::ActionById(&p->main(), command::RecentFileFirst);
    ASSERT_NE(newest, nullptr);
    EXPECT_TRUE(newest->text().endsWith(QString::fromStdString(tracePath("b.iel"))));
    p->clickTrace(kMonitorStart);
    newest->trigger();
    EXPECT_EQ(messages.texts().back(), "Monitor Starting!!") << "no load while monitoring";
    p->clickTrace(kMonitorStop);
    test::ActionById(&p->main(), command::RecentFileFirst + 1)->trigger();
    EXPECT_EQ(files.requests.size(), dialogs);
    EXPECT_EQ(p->list().count(), 2);
    EXPECT_EQ(p->main().recentFiles().files().front(), tracePath("a.ie2"));

    // A file that is gone leaves the list after its message.
    fs::remove(tracePath("b.iel"));
    messages.shown.clear();
    test::ActionById(&p->main(), command::RecentFileFirst + 1)->trigger();
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"File not found!!"});
    EXPECT_EQ(p->main().recentFiles().files(), std::vector<std::string>{tracePath("a.ie2")});

    // Kept in the profile for the next run.
    p->exit();
    p->destroy();
    IniProfile profile(home.profilePath());
    EXPECT_EQ(profile.readString(profilekey::recentfiles::Section, "File1", ""), tracePath("a.ie2"));
    EXPECT_EQ(profile.readString(profilekey::recentfiles::Section, "File2", ""), "");
}

}  // namespace
}  // namespace velmora
