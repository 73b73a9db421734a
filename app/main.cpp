// velmora: the IEBus analyser program. Runs the main window modally; when it closes, the
// program ends.

// Standard library
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Qt
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include "cardchoice.h"
#include "cardlibrary.h"
#include "cmaindlg.h"
#include "ctracedlg.h"
#include "iniprofile.h"
#include "qtmessagesink.h"

namespace {

// libbrondel.so next to the program (the build folder), else in the installed library folder.
std::unique_ptr<velmora::CardLibrary> loadCardLibrary(std::string &error)
{
    const QString dir = QCoreApplication::applicationDirPath();
    const QString candidates[] = {dir + QStringLiteral("/libbrondel.so"),
                                  dir + QStringLiteral("/../lib/libbrondel.so")};
    for (const QString &path : candidates) {
        if (!QFileInfo::exists(path))
            continue;
        return velmora::CardLibrary::load(QDir::cleanPath(path).toStdString(), error);
    }
    error = "libbrondel.so was not found next to the program or in ../lib";
    return nullptr;
}

}  // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora"));

    std::vector<std::string> args;
    for (const QString &a : QApplication::arguments().mid(1))
        args.push_back(a.toStdString());
    velmora::ProgramOptions options;
    std::string error;
    if (!velmora::ParseProgramOptions(args, options, error)) {
        std::fprintf(stderr, "velmora: %s\n", error.c_str());
        return 2;
    }

    velmora::IniProfile profile;
    const std::string card = velmora::ResolveCard(
        options.card, profile.readString("Config", "Card", ""), velmora::DriverDevicePresent());
    velmora::ExportCardChoice(card, options.scenario);

    std::unique_ptr<velmora::CardLibrary> library = loadCardLibrary(error);
    if (!library) {
        QMessageBox::critical(nullptr, QStringLiteral("Velmora"),
                              QStringLiteral("The card library could not be loaded: %1")
                                  .arg(QString::fromStdString(error)));
        return 1;
    }

    velmora::QtMessageSink messages;
    velmora::MainDlgSetup setup;
    setup.card = &library->functions();
    setup.messages = &messages;
    setup.profile = &profile;
    setup.cardChoice = card;
    setup.simulatedBus = velmora::IsSimulatedCard(card);
    setup.systemVersion = velmora::SystemVersionForCard(card);

    // The message boxes' owner is known only once the window exists; the start-up errors
    // have no owner anyway.
    velmora::CMainDlg dialog(setup);
    messages.setOwners(&dialog, dialog.traceWindow());
    dialog.exec();
    return 0;
}
