#include "cnoisedlg.h"

#include "dialogfont.h"
#include "initialfocus.h"
#include "qttext.h"
#include "settingsdialoglogic.h"
#include "ui_cnoisedlg.h"

namespace velmora {

CNoiseDlg::CNoiseDlg(NoiseSettings &settings, QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CNoiseDlg>()), settings_(settings)
{
    ui_->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui_->okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    data_ = {ui_->data1Edit, ui_->data2Edit, ui_->data3Edit, ui_->data4Edit,
             ui_->data5Edit, ui_->data6Edit, ui_->data7Edit, ui_->data8Edit};
    // Typed text that names no entry selects none.
    ui_->pointCombo->setInsertPolicy(QComboBox::NoInsert);

    const NoiseDialogControls c = NoiseControlsFromSettings(settings_);
    ShowText(ui_->broadcastEdit, c.broadcast);
    ShowText(ui_->masterEdit, c.master);
    ShowText(ui_->slaveEdit, c.slave);
    ShowText(ui_->controlEdit, c.control);
    ShowText(ui_->sizeEdit, c.size);
    for (std::size_t k = 0; k < data_.size(); ++k)
        ShowText(data_[k], c.data[k]);
    ui_->pointCombo->setCurrentIndex(c.errorPoint);
    ApplyDialogFont(this);
    GiveInitialFocus(ui_->broadcastEdit);
}

CNoiseDlg::~CNoiseDlg() = default;

void CNoiseDlg::done(int result)
{
    NoiseDialogControls c;
    c.broadcast = FromEdit(ui_->broadcastEdit);
    c.master = FromEdit(ui_->masterEdit);
    c.slave = FromEdit(ui_->slaveEdit);
    c.control = FromEdit(ui_->controlEdit);
    c.size = FromEdit(ui_->sizeEdit);
    for (std::size_t k = 0; k < data_.size(); ++k)
        c.data[k] = FromEdit(data_[k]);
    // The entry shown in the edit field, or none when the typed text names no entry.
    c.errorPoint = ui_->pointCombo->findText(ui_->pointCombo->currentText(), Qt::MatchExactly);
    StoreNoiseControls(c, settings_);
    QDialog::done(result);
}

}  // namespace velmora
