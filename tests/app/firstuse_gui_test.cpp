// The analyser as a first-time user meets it, on the offscreen platform: the program's icon,
// where the keyboard is when each window and dialog opens, the frame box that takes no typed
// frame, the initialization dialog without its hidden row's gap, and the message boxes of the
// trace window's commands opening over the trace window.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QScreen>
#include <QWindow>

#include "cfinddlg.h"
#include "cjumpdlg.h"
#include "ctracedlg.h"
#include "cversiondlg.h"
#include "support/programdriver.h"
#include "support/tracewindowids.h"

namespace velmora {
namespace {

using test::Control;
using test::InitEntry;
using test::ProgramDriver;
using test::ProgramGui;
using test::WaitFor;
using test::WhenModal;

using namespace test::tracewindow;

// Types `text` and presses Enter wherever the keyboard is.
void TypeAndEnter(const QString &text)
{
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "no control has the keyboard";
    QTest::keyClicks(focus, text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

class FirstUse : public ProgramGui {
protected:
    // The program on the fake card past its start-up tick; `ownMessages` shows real boxes.
    std::unique_ptr<ProgramDriver> startProgram(const InitEntry &entry = {},
                                                bool ownMessages = false)
    {
        CAnalyzerApp::Parts parts;
        parts.messages = ownMessages ? nullptr : &messages;
        parts.card = &fakeFunctions;
        auto p = std::make_unique<ProgramDriver>(parts);
        EXPECT_TRUE(p->start({"--card", "sim"}, entry));
        EXPECT_TRUE(p->waitForStartupTick());
        EXPECT_TRUE(p->main().card().isOpen());
        return p;
    }
    // Monitor Start, `count` frames numbered from 1 reported by the card, Monitor Stop.
    void capture(ProgramDriver &p, int count)
    {
        p.clickTrace(kMonitorStart);
        for (int i = 0; i < count; ++i)
            notify(1, test::MakeFrame(std::uint32_t(i) * 10, std::uint16_t(0x100 + i)));
        ASSERT_TRUE(WaitFor([&] { return p.list().count() == count; }));
        p.clickTrace(kMonitorStop);
    }
};

TEST_F(FirstUse, TheIconShowsInTheVersionDialogAndOnTheWindows)
{
    auto p = startProgram();
    EXPECT_FALSE(p->main().windowIcon().isNull());
    bool iconShown = false;
    auto version = WhenModal<CVersionDlg>([&](CVersionDlg &dialog) {
        const QLabel *icon = dialog.findChild<QLabel *>(QStringLiteral("iconLabel"));
        iconShown = icon && !icon->pixmap().isNull() && icon->isVisible();
        Control<QPushButton>(&dialog, 1)->click();
    });
    p->menuItem(command::VersionInformation)->trigger();
    ASSERT_TRUE(*version);
    EXPECT_TRUE(iconShown);
}

TEST_F(FirstUse, EachWindowOpensWithTheKeyboardInItsFirstControl)
{
    // Initialize: the size box, its text selected, so typing replaces it.
    InitEntry entry;
    QString sizeAfterTyping;
    bool closedByEnter = false;
    entry.seen = [&](CInitDlg &dialog) {
        ASSERT_TRUE(test::WaitForActive(&dialog));
        // The first window of the program, in the middle of the screen.
        const QPoint screenCentre = dialog.screen()->availableGeometry().center();
        EXPECT_LE((dialog.geometry().center() - screenCentre).manhattanLength(), 4);
        EXPECT_EQ(QApplication::focusWidget(), Control<QLineEdit>(&dialog, 1004));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("4096"));
        sizeAfterTyping = Control<QLineEdit>(&dialog, 1004)->text();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // Setup
        closedByEnter = !dialog.isVisible();
    };
    auto p = startProgram(entry);
    EXPECT_EQ(sizeAfterTyping, QStringLiteral("4096"));
    EXPECT_TRUE(closedByEnter);
    EXPECT_EQ(p->main().traceState().TraceCapacity, (4096u * 1024 + 551) / 552);

    // The main bar, once its buttons are enabled: Trace.
    EXPECT_EQ(p->main().focusWidget(), p->mainButton(command::TraceButton));

    // The trace window: Monitor Start, never the read-only summary line, which is not in the
    // Tab chain either.
    p->mainButton(command::TraceButton)->click();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == p->trace(); }));
    EXPECT_EQ(QApplication::focusWidget(), p->traceControl<QWidget>(kMonitorStart));
    QWidget *summary = p->traceControl<QWidget>(kSummary);
    for (QWidget *w = p->trace()->nextInFocusChain(); w != p->trace(); w = w->nextInFocusChain())
        EXPECT_FALSE(w == summary && (w->focusPolicy() & Qt::TabFocus));
    // Space starts monitoring, and Space again stops it: the keyboard moves to Monitor Stop.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(p->main().traceState().Monitoring);
    EXPECT_EQ(QApplication::focusWidget(), p->traceControl<QWidget>(kMonitorStop));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_FALSE(p->main().traceState().Monitoring);
    EXPECT_EQ(QApplication::focusWidget(), p->traceControl<QWidget>(kMonitorStart));
    capture(*p, 12);

    // Jump: the number box; 010 and Enter is sequence number 8.
    auto jump = WhenModal<CJumpDlg>([](CJumpDlg &dialog) {
        ASSERT_TRUE(test::WaitForActive(&dialog));
        EXPECT_EQ(QApplication::focusWidget(), Control<QLineEdit>(&dialog, 1004));
        TypeAndEnter(QStringLiteral("010"));
    });
    p->clickTrace(kJump);
    ASSERT_TRUE(*jump);
    EXPECT_TRUE(messages.shown.empty()) << messages.texts()[0];
    EXPECT_EQ(p->list().selection(), 7);

    // Find: the Master Address box; 105 and Enter finds the sixth frame.
    auto find = WhenModal<CFindDlg>([](CFindDlg &dialog) {
        ASSERT_TRUE(test::WaitForActive(&dialog));
        EXPECT_EQ(QApplication::focusWidget(), Control<QLineEdit>(&dialog, 1007));
        TypeAndEnter(QStringLiteral("105"));
    });
    p->clickTrace(kFind);
    ASSERT_TRUE(*find);
    EXPECT_TRUE(messages.shown.empty()) << messages.texts()[0];
    EXPECT_EQ(p->list().selection(), 5);

    // Find again: the remembered pattern is selected, so typing replaces it.
    find = WhenModal<CFindDlg>([](CFindDlg &dialog) {
        ASSERT_TRUE(test::WaitForActive(&dialog));
        EXPECT_EQ(Control<QLineEdit>(&dialog, 1007)->selectedText(), QStringLiteral("105"));
        TypeAndEnter(QStringLiteral("10A"));
    });
    p->clickTrace(kFind);
    ASSERT_TRUE(*find);
    EXPECT_EQ(p->list().selection(), 10);

    // The version dialog: OK, so Enter closes it.
    bool okHadFocus = false;
    auto version = WhenModal<CVersionDlg>([&](CVersionDlg &dialog) {
        ASSERT_TRUE(test::WaitForActive(&dialog));
        okHadFocus = QApplication::focusWidget() == Control<QPushButton>(&dialog, 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    p->menuItem(command::VersionInformation)->trigger();
    ASSERT_TRUE(*version);
    EXPECT_TRUE(okHadFocus);
}

TEST_F(FirstUse, EachConditionEditorOpensWithTheKeyboardInItsFirstControl)
{
    auto p = startProgram();
    const struct {
        int command;
        const char *first;  // the object name of the control that gets the keyboard
    } editors[] = {
        {command::TriggerConditions, "masterEdit"}, {command::FrameConditions, "masterEdit"},
        {command::EventActions, "enableCheck"},     {command::ExternalTrigger, "trigger8"},
        {command::NoiseSetting, "broadcastEdit"},
    };
    for (const auto &e : editors) {
        SCOPED_TRACE(e.first);
        QString focusName;
        bool textSelected = true;
        auto seen = WhenModal<QDialog>([&](QDialog &dialog) {
            ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &dialog; }));
            QWidget *focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            focusName = focus->objectName();
            if (auto *edit = qobject_cast<QLineEdit *>(focus))
                textSelected = edit->text().isEmpty() || edit->selectedText() == edit->text();
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        p->menuItem(e.command)->trigger();
        ASSERT_TRUE(*seen);
        EXPECT_EQ(focusName.toStdString(), e.first);
        EXPECT_TRUE(textSelected);
    }
}

TEST_F(FirstUse, TheFrameBoxTakesNoTypedFrame)
{
    auto p = startProgram();
    p->mainButton(command::TraceButton)->click();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == p->trace(); }));
    auto *box = p->traceControl<QComboBox>(kFrameBox);
    ASSERT_TRUE(box->isEditable());
    box->setCurrentIndex(2);  // C, chosen from the list

    for (const QString &typed : {QStringLiteral("Q1"), QStringLiteral("E"), QStringLiteral("")}) {
        SCOPED_TRACE(typed.toStdString());
        box->lineEdit()->setFocus();
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), typed);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(box->count(), 26);
        EXPECT_EQ(box->itemText(25), QStringLiteral("Z"));
        EXPECT_EQ(box->currentIndex(), 2);
        EXPECT_EQ(box->currentText(), QStringLiteral("C")) << "the box shows the frame chosen";
        EXPECT_TRUE(p->trace()->isVisible()) << "Enter does nothing in the trace window";
    }

    // Typed text left in the box when the user goes on to Frame Start: the chosen frame goes.
    QTest::keyClicks(box->lineEdit(), QStringLiteral("X"));
    p->traceControl<QWidget>(kFrameStart)->setFocus();
    EXPECT_EQ(box->currentText(), QStringLiteral("C"));
    p->clickTrace(kFrameStart);
    EXPECT_EQ(fake.lastFrameIndex, 2);
    p->clickTrace(kFrameStop);
}

TEST_F(FirstUse, TheInitializeDialogClosesTheGapOfItsHiddenRow)
{
    struct Seen {
        QRect setup, traceModeRow, ioRow;
        int height = 0;
    };
    const auto seenIn = [](CInitDlg &dialog) {
        Seen s;
        s.setup = Control<QWidget>(&dialog, 1)->geometry();
        s.traceModeRow = Control<QWidget>(&dialog, 1005)->parentWidget()->geometry();
        s.ioRow = Control<QWidget>(&dialog, 1007)->geometry();
        s.height = dialog.height();
        return s;
    };
    Seen hidden, shown;
    for (const char *card : {"sim", "sim-ports"}) {
        SCOPED_TRACE(card);
        Seen &seen = std::string(card) == "sim" ? hidden : shown;
        InitEntry entry;
        entry.accept = false;
        entry.seen = [&](CInitDlg &dialog) { seen = seenIn(dialog); };
        auto p = std::make_unique<ProgramDriver>(CAnalyzerApp::Parts{&messages, &fakeFunctions});
        ASSERT_TRUE(p->start({"--card", card}, entry));
    }
    // With the row: the form as drawn, Setup below the row.
    EXPECT_GT(shown.setup.top(), shown.ioRow.bottom());
    // Without it: Setup where the row was, as far below the trace mode row as the row was,
    // and the dialog shorter by as much as Setup moved.
    EXPECT_EQ(hidden.setup.top(), shown.ioRow.top());
    EXPECT_EQ(hidden.setup.top() - hidden.traceModeRow.bottom(),
              shown.ioRow.top() - shown.traceModeRow.bottom());
    EXPECT_EQ(shown.height - hidden.height, shown.setup.top() - hidden.setup.top());
    EXPECT_EQ(shown.height - shown.setup.bottom(), hidden.height - hidden.setup.bottom());
}

// The I/O address row is for direct port access: it comes and goes as the user changes the
// card in the dialog, with the dialog as it opens for that card, and an address typed into it
// goes to the open.
TEST_F(FirstUse, TheIoAddressRowFollowsTheCardChosenInTheDialog)
{
    struct Layout {
        bool rowShown = false;
        int setupTop = 0;
        int height = 0;
        bool operator==(const Layout &) const = default;
    };
    const auto layoutOf = [](CInitDlg &dialog) {
        return Layout{!Control<QWidget>(&dialog, 1148)->isHidden()
                          && !Control<QWidget>(&dialog, 1007)->isHidden()
                          && !Control<QWidget>(&dialog, 1149)->isHidden(),
                      Control<QWidget>(&dialog, 1)->y(), dialog.height()};
    };
    struct Case {
        const char *startCard;
        const char *chosen;  // its caption in the card box
        const char *typedAddress;
        std::uint16_t openedAt;
    } cases[] = {
        {"sim", "Simulated card, direct ports", "300", 0x300},
        // Hidden, the row still gives back the address the last run kept.
        {"sim-ports", "Simulated card", nullptr, 0x300},
        {"sim", "Korvex card, direct ports", "3A0", 0x3A0},
    };
    std::map<std::string, Layout> atOpen, afterChoice;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.startCard) + " to " + c.chosen);
        InitEntry entry;
        entry.seen = [&](CInitDlg &dialog) {
            atOpen[c.startCard] = layoutOf(dialog);
            auto *combo = Control<QComboBox>(&dialog, 1150);
            combo->setCurrentIndex(combo->findText(QString::fromLatin1(c.chosen)));
            afterChoice[c.chosen] = layoutOf(dialog);
        };
        if (c.typedAddress)
            entry.texts = {{1007, c.typedAddress}};
        auto p = std::make_unique<ProgramDriver>(CAnalyzerApp::Parts{&messages, &fakeFunctions});
        ASSERT_TRUE(p->start({"--card", c.startCard}, entry));
        ASSERT_TRUE(p->main().card().isOpen());
        EXPECT_EQ(fake.lastOpen.ioBase, c.openedAt);
        p->destroy();
    }
    EXPECT_FALSE(atOpen["sim"].rowShown);
    EXPECT_TRUE(atOpen["sim-ports"].rowShown);
    EXPECT_EQ(afterChoice["Simulated card, direct ports"], atOpen["sim-ports"]);
    EXPECT_EQ(afterChoice["Korvex card, direct ports"], atOpen["sim-ports"]);
    EXPECT_EQ(afterChoice["Simulated card"], atOpen["sim"]);
}

TEST_F(FirstUse, TheMacroWindowOpensInsideTheScreenByATraceWindowAtItsRightEdge)
{
    auto p = startProgram();
    p->mainButton(command::TraceButton)->click();
    CTraceDlg &trace = *p->trace();
    ASSERT_TRUE(test::WaitForExposed(&trace));
    const QRect area = trace.screen()->availableGeometry();
    const QRect wanted(QPoint(area.right() + 1 - trace.frameGeometry().width() + 2, 40),
                       trace.size());
    trace.windowHandle()->setGeometry(wanted);
    ASSERT_TRUE(WaitFor([&] { return trace.geometry() == wanted; }));

    p->clickTrace(1023);  // the trace window's Macro button
    QWidget &macro = *p->main().macroWindow();
    ASSERT_TRUE(test::WaitForExposed(&macro));
    const QRect frame = macro.frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width()
                                      << "x" << frame.height();
    EXPECT_EQ(macro.pos(), test::MacroWindowPlace(trace, macro)) << "where it covers the trace window least";
    // It has the keyboard, in its master address box.
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &macro; }));
    EXPECT_EQ(QApplication::focusWidget(), macro.findChild<QLineEdit *>(QStringLiteral("addressEdit")));
}

// On a fresh profile the trace window opens beside the main window, not over it; where the
// user leaves the windows and how large, they open again in the next run.
TEST_F(FirstUse, TheTraceWindowOpensBesideTheMainWindowAndTheWindowsComeBackAsLeft)
{
    QRect mainLeft, traceLeft;
    QSize macroSize;
    {
        auto p = startProgram();
        CMainDlg &main = p->main();
        ASSERT_TRUE(test::WaitForExposed(&main));
        const QRect area = main.screen()->availableGeometry();
        main.move(area.topLeft() + QPoint(20, 10));
        ASSERT_TRUE(WaitFor([&] { return main.pos() == area.topLeft() + QPoint(20, 10); }));
        p->mainButton(command::TraceButton)->click();
        CTraceDlg &trace = *p->trace();
        ASSERT_TRUE(test::WaitForExposed(&trace));
        EXPECT_FALSE(trace.frameGeometry().intersects(main.frameGeometry()))
            << "the main window stays within reach";
        EXPECT_TRUE(area.contains(trace.frameGeometry()));

        // Moved, made larger and closed; the macro window made larger.
        trace.resize(trace.size() + QSize(60, 40));
        trace.move(area.topLeft() + QPoint(5, 100));
        ASSERT_TRUE(WaitFor([&] { return trace.pos() == area.topLeft() + QPoint(5, 100); }));
        p->clickTrace(1023);
        QWidget &macro = *main.macroWindow();
        ASSERT_TRUE(test::WaitForExposed(&macro));
        macro.resize(macro.size() + QSize(30, 20));
        mainLeft = main.geometry();
        traceLeft = trace.geometry();
        macroSize = macro.size();
        p->clickTrace(1037);
        p->exit();
        p->destroy();
    }
    auto p = startProgram();
    ASSERT_TRUE(test::WaitForExposed(&p->main()));
    EXPECT_EQ(p->main().geometry().topLeft(), mainLeft.topLeft());
    p->mainButton(command::TraceButton)->click();
    ASSERT_TRUE(test::WaitForExposed(p->trace()));
    EXPECT_EQ(p->trace()->geometry(), traceLeft);
    p->clickTrace(1023);
    EXPECT_EQ(p->main().macroWindow()->size(), macroSize);
}

TEST_F(FirstUse, ATraceWindowMessageOpensOverTheTraceWindow)
{
    auto p = startProgram({}, true);
    p->mainButton(command::TraceButton)->click();
    ASSERT_TRUE(test::WaitForExposed(p->trace()));
    QString text;
    QPoint centre;
    test::WhenModalOpens<QMessageBox>([&](QMessageBox *b) {
        text = b->text();
        centre = b->frameGeometry().center();
        b->button(QMessageBox::Ok)->click();
    });
    auto jump = WhenModal<CJumpDlg>([](CJumpDlg &dialog) {
        Control<QRadioButton>(&dialog, 1001)->click();  // Top, on an empty trace
        Control<QPushButton>(&dialog, 1)->click();
    });
    p->clickTrace(kJump);
    ASSERT_TRUE(*jump);
    EXPECT_EQ(text, QStringLiteral("Frame not found!!"));
    EXPECT_LE((centre - p->trace()->frameGeometry().center()).manhattanLength(), 4);
}

}  // namespace
}  // namespace velmora
