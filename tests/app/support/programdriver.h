// Drives the whole analyser in a GUI test: the application object with the program's
// arguments, the initialization dialog answered from inside its own loop, the main window
// shown as the modal run would show it, and the controls of the main and trace windows found
// by their numbers. ProgramGui is the fixture: a fresh program folder, the message boxes
// answered by a recording sink, and the program on the card library or on a fake card.
#pragma once

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "canalyzerapp.h"
#include "cinitdlg.h"
#include "cmacrodlg.h"
#include "cmaindlg.h"
#include "ctracedlg.h"
#include "iniprofile.h"
#include "maincommandstate.h"
#include "support/fakeengine.h"
#include "support/fakes.h"
#include "support/guitesting.h"
#include "tracelistmodel.h"
#include "windowmessage.h"
#include "windowplacement.h"

namespace velmora::test {

// What the user does in the initialization dialog: the texts typed (by control number), the
// radio buttons clicked, then "Setup" or Esc. `seen` gets what it opened with.
struct InitEntry {
    std::vector<std::pair<int, std::string>> texts;
    std::vector<int> radios;
    bool accept = true;
    std::function<void(CInitDlg &)> seen;
};

class ProgramDriver {
public:
    explicit ProgramDriver(const CAnalyzerApp::Parts &parts) : app_(parts) {}

    // Starts the program with `args` and works the initialization dialog; returns false
    // when the options were refused or the dialog never opened.
    bool start(const std::vector<std::string> &args, const InitEntry &entry = {})
    {
        std::string error;
        if (app_.prepare(args, error) != 0) {
            ADD_FAILURE() << error;
            return false;
        }
        auto opened = WhenModal<CInitDlg>([entry](CInitDlg &dialog) {
            if (entry.seen)
                entry.seen(dialog);
            for (const auto &[id, text] : entry.texts)
                Control<QLineEdit>(&dialog, id)->setText(QString::fromStdString(text));
            for (int id : entry.radios)
                Control<QAbstractButton>(&dialog, id)->click();
            if (entry.accept)
                Control<QPushButton>(&dialog, 1)->click();
            else
                QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        main_ = app_.createMainWindow();
        main_->show();
        return *opened;
    }

    CMainDlg &main() { return *main_; }
    CTraceDlg *trace() { return main_->traceWindow(); }
    CMacroDlg *macro() { return main_->macroWindow(); }
    TraceListModel &list() { return trace()->traceList(); }

    QPushButton *mainButton(int id) { return Control<QPushButton>(main_.get(), id); }
    QAction *menuItem(int id) { return main_->action(id); }
    template <class T = QAbstractButton>
    T *traceControl(int id)
    {
        return Control<T>(trace(), id);
    }
    void clickTrace(int id) { traceControl<QAbstractButton>(id)->click(); }
    template <class T = QAbstractButton>
    T *macroControl(int id)
    {
        return Control<T>(macro(), id);
    }
    void clickMacro(int id) { macroControl<QAbstractButton>(id)->click(); }

    // Waits for the start-up timer: the window is ready, or it ended after a failed start.
    bool waitForStartupTick()
    {
        return WaitFor([this] {
            return main_->commandState().phase() != MainCommandState::Phase::Starting
                || !main_->isVisible();
        });
    }
    bool ended() const { return !main_->isVisible() && main_->result() == 0; }

    // Trace button of the main window, then Monitor Start in the trace window.
    void showTraceAndStartMonitoring()
    {
        mainButton(command::TraceButton)->click();
        clickTrace(1019);
    }
    // Runs the event loop until the trace holds at least `n` records.
    bool waitForRecords(int n, int timeoutMs = 20000)
    {
        return WaitFor([this, n] { return trace() && list().count() >= n; }, timeoutMs);
    }
    // Lets the main window take the monitor state messages that the trace window posted.
    void settle() { QCoreApplication::sendPostedEvents(main_.get(), WindowMessageEvent::eventType()); }

    std::vector<FrameRecord> records()
    {
        std::vector<FrameRecord> out;
        FrameRecord r{};
        for (int i = 0; list().getRecord(i, r); ++i)
            out.push_back(r);
        return out;
    }

    // Exit from the "System" menu; the main window's shutdown runs.
    void exit() { menuItem(command::Exit)->trigger(); }

    void destroy() { main_.reset(); }

private:
    CAnalyzerApp app_;
    std::unique_ptr<CMainDlg> main_;
};

#ifdef VELMORA_APP_FIXTURES
// A bus with one 2-byte frame from 190 to 440 every 4 ms.
inline const std::string kSteady = std::string(VELMORA_APP_FIXTURES) + "/steady.scn";
#endif

// Where ShowMacroWindow puts the macro window by the trace window (MacroWindowPosition), with
// a frame like the trace window's.
inline QPoint MacroWindowPlace(QWidget &trace, QWidget &macro)
{
    const QRect t = trace.frameGeometry();
    return MacroWindowPosition(t, macro.size() + (t.size() - trace.size()),
                               trace.screen()->availableGeometry());
}

inline std::map<std::string, std::string> ConfigSection(const std::string &path)
{
    std::map<std::string, std::string> values;
    IniProfile profile(path);
    for (const char *key : {"TMode", "Mode", "MaxSize", "IoAdr", "Card", "Ascroll", "Dtime",
                            "Continue"}) {
        const std::string v = profile.readString("Config", key, "<none>");
        if (v != "<none>")
            values[key] = v;
    }
    return values;
}

class ProgramGui : public ::testing::Test {
protected:
    ProgramGui()
    {
        // Each run picks its own scenario; the simulated bus moves only as the card is read.
        unsetenv("BRONDEL_SCENARIO");
        setenv("BRONDEL_SIM_CLOCK", "deterministic", 1);
    }

    // The program on the card library and the macro engine, with the message boxes (and, if
    // given, the file dialogs) answered by the test.
    std::unique_ptr<ProgramDriver> onLibrary(FileChooser *files = nullptr)
    {
        CAnalyzerApp::Parts parts;
        parts.messages = &messages;
        parts.files = files;
        return std::make_unique<ProgramDriver>(parts);
    }
    // The program on a fake card whose reports the test chooses, with a fake macro engine.
    std::unique_ptr<ProgramDriver> onFakeCard(FileChooser *files = nullptr)
    {
        CAnalyzerApp::Parts parts;
        parts.messages = &messages;
        parts.card = &fakeFunctions;
        parts.engine = &engineFunctions;
        parts.files = files;
        return std::make_unique<ProgramDriver>(parts);
    }
    // The card posts its notification to the window it was opened with.
    void notify(std::int32_t code, const FrameRecord &record = MakeFrame(0))
    {
        if (code != -1)
            fake.queue(code, record);
        NotifyWindow *window = fake.lastOpen.window;
        window->post(window->context, fake.lastOpen.message, 0, 0);
    }
    // Runs the event loop until the notifications posted so far have been handled: the main
    // window's port hands one over at once, or at the end of its rest when it came right
    // after the one before.
    static void handleNotifications()
    {
        QDeadlineTimer rest(2 * WindowMessagePort::kMessageBatchMs);
        while (!rest.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, WindowMessagePort::kMessageBatchMs);
        QCoreApplication::processEvents();
    }

    void writeProfile(const std::string &text)
    {
        std::ofstream(home.profilePath(), std::ios::binary) << text;
    }
    std::string profileText()
    {
        std::ifstream in(home.profilePath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    ProgramHome home;
    RecordingSink messages;
    FakeCard fake;
    CardFunctions fakeFunctions = fake.functions();
    FakeEngine engine;
    MacroEngineFunctions engineFunctions = engine.functions();
};

// Which of the seven buttons and of the menu items are enabled.
struct CommandStates {
    std::vector<int> enabledButtons;
    std::vector<int> enabledItems;
};

inline CommandStates StatesOf(ProgramDriver &p)
{
    CommandStates s;
    for (int id : command::Buttons)
        if (p.mainButton(id)->isEnabled())
            s.enabledButtons.push_back(id);
    for (int id : command::MenuItems)
        if (p.menuItem(id)->isEnabled())
            s.enabledItems.push_back(id);
    return s;
}

inline const std::vector<int> kAllButtons(command::Buttons.begin(), command::Buttons.end());
inline const std::vector<int> kAllItems(command::MenuItems.begin(), command::MenuItems.end());

}  // namespace velmora::test
