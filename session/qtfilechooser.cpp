#include "qtfilechooser.h"

// Qt
#include <QFile>
#include <QFileDialog>
#include <QStringList>

namespace velmora {

namespace {

bool HasWildcard(const QString &name)
{
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

// A file dialog that stays open when the name box holds a pattern: a pattern that is one of
// the file types' patterns selects that type, and the user still has to name a file.
class PatternFileDialog : public QFileDialog {
public:
    PatternFileDialog(QWidget *owner, QStringList filters, QStringList patterns)
        : QFileDialog(owner), filters_(std::move(filters)), patterns_(std::move(patterns))
    {
    }

    void accept() override
    {
        const QStringList files = selectedFiles();
        const QString name = files.isEmpty() ? QString() : files.first().section(QLatin1Char('/'), -1);
        if (HasWildcard(name)) {
            const qsizetype type = patterns_.indexOf(name);
            if (type >= 0)
                selectNameFilter(filters_[type]);
            return;
        }
        QFileDialog::accept();
    }

private:
    QStringList filters_;
    QStringList patterns_;
};

}  // namespace

std::optional<ChosenFile> QtFileChooser::chooseFile(const FileRequest &request)
{
    QStringList filters;
    QStringList patterns;
    for (const FileType &type : request.types) {
        const QString name = QString::fromStdString(type.name);
        const QString pattern = QString::fromStdString(type.pattern);
        // Qt takes a filter's patterns from the parentheses at the end of its name.
        filters << (name.endsWith(QLatin1Char(')')) ? name
                                                    : name + QStringLiteral(" (") + pattern
                                                          + QLatin1Char(')'));
        patterns << pattern;
    }
    PatternFileDialog dialog(owner_, filters, patterns);
    // The same dialog on every desktop, so a pattern in the name box behaves as above.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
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
