// The analyser from start-up on the offscreen platform: the initialization dialog, the card
// open on the simulated card (or a fake card where a report must be forced), the main
// window's buttons and menu in each state, the card's reports, and the shutdown.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QRadioButton>

#include "cversiondlg.h"
#include "iniprofile.h"
#include "cmacrodlg.h"
#include "support/fakefilechooser.h"
#include "support/fakes.h"
#include "support/guitesting.h"
#include "support/programdriver.h"
#include "support/tempdir.h"
#include "support/tracewindowids.h"
#include "wave/bitencoder.h"
#include "wave/edges.h"
#include "wave/framebuilder.h"

namespace velmora {
namespace {

using test::CommandStates;
using test::ConfigSection;
using test::Control;
using test::InitEntry;
using test::kAllButtons;
using test::kAllItems;
using test::kSteady;
using test::ProgramDriver;
using test::ProgramGui;
using test::StatesOf;
using test::WaitFor;
using test::WhenModal;

TEST_F(ProgramGui, SetupOnAnEmptyProfileOpensTheSimulatedCardAndWritesTheProfile)
{
    auto p = onLibrary();
    std::map<int, bool> checked;
    std::string size, io;
    bool ioRowShown = true;
    InitEntry entry;
    entry.seen = [&](CInitDlg &dialog) {
        for (int id : {1001, 1002, 1003, 1005, 1006})
            checked[id] = Control<QRadioButton>(&dialog, id)->isChecked();
        size = Control<QLineEdit>(&dialog, 1004)->text().toStdString();
        io = Control<QLineEdit>(&dialog, 1007)->text().toStdString();
        ioRowShown = !Control<QWidget>(&dialog, 1148)->isHidden()
            || !Control<QWidget>(&dialog, 1007)->isHidden()
            || !Control<QWidget>(&dialog, 1149)->isHidden();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Initialize"));
    };
    ASSERT_TRUE(p->start({"--card", "sim", "--scenario", kSteady}, entry));
    EXPECT_EQ(checked, (std::map<int, bool>{{1001, false}, {1002, true}, {1003, false},
                                            {1005, true}, {1006, false}}));
    EXPECT_EQ(size, "2000");
    EXPECT_EQ(io, "260");
    EXPECT_FALSE(ioRowShown) << "the driver path hides the I/O address row";
    EXPECT_TRUE(p->main().card().isOpen());
    EXPECT_EQ(p->main().windowTitle(), QStringLiteral("Velmora (simulated bus)"));

    // Starting: only "Version Information" until the timer ticks.
    const CommandStates starting = StatesOf(*p);
    EXPECT_TRUE(starting.enabledButtons.empty());
    EXPECT_EQ(starting.enabledItems, std::vector<int>{command::VersionInformation});
    EXPECT_EQ(p->main().traceState().TraceCapacity, (2000 * 1024 + 551) / 552);

    ASSERT_TRUE(p->waitForStartupTick());
    const CommandStates ready = StatesOf(*p);
    EXPECT_EQ(ready.enabledButtons, kAllButtons);
    EXPECT_EQ(ready.enabledItems, kAllItems);
    EXPECT_TRUE(messages.shown.empty());

    const auto config = ConfigSection(home.profilePath());
    EXPECT_EQ(config.at("TMode"), "0");
    EXPECT_EQ(config.at("Mode"), "1");
    EXPECT_EQ(config.at("MaxSize"), "2000");
    EXPECT_EQ(config.at("IoAdr"), "260");
    EXPECT_EQ(config.at("Card"), "sim");

    // The version dialog shows what the simulated card and the library report.
    std::string hardware, library, driver;
    bool simulatedLine = false;
    auto version = test::WhenModal<CVersionDlg>([&](CVersionDlg &dialog) {
        hardware = Control<QLineEdit>(&dialog, 1000)->text().toStdString();
        library = Control<QLineEdit>(&dialog, 1001)->text().toStdString();
        driver = Control<QLineEdit>(&dialog, 1002)->text().toStdString();
        for (QLabel *label : dialog.findChildren<QLabel *>())
            simulatedLine |= label->isVisible() && label->text().contains(QStringLiteral("Simulated bus"));
        Control<QPushButton>(&dialog, 1)->click();
    });
    p->menuItem(command::VersionInformation)->trigger();
    ASSERT_TRUE(*version);
    EXPECT_EQ(hardware, "Korvex H/W Version 1.02");
    EXPECT_EQ(library.rfind("Korvex DLL Version ", 0), 0u) << library;
    EXPECT_EQ(driver, "Korvex Driver Version 16.1") << "driver bytes 0x10 and 0x01";
    EXPECT_TRUE(simulatedLine);

    // Enter does nothing; Esc ends the program.
    QTest::keyClick(&p->main(), Qt::Key_Return);
    EXPECT_TRUE(p->main().isVisible());
    QTest::keyClick(&p->main(), Qt::Key_Escape);
    EXPECT_TRUE(p->ended());
    EXPECT_FALSE(p->main().card().isOpen());
}

// Three mode 1 frames from 190 to 440 with the data k, 42, as a logic analyser file.
void WriteWaveform(const std::string &path)
{
    const wave::BitEncoder encoder(1, wave::Polarity::IdleLow);
    wave::FrameBuilder builder(wave::kModeTiming[1]);
    std::vector<wave::Edge> edges;
    for (std::uint8_t k = 0; k < 3; ++k) {
        const std::uint8_t data[2] = {k, 0x42};
        wave::FrameContent frame;
        frame.master = 0x190;
        frame.slave = 0x440;
        frame.data = data;
        frame.size = 2;
        std::vector<wave::TimedField> fields;
        const std::uint64_t startUs = 10'000 + 20'000 * k;
        builder.build(frame, wave::ErrorPlan{}, startUs, fields);
        encoder.drawFrame(startUs, fields.data(), fields.size(), edges);
    }
    wave::SinkOptions options;
    options.path = path;
    std::string error;
    std::unique_ptr<wave::EdgeSink> sink = wave::CreateEdgeSink(options, error);
    ASSERT_TRUE(sink) << error;
    ASSERT_TRUE(sink->write(edges.data(), edges.size()));
    ASSERT_TRUE(sink->finish(80'000'000));
}

TEST_F(ProgramGui, TheLogicAnalyserFileOfTheCardSelectionIsCapturedAndOnlyListens)
{
    test::TempDir folder;
    const std::string waveform = folder.file("bus.vcd");
    WriteWaveform(waveform);
    auto p = onLibrary();
    std::vector<std::string> cards;
    bool waveEnabledAtFirst = true;
    InitEntry entry;
    entry.seen = [&](CInitDlg &dialog) {
        auto *combo = Control<QComboBox>(&dialog, 1150);
        for (int i = 0; i < combo->count(); ++i)
            cards.push_back(combo->itemText(i).toStdString());
        waveEnabledAtFirst = Control<QLineEdit>(&dialog, 1151)->isEnabled();
        combo->setCurrentIndex(combo->findText(QStringLiteral("Logic analyser file")));
    };
    entry.texts = {{1151, waveform}};
    ASSERT_TRUE(p->start({"--card", "sim", "--scenario", kSteady}, entry));
    EXPECT_EQ(cards, (std::vector<std::string>{"Korvex card", "Korvex card, direct ports",
                                               "Simulated card", "Simulated card, direct ports",
                                               "Logic analyser file"}));
    EXPECT_FALSE(waveEnabledAtFirst) << "the waveform is the logic card's";
    ASSERT_TRUE(p->main().card().isOpen());
    EXPECT_EQ(p->main().windowTitle(), QStringLiteral("Velmora (logic analyser)"));
    ASSERT_TRUE(p->waitForStartupTick());

    // The file begins when monitoring does.
    p->showTraceAndStartMonitoring();
    ASSERT_TRUE(p->waitForRecords(3));
    const std::vector<FrameRecord> records = p->records();
    for (std::uint8_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(records[k].master, 0x190);
        EXPECT_EQ(records[k].slave, 0x440);
        ASSERT_EQ(records[k].dataCount, 2);
        EXPECT_EQ(records[k].data[0], k);
        EXPECT_EQ(records[k].data[1], 0x42);
    }
    p->clickTrace(test::tracewindow::kFrameStart);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"This source only listens"});
    EXPECT_FALSE(p->main().traceState().FrameSending);
}

TEST_F(ProgramGui, CancelledStartEndsOnTheTickWithoutMessageCardOrProfileChange)
{
    const std::string before = "[Config]\r\nTMode=1\r\nMaxSize=64\r\n";
    writeProfile(before);
    auto p = onFakeCard();
    bool overWriteShown = false;
    InitEntry entry;
    entry.accept = false;
    entry.texts = {{1004, "100"}};
    entry.seen = [&](CInitDlg &dialog) {
        overWriteShown = Control<QRadioButton>(&dialog, 1006)->isChecked();
    };
    ASSERT_TRUE(p->start({"--card", "sim"}, entry));
    EXPECT_TRUE(overWriteShown) << "the profile's TMode 1, read from a CR LF file";
    EXPECT_TRUE(p->main().InitFailed());
    EXPECT_TRUE(p->main().isVisible()) << "shown with everything disabled until the tick";
    const CommandStates failed = StatesOf(*p);
    EXPECT_TRUE(failed.enabledButtons.empty());
    EXPECT_EQ(failed.enabledItems, std::vector<int>{command::VersionInformation});

    ASSERT_TRUE(p->waitForStartupTick());
    EXPECT_TRUE(p->ended());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(fake.calls.empty()) << "no library call at all";
    EXPECT_EQ(profileText(), before);
}

// A size the trace memory cannot take is said with the sizes it takes, and the dialog opens
// again with the typed value to be corrected; cancelled then, the program ends untouched.
TEST_F(ProgramGui, ATooLargeTraceMemoryIsSaidWithItsRangeAndCorrectedInTheDialog)
{
    const std::string before = "[Config]\r\nMaxSize=100\r\nIoAdr=260\r\n";
    for (const bool correct : {true, false}) {
        SCOPED_TRACE(correct);
        writeProfile(before);
        messages.shown.clear();
        messages.details.clear();
        int opened = 0;
        std::string reopenedWith;
        // The second opening of the dialog, armed while the message is open.
        messages.whileOpen = [&](const std::string &) {
            WhenModal<CInitDlg>([&](CInitDlg &dialog) {
                ++opened;
                reopenedWith = Control<QLineEdit>(&dialog, 1004)->text().toStdString();
                if (correct) {
                    Control<QLineEdit>(&dialog, 1004)->setText(QStringLiteral("30720"));
                    Control<QPushButton>(&dialog, 1)->click();
                } else {
                    QTest::keyClick(&dialog, Qt::Key_Escape);
                }
            });
        };
        auto p = onLibrary();
        InitEntry entry;
        entry.texts = {{1004, "-1"}};
        ASSERT_TRUE(p->start({"--card", "sim"}, entry));
        ASSERT_TRUE(WaitFor([&] { return opened == 1; }));
        ASSERT_EQ(messages.texts(), std::vector<std::string>{"Too Large Buffer Size!!"});
        EXPECT_EQ(messages.shown[0].first, MessageOwner::System);
        EXPECT_EQ(messages.details[0], "The trace memory size is 0 to 30720 KBytes.");
        EXPECT_EQ(reopenedWith, "-1") << "what was typed, as the dialog shows a size";
        EXPECT_EQ(p->main().InitFailed(), !correct);
        EXPECT_EQ(p->main().card().isOpen(), correct);
        ASSERT_TRUE(p->waitForStartupTick());
        EXPECT_EQ(p->ended(), !correct);
        if (correct)
            EXPECT_EQ(ConfigSection(home.profilePath())["MaxSize"], "30720");
        else
            EXPECT_EQ(profileText(), before);
        messages.whileOpen = nullptr;
        if (correct) {
            p->exit();
            p->destroy();
        }
    }
}

TEST_F(ProgramGui, StartUpErrorsShowTheirMessageAndLeaveTheProfileAlone)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::pair<int, std::string>> texts;
        bool ioRowShown;
        const char *message;
    } cases[] = {
        // The simulated card answers at 260h only; elsewhere it is as absent as no card.
        {{"--card", "sim-ports"}, {{1007, "300"}}, true, "Korvex Initialize Error!!"},
    };
    const std::string before = "[Config]\r\nMaxSize=100\r\nIoAdr=260\r\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message + std::string(" ") + c.args[1]);
        writeProfile(before);
        messages.shown.clear();
        auto p = onLibrary();
        bool ioRowShown = false;
        InitEntry entry;
        entry.texts = c.texts;
        entry.seen = [&](CInitDlg &dialog) {
            ioRowShown = !Control<QWidget>(&dialog, 1007)->isHidden();
        };
        ASSERT_TRUE(p->start(c.args, entry));
        EXPECT_EQ(ioRowShown, c.ioRowShown);
        ASSERT_EQ(messages.texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(messages.shown[0].first, MessageOwner::System);
        EXPECT_TRUE(p->main().InitFailed());
        EXPECT_FALSE(p->main().card().isOpen());
        EXPECT_TRUE(StatesOf(*p).enabledButtons.empty());
        ASSERT_TRUE(p->waitForStartupTick());
        EXPECT_TRUE(p->ended());
        EXPECT_EQ(profileText(), before);
    }
}

TEST_F(ProgramGui, TheMonitorStateGreysTheConditionCommandsOnly)
{
    auto p = onLibrary();
    ASSERT_TRUE(p->start({"--card", "sim", "--scenario", kSteady}));
    ASSERT_TRUE(p->waitForStartupTick());
    EXPECT_FALSE(p->trace()->isVisible()) << "created hidden";
    p->menuItem(command::TraceMenu)->trigger();
    EXPECT_TRUE(p->trace()->isVisible());

    struct TraceButtons {
        bool monitorStart, monitorStop, lapse, interval, jump, find, frameStart, frameStop, macro;
        bool operator==(const TraceButtons &) const = default;
    };
    auto traceButtons = [&] {
        auto on = [&](int id) { return p->traceControl<QWidget>(id)->isEnabled(); };
        return TraceButtons{on(1019), on(1020), on(1009), on(1010), on(1000),
                            on(1002), on(1021), on(1022), on(1023)};
    };
    EXPECT_EQ(traceButtons(), (TraceButtons{true, false, true, true, true, true, true, false, true}));

    p->clickTrace(1019);
    EXPECT_EQ(traceButtons(),
              (TraceButtons{false, true, false, false, false, false, true, false, true}));
    p->settle();
    const CommandStates monitoring = StatesOf(*p);
    EXPECT_EQ(monitoring.enabledButtons, (std::vector<int>{1038, 1044}));
    EXPECT_EQ(monitoring.enabledItems,
              (std::vector<int>{57665, 32777, 32779, 32780, 32781, 32782, 32783, 32784, 32785, 16}));

    // Message 1174 with another wParam changes nothing.
    for (std::uintptr_t w : {0u, 3u}) {
        PostWindowMessage(&p->main(), kMonitorStateMessage, w, 0);
        p->settle();
        EXPECT_EQ(StatesOf(*p).enabledButtons, (std::vector<int>{1038, 1044})) << w;
    }

    p->clickTrace(1020);
    EXPECT_EQ(traceButtons(), (TraceButtons{true, false, true, true, true, true, true, false, true}));
    p->settle();
    EXPECT_EQ(StatesOf(*p).enabledButtons, kAllButtons);
    EXPECT_EQ(StatesOf(*p).enabledItems, kAllItems);
    PostWindowMessage(&p->main(), kMonitorStateMessage, 0, 0);
    p->settle();
    EXPECT_EQ(StatesOf(*p).enabledButtons, kAllButtons);

    // The Macro button places the macro window off the trace window's right edge.
    p->mainButton(command::MacroButton)->click();
    QWidget *macro = p->main().macroWindow();
    EXPECT_TRUE(macro->isVisible());
    EXPECT_EQ(macro->pos(), test::MacroWindowPlace(*p->trace(), *macro));
}

// The card's reports reach the running program through its window message: the capture
// reports stop monitoring and leave the program running, the fatal ones end it.
TEST_F(ProgramGui, EachCardReportShowsItsMessageAndHasItsEffect)
{
    struct Case {
        std::int32_t code;
        const char *message;  // null: no box
        bool ends;
    };
    const Case cases[] = {
        {5, "Korvex Buffer Over Flow!!", false},  {7, "Korvex 72042 RBF Full!!", false},
        {8, "Korvex 72042 Stop Receive!!", false}, {3, "Korvex Processing Error!!", true},
        {-1, "Korvex UnKnown Error!! 1", true},    {42, "Korvex UnKnown Error!! 2", true},
        {6, nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        messages.shown.clear();
        fake.calls.clear();
        auto p = onFakeCard();
        ASSERT_TRUE(p->start({"--card", "sim"}));
        ASSERT_TRUE(p->waitForStartupTick());
        p->showTraceAndStartMonitoring();
        p->clickTrace(1021);
        ASSERT_TRUE(p->main().traceState().FrameSending);
        notify(1, test::MakeFrame(100));
        handleNotifications();
        ASSERT_EQ(p->list().count(), 1);

        notify(c.code);
        handleNotifications();
        if (c.message) {
            ASSERT_EQ(messages.texts(), std::vector<std::string>{c.message});
            EXPECT_EQ(messages.shown[0].first, MessageOwner::MainWindow);
        } else {
            EXPECT_TRUE(messages.shown.empty());
        }
        if (c.ends) {
            EXPECT_TRUE(p->ended());
            EXPECT_EQ(p->trace(), nullptr) << "the trace window is destroyed";
            continue;
        }
        EXPECT_FALSE(p->ended());
        ASSERT_NE(p->trace(), nullptr);
        EXPECT_EQ(p->list().count(), 1) << "the trace stays";
        EXPECT_FALSE(p->main().traceState().FrameSending);
        if (c.code == 6) {
            EXPECT_TRUE(p->main().traceState().Monitoring) << "sending ended, the capture goes on";
            EXPECT_TRUE(p->traceControl(1021)->isEnabled());
            EXPECT_FALSE(p->traceControl(1022)->isEnabled());
        } else {
            EXPECT_FALSE(p->main().traceState().Monitoring);
            EXPECT_TRUE(p->traceControl(1019)->isEnabled());
            // A frame the card still delivers after the stop is fetched and dropped.
            notify(1, test::MakeFrame(200));
            handleNotifications();
            EXPECT_EQ(p->list().count(), 1);
        }
    }
}

// Exit: the trace window goes first (stopping sending and the capture), then the macro
// window (ending macro mode), then the card is closed, then the event actions are written to
// the profile.
TEST_F(ProgramGui, ExitStopsTheCaptureClosesTheCardThenSavesTheConditions)
{
    auto p = onFakeCard();
    ASSERT_TRUE(p->start({"--card", "sim"}));
    ASSERT_TRUE(p->waitForStartupTick());
    p->showTraceAndStartMonitoring();
    p->clickTrace(1021);
    fake.calls.clear();
    bool savedBeforeClose = false;
    fake.onClose = [&] {
        savedBeforeClose = IniProfile(home.profilePath()).readString("EactMstart", "Enable", "") != "";
    };
    p->exit();
    EXPECT_FALSE(p->main().isVisible());
    EXPECT_EQ(fake.sessionCalls(),
              (std::vector<std::string>{"FrameStop", "MonStop", "MacStop", "Close"}));
    EXPECT_FALSE(savedBeforeClose);
    IniProfile profile(home.profilePath());
    EXPECT_EQ(profile.readString("EactMstart", "Enable", ""), "1");
    EXPECT_EQ(profile.readString("EactHilight", "Ev4", ""), "-1");
    // A notification still queued after the close finds no card.
    fake.calls.clear();
    notify(1);
    handleNotifications();
    EXPECT_TRUE(fake.calls.empty());
}

// One Esc does not lose a capture: while the trace holds frames not saved since they were
// captured, Exit, Esc and the close box ask first, with No the default; a saved or loaded
// trace, an empty one and the end after a fatal card report end at once.
TEST_F(ProgramGui, ExitEscAndTheCloseBoxAskFirstWhileCapturedFramesAreNotSaved)
{
    test::FakeFileChooser files;
    const std::string saved = home.path() + "/run.ie2";
    auto p = onFakeCard(&files);
    ASSERT_TRUE(p->start({"--card", "sim"}));
    ASSERT_TRUE(p->waitForStartupTick());
    p->showTraceAndStartMonitoring();
    for (std::uint32_t time : {100u, 200u, 300u})
        notify(BQ_NOTE_FRAME, test::MakeFrame(time));
    ASSERT_TRUE(p->waitForRecords(3));
    const std::string question = "The trace holds 3 frames that are not saved. Exit anyway?";
    const std::vector<std::pair<const char *, std::function<void()>>> ways = {
        {"Esc", [&] { QTest::keyClick(&p->main(), Qt::Key_Escape); }},
        {"Exit", [&] { p->exit(); }},
        {"close box", [&] { p->main().close(); }},
    };
    for (const auto &[way, close] : ways) {
        SCOPED_TRACE(way);
        messages.asked.clear();
        close();  // no answer given: No
        ASSERT_EQ(messages.asked.size(), 1u);
        EXPECT_EQ(messages.asked[0], std::make_pair(MessageOwner::MainWindow, question));
        EXPECT_TRUE(p->main().isVisible());
        EXPECT_FALSE(p->ended());
        EXPECT_TRUE(p->main().traceState().Monitoring) << "the capture goes on";
    }

    // Saved: Esc ends the program at once.
    p->clickTrace(1020);
    files.answer(saved, 1);
    p->menuItem(command::TraceSave)->trigger();
    ASSERT_TRUE(std::filesystem::exists(saved));
    messages.asked.clear();
    QTest::keyClick(&p->main(), Qt::Key_Escape);
    EXPECT_TRUE(messages.asked.empty());
    EXPECT_TRUE(p->ended());
    p->destroy();

    // A loaded trace is saved too; a frame captured after it is not.
    auto next = onFakeCard(&files);
    ASSERT_TRUE(next->start({"--card", "sim"}));
    ASSERT_TRUE(next->waitForStartupTick());
    next->mainButton(command::TraceButton)->click();
    files.answer(saved, 1);
    next->menuItem(command::TraceLoad)->trigger();
    ASSERT_EQ(next->list().count(), 3);
    next->exit();
    EXPECT_TRUE(messages.asked.empty());
    EXPECT_TRUE(next->ended());
}

TEST_F(ProgramGui, YesEndsTheProgramWithTheFramesNotSavedAndAFatalReportNeverAsks)
{
    for (const bool fatal : {false, true}) {
        SCOPED_TRACE(fatal);
        messages.asked.clear();
        messages.answers = {MessageSink::Answer::Yes};
        auto p = onFakeCard();
        ASSERT_TRUE(p->start({"--card", "sim"}));
        ASSERT_TRUE(p->waitForStartupTick());
        p->showTraceAndStartMonitoring();
        notify(BQ_NOTE_FRAME, test::MakeFrame(100));
        ASSERT_TRUE(p->waitForRecords(1));
        if (fatal) {
            notify(BQ_NOTE_FAILED);
            handleNotifications();
        } else {
            p->exit();
        }
        EXPECT_TRUE(p->ended());
        EXPECT_EQ(messages.asked.size(), fatal ? 0u : 1u);
    }
}

}  // namespace
}  // namespace velmora
