// The macro window in the whole program on a fake card and a fake engine: opened from the
// Macro command and the trace window's Macro button, the lock of Frame Start during a run
// and of Execute during frame sending, and exit during a run.
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "iniprofile.h"
#include "cmacrooutputdlg.h"
#include "support/fakefilechooser.h"
#include "support/programdriver.h"
#include "windowmessage.h"

namespace velmora {
namespace {

using test::ProgramDriver;
using test::ProgramGui;
using Calls = std::vector<std::string>;

class MacroInProgram : public ProgramGui {
protected:
    std::unique_ptr<ProgramDriver> startProgram()
    {
        auto p = onFakeCard(&files);
        EXPECT_TRUE(p->start({"--card", "sim"}));
        EXPECT_TRUE(p->waitForStartupTick());
        return p;
    }
    void loadAndExecute(ProgramDriver &p)
    {
        files.answer(home.path() + "/ping.bqm");
        p.clickMacro(1143);
        ASSERT_TRUE(p.macroControl(1144)->isEnabled());
        p.clickMacro(1144);
        ASSERT_TRUE(p.main().traceState().MacroExecuting);
    }

    test::FakeFileChooser files;
};

TEST_F(MacroInProgram, TheMacroCommandAndTheTraceWindowsButtonOpenItByTheTraceWindow)
{
    auto p = startProgram();
    EXPECT_FALSE(p->macro()->isVisible()) << "created hidden";
    EXPECT_TRUE(engine.calls().empty()) << "no engine while hidden";
    p->menuItem(command::MacroMenu)->trigger();
    ASSERT_TRUE(p->macro()->isVisible());
    EXPECT_EQ(p->macro()->pos(), test::MacroWindowPlace(*p->trace(), *p->macro()));
    EXPECT_EQ(engine.calls(), (Calls{"Create", "Attach"}));
    EXPECT_EQ(engine.attachedTo, test::FakeCard::handle());

    p->clickMacro(1146);
    EXPECT_FALSE(p->macro()->isVisible());
    EXPECT_EQ(engine.liveEngines(), 0);
    p->mainButton(command::TraceButton)->click();
    p->clickTrace(1023);
    EXPECT_TRUE(p->macro()->isVisible());
    EXPECT_EQ(engine.liveEngines(), 1);
    EXPECT_TRUE(messages.shown.empty());
}

// A trace window dragged to the screen's right edge: the macro window, placed off its right
// edge, and an output window, placed below the macro window, stay whole on the screen.
TEST_F(MacroInProgram, TheMacroAndOutputWindowsStayOnTheScreen)
{
    auto p = startProgram();
    p->mainButton(command::TraceButton)->click();
    const QRect area = p->trace()->screen()->availableGeometry();
    p->trace()->move(area.right() - 150, area.top() + 40);
    ASSERT_TRUE(test::WaitFor([&] { return p->trace()->frameGeometry().right() > area.right(); }));
    p->clickTrace(1023);
    ASSERT_TRUE(p->macro()->isVisible());
    ASSERT_TRUE(test::WaitForExposed(p->macro()));
    EXPECT_TRUE(area.contains(p->macro()->frameGeometry())) << "Execute and Close within reach";
    EXPECT_EQ(p->macro()->pos(), test::MacroWindowPlace(*p->trace(), *p->macro()))
        << "where it covers the trace window least";

    p->macro()->move(area.left() + 10, area.bottom() - p->macro()->frameGeometry().height());
    ASSERT_TRUE(test::WaitFor([&] { return p->macro()->pos().x() == area.left() + 10; }));
    p->clickMacro(1033);
    CMacroOutputDlg *key = p->macro()->outputWindow(OutputWindowKind::Key);
    ASSERT_TRUE(key->isVisible());
    EXPECT_TRUE(area.contains(key->frameGeometry()));
    EXPECT_EQ(key->pos().x(), p->macro()->frameGeometry().left() + 60) << "its offset kept";
}

TEST_F(MacroInProgram, ARunLocksFrameStartAndFrameSendingLocksExecute)
{
    auto p = startProgram();
    p->mainButton(command::TraceButton)->click();
    p->clickTrace(1023);
    loadAndExecute(*p);
    EXPECT_FALSE(p->traceControl(1021)->isEnabled()) << "Frame Start is locked";
    // Showing the trace window again keeps the lock.
    p->clickTrace(1037);
    p->mainButton(command::TraceButton)->click();
    EXPECT_FALSE(p->traceControl(1021)->isEnabled());

    engine.end();
    ASSERT_TRUE(test::WaitFor([&] { return !p->main().traceState().MacroExecuting; }));
    EXPECT_TRUE(p->traceControl(1021)->isEnabled()) << "released at the end of the run";

    // Frame sending locks Execute; Frame Stop gives it back to the loaded macro.
    p->clickTrace(1021);
    EXPECT_FALSE(p->macroControl(1144)->isEnabled());
    p->clickTrace(1022);
    EXPECT_TRUE(p->macroControl(1144)->isEnabled());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(MacroInProgram, ExitDuringARunAbortsItEndsMacroModeAndSavesTheAddress)
{
    auto p = startProgram();
    p->menuItem(command::MacroMenu)->trigger();
    p->macroControl<QLineEdit>(1147)->setText("1A0");
    loadAndExecute(*p);
    fake.calls.clear();
    engine.clearCalls();
    p->exit();
    EXPECT_EQ(engine.calls(), (Calls{"Abort", "Stop", "Destroy"}));
    EXPECT_EQ(fake.sessionCalls(), (Calls{"MacStop", "Close"}));
    EXPECT_EQ(IniProfile(home.profilePath()).readString("Macro", "Madr", ""), "1A0");
}

// The real engine (libostrik.so) on the simulated card: load, execute, keys, the lines of each
// kind in their windows, Abort, a run that ends by itself, and Frame Start locked meanwhile.
TEST_F(MacroInProgram, TheEngineRunsAMacroThroughTheWindow)
{
    auto p = onLibrary(&files);
    ASSERT_TRUE(p->start({"--card", "sim", "--scenario", test::kSteady}));
    ASSERT_TRUE(p->waitForStartupTick());
    p->mainButton(command::TraceButton)->click();
    p->clickTrace(1023);
    ASSERT_TRUE(p->macro()->isVisible());
    ASSERT_TRUE(messages.shown.empty()) << "the engine is there";
    for (int id : {1017, 1031, 1032, 1033})
        p->clickMacro(id);
    auto shown = [&](OutputWindowKind kind) {
        return p->macro()->outputWindow(kind)->log().text();
    };
    auto status = [&] { return p->macroControl<QLineEdit>(1000)->text().toStdString(); };

    files.answer(std::string(VELMORA_APP_FIXTURES) + "/console.bqm");
    p->clickMacro(1143);
    ASSERT_EQ(status(), "LOAD OK!!" + std::string(38, ' '));
    p->clickMacro(1144);
    ASSERT_TRUE(p->main().traceState().MacroExecuting);
    EXPECT_FALSE(p->traceControl(1021)->isEnabled()) << "Frame Start is locked";
    ASSERT_TRUE(test::WaitFor([&] {
        return shown(OutputWindowKind::Message) == "console started   \r\n"
            && shown(OutputWindowKind::Teiki) == "status: waiting for keys   \r\n";
    }));
    p->clickMacro(1006);  // "5"
    p->clickMacro(1150);  // UP
    p->clickMacro(1018);  // the up arrow
    ASSERT_TRUE(test::WaitFor([&] {
        return shown(OutputWindowKind::Key) == "key 5 down   \r\nkey UP up   \r\n";
    }));
    p->clickMacro(1145);
    EXPECT_FALSE(p->main().traceState().MacroExecuting);
    EXPECT_TRUE(p->traceControl(1021)->isEnabled()) << "released by Abort";
    test::RunEventsFor(100);
    EXPECT_EQ(status(), std::string(47, ' ')) << "an aborted run has no end message";

    // Again, and F1 makes the macro fail: its line in the error window, then its end.
    p->clickMacro(1151);  // DOWN
    p->clickMacro(1144);
    ASSERT_TRUE(p->main().traceState().MacroExecuting);
    EXPECT_FALSE(p->traceControl(1021)->isEnabled());
    p->clickMacro(1022);  // F1
    ASSERT_TRUE(test::WaitFor([&] { return !p->main().traceState().MacroExecuting; }));
    EXPECT_NE(shown(OutputWindowKind::Error).find("stopped by F1"), std::string::npos)
        << shown(OutputWindowKind::Error);
    EXPECT_EQ(status(), "End of Executing Macro with Error!" + std::string(13, ' '));
    EXPECT_TRUE(p->traceControl(1021)->isEnabled()) << "released at the end";
    EXPECT_TRUE(p->macroControl(1144)->isEnabled());
    EXPECT_TRUE(messages.shown.empty());
}

// A macro that fails: the status line says that it ended with an error, and the Error Window,
// which nobody had opened, opens by itself with the reason.
TEST_F(MacroInProgram, AMacroThatFailsSaysSoAndOpensTheErrorWindow)
{
    auto p = onLibrary(&files);
    ASSERT_TRUE(p->start({"--card", "sim", "--scenario", test::kSteady}));
    ASSERT_TRUE(p->waitForStartupTick());
    p->menuItem(command::MacroMenu)->trigger();
    const std::string path = home.path() + "/fails.bqm";
    std::ofstream(path) << "print('started')\nlocal t = nil\nprint(t.x)\n";
    files.answer(path);
    p->clickMacro(1143);
    p->clickMacro(1144);
    ASSERT_TRUE(test::WaitFor([&] { return !p->main().traceState().MacroExecuting; }));
    EXPECT_EQ(p->macroControl<QLineEdit>(1000)->text().toStdString(),
              "End of Executing Macro with Error!" + std::string(13, ' '));
    CMacroOutputDlg *error = p->macro()->outputWindow(OutputWindowKind::Error);
    ASSERT_TRUE(error->isVisible());
    EXPECT_NE(error->log().text().find("fails.bqm:3: attempt to index a nil value"),
              std::string::npos)
        << error->log().text();
    EXPECT_FALSE(p->macro()->outputWindow(OutputWindowKind::Message)->isVisible());
    EXPECT_TRUE(messages.shown.empty());
}

// The program ends normally after a macro that an abort could once not stop (the engine is
// never unloaded under a run's thread): in a child process, exit during the run and leave.
TEST_F(MacroInProgram, ExitAfterAMacroThatWasHardToStopEndsWithStatusZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child leaves by exit(), past the application object's clean-up: a leak check would
    // report what the font library keeps until then.
    const char *given = std::getenv("ASAN_OPTIONS");
    const std::optional<std::string> options =
        given != nullptr ? std::optional<std::string>(given) : std::nullopt;
    setenv("ASAN_OPTIONS", (options.value_or("") + ":detect_leaks=0").c_str(), 1);
    EXPECT_EXIT(
        {
            auto p = onLibrary(&files);
            if (!p->start({"--card", "sim", "--scenario", test::kSteady}) ||
                !p->waitForStartupTick())
                std::_Exit(10);
            p->menuItem(command::MacroMenu)->trigger();
            files.answer(std::string(VELMORA_APP_FIXTURES) + "/hardtostop.bqm");
            p->clickMacro(1143);
            p->clickMacro(1144);
            if (!test::WaitFor([&] {
                    return p->macro()->outputWindow(OutputWindowKind::Message)->log().text()
                        == "hard to stop   \r\n";
                }))
                std::_Exit(11);
            test::RunEventsFor(100);
            p->exit();
            p.reset();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    if (options)
        setenv("ASAN_OPTIONS", options->c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
}

// A macro that prints a million lines: the engine keeps the newest and counts the dropped,
// the window takes them in rounds and keeps answering, and the run's last line and its end
// arrive.
TEST_F(MacroInProgram, APrintFloodLeavesTheWindowAnswering)
{
    auto p = onLibrary(&files);
    ASSERT_TRUE(p->start({"--card", "sim", "--scenario", test::kSteady}));
    ASSERT_TRUE(p->waitForStartupTick());
    p->menuItem(command::MacroMenu)->trigger();
    p->clickMacro(1017);
    files.answer(std::string(VELMORA_APP_FIXTURES) + "/flood.bqm");
    p->clickMacro(1143);

    int wakeUps = 0;
    struct Counter : QObject {
        int *count = nullptr;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == WindowMessageEvent::eventType())
                ++*count;
            return false;
        }
    } counter;
    counter.count = &wakeUps;
    p->macro()->installEventFilter(&counter);
    int ticksDuringRun = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (p->main().traceState().MacroExecuting)
            ++ticksDuringRun;
    });
    ticker.start(10);

    p->clickMacro(1144);
    ASSERT_TRUE(test::WaitFor([&] { return !p->main().traceState().MacroExecuting; }, 60000));
    ticker.stop();
    p->macro()->removeEventFilter(&counter);
    const std::string text = p->macro()->outputWindow(OutputWindowKind::Message)->log().text();
    EXPECT_EQ(text.substr(text.size() - 9), "done   \r\n") << "the last line came before the end";
    EXPECT_GT(ticksDuringRun, 0) << "other events were handled during the flood";
    EXPECT_LT(wakeUps, 10000) << "the window was not sent an event per line";
}

}  // namespace
}  // namespace velmora
