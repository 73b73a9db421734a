// The External Trigger Setting dialog: eight Trigger and eight Mask boxes, "8" on the left to
// "1" on the right, "OK" and "Cancel". It reads its boxes back into the settings whichever
// way it closed; only the caller's OK step keeps them.
#pragma once

#include <array>
#include <memory>

#include <QDialog>

#include "conditiontables.h"

class QCheckBox;

namespace Ui {
class CExtTriggerDlg;
}

namespace velmora {

class CExtTriggerDlg : public QDialog {
    Q_OBJECT

public:
    CExtTriggerDlg(ExtTriggerSettings &settings, QWidget *parent);
    ~CExtTriggerDlg() override;

    void done(int result) override;

private:
    std::unique_ptr<Ui::CExtTriggerDlg> ui_;
    ExtTriggerSettings &settings_;
    // Box n (1..8) at index n - 1.
    std::array<QCheckBox *, 8> trigger_{};
    std::array<QCheckBox *, 8> mask_{};
};

}  // namespace velmora
