#include "cfinddlg.h"

// Qt
#include <QLineEdit>

#include "initialfocus.h"
#include "ui_cfinddlg.h"

namespace velmora {

namespace {

QString Text(const std::string &text)
{
    return QString::fromLatin1(text.c_str());
}

std::string Text(const QLineEdit *edit)
{
    return edit->text().toLatin1().toStdString();
}

}  // namespace

CFindDlg::CFindDlg(const FindPattern &pattern, QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CFindDlg>()), pattern_(pattern)
{
    ui_->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui_->findButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    for (int k = 0; k < kFindDataFields; ++k)
        dataEdits_[std::size_t(k)] = findChild<QLineEdit *>(QStringLiteral("data%1Edit").arg(k + 1));

    const FindDialogFields fields = FindPatternToFields(pattern_);
    ui_->masterEdit->setText(Text(fields.master));
    ui_->slaveEdit->setText(Text(fields.slave));
    ui_->controlEdit->setText(Text(fields.control));
    ui_->sizeEdit->setText(Text(fields.size));
    for (int k = 0; k < kFindDataFields; ++k)
        dataEdits_[std::size_t(k)]->setText(Text(fields.data[std::size_t(k)]));
    ui_->nameEdit->setText(QString::fromStdString(fields.name));
    QRadioButton *choice = fields.broadcastChoice == 1 ? ui_->broadRadio
                         : fields.broadcastChoice == 2 ? ui_->normalRadio
                                                       : ui_->nonRadio;
    choice->setChecked(true);
    GiveInitialFocus(ui_->masterEdit);
}

CFindDlg::~CFindDlg() = default;

void CFindDlg::done(int result)
{
    FindDialogFields fields;
    fields.master = Text(ui_->masterEdit);
    fields.slave = Text(ui_->slaveEdit);
    fields.control = Text(ui_->controlEdit);
    fields.size = Text(ui_->sizeEdit);
    for (int k = 0; k < kFindDataFields; ++k)
        fields.data[std::size_t(k)] = Text(dataEdits_[std::size_t(k)]);
    fields.name = ui_->nameEdit->text().toStdString();
    fields.broadcastChoice = ui_->broadRadio->isChecked() ? 1 : ui_->normalRadio->isChecked() ? 2 : 0;
    pattern_ = FindPatternFromFields(fields);
    QDialog::done(result);
}

}  // namespace velmora
