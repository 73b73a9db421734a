#include "cmaindlg.h"

// Standard library
#include <algorithm>
#include <cstdlib>
#include <optional>

// Qt
#include <QAction>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "cardopening.h"
#include "cinitdlg.h"
#include "cmacrodlg.h"
#include "ctracedlg.h"
#include "cstatisticsdlg.h"
#include "cversiondlg.h"
#include "exitquestion.h"
#include "dialogfont.h"
#include "formcaptions.h"
#include "initialfocus.h"
#include "profilekeys.h"
#include "programoptions.h"
#include "qtfilechooser.h"
#include "qtmessagesink.h"
#include "recentfiles.h"
#include "tracefilemenucommands.h"
#include "tracelistmodel.h"
#include "unusedfiles.h"
#include "ui_cmaindlg.h"
#include "windowplacement.h"
#include "windowplacementkeeper.h"

namespace velmora {

const MacroEngineFunctions CMainDlg::kNoEngine;

namespace {

struct MenuEntry {
    const char *menu;
    const char *submenu;  // null: directly in the menu
    const char *text;     // null: a separator
    int command;
};

// Menu 129.
constexpr MenuEntry kMenu[] = {
    {"System", nullptr, "Exit", command::Exit},
    {"Function", "Trigger", "Load Data", command::TriggerLoad},
    {"Function", "Trigger", "Save Data", command::TriggerSave},
    {"Function", "Frame", "Load Data", command::FrameLoad},
    {"Function", "Frame", "Save Data", command::FrameSave},
    {"Function", "Trace", "Load Data", command::TraceLoad},
    {"Function", "Trace", "Save Data", command::TraceSave},
    {"Function", nullptr, nullptr, 0},
    {"Function", nullptr, "Macro", command::MacroMenu},
    {"Monitor", nullptr, "Trigger Conditions", command::TriggerConditions},
    {"Monitor", nullptr, "Frame Conditions", command::FrameConditions},
    {"Monitor", nullptr, "Event Action", command::EventActions},
    {"Monitor", nullptr, "External Trigger Setting", command::ExternalTrigger},
    {"Monitor", nullptr, "Noise Setting", command::NoiseSetting},
    {"Monitor", nullptr, nullptr, 0},
    {"Monitor", nullptr, "Trace", command::TraceMenu},
    {"Monitor", nullptr, "Statistics", command::StatisticsMenu},
    {"Help", nullptr, "Version Information", command::VersionInformation},
};

}  // namespace

CMainDlg::CMainDlg(const MainDlgSetup &setup)
    : QDialog(nullptr), setup_(setup), ui_(std::make_unique<Ui::CMainDlgBar>()), port_(this)
{
    buildWindow();
    state_.AutoScroll = false;
    card_.functions = setup_.card;
    createMacroWindow();
    createTraceWindow();
    createFileCommands();
    restoreWindowPlaces();
    openCard();
    applyCommandStates();
    startStartupTimer();
}

void CMainDlg::buildWindow()
{
    // The base initialisation: the bar of buttons under the menu.
    auto *bar = new QWidget(this);
    ui_->setupUi(bar);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    menuBar_ = new QMenuBar(this);
    layout->setMenuBar(menuBar_);
    layout->addWidget(bar);
    buildMenu();
    for (QPushButton *button : bar->findChildren<QPushButton *>()) {
        const int id = button->property("controlId").toInt();
        connect(button, &QPushButton::clicked, this, [this, id] { runCommand(id); });
    }
    ApplyDialogFont(this);
    // The bar keeps its template's size unless a button's caption needs more in this font.
    bar->setFixedSize(FitCaptionsToFont(bar), bar->height());
    showCaption();
    setWindowIcon(QIcon(QStringLiteral(":/velmora/velmora.png")));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CMainDlg::createMacroWindow()
{
    CMacroDlg::Links links;
    links.engine = setup_.engine ? setup_.engine : &kNoEngine;
    links.card = &card_;
    links.state = &state_;
    links.trace = this;
    links.messages = setup_.messages;
    links.profile = setup_.profile;
    links.files = setup_.files;
    macroWindow_ = std::make_unique<CMacroDlg>(links, this);
    // Its size and, between two placings by the Macro command, its place stay as left.
    macroPlace_ = new WindowPlacementKeeper(macroWindow_.get());
}

void CMainDlg::createTraceWindow()
{
    CTraceDlg::Links links;
    links.state = &state_;
    links.card = &card_;
    links.macro = macroWindow_.get();
    links.messages = setup_.messages;
    traceProfile_ = std::make_unique<ProfileWriteGate>(*setup_.profile);
    links.profile = traceProfile_.get();
    links.mainWindow = this;
    links.eventActionEnables = [this] {
        return setup_.conditions ? setup_.conditions->eventActionEnables()
                                 : EventActionEnables{};
    };
    links.showMacroWindow = [this] { ShowMacroWindow(); };
    links.monitorStartAction = [this] {
        return setup_.conditions ? setup_.conditions->eventAction(BQ_ACTION_MONITOR_START) : EventAction{};
    };
    links.names = setup_.names;
    traceWindow_ = std::make_unique<CTraceDlg>(links, this);
    // Shown again, the trace window stays where the user left it.
    tracePlace_ = new WindowPlacementKeeper(traceWindow_.get());
    statisticsWindow_ = std::make_unique<CStatisticsDlg>(
        traceWindow_->statistics(), setup_.names, [this] { return state_.Monitoring; }, this);
    new WindowPlacementKeeper(statisticsWindow_.get());
    session_ = std::make_unique<CaptureSession>(state_, card_, traceWindow_->traceList(),
                                                *traceWindow_, static_cast<SessionShell &>(*this),
                                                *setup_.messages);
}

void CMainDlg::restoreWindowPlaces()
{
    namespace key = profilekey::window;
    mainPlace_ = new WindowPlacementKeeper(this);
    for (const auto &[name, place] : {std::pair{key::Main, mainPlace_}, std::pair{key::Trace, tracePlace_},
                                      std::pair{key::Macro, macroPlace_}})
        place->restore(setup_.profile->readString(key::Section, name, ""));
}

void CMainDlg::keepWindowPlaces()
{
    namespace key = profilekey::window;
    // Through the trace window's gate: a failed start-up changes nothing in the profile. A
    // window destroyed already (a fatal card report) took its keeper with it.
    for (const auto &[name, place] :
         {std::pair{key::Main, mainPlace_}, std::pair{key::Trace, traceWindow_ ? tracePlace_ : nullptr},
          std::pair{key::Macro, macroWindow_ ? macroPlace_ : nullptr}}) {
        const std::string text = place ? place->placementText() : std::string();
        if (!text.empty())
            traceProfile_->writeString(key::Section, name, text);
    }
}

void CMainDlg::placeTraceWindowFirstTime()
{
    if (!traceWindow_ || traceWindow_->isVisible() || tracePlace_->hasPlacement())
        return;
    // Not shown yet, the trace window has no frame of its own: it gets one like the main
    // window's.
    const QRect main = frameGeometry();
    const QSize frame = traceWindow_->size() + (main.size() - size());
    QScreen *screen = this->screen();
    traceWindow_->move(TraceWindowFirstPosition(main, frame, screen ? screen->availableGeometry() : QRect()));
}

void CMainDlg::createFileCommands()
{
    FileChooser *files = setup_.files;
    if (!files) {
        ownFiles_ = std::make_unique<QtFileChooser>(this);
        files = ownFiles_.get();
    }
    files_ = files;
    TraceFileMenuCommands::Links links;
    links.state = &state_;
    links.list = &traceWindow_->traceList();
    links.clearRecords = [this] {
        if (traceWindow_)
            traceWindow_->ClearRecords();
    };
    links.files = files;
    links.messages = setup_.messages;
    recentFiles_ = std::make_unique<RecentFiles>(*setup_.profile);
    links.fileUsed = [this](const std::string &path) {
        recentFiles_->add(path);
        fillRecentFilesMenu();
    };
    links.traceLoaded = [this] {
        if (traceWindow_)
            traceWindow_->traceLoaded();
        if (statisticsWindow_ && statisticsWindow_->isVisible())
            statisticsWindow_->refresh();
    };
    traceFiles_ = std::make_unique<TraceFileMenuCommands>(links);
}

void CMainDlg::openCard()
{
    const ConfigSettings stored = ConfigSettings::read(*setup_.profile);
    // The shared state starts afresh (the numbering restarts with each capture).
    initFailed_ = false;
    card_.CardHandle = nullptr;
    card_.sendRefusal = nullptr;
    state_.FrameSending = false;
    state_.MacroExecuting = false;

    CardOpenRequest request;
    request.settings = stored;
    request.card = setup_.cardChoice;
    request.notifyWindow = port_.notifyWindow();
    if (setup_.conditions)
        request.pushCardOpenConditions = [this] { setup_.conditions->cardOpened(card_); };
    const bool ioRow = IoAddressRowVisible(setup_.systemVersion);
    CardSelection selection{setup_.cardChoice, setup_.wavePath};
    for (;;) {
        request.dialogAccepted = setup_.runInitDialog
            ? setup_.runInitDialog(this, request.settings, ioRow)
            : RunInitDialog(this, request.settings, ioRow, &selection, files_);
        if (!request.dialogAccepted || ConfigSettings::isSizeAccepted(request.settings.MaxSize))
            break;
        // A size the trace memory cannot take: said with the sizes it takes, and the dialog
        // opens again with what was typed, to be corrected (or cancelled).
        setup_.messages->showMessageWithDetail(MessageOwner::System, kTooLargeBufferMessage,
                                               TraceMemorySizeRange());
    }
    if (request.dialogAccepted)
        takeCardSelection(selection);
    request.card = setup_.cardChoice;
    initFailed_ = OpenCard(request, state_, card_, *setup_.messages, *setup_.profile);
    if (!initFailed_) {
        traceProfile_->open();
        setup_.profile->flush();
    }
}

void CMainDlg::takeCardSelection(const CardSelection &selection)
{
    if (selection.card == setup_.cardChoice && selection.wave == setup_.wavePath)
        return;
    setup_.cardChoice = selection.card;
    setup_.wavePath = selection.wave;
    ExportCardChoice(selection.card, std::nullopt);
    if (selection.card == kLogicCard)
        setenv("BRONDEL_WAVE", selection.wave.c_str(), 1);
    setup_.simulatedBus = IsSimulatedCard(selection.card);
    setup_.recordedBus = selection.card == kLogicCard;
    showCaption();
}

void CMainDlg::showCaption()
{
    setWindowTitle(QStringLiteral("Velmora")
                   + (setup_.simulatedBus  ? QStringLiteral(" (simulated bus)")
                      : setup_.recordedBus ? QStringLiteral(" (logic analyser)")
                                           : QString()));
}

void CMainDlg::startStartupTimer()
{
    startupTimer_.setSingleShot(true);
    startupTimer_.setInterval(kStartupTimerMs);
    connect(&startupTimer_, &QTimer::timeout, this, &CMainDlg::startupTick);
    startupTimer_.start();
}

CMainDlg::~CMainDlg()
{
    if (!shutDown_)
        shutdown();
}

void CMainDlg::buildMenu()
{
    std::map<std::string, QMenu *> menus;
    std::map<std::string, QMenu *> submenus;
    for (const MenuEntry &e : kMenu) {
        QMenu *&menu = menus[e.menu];
        if (!menu)
            menu = menuBar_->addMenu(QString::fromLatin1(e.menu));
        QMenu *target = menu;
        if (e.submenu) {
            QMenu *&sub = submenus[std::string(e.menu) + "/" + e.submenu];
            if (!sub)
                sub = menu->addMenu(QString::fromLatin1(e.submenu));
            target = sub;
        }
        if (!e.text) {
            target->addSeparator();
            continue;
        }
        QAction *action = target->addAction(QString::fromLatin1(e.text));
        action->setProperty("controlId", e.command);
        const int id = e.command;
        connect(action, &QAction::triggered, this, [this, id] { runCommand(id); });
        actions_[id] = action;
        // The trace files used last, after the trace's Load and Save.
        if (id == command::TraceSave) {
            target->addSeparator();
            recentFilesMenu_ = target->addMenu(QStringLiteral("Recent files"));
            connect(recentFilesMenu_, &QMenu::aboutToShow, this, &CMainDlg::fillRecentFilesMenu);
        }
    }
}

void CMainDlg::fillRecentFilesMenu()
{
    if (!recentFilesMenu_ || !recentFiles_)
        return;
    // The actions are made once and only change: one may be the one being triggered now.
    if (recentFilesMenu_->actions().isEmpty()) {
        for (int i = 0; i < int(RecentFiles::kMaxFiles); ++i) {
            QAction *action = recentFilesMenu_->addAction(QString());
            action->setProperty("controlId", command::RecentFileFirst + i);
            connect(action, &QAction::triggered, this, [this, i] { openRecentFile(std::size_t(i)); });
        }
        QAction *none = recentFilesMenu_->addAction(QStringLiteral("(none)"));
        none->setEnabled(false);
        none->setObjectName(QStringLiteral("noRecentFiles"));
        recentFilesMenu_->addSeparator();
        QAction *clear = recentFilesMenu_->addAction(QStringLiteral("Clear the list"));
        clear->setProperty("controlId", command::RecentFilesClear);
        connect(clear, &QAction::triggered, this, [this] {
            recentFiles_->clear();
            fillRecentFilesMenu();
        });
    }
    const std::vector<std::string> &files = recentFiles_->files();
    const bool enabled = commands_.isEnabled(command::TraceLoad);
    for (QAction *action : recentFilesMenu_->actions()) {
        const int id = action->property("controlId").toInt();
        if (id >= command::RecentFileFirst && id <= command::RecentFileLast) {
            const auto index = std::size_t(id - command::RecentFileFirst);
            action->setVisible(index < files.size());
            action->setEnabled(enabled);
            if (index < files.size())
                action->setText(QStringLiteral("&%1 %2").arg(index + 1).arg(
                    QString::fromStdString(files[index])));
        } else if (id == command::RecentFilesClear) {
            action->setEnabled(enabled && !files.empty());
        } else if (action->objectName() == QLatin1String("noRecentFiles")) {
            action->setVisible(files.empty());
        }
    }
}

void CMainDlg::openRecentFile(std::size_t index)
{
    if (!commands_.isEnabled(command::TraceLoad) || !traceWindow_ ||
        index >= recentFiles_->files().size())
        return;
    const std::string path = recentFiles_->files()[index];
    // A file that is gone leaves the list after its "File not found!!".
    if (!traceFiles_->LoadFile(path) && !QFileInfo::exists(QString::fromStdString(path)))
        recentFiles_->remove(path);
    fillRecentFilesMenu();
}

QAction *CMainDlg::action(int commandId) const
{
    auto it = actions_.find(commandId);
    return it == actions_.end() ? nullptr : it->second;
}

void CMainDlg::applyCommandStates()
{
    for (QPushButton *button : findChildren<QPushButton *>()) {
        const QVariant id = button->property("controlId");
        if (id.isValid() && button->window() == this)
            button->setEnabled(commands_.isEnabled(id.toInt()));
    }
    for (const auto &[id, action] : actions_)
        action->setEnabled(commands_.isEnabled(id));
    fillRecentFilesMenu();
}

void CMainDlg::startupTick()
{
    startupTimer_.stop();
    if (initFailed_) {
        done(0);
        return;
    }
    if (setup_.conditions)
        setup_.conditions->startupLoad(card_);
    commands_.startupDone();
    applyCommandStates();
    GiveInitialFocus(ui_->button1038);
    std::vector<std::string> unused = setup_.unusedFiles;
    if (setup_.conditions) {
        const std::vector<std::string> defaultFiles = setup_.conditions->unusedDefaultFiles();
        unused.insert(unused.end(), defaultFiles.begin(), defaultFiles.end());
    }
    if (!unused.empty())
        setup_.messages->showMessageWithDetail(MessageOwner::MainWindow, kUnusedFilesMessage,
                                               UnusedFilesDetail(unused));
    if (!setup_.namesMessage.empty())
        setup_.messages->showMessage(MessageOwner::MainWindow, setup_.namesMessage);
}

void CMainDlg::runCommand(int id)
{
    if (!commands_.isEnabled(id))
        return;
    switch (id) {
    case command::TraceButton:
    case command::TraceMenu:
        if (traceWindow_) {
            placeTraceWindowFirstTime();
            // Shown as a window is shown on the desktop: on top, with the keyboard.
            traceWindow_->show();
            traceWindow_->raise();
            traceWindow_->activateWindow();
        }
        return;
    case command::MacroButton:
    case command::MacroMenu:
        ShowMacroWindow();
        return;
    case command::Exit:
        reject();
        return;
    case command::VersionInformation:
        ShowVersionInfo();
        return;
    case command::TraceSave:
        if (traceWindow_)
            traceFiles_->Save();
        return;
    case command::TraceLoad:
        if (traceWindow_)
            traceFiles_->Load();
        return;
    case command::StatisticsMenu:
        if (statisticsWindow_) {
            statisticsWindow_->show();
            statisticsWindow_->raise();
            statisticsWindow_->activateWindow();
        }
        return;
    default:
        if (setup_.conditions)
            setup_.conditions->runCommand(id);
        return;
    }
}

void CMainDlg::ShowMacroWindow()
{
    if (!traceWindow_ || !macroWindow_)
        return;
    // Beside the trace window where that will stand when it is shown.
    placeTraceWindowFirstTime();
    // Not shown yet, the macro window has no frame of its own: it gets one like the trace
    // window's.
    const QRect trace = traceWindow_->frameGeometry();
    const QSize frame = macroWindow_->size() + (trace.size() - traceWindow_->size());
    QScreen *screen = traceWindow_->screen();
    macroWindow_->move(MacroWindowPosition(trace, frame,
                                           screen ? screen->availableGeometry() : QRect()));
    macroWindow_->show();
    macroWindow_->raise();
    macroWindow_->activateWindow();
}

void CMainDlg::ShowVersionInfo()
{
    CardVersions v;
    if (card_.isOpen()) {
        card_.functions->GetHWVer(card_.CardHandle, &v.hardwareMajor, &v.hardwareMinor);
        card_.functions->GetDllVer(card_.CardHandle, &v.libraryMajor, &v.libraryMinor);
        v.driverPresent =
            card_.functions->GetDrvVer(card_.CardHandle, &v.driverMajor, &v.driverMinor) == 1;
    }
    if (setup_.showVersionDialog) {
        setup_.showVersionDialog(this, v, setup_.simulatedBus);
        return;
    }
    CVersionDlg dialog(v, setup_.simulatedBus, this);
    dialog.exec();
}

bool CMainDlg::event(QEvent *event)
{
    if (event->type() == WindowMessageEvent::eventType()) {
        const auto *message = static_cast<WindowMessageEvent *>(event);
        if (message->message == kCardNotifyMessage && session_ && !shutDown_)
            session_->HandleCardNotify();
        else if (message->message == kMonitorStateMessage && commands_.monitorState(message->wParam))
            applyCommandStates();
        return true;
    }
    return QDialog::event(event);
}

void CMainDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

void CMainDlg::destroyTraceWindow()
{
    statisticsWindow_.reset();
    traceWindow_.reset();
}

void CMainDlg::destroyMacroWindow()
{
    macroWindow_.reset();
}

void CMainDlg::EnableFrameStart(bool enable)
{
    if (traceWindow_)
        traceWindow_->setFrameStartEnabled(enable);
}

void CMainDlg::endMainWindow(int result)
{
    done(result);
}

void CMainDlg::reject()
{
    const std::string question =
        traceWindow_ && !shutDown_ ? ExitQuestion(traceWindow_->traceList().unsavedCount()) : std::string();
    if (!question.empty() &&
        setup_.messages->askYesNo(MessageOwner::MainWindow, question) != MessageSink::Answer::Yes)
        return;
    QDialog::reject();
}

void CMainDlg::done(int result)
{
    if (!shutDown_)
        shutdown();
    QDialog::done(result);
}

void CMainDlg::shutdown()
{
    shutDown_ = true;
    startupTimer_.stop();
    // A fatal card report can end the session while an editor is open: it closes first, so
    // what it stores into its table is saved with the rest below.
    for (QDialog *dialog : findChildren<QDialog *>()) {
        if (dialog->isVisible() && dialog->isModal())
            dialog->reject();
    }
    keepWindowPlaces();
    // The owned windows go first: the trace window stops monitoring and frame sending; the
    // statistics window shows its statistics, so it goes before it.
    statisticsWindow_.reset();
    traceWindow_.reset();
    macroWindow_.reset();
    if (card_.CardHandle) {
        card_.functions->Close(card_.CardHandle);
        card_.CardHandle = nullptr;
        card_.sendRefusal = nullptr;
    }
    port_.detach();
    if (!initFailed_ && setup_.conditions)
        setup_.conditions->exitSave();
    // The trace and macro windows' settings and the event actions, in one write of the file.
    setup_.profile->flush();
}

}  // namespace velmora
