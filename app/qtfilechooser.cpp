#include "qtfilechooser.h"

// Qt
#include <QFile>
#include <QFileDialog>
#include <QStringList>

namespace velmora {

std::optional<ChosenFile> QtFileChooser::chooseFile(const FileRequest &request)
{
    QStringList filters;
    for (const FileType &type : request.types) {
        const QString name = QString::fromStdString(type.name);
        const QString pattern = QString::fromStdString(type.pattern);
        // Qt takes a filter's patterns from the parentheses at the end of its name.
        filters << (name.endsWith(QLatin1Char(')')) ? name
                                                    : name + QStringLiteral(" (") + pattern
                                                          + QLatin1Char(')'));
    }
    QFileDialog dialog(owner_);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A name that does not exist is the reader's to refuse ("File not found!!").
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setNameFilters(filters);
    if (!request.initialName.empty())
        dialog.selectFile(QString::fromStdString(request.initialName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    ChosenFile chosen;
    chosen.path = QFile::encodeName(dialog.selectedFiles().first()).toStdString();
    chosen.fileType = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (chosen.fileType < 1)
        chosen.fileType = 1;
    return chosen;
}

}  // namespace velmora
