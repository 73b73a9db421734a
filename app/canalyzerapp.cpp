#include "canalyzerapp.h"

// Standard library
#include <cstdio>

// Qt
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include "cardlibrary.h"
#include "cmacrodlg.h"
#include "cmaindlg.h"
#include "conditioneditors.h"
#include "ctracedlg.h"
#include "debugoutput.h"
#include "enginelibrary.h"
#include "iniprofile.h"
#include "initdialogvalues.h"
#include "profilekeys.h"
#include "namesfile.h"
#include "qtmessagesink.h"
#include "storedconditions.h"
#include "platform/debug.h"
#include "zemtal.h"

// Platform
#include "platform/atomicfile.h"

namespace velmora {

namespace {

// `name` next to the program (the build folder), else in the installed library folder; empty
// when neither exists.
std::string LibraryPath(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString &path : {dir + QLatin1Char('/') + name, dir + QStringLiteral("/../lib/") + name}) {
        if (QFileInfo::exists(path))
            return QDir::cleanPath(path).toStdString();
    }
    return {};
}

std::unique_ptr<CardLibrary> loadCardLibrary(std::string &error)
{
    const std::string path = LibraryPath(QStringLiteral("libbrondel.so"));
    if (path.empty()) {
        error = "libbrondel.so was not found next to the program or in ../lib";
        return nullptr;
    }
    return CardLibrary::load(path, error);
}

std::unique_ptr<EngineLibrary> loadEngineLibrary()
{
    std::string error = "libostrik.so was not found next to the program or in ../lib";
    const std::string path = LibraryPath(QStringLiteral("libostrik.so"));
    std::unique_ptr<EngineLibrary> engine = path.empty() ? nullptr : EngineLibrary::load(path, error);
    if (!engine)
        std::fprintf(stderr, "velmora: no macro engine, macros cannot run: %s\n", error.c_str());
    return engine;
}

}  // namespace

CAnalyzerApp::CAnalyzerApp() : CAnalyzerApp(Parts{}) {}

CAnalyzerApp::CAnalyzerApp(const Parts &parts)
    : parts_(parts), names_(std::make_unique<NameTable>())
{
}

CAnalyzerApp::~CAnalyzerApp() = default;

int CAnalyzerApp::prepare(const std::vector<std::string> &args, std::string &error)
{
    // The window modules' debug lines go to the platform's debug output.
    SetDebugSink([](const char *text) { platform::DebugOutput("%s", text); });
    if (!ParseProgramOptions(args, options_, error))
        return 2;
    // A file size limit fails a save as a full disk does, instead of ending the program.
    platform::ReportFileSizeLimitAsError();
    loadNames();
    profile_ = std::make_unique<IniProfile>();
    // Said here at once, and in the start-up's message once the windows are up.
    if (!profile_->problem().empty())
        std::fprintf(stderr, "velmora: %s\n", profileNotice().c_str());
    conditions_ = std::make_unique<StoredConditions>(*profile_, ProgramDirectory());
    std::string remembered =
        profile_->readString(profilekey::config::Section, profilekey::config::Card, "");
    // A waveform is chosen for one run: the logic card is never taken from the profile.
    if (remembered == kLogicCard)
        remembered.clear();
    card_ = ResolveCard(options_.card, remembered, DriverDevicePresent());
    if (!CheckWaveChoice(options_.wave, card_, error))
        return 2;
    ExportCardChoice(card_, options_.scenario);
    if (options_.wave)
        ExportWaveChoice(*options_.wave);
    if (!parts_.card) {
        library_ = loadCardLibrary(error);
        if (!library_)
            return 1;
    }
    if (!parts_.engine)
        engine_ = loadEngineLibrary();
    if (!parts_.messages)
        ownMessages_ = std::make_unique<QtMessageSink>();
    return 0;
}

std::string CAnalyzerApp::profileNotice() const
{
    return profile_->problem() + "; the settings are neither read nor kept";
}

void CAnalyzerApp::loadNames()
{
    // Bad lines and refusals are listed up to this many in the message box; all of them go
    // to standard error.
    constexpr std::size_t kShownLines = 10;
    std::string path;
    if (options_.names) {
        path = *options_.names;
    } else {
        path = std::string(ProgramDirectory()) + kNamesFileName;
        if (!QFileInfo::exists(QString::fromStdString(path)))
            return;
    }
    NamesLoad load = LoadNamesFile(path);
    const std::vector<std::string> report = NamesLoadReport(load, path);
    for (const std::string &line : report)
        std::fprintf(stderr, "velmora: %s\n", line.c_str());
    if (!load.loaded) {
        namesMessage_ = "The names file " + path + " is not used: it " + load.refusal + ".";
        return;
    }
    *names_ = std::move(load.names);
    if (report.empty())
        return;
    namesMessage_ = "The names file " + path + " has bad lines; they are skipped:";
    for (std::size_t i = 0; i < report.size() && i < kShownLines; ++i)
        namesMessage_ += "\n" + report[i];
    if (report.size() > kShownLines)
        namesMessage_ += "\n…";
}

std::unique_ptr<CMainDlg> CAnalyzerApp::createMainWindow()
{
    MainDlgSetup setup;
    setup.card = parts_.card ? parts_.card : &library_->functions();
    setup.messages = parts_.messages ? parts_.messages : ownMessages_.get();
    setup.profile = profile_.get();
    setup.conditions = conditions_.get();
    setup.files = parts_.files;
    setup.engine = parts_.engine ? parts_.engine : engine_ ? &engine_->functions() : nullptr;
    setup.cardChoice = card_;
    setup.simulatedBus = IsSimulatedCard(card_);
    setup.recordedBus = card_ == kLogicCard;
    setup.wavePath = options_.wave ? options_.wave->path : std::string();
    setup.systemVersion = SystemVersionForCard(card_);
    setup.names = names_->empty() ? nullptr : names_.get();
    setup.namesMessage = namesMessage_;
    if (!profile_->problem().empty())
        setup.unusedFiles.push_back(profileNotice());
    // The start-up errors have no owner; the owned boxes need the windows, which exist only
    // once the main window has initialised.
    auto dialog = std::make_unique<CMainDlg>(setup);
    wireConditionEditors(*dialog, *setup.messages);
    if (ownMessages_)
        ownMessages_->setOwners(dialog.get(), dialog->traceWindow(), dialog->macroWindow());
    return dialog;
}

void CAnalyzerApp::wireConditionEditors(CMainDlg &dialog, MessageSink &messages)
{
    ConditionLinks links;
    links.tables = &conditions_->tables();
    links.profile = profile_.get();
    links.state = &dialog.traceState();
    links.card = &dialog.card();
    links.messages = &messages;
    links.files = dialog.fileChooser();
    // The editors live as long as the main window that owns their dialogs.
    QPointer<ConditionEditors> editors = new ConditionEditors(links, &dialog);
    conditions_->setCommandHandler([editors](int commandId) {
        return editors && editors->run(commandId);
    });
}

int CAnalyzerApp::run()
{
    std::unique_ptr<CMainDlg> dialog = createMainWindow();
    dialog->exec();
    return 0;
}

}  // namespace velmora
