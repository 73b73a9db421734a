// The macro window and its output windows on the offscreen platform, on a fake engine and a
// fake card: the controls and their texts, loading and running, the virtual keys, the lines of
// each kind in their windows, a flood taken in rounds, the end of a run, Close, and the master
// address saved at destruction.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include "cmacrodlg.h"
#include "cmacrooutputdlg.h"
#include "support/guitesting.h"
#include "support/macrowindowrig.h"
#include "windowmessage.h"

namespace velmora {
namespace {

using test::Control;
using test::WaitFor;
using Calls = std::vector<std::string>;

class MacroWindowGui : public ::testing::Test, protected test::MacroWindowRig {
protected:
    MacroWindowGui()
    {
        profile.values["Macro/Madr"] = "1F0";
        window = std::make_unique<CMacroDlg>(links(), nullptr);
    }

    template <class T = QPushButton>
    T *control(int id)
    {
        return Control<T>(window.get(), id);
    }
    void click(int id) { control<QAbstractButton>(id)->click(); }
    std::string status() { return control<QLineEdit>(1000)->text().toStdString(); }
    CMacroOutputDlg *output(OutputWindowKind kind) { return window->outputWindow(kind); }
    QString shownText(OutputWindowKind kind)
    {
        return Control<QPlainTextEdit>(output(kind), TraitsOf(kind).textBoxId)->toPlainText();
    }
    // Shown, a file loaded and Execute clicked.
    void startRun()
    {
        window->show();
        files.answer("/macros/keys.bqm");
        click(1143);
        ASSERT_TRUE(control(1144)->isEnabled());
        click(1144);
        ASSERT_TRUE(window->logic().executing());
    }

    std::unique_ptr<CMacroDlg> window;
};

TEST_F(MacroWindowGui, TheFormHoldsEveryControlByItsNumber)
{
    struct Named {
        int id;
        const char *text;
    };
    const Named buttons[] = {
        {1143, "Load"}, {1144, "Execute"}, {1145, "Abort"}, {1146, "Close"},
        {1017, "Message Window"}, {1031, "Error Window"}, {1032, "Teiki Window"},
        {1033, "Key Window"}, {1011, "0"}, {1008, "1"}, {1004, "9"}, {1022, "F1"},
        {1030, "F9"}, {1018, "↑"}, {1021, "↓"}, {1019, "←"}, {1020, "→"}, {1150, "UP"},
        {1151, "DOWN"},
    };
    for (const Named &b : buttons) {
        SCOPED_TRACE(b.id);
        auto *button = control<QAbstractButton>(b.id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text().toStdString(), b.text);
    }
    EXPECT_EQ(control<QLineEdit>(1147)->text(), "1F0") << "from Macro/Madr";
    EXPECT_TRUE(control<QLineEdit>(1000)->isReadOnly());
    EXPECT_FALSE(control<QRadioButton>(1150)->isChecked());
    EXPECT_FALSE(control<QRadioButton>(1151)->isChecked());
    for (const OutputWindowTraits &t : kOutputWindows) {
        SCOPED_TRACE(t.caption);
        EXPECT_EQ(output(t.kind)->windowTitle().toStdString(), t.caption);
        EXPECT_FALSE(output(t.kind)->isVisible()) << "created hidden";
        auto *box = Control<QPlainTextEdit>(output(t.kind), t.textBoxId);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isReadOnly());
    }
}

TEST_F(MacroWindowGui, ShowingLoadingAndExecutingSetTheButtonsAndTexts)
{
    window->show();
    auto states = [&] {
        return std::vector<bool>{control<QLineEdit>(1147)->isEnabled(), control(1143)->isEnabled(),
                                 control(1144)->isEnabled(), control(1145)->isEnabled()};
    };
    EXPECT_EQ(states(), (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(status(), std::string(47, ' '));
    EXPECT_EQ(window->windowTitle().toStdString(), "Macro" + std::string(61, ' '));

    files.answer("/macros/keys.bqm");
    click(1143);
    EXPECT_EQ(status(), "LOAD OK!!" + std::string(38, ' '));
    EXPECT_EQ(window->windowTitle().toStdString(), "Macro:/macros/keys.bqm      ");
    EXPECT_EQ(states(), (std::vector<bool>{true, true, true, false}));

    control<QLineEdit>(1147)->setText("1f1");
    fakeCard.calls.clear();
    click(1144);
    EXPECT_EQ(states(), (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(fakeCard.calls, (Calls{"Madr 497", "MacStart"}));
    EXPECT_FALSE(trace.frameStartEnabled());
    EXPECT_TRUE(state.MacroExecuting);

    click(1145);
    EXPECT_EQ(states(), (std::vector<bool>{true, true, true, false}));
    EXPECT_TRUE(trace.frameStartEnabled());
    EXPECT_FALSE(state.MacroExecuting);

    // The trace window switches Execute around frame sending.
    window->EnableExecute(false);
    EXPECT_FALSE(control(1144)->isEnabled());
    window->EnableExecute(true);
    EXPECT_TRUE(control(1144)->isEnabled());
    EXPECT_TRUE(window->macroFileLoaded());
}

TEST_F(MacroWindowGui, VirtualKeysGoWithTheStateOfTheUpDownRadios)
{
    files.answer("/macros/keys.bqm");
    window->show();
    click(1143);
    click(1006);
    EXPECT_EQ(engine.calls().back(), "SetNotify 2 1230") << "no key while no macro runs";
    click(1144);
    engine.clearCalls();
    click(1006);                   // "5", no radio chosen: down
    click(1150);                   // UP
    click(1024);                   // F3
    click(1018);                   // up arrow
    click(1151);                   // DOWN
    click(1020);                   // right arrow
    click(1011);                   // "0"
    EXPECT_EQ(engine.calls(),
              (Calls{"Key 5 0", "Key 12 1", "Key 19 1", "Key 22 0", "Key 0 0"}));

    // The keyboard's keys of the same names, with the macro window's keyboard focus.
    engine.clearCalls();
    QTest::keyClick(window.get(), Qt::Key_7);
    QTest::keyClick(window.get(), Qt::Key_F9);
    QTest::keyClick(window.get(), Qt::Key_Left);
    QTest::keyClick(window.get(), Qt::Key_A);  // not a virtual key
    EXPECT_EQ(engine.calls(), (Calls{"Key 7 0", "Key 18 0", "Key 21 0"}));

    // The same with one of its buttons holding the keyboard, as after a click on an output
    // window's button: a button would take the arrows to move the keyboard to its neighbour.
    engine.clearCalls();
    QWidget *keyWindowButton = control<QAbstractButton>(1033);
    keyWindowButton->setFocus();
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_3, Qt::Key_F1})
        QTest::keyClick(window->focusWidget(), key);
    EXPECT_EQ(engine.calls(),
              (Calls{"Key 19 0", "Key 20 0", "Key 21 0", "Key 22 0", "Key 3 0", "Key 10 0"}));
    EXPECT_EQ(window->focusWidget(), keyWindowButton) << "the keyboard stayed put";
    click(1145);
    engine.clearCalls();
    QTest::keyClick(window.get(), Qt::Key_7);
    EXPECT_TRUE(engine.calls().empty()) << "no key while no macro runs";
}

TEST_F(MacroWindowGui, EachKindOfLineReachesItsWindowVisibleOrNot)
{
    startRun();
    click(1017);
    click(1031);
    click(1032);  // the key window stays hidden
    engine.print(OSTRIK_OUTPUT_MESSAGE, "hello", 1);
    engine.print(OSTRIK_OUTPUT_ERROR_6, "keys.bqm:3: attempt to call a nil value", 2);
    engine.print(OSTRIK_OUTPUT_ERROR_7, "send refused", 3);
    engine.print(OSTRIK_OUTPUT_ERROR_8, "no answer from 1F1", 4);
    engine.print(OSTRIK_OUTPUT_PERIODIC, "frames 12", 5);
    engine.print(OSTRIK_OUTPUT_KEY, "key 5", 6);
    ASSERT_TRUE(WaitFor([&] { return output(OutputWindowKind::Key)->log().lineCount() == 2; }));
    EXPECT_EQ(shownText(OutputWindowKind::Message), "hello   \n");
    EXPECT_EQ(shownText(OutputWindowKind::Error),
              "keys.bqm:3: attempt to call a nil value   \nsend refused   \n"
              "no answer from 1F1   \n");
    EXPECT_EQ(shownText(OutputWindowKind::Teiki), "frames 12   \n");
    EXPECT_EQ(output(OutputWindowKind::Key)->log().text(), "key 5   \r\n")
        << "a hidden window keeps its lines";

    // Showing it empties it; so does hiding.
    click(1033);
    EXPECT_TRUE(output(OutputWindowKind::Key)->isVisible());
    EXPECT_EQ(shownText(OutputWindowKind::Key), "");
    output(OutputWindowKind::Message)->hide();
    EXPECT_EQ(output(OutputWindowKind::Message)->log().text(), "");
}

TEST_F(MacroWindowGui, OutputWindowsOpenBelowTheMacroWindowAtTheirOffsets)
{
    window->move(200, 100);
    window->show();
    const QRect frame = window->frameGeometry();
    for (const OutputWindowTraits &t : kOutputWindows) {
        SCOPED_TRACE(t.caption);
        output(t.kind)->resize(300, 150);
        click(t.showButtonId);
        EXPECT_TRUE(output(t.kind)->isVisible());
        EXPECT_EQ(output(t.kind)->pos(),
                  QPoint(frame.left() + t.offsetX, frame.top() + frame.height() + t.offsetY));
        EXPECT_EQ(output(t.kind)->size(), QSize(300, 150)) << "the size is kept";
        output(t.kind)->hide();
        click(t.showButtonId);
        EXPECT_EQ(output(t.kind)->size(), QSize(300, 150)) << "and kept across hide and show";
    }
}

TEST_F(MacroWindowGui, AHundredLinesAndTheNextStandsAlone)
{
    startRun();
    click(1017);
    for (int i = 1; i <= 101; ++i)
        engine.print(OSTRIK_OUTPUT_MESSAGE, "line " + std::to_string(i));
    ASSERT_TRUE(WaitFor([&] { return engine.waiting(OSTRIK_OUTPUT_MESSAGE) == 0; }));
    EXPECT_EQ(shownText(OutputWindowKind::Message), "line 101   \n");
}

TEST_F(MacroWindowGui, AFloodIsTakenInRoundsThatLetTheWindowAnswer)
{
    startRun();
    click(1017);
    const int lines = CMacroDlg::kLinesPerRound * 8;
    for (int i = 1; i <= lines; ++i)
        engine.print(OSTRIK_OUTPUT_MESSAGE, "line " + std::to_string(i));
    // An event queued now is handled while most of the flood still waits.
    std::size_t waitingWhenAnswered = 0;
    QTimer::singleShot(0, window.get(),
                       [&] { waitingWhenAnswered = engine.waiting(OSTRIK_OUTPUT_MESSAGE); });
    ASSERT_TRUE(WaitFor([&] { return engine.waiting(OSTRIK_OUTPUT_MESSAGE) == 0; }));
    EXPECT_GE(waitingWhenAnswered, static_cast<std::size_t>(lines - 2 * CMacroDlg::kLinesPerRound));
    EXPECT_TRUE(shownText(OutputWindowKind::Message).endsWith(
        QStringLiteral("line %1   \n").arg(lines)));
}

TEST_F(MacroWindowGui, TheEndOfARunComesAfterItsLastLines)
{
    startRun();
    click(1017);
    for (int i = 1; i <= CMacroDlg::kLinesPerRound * 3; ++i)
        engine.print(OSTRIK_OUTPUT_MESSAGE, "line " + std::to_string(i));
    engine.end();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->logic().executing()) << "still taking the run's output";
    ASSERT_TRUE(WaitFor([&] { return !window->logic().executing(); }));
    EXPECT_EQ(engine.waiting(OSTRIK_OUTPUT_MESSAGE), 0u);
    EXPECT_EQ(status(), "End of Executing Macro!" + std::string(24, ' '));
    EXPECT_TRUE(trace.frameStartEnabled());
    EXPECT_TRUE(control(1144)->isEnabled());
    EXPECT_FALSE(control(1145)->isEnabled());
    EXPECT_EQ(fakeCard.calls.back(), "MacStop");
}

// A run that ends with an error says so, and the Error Window opens by itself with what the
// run gave it while it was hidden.
TEST_F(MacroWindowGui, ARunThatEndsWithAnErrorOpensTheErrorWindow)
{
    startRun();
    engine.print(OSTRIK_OUTPUT_MESSAGE, "started");
    engine.print(OSTRIK_OUTPUT_ERROR_6, "ping.bqm:3: attempt to index a nil value");
    engine.end();
    ASSERT_TRUE(WaitFor([&] { return !window->logic().executing(); }));
    EXPECT_EQ(status(), "End of Executing Macro with Error!" + std::string(13, ' '));
    CMacroOutputDlg *error = output(OutputWindowKind::Error);
    ASSERT_TRUE(error->isVisible());
    EXPECT_EQ(shownText(OutputWindowKind::Error), "ping.bqm:3: attempt to index a nil value   \n");
    EXPECT_FALSE(output(OutputWindowKind::Message)->isVisible());

    // Shown from its button later, it starts empty again.
    error->hide();
    click(1031);
    EXPECT_EQ(shownText(OutputWindowKind::Error), "");
}

TEST_F(MacroWindowGui, CloseAndEscapeAbortTheRunAndHideEverything)
{
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Esc" : "Close");
        startRun();
        click(1017);
        click(1031);
        if (escape)
            QTest::keyClick(window.get(), Qt::Key_Escape);
        else
            click(1146);
        EXPECT_FALSE(window->isVisible());
        for (const OutputWindowTraits &t : kOutputWindows)
            EXPECT_FALSE(output(t.kind)->isVisible()) << t.caption;
        EXPECT_EQ(engine.liveEngines(), 0);
        EXPECT_FALSE(state.MacroExecuting);
        EXPECT_TRUE(trace.frameStartEnabled());
        const Calls calls = engine.calls();
        EXPECT_EQ(Calls(calls.end() - 3, calls.end()), (Calls{"Abort", "Stop", "Destroy"}));
        engine.clearCalls();
    }
}

TEST_F(MacroWindowGui, TheEngineMessagesAreNotOneEventPerLine)
{
    startRun();
    int events = 0;
    struct Counter : QObject {
        int *count;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == WindowMessageEvent::eventType())
                ++*count;
            return false;
        }
    } counter;
    counter.count = &events;
    window->installEventFilter(&counter);
    for (int i = 0; i < 500; ++i)
        engine.print(OSTRIK_OUTPUT_MESSAGE, "x");
    ASSERT_TRUE(WaitFor([&] { return engine.waiting(OSTRIK_OUTPUT_MESSAGE) == 0; }));
    test::RunEventsFor(50);
    EXPECT_LE(events, 3);
    window->removeEventFilter(&counter);
}

TEST_F(MacroWindowGui, DestructionSavesTheMasterAddress)
{
    window->show();
    control<QLineEdit>(1147)->setText("2A0");
    window.reset();
    EXPECT_EQ(profile.values["Macro/Madr"], "2A0");
    EXPECT_EQ(engine.liveEngines(), 0);
}

}  // namespace
}  // namespace velmora
