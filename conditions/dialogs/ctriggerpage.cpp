#include "ctriggerpage.h"

#include "qttext.h"
#include "ui_ctriggerpage.h"

namespace velmora {

CTriggerPage::CTriggerPage(TriggerTable &table, QWidget *parent)
    : QWidget(parent), ui_(std::make_unique<Ui::CTriggerPage>()), logic_(table)
{
    ui_->setupUi(this);
}

CTriggerPage::~CTriggerPage() = default;

QWidget *CTriggerPage::firstInput() const
{
    return ui_->masterEdit;
}

void CTriggerPage::LoadCondition(int index)
{
    const TriggerPageControls c = logic_.loadCondition(index);
    QRadioButton *broadBits = c.broadBits == BroadBitsChoice::Broad    ? ui_->broadRadio
                            : c.broadBits == BroadBitsChoice::Normal   ? ui_->normalRadio
                                                                       : ui_->nonRadio;
    broadBits->setChecked(true);
    ShowText(ui_->masterEdit, c.master);
    ShowText(ui_->slaveEdit, c.slave);
    ShowText(ui_->controlEdit, c.control);
    ShowText(ui_->sizeEdit, c.size);
    ShowText(ui_->dataEdit, c.data);
    ui_->masterParity->setChecked(c.masterParity);
    ui_->slaveAck->setChecked(c.slaveAck);
    ui_->slaveParity->setChecked(c.slaveParity);
    ui_->controlAck->setChecked(c.controlAck);
    ui_->controlParity->setChecked(c.controlParity);
    ui_->sizeAck->setChecked(c.sizeAck);
    ui_->sizeParity->setChecked(c.sizeParity);
    ui_->dataAck->setChecked(c.dataAck);
    ui_->dataParity->setChecked(c.dataParity);
    ui_->timingOn->setChecked(c.timingOn);
}

void CTriggerPage::StoreCondition()
{
    TriggerPageControls c;
    c.broadBits = ui_->nonRadio->isChecked()     ? BroadBitsChoice::Non
                : ui_->broadRadio->isChecked()   ? BroadBitsChoice::Broad
                                                 : BroadBitsChoice::Normal;
    c.master = FromEdit(ui_->masterEdit);
    c.slave = FromEdit(ui_->slaveEdit);
    c.control = FromEdit(ui_->controlEdit);
    c.size = FromEdit(ui_->sizeEdit);
    c.data = FromEdit(ui_->dataEdit);
    c.masterParity = ui_->masterParity->isChecked();
    c.slaveAck = ui_->slaveAck->isChecked();
    c.slaveParity = ui_->slaveParity->isChecked();
    c.controlAck = ui_->controlAck->isChecked();
    c.controlParity = ui_->controlParity->isChecked();
    c.sizeAck = ui_->sizeAck->isChecked();
    c.sizeParity = ui_->sizeParity->isChecked();
    c.dataAck = ui_->dataAck->isChecked();
    c.dataParity = ui_->dataParity->isChecked();
    c.timingOn = ui_->timingOn->isChecked();
    logic_.storeCondition(c);
}

}  // namespace velmora
