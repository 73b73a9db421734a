#include "cexttriggerdlg.h"

// Qt
#include <QCheckBox>

#include "dialogfont.h"
#include "initialfocus.h"
#include "settingsdialoglogic.h"
#include "ui_cexttriggerdlg.h"

namespace velmora {

namespace {
constexpr int kFirstTriggerId = 1036;
constexpr int kFirstMaskId = 1044;
}  // namespace

CExtTriggerDlg::CExtTriggerDlg(ExtTriggerSettings &settings, QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CExtTriggerDlg>()), settings_(settings)
{
    ui_->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui_->okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    for (QCheckBox *box : findChildren<QCheckBox *>()) {
        const int id = box->property("controlId").toInt();
        if (id >= kFirstTriggerId && id < kFirstTriggerId + 8)
            trigger_[std::size_t(id - kFirstTriggerId)] = box;
        else if (id >= kFirstMaskId && id < kFirstMaskId + 8)
            mask_[std::size_t(id - kFirstMaskId)] = box;
    }
    const ExtTriggerControls checks = ExtTriggerControlsFromSettings(settings_);
    for (std::size_t n = 0; n < 8; ++n) {
        trigger_[n]->setChecked(checks.trigger[n]);
        mask_[n]->setChecked(checks.mask[n]);
    }
    ApplyDialogFont(this);
    GiveInitialFocus(trigger_[7]);  // box "8", the first of the row
}

CExtTriggerDlg::~CExtTriggerDlg() = default;

void CExtTriggerDlg::done(int result)
{
    ExtTriggerControls checks;
    for (std::size_t n = 0; n < 8; ++n) {
        checks.trigger[n] = trigger_[n]->isChecked();
        checks.mask[n] = mask_[n]->isChecked();
    }
    StoreExtTriggerControls(checks, settings_);
    QDialog::done(result);
}

}  // namespace velmora
