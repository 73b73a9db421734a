#include "qtmessagesink.h"

// Qt
#include <QMessageBox>

namespace velmora {

void QtMessageSink::showMessage(MessageOwner owner, const std::string &text)
{
    QWidget *parent = nullptr;
    QString caption = QString::fromLatin1(kProgramName);
    switch (owner) {
    case MessageOwner::MainWindow: parent = mainWindow_; break;
    case MessageOwner::TraceWindow: parent = traceWindow_; break;
    case MessageOwner::System: caption = QStringLiteral("Error"); break;
    }
    QMessageBox box(QMessageBox::NoIcon, caption, QString::fromStdString(text), QMessageBox::Ok,
                    parent);
    // exec() runs a nested loop: window messages posted meanwhile are handled in it.
    box.exec();
}

}  // namespace velmora
