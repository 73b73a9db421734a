#include "cframepage.h"

#include "qttext.h"
#include "ui_cframepage.h"

namespace velmora {

CFramePage::CFramePage(SendFrameTable &table, QWidget *parent)
    : QWidget(parent), ui_(std::make_unique<Ui::CFramePage>()), logic_(table)
{
    ui_->setupUi(this);
}

CFramePage::~CFramePage() = default;

QWidget *CFramePage::firstInput() const
{
    return ui_->masterEdit;
}

void CFramePage::LoadCondition(int index)
{
    const FramePageControls c = logic_.loadCondition(index);
    (c.normal ? ui_->normalRadio : ui_->broadRadio)->setChecked(true);
    ShowText(ui_->masterEdit, c.master);
    ShowText(ui_->slaveEdit, c.slave);
    ShowText(ui_->controlEdit, c.control);
    ShowText(ui_->sizeEdit, c.size);
    ShowText(ui_->dataEdit, c.data);
    ShowText(ui_->intervalEdit, c.interval);
    ShowText(ui_->countEdit, c.count);
}

void CFramePage::StoreCondition()
{
    FramePageControls c;
    c.normal = ui_->normalRadio->isChecked();
    c.master = FromEdit(ui_->masterEdit);
    c.slave = FromEdit(ui_->slaveEdit);
    c.control = FromEdit(ui_->controlEdit);
    c.size = FromEdit(ui_->sizeEdit);
    c.data = FromEdit(ui_->dataEdit);
    c.interval = FromEdit(ui_->intervalEdit);
    c.count = FromEdit(ui_->countEdit);
    logic_.storeCondition(c);
}

}  // namespace velmora
