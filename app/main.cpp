// velmora: the IEBus analyser program.

// Standard library
#include <cstdio>
#include <string>
#include <vector>

// Qt
#include <QApplication>
#include <QMessageBox>

#include "canalyzerapp.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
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
