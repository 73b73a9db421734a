#include "cversiondlg.h"

#include "dialogfont.h"
#include "initialfocus.h"
#include "ui_cversiondlg.h"

namespace velmora {

CVersionDlg::CVersionDlg(const CardVersions &versions, bool simulatedBus, QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CVersionDlg>())
{
    ui_->setupUi(this);
    ApplyDialogFont(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui_->okButton, &QPushButton::clicked, this, &QDialog::accept);
    ui_->programVersion->setText(QString::fromLatin1(kProgramVersionLine));
    ui_->productLine->setText(QString::fromLatin1(kProductLine));
    ui_->cardLine->setText(QString::fromLatin1(kCardLine));
    const VersionTexts texts = FormatVersionTexts(versions);
    ui_->hardwareEdit->setText(QString::fromStdString(texts.hardware));
    ui_->libraryEdit->setText(QString::fromStdString(texts.library));
    ui_->driverEdit->setText(QString::fromStdString(texts.driver));
    ui_->simulatedLine->setText(simulatedBus ? QString::fromLatin1(kSimulatedBusLine) : QString());
    ui_->simulatedLine->setVisible(simulatedBus);
    GiveInitialFocus(ui_->okButton);
}

CVersionDlg::~CVersionDlg() = default;

}  // namespace velmora
