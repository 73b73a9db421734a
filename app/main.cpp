// velmora: the IEBus analyser program.

// Standard library
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <string>
#include <vector>

// Qt
#include <QApplication>
#include <QMessageBox>

#include "canalyzerapp.h"
#include "displaycheck.h"

namespace {

// While Qt starts: its messages are held back, and a fatal one (the platform plugin could
// not open the display) ends the program with one sentence instead of aborting it.
std::vector<std::pair<QtMsgType, QString>> gHeldMessages;
QtMessageHandler gPreviousHandler = nullptr;

void StartupMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n",
                     velmora::DisplayFailedSentence(std::getenv("DISPLAY")).c_str());
        std::_Exit(velmora::kNoDisplayStatus);
    }
    gHeldMessages.emplace_back(type, text);
}

}  // namespace

int main(int argc, char *argv[])
{
    const std::string noDisplay = velmora::NoDisplaySentence(
        std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
    if (!noDisplay.empty()) {
        std::fprintf(stderr, "%s\n", noDisplay.c_str());
        return velmora::kNoDisplayStatus;
    }
    gPreviousHandler = qInstallMessageHandler(StartupMessageHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(gPreviousHandler);
    for (const auto &[type, text] : gHeldMessages)
        qt_message_output(type, QMessageLogContext(), text);
    gHeldMessages.clear();
    QApplication::setApplicationName(QStringLiteral("velmora"));

    std::vector<std::string> args;
    for (const QString &a : QApplication::arguments().mid(1))
        args.push_back(a.toStdString());
    velmora::CAnalyzerApp analyser;
    std::string error;
    const int status = analyser.prepare(args, error);
    if (status == 2) {
        std::fprintf(stderr, "velmora: %s\n", error.c_str());
        return status;
    }
    if (status != 0) {
        QMessageBox::critical(nullptr, QStringLiteral("Velmora"),
                              QStringLiteral("The card library could not be loaded: %1")
                                  .arg(QString::fromStdString(error)));
        return status;
    }
    return analyser.run();
}
