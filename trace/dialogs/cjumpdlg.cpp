#include "cjumpdlg.h"

#include "initialfocus.h"
#include "ui_cjumpdlg.h"

namespace velmora {

CJumpDlg::CJumpDlg(QWidget *parent) : QDialog(parent), ui_(std::make_unique<Ui::CJumpDlg>())
{
    ui_->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui_->jumpButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    ui_->numberRadio->setChecked(true);
    ui_->numberEdit->setText(QString::fromLatin1(kJumpInitialNumberText));
    GiveInitialFocus(ui_->numberEdit);
}

CJumpDlg::~CJumpDlg() = default;

void CJumpDlg::done(int result)
{
    target_ = JumpTargetFromChecks(ui_->topRadio->isChecked(), ui_->lastRadio->isChecked());
    number_ = ReadJumpNumber(ui_->numberEdit->text().toLatin1().toStdString());
    QDialog::done(result);
}

}  // namespace velmora
