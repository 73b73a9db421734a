// The main window: the bar of seven buttons and menu 129. It owns the trace and macro
// windows, runs the start-up (initialization dialog and card open, then the start-up timer),
// receives the card's notifications (BQ_MSG_NOTIFY) and the trace window's monitor state
// (kMonitorStateMessage), and closes the card when it ends. The rules live in the logic classes it assembles.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QTimer>

#include "capturesession.h"
#include "cardlink.h"
#include "conditionhooks.h"
#include "configsettings.h"
#include "filechooser.h"
#include "initdialogvalues.h"
#include "maincommandstate.h"
#include "messagesink.h"
#include "profileaccess.h"
#include "macroenginefunctions.h"
#include "profilewritegate.h"
#include "tracestate.h"
#include "tracewindowport.h"
#include "versiontexts.h"
#include "windowmessage.h"

class QAction;
class QMenu;
class QMenuBar;

namespace Ui {
class CMainDlgBar;
}

namespace velmora {

class CTraceDlg;
class CMacroDlg;
class CStatisticsDlg;
class NameTable;
class QtFileChooser;
class RecentFiles;
class TraceFileMenuCommands;
class WindowPlacementKeeper;

struct MainDlgSetup {
    const CardFunctions *card = nullptr;
    MessageSink *messages = nullptr;
    ProfileAccess *profile = nullptr;
    ConditionHooks *conditions = nullptr;  // none: the conditions are not loaded or saved
    FileChooser *files = nullptr;          // none: Qt file dialogs owned by the main window
    const MacroEngineFunctions *engine = nullptr;  // none: no macro engine
    std::string cardChoice;                // remembered as "Config"/"Card" after the open
    bool simulatedBus = false;
    bool recordedBus = false;  // the logic card: the bus as a logic analyser recorded it
    std::string wavePath;      // the logic card's waveform as the options gave it
    std::optional<ReportedSystemVersion> systemVersion;
    // Runs the initialization dialog; true on OK with the values read back.
    std::function<bool(QWidget *parent, ConfigSettings &settings, bool ioRowVisible)>
        runInitDialog;
    std::function<void(QWidget *parent, const CardVersions &versions, bool simulated)>
        showVersionDialog;
    // The unit and command names (none: no names), and what to tell about their file once
    // the windows are up (its bad lines, or why it was refused); empty: nothing.
    const NameTable *names = nullptr;
    std::string namesMessage;
    // Files of the settings folder passed over because they name no regular file, one line
    // each ("PATH: why; what the program does instead"); the default condition files that the
    // start-up tick passes over join them in one message once the windows are up.
    std::vector<std::string> unusedFiles;
};

class CMainDlg : public QDialog, private SessionShell, private TraceWindowPort {
    Q_OBJECT

public:
    static constexpr int kStartupTimerMs = 100;

    // Initialises the window: creates the trace and macro windows hidden, runs the
    // initialization dialog and opens the card, and starts the start-up timer.
    explicit CMainDlg(const MainDlgSetup &setup);
    ~CMainDlg() override;

    bool InitFailed() const { return initFailed_; }
    const CardLink &card() const { return card_; }
    TraceState &traceState() { return state_; }
    CTraceDlg *traceWindow() const { return traceWindow_.get(); }
    CMacroDlg *macroWindow() const { return macroWindow_.get(); }
    CStatisticsDlg *statisticsWindow() const { return statisticsWindow_.get(); }
    const RecentFiles &recentFiles() const { return *recentFiles_; }
    const MainCommandState &commandState() const { return commands_; }
    QMenuBar *menuBar() const { return menuBar_; }
    QAction *action(int commandId) const;
    // Where the main window's file commands ask for a file name.
    FileChooser *fileChooser() const { return files_; }

    void ShowMacroWindow();
    void ShowVersionInfo();
    void runCommand(int commandId);

    // Enter does nothing; the default buttons never close the window.
    void accept() override {}
    // Esc, the close box and Exit: first asks whether to end with frames not saved.
    void reject() override;
    void done(int result) override;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The steps of the construction, in their order.
    void buildWindow();          // the bar of buttons, the menu, the font and the caption
    void createMacroWindow();    // hidden, with its links to the card and the trace window
    void createTraceWindow();    // hidden, with the capture session on its trace list
    void createFileCommands();   // the trace Load and Save commands and their file dialogs
    void openCard();             // the initialization dialog, then the card
    // The card chosen in the initialization dialog, for the library to open.
    void takeCardSelection(const CardSelection &selection);
    void showCaption();          // "Velmora", and what bus the card is on
    void startStartupTimer();
    void restoreWindowPlaces();  // where the windows were left in the last run
    void buildMenu();
    void fillRecentFilesMenu();
    void openRecentFile(std::size_t index);
    void applyCommandStates();
    void startupTick();
    void shutdown();
    void keepWindowPlaces();
    // A trace window with no place of its own goes beside the main window, not over it.
    void placeTraceWindowFirstTime();

    // SessionShell
    void destroyTraceWindow() override;
    void destroyMacroWindow() override;
    void endMainWindow(int result) override;
    // TraceWindowPort: the macro window locks the trace window's Frame Start.
    void EnableFrameStart(bool enable) override;

    MainDlgSetup setup_;
    // The trace window saves its settings only after a successful start-up.
    std::unique_ptr<ProfileWriteGate> traceProfile_;
    std::unique_ptr<Ui::CMainDlgBar> ui_;
    QMenuBar *menuBar_ = nullptr;
    std::map<int, QAction *> actions_;
    TraceState state_;
    CardLink card_;
    WindowMessagePort port_;
    static const MacroEngineFunctions kNoEngine;
    std::unique_ptr<CMacroDlg> macroWindow_;
    std::unique_ptr<CTraceDlg> traceWindow_;
    // Shows the trace window's statistics: it goes before the trace window.
    std::unique_ptr<CStatisticsDlg> statisticsWindow_;
    // Children of their windows.
    WindowPlacementKeeper *mainPlace_ = nullptr;
    WindowPlacementKeeper *macroPlace_ = nullptr;
    WindowPlacementKeeper *tracePlace_ = nullptr;
    std::unique_ptr<CaptureSession> session_;
    std::unique_ptr<RecentFiles> recentFiles_;
    QMenu *recentFilesMenu_ = nullptr;
    std::unique_ptr<QtFileChooser> ownFiles_;
    FileChooser *files_ = nullptr;
    std::unique_ptr<TraceFileMenuCommands> traceFiles_;
    MainCommandState commands_;
    QTimer startupTimer_;
    bool initFailed_ = false;
    bool shutDown_ = false;
};

}  // namespace velmora
